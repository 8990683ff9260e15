#include "weft_ui/tk/masked_field.hpp"

namespace weft_ui::tk {

MaskedFieldOutput MaskedField::show(Ui& ui) {
  Context& ctx = ui.ctx();
  // Read before the field sees the key: a single-line field gives up the
  // focus on Enter in the same frame.
  const bool enter = ctx.input().key_pressed(Key::Enter);
  const bool had_focus = ctx.has_focus(id_);
  TextEdit edit = TextEdit::single_line(*secret_).id(id_).password(true).hint_text(hint_).margin(margin_).min_height(min_height_);
  if (label_) edit.label(*label_);
  if (width_) edit.desired_width(*width_);
  if (limit_) edit.char_limit(limit_);
  TextEditOutput out = edit.show(ui);
  // The history would hold earlier versions of the secret in the context's
  // memory; the field keeps its caret and nothing else.
  if (auto state = TextEditState::load(ctx, id_); state && (state->history.can_undo() || state->history.can_redo())) {
    state->history = UndoHistory{};
    state->store(ctx, id_);
  }
  MaskedFieldOutput result;
  result.submitted = enter && (had_focus || out.response.has_focus || out.response.lost_focus);
  if (keep_focus_ && !out.response.has_focus) ctx.request_focus(id_);
  result.response = out.response;
  result.galley = std::move(out.galley);
  return result;
}

void wipe(std::string& secret) {
  volatile char* bytes = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
  secret.clear();
}

}  // namespace weft_ui::tk
