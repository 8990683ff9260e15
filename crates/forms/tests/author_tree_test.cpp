/*
 * Builds and edits the field tree of a form: creating the form, checking names, linking fields
 * under parents and putting widgets on pages. The tests call the low-level steps one at a time on
 * small documents and then read the raw entries back. Placing a field that needs values of its own
 * takes three steps in order: check_place, own_inherited, then attach. Detach undoes the link and
 * leaves the field object ready to be attached elsewhere.
 */
#include "quarn_forms/author/tree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_testkit/document.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms::author::tree;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::compact_text;

// Leaves references unresolved, so the expected text shows whether a value is direct or indirect.
// "absent" stands for a missing key as well as for an object without a dictionary.
std::string entry(const Document& doc, ObjRef ref, std::string_view key) {
  auto held = doc.get(ref);
  const Dict* d = held->dict_or_stream_dict();
  const Object* value = d ? d->get(key) : nullptr;
  return value ? compact_text(*value) : "absent";
}
std::string entry(const Document& doc, std::uint32_t num, std::string_view key) { return entry(doc, ObjRef{num, 0}, key); }

// A document with one page and no /AcroForm, so whatever form is found later was made by the call
// under test.
Document bare() {
  return quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
  });
}

TEST(EnsureForm, CreatesTheFormWithItsDefaultsOnce) {
  auto doc = bare();
  auto form = ensure_form(doc);
  ASSERT_TRUE(form.has_value());
  EXPECT_EQ(entry(doc, 1, "AcroForm"), quarn_testkit::r(*form));
  EXPECT_EQ(entry(doc, *form, "Fields"), "[]");
  EXPECT_EQ(entry(doc, *form, "DA"), "(/Helv 0 Tf 0 g)");
  auto form_object = doc.get(*form);
  // Resolving accepts /DR either way, as a direct dictionary or as a reference; the fonts inside
  // must be references, which the loop below insists on.
  auto dr = doc.resolve(*form_object->as_dict()->get("DR"));
  const Object* fonts = dr->as_dict()->get("Font");
  ASSERT_TRUE(fonts && fonts->as_dict());
  std::vector<std::string> keys;
  for (const auto& [k, v] : *fonts->as_dict()) {
    keys.push_back(k);
    ASSERT_TRUE(v.as_ref());
    EXPECT_EQ(entry(doc, *v.as_ref(), "Encoding"), "/WinAnsiEncoding");
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"Helv", "TiRo", "Cour"}));
  EXPECT_EQ(entry(doc, *fonts->as_dict()->get("TiRo")->as_ref(), "BaseFont"), "/Times-Roman");

  // Comparing the object count catches a second call that would add another set of fonts even
  // though it returned the same form.
  const auto count = doc.object_numbers().size();
  auto again = ensure_form(doc);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *form);
  EXPECT_EQ(doc.object_numbers().size(), count) << "a complete form gains nothing";
}

TEST(EnsureForm, MovesADirectFormAndItsDirectFontsIntoObjects) {
  // The form sits directly in the catalog and lacks most defaults. /DR is object 4, with one
  // direct font, F1, and one font by reference, Helv. The existing Helv must be kept, while TiRo
  // and Cour are added beside it.
  auto doc = quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /NeedAppearances true /DR 4 0 R >> >>",
      "<< /Type /Pages /Kids [] /Count 0 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Symbol >> /Helv 3 0 R >> >>",
  });
  auto form = ensure_form(doc);
  ASSERT_TRUE(form.has_value());
  EXPECT_EQ(entry(doc, *form, "NeedAppearances"), "true");
  EXPECT_EQ(entry(doc, *form, "DR"), "4 0 R") << "resources given by reference are updated where they are";
  auto dr = doc.get(ObjRef{4, 0});
  const Object* font = dr->as_dict()->get("Font");
  ASSERT_TRUE(font && font->as_dict());
  const Dict& fonts = *font->as_dict();
  EXPECT_TRUE(fonts.get("F1")->as_ref()) << "a direct font becomes an object";
  EXPECT_EQ(compact_text(*fonts.get("Helv")), "3 0 R");
  EXPECT_TRUE(fonts.contains("TiRo") && fonts.contains("Cour"));
}

// Parts are split at periods and kept as they are, so "a . b" gives "a " and " b". A name of
// spaces alone counts as empty.
TEST(NameParts, SplitsAndRefuses) {
  EXPECT_EQ(name_parts("a.b.c").value(), (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_EQ(name_parts("a . b").value(), (std::vector<std::string_view>{"a ", " b"}));
  for (std::string_view bad : {"a..b", ".a", "a.", "  ", ""})
    EXPECT_EQ(name_parts(bad).error().message(), "field names can't be empty, or have an empty part between periods")
        << bad;
  // One part plus 31 rounds makes 32 parts, the longest name allowed; the extra ".p" below makes
  // 33.
  std::string name = "p";
  for (int i = 1; i < 32; ++i) name += ".p";
  EXPECT_TRUE(name_parts(name).has_value());
  EXPECT_EQ(name_parts(name + ".p").error().message(), "field names can have at most 32 parts");
}

// The first argument is the wanted name and the second one already in use. They clash when equal
// or when one is a parent of the other, which takes a period after the shared part: "ab" and "a"
// can stand side by side.
TEST(Clash, NamesAndParents) {
  EXPECT_EQ(clash("a", "a.b").value(), "\"a\" can't be used beside the field \"a.b\"");
  EXPECT_EQ(clash("a.b", "a").value(), "\"a.b\" can't be used beside the field \"a\"");
  EXPECT_EQ(clash("a", "a").value(), "a field named \"a\" already exists");
  EXPECT_FALSE(clash("ab", "a"));
}

// x holds a value and /Ff; the field 5 is not in the tree yet.
Document with_parent() {
  // x is object 6. Its /T is a name object instead of a string, and its /Kids and the page's
  // /Annots are arrays in objects 8 and 7, so the tests also cover these less common forms.
  return quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 7 0 R >>",
      "<< /Fields [6 0 R] /DA (/Helv 0 Tf 0 g) >>",
      "<< /FT /Tx /Subtype /Widget /Rect [0 0 10 10] >>",
      "<< /T /x /Kids 8 0 R /Ff 4096 /V (held) /FT /Tx >>",
      "[]",
      "[]",
  });
}

TEST(Attach, CreatesMissingParentsAndLinksTheField) {
  auto doc = with_parent();
  const ObjRef form{4, 0}, field{5, 0};
  // The last part becomes the field's own /T, and the parts before it become parents. Neither p
  // nor q exists yet, so both are created.
  ASSERT_TRUE(attach(doc, form, field, {"p", "q", "z"}).has_value());
  auto p = child_named(doc, form, std::nullopt, "p");
  ASSERT_TRUE(p);
  EXPECT_EQ(entry(doc, *p, "Parent"), "absent");
  auto q = child_named(doc, form, *p, "q");
  ASSERT_TRUE(q);
  EXPECT_EQ(entry(doc, *q, "Parent"), quarn_testkit::r(*p));
  EXPECT_EQ(entry(doc, *q, "Kids"), "[5 0 R]");
  EXPECT_EQ(entry(doc, field, "T"), "(z)");
  EXPECT_EQ(entry(doc, field, "Parent"), quarn_testkit::r(*q));
  // The new parents set no flags, so the field needs no /Ff of its own to shield it.
  EXPECT_EQ(entry(doc, field, "Ff"), "absent");
  EXPECT_EQ(entry(doc, form, "Fields"), "[6 0 R " + quarn_testkit::r(*p) + "]");
}

TEST(Attach, UnderAParentHoldingAValue) {
  auto doc = with_parent();
  const ObjRef form{4, 0}, field{5, 0};
  // x has /V (held), which a field without its own /V would inherit, so the plain attach is
  // refused.
  auto refused = attach(doc, form, field, {"x", "y"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "\"x\" holds a value for the fields under it, so \"x.y\" can't be put there");
  // The same place is allowed once the field is to have its own /V. check_place is told of that
  // value in advance, own_inherited then writes it, and attach accepts the field because the value
  // is there.
  ASSERT_TRUE(check_place(doc, form, field, {"x", "y"}, {{"V", Object::string("own")}}).has_value());
  ASSERT_TRUE(own_inherited(doc, field, [] {
                Dict d;
                d.set("V", Object::string("own"));
                return d;
              }()).has_value());
  ASSERT_TRUE(attach(doc, form, field, {"x", "y"}).has_value());
  // x sets /Ff 4096, so an explicit 0 has to be written on the field to stop the flags from
  // reaching it.
  EXPECT_EQ(entry(doc, field, "Ff"), "0") << "flags of the parent are not taken over";
  EXPECT_EQ(entry(doc, field, "Q"), "0");
  EXPECT_EQ(entry(doc, 6, "Kids"), "[5 0 R]") << "an indirect /Kids becomes direct";
  // The old array object stays empty: the new kid went into the direct array on x.
  EXPECT_EQ(compact_text(*doc.get(ObjRef{8, 0})), "[]");
  // Another object now asks for the place that field 5 holds, so the name is taken even though it
  // brings its own value.
  auto taken = check_place(doc, form, ObjRef{3, 0}, {"x", "y"}, {{"V", Object::string("v")}});
  EXPECT_EQ(taken.error().message(), "a field named \"x.y\" already exists");

  ASSERT_TRUE(detach(doc, field).has_value());
  EXPECT_EQ(entry(doc, 6, "Kids"), "[]");
  // A top-level field must not keep a /Parent, or it would go on inheriting from x.
  ASSERT_TRUE(attach(doc, form, field, {"top"}).has_value());
  EXPECT_EQ(entry(doc, field, "Parent"), "absent");
}

TEST(Detach, RemovesEveryReference) {
  // Object 3 is listed twice around object 4, so removing just the first match would leave a
  // reference behind.
  auto doc = quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R 4 0 R 3 0 R] >> >>",
      "<< /Type /Pages /Kids [] /Count 0 >>",
      "<< /T (a) /FT /Tx >>",
      "<< /T (b) /FT /Tx >>",
  });
  ASSERT_TRUE(detach(doc, ObjRef{3, 0}).has_value());
  EXPECT_EQ(compact_text(*doc.get(ObjRef{1, 0})->as_dict()->get("AcroForm")), "<</Fields[4 0 R]>>");
}

TEST(AddToPage, IndirectAndBrokenAnnots) {
  auto doc = with_parent();
  // /Annots is a reference to an array here, so the widget is added in object 7 and the page's own
  // entry stays as it is.
  ASSERT_TRUE(add_to_page(doc, ObjRef{3, 0}, 5).has_value());
  EXPECT_EQ(entry(doc, 3, "Annots"), "7 0 R");
  EXPECT_EQ(compact_text(*doc.get(ObjRef{7, 0})), "[5 0 R]");
  auto broken = quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /Annots 4 0 R >>",
      "<< /Not /AnArray >>",
  });
  // This reference leads to a dictionary, which can't take a widget, so the page gets a new direct
  // array in place of the reference.
  ASSERT_TRUE(add_to_page(broken, ObjRef{3, 0}, 9).has_value());
  EXPECT_EQ(entry(broken, 3, "Annots"), "[9 0 R]");
}

TEST(Inherited, NearestAncestorWinsAndLoopsEnd) {
  // Objects 4 and 5 name each other as /Parent, so the walk up must stop by itself.
  auto doc = quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [] /Count 0 >>",
      "<< /T (f) /Parent 4 0 R /DA (/Cour 9 Tf 0 g) >>",
      "<< /T (A) /Parent 5 0 R /FT /Tx /DA (/Helv 1 Tf 0 g) >>",
      "<< /T (B) /Parent 4 0 R /FT /Btn /Q 2 /MaxLen 3 >>",
  });
  const Dict got = inherited(doc, ObjRef{3, 0});
  // /FT comes from the nearer object 4, /Q and /MaxLen from object 5. /DA is left out because the
  // field sets its own.
  EXPECT_EQ(compact_text(Object(got)), "<</FT/Tx/Q 2/MaxLen 3>>");
  EXPECT_TRUE(ancestor_sets(doc, ObjRef{3, 0}, "MaxLen"));
  EXPECT_FALSE(ancestor_sets(doc, ObjRef{3, 0}, "V"));
}

// The lowest free number wins. Text1.a makes Text1 a parent and so blocks it, while Check Box10
// doesn't block Check Box2.
TEST(FreeName, SkipsTakenNamesAndParents) {
  EXPECT_EQ(free_name("Text", {}, {}), "Text1");
  EXPECT_EQ(free_name("Text", {}, {"Text1.a"}), "Text2");
  EXPECT_EQ(free_name("Text", {"Text1"}, {}), "Text2");
  EXPECT_EQ(free_name("Check Box", {}, {"Check Box1", "Check Box10"}), "Check Box2");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
