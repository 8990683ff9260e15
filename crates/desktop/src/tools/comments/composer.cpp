/*
 * Drives the small window in which a comment's text is typed, and turns the finished text into one
 * document edit. The open composer lives in the view's comment state: show() draws it on the page
 * it belongs to, writes the typing straight into it, and clears it on Post or Cancel. On Post it
 * is first moved out of the view, then post() picks the edit by the composer's kind, and show()
 * queues the result. submit_key has to run before the text field in a frame, because it removes
 * the Enter press from the shared input.
 */
#include "tools/comments/composer.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/tools/comments/geometry.hpp"
#include "quarn_desktop/tools/comments/paint.hpp"
#include "quarn_platform/white_space.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/area.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::tools::comments::composer {

namespace tk = weft_ui::tk;
namespace shapes = quarn_annot::types::shapes;
namespace edit = quarn_engine::edit;
using state::UserPoint;

namespace {

// The window and its text field share this width on screen; the value below it goes into
// rectangles on the page, so the two are not in the same units.
constexpr float kBodyWidth = 260.0f;
constexpr double kMinBoxWidth = 40;

// Joins several lambdas into one visitor. With no catch-all among them, a composer kind that has
// no lambda of its own stops the build instead of being skipped at run time.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
// Spelled out for clang 16, which deduces no aggregate's arguments itself.
template <class... F>
Overload(F...) -> Overload<F...>;

// Gives the English text, which the caller passes through i18n::t before drawing it.
std::string_view label(const state::ComposerKind& kind) {
  return std::visit(Overload{[](const state::composer::StickyNote&) { return "Sticky note"; },
                             [](const state::composer::TextBox&) { return "Text box"; },
                             [](const state::composer::Callout&) { return "Callout"; },
                             [](const state::composer::InsertText&) { return "Inserted text"; },
                             [](const state::composer::ReplaceText&) { return "Replacement text"; },
                             [](const state::composer::EditComment&) { return "Edit comment"; }},
                    kind);
}

// Sticky notes and edits of an existing comment share the last hint. The text is already
// translated, unlike the one from label, and also serves as the field's accessible label.
std::string hint(const state::ComposerKind& kind) {
  if (std::holds_alternative<state::composer::TextBox>(kind) || std::holds_alternative<state::composer::Callout>(kind))
    return i18n::t("Type text");
  if (std::holds_alternative<state::composer::InsertText>(kind)) return i18n::t("Text to insert");
  if (std::holds_alternative<state::composer::ReplaceText>(kind)) return i18n::t("Replacement text");
  return i18n::t("Add a comment");
}

bool blank(std::string_view s) {
  // Trimming the end is enough: a text of nothing but white space is trimmed away whole.
  return quarn_platform::utf8::trim_white_space_end(s).empty();
}

// The comment an Edit composer was opened for, found again by its index,
// its kind and its name; none once it is gone or another stands there. Where
// it lies is not compared: moving or resizing the comment while its text is
// being typed keeps the composer and what was typed.
const state::Annotation* edited(const state::PageCx& cx, const state::composer::EditComment& e) {
  const state::Annotation* a = cx.get(e.index);
  if (!a || a->subtype != e.subtype || a->name != e.name) return nullptr;
  return a;
}

}  // namespace

bool submit_key(tk::Context& ctx, tk::Id field, bool enter_alone) {
  // Without the focus the input is left untouched, so Enter still reaches whatever else listens
  // for it.
  if (!ctx.has_focus(field)) return false;
  bool found = false;
  // Each matching press in the frame is removed, yet the caller hears of them as one: two quick
  // presses of Ctrl+Enter post once.
  ctx.input().remove_if([&](const tk::Event& e) {
    const auto* k = std::get_if<tk::event::Key>(&e);
    if (!k || k->key != tk::Key::Enter || !k->pressed || k->modifiers.alt || k->modifiers.shift) return false;
    // A plain Enter stays in the input unless enter_alone is set, so in the multiline composer it
    // still breaks the line.
    if (!(k->modifiers.ctrl || k->modifiers.command || enter_alone)) return false;
    found = true;
    return true;
  });
  return found;
}

std::optional<edit::Edit> post(const state::Composer& c, const state::PageCx& cx, const prefs::Preferences* prefs) {
  // Only the end is trimmed; blanks and line breaks before the first word are part of the comment.
  // Whether anything is left is not checked here: show() keeps Post disabled for a new comment
  // that is blank.
  const std::string text(quarn_platform::utf8::trim_white_space_end(c.text));
  // Null when the composer's page is not in the document's list; the text box then falls back to a
  // rotation of 0 and the size measured from its text.
  const quarn_render::inspect::model::PageInfo* page =
      c.page < cx.info.pages.size() ? &cx.info.pages[c.page] : nullptr;
  return std::visit(
      Overload{
          [&](const state::composer::StickyNote&) -> std::optional<edit::Edit> {
            return paint::new_comment(c.page, prefs, CommentTool::Note,
                                      paint::Shape{shapes::Note{quarn_annot::types::NoteIcon::Note, c.anchor}}, text);
          },
          [&](const state::composer::TextBox& box) -> std::optional<edit::Edit> {
            // The border width counts only for a box with a size of its own. One without a size,
            // or on a page that is not found, gets a rectangle worked out from its text. A width
            // that is not finite is replaced by 1 so it cannot spoil the rectangle.
            const double width = paint::tool_style(prefs, CommentTool::TextBox).width;
            const quarn_geom::Rect r =
                box.size && page ? geometry::drawn_text_box_rect(*page, c.anchor, box.size->first, box.size->second,
                                                                 text, 12, std::isfinite(width) ? width : 1)
                                 : geometry::sized_text_box_rect(c.anchor, text, 12, page ? page->rotation : 0,
                                                                 kMinBoxWidth);
            return paint::new_comment(c.page, prefs, CommentTool::TextBox, paint::Shape{shapes::TextBox{12, r}}, text);
          },
          [&](const state::composer::Callout& callout) -> std::optional<edit::Edit> {
            const quarn_geom::Rect box = geometry::sized_text_box_rect(c.anchor, text, 10, 0, kMinBoxWidth);
            const UserPoint tip = callout.tip;
            // The leader aims at the side of the box nearest the tip, or at the middle when the
            // tip is above or below it. For a box from x 100 to 200, a tip at 40 gives 100, a tip
            // at 260 gives 200 and a tip at 120 gives 150.
            const double meet = tip.x < box.x0 ? box.x0 : tip.x > box.x1 ? box.x1 : (box.x0 + box.x1) / 2;
            // The knee lies halfway between that x and the tip, at the box's mid height. With the
            // box from y 50 to 70 and the tip at x 40, it is (70, 60).
            const UserPoint knee{(meet + tip.x) / 2, (box.y0 + box.y1) / 2};
            shapes::Callout shape{quarn_annot::types::LineEnding::OpenArrow, {box.x0, box.y0}, {box.x1, box.y1},
                                  knee, tip, 10};
            return paint::new_comment(c.page, prefs, CommentTool::Callout, paint::Shape{shape}, text);
          },
          [&](const state::composer::InsertText& caret) -> std::optional<edit::Edit> {
            const double s = caret.size;
            // The anchor is the middle of the caret's edge at the larger y. Size 12 at (100, 200)
            // gives x 94 to 106 and y 188 to 200.
            const quarn_geom::Rect r{c.anchor.x - s / 2, c.anchor.y - s, c.anchor.x + s / 2, c.anchor.y};
            return paint::new_comment(c.page, prefs, CommentTool::Caret, paint::Shape{shapes::Caret{r}}, text);
          },
          [&](const state::composer::ReplaceText& r) -> std::optional<edit::Edit> {
            // The struck text and the inserted one travel in a single edit, each with the style of
            // its own tool. The page comes from the selection the composer was opened with, as do
            // the quads.
            edit::AddTextReplacement e;
            e.page = r.page;
            // Each quad is eight numbers, x and y in turn, regrouped here into four corner points
            // in the same order.
            for (const auto& q : r.quads)
              e.quads.push_back({UserPoint{q[0], q[1]}, UserPoint{q[2], q[3]}, UserPoint{q[4], q[5]}, UserPoint{q[6], q[7]}});
            e.strike = paint::annot_style(prefs, CommentTool::ReplaceText);
            e.old_text = r.old_text;
            e.new_text = text;
            if (prefs) e.author = prefs->author;
            e.inserted.page = r.page;
            e.inserted.style = paint::annot_style(prefs, CommentTool::Caret);
            return edit::Edit{std::move(e)};
          },
          [&](const state::composer::EditComment& e) -> std::optional<edit::Edit> {
            // Looked up again at posting time, since the index alone could by now name another
            // comment; when the lookup fails there is no edit and the typed text is dropped.
            const state::Annotation* a = edited(cx, e);
            if (!a) return std::nullopt;
            // Typed Fill & Sign text keeps its trailing blanks.
            const bool typewriter =
                a->subtype == "FreeText" && a->intent == std::optional<std::string>("FreeTextTypeWriter");
            return edit::Edit{edit::EditComment{typewriter ? c.text : text, {c.page, e.index}}};
          }},
      c.kind);
}

void show(tk::Context& ctx, const state::PageCx& cx, canvas::DocView& view, const prefs::Preferences* prefs) {
  auto& slot = view.comments.composer;
  // The view has one composer at most, and it is drawn only with the page it was opened on.
  if (!slot || slot->page != cx.page) return;
  // An edit of a comment that has gone (or been replaced) closes.
  if (const auto* e = std::get_if<state::composer::EditComment>(&slot->kind); e && !edited(cx, *e)) {
    slot.reset();
    return;
  }
  // The composer stands where the comment goes while that place is in the
  // canvas's visible area; scrolled away, it waits (typing into a field
  // nobody can see would be lost to the eye), and takes the focus again when
  // it comes back.
  const tk::Rect visible = view.viewport_is_real() ? view.viewport : cx.xf.screen;
  tk::Vec2 at = cx.to_screen(slot->anchor);
  if (!visible.contains(at)) {
    // An edit whose anchor has left the visible area stays at its edge while
    // the comment itself can still be seen.
    const auto* e = std::get_if<state::composer::EditComment>(&slot->kind);
    // Only an edit has a comment already on the page to look for; a new comment out of view just
    // waits.
    const state::Annotation* shown = e ? edited(cx, *e) : nullptr;
    bool on_screen = false;
    if (shown) {
      // A comment can cover several rectangles on screen, and one of them touching the visible
      // area is enough.
      for (const tk::Rect& r : cx.screen_rects(*shown)) on_screen = on_screen || r.intersects(visible);
    }
    if (!on_screen) {
      slot->focus_request = true;
      return;
    }
    // The anchor is pulled to the nearest edge: with a visible area from x 0 to 800, an anchor at
    // 950 is treated as 800.
    at = {std::clamp(at.x, visible.min.x, visible.max.x), std::clamp(at.y, visible.min.y, visible.max.y)};
  }
  const theme::Tokens t = theme::Tokens::get(ctx);
  const bool edits = std::holds_alternative<state::composer::EditComment>(slot->kind);
  bool posted = false, cancelled = false;
  // The same id goes to submit_key and to the field; if they differed, the focus test would fail
  // and Ctrl+Enter would no longer post.
  const tk::Id field_id = tk::Id::from("comment-composer").with("text");
  tk::Area(tk::Id::from("comment-composer").with(view.doc.value), tk::Order::Foreground)
      .fixed_pos({at.x + 12, at.y})
      .constrain_to(visible)
      .fill(t.raised, {1.0f, t.border}, {8, 8}, 12)
      .show(ctx, [&](tk::Ui& ui) {
        ui.set_min_width(kBodyWidth);
        ui.horizontal([&](tk::Ui& row) {
          // Preferences may be null, in which case the heading shows the kind of comment with no
          // author before it.
          const std::string author = prefs ? prefs->author : std::string();
          const tk::FontId semibold = dialogs::family_font(ctx, "semibold", 13);
          auto name = ctx.fonts().layout_simple(author, semibold, t.text);
          const tk::Rect r = row.allocate_space(name->size());
          row.painter().galley(r.min, *name);
          row.add_space(6);
          const std::string kind = i18n::t(label(slot->kind));
          const tk::Rect k = row.allocate_space(ctx.text_size(kind, 11.5f));
          row.painter().text(k.min, kind, 11.5f, t.text_muted);
        });
        ui.add_space(6);
        // Ctrl+Enter is taken before the field sees it, so it posts
        // without also breaking the line; while Post is disabled it is
        // taken all the same and does nothing.
        const bool can_post = edits || !blank(slot->text);
        if (submit_key(ctx, field_id, false) && can_post) posted = true;
        const std::string h = hint(slot->kind);
        tk::TextEdit field = tk::TextEdit::multiline(slot->text);
        field.id(field_id).hint_text(h).label(h).desired_width(kBodyWidth).desired_rows(3);
        const tk::TextEditOutput out = field.show(ui);
        // The request is kept until the field reports that it has the focus, so a focus that
        // arrives late is asked for again on the next frame.
        if (slot->focus_request) {
          ctx.request_focus(out.response.id);
          if (ctx.has_focus(out.response.id)) slot->focus_request = false;
        }
        ui.add_space(8);
        ui.horizontal([&](tk::Ui& row) {
          // The button gets a child of its own so that disabling Post does not disable Cancel next
          // to it. The row then has to be moved past the button by hand.
          tk::Ui cell = row.child(row.available_rect());
          cell.set_enabled(can_post);
          const tk::Response p = cell.button(i18n::t("Post"));
          row.advance_past(p.rect);
          if (can_post && p.clicked) posted = true;
          row.add_space(6);
          if (row.button(i18n::t("Cancel")).clicked) cancelled = true;
        });
      });
  // Read after the field has been drawn, and wherever the focus is, so Escape closes the composer
  // even when the field is not focused.
  if (ctx.input().consume_key(tk::Modifiers::none(), tk::Key::Escape) > 0) cancelled = true;
  // Cancelling is tested first and wins when both happen in one frame.
  if (cancelled) {
    slot.reset();
    return;
  }
  if (posted) {
    // Moving from the slot leaves it engaged with a spent composer, so the reset is what closes
    // the window. It closes even if post() finds no edit to make.
    const state::Composer done = std::move(*slot);
    slot.reset();
    if (auto e = post(done, cx, prefs)) view.requests.queue_edit(std::move(*e));
  }
}

}  // namespace quarn_desktop::tools::comments::composer
