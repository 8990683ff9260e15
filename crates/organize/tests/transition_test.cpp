// Setting and removing page transitions and display times.

#include "quarn_organize/transition.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "quarn_cos/document.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_organize::OrganizeErrorKind;
using quarn_organize::transition::set_transition;
using quarn_organize::transition::Transition;
using quarn_organize::transition::TransitionSpec;
using quarn_testkit::compact_text;
using quarn_testkit::PdfBuilder;

// Every page gets the same `extra` text among its entries, so "/Dur 3" makes each page start with
// a display time of 3.
Document pages_document(int count, const std::string& extra = {}) {
  PdfBuilder b;
  for (int i = 0; i < count; ++i) b.add_page("", 612, 792, extra);
  return quarn_testkit::open_document(b);
}

// The page's entry as compact PDF text, or "-" when absent.
std::string entry(const Document& doc, std::size_t page, const char* key) {
  // The page list is read again on every call, so the result shows the document as it stands after
  // the edit under test. at() throws for an index past the last page, so a wrong page number fails
  // the test.
  const auto pages = quarn_model::pages(doc);
  auto object = doc.get(pages.at(page).id);
  const auto* value = object->dict_or_stream_dict()->get(key);
  return value ? compact_text(*value) : "-";
}

// Every field but the style keeps its default, so a test sets only the fields it is about.
Transition style(std::string name) {
  Transition t;
  t.style = std::move(name);
  return t;
}

// Each expected text is compared whole, so a key too many fails just as a missing one does, and
// the order of the keys counts too.
TEST(Transition, WritesOnlyTheKeysOfTheStyleThatDifferFromDefaults) {
  // A Fly without a direction is written with /Di/None, while the other styles here leave /Di out
  // when none is set.
  Transition fly_plain = style("Fly");
  Transition fly_full = style("Fly");
  fly_full.direction = 270;
  fly_full.fly_scale = 0.5f;
  fly_full.opaque = true;
  fly_full.inward = false;
  fly_full.duration = 2;
  Transition split_vo = style("Split");
  split_vo.horizontal = false;
  split_vo.inward = false;
  // 0 degrees is the default direction of a Wipe, so it writes no /Di, while 90 does.
  Transition wipe0 = style("Wipe");
  wipe0.direction = 0;
  Transition wipe90 = style("Wipe");
  wipe90.direction = 90;
  Transition glitter90 = style("Glitter");
  glitter90.direction = 90;
  // Dissolve drops the dimension, motion and opaque settings even though they differ from their
  // defaults. Its duration of 0 is still written as /D 0, because zero is a value and not the same
  // as unset.
  Transition dissolve_v = style("Dissolve");
  dissolve_v.horizontal = false;
  dissolve_v.inward = false;
  dissolve_v.opaque = true;
  dissolve_v.duration = 0;
  const struct {
    Transition t;
    std::string expected;
  } cases[] = {
      {fly_plain, "<</Type/Trans/S/Fly/Di/None>>"},
      {fly_full, "<</Type/Trans/S/Fly/D 2/M/O/Di 270/SS 0.5/B true>>"},
      {split_vo, "<</Type/Trans/S/Split/Dm/V/M/O>>"},
      {style("Split"), "<</Type/Trans/S/Split>>"},
      {wipe0, "<</Type/Trans/S/Wipe>>"},
      {wipe90, "<</Type/Trans/S/Wipe/Di 90>>"},
      {glitter90, "<</Type/Trans/S/Glitter/Di 90>>"},
      {dissolve_v, "<</Type/Trans/S/Dissolve/D 0>>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    Document doc = pages_document(2);
    ASSERT_TRUE(set_transition(doc, {1}, TransitionSpec{c.t, std::nullopt}));
    EXPECT_EQ(entry(doc, 1, "Trans"), c.expected);
    // Only index 1 was listed, so the first page must not gain an entry.
    EXPECT_EQ(entry(doc, 0, "Trans"), "-");
  }
}

// Each bad request is tried with an empty index list, which would otherwise succeed, and with
// index 7 on a document of one page, which would otherwise give NoSuchPage. Getting the request's
// own message both times shows that it is checked first.
TEST(Transition, RefusesABadRequestBeforeLookingAtPages) {
  // NaN compares false with everything and infinity is not below zero, so a plain "less than zero"
  // test would let both through.
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The transition is taken by value, so `change` edits a copy. The display time stays unset,
  // which leaves the transition as the only fault.
  auto with = [](Transition t, auto change) {
    change(t);
    return TransitionSpec{t, std::nullopt};
  };
  const std::string styles =
      "; one of Split, Blinds, Box, Wipe, Dissolve, Glitter, R, Fly, Push, Cover, Uncover, Fade";
  // Style names must match in case, so "wipe" is refused, and the name is escaped where the
  // message quotes it. A direction of 45 is refused for Box as well as Glitter, and a Fly scale of
  // 0 is refused even for Dissolve.
  const struct {
    TransitionSpec spec;
    std::string message;
  } cases[] = {
      {with(style("wipe"), [](auto&) {}), "unknown transition style \"wipe\"" + styles},
      {with(style(""), [](auto&) {}), "unknown transition style \"\"" + styles},
      {with(style("a\"b\\\n"), [](auto&) {}), "unknown transition style \"a\\\"b\\\\\\n\"" + styles},
      {with(style("Box"), [](auto& t) { t.duration = -0.5f; }),
       "the transition duration must be zero or more seconds"},
      {with(style("Box"), [&](auto& t) { t.duration = inf; }),
       "the transition duration must be zero or more seconds"},
      {with(style("Glitter"), [](auto& t) { t.direction = 45; }),
       "the direction must be one of [0, 90, 180, 270, 315] degrees"},
      {with(style("Box"), [](auto& t) { t.direction = 45; }),
       "the direction must be one of [0, 90, 180, 270, 315] degrees"},
      {with(style("Dissolve"), [](auto& t) { t.fly_scale = 0; }), "the Fly scale must be more than zero"},
      {with(style("Fly"), [&](auto& t) { t.fly_scale = nan; }), "the Fly scale must be more than zero"},
      {TransitionSpec{std::nullopt, nan}, "the display time must be zero or more seconds"},
      {TransitionSpec{std::nullopt, -1.0f}, "the display time must be zero or more seconds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    for (const std::vector<std::size_t>& indices :
         {std::vector<std::size_t>{}, std::vector<std::size_t>{0, 7}}) {
      Document doc = pages_document(1, "/Dur 3");
      auto result = set_transition(doc, indices, c.spec);
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind(), OrganizeErrorKind::Message);
      EXPECT_EQ(result.error().message(), c.message);
      // The page began with /Dur 3, so a refused call must leave it there.
      EXPECT_EQ(entry(doc, 0, "Dur"), "3");
    }
  }
}

// All pages start with both entries, so one that is absent afterwards was removed by the call.
TEST(Transition, EveryCallDefinesBothEntries) {
  Document doc = pages_document(3, "/Trans << /S /Box >> /Dur 5");
  // A display time alone takes the effect away; -0 counts as zero.
  ASSERT_TRUE(set_transition(doc, {0}, TransitionSpec{std::nullopt, -0.0f}));
  EXPECT_EQ(entry(doc, 0, "Trans"), "-");
  EXPECT_EQ(entry(doc, 0, "Dur"), "0");
  // An effect alone takes the display time away; an index listed twice is harmless.
  ASSERT_TRUE(set_transition(doc, {1, 1}, TransitionSpec{style("R"), std::nullopt}));
  // The old /Trans is replaced as a whole, and nothing of its Box style is left.
  EXPECT_EQ(entry(doc, 1, "Trans"), "<</Type/Trans/S/R>>");
  EXPECT_EQ(entry(doc, 1, "Dur"), "-");
  ASSERT_TRUE(set_transition(doc, {2}, TransitionSpec{style("Fade"), 2.5f}));
  EXPECT_EQ(entry(doc, 2, "Trans"), "<</Type/Trans/S/Fade>>");
  EXPECT_EQ(entry(doc, 2, "Dur"), "2.5");
  ASSERT_TRUE(set_transition(doc, {2}, TransitionSpec{}));
  EXPECT_EQ(entry(doc, 2, "Trans"), "-");
  EXPECT_EQ(entry(doc, 2, "Dur"), "-");
  // An empty list changes nothing.
  ASSERT_TRUE(set_transition(doc, {}, TransitionSpec{}));
  // An empty list does not stand for all pages: the empty request would otherwise have cleared
  // this entry.
  EXPECT_EQ(entry(doc, 1, "Trans"), "<</Type/Trans/S/R>>");
}

// Index 0 is valid and comes first in the list, yet its page keeps /Dur 3, so no page is edited
// until the whole list has passed. The message names the first bad index counted from one, so
// index 2 is page 3.
TEST(Transition, IndicesAreCheckedBeforeAnyPageChanges) {
  Document doc = pages_document(2, "/Dur 3");
  auto result = set_transition(doc, {0, 2, 5}, TransitionSpec{});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), OrganizeErrorKind::NoSuchPage);
  EXPECT_EQ(result.error().message(), "page 3 does not exist");
  EXPECT_EQ(entry(doc, 0, "Dur"), "3");

  // A page tree without pages gets a message of its own, but only when an index is asked for. With
  // an empty list the call still succeeds.
  Document empty = quarn_testkit::from_objects(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
  auto none = set_transition(empty, {0}, TransitionSpec{});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "the document's page tree lists no pages: the file is damaged");
  EXPECT_TRUE(set_transition(empty, {}, TransitionSpec{}));
}

TEST(Transition, ClonesAreIndependent) {
  TransitionSpec spec{style("Fly"), 1.5f};
  TransitionSpec copy = spec.clone();
  EXPECT_EQ(copy, spec);
  // The style is changed through the copy; if the two shared one transition, the original would
  // read "Box" as well.
  copy.transition->style = "Box";
  EXPECT_EQ(spec.transition->style, "Fly");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
