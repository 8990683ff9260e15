/*
 * Checks how added items are turned into stream dictionaries and read back, and which values
 * survive when the stored ones are damaged. Items are written either with item_dict through
 * append_item or by hand through Hand, are listed in a page's contents, and are then collected by
 * scan_markers, whose result is compared with what went in. The last tests cover small helpers
 * next to this: standard font names, comparison of font files, number formatting and error
 * messages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "images_fixture.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_edit/added.hpp"
#include "quarn_edit/added/stored.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_edit/marks.hpp"
#include "quarn_edit/objects.hpp"
#include "quarn_fonts/script.hpp"
#include "quarn_model/page_tree.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_edit::added::Content;
using quarn_edit::added::store::scan_markers;
using quarn_edit::added::types::AddedImage;
using quarn_edit::added::types::AddedText;
using quarn_edit::added::types::Align;
using quarn_edit::added::types::Family;
using quarn_edit::marks::MarkKind;
namespace stored = quarn_edit::added::stored;
using quarn_edit_test::open_pdf;

std::string ref(std::uint32_t n) {
  return std::to_string(n) + " 0 R";
}

// Appends an item stream, as the store writes it, to the first page's
// content list.
ObjRef append_item(quarn_cos::document::Document& doc, const Content& content, std::size_t lines) {
  auto page = quarn_model::pages(doc).at(0);
  // The user unit comes from the page the item goes on. Stored with another unit, the item would
  // be scaled when it is read back.
  auto dict = stored::item_dict(doc, content, lines, page.user_unit(doc));
  // The body is a bare "q Q", since what is read back here comes from the dictionary and not from
  // the drawing.
  auto item = doc.add(
      Object(quarn_cos::object::Stream::flate(std::move(dict), std::vector<std::uint8_t>{'q', ' ', 'Q'})));
  auto held = doc.get(page.id);
  Dict page_dict = *held->as_dict();
  Array contents;
  // Contents may be absent, one reference or a list. A single reference becomes the first entry of
  // a new list, so existing content and earlier items keep their order.
  if (const Object* old = page_dict.get("Contents")) {
    if (const Array* list = old->as_array())
      contents = *list;
    else
      contents.push_back(*old);
  }
  contents.emplace_back(item);
  page_dict.set("Contents", Object(std::move(contents)));
  EXPECT_TRUE(doc.set_existing(page.id.num, page.id.generation, Object(std::move(page_dict))));
  return item;
}

quarn_cos::document::Document blank(const std::string& page_extra = "") {
  quarn_testkit::PdfBuilder b;
  b.add_page("", 612, 792, page_extra);
  return open_pdf(b.build());
}

AddedText sample_text() {
  AddedText t;
  t.text = "first\nsecond\nthird";
  // Two entries for three lines: the first has no alignment of its own and follows the box, the
  // second is right-aligned, and the third line has no entry.
  t.aligns = {std::nullopt, Align::Right};
  // The x values are given right to left, so the tests see whether the corners are sorted.
  t.rect = {300, 500, 100, 700};
  t.size = 12;
  t.color = {0.25, 0.5, 1};
  t.char_spacing = 1.5;
  t.bold = true;
  t.italic = true;
  t.family = Family::Times;
  t.align = Align::Center;
  return t;
}

TEST(AddedStored, ItemsReadBackAsWritten) {
  auto doc = blank();
  AddedText text = sample_text();
  AddedText with_font = text;
  with_font.family = Family::Courier;
  with_font.bold = false;
  with_font.font = std::make_shared<const quarn_cos::Contents>(
      quarn_fonts::script::INTER_REGULAR.begin(), quarn_fonts::script::INTER_REGULAR.end());
  AddedImage picture;
  // Both pairs of corners are swapped here; the picture reads back as 100, 200, 300, 350.
  picture.rect = {300, 350, 100, 200};
  picture.crop = {0.1, 0, 0.2, 0.05};
  // An empty dictionary is enough in place of an image: the item needs a reference to an object,
  // and reading it back does not look at what that object is.
  picture.image = doc.add(Object(Dict{}));
  picture.quarter_turns = 3;
  picture.flip_h = true;

  // The last argument is the number of laid lines. It is 2 although the text has three lines,
  // which shows that the stored height follows this count and not the line breaks; for a picture
  // it is 0.
  auto first = append_item(doc, text, 2);
  auto second = append_item(doc, picture, 0);
  auto third = append_item(doc, with_font, 1);

  auto scan = scan_markers(doc);
  ASSERT_EQ(scan.items.size(), 3u);
  // Added items are reported as items and do not count among the kinds of marks found.
  EXPECT_TRUE(scan.kinds.empty());

  // The box is stored from its top down over its laid lines.
  AddedText expected = text;
  // The top of 700 is kept and the bottom becomes 700 - 2 * 14.4 = 671.2, in place of the 500 that
  // was given.
  expected.rect = {100, 700 - 1.2 * 12 * 2, 300, 700};
  EXPECT_EQ(scan.items[0].stream, first);
  EXPECT_EQ(scan.items[0].page, 0u);
  const auto& got = std::get<AddedText>(scan.items[0].content);
  EXPECT_NEAR(got.rect[1], 671.2, 1e-9);
  EXPECT_EQ(got, expected);

  AddedImage expected_picture = picture;
  // A picture keeps its full height; only the corners are put in order.
  expected_picture.rect = {100, 200, 300, 350};
  EXPECT_EQ(scan.items[1].stream, second);
  EXPECT_EQ(std::get<AddedImage>(scan.items[1].content), expected_picture);

  AddedText expected_font = with_font;
  // With one laid line the bottom is 700 - 14.4 = 685.6.
  expected_font.rect = {100, 700 - 1.2 * 12, 300, 700};
  EXPECT_EQ(scan.items[2].stream, third);
  const auto& font_text = std::get<AddedText>(scan.items[2].content);
  ASSERT_TRUE(font_text.font);
  EXPECT_NE(font_text.font, with_font.font);  // a fresh buffer, equal by its bytes
  EXPECT_EQ(font_text, expected_font);

  // The older per-item view follows the items.
  ASSERT_EQ(scan.units.size(), 3u);
  // A text item has no image in this view, while a picture gives the reference to its own.
  EXPECT_FALSE(scan.units[0].image);
  EXPECT_EQ(scan.units[1].image, picture.image);
}

TEST(AddedStored, WrittenKeys) {
  auto doc = blank();
  AddedText t;
  t.text = "a\nb\nc";
  t.rect = {0, 0, 10, 10};
  t.aligns = {std::nullopt, Align::Right, Align::Left};
  // One laid line and a user unit of 1. That unit is the default of PDF and is left out of the
  // settings.
  auto dict = stored::item_dict(doc, t, 1, 1);
  EXPECT_EQ(dict.name("TQMark"), "Added");
  const Dict* settings = dict.get("TQAdded")->as_dict();
  ASSERT_TRUE(settings);
  std::vector<std::string> keys;
  // The keys are collected in stored order, so the comparison below fixes the order as well as the
  // set. Character spacing and font file are missing from it because this text sets neither.
  for (const auto& [key, value] : settings->entries()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"Kind", "Text", "Font", "Size", "Color", "Align", "Aligns", "Rect"}));
  // [none, right, left] in a left box: only up to the last line that differs.
  EXPECT_EQ(*settings->get("Aligns"), Object(Array{Object(quarn_cos::object::Null{}), Object(2)}));

  // Both lines ask for what the box does anyway, so no line differs and the whole Aligns entry is
  // left out.
  t.aligns = {Align::Left, Align::Left};
  t.char_spacing = 2;
  // A unit other than 1 has to be stored, or a later change of the page's unit could not be told
  // from it.
  auto same = stored::item_dict(doc, t, 1, 2);
  const Dict* s2 = same.get("TQAdded")->as_dict();
  EXPECT_FALSE(s2->contains("Aligns"));
  EXPECT_EQ(s2->get("CharSpacing")->as_f64(), 2);
  EXPECT_EQ(s2->get("UserUnit")->as_f64(), 2);

  AddedImage p;
  p.rect = {0, 0, 1, 1};
  // With no turn, flip or crop set and a unit of 1, a picture is stored as its kind, image and
  // rectangle alone.
  auto image = stored::item_dict(doc, p, 0, 1);
  const Dict* s3 = image.get("TQAdded")->as_dict();
  keys.clear();
  for (const auto& [key, value] : s3->entries()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Kind", "Image", "Rect"}));
}

// Items written by hand: what a damaged or foreign value reads as.
struct Hand {
  quarn_testkit::PdfBuilder b;
  // References to the item streams in the order they were added, which becomes the order of the
  // page's content list.
  std::vector<std::string> entries;
  std::string page_extra;
  // Untagged, the settings go straight into the stream's own dictionary and there is no mark, so
  // the scan has to pass the stream over even if its entries look right.
  void item(const std::string& settings, bool tagged = true) {
    entries.push_back(
        ref(b.add_stream(tagged ? "/TQMark /Added /TQAdded << " + settings + " >>" : settings, "")));
  }
  // Adds the page and builds the document from what has been collected, so items and page_extra
  // have to be set before it is called.
  quarn_edit::added::types::MarkerScan scan() {
    std::string list;
    for (const auto& e : entries) list += e + " ";
    auto page = b.add_page("");
    b.set(page, "<< /Type /Page /Parent " + ref(b.pages_object()) + " /MediaBox [0 0 612 792] /Contents [" +
                    list + "] " + page_extra + " >>");
    // Kept in a member so that a test can go on working with the document after the scan.
    doc = open_pdf(b.build());
    return scan_markers(doc);
  }
  quarn_cos::document::Document doc = quarn_cos::document::Document::new_empty();
};

TEST(AddedStored, ReadingDamagedValues) {
  Hand h;
  auto image = h.b.add_stream("/Subtype /Image", "");
  // The rectangle is an object of its own here, used by the last item to check that a reference is
  // followed.
  auto rect = h.b.add("[1 2 3 4]");
  // Read one by one below.
  h.item("/Kind /Text /Text (a\\nb\\nc) /Align 1 /Aligns [2 7 1.5 (x)] /Rect [0 0 10 10]");
  // Minus 90 degrees is one quarter turn back, which is the same as 3 forward.
  h.item("/Kind /Image /Image " + ref(image) + " /Rect [0 0 10 10] /Rotate -90");
  // Each of these values is unusable in its own way: 45 is no multiple of 90, 1 is not a boolean,
  // and a crop needs four numbers.
  h.item("/Kind /Image /Image " + ref(image) + " /Rect [0 0 10 10] /Rotate 45 /FlipH 1 /Crop [0.1 0.2 0.3]");
  // A real number is fine as long as it is a multiple of 90: 450 is five quarter turns, and taking
  // off the full circle leaves 1.
  h.item("/Kind /Image /Image " + ref(image) + " /Rect [0 0 10 10] /Rotate 450.0 /FlipV true");
  // The image must be a reference; one written directly into the settings does not make an item.
  h.item("/Kind /Image /Image << /Subtype /Image >> /Rect [0 0 10 10]");  // not an item
  h.item("/Kind /Text /Rect [0 0 10]");                                   // not an item
  h.item("/Kind /Texts /Rect [0 0 10 10]");                               // not an item
  h.item("/Kind /Text /Rect [0 0 10 10]", false);                         // not tagged
  // Nearly every entry has the wrong type, yet this still is an item, because its kind and
  // rectangle can be read. The other values fall back to their defaults one by one.
  h.item("/Kind /Text /Text 5 /Font (Times) /Size (x) /Color [1 (x) 0] /Align 1.5 /CharSpacing (2) /Rect " +
         ref(rect) + " /FontFile " + ref(image));
  auto scan = h.scan();
  // Nine streams were written, and four of them fail: a direct image, a rectangle of three
  // numbers, an unknown kind and a missing tag.
  ASSERT_EQ(scan.items.size(), 5u);

  const auto& aligned = std::get<AddedText>(scan.items[0].content);
  EXPECT_EQ(aligned.align, Align::Center);
  // The third entry reads as none and, being last, is dropped.
  EXPECT_EQ(aligned.aligns, (std::vector<std::optional<Align>>{Align::Right, Align::Left}));

  EXPECT_EQ(std::get<AddedImage>(scan.items[1].content).quarter_turns, 3);
  const auto& bent = std::get<AddedImage>(scan.items[2].content);
  EXPECT_EQ(bent.quarter_turns, 0);
  EXPECT_FALSE(bent.flip_h);
  // An incomplete crop is dropped as a whole; the three numbers that are there are not used.
  EXPECT_EQ(bent.crop, (std::array<double, 4>{}));
  const auto& turned = std::get<AddedImage>(scan.items[3].content);
  EXPECT_EQ(turned.quarter_turns, 1);
  EXPECT_TRUE(turned.flip_v);

  // Items that fail a must are left out; the others keep their order.
  const auto& damaged = std::get<AddedText>(scan.items[4].content);
  EXPECT_EQ(damaged.text, "");
  EXPECT_EQ(damaged.family, Family::Helvetica);  // "Font" not a name
  EXPECT_EQ(damaged.size, 12);
  // One bad component makes the whole color black, so the leading 1 does not survive as red.
  EXPECT_EQ(damaged.color, (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(damaged.align, Align::Left);
  EXPECT_EQ(damaged.char_spacing, 0);
  EXPECT_EQ(damaged.rect, (std::array<double, 4>{1, 2, 3, 4}));  // behind a reference
  EXPECT_FALSE(damaged.font);                                    // an image is not a font file
}

TEST(AddedStored, UserUnitScalesViewSpaceNumbers) {
  Hand h;
  auto image = h.b.add_stream("/Subtype /Image", "");
  // The unit of 2 is the one the item was stored under; the page below has 4. Values are
  // multiplied by page unit over stored unit, here 4 / 2 = 2, so size 10 reads as 20 and spacing 1
  // as 2.
  h.item("/Kind /Text /Size 10 /CharSpacing 1 /Rect [1 2 3 4] /UserUnit 2");
  h.item("/Kind /Image /Image " + ref(image) + " /Rect [1 2 3 4] /UserUnit 2");
  h.item("/Kind /Image /Image " + ref(image) + " /Rect [1 2 3 4] /UserUnit 0.5");  // reads as 1
  h.page_extra = "/UserUnit 4";
  auto scan = h.scan();
  ASSERT_EQ(scan.items.size(), 3u);
  const auto& t = std::get<AddedText>(scan.items[0].content);
  EXPECT_EQ(t.rect, (std::array<double, 4>{2, 4, 6, 8}));
  EXPECT_EQ(t.size, 20);
  EXPECT_EQ(t.char_spacing, 2);
  EXPECT_EQ(std::get<AddedImage>(scan.items[1].content).rect, (std::array<double, 4>{2, 4, 6, 8}));
  // The stored 0.5 is below the least valid unit and counts as 1, so the factor is 4 / 1 = 4 and
  // 1, 2, 3, 4 becomes 4, 8, 12, 16.
  EXPECT_EQ(std::get<AddedImage>(scan.items[2].content).rect, (std::array<double, 4>{4, 8, 12, 16}));

  // Only a finite unit of at least 1 counts; larger ones stop at 75000.
  const double inf = std::numeric_limits<double>::infinity();
  // The infinities count as no unit at all and give 1, whereas a finite value that is too large is
  // cut to 75000.
  for (auto [given, read] : std::vector<std::pair<double, double>>{{inf, 1}, {-inf, 1}, {0.5, 1}, {1e9, 75000}}) {
    Object value(given);
    EXPECT_EQ(stored::clamp_user_unit(&value), read) << given;
  }
}

TEST(AddedStored, ScanFindsMarksAndItemsInPageOrder) {
  quarn_testkit::PdfBuilder b;
  auto image = b.add_stream("/Subtype /Image", "");
  // The left edge x serves as a label to recognize the item by. It has to stay below 10, the right
  // edge, because sorted corners would otherwise put 10 first.
  auto item = [&](int x) {
    return ref(b.add_stream("/TQMark /Added /TQAdded << /Kind /Image /Image " + ref(image) + " /Rect [" +
                                std::to_string(x) + " 0 10 10] >>",
                            ""));
  };
  auto wm = ref(b.add_stream("/TQMark /Watermark", ""));
  auto hf = ref(b.add_stream("/TQMark /HeaderFooter", ""));
  // Carries a mark like the others, but must show up neither as a kind nor as an item.
  auto wrap = ref(b.add_stream("/TQMark /Wrap", "q %QUARN\n"));
  auto settings = b.add("<< /Kind /Image /Image " + ref(image) + " /Rect [7 0 10 10] >>");
  // The settings are a separate object here, so the scan has to follow the reference to find the
  // item with label 7.
  auto behind = ref(b.add_stream("/TQMark /Added /TQAdded " + ref(settings), ""));
  // Here the settings are the dictionary of a stream, which is read like a plain one; label 8.
  auto stream_settings = b.add_stream("/Kind /Image /Image " + ref(image) + " /Rect [8 0 10 10]", "");
  auto in_stream = ref(b.add_stream("/TQMark /Added /TQAdded " + ref(stream_settings), ""));
  // The content list of the second page, stored as its own object instead of inside the page.
  auto list = b.add("[" + item(1) + " " + hf + "]");
  // All three pages are added first and get their dictionaries afterwards, so that their order is
  // settled before any content is assigned.
  auto p0 = b.add_page("");
  auto p1 = b.add_page("");
  auto p2 = b.add_page("");
  auto page = [&](std::uint32_t num, const std::string& contents) {
    b.set(num, "<< /Type /Page /Parent " + ref(b.pages_object()) + " /MediaBox [0 0 612 792] /Contents " +
                   contents + " >>");
  };
  // The watermark is listed twice on this page but its kind must be reported once.
  page(p0, "[" + wrap + " " + wm + " " + item(2) + " " + behind + " " + in_stream + " " + wm + "]");
  page(p1, ref(list));  // a reference to the list
  page(p2, item(3));    // a single stream
  auto doc = open_pdf(b.build());
  auto scan = scan_markers(doc);
  EXPECT_EQ(scan.kinds, (std::vector<MarkKind>{MarkKind::Watermark, MarkKind::HeaderFooter}));
  std::vector<std::pair<std::size_t, double>> found;
  for (const auto& i : scan.items) found.emplace_back(i.page, std::get<AddedImage>(i.content).rect[0]);
  // Pairs of page index and label: 2, 7 and 8 on the first page, 1 behind the referenced list, 3
  // in the single stream. Items follow the pages and, within a page, the order of its content.
  EXPECT_EQ(found, (std::vector<std::pair<std::size_t, double>>{{0, 2}, {0, 7}, {0, 8}, {1, 1}, {2, 3}}));
}

TEST(AddedStored, AddedItemsAreEditableObjects) {
  Hand h;
  auto image = h.b.add_stream(
      "/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80");
  // Unlike the items above, this one has a real drawing: the rectangle 10, 20, 110, 70 is 100 wide
  // and 50 high, as the clip and the matrix say.
  h.entries.push_back(ref(h.b.add_stream(
      "/TQMark /Added /TQAdded << /Kind /Image /Image " + ref(image) + " /Rect [10 20 110 70] >>",
      "q 1 0 0 1 0 0 cm 10 20 100 50 re W n 100 0 0 50 10 20 cm /TQImg" + std::to_string(image) +
          " Do\nQ\n")));
  // scan() writes the page without resources of its own, so the image name in the drawing has to
  // be found in the shared ones.
  h.b.add_resources_entry("/XObject << /TQImg" + std::to_string(image) + " " + ref(image) + " >>");
  // Called for the document it leaves in h.doc; the result itself is not needed.
  h.scan();
  auto objects = quarn_edit::objects::editable_objects(h.doc, 0);
  ASSERT_TRUE(objects) << objects.error().message();
  bool added = false;
  // Other kinds of objects may be listed too; one of the added kind is enough.
  for (const auto& o : *objects) added = added || o.kind == quarn_edit::objects::ObjectKind::Added;
  EXPECT_TRUE(added);
}

TEST(AddedTypes, BaseFontNamesBothWays) {
  struct Case {
    std::string_view name;
    Family family;
    bool bold, italic;
  };
  const Case cases[] = {
      {"Helvetica", Family::Helvetica, false, false},
      {"Helvetica-BoldOblique", Family::Helvetica, true, true},
      {"Times-Roman", Family::Times, false, false},
      {"Times-BoldItalic", Family::Times, true, true},
      {"Courier-Oblique", Family::Courier, false, true},
      {"Courier-Bold", Family::Courier, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    // Slanted faces are called Oblique for Helvetica and Courier but Italic for Times, and the
    // plain Times face is Times-Roman. Each name is built from its parts and then taken apart
    // again.
    EXPECT_EQ(quarn_edit::added::types::base_font(c.family, c.bold, c.italic), c.name);
    auto style = quarn_edit::added::types::font_style(c.name);
    EXPECT_EQ(style.family, c.family);
    EXPECT_EQ(style.bold, c.bold);
    EXPECT_EQ(style.italic, c.italic);
  }
  // Reading any name: "Courier" needs more than six characters, "Times" only its start.
  EXPECT_EQ(quarn_edit::added::types::font_style("Courie").family, Family::Helvetica);
  EXPECT_EQ(quarn_edit::added::types::font_style("Timesless").family, Family::Times);
  // An unknown family falls back to Helvetica, but its weight is still read from the name, here
  // after a comma instead of a hyphen.
  EXPECT_EQ(quarn_edit::added::types::font_style("Arial,Bold").family, Family::Helvetica);
  EXPECT_TRUE(quarn_edit::added::types::font_style("Arial,Bold").bold);
}

TEST(AddedTypes, FontFilesCompareByBytes) {
  AddedText a, b;
  // The two fonts are separate buffers throughout, so comparing the pointers would call equal
  // fonts different. A font against none counts as a difference.
  a.font = std::make_shared<const quarn_cos::Contents>(std::vector<std::uint8_t>{1, 2});
  EXPECT_NE(a, b);
  b.font = std::make_shared<const quarn_cos::Contents>(std::vector<std::uint8_t>{1, 2});
  EXPECT_EQ(a, b);
  b.font = std::make_shared<const quarn_cos::Contents>(std::vector<std::uint8_t>{1, 3});
  EXPECT_NE(a, b);
}

TEST(AddedNumbers, ContentAndMatrixNumbers) {
  // At most three decimals, without trailing zeros. A value that rounds to zero loses its sign, so
  // -0.0004 gives "0" and not "-0", and NaN and infinity also give "0", since PDF has no way to
  // write them.
  const std::pair<double, std::string_view> cases[] = {
      {1.23456, "1.235"},
      {2.5, "2.5"},
      {100, "100"},
      {0.0004, "0"},
      {-0.0004, "0"},
      {-0.0, "0"},
      {-1.5, "-1.5"},
      {266.6666667, "266.667"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(quarn_edit::marks::n(value), text) << value;
  // Matrix numbers keep their full precision: with three decimals this one would become 0.6.
  EXPECT_EQ(quarn_edit::marks::matrix_number(0.6000000000000001), "0.6000000000000001");
  EXPECT_EQ(quarn_edit::marks::matrix_number(-1), "-1");
  EXPECT_EQ(quarn_edit::marks::matrix_number(0.5), "0.5");
}

TEST(AddedErrors, Sentences) {
  EXPECT_EQ(quarn_edit::EditError::no_page(0).message(), "page 1 does not exist");
  // Adding 1 to the largest index would wrap around to 0, so here the message shows the index
  // itself and not "page 0".
  auto last = std::numeric_limits<std::size_t>::max();
  EXPECT_EQ(quarn_edit::EditError::no_page(last).message(),
            "page " + std::to_string(last) + " does not exist");
  auto cos = quarn_cos::CosError::missing(7);
  // An error from the layer below keeps its own wording, with nothing put around it.
  EXPECT_EQ(quarn_edit::EditError::cos(cos).message(), cos.message());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
