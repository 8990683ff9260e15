// Form fields of imported pages: clashing names renamed "{name}-{n}", new
// fields listed in the form, merged field-and-widget dictionaries split.

#include "quarn_organize/import_fields.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_testkit/document.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::compact_text;
using quarn_testkit::from_objects;
namespace fields = quarn_organize::import::fields;

using Pairs = std::vector<fields::RenamePair>;

std::string text_of(const Document& doc, std::uint32_t num) { return compact_text(*doc.get(ObjRef{num, 0})); }

// Builds references from bare numbers, all with generation 0.
std::vector<ObjRef> refs(const std::vector<std::uint32_t>& nums) {
  std::vector<ObjRef> out;
  for (auto n : nums) out.push_back(ObjRef{n, 0});
  return out;
}

std::string partial_of(const Document& doc, std::uint32_t num) {
  auto field = doc.get(ObjRef{num, 0});
  const Object* t = field->dict_or_stream_dict()->get("T");
  if (!t || !t->as_string()) return "<none>";
  return t->as_string()->to_text();
}

// Objects 1 to 3 of every fixture: a catalog whose form lists `fields`, and
// one page carrying `annots`.
std::vector<std::string> form_document(const std::string& fields, const std::string& annots,
                                       const std::vector<std::string>& more) {
  // These three come first, so the first string in the extra list is always object 4. The fixtures
  // below count on that in their references.
  std::vector<std::string> objects{
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Annots [" + annots + "] >>",
  };
  objects.insert(objects.end(), more.begin(), more.end());
  return objects;
}

TEST(FieldRenames, IncomingFieldsThatClashAreRenamedFirstComeFirstServed) {
  struct Case {
    const char* what;
    std::vector<std::string> objects;  // from 4 on
    std::string target_fields;
    std::string target_annots;
    std::vector<std::uint32_t> incoming;
    Pairs renames;
    // (field, its /T afterwards)
    std::vector<std::pair<std::uint32_t, std::string>> partials;
  };
  // In the second case amount-1 belongs to a field the form does not list; it is found only by
  // going up from the widget on the page, and still counts as taken, so the newcomer becomes
  // amount-2. In the third case the first newcomer takes amount-1, which forces the second to
  // amount-2. In the case with a name in /T, object 6 adds nothing to the path, so its kid is
  // plain street and clashes with object 5.
  const std::vector<Case> cases{
      {"amount clashes, total does not",
       {"<< /T (amount) >>", "<< /T (name) >>", "<< /T (amount) >>", "<< /T (total) >>"},
       "4 0 R 5 0 R",
       "",
       {6, 7},
       {{"amount", "amount-1"}},
       {{6, "amount-1"}, {7, "total"}, {4, "amount"}}},
      {"amount-1 taken (reached from a widget) gives amount-2",
       {"<< /T (amount) >>", "<< /Subtype /Widget /Parent 6 0 R >>", "<< /T (amount-1) /Kids [5 0 R] >>",
        "<< /T (amount) >>"},
       "4 0 R",
       "5 0 R",
       {7},
       {{"amount", "amount-2"}},
       {{7, "amount-2"}}},
      {"two incoming amounts",
       {"<< /T (amount) >>", "<< /T (amount) >>", "<< /T (amount) >>"},
       "4 0 R",
       "",
       {5, 6},
       {{"amount", "amount-1"}, {"amount", "amount-2"}},
       {{5, "amount-1"}, {6, "amount-2"}}},
      {"renamed parent carries its kids, only the parent is reported",
       {"<< /T (address) >>", "<< /T (address) /Kids [6 0 R 7 0 R] >>", "<< /T (street) /Parent 5 0 R >>",
        "<< /T (city) /Parent 5 0 R >>"},
       "4 0 R",
       "",
       {5},
       {{"address", "address-1"}},
       {{5, "address-1"}, {6, "street"}, {7, "city"}}},
      {"a name in /T is no partial name: its kid is named under the parent",
       {"<< /T (amount) >>", "<< /T (street) >>", "<< /T /amount /Kids [7 0 R] >>", "<< /T (street) >>"},
       "4 0 R 5 0 R",
       "",
       {6},
       {{"street", "street-1"}},
       {{7, "street-1"}}},
      {"non-ASCII name",
       {"<< /T <FEFF00E9> >>", "<< /T <FEFF00E9> >>"},
       "4 0 R",
       "",
       {5},
       {{"\u00e9", "\u00e9-1"}},
       {{5, "\u00e9-1"}}},
      {"a field listed twice is renamed once",
       {"<< /T (amount) >>", "<< /T (amount) >>"},
       "4 0 R",
       "",
       {5, 5},
       {{"amount", "amount-1"}},
       {{5, "amount-1"}}},
  };
  for (const auto& c : cases) {
    auto doc = from_objects(form_document(c.target_fields, c.target_annots, c.objects));
    // The incoming fields are already in the document but are not listed in its form; that is how
    // they are told apart from the fields that own their names.
    auto renames = fields::resolve_field_conflicts(doc, refs(c.incoming));
    ASSERT_TRUE(renames.has_value()) << c.what << ": " << renames.error().message();
    EXPECT_EQ(*renames, c.renames) << c.what;
    // The partial names are read from the document, so this checks that the new names were written
    // and that fields outside the plan, such as object 4 in the first case, kept theirs.
    for (const auto& [num, partial] : c.partials) EXPECT_EQ(partial_of(doc, num), partial) << c.what << " " << num;
  }
}

TEST(FieldRenames, KidsOfARenamedFieldTakeItsNewName) {
  // The kids have no /Parent here, so their full names can come only from walking down from object
  // 5.
  auto doc = from_objects(form_document("4 0 R", "",
                                        {"<< /T (address) >>", "<< /T (address) /Kids [6 0 R 7 0 R] >>",
                                         "<< /T (street) >>", "<< /T (city) >>"}));
  ASSERT_TRUE(fields::resolve_field_conflicts(doc, refs({5})).has_value());
  fields::NameSet names;
  std::unordered_set<ObjRef> visited;
  // The walk starts with an empty prefix at level 0. Only the parent's /T was rewritten, but full
  // names are joined on the way down, so street becomes address-1.street.
  fields::collect_names(doc, ObjRef{5, 0}, "", visited, 0, names);
  EXPECT_EQ(names, (fields::NameSet{"address-1", "address-1.street", "address-1.city"}));
}

TEST(FieldRenames, LaterClashesOfOneNameContinueFromTheLastNumber) {
  auto doc = from_objects(
      {"<< /Pages 2 0 R >>", "<< /Type /Pages /Kids [] >>", "<< /T (a) >>", "<< /T (a) >>", "<< /T (a) >>"});
  // With a, a-1 and a-2 taken, the first free number is 3, and the next two clashes go on with 4
  // and 5.
  fields::NameSet taken{"a", "a-1", "a-2"};
  auto planned = fields::plan_renames(doc, refs({3, 4, 5}), taken);
  ASSERT_EQ(planned.size(), 3u);
  EXPECT_EQ(planned[0].new_partial, "a-3");
  EXPECT_EQ(planned[1].new_partial, "a-4");
  EXPECT_EQ(planned[2].new_partial, "a-5");
  EXPECT_EQ(planned[2].field, (ObjRef{5, 0}));
  // The plan keeps the name as it was before renaming, even for the third field.
  EXPECT_EQ(planned[2].old_full, "a");
  // The set is updated in place: planned names are added to it, so a later plan using the same set
  // avoids them too.
  EXPECT_TRUE(taken.contains("a-5"));
}

TEST(FieldRenames, NamesAreReadDownToThirtyThreeLevels) {
  // 40 nested fields n0 > n1 > ... from object 3 on.
  std::vector<std::string> objects{"<< /Pages 2 0 R >>", "<< /Type /Pages /Kids [] >>"};
  // Field n0 is object 3, so field i is object i + 3 and its kid is object i + 4.
  for (int i = 0; i < 40; ++i)
    objects.push_back("<< /T (n" + std::to_string(i) + ") /Kids [" + std::to_string(i + 4) + " 0 R] >>");
  auto doc = from_objects(objects);
  fields::NameSet names;
  std::unordered_set<ObjRef> visited;
  fields::collect_names(doc, ObjRef{3, 0}, "", visited, 0, names);
  // Levels 0 to 32 are read, which makes 33 names out of the 40 fields.
  EXPECT_EQ(names.size(), 33u);
  // The deepest name that is still collected has all 33 parts, from n0 to n32, joined by dots.
  std::string deepest = "n0";
  for (int i = 1; i <= 32; ++i) deepest += ".n" + std::to_string(i);
  EXPECT_TRUE(names.contains(deepest));
}

TEST(FieldRoots, FormFieldsThenTheTopmostAncestorOfEachWidget) {
  auto doc = from_objects(form_document(
      "4 0 R 7 0 R << /T (direct) >>", "5 0 R 6 0 R 8 0 R 9 0 R 10 0 R",
      {
          "<< /T (listed) >>",                          // 4
          "<< /Subtype /Widget /Parent 5 0 R >>",       // 5: loops onto itself
          "<< /Subtype /Widget /Parent 7 0 R >>",       // 6
          "<< /T (top) >>",                             // 7
          "<< /Subtype /Link /Parent 7 0 R >>",         // 8: not a widget
          "<< /Subtype /Widget /Parent 11 0 R >>",      // 9
          "<< /Subtype /Widget /Parent << /T (x) >> >>",  // 10: direct parent
          "<< /Parent 9 0 R >>",                        // 11: loops back to 9
      }));
  // The form gives 4 and 7, and its direct dictionary is passed over because it has no reference.
  // Of the annotations, 5 ends on itself, 6 climbs to 7, 8 is a link and is skipped, and 10 stays
  // its own root because its parent is direct. Object 7 appears twice: repeats are not removed
  // here.
  auto roots = fields::field_roots(doc);
  ASSERT_TRUE(roots.has_value());
  // 9 and 11 point at each other: 32 steps end back at 9.
  EXPECT_EQ(*roots, refs({4, 7, 5, 7, 9, 10}));

  // The form is readable, but /Pages is a direct dictionary and not a reference, so the call
  // reports a missing page tree and returns no partial list.
  auto broken = from_objects({"<< /Pages << /Kids [] >> /AcroForm << /Fields [2 0 R] >> >>", "<< /T (a) >>"});
  auto none = fields::field_roots(broken);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().kind(), quarn_organize::OrganizeErrorKind::NoPageTree);
}

TEST(FieldRenames, CombinePreviewPlansEachDocumentAgainstTheEarlierOnes) {
  auto a = from_objects(form_document("4 0 R", "", {"<< /T (amount) >>"}));
  auto b = from_objects(form_document("4 0 R 5 0 R", "", {"<< /T (amount) >>", "<< /T (total) >>"}));
  auto unreadable = from_objects({"<< /Pages 7 /AcroForm << /Fields [2 0 R] >> >>", "<< /T (amount) >>"});
  auto c = from_objects(form_document("4 0 R", "", {"<< /T (amount) >>"}));
  // Kept to show that the preview writes nothing: the plan renames this field, but the document
  // must still hold the old name.
  const std::string b_before = text_of(b, 4);

  // Documents are planned in the order given. The first keeps amount, the second is planned as
  // amount-1, and the last gets amount-2 because the planned name counts as taken.
  auto plans = fields::combine_field_conflicts({&a, &b, &unreadable, &c});
  ASSERT_EQ(plans.size(), 4u);
  EXPECT_EQ(plans[0], Pairs{});
  EXPECT_EQ(plans[1], (Pairs{{"amount", "amount-1"}}));
  // The document without a page tree gets an empty plan but keeps its place, so plan i still
  // belongs to document i. Its amount is not counted either, or the last document would have been
  // given amount-3.
  EXPECT_EQ(plans[2], Pairs{});
  EXPECT_EQ(plans[3], (Pairs{{"amount", "amount-2"}}));
  EXPECT_EQ(text_of(b, 4), b_before);
  EXPECT_TRUE(b.modified_objects().empty());
}

TEST(RegisterFields, NewFieldsJoinTheFormOnce) {
  // A direct form becomes an object of its own.
  auto doc = from_objects({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R] /DA (x) >> >>",
                           "<< /Type /Pages /Kids [] >>", "<< /T (a) >>"});
  // Field 3 is already listed and 9 is given twice, so just one entry is added. No object 9 exists
  // in this document, and the reference is listed all the same.
  ASSERT_TRUE(fields::register_fields(doc, refs({3, 9, 9})).has_value());
  auto catalog = doc.get(ObjRef{1, 0});
  auto form = catalog->as_dict()->reference("AcroForm");
  ASSERT_TRUE(form.has_value());
  // The form's other entries, here /DA, move along into the new object.
  EXPECT_EQ(compact_text(*doc.get(*form)), "<</Fields[3 0 R 9 0 R]/DA(x)>>");

  // An indirect form is written back in place; /Fields through a reference
  // becomes direct.
  doc = from_objects({"<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>", "<< /Type /Pages /Kids [] >>",
                      "<< /Fields 4 0 R >>", "[5 0 R]", "<< /T (a) >>"});
  ASSERT_TRUE(fields::register_fields(doc, refs({5, 6})).has_value());
  // The new array is stored in the form itself, so the form no longer refers to object 4.
  EXPECT_EQ(text_of(doc, 3), "<</Fields[5 0 R 6 0 R]>>");
  // The form keeps its number, so the catalog needs no change.
  EXPECT_EQ(text_of(doc, 1), "<</Type/Catalog/Pages 2 0 R/AcroForm 3 0 R>>");

  // No form yet: one is made.
  doc = from_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] >>"});
  ASSERT_TRUE(fields::register_fields(doc, refs({7})).has_value());
  // The catalog must name the new form; without that entry no reader would find the fields.
  form = doc.get(ObjRef{1, 0})->as_dict()->reference("AcroForm");
  ASSERT_TRUE(form.has_value());
  EXPECT_EQ(compact_text(*doc.get(*form)), "<</Fields[7 0 R]>>");

  // Nothing to register: nothing changes, even without a catalog.
  doc.trailer.remove("Root");
  // The calls above have already modified this document, so the check compares with a snapshot and
  // not with an empty list.
  const auto before = doc.modified_objects();
  EXPECT_TRUE(fields::register_fields(doc, {}).has_value());
  EXPECT_EQ(doc.modified_objects(), before);
  // The same document with a field to add does need the catalog, so this call fails where the
  // empty one passed.
  auto refused = fields::register_fields(doc, refs({7}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "the document has no page tree");
}

TEST(FieldAndWidget, EntriesSplitBetweenFieldAndWidget) {
  auto doc = from_objects({"<< /Pages 2 0 R >>", "<< /Type /Pages /Kids [] >>",
                           "<< /E 7 0 R /PC 8 0 R /Bl 9 0 R >>"});
  struct Case {
    const char* what;
    std::string entries;
    std::string field;
    std::string widget;
  };
  // In the first case /AA is divided by trigger: /K stays with the field and /Fo goes with the
  // widget. In the second all three triggers belong to the widget, so the field gets no /AA at
  // all, not an empty one, and the widget gets a direct dictionary in place of the reference. In
  // the third /AA is a number that cannot be divided and stays whole with the field.
  const std::vector<Case> cases{
      {"annotation triggers leave with the widget",
       "<< /FT /Tx /T (a) /Rect [0 0 10 10] /AA << /K 5 0 R /Fo 6 0 R >> /V (x) >>",
       "<</FT/Tx/T(a)/AA<</K 5 0 R>>/V(x)>>", "<</Rect[0 0 10 10]/AA<</Fo 6 0 R>>>>"},
      {"actions through a reference, all for the widget",
       "<< /Subtype /Widget /AA 3 0 R /P 4 0 R /StructParent 2 / 1 >>", "<</ 1>>",
       "<</Subtype/Widget/AA<</E 7 0 R/PC 8 0 R/Bl 9 0 R>>/P 4 0 R/StructParent 2>>"},
      {"actions that are no dictionary stay with the field", "<< /AA 5 /MK << >> /Ff 1 >>", "<</AA 5/Ff 1>>",
       "<</MK<<>>>>"},
  };
  for (const auto& c : cases) {
    // The entries are parsed in a small document of their own, but their references are looked up
    // in doc: 3 0 R in the second case means the actions in doc's object 3.
    auto entries = from_objects({"<< /Pages 2 0 R >>", c.entries}).get(ObjRef{2, 0});
    auto [field, widget] = fields::field_and_widget(doc, *entries->as_dict());
    EXPECT_EQ(compact_text(Object(field)), c.field) << c.what;
    EXPECT_EQ(compact_text(Object(widget)), c.widget) << c.what;
  }
}

TEST(AddKid, AppendsToKidsWhereverTheyAreKept) {
  auto doc = from_objects({"<< /Pages 2 0 R >>", "<< /Type /Pages /Kids [] >>", "<< /T (a) >>",
                           "<< /T (b) /Kids [3 0 R] >>", "<< /T (c) /Kids 6 0 R >>", "[4 0 R]", "[1 2]"});
  // The kid is passed as a bare number and written as a reference with generation 0. No object 12
  // exists here, so the kid is not looked up. A field without /Kids gets a new array.
  ASSERT_TRUE(fields::add_kid(doc, ObjRef{3, 0}, 12).has_value());
  EXPECT_EQ(text_of(doc, 3), "<</T(a)/Kids[12 0 R]>>");
  ASSERT_TRUE(fields::add_kid(doc, ObjRef{4, 0}, 13).has_value());
  EXPECT_EQ(text_of(doc, 4), "<</T(b)/Kids[3 0 R 13 0 R]>>");
  ASSERT_TRUE(fields::add_kid(doc, ObjRef{5, 0}, 14).has_value());
  // When /Kids is a reference, the array in object 6 grows and the field keeps its reference, so
  // anything else that names the array sees the new kid too.
  EXPECT_EQ(text_of(doc, 5), "<</T(c)/Kids 6 0 R>>");
  EXPECT_EQ(text_of(doc, 6), "[4 0 R 14 0 R]");

  // Object 7 is an array and cannot hold /Kids. The call is refused and the object stays as it
  // was.
  auto refused = fields::add_kid(doc, ObjRef{7, 0}, 15);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "object 7 0 R is not a dictionary");
  EXPECT_EQ(text_of(doc, 7), "[1 2]");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
