// The clipboard keys on the front view's page images: copy and cut of Edit
// mode's selected image, and a picture pasted with any tool; the images
// part carries them out.

#include <algorithm>
#include <variant>

#include "image_keys.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/canvas/image_pick.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/tools/edit_text_ui/image.hpp"
#include "quarn_desktop/tools/images/images.hpp"
#include "weft_ui/tk/context.hpp"

namespace tk = weft_ui::tk;

namespace quarn_desktop::tools {

namespace {

bool chord(const tk::Context& ctx, tk::Key key) {
  for (const auto& e : ctx.input().events)
    if (const auto* k = std::get_if<tk::event::Key>(&e))
      if (k->key == key && k->pressed && (k->modifiers.ctrl || k->modifiers.command) && !k->modifiers.shift &&
          !k->modifiers.alt)
        return true;
  return false;
}

template <typename E>
bool has_event(const tk::Context& ctx) {
  return std::ranges::any_of(ctx.input().events,
                             [](const tk::Event& e) { return std::holds_alternative<E>(e); });
}

}  // namespace

void image_pick_keys(QuarnApp& app, tk::Context& ctx, bool copy) {
  if (ctx.wants_keyboard_input()) return;
  if (!app.docs.active || *app.docs.active >= app.view_state.views.size()) return;
  canvas::DocView& view = app.view_state.views[*app.docs.active];
  if (!view.picked_image) return;
  if (ctx.input().key_pressed(tk::Key::Escape)) {
    view.picked_image.reset();
    return;
  }
  if (!copy || !has_event<tk::event::Copy>(ctx)) return;
  if (!view.selection.text_selection.is_none() || view.selection.all_pages_selected) return;
  const canvas::image_pick::PickedImage picked = *view.picked_image;
  const auto* doc = app.docs.session.get(view.doc);
  const auto now = doc ? canvas::image_pick::image_rect(picked.page, picked.image, *doc) : std::nullopt;
  if (now && *now == picked.rect) {
    app.parts().images().copy_page_image_file(picked.page, picked.image);
    return;
  }
  view.picked_image.reset();
  app.notify(i18n::t("The page has changed; select the image again"));
}

bool image_clipboard_keys(QuarnApp& app, tk::Context& ctx) {
  if (ctx.wants_keyboard_input()) return false;
  if (!app.docs.active || *app.docs.active >= app.docs.tabs.size() ||
      *app.docs.active >= app.view_state.views.size())
    return false;
  canvas::DocView& view = app.view_state.views[*app.docs.active];
  const bool edit_mode = std::holds_alternative<state::tool::EditText>(app.tools.quick_tool);
  const bool copy = chord(ctx, tk::Key::C) || has_event<tk::event::Copy>(ctx);
  const bool cut = chord(ctx, tk::Key::X) || has_event<tk::event::Cut>(ctx);
  // A picture is pasted with any tool, but only by a Ctrl+V that brought no
  // text: a text paste is for comments or text fields, and reading the
  // clipboard's picture then could wait on this very window, which owns the
  // text it copied and answers nobody while its frame waits.
  const bool paste = chord(ctx, tk::Key::V) && !has_event<tk::event::Paste>(ctx);
  if (edit_mode && (copy || cut) && view.requests.image_selection && view.selection.text_selection.is_none()) {
    const auto picked = *view.requests.image_selection;
    if (cut)
      app.parts().images().cut_page_image(picked.page, picked.image);
    else
      app.parts().images().copy_page_image(picked.page, picked.image);
    return true;
  }
  if (!paste) return false;
  // An open dialog or palette, the page grid, forms being prepared and a
  // form field being filled in keep Ctrl+V for themselves.
  if (app.palette.open || app.dialog_state.dialog || view.organize || app.is_preparing() ||
      view.field_editors.focus || view.field_editors.focused_toggle)
    return false;
  const auto* doc = app.docs.session.get(view.doc);
  if (!doc) return false;
  // The page under the pointer and the point there, else the current page
  // with the engine's own placement.
  std::size_t page = view.current_page;
  std::optional<std::array<double, 2>> point;
  if (const auto at = ctx.input().pointer_pos)
    for (const auto& shown : view.pages_on_screen)
      if (shown.rect.contains(*at) && shown.page < doc->info().pages.size()) {
        const auto xf =
            canvas::xform::PageXform::of(shown.rect, doc->info().pages[shown.page], shown.rotation);
        const auto user = edit_text_ui::image::screen_to_user(xf, doc->info().pages, shown.page, *at);
        page = shown.page;
        point = std::array<double, 2>{user.first, user.second};
        break;
      }
  std::optional<quarn_engine::edit::Rect> placement;
  app.parts().images().paste_image_internal(page, placement, point);
  return false;
}

}  // namespace quarn_desktop::tools
