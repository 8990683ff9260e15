/*
 * Builds small documents with known duplicates and checks which of them merge and where the
 * references lead afterwards. The first test calls eq_obj and hash_obj directly with an empty
 * MergeMap, the others run dedupe_resources over a list of candidate references. Its result is the
 * number of objects merged away; those then read as null, and references to them name the
 * surviving twin. With the last argument true, objects outside the list can be the survivors but
 * are never merged away themselves.
 */
#include "quarn_organize/dedup.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "quarn_cos/holding.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_organize::dedupe;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Stream;
using quarn_testkit::PdfBuilder;
using quarn_testkit::open_document;
using quarn_testkit::r;

// Takes in pages and the catalog as well, so a test that passes this list also relies on
// dedupe_resources to pass over what is no resource.
std::vector<ObjRef> all_refs(const Document& doc) {
  std::vector<ObjRef> out;
  for (auto n : doc.object_numbers()) out.push_back({n, doc.generation(n)});
  return out;
}

Dict dict(std::initializer_list<std::pair<const char*, Object>> entries) {
  Dict d;
  for (const auto& [k, v] : entries) d.set(k, v);
  return d;
}

TEST(Dedupe, EqualityRules) {
  auto doc = Document::new_empty();
  auto thirty_two = doc.add(Object(32));
  // An empty map means that no object has been merged yet, so a reference is not redirected before
  // it is compared.
  MergeMap none;
  struct Case {
    const char* what;
    Object a, b;
    bool equal;
  };
  // A reference is seen through when it leads to a scalar, but not when it leads to a dictionary.
  // Numbers must agree in kind and in sign, although C++ itself holds 0.0 == -0.0 and 1 == 1.0 to
  // be true. For strings the bytes count, not how they were written.
  const Case cases[] = {
      {"order of entries", Object(dict({{"A", Object(1)}, {"B", Object(2)}})),
       Object(dict({{"B", Object(2)}, {"A", Object(1)}})), true},
      {"extra key", Object(dict({{"A", Object(1)}})), Object(dict({{"A", Object(1)}, {"B", Object(2)}})),
       false},
      {"reference to a scalar", Object(dict({{"FirstChar", Object(32)}})),
       Object(dict({{"FirstChar", Object(thirty_two)}})), true},
      {"signed zero", Object(0.0), Object(-0.0), false},
      {"integer and real", Object(1), Object(1.0), false},
      {"literal and hex strings", Object::string("ab"), Object::string("ab", true), true},
      {"reference to a dictionary is not the dictionary", Object(ObjRef{1, 0}), *doc.get(1, 0), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eq_obj(c.a, c.b, doc, none), c.equal) << c.what;
    // Equal objects must hash alike, or a search by hash would miss them. Unequal ones may share a
    // hash, so nothing is asked of them.
    if (c.equal) {
      Hasher ha, hb;
      hash_obj(c.a, doc, none, ha);
      hash_obj(c.b, doc, none, hb);
      EXPECT_EQ(ha.finish(), hb.finish()) << c.what;
    }
  }
  // The stored bytes agree but one dictionary names a filter, so the streams would decode
  // differently and must stay apart.
  Dict filtered;
  filtered.set("Filter", Object::name("FlateDecode"));
  Stream raw(Dict{}, quarn_cos::bytes::Bytes::from(std::string_view("abc")));
  Stream other(filtered, quarn_cos::bytes::Bytes::from(std::string_view("abc")));
  EXPECT_FALSE(eq_obj(Object(raw), Object(other), doc, none));
}

TEST(Dedupe, EqualFontsMergeThroughTheirChains) {
  PdfBuilder b;
  auto file1 = b.add_stream("/Length1 3", "FNT");
  auto desc1 = b.add("<< /Type /FontDescriptor /FontName /F /FontFile2 " + r(file1) + " >>");
  auto font1 = b.add("<< /Type /Font /Subtype /TrueType /BaseFont /F /FontDescriptor " + r(desc1) + " >>");
  // The second copy lists its dictionary before the objects it refers to,
  // so it becomes equal only once those have merged.
  auto font2 = b.reserve();
  auto desc2 = b.reserve();
  auto file2 = b.add_stream("/Length1 3", "FNT");
  // The entries stand in another order than in desc1, which must not matter.
  b.set(desc2, "<< /FontFile2 " + r(file2) + " /Type /FontDescriptor /FontName /F >>");
  b.set(font2, "<< /Type /Font /Subtype /TrueType /BaseFont /F /FontDescriptor " + r(desc2) + " >>");
  auto p1 = b.add_page("BT /A 1 Tf ET", 612, 792, "/Resources << /Font << /A " + r(font1) + " >> >>");
  auto p2 = b.add_page("BT /A 1 Tf ET", 612, 792, "/Resources << /Font << /A " + r(font2) + " >> >>");
  auto doc = open_document(b.build());

  auto refs = all_refs(doc);
  // The font's three objects, and the second page's equal content stream.
  EXPECT_EQ(dedupe_resources(doc, refs, false), 4u);
  const auto page2 = quarn_cos::held::dict_of(doc.get(p2, 0));
  // References end up at the earlier copy: font1 survives and the page's resources are rewritten
  // to name it.
  EXPECT_EQ(page2->get("Resources")->as_dict()->get("Font")->as_dict()->get("A")->as_ref(),
            (ObjRef{font1, 0}));
  for (auto gone : {font2, desc2, file2}) EXPECT_TRUE(doc.get(gone, 0)->is_null()) << gone;
  // Identical pages are not resources and never merge.
  EXPECT_FALSE(doc.get(p1, 0)->is_null());
  EXPECT_FALSE(doc.get(p2, 0)->is_null());
}

TEST(Dedupe, ExistingObjectsSurviveAndStayApart) {
  PdfBuilder b;
  const std::string img =
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8";
  auto old1 = b.add_stream(img, "\x01");
  auto old2 = b.add_stream(img, "\x01");
  auto new1 = b.add_stream(img, "\x01");
  auto new2 = b.add_stream(img, "\x01");
  auto holder = b.add("<< /Type /ExtGState /Pics [" + r(new1) + " " + r(new2) + "] >>");
  b.add_page("q Q", 612, 792, "/Resources << /XObject << /A " + r(old1) + " /B " + r(old2) + " >> >>");
  auto doc = open_document(b.build());

  // Both new images are listed, the later one first, while old1 and old2 are not: the result must
  // not hang on the order of the list.
  std::vector<ObjRef> added{{new2, 0}, {new1, 0}, {holder, 0}};
  // new1 and new2 both merge into old1. old1 and old2 are equal too, but as neither was added,
  // both stay. The holder has no twin.
  EXPECT_EQ(dedupe_resources(doc, added, true), 2u);
  EXPECT_FALSE(doc.get(old1, 0)->is_null());
  EXPECT_FALSE(doc.get(old2, 0)->is_null());
  EXPECT_TRUE(doc.get(new1, 0)->is_null());
  const auto holder_dict = quarn_cos::held::dict_of(doc.get(holder, 0));
  const auto* pics = holder_dict->get("Pics")->as_array();
  ASSERT_TRUE(pics);
  for (const auto& p : *pics) EXPECT_EQ(p.as_ref(), (ObjRef{old1, 0}));

  // Without added objects nothing merges, even though old1 and old2 are still equal.
  EXPECT_EQ(dedupe_resources(doc, {}, true), 0u);
}

TEST(Dedupe, OnlyResourceLikeObjectsAreCandidates) {
  auto doc = Document::new_empty();
  auto stream = [](const char* type) {
    Dict d;
    if (type) d.set("Type", Object::name(type));
    return Object(Stream(d, quarn_cos::bytes::Bytes::from(std::string_view("same"))));
  };
  // Filled in pairs, so the positions matter below: 0-1 ObjStm, 2-3 XRef, 4-5 pages, 6-7 arrays,
  // 8-9 streams without a /Type. In a merging pair the second goes.
  std::vector<ObjRef> refs;
  for (const char* type : {"ObjStm", "ObjStm", "XRef", "XRef"}) refs.push_back(doc.add(stream(type)));
  for (int i = 0; i < 2; ++i) refs.push_back(doc.add(Object(dict({{"Type", Object::name("Page")}}))));
  for (int i = 0; i < 2; ++i) refs.push_back(doc.add(Object(Array{Object::name("ICCBased"), Object(1)})));
  for (int i = 0; i < 2; ++i) refs.push_back(doc.add(stream(nullptr)));
  // Only the colour space array and the plain stream find a twin.
  EXPECT_EQ(dedupe_resources(doc, refs, false), 2u);
  EXPECT_TRUE(doc.get(refs[7])->is_null());
  EXPECT_TRUE(doc.get(refs[9])->is_null());
  EXPECT_FALSE(doc.get(refs[1])->is_null());
  EXPECT_FALSE(doc.get(refs[5])->is_null());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
