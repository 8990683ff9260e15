#pragma once
// Bookmarks from text styles as a part of its own: the styles read from a
// document, the dialog that picks their levels, and the edit its Create
// makes on that document.

#include <array>
#include <optional>

#include "quarn_desktop/dialogs/bookmark_styles_ui.hpp"
#include "quarn_desktop/dialogs/registry.hpp"
#include "quarn_desktop/services/services.hpp"

namespace quarn_desktop::dialogs::bookmark_styles_ui {

class TextStyleBookmarks {
 public:
  static constexpr std::array kDialogs{state::DialogKind::BookmarksFromTextStyles};

  explicit TextStyleBookmarks(services::Services& app) : app_(app) {}
  void register_dialogs(Registry& registry);

  // Reads the document's text styles and opens the dialog on them; false,
  // with the reason shown, when the document is gone or its text styles
  // could not be read.
  bool open(quarn_engine::doc_state::DocId doc);

  std::optional<TextStyleDraft> draft;  // while the dialog is open

 private:
  void draw(weft_ui::tk::Ui& ui, Pending& pending);

  services::Services& app_;
};

}  // namespace quarn_desktop::dialogs::bookmark_styles_ui
