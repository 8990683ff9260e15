/*
 * Checks how field XML becomes model values: a snippet is parsed by the helpers in fixtures.hpp,
 * handed to parse_value, parse_field or parse_events, and the resulting struct or variant is
 * compared with literals. The early tests take a value element alone, the later ones a field with
 * its widget, item lists, scripts and caption. Bad input is expected to give an empty or default
 * result, in several cases with a warning, and not a failure. Warnings gather in a list owned by
 * the test, so a test that reuses one clears it before the next exact comparison.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "quarn_platform/base64.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace xfa_test;
using quarn_xfa::parse::parse_value;
using quarn_xfa::parse::Warnings;

// Wraps `inner` in a value element and parses it. Warnings go to a local sink unless the caller
// passes a list, so tests that don't care about them need not declare one. The element tree is
// gone on return; only the parsed value outlives the call.
model::Value value_of(const std::string& inner, Warnings* warnings = nullptr) {
  Warnings sink;
  auto e = element("<value>" + inner + "</value>");
  return parse_value(e.get(), warnings ? *warnings : sink);
}

TEST(ParseValue, TextKindsAndShapes) {
  struct Case {
    std::string inner;
    std::string text;  // for Text values
  };
  // Numbers and dates keep their written form: "12.50" keeps its last zero and "1e3" is not
  // expanded. In the stray case the unknown element is skipped too, and the comment splits the
  // text into " a " and "b ", which are joined without trimming.
  const Case texts[] = {
      {"<text>hello</text>", "hello"},
      {"<decimal>12.50</decimal>", "12.50"},
      {"<integer>7</integer>", "7"},
      {"<float>1e3</float>", "1e3"},
      {"<date>2024-02-29</date>", "2024-02-29"},
      {"<time>10:00</time>", "10:00"},
      {"<dateTime>2024-01-01T10:00</dateTime>", "2024-01-01T10:00"},
      {"<boolean>1</boolean>", "1"},
      {"stray<other>x</other><text> a <!--c-->b </text>", " a b "},  // text directly in value is passed over
      {"<exData contentType=\"text/plain\">plain</exData>", "plain"},
  };
  for (const auto& c : texts) {
    const auto v = value_of(c.inner);
    // Has to be an ASSERT, as the std::get below throws when the variant holds another kind.
    ASSERT_TRUE(std::holds_alternative<model::value::Text>(v)) << c.inner;
    EXPECT_EQ(std::get<model::value::Text>(v).text, c.text) << c.inner;
  }
  // A value with no child of a known kind is Empty, and so is a null element, which callers may
  // pass when a field has no value.
  EXPECT_TRUE(std::holds_alternative<model::value::Empty>(value_of("<other/>")));
  Warnings w;
  EXPECT_TRUE(std::holds_alternative<model::value::Empty>(parse_value(nullptr, w)));

  // After C++ escaping the slope is a single backslash, the falling diagonal, so `rises` is false.
  // A thickness of "2pt" reads as 2 because lengths are held in points.
  const auto line = value_of("<line slope=\"\\\"><edge thickness=\"2pt\"/></line>");
  EXPECT_FALSE(std::get<model::value::Line>(line).rises);
  EXPECT_EQ(std::get<model::value::Line>(line).edge.thickness, 2);
  // A line without an edge child gets the default edge and is not dropped.
  EXPECT_EQ(std::get<model::value::Line>(value_of("<line/>")).edge, model::Edge{});
  // One edge stands for the other sides as well, so index 2 has thickness 3 although a single edge
  // was given; the bare "3" is read without a unit. A fill without a colour is white. `border`
  // refers into `rect`, which is why the value is kept in a named variable.
  const auto rect = value_of("<rectangle><edge thickness=\"3\"/><fill/></rectangle>");
  const auto& border = *std::get<model::value::Rectangle>(rect).border;
  EXPECT_EQ(border.edges[2].thickness, 3);
  EXPECT_EQ(border.fill, (model::Color{1, 1, 1}));
}

TEST(ParseValue, RichExData) {
  // A body child makes it rich whatever the type; "html" without a body
  // reads exData itself.
  for (const std::string inner : {"<exData contentType=\"text/plain\"><body><p>A</p></body></exData>",
                                  "<exData contentType=\"text/html\"><p>A</p></exData>"}) {
    const auto v = value_of(inner);
    ASSERT_TRUE(std::holds_alternative<model::value::Rich>(v)) << inner;
    // plain() drops the markup, so both shapes reduce to the same "A".
    EXPECT_EQ(std::get<model::value::Rich>(v).rich.plain(), "A");
  }
}

TEST(ParseValue, Images) {
  // Seven bytes make twelve base64 characters, the last two of them "=" padding, which the
  // unpadded case further down relies on.
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 1, 2, 3};
  const std::string b64 = quarn_platform::base64::encode(png);
  // The breaks fall after characters 3 and 7, inside the groups of four, and the XML comment also
  // splits the text node. Decoding therefore works only if the pieces are joined and the white
  // space removed first.
  const std::string spread = b64.substr(0, 3) + "\n  \t" + b64.substr(3, 4) + " <!--x-->\r\n" + b64.substr(7);
  Warnings w;
  const auto v = value_of("<image contentType=\"image/png\">" + spread + "</image>", &w);
  ASSERT_TRUE(std::holds_alternative<model::value::Image>(v));
  EXPECT_EQ(std::get<model::value::Image>(v).data, png);
  EXPECT_EQ(std::get<model::value::Image>(v).content_type, "image/png");
  EXPECT_TRUE(w.empty());

  // With "none" the characters themselves are the bytes, but white space is still removed: "ab cd"
  // gives four bytes, not five.
  const auto raw = value_of("<image transferEncoding=\"none\">ab cd</image>");
  EXPECT_EQ(std::get<model::value::Image>(raw).data, (std::vector<std::uint8_t>{'a', 'b', 'c', 'd'}));

  std::string unpadded = b64;
  while (unpadded.ends_with('=')) unpadded.pop_back();
  w.clear();
  // Missing padding counts as broken data. The picture is dropped whole and reported once, not
  // decoded as far as it goes.
  EXPECT_TRUE(std::holds_alternative<model::value::Empty>(value_of("<image>" + unpadded + "</image>", &w)));
  EXPECT_EQ(w, (Warnings{"an image's base64 data could not be decoded; it is left out"}));

  // Exactly 32 MiB after decoding passes; one byte more does not.
  for (std::size_t size : {std::size_t{33554432}, std::size_t{33554433}}) {
    // The text has no white space and "raw" takes one byte per character, so the text length is
    // the decoded size. 33554432 is 32 × 1024 × 1024, which makes the limit inclusive.
    const std::string text(size, 'x');
    w.clear();
    const auto big = value_of("<image transferEncoding=\"raw\">" + text + "</image>", &w);
    if (size == 33554432) {
      EXPECT_EQ(std::get<model::value::Image>(big).data.size(), size);
      EXPECT_TRUE(w.empty());
    } else {
      EXPECT_TRUE(std::holds_alternative<model::value::Empty>(big));
      EXPECT_EQ(w, (Warnings{"an image is larger than 32 MB; it is left out"}));
    }
  }
}

TEST(ParseField, WidgetKindAndAttributes) {
  // Neither picture nor extras names a widget, so the kind falls back to TextEdit and there is no
  // border to read. The picture clause is trimmed.
  const auto only_picture = field_of("<field><ui><picture> num{9} </picture><extras/></ui></field>");
  EXPECT_EQ(only_picture.ui, model::UiKind::TextEdit);
  EXPECT_FALSE(only_picture.ui_border.has_value());
  EXPECT_EQ(only_picture.edit_picture, "num{9}");

  // An unknown widget element becomes Other, yet its border, margin, multiLine and vScrollPolicy
  // are still read.
  const auto other = field_of(
      "<field><ui><fancy multiLine=\"true\" vScrollPolicy=\"off\" open=\"always\"><border><edge/></border>"
      "<margin topInset=\"2pt\"/></fancy></ui></field>");
  EXPECT_EQ(other.ui, model::UiKind::Other);
  EXPECT_TRUE(other.ui_border.has_value());
  EXPECT_EQ(other.ui_margin.top, 2);
  EXPECT_TRUE(other.multi_line);
  EXPECT_TRUE(other.no_scroll);
  EXPECT_FALSE(other.list_open);  // only a choice list reads open

  // vScrollPolicy="off" does not stop scrolling on a field that isn't multi-line, and the leading
  // space keeps the hScrollPolicy from matching.
  const auto single_line = field_of("<field><ui><textEdit vScrollPolicy=\"off\" hScrollPolicy=\" off\"/></ui></field>");
  EXPECT_FALSE(single_line.no_scroll);  // keywords are not trimmed
}

TEST(ParseField, MaxCharsNumericAccessAndPictures) {
  struct Case {
    std::string value;
    std::optional<std::uint64_t> max;
  };
  // A plus sign and outer spaces are accepted. Zero, a negative number, a lone sign and a number
  // too large for 64 bits all mean no limit. The value "-3" on text does not end the search: the
  // maxLength of the exData beside it still supplies 9.
  const Case cases[] = {
      {"<text maxChars=\"+12\"/>", 12},
      {"<text maxChars=\" 5 \"/>", 5},
      {"<text maxChars=\"0\"/>", std::nullopt},
      {"<text maxChars=\"-3\"/><exData maxLength=\"9\"/>", 9},
      {"<text maxChars=\"-3\"/>", std::nullopt},
      {"<text maxChars=\"+\"/>", std::nullopt},
      {"<text maxChars=\"99999999999999999999\"/>", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(field_of("<field><value>" + c.value + "</value></field>").max_chars, c.max) << c.value;
  }
  // The float value makes the field numeric even though its widget is a textEdit, while the value
  // itself stays the text "1.5". The bind picture fills data_picture; a blank format picture
  // counts as absent, not as an empty picture.
  const auto f = field_of(R"(<field access="readOnly"><ui><textEdit/></ui><value><float>1.5</float></value>
      <bind><picture>num{z9}</picture></bind><format><picture> </picture></format>
      <assist><toolTip>tip</toolTip></assist></field>)");
  EXPECT_TRUE(f.numeric);
  EXPECT_EQ(std::get<model::value::Text>(f.value).text, "1.5");
  EXPECT_EQ(f.access, model::Access::ReadOnly);
  EXPECT_EQ(f.data_picture, "num{z9}");
  EXPECT_FALSE(f.display_picture.has_value());
  EXPECT_EQ(f.tool_tip, "tip");
  // Access keywords are matched untrimmed, so " readOnly" is unknown and the field stays Open.
  EXPECT_EQ(field_of("<field access=\" readOnly\"/>").access, model::Access::Open);
}

TEST(ParseField, ItemLists) {
  struct Case {
    std::string items;
    std::vector<std::string> shown, saved;
  };
  // A lone list is the shown one even if marked save="1". With two lists, the save or hidden one
  // gives the saved values, whichever comes first, and a shorter one is filled up from the shown
  // items by position: "1" against A, B, C gives 1, B, C. An empty save list gives no saved
  // values.
  const Case cases[] = {
      {"<items save=\"1\"><text>a</text></items>", {"a"}, {}},
      {"<items><text>A</text><text>B</text><text>C</text></items><items save=\"1\"><text>1</text></items>",
       {"A", "B", "C"},
       {"1", "B", "C"}},
      {"<items presence=\"hidden\"><text>1</text><text>2</text></items><items><text>x</text><text>y</text></items>",
       {"x", "y"},
       {"1", "2"}},
      {"<items><text>a</text></items><items save=\"1\"/>", {"a"}, {}},
      // Hidden counts as a save list even where save says otherwise.
      {"<items save=\"0\" presence=\"hidden\"><text>1</text></items><items><text>x</text><text>y</text></items>",
       {"x", "y"},
       {"1", "y"}},
  };
  for (const auto& c : cases) {
    const auto f = field_of("<field>" + c.items + "</field>");
    EXPECT_EQ(f.items, c.shown) << c.items;
    EXPECT_EQ(f.save_items, c.saved) << c.items;
  }
  // One item over the limit of 1000. Both lists of the named field overflow, but the field warns
  // once.
  std::string many;
  for (int i = 0; i < 1001; ++i) many += "<text>" + std::to_string(i) + "</text>";
  Warnings w;
  const auto named = field_of("<field name=\"pick\"><items>" + many + "</items><items save=\"1\">" + many + "</items></field>", &w);
  EXPECT_EQ(named.items.size(), 1000u);
  EXPECT_EQ(named.save_items.size(), 1000u);
  EXPECT_EQ(w, (Warnings{"the choice list pick has more than 1000 items; the rest are left out"}));
  w.clear();
  field_of("<field><items>" + many + "</items></field>", &w);
  // Without a name the warning falls back to "a choice list".
  EXPECT_EQ(w, (Warnings{"a choice list has more than 1000 items; the rest are left out"}));
  // A full warning list takes no more.
  w.assign(100, "earlier");
  field_of("<field><items>" + many + "</items></field>", &w);
  EXPECT_EQ(w.size(), 100u);
}

TEST(ParseField, EventsScriptsAndValidation) {
  // An event without an activity is a click, and one without a script leaves no entry. The last
  // member of a Script is true when no contentType is given and false for JavaScript, whose type
  // is matched without regard to case. Scripts are trimmed.
  const auto f = field_of(R"(<field>
      <event><script> $.rawValue = 1 </script></event>
      <event activity="exit"/>
      <event activity="enter"><script contentType="application/X-JAVASCRIPT">x()</script></event>
      <calculate><script>a + b</script></calculate>
      <validate><script>$ > 0</script><message><text>first</text><text name="scriptTest"> must be positive </text></message></validate>
    </field>)");
  EXPECT_EQ(f.events, (std::vector<model::Script>{{"click", "$.rawValue = 1", true}, {"enter", "x()", false}}));
  EXPECT_EQ(f.calculate, (model::Script{"calculate", "a + b", true}));
  EXPECT_EQ(f.validate, (model::Script{"validate", "$ > 0", true}));
  // The text named "scriptTest" wins over an earlier unnamed one; with no such name the text that
  // is there is used, as the next check shows.
  EXPECT_EQ(f.validate_message, "must be positive");
  EXPECT_EQ(field_of("<field><validate><message><text>only</text></message></validate></field>").validate_message,
            "only");

  std::string seventy;
  for (int i = 0; i < 70; ++i) seventy += "<event activity=\"e\"><script>s</script></event>";
  auto e = element("<subform>" + seventy + "</subform>");
  // parse_events takes the events of the element it is given, here a subform, and stops at 64 of
  // the 70.
  EXPECT_EQ(quarn_xfa::parse::parse_events(*e).size(), 64u);
  // An event without a script still counts towards the 64.
  auto gaps = element("<subform><event/>" + seventy + "</subform>");
  EXPECT_EQ(quarn_xfa::parse::parse_events(*gaps).size(), 63u);
}

TEST(ParseField, Caption) {
  Warnings w;
  // Neither "!!" nor "%%" is base64, so both pictures are dropped with a warning. The sizes are in
  // points: 1in is 72. Presence is trimmed before matching, unlike placement, where " top" below
  // falls back to Left.
  const auto f = field_of(R"(<field><caption reserve="1in" placement="top" presence=" hidden ">
      <value><image>!!</image></value><font size="8pt"/><para hAlign="right"/></caption>
      <value><image>%%</image></value></field>)",
                          &w);
  ASSERT_TRUE(f.caption.has_value());
  EXPECT_EQ(f.caption->reserve, 72);
  EXPECT_EQ(f.caption->placement, model::CaptionPlacement::Top);
  EXPECT_EQ(f.caption->presence, model::Presence::Hidden);
  EXPECT_EQ(f.caption->font.size, 8);
  EXPECT_EQ(f.caption->para.h_align, model::HAlign::Right);
  EXPECT_EQ(w.size(), 2u);  // the caption's value, then the field's
  // A reserve of 0 is stored as no reserve.
  EXPECT_FALSE(field_of("<field><caption reserve=\"0\" placement=\" top\"/></field>").caption->reserve.has_value());
  EXPECT_EQ(field_of("<field><caption placement=\" top\"/></field>").caption->placement, model::CaptionPlacement::Left);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
