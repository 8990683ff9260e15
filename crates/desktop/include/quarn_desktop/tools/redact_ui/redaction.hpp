#pragma once
// Redaction as a feature of the window: the marks' look in use and saved,
// the drafts of its six dialogs, the "redact." commands and
// "protect.remove_hidden", and what a confirmed dialog does. Every change is
// one edit of the front document through the services' edit road, so one
// undo step with the edit's own label.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/dialogs/registry.hpp"
#include "quarn_desktop/files/files.hpp"
#include "quarn_desktop/tools/redact_ui.hpp"

namespace quarn_desktop::services {
class Services;
}
namespace quarn_desktop::canvas {
struct DocView;
struct TextMarkRequest;
}  // namespace quarn_desktop::canvas

namespace quarn_desktop::tools::redact_ui {

class Redaction {
 public:
  static constexpr std::array kDialogs{state::DialogKind::RedactPages,  state::DialogKind::RedactSearch,
                                       state::DialogKind::RedactProps,  state::DialogKind::RedactApply,
                                       state::DialogKind::RemoveHidden, state::DialogKind::Sanitize};

  explicit Redaction(services::Services& services) : services_(services) {}
  Redaction(const Redaction&) = delete;
  Redaction& operator=(const Redaction&) = delete;

  void register_dialogs(dialogs::Registry& registry);

  // What the "redact." commands and "protect.remove_hidden" do: "redact.mark",
  // "redact.pages", "redact.properties", "redact.search", "redact.apply",
  // "redact.clear", "redact.sanitize", "protect.remove_hidden".
  enum class Command : std::uint8_t { Mark, Pages, Properties, Search, Apply, Clear, Sanitize, RemoveHidden };
  commands::Executed command(Command command);
  // Marks the pages the page-range draft names in the front document.
  void mark_pages();
  // Marks every match of the search draft in one step: the number of
  // marks, or none when the document refused them.
  std::optional<std::size_t> search();
  // Scans the front document for hidden information and opens the dialog.
  void open_remove_hidden();
  // A mark the redaction tool drew or took from the text selection, queued
  // on the view that shows it.
  bool text_mark(canvas::DocView& view, const canvas::TextMarkRequest& mark);
  // A picture of the image menu marked over its quads of the page, applied
  // at once as one undo step.
  bool mark_image(std::size_t page, const std::vector<std::array<double, 8>>& quads);
  // The Find text and redact dialog's "Import list…": a text file of
  // phrases, read (at most 1 MB) and put in place of the typed words.
  void pick_word_list();
  void read_word_list(const std::vector<std::filesystem::path>& paths);
  void load_word_list(const files::PickedFile& file);

  // Every new mark is made from `current`; only `defaults` is saved; the
  // backup is what Cancel of the properties dialog restores.
  RedactPrefs current;
  RedactPrefs defaults;
  std::optional<RedactPrefs> props_backup;
  RedactPagesDraft pages_draft;
  SearchDraft search_draft;
  std::vector<HiddenChoice> hidden_choices;

 private:
  void draw(weft_ui::tk::Ui& ui, state::Dialog dialog, dialogs::Pending& pending);
  // What the dialog's action button confirmed.
  void finish(state::Dialog dialog);

  services::Services& services_;
  // What the dialog drawn this frame asked for, carried out after it.
  bool finish_asked_ = false;
  bool import_asked_ = false;
};

}  // namespace quarn_desktop::tools::redact_ui
