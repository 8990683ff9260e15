#include "quarn_forms/author/lifecycle.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_forms/read.hpp"
#include "quarn_testkit/document.hpp"

namespace {

using namespace quarn_forms;
using quarn_cos::object::ObjRef;
using quarn_testkit::compact_text;

std::vector<std::string> names(const quarn_cos::document::Document& doc) {
  std::vector<std::string> out;
  const auto form = read::enumerate(doc).value();
  for (const auto& f : form.fields) out.push_back(f.name);
  return out;
}

std::string entry(const quarn_cos::document::Document& doc, std::uint32_t num, std::string_view key) {
  auto held = doc.get(ObjRef{num, 0});
  const auto* value = held->dict_or_stream_dict()->get(key);
  return value ? compact_text(*value) : "absent";
}

// A parent "p" with two fields merged with their widgets, a top-level field
// "c" with two widget kids, and a comment; /CO lists a and c; the form's
// /Fields is an indirect array.
quarn_cos::document::Document tree() {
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
  for (const auto& s : steps) {
    SCOPED_TRACE(s.field);
    ASSERT_TRUE(delete_field_object(doc, ObjRef{s.field, 0}).has_value());
    EXPECT_EQ(names(doc), s.names);
    EXPECT_EQ(entry(doc, 3, "Annots"), s.annots);
    EXPECT_EQ(compact_text(*doc.get(ObjRef{12, 0})), s.fields) << "the indirect /Fields array is rewritten";
    EXPECT_EQ(entry(doc, 4, "Fields"), "12 0 R");
    EXPECT_EQ(entry(doc, 7, "Kids"), s.kids);
    EXPECT_EQ(entry(doc, 4, "CO"), s.co);
    EXPECT_EQ(entry(doc, 4, "DA"), "(/Helv 0 Tf 0 g)");
  }
  // What no longer is a field is refused, and nothing changes.
  auto before = doc.modified_objects();
  auto refused = delete_field_object(doc, ObjRef{10, 0});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "object 10 0 is not a field of the form");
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
  EXPECT_EQ(compact_text(*doc.get(ObjRef{6, 0})), "[5 0 R]");
  EXPECT_EQ(entry(doc, 3, "Annots"), "6 0 R");
}

}  // namespace
