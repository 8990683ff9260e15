/*
 * Builds small PDF fonts and runs the fallback helpers that let replacement text stay in the font
 * it was drawn with. Four tests share one lazily built document and check which characters a font
 * can encode, how wide a string is and which operators show it. Where a font has no space, the
 * space becomes a TJ shift, and the width and show tests expect the same size for it. The others
 * use a separate document for embedded font programs, or compare font names and paint states
 * without one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_content/ops.hpp"
#include "quarn_edit/text/fallback.hpp"
#include "quarn_edit/text/source_font.hpp"
#include "quarn_fonts/weft.hpp"
#include "quarn_testkit/document.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_edit::text;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_fonts::pdf::Metrics;
using quarn_testkit::r;

namespace {

// Type 3 font that names only the listed glyphs from `first`; its widths are
// in thousandths of an em.
std::string type3(std::string_view base, int first, std::string_view glyphs, std::string_view widths) {
  // The gaps between widths give the number of codes after the first: "500 600" has one gap, so
  // the codes run from 97 to 98. Separate widths by exactly one space, as an extra one would raise
  // LastChar past the widths listed.
  const int last = first + static_cast<int>(std::count(widths.begin(), widths.end(), ' '));
  return "<< /Type /Font /Subtype /Type3 /BaseFont /" + std::string(base) +
         " /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar " + std::to_string(first) +
         " /LastChar " + std::to_string(last) + " /Widths [" + std::string(widths) +
         "] /Encoding << /Type /Encoding /Differences [" + std::to_string(first) + " " + std::string(glyphs) +
         "] >> /CharProcs << >> /Resources << >> >>";
}

std::string repeat(std::string_view text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// Members initialise in declaration order and later ones quote the object numbers of earlier ones,
// so to_unicode must stand before composite, and omega and program before the fonts that refer to
// them. The document comes last because it is opened from everything added before it.
struct Fixture {
  quarn_testkit::PdfBuilder b;
  // No space: a 0.5 em, b 0.6 em.
  std::uint32_t no_space = b.add(type3("ABCDEF+Foo", 97, "/a /b", "500 600"));
  std::uint32_t tagged_space = b.add(type3("XYZXYZ+Foo", 32, "/space", "250"));
  std::uint32_t plain_space = b.add(type3("Foo", 32, "/space", "400"));
  std::uint32_t other_space = b.add(type3("Bar", 32, "/space", "100"));
  std::uint32_t helvetica = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  std::uint32_t to_unicode = b.add_stream(
      "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> <FFFF> "
          "endcodespacerange 2 beginbfchar <0020> <0020> <0041> <0041> endbfchar endcmap end end");
  std::uint32_t composite = b.add(
      "<< /Type /Font /Subtype /Type0 /BaseFont /Comp /Encoding /Identity-H /ToUnicode " + r(to_unicode) +
      " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Comp /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 >>] >>");
  // Claims an Omega at 200; only an embedded font really has it.
  std::uint32_t omega = b.add_stream(
      "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> "
          "endcodespacerange 2 beginbfchar <41> <0041> <C8> <03A9> endbfchar endcmap end end");
  // Codes 65 to 200 inclusive need 200 - 65 + 1 = 136 widths. WinAnsi gives code 200 to an
  // accented E, so the Omega comes from the ToUnicode map alone.
  std::string claims = " /FirstChar 65 /LastChar 200 /Widths [" + repeat("500 ", 136) +
                       "] /Encoding /WinAnsiEncoding /ToUnicode " + r(omega);
  // Not readable as a font, so the embedded case rests on a font file being present, not on its
  // contents.
  std::uint32_t program = b.add_stream("", "not a font program");
  std::uint32_t substituted = b.add("<< /Type /Font /Subtype /TrueType /BaseFont /Subst" + claims + " >>");
  std::uint32_t embedded = b.add(
      "<< /Type /Font /Subtype /TrueType /BaseFont /Emb" + claims +
      " /FontDescriptor << /Type /FontDescriptor /FontName /Emb /Flags 32 /FontFile2 " + r(program) + " >> >>");
  quarn_cos::document::Document doc = [this] {
    b.add_page("");
    return quarn_testkit::open_document(b);
  }();

  // The number must belong to one of the font dictionaries above, since the lookup and the
  // dictionary are dereferenced without a test.
  Metrics metrics(std::uint32_t num) const {
    auto held = doc.get(num, 0);
    return Metrics::from_dict(doc, *held->as_dict());
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

std::string ops_text(const std::vector<quarn_content::Op>& ops) {
  auto bytes = quarn_content::serialize_ops(ops);
  return std::string(bytes.begin(), bytes.end());
}

Dict fonts_of(std::initializer_list<std::pair<const char*, std::uint32_t>> entries) {
  Dict fonts;
  for (const auto& [name, num] : entries) fonts.set(name, Object(ObjRef{num, 0}));
  return fonts;
}

}  // namespace

// A TJ number is the space advance in thousandths of the font size, negative to move right. With
// spacings 1 and 2 at size 10, a space covers 0.3 * 10 + 1 + 2 = 6 points, hence -600. Two spaces
// give two shifts, and a third of an em is written to four decimals. Helvetica has its own space,
// so its text stays one string.
TEST(SourceFont, ShowSplitsAtSpacesTheFontCannotEncode) {
  auto& f = fixture();
  const auto no_space = f.metrics(f.no_space);
  const auto helvetica = f.metrics(f.helvetica);
  struct Case {
    const Metrics* metrics;
    std::string text;
    double size, space, char_spacing, word_spacing;
    std::string expected;  // operators, or the error message
  } cases[] = {
      {&no_space, "ab", 10, 0.3, 0, 0, "(ab) Tj\n"},
      {&no_space, "a  b", 10, 0.3, 0, 0, "(a) Tj\n[-300] TJ\n[-300] TJ\n(b) Tj\n"},
      {&no_space, " a", 10, 0.3, 0, 0, "[-300] TJ\n(a) Tj\n"},
      {&no_space, "a ", 10, 0.3, 0, 0, "(a) Tj\n[-300] TJ\n"},
      {&no_space, "a b", 10, 0.3, 1, 2, "(a) Tj\n[-600] TJ\n(b) Tj\n"},
      {&no_space, "a b", 10, 0.33333333, 0, 0, "(a) Tj\n[-333.3333] TJ\n(b) Tj\n"},
      {&helvetica, "a b", 10, 0.3, 0, 0, "(a b) Tj\n"},
      {&no_space, "a b", 0, 0.3, 0, 0, "the source font's space advance is invalid"},
      {&no_space, "a c", 10, 0.3, 0, 0, "the source font cannot show the replacement text"},
  };
  for (const auto& c : cases) {
    auto ops = fallback::source_show(*c.metrics, c.text, c.size, c.space, c.char_spacing, c.word_spacing);
    EXPECT_EQ(ops ? ops_text(*ops) : ops.error().message(), c.expected) << c.text;
  }
}

// For "a  b" the letters take 5 + 1 and 6 + 1 points and the two spaces 3 + 1 + 2 each, 25 in
// total. A letter the font lacks adds nothing here, whereas source_show refuses the same string.
TEST(SourceFont, WidthCountsSpacesAsTheShowDoes) {
  auto& f = fixture();
  const auto no_space = f.metrics(f.no_space);
  const auto helvetica = f.metrics(f.helvetica);
  const auto composite = f.metrics(f.composite);
  struct Case {
    const Metrics* metrics;
    std::string text;
    double size, char_spacing, word_spacing, expected;
  } cases[] = {
      // a 0.556, space 0.278, b 0.556 at 10 points, spacing 1, word spacing 2.
      {&helvetica, "a b", 10, 1, 2, 5.56 + 1 + 2.78 + 1 + 2 + 5.56 + 1},
      // Each space is 0.3 em at 10 points plus both spacings; c adds nothing.
      {&no_space, "a  b", 10, 1, 2, 6 + 7 + 2 * (3 + 1 + 2)},
      {&no_space, "a c", 10, 0, 0, 5 + 3},
      // The two-byte code 32 of a composite font gets no word spacing.
      {&composite, "A A", 10, 0, 5, 30},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(fallback::source_width(*c.metrics, c.text, c.size, 0.3, c.char_spacing, c.word_spacing), c.expected,
                1e-9)
        << c.text;
}

// The font's own space comes first, then the first entry of the same name, tags aside, that has a
// space, then 0.33 em. F1 has the right name but no space, so the search goes past it; other_space
// is passed over because its name is Bar.
TEST(SourceFont, SpaceFromTheFontOrAFontOfTheSameName) {
  auto& f = fixture();
  const auto no_space = f.metrics(f.no_space);
  struct Case {
    const char* name;
    // Held by value because Fixture::metrics returns a temporary, which a pointer would outlive.
    const Metrics metrics;
    Dict fonts;
    double expected;
  } cases[] = {
      {"own space", f.metrics(f.helvetica), {}, 0.278},
      {"tagged namesake", no_space, fonts_of({{"F1", f.no_space}, {"F2", f.other_space}, {"F3", f.tagged_space}}),
       0.25},
      {"untagged namesake", no_space, fonts_of({{"F1", f.no_space}, {"F2", f.plain_space}}), 0.4},
      {"first namesake wins", no_space, fonts_of({{"F2", f.plain_space}, {"F3", f.tagged_space}}), 0.4},
      {"no namesake", no_space, fonts_of({{"F1", f.no_space}, {"F2", f.other_space}}), 0.33},
      {"no fonts", no_space, {}, 0.33},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(fallback::source_space(f.doc, c.fonts.entries(), c.metrics), c.expected, 1e-9) << c.name;
}

// Spaces pass without a glyph because source_show can move over them. The two Omega fonts share
// map and encoding and differ in the font file, so without one the character must also be in
// WinAnsi.
TEST(SourceFont, EncodesNeedsNoSpaceButASubstituteNeedsWinAnsi) {
  auto& f = fixture();
  struct Case {
    std::uint32_t font;
    std::string text;
    bool expected;
  } cases[] = {
      {f.no_space, "a b", true},   {f.no_space, "  ", true},           {f.no_space, "a c", false},
      {f.embedded, "\u03A9", true}, {f.substituted, "\u03A9", false}, {f.substituted, "A", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fallback::source_encodes(f.metrics(c.font), c.text), c.expected) << c.font << " " << c.text;
}

// "ABCDEf" has a lower-case letter and "Inter+ABCDEF" has its capitals after the plus, so neither
// counts as a subset tag and both give the whole file. The real tag, the junk stream, the font
// without a file, the number and the missing name give nothing.
TEST(SourceFont, ProgramOnlyFromWholeEmbeddedFonts) {
  quarn_testkit::PdfBuilder b;
  const auto& face = quarn_fonts::weft::INTER_REGULAR_FACE;
  // Stored compressed but compared with the face's plain bytes below, so source_program has to
  // return decoded data.
  const auto inter = b.add_flate_stream(
      "", std::string_view(reinterpret_cast<const char*>(face.program.data()), face.program.size()));
  const auto junk = b.add_stream("", "junk");
  auto truetype = [&](std::string_view name, std::uint32_t file) {
    return b.add("<< /Type /Font /Subtype /TrueType /BaseFont /" + std::string(name) +
                 " /FirstChar 32 /LastChar 32 /Widths [250] /FontDescriptor << /Type /FontDescriptor /FontName /" +
                 std::string(name) + " /Flags 32 /FontFile2 " + r(file) + " >> >>");
  };
  Dict fonts = fonts_of({{"Whole", truetype("Inter", inter)},
                         {"Tagged", truetype("ABCDEF+Inter", inter)},
                         {"Lower", truetype("ABCDEf+Inter", inter)},
                         {"Later", truetype("Inter+ABCDEF", inter)},
                         {"Junk", truetype("Inter", junk)},
                         {"Std", b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")}});
  fonts.set("Number", Object(7));
  b.add_page("");
  auto doc = quarn_testkit::open_document(b);
  const std::vector<std::uint8_t> whole(face.program.begin(), face.program.end());
  struct Case {
    const char* resource;
    bool expected;
  } cases[] = {{"Whole", true}, {"Tagged", false}, {"Lower", true},  {"Later", true},
               {"Junk", false}, {"Std", false},    {"Number", false}, {"Missing", false}};
  for (const auto& c : cases) {
    auto program = fallback::source_program(doc, fonts, c.resource);
    EXPECT_EQ(program.has_value(), c.expected) << c.resource;
    if (program) {
      EXPECT_EQ(*program, whole) << c.resource;
    }
  }
}

// Clashing words are settled by precedence: Mono and Consolas beat Sans, and Sans beats Serif.
// Case does not matter, as TIMES-ROMAN shows, and an empty name falls back to Helvetica.
TEST(SourceFont, FamilyAndSubsetTag) {
  using quarn_edit::added::types::Family;
  struct FamilyCase {
    const char* name;
    Family expected;
  } families[] = {
      {"DejaVu Sans Mono", Family::Courier}, {"Consolas Sans", Family::Courier}, {"Liberation Sans", Family::Helvetica},
      {"PT Sans Serif", Family::Helvetica},  {"Noto Serif", Family::Times},      {"ABCDEF+TIMES-ROMAN", Family::Times},
      {"Georgia", Family::Times},            {"Arial", Family::Helvetica},       {"", Family::Helvetica},
  };
  for (const auto& c : families) EXPECT_EQ(fallback::source_family(c.name), c.expected) << c.name;

  // A tag is exactly six capitals and a plus. It stays when the rest would start inside a UTF-8
  // character: 0xA9 is a continuation byte, so that name comes back whole, while 0xC3 0xA9 is a
  // complete character and the tag goes.
  struct TagCase {
    std::string name, expected;
  } tags[] = {
      {"ABCDEF+Arial", "Arial"}, {"ABCDE+Arial", "ABCDE+Arial"}, {"abcdef+Arial", "abcdef+Arial"},
      {"ABCDEF+", ""},           {"ABCDEF+\xC3\xA9", "\xC3\xA9"}, {"ABCDEF+\xA9x", "ABCDEF+\xA9x"},
      {"Arial", "Arial"},
  };
  for (const auto& c : tags) EXPECT_EQ(fallback::strip_subset_tag(c.name), c.expected) << c.name;
}

// An empty name does not match even itself, and "ABCDEF+" is empty once its tag is gone.
TEST(SourceFont, SameBaseFontIgnoresOnlyWholeSubsetTags) {
  EXPECT_FALSE(fallback::same_base_font("", ""));
  EXPECT_FALSE(fallback::same_base_font("ABCDEF+", "ABCDEF+"));
  EXPECT_TRUE(fallback::same_base_font("ABCDEF+Arial", "Arial"));
  EXPECT_TRUE(fallback::same_base_font("ABCDEF+Arial", "QWERTY+Arial"));
  EXPECT_FALSE(fallback::same_base_font("ABCDE+Arial", "Arial"));
}

// Modes 0, 1 and 2 fill, stroke or do both, and differ from one another. Modes 3 and 7 paint
// nothing, so in the pairs listed they go with whatever stands beside them.
TEST(SourceFont, SamePaintComparesRenderModesAndStrokes) {
  auto line = [](std::int64_t mode) {
    interp::TextState s;
    s.render_mode = mode;
    return s;
  };
  auto current = [](std::int64_t mode) {
    interp::Ts s;
    s.render_mode = mode;
    return s;
  };
  struct Case {
    std::int64_t a, b;
    bool same;
  } modes[] = {
      {0, 0, true}, {0, 1, false}, {0, 3, true}, {3, 1, true}, {7, 0, true}, {1, 2, false}, {2, 2, true},
  };
  for (const auto& c : modes) EXPECT_EQ(fallback::same_paint(line(c.a), current(c.b)), c.same) << c.a << " " << c.b;

  using quarn_content::Op;
  const Op red = Op::make("RG", {Object(1), Object(0), Object(0)});
  // Two stroked runs must stroke alike.
  interp::TextState stroked = line(1);
  // This one state changes step by step. A difference in dash or width is matched or reset before
  // the next is tried, so that a mismatch has a single cause.
  interp::Ts next = current(1);
  stroked.dash_phase = 2;
  EXPECT_FALSE(fallback::same_paint(stroked, next));
  next.dash_phase = 2;
  EXPECT_TRUE(fallback::same_paint(stroked, next));
  next.line_width = 0.5;
  EXPECT_FALSE(fallback::same_paint(stroked, next));
  next.line_width.reset();
  next.stroke = {red};
  EXPECT_FALSE(fallback::same_paint(stroked, next));
  // Filled runs with different stroke colours still paint alike.
  interp::Ts filled = current(0);
  filled.stroke = {red};
  EXPECT_TRUE(fallback::same_paint(line(0), filled));
}

}  // namespace QUARN_TEST_FILE
