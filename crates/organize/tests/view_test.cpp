// Reading the initial view: the page a named destination in the catalog's
// name tree leads to.

#include "quarn_organize/view.hpp"

#include <gtest/gtest.h>

#include <string>

#include "quarn_cos/document.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_organize::view::initial_view;
using quarn_organize::view::Magnification;
using quarn_testkit::PdfBuilder;
using quarn_testkit::open_document;

// A document of three pages whose opening action names `target`, found in a
// /Dests name tree of `kids` leaves; leaf i names "d<i>" and leads to page
// i % 3. Leaves are written inline (direct) or as objects of their own.
Document named_tree_document(int kids, bool direct, const std::string& target) {
  PdfBuilder b;
  std::uint32_t pages[3];
  for (auto& p : pages) p = b.add_page("");
  std::string list;
  for (int i = 0; i < kids; ++i) {
    const std::string leaf = "<< /Limits [(d" + std::to_string(i) + ") (d" + std::to_string(i) + ")] /Names [(d" +
                             std::to_string(i) + ") [" + std::to_string(pages[i % 3]) + " 0 R /Fit]] >>";
    list += direct ? leaf : std::to_string(b.add(leaf)) + " 0 R";
    list += ' ';
  }
  const auto tree = b.add("<< /Kids [" + list + "] >>");
  b.add_catalog_entry("/Names << /Dests " + std::to_string(tree) + " 0 R >> /OpenAction (" + target + ")");
  return open_document(b.build());
}

TEST(InitialViewNamedDest, EveryLeafOfTheNameTreeIsSearched) {
  // Leaves read as fresh copies one after another may share an address;
  // none of them may be taken for one already searched.
  for (const bool direct : {true, false}) {
    for (const int target : {0, 1, 2, 17, 38, 39}) {
      SCOPED_TRACE(testing::Message() << (direct ? "direct" : "indirect") << " leaf " << target);
      const Document doc = named_tree_document(40, direct, "d" + std::to_string(target));
      const auto view = initial_view(doc);
      EXPECT_EQ(view.page, static_cast<std::uint64_t>(target % 3));
      EXPECT_EQ(view.magnification.kind, Magnification::Kind::FitPage);
    }
  }
}

TEST(InitialViewNamedDest, ALeafReachedTwiceOrInACycleEndsTheWalk) {
  PdfBuilder b;
  b.add_page("");
  const auto second = b.add_page("");
  const auto tree = b.reserve();
  const auto inner = b.add("<< /Kids [" + std::to_string(tree) + " 0 R] >>");
  const auto leaf = b.add("<< /Names [(there) [" + std::to_string(second) + " 0 R /Fit]] >>");
  b.set(tree, "<< /Kids [" + std::to_string(inner) + " 0 R " + std::to_string(inner) + " 0 R " +
                  std::to_string(leaf) + " 0 R] >>");
  b.add_catalog_entry("/Names << /Dests " + std::to_string(tree) + " 0 R >> /OpenAction (there)");
  const Document doc = open_document(b.build());
  EXPECT_EQ(initial_view(doc).page, 1u);
}

// A page number in an opening destination is an integer: a negative one
// opens the first page, and a real there numbers no page at all.
TEST(InitialViewRead, OnlyAnIntegerFirstElementNumbersThePage) {
  struct Case {
    const char* action;
    std::uint64_t page;
  };
  for (const Case c : {Case{"[2 /Fit]", 2}, Case{"[-1 /Fit]", 0}, Case{"[2.0 /Fit]", 0}, Case{"[1.5 /Fit]", 0}}) {
    SCOPED_TRACE(c.action);
    PdfBuilder b;
    for (int i = 0; i < 3; ++i) b.add_page("");
    b.add_catalog_entry(std::string("/OpenAction ") + c.action);
    const auto view = initial_view(open_document(b.build()));
    EXPECT_EQ(view.page, c.page);
    EXPECT_EQ(view.magnification.kind, Magnification::Kind::FitPage);
  }
}

// The number of a magnification counts only for Percent: a written view
// whose target reads the same leaves an opening action that reads as the
// default (here /FitR) as it was, whatever number it carries.
TEST(InitialViewWrite, OnlyAPercentComparesItsNumber) {
  using Kind = Magnification::Kind;
  EXPECT_EQ((Magnification{Kind::FitPage, 150}), (Magnification{Kind::FitPage, 0}));
  EXPECT_NE((Magnification{Kind::Percent, 150}), (Magnification{Kind::Percent, 150.5}));

  PdfBuilder b;
  const auto first = b.add_page("");
  b.add_page("");
  b.add_catalog_entry("/OpenAction [" + std::to_string(first) + " 0 R /FitR 0 0 10 10]");
  Document doc = open_document(b.build());
  auto view = initial_view(doc);
  ASSERT_EQ(view.magnification.kind, Kind::Default);
  view.magnification.percent = 42;
  ASSERT_TRUE(quarn_organize::view::set_initial_view(doc, view).has_value());
  auto root = quarn_organize::view::catalog(doc);
  ASSERT_TRUE(root.has_value());
  const auto* open = root->second.get("OpenAction");
  ASSERT_NE(open, nullptr);
  const auto* dest = open->as_array();
  ASSERT_TRUE(dest != nullptr && dest->size() == 6u);
  EXPECT_EQ((*dest)[1].as_name(), std::optional<std::string_view>("FitR"));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
