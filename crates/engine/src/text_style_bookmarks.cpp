/*
 * Finds the text styles used in a document and turns lines in chosen styles into outline entries.
 * lines reads the pages, cleans each text line and puts it in reading order; styles and headings
 * both start from that list. styles groups the lines by face and size and counts their use, and
 * headings compares each line with the chosen styles. Both accept a size difference of up to 0.25,
 * so a style reported by one is matched the same way by the other.
 */
#include "quarn_engine/text_style_bookmarks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <tuple>
#include <unordered_map>

#include "quarn_edit/text/lines.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_organize/organize.hpp"
#include "text_util.hpp"

namespace quarn_engine::text_style_bookmarks {

namespace {

using quarn_cos::document::Document;

// Collapses each run of white space to one space and drops it at both ends: "  a \n b " becomes "a
// b". A gap is written only when another character follows, so a trailing one is lost.
std::string joined_words(std::string_view text) {
  std::u32string out;
  bool gap = false;
  for (char32_t ch : detail::decode_utf8(text)) {
    if (detail::is_white_space(ch)) {
      gap = !out.empty();
      continue;
    }
    if (gap) out.push_back(U' ');
    gap = false;
    out.push_back(ch);
  }
  return detail::encode_utf8(out);
}

// The first `n` characters of a text.
std::string first_chars(std::string_view text, std::size_t n) {
  auto chars = detail::decode_utf8(text);
  if (chars.size() <= n) return std::string(text);
  chars.resize(n);
  return detail::encode_utf8(chars);
}

std::size_t char_count(std::string_view text) { return detail::decode_utf8(text).size(); }

double rounded_tenth(double v) { return std::round(v * 10) / 10; }

// Floats in a total order, so that sorting never meets an unordered pair.
auto total(double v) {
  // For a negative value every bit but the sign is flipped, so the integers sort as the numbers
  // do. -0.0 becomes -1 and sorts just below 0.0, which is 0.
  auto bits = std::bit_cast<std::int64_t>(v);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

// Size is left out on purpose: callers compare it separately with a tolerance.
bool same_face(const TextStyle& style, const Line& line) {
  return style.font == line.font && style.bold == line.bold && style.italic == line.italic;
}

std::uint64_t saturating_inc(std::uint64_t v) { return v == std::numeric_limits<std::uint64_t>::max() ? v : v + 1; }

// Hash key for looking up styles by face and quarter-unit size bucket.
struct Key {
  std::string font;
  bool bold;
  bool italic;
  std::int64_t bucket;
  bool operator==(const Key&) const = default;
};

struct KeyHash {
  std::size_t operator()(const Key& k) const {
    auto h = std::hash<std::string>()(k.font);
    h ^= std::hash<std::int64_t>()(k.bucket) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h ^ (static_cast<std::size_t>(k.bold) << 1) ^ static_cast<std::size_t>(k.italic);
  }
};

std::int64_t bucket_of(double size) {
  double b = std::floor(size * 4);
  // Keeps the cast in range, and stopping one short of the maximum lets styles add 1 without
  // overflow.
  if (b > 9e18) return std::numeric_limits<std::int64_t>::max() - 1;
  return static_cast<std::int64_t>(b);
}

}  // namespace

// Removes the subset tag PDF puts before a font name, so "ABCDEF+Arial" and "GHIJKL+Arial" count
// as one font. A name with nothing after the plus is kept whole.
std::string without_subset(const std::string& font) {
  auto plus = font.find('+');
  if (plus != 6 || plus + 1 >= font.size()) return font;
  for (std::size_t i = 0; i < 6; ++i) {
    if (font[i] < 'A' || font[i] > 'Z') return font;
  }
  return font.substr(7);
}

// Reads at most kMaxPages pages and fails as a whole on the first page that cannot be read.
std::expected<std::vector<Line>, error::EditError> lines(const Document& document) {
  std::vector<Line> out;
  auto count = quarn_organize::page_count(document);
  if (!count) return std::unexpected(error::EditError::organize(std::move(count.error())));
  auto pages = std::min(*count, kMaxPages);
  // The page list is walked once: finding each page afresh walks the whole
  // tree again and makes a long document quadratic.
  const auto page_list = quarn_model::pages(document);
  for (std::size_t page = 0; page < pages; ++page) {
    // Should the page count exceed the collected list, the remaining pages are looked up by index.
    auto read = page < page_list.size() ? quarn_edit::text::lines::text_lines_in(document, page_list[page], true)
                                        : quarn_edit::text::lines::text_lines(document, page);
    if (!read) {
      return std::unexpected(error::EditError::edit(
          quarn_edit::EditError(fmt::format("page {}: {}", detail::counted(page), read.error().message()))));
    }
    std::vector<Line> page_lines;
    for (const auto& tl : *read) {
      Line line;
      line.text = joined_words(tl.text);
      if (line.text.empty()) continue;
      // Later steps convert sizes to integers and compare coordinates, so a line with a non-finite
      // value or no positive size is left out.
      if (!std::isfinite(tl.size) || tl.size <= 0) continue;
      const auto& r = tl.rect;
      if (!std::all_of(r.begin(), r.end(), [](double v) { return std::isfinite(v); })) continue;
      // The rectangle may name its corners in any order; headings relies on left <= right and
      // bottom <= top.
      line.left = std::min(r[0], r[2]);
      line.right = std::max(r[0], r[2]);
      line.bottom = std::min(r[1], r[3]);
      line.top = std::max(r[1], r[3]);
      line.font = without_subset(tl.font);
      line.size = rounded_tenth(tl.size);
      line.bold = tl.bold;
      line.italic = tl.italic;
      line.page = page;
      page_lines.push_back(std::move(line));
    }
    // Top to bottom, then left to right, with y growing upwards. Tops are rounded to tenths, so
    // 700.02 and 700.04 count as one row. Rounding, unlike a tolerance test between pairs, keeps
    // the order consistent for the sort.
    std::stable_sort(page_lines.begin(), page_lines.end(), [](const Line& a, const Line& b) {
      auto ta = total(std::round(a.top * 10));
      auto tb = total(std::round(b.top * 10));
      if (ta != tb) return ta > tb;
      return total(a.left) < total(b.left);
    });
    out.insert(out.end(), std::make_move_iterator(page_lines.begin()), std::make_move_iterator(page_lines.end()));
  }
  return out;
}

std::expected<std::vector<TextStyleUse>, error::EditError> styles(const Document& document) {
  auto read = lines(document);
  if (!read) return std::unexpected(std::move(read.error()));
  std::vector<TextStyleUse> found;
  // Runs parallel to found and holds the page where each style was last seen. Lines arrive in page
  // order, so a changed page means a new one to count.
  std::vector<std::size_t> last_page;
  std::unordered_map<Key, std::vector<std::size_t>, KeyHash> by_key;
  for (const auto& line : *read) {
    auto m = bucket_of(line.size);
    std::optional<std::size_t> match;
    // Sizes at most 0.25 apart can fall into neighbouring buckets: 12.2 is in 48 and 12.4 in 49.
    for (auto b : {m - 1, m, m + 1}) {
      auto it = by_key.find(Key{line.font, line.bold, line.italic, b});
      if (it == by_key.end()) continue;
      for (auto index : it->second) {
        const auto& s = found[index].style;
        // The comparison is with the first size seen, so a style cannot drift: after 12.0 and
        // 12.2, a line of 12.4 starts a style of its own.
        if (same_face(s, line) && std::fabs(s.size - line.size) <= 0.25) {
          match = index;
          break;
        }
      }
      if (match) break;
    }
    if (match) {
      auto& use = found[*match];
      use.lines = saturating_inc(use.lines);
      if (last_page[*match] != line.page) {
        use.pages = saturating_inc(use.pages);
        last_page[*match] = line.page;
      }
      continue;
    }
    // Must run before the push_back, while found.size() is still the index of the new entry.
    by_key[Key{line.font, line.bold, line.italic, m}].push_back(found.size());
    found.push_back(TextStyleUse{TextStyle{line.font, line.size, line.bold, line.italic},
                                 first_chars(line.text, kMaxSample), 1, 1});
    last_page.push_back(line.page);
  }
  std::stable_sort(found.begin(), found.end(), [](const TextStyleUse& a, const TextStyleUse& b) {
    auto sa = total(a.style.size);
    auto sb = total(b.style.size);
    if (sa != sb) return sa > sb;
    return a.lines > b.lines;
  });
  // Cut after the sort, so the largest sizes are the ones kept.
  if (found.size() > kMaxStyles) found.resize(kMaxStyles);
  return found;
}

// The position in chosen sets the outline level: the first style gives level 1. If two chosen
// styles match a line, the earlier one wins.
std::expected<std::vector<quarn_organize::outline::OutlineEntry>, error::EditError> headings(
    const Document& document, const std::vector<TextStyle>& chosen) {
  auto read = lines(document);
  if (!read) return std::unexpected(std::move(read.error()));
  std::vector<quarn_organize::outline::OutlineEntry> out;
  struct Previous {
    std::size_t style;
    double top, bottom, left, right;
  };
  std::optional<Previous> previous;
  bool just_before = false;
  for (const auto& line : *read) {
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      if (same_face(chosen[i], line) && std::fabs(chosen[i].size - line.size) <= 0.25) {
        index = i;
        break;
      }
    }
    if (!index) {
      // Any line in another style ends a heading, so what follows starts a new entry.
      just_before = false;
      continue;
    }
    double size = line.size;
    // Recognises a heading wrapped onto a further line. At size 12 with the previous line from 700
    // down to 688, the next top must lie below 694 and above 680.8: 686 continues the title, 676
    // starts a new one. The two lines must also overlap horizontally.
    bool continues = just_before && previous && previous->style == *index && !out.empty() &&
                     out.back().page == line.page && line.top < previous->top - 0.5 * size &&
                     previous->bottom - line.top < 0.6 * size && previous->right > line.left &&
                     line.right > previous->left;
    if (continues) {
      auto& title = out.back().title;
      // A full title takes no more text, but its further lines are still absorbed here and do not
      // become headings.
      if (char_count(title) < kMaxTitle) title = first_chars(title + " " + line.text, kMaxTitle);
    } else {
      if (out.size() >= kMaxHeadings) break;
      quarn_organize::outline::OutlineEntry entry;
      entry.top = line.top;
      entry.title = first_chars(line.text, kMaxTitle);
      entry.page = line.page;
      entry.level = static_cast<std::uint8_t>(std::min<std::size_t>(*index + 1, 255));
      out.push_back(std::move(entry));
    }
    previous = Previous{*index, line.top, line.bottom, line.left, line.right};
    just_before = true;
  }
  return out;
}

}  // namespace quarn_engine::text_style_bookmarks
