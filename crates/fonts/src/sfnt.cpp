/*
 * Reads tables, character maps and names straight from the bytes of a single sfnt font.
 * Font::parse keeps a view of the bytes and the table directory; the other readers fetch a table
 * by tag and decode fields at fixed offsets. Reads through u16 and u32 give 0 past the end, so
 * many short tables simply come out as no glyph or no entry. Character lookup takes two steps:
 * unicode_cmap picks a subtable, then lookup or for_each_mapping decodes it, and the choice must
 * come from the same font. FreeType is used only to test whether a font opens and to word its
 * errors.
 */
#include "sfnt.hpp"

#include <algorithm>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fmt/format.h>

#include "quarn_fonts/pdf.hpp"
#include "quarn_platform/utf16.hpp"

namespace quarn_fonts::sfnt {

bool is_single_font(Bytes bytes) {
  // The header ahead of the table records is 12 bytes long.
  if (bytes.size() < 12) return false;
  const auto v = u32(bytes, 0);
  return v == 0x00010000u || v == tag("true") || v == tag("OTTO");
}

std::optional<Font> Font::parse(Bytes bytes) {
  if (!is_single_font(bytes)) return std::nullopt;
  Font f;
  f.bytes_ = bytes;
  const std::size_t count = u16(bytes, 4);
  // The directory is taken whole or not at all: 10 tables need 12 + 160 = 172 bytes. The font is
  // still returned when they do not fit, so callers must expect each table to be absent.
  if (12 + count * 16 <= bytes.size()) {
    f.records_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = 12 + i * 16;
      f.records_.push_back({u32(bytes, at), u32(bytes, at + 4), u32(bytes, at + 8), u32(bytes, at + 12)});
    }
  }
  return f;
}

const TableRecord* Font::record(std::uint32_t t) const {
  const TableRecord* found = nullptr;
  for (const auto& r : records_) {
    if (r.tag == t) found = &r;
  }
  return found;
}

std::optional<Bytes> Font::table(std::uint32_t t) const {
  const auto* r = record(t);
  if (!r) return std::nullopt;
  // The sum is made in 64 bits because in 32 bits it could wrap: offset 0xFFFFFFF0 with length
  // 0x20 would come to 0x10 and pass the check.
  if (std::uint64_t{r->offset} + r->length > bytes_.size()) return std::nullopt;
  return bytes_.subspan(r->offset, r->length);
}

std::size_t Font::table_length(std::uint32_t t) const {
  auto b = table(t);
  return b ? b->size() : 0;
}

std::uint16_t Font::units_per_em() const {
  auto head = table(tag("head"));
  // 0 stands for an unknown size, so callers must test for it before dividing.
  return head && head->size() >= 54 ? u16(*head, 18) : 0;
}

std::uint32_t Font::glyph_count() const {
  auto maxp = table(tag("maxp"));
  return maxp && maxp->size() >= 6 ? u16(*maxp, 4) : 0;
}

std::optional<std::uint16_t> Font::advance(std::uint32_t glyph) const {
  auto hhea = table(tag("hhea"));
  auto hmtx = table(tag("hmtx"));
  if (!hhea || hhea->size() < 36 || !hmtx) return std::nullopt;
  const std::uint32_t metrics = u16(*hhea, 34);
  if (metrics == 0) return std::nullopt;
  // When maxp is absent or short the count is 0, and this range check is skipped rather than
  // refusing every glyph.
  if (glyph >= glyph_count() && glyph_count() != 0) return std::nullopt;
  // Only the first glyphs have an advance of their own, and later ones share the last entry. With
  // 3 metrics, glyph 10 uses index 2 and reads bytes 8 and 9. The check for 0 above keeps metrics
  // - 1 from wrapping.
  const std::uint32_t index = std::min(glyph, metrics - 1);
  if (std::size_t{index} * 4 + 2 > hmtx->size()) return std::nullopt;
  return u16(*hmtx, std::size_t{index} * 4);
}

std::optional<CmapChoice> Font::unicode_cmap(bool allow_symbol) const {
  auto cmap = table(tag("cmap"));
  if (!cmap || cmap->size() < 4) return std::nullopt;
  const std::size_t count = u16(*cmap, 2);
  std::optional<CmapChoice> best;
  int best_rank = 0;
  for (std::size_t i = 0; i < count && 4 + i * 8 + 8 <= cmap->size(); ++i) {
    const std::size_t at = 4 + i * 8;
    const auto platform = u16(*cmap, at);
    const auto encoding = u16(*cmap, at + 2);
    const std::size_t offset = u32(*cmap, at + 4);
    // Only the format field has to fit here; the decoders do the other bounds checks.
    if (offset + 2 > cmap->size()) continue;
    const auto format = u16(*cmap, offset);
    // Keeps to the formats lookup can decode. It also shuts out format 14, the variation
    // sequences, which would otherwise count as a platform 0 map below.
    if (format != 0 && format != 4 && format != 6 && format != 12 && format != 13) continue;
    const bool full = (platform == 3 && encoding == 10) || (platform == 0 && (encoding == 4 || encoding == 6));
    const bool bmp = (platform == 3 && encoding == 1) || (platform == 0 && !full);
    const bool symbol = platform == 3 && encoding == 0;
    int rank = 0;
    // Ranks run from full Unicode in format 12 or 13, through BMP maps, then full encodings in
    // other formats, down to symbol maps. A font with a (3, 1) format 4 subtable and a (3, 10)
    // format 12 one ends with the latter, 4 against 3.
    if (full && (format == 12 || format == 13)) rank = 4;
    else if (bmp) rank = 3;
    else if (full) rank = 2;
    else if (symbol && allow_symbol) rank = 1;
    // The strict comparison keeps the earlier subtable on equal rank, and one of rank 0 is never
    // chosen.
    if (rank > best_rank) {
      best_rank = rank;
      best = CmapChoice{offset, platform, encoding, format, symbol};
    }
  }
  return best;
}

std::uint32_t Font::lookup(const CmapChoice& c, std::uint32_t code) const {
  auto cmap = table(tag("cmap"));
  if (!cmap) return 0;
  // subspan requires an offset within the table; unicode_cmap and lookup_any check this before
  // they build a choice.
  const Bytes t = cmap->subspan(c.offset);
  switch (c.format) {
    case 0:
      return code < 256 && 6 + code < t.size() ? t[6 + code] : 0;
    case 6: {
      const std::uint32_t first = u16(t, 6), n = u16(t, 8);
      // Testing code < first before the subtraction keeps the unsigned difference from wrapping.
      if (code < first || code - first >= n) return 0;
      return u16(t, 10 + 2 * std::size_t{code - first});
    }
    case 4: {
      if (code > 0xFFFF) return 0;
      // The field holds twice the segment count, which is also the byte length of each of the four
      // parallel arrays. End codes start at 14, start codes at 16 + seg2 after two bytes of
      // padding, then come the deltas and the range offsets.
      const std::size_t seg2 = u16(t, 6);
      const std::size_t segs = seg2 / 2;
      if (16 + 4 * seg2 > t.size()) return 0;
      // Segments are sorted by end code.
      std::size_t lo = 0, hi = segs;
      while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        // Finds the first segment whose end code is not below the code. The code may still lie in
        // the gap before that segment, which the check against start catches.
        if (u16(t, 14 + 2 * mid) < code) lo = mid + 1;
        else hi = mid;
      }
      if (lo >= segs) return 0;
      const std::uint32_t start = u16(t, 16 + seg2 + 2 * lo);
      if (code < start) return 0;
      const std::uint16_t delta = u16(t, 16 + 2 * seg2 + 2 * lo);
      const std::size_t ro_at = 16 + 3 * seg2 + 2 * lo;
      const std::uint16_t ro = u16(t, ro_at);
      // The delta works modulo 65536, so it can count down: code 0x41 with delta 0xFFE3 gives
      // 0x24.
      if (ro == 0) return (code + delta) & 0xFFFF;
      // The range offset counts from its own position in the table. With ro_at 40, ro 8 and a code
      // 3 past the start, the glyph is read at 40 + 8 + 6 = 54.
      const std::size_t g_at = ro_at + ro + 2 * std::size_t{code - start};
      if (g_at + 2 > t.size()) return 0;
      const std::uint16_t g = u16(t, g_at);
      // A stored 0 means no glyph, so the delta must not be added to it.
      return g == 0 ? 0 : (g + delta) & 0xFFFF;
    }
    case 12:
    case 13: {
      const std::size_t n = u32(t, 12);
      // Groups take 12 bytes each after a 16-byte header, so 40 bytes hold at most 2. The min
      // keeps the subtraction from wrapping on a shorter table.
      if (n > (t.size() - std::min<std::size_t>(t.size(), 16)) / 12) return 0;
      std::size_t lo = 0, hi = n;
      while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (u32(t, 16 + 12 * mid + 4) < code) lo = mid + 1;
        else hi = mid;
      }
      if (lo >= n) return 0;
      const std::size_t at = 16 + 12 * lo;
      const std::uint32_t start = u32(t, at), g = u32(t, at + 8);
      if (code < start) return 0;
      // Format 12 numbers glyphs in step with the codes: a group from 0x1F600 with glyph 500 gives
      // 502 for 0x1F602. Format 13 gives the whole group one glyph.
      return c.format == 12 ? g + (code - start) : g;
    }
    default:
      return 0;
  }
}

std::uint32_t Font::glyph_for_char(const CmapChoice& c, char32_t ch) const {
  auto g = lookup(c, ch);
  // Symbol fonts often keep their characters at 0xF000 and up, so 0x41 is tried again as 0xF041.
  if (g == 0 && ch < 256 && c.symbol) g = lookup(c, 0xF000 + ch);
  return g;
}

void Font::for_each_mapping(const CmapChoice& c,
                            const std::function<bool(std::uint32_t, std::uint32_t)>& visit) const {
  auto cmap = table(tag("cmap"));
  if (!cmap) return;
  const Bytes t = cmap->subspan(c.offset);
  switch (c.format) {
    case 0:
      for (std::uint32_t code = 0; code < 256 && 6 + code < t.size(); ++code) {
        if (t[6 + code] != 0 && !visit(code, t[6 + code])) return;
      }
      return;
    case 6: {
      const std::uint32_t first = u16(t, 6), n = u16(t, 8);
      for (std::uint32_t i = 0; i < n && 10 + 2 * std::size_t{i} + 2 <= t.size(); ++i) {
        auto g = u16(t, 10 + 2 * std::size_t{i});
        if (g != 0 && !visit(first + i, g)) return;
      }
      return;
    }
    case 4: {
      const std::size_t seg2 = u16(t, 6);
      if (16 + 4 * seg2 > t.size()) return;
      std::uint32_t next = 0;  // codes must rise; overlapping segments are ignored
      for (std::size_t s = 0; s < seg2 / 2; ++s) {
        const std::uint32_t end = u16(t, 14 + 2 * s), start = u16(t, 16 + seg2 + 2 * s);
        for (std::uint32_t code = std::max(start, next); code <= end; ++code) {
          // Going through lookup gives the visitor the same glyph that a direct lookup of the code
          // would.
          auto g = lookup(c, code);
          if (g != 0 && !visit(code, g)) return;
        }
        // With segments 10 to 20 and 15 to 25, the second walk starts at 21. The max keeps a later
        // segment with a lower end from moving next back.
        next = std::max(next, end + 1);
      }
      return;
    }
    case 12:
    case 13: {
      const std::size_t n = u32(t, 12);
      if (n > (t.size() - std::min<std::size_t>(t.size(), 16)) / 12) return;
      // 64 bits are needed because a group may end at 0xFFFFFFFF: in 32 bits, end + 1 would wrap
      // to 0 and the inner loop would never finish.
      std::uint64_t next = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = 16 + 12 * i;
        const std::uint64_t start = u32(t, at), end = u32(t, at + 4), g = u32(t, at + 8);
        // A many-to-one group onto the missing glyph maps nothing; walking
        // it would take up to 2^32 steps.
        if (c.format == 13 && g == 0) continue;
        for (std::uint64_t code = std::max(start, next); code <= end; ++code) {
          // Counted from the group's own start, not from where the walk began, so a group whose
          // first codes were skipped still gives the right glyphs.
          const std::uint64_t glyph = c.format == 12 ? g + (code - start) : g;
          if (glyph != 0 && !visit(static_cast<std::uint32_t>(code), static_cast<std::uint32_t>(glyph))) return;
        }
        next = std::max(next, end + 1);
      }
      return;
    }
    default:
      return;
  }
}

std::uint32_t Font::lookup_any(std::uint32_t code) const {
  auto cmap = table(tag("cmap"));
  if (!cmap || cmap->size() < 4) return 0;
  const std::size_t count = u16(*cmap, 2);
  for (std::size_t i = 0; i < count && 4 + i * 8 + 8 <= cmap->size(); ++i) {
    const std::size_t at = 4 + i * 8;
    const std::size_t offset = u32(*cmap, at + 4);
    if (offset + 2 > cmap->size()) continue;
    CmapChoice c{offset, u16(*cmap, at), u16(*cmap, at + 2), u16(*cmap, offset),
                 u16(*cmap, at) == 3 && u16(*cmap, at + 2) == 0};
    // Takes the first subtable that answers, whatever its platform, and does not retry in the
    // symbol area. Formats that lookup cannot decode give 0, and the search goes on.
    if (auto g = lookup(c, code)) return g;
  }
  return 0;
}

// ---- Names ----

const char32_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

namespace {

// Pairs a language identifier with the tag that language_tag returns. Two identifiers may share a
// tag, as 0x040A and 0x0C0A do with es-ES.
struct Lcid {
  std::uint16_t id;
  const char* tag;
};
// The Windows language identifiers fonts commonly carry.
constexpr Lcid kLcids[] = {
    {0x0401, "ar-SA"}, {0x0402, "bg-BG"}, {0x0403, "ca-ES"}, {0x0404, "zh-TW"}, {0x0405, "cs-CZ"},
    {0x0406, "da-DK"}, {0x0407, "de-DE"}, {0x0408, "el-GR"}, {0x0409, "en-US"}, {0x040A, "es-ES"},
    {0x040B, "fi-FI"}, {0x040C, "fr-FR"}, {0x040D, "he-IL"}, {0x040E, "hu-HU"}, {0x0410, "it-IT"},
    {0x0411, "ja-JP"}, {0x0412, "ko-KR"}, {0x0413, "nl-NL"}, {0x0414, "nb-NO"}, {0x0415, "pl-PL"},
    {0x0416, "pt-BR"}, {0x0419, "ru-RU"}, {0x041D, "sv-SE"}, {0x041E, "th-TH"}, {0x041F, "tr-TR"},
    {0x0804, "zh-CN"}, {0x0809, "en-GB"}, {0x0C09, "en-AU"}, {0x1009, "en-CA"}, {0x0807, "de-CH"},
    {0x0C07, "de-AT"}, {0x080C, "fr-BE"}, {0x0C0C, "fr-CA"}, {0x0816, "pt-PT"}, {0x0C0A, "es-ES"},
};
// Indexed by the Macintosh language code, so the order matters: 0 is "en" and 2 is "de".
constexpr const char* kMacLanguages[] = {"en", "fr", "de", "it", "nl", "sv", "es", "da",
                                         "pt", "nb", "he", "ja", "ar", "fi", "el", "is"};

bool utf16_platform(const NameRecord& r) {
  // These platform and encoding pairs store text as big-endian UTF-16, which record_text relies
  // on.
  return r.platform == 0 || (r.platform == 3 && (r.encoding == 0 || r.encoding == 1 || r.encoding == 10));
}

std::optional<Bytes> record_bytes(Bytes table, const NameRecord& r) {
  const std::size_t storage = u16(table, 4);
  // Record offsets count from the string storage area, whose own position is at byte 4 of the
  // table.
  const std::size_t at = storage + r.offset;
  if (at + r.length > table.size()) return std::nullopt;
  return table.subspan(at, r.length);
}

}  // namespace

std::vector<NameRecord> name_records(Bytes t) {
  std::vector<NameRecord> out;
  if (t.size() <= 5) return out;
  const std::size_t count = u16(t, 2);
  // The header takes 6 bytes and each record 12, so 3 records need 42 bytes. A list that does not
  // fit gives no records at all.
  if (count * 12 + 6 > t.size()) return out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + 12 * i;
    out.push_back({u16(t, at), u16(t, at + 2), u16(t, at + 4), u16(t, at + 6), u16(t, at + 8), u16(t, at + 10)});
  }
  return out;
}

std::optional<std::string> language_tag(Bytes t, const NameRecord& r) {
  if (r.language >= 0x8000 && (r.platform == 0 || r.platform == 3)) {
    // Format 1 tables give their own tags after the records.
    if (u16(t, 0) != 1) return std::nullopt;
    const std::size_t count = u16(t, 2);
    const std::size_t tags_at = 6 + 12 * count;
    const std::size_t n = u16(t, tags_at);
    // Values from 0x8000 up are indexes into the table's own tags: 0x8001 is the second one.
    const std::size_t index = r.language - 0x8000u;
    if (index >= n) return std::nullopt;
    // A tag entry has just a length and an offset. Platform 0 in this made-up record has
    // record_text read it as big-endian UTF-16.
    NameRecord tag_record{0, 0, 0, 0, u16(t, tags_at + 2 + 4 * index), u16(t, tags_at + 4 + 4 * index)};
    return record_text(t, tag_record);
  }
  if (r.platform == 3) {
    for (const auto& l : kLcids) {
      if (l.id == r.language) return std::string(l.tag);
    }
    return std::nullopt;
  }
  if (r.platform == 1 && r.language < std::size(kMacLanguages)) return std::string(kMacLanguages[r.language]);
  return std::nullopt;
}

std::optional<std::string> record_text(Bytes t, const NameRecord& r) {
  auto bytes = record_bytes(t, r);
  if (!bytes) return std::nullopt;
  if (utf16_platform(r)) {
    return quarn_platform::utf16::bytes_to_utf8(*bytes, quarn_platform::utf16::Order::Big);
  }
  if (r.platform == 1 && r.encoding == 0) {
    std::string out;
    // Bytes below 0x80 are ASCII; the others index the table from 0, so 0x80 gives U+00C4.
    for (auto b : *bytes) pdf::append_utf8(out, b < 0x80 ? char32_t(b) : kMacRomanHigh[b - 0x80]);
    return out;
  }
  return std::nullopt;
}

std::optional<std::string> name_of(Bytes font_bytes, std::uint16_t id) {
  auto font = Font::parse(font_bytes);
  if (!font) return std::nullopt;
  auto t = font->table(tag("name"));
  if (!t) return std::nullopt;
  auto records = name_records(*t);
  std::optional<std::string> text;
  bool found = false;
  for (const auto& r : records) {
    if (r.name_id != id) continue;
    auto lang = language_tag(*t, r);
    if (!lang) continue;
    // The match is exact, so a Windows "en-US" record does not count. Macintosh language 0 gives
    // "en", as can a tag held in the table itself.
    if (*lang == "en") {
      text = record_text(*t, r);
      // Set even when the text cannot be read, so an unreadable "en" record ends the search
      // without a name.
      found = true;
      break;
    }
  }
  if (!found) {
    for (const auto& r : records) {
      if (r.name_id != id) continue;
      text = record_text(*t, r);
      break;
    }
  }
  // The limit counts UTF-8 bytes after conversion, not characters or stored bytes.
  if (!text || text->empty() || text->size() > 128) return std::nullopt;
  return text;
}

// ---- FreeType ----

std::string freetype_error_text(int error) {
#undef FTERRORS_H_
// FreeType's error header lists its codes through these macros. With its include guard undefined
// above, including it again expands the list into the rows of kErrors.
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
  static const struct {
    int code;
    const char* message;
  } kErrors[] =
#include FT_ERRORS_H
  for (const auto& e : kErrors) {
    // The closing row has code 0 and no message, so the pointer is tested before it could become a
    // string.
    if (e.message && e.code == error) return e.message;
  }
  return fmt::format("font reader error {}", error);
}

std::expected<void, std::string> open_check(Bytes bytes) {
  FT_Library lib = nullptr;
  if (auto err = FT_Init_FreeType(&lib)) return std::unexpected(freetype_error_text(err));
  FT_Face face = nullptr;
  auto err = FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face);
  // The face goes before its library, and both are released before the result is looked at, so
  // neither outcome leaks them.
  if (face) FT_Done_Face(face);
  FT_Done_FreeType(lib);
  if (err) return std::unexpected(freetype_error_text(err));
  return {};
}

}  // namespace quarn_fonts::sfnt
