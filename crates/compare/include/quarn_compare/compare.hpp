#pragma once
// Comparing two versions of a document by their words: an edit script over
// word hashes grouped into inserted, deleted and replaced changes with the
// rectangles of the words involved, the plain-text report of the changes,
// and the regions where two page rasters differ. Plain data only: reading
// the words and rendering the pages is the caller's work.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_geom/rect.hpp"

namespace quarn_compare {

using quarn_geom::Rect;

struct Word {
  std::string text;
  std::size_t page = 0;  // 0-based
  Rect rect;             // user space: left, bottom, right, top
  bool operator==(const Word&) const = default;
};

enum class Op : std::uint8_t { Equal, Delete, Insert };

enum class ChangeKind : std::uint8_t { Inserted, Deleted, Replaced };
std::string_view label(ChangeKind kind);

struct Side {
  // Only for a side without words: where the change sits, the rectangle of
  // the word after it (or of the last word).
  std::optional<Rect> at;
  std::string text;
  std::vector<Rect> rects;  // the words outlined line by line
  std::size_t page = 0;
  std::size_t last_page = 0;
  bool operator==(const Side&) const = default;
};

struct Change {
  Side old_side;
  Side new_side;
  ChangeKind kind = ChangeKind::Replaced;
  bool operator==(const Change&) const = default;
};

struct Comparison {
  std::vector<Change> changes;
  std::size_t old_words = 0;
  std::size_t new_words = 0;
  std::size_t count(ChangeKind kind) const;
};

// The word's identity for comparing: SipHash-1-3 under a zero key over
// its UTF-8 bytes and one 0xFF.
std::uint64_t hash(std::string_view text);
// Appends the edit script that turns `old_hashes` into `new_hashes`.
void diff(std::span<const std::uint64_t> old_hashes, std::span<const std::uint64_t> new_hashes, std::vector<Op>& ops,
          unsigned depth = 0);
Side side(std::span<const Word* const> words, const Word* anchor);
Comparison compare(const std::vector<Word>& old_words, const std::vector<Word>& new_words);
std::string report(const Comparison& comparison, std::string_view old_name, std::string_view new_name);

// RGBA pixels, rows top to bottom.
struct Raster {
  std::span<const std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
struct Region {
  std::uint32_t left = 0, top = 0, right = 0, bottom = 0;  // pixels of the first raster; right, bottom exclusive
  bool operator==(const Region&) const = default;
};
std::vector<Region> visual_regions(const Raster& first, const Raster& second, std::uint8_t threshold);

}  // namespace quarn_compare
