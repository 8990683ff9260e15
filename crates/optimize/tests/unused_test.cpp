/*
 * Builds tiny PDFs in memory and checks how many XObject resource entries remove_unused takes out
 * of them. The cases built through one_page share one layout, a page that lists Im1 and Im2 in its
 * own resources, and vary the drawn content and any additional objects. Each built document is
 * opened, passed through the removal, and judged by the returned count, by whether Im2 can still
 * be reached, or by the error returned.
 */
#include "quarn_optimize/unused.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "quarn_cos/writer.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_optimize::unused;
using quarn_optimize::OptimizeError;
using quarn_optimize::Stage;
using quarn_testkit::PdfBuilder;
using quarn_testkit::open_document;
using quarn_testkit::r;

const quarn_optimize::Progress kGoOn = [](const Stage&) { return true; };

std::string image(PdfBuilder& b) {
  return r(b.add_stream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
      "\x80"));
}

// A page with its own resources listing Im1 and Im2, drawing `content`,
// plus `extra` objects made by `more`.
struct Fixture {
  Document doc;
  std::vector<ObjRef> pages;
  // Object number of the image listed as Im2, kept so that a test can look it up among the
  // reachable objects.
  std::uint32_t im2 = 0;
};

Fixture one_page(std::string content, const std::function<void(PdfBuilder&)>& more = {}) {
  PdfBuilder b;
  auto im1 = image(b);
  auto im2 = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
      "\x40");
  // An empty std::function throws when called, so the default argument has to be skipped here.
  if (more) more(b);
  auto page =
      b.add_page(content, 612, 792, "/Resources << /XObject << /Im1 " + im1 + " /Im2 " + r(im2) + " >> >>");
  return {open_document(b.build()), {{page, 0}}, im2};
}

TEST(Unused, UndrawnEntriesGoUnlessAnyStreamNamesThem) {
  struct Case {
    const char* what;
    std::string content;
    std::function<void(PdfBuilder&)> more;
    std::uint64_t removed;
  };
  // In the escaped case, #31 is the hexadecimal code of "1", so /Im#31 is the same name as /Im1
  // and just Im2 goes. /Im22 does not keep Im2, because whole names are compared.
  const Case cases[] = {
      {"only Im1 drawn", "q /Im1 Do Q", {}, 1},
      {"escaped name counts", "q /Im#31 Do Q", {}, 1},
      {"both drawn", "/Im1 Do /Im2 Do", {}, 0},
      {"prefix is not the name", "/Im1 Do /Im22 Do", {}, 1},
      {"name in another reachable stream", "/Im1 Do",
       [](PdfBuilder& b) { b.add_catalog_entry("/Extra " + r(b.add_flate_stream("", "xx /Im2 yy"))); }, 0},
      {"undecodable stream stops the pass", "/Im1 Do",
       [](PdfBuilder& b) {
         // These bytes are not Flate data, so the names in the stream can't be known. The expected
         // result is a successful pass that removes 0 entries, not an error.
         b.add_catalog_entry("/Extra " + r(b.add_stream("/Filter /FlateDecode", "garbage")));
       },
       0},
      {"external data stops the pass", "/Im1 Do",
       [](PdfBuilder& b) { b.add_catalog_entry("/Extra " + r(b.add_stream("/F (file.bin)", "abc"))); }, 0},
  };
  for (const auto& c : cases) {
    auto f = one_page(c.content, c.more);
    auto removed = remove_unused(f.doc, f.pages, kGoOn);
    // Tests that the call succeeded, not that the count is non-zero: a result holding 0 passes
    // here.
    ASSERT_TRUE(removed) << c.what;
    EXPECT_EQ(*removed, c.removed) << c.what;
    if (c.removed == 1) {
      auto written = quarn_cos::writer::write_full(f.doc, {});
      ASSERT_TRUE(written);
      auto reached = quarn_cos::writer::reachable_objects(f.doc);
      ASSERT_TRUE(reached);
      // Im2 is referenced from the page's resources alone, so dropping that entry must leave the
      // object unreachable.
      EXPECT_FALSE(reached->contains(f.im2)) << c.what;
    }
  }
}

// Neither page draws Im2, yet the expected count is 0, because both pages point at the same
// indirect resource dictionary.
TEST(Unused, SharedResourcesAreLeftAlone) {
  PdfBuilder b;
  auto im1 = image(b);
  auto im2 = image(b);
  auto res = b.add("<< /XObject << /Im1 " + im1 + " /Im2 " + im2 + " >> >>");
  auto p1 = b.add_page("/Im1 Do", 612, 792, "/Resources " + r(res));
  auto p2 = b.add_page("/Im1 Do", 612, 792, "/Resources " + r(res));
  auto doc = open_document(b.build());
  std::vector<ObjRef> pages{{p1, 0}, {p2, 0}};
  auto removed = remove_unused(doc, pages, kGoOn);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, 0u);
}

TEST(Unused, JpegImagesAreNotDecodedUnlessReachedPlainly) {
  for (bool also_plain : {false, true}) {
    PdfBuilder b;
    // Not JPEG data at all: decoding it would fail and stop the pass.
    auto jpeg = b.add_stream(
        "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 /Filter /DCTDecode",
        "not a jpeg");
    auto unused_image = image(b);
    // Gives the image a second path, from the catalog, besides its XObject entry. With it the
    // count falls from 1 to 0.
    if (also_plain) b.add_catalog_entry("/Extra " + r(jpeg));
    auto page = b.add_page("/Im1 Do", 612, 792,
                           "/Resources << /XObject << /Im1 " + r(jpeg) + " /Im2 " + unused_image + " >> >>");
    auto doc = open_document(b.build());
    std::vector<ObjRef> pages{{page, 0}};
    auto removed = remove_unused(doc, pages, kGoOn);
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed, also_plain ? 0u : 1u);
  }
}

TEST(Unused, RefusedProgressCancelsAfterLargeDecodes) {
  auto f = one_page("/Im1 Do", [](PdfBuilder& b) {
    // Decodes to kProgressStep spaces, enough to make the pass ask for progress, while naming no
    // resource that would keep Im2.
    b.add_catalog_entry("/Extra " + r(b.add_flate_stream("", std::string(kProgressStep, ' '))));
  });
  int asked = 0;
  auto removed = remove_unused(f.doc, f.pages, [&](const Stage& s) {
    ++asked;
    EXPECT_TRUE(std::holds_alternative<Stage::CleanUp>(s.value));
    return false;
  });
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), OptimizeError::cancelled());
  // One refusal ends the pass; the callback is not asked again.
  EXPECT_EQ(asked, 1);
  // Im2 is undrawn and would go in a completed pass, so finding it here shows that cancelling came
  // before any change to the page. Both dictionaries are written inline in the page, so no
  // reference needs resolving on the way.
  EXPECT_TRUE(f.doc.get(f.pages[0])
                  ->as_dict()
                  ->get("Resources")
                  ->as_dict()
                  ->get("XObject")
                  ->as_dict()
                  ->contains("Im2"));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
