/*
 * Plugs the page tools into the canvas as a ToolLayer: previews of edits, pointer input, marks
 * over the pages, a calculation-order pill above them, and the right-click menu. The layer holds
 * no state of its own; what it shows or changes lives in the DocView, the per-frame inputs and the
 * PageToolCx passed to each call. The result that input returns has the type overlays takes, so
 * marks can depend on what the pointer did. Data tied to a document revision is compared with the
 * document's change count before it is drawn.
 */
#include <algorithm>
#include <utility>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/page_frame.hpp"
#include "quarn_desktop/canvas/page_menu.hpp"
#include "quarn_desktop/canvas/requests.hpp"
#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/tools/calc_order_ui/layer.hpp"
#include "quarn_desktop/tools/comments/context_menu.hpp"
#include "quarn_desktop/tools/edit_text_ui/image.hpp"
#include "quarn_desktop/tools/edit_text_ui/image_menu.hpp"
#include "quarn_desktop/tools/edit_text_ui/overlay.hpp"
#include "quarn_desktop/tools/content_ui/content_input.hpp"
#include "quarn_desktop/tools/field_table_ui.hpp"
#include "quarn_desktop/tools/page_layer/page_layer.hpp"
#include "quarn_desktop/tools/prepare/prepare.hpp"
#include "tools/prepare/page_input.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_platform/utf8.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::tools::page_layer {

namespace tk = weft_ui::tk;

namespace {

// Has no fields and const methods, so one shared instance can serve any number of views.
class Layer final : public canvas::page_input::ToolLayer {
 public:
  void edit_previews(tk::Context& ctx, const tk::Painter& painter, tk::Rect page_rect, const DocView& view,
                     const canvas::FrameInputs& in, const PageGeom& geom) const override {
    if (!in.document) return;
    const auto& info = in.document->info();
    // Intersecting with the painter's present clip can only narrow it, so previews stay on the
    // page and inside whatever area the caller already allowed.
    const tk::Painter on_page = painter.with_clip(page_rect.intersect(painter.clip_rect()));
    // Read once so that both background painters work from the same change count.
    const std::uint64_t generation = in.document->changes();
    tools::edit_text_ui::overlay::paint_page_background(ctx, on_page, view.edit_text_background, view.line_editor, geom.page, geom.xf,
                                                        info, generation);
    tools::content_ui::paint_text_background(ctx, on_page, geom.xf, geom.page, view, generation);
    // Only while content is being edited.
    if (in.content_editing)
      tools::content_ui::paint_move_preview(ctx, on_page, geom.xf, info, geom.page, view);
  }

  PageToolResult input(tk::Context& ctx, DocView& view, PageToolCx& cx, const PageGeom& geom) const override {
    return page_tool_input(ctx, view, cx, geom);
  }

  void overlays(tk::Context& ctx, const tk::Painter& painter, tk::Rect page_rect, DocView& view, PageToolCx& cx,
                const PageGeom& geom, const PageToolResult& result) const override {
    // Every mark is placed through the document's page boxes.
    if (!cx.document) return;
    // Gets the unnarrowed painter because page_overlays clips to the page's screen rectangle
    // itself; the top overlays below get a painter clipped here.
    page_overlays(ctx, painter, view, cx, geom, result);
    // Over all of them: the comparison's shading and the place a side panel
    // pointed at, fading out.
    const tk::Painter on_page = painter.with_clip(page_rect.intersect(painter.clip_rect()));
    canvas::page_input::page_top_overlays(ctx, on_page, view, cx.document->info(), geom);
  }

  // The calculation-order line at the top of the page area: how the field of
  // interest takes part in the form's calculations, cut to the room there is.
  void above_pages(tk::Ui& ui, const DocView& view, const canvas::FrameInputs& in, tk::Rect visible) const override {
    namespace co = calc_order_ui;
    const co::CalcOrderView& cv = view.calc_order;
    // A listing made at another change count is not shown, since its order may no longer match the
    // form. This check also guards the dereference of cv.listed further down.
    if (cv.links_off || !cv.listed || !in.document || cv.revision != in.document->changes()) return;
    std::optional<std::string> selected;
    if (view.prepare.primary) selected = view.prepare.primary->first;
    const std::optional<co::Focus> focus = cv.focus(selected);
    if (!focus) return;
    // The 220 is kept free of text, and the pill adds 46 around it. With 800 visible, text may
    // take 580 and the pill at most 626, leaving 87 on each side.
    const float room = visible.width() - 220.0f;
    // Written as a negated comparison so that a NaN width returns too.
    if (!(room > 0.0f)) return;
    weft_ui::tk::Context& ctx = ui.ctx();
    constexpr float kSize = 12.0f;
    auto width = [&](std::string_view t) { return ctx.text_size(t, kSize).x; };
    std::string text = co::overlay_text(*cv.listed, *focus);
    // At most 160 characters are measured; past that, or past the room,
    // characters go from the end and an ellipsis follows.
    std::u32string chars = quarn_platform::utf8::decode_lossy(text);
    // The length test comes first, so an overlong text is never measured whole. Cutting works on
    // decoded code points, which keeps a multi-byte UTF-8 sequence from being split. A text of 200
    // is resized to 160, then loses one more before the first measurement, giving 159 and the
    // ellipsis.
    if (chars.size() > 160 || width(text) > room) {
      if (chars.size() > 160) chars.resize(160);
      std::string cut;
      do {
        // Reached when even the lone ellipsis was too wide on the previous pass. It keeps pop_back
        // off an empty string and ends the loop by drawing nothing.
        if (chars.empty()) {
          cut = "\u2026";
          if (width(cut) > room) return;
          break;
        }
        chars.pop_back();
        cut = quarn_platform::utf8::encode(chars) + "\u2026";
      } while (width(cut) > room);
      text = std::move(cut);
    }
    const theme::Tokens tokens = theme::Tokens::get(ctx);
    // The 46 is 32 before the text, where the icon sits from 11 to 25, and 14 after it.
    const float w = width(text) + 46.0f;
    // With a height of 30 around this centre, the pill spans 11 to 41 below the top of the visible
    // area.
    const tk::Vec2 centre{visible.center().x, visible.min.y + 26.0f};
    const tk::Rect pill = tk::Rect::from_min_size({centre.x - w / 2, centre.y - 15.0f}, {w, 30.0f});
    const weft_ui::tk::Painter painter = ui.painter();
    painter.rect_filled(pill, 15.0f, tokens.raised);
    painter.rect_stroke(pill, 15.0f, {1.0f, tokens.border});
    widgets::icons::paint(ui, tk::Rect::from_min_size({pill.min.x + 11.0f, centre.y - 7.0f}, {14.0f, 14.0f}), "move-right", 13.0f,
                          weft_ui::tk::Color32::rgb(27, 99, 224));
    const float h = ctx.text_size(text, kSize).y;
    painter.text({pill.min.x + 32.0f, centre.y - h / 2}, text, kSize, tokens.text);
  }

  // Returns true once the picture or comment menu applies, even if no entry was chosen;
  // out.canvas_action is written only when there is an action.
  bool context_menu(tk::Ui& menu, DocView& view, const canvas::FrameInputs& in, const canvas::page_menu::FlagInputs& flags,
                    tk::Id popup, std::optional<tk::Vec2> pointer, canvas::PageOut& out) const override {
    // The picture the edit-text tool selected has a menu of its own, ahead
    // of a selected comment's: while the right click was on the picture,
    // or since the image tool asked for its menu.
    const auto& picked = view.requests.image_selection;
    // The page bound is checked here because info.pages is indexed with picked->page further down.
    if (in.document && picked && std::holds_alternative<state::tool::EditText>(in.tool) &&
        picked->page < in.document->info().pages.size()) {
      const auto& listing = canvas::cached_edit_images(view.edit_images, *in.document, picked->page);
      // The selection is a plain index into the listing, so it is checked before use. If it is out
      // of range, control falls through to the comment menu.
      const bool valid = listing && picked->image < listing->size();
      bool wanted = menu.ctx().memory().read<bool>(tk::Id::from("image-menu")).value_or(false);
      // The hit test is skipped when the menu was already asked for, so that request needs neither
      // a pointer nor a page on screen.
      if (!wanted && valid && pointer) {
        const auto shown = std::find_if(view.pages_on_screen.begin(), view.pages_on_screen.end(),
                                        [&](const canvas::PageOnScreen& p) { return p.page == picked->page; });
        if (shown != view.pages_on_screen.end()) {
          const auto& info = in.document->info();
          const auto xf = canvas::xform::PageXform::of(shown->rect, info.pages[picked->page], shown->rotation);
          const auto& image = (*listing)[picked->image];
          const tk::Rect rect = canvas::image_screen_rect(image, xf, info, picked->page);
          const bool in_rect = rect.width() > 0 && rect.height() > 0 && pointer->x >= rect.min.x &&
                               pointer->x <= rect.max.x && pointer->y >= rect.min.y && pointer->y <= rect.max.y;
          // A hit in either shape is enough: the upright screen rectangle, edges included, or the
          // image's own four corners, which can be turned.
          wanted = in_rect || tools::edit_text_ui::image::quad_contains(
                                  canvas::ImageObb::from_image(image, xf, info, picked->page).corners, *pointer);
        }
      }
      if (wanted && valid) {
        // Combines the view's and the page's rotation into one turn below 360: 270 and 180 add up
        // to 450, which becomes 90.
        const auto turn = static_cast<std::uint16_t>((view.rotation % 360 + in.document->info().pages[picked->page].rotation % 360) % 360);
        std::optional<canvas::CanvasAction> action;
        std::optional<canvas::PagePoint> point = view.requests.context_point;
        // A context point on another page means nothing for this picture, so it is dropped from
        // the local copy while the request in the view stays.
        if (point && point->page != picked->page) point.reset();
        tools::edit_text_ui::image::image_context_menu(menu, view, *listing, picked->page, picked->image,
                                                       flags.paste_available, action, point, turn, popup);
        if (action) out.canvas_action = std::move(action);
        return true;
      }
    }
    // A selected comment, or a figure being clicked out, has the comment menu.
    if (in.document && tools::comments::menu::comment_menu_applies(view.comments)) {
      tools::comments::menu::MenuFlags menu_flags;
      menu_flags.comments_editable = flags.editable;
      menu_flags.document_editable = flags.editable;
      menu_flags.comments_on_clipboard = flags.comments_copied;
      // Without preferences the author is empty.
      const std::string author = in.prefs ? in.prefs->author : std::string();
      // The page menu itself, not a submenu opened under it.
      const weft_ui::tk::Id root = menu.ctx().open_popups().empty() ? weft_ui::tk::Id{} : menu.ctx().open_popups().front();
      if (auto action = tools::comments::menu::context_menu(menu, root, view.comments, view.requests,
                                                            in.document->info(), *in.document, author, menu_flags,
                                                            view.requests.context_point))
        out.canvas_action = std::move(action);
      return true;
    }
    return false;
  }
};

}  // namespace

// The function-local static is built on the first call and lives until the program ends, so
// callers may keep the reference.
const canvas::page_input::ToolLayer& layer() {
  static const Layer kLayer;
  return kLayer;
}

}  // namespace quarn_desktop::tools::page_layer
