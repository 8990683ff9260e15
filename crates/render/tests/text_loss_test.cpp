// Text is never lost without a word: the shapes of page that used to give
// less text than they show either read in full now (a font program whose
// own character map names glyphs the PDF font maps to nothing), or carry a
// sentence saying what was left out (glyphs no map names, content the
// interpreter stopped reading), on the page's text as on the rendered page.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "../../fonts/tests/font_builder.hpp"
#include "helpers.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_testkit/hostile.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_render::raster;
using namespace render_test;

namespace {

std::string ref(std::uint32_t num) { return std::to_string(num) + " 0 R"; }

// A TrueType program of four glyphs: 1 'A', 2 'B', 3 space.
std::string program() {
  const auto bytes = fonts_test::build_font(fonts_test::FontSpec{});
  return std::string(bytes.begin(), bytes.end());
}

// Four glyphs without a character map, named as TeX's math extension font
// names two sizes of parentheses: 1 "parenleftbig", 2 "parenrightBigg".
std::string named_program() {
  fonts_test::FontSpec spec;
  spec.with_cmap = false;
  spec.glyph_names = {".notdef", "parenleftbig", "parenrightBigg", "space"};
  const auto bytes = fonts_test::build_font(spec);
  return std::string(bytes.begin(), bytes.end());
}

// Ligatures named by their letters: 1 "f_f_i", 2 "f_l", by a symbol map
// from codes 1 and 2.
std::string ligature_program() {
  fonts_test::FontSpec spec;
  spec.cmap = {{0xF001, 1}, {0xF002, 2}, {0xF020, 3}};
  spec.cmap_encoding = 0;
  spec.glyph_names = {".notdef", "f_f_i", "f_l", "space"};
  const auto bytes = fonts_test::build_font(spec);
  return std::string(bytes.begin(), bytes.end());
}

// Six glyphs: 1 'A', 2 'B', 3 space, 4 'C', 5 none the map reaches; 4 is
// reached from 'C' and from U+00C7 both, and takes the lower.
std::string wider_program() {
  fonts_test::FontSpec spec;
  spec.glyph_count = 6;
  spec.advances = {500, 600, 700, 250, 600, 600};
  spec.cmap = {{'A', 1}, {'B', 2}, {' ', 3}, {'C', 4}, {0xC7, 4}};
  const auto bytes = fonts_test::build_font(spec);
  return std::string(bytes.begin(), bytes.end());
}

std::string descriptor(quarn_testkit::PdfBuilder& b, bool embedded, bool named = false,
                       const std::string& given = {}) {
  std::string entries = "/Type /FontDescriptor /FontName /Test /Flags 4 /FontBBox [0 -200 1000 800] "
                        "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80";
  if (embedded)
    entries += " /FontFile2 " + ref(b.add_stream("", !given.empty() ? given : named ? named_program() : program()));
  return ref(b.add("<< " + entries + " >>"));
}

// Helvetica whose codes 1 to 9 name ligatures, by their letters or by the
// standard names, with `more` after the encoding.
std::string ligature_names(quarn_testkit::PdfBuilder& b, const std::string& more = {}) {
  return ref(b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [1 /f_f_i /ffi "
                   "/fi /f_f_l /f_f /fl /uniFB01 /f_l /uni00660069] >>" + more + " >>"));
}

// "Before" in Helvetica, then `content`, then "After", on one page whose
// fonts are F1 (Helvetica) and F2 (the font the case makes).
std::vector<std::uint8_t> page(const std::function<std::string(quarn_testkit::PdfBuilder&)>& font,
                               const std::string& content) {
  quarn_testkit::PdfBuilder b;
  const auto helvetica = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.add_resources_entry("/Font << /F1 " + ref(helvetica) + (font ? " /F2 " + font(b) : std::string()) + " >>");
  b.add_page("BT /F1 12 Tf 72 700 Td (Before) Tj ET\n" + content + "\nBT /F1 12 Tf 72 600 Td (After) Tj ET");
  return b.build();
}

// A composite font over the program, glyph ids as codes, without ToUnicode.
std::string identity_font(quarn_testkit::PdfBuilder& b, bool embedded, bool named = false) {
  const auto cid = b.add(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Test /CIDSystemInfo << /Registry (Adobe) /Ordering "
      "(Identity) /Supplement 0 >> /FontDescriptor " +
      descriptor(b, embedded, named) + " /CIDToGIDMap /Identity /DW 600 >>");
  return ref(b.add("<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding /Identity-H /DescendantFonts [" +
                   ref(cid) + "] >>"));
}

// A composite font over wider_program, two-byte codes, with `entries` of
// its CID font after the default width and a ToUnicode map of `to_unicode`
// (bfchar lines) when given.
std::string composite_font(quarn_testkit::PdfBuilder& b, bool embedded, const std::string& entries,
                           const std::string& to_unicode, const std::string& encoding = "/Identity-H") {
  const auto cid = b.add(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Test /CIDSystemInfo << /Registry (Adobe) /Ordering "
      "(Identity) /Supplement 0 >> /FontDescriptor " +
      descriptor(b, embedded, false, wider_program()) + " /DW 600" + entries + " >>");
  std::string map;
  if (!to_unicode.empty())
    map = " /ToUnicode " + ref(b.add_stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                                "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
                                                    to_unicode +
                                                    "endcmap CMapName currentdict /CMap defineresource pop end end"));
  return ref(b.add("<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding " + encoding + " /DescendantFonts [" +
                   ref(cid) + "]" + map + " >>"));
}

std::vector<std::uint8_t> composite_page(bool embedded, const std::string& entries, const std::string& to_unicode,
                                         const std::string& codes) {
  return page([&](auto& b) { return composite_font(b, embedded, entries, to_unicode); },
              "BT /F2 12 Tf 72 650 Td <" + codes + "> Tj ET");
}

// A Type 3 font of codes 1 and 2 whose glyph names say nothing of their
// letters: the interpreter reads the codes themselves, control characters.
std::string type3_font(quarn_testkit::PdfBuilder& b) {
  const auto square = b.add_stream("", "500 0 d0 0 0 400 400 re f");
  return ref(b.add("<< /Type /Font /Subtype /Type3 /Name /Shapes /FontBBox [0 0 500 500] "
                   "/FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 1 /LastChar 2 /Widths [500 500] "
                   "/Encoding << /Type /Encoding /Differences [1 /g17 /g18] >> /CharProcs << /g17 " +
                   ref(square) + " /g18 " + ref(square) + " >> /Resources << >> >>"));
}

struct Case {
  const char* name;
  std::function<std::vector<std::uint8_t>()> make;
  const char* text;  // what the page reads, white space taken out
  const char* note;  // its one note, or the start of it; none when it reads in full
};

std::string squeezed(std::string text) {
  std::erase_if(text, [](unsigned char c) { return c == ' ' || c == '\n' || c == '\t'; });
  return text;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      // The text of the composite font is its program's: A, B, space, A.
      {"composite font without ToUnicode",
       [] { return page([](auto& b) { return identity_font(b, true); }, "BT /F2 12 Tf 72 650 Td <0001000200030001> Tj ET"); },
       "BeforeABAAfter", nullptr},
      // A symbolic simple font whose names are no letters: its glyphs by
      // the program's map.
      {"simple font with glyph names that say nothing",
       [] {
         return page(
             [](auto& b) {
               return ref(b.add("<< /Type /Font /Subtype /TrueType /BaseFont /Test /FirstChar 65 /LastChar 66 "
                                "/Widths [500 600] /Encoding << /Differences [65 /g17 /g18] >> /FontDescriptor " +
                                descriptor(b, true) + " >>"));
             },
             "BT /F2 12 Tf 72 650 Td (ABBA) Tj ET");
       },
       "BeforeABBAAfter", nullptr},
      // A simple font's ToUnicode map that leaves codes out leaves them to
      // the glyph names and then the program, as for a font without one:
      // the map names A only, as X.
      {"simple font whose ToUnicode map leaves codes out",
       [] {
         return page(
             [](auto& b) {
               const auto map = b.add_stream("",
                                             "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                             "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                             "1 beginbfchar <41> <0058> endbfchar\n"
                                             "endcmap CMapName currentdict /CMap defineresource pop end end");
               return ref(b.add("<< /Type /Font /Subtype /TrueType /BaseFont /Test /FirstChar 65 /LastChar 66 "
                                "/Widths [500 600] /Encoding << /Differences [65 /g17 /g18] >> /FontDescriptor " +
                                descriptor(b, true) + " /ToUnicode " + ref(map) + " >>"));
             },
             "BT /F2 12 Tf 72 650 Td (ABBA) Tj ET");
       },
       "BeforeXBBXAfter", nullptr},
      // Without the program nothing stands in for them, and the page says so.
      {"simple font the file does not hold, its map leaving codes out",
       [] {
         return page(
             [](auto& b) {
               const auto map = b.add_stream("",
                                             "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                             "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                             "1 beginbfchar <41> <0058> endbfchar\n"
                                             "endcmap CMapName currentdict /CMap defineresource pop end end");
               return ref(b.add("<< /Type /Font /Subtype /TrueType /BaseFont /Test /FirstChar 65 /LastChar 66 "
                                "/Widths [500 600] /Encoding << /Differences [65 /g17 /g18] >> /FontDescriptor " +
                                descriptor(b, false) + " /ToUnicode " + ref(map) + " >>"));
             },
             "BT /F2 12 Tf 72 650 Td (ABBA) Tj ET");
       },
       "BeforeXXAfter", "text in font Test was skipped: 2 glyphs map to no characters"},
      // Without a character map, the program's glyph names: a sign's name
      // with a size after it is that sign.
      {"composite font whose program only names its glyphs",
       [] {
         return page([](auto& b) { return identity_font(b, true, true); },
                     "BT /F2 12 Tf 72 650 Td <00010002> Tj ET");
       },
       "Before()After", nullptr},
      // The program's map, read backwards, through the font's own glyph
      // numbering: CIDs 1, 2, 4 show glyphs 2, 4, 1; a glyph two characters
      // reach reads as the lower one (C, not U+00C7).
      {"composite font without ToUnicode, its glyphs numbered by a CIDToGIDMap",
       [] {
         const std::string gids("\0\0\0\2\0\4\0\0\0\1", 10);
         return page(
             [&](auto& b) { return composite_font(b, true, " /CIDToGIDMap " + ref(b.add_stream("", gids)), ""); },
             "BT /F2 12 Tf 72 650 Td <000100020004> Tj ET");
       },
       "BeforeBCAAfter", nullptr},
      // Codes a composite font's map does not list take the program's
      // character for their glyph; one the program's map does not reach
      // (glyph 5) is counted.
      {"composite font whose ToUnicode map leaves codes out",
       [] { return composite_page(true, "", "1 beginbfchar <0001> <0058> endbfchar\n", "00010002000400050001"); },
       "BeforeXBCXAfter", "text in font Test was skipped: 1 glyph maps to no characters"},
      // The map is read by code, the program by glyph: one-byte codes A to
      // E name CIDs 1 to 5 through the font's own encoding, and the map
      // lists code B with no text.
      {"composite font of one-byte codes whose ToUnicode map leaves codes out",
       [] {
         return page(
             [](auto& b) {
               const auto encoding = b.add_stream(
                   "/Type /CMap /CMapName /Test /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                   "/Supplement 0 >>",
                   "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                   "1 begincodespacerange <00> <FF> endcodespacerange\n1 begincidrange <41> <45> 1 endcidrange\n"
                   "endcmap CMapName currentdict /CMap defineresource pop end end");
               return composite_font(b, true, "", "2 beginbfchar <41> <0058> <42> <> endbfchar\n", ref(encoding));
             },
             "BT /F2 12 Tf 72 650 Td (ABD) Tj ET");
       },
       "BeforeXCAfter", nullptr},
      {"composite font the file does not hold, its map leaving codes out",
       [] { return composite_page(false, "", "1 beginbfchar <0001> <0058> endbfchar\n", "000100020004"); },
       "BeforeXAfter", "text in font Test was skipped: 2 glyphs map to no characters"},
      // Its glyphs tell no codes apart, so a code the map lists with a text
      // it cannot read hides no code the map leaves out.
      {"composite font the file does not hold, its map leaving codes out and giving one no text",
       [] {
         return composite_page(false, "", "2 beginbfchar <0001> <0058> <0003> <zz> endbfchar\n", "000100020004");
       },
       "BeforeXAfter", "text in font Test was skipped: 2 glyphs map to no characters"},
      // A shaped cluster: its first glyph carries the cluster's text, and the
      // map lists the glyphs after it with none. They stay without (no
      // second B, no C), and nothing was lost.
      {"composite font whose map gives a cluster's text to its first glyph",
       [] {
         return composite_page(true, "", "3 beginbfchar <0001> <00410042> <0002> <> <0004> <> endbfchar\n",
                               "0001000200040001");
       },
       "BeforeABABAfter", nullptr},
      // A stand-in face shows other glyphs than the font meant: nothing is
      // read from it, and the page says so.
      {"composite font the file does not hold",
       [] { return page([](auto& b) { return identity_font(b, false); }, "BT /F2 12 Tf 72 650 Td <00010002> Tj ET"); },
       "BeforeAfter", "text in font "},
      {"Type 3 font whose names say nothing",
       [] { return page(type3_font, "BT /F2 12 Tf 72 650 Td <01020201> Tj ET"); }, "BeforeAfter",
       "text in font "},
      // A ligature named by its letters reads as them, as one of a
      // standard name does ("stuff", not "stuf").
      {"ligatures named by their letters",
       [] {
         return page([](auto& b) { return ligature_names(b); },
                     "BT /F2 12 Tf 72 650 Td (\\001 \\002 \\003 \\004 stu\\005 \\006 \\007 \\010 \\011) Tj ET");
       },
       "BeforeffiffififflstuffflfiflfiAfter", nullptr},
      // The font's own map comes first: its letters for a ligature too.
      {"ligature letters from the font's map",
       [] {
         return page(
             [](auto& b) {
               const auto map = b.add_stream("",
                                             "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                             "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                             "1 beginbfchar <01> <006600660069> endbfchar\n"
                                             "endcmap CMapName currentdict /CMap defineresource pop end end");
               return ligature_names(b, " /ToUnicode " + ref(map));
             },
             "BT /F2 12 Tf 72 650 Td (\\001\\002) Tj ET");
       },
       "BeforeffiffiAfter", nullptr},
      // Names beyond the basic plane and names of several characters read
      // in full, as do lower-case digits; a name outside the Latin table of
      // names still reads as the larger list knows it.
      {"names of characters beyond the basic plane and of several characters",
       [] {
         return page(
             [](auto& b) {
               return ref(b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences "
                                "[1 /u1F600 /uni00410042 /uni00e9 /Gamma] >> >>"));
             },
             "BT /F2 12 Tf 72 650 Td (\\001\\002\\003\\004) Tj ET");
       },
       "Before\U0001F600AB\u00E9\u0393After", nullptr},
      // The font's own map still comes first where it lists a code.
      {"names of several characters behind the font's map",
       [] {
         return page(
             [](auto& b) {
               const auto map = b.add_stream("",
                                             "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                             "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                             "1 beginbfchar <01> <0058> endbfchar\n"
                                             "endcmap CMapName currentdict /CMap defineresource pop end end");
               return ref(b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences "
                                "[1 /uni00410042 /u1F600] >> /ToUnicode " +
                                ref(map) + " >>"));
             },
             "BT /F2 12 Tf 72 650 Td (\\001\\002\\001) Tj ET");
       },
       "BeforeX\U0001F600XAfter", nullptr},
      // The program's own glyph names, where the encoding names none.
      {"ligatures the font program names",
       [] {
         return page(
             [](auto& b) {
               return ref(b.add("<< /Type /Font /Subtype /TrueType /BaseFont /Test /FirstChar 1 /LastChar 2 "
                                "/Widths [500 600] /FontDescriptor " +
                                descriptor(b, true, false, ligature_program()) + " >>"));
             },
             "BT /F2 12 Tf 72 650 Td (\\001 \\002) Tj ET");
       },
       "BeforeffiflAfter", nullptr},
      // Fewer errors are passed over, and counted.
      {"content with errors passed over", [] { return page({}, "} } /Nope Do"); }, "BeforeAfter",
       "3 errors in the page's content were passed over"},
      // The interpreter gives up on content after a hundred syntax errors.
      {"content the interpreter stops reading",
       [] { return page({}, quarn_testkit::hostile::syntax_errors()); },
       "Before", "the page's content could not be read to its end: too many syntax errors; ignoring rest of page"},
      // A content stream whose compressed data ends early.
      {"content cut short",
       [] {
         quarn_testkit::PdfBuilder b;
         b.add_font("F1", "Helvetica");
         std::string content = "BT /F1 12 Tf 72 700 Td (Before) Tj ET\n";
         for (int i = 0; i < 200; ++i)
           content += "BT /F1 12 Tf 72 " + std::to_string(600 - i) + " Td (After" + std::to_string(i) + ") Tj ET\n";
         const std::string packed = quarn_testkit::flate(content);
         b.add_page_stream("/Filter /FlateDecode", packed.substr(0, packed.size() / 2));
         return b.build();
       },
       nullptr, "the page's content could not be read to its end: "},
  };
  return all;
}

RenderRequest text_request() {
  RenderRequest r;
  r.kind = RequestKind::Text;
  return r;
}

}  // namespace

TEST(TextLoss, EachShapeReadsInFullOrSaysWhatItLeftOut) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    PageRenderer renderer(share(c.make()), RenderConfig{});
    const auto page = renderer.render(text_request());
    ASSERT_FALSE(page.error) << *page.error;
    ASSERT_TRUE(page.text);
    if (c.text) EXPECT_EQ(squeezed(page.text->plain_text()), c.text);
    // The notes travel with the page's text to every reader of it.
    EXPECT_EQ(page.text->notes, page.notes);
    if (!c.note) {
      EXPECT_TRUE(page.notes.empty()) << page.notes.front();
      continue;
    }
    ASSERT_EQ(page.notes.size(), 1u) << (page.notes.empty() ? std::string("no notes") : page.notes.back());
    EXPECT_TRUE(page.notes.front().starts_with(c.note)) << page.notes.front();
    // None of these is a cut at the page's work budget.
    EXPECT_EQ(std::find(page.warnings.begin(), page.warnings.end(), RenderWarning::ContentSkipped),
              page.warnings.end());
  }
}

// Content the interpreter stopped reading, or read past errors, is told on
// the drawn page as on its text.
TEST(TextLoss, TheDrawnPageTellsWhatOfItsContentWasNotRead) {
  for (const auto& c : cases()) {
    if (!c.note || std::string_view(c.note).starts_with("text in font")) continue;
    SCOPED_TRACE(c.name);
    PageRenderer renderer(share(c.make()), RenderConfig{});
    RenderRequest request;
    request.scale = 1;
    const auto page = renderer.render(request);
    ASSERT_FALSE(page.error) << *page.error;
    ASSERT_EQ(page.notes.size(), 1u) << (page.notes.empty() ? std::string("no notes") : page.notes.back());
    EXPECT_TRUE(page.notes.front().starts_with(c.note)) << page.notes.front();
  }
}

// Glyphs no map names are counted by font, in one sentence each.
TEST(TextLoss, GlyphsWithoutTextAreCountedByFont) {
  const auto pdf = page(type3_font, "BT /F2 12 Tf 72 650 Td <01020201> Tj ET");
  PageRenderer renderer(share(pdf), RenderConfig{});
  auto text = renderer.filtered_text(0, {});
  ASSERT_TRUE(text) << text.error();
  ASSERT_EQ((*text)->notes.size(), 1u);
  EXPECT_TRUE((*text)->notes.front().ends_with(" was skipped: 4 glyphs map to no characters")) << (*text)->notes.front();
}

}  // namespace QUARN_TEST_FILE

namespace QUARN_TEST_FILE {

// What a composite font's map leaves out is read once for the font and
// serves every page that shows it: each page reads the same.
TEST(TextLoss, EveryPageOfAFontReadsItsLeftOutCodesAlike) {
  quarn_testkit::PdfBuilder b;
  b.add_resources_entry("/Font << /F2 " + composite_font(b, true, "", "2 beginbfchar <0001> <0058> <0002> <> endbfchar\n") +
                        " >>");
  for (int i = 0; i < 3; ++i) b.add_page("BT /F2 12 Tf 72 650 Td <0001000200040005> Tj ET");
  PageRenderer renderer(share(b.build()), RenderConfig{});
  for (std::uint64_t p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    auto request = text_request();
    request.page = p;
    const auto page = renderer.render(request);
    ASSERT_FALSE(page.error) << *page.error;
    ASSERT_TRUE(page.text);
    EXPECT_EQ(squeezed(page.text->plain_text()), "XC");
    ASSERT_EQ(page.notes.size(), 1u);
    EXPECT_EQ(page.notes.front(), "text in font Test was skipped: 1 glyph maps to no characters");
  }
}

}  // namespace QUARN_TEST_FILE
