#pragma once
// What the Inspector pane lends its views for one frame, and the requests
// they leave. A view never changes a document while it draws: it writes
// into `InspectorRequests`, and the side-panel host carries the requests
// out after the pane has been drawn, in a fixed order. Within a frame the
// last write to a slot wins.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quarn_desktop/editing/bookmarks.hpp"
#include "quarn_desktop/i18n/sizes.hpp"
#include "quarn_desktop/state/tools.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/workflows/a11y_ui.hpp"
#include "quarn_desktop/workflows/compare_ui.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_render/inspect.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::canvas {
struct DocView;
}

namespace quarn_desktop::tools::tags_ui {
struct State;
}

namespace quarn_desktop::prefs {
struct Preferences;
}


namespace quarn_desktop::panels {

namespace tk = weft_ui::tk;

// Where a view asks the active document view to go.
namespace jump {
struct Page {
  std::size_t page = 0;
};
struct Dest {
  std::size_t page = 0;
  quarn_render::inspect::model::DestView dest;
};
// A rectangle in page space (x0, y0, x1, y1): the view centres it and
// flashes the reveal highlight over it.
struct Rect {
  std::size_t page = 0;
  std::array<double, 4> rect{};
};
}  // namespace jump
using PanelJump = std::variant<jump::Page, jump::Dest, jump::Rect>;

// What to do with an embedded file.
enum class AttachmentKind : std::uint8_t { Open = 0, Save = 1 };
struct AttachmentRequest {
  std::size_t index = 0;  // into the summary's attachment list
  AttachmentKind kind = AttachmentKind::Open;
};

// The fields whose properties dialog a view asks for (their full names).
struct FieldPropsRequest {
  std::vector<std::string> fields;
  std::size_t widget = 0;  // which widget of the first field the sheet opens on
};

struct LayerVisibility {
  std::size_t index = 0;  // into the summary's layer list
  bool visible = false;
};

struct InspectorRequests {
  bool close = false;
  std::optional<quarn_engine::edit::Edit> edit;
  std::optional<FieldPropsRequest> field_props;
  std::optional<std::string> command;
  std::optional<editing::bookmarks::BookmarkAction> bookmark;
  std::optional<AttachmentRequest> attachment;
  std::optional<LayerVisibility> layer_visibility;
  bool reset_layers = false;
  // Open (true) or fold (false) every bookmark row; the tree takes it when
  // it draws later in the same frame.
  std::optional<bool> expand_bookmarks;
  std::optional<PanelJump> jump;
  // Bookmark options menu: open only the top-level rows and fold
  // every deeper one (the tree takes it as it takes expand_bookmarks).
  bool expand_top_level = false;
  // What the accessibility results view asked for.
  std::optional<workflows::a11y_ui::A11yAction> a11y;
  // What the comparison view's buttons asked for.
  std::optional<workflows::compare_ui::CompareAction> compare;

  // Nothing was asked: a frame of an open panel that only drew.
  bool empty() const {
    return !close && !edit && !field_props && !command && !bookmark && !attachment && !layer_visibility &&
           !reset_layers && !expand_bookmarks && !jump && !expand_top_level && !a11y && !compare;
  }
};

// The frame's loan to a view. References live for the call only.
struct InspectorContext {
  state::RightPanel panel;
  const quarn_render::inspect::DocInfo& info;            // the document summary
  const quarn_engine::document::Document& document;      // the session's document
  canvas::DocView& view;                                  // the active document view
  const theme::Tokens& tokens;
  bool bookmark_clipboard = false;  // the application's bookmark clipboard holds bookmarks
  bool editable = false;            // the document accepts edits
  bool input_blocked = false;       // a dialog or the command palette is open
  bool forms = false;               // form preparation is under way (fields selectable)
  // The bookmark being renamed in place: a working copy, stored back by the
  // host after the views have drawn, whatever they did with it.
  std::optional<editing::bookmarks::Renaming>& renaming;
  InspectorRequests& out;
  // The last comparison this document took part in, if any.
  const workflows::compare_ui::CompareState* comparison = nullptr;
  // The last accessibility check's results; the view folds and scrolls
  // them but never changes the findings.
  workflows::a11y_ui::A11yState* a11y = nullptr;
  // The Tags view's state: its search, selection, draft and folded tags.
  ::quarn_desktop::tools::tags_ui::State* tags = nullptr;
  // The comment preferences: the author of replies, statuses and
  // checkmarks, and the look of a note added from the comments panel.
  const prefs::Preferences* prefs = nullptr;
};

// "{n} byte" / "{n} bytes" in the UI language (i18n/sizes.hpp).
using i18n::byte_count;

}  // namespace quarn_desktop::panels
