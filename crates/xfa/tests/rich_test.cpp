#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace xfa_test;

model::RichText rich(const std::string& body) {
  auto e = element("<body xmlns=\"http://www.w3.org/1999/xhtml\">" + body + "</body>");
  return quarn_xfa::parse::parse_rich(*e);
}

// Each paragraph's plain text.
std::vector<std::string> paragraphs(const model::RichText& r) {
  std::vector<std::string> out;
  for (const auto& p : r.paragraphs) {
    std::string s;
    for (const auto& run : p.runs) s += run.text;
    out.push_back(s);
  }
  return out;
}

TEST(ParseRich, Paragraphs) {
  struct Case {
    std::string body;
    std::vector<std::string> paragraphs;
  };
  const Case cases[] = {
      {"<p>A</p>\n<p>B</p>", {"A", "B"}},
      {"<p>A<br/>B</p>", {"A", "B"}},
      {"<p>A</p><br/><p>B</p>", {"A", "", "B"}},
      {"<p>A</p><p>B</p><br/><br/>", {"A", "B"}},
      {"<p>A<div>B</div>C</p>", {"ABC"}},
      {"  \n ", {}},
      {"<br/><br/>", {}},
      {"plain <unknown>words</unknown>", {"plain words"}},
      {"<p>  x  y </p>", {"  x  y "}},  // white space is not collapsed
  };
  for (const auto& c : cases) EXPECT_EQ(paragraphs(rich(c.body)), c.paragraphs) << c.body;

  const auto aligned = rich("<p style=\"text-align:middle; text-align: right\">A<br/>B</p>");
  ASSERT_EQ(aligned.paragraphs.size(), 2u);
  EXPECT_EQ(aligned.paragraphs[0].align->kind, model::HAlign::Right);
  EXPECT_FALSE(aligned.paragraphs[1].align.has_value());
  EXPECT_EQ(aligned.plain(), "A\nB");
}

TEST(ParseRich, Styles) {
  const auto r = rich(R"(<p><b style="font-weight:normal">b</b><span style="font-weight:700">s7</span><span style="font-weight:599">s5</span><span style="font-size:12pt; font-style:oblique">big<span style="font-size:huge">none</span></span><u>u</u><span style="text-decoration:Underline">no</span><i style="xfa-font-horizontal-scale:80%">i</i><font style="color:red" size="40">f</font></p>)");
  ASSERT_EQ(r.paragraphs.size(), 1u);
  const auto& runs = r.paragraphs[0].runs;
  ASSERT_EQ(runs.size(), 9u);
  EXPECT_EQ(runs[0].bold, true);
  EXPECT_EQ(runs[1].bold, true);
  EXPECT_EQ(runs[2].bold, false);
  EXPECT_EQ(runs[3].size, 12);
  EXPECT_EQ(runs[3].italic, true);
  EXPECT_FALSE(runs[4].size.has_value());  // a size that does not read unsets it
  EXPECT_EQ(runs[4].italic, true);
  EXPECT_EQ(runs[5].underline, true);
  EXPECT_EQ(runs[6].underline, false);
  EXPECT_EQ(runs[7].italic, true);
  EXPECT_EQ(runs[7].horizontal_scale, 0.8);
  EXPECT_FALSE(runs[8].size.has_value());
  EXPECT_FALSE(runs[8].bold.has_value());
}

TEST(ParseRich, LinksAndEmbeddedValues) {
  const auto r = rich(R"(<p><a href=" http://x.test/ ">one<b>two</b></a><span xmlns:xfa="urn:x" xfa:embed="##total" embedType="som">after</span></p>)");
  const auto& runs = r.paragraphs.at(0).runs;
  ASSERT_EQ(runs.size(), 4u);
  ASSERT_TRUE(runs[0].link);
  EXPECT_EQ(*runs[0].link, "http://x.test/");
  EXPECT_EQ(runs[0].link, runs[1].link);  // one shared target
  EXPECT_EQ(runs[2].embed, "total");
  EXPECT_EQ(runs[2].text, "");
  EXPECT_EQ(runs[3].text, "after");
  EXPECT_FALSE(runs[3].embed.has_value());
  // An embedded value alone is content.
  EXPECT_EQ(rich("<p><span embed=\"v\"/></p>").paragraphs.size(), 1u);
}

TEST(ParseRich, DepthLimit) {
  const auto nest = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<span>";
    s += "deep";
    for (int i = 0; i < n; ++i) s += "</span>";
    return s;
  };
  // Below the root: 64 nested elements are read, 65 are not.
  EXPECT_EQ(rich(nest(64)).plain(), "deep");
  EXPECT_EQ(rich(nest(65)).plain(), "");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
