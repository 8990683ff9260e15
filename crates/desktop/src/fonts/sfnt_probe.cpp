/*
 * Finds a face's names, or whether it maps a character, by walking the raw bytes of a font file.
 * Both entry points first locate the face, then cut one table out of the file, then search that
 * table. Numbers are read through one bounds-checked helper, so a short file ends in an empty
 * answer or in false. Nothing is kept between calls, and the caller's bytes must stay alive only
 * while a call runs.
 */
#include "sfnt_probe.hpp"

#include "quarn_platform/utf16.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::fonts::sfnt_probe {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Big-endian reads that answer none past the end, so a truncated or hostile
// file can only fail the probe.
std::optional<std::uint32_t> be(Bytes b, std::size_t at, int width) {
  // The position is tested first because the unsigned subtraction would wrap. With 10 bytes, a
  // 2-byte read at 9 leaves 1 and is refused.
  if (at > b.size() || b.size() - at < static_cast<std::size_t>(width)) return std::nullopt;
  std::uint32_t v = 0;
  for (int i = 0; i < width; ++i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}
std::optional<std::uint32_t> u16(Bytes b, std::size_t at) {
  return be(b, at, 2);
}
std::optional<std::uint32_t> u32(Bytes b, std::size_t at) {
  return be(b, at, 4);
}

// The array of 5 is four letters and the terminator. Going through uint8_t stops a negative char
// from spreading its sign over the higher bits.
constexpr std::uint32_t tag(const char (&t)[5]) {
  return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
         (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

// A collection lists its face offsets from byte 12, so index 2 is read at 20. A plain font has
// index 0 alone. The version is checked in both cases, so a collection entry must lead to a real
// font header.
std::optional<std::size_t> face_offset(Bytes file, int index) {
  auto first = u32(file, 0);
  if (!first || index < 0) return std::nullopt;
  std::size_t off = 0;
  if (*first == tag("ttcf")) {
    auto count = u32(file, 8);
    if (!count || static_cast<std::uint32_t>(index) >= *count) return std::nullopt;
    auto at = u32(file, 12 + 4 * static_cast<std::size_t>(index));
    if (!at) return std::nullopt;
    off = *at;
  } else if (index != 0) {
    return std::nullopt;
  }
  auto version = u32(file, off);
  if (!version || (*version != 0x00010000 && *version != tag("OTTO") && *version != tag("true")))
    return std::nullopt;
  return off;
}

// Directory records are 16 bytes each, starting 12 bytes into the face. Table offsets count from
// the start of the file, even in a collection, which is why the whole file is passed along with
// the face.
std::optional<Bytes> table(Bytes file, std::size_t face, std::uint32_t wanted) {
  auto count = u16(file, face + 4);
  if (!count) return std::nullopt;
  for (std::uint32_t i = 0; i < *count; ++i) {
    std::size_t rec = face + 12 + 16 * static_cast<std::size_t>(i);
    auto t = u32(file, rec);
    auto off = u32(file, rec + 8);
    auto len = u32(file, rec + 12);
    if (!t || !off || !len) return std::nullopt;
    if (*t != wanted) continue;
    if (*off > file.size() || file.size() - *off < *len) return std::nullopt;
    return file.subspan(*off, *len);
  }
  return std::nullopt;
}

// Returns 0 for an unmapped character. The four arrays lie one after another, with 2 bytes of
// padding after the ends: for 2 segments they start at 14, 20, 24 and 28.
std::uint32_t lookup_format4(Bytes s, char32_t c) {
  if (c > 0xFFFF) return 0;
  auto seg_x2 = u16(s, 6);
  if (!seg_x2 || *seg_x2 == 0) return 0;
  const std::size_t n = *seg_x2 / 2;
  const std::size_t ends = 14, starts = 16 + 2 * n, deltas = 16 + 4 * n, ranges = 16 + 6 * n;
  for (std::size_t i = 0; i < n; ++i) {
    auto end = u16(s, ends + 2 * i);
    if (!end) return 0;
    // Segments are ordered by their end, so the first one that reaches c is the only candidate; if
    // it starts after c, the character is missing.
    if (*end < c) continue;
    auto start = u16(s, starts + 2 * i);
    auto delta = u16(s, deltas + 2 * i);
    auto range = u16(s, ranges + 2 * i);
    if (!start || !delta || !range || *start > c) return 0;
    // The sum is taken modulo 65536, which lets a delta act as a negative number: 0x41 + 0xFFE3 =
    // 0x10024 gives glyph 0x24.
    if (*range == 0) return (c + *delta) & 0xFFFF;
    // The range value counts from its own place in the array. With one segment that place is 22,
    // so a range of 2 and the fourth character of the segment read at 22 + 2 + 6 = 30.
    auto g = u16(s, ranges + 2 * i + *range + 2 * (c - *start));
    // Zero must be caught before the delta is added, or a missing glyph would turn into a real
    // one.
    if (!g || *g == 0) return 0;
    return (*g + *delta) & 0xFFFF;
  }
  return 0;
}

std::uint32_t lookup_format12(Bytes s, char32_t c) {
  auto groups = u32(s, 12);
  if (!groups) return 0;
  for (std::uint32_t i = 0; i < *groups; ++i) {
    std::size_t at = 16 + 12 * static_cast<std::size_t>(i);
    auto start = u32(s, at), end = u32(s, at + 4), glyph = u32(s, at + 8);
    if (!start || !end || !glyph) return 0;
    // Glyphs run in step with the characters: a group from 0x400 starting at glyph 100 gives 116
    // for 0x410.
    if (c >= *start && c <= *end) return *glyph + (c - *start);
  }
  return 0;
}

// A Unicode subtable: full-range ones (format 12) first, then BMP ones
// (format 4).
std::optional<Bytes> unicode_subtable(Bytes cmap, int format) {
  auto count = u16(cmap, 2);
  if (!count) return std::nullopt;
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto platform = u16(cmap, 4 + 8 * i), encoding = u16(cmap, 6 + 8 * i), off = u32(cmap, 8 + 8 * i);
    if (!platform || !encoding || !off) return std::nullopt;
    bool unicode = *platform == 0 || (*platform == 3 && (*encoding == 1 || *encoding == 10));
    if (!unicode || *off >= cmap.size()) continue;
    // The view runs to the end of the cmap, not to the subtable's own length, so later reads are
    // bounded by the table as a whole.
    Bytes sub = cmap.subspan(*off);
    if (u16(sub, 0) == static_cast<std::uint32_t>(format)) return sub;
  }
  return std::nullopt;
}

}  // namespace

bool maps(Bytes file, int index, char32_t c) {
  auto face = face_offset(file, index);
  if (!face) return false;
  auto cmap = table(file, *face, tag("cmap"));
  if (!cmap || cmap->size() < 4) return false;
  // A zero from format 12 does not settle the matter; format 4 is still asked.
  if (auto s = unicode_subtable(*cmap, 12); s && lookup_format12(*s, c) != 0) return true;
  if (auto s = unicode_subtable(*cmap, 4); s && lookup_format4(*s, c) != 0) return true;
  return false;
}

std::optional<FaceNames> names(Bytes file, int index) {
  auto face = face_offset(file, index);
  if (!face) return std::nullopt;
  auto name = table(file, *face, tag("name"));
  if (!name) return std::nullopt;
  auto count = u16(*name, 2), strings = u16(*name, 4);
  if (!count || !strings) return std::nullopt;
  // Windows English names win over other Windows names, which win over the
  // Macintosh Roman ones.
  std::optional<std::string> found[2];
  int rank[2] = {-1, -1};
  for (std::uint32_t i = 0; i < *count; ++i) {
    std::size_t rec = 6 + 12 * static_cast<std::size_t>(i);
    auto platform = u16(*name, rec), encoding = u16(*name, rec + 2), language = u16(*name, rec + 4);
    auto id = u16(*name, rec + 6), length = u16(*name, rec + 8), offset = u16(*name, rec + 10);
    // A record cut short ends the loop but keeps the names found so far, while a string outside
    // the table costs only its own record.
    if (!platform || !encoding || !language || !id || !length || !offset) break;
    if (*id != 1 && *id != 2) continue;
    std::size_t at = std::size_t{*strings} + *offset;
    if (at > name->size() || name->size() - at < *length) continue;
    Bytes text = name->subspan(at, *length);
    int r = -1;
    std::string value;
    if (*platform == 3 && (*encoding == 1 || *encoding == 10)) {
      r = *language == 0x409 ? 3 : 2;
      value = quarn_platform::utf16::bytes_to_utf8(text, quarn_platform::utf16::Order::Big);
    } else if (*platform == 0) {
      r = 2;
      value = quarn_platform::utf16::bytes_to_utf8(text, quarn_platform::utf16::Order::Big);
    } else if (*platform == 1 && *encoding == 0) {
      r = 1;
      value = quarn_platform::utf8::lossy(
          std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    }
    if (r < 0 || value.empty()) continue;
    int slot = *id == 1 ? 0 : 1;
    // The strict comparison keeps the first of equal rank. A French Windows name (2) gives way to
    // the English one (3), and a later Macintosh name (1) changes nothing.
    if (r > rank[slot]) {
      rank[slot] = r;
      found[slot] = std::move(value);
    }
  }
  if (!found[0] || !found[1]) return std::nullopt;
  return FaceNames{std::move(*found[0]), std::move(*found[1])};
}

}  // namespace quarn_desktop::fonts::sfnt_probe
