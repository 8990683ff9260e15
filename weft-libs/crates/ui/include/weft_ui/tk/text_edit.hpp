#pragma once
// The text field: editing on the text layer with a caret, selection by
// dragging or with Shift, of a word by a double click and of a line by a
// triple click, the clipboard events, and an undo history kept per field id
// in the context's memory, so a field that loses focus and gets it back
// still undoes its own earlier typing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "weft_ui/tk/fonts.hpp"
#include "weft_ui/tk/ui.hpp"

namespace weft_ui::tk {

// Byte offsets into the field's text, always on character boundaries. The
// anchor stays where the selection began; the cursor moves.
struct CursorRange {
  std::size_t cursor = 0;
  std::size_t anchor = 0;

  static CursorRange at(std::size_t i) { return {i, i}; }
  bool empty() const { return cursor == anchor; }
  std::size_t min() const { return cursor < anchor ? cursor : anchor; }
  std::size_t max() const { return cursor < anchor ? anchor : cursor; }
  friend constexpr bool operator==(CursorRange, CursorRange) = default;
};

class UndoHistory {
 public:
  struct State {
    std::string text;
    CursorRange cursor;
    friend bool operator==(const State&, const State&) = default;
  };
  enum class Kind : std::uint8_t { Typing, Deleting, Other };
  static constexpr std::size_t max_steps = 100;

  // Records the state before an edit. Typing (or deleting) that goes on
  // where the last one ended, within a second, joins the same step; a step
  // never spans more than 30 seconds of continuous typing.
  void record(const State& before, std::size_t cursor_after, Kind kind, double time);
  std::optional<State> undo(const State& current);
  std::optional<State> redo(const State& current);
  bool can_undo() const { return !undo_.empty(); }
  bool can_redo() const { return !redo_.empty(); }
  // Whether redoing would give a text other than `text`.
  bool redo_changes(std::string_view text) const;
  // The state the last undo or redo gave back, while nothing has been
  // recorded since: a redo only fits a field still in that state.
  const std::optional<State>& restored() const { return restored_; }
  // Forgets the redo points, for a field whose text was changed from
  // outside after an undo.
  void drop_redo() { redo_.clear(); }

 private:
  std::vector<State> undo_;
  std::vector<State> redo_;
  std::optional<State> restored_;
  std::optional<Kind> last_kind_;
  double last_time_ = 0.0;
  double step_start_ = 0.0;
  std::size_t last_after_ = 0;
};

// What a field keeps between frames, by its id.
struct TextEditState {
  CursorRange cursor;
  UndoHistory history;
  float scroll_x = 0.0f;
  // What the last press selected by (1 characters, 2 words, 3 lines) and
  // the unit it selected, which a drag after it keeps.
  std::uint8_t unit = 1;
  CursorRange first_unit;

  static std::optional<TextEditState> load(const Context& ctx, Id id);
  void store(Context& ctx, Id id) const;
};

struct TextEditOutput {
  Response response;
  std::shared_ptr<const Galley> galley;  // the text as drawn
  Vec2 text_origin;                      // where the galley's (0, 0) was drawn
  CursorRange cursor;
};

class TextEdit {
 public:
  // Lays the field's text out for a wrap width; the field then draws,
  // hit-tests and sizes itself by that galley instead of its own layout.
  using Layouter = std::function<std::shared_ptr<const Galley>(std::string_view text, float wrap_width)>;

  static TextEdit single_line(std::string& text) { return TextEdit(text, false); }
  static TextEdit multiline(std::string& text) { return TextEdit(text, true); }

  TextEdit& id(Id id) { id_ = id; return *this; }
  TextEdit& hint_text(std::string hint) { hint_ = std::move(hint); return *this; }
  TextEdit& desired_width(float w) { width_ = w; return *this; }
  TextEdit& desired_rows(int rows) { rows_ = rows; return *this; }
  TextEdit& font(FontId font) { font_ = std::move(font); return *this; }
  TextEdit& password(bool on) { password_ = on; return *this; }
  TextEdit& char_limit(std::size_t n) { limit_ = n; return *this; }
  TextEdit& margin(Vec2 m) { margin_ = m; return *this; }
  // The field is never lower than this, its text centred in the extra room.
  TextEdit& min_height(float h) { min_height_ = h; return *this; }
  // An accessible name for the field; the hint text when none.
  TextEdit& label(std::string label) { label_ = std::move(label); return *this; }
  TextEdit& layouter(Layouter l) { layouter_ = std::move(l); return *this; }
  TextEdit& text_color(Color32 c) { text_color_ = c; return *this; }
  TextEdit& caret_color(Color32 c) { caret_color_ = c; return *this; }
  // Without a frame the field paints no background or border.
  TextEdit& frame(bool on) { frame_ = on; return *this; }

  TextEditOutput show(Ui& ui);

 private:
  TextEdit(std::string& text, bool multiline) : text_(&text), multiline_(multiline) {}

  std::string* text_;
  bool multiline_;
  std::optional<Id> id_;
  std::string hint_;
  std::optional<float> width_;
  int rows_ = 4;
  std::optional<FontId> font_;
  bool password_ = false;
  std::size_t limit_ = 0;  // characters; 0: none
  Vec2 margin_{4.0f, 2.0f};
  float min_height_ = 0.0f;
  std::optional<std::string> label_;
  Layouter layouter_;
  std::optional<Color32> text_color_;
  std::optional<Color32> caret_color_;
  bool frame_ = true;
};

}  // namespace weft_ui::tk
