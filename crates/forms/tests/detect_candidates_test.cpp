#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_forms/detect.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms::detect;

std::vector<Candidate> run(const std::vector<Word>& words, const Shapes& shapes,
                           const std::vector<Rect>& occupied = {}, const std::vector<std::string>& taken = {}) {
  return detect(words, shapes, occupied, taken);
}

std::vector<std::string> names(const std::vector<Candidate>& found) {
  std::vector<std::string> out;
  for (const auto& c : found) out.push_back(c.name);
  return out;
}

TEST(Detect, UnderscoreRunNamedByTheWordBeforeIt) {
  const Word run_word{"_____", {100, 700, 200, 710}};
  auto found = run({{"Name:", {60, 700, 95, 710}}, run_word}, {});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], (Candidate{TextKind{}, "Name", {100, 700, 200, 714}}));

  // No word before it: the line just above names it.
  found = run({{"First", {100, 724, 125, 734}}, {"name", {128, 724, 150, 734}}, run_word}, {});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "First name");

  // "__" is too short to be a blank and is label text.
  EXPECT_TRUE(run({{"__", {100, 700, 200, 710}}}, {}).empty());
}

TEST(Detect, RowOfSmallBoxesIsOneComb) {
  Shapes shapes;
  for (int i = 0; i < 5; ++i) shapes.boxes.push_back({100.0 + 12 * i, 500, 112.0 + 12 * i, 514});
  auto found = run({}, shapes);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], (Candidate{CombKind{5}, "Text1", {100, 500, 160, 514}}));
}

TEST(Detect, CheckBoxNamedByTheWordsAfterIt) {
  const Shapes box{{{100, 500, 110, 510}}, {}};
  struct Case {
    double gap;
    std::string name;
  } cases[] = {{6, "I agree"}, {30, "Check Box1"}};
  for (const auto& c : cases) {
    const double x = 110 + c.gap;
    auto found = run({{"I", {x, 500, x + 3, 510}}, {"agree", {x + 6, 500, x + 30, 510}}}, box);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<CheckBoxKind>(found[0].kind));
    EXPECT_EQ(found[0].name, c.name) << c.gap;
  }
}

TEST(Detect, BoxesAndLinesBecomeTextFields) {
  Shapes shapes{{{100, 400, 300, 420}}, {{100, 300, 200, 300}, {300, 300, 339, 300}}};
  auto found = run({}, shapes);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].rect, (Rect{101, 401, 299, 419}));
  EXPECT_EQ(found[1].rect, (Rect{100, 301, 200, 317}));

  // A box with print inside is no place to write.
  EXPECT_TRUE(run({{"Total", {150, 405, 180, 415}}}, Shapes{{{100, 400, 300, 420}}, {}}).empty());
}

TEST(Detect, OverlapsDropLaterProposals) {
  // An underline under an underscore run, and one on an existing widget.
  Shapes shapes{{}, {{100, 699, 200, 699}, {100, 599, 200, 599}}};
  auto found = run({{"_____", {100, 700, 200, 710}}}, shapes, {{100, 600, 200, 616}});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].rect, (Rect{100, 700, 200, 714}));

  // Overlapping by exactly one point in one direction is no overlap.
  EXPECT_FALSE(overlaps({0, 0, 10, 10}, {9, 0, 20, 10}));
  EXPECT_TRUE(overlaps({0, 0, 10, 10}, {8.5, 8.5, 20, 20}));
}

TEST(Detect, NamesAreUniqueInReadingOrder) {
  // Centres 700 and 695 share a row, 680 is the next; within a row, left first.
  Shapes shapes{{{300, 695, 310, 705}, {100, 690, 110, 700}, {100, 675, 110, 685}, {200, 690, 210, 700}}, {}};
  auto found = run({}, shapes);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].rect.x0, 100);
  EXPECT_EQ(found[1].rect.x0, 200);
  EXPECT_EQ(found[2].rect.x0, 300);
  EXPECT_EQ(found[3].rect.y0, 675);
  EXPECT_EQ(names(found), (std::vector<std::string>{"Check Box1", "Check Box2", "Check Box3", "Check Box4"}));

  Shapes two{{{100, 500, 110, 510}, {100, 400, 110, 410}}, {}};
  EXPECT_EQ(names(run({}, two, {}, {"Check Box1"})), (std::vector<std::string>{"Check Box2", "Check Box3"}));

  std::vector<Word> dates{{"Date", {50, 700, 80, 710}}, {"_____", {100, 700, 200, 710}},
                          {"Date", {50, 600, 80, 610}}, {"_____", {100, 600, 200, 610}}};
  EXPECT_EQ(names(run(dates, {})), (std::vector<std::string>{"Date", "Date2"}));
}

// A name is also taken when it is the parent of a field, or would sit
// below one: either field would merge into the other.
TEST(Detect, DottedNamesTakeTheirParentsAndChildren) {
  std::vector<Word> words{{"Name", {50, 700, 80, 710}}, {"_____", {100, 700, 200, 710}}};
  EXPECT_EQ(names(run(words, {}, {}, {"Name.first"})), (std::vector<std::string>{"Name2"}));
  EXPECT_EQ(names(run(words, {}, {}, {"Names", "Nam"})), (std::vector<std::string>{"Name"}));
  Shapes box{{{100, 500, 110, 510}}, {}};
  EXPECT_EQ(names(run({}, box, {}, {"Check Box1.a", "Check Box2"})), (std::vector<std::string>{"Check Box3"}));
}

TEST(Clean, TidiesLabelText) {
  const std::pair<std::string, std::string> cases[] = {
      {"Name (first)*", "Name first"},
      {"Дата рождения", "Дата рождения"},
      {"  E-mail / fax:  ", "E-mail / fax"},
      {std::string(60, 'a'), std::string(40, 'a')},
      {std::string(39, 'a') + " b", std::string(39, 'a')},
      {"***", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(clean(in), want) << in;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
