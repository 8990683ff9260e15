// Giving each character of a mixed-style paragraph its font: on documents
// built in code whose font resources are set directly.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/text/regions/prepare.hpp"
#include "quarn_fonts/script.hpp"
#include "quarn_fonts/weft.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::Stream;
using quarn_edit::text::TextLine;
using quarn_edit::text::blocks::BlockStyle;
using quarn_edit::text::blocks::RangeStyle;
using quarn_fonts::pdf::Metrics;
namespace styled = quarn_edit::text::regions::styled;

Dict type1(std::string_view base, std::string_view encoding = {}) {
  Dict font;
  font.set("Type", Object::name("Font"));
  font.set("Subtype", Object::name("Type1"));
  font.set("BaseFont", Object::name(base));
  if (!encoding.empty()) font.set("Encoding", Object::name(encoding));
  return font;
}

TextLine look(std::string resource, std::string base, bool bold = false, bool italic = false) {
  TextLine line;
  line.font_resource = std::move(resource);
  line.font = std::move(base);
  line.bold = bold;
  line.italic = italic;
  return line;
}

std::vector<std::string> fonts_of(const styled::Prepared& prepared) {
  std::vector<std::string> out;
  for (const auto& c : prepared.chars) out.push_back(c.font);
  return out;
}

std::set<std::string> distinct_fonts(const styled::Prepared& prepared) {
  std::set<std::string> out;
  for (const auto& c : prepared.chars) out.insert(c.font);
  return out;
}

// A page's fonts: F1 is Helvetica in its standard encoding (no "é"), F2
// Helvetica in WinAnsi, T1 Times in WinAnsi.
struct Page {
  Document doc = Document::new_empty();
  Dict fonts;
  styled::FontMetrics metrics;
  std::vector<TextLine> lines;
  BlockStyle style;
  styled::SlotRanges ranges;
  TextLine fallback_look = look("F1", "Helvetica");

  Page() {
    add("F1", type1("Helvetica"));
    add("F2", type1("Helvetica", "WinAnsiEncoding"));
    add("T1", type1("Times-Roman", "WinAnsiEncoding"));
  }

  void add(const std::string& name, Dict font) {
    metrics.insert_or_assign(name, Metrics::from_dict(doc, font));
    fonts.set(name, Object(doc.add(Object(std::move(font)))));
  }

  std::expected<styled::Prepared, quarn_edit::EditError> run(std::string_view text,
                                                             std::vector<styled::Piece> pieces = {},
                                                             std::size_t per_font = 240) {
    if (pieces.empty()) pieces.push_back({0, text.size(), 0});
    styled::CharacterPreparation request{pieces, doc,    fallback_look, lines,   text,
                                         style,  ranges, fonts,         metrics, per_font};
    return request.prepare();
  }
};

TEST(StyledPrepare, LineBreaksKeepTheLookWithoutAFont) {
  Page p;
  p.lines = {look("Zz", "Nothing")};
  auto out = p.run("\r\n\n\r");
  ASSERT_TRUE(out) << out.error().message();
  std::u32string chars;
  for (const auto& c : out->chars) chars += c.ch;
  EXPECT_EQ(chars, U"\r\n\n\n");
  EXPECT_EQ(fonts_of(*out), std::vector<std::string>(4, "Zz"));
  EXPECT_FALSE(out->substitute);
}

TEST(StyledPrepare, PiecesOutsideTheTextContributeNothing) {
  Page p;
  p.lines = {look("F2", "Helvetica")};
  // Reversed, past the end, inside "é", empty; then one good piece in slot 7,
  // past the lines, which takes the default look.
  auto out = p.run("\xC3\xA9z", {{2, 1, 0}, {0, 9, 0}, {0, 1, 0}, {1, 1, 0}, {2, 3, 7}});
  ASSERT_TRUE(out) << out.error().message();
  ASSERT_EQ(out->chars.size(), 1u);
  EXPECT_EQ(out->chars[0], (styled::PreparedChar{7, U'z', "F1"}));
}

TEST(StyledPrepare, IllFormedTextIsRefused) {
  Page p;
  p.lines = {look("F1", "Helvetica")};
  auto out = p.run("a\xFF");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "the replacement text is not valid UTF-8");
}

// The source font shows what it encodes; what it lacks goes to a page font
// of the same face before anything is added to the page.
TEST(StyledPrepare, PageFontsComeFirst) {
  Page p;
  // The subset tag is no part of the face.
  p.lines = {look("F1", "ABCDEF+Helvetica")};
  const Dict before = p.fonts;
  auto out = p.run("a\xC3\xA9");
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(fonts_of(*out), (std::vector<std::string>{"F1", "F2"}));
  EXPECT_FALSE(out->substitute);
  EXPECT_EQ(p.fonts, before);
}

TEST(StyledPrepare, ChosenFontMustShowEveryCharacter) {
  struct Case {
    std::optional<std::string> paragraph;
    std::optional<std::string> range;
    std::string text;
    std::string expected;  // the font, or the error
  } cases[] = {
      {"F2", {}, "\xC3\xA9", "F2"},
      {"F1", "F2", "\xC3\xA9", "F2"},
      {"F1", {}, "a\xC3\xA9", "the selected font resource F1 cannot show U+00E9"},
      {"Nope", {}, "\n\xF0\x9D\x84\x9E", "the selected font resource Nope cannot show U+1D11E"},
  };
  for (const auto& c : cases) {
    Page p;
    p.lines = {look("T1", "Times-Roman")};
    p.style.font_resource = c.paragraph;
    if (c.range) {
      RangeStyle range;
      range.font_resource = c.range;
      p.ranges.emplace(0, range);
    }
    const Dict before = p.fonts;
    auto out = p.run(c.text);
    if (out) {
      EXPECT_EQ(out->chars.back().font, c.expected) << c.text;
    } else {
      EXPECT_EQ(out.error().message(), c.expected);
      EXPECT_EQ(p.fonts, before);
    }
  }
}

TEST(StyledPrepare, StandardFontOfTheLooksFamily) {
  struct Case {
    TextLine line;
    std::string resource;
    std::string base;
  } cases[] = {
      {look("F1", "Times-BoldItalic", true, true), "TQEdTimesBoldItalic", "Times-BoldItalic"},
      {look("F1", "CourierNew", false, true), "TQEdCourierOblique", "Courier-Oblique"},
      {look("F1", "Arial", true, false), "TQEdHelveticaBold", "Helvetica-Bold"},
  };
  for (const auto& c : cases) {
    Page p;
    p.lines = {c.line};
    auto out = p.run("\xC3\xA9");
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(fonts_of(*out), std::vector<std::string>{c.resource});
    EXPECT_EQ(out->substitute, c.base);
    const Object* entry = p.fonts.get(c.resource);
    ASSERT_TRUE(entry && entry->as_dict());
    EXPECT_EQ(*entry->as_dict(), type1(c.base, "WinAnsiEncoding"));
    ASSERT_TRUE(p.metrics.contains(c.resource));
    EXPECT_EQ(p.metrics.at(c.resource).font_name, c.base);
  }
}

// A TrueType font that embeds the whole Inter program under another name,
// with a one-byte encoding that reaches no Greek or Cyrillic letter.
void add_embedded(Page& p, const std::string& name) {
  const auto program = quarn_fonts::weft::INTER_REGULAR_FACE.program;
  Dict file;
  file.set("Length1", Object(static_cast<std::int64_t>(program.size())));
  const auto stream = p.doc.add(Object(Stream::from_raw(std::move(file), {program.begin(), program.end()})));
  Dict descriptor;
  descriptor.set("Type", Object::name("FontDescriptor"));
  descriptor.set("FontName", Object::name("MyFace"));
  descriptor.set("Flags", Object(32));
  descriptor.set("FontFile2", Object(stream));
  Dict font;
  font.set("Type", Object::name("Font"));
  font.set("Subtype", Object::name("TrueType"));
  font.set("BaseFont", Object::name("MyFace"));
  font.set("Encoding", Object::name("WinAnsiEncoding"));
  font.set("FontDescriptor", Object(p.doc.add(Object(std::move(descriptor)))));
  p.add(name, std::move(font));
}

// What the source font's encoding cannot reach is shown by its own whole
// program, embedded again once for all such characters.
TEST(StyledPrepare, SourceProgramEmbeddedOnce) {
  Page p;
  add_embedded(p, "E1");
  p.lines = {look("E1", "MyFace")};
  const std::size_t before = p.fonts.size();
  auto out = p.run("A\xCE\xA9\xD0\x96\xCE\xA9");  // A Ω Ж Ω
  ASSERT_TRUE(out) << out.error().message();
  ASSERT_EQ(out->chars.size(), 4u);
  EXPECT_EQ(out->chars[0].font, "E1");
  const std::string embedded = out->chars[1].font;
  EXPECT_NE(embedded, "E1");
  EXPECT_EQ(out->chars[2].font, embedded);
  EXPECT_EQ(out->chars[3].font, embedded);
  EXPECT_FALSE(out->substitute);
  EXPECT_EQ(p.fonts.size(), before + 1);
  ASSERT_TRUE(p.metrics.contains(embedded));
  EXPECT_TRUE(p.metrics.at(embedded).composite);
}

TEST(StyledPrepare, ResolverEmbedsEachKeyOnce) {
  Page p;
  styled::FontResolver resolver(p.doc, p.fonts, p.metrics);
  const auto program = quarn_fonts::weft::INTER_REGULAR_FACE.program;
  auto first =
      resolver.embed_face("Inter Regular", program, "Inter", "the full source font could not be loaded");
  ASSERT_TRUE(first) << first.error().message();
  const auto objects = p.doc.object_numbers().size();
  auto again =
      resolver.embed_face("Inter Regular", program, "Inter", "the full source font could not be loaded");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(p.doc.object_numbers().size(), objects);
  ASSERT_NE(resolver.cached("Inter Regular"), nullptr);
  EXPECT_TRUE(p.metrics.contains(*first));

  const std::vector<std::uint8_t> junk = {1, 2, 3, 4};
  auto refused = resolver.embed_face("junk", junk, "Junk", "the full source font could not be loaded");
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().message().empty());
  EXPECT_NE(refused.error().message(), "the full source font could not be loaded");
  EXPECT_EQ(resolver.cached("junk"), nullptr);
}

// The number of glyph procedures of a Type 3 font resource.
std::size_t glyph_count(const Page& p, const std::string& resource) {
  const Object* entry = p.fonts.get(resource);
  auto font = entry ? p.doc.dict(*entry) : std::nullopt;
  const Object* procs_entry = font ? font->get("CharProcs") : nullptr;
  auto procs = procs_entry ? p.doc.dict(*procs_entry) : std::nullopt;
  return procs ? procs->size() : 0;
}

// Two looks of one base font and weight share a fallback face; a character
// met twice is drawn once. Another weight has its own face.
TEST(StyledPrepare, Type3FallbackGroups) {
  Page p;
  p.lines = {look("F1", "Helvetica"), look("F1", "Helvetica"), look("F1", "Helvetica", true)};
  // Ж in slot 0, Ж in slot 1, Ж in the bold slot 2.
  auto out = p.run("\xD0\x96\xD0\x96\xD0\x96", {{0, 2, 0}, {2, 4, 1}, {4, 6, 2}});
  ASSERT_TRUE(out) << out.error().message();
  ASSERT_EQ(out->chars.size(), 3u);
  EXPECT_EQ(out->chars[0].font, out->chars[1].font);
  EXPECT_EQ(glyph_count(p, out->chars[0].font), 1u);
  EXPECT_EQ(glyph_count(p, out->chars[2].font), 1u);
  // A Japanese face of the optional font collection that has the letter
  // comes first and, having one weight, serves the bold look too.
  const auto* japanese = quarn_fonts::weft::document_japanese_font();
  if (japanese && quarn_fonts::script::glyph_in_face(japanese->program, U'\u0416')) {
    EXPECT_EQ(out->chars[2].font, out->chars[0].font);
    EXPECT_EQ(out->substitute, japanese->family);
  } else {
    EXPECT_NE(out->chars[2].font, out->chars[0].font);
    EXPECT_EQ(out->substitute, "Inter");
  }
  for (const auto& c : out->chars) {
    EXPECT_TRUE(p.metrics.contains(c.font)) << c.font;
  }
}

std::string cyrillic(std::size_t count) {
  std::u32string chars;
  for (std::size_t i = 0; i < count; ++i) chars += static_cast<char32_t>(0x0410 + i);
  std::string out;
  for (char32_t c : chars) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

TEST(StyledPrepare, GlyphsPerFontIsHeldToOneTo240) {
  struct Case {
    std::size_t per_font;
    std::size_t fonts;
  } cases[] = {{0, 2}, {1, 2}, {2, 1}, {1000, 1}};
  for (const auto& c : cases) {
    Page p;
    p.lines = {look("F1", "Helvetica")};
    auto out = p.run(cyrillic(2), {}, c.per_font);
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(distinct_fonts(*out).size(), c.fonts) << c.per_font;
  }
}

// The limit is 64 fonts' worth of glyphs; reaching it changes nothing,
// since fallback fonts are only written once every character has a glyph.
TEST(StyledPrepare, FallbackGlyphLimit) {
  Page p;
  p.lines = {look("F1", "Helvetica")};
  const auto objects = p.doc.object_numbers();
  const Dict fonts = p.fonts;
  auto refused = p.run(cyrillic(65), {}, 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(
      refused.error().message(),
      "the replacement needs more than 64 fallback glyphs; edit a smaller paragraph or load a complete font");
  EXPECT_EQ(p.doc.object_numbers(), objects);
  EXPECT_EQ(p.fonts, fonts);

  auto fits = p.run(cyrillic(64), {}, 1);
  ASSERT_TRUE(fits) << fits.error().message();
  EXPECT_EQ(distinct_fonts(*fits).size(), 64u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
