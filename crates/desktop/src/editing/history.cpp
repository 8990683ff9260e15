// Typing steps on the toolkit's per-field undo history.

#include "quarn_desktop/editing/history.hpp"

#include <string>

namespace quarn_desktop::editing {

namespace tk = weft_ui::tk;

namespace {

// A redo only fits the state the last step gave back: anything changed
// since (a commit, a reopened editor) would be overwritten by it.
bool redo_fits(const tk::UndoHistory& history, const tk::UndoHistory::State& current) {
  return !history.restored() || *history.restored() == current;
}

}  // namespace

std::optional<tk::UndoHistory::State> typing_step(tk::Context& ctx, tk::Id field, std::string_view text, bool undo) {
  std::optional<tk::TextEditState> st = tk::TextEditState::load(ctx, field);
  if (!st) return std::nullopt;
  const tk::UndoHistory::State current{std::string(text), st->cursor};
  std::optional<tk::UndoHistory::State> out;
  if (undo) {
    out = st->history.undo(current);
  } else if (!redo_fits(st->history, current)) {
    st->history.drop_redo();
  } else {
    out = st->history.redo(current);
  }
  if (out) st->cursor = out->cursor;
  st->store(ctx, field);
  return out;
}

bool has_typing_to_redo(const tk::Context& ctx, tk::Id field, std::string_view text) {
  const std::optional<tk::TextEditState> st = tk::TextEditState::load(ctx, field);
  if (!st || !st->history.can_redo()) return false;
  return redo_fits(st->history, {std::string(text), st->cursor});
}

}  // namespace quarn_desktop::editing
