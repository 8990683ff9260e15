// The value side of in-place filling: opening a focus, committing its draft,
// the toggle, radio and list-box edits, the text size and the tab walk.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>

#include "quarn_desktop/canvas/field_editors.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_platform/utf8.hpp"
#include "weft_ui/tk/fonts.hpp"

namespace quarn_desktop::canvas::field_editors {

namespace {

using quarn_forms::Field;
using quarn_forms::FieldKind;
using quarn_forms::FieldValue;
namespace tk = weft_ui::tk;

const Field* find_field(Fields fields, std::string_view name) {
  for (const Field& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

bool on_screen(OnScreen pages, std::size_t page) {
  return std::any_of(pages.begin(), pages.end(), [&](const auto& p) { return p.first == page; });
}

// Whether the field's value names this button's on state. The field's
// value decides, not the widget's /AS: a file whose /AS disagrees with /V
// shows a state the field does not hold, and saving writes both anew.
bool selects(const Field& field, const std::string& on_state) {
  return !field.values.empty() && field.values.front() == on_state;
}

// The text as the editor shows it: a bullet for each character of a
// password, and the line breaks of a single line as spaces.
std::string shown_text(const Field& field, std::string_view text) {
  if (field.password()) return password_mask(text);
  std::string shown(text);
  if (!field.multiline()) {
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    std::replace(shown.begin(), shown.end(), '\r', ' ');
  }
  return shown;
}

}  // namespace

std::string password_mask(std::string_view text) {
  std::string bullets;
  for (std::size_t n = quarn_platform::utf8::decode_lossy(text).size(); n > 0; --n) bullets += "\u2022";
  return bullets;
}

std::string draft_text(const Field& field) {
  if (field.values.empty()) return {};
  const std::string& first = field.values.front();
  if (field.kind == FieldKind::Combo)
    for (const auto& [exported, shown] : field.options)
      if (exported == first) return shown;
  return first;
}

std::optional<quarn_engine::edit::Edit> draft_edit(const Focus& focus, Fields fields) {
  const Field* field = find_field(fields, focus.field_name);
  if (!field || field->read_only()) return std::nullopt;
  if (field->kind == FieldKind::Text) {
    const std::string current = field->values.empty() ? std::string() : field->values.front();
    if (focus.draft == current) return std::nullopt;
    return fill_edit(*field, FieldValue::text(focus.draft));
  }
  // Only an editable combo box takes typed text; it is stored as typed.
  if (field->kind != FieldKind::Combo || !(field->flags & kFlagEdit)) return std::nullopt;
  if (focus.draft == draft_text(*field)) return std::nullopt;
  if (!field->values.empty() && field->values.front() == focus.draft) return std::nullopt;
  if (focus.draft.empty()) return fill_edit(*field, FieldValue::choice({}));
  return fill_edit(*field, FieldValue::choice({focus.draft}));
}

std::optional<Focus> open_focus(const Field& field, std::size_t widget) {
  if (field.read_only() || field.kind == FieldKind::PushButton || field.kind == FieldKind::Signature)
    return std::nullopt;
  Focus focus;
  focus.field_name = field.name;
  focus.draft = draft_text(field);
  focus.values = field.values;
  focus.widget = widget;
  focus.request_focus = true;
  return focus;
}

quarn_engine::edit::Edit fill_edit(const Field& field, FieldValue value) {
  return quarn_engine::edit::FillField{field.name, std::move(value)};
}

void commit(FieldEditors& editors, PendingEdit& pending, Fields fields) {
  if (!editors.focus) return;
  Focus focus = std::move(*editors.focus);
  editors.focus.reset();
  auto edit = draft_edit(focus, fields);
  if (!edit) return;
  pending = std::move(*edit);
  editors.last_committed = std::move(focus);
}

std::optional<quarn_engine::edit::Edit> toggle_edit(const Field& field, std::size_t widget) {
  if (widget >= field.widgets.size()) return std::nullopt;
  // A check box is on while it holds a value (the reader drops /Off).
  if (field.kind == FieldKind::CheckBox) return fill_edit(field, FieldValue::check(field.values.empty()));
  if (field.kind != FieldKind::Radio) return std::nullopt;
  const auto& state = field.widgets[widget].on_state;
  // A button without an on state can only turn its group off.
  if (!state) return field.values.empty() ? std::nullopt : std::optional(fill_edit(field, FieldValue::radio(std::nullopt)));
  if (!selects(field, *state)) return fill_edit(field, FieldValue::radio(*state));
  if (field.flags & kFlagNoToggleToOff) return std::nullopt;
  return fill_edit(field, FieldValue::radio(std::nullopt));
}

std::optional<quarn_engine::edit::Edit> select_edit(const Field& field, std::size_t widget) {
  if (field.kind != FieldKind::Radio || widget >= field.widgets.size()) return std::nullopt;
  const auto& state = field.widgets[widget].on_state;
  if (!state) return field.values.empty() ? std::nullopt : std::optional(fill_edit(field, FieldValue::radio(std::nullopt)));
  if (selects(field, *state)) return std::nullopt;
  return fill_edit(field, FieldValue::radio(*state));
}

std::optional<quarn_engine::edit::Edit> step_radio(FieldEditors& editors, const Field& field, std::size_t widget,
                                                   bool forward, OnScreen pages, std::optional<std::size_t>& go_to) {
  std::vector<std::size_t> visible;
  for (std::size_t i = 0; i < field.widgets.size(); ++i)
    if (field.widgets[i].page && !field.widgets[i].hidden) visible.push_back(i);
  if (visible.empty()) return std::nullopt;
  const auto at = std::find(visible.begin(), visible.end(), widget);
  // A button that is hidden or off every page is no place to step from.
  if (at == visible.end()) return std::nullopt;
  std::size_t pos = static_cast<std::size_t>(at - visible.begin());
  const std::size_t n = visible.size();
  pos = forward ? (pos + 1) % n : (pos + n - 1) % n;
  const std::size_t next = visible[pos];
  // The step opens the target afresh and drops the old focus uncommitted:
  // nothing typed, clicked or shown on the button left carries over.
  editors.focus = open_focus(field, next);
  if (!on_screen(pages, *field.widgets[next].page)) go_to = *field.widgets[next].page;
  return select_edit(field, next);
}

std::optional<std::size_t> list_step(const Field& field, bool up) {
  const std::size_t n = field.options.size();
  if (n == 0) return std::nullopt;
  std::optional<std::size_t> current;
  if (!field.values.empty()) {
    for (std::size_t i = 0; i < n; ++i) {
      if (field.options[i].first == field.values.back()) {
        current = i;
        break;
      }
    }
  }
  // With no selected option the first arrow press chooses one: Up the
  // first, Down the one after it, as if the value stood before the list.
  if (!current) return up ? 0 : std::min<std::size_t>(1, n - 1);
  const std::size_t next = up ? (*current > 0 ? *current - 1 : 0) : std::min(*current + 1, n - 1);
  if (next == *current) return std::nullopt;
  return next;
}

float field_text_size(const tk::Context& ctx, const Field& field, std::size_t widget, std::string_view text) {
  if (const auto da = quarn_forms::appearance::da_editor_size(field.da)) return static_cast<float>(*da);
  if (widget >= field.widgets.size()) return 12;
  const auto [w, h] = quarn_forms::appearance::widget_size(field.widgets[widget].rect);
  // Comb cells are sized by the height alone, less the 3-point padding on
  // either side, as the field's appearance does.
  const bool comb = (field.flags & quarn_forms::kFlagComb) != 0 &&
                    (field.flags & (quarn_forms::kFlagMultiline | quarn_forms::kFlagPassword)) == 0 &&
                    field.max_len && *field.max_len != 0;
  if (comb) return static_cast<float>(std::clamp(quarn_forms::appearance::comb_auto_text_size(h - 6), 4.0, 12.0));

  // The room is measured in the interface's own proportional face, the one
  // the editor draws the text in, so the text the user types fits the
  // editor whatever font the field names.
  const double room_w = std::isfinite(w - 6) ? std::max(w - 6, 1.0) : 1.0;
  const double room_h = std::isfinite(h - 6) ? h - 6 : 0.0;
  const std::string shown = shown_text(field, text);
  auto laid_out = [&](double size, double wrap) {
    const tk::TextFormat format{tk::FontId::proportional(static_cast<float>(size)), tk::Color32::black()};
    return ctx.fonts().layout(tk::LayoutJob::simple(shown, format, static_cast<float>(wrap)))->size();
  };
  if (field.multiline()) {
    for (double size = 12; size > 4; size -= 0.5)
      if (laid_out(size, room_w).y <= room_h) return static_cast<float>(size);
    return 4;
  }
  // One line by the height, then narrowed until it fits the width; a very
  // large size is measured at 256 and scaled, widths growing with the size.
  double size = std::max(std::min(room_h, 14400.0) / 1.15, 4.0);
  const double measured = std::min(size, 256.0);
  const double t = laid_out(measured, std::numeric_limits<double>::infinity()).x * size / measured;
  if (std::isfinite(t) && t > room_w) size = std::max(size * room_w / t, 4.0);
  return static_cast<float>(size);
}

std::optional<std::size_t> tab_to_next_field(FieldEditors& editors, PendingEdit& pending, Fields fields,
                                             OnScreen pages, bool forward) {
  if (!editors.focus) return std::nullopt;
  const std::string name = editors.focus->field_name;
  const std::size_t widget = editors.focus->widget;
  commit(editors, pending, fields);

  struct Candidate {
    std::uint64_t tab;
    std::size_t field;
    std::size_t widget;
  };
  std::vector<Candidate> candidates;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const Field& field = fields[f];
    if (field.read_only() || field.kind == FieldKind::PushButton || field.kind == FieldKind::Signature) continue;
    for (std::size_t w = 0; w < field.widgets.size(); ++w) {
      const auto& wd = field.widgets[w];
      if (wd.page && !wd.hidden) candidates.push_back({wd.tab_index, f, w});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.tab < b.tab; });

  auto named = [&](const Candidate& c) { return fields[c.field].name == name; };
  auto current = std::find_if(candidates.begin(), candidates.end(),
                              [&](const Candidate& c) { return named(c) && c.widget == widget; });
  if (current == candidates.end()) current = std::find_if(candidates.begin(), candidates.end(), named);
  if (current == candidates.end()) return std::nullopt;

  const std::size_t n = candidates.size();
  const std::size_t at = static_cast<std::size_t>(current - candidates.begin());
  const Candidate& next = candidates[forward ? (at + 1) % n : (at + n - 1) % n];
  const Field& field = fields[next.field];
  std::optional<Focus> focus = open_focus(field, next.widget);
  if (!focus) return std::nullopt;
  // Arriving by Tab, typing replaces what the field holds.
  focus->select_all = true;
  editors.focus = std::move(focus);
  const std::size_t page = *field.widgets[next.widget].page;
  if (!on_screen(pages, page)) return page;
  return std::nullopt;
}

}  // namespace quarn_desktop::canvas::field_editors
