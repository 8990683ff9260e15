#include <gtest/gtest.h>

#include <memory>

#include "font_builder.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_fonts/pdf/embedded.hpp"
#include "quarn_fonts/script.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace qp = quarn_fonts::pdf;
using fonts_test::build_font;
using fonts_test::FontSpec;
using quarn_cos::document::Document;

namespace {

std::string as_string(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

struct Doc {
  Document doc = Document::new_empty();
  std::uint32_t font = 0;
};

// A font dictionary (body with "DESC" standing for the descriptor's
// reference) over a descriptor with the given program streams.
Doc make(const std::string& font_body, const std::vector<std::pair<std::string, std::string>>& programs,
         const std::string& to_unicode = {}) {
  quarn_testkit::PdfBuilder b;
  b.add_page("BT ET");
  std::string entries;
  for (const auto& [key, data] : programs) {
    const auto num = data == "broken" ? b.add_stream("/Filter /FlateDecode", "not flate") : b.add_stream("", data);
    entries += fmt::format(" /{} {} 0 R", key, num);
  }
  const auto descriptor = b.add("<< /Type /FontDescriptor" + entries + " >>");
  std::string body = font_body;
  body.replace(body.find("DESC"), 4, fmt::format("{} 0 R", descriptor));
  if (!to_unicode.empty()) {
    const auto tu = b.add_stream("", to_unicode);
    body.insert(body.size() - 2, fmt::format(" /ToUnicode {} 0 R ", tu));
  }
  Doc d;
  d.font = b.add(body);
  auto bytes = b.build();
  d.doc = *Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
  return d;
}

std::optional<std::vector<std::uint8_t>> program_of(const Doc& d) {
  return qp::embedded_sfnt(d.doc, *d.doc.dict(*d.doc.get(d.font, 0)));
}

std::uint32_t sum(const std::vector<std::uint8_t>& b) {
  std::uint32_t s = 0;
  for (std::size_t i = 0; i < b.size(); i += 4) {
    std::uint32_t w = 0;
    for (std::size_t k = 0; k < 4; ++k) w = w << 8 | (i + k < b.size() ? b[i + k] : 0);
    s += w;
  }
  return s;
}

const char* kType0 =
    "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
    "/Subtype /CIDFontType2 /FontDescriptor DESC >>] >>";
const char* kSimple = "<< /Type /Font /Subtype /TrueType /BaseFont /X /Encoding /WinAnsiEncoding /FontDescriptor DESC >>";

}  // namespace

TEST(EmbeddedSfnt, UnicodeProgramComesBackUnchanged) {
  const auto program = build_font(FontSpec{});
  auto got = program_of(make(kType0, {{"FontFile2", as_string(program)}}));
  EXPECT_EQ(got, program);
}

TEST(EmbeddedSfnt, SymbolProgramGetsAUnicodeMap) {
  FontSpec symbol;
  symbol.cmap = {{0xF041, 1}, {0xF042, 2}, {0xF061, 1}};
  symbol.cmap_encoding = 0;
  const auto program = build_font(symbol);
  auto got = program_of(make(kSimple, {{"FontFile2", as_string(program)}}));
  ASSERT_TRUE(got.has_value());
  EXPECT_GT(got->size(), program.size());
  EXPECT_EQ(sum(*got), 0xB1B0AFBAu);
  // The cmap record now points at the appended table: from the old length
  // padded to 4, a format 12 map of one group per character (A, B, a), and
  // a checksum of that table.
  auto u32 = [&](std::size_t at) {
    return std::uint32_t{(*got)[at]} << 24 | std::uint32_t{(*got)[at + 1]} << 16 |
           std::uint32_t{(*got)[at + 2]} << 8 | (*got)[at + 3];
  };
  const std::size_t tables = std::size_t{(*got)[4]} << 8 | (*got)[5];
  std::optional<std::size_t> record;
  for (std::size_t i = 0; i < tables; ++i)
    if (u32(12 + 16 * i) == 0x636D6170u) record = 12 + 16 * i;
  ASSERT_TRUE(record.has_value());
  const std::uint32_t offset = u32(*record + 8), length = u32(*record + 12);
  EXPECT_EQ(offset, (program.size() + 3) / 4 * 4);
  EXPECT_EQ(length, 28u + 12u * 3u);
  EXPECT_EQ(offset + length, got->size());
  EXPECT_EQ(u32(*record + 4), sum(std::vector<std::uint8_t>(got->begin() + offset, got->end())));
  EXPECT_EQ(u32(offset + 12) >> 16, 12u);  // subtable format
  // The new map gives A, B and a their glyphs; "a" and "A" share glyph 1.
  EXPECT_DOUBLE_EQ(quarn_fonts::script::glyph_in_face(*got, U'B')->advance, 0.7);
  EXPECT_TRUE(quarn_fonts::script::glyph_in_face(*got, U'a').has_value());
  EXPECT_FALSE(quarn_fonts::script::glyph_in_face(*got, U'C').has_value());

  // A ToUnicode giving two codes the same text keeps the lower code's glyph.
  auto same = program_of(make(kSimple, {{"FontFile2", as_string(program)}},
                              "beginbfchar <41> <0058> <42> <0058> endbfchar"));
  ASSERT_TRUE(same.has_value());
  EXPECT_DOUBLE_EQ(quarn_fonts::script::glyph_in_face(*same, U'X')->advance, 0.6);
}

TEST(EmbeddedSfnt, PassedOver) {
  const auto program = build_font(FontSpec{});
  EXPECT_FALSE(program_of(make(kSimple, {{"FontFile", as_string(program)}})).has_value());
  EXPECT_EQ(program_of(make(kSimple, {{"FontFile2", "broken"}, {"FontFile3", as_string(program)}})), program);

  FontSpec no_cmap;
  no_cmap.with_cmap = false;
  EXPECT_FALSE(program_of(make(kSimple, {{"FontFile2", as_string(build_font(no_cmap))}})).has_value());

  FontSpec crowded;
  crowded.extra_tables = 300;
  crowded.cmap = {{0xF041, 1}};
  crowded.cmap_encoding = 0;
  EXPECT_FALSE(program_of(make(kSimple, {{"FontFile2", as_string(build_font(crowded))}})).has_value());
  crowded.cmap = {{'A', 1}};
  crowded.cmap_encoding = 1;
  EXPECT_TRUE(program_of(make(kSimple, {{"FontFile2", as_string(build_font(crowded))}})).has_value());

  // A composite font whose program has only a symbol map is not rebuilt.
  FontSpec symbol;
  symbol.cmap = {{0xF041, 1}};
  symbol.cmap_encoding = 0;
  EXPECT_FALSE(program_of(make(kType0, {{"FontFile2", as_string(build_font(symbol))}})).has_value());
}

TEST(EmbeddedSfnt, SharedBudget) {
  const auto program = build_font(FontSpec{});
  auto d = make(kType0, {{"FontFile2", as_string(program)}});
  auto budget = quarn_cos::budget::DecodeBudget::new_(program.size() - 1, 0);
  EXPECT_FALSE(qp::embedded_sfnt_within(d.doc, *d.doc.dict(*d.doc.get(d.font, 0)), budget).has_value());
}

}  // namespace QUARN_TEST_FILE
