/*
 * Checks how laid-out items become PDF page content: fills, lines, outlines, turned groups, text
 * runs and images are written as operators into a PageState, which also gathers the fonts and
 * images the page uses. A whole page is then added to the Document with those resources. The
 * Emitter outlives a single page: its notes and its map of image digests are shared by all pages,
 * which is why a message or a picture appears only once. The tests compare the exact operator
 * text, so number format and operator order matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "quarn_cos/document.hpp"
#include "quarn_xfa/pdf/emitter.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace items = quarn_xfa::layout::items;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_xfa::pdf::Emitter;
using quarn_xfa::pdf::PageState;

// The height is needed to turn layout positions, measured from the top, into PDF positions
// measured from the bottom.
PageState state(double height = 792) {
  PageState s;
  s.height = height;
  return s;
}

// With the default page height the baseline lands at 792 - 92 = 700, the y value in the expected
// text matrices.
quarn_xfa::text::Span run(std::string text, double scale = 1) {
  quarn_xfa::text::Span s;
  s.text = std::move(text);
  s.size = 10;
  s.x = 72;
  s.y = 92;
  s.horizontal_scale = scale;
  return s;
}

TEST(XfaEmitter, PaintedItems) {
  auto s = state();
  Emitter::fill(s, items::Fill{10, 20, 100, 50, {1, 1, 1}});
  // The re operator takes the lower left corner, so y is 792 - 20 - 50 = 722.
  EXPECT_EQ(s.content, "1 1 1 rg 10 722 100 50 re f\n");
  s.content.clear();
  Emitter::line(s, items::Line{10, 92, 200, 92, 0.5, {0, 0, 0}, true});
  // The last flag of the line asks for dashes. They are graphics state, so q and Q keep them from
  // reaching later items.
  EXPECT_EQ(s.content, "q 0 0 0 RG 0.5 w [2 2] 0 d 10 700 m 200 700 l S Q\n");

  s.content.clear();
  items::Outline o;
  o.stroke_width = 2;
  o.x = 10, o.y = 20, o.width = 100, o.height = 50;
  Emitter::outline(s, o);
  // The path is drawn half a stroke width inside the box so that the stroke does not spill over
  // it: with width 2 the left edge moves from 10 to 11 and the top from 772 to 771.
  EXPECT_EQ(s.content, "q 0 0 0 RG 2 w 11 771 m 109 771 l 109 723 l 11 723 l h S Q\n");
  s.content.clear();
  // With this style there is no stroke, and as nothing is filled either, no operators are written
  // at all.
  o.stroke_style = 2;
  Emitter::outline(s, o);
  EXPECT_EQ(s.content, "");

  auto turned = state(800);
  items::Turned g;
  // The turn counts quarter turns about the point (x, y). A half turn about (50, 800 - 60 = 740)
  // needs an offset of twice that point, 100 and 1480.
  g.x = 50, g.y = 60, g.turn = 2;
  Emitter::begin(turned, g);
  Emitter::end(turned);
  EXPECT_EQ(turned.content, "q -1 0 0 -1 100 1480 cm\nQ\n");
  auto quarter = state();
  // The fixed point is (100, 592) in PDF units. A quarter turn maps x to e - y and y to x + f, so
  // e is 100 + 592 = 692 and f is 592 - 100 = 492.
  g.x = 100, g.y = 200, g.turn = 1;
  Emitter::begin(quarter, g);
  EXPECT_EQ(quarter.content, "q 0 1 -1 0 692 492 cm\n");
}

TEST(XfaEmitter, TextRuns) {
  Document doc = Document::new_empty();
  Emitter e(doc);
  auto s = state();
  e.text(s, run("Total (net)"));
  EXPECT_EQ(s.content, "BT /Helv 10 Tf 0 0 0 rg 1 0 0 1 72 700 Tm (Total \\(net\\)) Tj ET\n");
  s.content.clear();
  auto bold = run("Name", 0.9);
  bold.family = quarn_xfa::text::Family::Times;
  bold.bold = true;
  bold.size = 12;
  bold.colour = {0.2, 0.4, 0.6};
  e.text(s, bold);
  // The scale 0.9 becomes 90 Tz. That setting outlasts ET, so only scaled runs are wrapped in q
  // and Q.
  EXPECT_EQ(s.content, "q BT /TiBo 12 Tf 0.2 0.4 0.6 rg 90 Tz 1 0 0 1 72 700 Tm (Name) Tj ET Q\n");
  s.content.clear();
  // A scale this close to 1 is treated as 1, which keeps rounding noise out of the content.
  e.text(s, run("x", 1.0000005));
  EXPECT_EQ(s.content.find("Tz"), std::string::npos);
  EXPECT_EQ(s.fonts.size(), 2u);
  EXPECT_EQ(s.fonts.begin()->first, "Helv");

  EXPECT_TRUE(e.notes.empty());
  e.text(s, run("tab\tand \xE2\x82\xAC"));  // tab and euro: drawable
  EXPECT_TRUE(e.notes.empty());
  e.text(s, run("a \xE2\x86\x92 b"));  // rightwards arrow
  e.text(s, run("\xCE\xA9"));          // capital omega: no second note
  // The emitter keeps one note for undrawable text, naming the first such character, however many
  // runs have one.
  ASSERT_EQ(e.notes.size(), 1u);
  EXPECT_EQ(e.notes[0],
            "some of the form's text has characters the standard fonts can't draw (the first is \"\xE2\x86\x92\" "
            "(U+2192)); they are shown as ? until QUARN can embed fonts for them");

  // How the note names the first undrawable character: a control or a
  // combining mark by its code, any other character as itself.
  const struct {
    const char* text;
    const char* named;
  } firsts[] = {
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "\"\xC5\x81\" (U+0141)"},                      // Łódź
      {"a\x07", "\"\\u{7}\" (U+0007)"},               // bell
      {"e\xCC\x81", "\"\\u{301}\" (U+0301)"},         // combining acute
      {"x\xEF\xBE\x9E y", "\"\\u{ff9e}\" (U+FF9E)"},  // half-width voiced sound mark
      {"x\xEF\xBE\x9F", "\"\\u{ff9f}\" (U+FF9F)"},    // half-width semi-voiced sound mark
  };
  for (const auto& c : firsts) {
    // A new emitter for each case, because one that already holds the note would not add another.
    Emitter fresh(doc);
    PageState page = state();
    fresh.text(page, run(c.text));
    ASSERT_EQ(fresh.notes.size(), 1u) << c.named;
    EXPECT_NE(fresh.notes[0].find(std::string("(the first is ") + c.named + ")"), std::string::npos)
        << fresh.notes[0];
  }
}

TEST(XfaEmitter, PageFrame) {
  Document doc = Document::new_empty();
  Emitter e(doc);
  const quarn_cos::object::ObjRef parent = doc.add(quarn_cos::object::Object(Dict{}));
  items::Page empty;
  auto ref = e.page(empty, parent);
  ASSERT_TRUE(ref);
  auto held = doc.get(*ref);
  const Dict& page = *held->as_dict();
  std::vector<std::string> keys;
  for (const auto& [k, v] : page) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Parent", "MediaBox", "Resources", "Contents"}));
  // Even an empty page gets a font dictionary and a content stream, both empty.
  EXPECT_TRUE(page.get("Resources")->as_dict()->get("Font")->as_dict()->empty());
  auto contents = doc.get(*page.reference("Contents"));
  EXPECT_TRUE(contents->as_stream()->decoded()->empty());

  // Three runs use two faces, and each face is listed once although the first is used again after
  // the second.
  items::Page two;
  two.items.push_back({run("a")});
  auto times = run("b");
  times.family = quarn_xfa::text::Family::Times;
  times.bold = true;
  two.items.push_back({times});
  two.items.push_back({run("c")});
  auto second = e.page(two, parent);
  ASSERT_TRUE(second);
  auto held2 = doc.get(*second);
  const Dict* fonts = held2->as_dict()->get("Resources")->as_dict()->get("Font")->as_dict();
  std::vector<std::string> names;
  for (const auto& [k, v] : *fonts) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{"Helv", "TiBo"}));
}

}  // namespace

namespace {

std::shared_ptr<const std::vector<std::uint8_t>> shared(std::vector<std::uint8_t> b) {
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(b));
}

// The frame header gives a height of 10 and a width of 20. The Adobe segment has to go in front of
// it to be noticed.
std::vector<std::uint8_t> jpeg(std::uint8_t components, bool adobe) {
  std::vector<std::uint8_t> b{0xFF, 0xD8};
  if (adobe) b.insert(b.end(), {0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 2});
  b.insert(b.end(), {0xFF, 0xC0, 0, 11, 8, 0, 10, 0, 20, components, 1, 0x11, 0, 0xFF, 0xD9, 0, 0, 0, 0});
  return b;
}

TEST(XfaEmitterImages, JpegsAreEmbeddedOnceByDigest) {
  Document doc = Document::new_empty();
  Emitter e(doc);
  auto bytes = shared(jpeg(1, false));
  std::vector<std::string> contents;
  std::optional<quarn_cos::object::ObjRef> first;
  for (int page = 0; page < 3; ++page) {
    auto s = state();
    // The step supplies the number in the image's resource name, so 4 gives /Im4.
    s.step = 4;
    e.image(s, items::Image{"", bytes, 36, 100, 200, 150});
    // An image fills a unit square, so the matrix carries its size and its lower left corner: 792
    // - 100 - 150 = 542.
    EXPECT_EQ(s.content, "q 200 0 0 150 36 542 cm /Im4 Do Q\n");
    auto ref = s.xobjects.reference("Im4");
    ASSERT_TRUE(ref);
    if (!first) first = ref;
    // The pages hold different names in different states but point to one stream, since the bytes
    // have the same digest.
    EXPECT_EQ(*ref, *first);
  }
  auto held = doc.get(*first);
  const Dict& d = held->as_stream()->dict;
  EXPECT_EQ(d.name("ColorSpace"), "DeviceGray");
  // The 32-byte digest is written as hex, two characters for each byte.
  EXPECT_EQ(d.get("TQXfaSHA256")->as_string()->bytes.size(), 64u);
  EXPECT_TRUE(e.notes.empty());

  auto s = state();
  e.image(s, items::Image{"", shared(jpeg(4, true)), 0, 0, 10, 10});
  // Both pictures go on the same page, so the step must change or they would share a name.
  s.step = 1;
  e.image(s, items::Image{"", shared(jpeg(4, false)), 0, 0, 10, 10});
  auto cmyk = doc.get(*s.xobjects.reference("Im0"));
  EXPECT_EQ(cmyk->as_stream()->dict.name("ColorSpace"), "DeviceCMYK");
  // The Decode entry is written for four components only when the Adobe segment is present.
  EXPECT_TRUE(cmyk->as_stream()->dict.contains("Decode"));
  EXPECT_FALSE(doc.get(*s.xobjects.reference("Im1"))->as_stream()->dict.contains("Decode"));
}

TEST(XfaEmitterImages, UnusablePicturesBecomeNotes) {
  Document doc = Document::new_empty();
  Emitter e(doc);
  auto s = state();
  e.image(s, items::Image{"", shared({'%', 'P', 'D', 'F', '-', '1'}), 0, 0, 10, 10});
  e.image(s, items::Image{"image/svg+xml", shared({'<', 's', 'v', 'g'}), 0, 0, 10, 10});
  e.image(s, items::Image{"", shared({0xFF, 0xD8, 0x00}), 0, 0, 10, 10});
  // An image without a type is called "picture" in its note. The third one starts like a JPEG but
  // has no readable header, so it gets a different message.
  EXPECT_EQ(e.notes, (std::vector<std::string>{
                         "a picture image is not a JPEG, PNG, GIF, BMP or TIFF and is left out",
                         "a image/svg+xml image is not a JPEG, PNG, GIF, BMP or TIFF and is left out",
                         "a picture image is not a readable JPEG and is left out"}));
  EXPECT_TRUE(s.content.empty());
  EXPECT_TRUE(s.xobjects.empty());

  // A stale entry is replaced.
  auto bytes = shared(jpeg(3, false));
  e.image(s, items::Image{"", bytes, 0, 0, 10, 10});
  auto ref = *s.xobjects.reference("Im0");
  // Puts a plain dictionary under the number that the digest map still remembers. The entry no
  // longer leads to an image, so the next use has to add a new stream.
  doc.set(ref.num, ref.generation, quarn_cos::object::Object(Dict{}));
  auto again = state();
  e.image(again, items::Image{"", bytes, 0, 0, 10, 10});
  EXPECT_NE(*again.xobjects.reference("Im0"), ref);
}

TEST(XfaEmitterImages, AFullDigestMapStillDrawsButRecordsNothing) {
  Document doc = Document::new_empty();
  Emitter e(doc);
  const auto filler = doc.add(quarn_cos::object::Object(Dict{}));
  // Two bytes of the digest carry the counter, which gives 65536 different keys. The loop ends
  // only while the limit is no higher than that, because a repeated key would not make the map
  // grow.
  for (std::size_t i = 0; e.images.size() < quarn_xfa::pdf::kMaxRememberedImages; ++i) {
    std::array<std::uint8_t, 32> digest{};
    digest[0] = static_cast<std::uint8_t>(i), digest[1] = static_cast<std::uint8_t>(i >> 8);
    e.images.emplace(digest, filler);
  }
  auto bytes = shared(jpeg(3, false));
  auto first = state();
  e.image(first, items::Image{"", bytes, 0, 0, 10, 10});
  EXPECT_EQ(first.content, "q 10 0 0 10 0 782 cm /Im0 Do Q\n");
  auto repeat = state();
  e.image(repeat, items::Image{"", bytes, 0, 0, 10, 10});
  // The first picture was drawn but not remembered, so the same bytes are embedded a second time
  // as a new object.
  EXPECT_NE(*repeat.xobjects.reference("Im0"), *first.xobjects.reference("Im0"));
  EXPECT_EQ(e.images.size(), quarn_xfa::pdf::kMaxRememberedImages);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
