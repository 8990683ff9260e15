#pragma once
// Our reader of the sfnt container: the table directory, character maps,
// name records and the header values the font code reads. Every read is
// bounded by the bytes it is given; nothing here allocates per glyph.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn_fonts::sfnt {

using Bytes = std::span<const std::uint8_t>;

inline std::uint16_t u16(Bytes b, std::size_t at) {
  return at + 2 <= b.size() ? static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]) : 0;
}
inline std::int16_t s16(Bytes b, std::size_t at) { return static_cast<std::int16_t>(u16(b, at)); }
inline std::uint32_t u32(Bytes b, std::size_t at) {
  return at + 4 <= b.size() ? (std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
                               std::uint32_t{b[at + 2]} << 8 | b[at + 3])
                            : 0;
}
constexpr std::uint32_t tag(const char (&t)[5]) {
  return std::uint32_t(std::uint8_t(t[0])) << 24 | std::uint32_t(std::uint8_t(t[1])) << 16 |
         std::uint32_t(std::uint8_t(t[2])) << 8 | std::uint8_t(t[3]);
}

// The version tag of a single font: 0x00010000, "true" or "OTTO".
bool is_single_font(Bytes bytes);

struct TableRecord {
  std::uint32_t tag = 0;
  std::uint32_t checksum = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

struct CmapChoice {
  std::size_t offset = 0;  // of the subtable within the cmap table
  std::uint16_t platform = 0;
  std::uint16_t encoding = 0;
  std::uint16_t format = 0;
  bool symbol = false;
};

class Font {
 public:
  // A font for the version tags above; a directory that does not fit in the
  // bytes reads as no tables.
  static std::optional<Font> parse(Bytes bytes);

  Bytes bytes() const { return bytes_; }
  const std::vector<TableRecord>& records() const { return records_; }
  bool has(std::uint32_t tag) const { return record(tag) != nullptr; }
  // The last record with the tag (its data clamped to the bytes), or nothing.
  const TableRecord* record(std::uint32_t tag) const;
  std::optional<Bytes> table(std::uint32_t tag) const;
  std::size_t table_length(std::uint32_t tag) const;

  std::uint16_t units_per_em() const;
  std::uint32_t glyph_count() const;
  // Advance in font units from hmtx, or nothing when the glyph has none.
  std::optional<std::uint16_t> advance(std::uint32_t glyph) const;

  // The preferred Unicode subtable; a symbol subtable only when asked.
  std::optional<CmapChoice> unicode_cmap(bool allow_symbol = true) const;
  // The glyph of a code in one subtable (0 when none).
  std::uint32_t lookup(const CmapChoice& choice, std::uint32_t code) const;
  // With the symbol-area retry for characters below 256.
  std::uint32_t glyph_for_char(const CmapChoice& choice, char32_t ch) const;
  // Every (code, glyph) with a glyph other than 0, in increasing code order;
  // stops when `visit` returns false.
  void for_each_mapping(const CmapChoice& choice,
                        const std::function<bool(std::uint32_t, std::uint32_t)>& visit) const;
  // Any subtable's glyph for a raw code, in table order.
  std::uint32_t lookup_any(std::uint32_t code) const;

 private:
  Bytes bytes_;
  std::vector<TableRecord> records_;
};

// ---- Name records ----

struct NameRecord {
  std::uint16_t platform = 0;
  std::uint16_t encoding = 0;
  std::uint16_t language = 0;
  std::uint16_t name_id = 0;
  std::uint16_t length = 0;
  std::uint16_t offset = 0;
};

std::vector<NameRecord> name_records(Bytes name_table);
// The record's language tag in BCP 47 form, or nothing when it has none.
std::optional<std::string> language_tag(Bytes name_table, const NameRecord& record);
// The record's text, or nothing when its encoding or bounds cannot be read.
std::optional<std::string> record_text(Bytes name_table, const NameRecord& record);
// The name of an ID: the first "en" record, else the first record with the
// ID; 1 to 128 bytes or nothing.
std::optional<std::string> name_of(Bytes font_bytes, std::uint16_t id);

// Mac OS Roman 0x80-0xFF.
extern const char32_t kMacRomanHigh[128];

// ---- The general reader ----

// Opens the bytes with FreeType (face 0); gives its error text on failure.
std::expected<void, std::string> open_check(Bytes bytes);
std::string freetype_error_text(int error);

}  // namespace quarn_fonts::sfnt
