/*
 * Checks two ways of shaping text: source_shaping, which takes a whole row in a given font program
 * and returns positioned glyphs, and shaping, which groups the glyphs of one script into clusters
 * with their text. Glyph ids are compared with the output of the hb-shape command on the same font
 * file, so these tests need that command and the installed fonts. Fonts built in code serve for
 * errors, units and character maps, where each property must be known exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "font_builder.hpp"
#include "quarn_fonts/shaping.hpp"
#include "quarn_fonts/source_shaping.hpp"
#include "quarn_fonts/weft.hpp"
#include "quarn_testkit/command.hpp"

namespace QUARN_TEST_FILE {

namespace ss = quarn_fonts::source_shaping;
namespace sh = quarn_fonts::shaping;

namespace {

// The font files are read from this directory by the tests and by the hb-shape command alike.
const std::string kNoto = "/usr/share/fonts/truetype/noto/";

// Glyph ids in visual order as the reference shaper prints them.
std::vector<std::uint32_t> oracle(const std::string& font, const std::string& text, const char* extra = "") {
  // The options leave nothing but glyph ids in the output. Font and text are put between single
  // quotes for the shell, so neither may contain one.
  const std::string cmd = "hb-shape --no-glyph-names --no-positions --no-clusters " + std::string(extra) + " '" +
                          font + "' '" + text + "'";
  const std::string out = quarn_testkit::command_output(cmd);
  std::vector<std::uint32_t> ids;
  std::uint32_t current = 0;
  bool in_number = false;
  // The added space ends a number that stands last in the output, which would otherwise never be
  // stored.
  for (char c : out + " ") {
    if (c >= '0' && c <= '9') {
      current = current * 10 + static_cast<std::uint32_t>(c - '0');
      in_number = true;
    } else if (in_number) {
      // Any character that is not a digit closes the number, so the brackets and separators need
      // no handling of their own.
      ids.push_back(current);
      current = 0;
      in_number = false;
    }
  }
  return ids;
}

// Keeps the order of the run, which must be visual order for a comparison with the oracle.
std::vector<std::uint32_t> ids(const ss::ShapedRun& run) {
  std::vector<std::uint32_t> out;
  for (const auto& g : run.glyphs) out.push_back(g.glyph);
  return out;
}

}  // namespace

TEST(SourceShaping, Required) {
  EXPECT_FALSE(ss::required(""));
  // Cyrillic and Greek letters map one to one to glyphs, so being outside ASCII is not enough to
  // need shaping.
  EXPECT_FALSE(ss::required("Hello \xD0\x96 \xCE\xA9"));
  EXPECT_TRUE(ss::required("e\xCC\x81"));      // U+0301
  EXPECT_TRUE(ss::required("a\xE2\x80\x8E"));  // U+200E
  EXPECT_TRUE(ss::required("\xD7\x90"));       // Hebrew
}

TEST(SourceShaping, MatchesReferenceShaper) {
  struct Case {
    const char* font;
    const char* text;
  } cases[] = {
      {"NotoSansArabic-Regular.ttf", "\xD9\x84\xD8\xA7"},                  // lam-alef
      {"NotoSansArabic-Regular.ttf", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},  // salaam
      {"NotoSansDevanagari-Regular.ttf", "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7"},  // ksha conjunct
      {"NotoSansDevanagari-Regular.ttf", "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82\xE0\xA4\xA6\xE0\xA5\x80"},
      {"NotoSansHebrew-Regular.ttf", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
  };
  for (const auto& c : cases) {
    const auto program = fonts_test::read_file(kNoto + c.font);
    ASSERT_FALSE(program.empty()) << c.font;
    auto run = ss::shape(program, c.text);
    ASSERT_TRUE(run.has_value()) << c.font << ": " << run.error().message();
    // No direction or script is passed to the oracle, so it works them out from the text, as the
    // shaper under test must.
    EXPECT_EQ(ids(*run), oracle(kNoto + c.font, c.text)) << c.font << " " << c.text;
  }
}

TEST(SourceShaping, LigatureAndClusterTexts) {
  const auto arabic = fonts_test::read_file(kNoto + "NotoSansArabic-Regular.ttf");
  auto lam_alef = ss::shape(arabic, "\xD9\x84\xD8\xA7");
  ASSERT_TRUE(lam_alef.has_value());
  ASSERT_EQ(lam_alef->glyphs.size(), 1u);
  // The one glyph carries the text of both letters, so the text can be recovered from the glyphs.
  EXPECT_EQ(lam_alef->glyphs[0].text, "\xD9\x84\xD8\xA7");

  const auto latin = fonts_test::read_file(kNoto + "NotoSans-Regular.ttf");
  auto mark = ss::shape(latin, "x\xCC\x81");  // x + combining acute: no precomposed form
  ASSERT_TRUE(mark.has_value());
  ASSERT_EQ(mark->glyphs.size(), 2u);
  EXPECT_EQ(mark->glyphs[0].text, "x\xCC\x81");
  // The base glyph holds the text of the whole cluster and the mark holds none, so joining the
  // texts gives the input once and not twice.
  EXPECT_EQ(mark->glyphs[1].text, "");
}

TEST(SourceShaping, BidiRunsInVisualOrder) {
  const auto hebrew = fonts_test::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  auto run = ss::shape(hebrew, "abc\xD7\x90\xD7\x91");
  ASSERT_TRUE(run.has_value()) << run.error().message();
  // The font has glyphs for both scripts, so the Latin and the Hebrew part come back as one run.
  ASSERT_EQ(run->glyphs.size(), 5u);
  EXPECT_EQ(run->glyphs[0].text, "a");
  EXPECT_EQ(run->glyphs[3].text, "\xD7\x91");  // reversed: bet before alef
  EXPECT_EQ(run->glyphs[4].text, "\xD7\x90");
  // Positions grow strictly from left to right over the whole row, across the change of direction
  // too.
  for (std::size_t i = 1; i < run->glyphs.size(); ++i) EXPECT_GT(run->glyphs[i].x, run->glyphs[i - 1].x);

  const auto dejavu = fonts_test::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  auto mixed = ss::shape(dejavu, "\xD9\x84\xD8\xA7 ok");
  ASSERT_TRUE(mixed.has_value()) << mixed.error().message();
  EXPECT_EQ(mixed->glyphs.front().text, "o");  // the Latin word is leftmost in a right-to-left paragraph
}

TEST(SourceShaping, Errors) {
  const auto latin = fonts_test::read_file(kNoto + "NotoSans-Regular.ttf");
  EXPECT_EQ(ss::shape(latin, "a\nb").error().message(), "shape one bounded text row at a time");
  // The length limit reports the same error as the line break; 262145 is one more than 2 to the
  // power of 18.
  EXPECT_EQ(ss::shape(latin, std::string(262145, 'a')).error().message(), "shape one bounded text row at a time");
  // An empty text succeeds before the program matters: these three bytes are no font, and the same
  // bytes fail below as soon as there is a letter to shape.
  auto empty = ss::shape(std::vector<std::uint8_t>{1, 2, 3}, "");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->glyphs.empty());
  EXPECT_FALSE(ss::shape(std::vector<std::uint8_t>{1, 2, 3}, "a").has_value());

  // The default font has no GSUB table and maps only A, B and the space.
  const auto plain = fonts_test::build_font(fonts_test::FontSpec{});
  EXPECT_TRUE(ss::shape(plain, "AB").has_value());
  // The font lacks this Arabic letter too, but the missing tables are reported first. The Hebrew
  // letter does not need those tables, so there the missing glyph is the error.
  EXPECT_EQ(ss::shape(plain, "\xD9\x84").error().message(),
            "the source subset has no contextual substitution tables; select its full font");
  EXPECT_EQ(ss::shape(plain, "\xD7\x90").error().message(),
            "the full font lacks a required contextual glyph; choose the complete source face");
  // One character without a glyph fails the row, although A could be shaped.
  EXPECT_EQ(ss::shape(plain, "AZ").error().message(),
            "the full font lacks a required contextual glyph; choose the complete source face");
}

TEST(SourceShaping, EmUnitsUseTheFontsOwnUnitsPerEm) {
  // Advances 500 and 600 font units; 20000 lies outside the range the
  // shaper trusts and must still be the divisor.
  for (std::uint16_t upem : {std::uint16_t{1000}, std::uint16_t{2048}, std::uint16_t{20000}}) {
    // A is glyph 1 with 600 units and B is glyph 2 with 700. At 1000 units per em B therefore
    // starts at 0.6 and the row ends at 1.3; at 2000 times ten the same units give 0.03 and 0.065.
    fonts_test::FontSpec spec;
    spec.units_per_em = upem;
    auto run = ss::shape(fonts_test::build_font(spec), "AB");
    ASSERT_TRUE(run.has_value()) << upem << ": " << run.error().message();
    ASSERT_EQ(run->glyphs.size(), 2u);
    EXPECT_DOUBLE_EQ(run->glyphs[0].x, 0.0) << upem;
    EXPECT_DOUBLE_EQ(run->glyphs[1].x, 600.0 / upem) << upem;
    EXPECT_DOUBLE_EQ(run->advance, 1300.0 / upem) << upem;
  }
}

// Without the optional collection there is no face for these scripts; with
// it (the debug build's) each script shapes with its face.
TEST(ScriptShaping, BuiltInSetHasNoScriptFaces) {
  if (quarn_fonts::weft::document_hebrew_font() == nullptr) {
    EXPECT_FALSE(sh::hebrew_has(U'\u05D0'));
    // NoFace is told apart from a face that merely lacks the character, so a caller can see that
    // no face is present.
    EXPECT_EQ(sh::shape_hebrew("\xD7\x90", true).error(), sh::ShapeError::NoFace);
  } else {
    EXPECT_TRUE(sh::hebrew_has(U'\u05D0'));
    EXPECT_TRUE(sh::shape_hebrew("\xD7\x90", true).has_value());
  }
  if (quarn_fonts::weft::document_thai_font() == nullptr) {
    EXPECT_FALSE(sh::thai_has(U'\u0E01'));
    EXPECT_EQ(sh::shape_thai("\xE0\xB8\x81").error(), sh::ShapeError::NoFace);
  } else {
    EXPECT_TRUE(sh::thai_has(U'\u0E01'));
    EXPECT_TRUE(sh::shape_thai("\xE0\xB8\x81").has_value());
  }
  // Here coverage of one letter stands for the presence of the face, which then must also give an
  // outline for glyph 1.
  if (!sh::arabic_has(U'\u0644')) {
    EXPECT_EQ(sh::shaped_glyph(sh::ShapedScript::Arabic, 1).error(), quarn_fonts::script::GlyphError::NoFace);
  } else {
    EXPECT_TRUE(sh::shaped_glyph(sh::ShapedScript::Arabic, 1).has_value());
  }
}

TEST(ScriptShaping, ClustersWithAFace) {
  const auto arabic = fonts_test::read_file(kNoto + "NotoSansArabic-Regular.ttf");
  // Direction and script are given by the caller and not worked out from the text.
  auto lam_alef = sh::shape_in_face(arabic, "\xD9\x84\xD8\xA7", true, sh::ShapedScript::Arabic);
  ASSERT_TRUE(lam_alef.has_value());
  // With the characters cluster level the ligature still forms one glyph.
  std::size_t glyphs = 0;
  std::string all;
  for (const auto& c : *lam_alef) {
    glyphs += c.glyphs.size();
    all += c.text;
  }
  // Cluster level 2 is the characters level of hb-shape, so both sides work under the same rule.
  EXPECT_EQ(glyphs, oracle(kNoto + "NotoSansArabic-Regular.ttf", "\xD9\x84\xD8\xA7", "--cluster-level=2").size());
  // One ligature glyph, whose cluster stands for both letters.
  ASSERT_EQ(lam_alef->size(), 1u);
  EXPECT_EQ((*lam_alef)[0].glyphs.size(), 1u);
  EXPECT_EQ((*lam_alef)[0].text, "\xD9\x84\xD8\xA7");
  EXPECT_EQ(all, "\xD9\x84\xD8\xA7");

  // At the characters level a mark keeps its own cluster, with its own text.
  auto marked = sh::shape_in_face(arabic, "\xD8\xA8\xD9\x8E", true, sh::ShapedScript::Arabic);
  ASSERT_TRUE(marked.has_value());
  std::vector<std::string> texts;
  // The texts are searched by value below, because a right-to-left run lists its clusters in
  // visual order and the mark may stand before its letter.
  for (const auto& c : *marked) texts.push_back(c.text);
  EXPECT_EQ(texts.size(), 2u);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "\xD9\x8E"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "\xD8\xA8"), texts.end());

  auto word = sh::shape_in_face(arabic, "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", true, sh::ShapedScript::Arabic);
  ASSERT_TRUE(word.has_value());
  std::vector<std::uint32_t> got;
  for (const auto& c : *word) {
    for (const auto& g : c.glyphs) got.push_back(g.glyph);
  }
  // The oracle gets the direction and script that the call above was given, so that it does not
  // have to infer them.
  EXPECT_EQ(got, oracle(kNoto + "NotoSansArabic-Regular.ttf", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85",
                        "--direction=rtl --script=Arab --cluster-level=2"));

  const auto thai = fonts_test::read_file(kNoto + "NotoSansThai-Regular.ttf");
  // The Thai letter is covered and the Hebrew one is not; the call fails as a whole and returns no
  // clusters for the first letter.
  EXPECT_EQ(sh::shape_in_face(thai, "\xE0\xB8\x81\xD7\x90", false, sh::ShapedScript::Thai).error(),
            sh::ShapeError::MissingGlyph);
  EXPECT_TRUE(sh::face_has(thai, U'\u0E01'));

  // A space has no outline: no contours, its own advance, flat bounds.
  auto spaced = sh::shape_in_face(thai, " ", false, sh::ShapedScript::Thai);
  ASSERT_TRUE(spaced.has_value());
  ASSERT_EQ(spaced->size(), 1u);
  ASSERT_EQ((*spaced)[0].glyphs.size(), 1u);
  auto space = sh::glyph_of_face(thai, (*spaced)[0].glyphs[0].glyph);
  ASSERT_TRUE(space.has_value());
  EXPECT_TRUE(space->contours.empty());
  EXPECT_GT(space->advance, 0.0);
  // The cluster and the outline take the advance by different paths and must agree, or drawn text
  // would drift from its measured width.
  EXPECT_DOUBLE_EQ(space->advance, (*spaced)[0].advance);
  EXPECT_EQ(space->bounds, (std::array<double, 4>{0, 0, space->advance, 0}));
  // Glyph ids run below the face's glyph count, read from maxp.
  const auto maxp_count = [&] {
    // Numbers in a font file are big-endian, so the first byte is the high one.
    const auto u16 = [&](std::size_t at) { return std::uint32_t{thai[at]} << 8 | thai[at + 1]; };
    const auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    // The table count is at byte 4. Records of 16 bytes follow from byte 12, each with its tag
    // first and the table's offset 8 bytes in; the glyph count is 4 bytes into maxp.
    for (std::size_t i = 0, n = u16(4); i < n; ++i) {
      const std::size_t rec = 12 + 16 * i;
      if (std::string(thai.begin() + rec, thai.begin() + rec + 4) == "maxp") return u16(u32(rec + 8) + 4);
    }
    // Without a maxp table the count is 0, which the assertion below turns into a failure before 1
    // is subtracted from it.
    return 0u;
  }();
  ASSERT_GT(maxp_count, 0u);
  const auto last = sh::glyph_of_face(thai, maxp_count - 1);
  // The highest id may fail for another reason, such as its outline, but must not be called
  // invalid; the id one above it must be.
  EXPECT_TRUE(last.has_value() || last.error() != quarn_fonts::script::GlyphError::InvalidGlyph);
  EXPECT_EQ(sh::glyph_of_face(thai, maxp_count).error(), quarn_fonts::script::GlyphError::InvalidGlyph);
}

// A face with only a symbol map answers for a character below 256 through
// the character + 0xF000, and for nothing else it lacks.
TEST(ScriptShaping, SymbolFaceCoverage) {
  fonts_test::FontSpec symbol;
  // 0xF141 is mapped so that U+0141 would be found if 0xF000 were added to it as well. Its absence
  // from the coverage shows that the second lookup stops below 256.
  symbol.cmap = {{0xF041, 1}, {0x0101, 2}, {0xF141, 2}};
  symbol.cmap_encoding = 0;
  const auto program = fonts_test::build_font(symbol);
  EXPECT_TRUE(sh::face_has(program, U'A'));
  EXPECT_TRUE(sh::face_has(program, U'\uF041'));
  EXPECT_FALSE(sh::face_has(program, U'B'));
  EXPECT_TRUE(sh::face_has(program, U'\u0101'));
  // Only characters below 256 are looked up again.
  EXPECT_FALSE(sh::face_has(program, U'\u0141'));

  // A Unicode map is not read that way; a face without a map covers nothing.
  fonts_test::FontSpec unicode;
  // The same code as in the symbol font, but under the default Unicode encoding, so 'A' is not
  // looked up at 0xF041.
  unicode.cmap = {{0xF041, 1}};
  EXPECT_FALSE(sh::face_has(fonts_test::build_font(unicode), U'A'));
  fonts_test::FontSpec bare;
  bare.with_cmap = false;
  EXPECT_FALSE(sh::face_has(fonts_test::build_font(bare), U'A'));
}

}  // namespace QUARN_TEST_FILE
