/*
 * Implements an editable text field, with its UTF-8 cursor movement, selection, undo history,
 * input handling and drawing. The caller owns the string; the cursor, scroll position and history
 * are loaded from the context's memory at the start of a pass and stored at the end. In between,
 * the pointer sets the cursor, events edit the text, and the text is laid out again after edits so
 * that later steps see matching offsets. Cursors are byte offsets into the real text, while the
 * layout of a password field holds bullets, so offsets are converted whenever they cross between
 * the two.
 */
#include "weft_ui/tk/text_edit.hpp"

#include <algorithm>
#include <cmath>

#include "quarn_platform/utf8.hpp"

namespace weft_ui::tk {

namespace {

namespace utf8 = quarn_platform::utf8;

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Steps back over continuation bytes to the start of the character before i, and stays at 0. In
// "a" followed by a three-byte character, 4 goes to 1.
std::size_t prev_char(std::string_view s, std::size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && is_continuation(s[i])) --i;
  return i;
}

// The decoder advances i past one character. At or beyond the end the result is the size, so loops
// that step forward come to a stop.
std::size_t next_char(std::string_view s, std::size_t i) {
  if (i >= s.size()) return s.size();
  utf8::next_lossy(s, i);
  return i;
}

// Brings an offset that may be stale back into range and onto the start of a character, moving
// left where needed.
std::size_t clamp_boundary(std::string_view s, std::size_t i) {
  i = std::min(i, s.size());
  while (i > 0 && i < s.size() && is_continuation(s[i])) --i;
  return i;
}

// Needs i below the size, which the callers check first. No-break and ideographic spaces count as
// well as the ASCII ones.
bool space_at(std::string_view s, std::size_t i) {
  std::size_t j = i;
  char32_t c = utf8::next_lossy(s, j);
  return c == ' ' || c == '\t' || c == '\n' || c == 0x00A0 || c == 0x3000;
}

// Passes any spaces first and then the word before them, landing on that word's start: in "foo bar
// " offset 9 goes to 7 and then to 4.
std::size_t word_left(std::string_view s, std::size_t i) {
  while (i > 0 && space_at(s, prev_char(s, i))) i = prev_char(s, i);
  while (i > 0 && !space_at(s, prev_char(s, i))) i = prev_char(s, i);
  return i;
}

// Passes any spaces first and then the word after them, landing on that word's end: in "foo bar"
// offset 0 goes to 3, and 3 goes to 7.
std::size_t word_right(std::string_view s, std::size_t i) {
  while (i < s.size() && space_at(s, i)) i = next_char(s, i);
  while (i < s.size() && !space_at(s, i)) i = next_char(s, i);
  return i;
}

// The word around byte `i`: the run of non-space characters (or of spaces)
// that holds the character at `i`, or the one just before it at a word's
// end. A double click selects it.
CursorRange word_around(std::string_view s, std::size_t i) {
  if (s.empty()) return CursorRange::at(0);
  // A click at a word's end hits the space after it. In "foo bar" offset 3 steps back to 2, so
  // "foo" is selected and not the space.
  if (i >= s.size() || (i > 0 && space_at(s, i) && !space_at(s, prev_char(s, i)))) i = prev_char(s, i);
  const bool space = space_at(s, i);
  std::size_t from = i, to = next_char(s, i);
  while (from > 0 && space_at(s, prev_char(s, from)) == space) from = prev_char(s, from);
  while (to < s.size() && space_at(s, to) == space) to = next_char(s, to);
  return {to, from};
}

// The line (between line breaks) around byte `i`: a triple click selects it.
CursorRange line_around(std::string_view s, std::size_t i) {
  // Zero is handled apart because i - 1 would wrap round and make rfind search the whole text.
  // Starting at i - 1 also means that a line break at i itself ends this line instead of beginning
  // it.
  const std::size_t from = i == 0 ? 0 : [&] {
    const std::size_t nl = s.rfind('\n', i - 1);
    return nl == std::string_view::npos ? std::size_t{0} : nl + 1;
  }();
  const std::size_t nl = s.find('\n', i);
  return {nl == std::string_view::npos ? s.size() : nl, from};
}

// Each character has one byte that is not a continuation byte, so counting those counts the
// characters of valid UTF-8.
std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += !is_continuation(c);
  return n;
}

// The bullets of a password field stand for the characters one for one.
constexpr std::string_view bullet = "\xE2\x80\xA2";
// Maps a byte of the real text to a byte of the laid-out text. With a two-byte letter and then
// "a", masked offset 3 is two characters in, which is byte 6 of the bullets.
std::size_t to_shown(std::string_view real, std::size_t byte, bool masked) {
  return masked ? char_count(real.substr(0, byte)) * bullet.size() : byte;
}
std::size_t from_shown(std::string_view real, std::size_t shown, bool masked) {
  if (!masked) return shown;
  // The division takes an offset inside a bullet back to that bullet's start, and the walk then
  // finds the same character in the real text: shown 6 is two characters.
  std::size_t chars = shown / bullet.size(), i = 0;
  while (chars-- > 0 && i < real.size()) i = next_char(real, i);
  return i;
}

// Keeps what a field may hold: no control characters but line feeds and
// tabs, and those only in a multi-line field, whose text is taken as typed;
// a single-line field turns them into spaces, as a pasted line would read.
std::string clean(std::string_view in, bool multiline) {
  std::string out;
  for (std::size_t i = 0; i < in.size();) {
    std::size_t at = i;
    char32_t c = utf8::next_lossy(in, i);
    // Dropping carriage returns turns a CR LF pair into one line break, or one space in a
    // single-line field.
    if (c == '\r') continue;
    if (c == '\n' || c == '\t') {
      out.push_back(multiline ? static_cast<char>(c) : ' ');
      continue;
    }
    if (c < 0x20 || c == 0x7F) continue;
    // The decoder gives U+FFFD for broken bytes too, so the source bytes are compared to tell a
    // genuine replacement character, which is copied below, from an invalid sequence.
    if (c == 0xFFFD && !(in.substr(at, i - at) == "\xEF\xBF\xBD")) {
      utf8::append(out, c);  // an invalid sequence is kept as a replacement character
      continue;
    }
    out.append(in.substr(at, i - at));
  }
  return out;
}

Id state_key(Id id) { return id.with("text-edit-state"); }

}  // namespace

// ---- Undo history --------------------------------------------------------------

void UndoHistory::record(const State& before, std::size_t cursor_after, Kind kind, double time) {
  // An edit joins the step before it when it is of the same kind, comes within a second, starts
  // where the last one left the cursor and has no selection. Typing "cat" quickly therefore makes
  // one step, holding the text from before the "c". The 30-second bound splits up long runs of
  // typing.
  const bool joins = !undo_.empty() && last_kind_ == kind && kind != Kind::Other && time - last_time_ < 1.0 &&
                     time - step_start_ < 30.0 && before.cursor.empty() && before.cursor.cursor == last_after_;
  if (!joins) {
    step_start_ = time;
    undo_.push_back(before);
    if (undo_.size() > max_steps) undo_.erase(undo_.begin());
  }
  // The states to redo follow from text that this edit has just replaced, so they no longer apply.
  redo_.clear();
  restored_.reset();
  last_kind_ = kind;
  last_time_ = time;
  last_after_ = cursor_after;
}

// The caller passes in the live text and cursor, which go onto the redo stack so that redo can
// bring them back. Nullopt means there is nothing to undo and the field should stay as it is.
std::optional<UndoHistory::State> UndoHistory::undo(const State& current) {
  // A step that would change nothing (the text was set back from outside) is skipped.
  while (!undo_.empty() && undo_.back().text == current.text) undo_.pop_back();
  if (undo_.empty()) return std::nullopt;
  State s = std::move(undo_.back());
  undo_.pop_back();
  redo_.push_back(current);
  // With no last kind, the next edit cannot join a step from before the undo.
  last_kind_.reset();
  restored_ = s;
  return s;
}

std::optional<UndoHistory::State> UndoHistory::redo(const State& current) {
  if (redo_.empty()) return std::nullopt;
  State s = std::move(redo_.back());
  redo_.pop_back();
  // The current state goes back on the undo stack, so undo and redo can be repeated in turn.
  undo_.push_back(current);
  last_kind_.reset();
  restored_ = s;
  return s;
}

bool UndoHistory::redo_changes(std::string_view text) const { return !redo_.empty() && redo_.back().text != text; }

std::optional<TextEditState> TextEditState::load(const Context& ctx, Id id) {
  return ctx.memory().read<TextEditState>(state_key(id));
}

void TextEditState::store(Context& ctx, Id id) const { ctx.memory().insert(state_key(id), *this); }

// ---- The field -------------------------------------------------------------------

TextEditOutput TextEdit::show(Ui& ui) {
  Context& ctx = ui.ctx();
  const Style& style = ui.style();
  const Visuals& vis = style.visuals;
  const Id id = id_.value_or(ui.make_id("text-edit"));
  const FontId font = font_.value_or(FontId::proportional(style.body_size));
  std::string& text = *text_;

  const float row_h = font.size;
  float width = width_.value_or(ui.available_rect().width());
  if (!std::isfinite(width) || width <= 0.0f) width = 200.0f;
  const float inner_width = std::max(width - 2.0f * margin_.x, 0.0f);

  TextEditState st = TextEditState::load(ctx, id).value_or(TextEditState{});
  // The caller may have changed the string since the last pass, so both ends are brought back onto
  // valid offsets before anything slices with them.
  st.cursor.cursor = clamp_boundary(text, st.cursor.cursor);
  st.cursor.anchor = clamp_boundary(text, st.cursor.anchor);

  const Color32 text_color = text_color_.value_or(vis.text_color());
  auto lay_out = [&](std::string_view t) {
    // A single-line field is laid out without wrapping and scrolls sideways instead.
    const float wrap = multiline_ ? inner_width : std::numeric_limits<float>::infinity();
    // A custom layouter is passed over for passwords, since it would be handed the real text.
    if (layouter_ && !password_) return layouter_(t, wrap);
    std::string shown;
    if (password_)
      for (std::size_t n = char_count(t); n > 0; --n) shown.append(bullet);
    else shown = std::string(t);
    LayoutJob job = LayoutJob::simple(shown, TextFormat{font, text_color}, wrap);
    return ctx.fonts().layout(std::move(job));
  };
  std::shared_ptr<const Galley> galley = lay_out(text);
  // A field with its own layouter is as tall as what it lays out.
  const float content_h = layouter_ ? std::max(galley->size().y, row_h) + 2.0f * margin_.y : 0.0f;
  const float height = layouter_ ? std::max(content_h, 1.0f)
                                 : std::max(style.spacing.interact_size.y,
                                            (multiline_ ? static_cast<float>(std::max(rows_, 1)) : 1.0f) * row_h +
                                                2.0f * margin_.y);
  // Room a minimum height adds is shared above and below the text; so, in a
  // single-line field, is room the style's minimum widget height adds over
  // the line and its margins, so the line sits in the middle of the field
  // however tall the style makes it.
  const float frame_h = std::max(height, min_height_);
  const float natural_h = layouter_ ? content_h : row_h + 2.0f * margin_.y;
  // With a line of 14, vertical margins of 4 and a minimum widget height of 30, the natural height
  // is 22, so a single-line field moves its text down by 4.
  const float lift = std::max(multiline_ ? min_height_ - height : frame_h - natural_h, 0.0f) / 2.0f;
  Response resp = ui.allocate_exact({width, frame_h}, Sense::click_and_drag(), id);
  const Rect inner = resp.rect.shrink(0).expand2({-margin_.x, -(margin_.y + lift)});
  auto origin = [&] { return Vec2{inner.min.x - st.scroll_x, inner.min.y}; };
  // Both lambdas capture by reference, so they follow the current scroll and the latest galley.
  auto hit = [&](Vec2 p) { return from_shown(text, galley->cursor_at(p - origin()), password_); };

  // Focus: a press on the field takes it, a press elsewhere gives it up.
  // Focus handed to the field in this pass is newer than the press, so it
  // stays: a menu entry picked by a click pressed and released within one
  // frame opens an editor that keeps the keyboard.
  const InputState& in = ctx.input();
  if (resp.pressed) ctx.request_focus(id);
  else if (ctx.has_focus(id) && !resp.gained_focus && in.pressed(PointerButton::Primary) && !resp.contains_pointer)
    ctx.surrender_focus(id);
  bool focused = ctx.has_focus(id) && ui.enabled();

  if (resp.hovered || resp.is_pointer_down_on) ctx.set_cursor(CursorIcon::Text);
  // A double click selects the word under the pointer, a triple click its
  // line; dragging on from there extends the selection by whole words or
  // lines. A password field has no words to show.
  auto unit_around = [&](std::size_t c) {
    // The unit is 1 for characters, 2 for words and 3 for lines, as set by the click count at the
    // press.
    return st.unit >= 3 ? line_around(text, c) : st.unit == 2 ? word_around(text, c) : CursorRange::at(c);
  };
  if (resp.pressed && in.pointer_pos) {
    std::size_t c = hit(*in.pointer_pos);
    const std::uint32_t clicks = in.pressed_clicks(PointerButton::Primary);
    // Shift extends the selection by characters. More than three clicks count as three.
    st.unit = password_ || in.modifiers.shift ? 1 : static_cast<std::uint8_t>(std::min<std::uint32_t>(clicks, 3));
    // The anchor stays where it was, so the selection runs from there to the press.
    if (in.modifiers.shift) st.cursor.cursor = c;
    else st.cursor = unit_around(c);
    st.first_unit = st.cursor;
  } else if (resp.is_pointer_down_on && in.pointer_pos && ctx.active_id() == id &&
             (st.unit <= 1 || in.pointer_moved())) {
    const std::size_t c = hit(*in.pointer_pos);
    if (st.unit <= 1) {
      st.cursor.cursor = c;  // dragging extends the selection
    } else {
      // The unit first clicked stays selected whichever way the drag goes. In "one two three", a
      // double click on "two" holds 4 to 7; dragging onto "one" gives cursor 0 and anchor 7, and
      // onto "three" gives cursor 13 and anchor 4.
      const CursorRange under = unit_around(c);
      if (under.min() < st.first_unit.min()) st.cursor = {under.min(), st.first_unit.max()};
      else st.cursor = {std::max(under.max(), st.first_unit.max()), st.first_unit.min()};
    }
  }

  bool changed = false;
  if (focused) {
    ctx.note_text_input(id);
    const double now = in.time;
    // Typing, pasting, cutting and deleting come through here: the selection is replaced by the
    // cleaned text, the cursor goes after it, and the state from before is recorded for undo.
    auto replace = [&](std::string_view with, UndoHistory::Kind kind) {
      std::string add = clean(with, multiline_);
      if (limit_) {
        // The characters about to be replaced free their room. With a limit of 10 and 9 characters
        // of which 2 are selected, 3 may be added. The inner min keeps a text already over the
        // limit from wrapping the subtraction.
        const std::size_t room = limit_ - std::min(limit_, char_count(text) - char_count(text.substr(
                                                                 st.cursor.min(), st.cursor.max() - st.cursor.min())));
        std::size_t cut = 0;
        // Cuts on whole characters, so a limited paste does not end within a UTF-8 sequence.
        for (std::size_t n = 0; n < room && cut < add.size(); ++n) cut = next_char(add, cut);
        add.resize(cut);
      }
      // Nothing to insert and nothing selected, so no undo step is made and no change is reported.
      if (add.empty() && st.cursor.empty()) return;
      UndoHistory::State before{text, st.cursor};
      const std::size_t at = st.cursor.min();
      text.replace(at, st.cursor.max() - at, add);
      st.cursor = CursorRange::at(at + add.size());
      st.history.record(before, st.cursor.cursor, kind, now);
      changed = true;
    };
    auto erase_to = [&](std::size_t other) {
      // Deleting works by selecting up to the other offset and replacing that with nothing. At
      // either end of the text the two offsets are equal, and replace returns without a change.
      if (st.cursor.empty()) st.cursor.anchor = other;
      replace({}, UndoHistory::Kind::Deleting);
    };
    // Goes round replace on purpose: undo and redo have already moved the states between their
    // stacks, and recording would clear the redo stack.
    auto restore = [&](const std::optional<UndoHistory::State>& s) {
      if (!s) return;
      text = s->text;
      st.cursor = s->cursor;
      changed = true;
    };
    const std::size_t row = galley->row_of(to_shown(text, st.cursor.cursor, password_));
    const bool row_rtl = row < galley->rows.size() && galley->rows[row].rtl;

    // Events the field uses are dropped and the rest are put back in order, so widgets shown later
    // do not act on the same key.
    std::vector<Event> kept;
    kept.reserve(ctx.input().events.size());
    for (Event& e : ctx.input().events) {
      bool used = true;
      if (auto* t = std::get_if<event::Text>(&e)) {
        replace(t->text, UndoHistory::Kind::Typing);
      } else if (auto* p = std::get_if<event::Paste>(&e)) {
        replace(p->text, UndoHistory::Kind::Other);
      } else if (std::holds_alternative<event::Copy>(e) || std::holds_alternative<event::Cut>(e)) {
        // Password text is neither copied nor cut, though the event still counts as used.
        if (!st.cursor.empty() && !password_) {
          ctx.copy_text(text.substr(st.cursor.min(), st.cursor.max() - st.cursor.min()));
          if (std::holds_alternative<event::Cut>(e)) replace({}, UndoHistory::Kind::Other);
        }
      } else if (auto* k = std::get_if<event::Key>(&e); k && k->pressed) {
        const Modifiers m = k->modifiers;
        const bool cmd = m.command || m.ctrl;
        auto move = [&](std::size_t to) {
          st.cursor.cursor = to;
          if (!m.shift) st.cursor.anchor = to;
        };
        auto step = [&](bool forward) {
          // Without shift, an arrow first collapses a selection to its edge on that side and goes
          // no further.
          if (!m.shift && !st.cursor.empty()) {
            move(forward ? st.cursor.max() : st.cursor.min());
            return;
          }
          const std::size_t c = st.cursor.cursor;
          if (forward) move(cmd ? word_right(text, c) : next_char(text, c));
          else move(cmd ? word_left(text, c) : prev_char(text, c));
        };
        switch (k->key) {
          case Key::Backspace:
            if (!st.cursor.empty()) replace({}, UndoHistory::Kind::Deleting);
            else erase_to(cmd ? word_left(text, st.cursor.cursor) : prev_char(text, st.cursor.cursor));
            break;
          case Key::Delete:
            if (!st.cursor.empty()) replace({}, UndoHistory::Kind::Deleting);
            else erase_to(cmd ? word_right(text, st.cursor.cursor) : next_char(text, st.cursor.cursor));
            break;
          case Key::ArrowLeft: step(row_rtl); break;   // left goes back in a left-to-right row
          case Key::ArrowRight: step(!row_rtl); break;
          case Key::Home:
          case Key::End: {
            const bool home = k->key == Key::Home;
            std::size_t to = home ? 0 : text.size();
            // In a multi-line field these keys go to the ends of the laid-out row; with command or
            // control they go to the ends of the whole text.
            if (multiline_ && !cmd && row < galley->rows.size())
              to = from_shown(text, home ? galley->rows[row].byte_start : galley->rows[row].byte_end, password_);
            move(to);
            break;
          }
          case Key::ArrowUp:
          case Key::ArrowDown: {
            if (!multiline_) {
              used = false;
              break;
            }
            const std::size_t shown = to_shown(text, st.cursor.cursor, password_);
            const std::size_t r = galley->row_of(shown);
            const bool up = k->key == Key::ArrowUp;
            // Up from the first row goes to the text's start, and down from the last row to its
            // end.
            if ((up && r == 0) || (!up && r + 1 >= galley->rows.size())) {
              move(up ? 0 : text.size());
              break;
            }
            const GalleyRow& target = galley->rows[up ? r - 1 : r + 1];
            // The caret's x is measured afresh at each press and looked up in the target row; no
            // column is remembered from earlier presses.
            const float x = galley->cursor_x(r, shown);
            move(from_shown(text, galley->cursor_at({x, target.rect.center().y}), password_));
            break;
          }
          case Key::A:
            if (cmd) st.cursor = {text.size(), 0};
            else used = false;
            break;
          case Key::Z:
            if (cmd && m.shift) restore(st.history.redo({text, st.cursor}));
            else if (cmd) restore(st.history.undo({text, st.cursor}));
            else used = false;
            break;
          case Key::Y:
            if (cmd) restore(st.history.redo({text, st.cursor}));
            else used = false;
            break;
          case Key::Enter:
            if (multiline_) replace("\n", UndoHistory::Kind::Typing);
            else ctx.surrender_focus(id);
            break;
          case Key::Escape:
            ctx.surrender_focus(id);
            used = false;  // others may still act on it
            break;
          default: used = false; break;
        }
      } else {
        used = false;
      }
      if (!used) kept.push_back(std::move(e));
      // Later events in this loop look up rows and offsets in the galley, so it has to match the
      // edited text.
      if (changed) galley = lay_out(text);
    }
    ctx.input().events = std::move(kept);
  }
  if (changed) resp.mark_changed();

  // Keep the caret in view of a single-line field.
  const std::size_t shown_cursor = to_shown(text, st.cursor.cursor, password_);
  const std::size_t caret_row = galley->row_of(shown_cursor);
  const float caret_x = galley->cursor_x(caret_row, shown_cursor);
  if (multiline_) {
    st.scroll_x = 0.0f;
  } else {
    const float w = inner.width();
    // With 100 of width and the caret at 150, the scroll becomes 51; the extra point leaves room
    // for the caret at the right edge.
    if (caret_x - st.scroll_x > w - 1.0f) st.scroll_x = caret_x - w + 1.0f;
    if (caret_x - st.scroll_x < 0.0f) st.scroll_x = caret_x;
    // When the text gets shorter the upper bound falls, and the scroll comes back instead of
    // leaving empty space on the right.
    st.scroll_x = std::clamp(st.scroll_x, 0.0f, std::max(0.0f, galley->size().x - w + 1.0f));
  }

  // Drawing: frame, selection, text (or hint), caret.
  focused = ctx.has_focus(id) && ui.enabled();
  Painter painter = ui.painter();
  const WidgetVisuals& wv = resp.hovered ? vis.widgets.hovered : vis.widgets.inactive;
  if (frame_) {
    painter.rect_filled(resp.rect, wv.rounding, vis.extreme_bg_color);
    painter.rect_stroke(resp.rect, wv.rounding, focused ? vis.selection_stroke : wv.bg_stroke);
  }
  Painter text_painter = painter.with_clip(painter.clip_rect().intersect(inner.expand(1.0f)));
  // Taken again here because the scroll has just been settled; the selection, text and caret share
  // it.
  const Vec2 o = origin();
  if (!st.cursor.empty()) {
    // The selection is painted glyph by glyph from byte offsets, so in text of mixed direction it
    // may show as several separate pieces.
    const std::size_t a = to_shown(text, st.cursor.min(), password_), b = to_shown(text, st.cursor.max(), password_);
    for (const GalleyRow& r : galley->rows)
      for (const PlacedGlyph& g : r.glyphs)
        if (g.cluster >= a && g.cluster < b)
          text_painter.rect_filled(Rect::from_min_size({o.x + r.rect.min.x + g.x, o.y + r.rect.min.y}, {g.advance, r.rect.height()}),
                                   0.0f, vis.selection_fill);
  }
  if (text.empty() && !hint_.empty()) {
    auto hint = ctx.fonts().layout(LayoutJob::simple(hint_, TextFormat{font, vis.weak_text()}));
    text_painter.galley(o, *hint);
  } else {
    text_painter.galley(o, *galley);
  }
  if (focused) {
    const bool has_row = caret_row < galley->rows.size();
    const float y0 = o.y + (has_row ? galley->rows[caret_row].rect.min.y : 0.0f);
    // Rows from a custom layouter can differ in height, so the caret follows its row there and
    // uses the font size elsewhere.
    const float h = layouter_ && has_row ? std::max(galley->rows[caret_row].rect.height(), 1.0f) : row_h;
    const float x = std::round(o.x + caret_x) + 0.5f;
    text_painter.line_segment({x, y0}, {x, y0 + h}, Stroke{1.5f, caret_color_.value_or(text_color)});
  }

  AccessNode& node = ctx.access().node(id);
  node.role = Role::TextInput;
  node.label = label_.value_or(hint_);
  // The accessibility tree gets an empty value for a password field instead of its text.
  node.value = password_ ? std::string() : text;
  node.focusable = true;

  st.store(ctx, id);
  TextEditOutput out;
  out.response = resp;
  out.galley = std::move(galley);
  out.text_origin = o;
  out.cursor = st.cursor;
  return out;
}

}  // namespace weft_ui::tk
