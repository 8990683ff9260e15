/*
 * Checks that a picture cut into horizontal strips is joined into one image on its page, and that
 * strips which do not fit are left alone. Most tests describe a page with Strips, turn it into
 * bytes with build and hand those to merge, which opens them and runs fragments::merge_page on
 * that page. The count that comes back is the number of strips used up, while the report counts
 * the images made from them. The last test looks at group_at alone, on parsed operators with no
 * document.
 */
#include "quarn_optimize/fragments.hpp"

#include <gtest/gtest.h>

#include "quarn_content/ops.hpp"
#include "quarn_optimize/images.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_optimize;
using quarn_cos::document::Document;
using quarn_cos::object::ObjRef;
using quarn_testkit::PdfBuilder;
using quarn_testkit::open_document;
using quarn_testkit::r;

// The defaults describe a page whose ten strips all join, so each test names only the thing it
// spoils.
struct Strips {
  int count = 10;
  double x_shift = 0;  // added to the last strip's x
  double gap = 0;      // between neighbouring strips
  bool bottom_up = false;
  std::string page_extra;  // page's own entries
  bool inherit = true;     // resources on the page tree
  std::string extra_xobjects;
  // No strip has index -1, so by default none is odd.
  int odd = -1;              // the strip drawn differently, if any
  std::string odd_dict;      // its image dictionary, when not empty
  std::string odd_data;      // and samples
  bool odd_rotated = false;  // drawn with b = 0.5
};

// Strips of 1,000 × 100 grey pixels whose value is the strip's index × 10,
// drawn 500 × 50 at x 36 from y 700 down.
struct Built {
  quarn_testkit::Bytes bytes;
  std::uint32_t page = 0;
  std::vector<std::uint32_t> strips;
};

// Makes the images first, in index order, and writes the drawing commands in a second loop.
// Drawing order can then be reversed while strip i keeps its place on the page and its grey value.
Built build(const Strips& s) {
  PdfBuilder b;
  Built out;
  std::string xobjects, content;
  for (int i = 0; i < s.count; ++i) {
    // The image is replaced only when a dictionary was given. The rotated case leaves that empty
    // and so differs in its matrix alone.
    const bool odd = i == s.odd && !s.odd_dict.empty();
    out.strips.push_back(b.add_flate_stream(
        odd ? s.odd_dict
            : "/Type /XObject /Subtype /Image /Width 1000 /Height 100 /ColorSpace /DeviceGray /BitsPerComponent 8",
        odd ? s.odd_data : std::string(1000 * 100, char(i * 10))));
    xobjects += " /S" + std::to_string(i) + " " + r(out.strips.back());
  }
  for (int k = 0; k < s.count; ++k) {
    int i = s.bottom_up ? s.count - 1 - k : k;
    // y is the strip's lower edge: strip 0 covers 700 to 750 and strip 9 starts at 250. The gap
    // adds up on the way down, so with 0.4 strip 3 lies 1.2 lower than it would without gaps.
    double y = 700 - 50 * i - s.gap * i;
    double x = 36 + (i == s.count - 1 ? s.x_shift : 0);
    content += std::string(i == s.odd && s.odd_rotated ? "q 500 0.5 0 50 " : "q 500 0 0 50 ") + std::to_string(x) + " " + std::to_string(y) + " cm /S" + std::to_string(i) +
               " Do Q\n";
  }
  std::string res = "/XObject <<" + xobjects + s.extra_xobjects + " >>";
  if (s.inherit) {
    b.add_resources_entry(res);
    out.page = b.add_page(content, 612, 792, s.page_extra);
  } else {
    out.page = b.add_page(content, 612, 792, "/Resources << " + res + " >> " + s.page_extra);
  }
  out.bytes = b.build();
  return out;
}

// Keeps the document beside the outcome, so a test can inspect the page after the merge.
struct Merged {
  Document doc;
  std::expected<std::uint64_t, OptimizeError> count;
  OptimizeReport report;
};

// Opens a fresh document from the bytes each time. With `go_on` false every progress report is
// refused. The 0 given to the count is replaced by the result of merge_page.
Merged merge(const Built& built, bool go_on = true) {
  Merged m{open_document(built.bytes), 0, {}};
  auto budget = quarn_cos::budget::ImageBudget::new_(m.doc);
  Progress progress = [&](const Stage&) { return go_on; };
  m.count = fragments::merge_page(m.doc, {built.page, 0}, m.report, progress, budget);
  return m;
}

// Drawing order must not matter: from the top down or from the bottom up, the result is the same
// image with strip 0 at the top.
TEST(Fragments, TenStripsJoinIntoOneImage) {
  for (bool bottom_up : {false, true}) {
    Strips s;
    s.bottom_up = bottom_up;
    auto built = build(s);
    auto m = merge(built);
    ASSERT_TRUE(m.count);
    EXPECT_EQ(*m.count, 10u);
    EXPECT_EQ(m.report.merged_images, 1u);
    // The page now draws one image with [500 0 0 500 36 250].
    auto page = m.doc.get(built.page, 0);
    auto contents = m.doc.resolve(*page->as_dict()->get("Contents"));
    auto bytes = contents->as_stream()->decoded();
    ASSERT_TRUE(bytes);
    auto ops = quarn_content::parse(*bytes).ops;
    // The four are q, cm, Do and Q. Ten strips of 50 units give a height of 500, standing on the
    // lowest strip's y of 250.
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_EQ(ops[1].nums(6), std::vector<double>({500, 0, 0, 500, 36, 250}));
    EXPECT_EQ(ops[2].operands[0].as_name(), "TQMerged1");
    // Inherited resources: the page gets its own copy with the new name.
    auto res = page->as_dict()->get("Resources");
    ASSERT_TRUE(res && res->as_dict());
    auto xo = res->as_dict()->get("XObject")->as_dict();
    ASSERT_TRUE(xo->contains("TQMerged1") && xo->contains("S0"));
    auto image = m.doc.get(*xo->reference("TQMerged1"));
    const auto* st = image->as_stream();
    EXPECT_EQ(st->dict.integer("Width"), 1000);
    // Ten strips of 100 rows each; the width stays that of a single strip.
    EXPECT_EQ(st->dict.integer("Height"), 1000);
    auto px = st->decoded();
    ASSERT_TRUE(px);
    EXPECT_EQ((*px)[0], 0);            // the top strip's pixels first
    EXPECT_EQ((*px)[999 * 1000], 90);  // the bottom strip's last
  }
}

TEST(Fragments, RunsThatDoNotStackStayAsTheyAre) {
  struct Case {
    const char* what;
    Strips s;
    std::uint64_t expected;
  } cases[] = {
      {"three strips", {.count = 3}, 0},
      {"x off by 0.6", {.count = 4, .x_shift = 0.6}, 0},
      {"x off by 0.4", {.count = 4, .x_shift = 0.4}, 4},
      {"gap 0.4", {.count = 4, .gap = 0.4}, 4},
      {"gap 0.6", {.count = 4, .gap = 0.6}, 0},
  };
  for (auto& c : cases) {
    auto m = merge(build(c.s));
    ASSERT_TRUE(m.count) << c.what;
    EXPECT_EQ(*m.count, c.expected) << c.what;
  }
}

TEST(Fragments, AStripThatCannotJoinEndsTheRun) {
  // The third of ten strips breaks the run: the two above it stay, the
  // seven below join.
  const std::string grey = "/Type /XObject /Subtype /Image /Width 1000 /Height 100 /BitsPerComponent 8";
  struct Case {
    const char* what;
    Strips s;
  } cases[] = {
      {"rotated", {.odd = 2, .odd_rotated = true}},
      {"another colour space",
       {.odd = 2, .odd_dict = grey + " /ColorSpace /DeviceRGB", .odd_data = std::string(300000, '\x40')}},
      {"1-bit",
       {.odd = 2,
        .odd_dict = "/Type /XObject /Subtype /Image /Width 1000 /Height 100 /ColorSpace /DeviceGray "
                    "/BitsPerComponent 1",
        .odd_data = std::string(12500, '\x0f')}},
      {"soft mask",
       {.odd = 2, .odd_dict = grey + " /ColorSpace /DeviceGray /SMask 1 0 R", .odd_data = std::string(100000, 'a')}},
  };
  for (auto& c : cases) {
    auto m = merge(build(c.s));
    ASSERT_TRUE(m.count) << c.what;
    // Strips 3 to 9 are the seven. Strips 0 and 1 are fewer than the four a run needs, so they
    // stay separate.
    EXPECT_EQ(*m.count, 7u) << c.what;
    EXPECT_EQ(m.report.merged_images, 1u) << c.what;
  }
}

TEST(Fragments, AJoinedImageOverEightyMillionPixelsIsRefused) {
  // Three strips 10,000 pixels wide and one `tall` pixels high on 50 units:
  // at 2,250 the joined image would be 10,000 x 9,000; at 225, 10,000 x 900.
  for (auto [tall_rows, expected] : {std::pair{2250, 0u}, std::pair{225, 4u}}) {
    PdfBuilder b;
    std::string xobjects, content;
    for (int i = 0; i < 4; ++i) {
      const bool tall = i == 3;
      // The sources stay tiny, 10,000 samples at most, so the refusal can only come from the size
      // of the result. The joined image takes the widest strip's columns and the tallest strip's
      // rows per unit: 2,250 rows on 50 units make 9,000 on 200, or 90 million pixels.
      const std::string w = tall ? "1" : "10000", h = tall ? std::to_string(tall_rows) : "1";
      auto s = b.add_flate_stream("/Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
                                      " /ColorSpace /DeviceGray /BitsPerComponent 8",
                                  std::string(tall ? tall_rows : 10000, char(i)));
      xobjects += " /S" + std::to_string(i) + " " + r(s);
      content += "q 500 0 0 50 36 " + std::to_string(700 - 50 * i) + " cm /S" + std::to_string(i) + " Do Q ";
    }
    auto page = b.add_page(content, 612, 792, "/Resources << /XObject <<" + xobjects + " >> >>");
    auto m = merge(Built{b.build(), page, {}});
    ASSERT_TRUE(m.count) << tall_rows;
    EXPECT_EQ(*m.count, expected) << tall_rows;
    EXPECT_EQ(m.report.merged_images, expected ? 1u : 0u) << tall_rows;
  }
}

// The page has its own resources, in which the first name the merge would choose is taken. The
// entry only has to occupy that name; the merge moves on to the next number and does not overwrite
// it.
TEST(Fragments, NamesAvoidTakenOnesAndOwnResourcesAreEdited) {
  Strips s;
  s.count = 4;
  s.inherit = false;
  s.extra_xobjects = " /TQMerged1 1 0 R";
  auto built = build(s);
  auto m = merge(built);
  ASSERT_TRUE(m.count);
  EXPECT_EQ(*m.count, 4u);
  const auto page = m.doc.get(built.page, 0);
  auto res = page->as_dict()->get("Resources")->as_dict();
  EXPECT_TRUE(res->get("XObject")->as_dict()->contains("TQMerged2"));
}

// Both the resources and their /XObject table are separate objects here, reached by reference.
TEST(Fragments, SharedResourceObjectsReceiveTheName) {
  PdfBuilder b;
  std::string xobjects, content;
  for (int i = 0; i < 4; ++i) {
    auto s = b.add_flate_stream(
        "/Type /XObject /Subtype /Image /Width 10 /Height 10 /ColorSpace /DeviceRGB /BitsPerComponent 8",
        std::string(300, char(i * 40)));
    xobjects += " /S" + std::to_string(i) + " " + r(s);
    content += "q 100 0 0 10 0 " + std::to_string(500 - 10 * i) + " cm /S" + std::to_string(i) + " Do Q ";
  }
  auto table = b.add("<<" + xobjects + " >>");
  auto res = b.add("<< /XObject " + r(table) + " >>");
  auto page = b.add_page(content, 612, 792, "/Resources " + r(res));
  Document doc = open_document(b.build());
  OptimizeReport report;
  auto budget = quarn_cos::budget::ImageBudget::new_(doc);
  auto n = fragments::merge_page(
      doc, {page, 0}, report, [](const Stage&) { return true; }, budget);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 4u);
  // The referenced /XObject dictionary is changed under its own number.
  EXPECT_TRUE(doc.get(table, 0)->as_dict()->contains("TQMerged1"));
  // The page still points to the resource object, so no private copy was made, unlike the case of
  // inherited resources.
  EXPECT_TRUE(doc.get(page, 0)->as_dict()->get("Resources")->is_ref());
}

// These four strips would join if allowed to, so the error comes from the refusal and not from a
// lack of work.
TEST(Fragments, CancelEndsTheRun) {
  auto m = merge(build(Strips{.count = 4}), false);
  ASSERT_FALSE(m.count);
  EXPECT_EQ(m.count.error().message(), "the optimization was cancelled");
}

// The first group holds operators 0 to 4, so `next` is 5. Its two matrices are multiplied into
// one, and as the first is the identity the product is the second. The group starting at 5 has a
// gs inside and is refused, because joining would lose that state change.
TEST(Fragments, GroupsAreOnlyCmDoQ) {
  auto ops =
      quarn_content::parse(
          quarn_testkit::to_bytes("q 1 0 0 1 0 0 cm 2 0 0 2 5 5 cm /A Do Q q /G gs 1 0 0 1 0 0 cm /A Do Q"))
          .ops;
  auto g = fragments::group_at(ops, 0);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->next, 5u);
  EXPECT_EQ(g->name, "A");
  EXPECT_EQ(g->matrix[0], 2);
  EXPECT_EQ(g->matrix[4], 5);
  EXPECT_FALSE(fragments::group_at(ops, 5));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
