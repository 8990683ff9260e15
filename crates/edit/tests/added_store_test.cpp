/*
 * Exercises the store functions that validate, add, find, update, delete and isolate the items a
 * user places on a page, and checks the objects they leave in the document. Fixture builds a small
 * document in memory and its helpers read pages, resources and decoded streams back from it, so a
 * test changes the document through the store and then looks at the raw result. ShapedItem
 * supplies a page whose item and fonts are written by hand. Pages and items are passed as indexes
 * from 0, while the error messages count from 1. Tests share no document: each builds its own
 * before calling the store.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "images_fixture.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_edit/added/store.hpp"
#include "quarn_edit/added/stored.hpp"
#include "quarn_fonts/script.hpp"
#include "quarn_model/page_tree.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_edit::added::Content;
using quarn_edit::added::types::AddedImage;
using quarn_edit::added::types::AddedText;
using quarn_edit_test::open_pdf;
namespace store = quarn_edit::added::store;
namespace lay = quarn_edit::added::layout;
namespace sh = quarn_fonts::shaping;

// Gives the PDF syntax for an indirect reference of generation 0: 7 becomes "7 0 R".
std::string ref(std::uint32_t n) { return std::to_string(n) + " 0 R"; }

// Script faces by presence: a present face covers every letter of its
// script except those listed as missing.
class StubFaces final : public lay::Faces {
 public:
  // A script left out of the first set has no face at all, which is a different state from a face
  // with gaps. Validation words the two differently for Thai.
  StubFaces(std::set<sh::ShapedScript::Value> present, std::set<char32_t> missing = {})
      : present_(std::move(present)), missing_(std::move(missing)) {}
  // Shaping fails here even for a present script, so a case that validation accepts with these
  // faces can't have relied on a shaped result.
  std::expected<std::vector<sh::ShapedCluster>, sh::ShapeError> shape(std::string_view, bool,
                                                                      sh::ShapedScript script) const override {
    if (!present_.contains(script.value())) return std::unexpected(sh::ShapeError::NoFace);
    return std::unexpected(sh::ShapeError::MissingGlyph);
  }
  // Answers true for any character not listed as missing, even one foreign to the script: with a
  // Thai face present, has(Thai, U+0414) is true. The "Thai and Cyrillic" case is still refused,
  // so validation must not take a Cyrillic letter for covered because a Thai face is there.
  bool has(sh::ShapedScript script, char32_t ch) const override {
    return present_.contains(script.value()) && !missing_.contains(ch);
  }

 private:
  std::set<sh::ShapedScript::Value> present_;
  std::set<char32_t> missing_;
};

// The default corners run downwards, y 700 first and then 500. The store sorts them, keeps 700 as
// the top and sets the bottom by the number of laid lines, so 500 is not what reads back.
AddedText text_box(std::string text, std::array<double, 4> rect = {100, 700, 300, 500}) {
  AddedText t;
  t.text = std::move(text);
  t.rect = rect;
  t.size = 12;
  return t;
}

// Pages of 612 x 792 with the shared resources holding /F1 and /Im1.
struct Fixture {
  // The image has to be added before the resources entry, because the entry refers to it by its
  // object number. All pages get the same content and extra entries.
  explicit Fixture(int pages = 1, const std::string& content = "BT /F1 12 Tf 72 720 Td (Base) Tj ET",
                   const std::string& page_extra = "") {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    image = ObjRef{quarn_edit_test::add_image(b), 0};
    b.add_resources_entry("/XObject << /Im1 " + ref(image.num) + " >>");
    for (int i = 0; i < pages; ++i) b.add_page(content, 612, 792, page_extra);
    doc = open_pdf(b.build());
  }
  // Leaves image at its default value, so picture() from a fixture made this way refers to no
  // image of the document.
  explicit Fixture(Document document) : doc(std::move(document)) {}
  AddedImage picture(std::array<double, 4> rect = {100, 200, 300, 350}) const {
    AddedImage p;
    p.rect = rect;
    p.image = image;
    return p;
  }
  // Returns a copy, so a dictionary taken before a store call does not show what that call
  // changed; fetch it again afterwards. The page must exist, as at() throws for an index past the
  // end.
  Dict page_dict(std::size_t page = 0) const {
    return *doc.get(quarn_model::pages(doc).at(page).id)->as_dict();
  }
  // Needs Contents to be an array held directly in the page dictionary. With a single reference
  // there as_array() gives null, so this is for pages whose list the store or a test has written.
  Array contents(std::size_t page = 0) const {
    Dict dict = page_dict(page);
    return *dict.get("Contents")->as_array();
  }
  // The page's resources dictionary of the given category.
  Dict resources(const std::string& category, std::size_t page = 0) const {
    // The local copy has to outlive the pointers that get() returns into it. Both the resources
    // and the category are resolved, so this works whether they are direct or behind a reference.
    Dict dict = page_dict(page);
    auto held = doc.resolve(*dict.get("Resources"));
    return *doc.resolve(*held->as_dict()->get(category))->as_dict();
  }
  // Decodes first, so a compressed stream can be compared as plain operators. value() throws when
  // decoding fails, which fails the test.
  std::string drawn(ObjRef stream) const {
    auto data = doc.get(stream)->as_stream()->decoded().value();
    return std::string(data.begin(), data.end());
  }

  ObjRef image;
  // Starts as an empty document because the building constructor can only assign the real one in
  // its body, after the builder is done.
  Document doc = Document::new_empty();
};

// Every rule, in its order: the first that fails gives the message.
TEST(AddedStore, ValidationRulesAndMessages) {
  // Comparisons with NaN are false, so a range check written as "below 1 or above 500" would let
  // it through. The rows using it make sure it is refused with the same message as a number out of
  // range.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const StubFaces none({});
  const StubFaces hebrew({sh::ShapedScript::Hebrew});
  // This face has one gap, U+0E4F. A letter in a gap gets the general "can't draw" message, while
  // a missing Thai face gets the message about rebuilding.
  const StubFaces thai({sh::ShapedScript::Thai}, {U'\u0E4F'});
  // Changes the size alone, so a refusal can come from no other rule. Both ends of the range
  // belong to it: 1 and 500 pass, 0.99 and 500.5 do not.
  auto sized = [](double size) {
    auto t = text_box("Hi");
    t.size = size;
    return t;
  };
  auto spaced = [](double spacing) {
    auto t = text_box("Hi");
    t.char_spacing = spacing;
    return t;
  };
  const std::string thai_message =
      "Thai text needs a Thai font in this build; rebuild with WEFT_FONTS_DIR pointing to weft-fonts with a Thai face";
  // The code is passed in as the message should print it: hexadecimal, padded to four digits as in
  // 05E9, with five where the character needs them, as in 1F600.
  auto cannot = [](const std::string& shown, const std::string& code) {
    return "the standard fonts can't draw \"" + shown + "\" (U+" + code +
           "); only Western European characters can be added as text for now";
  };
  struct Case {
    std::string name;
    Content content;
    // Points at the faces declared above, which have to stay alive until the loop over the cases
    // is done.
    const lay::Faces* faces;
    std::string error;  // empty: accepted
  } cases[] = {
      {"rect not finite", text_box("Hi", {0, 0, nan, 10}), &none, "invalid position"},
      {"picture rect not finite", AddedImage{{0, 0, 10, std::numeric_limits<double>::infinity()}}, &none,
       "invalid position"},
      {"picture too low", AddedImage{{0, 0, 300, 0.5}}, &none, "the image is too small"},
      {"picture too narrow", AddedImage{{10, 0, 10.5, 300}}, &none, "the image is too small"},
      {"picture of one point", AddedImage{{10, 0, 11, 1}}, &none, ""},
      {"only spaces", text_box("   "), &none, "type some text first"},
      {"only white space", text_box(" \n\t\u00A0"), &none, "type some text first"},
      {"size 500", sized(500), &none, ""},
      {"size 1", sized(1), &none, ""},
      {"size 500.5", sized(500.5), &none, "the font size must be between 1 and 500 points"},
      {"size 0.99", sized(0.99), &none, "the font size must be between 1 and 500 points"},
      {"size not a number", sized(nan), &none, "the font size must be between 1 and 500 points"},
      {"spacing -500", spaced(-500), &none, ""},
      {"spacing 500.5", spaced(500.5), &none, "the character spacing must be between -500 and 500 points"},
      {"spacing not a number", spaced(nan), &none, "the character spacing must be between -500 and 500 points"},
      {"narrow but high", text_box("Hi", {0, 0, 0.5, 200}), &none, "the text box is too narrow"},
      {"Western European", text_box("Caf\u00E9 \u20AC5\twith tab\nnext"), &none, ""},
      {"Cyrillic", text_box("Hi \u0414a"), &none, cannot("\u0414", "0414")},
      {"astral", text_box("ok \U0001F600"), &none, cannot("\U0001F600", "1F600")},
      {"Thai without its face", text_box("Hi \u0E01\u0E32"), &none, thai_message},
      {"Thai with its face", text_box("Hi \u0E01\u0E32"), &thai, ""},
      {"a Thai letter the face lacks", text_box("\u0E01\u0E4F"), &thai, cannot("\u0E4F", "0E4F")},
      {"Thai and Cyrillic", text_box("\u0E01\u0414"), &thai, cannot("\u0414", "0414")},
      {"Hebrew with its face", text_box("\u05E9\u05DC\u05D5\u05DD \u200F!"), &hebrew, ""},
      {"Hebrew without its face", text_box("\u05E9\u05DC"), &none, cannot("\u05E9", "05E9")},
      // Arabic passes whatever the face; the drawing names what is missing.
      {"Arabic with controls", text_box("\u0645\u0631\u062D\u0628\u0627\u061C \u202Bx\u202C\tA"), &none, ""},
      {"Arabic and Cyrillic", text_box("\u0645 \u0414"), &none, cannot("\u0414", "0414")},
      {"Arabic and covered Hebrew", text_box("\u0645 \u05E9"), &hebrew, ""},
      {"Arabic and uncovered Hebrew", text_box("\u0645 \u05E9"), &none, cannot("\u05E9", "05E9")},
  };
  // Picture sides are measured one by one and 1 point is enough: 10 to 11 by 0 to 1 passes, while
  // 10 to 10.5 is refused although the picture is 300 high. For characters the message names the
  // first one that can't be drawn: in U+0645, space, U+05E9 without a Hebrew face that is U+05E9,
  // since the Arabic letter passes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = store::validate(c.content, *c.faces);
    if (c.error.empty()) {
      // The streamed message is evaluated only when the expectation fails, so error() is not read
      // from a result that holds a value.
      EXPECT_TRUE(r) << r.error().message();
    } else {
      // Has to stop the test on a mismatch, because the next line reads the error, and there is
      // none if validation passed.
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message(), c.error);
    }
  }
}

TEST(AddedStore, AddingAppendsItemsOnTopAndMergesTheirResources) {
  // Four pages, with the items going on index 1, so that a page index confused with a page number
  // would reach a different page that exists.
  Fixture f(4);
  auto first = store::add_content(f.doc, 1, text_box("one\ntwo"));
  ASSERT_TRUE(first) << first.error().message();
  // What add_content returns is the index of the new item among those of its page, the same index
  // that find() takes.
  EXPECT_EQ(*first, 0u);
  auto second = store::add_content(f.doc, 1, f.picture());
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(*second, 1u);
  auto third = store::add_content(f.doc, 1, text_box("three"));
  ASSERT_TRUE(third);
  EXPECT_EQ(*third, 2u);

  auto items = store::list_added(f.doc);
  ASSERT_EQ(items.size(), 3u);
  auto found = store::find(f.doc, 1, 2);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->stream, items[2].stream);
  EXPECT_EQ(std::get<AddedText>(found->content).text, "three");
  // Stored over its two laid lines from the top of its box.
  const auto& stored_rect = std::get<AddedText>(items[0].content).rect;
  EXPECT_EQ(stored_rect[0], 100);
  // Two lines of 12 points at 1.2 line height take 2 * 14.4 = 28.8, and 700 - 28.8 = 671.2. The
  // tolerance allows for rounding in that product.
  EXPECT_NEAR(stored_rect[1], 671.2, 1e-9);
  EXPECT_EQ(stored_rect[3], 700);

  // Each item is its own tagged stream, drawn after the page's own content;
  // that content changes the state outside any q, so the first item had it
  // wrapped and the others need no further wrapping.
  auto contents = f.contents(1);
  // Six streams: the opening bracket, the page's own content, the closing bracket and the three
  // items. Wrapping again for each item would make the list longer.
  ASSERT_EQ(contents.size(), 6u);
  EXPECT_EQ(f.drawn(*contents[0].as_ref()), "q %QUARN\n");
  EXPECT_EQ(*contents[5].as_ref(), items[2].stream);
  auto item = f.doc.get(items[1].stream);
  EXPECT_EQ(item->as_stream()->dict.name(quarn_cos::private_keys::kMark), "Added");
  // The rectangle 100, 200, 300, 350 is 200 wide and 150 high, which gives the clip "100 200 200
  // 150 re". The matrix then stretches the unit square, in which PDF draws an image, over the same
  // area. The closing Q undoes both, so nothing leaks into the next item.
  EXPECT_EQ(f.drawn(items[1].stream),
            "q 1 0 0 1 0 0 cm\n100 200 200 150 re W n 200 0 0 150 100 200 cm /TQImg" +
                std::to_string(f.image.num) + " Do\nQ\n");
  // The inherited resources became the page's own, with the new entries.
  auto fonts = f.resources("Font", 1);
  EXPECT_TRUE(fonts.contains("F1"));
  EXPECT_TRUE(fonts.contains("TQFHelvetica"));
  // Im1 has to survive the merge, or the page would lose an image it could draw before. The new
  // name carries the image's object number, so the expected name is built from it.
  auto xobjects = f.resources("XObject", 1);
  EXPECT_TRUE(xobjects.contains("Im1"));
  EXPECT_TRUE(xobjects.contains("TQImg" + std::to_string(f.image.num)));

  // The page holds items 0 to 2, so 3 is the first index past the end; the message turns page 1
  // and item 3 into "page 2" and "item 4".
  auto missing = store::find(f.doc, 1, 3);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "page 2 has no added item 4");
  EXPECT_EQ(store::find(f.doc, 0, 0).error().message(), "page 1 has no added item 1");
}

TEST(AddedStore, AddingToAMissingPageIsRefusedAfterValidation) {
  Fixture f(4);
  // Index 4 is the first one past a document of four pages.
  auto r = store::add_content(f.doc, 4, text_box("Hi"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "page 5 does not exist");
  // Two things are wrong in this call, the page and the empty text. The message is about the text,
  // which shows that content is checked before the page is looked up.
  EXPECT_EQ(store::add_content(f.doc, 4, text_box("")).error().message(), "type some text first");
}

// Content that leaves a graphics state open is bracketed first, so the item
// starts from the default state and is still found by its index.
TEST(AddedStore, AddingOnTopOfUnclosedContent) {
  // The q is never closed and the scale by 2 stays in force at the end, so a picture simply
  // appended would come out at twice its size and distance.
  Fixture f(1, "q 2 0 0 2 0 0 cm BT /F1 12 Tf 72 720 Td (Base) Tj ET");
  auto r = store::add_content(f.doc, 0, f.picture());
  ASSERT_TRUE(r) << r.error().message();
  auto contents = f.contents();
  ASSERT_EQ(contents.size(), 4u);
  EXPECT_EQ(f.drawn(*contents[0].as_ref()), "q %QUARN\n");
  // One Q closes the q the page left open, the other closes the q of the opening bracket. With
  // only one of them the item would still be drawn inside a saved state.
  EXPECT_EQ(f.drawn(*contents[2].as_ref()), "\nQ\nQ %QUARN\n");
  // The bracketing streams are not counted as items, so the picture is item 0 although it stands
  // fourth in the list.
  EXPECT_EQ(*contents[3].as_ref(), store::find(f.doc, 0, 0)->stream);
}

TEST(AddedStore, AddingOnTopOfTooDeeplyNestedContentIsRefused) {
  std::string deep;
  // None of these sequences is closed, so the marked content is still 10001 levels deep where the
  // item would start.
  for (int i = 0; i < 10001; ++i) deep += "/Tag BMC ";
  Fixture f(1, deep);
  auto r = store::add_content(f.doc, 0, f.picture());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "the page's marked content is nested too deeply to add anything on top of it");
}

// Items remember the user unit of their page, so that a later change of it
// scales them with the page.
TEST(AddedStore, TheStoredUserUnitIsThePages) {
  Fixture f(1, "", "/UserUnit 2");
  ASSERT_TRUE(store::add_content(f.doc, 0, f.picture()));
  auto item = store::find(f.doc, 0, 0).value();
  // The rectangle reads back unscaled because the stored unit and the unit of the page are both 2,
  // a ratio of 1.
  EXPECT_EQ(std::get<AddedImage>(item.content).rect, (std::array<double, 4>{100, 200, 300, 350}));
  auto held = f.doc.get(item.stream);
  // settings points into the object that held holds, so held has to stay in scope while it is
  // used.
  const Dict* settings = held->as_stream()->dict.get(quarn_cos::private_keys::kAdded)->as_dict();
  EXPECT_EQ(settings->get("UserUnit")->as_f64(), 2);
}

TEST(AddedStore, UpdatingKeepsTheStreamAndItsKind) {
  Fixture f;
  ASSERT_TRUE(store::add_content(f.doc, 0, text_box("before")));
  ASSERT_TRUE(store::add_content(f.doc, 0, f.picture()));
  auto old = store::find(f.doc, 0, 0).value();

  auto changed = text_box("after", {50, 600, 250, 580});
  changed.bold = true;
  ASSERT_TRUE(store::update_content(f.doc, 0, 0, changed));
  auto now = store::find(f.doc, 0, 0).value();
  // Rewriting in place keeps the reference, so the page's content list needs no change and the
  // item keeps its index.
  EXPECT_EQ(now.stream, old.stream);
  EXPECT_EQ(std::get<AddedText>(now.content).text, "after");
  EXPECT_TRUE(std::get<AddedText>(now.content).bold);
  EXPECT_NE(f.drawn(now.stream).find("(after) Tj"), std::string::npos);
  // Bold text uses another standard font under its own resource name, so an update has to add to
  // the page's resources as adding does.
  EXPECT_TRUE(f.resources("Font").contains("TQFHelveticaBold"));

  // Taken before the refused updates and compared after them: a refusal must come before any
  // write, not leave a half-changed item behind.
  auto before = f.doc.modified_objects();
  auto mixed = store::update_content(f.doc, 0, 0, f.picture());
  ASSERT_FALSE(mixed);
  EXPECT_EQ(mixed.error().message(), "an item can't change between text and image");
  // The same rule the other way round: item 1 is the picture, so text is refused for it.
  EXPECT_EQ(store::update_content(f.doc, 0, 1, text_box("x")).error().message(),
            "an item can't change between text and image");
  EXPECT_EQ(f.doc.modified_objects(), before);
  EXPECT_EQ(store::update_content(f.doc, 0, 2, text_box("x")).error().message(), "page 1 has no added item 3");
}

// A rewritten text box stores its font file afresh; the old one goes, unless
// something else (a copy of the item, say) still uses it.
TEST(AddedStore, UpdatingFreesTheOldFontFileOnlyWhenUnused) {
  auto font = std::make_shared<const quarn_cos::Contents>(quarn_fonts::script::INTER_REGULAR.begin(),
                                                                quarn_fonts::script::INTER_REGULAR.end());
  // Gives the reference to the font file stored in the first item's settings, or nothing when the
  // settings have no such entry.
  auto font_file = [](const Fixture& f) -> std::optional<ObjRef> {
    auto stream = store::find(f.doc, 0, 0).value().stream;
    auto held = f.doc.get(stream);
    const Dict* settings = held->as_stream()->dict.get(quarn_cos::private_keys::kAdded)->as_dict();
    return settings->reference("FontFile");
  };
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "own");
    Fixture f;
    auto t = text_box("Font file");
    t.font = font;
    ASSERT_TRUE(store::add_content(f.doc, 0, t));
    auto old = font_file(f).value();
    if (shared) {
      // An unrelated dictionary with a reference to the font file is enough to count as a use, so
      // the file has to stay.
      Dict copy;
      copy.set("Copy", Object(old));
      f.doc.add(Object(std::move(copy)));
    }

    ASSERT_TRUE(store::update_content(f.doc, 0, 0, text_box("Plain now")));
    // The replacement text brings no font, so the entry must go from the settings in both rounds,
    // whether or not the file itself is kept.
    EXPECT_FALSE(font_file(f));
    auto left = f.doc.get(old);
    // A freed object may read as null or as something other than a stream. Both make the left side
    // false, which is what the round without a second user expects.
    EXPECT_EQ(left && left->is_stream(), shared);
  }
}

// Two pages drawing one item stream (as a copied page may): rewriting the
// item of one page leaves the other page's item, and its font file, alone.
TEST(AddedStore, UpdatingAStreamAnotherPageDrawsGivesThisPageItsOwn) {
  Fixture f(2);
  auto t = text_box("Shared");
  t.font = std::make_shared<const quarn_cos::Contents>(quarn_fonts::script::INTER_REGULAR.begin(),
                                                             quarn_fonts::script::INTER_REGULAR.end());
  ASSERT_TRUE(store::add_content(f.doc, 0, t));
  const ObjRef stream = store::find(f.doc, 0, 0)->stream;
  auto second = quarn_model::pages(f.doc).at(1).id;
  ASSERT_TRUE(f.doc.update_dict(second.num, second.generation, [&](Dict& d) {
    // The array is built from the old Contents before set() replaces that entry, so the page's own
    // content stays first and the item of the other page comes on top.
    d.set("Contents", Object(Array{*d.get("Contents"), Object(stream)}));
  }));

  ASSERT_TRUE(store::update_content(f.doc, 1, 0, text_box("Changed")));
  auto first = store::find(f.doc, 0, 0).value();
  EXPECT_EQ(first.stream, stream);
  EXPECT_EQ(std::get<AddedText>(first.content).text, "Shared");
  EXPECT_TRUE(std::get<AddedText>(first.content).font);
  auto changed = store::find(f.doc, 1, 0).value();
  // The item is moved to a stream of its own because writing into the shared one would change the
  // first page as well.
  EXPECT_NE(changed.stream, stream);
  EXPECT_EQ(std::get<AddedText>(changed.content).text, "Changed");
  auto contents = f.contents(1);
  // Only the reference is exchanged, at its old place in the list. The order of drawing stays and
  // no wrapping is added.
  ASSERT_EQ(contents.size(), 2u);
  EXPECT_EQ(*contents[1].as_ref(), changed.stream);
}

// An item whose drawing gave it shaped-text fonts of its own, written by
// hand: its stream draws with /TQAr1 and /TQAr2_1 and the page's direct
// (or shared) resources hold them beside the page's /F1.
struct ShapedItem {
  explicit ShapedItem(bool direct_resources) : f(build(direct_resources, stream, base_stream)) {}

  // Returns the document and hands the numbers of the item and of the page's own content back
  // through the two references.
  static Document build(bool direct_resources, ObjRef& stream, ObjRef& base_stream) {
    quarn_testkit::PdfBuilder b;
    auto base = b.add_stream("", "BT /F1 12 Tf 72 720 Td (Base) Tj ET");
    // The drawing selects TQAr1 twice and has a tab instead of a space after TQAr2_1, so that
    // reading the names has to cope with repeats and with any white space.
    auto item = b.add_stream(
        "/TQMark /Added /TQAdded << /Kind /Text /Text (old) /Rect [100 600 300 700] >>",
        "q BT /TQAr1 12 Tf <01> Tj\n/TQAr2_1\t9 Tf <02> Tj ET /TQAr1 1 Tf Q");
    auto annot = b.add("<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>");
    // Empty dictionaries will do for the two shaped fonts, as the tests only ask whether their
    // names are still there.
    std::string fonts = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /TQAr1 << >> "
                        "/TQAr2_1 << >> >> >>";
    std::string resources = direct_resources ? fonts : ref(b.add(fonts));
    // The page is added first to get its number, then its dictionary is replaced by one with the
    // content list, resources and annotation needed here.
    auto page = b.add_page("");
    b.set(page, "<< /Type /Page /Parent " + ref(b.pages_object()) + " /MediaBox [0 0 612 792] /Contents [" +
                    ref(base) + " " + ref(item) + "] /Resources " + resources + " /Annots [" + ref(annot) + "] >>");
    stream = ObjRef{item, 0};
    base_stream = ObjRef{base, 0};
    return open_pdf(b.build());
  }
  // These two must be declared before f. Members are initialized in order of declaration, and
  // build() writes to both while f is being initialized.
  ObjRef stream, base_stream;
  Fixture f;
};

TEST(AddedStore, OwnFontsAreTheShapedFontNamesOfTheDrawing) {
  ShapedItem s(true);
  // Names come in the order the drawing selects them, repeats included. /F1 is not of this kind,
  // and an object that doesn't exist gives an empty list, not a failure.
  EXPECT_EQ(store::own_fonts(s.f.doc, s.stream), (std::vector<std::string>{"TQAr1", "TQAr2_1", "TQAr1"}));
  EXPECT_TRUE(store::own_fonts(s.f.doc, s.base_stream).empty());
  EXPECT_TRUE(store::own_fonts(s.f.doc, ObjRef{999, 0}).empty());

  Dict resources;
  // Dropping a name from resources that have no fonts must not create an empty Font entry.
  store::drop_fonts(s.f.doc, resources, {"TQAr1"});
  EXPECT_TRUE(resources.empty());
}

TEST(AddedStore, DeletingTakesTheItemAndItsOwnFontsOffThePage) {
  // Fonts are removed only from resources the page holds directly. Resources behind a reference
  // may serve other pages too, so there the names stay.
  for (bool direct : {true, false}) {
    SCOPED_TRACE(direct ? "direct resources" : "shared resources");
    ShapedItem s(direct);
    ASSERT_TRUE(store::delete_content(s.f.doc, 0, 0));
    EXPECT_TRUE(store::list_added(s.f.doc).empty());
    auto contents = s.f.contents();
    ASSERT_EQ(contents.size(), 1u);
    EXPECT_EQ(*contents[0].as_ref(), s.base_stream);
    // The stream itself stays in the document, unreferenced.
    EXPECT_TRUE(s.f.doc.get(s.stream)->is_stream());
    auto fonts = s.f.resources("Font");
    EXPECT_TRUE(fonts.contains("F1"));
    EXPECT_EQ(fonts.contains("TQAr1"), !direct);
    EXPECT_EQ(fonts.contains("TQAr2_1"), !direct);
  }
  // A fresh document with one item, so index 1 is just past the end and the message speaks of item
  // 2.
  ShapedItem s(true);
  EXPECT_EQ(store::delete_content(s.f.doc, 0, 1).error().message(), "page 1 has no added item 2");
}

TEST(AddedStore, UpdatingDropsTheOldDrawingsOwnFonts) {
  ShapedItem s(true);
  // The new text is drawn with a standard font, so the shaped fonts of the old drawing have no
  // user left on the page, while F1 still serves the page's own content.
  ASSERT_TRUE(store::update_content(s.f.doc, 0, 0, text_box("plain")));
  auto fonts = s.f.resources("Font");
  EXPECT_TRUE(fonts.contains("F1"));
  EXPECT_TRUE(fonts.contains("TQFHelvetica"));
  EXPECT_FALSE(fonts.contains("TQAr1"));
  EXPECT_FALSE(fonts.contains("TQAr2_1"));
  EXPECT_EQ(store::find(s.f.doc, 0, 0)->stream, s.stream);
}

TEST(AddedStore, IsolatingLeavesOnlyTheItem) {
  ShapedItem s(true);
  ASSERT_TRUE(store::isolate_content(s.f.doc, 0, 0));
  auto page = s.f.page_dict();
  // The page's own content is gone from the list, and so are the annotations, which a viewer would
  // draw over the item.
  EXPECT_EQ(*page.get("Contents"), Object(Array{Object(s.stream)}));
  EXPECT_FALSE(page.contains("Annots"));
  // The document has one page, and here a missing page is reported as a missing item, unlike in
  // add_content, which says that the page does not exist.
  EXPECT_EQ(store::isolate_content(s.f.doc, 1, 0).error().message(), "page 2 has no added item 1");
}

// Hebrew and Arabic text is drawn by shaping, whether the item is new or
// rewritten; where this build can't shape, both refuse alike and nothing is
// written as "?".
TEST(AddedStore, ReplacingRightToLeftTextDrawsItAsAddingDoes) {
  for (const char* text : {"\u05E9\u05DC\u05D5\u05DD", "\u0645\u0631\u062D\u0628\u0627"}) {
    SCOPED_TRACE(text);
    Fixture f;
    ASSERT_TRUE(store::add_content(f.doc, 0, text_box("Latin")));
    auto stream = store::find(f.doc, 0, 0)->stream;
    auto before = f.drawn(stream);
    // Puts the text on the page as a second item, so the update that follows still rewrites item
    // 0, the Latin one.
    auto added = store::add_content(f.doc, 0, text_box(text));
    auto replaced = store::update_content(f.doc, 0, 0, text_box(text));
    // Whether shaping works depends on the build, so the test compares the two outcomes with each
    // other instead of expecting one. It must stop on a difference, as the branch below reads both
    // errors.
    ASSERT_EQ(added.has_value(), replaced.has_value());
    if (!added) {
      EXPECT_EQ(replaced.error().message(), added.error().message());
      // A refused update leaves the old Latin drawing byte for byte as it was.
      EXPECT_EQ(f.drawn(stream), before);
    } else {
      EXPECT_EQ(f.drawn(stream).find("(?"), std::string::npos);
    }
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
