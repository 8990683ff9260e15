// Layout of added text: wrapping, widths, right-to-left ordering, Thai line
// breaking and the characters a box cannot draw. Shaping runs against faces
// read from the system's Noto files, so the results do not depend on which
// faces this build carries.

#include "quarn_edit/added/layout.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "quarn_fonts/embedding.hpp"
#include "quarn_fonts/shaping.hpp"
#include "quarn_testkit/corpus.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace lay = quarn_edit::added::layout;
namespace sh = quarn_fonts::shaping;
using quarn_edit::added::types::AddedText;
using quarn_edit::added::types::Family;

const std::string kNoto = "/usr/share/fonts/truetype/noto/";

std::vector<std::uint8_t> font_bytes(const std::string& name) {
  const std::filesystem::path path = kNoto + name;
  if (!std::filesystem::exists(path)) return {};
  return quarn_testkit::read_file(path);
}

// Faces given as programs; an empty program is a face the set lacks.
class FileFaces final : public lay::Faces {
 public:
  FileFaces(std::vector<std::uint8_t> arabic, std::vector<std::uint8_t> hebrew, std::vector<std::uint8_t> thai)
      : programs_{std::move(arabic), std::move(hebrew), std::move(thai)} {}
  std::expected<std::vector<sh::ShapedCluster>, sh::ShapeError> shape(std::string_view text, bool rtl,
                                                                      sh::ShapedScript script) const override {
    const auto& p = program(script);
    if (p.empty()) return std::unexpected(sh::ShapeError::NoFace);
    return sh::shape_in_face(p, text, rtl, script);
  }
  bool has(sh::ShapedScript script, char32_t ch) const override {
    const auto& p = program(script);
    return !p.empty() && sh::face_has(p, ch);
  }
  bool complete() const { return !programs_[0].empty() && !programs_[1].empty() && !programs_[2].empty(); }

 private:
  const std::vector<std::uint8_t>& program(sh::ShapedScript s) const {
    return programs_[static_cast<std::size_t>(s.value())];
  }
  std::vector<std::uint8_t> programs_[3];
};

const FileFaces& noto() {
  static const FileFaces faces(font_bytes("NotoSansArabic-Regular.ttf"), font_bytes("NotoSansHebrew-Regular.ttf"),
                               font_bytes("NotoSansThai-Regular.ttf"));
  return faces;
}
const FileFaces& no_faces() {
  static const FileFaces faces({}, {}, {});
  return faces;
}
const FileFaces& hebrew_only() {
  static const FileFaces faces({}, font_bytes("NotoSansHebrew-Regular.ttf"), {});
  return faces;
}

#define NEED_NOTO()                                                                 \
  if (!noto().complete()) GTEST_SKIP() << "the Noto Arabic, Hebrew and Thai faces are not installed"

AddedText box(std::string text, double width, double size = 10) {
  AddedText t;
  t.text = std::move(text);
  t.rect = {0, 100, width, 0};
  t.size = size;
  return t;
}

const std::string kShalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";   // Hebrew "shalom"
const std::string kSalam = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";    // Arabic "salam"
const std::string kSawasdee = "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5";
const std::string kKoKai = "\xE0\xB8\x81";                        // Thai letter ko kai
const std::string kZhe = "\xD0\x96";                              // Cyrillic capital zhe
const std::string kRlm = "\xE2\x80\x8F";

std::string joined(const std::vector<sh::ShapedCluster>& clusters) {
  std::string out;
  for (const auto& c : clusters) out += c.text;
  return out;
}

TEST(AddedLayout, StandardWidths) {
  AddedText t = box("", 100, 12);
  EXPECT_DOUBLE_EQ(lay::standard_width(t, "Wa"), 18.0);
  EXPECT_DOUBLE_EQ(lay::standard_width(t, "\t"), lay::standard_width(t, " "));
  EXPECT_DOUBLE_EQ(lay::standard_width(t, kZhe), 556 * 12 / 1000.0);  // drawn as "?"
  t.char_spacing = 1.5;
  EXPECT_DOUBLE_EQ(lay::standard_width(t, "Wa"), 21.0);
  EXPECT_DOUBLE_EQ(lay::standard_width(t, kZhe), 556 * 12 / 1000.0 + 1.5);  // one character, two bytes
  t.char_spacing = 0;
  t.family = Family::Courier;
  t.bold = true;
  EXPECT_DOUBLE_EQ(lay::standard_width(t, "Wa"), 2 * 600 * 12 / 1000.0);
  t.family = Family::Times;
  t.bold = false;
  t.italic = true;
  EXPECT_DOUBLE_EQ(lay::standard_width(t, "W"), 833 * 12 / 1000.0);
}

TEST(AddedLayout, WrapsStandardText) {
  // Helvetica at 10 points: "one" 16.68, "two" 15.56, "three" 22.79, a space 2.78, "a" 5.56.
  struct Case {
    std::string text;
    double width;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", 100, {""}},
      {"one two three", 40, {"one two", "three"}},
      {"one two three", 200, {"one two three"}},
      {"one two three", 1, {"one", "two", "three"}},  // the box is as wide as the size at least
      {"supercalifragilistic", 30, {"supercalifragilistic"}},
      {"a supercalifragilistic b", 30, {"a", "supercalifragilistic", "b"}},
      {" a", 100, {"a"}},
      {"   a", 100, {"a"}},
      {"a  b", 100, {"a  b"}},
      {"aaa ", 17, {"aaa", ""}},
      {"aaa ", 100, {"aaa "}},
      {"one\ntwo", 100, {"one", "two"}},
      {"one\n", 100, {"one", ""}},
      {"a\r\nb", 100, {"a\r", "b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lay::lines(box(c.text, c.width), no_faces()), c.lines) << "\"" << c.text << "\" in " << c.width;
  }
}

TEST(AddedLayout, ParagraphsAndDirection) {
  const auto laid = lay::wrapped(box("one\n\ntwo", 100), no_faces());
  ASSERT_EQ(laid.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(laid[i].paragraph, i);
    EXPECT_FALSE(laid[i].rtl);
  }
  // Direction comes from the first strong character, isolates skipped;
  // Thai and standard lines are always left to right.
  const std::string lri = "\xE2\x81\xA6", pdi = "\xE2\x81\xA9";
  const auto mixed = lay::wrapped(box(kShalom + " abc\nabc " + kShalom + "\n" + lri + "abc" + pdi + kShalom + "\n123", 500),
                                  no_faces());
  ASSERT_EQ(mixed.size(), 4u);
  EXPECT_TRUE(mixed[0].rtl);
  EXPECT_FALSE(mixed[1].rtl);
  EXPECT_TRUE(mixed[2].rtl);
  EXPECT_FALSE(mixed[3].rtl);
  EXPECT_EQ(mixed[3].paragraph, 3u);
}

TEST(AddedLayout, TextRectAndWidth) {
  AddedText t = box("one two three", 40, 10);
  t.rect = {40, 20, 0, 100};  // corners in any order
  const auto r = lay::text_rect(t, no_faces());
  EXPECT_DOUBLE_EQ(r.x0, 0);
  EXPECT_DOUBLE_EQ(r.x1, 40);
  EXPECT_DOUBLE_EQ(r.y1, 100);
  EXPECT_DOUBLE_EQ(r.y0, 100 - 1.2 * 10 * 2);
  EXPECT_EQ(lay::lines(t, no_faces()), (std::vector<std::string>{"one two", "three"}));
  t.text = "";
  EXPECT_DOUBLE_EQ(lay::text_rect(t, no_faces()).y0, 88);  // one line at least

  AddedText w = box("Wa\nW\n", 1, 12);
  EXPECT_DOUBLE_EQ(lay::text_width(w, no_faces()), 18.0);  // unwrapped
  w.text = "";
  EXPECT_DOUBLE_EQ(lay::text_width(w, no_faces()), 0);
}

TEST(AddedLayout, PlainRightToLeftIsReversedAndMirrored) {
  // An override makes the Latin letters right to left too; the override
  // characters themselves are never drawn.
  const std::string rlo = "\xE2\x80\xAE", pdf = "\xE2\x80\xAC";
  AddedText t = box("", 100);
  auto line = lay::shaped_layout(t, rlo + "x(y\xC2\xBB" + pdf, true, no_faces());
  ASSERT_TRUE(line.has_value()) << line.error().message();
  ASSERT_EQ(line->pieces.size(), 1u);
  EXPECT_EQ(std::get<lay::Plain>(line->pieces[0]).text, "\xC2\xABy)x");
  EXPECT_DOUBLE_EQ(line->width, lay::standard_width(t, "x(y\xC2\xBB"));

  auto empty = lay::shaped_layout(t, "", true, no_faces());
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->pieces.empty());
  EXPECT_EQ(empty->width, 0);
}

TEST(AddedLayout, HebrewRunsInVisualOrder) {
  NEED_NOTO();
  AddedText t = box("", 300, 10);
  t.char_spacing = 0.5;

  // Hebrew alone: one shaped run, last letter leftmost.
  auto alone = lay::shaped_layout(t, kShalom, true, noto());
  ASSERT_TRUE(alone.has_value()) << alone.error().message();
  ASSERT_EQ(alone->pieces.size(), 1u);
  const auto& run = std::get<lay::Shaped>(alone->pieces[0]);
  EXPECT_EQ(run.script, sh::ShapedScript::Hebrew);
  ASSERT_EQ(run.clusters.size(), 4u);
  EXPECT_EQ(run.clusters.front().text, "\xD7\x9D");
  EXPECT_EQ(run.clusters.back().text, "\xD7\xA9");
  double expected = 0;
  for (const auto& c : run.clusters) expected += c.advance * 10 + 0.5;
  EXPECT_NEAR(alone->width, expected, 1e-9);

  // Left-to-right line with Hebrew and digits: the digits keep their order
  // and stand left of the Hebrew word, the space joins the Hebrew run.
  auto mixed = lay::shaped_layout(t, "abc " + kShalom + " 123", false, noto());
  ASSERT_TRUE(mixed.has_value()) << mixed.error().message();
  ASSERT_EQ(mixed->pieces.size(), 3u);
  EXPECT_EQ(std::get<lay::Plain>(mixed->pieces[0]).text, "abc ");
  EXPECT_EQ(std::get<lay::Plain>(mixed->pieces[1]).text, "123");
  const auto& hebrew = std::get<lay::Shaped>(mixed->pieces[2]);
  EXPECT_EQ(hebrew.clusters.front().text, " ");
  EXPECT_EQ(hebrew.clusters.back().text, "\xD7\xA9");

  // Right-to-left paragraph: the number is leftmost.
  auto rtl = lay::shaped_layout(t, kShalom + " 123", true, noto());
  ASSERT_TRUE(rtl.has_value());
  ASSERT_EQ(rtl->pieces.size(), 2u);
  EXPECT_EQ(std::get<lay::Plain>(rtl->pieces[0]).text, "123");
  EXPECT_EQ(std::get<lay::Shaped>(rtl->pieces[1]).clusters.front().text, " ");

  // A right-to-left mark steers the order but is never drawn.
  auto marked = lay::shaped_layout(t, kShalom + kRlm + "!", true, noto());
  ASSERT_TRUE(marked.has_value());
  std::string drawn;
  for (const auto& piece : marked->pieces) {
    if (const auto* p = std::get_if<lay::Plain>(&piece)) drawn += p->text;
    if (const auto* s = std::get_if<lay::Shaped>(&piece)) drawn += joined(s->clusters);
  }
  EXPECT_EQ(drawn.find(kRlm), std::string::npos);
  EXPECT_NE(drawn.find("\xD7\xA9"), std::string::npos);
}

TEST(AddedLayout, ArabicRunsAndMissingFace) {
  AddedText t = box("", 300, 10);
  // Without the Arabic face shaping fails, and measuring falls back to the
  // standard width, one "?" per letter.
  auto failed = lay::shaped_layout(t, kSalam, true, no_faces());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(),
            "Arabic text needs QUARN's Arabic font, which this build doesn't include (to build it in, set "
            "WEFT_FONTS_DIR to a weft-fonts checkout that has an Arab face)");
  EXPECT_DOUBLE_EQ(lay::shaped_width(t, kSalam, true, no_faces()), 4 * 556 * 10 / 1000.0);
  auto hebrew = lay::shaped_layout(t, kShalom, true, no_faces());
  ASSERT_FALSE(hebrew.has_value());
  EXPECT_EQ(hebrew.error().message(),
            "Hebrew text needs QUARN's Hebrew font, which this build doesn't include (to build it in, set "
            "WEFT_FONTS_DIR to a weft-fonts checkout that has a Hebr face)");
  if (!sh::arabic_has(0x0633)) {
    EXPECT_EQ(lay::shaped_layout(t, kSalam, true).error().message(), failed.error().message());
  }

  NEED_NOTO();
  // Arabic digits after Arabic letters stay left to right, left of the word.
  auto mixed = lay::shaped_layout(t, kSalam + " 123", true, noto());
  ASSERT_TRUE(mixed.has_value()) << mixed.error().message();
  ASSERT_EQ(mixed->pieces.size(), 2u);
  EXPECT_EQ(std::get<lay::Plain>(mixed->pieces[0]).text, "123");
  const auto& arabic = std::get<lay::Shaped>(mixed->pieces[1]);
  EXPECT_EQ(arabic.script, sh::ShapedScript::Arabic);
  EXPECT_EQ(arabic.clusters.front().text, " ");

  // A glyph the face lacks names the segment.
  auto missing = lay::shaped_layout(t, kShalom, true, FileFaces({}, font_bytes("NotoSansThai-Regular.ttf"), {}));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "the Hebrew font can't show \"" + kShalom + "\"");
}

TEST(AddedLayout, ThaiMessages) {
  EXPECT_EQ(lay::thai_error(0, "x").message(),
            "Thai text needs a Thai font in this build; rebuild with WEFT_FONTS_DIR pointing to weft-fonts with a "
            "Thai face");
  EXPECT_EQ(lay::thai_error(1, kKoKai).message(), "the Thai font can't show \"" + kKoKai + "\"");
  EXPECT_EQ(lay::thai_error(2, "x").message(), "the Thai glyphs are too complex; use a shorter text box");
  EXPECT_EQ(lay::thai_error(7, "x").message(), "the Thai glyphs are too complex; use a shorter text box");
}

TEST(AddedLayout, ThaiBreaksBetweenClusters) {
  NEED_NOTO();
  // A long Thai run breaks between clusters; every line fits unless it holds
  // one cluster only, and the lines put back together give the paragraph.
  const std::string text = kSawasdee + kSawasdee + kSawasdee + kSawasdee;
  AddedText t = box(text, 30, 10);
  const auto laid = lay::wrapped(t, noto());
  ASSERT_GT(laid.size(), 1u);
  std::string back;
  for (const auto& line : laid) {
    EXPECT_FALSE(line.rtl);
    EXPECT_FALSE(line.text.empty());
    EXPECT_LE(lay::shaped_width(t, line.text, false, noto()), 30 + 1e-9);
    back += line.text;
  }
  EXPECT_EQ(back, text);

  // Latin letters inside a Thai paragraph break between letters ("ab" is
  // 11.12 points at 10, wider than the 10-point minimum).
  EXPECT_EQ(lay::lines(box(kKoKai + "abc", 1, 10), noto()), (std::vector<std::string>{kKoKai, "a", "b", "c"}));

  // Without a Thai face the paragraph is wrapped at spaces, left to right.
  const auto fallback = lay::wrapped(box(kSawasdee + " " + kSawasdee, 1000), no_faces());
  ASSERT_EQ(fallback.size(), 1u);
  EXPECT_EQ(fallback[0].text, kSawasdee + " " + kSawasdee);
  EXPECT_FALSE(fallback[0].rtl);
}

TEST(AddedLayout, WrapsRightToLeftAtSpaces) {
  NEED_NOTO();
  const std::string text = kShalom + " " + kShalom + " " + kShalom;
  AddedText t = box(text, 1, 10);
  const double word = lay::shaped_width(t, kShalom, true, noto());
  const double space = lay::shaped_width(t, " ", true, noto());
  t.rect = {0, 0, 2 * word + space + 0.01, 100};
  const auto laid = lay::wrapped(t, noto());
  ASSERT_EQ(laid.size(), 2u);
  EXPECT_EQ(laid[0].text, kShalom + " " + kShalom);
  EXPECT_EQ(laid[1].text, kShalom);
  EXPECT_TRUE(laid[0].rtl && laid[1].rtl);
}

TEST(AddedLayout, FirstUndrawable) {
  struct Case {
    std::string text;
    const FileFaces* faces;
    std::optional<char32_t> expected;
  };
  const std::vector<Case> cases = {
      {"Hello, world\t!\n", &no_faces(), std::nullopt},
      {"Hello " + kZhe, &no_faces(), U'\u0416'},
      {"a" + kRlm + "b", &no_faces(), std::nullopt},  // a mark that is never drawn
      {kShalom, &no_faces(), U'\u05E9'},
      {kShalom, &hebrew_only(), std::nullopt},  // covered Hebrew passes in a standard-font box
      {kShalom + " " + kZhe, &hebrew_only(), U'\u0416'},
      {kSalam, &hebrew_only(), U'\u0633'},
      {"\xD8\x9C", &no_faces(), std::nullopt},  // the Arabic letter mark is a control
      {kKoKai, &no_faces(), U'\u0E01'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lay::first_undrawable(box(c.text, 100), *c.faces), c.expected) << c.text;
  }
  if (noto().complete()) {
    EXPECT_EQ(lay::first_undrawable(box(kSawasdee + " " + kZhe, 100), noto()), U'\u0416');
    EXPECT_EQ(lay::first_undrawable(box(kSawasdee + " " + kSalam + " " + kShalom, 100), noto()), std::nullopt);
  }
}

TEST(AddedLayout, FontFileBox) {
  const auto latin = font_bytes("NotoSans-Regular.ttf");
  if (latin.empty()) GTEST_SKIP() << "NotoSans-Regular.ttf is not installed";
  AddedText t = box("Wa " + kZhe, 500, 12);
  t.font = std::make_shared<const quarn_cos::Contents>(latin);
  t.char_spacing = 3;
  // What the face lacks counts, WinAnsi does not.
  EXPECT_EQ(lay::first_undrawable(t, noto()), std::nullopt);
  t.text = "a" + kShalom;
  EXPECT_EQ(lay::first_undrawable(t, noto()), U'\u05E9');
  // Face widths leave character spacing out.
  t.text = "Wa\nWaWa";
  const double wawa = *quarn_fonts::embedding::face_text_width(latin, "WaWa", 12);
  EXPECT_DOUBLE_EQ(lay::text_width(t, noto()), wawa);
  // Wrapping measures with the face.
  t.text = "WaWa WaWa";
  t.rect = {0, 0, 2 * wawa, 100};
  EXPECT_EQ(lay::lines(t, noto()), (std::vector<std::string>{"WaWa", "WaWa"}));

  // A file that is no font draws nothing and measures nothing.
  t.font = std::make_shared<const quarn_cos::Contents>(std::vector<std::uint8_t>{1, 2, 3});
  t.text = "\nab";
  EXPECT_EQ(lay::first_undrawable(t, noto()), U'a');
  EXPECT_EQ(lay::text_width(t, noto()), 0);
  t.text = "one two three";
  t.rect = {0, 0, 40, 100};
  t.size = 10;
  t.char_spacing = 0;
  EXPECT_EQ(lay::lines(t, noto()), (std::vector<std::string>{"one two", "three"}));
}

TEST(AddedLayout, Nums) {
  using quarn_cos::object::Object;
  auto doc = quarn_cos::document::Document::new_empty();
  const auto array = doc.add(Object(quarn_cos::object::Array{Object(1), Object(2.5), Object::name("N"),
                                                              Object(quarn_cos::object::ObjRef{1, 0}), Object(-3)}));
  const Object direct(quarn_cos::object::Array{Object(4), Object(true)});
  EXPECT_EQ(lay::nums(doc, &direct), (std::vector<double>{4}));
  const Object ref(array);
  EXPECT_EQ(lay::nums(doc, &ref), (std::vector<double>{1, 2.5, -3}));
  EXPECT_TRUE(lay::nums(doc, nullptr).empty());
  const Object number(5);
  EXPECT_TRUE(lay::nums(doc, &number).empty());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
