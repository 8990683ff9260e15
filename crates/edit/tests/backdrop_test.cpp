#include "quarn_edit/backdrop.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "images_fixture.hpp"
#include "quarn_edit/added.hpp"
#include "quarn_edit/backdrop_page.hpp"
#include "quarn_model/page_tree.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_edit::backdrop::kImage;
using quarn_edit::backdrop::kNone;
using quarn_edit::backdrop::kWhiteFill;
using quarn_edit::backdrop::page_backdrops;
using quarn_edit_test::open_pdf;

// One page drawing `content`, with /Im1 an opaque page image, /Sm1 one
// with a soft mask and /Half an ExtGState of fill alpha 0.5.
quarn_cos::document::Document page_with(const std::string& content) {
  quarn_testkit::PdfBuilder b;
  auto im = quarn_edit_test::add_image(b);
  auto masked =
      b.add_stream("/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask " +
                       std::to_string(im) + " 0 R",
                   "x");
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(im) + " 0 R /Sm1 " + std::to_string(masked) +
                        " 0 R >> /ExtGState << /Half << /ca 0.5 >> /Opaque << /ca 1 /BM /Normal >> >>");
  b.add_page(content);
  return open_pdf(b.build());
}

TEST(Backdrops, KindOfTheFirstPainting) {
  const std::pair<const char*, std::uint8_t> cases[] = {
      {"1 g 0 0 612 792 re f", kWhiteFill},
      {"0.97 g 0 0 612 792 re f", kNone},
      {"0 0 0 0.02 k 0 0 612 792 re f", kWhiteFill},
      {"1 1 1 rg 0.5 0.5 611.6 791.6 re f BT (x) Tj ET", kWhiteFill},  // within one unit of every side
      {"1 g 0 0 600 792 re f", kNone},
      {"/DeviceRGB cs 1 1 1 sc 0 0 612 792 re f", kWhiteFill},
      {"/DeviceRGB cs 1 1 sc 0 0 612 792 re f", kNone},
      {"/Opaque gs 1 g 0 0 612 792 re f", kWhiteFill},
      {"/Half gs 1 g 0 0 612 792 re f", kNone},
      {"BT /F1 12 Tf (x) Tj ET 1 g 0 0 612 792 re f", kNone},
      {"1 g 0 0 300 792 re W n 0 0 612 792 re f", kNone},
      {"1 g 0 0 612 792 re W f", kNone},
      {"1 g 0 0 m 612 0 l 612 792 l 0 792 l h f", kNone},
      {"q 612 0 0 792 0 0 cm /Im1 Do Q", kImage},
      {"q 0 792 -612 0 612 0 cm /Im1 Do Q", kImage},
      {"q 612 100 0 792 0 0 cm /Im1 Do Q", kNone},  // skewed
      {"q 612 0 0 792 0 0 cm /Sm1 Do Q", kNone},
      {"/Half gs q 612 0 0 792 0 0 cm /Im1 Do Q", kNone},
      {"q 612 0 0 792 0 0 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI Q", kImage},
      {"q 612 0 0 792 0 0 cm BI /W 1 /H 1 /IM true ID \x80 EI Q", kNone},
      {"Q 1 g 0 0 612 792 re f", kNone},
      {"", kNone},
  };
  for (const auto& [content, code] : cases) {
    SCOPED_TRACE(content);
    auto doc = page_with(content);
    EXPECT_EQ(page_backdrops(doc, {0}), std::vector<std::uint8_t>{code});
  }
  auto doc = page_with("1 g 0 0 612 792 re f");
  EXPECT_EQ(page_backdrops(doc, {1, 0, 0}), (std::vector<std::uint8_t>{kNone, kWhiteFill, kWhiteFill}));
}

// The pages asked for are found through a nested tree, each with what it
// inherits from its nearest node (the inner node's smaller box decides
// whether a fill covers the page), whatever the order of the request: in the
// document as opened, once it has been changed, and when a page's /Parent
// names a node that does not list it (the tree, not the link, decides).
TEST(Backdrops, PagesOfANestedTreeInAnyOrder) {
  for (const std::string variant : {"as opened", "changed", "stray parent"}) {
    SCOPED_TRACE(variant);
    quarn_testkit::PdfBuilder b;
    auto im = quarn_edit_test::add_image(b);
    const std::uint32_t root = b.reserve(), inner = b.reserve();
    const std::string content[] = {"1 g 0 0 612 792 re f", "q 300 0 0 400 0 0 cm /Im1 Do Q",
                                   "1 g 0 0 300 400 re f", "BT /F1 12 Tf (x) Tj ET"};
    std::vector<std::string> refs;
    for (int i = 0; i < 4; ++i) {
      const auto stream = b.add_stream("", content[i]);
      auto parent = i == 0 || i == 3 ? root : inner;
      if (i == 2 && variant == "stray parent") parent = root;
      refs.push_back(std::to_string(b.add("<< /Type /Page /Parent " + std::to_string(parent) +
                                          " 0 R /Contents " + std::to_string(stream) + " 0 R >>")) +
                     " 0 R");
    }
    // In document order: page 0, then pages 1 and 2 below the inner node, then page 3.
    b.set(inner, "<< /Type /Pages /Parent " + std::to_string(root) + " 0 R /MediaBox [0 0 300 400] /Kids [" +
                     refs[1] + " " + refs[2] + "] /Count 2 >>");
    b.set(root, "<< /Type /Pages /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 " + std::to_string(im) +
                    " 0 R >> >> /Kids [" + refs[0] + " " + std::to_string(inner) + " 0 R " + refs[3] +
                    "] /Count 4 >>");
    b.set_root(b.add("<< /Type /Catalog /Pages " + std::to_string(root) + " 0 R >>"));
    auto doc = open_pdf(b.build());
    if (variant == "as opened") { EXPECT_NE(doc.pages_as_opened(), nullptr); }
    if (variant == "changed") {
      doc.add(quarn_cos::object::Object(quarn_cos::object::Dict{}));
      EXPECT_EQ(doc.pages_as_opened(), nullptr);
    }
    EXPECT_EQ(page_backdrops(doc, {0, 1, 2, 3}),
              (std::vector<std::uint8_t>{kWhiteFill, kImage, kWhiteFill, kNone}));
    EXPECT_EQ(page_backdrops(doc, {3, 9, 2, 1, 1, 0}),
              (std::vector<std::uint8_t>{kNone, kNone, kWhiteFill, kImage, kImage, kWhiteFill}));
    EXPECT_EQ(page_backdrops(doc, {}), std::vector<std::uint8_t>{});
    EXPECT_EQ(page_backdrops(doc, {SIZE_MAX}), std::vector<std::uint8_t>{kNone});
  }
}

// The answers of a fresh walk of the whole tree: each page as the page
// model copies it out, scanned; none past the last page.
std::vector<std::uint8_t> walked_afresh(const quarn_cos::document::Document& doc,
                                        const std::vector<std::size_t>& pages) {
  const auto all = quarn_model::pages(doc);
  std::vector<std::uint8_t> out;
  for (std::size_t page : pages) {
    if (page >= all.size()) {
      out.push_back(kNone);
      continue;
    }
    auto found = quarn_edit::backdrop::scan(doc, all[page]);
    out.push_back(!found ? kNone : found->image ? kImage : kWhiteFill);
  }
  return out;
}

// A tree three levels deep of 40 pages. The root gives /Im1 and a
// letter-sized box; a node below a middle one gives its 8 pages a 300 x 400
// box, so a 300 x 400 fill or picture covers those pages only. The last
// middle node lists one page twice, which opening makes a 41st page. Pages
// cycle through a full fill, a 300 x 400 fill, a 300 x 400 picture and
// text.
struct NestedTree {
  quarn_cos::document::Document doc = quarn_cos::document::Document::new_empty();
  std::uint32_t root = 0, inner = 0;
  std::string inner_kids;
};

NestedTree nested_tree() {
  quarn_testkit::PdfBuilder b;
  auto im = quarn_edit_test::add_image(b);
  NestedTree tree;
  tree.root = b.reserve();
  const std::uint32_t left = b.reserve(), right = b.reserve();
  tree.inner = b.reserve();
  const std::string content[] = {"1 g 0 0 612 792 re f", "1 g 0 0 300 400 re f", "q 300 0 0 400 0 0 cm /Im1 Do Q",
                                 "BT /F1 12 Tf (x) Tj ET"};
  std::string root_kids, left_kids, right_kids;
  int made = 0;
  auto page = [&](std::uint32_t parent, std::string& kids) {
    const auto stream = b.add_stream("", content[made++ % 4]);
    const auto ref = std::to_string(b.add("<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /Contents " +
                                          std::to_string(stream) + " 0 R >>")) +
                     " 0 R ";
    kids += ref;
    return ref;
  };
  page(tree.root, root_kids);
  root_kids += std::to_string(left) + " 0 R ";
  left_kids += std::to_string(tree.inner) + " 0 R ";
  for (int i = 0; i < 8; ++i) page(tree.inner, tree.inner_kids);
  for (int i = 0; i < 10; ++i) page(left, left_kids);
  page(tree.root, root_kids);
  root_kids += std::to_string(right) + " 0 R ";
  std::string twice;
  for (int i = 0; i < 20; ++i) {
    auto ref = page(right, right_kids);
    if (i == 5) twice = ref;
  }
  right_kids += twice;
  b.set(tree.inner, "<< /Type /Pages /Parent " + std::to_string(left) + " 0 R /MediaBox [0 0 300 400] /Kids [" +
                        tree.inner_kids + "] /Count 8 >>");
  b.set(left, "<< /Type /Pages /Parent " + std::to_string(tree.root) + " 0 R /Kids [" + left_kids + "] /Count 18 >>");
  b.set(right,
        "<< /Type /Pages /Parent " + std::to_string(tree.root) + " 0 R /Kids [" + right_kids + "] /Count 20 >>");
  b.set(tree.root, "<< /Type /Pages /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 " + std::to_string(im) +
                       " 0 R >> >> /Kids [" + root_kids + "] /Count 40 >>");
  b.set_root(b.add("<< /Type /Catalog /Pages " + std::to_string(tree.root) + " 0 R >>"));
  tree.doc = open_pdf(b.build());
  return tree;
}

// Once a document has been changed, a run of requests like the dialog's
// (batches, scrambled, repeated and past the end) answers as a fresh walk of
// the whole tree does, and keeps doing so when a later change moves pages or
// changes what they inherit, on the same document and on a copy changed
// otherwise that is asked about in turn.
TEST(Backdrops, AnswersAfterAChangeAreAFreshWalks) {
  auto tree = nested_tree();
  auto& doc = tree.doc;
  ASSERT_EQ(quarn_model::pages(doc).size(), 41u);
  doc.add(quarn_cos::object::Object(quarn_cos::object::Dict{}));
  ASSERT_EQ(doc.pages_as_opened(), nullptr);

  const std::vector<std::vector<std::size_t>> requests = {
      {0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}, {39, 0, 20, 7, 7, 41, 3}, {25, 24, 23}, {SIZE_MAX, 12, 40},
      {2, 2, 2},       {},              {38, 39, 40, 41, 42},     {1, 0},      {10, 11, 12, 13, 14, 15, 16, 17}};
  auto check_all = [&](const quarn_cos::document::Document& d, const char* when) {
    SCOPED_TRACE(when);
    for (const auto& request : requests) EXPECT_EQ(page_backdrops(d, request), walked_afresh(d, request));
  };
  check_all(doc, "changed");
  // A 300 x 400 fill or picture covers an inner page (1 to 8), not the
  // letter-sized page 10.
  EXPECT_EQ(page_backdrops(doc, {1, 2, 3, 4, 5, 10}),
            (std::vector<std::uint8_t>{kWhiteFill, kImage, kNone, kWhiteFill, kWhiteFill, kNone}));

  // The inner node's box grows to the root's: its 300 x 400 fill and
  // picture no longer cover its pages.
  auto grown = doc;
  ASSERT_TRUE(grown.update_dict(tree.inner, 0, [](quarn_cos::object::Dict& node) {
    node.set("MediaBox", quarn_cos::object::Object(quarn_cos::object::Array{
                             quarn_cos::object::Object(0), quarn_cos::object::Object(0),
                             quarn_cos::object::Object(612), quarn_cos::object::Object(792)}));
  }));
  EXPECT_EQ(page_backdrops(grown, {1, 2, 3, 4}), (std::vector<std::uint8_t>{kNone, kNone, kNone, kWhiteFill}));
  check_all(grown, "box grown");
  check_all(doc, "the copy before, asked again");
  check_all(grown, "box grown, asked again");

  // In place: the inner node's pages listed in reverse order.
  std::vector<std::string> kids;
  for (std::size_t at = 0, end; at < tree.inner_kids.size(); at = end + 5) {
    end = tree.inner_kids.find(" 0 R ", at);
    kids.insert(kids.begin(), tree.inner_kids.substr(at, end - at));
  }
  ASSERT_TRUE(doc.update_dict(tree.inner, 0, [&](quarn_cos::object::Dict& node) {
    quarn_cos::object::Array reversed;
    for (const auto& num : kids)
      reversed.push_back(quarn_cos::object::Object(quarn_cos::object::ObjRef{
          static_cast<std::uint32_t>(std::stoul(num)), 0}));
    node.set("Kids", quarn_cos::object::Object(std::move(reversed)));
  }));
  EXPECT_EQ(page_backdrops(doc, {1, 2, 3, 4, 5, 6, 7, 8}),
            (std::vector<std::uint8_t>{kWhiteFill, kNone, kImage, kWhiteFill, kWhiteFill, kNone, kImage,
                                       kWhiteFill}));
  check_all(doc, "reordered in place");
}

TEST(Backdrops, FoundFillIsPlacedInItsStream) {
  quarn_testkit::PdfBuilder b;
  auto page = b.add_page("");
  auto mark = b.add_stream("/TQMark /Background", "0 1 0 rg 0 0 612 792 re f");
  auto own = b.add_stream("", "q Q 1 g 0 0 612 792 re f");
  auto contents = "[" + std::to_string(mark) + " 0 R " + std::to_string(own) + " 0 R]";
  b.set(page, "<< /Type /Page /Parent " + std::to_string(b.pages_object()) +
                  " 0 R /MediaBox [0 0 612 792] /Contents " + contents + " >>");
  auto doc = open_pdf(b.build());
  auto found = quarn_edit::backdrop::scan(doc, 0);
  ASSERT_TRUE(found);
  ASSERT_FALSE(found->image);
  ASSERT_TRUE(found->found);
  // The tagged unit is passed over: the page's own stream is the first read.
  ASSERT_EQ(found->found->streams.size(), 1u);
  EXPECT_EQ(found->found->streams[0].first, 1u);
  auto place = found->found->place();
  ASSERT_TRUE(place);
  EXPECT_EQ(place->first, 0u);
  EXPECT_EQ(place->second, 23u);  // the "f"

  // Reading changed bytes in place of the stored stream.
  std::string changed = "1 g 0 0 612 792 re n";
  auto over = quarn_edit::backdrop::scan(
      doc, 0,
      std::pair(quarn_cos::object::ObjRef{own, 0},
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(changed.data()),
                                              changed.size())));
  EXPECT_FALSE(over);

  // The same stream drawn twice can't be switched off for one of its uses.
  b.set(page, "<< /Type /Page /Parent " + std::to_string(b.pages_object()) +
                  " 0 R /MediaBox [0 0 612 792] /Contents [" + std::to_string(own) + " 0 R " +
                  std::to_string(own) + " 0 R] >>");
  auto twice = open_pdf(b.build());
  EXPECT_EQ(page_backdrops(twice, {0}), std::vector<std::uint8_t>{kNone});
}

TEST(Backdrops, PagesLeftOff) {
  quarn_testkit::PdfBuilder b;
  auto off = b.add_stream("/TQBackdrop << /Index 3 >>", "1 g 0 0 612 792 re n");
  auto background = b.add_stream("/TQMark /Background", "");
  std::vector<std::uint32_t> pages;
  for (int i = 0; i < 3; ++i) pages.push_back(b.add_page(""));
  auto parent = std::to_string(b.pages_object());
  auto set = [&](int i, const std::string& contents) {
    b.set(pages[i],
          "<< /Type /Page /Parent " + parent + " 0 R /MediaBox [0 0 612 792] /Contents " + contents + " >>");
  };
  set(0, std::to_string(off) + " 0 R");
  set(1, "[" + std::to_string(background) + " 0 R " + std::to_string(off) + " 0 R]");
  auto doc = open_pdf(b.build());
  EXPECT_EQ(quarn_edit::backdrop::backdrops_left_off(doc), std::vector<std::size_t>{0});
}

}  // namespace

}  // namespace QUARN_TEST_FILE
