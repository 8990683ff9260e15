/*
 * A number box that changes its value when dragged sideways and turns into a text field when
 * clicked. Its state lives in the context's memory under a key derived from the widget id, so the
 * id must stay the same from frame to frame. The show call reads that state first, runs either the
 * text field or the drag handling, and stores it again before returning. The functions at the end
 * look up the same state, which lets a caller inspect or finish an edit outside show. Dragged and
 * typed values both pass through clamp before they reach the caller.
 */
#include "weft_ui/drag_number.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace weft_ui::drag_number {

namespace {

// A default-constructed State means the number is showing, so assigning State{} is how an edit
// ends. The text has meaning only while editing is set.
struct State {
  bool editing = false;
  // The field was clicked last frame: its focus request is repeated once
  // the text field exists, since a modal layer hands a focus on a widget it
  // cannot find back to its own.
  bool fresh = false;
  std::string text;
  double drag_start = 0.0;
  // Unrounded pointer travel since the drag began, so small moves add up: with step 0.1 and no
  // decimals, 3 units give 0.3 and round to 0, but 3 more give 0.6 and round to 1.
  double drag_total = 0.0;
};

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::string number_text(double value, const Field& field) {
  // printf treats a negative precision as absent and would print six decimals, hence the floor of
  // 0.
  const int decimals = field.decimals < 0 ? 0 : (field.decimals > 12 ? 12 : field.decimals);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string out(buf);
  // Zeros are stripped only after a decimal point: 2.50 becomes 2.5 and 3.00 becomes 3, while 100
  // must stay 100.
  if (out.find('.') != std::string::npos) {
    while (!out.empty() && out.back() == '0') out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
  }
  // A small negative value gets here: -0.001 at two decimals prints as -0.00 and is stripped to
  // -0.
  if (out == "-0") out = "0";
  return out;
}

// Every figure of the value, so that taking the text back unchanged keeps
// the value.
std::string exact_text(double value) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return std::to_string(value);
  std::string out(buf, end);
  return out == "-0" ? "0" : out;
}

}  // namespace

double clamp(double value, const Field& field) {
  // NaN compares false with both limits and would otherwise pass through.
  if (std::isnan(value)) return field.min;
  if (value < field.min) return field.min;
  if (value > field.max) return field.max;
  return value;
}

double rounded(double value, const Field& field) {
  if (!std::isfinite(value)) return value;
  const double scale = std::pow(10.0, field.decimals < 0 ? 0 : field.decimals);
  const double r = std::round(value * scale) / scale;
  return r == 0.0 ? 0.0 : r;  // no negative zero
}

std::string format(double value, const Field& field) { return number_text(value, field) + field.suffix; }

std::optional<double> parse(std::string_view text, const Field& field) {
  std::string_view s = trim(text);
  const std::string_view suffix = trim(field.suffix);
  // The suffix is optional and spacing around it is ignored: with " mm", the inputs "12", "12mm"
  // and "12 mm" all give 12.
  if (!suffix.empty() && s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix)
    s = trim(s.substr(0, s.size() - suffix.size()));
  // from_chars does not accept a leading plus.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be used up, so "12abc" is refused. from_chars also reads "inf" and "nan",
  // which the finite check turns away.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  // A number out of range is accepted and clamped: with max 100, "250" gives 100.
  return clamp(field.keep_typed ? v : rounded(v, field), field);
}

double dragged(double start, double dx, const Field& field) { return clamp(rounded(start + dx * field.step, field), field); }

Output show(tk::Ui& ui, tk::Id id, double& value, const Field& field, tk::Vec2 size, std::optional<tk::Id> labelled_by) {
  tk::Context& ctx = ui.ctx();
  const tk::Id state_id = id.with("drag-number.state");
  const tk::Id edit_id = id.with("drag-number.text");
  State st = ctx.memory().read<State>(state_id).value_or(State{});
  Output out;

  if (st.editing && ui.enabled()) {
    const tk::Rect rect = ui.allocate_space(size);
    tk::Ui inner = ui.child(rect);
    // The field takes Enter and Escape from the frame's input and gives its
    // focus up, so both are read before it is shown.
    if (st.fresh && !ctx.has_focus(edit_id)) ctx.request_focus(edit_id);
    st.fresh = false;
    const bool had_focus = ctx.has_focus(edit_id);
    const bool escape = had_focus && ctx.input().key_pressed(tk::Key::Escape);
    const bool enter = had_focus && ctx.input().key_pressed(tk::Key::Enter);
    const float pad_y = std::max(0.0f, (size.y - ui.style().body_size - 4.0f) / 2.0f);
    tk::TextEditOutput edit = tk::TextEdit::single_line(st.text)
                                  .id(edit_id)
                                  .desired_width(size.x)
                                  .margin({4.0f, pad_y})
                                  .min_height(size.y)
                                  .show(inner);
    out.response = edit.response;
    tk::AccessNode& node = ctx.access().node(edit.response.id);
    node.labelled_by = labelled_by;
    const bool focus = had_focus || edit.response.has_focus;
    if (escape) {
      // Escape was this field's: what the field sits in (a box being typed,
      // a dialog) must not act on it too.
      ctx.input().take_presses(tk::Key::Escape);
      ctx.surrender_focus(edit_id);
      st = State{};
    } else if (enter || edit.response.lost_focus || (had_focus && !ctx.has_focus(edit_id))) {
      // Enter and loss of focus both commit. Text that does not parse leaves the value alone, and
      // the edit ends either way.
      if (auto typed = parse(st.text, field)) {
        out.changed = *typed != value;
        value = *typed;
      }
      ctx.surrender_focus(edit_id);
      st = State{};
    } else if (!focus) {
      st = State{};  // the focus never came: show the number again
    }
    ctx.memory().insert(state_id, st);
    if (out.changed) out.response.mark_changed();
    return out;
  }
  // Disabling the widget in mid-edit drops the typed text without committing it.
  if (!ui.enabled()) st = State{};

  tk::Response r = ui.allocate_exact(size, tk::Sense::click_and_drag(), id);
  if (r.drag_started) {
    st.drag_start = clamp(value, field);
    st.drag_total = 0.0;
  }
  if (r.dragged) {
    st.drag_total += r.drag_delta.x;
    // Computed from the start of the drag, not from the current value, so after overshooting a
    // limit the pointer must travel back the same distance before the value moves again.
    const double next = dragged(st.drag_start, st.drag_total, field);
    if (next != value) {
      value = next;
      out.changed = true;
      r.mark_changed();
    }
  }
  if (r.clicked) {
    st.editing = true;
    st.fresh = true;
    // Without keep_typed the text is already rounded, so committing it untouched can change the
    // value: 1.237 at two decimals opens as 1.24.
    st.text = field.keep_typed ? exact_text(clamp(value, field)) : number_text(clamp(value, field), field);
    ctx.request_focus(edit_id);
  }
  if (r.hovered || r.dragged) ctx.set_cursor(tk::CursorIcon::ResizeHorizontal);

  const std::string shown = format(value, field);
  const tk::Color32 colour = ui.enabled() ? ui.visuals().text_color() : ui.visuals().weak_text();
  const float text_size = ui.style().body_size;
  const tk::Vec2 ts = ctx.text_size(shown, text_size);
  ui.painter().text({r.rect.min.x + 6.0f, r.rect.center().y - ts.y / 2.0f}, shown, text_size, colour);

  tk::AccessNode& node = ctx.access().node(r.id);
  node.role = tk::Role::TextInput;
  node.value = shown;
  node.numeric_value = value;
  node.min_value = field.min;
  node.max_value = field.max;
  node.step = field.step;
  node.labelled_by = labelled_by;
  ctx.memory().insert(state_id, st);
  out.response = r;
  return out;
}

// Commits a running edit from outside show, as Enter would. The edit ends even if the text does
// not parse, and the result is true only if the value changed.
bool take_typed(tk::Context& ctx, tk::Id id, double& value, const Field& field) {
  const tk::Id state_id = id.with("drag-number.state");
  const std::optional<State> st = ctx.memory().read<State>(state_id);
  if (!st || !st->editing) return false;
  bool changed = false;
  if (auto typed = parse(st->text, field)) {
    changed = *typed != value;
    value = *typed;
  }
  ctx.surrender_focus(id.with("drag-number.text"));
  ctx.memory().insert(state_id, State{});
  return changed;
}

bool editing(const tk::Context& ctx, tk::Id id) {
  const State* st = ctx.memory().get<State>(id.with("drag-number.state"));
  return st && st->editing;
}

// The value a commit would give now, leaving the edit running. Empty means either no edit or
// unparsable text; editing() tells the two apart.
std::optional<double> typed(const tk::Context& ctx, tk::Id id, const Field& field) {
  const State* st = ctx.memory().get<State>(id.with("drag-number.state"));
  if (!st || !st->editing) return std::nullopt;
  return parse(st->text, field);
}

}  // namespace weft_ui::drag_number
