#pragma once
// The glyph atlas: coverage bitmaps packed in rows onto fixed-size pages,
// one texture each. The atlas grows by pages; when it holds its most pages
// and a glyph does not fit, the page used least recently (and not in this
// frame, whose quads may still point at it) is emptied and refilled. Pages
// never move their glyphs, so a quad made earlier in a frame stays valid.

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "weft_ui/tk/image.hpp"

namespace weft_ui::tk {

// A glyph of one face at one size; `size_q` is the em size in quarter pixels.
struct GlyphKey {
  int face = 0;
  std::uint32_t glyph = 0;
  int size_q = 0;
  friend constexpr bool operator==(const GlyphKey&, const GlyphKey&) = default;
};

struct GlyphKeyHash {
  std::size_t operator()(const GlyphKey& k) const noexcept {
    std::uint64_t h = static_cast<std::uint64_t>(k.glyph) * 0x9E3779B97F4A7C15ull;
    h ^= (static_cast<std::uint64_t>(k.face) << 40) ^ static_cast<std::uint64_t>(k.size_q) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

// A coverage bitmap and where it sits from the pen position.
struct GlyphBitmap {
  int width = 0, height = 0;
  int left = 0, top = 0;  // bitmap's top-left from the pen, top measured upwards
  std::vector<std::uint8_t> alpha;
};

struct AtlasSlot {
  int page = 0;
  int x = 0, y = 0, width = 0, height = 0;
  int left = 0, top = 0;
};

struct AtlasOptions {
  int page_side = 1024;  // pixels, square pages
  int max_pages = 4;     // pages kept before the least recently used is reused
};

class GlyphAtlas {
 public:
  using Options = AtlasOptions;
  explicit GlyphAtlas(Options options = {});

  // The glyph's slot, marked as used in this frame; null when not stored.
  const AtlasSlot* find(const GlyphKey& key);
  // Stores a bitmap; null when it is larger than a page.
  const AtlasSlot* insert(const GlyphKey& key, const GlyphBitmap& bitmap);
  void begin_frame() { ++frame_; }

  int page_count() const { return static_cast<int>(pages_.size()); }
  int page_side() const { return options_.page_side; }
  const ColorImage& page(int i) const { return pages_[static_cast<std::size_t>(i)].image; }
  bool page_dirty(int i) const { return pages_[static_cast<std::size_t>(i)].dirty; }
  void clear_dirty(int i) { pages_[static_cast<std::size_t>(i)].dirty = false; }
  std::size_t glyph_count() const { return slots_.size(); }
  std::uint64_t evictions() const { return evictions_; }

 private:
  struct Page {
    ColorImage image;
    int pen_x = 1, pen_y = 1, shelf = 0;
    std::uint64_t last_used = 0;
    bool dirty = true;
    std::vector<GlyphKey> keys;
  };
  bool fits(const Page& p, int w, int h) const;
  void empty_page(Page& p);

  Options options_;
  std::vector<Page> pages_;
  int current_ = -1;
  std::unordered_map<GlyphKey, AtlasSlot, GlyphKeyHash> slots_;
  std::uint64_t frame_ = 1;
  std::uint64_t evictions_ = 0;
};

}  // namespace weft_ui::tk
