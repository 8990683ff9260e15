// A page of another document as a form XObject, and the optional content
// groups a copy brings along.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_cos/serialize.hpp"
#include "quarn_organize/import.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_organize::import::page_as_form;
using quarn_organize::import::register_layers;
using quarn_testkit::PdfBuilder;
using quarn_testkit::open_document;
using quarn_testkit::r;
using quarn_testkit::from_objects;
using quarn_testkit::compact_text;

// A value that is missing or no array gives an empty list, so a form without /BBox fails the
// comparison instead of crashing the test. An element that is no number becomes -12345, which no
// expected list holds, so it cannot pass as a real coordinate.
std::vector<double> numbers(const Object* value) {
  std::vector<double> out;
  if (value && value->as_array())
    for (const Object& e : *value->as_array()) out.push_back(e.as_f64().value_or(-12345));
  return out;
}

// A form matrix [a b c d e f] sends (x, y) to (ax + cy + e, bx + dy + f), and the expected ones
// turn the box upright with its lower left corner at the origin. For /Rotate 90 on 595 by 842 the
// matrix is [0 -1 1 0 0 595]: corner (595, 0) lands on (0, 0) and (0, 842) on (842, 595).
TEST(PageAsForm, BoxAndRotationGiveTheUprightPicture) {
  struct Case {
    const char* page;         // entries of the page
    const char* parent = "";  // entries of its /Pages node
    // In the page's own coordinates, before any turn: the matrix alone carries rotation and
    // offset.
    std::vector<double> bbox;
    std::vector<double> matrix;
    // Width and height after the matrix, so a quarter turn swaps them: 595 by 842 becomes 842 by
    // 595.
    std::pair<double, double> size;
  };
  // Rotations are reduced to one turn, so -270 and 450 both act as 90, and 90.0 counts as a whole
  // number. 90.5 and 45 are no quarter turns and leave the page unturned. A crop box may name its
  // corners in either order; one with a string in it or with three numbers is ignored in favour of
  // the media box. With no box at all the page is 612 by 792.
  const std::vector<Case> cases{
      {"/MediaBox [0 0 595 842]", "", {0, 0, 595, 842}, {1, 0, 0, 1, 0, 0}, {595, 842}},
      {"/MediaBox [0 0 595 842] /Rotate 90", "", {0, 0, 595, 842}, {0, -1, 1, 0, 0, 595}, {842, 595}},
      {"/MediaBox [0 0 595 842] /Rotate -270", "", {0, 0, 595, 842}, {0, -1, 1, 0, 0, 595}, {842, 595}},
      {"/MediaBox [0 0 595 842] /Rotate 450", "", {0, 0, 595, 842}, {0, -1, 1, 0, 0, 595}, {842, 595}},
      {"/MediaBox [0 0 595 842] /Rotate 180", "", {0, 0, 595, 842}, {-1, 0, 0, -1, 595, 842}, {595, 842}},
      {"/MediaBox [0 0 595 842] /Rotate 270", "", {0, 0, 595, 842}, {0, 1, -1, 0, 842, 0}, {842, 595}},
      {"/MediaBox [0 0 595 842] /Rotate 90.0", "", {0, 0, 595, 842}, {0, -1, 1, 0, 0, 595}, {842, 595}},
      {"/MediaBox [0 0 595 842] /Rotate 90.5", "", {0, 0, 595, 842}, {1, 0, 0, 1, 0, 0}, {595, 842}},
      {"/MediaBox [0 0 595 842] /Rotate 45", "", {0, 0, 595, 842}, {1, 0, 0, 1, 0, 0}, {595, 842}},
      {"/MediaBox [0 0 1000 1000] /CropBox [100 100 300 400]",
       "",
       {100, 100, 300, 400},
       {1, 0, 0, 1, -100, -100},
       {200, 300}},
      {"/MediaBox [0 0 1000 1000] /CropBox [300 400 100 100] /Rotate 90",
       "",
       {100, 100, 300, 400},
       {0, -1, 1, 0, -100, 300},
       {300, 200}},
      {"/MediaBox [0 0 1000 1000] /CropBox [0 0 (x) 10]",
       "",
       {0, 0, 1000, 1000},
       {1, 0, 0, 1, 0, 0},
       {1000, 1000}},
      {"/CropBox [10 20 30]",
       "/MediaBox [0 0 200 100] /Rotate 270",
       {0, 0, 200, 100},
       {0, 1, -1, 0, 100, 0},
       {100, 200}},
      {"", "", {0, 0, 612, 792}, {1, 0, 0, 1, 0, 0}, {612, 792}},
  };
  for (const auto& c : cases) {
    // The bodies become objects 1, 2 and 3 in this order, which the references in their text rely
    // on. The /Pages node has no /Count, so the page has to be found through /Kids.
    auto source = from_objects({"<< /Type /Catalog /Pages 2 0 R >>",
                                std::string("<< /Type /Pages /Kids [3 0 R] ") + c.parent + " >>",
                                std::string("<< /Type /Page /Parent 2 0 R ") + c.page + " >>"});
    auto target = Document::new_empty();
    auto made = page_as_form(target, source, 0);
    ASSERT_TRUE(made.has_value()) << c.page << ": " << made.error().message();
    // The result pairs the reference of the new form in the target with its upright size. The form
    // is looked up in the target, as the source is only read.
    const auto form = quarn_cos::held::stream_of(target.get(made->first));
    ASSERT_TRUE(form) << c.page;
    // Exact comparison of doubles works here because every expected number is whole.
    EXPECT_EQ(numbers(form->dict.get("BBox")), c.bbox) << c.page;
    EXPECT_EQ(numbers(form->dict.get("Matrix")), c.matrix) << c.page;
    EXPECT_EQ(made->second, c.size) << c.page;
  }
}

// PDF text has no spelling for infinity or NaN, so the page is built from objects instead of being
// parsed. In each case the crop box has to give way to the finite media box of 50 by 60.
TEST(PageAsForm, BoxesBeyondFiniteNumbersFallBack) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The last box has four finite corners, yet its width is 2e308, beyond the largest double of
  // about 1.8e308, and overflows to infinity. Checking the corners alone would let it through.
  const std::vector<std::vector<double>> crop_boxes{{0, 0, inf, 10}, {nan, 0, 5, 5}, {-1e308, 0, 1e308, 10}};
  for (const auto& crop : crop_boxes) {
    auto source = Document::new_empty();
    auto root = quarn_organize::pages_root(source);
    ASSERT_TRUE(root.has_value());
    Dict page;
    page.set("Type", Object::name("Page"));
    page.set("MediaBox", Object(Array{Object(0), Object(0), Object(50), Object(60)}));
    Array box;
    for (double v : crop) box.push_back(Object::real(v));
    page.set("CropBox", Object(std::move(box)));
    auto page_ref = source.add(Object(std::move(page)));
    // The page becomes reachable only here, when the root's /Kids names it; until then it is a
    // loose object that no page index can find.
    ASSERT_TRUE(source
                    .update_dict(root->num, root->generation,
                                 [&](Dict& d) { d.set("Kids", Object(Array{Object(page_ref)})); })
                    .has_value());
    auto target = Document::new_empty();
    auto made = page_as_form(target, source, 0);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(numbers(target.get(made->first)->as_stream()->dict.get("BBox")),
              (std::vector<double>{0, 0, 50, 60}));
    EXPECT_EQ(made->second, std::make_pair(50.0, 60.0));
  }
}

TEST(PageAsForm, ContentAndResourcesTravelAnnotationsDoNot) {
  PdfBuilder builder;
  builder.add("<< /Type /Catalog /Pages 2 0 R >>");
  // The first page has no /Resources and must take these from its parent, while the second has its
  // own and must not.
  builder.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Resources << /Font << /F1 7 0 R >> >> >>");
  // The middle entry of /Contents, object 8, is a string. It is skipped, and the streams on either
  // side of it are still joined.
  builder.add(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents [5 0 R 8 0 R 6 0 R] "
      "/Annots [9 0 R] >>");
  builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /X 1 >> >>");
  builder.add_stream("", "q");
  builder.add_flate_stream("", "Q");
  builder.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  builder.add("(not a stream)");
  // /P leads back to the page, and from there to the whole page tree, so copying this annotation
  // would drag all of that into the target.
  builder.add("<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /P 3 0 R >>");
  builder.set_root(1);
  auto source = open_document(builder);

  auto target = Document::new_empty();
  auto before = target.object_numbers().size();
  auto made = page_as_form(target, source, 0);
  ASSERT_TRUE(made.has_value()) << made.error().message();
  const auto form = quarn_cos::held::stream_of(target.get(made->first));
  ASSERT_TRUE(form);
  auto content = form->decoded();
  ASSERT_TRUE(content.has_value());
  // Each part is followed by a space, which keeps the last operator of one stream from fusing with
  // the first of the next: without it "q" and "Q" would read as the single word "qQ".
  EXPECT_EQ(std::string(content->begin(), content->end()), "q Q ");
  // One source stream was plain and the other compressed; the joined content is stored compressed
  // as a whole.
  EXPECT_EQ(form->dict.name("Filter"), std::optional<std::string_view>("FlateDecode"));
  std::vector<std::string> keys;
  for (const auto& [k, v] : form->dict) keys.push_back(k);
  // Only the first five keys and their order are fixed. Entries after them, /Filter among them,
  // are free to change place.
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 5),
            (std::vector<std::string>{"Type", "Subtype", "BBox", "Matrix", "Resources"}));
  // The form and the font it needs; nothing of the page tree, the page or
  // its annotation.
  EXPECT_EQ(target.object_numbers().size(), before + 2);
  // /Resources and /Font are read as direct dictionaries of the form, and the font alone is a
  // reference, which must be valid in the target and not carry the source's number over.
  const Dict* fonts = form->dict.get("Resources")->as_dict()->get("Font")->as_dict();
  const auto font = quarn_cos::held::dict_of(target.get(*fonts->reference("F1")));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->name("BaseFont"), std::optional<std::string_view>("Helvetica"));

  // A page without /Contents is no error and gives an empty stream. Its own /Resources replace the
  // parent's as a whole, so /Font does not appear beside /X.
  auto bare = page_as_form(target, source, 1);
  ASSERT_TRUE(bare.has_value());
  const auto bare_form = quarn_cos::held::stream_of(target.get(bare->first));
  EXPECT_TRUE(bare_form->decoded()->empty());
  EXPECT_EQ(compact_text(*bare_form->dict.get("Resources")), "<</X 1>>");
}

TEST(PageAsForm, RefusalsLeaveTheTargetAlone) {
  auto source = from_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] >>",
                              "<< /Type /Page /Contents 5 0 R >>", "<< /Type /Page >>"});
  // The page itself is found, so the refusal comes later than in the two cases below: only when
  // its content is decoded.
  PdfBuilder bad;
  bad.add("<< /Type /Catalog /Pages 2 0 R >>");
  bad.add("<< /Type /Pages /Kids [3 0 R] >>");
  bad.add("<< /Type /Page /Contents 4 0 R >>");
  bad.add_stream("/Filter /NoSuchDecode", "data");
  bad.set_root(1);
  auto undecodable = open_document(bad);
  auto no_tree = from_objects({"<< /Type /Catalog >>"});

  // Indices count from 0 and messages from 1, so index 2 in a document of two pages is reported as
  // page 3. The cases point at the documents above and do not own them.
  struct Case {
    const Document* source;
    std::size_t index;
    std::string message;
  };
  const std::vector<Case> cases{
      {&source, 2, "page 3 does not exist"},
      {&no_tree, 0, "the document has no page tree"},
  };
  for (const auto& c : cases) {
    auto target = Document::new_empty();
    auto before = target.object_numbers();
    auto made = page_as_form(target, *c.source, c.index);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().message(), c.message);
    EXPECT_EQ(target.object_numbers(), before);
  }
  auto target = Document::new_empty();
  auto before = target.object_numbers();
  auto made = page_as_form(target, undecodable, 0);
  ASSERT_FALSE(made.has_value());
  // rfind with position 0 tests for a prefix. The rest of the message comes from the decoder and
  // is left open.
  EXPECT_EQ(made.error().message().rfind("page 1 content: ", 0), 0u) << made.error().message();
  EXPECT_EQ(target.object_numbers(), before);
}

// The group is reached through /Properties of the page's resources, and the source turns it off by
// default. Losing that state would make hidden content show up in the target.
TEST(PageAsForm, GroupsUsedByThePageAreRegistered) {
  auto source = from_objects({
      "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [4 0 R] /D << /OFF [4 0 R] >> >> >>",
      "<< /Type /Pages /Kids [3 0 R] >>",
      "<< /Type /Page /Resources << /Properties << /MC0 4 0 R >> >> >>",
      "<< /Type /OCG /Name (Notes) >>",
  });
  auto target = Document::new_empty();
  auto made = page_as_form(target, source, 0);
  ASSERT_TRUE(made.has_value());
  const auto form = quarn_cos::held::stream_of(target.get(made->first));
  // The copied group has a number of its own in the target, so it is read from the form and not
  // assumed.
  auto group = *form->dict.get("Resources")->as_dict()->get("Properties")->as_dict()->reference("MC0");
  const auto catalog = quarn_cos::held::dict_of(target.get(*target.root()));
  EXPECT_EQ(compact_text(*catalog->get("OCProperties")),
            "<</OCGs[" + r(group) + "]/D<</ON[]/OFF[" + r(group) + "]/Order[" + r(group) + "]>>>>");
}

// /OFF names the exceptions when the base state is on, and /ON those when it is off. With
// /BaseState /OFF and /ON [3 0 R], group 3 arrives as 10 in /ON and group 4 as 11 in /OFF.
TEST(RegisterLayers, VisibilityFollowsTheSourceDefaultConfiguration) {
  struct Case {
    const char* what;
    const char* d;  // the source's /D
    const char* expected;
  };
  // Source groups 3 and 4 become target groups 10 and 11.
  const std::vector<Case> cases{
      {"first listed off", "<< /OFF [3 0 R] >>",
       "<</OCGs[10 0 R 11 0 R]/D<</ON[11 0 R]/OFF[10 0 R]/Order[10 0 R 11 0 R]>>>>"},
      {"base off, one on", "<< /BaseState /OFF /ON [3 0 R] >>",
       "<</OCGs[10 0 R 11 0 R]/D<</ON[10 0 R]/OFF[11 0 R]/Order[10 0 R 11 0 R]>>>>"},
      {"base off, no ON", "<< /BaseState /OFF >>",
       "<</OCGs[10 0 R 11 0 R]/D<</ON[]/OFF[10 0 R 11 0 R]/Order[10 0 R 11 0 R]>>>>"},
      {"no configuration", "5",
       "<</OCGs[10 0 R 11 0 R]/D<</ON[10 0 R 11 0 R]/OFF[]/Order[10 0 R 11 0 R]>>>>"},
  };
  for (const auto& c : cases) {
    // The empty second body only fills number 2, so that the groups are objects 3 and 4. A /D of 5
    // is no dictionary and counts as no configuration, which leaves both groups on.
    auto source = from_objects({std::string("<< /Type /Catalog /OCProperties << /D ") + c.d + " >> >>",
                                "<< >>", "<< /Type /OCG >>", "<< /Type /OCG >>"});
    auto target = Document::new_empty();
    // The pair 3 to 10 is given twice, but 10 may appear only once in each list. The target has no
    // objects 10 and 11 here: the call writes references to them and needs nothing more.
    auto done = register_layers(
        target, source,
        {{ObjRef{3, 0}, ObjRef{10, 0}}, {ObjRef{4, 0}, ObjRef{11, 0}}, {ObjRef{3, 0}, ObjRef{10, 0}}});
    ASSERT_TRUE(done.has_value()) << c.what;
    EXPECT_EQ(compact_text(*target.get(*target.root())->as_dict()->get("OCProperties")), c.expected) << c.what;
  }
}

// The properties are object 3 and their configuration object 4, so the catalog need not change.
// Group 5 and the entries the call has no use for, such as /Name and /RBGroups, must survive.
TEST(RegisterLayers, IndirectTargetPropertiesAreUpdatedInPlace) {
  auto source = from_objects({"<< /Type /Catalog >>"});
  auto target = from_objects({
      "<< /Type /Catalog /Pages 2 0 R /OCProperties 3 0 R >>",
      "<< /Type /Pages /Kids [] >>",
      "<< /OCGs [5 0 R] /D 4 0 R >>",
      "<< /Name (Default) /BaseState /ON /ON [5 0 R] /RBGroups [] >>",
      "<< /Type /OCG >>",
  });
  ASSERT_TRUE(register_layers(target, source, {{ObjRef{7, 0}, ObjRef{9, 0}}}).has_value());
  EXPECT_FALSE(target.is_edited(1));
  // /D was a reference to object 4 and is now a direct dictionary with the same entries plus the
  // new ones. The source has no layer properties at all, so group 9 is on. /Order did not exist
  // before and lists only the added group.
  EXPECT_EQ(compact_text(*target.get(ObjRef{3, 0})),
            "<</OCGs[5 0 R 9 0 R]/D<</Name(Default)/BaseState/ON/ON[5 0 R 9 0 R]/RBGroups[]/OFF[]/Order[9 0 "
            "R]>>>>");

  // Nothing to register must leave no trace, not even an empty /OCProperties.
  auto empty = Document::new_empty();
  EXPECT_TRUE(register_layers(empty, source, {}).has_value());
  EXPECT_FALSE(empty.get(*empty.root())->as_dict()->contains("OCProperties"));

  // Without /Root there is no catalog to hold the layers. The call reports this with the same
  // message as a missing page tree and adds no object.
  auto no_catalog = Document::new_empty();
  no_catalog.trailer.remove("Root");
  auto before = no_catalog.object_numbers();
  auto refused = register_layers(no_catalog, source, {{ObjRef{7, 0}, ObjRef{9, 0}}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "the document has no page tree");
  EXPECT_EQ(no_catalog.object_numbers(), before);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
