/*
 * Pins the rule table, the placeholder filler, the translation of findings and the report lookups
 * to exact values. A rule's texts are reached through its enum value, and its id leads back to
 * that value. A finding keeps its template and arguments next to the finished text, and said()
 * builds the text anew through a translator. The names and messages spelled out here are compared
 * letter by letter, so rewording one fails a test.
 */
#include "quarn_a11y/rules.hpp"

#include <gtest/gtest.h>

namespace quarn_a11y {
namespace {

TEST(Rules, TableTextsAndIdentifiers) {
  ASSERT_EQ(all_rules().size(), 32u);
  for (std::size_t i = 0; i < all_rules().size(); ++i) {
    Rule r = all_rules()[i];
    // The enum value doubles as the index into the list, so a rule inserted in one place and not
    // the other fails here.
    EXPECT_EQ(static_cast<std::size_t>(r), i);
    EXPECT_EQ(rule_from_id(id(r)), r);
    EXPECT_FALSE(name(r).empty());
    EXPECT_FALSE(explanation(r).empty());
  }
  EXPECT_EQ(name(Rule::TaggedPdf), "Tagged PDF");
  EXPECT_EQ(name(Rule::Bookmarks), "Bookmarks");
  EXPECT_EQ(name(Rule::ColorContrast), "Color contrast");
  EXPECT_EQ(id(Rule::LblLBody), "lbl-lbody");
  EXPECT_EQ(category(Rule::TableSummary), RuleCategory::Tables);
  EXPECT_EQ(category(Rule::FieldDescriptions), RuleCategory::Forms);
  EXPECT_EQ(name(RuleCategory::PageContent), "Page Content");
  EXPECT_EQ(display_name(Status::Manual), "Needs manual check");
  EXPECT_EQ(debug_name(Status::Manual), "Manual");
  EXPECT_EQ(rule_from_id("Tagged-PDF"), std::nullopt);
  EXPECT_TRUE(explanation(Rule::PermissionFlag).find("(\"Enable text access") != std::string_view::npos);
  int fixes = 0;
  for (Rule r : all_rules()) fixes += fixable(r);
  EXPECT_EQ(fixes, 3);
  EXPECT_TRUE(fixable(Rule::TabOrder));
}

TEST(Rules, SayFillsPlaceholders) {
  struct Case {
    std::string tmpl;
    Args args;
    std::string want;
  };
  // Keys carry their braces, so "n" does not match {n}. With a duplicate key the first pair wins,
  // giving "11" and not "12", and a filled-in value isn't scanned again, so {n} replaced by {n}
  // ends.
  const Case cases[] = {
      {"{n} pages and no bookmarks", {{"{n}", "25"}}, "25 pages and no bookmarks"},
      {"{x} and {n}", {{"{n}", "3"}}, "{x} and 3"},
      {"a {n} b {unclosed", {{"{n}", "1"}}, "a 1 b {unclosed"},
      {"{n}{n}", {{"{n}", "1"}, {"{n}", "2"}}, "11"},
      {"{n}", {{"n", "1"}}, "{n}"},
      {"{n}", {{"{n}", "{n}"}}, "{n}"},
      {"", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(say(c.tmpl, c.args), c.want) << c.tmpl;
}

TEST(Rules, FindingsTranslate) {
  auto same = [](std::string_view s) { return std::string(s); };
  auto f = Finding::nested(2, "{ty} element on page {p}: {what}", "no alternate text",
                           {{"{ty}", "Figure"}, {"{p}", "3"}});
  EXPECT_EQ(f.text, "Figure element on page 3: no alternate text");
  EXPECT_EQ(f.template_, "{ty} element on page {p}: {what}");
  EXPECT_EQ(f.args.back().first, "{what}");
  EXPECT_EQ(f.said(same), f.text);

  // The translator gets the inner phrase and the outer template separately. The arguments are
  // filled into both: {ty} in the translated phrase becomes Figure, and {what} in "[{what}] {p}"
  // takes the result.
  auto upper = [](std::string_view s) {
    if (s == "no alternate text") return std::string("NO ALT {ty}");
    if (s == "{ty} element on page {p}: {what}") return std::string("[{what}] {p}");
    return std::string(s);
  };
  EXPECT_EQ(f.said(upper), "[NO ALT Figure] 3");

  auto plain = Finding::make(std::nullopt, "{n} pages and no bookmarks", {{"{n}", "21"}});
  EXPECT_EQ(plain.said(same), "21 pages and no bookmarks");
}

TEST(Rules, ReportAndOptions) {
  Report r;
  r.results.push_back({{Finding{}, Finding{}}, Status::Failed, Rule::Title});
  r.results.push_back({{}, Status::Failed, Rule::Bookmarks});
  r.results.push_back({{}, Status::Passed, Rule::TaggedPdf});
  EXPECT_EQ(r.count(Status::Failed), 2u);
  EXPECT_EQ(r.count(Status::Skipped), 0u);
  ASSERT_NE(r.result(Rule::Bookmarks), nullptr);
  EXPECT_EQ(r.result(Rule::Scripts), nullptr);

  // By default 31 of the 32 rules are selected; ColorContrast is the one left out.
  auto o = Options::defaults();
  EXPECT_EQ(o.rules.size(), 31u);
  EXPECT_FALSE(o.rules.contains(Rule::ColorContrast));
  EXPECT_FALSE(o.pages.has_value());
}

}  // namespace
}  // namespace quarn_a11y
