/*
 * Packs glyph bitmaps into square texture pages and remembers where each one lies, by key. Glyphs
 * are laid left to right on shelves: a page's pen marks the next free corner, and the shelf height
 * grows to the tallest glyph placed on it. A lookup or an insertion stamps the page with the
 * current frame, and that stamp decides which page may be emptied once the page cap is reached.
 */
#include "weft_ui/tk/glyph_atlas.hpp"

#include <algorithm>

namespace weft_ui::tk {

namespace {
constexpr int gap = 1;  // empty pixels between glyphs, so linear filtering never bleeds
}

GlyphAtlas::GlyphAtlas(Options options) : options_(options) {
  options_.page_side = std::max(options_.page_side, 8);
  options_.max_pages = std::max(options_.max_pages, 1);
}

const AtlasSlot* GlyphAtlas::find(const GlyphKey& key) {
  auto it = slots_.find(key);
  if (it == slots_.end()) return nullptr;
  pages_[static_cast<std::size_t>(it->second.page)].last_used = frame_;
  return &it->second;
}

// Tries the current shelf, then a new one below it. With a side of 64, a pen at x 60 and a glyph
// 10 wide, 60 + 10 + 1 exceeds 64, so the glyph needs a new shelf.
bool GlyphAtlas::fits(const Page& p, int w, int h) const {
  const int side = options_.page_side;
  if (p.pen_x + w + gap <= side && p.pen_y + h + gap <= side) return true;
  return p.pen_y + p.shelf + gap + h + gap <= side && w + 2 * gap <= side;  // on a new shelf
}

// The slots go first, through the page's own key list, so no key keeps pointing at pixels about to
// be cleared.
void GlyphAtlas::empty_page(Page& p) {
  for (const GlyphKey& k : p.keys) slots_.erase(k);
  p.keys.clear();
  std::fill(p.image.pixels.begin(), p.image.pixels.end(), Color32{255, 255, 255, 0});
  p.pen_x = p.pen_y = gap;
  p.shelf = 0;
  p.dirty = true;
}

const AtlasSlot* GlyphAtlas::insert(const GlyphKey& key, const GlyphBitmap& bm) {
  if (auto* found = find(key)) return found;
  const int side = options_.page_side;
  const int w = std::max(bm.width, 0), h = std::max(bm.height, 0);
  // A glyph too large for even an empty page is refused here, so a page emptied further down is
  // sure to hold it.
  if (w + 2 * gap > side || h + 2 * gap > side) return nullptr;

  if (current_ < 0 || !fits(pages_[static_cast<std::size_t>(current_)], w, h)) {
    current_ = -1;
    for (std::size_t i = 0; i < pages_.size(); ++i)
      if (fits(pages_[i], w, h)) current_ = static_cast<int>(i);
    if (current_ < 0 && static_cast<int>(pages_.size()) >= options_.max_pages) {
      // Reuse the least recently used page that this frame has not drawn from.
      int lru = -1;
      for (std::size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i].last_used < frame_ && (lru < 0 || pages_[i].last_used < pages_[static_cast<std::size_t>(lru)].last_used))
          lru = static_cast<int>(i);
      if (lru >= 0) {
        empty_page(pages_[static_cast<std::size_t>(lru)]);
        ++evictions_;
        current_ = lru;
      }
    }
    if (current_ < 0) {
      // Every page is in use this frame: grow past the cap rather than
      // overwrite glyphs already drawn.
      Page p;
      p.image.width = p.image.height = static_cast<std::uint64_t>(side);
      p.image.pixels.assign(static_cast<std::size_t>(side) * side, Color32{255, 255, 255, 0});
      pages_.push_back(std::move(p));
      current_ = static_cast<int>(pages_.size()) - 1;
    }
  }
  Page& p = pages_[static_cast<std::size_t>(current_)];
  if (p.pen_x + w + gap > side) {
    p.pen_x = gap;
    p.pen_y += p.shelf + gap;
    p.shelf = 0;
  }
  AtlasSlot slot{current_, p.pen_x, p.pen_y, w, h, bm.left, bm.top};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p.image.pixels[static_cast<std::size_t>(p.pen_y + y) * side + p.pen_x + x].a =
          bm.alpha[static_cast<std::size_t>(y) * w + x];
  p.pen_x += w + gap;
  p.shelf = std::max(p.shelf, h);
  p.dirty = p.dirty || w * h > 0;
  p.last_used = frame_;
  p.keys.push_back(key);
  return &slots_.emplace(key, slot).first->second;
}

}  // namespace weft_ui::tk
