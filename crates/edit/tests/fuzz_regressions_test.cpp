// Inputs the fuzz targets for page marks, placement and added items found
// mishandled, kept as small cases.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marks_fixture.hpp"
#include "quarn_edit/apply.hpp"
#include "quarn_edit/backdrop.hpp"
#include "quarn_edit/place.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_marks_test;
namespace backdrop = quarn_edit::backdrop;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;

// The page's own content as the given streams, in order.
Document page_of(const std::vector<std::string>& streams) {
  auto doc = pages_with({streams.front()});
  Array contents{list(doc, 0).front()};
  for (std::size_t i = 1; i < streams.size(); ++i) {
    const auto& s = streams[i];
    contents.push_back(Object(
        doc.add(Object(quarn_cos::object::Stream::from_raw(Dict{}, quarn_cos::Buffer(s.begin(), s.end()))))));
  }
  const ObjRef page = page_ref(doc, 0);
  EXPECT_TRUE(
      doc.update_dict(page.num, page.generation, [&](Dict& d) { d.set("Contents", Object(contents)); }));
  return doc;
}

// A fill that carries stray operands, its own or ones an earlier stream
// left behind, is not a backdrop that can be switched off: its record could
// never restore it, so removing the background would lose the page's fill.
TEST(FuzzRegressions, FillWithStrayOperandsIsNoBackdrop) {
  const std::pair<std::vector<std::string>, std::uint8_t> cases[] = {
      {{"1 g 0 0 612 792 re f"}, backdrop::kWhiteFill},
      {{"1 g 0 0 612 792 re", "f"}, backdrop::kWhiteFill},
      {{"1 g 0 0 612 792 re 0 0 f"}, backdrop::kNone},
      {{"1 g 0 0 612 792 re 0 0", "f"}, backdrop::kNone},
  };
  for (const auto& [streams, code] : cases) {
    SCOPED_TRACE(streams.back());
    auto doc = page_of(streams);
    EXPECT_EQ(backdrop::page_backdrops(doc, {0}), std::vector<std::uint8_t>{code});

    // A background added and removed again leaves the page's own content.
    const auto before = list(doc, 0);
    ASSERT_TRUE(quarn_edit::apply::add_background(doc, std::vector<std::size_t>{0}, {}, false));
    ASSERT_EQ(quarn_edit::apply::remove_marks(doc, std::vector<std::size_t>{0},
                                              quarn_edit::marks::MarkKind::Background),
              std::size_t{1});
    EXPECT_EQ(list(doc, 0), before);
    EXPECT_EQ(backdrop::backdrops_left_off(doc), std::vector<std::size_t>{});
  }
}

}  // namespace

// Content that ends inside a string or an inline image would take in a unit
// placed after it, so the unit would never show: placing on top is refused
// and the page keeps its content.
TEST(FuzzRegressions, ContentThatSwallowsWhatFollowsTakesNothingOnTop) {
  const std::vector<std::string> cases[] = {
      {"0 g (abc"},
      {"q Q", "BI /W 1 /H 1 /CS /G /BPC 8 ID \x80"},
      {"BT /F1 12 Tf 72 700 Td (open", " string) Tj ET"},
  };
  for (const auto& streams : cases) {
    auto doc = page_of(streams);
    const auto before = list(doc, 0);
    auto placed = quarn_edit::place::place_tagged(doc, page_ref(doc, 0), "Added", "0 0 1 1 re f\n", false);
    // The third case closes its string in the second stream and ends
    // cleanly: it takes units on top as before.
    if (streams.front() == "BT /F1 12 Tf 72 700 Td (open") {
      ASSERT_TRUE(placed) << placed.error().message();
      continue;
    }
    ASSERT_FALSE(placed) << streams.front();
    EXPECT_EQ(placed.error().message(),
              "the page's content ends inside a string or an inline image, so nothing added on top of it would show");
    EXPECT_EQ(list(doc, 0), before);
    auto checked = quarn_edit::place::check_on_top(doc, page_ref(doc, 0));
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message(), placed.error().message());
    // A watermark over such a page is refused before anything is written.
    quarn_edit::marks::Watermark mark;
    mark.text = "DRAFT";
    auto watermarked = quarn_edit::apply::add_watermark(doc, std::vector<std::size_t>{0}, mark, false);
    ASSERT_FALSE(watermarked);
    EXPECT_EQ(watermarked.error().message(), placed.error().message());
    EXPECT_EQ(list(doc, 0), before);
  }
  // Underneath, the unit comes first and nothing follows it.
  auto doc = page_of({"0 g (abc"});
  EXPECT_TRUE(quarn_edit::place::place_tagged(doc, page_ref(doc, 0), "Background", "0 0 1 1 re f\n", true));
}

}  // namespace QUARN_TEST_FILE
