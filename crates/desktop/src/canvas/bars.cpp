/*
 * Turns facts about a document and the view's notice state into the bars above the canvas, and
 * their clicks into actions. notes_of gathers the facts, choose_bars picks the bars, and draw_bar
 * paints them and collects pressed buttons. notice_bars runs the last two and hands the clicks to
 * press, which updates NoticeState and returns at most one action. carry_out then passes that
 * action to the host; it reads the state press has just changed, so it has to come second.
 */
#include "quarn_desktop/canvas/bars.hpp"

#include <algorithm>

#include "quarn_desktop/canvas/requests.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/tk/fonts.hpp"

namespace quarn_desktop::canvas::bars {

namespace tk = weft_ui::tk;
using quarn_render::inspect::model::FieldKind;

namespace {

constexpr std::string_view kFormIcon = "text-cursor-input";
constexpr std::string_view kAlertIcon = "triangle-alert";

// The first character upper-cased (ASCII letters; other scripts keep theirs).
std::string capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

std::string joined(const std::vector<std::string>& parts, std::string_view with) {
  std::string out;
  for (const auto& part : parts) {
    // A separator goes in only once there is text before it, so {"a", "b"} with "; " gives "a; b"
    // and an empty first part leaves no leading separator.
    if (!out.empty()) out += with;
    out += part;
  }
  return out;
}

Button dismiss(ButtonId id) { return {id, "x", i18n::t("Dismiss"), false}; }

Button highlight_toggle(bool on) {
  return {ButtonId::HighlightToggle, on ? i18n::t("Hide field highlights") : i18n::t("Highlight fields"), "", on};
}

}  // namespace

DocumentNotes notes_of(const quarn_engine::document::Document& document) {
  DocumentNotes notes;
  notes.scripts_off = document.scripts_stopped();
  if (document.xfa_report())
    notes.xfa_layout = XfaLayout{document.xfa_report()->page_count, document.xfa_report()->fields,
                                 document.xfa_report()->warnings};
  notes.xfa_dynamic = document.info().xfa_dynamic;
  notes.field_kinds.reserve(document.info().fields.size());
  for (const auto& field : document.info().fields) notes.field_kinds.push_back(field.kind);
  notes.repaired = !document.repair_log().empty();
  notes.warning = joined(document.info().warnings, "; ");
  return notes;
}

// The first match wins: a laid-out XFA form, then the XFA flag, then ordinary fields. No value
// means the document has no form worth a notice.
std::optional<FormMessage> form_message(const DocumentNotes& notes) {
  const i18n::Lang lang = i18n::current();
  if (notes.xfa_layout) {
    std::string text =
        i18n::fmt(i18n::t("Dynamic XFA form laid out from its template: {pages}, {fields}."),
                  {{"pages", i18n::trn(lang, notes.xfa_layout->pages, "{n} page", "{n} pages")},
                   {"fields", i18n::trn(lang, notes.xfa_layout->fields, "{n} field", "{n} fields")}});
    // Notes {"font missing", "script skipped"} are added as " Font missing; script skipped."
    if (!notes.xfa_layout->notes.empty()) text += " " + capitalised(joined(notes.xfa_layout->notes, "; ")) + ".";
    return FormMessage{std::move(text), kFormIcon};
  }
  // Three cases: true is a dynamic form without a layout, false is any other XFA form, and an
  // empty value falls through to the field count.
  if (notes.xfa_dynamic) {
    if (*notes.xfa_dynamic)
      return FormMessage{i18n::t("This is a dynamic XFA form, which QUARN can't display yet. What you see is the "
                                 "file's placeholder page."),
                         kAlertIcon};
    return FormMessage{
        i18n::t("XFA form: its fields and its XFA data are kept in step, so other viewers show what you fill in."),
        kFormIcon};
  }
  // Push buttons alone make no form to fill; once there is one, the notice
  // names every field of the form, buttons too.
  if (std::ranges::none_of(notes.field_kinds, [](FieldKind kind) { return kind != FieldKind::PushButton; }))
    return std::nullopt;
  const auto count = static_cast<std::uint64_t>(notes.field_kinds.size());
  return FormMessage{i18n::fmt(i18n::t("This document contains {n} interactive form fields."),
                               {{"n", std::to_string(count)}}),
                     kFormIcon};
}

// Gives zero to two bars, top to bottom: the disk change alone, or the snapshot bar followed by at
// most one general notice.
std::vector<Bar> choose_bars(const NoticeState& state, const DocumentNotes& notes) {
  std::vector<Bar> bars;
  // The early return holds the other notices back until changed_on_disk is cleared, as press does
  // on dismissal.
  if (state.changed_on_disk) {
    bars.push_back({BarKind::DiskChange, "rotate-cw",
                    i18n::t("This file changed on disk. Reload shows the new version and drops your unsaved "
                            "changes; Save replaces it with this version."),
                    {dismiss(ButtonId::DismissDiskChange), {ButtonId::Reload, i18n::t("Reload"), "", false}}});
    return bars;
  }
  if (state.snapshot_of) {
    const SnapshotOf& s = *state.snapshot_of;
    const std::vector<std::pair<std::string, std::string>> pairs = {{"rev", std::to_string(s.revision)}, {"from", s.source}};
    std::string message =
        s.earlier_revision
            ? i18n::fmt(i18n::t("You are viewing revision {rev} of “{from}”. It is a snapshot: changes here "
                                "won't affect "
                                "the original."),
                        pairs)
            : i18n::fmt(
                  i18n::t(
                      "You are viewing the signed version of “{from}” (revision {rev}). It is a snapshot: "
                      "changes here won't affect the original."),
                  pairs);
    bars.push_back({BarKind::Snapshot, "clock", std::move(message),
                    {{ButtonId::CloseSnapshot, i18n::t("Close"), "", false}}});
  }
  // Checked after the snapshot bar, which therefore stays when notices are dismissed.
  if (state.hide_notices) return bars;
  // The close button goes in first because draw_bar places these buttons from the right edge
  // inwards.
  Bar general{BarKind::General, {}, {}, {dismiss(ButtonId::DismissGeneral)}};
  std::optional<FormMessage> form = form_message(notes);
  // Only the first matching notice is shown. A repaired file with three text fields gets the form
  // notice and no word of the repair.
  if (notes.scripts_off) {
    general.icon = kAlertIcon;
    general.message = i18n::t("This form's scripts are turned off because one ran too long. Reopen the document "
                              "to run them again.");
    general.buttons.push_back(highlight_toggle(state.highlight_fields));
    general.buttons.push_back({ButtonId::JavaScriptConsole, i18n::t("JavaScript Console"), "", false});
  } else if (form) {
    general.icon = form->icon;
    general.message = std::move(form->text);
    general.buttons.push_back(highlight_toggle(state.highlight_fields));
  } else if (notes.repaired) {
    general.icon = "bandage";
    general.message = i18n::t("This file was damaged and has been repaired. Saving keeps the repaired version.");
    // A form of push buttons alone also ends up in this branch, since form_message gives nothing
    // for it, but then without Details.
    if (notes.field_kinds.empty()) general.buttons.push_back({ButtonId::Details, i18n::t("Details"), "", false});
  } else if (!notes.warning.empty()) {
    general.icon = kAlertIcon;
    general.message = notes.warning;
  } else {
    return bars;
  }
  bars.push_back(std::move(general));
  return bars;
}

// Dismissals only change the state, so they can go along with an action from the same frame. If
// several action buttons are listed, the first in the order below wins.
std::optional<BarAction> press(NoticeState& state, const std::vector<ButtonId>& pressed) {
  auto has = [&](ButtonId id) { return std::ranges::find(pressed, id) != pressed.end(); };
  if (has(ButtonId::DismissDiskChange)) state.changed_on_disk = false;
  if (has(ButtonId::DismissGeneral)) state.hide_notices = true;
  if (has(ButtonId::Details)) return BarAction::Details;
  if (has(ButtonId::JavaScriptConsole)) return BarAction::JavaScriptConsole;
  if (has(ButtonId::HighlightToggle)) {
    // Flipped before returning, because carry_out sends state.highlight_fields on as the new
    // default.
    state.highlight_fields = !state.highlight_fields;
    return BarAction::SetHighlightDefault;
  }
  if (has(ButtonId::Reload)) return BarAction::Reload;
  if (has(ButtonId::CloseSnapshot)) return BarAction::CloseSnapshot;
  return std::nullopt;
}

// When the host answers false to a request, refuse gets the name of the command that could not
// run.
void carry_out(RequestHost& host, NoticeState& state, DocId doc, BarAction action) {
  switch (action) {
    case BarAction::Reload:
      if (!host.request_reload(doc)) refuse(host, "file.revert");
      return;
    // Leaves only a flag in the state; nothing is closed during this call.
    case BarAction::CloseSnapshot: state.close_requested = true; return;
    case BarAction::SetHighlightDefault: host.set_highlight_default(state.highlight_fields); return;
    case BarAction::Details:
      if (!host.open_dialog(state::Dialog::of(state::DialogKind::Properties,
                                              static_cast<std::uint8_t>(state::PropsTab::Advanced))))
        refuse(host, "file.properties");
      return;
    case BarAction::JavaScriptConsole:
      if (!host.open_dialog(state::Dialog::of(state::DialogKind::JsConsole))) refuse(host, "tools.js_console");
      return;
  }
}

// ---- Drawing ----

namespace {

constexpr float kMarginX = 14.0f;
constexpr float kMarginY = 7.0f;
constexpr float kIconCell = 16.0f;
constexpr float kIconSize = 16.0f;
constexpr float kGap = 6.0f;

bool is_close(const Button& b) { return b.id == ButtonId::DismissDiskChange || b.id == ButtonId::DismissGeneral; }

// One bar: the background from the height it had last frame, so the fill
// lies under the contents drawn after it.
void draw_bar(tk::Ui& ui, const Bar& bar, std::size_t index, std::vector<ButtonId>& pressed) {
  const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
  const tk::Id id = ui.make_id("notice-bar").with(index);
  // The first frame has no measured height, so it starts from one row and two margins: a row of 30
  // gives 44. The reference stays bound to the stored value, which is overwritten at the end for
  // the next frame.
  float& last_height = ui.ctx().memory().get_or_insert<float>(id, ui.spacing().interact_size.y + 2 * kMarginY);
  const tk::Rect avail = ui.available_rect();
  const tk::Rect frame = tk::Rect::from_min_size(avail.min, {avail.width(), last_height});
  // The notice colour is the theme's light-accent fill (#E3ECFD in the light theme).
  ui.painter().rect_filled(frame, 0.0f, tokens.selection);
  const tk::Rect inner{{frame.min.x + kMarginX, frame.min.y + kMarginY},
                       {frame.max.x - kMarginX, frame.max.y - kMarginY}};
  const float row = ui.spacing().interact_size.y;
  // Starting at one row keeps a low line of text from shrinking the bar below its button row.
  float content_height = row;
  const float text_row = ui.ctx().fonts().row_height(tk::FontId::proportional(ui.style().body_size));

  // Both the reserved space and the drawn buttons use this width, so the two can't drift apart.
  auto width_of = [&](const Button& b) { return is_close(b) ? row : widgets::pill_button_width(ui, b.label); };
  // Buttons are centred on the bar's first row; the close button is the icon "x".
  auto add_button = [&](const Button& b, float left) {
    const float w = width_of(b);
    const float h = is_close(b) ? row : 28.0f;
    tk::Ui cell = ui.child(tk::Rect::from_min_size({left, inner.min.y + (row - h) / 2.0f}, {w, h}));
    const tk::Response r = is_close(b) ? widgets::icons::button(cell, "x", row, false, b.hover)
                                       : widgets::pill_button_marked(cell, b.label, b.marked, false);
    // Collected here and applied after all bars are drawn, so the state holds still while they are
    // painted.
    if (r.clicked) pressed.push_back(b.id);
  };
  // The icon in its cell (16 wide, one text row high), then the message:
  // wrapped when there is room for it, else one row cut short with an ellipsis.
  auto add_message = [&](float left, float right) {
    const tk::Rect cell = tk::Rect::from_min_size({left, inner.min.y + (row - text_row) / 2.0f}, {kIconCell, text_row});
    widgets::icons::paint(ui, cell, bar.icon, kIconSize, tokens.icon);
    const float text_left = left + kIconCell + kGap;
    const float width = std::max(0.0f, right - text_left);
    const tk::TextFormat format{tk::FontId::proportional(ui.style().body_size), tokens.text};
    const tk::LayoutJob job = width >= kWrapMinWidth ? tk::LayoutJob::simple(bar.message, format, width)
                                                             : tk::LayoutJob::single_row(bar.message, format, width);
    const auto galley = ui.ctx().fonts().layout(job);
    const tk::Vec2 at{text_left, inner.min.y + (row - text_row) / 2.0f};
    ui.painter().galley(at, *galley);
    const tk::Rect shown = tk::Rect::from_min_size(at, galley->size());
    // Gives the text an id for its accessibility node, which carries the whole message even where
    // the drawn row is cut short.
    const tk::Response r = ui.interact(shown, id.with("message"), tk::Sense::hover());
    tk::AccessNode& node = ui.ctx().access().node(r.id);
    node.role = tk::Role::Label;
    node.label = bar.message;
    content_height = std::max(content_height, galley->size().y);
    return shown.max.x;
  };

  if (bar.kind == BarKind::DiskChange) {
    // One row from the left: icon, message, close, "Reload".
    float buttons = 0.0f;
    // Buttons follow the message here, so their total width must be known before the text is laid
    // out.
    for (const Button& b : bar.buttons) buttons += width_of(b) + kGap;
    float x = add_message(inner.min.x, inner.max.x - buttons) + kGap;
    for (const Button& b : bar.buttons) {
      add_button(b, x);
      x += width_of(b) + kGap;
    }
  } else {
    // From the right end leftwards: close first, then the others in order.
    float right = inner.max.x;
    // With a right edge of 800, a close button 30 wide and a pill 100 wide, the close button
    // starts at 770, the pill at 664, and the message gets the space up to 658.
    for (const Button& b : bar.buttons) {
      const float w = width_of(b);
      add_button(b, right - w);
      right -= w + kGap;
    }
    add_message(inner.min.x, right);
  }
  last_height = content_height + 2 * kMarginY;
  // The fill was painted with the old height. If wrapping changed it, another frame is needed to
  // paint the right one.
  if (last_height != frame.height()) ui.ctx().request_repaint();
  // Reserves the new height, so what follows is placed by the measured size already in this frame.
  ui.allocate_space({avail.width(), last_height});
}

}  // namespace

std::optional<BarAction> notice_bars(tk::Ui& ui, NoticeState& state, const DocumentNotes& notes) {
  std::vector<ButtonId> pressed;
  const std::vector<Bar> bars = choose_bars(state, notes);
  // The index keeps the remembered heights of two bars apart.
  for (std::size_t i = 0; i < bars.size(); ++i) draw_bar(ui, bars[i], i, pressed);
  return press(state, pressed);
}

void page_size_hint(tk::Ui& ui, std::string_view text) {
  tk::Ui label = ui.child(ui.available_rect());
  // The colour override is set on the child Ui, not on the caller's.
  label.style_mut().visuals.override_text_color = theme::Tokens::get(ui.ctx()).text;
  label.label(text);
}

}  // namespace quarn_desktop::canvas::bars
