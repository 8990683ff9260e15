#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "images_fixture.hpp"
#include "quarn_content/interpret.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_edit/added/draw.hpp"
#include "quarn_fonts/script.hpp"
#include "quarn_fonts/std14_metrics.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_platform/utf8.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_edit::added::draw::draw;
using quarn_edit::added::draw::Drawing;
using quarn_edit::added::draw::LaidLine;
using quarn_edit::added::types::AddedImage;
using quarn_edit::added::types::AddedText;
using quarn_edit::added::types::Align;
using quarn_edit::added::types::Family;
using quarn_geom::Matrix;

// One line per paragraph unless lines are given; widths from the standard
// Helvetica metrics.
struct Layout : quarn_edit::added::draw::TextLayout {
  // When filled, these lines are returned as they stand and the item's text is not looked at.
  std::vector<LaidLine> preset;
  std::vector<LaidLine> wrapped(const AddedText& item) const override {
    if (!preset.empty()) return preset;
    std::vector<LaidLine> out;
    std::size_t start = 0, paragraph = 0;
    while (true) {
      auto end = item.text.find('\n', start);
      // For the last paragraph end is npos; substr clamps the huge length to the end of the text.
      out.push_back({item.text.substr(start, end - start), false, paragraph++});
      if (end == std::string::npos) return out;
      start = end + 1;
    }
  }
  // Glyph widths are summed per WinAnsi byte in thousandths of the size, but spacing is added per
  // decoded character, since a UTF-8 character may take several bytes. The spacing after the last
  // character is included.
  double standard_width(const AddedText& item, std::string_view line) const override {
    double units = 0;
    for (auto byte : quarn_fonts::win_ansi(line)) units += quarn_fonts::std14_metrics::WIDTHS[0][byte];
    auto chars = quarn_platform::utf8::decode_lossy(line).size();
    return item.size * units / 1000 + item.char_spacing * static_cast<double>(chars);
  }
};

quarn_cos::document::Document empty_doc() {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  return quarn_edit_test::open_pdf(b.build());
}

std::string text_of(const Drawing& d) {
  return std::string(d.content.begin(), d.content.end());
}

// Start and end are the text matrices before and after a run, so their e values give its left and
// right ends in text space. The view matrix shows up in ctm only.
struct Seen {
  struct Run {
    Matrix start, end, ctm;
    std::string font;
  };
  std::vector<Run> runs;
  std::vector<std::pair<std::string, Matrix>> images;
};

// Walks the drawing with the page interpreter.
Seen interpret(const quarn_cos::document::Document& doc, const Drawing& d) {
  struct Device : quarn_content::Device {
    Seen seen;
    void text(const quarn_content::TextRun& run) override {
      seen.runs.push_back({run.text_matrix, run.end_matrix, run.state.ctm, run.state.text.font_name});
    }
    void image(const quarn_content::ImageDraw& draw) override {
      seen.images.emplace_back(draw.name, draw.state.ctm);
    }
  } device;
  auto parsed = quarn_content::parse(d.content);
  auto budget = quarn_cos::budget::DecodeBudget::page();
  quarn_content::Interpreter interpreter(doc, device, budget);
  // Starting from an identity matrix means that every transformation recorded comes from the
  // drawing itself.
  interpreter.run(parsed.ops, d.resources, Matrix{});
  return device.seen;
}

void expect_matrix(const Matrix& m, std::array<double, 6> v, double tolerance = 1e-3) {
  EXPECT_NEAR(m.a, v[0], tolerance);
  EXPECT_NEAR(m.b, v[1], tolerance);
  EXPECT_NEAR(m.c, v[2], tolerance);
  EXPECT_NEAR(m.d, v[3], tolerance);
  EXPECT_NEAR(m.e, v[4], tolerance);
  EXPECT_NEAR(m.f, v[5], tolerance);
}

// placement holds the image matrix expected under an identity view. placement_text is the same
// matrix as written in the stream; if it is empty, the comparison of the whole text is skipped.
struct PictureCase {
  std::string what;
  std::array<double, 4> crop{};
  std::uint8_t turns = 0;
  bool flip_h = false;
  std::array<double, 6> placement;
  std::string placement_text;
};

TEST(AddedDraw, PicturesArePlacedCroppedFlippedAndTurnedInTheirBox) {
  quarn_testkit::PdfBuilder b;
  auto image_num = quarn_edit_test::add_image(b);
  auto not_image = b.add_stream("/Subtype /Form", "");
  b.add_page("");
  auto doc = quarn_edit_test::open_pdf(b.build());
  double nan = std::nan("");
  // The box is 200 by 150 with its lower left corner at (100, 200). A left crop of 0.25 leaves
  // three quarters to fill it, so the full image is 200 / 0.75 = 266.667 wide and starts at 100 -
  // 0.25 * 266.667 = 33.333. In the scaled crop 0.05 stays visible, hence 200 / 0.05 = 4000. The
  // last case mirrors the image before turning it, which moves its origin from (300, 200) to (300,
  // 350).
  const PictureCase cases[] = {
      {"plain", {}, 0, false, {200, 0, 0, 150, 100, 200}, "200 0 0 150 100 200"},
      {"turned once", {}, 1, false, {0, 150, -200, 0, 300, 200}, "0 150 -200 0 300 200"},
      {"left crop",
       {0.25, 0, 0, 0},
       0,
       false,
       {266.667, 0, 0, 150, 33.333, 200},
       "266.667 0 0 150 33.333 200"},
      // 0.6 and 0.5 scale to a sum of 0.95; negative and NaN fractions draw as 0.
      {"crop scaled",
       {0.6, -0.5, 0.5, nan},
       0,
       false,
       {4000, 0, 0, 150, 100 - 0.6 * 0.95 / 1.1 * 4000, 200},
       ""},
      {"flipped and turned", {}, 1, true, {0, -150, -200, 0, 300, 350}, "0 -150 -200 0 300 350"},
  };
  Dict no_fonts;
  Layout layout;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AddedImage p;
    // The corners are given in reverse order; the clip rectangle below still has to start at the
    // lower left with a positive size.
    p.rect = {300, 350, 100, 200};
    p.crop = c.crop;
    p.image = ObjRef{image_num, 0};
    p.quarter_turns = c.turns;
    p.flip_h = c.flip_h;
    // An identity view writes the drawing as it comes; a shifted view moves it all.
    auto d = draw(doc, p, Matrix{}, no_fonts, layout);
    ASSERT_TRUE(d) << d.error().message();
    if (!c.placement_text.empty()) {
      EXPECT_EQ(text_of(*d), fmt::format("q 1 0 0 1 0 0 cm\n100 200 200 150 re W n {} cm /TQImg{} Do\nQ\n",
                                         c.placement_text, image_num));
    }
    auto name = fmt::format("TQImg{}", image_num);
    EXPECT_EQ(d->resources.get("XObject")->as_dict()->reference(name), (ObjRef{image_num, 0}));

    // The second drawing goes through the interpreter, which also covers the case without a
    // literal text. The tolerance of 0.01 allows for expected values rounded to three decimals.
    auto shifted = draw(doc, p, Matrix{1, 0, 0, 1, 10, 20}, no_fonts, layout);
    ASSERT_TRUE(shifted);
    auto seen = interpret(doc, *shifted);
    ASSERT_EQ(seen.images.size(), 1u);
    EXPECT_EQ(seen.images[0].first, name);
    auto m = c.placement;
    expect_matrix(seen.images[0].second, {m[0], m[1], m[2], m[3], m[4] + 10, m[5] + 20}, 0.01);
  }

  AddedImage wrong;
  wrong.rect = {0, 0, 1, 1};
  wrong.image = ObjRef{not_image, 0};
  auto refused = draw(doc, wrong, Matrix{}, no_fonts, layout);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "not an image");
  // No object has this number, so the drawing must fail here as well; the message is left open.
  wrong.image = ObjRef{9999, 0};
  ASSERT_FALSE(draw(doc, wrong, Matrix{}, no_fonts, layout));
}

// The box spans 100 to 300 across and 500 to 700 upwards, which is where the edges 100 and 300 and
// the centre 200 in the tests come from.
AddedText box(std::string text) {
  AddedText t;
  t.text = std::move(text);
  t.rect = {100, 500, 300, 700};
  t.size = 12;
  return t;
}

TEST(AddedDraw, StandardTextLinesSitWhereTheBoxSays) {
  auto doc = empty_doc();
  Layout layout;
  Dict fonts;

  AddedText t = box("Hello\nWorld wide\nend");
  t.align = Align::Left;
  // An unset entry and a paragraph past the end of the list both fall back to align, so lines one
  // and three are left-aligned and only the second goes right.
  t.aligns = {std::nullopt, Align::Right};
  // Components outside 0 to 1 are clamped, which gives "1 0 0.5 rg" below.
  t.color = {2, -1, 0.5};
  auto d = draw(doc, t, Matrix{}, fonts, layout);
  ASSERT_TRUE(d) << d.error().message();
  auto text = text_of(*d);
  EXPECT_TRUE(text.starts_with(
      "q 1 0 0 1 0 0 cm\nBT /TQFHelvetica 12 Tf 1 0 0.5 rg\n1 0 0 1 100 688.6 Tm 0 Tw (Hello) Tj\n"))
      << text;
  EXPECT_EQ(text.find("Tc"), std::string::npos);
  EXPECT_TRUE(text.ends_with("ET\nQ\n"));
  const Dict* font = d->resources.get("Font")->as_dict()->get("TQFHelvetica")->as_dict();
  ASSERT_TRUE(font);
  EXPECT_EQ(font->name("Encoding"), "WinAnsiEncoding");

  auto seen = interpret(doc, *d);
  ASSERT_EQ(seen.runs.size(), 3u);
  EXPECT_NEAR(seen.runs[0].start.f, 688.6, 1e-9);
  EXPECT_NEAR(seen.runs[1].start.f, 674.2, 1e-9);
  EXPECT_EQ(seen.runs[0].start.e, 100);
  EXPECT_EQ(seen.runs[2].start.e, 100);
  // The second source line is right-aligned: it ends at the box's right edge.
  EXPECT_NEAR(seen.runs[1].end.e, 300, 0.01);
  EXPECT_EQ(seen.runs[0].font, "TQFHelvetica");

  // Centred under a view matrix that turns the page.
  t.aligns.clear();
  t.align = Align::Center;
  t.char_spacing = 0.5;
  // The view is written as the outer cm and the text is laid out in the unturned box, so the
  // centre to check is still x = 200.
  auto turned = draw(doc, t, Matrix{0, 1, -1, 0, 792, 0}, fonts, layout);
  ASSERT_TRUE(turned);
  auto turned_text = text_of(*turned);
  EXPECT_TRUE(
      turned_text.starts_with("q 0 1 -1 0 792 0 cm\nBT /TQFHelvetica 12 Tf 1 0 0.5 rg\n0.5 Tc\n1 0 0 1 "))
      << turned_text;
  auto centred = interpret(doc, *turned);
  ASSERT_EQ(centred.runs.size(), 3u);
  for (const auto& run : centred.runs) {
    expect_matrix(run.ctm, {0, 1, -1, 0, 792, 0});
    // The drawn advance includes a character spacing after the last glyph.
    EXPECT_NEAR((run.start.e + run.end.e) / 2, 200, 0.01);
  }
}

TEST(AddedDraw, JustifiedLinesStretchToTheBoxButTheLastOne) {
  auto doc = empty_doc();
  Layout layout;
  // The first three lines belong to paragraph 0 and the last to paragraph 1. That makes "six" and
  // "seven eight" the final lines of their paragraphs, while the two lines before them are
  // stretched.
  layout.preset = {
      {"one two three", false, 0}, {"four five", false, 0}, {"six", false, 0}, {"seven eight", false, 1}};
  AddedText t = box("one two three four five six\nseven eight");
  t.align = Align::Justify;
  auto d = draw(doc, t, Matrix{}, Dict{}, layout);
  ASSERT_TRUE(d) << d.error().message();
  auto seen = interpret(doc, *d);
  ASSERT_EQ(seen.runs.size(), 4u);
  EXPECT_NEAR(seen.runs[0].end.e, 300, 0.01);
  EXPECT_NEAR(seen.runs[1].end.e, 300, 0.01);
  for (const auto& run : seen.runs) EXPECT_EQ(run.start.e, 100);
  // The last line of each paragraph keeps its natural width.
  EXPECT_LT(seen.runs[2].end.e, 300);
  EXPECT_LT(seen.runs[3].end.e, 300);
  // The unstretched line is still written as one plain string.
  EXPECT_NE(text_of(*d).find("(six) Tj"), std::string::npos);
}

TEST(AddedDraw, CourierLeavesOutTheEncodingOnlyForAscii) {
  auto doc = empty_doc();
  Layout layout;
  struct Case {
    Family family;
    bool bold, italic;
    std::string text;
    std::string resource;
    bool encoding;
  };
  // Plain ASCII in Courier goes without an Encoding entry, and the accented letter brings it back.
  // Helvetica and Times carry the entry even for ASCII.
  const Case cases[] = {
      {Family::Courier, false, false, "plain", "TQFCourier", false},
      {Family::Courier, true, true, "caf\xC3\xA9", "TQFCourierBoldOblique", true},
      {Family::Helvetica, false, false, "plain", "TQFHelvetica", true},
      {Family::Times, false, false, "plain", "TQFTimesRoman", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resource);
    AddedText t = box(c.text);
    t.family = c.family;
    t.bold = c.bold;
    t.italic = c.italic;
    auto d = draw(doc, t, Matrix{}, Dict{}, layout);
    ASSERT_TRUE(d);
    const Dict* font = d->resources.get("Font")->as_dict()->get(c.resource)->as_dict();
    ASSERT_TRUE(font);
    std::vector<std::string> keys;
    for (const auto& [key, value] : font->entries()) keys.push_back(key);
    std::vector<std::string> expected{"Type", "Subtype", "BaseFont"};
    if (c.encoding) expected.push_back("Encoding");
    // The keys are compared as an ordered list, so an additional entry or a different order fails
    // too.
    EXPECT_EQ(keys, expected);
  }
}

TEST(AddedDraw, FontFileTextIsDrawnWithItsCodes) {
  auto doc = empty_doc();
  Layout layout;
  AddedText t = box("Hi\xE2\x98\x83!\nok");  // the face has no snowman
  t.font = std::make_shared<const quarn_cos::Contents>(quarn_fonts::script::INTER_REGULAR.begin(),
                                                             quarn_fonts::script::INTER_REGULAR.end());
  // Justify and the character spacing are set on purpose: text in a font file has to ignore both,
  // which the checks for Tw, Tc and the left edge confirm.
  t.align = Align::Justify;
  t.char_spacing = 3;
  Dict page_fonts;
  // Stands for a font the page already has; the drawing's font dictionary must carry it along with
  // the new one.
  page_fonts.set("F1", Object(ObjRef{1, 0}));
  auto d = draw(doc, t, Matrix{}, page_fonts, layout);
  ASSERT_TRUE(d) << d.error().message();
  auto text = text_of(*d);
  // Left edge, no word or character spacing; the page's fonts stay beside it.
  EXPECT_EQ(text.find("Tw"), std::string::npos);
  EXPECT_EQ(text.find("Tc"), std::string::npos);
  const Dict* fonts = d->resources.get("Font")->as_dict();
  EXPECT_TRUE(fonts->contains("F1"));
  auto seen = interpret(doc, *d);
  ASSERT_EQ(seen.runs.size(), 2u);
  EXPECT_TRUE(fonts->contains(seen.runs[0].font));
  EXPECT_EQ(seen.runs[0].start.e, 100);
  EXPECT_NEAR(seen.runs[1].start.f, 674.2, 1e-9);
  // One code per character, in order; the embedding draws the snowman with
  // its stand-in.
  auto first = text.find("Tm <");
  ASSERT_NE(first, std::string::npos);
  // Skipping the four characters of "Tm <" leaves four codes of four hex digits each and the
  // closing bracket, 17 characters. The snowman holds code 0003, so a missing glyph does not shift
  // the codes after it.
  EXPECT_EQ(text.substr(first + 4, 17), "0001000200030004>");

  // Right alignment measures with the face's advances.
  t.align = Align::Right;
  auto right = draw(doc, t, Matrix{}, page_fonts, layout);
  ASSERT_TRUE(right);
  for (const auto& run : interpret(doc, *right).runs) EXPECT_NEAR(run.end.e, 300, 0.01);
}

TEST(AddedDraw, ScriptsThatNeedShapingAreRefusedNotDrawnAsQuestionMarks) {
  auto doc = empty_doc();
  Layout layout;
  // Arabic, Hebrew and Thai; a replaced item's text is treated as a new one's.
  for (std::string text : {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
                           "ok \xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1"}) {
    // Drawn as shaped glyphs where the build has the script's face, else
    // refused with the face it lacks; never a row of question marks.
    auto d = draw(doc, box(text), Matrix{}, Dict{}, layout);
    if (d) {
      EXPECT_EQ(text_of(*d).find("(?"), std::string::npos) << text_of(*d);
    } else {
      // Which branch runs depends on the faces in the build, so a refusal is only required to
      // mention a font.
      EXPECT_NE(d.error().message().find("font"), std::string::npos) << d.error().message();
    }
  }
  // Other characters outside WinAnsi still take the standard path.
  auto cyrillic = draw(doc, box("\xD0\x96"), Matrix{}, Dict{}, layout);
  ASSERT_TRUE(cyrillic);
  // Cyrillic needs no shaping, so the letter is replaced by a question mark instead of being
  // refused.
  EXPECT_NE(text_of(*cyrillic).find("(?) Tj"), std::string::npos);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
