// What the mixed-style rewrite reads before it lays out: page fonts,
// paragraph geometry, shaping with the source face (checked against the
// reference shaper's command-line tool) and the fonts of shaped runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/text/regions/shaped.hpp"
#include "quarn_testkit/command.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::Stream;
using quarn_edit::text::TextLine;
using quarn_edit::text::blocks::BlockStyle;
using quarn_edit::text::blocks::TextBlock;
using Program = std::vector<std::uint8_t>;
namespace styled = quarn_edit::text::regions::styled;

// The trailing slash matters, since file names are appended directly.
const std::string kNoto = "/usr/share/fonts/truetype/noto/";

// A path that cannot be opened gives an empty program and no error, so the tests call have()
// before they read a face.
Program file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Program(std::istreambuf_iterator<char>(in), {});
}

// Glyph ids in visual order as the reference shaper prints them.
std::vector<std::uint32_t> oracle(const std::string& font, const std::string& text) {
  // These options reduce the output to glyph numbers and separators, which the loop below can read
  // without knowing the format. Path and text stand in single quotes for the shell, so neither may
  // contain one.
  const std::string cmd =
      "hb-shape --no-glyph-names --no-positions --no-clusters '" + font + "' '" + text + "'";
  const std::string out = quarn_testkit::command_output(cmd);
  std::vector<std::uint32_t> ids;
  std::uint32_t current = 0;
  bool in_number = false;
  // "[52|7]" is read as 5, then 52, which is stored at the bar, and 7 is stored at the bracket.
  // The added space closes a number that would end the output. The in_number flag keeps a glyph id
  // of 0 and stops separators in a row from storing extra zeros.
  for (char c : out + " ") {
    if (c >= '0' && c <= '9') {
      current = current * 10 + static_cast<std::uint32_t>(c - '0');
      in_number = true;
    } else if (in_number) {
      ids.push_back(current);
      current = 0;
      in_number = false;
    }
  }
  return ids;
}

// The glyphs keep the order the shaper gave them, so the list can be compared with the oracle's
// element by element.
std::vector<std::uint32_t> ids(const styled::ShapedSource& source) {
  std::vector<std::uint32_t> out;
  for (const auto& g : source.shaped.glyphs) out.push_back(g.glyph);
  return out;
}

// There is no font descriptor, and so no embedded program: such a font can name a face but cannot
// supply the data to shape with.
Dict type1(std::string_view base) {
  Dict font;
  font.set("Type", Object::name("Font"));
  font.set("Subtype", Object::name("Type1"));
  font.set("BaseFont", Object::name(base));
  return font;
}

// A TrueType font embedding the program whole.
Object truetype(Document& doc, std::string_view base, const Program& program) {
  Dict stream;
  stream.set("Length1", Object(static_cast<std::int64_t>(program.size())));
  Dict descriptor;
  descriptor.set("Type", Object::name("FontDescriptor"));
  descriptor.set("FontName", Object::name(base));
  descriptor.set("Flags", Object(4));
  // The objects are added from the inside out, because each one needs the reference of the one it
  // contains: program stream, then descriptor, then font. The length was taken before the stream
  // dictionary is moved away here.
  descriptor.set("FontFile2", Object(doc.add(Object(Stream::from_raw(std::move(stream), program)))));
  Dict font;
  font.set("Type", Object::name("Font"));
  font.set("Subtype", Object::name("TrueType"));
  font.set("BaseFont", Object::name(base));
  font.set("FontDescriptor", Object(doc.add(Object(std::move(descriptor)))));
  return Object(doc.add(Object(std::move(font))));
}

bool have(const std::string& font) {
  return fs::exists(kNoto + font);
}

TEST(StyledShaped, ContextualScriptsShapeAsTheReferenceShaper) {
  struct Case {
    const char* font;
    const char* base;
    const char* text;
  } cases[] = {
      {"NotoSansArabic-Regular.ttf", "NotoSansArabic", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},  // salaam
      {"NotoSansArabic-Regular.ttf", "NotoSansArabic", "\xD9\x84\xD8\xA7"},                  // lam-alef
      {"NotoSansHebrew-Regular.ttf", "NotoSansHebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},  // shalom
      {"NotoSansThai-Regular.ttf", "NotoSansThai",
       "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5"},  // sawasdee
  };
  for (const auto& c : cases) {
    // A skip leaves the whole test, not just this case, so one missing face also ends the cases
    // after it.
    if (!have(c.font)) GTEST_SKIP() << "the Noto faces are not installed";
    Document doc = Document::new_empty();
    const Program program = file(kNoto + c.font);
    Dict fonts;
    fonts.set("S1", truetype(doc, c.base, program));
    auto shaped = styled::shape_source(doc, fonts, "S1", c.text);
    ASSERT_TRUE(shaped) << shaped.error().message();
    // The outer result tells whether shaping failed, the inner one whether the text needed
    // shaping. Only when both hold a value is there a source to look at.
    ASSERT_TRUE(shaped->has_value()) << c.text;
    const styled::ShapedSource& source = **shaped;
    EXPECT_EQ(ids(source), oracle(kNoto + c.font, c.text)) << c.font << " " << c.text;
    EXPECT_EQ(source.base_font, c.base);
    // The source carries the whole embedded program, byte for byte, and not a reduced copy.
    EXPECT_EQ(source.program, program);
    EXPECT_GT(source.shaped.advance, 0);
  }
}

TEST(StyledShaped, OnlyContextualTextIsShaped) {
  Document doc = Document::new_empty();
  Dict fonts;
  fonts.set("F1", Object(type1("Helvetica")));
  EXPECT_TRUE(styled::is_contextual(U'\u200D'));
  // U+036F is the last of the combining diacritical marks and U+0370 the first code after them, so
  // these two lines pin down the upper end of that range.
  EXPECT_TRUE(styled::is_contextual(U'\u036F'));
  EXPECT_FALSE(styled::is_contextual(U'\u0370'));
  // Latin text is never shaped, not even with a font that has no program or
  // a resource the page lacks.
  for (const char* resource : {"F1", "Missing"}) {
    // The last letter is the precomposed U+00E9 and not an e with a combining accent, which would
    // count as contextual.
    auto latin = styled::shape_source(doc, fonts, resource, "Hello \xC3\xA9");
    ASSERT_TRUE(latin) << latin.error().message();
    EXPECT_FALSE(latin->has_value());
  }
  // A lone zero width joiner is enough to make the text contextual. The font is then looked up,
  // and the missing name that Latin text got away with becomes an error.
  auto joiner = styled::shape_source(doc, fonts, "Missing", "\xE2\x80\x8D");
  ASSERT_FALSE(joiner);
  EXPECT_EQ(joiner.error().message(), "the shaped text has no font resource");
  // The name now exists but its entry is a number and not a dictionary, which is refused with the
  // same message as an absent one.
  fonts.set("Num", Object(3));
  auto number = styled::shape_source(doc, fonts, "Num", "\xE2\x80\x8D");
  ASSERT_FALSE(number);
  EXPECT_EQ(number.error().message(), "the shaped text has no font resource");
}

// A subset or unembedded copy of a face gives way to a complete copy of the
// same face on the page; a font of another face never stands in.
TEST(StyledShaped, CandidatesOfTheSameFace) {
  if (!have("NotoSansHebrew-Regular.ttf") || !have("NotoSansArabic-Regular.ttf"))
    GTEST_SKIP() << "the Noto faces are not installed";
  const char* shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
  Document doc = Document::new_empty();
  const Program hebrew = file(kNoto + "NotoSansHebrew-Regular.ttf");
  const Program arabic = file(kNoto + "NotoSansArabic-Regular.ttf");
  Dict fonts;
  // The subset prefix must not count when faces are compared: this font has no program, and its
  // match is "Whole", named without the prefix.
  fonts.set("Bare", Object(type1("ABCDEF+NotoSansHebrew")));
  fonts.set("Other", truetype(doc, "NotoSansArabic", arabic));
  fonts.set("Whole", truetype(doc, "NotoSansHebrew", hebrew));
  fonts.set("Lone", Object(type1("SomethingElse")));

  auto shaped = styled::shape_source(doc, fonts, "Bare", shalom);
  ASSERT_TRUE(shaped && shaped->has_value());
  EXPECT_EQ((*shaped)->program, hebrew);
  // Only the program comes from the complete copy; the name stays that of the font that was asked
  // for, prefix included.
  EXPECT_EQ((*shaped)->base_font, "ABCDEF+NotoSansHebrew");

  const std::string refusal =
      "complex text needs the complete source TrueType/OpenType face; load that font before editing";
  // "Lone" has no other copy of its face on the page. "Other" has a complete program, but an
  // Arabic one, and it is refused although "Whole" could draw the text, because that is a
  // different face.
  for (const char* resource : {"Lone", "Other"}) {
    auto refused = styled::shape_source(doc, fonts, resource, shalom);
    ASSERT_FALSE(refused) << resource;
    EXPECT_EQ(refused.error().message(), refusal);
  }
}

TEST(StyledShaped, ShapedRunsGetFontsThatMapBackToTheirText) {
  if (!have("NotoSansArabic-Regular.ttf")) GTEST_SKIP() << "the Noto faces are not installed";
  Document doc = Document::new_empty();
  Dict fonts;
  fonts.set("S1", truetype(doc, "NotoSansArabic", file(kNoto + "NotoSansArabic-Regular.ttf")));
  styled::ShapedRuns runs;
  // The keys are row and first character of the run. They need not be adjacent, since embedding is
  // expected to give names back under the same keys.
  const std::pair<styled::RunKey, const char*> texts[] = {
      {{0, 0}, "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},  // salaam
      {{2, 5}, "\xD9\x84\xD8\xA7"},                  // lam-alef, one glyph for two letters
  };
  for (const auto& [key, text] : texts) {
    auto shaped = styled::shape_source(doc, fonts, "S1", text);
    ASSERT_TRUE(shaped && shaped->has_value()) << text;
    runs.emplace(key, std::move(**shaped));
  }
  auto names = styled::embed_shaped_resources(doc, fonts, runs);
  ASSERT_TRUE(names) << names.error().message();
  ASSERT_EQ(names->size(), 2u);
  // Each run needs a font of its own although both share one face: codes start again at 1 in every
  // run, so code 1 means a different glyph in each.
  EXPECT_NE(names->at({0, 0}), names->at({2, 5}));
  for (const auto& [key, source] : runs) {
    const std::string& name = names->at(key);
    // Embedding adds the new fonts to the dictionary it was given, so the returned names must be
    // found there.
    const Object* entry = fonts.get(name);
    ASSERT_NE(entry, nullptr) << name;
    auto font = doc.dict(*entry);
    ASSERT_TRUE(font);
    const auto metrics = quarn_fonts::pdf::Metrics::from_dict(doc, *font);
    // Codes 1, 2, ... in glyph order read back as the clusters' texts.
    std::vector<std::uint8_t> codes;
    std::string clusters;
    // Glyph i has the two-byte code i + 1, high byte first, so the first glyph is 00 01. The
    // lam-alef glyph shows why whole clusters are compared: its single code has to read back as
    // both letters. Codes and clusters are collected in the same glyph order, so right-to-left
    // text needs no reordering.
    for (std::size_t i = 0; i < source.shaped.glyphs.size(); ++i) {
      codes.push_back(static_cast<std::uint8_t>((i + 1) >> 8));
      codes.push_back(static_cast<std::uint8_t>(i + 1));
      clusters += source.shaped.glyphs[i].text;
    }
    EXPECT_EQ(metrics.decode(codes), clusters) << name;
  }

  // A program the embedding service refuses names nothing and adds nothing.
  styled::ShapedSource junk = runs.at({0, 0});
  junk.program = {1, 2, 3, 4};
  styled::ShapedRuns bad;
  bad.emplace(styled::RunKey{0, 0}, junk);
  // A copy by value, taken before the call, is what shows that a failure leaves the page's fonts
  // as they were.
  const Dict before = fonts;
  auto refused = styled::embed_shaped_resources(doc, fonts, bad);
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().message().empty());
  EXPECT_EQ(fonts, before);
}

TEST(StyledShaped, ContextualRowsStayInOneLook) {
  using C = styled::PreparedChar;
  const std::string mixed_message =
      "contextual/bidi text across font or style boundaries needs a uniform full-face row; mixed contextual "
      "runs "
      "are not yet supported";
  // The characters are given as slot, character and font. A row with contextual text passes only
  // if all of it shares one slot and one font; a row that is kept is not judged.
  struct Case {
    std::vector<C> row;
    std::vector<bool> keep;
    bool ok;
  } cases[] = {
      {{{0, U'\u05D0', "H"}, {1, U'\u05D1', "H"}}, {false}, false},  // Hebrew across two slots
      {{{0, U'\u05D0', "H"}, {1, U'\u05D1', "H"}}, {true}, true},    // kept as it is
      {{{0, U'\u05D0', "H"}, {1, U'\u05D1', "H"}}, {}, true},        // no flag: past the flags, not judged
      {{{0, U'\u05D0', "H"}, {1, U'\u05D1', "H"}}, {false, true}, false},  // a flag past the rows
      {{{0, U'a', "F"}, {1, U'b', "G"}}, {false}, true},                   // Latin mixes freely
      {{{0, U'\u05D0', "H"}, {0, U'\u05D1', "G"}}, {false}, false},        // two fonts
      {{{0, U'a', "F"}, {0, U'\u200D', "F"}}, {false}, true},              // one look
  };
  for (const auto& c : cases) {
    // A plain row goes first so that the row under test has index 1. Its flag must then be found
    // at index 1 too, and a mix-up of the two indexes would show.
    std::vector<std::vector<C>> rows = {{{0, U'x', "F"}}, c.row};
    std::vector<bool> keep = {false};
    // With an empty list there is one flag for two rows, and the second row passes unjudged. This
    // differs from prepare_shaped_rows, which treats a row past the flags as written.
    keep.insert(keep.end(), c.keep.begin(), c.keep.end());
    auto checked = styled::validate_contextual_rows(rows, keep);
    EXPECT_EQ(checked.has_value(), c.ok);
    if (!checked) {
      EXPECT_EQ(checked.error().message(), mixed_message);
    }
  }
}

TEST(StyledShaped, PageFontsWithoutAFontResource) {
  Document doc = Document::new_empty();
  std::vector<TextLine> lines(3);
  // The first name gets a font although the page has none, built from the line's own font name.
  // "TQRang" is one letter short and gets nothing, and neither does F1.
  lines[0].font_resource = "TQRange";
  lines[0].font = "Times-Bold";
  lines[1].font_resource = "TQRang";
  lines[1].font = "Courier";
  lines[2].font_resource = "F1";
  const std::vector<std::size_t> source = {2};
  auto fonts = styled::page_font_metrics(doc, Dict{}, source, lines);
  ASSERT_EQ(fonts.fonts.size(), 1u);
  const Object* range = fonts.fonts.get("TQRange");
  ASSERT_TRUE(range && range->as_dict());
  EXPECT_EQ(range->as_dict()->name("BaseFont"), "Times-Bold");
  EXPECT_EQ(range->as_dict()->name("Encoding"), "WinAnsiEncoding");
  ASSERT_EQ(fonts.metrics.size(), 1u);
  EXPECT_EQ(fonts.metrics.at("TQRange").font_name, "Times-Bold");
}

// 256 entries are read wholesale, skipped ones counted; the paragraph's own
// fonts are read wherever they stand.
TEST(StyledShaped, PageFontsReadTheParagraphsFontsBeyondTheLimit) {
  Document doc = Document::new_empty();
  Dict page_fonts;
  // This entry is no dictionary, so it yields no metrics, yet it uses up one of the 256 places.
  page_fonts.set("Bad", Object(7));
  for (int i = 0; i < 300; ++i) {
    char name[16];
    // Three digits keep the names in numeric order even when they are sorted as text, so the limit
    // falls at the same font whether entries are sorted or kept as inserted.
    std::snprintf(name, sizeof name, "F%03d", i);
    page_fonts.set(name, Object(type1("Helvetica")));
  }
  Dict resources;
  resources.set("Font", Object(doc.add(Object(std::move(page_fonts)))));
  std::vector<TextLine> lines(2);
  lines[0].font_resource = "F299";
  lines[1].font_resource = "F000";
  // Index 9 lies past the two lines and must be ignored, not read.
  const std::vector<std::size_t> source = {0, 1, 9};
  auto fonts = styled::page_font_metrics(doc, resources, source, lines);
  EXPECT_EQ(fonts.fonts.size(), 301u);
  // The 256 places go to "Bad" and F000 to F254, which gives 255 metrics; F299 is added because
  // the paragraph uses it. F000 is used as well but was already read, so it is not counted twice.
  // The dictionary itself keeps all 301 entries.
  EXPECT_EQ(fonts.metrics.size(), 256u);
  EXPECT_TRUE(fonts.metrics.contains("F254"));
  EXPECT_FALSE(fonts.metrics.contains("F255"));
  EXPECT_TRUE(fonts.metrics.contains("F299"));
  EXPECT_FALSE(fonts.metrics.contains("Bad"));
}

TEST(StyledShaped, ParagraphGeometry) {
  Document doc = Document::new_empty();
  quarn_model::Page page;
  page.dict.set("MediaBox", Object(quarn_cos::object::Array{Object(0), Object(0), Object(612), Object(792)}));
  // These are static so that the lambdas below, which capture nothing, can bind references to
  // them.
  static constexpr double inf = std::numeric_limits<double>::infinity();
  static constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string formatting = "the paragraph's formatting must use finite numbers";
  const std::string position = "the paragraph's position and width must be finite";
  struct Case {
    double block_right;
    BlockStyle style;
    double dx, dy, width;
    std::string error;
  };
  // Starts from a default style and lets the caller set just the fields a case is about, so the
  // rest stay unset.
  auto with = [](auto set) {
    BlockStyle s;
    set(s);
    return s;
  };
  // The block starts at 72 on a page 612 wide, and 72 + 504 = 576 leaves 36 to the right edge. An
  // offset of 10 moves the start to 82 and the end stays at 576, hence 494. A block already 600
  // wide keeps its width. A width set in the style wins over the room but is held between 1 and
  // 14400.
  const Case cases[] = {
      {172, {}, 0, 0, 504, ""},
      {672, {}, 0, 0, 600, ""},
      {172, with([](BlockStyle& s) {
         s.offset = std::pair{10.0, 5.0};
       }),
       10, 5, 494, ""},
      {172, with([](BlockStyle& s) { s.width = 0.5; }), 0, 0, 1, ""},
      {172, with([](BlockStyle& s) { s.width = 20000; }), 0, 0, 14400, ""},
      {172, with([](BlockStyle& s) { s.width = 300; }), 0, 0, 300, ""},
      {172, with([](BlockStyle& s) { s.width = inf; }), 0, 0, 0, formatting},
      {172, with([](BlockStyle& s) { s.size = nan; }), 0, 0, 0, formatting},
      {172, with([](BlockStyle& s) {
         s.color = std::array{0.0, inf, 0.0};
       }),
       0, 0, 0, formatting},
      {172, with([](BlockStyle& s) {
         s.offset = std::pair{nan, 0.0};
       }),
       0, 0, 0, position},
      {172, with([](BlockStyle& s) {
         // Both the offset and the width are infinite here, and the formatting message is
         // expected: that check comes before the one on the position.
         s.offset = std::pair{0.0, inf};
         s.width = inf;
       }),
       0, 0, 0, formatting},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    TextBlock block;
    block.rect = {72, 700, c.block_right, 712};
    block.rows = {{0}};
    auto geometry = styled::paragraph_geometry(doc, page, block, c.style);
    if (!c.error.empty()) {
      ASSERT_FALSE(geometry) << i;
      EXPECT_EQ(geometry.error().message(), c.error) << i;
      // Cases with an error leave the numbers at 0; they are never compared.
      continue;
    }
    ASSERT_TRUE(geometry) << i << ": " << geometry.error().message();
    EXPECT_DOUBLE_EQ(geometry->dx, c.dx) << i;
    EXPECT_DOUBLE_EQ(geometry->dy, c.dy) << i;
    EXPECT_DOUBLE_EQ(geometry->width, c.width) << i;
  }
  // A paragraph of several rows grows to the margin when the text reader
  // grouped it, and keeps its own width otherwise; a block width that is no
  // number gives the room.
  struct Rows {
    double right;
    std::size_t rows;
    bool editable;
    double width;
  };
  // The block's own width is 172 - 72 = 100, which is kept only for several rows that were not
  // grouped. The grouped block that ends at 672 is wider than the room and keeps its 600. The last
  // case has a single ungrouped row, so the 504 cannot come from grouping.
  const Rows many[] = {
      {172, 2, false, 100},
      {172, 2, true, 504},
      {672, 3, true, 600},
      {nan, 2, true, 504},
      {nan, 1, false, 504},
  };
  for (const Rows& c : many) {
    TextBlock block;
    block.rect = {72, 686, c.right, 712};
    // Each row holds one line index of its own, as only the number of rows matters here.
    for (std::size_t r = 0; r < c.rows; ++r) block.rows.push_back({r});
    block.editable = c.editable;
    auto geometry = styled::paragraph_geometry(doc, page, block, BlockStyle{});
    ASSERT_TRUE(geometry) << c.rows << " " << c.editable << ": " << geometry.error().message();
    EXPECT_DOUBLE_EQ(geometry->width, c.width) << c.right << " " << c.rows << " " << c.editable;
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
