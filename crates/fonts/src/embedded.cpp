/*
 * Finds the TrueType or OpenType program behind a PDF font dictionary and returns it only if it
 * has a usable Unicode character map. The stream is decoded against a budget, parsed and checked;
 * a program that already maps something is returned as it is. Otherwise a new character map is
 * built from the PDF font's own code-to-text table, appended to the program and parsed again. A
 * failure at any stage moves on to the next font file key, and finally to an empty result.
 */
#include "quarn_fonts/pdf/embedded.hpp"

#include <map>

#include "quarn_fonts/pdf/metrics.hpp"
#include "quarn_fonts/pdf/values.hpp"
#include "sfnt.hpp"

namespace quarn_fonts::pdf {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;

constexpr std::uint64_t kProgramLimit = 16777216;
constexpr std::uint64_t kOwnBudget = 33554432;

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 24);
  b[at + 1] = static_cast<std::uint8_t>(v >> 16);
  b[at + 2] = static_cast<std::uint8_t>(v >> 8);
  b[at + 3] = static_cast<std::uint8_t>(v);
}

void push16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

void push32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  push16(b, v >> 16);
  push16(b, v & 0xFFFF);
}

// Sums big-endian 32-bit words modulo 2^32, as sfnt checksums require. A short tail is padded with
// zeros, so the bytes 01 02 03 count as 0x01020300.
std::uint32_t checksum(std::span<const std::uint8_t> b) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < b.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < b.size() ? b[i + k] : 0);
    sum += word;
  }
  return sum;
}

bool maps_something(const sfnt::Font& font) {
  auto cmap = font.unicode_cmap(false);
  if (!cmap) return false;
  bool any = false;
  // Returning false stops the walk, so one mapping is enough to answer.
  font.for_each_mapping(*cmap, [&](std::uint32_t, std::uint32_t) {
    any = true;
    return false;
  });
  return any;
}

// Appends a Unicode character map built from the PDF font's own text of
// each code, for programs that only carry a symbol or legacy map.
std::optional<std::vector<std::uint8_t>> with_unicode_cmap(const Document& doc, const Dict& font_dict,
                                                           std::vector<std::uint8_t> program) {
  // Dereferenced without a test because the caller has already parsed these same bytes.
  const auto font = *sfnt::Font::parse(program);
  auto cmap_table = font.table(sfnt::tag("cmap"));
  if (!cmap_table || cmap_table->size() < 4) return std::nullopt;
  const auto metrics = Metrics::from_dict(doc, font_dict);
  // The loop below tries only the codes 0 to 255, which cannot describe a composite font.
  if (metrics.composite) return std::nullopt;

  std::map<char32_t, std::uint32_t> pairs;
  for (std::uint32_t code = 0; code < 256; ++code) {
    auto text = metrics.unicode.text(code);
    if (!text) continue;
    auto ch = single_char(*text);
    if (!ch) continue;
    // Symbol fonts often place their glyphs at 0xF000 plus the code, so code 0x41 is retried as
    // 0xF041 when the plain lookup gives glyph 0.
    std::uint32_t glyph = font.lookup_any(code);
    if (glyph == 0) glyph = font.lookup_any(code + 0xF000);
    if (glyph == 0) continue;
    pairs.emplace(*ch, glyph);  // the lowest code keeps the character
  }
  if (pairs.empty() || pairs.size() > 65536 || program.size() < 6) return std::nullopt;
  const std::size_t count = sfnt::u16(program, 4);
  // The directory is a 12-byte header and 16 bytes per table, so 10 tables need 172 bytes; this
  // check keeps the record reads and writes below in range.
  if (count < 1 || count > 256 || 12 + 16 * count > program.size()) return std::nullopt;
  std::optional<std::size_t> cmap_record;
  std::optional<std::size_t> head_record;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 12 + 16 * i;
    if (sfnt::u32(program, at) == sfnt::tag("cmap")) cmap_record = at;
    if (sfnt::u32(program, at) == sfnt::tag("head")) head_record = at;
  }
  if (!cmap_record) return std::nullopt;

  // Header with one record (platform 3, encoding 10) whose subtable starts at byte 12, then a
  // format 12 subtable. Two pairs give a subtable length of 16 + 24 = 40 and a table of 52 bytes.
  std::vector<std::uint8_t> table;
  push16(table, 0);
  push16(table, 1);
  push16(table, 3);
  push16(table, 10);
  push32(table, 12);
  push16(table, 12);
  push16(table, 0);
  push32(table, static_cast<std::uint32_t>(16 + 12 * pairs.size()));
  push32(table, 0);
  push32(table, static_cast<std::uint32_t>(pairs.size()));
  // Each character is its own group; the map iterates in ascending order, which format 12 requires
  // of its groups.
  for (auto [ch, glyph] : pairs) {
    push32(table, ch);
    push32(table, ch);
    push32(table, glyph);
  }

  while (program.size() % 4) program.push_back(0);
  if (program.size() >= 0x100000000ull) return std::nullopt;
  // The new table goes at the end and the existing cmap record is redirected to it, so no other
  // table moves and no other offset changes.
  const auto offset = static_cast<std::uint32_t>(program.size());
  put32(program, *cmap_record + 4, checksum(table));
  put32(program, *cmap_record + 8, offset);
  put32(program, *cmap_record + 12, static_cast<std::uint32_t>(table.size()));
  program.insert(program.end(), table.begin(), table.end());

  // The adjustment field lies 8 bytes into head. It must be zero while the whole file is summed,
  // and the sum must come after the cmap edits, or the stored value would not match the final
  // bytes.
  if (head_record) {
    const std::uint64_t field = std::uint64_t{sfnt::u32(program, *head_record + 8)} + 8;
    if (field + 4 <= program.size()) {
      put32(program, field, 0);
      put32(program, field, 0xB1B0AFBAu - checksum(program));
    }
  }
  auto reparsed = sfnt::Font::parse(program);
  if (!reparsed || !maps_something(*reparsed)) return std::nullopt;
  return program;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> embedded_sfnt_within(const Document& doc, const Dict& font,
                                                              quarn_cos::budget::DecodeBudget& budget) {
  // A composite font keeps its descriptor on its descendant, so the first descendant replaces the
  // font for this lookup only; the rebuild below still gets the outer dictionary.
  const Dict* target = &font;
  std::optional<Dict> descendant;
  if (const auto* entry = font.get("DescendantFonts")) {
    auto array = doc.resolve(*entry);
    if (const auto* a = array->as_array(); a && !a->empty()) {
      descendant = dict(doc, &a->front());
      if (descendant) target = &*descendant;
    }
  }
  auto descriptor = dict(doc, target->get("FontDescriptor"));
  if (!descriptor) return std::nullopt;
  for (const char* key : {"FontFile2", "FontFile3"}) {
    const auto* entry = descriptor->get(key);
    if (!entry) continue;
    auto value = doc.resolve(*entry);
    const auto* stream = value->as_stream();
    if (!stream) continue;
    // One program may take at most 16 MiB, whatever the shared budget still holds.
    auto data = budget.charge(*stream, kProgramLimit, &quarn_cos::object::Stream::decoded_within_counted);
    if (!data) continue;
    std::vector<std::uint8_t> program(data->begin(), data->end());
    auto parsed = sfnt::Font::parse(program);
    if (!parsed || parsed->units_per_em() == 0 || !sfnt::open_check(program)) continue;
    if (maps_something(*parsed)) return program;
    if (auto rebuilt = with_unicode_cmap(doc, font, std::move(program))) return rebuilt;
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> embedded_sfnt(const Document& doc, const Dict& font) {
  auto budget = quarn_cos::budget::DecodeBudget::new_(kOwnBudget, 0);
  return embedded_sfnt_within(doc, font, budget);
}

}  // namespace quarn_fonts::pdf
