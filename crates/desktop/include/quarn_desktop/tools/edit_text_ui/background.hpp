#pragma once
// The page behind the paragraph and added-text editors, rendered without the
// text being edited, and the laid-out text shown over it until the page
// itself has been drawn again after the edit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quarn_desktop/canvas/background_renders.hpp"
#include "quarn_desktop/canvas/xform.hpp"
#include "weft_ui/tk/fonts.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/session.hpp"
#include "weft_ui/tk/painter.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::tools::edit_text_ui::background {

struct Target {
  std::uint64_t generation = 0;
  std::size_t page = 0;
  std::uint64_t id = 0;  // block id (paragraph) or unit id (added text)
  std::uint8_t kind = 0;  // 0 paragraph editing, 1 added text
  bool operator==(const Target&) const = default;
};

// The open paragraph laid out as the edit would lay it, with the text and
// style it was made from.
struct ParagraphLayout {
  std::optional<quarn_edit::text::session::ParagraphLayout> laid;  // none: laying it out failed
  std::string text;
  quarn_edit::text::blocks::BlockStyle style;
};

// How the page lay on screen when a text was laid out: its width there and
// the view rotation. The text is laid out at that zoom and upright for that
// turn, so it is shown only while the page is drawn the same way.
struct LaidAt {
  float page_width = 0.0f;
  std::uint16_t rotation = 0;
  static LaidAt of(const canvas::xform::PageXform& page);
  // The same rotation and a page width less than half a point away.
  bool fits(const canvas::xform::PageXform& page) const;
};

struct TextBackground {
  std::optional<Target> target;
  canvas::background::PreviewRender render{"text-editor-background"};
  std::optional<ParagraphLayout> layout;
  std::shared_ptr<const weft_ui::tk::Galley> galley;
  LaidAt galley_at;
  // The text shown for one page until that page's new rendering arrives.
  std::shared_ptr<const weft_ui::tk::Galley> waiting_galley;
  std::optional<std::size_t> waiting_page;
  std::array<float, 4> waiting_rect{};  // the paragraph's box on that page, user space
  LaidAt waiting_at;

  // The picture is of `page` as the document stands at `generation`, made
  // for that kind of editing (0 paragraph, 1 added text).
  bool made_for(std::size_t page, std::uint64_t generation, std::uint8_t kind) const;

  // A fresh rendering of `page` arrived: the interim picture of that page
  // is no longer needed and everything is dropped; other pages keep it.
  void page_received(std::size_t page);
};

// Keeps the picture of `page` without paragraph `block` of the document's
// current state at `scale` pixels per page point: a new target (another
// paragraph, or the document changed) starts a fresh copy; the render is
// asked for and taken without blocking. True when a texture of the asked
// scale is there to draw. A copy that cannot be made is remembered as the
// render's failure and never asked again, so the caller falls back to
// covering the paragraph.
// With `kind` 1 the picture is of the page without its added text box
// `block` (the index among the page's added items).
bool keep_up(weft_ui::tk::Context& ctx, TextBackground& bg, const quarn_engine::document::Document& doc, std::size_t page,
             std::size_t block, float scale, std::uint8_t kind = 0);

// Keeps the layout of paragraph `block` of `page` for the editor's text and
// style: the paragraph is laid out again only when either differs from the
// ones the kept layout was made from (the text byte for byte).
void keep_layout(TextBackground& bg, const quarn_engine::document::Document& doc, std::size_t page,
                 std::size_t block, std::string_view text, const quarn_edit::text::blocks::BlockStyle& style);

// Paints the picture over the page as it lies on screen, only inside `area`.
void paint(const weft_ui::tk::Painter& painter, const TextBackground& bg, const canvas::xform::PageXform& page,
           weft_ui::tk::Rect area);

// Lets the texture go and forgets the target (the editor closed).
void drop(weft_ui::tk::Context& ctx, TextBackground& bg);

}  // namespace quarn_desktop::tools::edit_text_ui::background
