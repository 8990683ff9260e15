#include "quarn_xml/escape.hpp"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace

}  // namespace QUARN_TEST_FILE
