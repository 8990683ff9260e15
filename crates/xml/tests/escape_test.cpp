#include "quarn_xml/escape.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace QUARN_TEST_FILE {

namespace {

using quarn_xml::Quoting;

TEST(XmlEscape, MarkupControlsAndBadBytes) {
  struct Case {
    std::string in;
    Quoting quoting;
    std::string want;
    bool left_out;
  };
  const Case cases[] = {
      {"a<b&c\"d'e>", Quoting::Text, "a&lt;b&amp;c&quot;d'e&gt;", false},
      {"x > y, Имя €", Quoting::Text, "x &gt; y, Имя €", false},
      {"t\tn\nr\r", Quoting::Text, "t\tn\nr&#13;", false},
      {"t\tn\nr\r", Quoting::Attribute, "t&#9;n&#10;r&#13;", false},
      // C0 controls, DEL, C1 controls and the two non-characters go.
      {"a\x07"
       "b\x7F"
       "c\xC2\x85"
       "d\xEF\xBF\xBE"
       "e\xEF\xBF\xBF",
       Quoting::Text, "abcde", true},
      // Bytes that are no UTF-8 go too, the text around them stays.
      {"bad \xFF byte", Quoting::Attribute, "bad  byte", true},
      {"\xE2\x82", Quoting::Text, "", true},
      {"", Quoting::Text, "", false},
  };
  for (const Case& c : cases) {
    const auto got = quarn_xml::escape(c.in, c.quoting);
    EXPECT_EQ(got.text, c.want) << c.in;
    EXPECT_EQ(got.left_out, c.left_out) << c.in;
  }
}

TEST(XmlEscape, PredefinedEntitiesAloneAreDecoded) {
  const std::pair<std::string, std::string> cases[] = {
      {"&lt;&gt;&quot;&apos;&amp;", "<>\"'&"},
      {"A&amp;B&#38;C", "A&B&#38;C"},  // numeric references stay
      {"&amp;lt;", "&lt;"},            // "&amp;" is decoded last, once
      {"&nbsp; &AMP; &lt", "&nbsp; &AMP; &lt"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(quarn_xml::unescaped(in), want) << in;
}

// The styles the writers outside XML proper ask for: what each keeps,
// drops or replaces, and that "left_out" tells a loss from a choice.
TEST(XmlEscape, Styles) {
  using quarn_xml::BadBytes;
  using quarn_xml::Controls;
  using quarn_xml::Style;
  const Style office{.bare_return = true, .controls = Controls::KeepC1, .bad_bytes = BadBytes::Replaced};
  const Style cells{.bare_return = true, .controls = Controls::Spaces, .bad_bytes = BadBytes::Replaced};
  const Style legal{.quoting = quarn_xml::Quoting::Attribute, .controls = Controls::Legal};
  const Style html{
      .apostrophe = true, .bare_return = true, .controls = Controls::KeepC1, .bad_bytes = BadBytes::Replaced};
  const Style markup_only{
      .apostrophe = true, .bare_return = true, .controls = Controls::All, .bad_bytes = BadBytes::Kept};
  struct Case {
    std::string in;
    Style style;
    std::string want;
    bool left_out;
  };
  const Case cases[] = {
      {"it's\t\n\r", office, "it's\t\n\r", false},
      {"it's\t\n\r", html, "it&#39;s\t\n\r", false},
      // DEL and the non-characters go, C1 controls stay (XML 1.0 takes them).
      {"a\x01\x7F\xC2\x85\xEF\xBF\xBFz", office, "a\xC2\x85z", true},
      // Legal: only what XML 1.0 refuses goes; DEL and C1 stay, tab is an entity.
      {"a\x01\t\x7F\xC2\x85\xEF\xBF\xBE\xEF\xBF\xBFz", legal, "a&#9;\x7F\xC2\x85z", true},
      {"\x7F\xC2\x9F", legal, "\x7F\xC2\x9F", false},
      {"bad \xC3 byte\xE2\x82", office, "bad \uFFFD byte\uFFFD", true},
      // Cells: a tab is a space by choice; what XML refuses becomes one too.
      {"a\tb", cells, "a b", false},
      {"a\x01\xEF\xBF\xBE\x7F\xC2\x85\n\rb", cells, "a  \x7F\xC2\x85\n\rb", true},
      {"\"<&>'", cells, "&quot;&lt;&amp;&gt;'", false},
      // Markup only: the five characters change, every other byte stays.
      {std::string("a\x01\0\x7F\xEF\xBF\xBF\xC3\t\r\n&amp;'", 17), markup_only,
       std::string("a\x01\0\x7F\xEF\xBF\xBF\xC3\t\r\n&amp;amp;&#39;", 25), false},
      // An attribute keeps its line breaks as entities unless the return is bare.
      {"a\tb\r", Style{.quoting = quarn_xml::Quoting::Attribute, .bare_return = true}, "a&#9;b\r", false},
  };
  for (const Case& c : cases) {
    const auto got = quarn_xml::escape(c.in, c.style);
    EXPECT_EQ(got.text, c.want) << c.in;
    EXPECT_EQ(got.left_out, c.left_out) << c.in;
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
