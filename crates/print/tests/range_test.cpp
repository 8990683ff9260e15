/*
 * Checks how a typed page selection becomes zero-based page indices, how its failures are worded,
 * and how a selection is written back as text. The large table passes each row through run, which
 * folds the result of select_pages into either a page list or an error sentence, so one loop can
 * judge both outcomes. Later tests take the layers separately: error values, translated messages,
 * placeholder filling, item splitting, number reading and the budget. Typed text and messages
 * count pages from 1, while the lists compared here count from 0.
 */
#include "quarn_print/range.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace QUARN_TEST_FILE {

namespace {

using quarn_print::PrintError;
using quarn_print::range::Subset;
using Pages = std::vector<std::uint64_t>;

struct Case {
  // Absent, empty and blank texts are separate inputs with the same meaning: the whole document,
  // in order.
  std::optional<std::string> text;
  std::uint64_t count;
  std::vector<std::string> labels;
  Subset subset = Subset::All;
  bool reverse = false;
  Pages want;         // zero-based; empty when an error is expected
  std::string error;  // the display text
};

// Returns an empty string on success and fills got; on failure got is left alone and the message
// comes back.
std::string run(const Case& c, Pages& got) {
  std::optional<std::string_view> text;
  // Assigned only when the row has a text, so that an absent one reaches select_pages as nullopt
  // and not as an empty string. The view points into the row, which outlives the call.
  if (c.text) text = *c.text;
  auto r = quarn_print::range::select_pages(c.count, text, c.labels, c.subset, c.reverse);
  if (!r) return r.error().message();
  got = *r;
  return {};
}

// The label "1" belongs to the fourth page here, which shows the order of lookup: "1" selects
// index 3 through its label, not index 0 through its number.
const std::vector<std::string> kRoman = {"i", "ii", "iii", "1", "2"};
// These labels contain the dash that also joins ranges. "A-3" is one label and gives index 2,
// while "A-2-A-4" has to split at its second dash and gives 1, 2, 3. "3-1" matches no label on
// either side, so it is read as numbers and counts down.
const std::vector<std::string> kDashed = {"A-1", "A-2", "A-3", "A-4", "A-5", "A-6", "A-7", "A-8", "A-9"};

// Subset rows filter by the number counted from 1: "2, 7-10" names 2, 7, 8, 9, 10, of which Even
// keeps 2, 8, 10, so the indices are 1, 7, 9. Two huge numbers fail differently:
// 18446744073709551615 still fits 64 bits and is out of range, while a longer one cannot be read
// and is no page at all.
TEST(SelectPages, RangesAndErrors) {
  const Case cases[] = {
      // Whole document.
      {std::nullopt, 3, {}, Subset::All, false, {0, 1, 2}, ""},
      {"", 3, {}, Subset::All, false, {0, 1, 2}, ""},
      {" \t ", 3, {}, Subset::All, false, {0, 1, 2}, ""},
      {"-", 3, {}, Subset::All, false, {0, 1, 2}, ""},
      // Open and downward ranges, repeats, separators.
      {"3-", 5, {}, Subset::All, false, {2, 3, 4}, ""},
      {"-3", 5, {}, Subset::All, false, {0, 1, 2}, ""},
      {"5-2", 5, {}, Subset::All, false, {4, 3, 2, 1}, ""},
      {"2,2", 5, {}, Subset::All, false, {1, 1}, ""},
      {"1;3", 5, {}, Subset::All, false, {0, 2}, ""},
      {" 1 , , 3 - 4 ;", 5, {}, Subset::All, false, {0, 2, 3}, ""},
      {"+4", 5, {}, Subset::All, false, {3}, ""},
      {"-4", 5, {}, Subset::All, false, {0, 1, 2, 3}, ""},
      {"1-3, 6, 9-", 10, {}, Subset::All, false, {0, 1, 2, 5, 8, 9}, ""},
      // Subsets go by page number, then the whole list may be reversed.
      {"2, 7-10", 10, {}, Subset::Even, false, {1, 7, 9}, ""},
      {"2, 7-10", 10, {}, Subset::Odd, false, {6, 8}, ""},
      {"1-4", 4, {}, Subset::Odd, true, {2, 0}, ""},
      {"2", 4, {}, Subset::Odd, false, {}, "there are no pages to print"},
      // Labels come before numbers; dashed labels split where a side matches.
      {"ii-1", 5, kRoman, Subset::All, false, {1, 2, 3}, ""},
      {"1", 5, kRoman, Subset::All, false, {3}, ""},
      {"iii-", 5, kRoman, Subset::All, false, {2, 3, 4}, ""},
      {"A-2-A-4", 9, kDashed, Subset::All, false, {1, 2, 3}, ""},
      {"A-3", 9, kDashed, Subset::All, false, {2}, ""},
      {"-A-3", 9, kDashed, Subset::All, false, {0, 1, 2}, ""},
      {"A-8-", 9, kDashed, Subset::All, false, {7, 8}, ""},
      {"3-1", 9, kDashed, Subset::All, false, {2, 1, 0}, ""},
      {"A-2-B", 9, kDashed, Subset::All, false, {}, "\"A\" is not a page number or label"},
      // Errors.
      {"0", 5, {}, Subset::All, false, {}, "page 0 is out of range (1\u20135)"},
      {"6", 5, {}, Subset::All, false, {}, "page 6 is out of range (1\u20135)"},
      {"2-9", 5, {}, Subset::All, false, {}, "page 9 is out of range (1\u20135)"},
      {"abc", 5, {}, Subset::All, false, {}, "\"abc\" is not a page number or label"},
      {"1, x\"y\\", 5, {}, Subset::All, false, {}, "\"x\\\"y\\\\\" is not a page number or label"},
      {"+", 5, {}, Subset::All, false, {}, "\"+\" is not a page number or label"},
      {"++1", 5, {}, Subset::All, false, {}, "\"++1\" is not a page number or label"},
      {"1 2", 5, {}, Subset::All, false, {}, "\"1 2\" is not a page number or label"},
      {"1--2", 5, {}, Subset::All, false, {}, "\"-2\" is not a page number or label"},
      {"99999999999999999999", 5, {}, Subset::All, false, {},
       "\"99999999999999999999\" is not a page number or label"},
      {"18446744073709551615", 5, {}, Subset::All, false, {}, "page 18446744073709551615 is out of range (1\u20135)"},
      {"a\tb", 5, {}, Subset::All, false, {}, "\"a\\tb\" is not a page number or label"},
      // A document without pages.
      {std::nullopt, 0, {}, Subset::All, false, {}, "there are no pages to print"},
      {"1", 0, {}, Subset::All, false, {}, "page 1 is out of range (1\u20130)"},
      {"-", 0, {}, Subset::All, false, {}, "there are no pages to print"},
      {"1-", 0, {}, Subset::All, false, {}, "page 1 is out of range (1\u20130)"},
  };
  for (const auto& c : cases) {
    // Fresh for each row, so pages from an earlier row cannot satisfy a later one.
    Pages got;
    const std::string error = run(c, got);
    // Tells the row without a text from the row with an empty one in failure output.
    const std::string shown = c.text.value_or("<absent>");
    EXPECT_EQ(error, c.error) << shown;
    // Rows that expect an error are judged by the message alone, since run leaves the list empty
    // for them.
    if (c.error.empty()) {
      EXPECT_EQ(got, c.want) << shown;
    }
  }
}

TEST(SelectPages, ErrorsCarryTheirValues) {
  auto out = quarn_print::range::select_pages(3, "7", {}, Subset::All, false);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), PrintError::Kind::OutOfRange);
  // The value is the page as typed, counted from 1, not an index.
  EXPECT_EQ(out.error().n(), 7u);
  EXPECT_EQ(out.error().count(), 3u);

  auto bad = quarn_print::range::page_of("  v ", 3, {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), PrintError::Kind::NotAPage);
  // The error keeps the trimmed text without quotes; quoting and escaping belong to the displayed
  // sentence.
  EXPECT_EQ(bad.error().page_text(), "v");
}

// The translator must receive the English sentence with its placeholders still in it, because that
// is the key it looks up. Filling first would produce "page 9 is out of range", which no
// translation matches.
TEST(PrintError, SaidTranslatesThenFills) {
  auto tr = [](std::string_view english) {
    if (english == "page {n} is out of range (1\u2013{count})") return std::string("Seite {n} von {count}?");
    if (english == "{page} is not a page number or label") return std::string("{page}: keine Seite");
    if (english == "there are no pages to print") return std::string("keine Seiten");
    return std::string(english);
  };
  EXPECT_EQ(PrintError::out_of_range(9, 4).said(tr), "Seite 9 von 4?");
  // The value put in for {page} is already quoted and escaped, so translations carry no quotes of
  // their own.
  EXPECT_EQ(PrintError::not_a_page("a\"b").said(tr), "\"a\\\"b\": keine Seite");
  EXPECT_EQ(PrintError::no_pages().said(tr), "keine Seiten");
}

// A placeholder without a value stays visible, an unclosed brace is plain text, and doubled braces
// come out as they went in.
TEST(PrintError, SayFillsOnlyKnownWholeTokens) {
  using quarn_print::say;
  EXPECT_EQ(say("{n} of {m}", {{"{n}", "3"}}), "3 of {m}");
  EXPECT_EQ(say("a {b", {{"{b}", "x"}}), "a {b");
  EXPECT_EQ(say("{{n}}", {{"{n}", "3"}}), "{{n}}");
  EXPECT_EQ(say("{n}{n}-{count}", {{"{n}", "1"}, {"{count}", "2"}}), "11-2");
  EXPECT_EQ(say("", {}), "");
}

}  // namespace

namespace {

// The shared reader the page-list parsers build on: each item as split,
// trimmed and cut at its first dash, then the numbers and the budget.
TEST(RangeItems, SplitTrimAndDash) {
  using quarn_print::range::Items;
  using quarn_print::range::ItemSyntax;
  struct Want {
    std::string text;
    // Needed to tell "3" from "3-": both have "3" as first side and an empty last side.
    bool dashed;
    // The sides are not trimmed again: "2 - 4" gives "2 " and " 4", blanks included.
    std::string first, last;
  };
  struct Case {
    std::string text;
    std::string separators;
    std::vector<Want> want;
  };
  // Empty items are reported, not dropped: "1,,2" gives three items and an empty text gives one.
  // Only the first dash cuts, so "1-2-3" leaves "2-3" as its last side.
  const Case cases[] = {
      {"1", ",;", {{"1", false, "1", ""}}},
      {"", ",;", {{"", false, "", ""}}},
      {" 2 - 4 ;7", ",;", {{"2 - 4", true, "2 ", " 4"}, {"7", false, "7", ""}}},
      {"1,,2", ",;", {{"1", false, "1", ""}, {"", false, "", ""}, {"2", false, "2", ""}}},
      {"1,", ",;", {{"1", false, "1", ""}, {"", false, "", ""}}},
      {"1;2", ",", {{"1;2", false, "1;2", ""}}},  // only the separators given cut
      {"1-2-3", ",;", {{"1-2-3", true, "1", "2-3"}}},
      {"-3", ",;", {{"-3", true, "", "3"}}},
      {"3-", ",;", {{"3-", true, "3", ""}}},
      {"\t1 \n, 2", ",;", {{"1", false, "1", ""}, {"2", false, "2", ""}}},
  };
  for (const Case& c : cases) {
    Items items(c.text, ItemSyntax{.separators = c.separators});
    std::vector<Want> got;
    while (const auto item = items.next())
      got.push_back({std::string(item->text), item->dashed, std::string(item->first), std::string(item->last)});
    // Must stop the test on a mismatch, because the loop below indexes the wanted list by the size
    // of the other.
    ASSERT_EQ(got.size(), c.want.size()) << c.text;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.want[i].text) << c.text << " #" << i;
      EXPECT_EQ(got[i].dashed, c.want[i].dashed) << c.text << " #" << i;
      EXPECT_EQ(got[i].first, c.want[i].first) << c.text << " #" << i;
      EXPECT_EQ(got[i].last, c.want[i].last) << c.text << " #" << i;
    }
    EXPECT_FALSE(items.next()) << c.text;  // the end stays the end
  }

  // A caller's own trimming is used for items; sides stay as they stood.
  Items custom("[1-2]", {.separators = ",", .trim = [](std::string_view s) { return s.substr(1, s.size() - 2); }});
  const auto item = custom.next();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->text, "1-2");
  // The dash is looked for in the trimmed text; otherwise this side would be "[1".
  EXPECT_EQ(item->first, "1");
  EXPECT_EQ(item->last, "2");
}

// The text a selection is shown as, from ordered sets and from lists.
TEST(RangeText, RunsOfPages) {
  using quarn_print::range::range_text;
  EXPECT_EQ(range_text(std::set<std::size_t>{0, 1, 2, 4}), "1-3, 5");
  EXPECT_EQ(range_text(std::set<std::size_t>{}), "");
  EXPECT_EQ(range_text(std::set<std::size_t>{7}), "8");
  EXPECT_EQ(range_text(std::vector<std::size_t>{0, 1, 3, 4, 9}, "\u2013"), "1\u20132, 4\u20135, 10");
  // A list is taken as it stands: a repeat or a step back starts a run.
  EXPECT_EQ(range_text(std::vector<std::size_t>{2, 2, 3, 0}), "3, 3-4, 1");
  // An index beyond 32 bits, 1099511627776, must be shown in full as one more than itself.
  const std::uint64_t big = std::uint64_t{1} << 40;
  EXPECT_EQ(range_text(Pages{big, big + 1}), "1099511627777-1099511627778");
}

TEST(RangeItems, NumbersAndBudget) {
  using quarn_print::range::read_number;
  struct Case {
    std::string text;
    // Whether a single leading plus is accepted: "+3" reads as 3 with it and as nothing without
    // it.
    bool plus;
    std::optional<std::uint64_t> want;
  };
  const Case cases[] = {
      {"7", false, 7},
      {"007", false, 7},
      {"0", false, 0},  // the caller judges 0 and numbers past the count
      {"+3", true, 3},
      {"+3", false, std::nullopt},
      {"++3", true, std::nullopt},
      {"+", true, std::nullopt},
      {"-3", true, std::nullopt},
      {"", false, std::nullopt},
      {" 3", false, std::nullopt},  // already trimmed: blanks are not digits
      {"3a", false, std::nullopt},
      {"18446744073709551615", false, 18446744073709551615u},
      {"18446744073709551616", false, std::nullopt},  // past 64 bits
  };
  for (const Case& c : cases) EXPECT_EQ(read_number(c.text, c.plus), c.want) << c.text << " plus=" << c.plus;

  // Of 10, taking 4 leaves 6. The refused 7 leaves those 6 untouched, so taking 6 still works and
  // empties the budget; after that 1 is refused, but 0 is granted.
  quarn_print::range::Budget budget(10);
  EXPECT_TRUE(budget.take(4));
  EXPECT_FALSE(budget.take(7));  // refused whole: nothing is taken
  EXPECT_TRUE(budget.take(6));
  EXPECT_FALSE(budget.take(1));
  EXPECT_TRUE(budget.take(0));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
