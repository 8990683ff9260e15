/*
 * Maintains the rendered picture behind a text block being edited, along with the block's laid-out
 * text. keep_up starts afresh when its target changes, requests a render at the given scale and
 * reports whether the matching one has arrived; paint draws whichever texture is held. keep_layout
 * relies on keep_up to clear the layout when the page or block changes, so keep_up has to come
 * first.
 */
#include "quarn_desktop/tools/edit_text_ui/background.hpp"

#include <cmath>
#include <utility>

#include "quarn_engine/document.hpp"
#include "quarn_engine/text_edit_layout.hpp"

namespace quarn_desktop::tools::edit_text_ui::background {

namespace bg = canvas::background;

LaidAt LaidAt::of(const canvas::xform::PageXform& page) { return {page.screen.width(), page.rotation}; }

bool LaidAt::fits(const canvas::xform::PageXform& page) const {
  return page.rotation == rotation && std::abs(page.screen.width() - page_width) < 0.5f;
}

bool TextBackground::made_for(std::size_t page, std::uint64_t generation, std::uint8_t kind) const {
  return target && target->page == page && target->generation == generation && target->kind == kind;
}

void TextBackground::page_received(std::size_t page) {
  if (!waiting_galley || waiting_page != page) return;
  *this = TextBackground{};
}

bool keep_up(weft_ui::tk::Context& ctx, TextBackground& b, const quarn_engine::document::Document& doc, std::size_t page,
             std::size_t block, float scale, std::uint8_t kind) {
  // The document's change count is part of the target, so any counted change rebuilds the preview
  // even for the same block.
  const Target target{doc.changes(), page, block, kind};
  if (b.target != target) {
    bg::reset(b.render, ctx);
    b.galley.reset();
    b.layout.reset();
    b.target = target;
    auto copy = kind == 1 ? doc.added_text_preview(page, block) : doc.text_edit_preview(page, block);
    if (!copy)
      b.render.failure = copy.error();
    else
      b.render.pool = copy->renderer();
  }
  // A failure stays until the target changes, so a failing preview is not retried on each call.
  if (b.render.failure || !std::isfinite(scale) || !(scale > 0.0f)) return false;
  bg::request(b.render, page, scale);
  bg::receive(b.render, ctx);
  // A texture that answers an earlier request, such as one for another scale, does not count as
  // ready.
  return b.render.texture && b.render.received_key && b.render.received_key == b.render.requested_key;
}

void keep_layout(TextBackground& b, const quarn_engine::document::Document& doc, std::size_t page, std::size_t block,
                 std::string_view text, const quarn_edit::text::blocks::BlockStyle& style) {
  if (b.layout && b.layout->text == text && b.layout->style == style) return;
  auto laid = quarn_engine::document::text_edit_layout(doc, page, block, text, style);
  // A failed layout is stored as well, as an empty value, so the same text and style are not laid
  // out again.
  b.layout = ParagraphLayout{laid ? std::optional(std::move(*laid)) : std::nullopt, std::string(text), style};
}

void paint(const weft_ui::tk::Painter& painter, const TextBackground& b, const canvas::xform::PageXform& page,
           weft_ui::tk::Rect area) {
  if (!b.render.texture) return;
  page.paint_image(painter.with_clip(painter.clip_rect().intersect(area)), *b.render.texture,
                   weft_ui::tk::Rect::from_min_max({0, 0}, {1, 1}));
}

void drop(weft_ui::tk::Context& ctx, TextBackground& b) {
  if (!b.target && !b.render.texture && !b.render.pool) return;
  bg::reset(b.render, ctx);
  b.target.reset();
  b.galley.reset();
  b.layout.reset();
  b.waiting_galley.reset();
  b.waiting_page.reset();
}

}  // namespace quarn_desktop::tools::edit_text_ui::background
