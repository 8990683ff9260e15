#include "quarn_desktop/dialogs/path_field.hpp"

#include <array>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::dialogs {

namespace tk = weft_ui::tk;

PathFieldAnswer path_field(tk::Ui& ui, platform::pickers::PathField& field) {
  using Kind = platform::pickers::Ask::Kind;
  tk::Context& ctx = ui.ctx();
  const Tokens tokens = Tokens::get(ctx);
  const Modal m = modal("path_field");
  const tk::Id field_id = m.id.with("path");
  // The field takes the keyboard when the dialog appears, so the path can
  // be typed at once.
  const tk::Id shown_key = m.id.with("shown-pass");
  const auto last = ctx.memory().read<std::uint64_t>(shown_key);
  if (!last || *last + 1 != ctx.pass()) {
    // The proposed path is selected, so typing replaces it and the arrows
    // keep it to edit.
    ctx.request_focus(field_id);
    tk::TextEditState state;
    state.cursor = {field.text.size(), 0};
    state.store(ctx, field_id);
  }
  ctx.memory().insert(shown_key, ctx.pass());

  PathFieldAnswer answer = PathFieldAnswer::None;
  const bool close = show_modal(ctx, m, 480, [&](tk::Ui& body) {
    std::string title = field.ask.dialog.title;
    if (title.empty()) title = i18n::t(field.ask.kind == Kind::Folder ? "Choose a folder" : "Choose a file");
    title_row(body, field.ask.kind == Kind::Save ? "save" : "folder-open", title, 18.0f);
    body.add_space(8);
    wrapped_text(body, i18n::t("No file picker could be started, so type the path here."),
                 family_font(ctx, "proportional", 13), tokens.text);
    body.add_space(2);
    // The reasons are the system's own sentences, but for the one of a
    // machine set up to use this field.
    wrapped_text(body, i18n::t(field.why), family_font(ctx, "proportional", 12), tokens.muted_text, true);
    body.add_space(10);
    const std::string before = field.text;
    const std::string label = i18n::t("File path");
    // Enter in the field is OK; the field takes the key (and gives up the
    // keyboard), so it is read before the field is drawn.
    const bool entered = ctx.has_focus(field_id) && ctx.input().key_pressed(tk::Key::Enter);
    tk::TextEdit::single_line(field.text)
        .id(field_id)
        .hint_text(label)
        .label(label)
        .desired_width(body.available_rect().width())
        .show(body);
    if (field.text != before) {
      field.error.reset();
      field.confirm_replace = false;
    }
    if (entered) {
      answer = PathFieldAnswer::Ok;
      // Back to the field, should the path not do.
      ctx.request_focus(field_id);
    }
    if (field.error) {
      body.add_space(6);
      wrapped_text(body, i18n::fmt(i18n::t(*field.error), {{"path", field.text}}),
                   family_font(ctx, "proportional", 13), kWarningRed, true);
    }
    body.add_space(14);
    const std::array<RowButton, 2> buttons{RowButton{"OK", true}, RowButton{"Cancel"}};
    if (auto pressed = button_row(body, buttons))
      answer = *pressed == "OK" ? PathFieldAnswer::Ok : PathFieldAnswer::Cancel;
  });
  if (close && answer == PathFieldAnswer::None) answer = PathFieldAnswer::Cancel;
  return answer;
}

}  // namespace quarn_desktop::dialogs
