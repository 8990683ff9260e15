#pragma once
// Editors drawn over a focused form field's widget on the page: a text
// field, an editable drop-down with its option list, list-box stepping with
// the arrow keys, an invisible focus widget for check boxes and radio
// buttons, and a date picker for date-formatted text fields. Finished input
// becomes one "Fill in {name}" edit in the view's pending-edit slot; Tab and
// Shift+Tab walk the form in tab order.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_forms/af/format.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_forms/field.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::canvas::field_editors {

using Fields = std::span<const quarn_forms::Field>;
// Every page drawn this frame with its transform.
using OnScreen = std::span<const std::pair<std::size_t, xform::PageXform>>;
using PendingEdit = std::optional<quarn_engine::edit::Edit>;
using Date = quarn_forms::af::format::FormDate;

// Field flag bits the editors decide on beyond those the form reader names.
inline constexpr std::uint32_t kFlagNoToggleToOff = 16384;
inline constexpr std::uint32_t kFlagEdit = 262144;
inline constexpr std::uint32_t kFlagDoNotScroll = 8388608;

// The month the date picker shows and the draft it was taken from, so a
// retyped draft moves the picker to the date typed.
struct ShownMonth {
  std::int32_t year = 2000;
  std::uint32_t month = 1;
  std::string source;
  bool operator==(const ShownMonth&) const = default;
};

// The fill-in focus on one widget of one field.
struct Focus {
  std::string field_name;
  // What is being typed; starts as the field's value as text.
  std::string draft;
  std::vector<std::string> values;  // the field's values when the focus opened
  std::size_t widget = 0;
  // The click that opened the focus; the text editor puts its caret there.
  std::optional<xform::Vec2> pending_click;
  std::optional<ShownMonth> shown_month;
  std::optional<xform::Rect> picker_rect;
  bool request_focus = false;  // take the keyboard on the next draw
  bool select_all = false;     // select the whole text when taking it
  bool had_focus = false;      // the editor held the keyboard last frame
  bool operator==(const Focus&) const = default;
};

// The focus widget of a focused check box or radio button, for the
// keyboard shortcuts.
struct ToggleMarker {
  weft_ui::tk::Id id;
  bool radio = false;
  bool operator==(const ToggleMarker&) const = default;
};

// The form-filling state of one view.
struct FieldEditors {
  std::optional<Focus> focus;
  // The focus as it was when its value was last committed.
  std::optional<Focus> last_committed;
  // Reset at the start of every form step; set while a toggle is focused.
  std::optional<ToggleMarker> focused_toggle;
  // Reset at the start of every form step; set while a list box is
  // focused, whose Up and Down arrows are its own and not the page's.
  bool list_focused = false;
  // Held while the pointer button that opened the focus is still down.
  bool keep_focus = false;
  // A click on a check box or radio button, for the next form step.
  bool activation_request = false;
};

// A new focus on widget `widget` of `field`, its draft the field's value as
// text and its request-focus flag set. None for a field that can't be
// filled in place: read-only, a push button or a signature.
std::optional<Focus> open_focus(const quarn_forms::Field& field, std::size_t widget);
// The text a focus starts with: the first value, a combo box's shown as its
// option's display text.
std::string draft_text(const quarn_forms::Field& field);

// A password's text as the page shows it: one bullet for each character.
std::string password_mask(std::string_view text);
// The fill edit the focus's draft stands for: a text field's changed text,
// an editable combo box's typed text; none when it changes nothing.
std::optional<quarn_engine::edit::Edit> draft_edit(const Focus& focus, Fields fields);

// The "Fill in {name}" edit that gives `field` this value.
quarn_engine::edit::Edit fill_edit(const quarn_forms::Field& field, quarn_forms::FieldValue value);

// Takes the focus (it becomes absent). When its draft differs from the
// field's value, queues the value edit (replacing a waiting edit) and keeps
// the focus as the last committed one.
void commit(FieldEditors& editors, PendingEdit& pending, Fields fields);

// A check box on when the field holds no value, else off; a radio button
// to its own on-state, or off when the field's value is already that state
// and the field lets it turn off. None when nothing would change. The
// field's value decides, never the widget's /AS.
std::optional<quarn_engine::edit::Edit> toggle_edit(const quarn_forms::Field& field, std::size_t widget);
// A radio group to this widget's on-state; none when already there.
std::optional<quarn_engine::edit::Edit> select_edit(const quarn_forms::Field& field, std::size_t widget);

// Replaces the focus, uncommitted, with a fresh one on the next or previous
// widget of the radio group that is on a page and not hidden (wrapping) and
// gives the edit that selects it; `go_to` is set to the widget's page when
// that page is not drawn.
std::optional<quarn_engine::edit::Edit> step_radio(FieldEditors& editors, const quarn_forms::Field& field,
                                                   std::size_t widget, bool forward, OnScreen pages,
                                                   std::optional<std::size_t>& go_to);

// The option a list box's arrow keys move to, or none when the selection
// stays. A value that is not among the options counts as standing before
// the first, so Up picks the first option and Down the second.
std::optional<std::size_t> list_step(const quarn_forms::Field& field, bool up);

// Font size in points for in-place text: the /DA size; when that is
// automatic, 4..12 by the widget's height for a comb field; else, with the
// text laid out in the interface's proportional font, the largest size from
// 12 down in steps of 0.5 whose wrapped text fits the widget's height for
// several lines (4 when none does), or for one line the size the height
// gives, narrowed until the text fits the width, never below 4. The widget's
// rectangle less 3 points of padding on each side is the room.
float field_text_size(const weft_ui::tk::Context& ctx, const quarn_forms::Field& field, std::size_t widget,
                      std::string_view text);

// Commits the focused value and moves the focus to the next (or previous)
// fillable widget in tab order, wrapping; equal tab positions keep document
// order. Answers the page to go to when the new widget's page is not drawn.
std::optional<std::size_t> tab_to_next_field(FieldEditors& editors, PendingEdit& pending, Fields fields,
                                             OnScreen pages, bool forward);

// A widget's text box (the room a field that doesn't scroll keeps its text
// in, comb cells included), read from the document's objects.
using TextBoxOf = std::function<std::optional<quarn_forms::appearance::TextBox>(
    const quarn_forms::Field& field, std::size_t widget)>;

// What the form step is given each frame.
struct FormFrame {
  quarn_engine::doc_state::DocId doc;
  Fields fields;
  OnScreen pages;
  const xform::DocInfo* info = nullptr;                // page boxes, for widget rectangles
  TextBoxOf text_box;                                  // the room kept to; absent when the objects can't be read
  xform::Rect viewport;
  Date today;
  bool primary_down = false;
};

// The screen rectangle of the focused widget and the screen pixels per page
// unit, when its page is drawn.
struct Placed {
  xform::Rect rect;
  float scale = 1;
};
std::optional<Placed> place_widget(const quarn_forms::Widget& widget, const FormFrame& frame);

// The area identifiers of one document's editors.
weft_ui::tk::Id area_id(std::string_view literal, quarn_engine::doc_state::DocId doc);
// The focus widget (or text field) of one widget of a field.
weft_ui::tk::Id field_id(quarn_engine::doc_state::DocId doc, std::string_view field, std::size_t widget);

// The form step of the overlay pass: resolves the focus against the form,
// draws the editor of its kind over the widget, applies the key, click and
// commit rules and the tab walk. Answers the page to go to, if any.
std::optional<std::size_t> overlay(weft_ui::tk::Context& ctx, FieldEditors& editors, PendingEdit& pending,
                                   const FormFrame& frame);

// The date picker under a date field: a month with its days. Answers the
// picked date written with the field's date format.
std::optional<std::string> calendar(weft_ui::tk::Context& ctx, Focus& focus, quarn_engine::doc_state::DocId doc,
                                    xform::Vec2 top_left, std::string_view format, Date today);

}  // namespace quarn_desktop::canvas::field_editors
