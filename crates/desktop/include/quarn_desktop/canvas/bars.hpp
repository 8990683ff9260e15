#pragma once
// The notice bars above a tab's pages: the file changed on disk, the tab
// shows a snapshot, and one general notice about the document (its form,
// its scripts, its repair, the summary's warning). Which bars show and what
// they say is worked out from plain inputs each frame; a button press
// becomes one action, carried out right after the bars.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_render/inspect.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::canvas {
class RequestHost;
}

namespace quarn_desktop::canvas::bars {

// The tab shows an earlier revision or the signed version of a document.
using canvas::SnapshotOf;  // the view's record of what it is a snapshot of

// The view's flags the bars read and write.
struct NoticeState {
  bool changed_on_disk = false;
  std::optional<SnapshotOf> snapshot_of;
  bool close_requested = false;
  bool hide_notices = false;
  bool highlight_fields = false;
};

// A dynamic XFA form laid out from its template.
struct XfaLayout {
  std::uint64_t pages = 0;
  std::uint64_t fields = 0;
  std::vector<std::string> notes;
};

// What the bars read of the document, each frame.
struct DocumentNotes {
  bool scripts_off = false;
  std::optional<XfaLayout> xfa_layout;
  std::optional<bool> xfa_dynamic;  // none: no XFA form
  std::vector<quarn_render::inspect::model::FieldKind> field_kinds;
  bool repaired = false;
  std::string warning;  // empty when there is none
};
DocumentNotes notes_of(const quarn_engine::document::Document& document);

enum class BarKind : std::uint8_t { DiskChange, Snapshot, General };

enum class ButtonId : std::uint8_t {
  DismissDiskChange,
  Reload,
  CloseSnapshot,
  DismissGeneral,
  HighlightToggle,
  JavaScriptConsole,
  Details,
};

struct Button {
  ButtonId id;
  std::string label;  // shown text; the close buttons show the icon "x"
  std::string hover;  // hover text, empty for none
  bool marked = false;
  bool operator==(const Button&) const = default;
};

struct Bar {
  BarKind kind;
  std::string_view icon;
  std::string message;  // in the UI language
  std::vector<Button> buttons;  // in the order they are shown
  bool operator==(const Bar&) const = default;
};

// The form message and its icon, when the document has one.
struct FormMessage {
  std::string text;
  std::string_view icon;
};
std::optional<FormMessage> form_message(const DocumentNotes& notes);

// The bars to show this frame, top to bottom.
std::vector<Bar> choose_bars(const NoticeState& state, const DocumentNotes& notes);

// What a press asks for, beyond the dismissals the bars apply at once.
enum class BarAction : std::uint8_t { Reload, CloseSnapshot, SetHighlightDefault, Details, JavaScriptConsole };

// The presses of one frame as one action: the dismissals change the state
// at once; of the rest the first of Details, JavaScript Console, the
// highlight toggle (which flips the view's flag), Reload and Close wins.
std::optional<BarAction> press(NoticeState& state, const std::vector<ButtonId>& pressed);

// Carries the action out for the view's document.
void carry_out(RequestHost& host, NoticeState& state, DocId doc, BarAction action);

// Draws the bars at the top of the area and answers the frame's action.
std::optional<BarAction> notice_bars(weft_ui::tk::Ui& ui, NoticeState& state, const DocumentNotes& notes);

// The page-size hint's body: the finished text as one label.
void page_size_hint(weft_ui::tk::Ui& ui, std::string_view text);

// Below this width the message is cut short with an ellipsis, not wrapped.
inline constexpr float kWrapMinWidth = 120.0f;

}  // namespace quarn_desktop::canvas::bars
