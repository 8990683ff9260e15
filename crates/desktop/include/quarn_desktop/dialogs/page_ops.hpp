#pragma once
// The dialogs that work on the active document's pages as a whole: Split,
// Extract pages, Number pages, Rotate Pages and Replace Pages. Their bodies
// only edit settings the application keeps for the whole run and fill the
// frame's Pending record; what was confirmed is carried out afterwards by
// QuarnApp::apply_page_dialog, through the file workflows and the edit
// runner.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_organize/labels.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop {
class QuarnApp;
}

namespace quarn_desktop::dialogs {

// What Number pages asks for, kept between openings. Pages are 1-based.
struct NumberSettings {
  std::string prefix;
  std::size_t from = 1;
  std::size_t to = 1;
  std::uint32_t start = 1;
  quarn_organize::labels::LabelStyle style = quarn_organize::labels::LabelStyle::Decimal;

  // The first labels and the last one the settings give: "A-1, A-2 … A-4",
  // or the one label when the range is a single page.
  std::string preview() const;
  // The numbering edit for the settings (zero-based pages, the end never
  // before the start).
  quarn_engine::edit::NumberPages edit() const;
};

// The line under the split methods: how many files the choice makes of
// `pages` pages, or none for a file-size split, whose count is not known
// before it runs.
std::string split_count_line(std::optional<std::size_t> files, std::size_t pages);

// The body of the open page dialog of kind Split, Extract, NumberPages,
// RotatePages or ReplacePages; Split and Number pages end in the common
// footer while a document is active.
void draw_page_dialog(weft_ui::tk::Ui& ui, QuarnApp& app, state::Dialog dialog, Pending& pending);

// The commands that open them: the ranges are preset from the active view
// (Number pages takes the selection, Rotate Pages the whole document) and
// Replace pages asks for its file first. False without an active view.
bool open_page_dialog(QuarnApp& app, std::string_view command);

}  // namespace quarn_desktop::dialogs
