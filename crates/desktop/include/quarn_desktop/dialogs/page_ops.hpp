#pragma once
// The dialogs that work on the active document's pages as a whole: Split,
// Extract pages, Number pages, Rotate Pages and Replace Pages. The part
// keeps their settings for the whole run, draws their bodies and carries
// out what was confirmed: numbering and replacing through the edit road,
// extracting, rotating and splitting through the application's file
// operations, which it reaches as neighbours.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <array>
#include <functional>
#include <string_view>

#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/dialogs/registry.hpp"
#include "quarn_desktop/files/files.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_organize/labels.hpp"
#include "weft_ui/tk/ui.hpp"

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

class PageDialogs {
 public:
  static constexpr std::array kDialogs{state::DialogKind::Split, state::DialogKind::Extract,
                                       state::DialogKind::NumberPages, state::DialogKind::RotatePages,
                                       state::DialogKind::ReplacePages};

  // What the application does with a confirmed Extract, Rotate Pages or
  // Split, and how Replace pages asks for its file.
  struct Neighbours {
    std::function<void()> extract_selection;
    std::function<void()> rotate_with_draft;
    std::function<void(files::SplitPlan)> split_active;
    std::function<void()> replace_pages_dialog;
  };

  PageDialogs(services::Services& app, Neighbours neighbours) : app_(app), neighbours_(std::move(neighbours)) {}
  void register_dialogs(Registry& registry);

  // The dialogs the commands "page.split", "page.extract", "page.number",
  // "page.rotate_dialog" and "page.replace" open.
  enum class Which : std::uint8_t { Split, Extract, Number, Rotate, Replace };
  // Opens one: the ranges are preset from the active view (Number pages
  // takes the selection, Rotate Pages the whole document) and Replace pages
  // asks for its file first. False without an active view.
  bool command(Which which);
  // Extract's draft for the front document: its name as the file name, no
  // ranges.
  void open_extract();

  // Kept for the whole run, so each dialog reopens as it was left.
  files::ExtractDraft extract_draft;
  std::optional<files::ReplaceDraft> replace_draft;
  files::RotateChoices rotate_choices;
  files::SplitSettings split_settings;
  NumberSettings number_settings;

 private:
  void draw(weft_ui::tk::Ui& ui, state::Dialog dialog, Pending& pending);
  void apply(state::Dialog dialog, Pending& pending);

  services::Services& app_;
  Neighbours neighbours_;
};

}  // namespace quarn_desktop::dialogs
