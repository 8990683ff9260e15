/*
 * Runs field deletion, widget deletion, duplication and splitting on small PDFs written as object
 * lists. Objects are numbered from 1 in list order, so every reference and expected number is a
 * position in the fixture's list. Results are checked from two sides: names reads the form back as
 * full field names, while entry prints one raw dictionary value, which shows references left
 * behind. Where an edit is refused, some tests also compare the document's object lists to show
 * that nothing was written.
 */
#include "quarn_forms/author/lifecycle.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_forms/read.hpp"
#include "quarn_testkit/document.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_testkit::compact_text;

// Full names join the parents' names with dots: /T (a) below /T (p) reads as p.a. A node that only
// groups others, as p does, is not listed.
std::vector<std::string> names(const quarn_cos::document::Document& doc) {
  std::vector<std::string> out;
  const auto form = read::enumerate(doc).value();
  for (const auto& f : form.fields) out.push_back(f.name);
  return out;
}

// References are printed, not followed: an indirect /Annots gives "6 0 R", an inline one its
// elements. "absent" stands for a missing key as well as for an object that has no dictionary.
std::string entry(const quarn_cos::document::Document& doc, ObjRef ref, std::string_view key) {
  // held stays in scope while d and value are used, since both point into the object it gives
  // access to.
  auto held = doc.get(ref);
  const auto* d = held->dict_or_stream_dict();
  const auto* value = d ? d->get(key) : nullptr;
  return value ? compact_text(*value) : "absent";
}
std::string entry(const quarn_cos::document::Document& doc, std::uint32_t num, std::string_view key) {
  return entry(doc, ObjRef{num, 0}, key);
}

// A parent "p" with two fields merged with their widgets, a top-level field
// "c" with two widget kids, and a comment; /CO lists a and c; the form's
// /Fields is an indirect array.
quarn_cos::document::Document tree() {
  // Objects 5 and 6 are a and b, 7 is p, 8 and 9 are the widgets of c, 10 is the comment, 11 is c
  // and 12 the /Fields array.
  return quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R 8 0 R 9 0 R 10 0 R] >>",
      "<< /Fields 12 0 R /CO [5 0 R 11 0 R] /DA (/Helv 0 Tf 0 g) >>",
      "<< /T (a) /FT /Tx /Parent 7 0 R /Subtype /Widget /Rect [0 0 10 10] >>",
      "<< /T (b) /FT /Tx /Parent 7 0 R /Subtype /Widget /Rect [20 0 30 10] >>",
      "<< /T (p) /Kids [5 0 R 6 0 R] >>",
      "<< /Subtype /Widget /Parent 11 0 R /Rect [0 20 10 30] >>",
      "<< /Subtype /Widget /Parent 11 0 R /Rect [20 20 30 30] >>",
      "<< /Subtype /Text /Rect [50 50 60 60] >>",
      "<< /T (c) /FT /Tx /Kids [8 0 R 9 0 R] >>",
      "[7 0 R 11 0 R]",
  });
}

// Deleting the fields one after the other: each step leaves the others as
// they were.
TEST(DeleteField, LeavesTreePagesAndCalculationOrder) {
  using author::lifecycle::delete_field_object;
  auto doc = tree();
  ASSERT_EQ(names(doc), (std::vector<std::string>{"p.a", "p.b", "c"}));
  struct Step {
    std::uint32_t field;
    std::vector<std::string> names;
    std::string annots, fields, kids, co;
  } steps[] = {
      {11, {"p.a", "p.b"}, "[5 0 R 6 0 R 10 0 R]", "[7 0 R]", "[5 0 R 6 0 R]", "[5 0 R]"},
      {5, {"p.b"}, "[6 0 R 10 0 R]", "[7 0 R]", "[6 0 R]", "[]"},
      // The parent left without kids leaves the form too, rather than read
      // as a field of its own.
      {6, {}, "[10 0 R]", "[]", "[]", "[]"},
  };
  // The steps share one document, so each row expects the sum of the deletions up to it, and the
  // rows can't be reordered.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.field);
    ASSERT_TRUE(delete_field_object(doc, ObjRef{s.field, 0}).has_value());
    EXPECT_EQ(names(doc), s.names);
    EXPECT_EQ(entry(doc, 3, "Annots"), s.annots);
    // The form starts with /Fields 12 0 R, which entry would print as it stands. Expecting an
    // array means the list has moved into the form dictionary itself.
    EXPECT_EQ(entry(doc, 4, "Fields"), s.fields);
    // Object 7 can still be read after the last step, with empty /Kids; what has gone is its entry
    // in /Fields.
    EXPECT_EQ(entry(doc, 7, "Kids"), s.kids);
    EXPECT_EQ(entry(doc, 4, "CO"), s.co);
    EXPECT_EQ(entry(doc, 4, "DA"), "(/Helv 0 Tf 0 g)");
  }
  // What no longer is a field is refused, and nothing changes.
  auto before = doc.modified_objects();
  // Object 10 is the comment: listed in the page's /Annots, yet no field. The message quotes the
  // reference where a name would stand.
  auto refused = delete_field_object(doc, ObjRef{10, 0});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "there is no field named \"ObjRef { num: 10, gen: 0 }\"");
  EXPECT_EQ(doc.modified_objects(), before);
}

// A field written straight into the catalog's form, held by its widget's
// page through an indirect Annots array.
TEST(DeleteField, DirectFormAndIndirectAnnots) {
  auto doc = quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 6 0 R >>",
      "<< /T (x) /FT /Tx /Subtype /Widget /Rect [0 0 10 10] >>",
      "<< /T (y) /FT /Tx /Subtype /Widget /Rect [0 20 10 30] >>",
      "[4 0 R 5 0 R]",
  });
  ASSERT_TRUE(author::lifecycle::delete_field_object(doc, ObjRef{4, 0}).has_value());
  EXPECT_EQ(names(doc), (std::vector<std::string>{"y"}));
  // The array is rewritten in object 6 and the page keeps its reference to it, unlike /Fields in
  // the test above, which became inline.
  EXPECT_EQ(compact_text(*doc.get(ObjRef{6, 0})), "[5 0 R]");
  EXPECT_EQ(entry(doc, 3, "Annots"), "6 0 R");
}


// a has two kids: a.b (whose only kid is the field c) and a.d.
TEST(DeleteField, EmptiedParentsLeaveKidsAnnotsAndCalculationOrder) {
  // Objects 5 to 8 are a, b, c and d. The grouping node b is itself listed in /Annots and /CO, so
  // taking only c out of those lists would leave references to b behind.
  auto doc = quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [7 0 R 6 0 R 8 0 R] >>",
      "<< /Fields [5 0 R] /CO 9 0 R >>",
      "<< /T (a) /Kids [6 0 R 8 0 R] >>",
      "<< /T (b) /Parent 5 0 R /Kids [7 0 R] >>",
      "<< /T (c) /FT /Tx /Parent 6 0 R /Subtype /Widget /Rect [0 0 10 10] >>",
      "<< /T (d) /FT /Tx /Parent 5 0 R /Subtype /Widget /Rect [0 20 10 30] >>",
      "[8 0 R 7 0 R 6 0 R]",
  });
  ASSERT_EQ(names(doc), (std::vector<std::string>{"a.b.c", "a.d"}));
  // Without c, b has no kids and goes too. a still has d, so the removal stops there and a stays
  // in /Fields.
  ASSERT_TRUE(author::lifecycle::delete_field(doc, "a.b.c").has_value());
  EXPECT_EQ(names(doc), (std::vector<std::string>{"a.d"}));
  EXPECT_EQ(entry(doc, 5, "Kids"), "[8 0 R]");
  EXPECT_EQ(entry(doc, 3, "Annots"), "[8 0 R]");
  EXPECT_EQ(compact_text(*doc.get(ObjRef{9, 0})), "[8 0 R]") << "/CO held by reference is rewritten in its object";
  EXPECT_EQ(entry(doc, 4, "Fields"), "[5 0 R]");
  auto missing = author::lifecycle::delete_field(doc, "a.b.c");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "there is no field named \"a.b.c\"");
}

// A radio group r of three buttons (states A, B, B) with the value A.
quarn_cos::document::Document radio_group(const std::string& extra = {}) {
  // %s marks where button puts the state, replacing those 2 characters: button("A", 0) gets /N <<
  // /A 9 0 R /Off 9 0 R >>.
  const std::string ap = "/AP << /N << /%s 9 0 R /Off 9 0 R >> >>";
  auto button = [&](const char* state, int x) {
    std::string a = ap;
    a.replace(a.find("%s"), 2, state);
    return "<< /Subtype /Widget /Parent 4 0 R /Rect [" + std::to_string(x) + " 0 " + std::to_string(x + 10) +
           " 10] " + a + " >>";
  };
  return quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R 7 0 R] >>",
      "<< /T (r) /FT /Btn /Ff 49152 /V /A /DV /A /Kids [5 0 R 6 0 R 7 0 R] " + extra + " >>",
      button("A", 0),
      button("B", 20),
      button("B", 40),
      "<< >>",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 0 >> stream\nendstream",
  });
}

TEST(DeleteWidget, KeepsTheOtherButtonsAndResetsAValueNobodyProvides) {
  auto doc = radio_group();
  // Widget 0 is the only button with state A. Without it /V and /DV would name a state no button
  // can show, so both become /Off.
  ASSERT_TRUE(author::lifecycle::delete_widget(doc, "r", 0).has_value());
  EXPECT_EQ(entry(doc, 4, "Kids"), "[6 0 R 7 0 R]");
  EXPECT_EQ(entry(doc, 4, "V"), "/Off");
  EXPECT_EQ(entry(doc, 4, "DV"), "/Off");
  EXPECT_EQ(entry(doc, 3, "Annots"), "[6 0 R 7 0 R]");

  // A fresh group with one /Opt entry per button. Entry i belongs to kid i, so deleting widget 1
  // has to take (y) out; otherwise (z) would no longer line up with its button.
  doc = radio_group("/Opt [(x) (y) (z)]");
  ASSERT_TRUE(author::lifecycle::delete_widget(doc, "r", 1).has_value());
  EXPECT_EQ(entry(doc, 4, "V"), "/A") << "a state another button has is no reason to reset";
  EXPECT_EQ(entry(doc, 4, "Opt"), "[(x)(z)]");

  // Indexes count from 0 but the message counts from 1, so index 5 is reported as widget 6.
  auto refused = author::lifecycle::delete_widget(doc, "r", 5);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "r has no widget 6");
}

TEST(DefaultNamesRemovedState, OnlyWhenNoOtherWidgetHasIt) {
  auto doc = radio_group();
  const auto fields = read::enumerate(doc).value().fields;
  auto held = doc.get(ObjRef{4, 0});
  const auto& field = *held->as_dict();
  // The group's /DV is A, and only widget 0 has that state. B is not the default, and widgets 1
  // and 2 both have it.
  EXPECT_TRUE(author::lifecycle::default_names_removed_state(doc, field, fields[0].widgets, 0, "A"));
  EXPECT_FALSE(author::lifecycle::default_names_removed_state(doc, field, fields[0].widgets, 1, "B"));
  EXPECT_FALSE(author::lifecycle::default_names_removed_state(doc, field, fields[0].widgets, 0, "B"));
}

// A merged text field on page 1 of three, listed in /CO, with a field
// trigger and an annotation trigger in /AA.
quarn_cos::document::Document merged_on_three_pages() {
  // Object 6 is field and widget in one. The pages cover three forms of /Annots: inline on page 1,
  // none on page 2, and held in object 8 for page 3.
  return quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [7 0 R 6 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 8 0 R >>",
      "<< /T (t) /FT /Tx /V (v) /Type /Annot /Subtype /Widget /Rect [0 0 50 20] /P 3 0 R /F 4 /StructParent 3"
      " /AA << /K << /S /JavaScript /JS (k) >> /Fo << /S /JavaScript /JS (f) >> >> >>",
      "<< /Subtype /Text /Rect [0 0 5 5] >>",
      "[7 0 R]",
  });
}

TEST(DuplicateField, SplitsAMergedFieldAndCopiesOncePerListedPage) {
  auto doc = merged_on_three_pages();
  // Page indexes count from 0. Page 0 already shows the field and is passed over; 2, 1 and 2 give
  // one copy each, which makes 3.
  auto made = author::lifecycle::duplicate_field(doc, "t", {0, 2, 1, 2});
  ASSERT_TRUE(made.has_value()) << made.error().message();
  EXPECT_EQ(*made, 3u) << "the list is not de-duplicated: page 3, listed twice, gets two copies";
  const auto fields = read::enumerate(doc).value().fields;
  ASSERT_EQ(fields.size(), 1u);
  const auto& f = fields[0];
  // The original widget comes first, then the copies in the order of the page list.
  ASSERT_EQ(f.widgets.size(), 4u);
  EXPECT_EQ(entry(doc, 6, "Rect"), "absent");
  EXPECT_EQ(entry(doc, 6, "AA"), "<</K<</S/JavaScript/JS(k)>>>>");
  EXPECT_EQ(entry(doc, 6, "V"), "(v)");
  const ObjRef split = f.widgets[0].object;
  // The split-off widget takes over the field's place in /Annots, because object 6 is no longer an
  // annotation: its /Rect has moved out.
  EXPECT_EQ(entry(doc, 3, "Annots"), "[7 0 R " + quarn_testkit::r(split) + "]");
  EXPECT_EQ(entry(doc, split, "AA"), "<</Fo<</S/JavaScript/JS(f)>>>>");
  EXPECT_EQ(entry(doc, split, "Parent"), "6 0 R");
  const ObjRef on_three = f.widgets[1].object, on_two = f.widgets[2].object;
  EXPECT_EQ(entry(doc, on_three, "P"), "5 0 R");
  // /StructParent ties one particular annotation to the structure tree, so a copy must not repeat
  // it.
  EXPECT_EQ(entry(doc, on_three, "StructParent"), "absent");
  EXPECT_EQ(entry(doc, on_three, "Rect"), "[0 0 50 20]");
  const ObjRef again_on_three = f.widgets[3].object;
  EXPECT_NE(again_on_three, on_three);
  EXPECT_EQ(entry(doc, again_on_three, "P"), "5 0 R");
  EXPECT_EQ(compact_text(*doc.get(ObjRef{8, 0})),
            "[7 0 R " + quarn_testkit::r(on_three) + " " + quarn_testkit::r(again_on_three) + "]");
  EXPECT_EQ(entry(doc, 4, "Annots"), "[" + quarn_testkit::r(on_two) + "]");

  // Page 2 has a widget from the call above, so nothing is made. Pages are judged as they were
  // before a call, which is why page 3, listed twice in one call, still got two copies.
  EXPECT_EQ(author::lifecycle::duplicate_field(doc, "t", {1}).value(), 0u);
  const auto before = doc.modified_objects();
  // Index 3 is past the last of three pages and is reported counting from 1. The call fails as a
  // whole instead of passing over the bad index.
  auto refused = author::lifecycle::duplicate_field(doc, "t", {0, 3});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "page 4 does not exist");
  EXPECT_EQ(doc.modified_objects(), before);
}

// A merged field whose dictionary can't be read gives no widget: the split
// is refused and nothing is added, where an empty widget was made before.
TEST(SplitMerged, AFieldThatCannotBeReadIsRefused) {
  auto doc = merged_on_three_pages();
  // Built by hand, not read from the document: the fixture ends at object 8, so there is no object
  // 90 to split.
  Field gone;
  gone.object = ObjRef{90, 0};
  gone.name = "gone";
  // A widget added before the failure would show up here as a new object number.
  const auto objects = doc.object_numbers();
  auto split = author::lifecycle::split_merged(doc, gone, 0);
  ASSERT_FALSE(split.has_value());
  EXPECT_NE(split.error().message().find("90 0"), std::string::npos) << split.error().message();
  EXPECT_EQ(doc.object_numbers(), objects);
  EXPECT_TRUE(doc.modified_objects().empty());
}

TEST(SplitTriggers, AnnotationAndFieldTriggers) {
  Dict aa;
  aa.set("K", Object(1));
  aa.set("Fo", Object(2));
  aa.set("PC", Object(3));
  // Fo and PC concern a single widget, K the field's value, so they part ways when a merged field
  // is split. A side without triggers comes back empty, not as an empty dictionary.
  auto [annotation, field] = author::lifecycle::split_triggers(aa);
  ASSERT_TRUE(annotation && field);
  EXPECT_EQ(compact_text(Object(*annotation)), "<</Fo 2/PC 3>>");
  EXPECT_EQ(compact_text(Object(*field)), "<</K 1>>");
  Dict only_k;
  only_k.set("K", Object(1));
  EXPECT_FALSE(author::lifecycle::split_triggers(only_k).first);
}

TEST(DropFromCalculationOrder, InlineEntriesStayAndNothingIsWrittenWithoutAChange) {
  auto doc = quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [] /Count 0 >>",
      "<< /CO [4 0 R << /T (x) >> 4 0 R 5 0 R] >>",
  });
  // No entry matches object 9. The call still succeeds, but /CO must not be written back
  // unchanged, or the form would count as modified.
  ASSERT_TRUE(author::lifecycle::drop_from_calculation_order(doc, [](ObjRef r) { return r == ObjRef{9, 0}; }));
  EXPECT_TRUE(doc.modified_objects().empty());
  // Both mentions of object 4 go, not just the first. The inline dictionary has no reference to
  // hand to the predicate, so it stays.
  ASSERT_TRUE(author::lifecycle::drop_from_calculation_order(doc, [](ObjRef r) { return r == ObjRef{4, 0}; }));
  EXPECT_EQ(entry(doc, 3, "CO"), "[<</T(x)>> 5 0 R]");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
