/*
 * Drives the layouter's page handling step by step: choosing page areas, moving through content
 * areas, placing blocks, resolving references and splitting frames at a break. The tests read and
 * set the layouter's own state, such as pages, area, frames and values, in place of laying out a
 * template. next_area() has to come first where something is to be placed, since it opens the page
 * and sets the cursor.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_xfa/layout/layouter.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace layout = quarn_xfa::layout;
namespace items = quarn_xfa::layout::items;
namespace model = quarn_xfa::model;

// A max of nullopt leaves the number of uses open. The default content area is a 612 by 792 page
// less 36 points on each side.
model::PageArea area(std::optional<std::uint32_t> max, std::vector<model::Rect> contents = {{36, 36, 540, 720}}) {
  model::PageArea a;
  a.max = max;
  a.content_areas = std::move(contents);
  return a;
}

// The choice depends on how often each area has been used, so a page must really be opened after
// each choice, or the next one would see the old counts.
std::vector<std::size_t> areas_of_pages(layout::Layouter& run, int pages) {
  std::vector<std::size_t> out;
  for (int i = 0; i < pages; ++i) {
    const std::size_t chosen = run.choose_page_area();
    EXPECT_TRUE(run.new_page_of(chosen).has_value());
    out.push_back(chosen);
  }
  return out;
}

TEST(XfaLayoutPages, PageAreasByOccurrence) {
  model::Template form;
  layout::Layouter first_once(form, {area(1), area(std::nullopt)}, nullptr);
  EXPECT_EQ(areas_of_pages(first_once, 3), (std::vector<std::size_t>{0, 1, 1}));
  layout::Layouter both_once(form, {area(1), area(1)}, nullptr);
  // When each area has reached its maximum, the last one goes on being used, so layout does not
  // run out of pages.
  EXPECT_EQ(areas_of_pages(both_once, 4), (std::vector<std::size_t>{0, 1, 1, 1}));
  // The count goes on past the maximum: the second area is used three times though its max is 1.
  EXPECT_EQ(both_once.page_area_uses, (std::vector<std::uint32_t>{1, 3}));

  layout::Layouter none(form, {}, nullptr);
  auto refused = none.new_page_of(0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "the XFA template could not be read: the template has no page area");
}

TEST(XfaLayoutPages, ContentAreasFillInTurn) {
  model::Template form;
  layout::Layouter run(form, {area(std::nullopt, {{10, 20, 100, 200}, {200, 20, 100, 200}})}, nullptr);
  // The first call opens page one and enters its first content area.
  ASSERT_TRUE(run.next_area());
  EXPECT_EQ(run.pages.size(), 1u);
  EXPECT_EQ(std::pair(run.area.x, run.area.cursor), std::pair(10.0, 20.0));
  // The area's top and height: 20 + 200.
  EXPECT_EQ(run.area_bottom(), 220);
  ASSERT_TRUE(run.next_area());
  EXPECT_EQ(run.pages.size(), 1u);
  EXPECT_EQ(run.area.content_area, 1u);
  EXPECT_EQ(run.area.x, 200);
  // Both content areas are used up, so this call opens a second page and starts again at index 0.
  ASSERT_TRUE(run.next_area());
  EXPECT_EQ(run.pages.size(), 2u);
  EXPECT_EQ(run.area.content_area, 0u);

  // A page area without content areas offers the whole page for content.
  model::PageArea whole = area(std::nullopt, {});
  whole.width = 300;
  whole.height = 400;
  layout::Layouter bare(form, {whole}, nullptr);
  ASSERT_TRUE(bare.next_area());
  EXPECT_EQ(std::tuple(bare.area.x, bare.area.y, bare.area.width, bare.area.height),
            std::tuple(0.0, 0.0, 300.0, 400.0));
  EXPECT_EQ(std::pair(bare.pages[0].width, bare.pages[0].height), std::pair(300.0, 400.0));
}

TEST(XfaLayoutPages, PageLimit) {
  model::Template form;
  layout::Layouter run(form, {area(std::nullopt)}, nullptr);
  // Exactly 500 pages are allowed. The next request fails and leaves the page list as it was.
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(run.new_page_of(0)) << i;
  auto refused = run.new_page_of(0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "the form lays out to more than 500 pages");
  EXPECT_EQ(run.pages.size(), 500u);
}

TEST(XfaLayoutPages, BlocksAndUnderlines) {
  model::Template form;
  layout::Layouter run(form, {area(std::nullopt)}, nullptr);
  ASSERT_TRUE(run.next_area());
  quarn_xfa::text::Span blank;
  blank.text = "   ";
  blank.underline = true;
  blank.size = 10;
  blank.x = 5;
  blank.y = 50;
  quarn_xfa::text::Span word = blank;
  word.text = "word";
  word.underline = false;
  // A span of blanks that is underlined is turned into a line, so the list holds two items and not
  // three.
  ASSERT_TRUE(run.push_block({blank, word}));
  const auto& list = run.pages[0].items;
  ASSERT_EQ(list.size(), 2u);
  const auto& line = std::get<items::Line>(list[0].value);
  // The line lies a tenth of the text size below y, 50 + 1, and its thickness is 0.06 of the size.
  EXPECT_DOUBLE_EQ(line.y1, 51);
  EXPECT_DOUBLE_EQ(line.width, 0.6);
  EXPECT_GT(line.x2, line.x1);
  EXPECT_EQ(std::get<quarn_xfa::text::Span>(list[1].value).text, "word");
}

TEST(XfaLayoutPages, FloatingReferences) {
  model::Template form;
  form.page_roles = {{"num", model::PageRole::PageNumber}, {"count", model::PageRole::PageCount}};
  layout::Layouter run(form, {area(std::nullopt)}, nullptr);
  run.values["v"] = "\xC3\xA9\xC3\xA9";  // two two-byte characters
  // The page area has one content area, so each call opens a page and the current page becomes 3.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(run.next_area());
  EXPECT_EQ(run.embed("num", 100), "3");
  // The total is not known while pages are still being added, so a mark is put in for
  // fill_page_count to replace.
  EXPECT_EQ(run.embed("count", 100), layout::kPageCountMark);
  // The limit counts bytes, but a character is never cut in half: 3 bytes hold one whole two-byte
  // character, and the rest is dropped.
  EXPECT_EQ(run.embed("v", 3), "\xC3\xA9");
  // An id that is neither a page role nor a stored value gives empty text.
  EXPECT_EQ(run.embed("missing", 100), "");
}

TEST(XfaLayoutPages, FramesSplitAcrossPages) {
  model::Template form;
  layout::Layouter run(form, {area(std::nullopt, {{0, 0, 100, 100}})}, nullptr);
  ASSERT_TRUE(run.next_area());
  layout::Frame outer;
  outer.inset = {5, 0, 7, 0};
  outer.width = 100;
  // This equals the number of pages open now, which says that the frame began on the current page.
  outer.start_pages = 1;
  outer.segment_top = 0;
  run.frames.push_back(outer);
  // Something on the page for the frame, then the break.
  ASSERT_TRUE(run.push({items::Fill{0, 10, 10, 10, {}}}));
  run.area.cursor = 60;
  // The 90 is the reserve. It leaves 10 of the new area's 100 points, enough for the top inset of
  // 5.
  ASSERT_TRUE(run.break_frames(false, 90));
  const layout::Frame& f = run.frames[0];
  ASSERT_EQ(f.segments.size(), 1u);
  EXPECT_EQ(f.segments[0].page, 0u);
  // The piece runs from the segment top at 0 to the cursor at 60, and the bottom inset of 7 closes
  // it.
  EXPECT_DOUBLE_EQ(f.segments[0].height, 67);
  EXPECT_FALSE(f.broken);
  // Reopened on page 2: the top inset fits within what the reserve leaves.
  EXPECT_EQ(run.pages.size(), 2u);
  EXPECT_EQ(f.start_pages, 2u);
  // The cursor starts below the top inset, so content does not run over the frame's edge.
  EXPECT_DOUBLE_EQ(run.area.cursor, 5);

  // A frame that did not begin on this area is marked broken.
  run.frames[0].start_pages = 1;
  ASSERT_TRUE(run.break_frames(true, 0));
  EXPECT_TRUE(run.frames[0].broken);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
