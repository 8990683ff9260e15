/*
 * Tests the argument readers directly, and the tools for added text, pictures and page objects
 * through tool calls on a document opened in SetUp. A typical test makes a change through a tool,
 * then checks it twice: in the JSON the tools report and in the document held by the session,
 * sometimes also in a saved copy read by pdftotext. The two sides count differently. Tool
 * arguments number pages and items from 1 and measure rectangles in displayed points from the top
 * left with y growing downwards, while the document's own lists start at 0 and its boxes use PDF
 * coordinates with y growing upwards. Steps inside a test build on each other, so indexes, undo
 * counts and generations depend on the order of the calls.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../src/readers.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_engine/testing.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;
namespace readers = quarn_automation::readers;

namespace {

using quarn_automation_test::run_command;

// Asks the shell whether the tool is on the path; a zero exit status means yes, and the output is
// thrown away. Tests use it to leave out the pdftotext checks on machines without that program.
bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A picture of one colour; empty, with a failure recorded, when it cannot be made.
quarn_testkit::Bytes png_of(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 3> rgb) {
  std::vector<std::uint8_t> samples;
  // Appends one red, green, blue triple per pixel, so the buffer holds w * h * 3 bytes; a 4 by 2
  // picture gives 24. That matches the channel count of 3 passed to the encoder.
  for (std::uint32_t i = 0; i < w * h; ++i) samples.insert(samples.end(), rgb.begin(), rgb.end());
  auto png = quarn_filters::codec::png::encode(w, h, 3, samples);
  // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and so only compiles in
  // a function returning void.
  EXPECT_TRUE(png);
  return png ? *png : quarn_testkit::Bytes{};
}

// Starts each test with a fresh two-page document open as number 1, and with one.pdf, red.png and
// blue.png written but not yet used. Page 1 already carries a line of text and a drawn image that
// were not added by the tools, so object_list reports that image while content_list starts out
// empty.
class ContentTools : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    // Two by two pixels of three bytes make 12 bytes. The length is passed explicitly because the
    // data contains zero bytes; without it the string would end after the first byte. The object
    // number returned here is needed for the /Im1 resource entry below.
    auto image = b.add_stream(
        "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
        "/BitsPerComponent 8",
        std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12));
    b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
    // The matrix stretches the image's unit square to 100 by 50 points with its lower left corner
    // at (300, 400). On a page 792 high its top edge at 450 is displayed at 792 - 450 = 342, which
    // is where the rectangle [300, 342, 400, 392] in the move test comes from.
    b.add_page("BT /F1 24 Tf 72 700 Td (Hello there) Tj ET q 100 0 0 50 300 400 cm /Im1 Do Q");
    // The page is 300 by 200 in its own coordinates, but with a quarter turn it is shown 200 wide
    // and 300 high. Tests use it to tell displayed directions from stored ones.
    b.add_page("BT /F1 12 Tf 20 100 Td (Turned) Tj ET", 300, 200, "/Rotate 90");
    auto bytes = b.build();
    write("in.pdf", bytes);
    quarn_testkit::PdfBuilder single;
    single.add_page("", 200, 100);
    auto one = single.build();
    write("one.pdf", one);
    write("red.png", png_of(4, 2, {255, 0, 0}));
    write("blue.png", png_of(2, 2, {0, 0, 255}));
    ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  }
  // Gives the error message of a call expected to fail. A call that succeeds yields "(accepted)"
  // instead, so a wrong acceptance shows up as a readable mismatch, and tests that don't care
  // about the exact message can compare against that marker.
  std::string refusal(const char* tool, Json args) {
    auto out = a.call(tool, args);
    return out ? std::string("(accepted)") : out.error().message();
  }
  // Looks up the first document on each call, so it still means in.pdf after a test has opened
  // another one.
  const quarn_engine::document::Document& doc() { return a.session.documents.front(); }
  // Saves to out.pdf in the test's directory and returns what pdftotext prints for it. The save
  // goes through the session's document and is not a neutral read: it can renumber objects and
  // counts as a change, so call it before taking a stream number or generation that must stay
  // valid.
  std::string text_of_saved() {
    auto saved = a.call("doc_save", {{"doc", 1}, {"path", "out.pdf"}});
    EXPECT_TRUE(saved);
    return run_command("pdftotext -q '" + (dir / "out.pdf").string() + "' -");
  }

  // Where another reader finds the word's left edge in the saved document.
  double saved_left(const std::string& word) {
    // Called only for its side effect of writing out.pdf; the plain text is dropped.
    text_of_saved();
    auto words = run_command("pdftotext -q -bbox '" + (dir / "out.pdf").string() + "' -");
    auto at = words.find(">" + word + "<");
    EXPECT_NE(at, std::string::npos) << words;
    if (at == std::string::npos) return -1;
    // In the -bbox output a word's coordinates are attributes of the tag before it, so the search
    // runs backwards from the word to the nearest xMin. The 6 skips the characters xMin=" and stod
    // stops at the closing quote.
    return std::stod(words.substr(words.rfind("xMin=\"", at) + 6));
  }
};

}  // namespace

// Checks the conversion between displayed points and PDF user space for plain, cropped and turned
// pages.
TEST(ContentReaders, DisplayedCoordinates) {
  quarn_render::inspect::model::PageInfo letter{"", {0, 0, 612, 792}, {612, 792}, 0};
  // On an unturned page only y is mirrored against the page height: 792 - 72 = 720.
  EXPECT_EQ(readers::to_user(letter, 72, 72), (std::pair<double, double>{72, 720}));
  // Top and bottom swap roles when y is flipped: the upper edge 720 becomes the displayed top 792
  // - 720 = 72, and 700 becomes the bottom 92.
  EXPECT_EQ(readers::rect_to_view(letter, {72, 700, 144, 720}), (std::array<float, 4>{72, 72, 144, 92}));
  // Opposite corners may come in either order and give the same rectangle.
  EXPECT_EQ(readers::rect_to_user(letter, {144, 92, 72, 72}),
            readers::rect_to_user(letter, {72, 72, 144, 92}));
  // Displayed values are rounded to hundredths of a point.
  EXPECT_EQ(readers::rect_to_view(letter, {12.345f, 0, 20, 792})[0], 12.35f);

  struct Case {
    std::array<float, 4> crop;
    std::array<float, 2> size;
    std::uint16_t rotation;
    std::array<double, 2> view, user;
  };
  // Each row maps a displayed point to the expected user point. With the crop box starting at (10,
  // 20), the displayed origin is its upper left corner (10, 812). At 90 degrees the displayed top
  // edge runs along the left side of the page, so moving right from (0, 0) to (792, 0) raises the
  // user y from 0 to 792. The rows for 45 and 360 expect the same result as an unturned page.
  const Case cases[] = {
      {{10, 20, 622, 812}, {612, 792}, 0, {0, 0}, {10, 812}},
      {{0, 0, 612, 792}, {792, 612}, 90, {0, 0}, {0, 0}},
      {{0, 0, 612, 792}, {792, 612}, 90, {792, 0}, {0, 792}},
      {{0, 0, 612, 792}, {612, 792}, 180, {0, 0}, {612, 0}},
      {{0, 0, 612, 792}, {792, 612}, 270, {0, 0}, {612, 792}},
      {{0, 0, 612, 792}, {612, 792}, 45, {72, 72}, {72, 720}},
      {{0, 0, 612, 792}, {612, 792}, 360, {72, 72}, {72, 720}},
      // A page shown without size divides by a floor, not by zero.
      {{0, 0, 612, 792}, {0, 0}, 0, {0, 0}, {0, 792}},
  };
  for (const auto& c : cases) {
    quarn_render::inspect::model::PageInfo page{"", c.crop, c.size, c.rotation};
    auto [x, y] = readers::to_user(page, c.view[0], c.view[1]);
    EXPECT_NEAR(x, c.user[0], 1e-3) << c.rotation;
    EXPECT_NEAR(y, c.user[1], 1e-3) << c.rotation;
    // The icon anchor has to agree with the plain point conversion for every rotation in the
    // table.
    EXPECT_EQ(readers::icon_anchor(page, c.view[0], c.view[1]), readers::to_user(page, c.view[0], c.view[1]));
  }
}

TEST(ContentReaders, ColoursAndRequiredArrays) {
  const std::array<double, 3> red{0xE3 / 255.0, 0x22 / 255.0, 0x22 / 255.0};
  // Names and hex digits ignore case, and the leading hash may be missing or doubled. The name
  // "red" is the shade E32222, not full red, which is why all five spellings compare equal.
  for (const char* text : {"red", "RED", "#e32222", "##E32222", "e32222"}) {
    auto c = readers::parse_color(text);
    ASSERT_TRUE(c) << text;
    EXPECT_EQ(*c, red) << text;
  }
  EXPECT_EQ(*readers::parse_color("Grey"), *readers::parse_color("gray"));
  // A hash in front of a name is refused, as are five digits, a digit outside hex and the
  // three-digit short form. The word "none" is no colour either; leaving a colour out is done with
  // a JSON null, checked below.
  for (const char* text : {"#red", "#12345", "#12345g", "none", "#fff"})
    EXPECT_EQ(readers::parse_color(text).error().message(),
              quarn_automation::quote_name(text) + " is not a colour (use #RRGGBB or a name)");
  // The quoted input is escaped in the message, so a quote mark inside it can't be mistaken for
  // its end.
  EXPECT_EQ(readers::parse_color("a\"b").error().message(),
            "\"a\\\"b\" is not a colour (use #RRGGBB or a name)");

  using quarn_automation::json::Args;
  Json args{{"color", 5}, {"none", nullptr}, {"ok", "blue"}, {"at", {1, 2, 3}}, {"rect", {1, 2.5, 3, 4}}};
  EXPECT_EQ(readers::color(Args(args), "color").error().message(), "color must be a string");
  // The reader returns an optional inside a result: null is a success that holds no colour, while
  // a wrong type is an error. Hence one dereference here and two for a real colour.
  EXPECT_FALSE(*readers::color(Args(args), "none"));
  EXPECT_EQ(**readers::color(Args(args), "ok"), (std::array<double, 3>{0, 0x78 / 255.0, 0xD6 / 255.0}));
  EXPECT_EQ(readers::need(Args(args), "at", 2, "a note").error().message(),
            "at must be an array of 2 numbers");
  // The last argument describes what needs the array and appears only when the key is missing; an
  // array of the wrong length is reported by its key and expected count instead.
  EXPECT_EQ(readers::need(Args(args), "to", 2, "a callout (the point it points at)").error().message(),
            "a callout (the point it points at) needs `to`");
  EXPECT_EQ(*readers::need(Args(args), "rect", 4, "a rectangle"), (std::vector<double>{1, 2.5, 3, 4}));
}

TEST_F(ContentTools, AddedTextIsListedEditedAndDeleted) {
  Json added = value("page_add_text", {{"doc", 1}, {"page", 1}, {"text", "Added words"}, {"at", {72, 100}}});
  // The first added item is number 1 for the tools and sits at position 0 in the document's list.
  EXPECT_EQ(added["index"], 1);
  EXPECT_EQ(added["undo"], "Add text");
  // The engine fits the box's height to the text below its top edge.
  const auto first = doc().added().items.at(0);
  const auto box = std::get<0>(first.content).rect;
  // Entries are left, right and top in user space. The top is 792 - 100 = 692, and without a width
  // given the box is 200 wide, from 72 to 272. The bottom is left out because it depends on the
  // fitted height.
  EXPECT_EQ((std::array<double, 3>{box[0], box[2], box[3]}), (std::array<double, 3>{72, 272, 692}));
  // Drops the fourth entry, the bottom edge, since the engine sets it from the text and a fixed
  // number here would tie the test to font metrics.
  auto top_and_sides = [](const Json& r) { return Json({r[0], r[1], r[2]}); };
  Json list = value("content_list", {{"doc", 1}});
  EXPECT_EQ(list["count"], 1);
  EXPECT_EQ(top_and_sides(list["items"][0]["rect"]), Json({72, 100, 272}));
  EXPECT_EQ(list["items"][0]["font"], "Helvetica");
  EXPECT_EQ(list["items"][0]["type"], "text");
  if (have("pdftotext")) {
    EXPECT_NE(text_of_saved().find("Added words"), std::string::npos);
  }
  // A full save to another file may number objects afresh; from here on
  // the first item's stream keeps its number.
  const auto first_stream = doc().added().items.at(0).stream;

  // A rectangle, corners in any order.
  value("page_add_text", {{"doc", 1},
                          {"page", 1},
                          {"text", "a\nb"},
                          {"rect", {300, 200, 100, 50}},
                          {"font", "times"},
                          {"align", "center"},
                          {"color", "blue"}});
  list = value("content_list", {{"doc", 1}});
  EXPECT_EQ(top_and_sides(list["items"][1]["rect"]), Json({100, 50, 300}));
  EXPECT_EQ(list["items"][1]["font"], "Times");

  // Retyping and restyling rewrites the item in its own stream.
  value("content_update", {{"doc", 1}, {"page", 1}, {"index", 2}, {"aligns", {"centre", "left", "right"}}});
  auto second = std::get<0>(doc().added().items.at(1).content);
  EXPECT_EQ(second.align, quarn_edit::added::types::Align::Center);
  // "centre" reads as the box's own alignment and "right" has no paragraph.
  EXPECT_EQ(second.aligns, (std::vector<std::optional<quarn_edit::added::types::Align>>{
                               std::nullopt, quarn_edit::added::types::Align::Left}));
  const auto second_stream = doc().added().items.at(1).stream;
  // This update gives no aligns, and the per-paragraph list set just before is gone afterwards.
  // Both items must keep their stream numbers: the edited one because it is rewritten in place,
  // the other because it isn't touched.
  Json updated = value(
      "content_update",
      {{"doc", 1}, {"page", 1}, {"index", 2}, {"text", "a\nb changed"}, {"align", "right"}, {"bold", true}});
  EXPECT_EQ(updated["undo"], "Edit content");
  second = std::get<0>(doc().added().items.at(1).content);
  EXPECT_TRUE(second.aligns.empty());
  EXPECT_TRUE(second.bold);
  EXPECT_EQ(doc().added().items.at(1).stream, second_stream);
  EXPECT_EQ(doc().added().items.at(0).stream, first_stream);

  // Items count from 1, so 0 is refused as a missing item and does not reach the first one.
  EXPECT_EQ(refusal("content_update", {{"doc", 1}, {"page", 1}, {"index", 0}}),
            "page 1 has no added item 0 (see content_list)");
  EXPECT_EQ(refusal("content_update", {{"doc", 1}, {"page", 1}, {"index", 1}, {"rotate", 90}}),
            "rotate, flip, crop and image apply to images");
  EXPECT_EQ(refusal("content_update", {{"doc", 1}, {"page", 1}, {"index", 1}, {"text", 5}}),
            "text must be a string");
  EXPECT_EQ(value("content_delete", {{"doc", 1}, {"page", 1}, {"index", 1}})["undo"], "Delete content");
  list = value("content_list", {{"doc", 1}});
  EXPECT_EQ(list["count"], 1);
  // Deleting item 1 moves the later one up: what was index 2 is now the only item, so an index
  // kept from before a deletion may name a different item.
  EXPECT_EQ(list["items"][0]["text"], "a\nb changed");
}

// Each row replaces or adds one argument on top of a valid request, so the expected message can
// only come from that argument.
TEST_F(ContentTools, StyleAndPlacementArgumentsAreCheckedBeforeAnyChange) {
  Json base{{"doc", 1}, {"page", 1}, {"text", "x"}, {"at", {72, 100}}};
  struct Case {
    Json extra;
    std::string message;
  };
  // Names of alignments are case-sensitive, unlike colour names, so "Center" is refused. A null
  // for `at` is treated as not given, and aligns has its limit at 4096, so 4097 entries are one
  // too many.
  const Case cases[] = {
      {{{"at", nullptr}}, "pass at [x, y] (the text's top-left) or rect"},
      {{{"at", {72}}}, "at must be [x, y]"},
      {{{"rect", {10, 20, 30}}}, "rect must be 4 numbers"},
      {{{"size", "12"}}, "size must be a number"},
      {{{"font", 3}}, "font must be a string"},
      {{{"font", "Comic"}}, "unknown font \"Comic\" (helvetica, times, courier)"},
      {{{"bold", "true"}}, "bold must be true or false"},
      {{{"italic", 1}}, "italic must be true or false"},
      {{{"color", "#red"}}, "\"#red\" is not a colour (use #RRGGBB or a name)"},
      {{{"color", 5}}, "color must be a string"},
      {{{"align", "Center"}}, "unknown align \"Center\""},
      {{{"aligns", "left"}}, "aligns must be an array of left, center, right, justify, inherit or null"},
      {{{"aligns", {"left", 5}}}, "each entry of aligns is left, center, right, justify, inherit or null"},
      {{{"aligns", {"left", "up"}}}, "unknown align \"up\""},
      {{{"aligns", {"left", "Right"}}}, "unknown align \"Right\""},
      {{{"aligns", Json(std::vector<std::string>(4097, "left"))}}, "aligns takes at most 4096 entries"},
      {{{"char_spacing", 500.5}}, "char_spacing must be between -500 and 500 points"},
  };
  for (const auto& c : cases) {
    Json args = base;
    args.update(c.extra);
    EXPECT_EQ(refusal("page_add_text", args), c.message) << c.extra.dump();
  }
  // After all the refusals there is neither an item nor an undo step.
  EXPECT_TRUE(doc().added().items.empty());
  EXPECT_TRUE(a.session.documents.front().undo_steps() == 0);

  // What the schema lets through: values at its bounds.
  Json loose = base;
  loose.update({{"at", {72, 100}},
                {"char_spacing", -500},
                {"aligns", {nullptr, "inherit"}},
                {"aligns", Json(std::vector<std::string>(4096, "left"))}});
  EXPECT_TRUE(a.call("page_add_text", loose));
  Json tiny = base;
  // Zero is a number and passes the type check that stops "12" above; it is then refused by the
  // range of 1 to 500. The size check below confirms that only the earlier accepted call added an
  // item.
  tiny["size"] = 0;
  EXPECT_EQ(refusal("page_add_text", tiny), "the font size must be between 1 and 500 points");
  EXPECT_EQ(doc().added().items.size(), 1u);
}

TEST_F(ContentTools, PicturesAreAddedTurnedCroppedAndReplaced) {
  Json added =
      value("page_add_image", {{"doc", 1}, {"page", 1}, {"path", "red.png"}, {"rect", {10, 20, 110, 70}}});
  EXPECT_EQ(added["index"], 1);
  EXPECT_EQ(added["rect"], Json({10, 20, 110, 70}));
  EXPECT_EQ(added["undo"], "Add image");
  Json centred = value("page_add_image", {{"doc", 1}, {"page", 1}, {"path", "blue.png"}});
  EXPECT_EQ(centred["index"], 2);
  // Without a rectangle the picture is centred at one point per pixel: 2 by 2 pixels around the
  // page centre (306, 396) give 305 to 307 and 395 to 397.
  EXPECT_EQ(centred["rect"], Json({305, 395, 307, 397}));
  // Finding the file name at position 0 means the message starts with the path as the caller wrote
  // it.
  EXPECT_EQ(refusal("page_add_image", {{"doc", 1}, {"page", 1}, {"path", "missing.png"}}).find("missing.png"),
            0u);

  // A copy and not a reference, so its stream number can still be compared after the item has been
  // rewritten.
  const auto before = doc().added().items.at(0);
  Json item{{"doc", 1}, {"page", 1}, {"index", 1}};
  // Builds the arguments for item 1 plus the given extras from a fresh copy, so nothing carries
  // over from one call to the next.
  auto with = [&](Json extra) {
    Json args = item;
    args.update(extra);
    return args;
  };
  EXPECT_EQ(refusal("content_update", with({{"rotate", 45}})), "rotate must be a multiple of 90");
  EXPECT_EQ(refusal("content_update", with({{"text", "x"}})), "images have no text");
  EXPECT_EQ(refusal("content_update", with({{"size", 3}})),
            "font, size, bold, italic, color, align, aligns and char_spacing apply to text");
  // Left and right together trim 0.5 + 0.46 = 0.96, just over the limit of 0.95. The accepted crop
  // further down uses 0.45 and lands on the limit.
  EXPECT_EQ(refusal("content_update", with({{"crop", {0.5, 0, 0.46, 0}}})),
            "crop takes fractions from 0 to under 1 (left, bottom, right, top); left and right together, and "
            "bottom "
            "and top together, trim at most 0.95");
  EXPECT_EQ(refusal("content_update", with({{"crop", {1, 0, 0, 0}}})).substr(0, 10), "crop takes");

  value("content_update",
        with({{"rotate", 450}, {"flip_h", true}, {"flip_v", false}, {"crop", {0.5, 0, 0.45, 0}}}));
  auto picture = std::get<1>(doc().added().items.at(0).content);
  // 450 degrees are five quarter turns, which wrap to one. Turns add to what the picture already
  // has: the -90 sent next brings it back to 0.
  EXPECT_EQ(picture.quarter_turns, 1);
  EXPECT_TRUE(picture.flip_h);
  EXPECT_FALSE(picture.flip_v);
  EXPECT_EQ(picture.crop, (std::array<double, 4>{0.5, 0, 0.45, 0}));
  EXPECT_EQ(doc().added().items.at(0).stream, before.stream);
  value("content_update", with({{"rotate", -90}}));
  EXPECT_EQ(std::get<1>(doc().added().items.at(0).content).quarter_turns, 0);

  // Nothing given still rewrites the item, as one step.
  const auto steps = doc().undo_steps();
  EXPECT_EQ(value("content_update", item)["undo"], "Edit content");
  EXPECT_EQ(doc().undo_steps(), steps + 1);

  // A new picture is a second undo step after the settings.
  Json replaced =
      value("content_update", with({{"image", "blue.png"}, {"rotate", 90}, {"rect", {0, 0, 50, 50}}}));
  EXPECT_EQ(replaced["undo"], "Replace image");
  const auto now = std::get<1>(doc().added().items.at(0).content);
  EXPECT_NE(now.image, picture.image);
  EXPECT_EQ(now.quarter_turns, 1);
  // Undoing once takes back only the picture. The turn and the new rectangle belong to the
  // settings step below it and stay.
  ASSERT_TRUE(a.session.undo(doc().id()));
  EXPECT_EQ(std::get<1>(doc().added().items.at(0).content).image, picture.image);
  EXPECT_EQ(std::get<1>(doc().added().items.at(0).content).quarter_turns, 1);
  EXPECT_EQ(value("content_list", {{"doc", 1}})["items"][0]["rect"], Json({0, 0, 50, 50}));

  // A file that is no picture is refused by the replacement; the settings
  // step before it stays applied.
  std::ofstream(dir / "not-a-picture.png", std::ios::binary) << "plain text";
  const auto held = doc().undo_steps();
  EXPECT_FALSE(a.call("content_update", with({{"image", "not-a-picture.png"}, {"rotate", 90}})));
  EXPECT_EQ(doc().undo_steps(), held + 1);
  EXPECT_EQ(doc().undo_label(), "Edit content");
  // The turn stood at 1 after the undo and the settings step adds another, although the call as a
  // whole reports failure.
  EXPECT_EQ(std::get<1>(doc().added().items.at(0).content).quarter_turns, 2);
}

TEST_F(ContentTools, ObjectsMoveTogetherOrNotAtAll) {
  value("page_add_text", {{"doc", 1}, {"page", 1}, {"text", "Moved words"}, {"at", {72, 200}}});
  // Saving counts as a change of the document, so it comes before the listing.
  const bool poppler = have("pdftotext");
  const double text_left = poppler ? saved_left("Moved") : 0;
  Json list = value("object_list", {{"doc", 1}, {"page", 1}});
  // The generation stands for the document's state at the time of the listing. object_move
  // compares it, when given, so that indexes from an old listing can't move the wrong objects.
  const auto generation = list["generation"];
  Json added, image;
  for (const auto& o : list["objects"]) {
    if (o["kind"] == "added") added = o;
    if (o["kind"] == "image") image = o;
  }
  ASSERT_FALSE(added.is_null());
  ASSERT_FALSE(image.is_null());
  EXPECT_EQ(added["index"], 1);
  EXPECT_EQ(added["text"], "Moved words");
  EXPECT_EQ(image["rect"], Json({300, 342, 400, 392}));
  EXPECT_TRUE(image["text"].is_null());
  // Keeps only kind and index, because object_move refuses references with any other key.
  auto ref = [](const Json& o) { return Json{{"kind", o["kind"]}, {"index", o["index"]}}; };

  // A group with a member the engine refuses (a paragraph that is not
  // there) changes nothing.
  Json text_ref{{"kind", "text"}, {"index", 9}};
  EXPECT_NE(refusal("object_move",
                    {{"doc", 1}, {"page", 1}, {"objects", {ref(image), text_ref}}, {"offset", {10, -5}}}),
            "(accepted)");
  EXPECT_EQ(refusal("object_move",
                    {{"doc", 1}, {"page", 1}, {"objects", {ref(image), ref(image)}}, {"offset", {1, 1}}}),
            "an object was selected more than once");
  EXPECT_EQ(refusal("object_move", {{"doc", 1}, {"page", 1}, {"objects", {ref(image)}}, {"offset", {0, 0}}}),
            "the move must be finite and non-zero");
  // The refused moves have left the generation as it was, so the one from the first listing is
  // still good for the real move below. The single undo step is the added text.
  EXPECT_EQ(value("object_list", {{"doc", 1}, {"page", 1}})["generation"], generation);
  EXPECT_EQ(doc().undo_steps(), 1u);

  Json moved = value("object_move", {{"doc", 1},
                                     {"page", 1},
                                     {"objects", {ref(image), ref(added)}},
                                     {"offset", {10, -5}},
                                     {"generation", generation}});
  EXPECT_EQ(moved["moved"], 2);
  EXPECT_EQ(moved["undo"], "Move objects");
  list = value("object_list", {{"doc", 1}, {"page", 1}});
  for (const auto& o : list["objects"]) {
    if (o["kind"] == "image") {
      // Offsets are in displayed points, so -5 moves up: 342 becomes 337 and 392 becomes 387,
      // while x grows by 10.
      EXPECT_EQ(o["rect"], Json({310, 337, 410, 387}));
    }
    if (o["kind"] != "added") continue;
    // Even positions in a rectangle are x values and odd ones y values. The small tolerance leaves
    // room for rounding in the reported rectangles.
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(o["rect"][i].get<double>(), added["rect"][i].get<double>() + (i % 2 ? -5 : 10), 0.02);
  }
  Json shown = value("content_list", {{"doc", 1}})["items"][0]["rect"];
  EXPECT_EQ(Json({shown[0], shown[1], shown[2]}), Json({82, 195, 282}));
  if (poppler) {
    EXPECT_NEAR(saved_left("Moved"), text_left + 10, 0.01);
  }
  // The successful move made the earlier generation stale. The same kind of move without a
  // generation goes through just below, so the check applies only when the caller passes one.
  EXPECT_EQ(refusal("object_move", {{"doc", 1},
                                    {"page", 1},
                                    {"objects", {ref(image)}},
                                    {"offset", {1, 1}},
                                    {"generation", generation}}),
            "the document changed; call object_list again before moving");
  Json one = value("object_move", {{"doc", 1}, {"page", 1}, {"objects", {ref(image)}}, {"offset", {1, 1}}});
  EXPECT_EQ(one["undo"], "Move object");
}

TEST_F(ContentTools, ObjectReferencesAndOffsetsAreRead) {
  Json fine{{"kind", "image"}, {"index", 1}};
  struct Case {
    Json objects, offset, generation;
    std::string message;
  };
  const std::string offset = "offset must contain two finite numbers [dx, dy] in displayed points";
  // The rows cover both ends of the count, 0 and 1001, and show that an index of 1.0 is refused
  // although it is whole: it has to be a JSON integer, and at least 1.
  const Case cases[] = {
      {Json::array(), {1, 1}, nullptr, "objects must contain 1–1000 references from object_list"},
      {Json(std::vector<Json>(1001, fine)), {1, 1}, nullptr, "objects must contain 1–1000 references from object_list"},
      {Json::array({Json::object()}), {1, 1}, nullptr, "object kind must be added, text or image (see object_list)"},
      {Json::array({5}), {1, 1}, nullptr, "each object must contain kind and index"},
      {Json::array({{{"kind", "image"}, {"index", 1}, {"page", 1}}}),
       {1, 1},
       nullptr,
       "an object reference accepts only kind and index"},
      {Json::array({{{"kind", "Text"}, {"index", 1}}}), {1, 1}, nullptr, "object kind must be added, text or image (see object_list)"},
      {Json::array({{{"kind", "image"}, {"index", 1.0}}}), {1, 1}, nullptr, "object index must be a positive integer from object_list"},
      {Json::array({{{"kind", "image"}, {"index", 0}}}), {1, 1}, nullptr, "object index must be a positive integer from object_list"},
      {Json::array({fine}), {5, 1e10}, nullptr, offset},
      {Json::array({fine}), {5}, nullptr, "offset must contain two finite numbers [dx, dy] in displayed points"},
      {Json::array({fine}), {1, 1}, -1, "generation must be a non-negative integer from object_list"},
      {Json::array({fine}), {1, 1}, 2.5, "generation must be a non-negative integer from object_list"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refusal("object_move", {{"doc", 1},
                                      {"page", 1},
                                      {"objects", c.objects},
                                      {"offset", c.offset},
                                      {"generation", c.generation}}),
              c.message)
        << c.objects.dump().substr(0, 80) << " " << c.offset.dump();
  // A thousand references are read; the engine then refuses the repeats.
  EXPECT_EQ(
      refusal(
          "object_move",
          {{"doc", 1}, {"page", 1}, {"objects", Json(std::vector<Json>(1000, fine))}, {"offset", {1, 1}}}),
      "an object was selected more than once");

  // On a page turned by 90 degrees an offset to the right moves right as shown.
  value("page_add_text", {{"doc", 1}, {"page", 2}, {"text", "T"}, {"at", {20, 20}}});
  Json before = value("object_list", {{"doc", 1}, {"page", 2}});
  Json added;
  for (const auto& o : before["objects"])
    if (o["kind"] == "added") added = o;
  ASSERT_FALSE(added.is_null());
  // The page is turned by 90 degrees, so 10 points to the right as shown are 10 points up in the
  // page's own coordinates. The displayed rectangle must still change only in x.
  value("object_move",
        {{"doc", 1}, {"page", 2}, {"objects", {{{"kind", "added"}, {"index", 1}}}}, {"offset", {10, 0}}});
  const Json moved = value("object_list", {{"doc", 1}, {"page", 2}});
  for (const auto& o : moved["objects"])
    if (o["kind"] == "added") {
      EXPECT_NEAR(o["rect"][0].get<double>(), added["rect"][0].get<double>() + 10, 0.02);
      EXPECT_NEAR(o["rect"][1].get<double>(), added["rect"][1].get<double>(), 0.02);
    }
}

TEST_F(ContentTools, CopiesStepPastEachOtherAndStayOnThePage) {
  value("page_add_text", {{"doc", 1}, {"page", 1}, {"text", "Copied"}, {"at", {100, 100}}, {"width", 100}});
  const Json own = value("content_list", {{"doc", 1}})["items"][0]["rect"];
  Json source{{"doc", 1}, {"page", 1}, {"index", 1}};
  for (int n = 1; n <= 3; ++n) {
    Json copy = value("content_copy", source);
    EXPECT_EQ(copy["index"], n + 1);
    EXPECT_EQ(copy["page"], 1);
    EXPECT_EQ(copy["undo"], "Paste");
    // Every copy is taken from item 1, yet each lands 18 points further right and down than the
    // last. With the source's left edge at 100, the copies start at 118, 136 and 154 and don't
    // cover each other.
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(copy["rect"][k].get<double>(), own[k].get<double>() + 18 * n, 0.01);
    EXPECT_EQ(value("content_list", {{"doc", 1}})["items"][n]["rect"], copy["rect"]);
  }
  const double w = own[2].get<double>() - own[0].get<double>(),
               h = own[3].get<double>() - own[1].get<double>();
  Json corner = source;
  corner["at"] = {0, 0};
  Json placed = value("content_copy", corner);
  EXPECT_NEAR(placed["rect"][0].get<double>(), 0, 0.01);
  EXPECT_NEAR(placed["rect"][1].get<double>(), 0, 0.01);
  // A target far off the page is pulled back until the box touches the right and bottom edges. Its
  // size is kept, so the left edge ends at 612 less the box's width.
  corner["at"] = {5000, 5000};
  placed = value("content_copy", corner);
  EXPECT_NEAR(placed["rect"][2].get<double>(), 612, 0.01);
  EXPECT_NEAR(placed["rect"][3].get<double>(), 792, 0.01);
  EXPECT_NEAR(placed["rect"][0].get<double>(), 612 - w, 0.01);
  EXPECT_NEAR(placed["rect"][1].get<double>(), 792 - h, 0.01);

  struct Case {
    Json extra;
    std::string message;
  };
  // References are strict about JSON types: 2.0 and "1" are refused as integers. Page, document
  // and item numbers that don't exist each get their own message.
  const Case cases[] = {
      {{{"at", {10, "20"}}}, "at must be [x, y]"},
      {{{"at", {10}}}, "at must be [x, y]"},
      {{{"to_page", 0}}, "to_page 0 is out of range: the document has 2 pages"},
      {{{"to_page", 2.0}}, "to_page must be an integer"},
      {{{"to_doc", -1}}, "to_doc must be positive"},
      {{{"to_doc", "1"}}, "to_doc must be an integer"},
      {{{"to_doc", 9}}, "no open document with id 9 (see doc_list)"},
      {{{"index", 99}}, "page 1 has no added item 99 (see content_list)"},
  };
  const auto undo = doc().undo_steps();
  for (const auto& c : cases) {
    Json args = source;
    args.update(c.extra);
    EXPECT_EQ(refusal("content_copy", args), c.message) << c.extra.dump();
  }
  EXPECT_EQ(doc().undo_steps(), undo);
}

TEST_F(ContentTools, PicturesCopyIntoAnotherDocument) {
  value("page_add_image", {{"doc", 1}, {"page", 2}, {"path", "red.png"}, {"rect", {10, 10, 50, 30}}});
  value("content_update", {{"doc", 1}, {"page", 2}, {"index", 1}, {"rotate", 90}, {"flip_v", true}});
  ASSERT_TRUE(a.call("doc_open", {{"path", "one.pdf"}}));
  EXPECT_EQ(value("object_list", {{"doc", 2}, {"page", 1}})["count"], 0);
  EXPECT_EQ(value("content_list", {{"doc", 2}}), Json({{"count", 0}, {"items", Json::array()}}));
  Json source{{"doc", 1}, {"page", 2}, {"index", 1}, {"to_doc", 2}};
  // Without to_page the copy goes to the source's page number. That is page 2 here, which the
  // one-page target doesn't have.
  EXPECT_EQ(refusal("content_copy", source),
            "page 2 is out of range in the target: it has 1 pages; pass to_page");
  source["to_page"] = 1;
  Json copy = value("content_copy", source);
  EXPECT_EQ(copy["doc"], 2);
  EXPECT_EQ(copy["undo"], "Paste");
  EXPECT_EQ(copy["index"], 1);
  // The taller source page's box hangs from the top of the lower page.
  EXPECT_EQ(copy["rect"], Json({10, 0, 50, 20}));
  // The paste is recorded only in the target; the source's latest step is still the rotation made
  // before.
  EXPECT_EQ(*doc().undo_label(), "Edit content");
  const auto& target = a.session.documents.back();
  ASSERT_EQ(target.added().items.size(), 1u);
  const auto& pasted = std::get<1>(target.added().items[0].content);
  // The turn and the vertical flip set on the source travel with the picture into the other
  // document.
  EXPECT_EQ(pasted.quarter_turns, 1);
  EXPECT_TRUE(pasted.flip_v);
  EXPECT_FALSE(pasted.flip_h);

  // Within one document the copy draws the same image object again.
  source.erase("to_doc");
  source.erase("to_page");
  value("content_copy", source);
  const auto& items = doc().added().items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(std::get<1>(items[1].content).image, std::get<1>(items[0].content).image);
}

// The picture file behind an added item: the page's second item, after a
// text box, is the picture; a text box or an item past the page's last is
// named as no added image, counted from 1; a document without its object
// layer can't be read.
TEST_F(ContentTools, AnAddedPictureGivesItsImageFile) {
  value("page_add_text", {{"doc", 1}, {"page", 2}, {"text", "T"}, {"at", {20, 20}}});
  value("page_add_image", {{"doc", 1}, {"page", 2}, {"path", "red.png"}, {"rect", {10, 10, 50, 30}}});
  const auto& d = doc();
  // This method counts pages and items from 0, so (1, 1) is the second item on page 2, while its
  // messages count from 1.
  auto file = d.added_image_file(1, 1);
  ASSERT_TRUE(file) << file.error();
  EXPECT_FALSE(file->extension.empty());
  EXPECT_FALSE(file->bytes.empty());
  EXPECT_EQ(d.added_image_file(1, 0).error(), "item 1 on page 2 is not an added image");
  EXPECT_EQ(d.added_image_file(1, 2).error(), "item 3 on page 2 is not an added image");
  EXPECT_EQ(d.added_image_file(0, 0).error(), "item 1 on page 1 is not an added image");

  // doc() gives only const access, so the mutable document is fetched by its id. Dropping the
  // editor leaves the document unreadable for the rest of the test, which is why this comes last.
  auto* held = a.session.get_mut(d.id());
  quarn_engine::document::TestHook::editor(*held).reset();
  EXPECT_EQ(held->added_image_file(1, 1).error(), "the document can't be read");
}

}  // namespace QUARN_TEST_FILE
