// Importing pages between documents: placement, inherited attributes made
// the pages' own, annotations and form fields of repeated pages, links
// between imported pages, and freeing what a failed import added.

#include "quarn_organize/import_pages.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_organize/import_walk.hpp"
#include "quarn_testkit/document.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_organize::OrganizeErrorKind;
using quarn_organize::import::added_objects;
using quarn_organize::import::import_pages;
using quarn_organize::import::import_pages_mapped;
using quarn_organize::import::import_pages_with;
using quarn_testkit::compact_text;
using quarn_testkit::from_objects;
using quarn_testkit::r;

// Pages marked /Id /<prefix><n>, n from 1.
Document marked_pages(const std::string& prefix, int count) {
  // Bodies are numbered from 1 in the order they are pushed: the catalog is 1, the page tree 2 and
  // page n is object n + 2. Tests count on this when they name a source page as object 3 or 4.
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids;
  for (int i = 0; i < count; ++i) kids += r(static_cast<std::uint32_t>(3 + i)) + " ";
  bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
  for (int i = 1; i <= count; ++i)
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Id /" + prefix + std::to_string(i) +
                     " >>");
  return from_objects(bodies);
}

// Pages in reading order. An EXPECT is used because gtest's ASSERT macros return without a value
// and do not compile in a function that returns one; a failed walk is recorded and gives an empty
// list.
std::vector<ObjRef> page_list(const Document& doc) {
  std::vector<ObjRef> out;
  auto pages = quarn_organize::walk(doc);
  EXPECT_TRUE(pages.has_value());
  if (pages)
    for (const auto& page : *pages) out.push_back(page.first);
  return out;
}

// Records a failure and goes on with an empty dictionary when the object is none, so that callers
// need no check of their own.
Dict dict_at(const Document& doc, ObjRef ref) {
  auto d = doc.dict(Object(ref));
  EXPECT_TRUE(d.has_value()) << ref.num;
  return d.value_or(Dict());
}

// The entry's value, or null.
Object value(const Document& doc, ObjRef ref, std::string_view key) {
  Dict d = dict_at(doc, ref);
  // The pointer leads into the local dictionary, so the value is copied out before that goes away.
  const Object* found = d.get(key);
  return found ? *found : Object();
}

// A page without the marker shows as "?", which keeps its place visible in the list that ids
// builds.
std::string id_of(const Document& doc, ObjRef ref) {
  const Object id = value(doc, ref, "Id");
  auto name = id.as_name();
  return name ? std::string(*name) : "?";
}

std::string ids(const Document& doc) {
  std::string out;
  for (ObjRef page : page_list(doc)) {
    if (!out.empty()) out += " ";
    out += id_of(doc, page);
  }
  return out;
}

// Gives the text as stored and does not follow references. Equal text for two pages therefore
// means that they refer to the same objects, and "absent" is distinct from an entry that holds
// null.
std::string entry(const Document& doc, ObjRef ref, std::string_view key) {
  Dict d = dict_at(doc, ref);
  const Object* value = d.get(key);
  return value ? compact_text(*value) : "absent";
}

// The fallback 0 0 can never name a live object, since PDF keeps number 0 for the head of the free
// list.
ObjRef ref_entry(const Document& doc, ObjRef ref, std::string_view key) {
  auto found = dict_at(doc, ref).reference(key);
  EXPECT_TRUE(found.has_value()) << key;
  return found.value_or(ObjRef{0, 0});
}

// Takes the array itself or a reference to it. Elements that are not references are left out, so
// the size of the result counts the references and not the elements.
std::vector<ObjRef> ref_array(const Document& doc, const Object& value) {
  std::vector<ObjRef> out;
  auto held = doc.resolve(value);
  if (const Array* array = held->as_array())
    for (const Object& element : *array)
      if (auto ref = element.as_ref()) out.push_back(*ref);
  return out;
}

// A page without /Annots and one with an empty list both give an empty result; tests that must
// tell them apart use entry instead.
std::vector<ObjRef> annots(const Document& doc, ObjRef page) {
  Dict d = dict_at(doc, page);
  const Object* value = d.get("Annots");
  return value ? ref_array(doc, *value) : std::vector<ObjRef>{};
}

// Every object's text, by number: what a failed call must leave alone.
std::vector<std::string> snapshot(const Document& doc) {
  // Only numbers in use are listed, and generations are not part of the text, so a number that was
  // taken and freed again makes no difference here.
  std::vector<std::string> out;
  for (std::uint32_t num : doc.object_numbers())
    out.push_back(std::to_string(num) + ":" + compact_text(*doc.get(ObjRef{num, doc.generation(num)})));
  return out;
}

TEST(ImportPages, PagesGoInTheRequestedOrderBeforeThePosition) {
  struct Case {
    std::vector<std::size_t> indices;
    std::size_t position;
    const char* order;
  };
  // The position counts pages of the target before the import. With {2, 0} at 1, the third and
  // then the first source page go in after old1. A position at or past the end, such as 3 or 100
  // with three pages, appends, and an empty list succeeds without a change.
  const std::vector<Case> cases{
      {{2, 0}, 1, "old1 src3 src1 old2 old3"},
      {{0}, 100, "old1 old2 old3 src1"},
      {{0}, 3, "old1 old2 old3 src1"},
      {{4, 1}, 0, "src5 src2 old1 old2 old3"},
      {{}, 1, "old1 old2 old3"},
  };
  const Document source = marked_pages("src", 5);
  for (const auto& c : cases) {
    Document target = marked_pages("old", 3);
    auto outcome = import_pages_mapped(target, source, c.indices, c.position, true);
    ASSERT_TRUE(outcome.has_value()) << c.order << ": " << outcome.error().message();
    EXPECT_EQ(ids(target), c.order);
    // The pages are reported in the order of the request, not in that of the source.
    ASSERT_EQ(outcome->pages.size(), c.indices.size());
    for (std::size_t i = 0; i < c.indices.size(); ++i) {
      EXPECT_EQ(id_of(target, outcome->pages[i]), "src" + std::to_string(c.indices[i] + 1));
      // The map goes from the page's reference in the source to its copy. Source page i, counted
      // from 0, is object 3 + i.
      EXPECT_EQ(outcome->page_map.at(ObjRef{static_cast<std::uint32_t>(3 + c.indices[i]), 0}), outcome->pages[i]);
    }
  }
}

TEST(ImportPages, AnIndexPastTheSourceFailsBeforeAnythingIsWritten) {
  const Document source = marked_pages("src", 5);
  Document target = marked_pages("old", 3);
  const auto before = snapshot(target);

  // The bad index stands between two good ones, so a check made page by page while copying would
  // already have added the first page. Index 5 is reported as page 6.
  auto mapped = import_pages_mapped(target, source, {0, 5, 1}, 0, false);
  ASSERT_FALSE(mapped.has_value());
  EXPECT_EQ(mapped.error().kind(), OrganizeErrorKind::NoSuchPage);
  EXPECT_EQ(mapped.error().message(), "page 6 does not exist");
  EXPECT_EQ(snapshot(target), before);

  // The simpler call has to make the same check before it writes.
  auto plain = import_pages(target, source, {7}, 0);
  ASSERT_FALSE(plain.has_value());
  EXPECT_EQ(plain.error().message(), "page 8 does not exist");
  EXPECT_EQ(snapshot(target), before);
}

TEST(ImportPages, TargetWithoutPageTreeFails) {
  const Document source = marked_pages("src", 1);
  Document target = from_objects({"<< /Type /Catalog >>"});
  auto outcome = import_pages_mapped(target, source, {0}, 0, true);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().message(), "the document has no page tree");
}

// Two levels of /Pages lend attributes and resources: the root has the
// media box, rotation and an /XObject; the middle node a crop box and /F2.
class Inherited : public ::testing::Test {
 protected:
  // Page /a has resources but no boxes or rotation, and page /b has a crop box but no resources,
  // so each takes from its ancestors what the other has. The tests look up copies by these object
  // numbers, so a body inserted in between would shift them.
  const Document source = from_objects({
      /* 1 */ "<< /Type /Catalog /Pages 2 0 R >>",
      /* 2 */
      "<< /Type /Pages /Kids [3 0 R] /Count 2 /MediaBox [0 0 200 300] /Rotate 90 "
      "/Resources << /XObject << /Im1 8 0 R >> /Font << /F1 9 0 R >> >> >>",
      /* 3 */
      "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /CropBox [0 0 150 150] "
      "/Resources << /Font << /F2 7 0 R >> >> >>",
      /* 4 */
      "<< /Type /Page /Parent 3 0 R /Resources 6 0 R /Thumb 10 0 R /B [] /PieceInfo << /App << /P 1 >> >> "
      "/StructParents 3 /Id /a >>",
      /* 5 */ "<< /Type /Page /Parent 3 0 R /CropBox [0 0 50 50] /Id /b >>",
      /* 6 */ "<< /Font << /F1 9 0 R >> >>",
      /* 7 */ "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
      /* 8 */ "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 0 >>",
      /* 9 */ "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      /* 10 */ "<< /Length 0 >>",
  });
};

TEST_F(Inherited, InheritedAttributesBecomeThePagesOwn) {
  Document target = marked_pages("old", 1);
  auto outcome = import_pages_mapped(target, source, {0, 1}, 1, true);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
  const ObjRef a = outcome->pages[0], b = outcome->pages[1];
  // The value comes from the nearest level that has one: the media box and rotation from the root,
  // the crop box of /a from the middle node. Page /b keeps its own crop box.
  EXPECT_EQ(entry(target, a, "MediaBox"), "[0 0 200 300]");
  EXPECT_EQ(entry(target, a, "Rotate"), "90");
  EXPECT_EQ(entry(target, a, "CropBox"), "[0 0 150 150]");
  EXPECT_EQ(entry(target, b, "CropBox"), "[0 0 50 50]");
  EXPECT_EQ(entry(target, b, "MediaBox"), "[0 0 200 300]");
  // These entries do not travel with the page. /StructParents, for example, is a key into the
  // structure tree of its document and would mean nothing, or something else, in the target.
  for (const char* key : {"Thumb", "B", "PieceInfo", "StructParents"}) {
    EXPECT_EQ(entry(target, a, key), "absent") << key;
  }
  auto root = quarn_organize::pages_root(target);
  ASSERT_TRUE(root.has_value());
  // /Parent is set to the target's root node. A copy of the old one would bring the source's page
  // tree along.
  EXPECT_EQ(ref_entry(target, a, "Parent"), *root);
  EXPECT_EQ(entry(target, a, "Type"), "/Page");
  // The thumbnail was not dragged along either.
  EXPECT_FALSE(outcome->object_map.contains(ObjRef{10, 0}));
}

TEST_F(Inherited, ResourcesOfAncestorsAreMergedIntoThePage) {
  Document target = marked_pages("old", 1);
  auto outcome = import_pages_mapped(target, source, {0}, 0, true);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
  const auto& map = outcome->object_map;
  // The entry may be a dictionary or a reference to one, so it is resolved before use. Merging
  // goes name by name within /Font and /XObject, not by replacing whole categories.
  auto resources = target.dict(*target.resolve(value(target, outcome->pages[0], "Resources")));
  ASSERT_TRUE(resources.has_value());
  // The page's own /F1 wins over the root's; /F2 and /Im1 come from above.
  EXPECT_EQ(compact_text(*resources->get("Font")),
            "<</F1 " + r(map.at(ObjRef{9, 0})) + "/F2 " + r(map.at(ObjRef{7, 0})) + ">>");
  EXPECT_EQ(compact_text(*resources->get("XObject")), "<</Im1 " + r(map.at(ObjRef{8, 0})) + ">>");
  // Without resources of its own, the nearest ancestor's are the base.
  Document other = marked_pages("old", 1);
  auto plain = import_pages_mapped(other, source, {1}, 0, true);
  ASSERT_TRUE(plain.has_value());
  const auto& at = plain->object_map;
  // The text is compared, so the order of the names counts too: /F2 of the middle node comes
  // first, then /F1 and /XObject, which the root adds.
  EXPECT_EQ(entry(other, plain->pages[0], "Resources"),
            "<</Font<</F2 " + r(at.at(ObjRef{7, 0})) + "/F1 " + r(at.at(ObjRef{9, 0})) + ">>/XObject<</Im1 " +
                r(at.at(ObjRef{8, 0})) + ">>>>");
}

// Page 1 holds a link to page 3, a link whose /URI action continues to page
// 2, a kid widget of field "name" (whose other widget is on page 2), and a
// merged field-and-widget "solo"; the page's own /AA goes to page 2.
class Rich : public ::testing::Test {
 protected:
  // Object 14 is both in the page's /Annots and in /Fields, being field and widget in one, whereas
  // object 16 is a field whose widgets are 13 and 15. Object 7 is referred to by nothing and only
  // holds its number.
  const Document source = from_objects({
      /* 1 */ "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [16 0 R 14 0 R] >> >>",
      /* 2 */ "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 300] >>",
      /* 3 */
      "<< /Type /Page /Parent 2 0 R /Id /p1 /Contents 8 0 R /Resources 9 0 R "
      "/Annots [10 0 R 12 0 R 13 0 R 14 0 R] /AA << /O << /S /GoTo /D [4 0 R /Fit] >> >> >>",
      /* 4 */ "<< /Type /Page /Parent 2 0 R /Id /p2 /Annots [15 0 R] >>",
      /* 5 */ "<< /Type /Page /Parent 2 0 R /Id /p3 >>",
      /* 6 */ "<< /S /URI /URI (http://example.org) /Next << /S /GoTo /D [4 0 R /Fit] >> >>",
      /* 7 */ "null",
      /* 8 */ "<< /Length 0 >>",
      /* 9 */ "<< /Font << /F1 11 0 R >> >>",
      /* 10 */
      "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest [5 0 R /XYZ 10 20 null] "
      "/AA << /E << /S /GoTo /D [4 0 R /Fit] >> >> >>",
      /* 11 */ "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      /* 12 */ "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A 6 0 R >>",
      /* 13 */ "<< /Type /Annot /Subtype /Widget /Rect [0 0 5 5] /Parent 16 0 R /P 3 0 R >>",
      /* 14 */ "<< /Type /Annot /Subtype /Widget /Rect [0 0 5 5] /FT /Tx /T (solo) /V (one) /P 3 0 R >>",
      /* 15 */ "<< /Type /Annot /Subtype /Widget /Rect [0 0 5 5] /Parent 16 0 R /P 4 0 R >>",
      /* 16 */ "<< /FT /Tx /T (name) /V (hello) /Kids [13 0 R 15 0 R] >>",
  });

  // The objects of the target that are pages, in the tree or not.
  static std::size_t page_objects(const Document& doc) {
    // Goes through all objects instead of walking the tree, because a stray copy of a page is in
    // no /Kids and page_list would not see it.
    std::size_t count = 0;
    for (std::uint32_t num : doc.object_numbers()) {
      auto held = doc.get(ObjRef{num, doc.generation(num)});
      const Dict* d = held->dict_or_stream_dict();
      if (d && d->name("Type") == std::optional<std::string_view>("Page")) ++count;
    }
    return count;
  }
};

TEST_F(Rich, LinksFollowImportedPagesAndLoseOthers) {
  Document alone = marked_pages("old", 1);
  auto one = import_pages_mapped(alone, source, {0}, 1, true);
  ASSERT_TRUE(one.has_value()) << one.error().message();
  const ObjRef page = one->pages[0];
  const auto list = annots(alone, page);
  ASSERT_EQ(list.size(), 4u);
  // The target page was not imported, so the link loses its destination but stays on the page, and
  // the list still has four entries.
  EXPECT_EQ(entry(alone, list[0], "Dest"), "absent");
  // The source link has no /P; the import adds it.
  EXPECT_EQ(ref_entry(alone, list[0], "P"), page);

  Document both = marked_pages("old", 1);
  auto two = import_pages_mapped(both, source, {0, 2}, 1, true);
  ASSERT_TRUE(two.has_value()) << two.error().message();
  // Only the page reference inside the destination is replaced. The view after it, /XYZ 10 20
  // null, stays as it was.
  EXPECT_EQ(entry(both, annots(both, two->pages[0])[0], "Dest"), "[" + r(two->pages[1]) + "/XYZ 10 20 null]");
}

// Pages met through actions map to their imported page or to null, never
// to a stray copy outside the page tree.
TEST_F(Rich, PagesReachedThroughActionsAreNeverCopied) {
  struct Case {
    std::vector<std::size_t> indices;
    bool page2_imported;
  };
  // Page 2 is reached from the page's /AA, from the link's /AA and from /Next of a URI action. All
  // three must give the same answer within one import.
  for (const Case& c : {Case{{0}, false}, Case{{0, 1}, true}}) {
    Document target = marked_pages("old", 1);
    auto outcome = import_pages_mapped(target, source, c.indices, 1, true);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
    const ObjRef page = outcome->pages[0];
    const std::string to = c.page2_imported ? r(outcome->pages[1]) : std::string("null");
    const std::string go = "<</S/GoTo/D[" + to + "/Fit]>>";
    EXPECT_EQ(entry(target, page, "AA"), "<</O" + go + ">>");
    const auto list = annots(target, page);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(entry(target, list[0], "AA"), "<</E" + go + ">>");
    // The source keeps this action in object 6, while the copy holds it directly in the
    // annotation. The URI stays intact even where the action after it has lost its page.
    EXPECT_EQ(entry(target, list[1], "A"), "<</S/URI/URI(http://example.org)/Next" + go + ">>");
    // One page was there before, and each requested page adds exactly one: 2 in the first case, 3
    // in the second.
    EXPECT_EQ(page_objects(target), 1 + c.indices.size());
  }
}

TEST_F(Rich, FieldsArriveWithSeparateFieldObjects) {
  Document target = marked_pages("old", 1);
  auto outcome = import_pages_mapped(target, source, {0}, 1, true);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
  const auto& map = outcome->object_map;
  const auto list = annots(target, outcome->pages[0]);
  ASSERT_EQ(list.size(), 4u);

  // "name": both widgets are kids, the one of the page left behind is on no
  // page and names none.
  const ObjRef name = map.at(ObjRef{16, 0});
  EXPECT_EQ(ref_entry(target, list[2], "Parent"), name);
  // The kids keep the order of the source, the widget of page 1 before that of page 2, so kids[1]
  // is the one whose page was not imported.
  const auto kids = ref_array(target, value(target, name, "Kids"));
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[0], list[2]);
  EXPECT_EQ(entry(target, kids[1], "P"), "absent");

  // "solo": a field object whose only kid is the widget on the page.
  const ObjRef widget = list[3];
  const ObjRef solo = ref_entry(target, widget, "Parent");
  EXPECT_EQ(entry(target, solo, "T"), "(solo)");
  EXPECT_EQ(entry(target, solo, "FT"), "/Tx");
  EXPECT_EQ(entry(target, solo, "Kids"), "[" + r(widget) + "]");
  // /T has moved to the field object. Left on the widget as well, it would make the widget a named
  // field below "solo" instead of a plain widget of it.
  EXPECT_EQ(entry(target, widget, "T"), "absent");
  EXPECT_EQ(entry(target, widget, "Rect"), "[0 0 5 5]");

  // Both top-level fields are listed in the target's form.
  auto catalog = target.root();
  ASSERT_TRUE(catalog.has_value());
  // The target had no form before, so its /AcroForm was made by this import.
  auto form = target.dict(value(target, *catalog, "AcroForm"));
  ASSERT_TRUE(form.has_value());
  const auto listed = ref_array(target, *form->get("Fields"));
  // Compared as sets, since the order of the fields is left open.
  EXPECT_EQ(std::set<ObjRef>(listed.begin(), listed.end()), (std::set<ObjRef>{name, solo}));
}

TEST_F(Rich, ARepeatedPageSharesContentButNotAnnotations) {
  Document target = marked_pages("old", 1);
  auto outcome = import_pages_mapped(target, source, {0, 0}, 1, true);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
  const ObjRef first = outcome->pages[0], second = outcome->pages[1];
  ASSERT_NE(first, second);
  // The map can hold only one copy for each source page, and the first one keeps the place. The
  // second is reached only through the list of pages.
  EXPECT_EQ(outcome->page_map.at(ObjRef{3, 0}), first);
  EXPECT_EQ(ids(target), "old1 p1 p1");
  EXPECT_EQ(entry(target, first, "Contents"), entry(target, second, "Contents"));
  EXPECT_EQ(entry(target, first, "Resources"), entry(target, second, "Resources"));

  const auto one = annots(target, first), two = annots(target, second);
  ASSERT_EQ(one.size(), 4u);
  ASSERT_EQ(two.size(), 4u);
  // An annotation belongs to one page through its /P, so the two copies of the page cannot share
  // one. The annotations are copied again, each naming the page it is on.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NE(one[i], two[i]) << i;
    EXPECT_EQ(ref_entry(target, two[i], "P"), second) << i;
  }
  // One field "name" with three widgets: the second copy's joins the first.
  const ObjRef name = outcome->object_map.at(ObjRef{16, 0});
  EXPECT_EQ(ref_entry(target, two[2], "Parent"), name);
  // The three are the widget on the first copy, the one of source page 2, which was not imported,
  // and the one on the second copy.
  EXPECT_EQ(ref_array(target, value(target, name, "Kids")).size(), 3u);
  // One field "solo" with a widget on each copy.
  const ObjRef solo = ref_entry(target, one[3], "Parent");
  EXPECT_EQ(ref_entry(target, two[3], "Parent"), solo);
  EXPECT_EQ(entry(target, solo, "Kids"), "[" + r(one[3]) + " " + r(two[3]) + "]");
  EXPECT_EQ(entry(target, two[3], "T"), "absent");

  auto form = target.dict(value(target, *target.root(), "AcroForm"));
  ASSERT_TRUE(form.has_value());
  // Still one entry each for "name" and "solo": the second copy adds widgets to the fields, not
  // new fields.
  EXPECT_EQ(ref_array(target, *form->get("Fields")).size(), 2u);
}

TEST_F(Rich, ClashingFieldNamesAreRenamedUnlessKept) {
  Document target = marked_pages("old", 1);
  // This import puts "name" and "solo" into the target, so that the next one meets both names in
  // use.
  ASSERT_TRUE(import_pages_mapped(target, source, {0}, 1, true).has_value());
  // The last argument decides about clashes: false gives the arriving fields new names, true keeps
  // the old ones. The second part of the result lists each rename as old and new name.
  auto again = import_pages_with(target, source, {0}, 1, false);
  ASSERT_TRUE(again.has_value()) << again.error().message();
  ASSERT_FALSE(again->second.empty());
  std::set<std::string> old_names;
  for (const auto& [old_name, new_name] : again->second) {
    old_names.insert(old_name);
    EXPECT_NE(old_name, new_name);
  }
  EXPECT_EQ(old_names, (std::set<std::string>{"name", "solo"}));

  auto kept = import_pages_with(target, source, {0}, 1, true);
  ASSERT_TRUE(kept.has_value());
  // The names clash here just as before, but with keeping asked for none is changed or reported.
  EXPECT_TRUE(kept->second.empty());
}

TEST(ImportPages, DuplicatingFromACopyOfTheTargetSharesResources) {
  Document target = from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 10 10] >>",
      "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Id /a >>",
      "<< /Type /Page /Parent 2 0 R /Id /b >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  });
  // The source has to stay as it is while the target grows, so a clone serves as the source and
  // not the target itself.
  const Document copy = target.clone();
  // Position 2 is the end of the two pages, so the copy follows "b".
  auto pages = import_pages(target, copy, {0}, 2);
  ASSERT_TRUE(pages.has_value()) << pages.error().message();
  EXPECT_EQ(ids(target), "a b a");
  // Equal resources merged after the import: the copy uses the original font.
  EXPECT_EQ(entry(target, pages->at(0), "Resources"), "<</Font<</F1 " + r(5) + ">>>>");
  // The media box was set only on the /Pages node; the copy has it as its own.
  EXPECT_EQ(entry(target, pages->at(0), "MediaBox"), "[0 0 10 10]");
}

// A list that is no array, such as 7, becomes an empty one. In a proper array the elements that
// are neither dictionary nor reference (null, 5 and a string) are dropped one by one, and the rest
// is kept.
TEST(ImportPages, MalformedAnnotationListsAreDropped) {
  const Document source = from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 30 40] >>",
      "<< /Type /Page /Parent 2 0 R /Annots 7 >>",
      "<< /Type /Page /Parent 2 0 R /Annots [null 5 (x) << /Subtype /Text /Rect [0 0 1 1] >>] >>",
  });
  Document target = marked_pages("old", 1);
  auto outcome = import_pages_mapped(target, source, {0, 1}, 0, true);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
  EXPECT_EQ(entry(target, outcome->pages[0], "Annots"), "[]");
  // The direct comment gets an object of its own, linked back to its page.
  const auto list = annots(target, outcome->pages[1]);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(entry(target, list[0], "Subtype"), "/Text");
  EXPECT_EQ(ref_entry(target, list[0], "P"), outcome->pages[1]);
}

TEST(ImportPages, AFailedImportFreesTheNumbersItUsed) {
  Document source = marked_pages("src", 2);
  // A chain of dictionaries too deep to copy, hanging from the second page.
  Object next(0);
  // Built from the inside out: each round wraps the last value in a new dictionary, stores that as
  // an object and goes on with a reference to it. At the end, next refers to the outermost of the
  // 200.
  for (int i = 0; i < 200; ++i) {
    Dict d;
    d.set("Next", std::move(next));
    next = Object(source.add(Object(std::move(d))));
  }
  // Object 4 is the second page. The first does not lead into the chain, so the import has a good
  // page and a bad one to deal with.
  ASSERT_TRUE(source.update_dict(4, 0, [&](Dict& d) { d.set("Deep", next); }).has_value());

  Document target = marked_pages("old", 3);
  const auto numbers = target.object_numbers();
  const std::set<std::uint32_t> before(numbers.begin(), numbers.end());
  const auto kept = snapshot(target);
  auto outcome = import_pages_with(target, source, {0, 1}, 0, true);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().message(), "the pages refer to objects nested more than 256 levels deep");
  // No number is left in use and no object that was there before has changed, the page tree
  // included.
  EXPECT_EQ(snapshot(target), kept);
  EXPECT_TRUE(added_objects(target, before).empty());
  // The numbers the import took are free now, one generation on.
  const std::uint32_t taken = *before.rbegin() + 1;
  EXPECT_FALSE(target.reference_matches(taken, 0));
  EXPECT_EQ(target.generation(taken), 1);
}

TEST(ImportPages, AddedObjectsListsNewNumbersInOrder) {
  Document doc = marked_pages("old", 1);
  const auto numbers = doc.object_numbers();
  const std::set<std::uint32_t> before(numbers.begin(), numbers.end());
  ObjRef a = doc.add(Object(1));
  ObjRef b = doc.add(Object(2));
  // Number 3 was in use before, so a new value for it does not count as an added object.
  doc.set(3, 0, Object(3));
  EXPECT_EQ(added_objects(doc, before), (std::vector<ObjRef>{a, b}));
  // A freed number drops out of the list although it was not there before: only added objects
  // still in use are reported.
  doc.free(a.num, a.generation);
  EXPECT_EQ(added_objects(doc, before), (std::vector<ObjRef>{b}));
}

}  // namespace

namespace {

// A one-page form whose field has no appearance of its own: readers draw it
// from the form's default resources and appearance, when asked to.
Document form_source(const std::string& font_name, bool need_appearances) {
  // The font name is part of the field's name too, so that two of these documents can go into one
  // target without a clash. The field has neither /DA nor /AP and depends on the form's /DA, which
  // names a font that only /DR defines.
  return from_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/" + font_name + " 0 Tf 0 g)" +
          (need_appearances ? " /NeedAppearances true" : "") + " /DR << /Font << /" + font_name +
          " 5 0 R >> >> >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + font_name + ") /V (value) /Rect [10 10 100 30] /P 3 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /" + font_name + " >>",
  });
}

// The document must have an /AcroForm, since the entry is dereferenced unchecked; call this only
// after a page with a field was imported. The result is a copy and does not follow later changes.
Dict form_of(const Document& doc) {
  Dict catalog = dict_at(doc, *doc.root());
  auto form = doc.dict(*catalog.get("AcroForm"));
  EXPECT_TRUE(form.has_value());
  return form.value_or(Dict());
}

}  // namespace

TEST(ImportPages, CopiedFieldsBringTheFormDefaultsTheyAreDrawnWith) {
  // Into a document without a form: everything the source form sets.
  Document target = marked_pages("old", 1);
  ASSERT_TRUE(import_pages(target, form_source("Helv", true), {0}, 1).has_value());
  Dict form = form_of(target);
  EXPECT_EQ(compact_text(*form.get("NeedAppearances")), "true");
  EXPECT_EQ(compact_text(*form.get("DA")), "(/Helv 0 Tf 0 g)");
  // Both /DR and the /Font in it may be direct or references, and dict accepts either. /DA names
  // /Helv, so the text set in it can be drawn only if that font came along.
  auto fonts = target.dict(*target.dict(*form.get("DR"))->get("Font"));
  ASSERT_TRUE(fonts.has_value());
  EXPECT_TRUE(fonts->contains("Helv"));

  // Into a form of its own: its /DA stays, font names it lacks join its own,
  // and a source that does not ask for appearances changes nothing there.
  ASSERT_TRUE(import_pages(target, form_source("Cour", false), {0}, 2).has_value());
  // Read again, because the dictionary fetched before the second import still shows the form as it
  // was then.
  form = form_of(target);
  // The source's /DA names /Cour, but the form already has a default, and replacing it would
  // change how the fields already there are drawn.
  EXPECT_EQ(compact_text(*form.get("DA")), "(/Helv 0 Tf 0 g)");
  EXPECT_EQ(compact_text(*form.get("NeedAppearances")), "true");
  fonts = target.dict(*target.dict(*form.get("DR"))->get("Font"));
  ASSERT_TRUE(fonts.has_value());
  EXPECT_TRUE(fonts->contains("Helv"));
  EXPECT_TRUE(fonts->contains("Cour"));
}

}  // namespace QUARN_TEST_FILE
