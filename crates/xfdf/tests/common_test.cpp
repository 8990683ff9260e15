/*
 * Pins down the helpers that the form data readers and writers share: format lookup, error texts,
 * escaping, number and colour parsing, PDF object access and the XML limits. Most tests are tables
 * of input and expected result, with values on both sides of a limit. Form XML passes through
 * three separate guards here: a depth check on the raw text, a node cap in the parser, and a
 * nesting limit while fields are collected from the parsed tree.
 */
#include "quarn_xfdf/common.hpp"

#include <gtest/gtest.h>

#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_xfdf/format.hpp"
#include "quarn_xfdf/xml.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_xfdf;
using quarn_cos::object::Object;

// Letter case is ignored, but the rest must match exactly: a trailing space or a second suffix
// gives no format. Three extensions, txt, tab and tsv, lead to the same Text value.
TEST(Format, FromExtension) {
  const struct {
    const char* ext;
    std::optional<Format::Value> want;
  } cases[] = {
      {"xfdf", Format::Xfdf}, {"XFDF", Format::Xfdf}, {"fdf", Format::Fdf}, {"Xml", Format::Xml},
      {"csv", Format::Csv},   {"txt", Format::Text},  {"TAB", Format::Text}, {"Tsv", Format::Text},
      {"Xdp", Format::Xdp},   {"pdf", std::nullopt},  {"", std::nullopt},    {"xfdf.bak", std::nullopt},
      {"xfdf ", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = Format::from_extension(c.ext);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.ext;
    if (got) { EXPECT_EQ(static_cast<Format::Value>(*got), *c.want) << c.ext; }
  }
}

TEST(DataError, Messages) {
  EXPECT_EQ(DataError::not_form_data().message(), "this file isn't XFDF, FDF, XML or text form data");
  EXPECT_EQ(DataError::unreadable("no /Root").message(), "the file can't be read: no /Root");
  EXPECT_EQ(DataError::no_match().message(), "nothing in the file matches this document");
  EXPECT_EQ(DataError::too_large("64 MiB data").message(),
            "FDF export exceeds the 64 MiB data limit; no data was exported");
  // An error from the PDF layer keeps its own wording, without the prefix that unreadable() adds.
  const auto cos = quarn_cos::CosError::missing(7);
  EXPECT_EQ(DataError::cos(cos).message(), cos.message());
  EXPECT_EQ(fmt::format("{}", DataError::no_match()), DataError::no_match().message());
}

TEST(Common, Escape) {
  EXPECT_EQ(common::esc("a<b & \"c\" 'd'>"), "a&lt;b &amp; &quot;c&quot; 'd'&gt;");
  // Tab, line feed and carriage return become character references because an XML parser turns the
  // literal characters into spaces when it normalises an attribute value.
  EXPECT_EQ(common::esc("t\tn\nr\r"), "t&#9;n&#10;r&#13;");
  // The explicit length 5 is needed, since a string built from the bare literal would end at the
  // NUL. Both control characters are then dropped, as XML 1.0 cannot hold them.
  EXPECT_EQ(common::esc(std::string("x\0y\x01z", 5)), "xyz");
  EXPECT_EQ(common::esc("\xEF\xBF\xBE|\xEF\xBF\xBF|\xEF\xBF\xBD"), "||\xEF\xBF\xBD") << "U+FFFD stays";
  EXPECT_EQ(common::esc("Grüße"), "Grüße");
  // DEL and the C1 controls are characters XML keeps: copied unchanged.
  EXPECT_EQ(common::esc("a\x7F\xC2\x80\xC2\x9F" "b"), "a\x7F\xC2\x80\xC2\x9F" "b");
}

// Numbers are rounded to four decimals, then lose trailing zeros and never use an exponent. For
// example 0.123456 gives 0.1235, while -0.00001 rounds to zero and must also lose its minus sign.
TEST(Common, NumberText) {
  const std::pair<double, const char*> cases[] = {
      {12.5, "12.5"}, {100, "100"},        {0.123456, "0.1235"}, {2.00004, "2"},         {-0.00001, "0"},
      {0.00004, "0"}, {-3.14159, "-3.1416"}, {1e6, "1000000"},   {1e20, "100000000000000000000"},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(common::n(value), want) << value;
}

// A piece that is no number is skipped, but a number too large for a double empties the whole
// list: "1,x,2" keeps 1 and 2, while "1,1e999" keeps nothing.
TEST(Common, NumberList) {
  const std::pair<const char*, std::vector<double>> cases[] = {
      {"1,2;3 4", {1, 2, 3, 4}}, {"1,,2", {1, 2}},   {"1,x,2", {1, 2}}, {"1,1e999", {}}, {"-1e999,2", {}},
      {",; ,", {}},              {"\t3\n", {3}},     {"+1.5e1,-2", {15, -2}},
      // Words are no numbers, "inf" and "nan" among them.
      {"1,inf,2", {1, 2}}, {"nan", {}}, {"-inf 3", {3}}, {"-.5,.25", {-0.5, 0.25}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(common::csv(text), want) << text;
}

TEST(Common, HexColour) {
  // Each pair of digits is divided by 255, so 80 becomes 128 / 255. Leading # signs and outer
  // spaces are ignored, but exactly six hex digits must remain; "+12345" has six characters and
  // still fails on its sign.
  const auto orange = common::parse_hex("#FF8000");
  ASSERT_TRUE(orange);
  EXPECT_DOUBLE_EQ((*orange)[0], 1.0);
  EXPECT_DOUBLE_EQ((*orange)[1], 128.0 / 255.0);
  EXPECT_EQ(common::parse_hex("##ff8000"), orange);
  EXPECT_EQ(common::parse_hex(" #00ff00 "), (std::array<double, 3>{0, 1, 0}));
  for (const char* bad : {"#FFF", "+12345", "#GG0000", "", "#FF80001"}) EXPECT_FALSE(common::parse_hex(bad)) << bad;
}

TEST(Common, ObjectHelpers) {
  quarn_testkit::FormBuilder form;
  const auto shared = form.pdf.add("7");
  const auto nm = form.pdf.add("<< /NM /A#20b >>");
  auto doc = form.open();
  quarn_cos::object::Array four;
  four.push_back(Object(1));
  four.push_back(Object(2.5));
  // The third element is a reference to the object holding 7, so both helpers have to resolve
  // references before they test for a number.
  four.push_back(Object(quarn_cos::object::ObjRef{shared, 0}));
  four.push_back(Object(4));
  EXPECT_EQ(common::rect_strict(doc, nullptr), std::nullopt);
  const Object four_obj(four);
  EXPECT_EQ(common::rect_strict(doc, &four_obj), (std::array<double, 4>{1, 2.5, 7, 4}));
  quarn_cos::object::Array three_items(four.begin(), four.begin() + 3);
  const Object three(three_items);
  EXPECT_FALSE(common::rect_strict(doc, &three));
  quarn_cos::object::Array with_name = four;
  with_name[1] = Object::name("x");
  const Object named(with_name);
  // The two helpers treat a wrong element differently: rect_strict rejects the whole array, while
  // nums_of leaves the name out and returns the other three numbers.
  EXPECT_FALSE(common::rect_strict(doc, &named));
  EXPECT_EQ(common::nums_of(doc, &named), (std::vector<double>{1, 7, 4}));
  EXPECT_TRUE(common::nums_of(doc, nullptr).empty());

  // The name is stored as /A#20b, and #20 is the PDF escape for a space. Both names and strings
  // count as text; the number 3 further down does not.
  EXPECT_EQ(common::text_of(doc, *doc.get(nm, 0)->as_dict()), std::optional<std::string>("A b"));
  quarn_cos::object::Dict d;
  d.set("NM", Object(quarn_cos::object::PdfString::text("Ünï")));
  EXPECT_EQ(common::text_of(doc, d), std::optional<std::string>("Ünï"));
  d.set("NM", Object(3));
  EXPECT_EQ(common::text_of(doc, d), std::nullopt);
}

std::string nested(std::size_t depth, std::string_view inner = {}) {
  std::string out;
  for (std::size_t i = 0; i < depth; ++i) out += "<a>";
  out += inner;
  for (std::size_t i = 0; i < depth; ++i) out += "</a>";
  return out;
}

TEST(Common, DepthCheck) {
  EXPECT_TRUE(common::check_form_xml_depth(nested(1024)));
  const auto deep = common::check_form_xml_depth(nested(1025));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message(),
            "the file can't be read: the file nests XML elements 1025 deep, past the 1024 the reader accepts");
  // The 1024 open elements are within the limit, so it is the empty one inside them that makes
  // level 1025.
  EXPECT_FALSE(common::check_form_xml_depth(nested(1024, "<b/>"))) << "an empty element counts as a level";
  EXPECT_TRUE(common::check_form_xml_depth(nested(1023, "<b/>")));
  EXPECT_TRUE(common::check_form_xml_depth("<!--" + nested(5000) + "-->"));
  EXPECT_TRUE(common::check_form_xml_depth("<![CDATA[" + nested(5000) + "]]>"));
  // Quoted ">" and "/>" do not end the tag; the tags still nest.
  std::string quoted;
  // If a quoted "/>" ended the tag, each element would look empty and the depth would never grow,
  // so 1025 real levels would pass.
  for (int i = 0; i < 1025; ++i) quoted += "<a x=\"/>\" y='>'>";
  EXPECT_FALSE(common::check_form_xml_depth(quoted));
  // Only depth is judged here, so text that stops inside a tag passes; rejecting malformed XML is
  // left to the parser.
  EXPECT_TRUE(common::check_form_xml_depth("<a><b"));
}

TEST(Common, WalkFields) {
  const std::string text =
      "<xfdf><fields><field name='a'><value>1</value><field name='b'><value>x<i>no</i>y</value>"
      "<value>z</value></field></field><field name='g'><field name='c'/></field>"
      "<field><value>skipped</value></field><field name='r'><value-richtext>r</value-richtext></field>"
      "</fields></xfdf>";
  auto root = xml::parse(text, common::kMaxXmlNodes);
  ASSERT_TRUE(root) << root.error();
  std::vector<ValuePair> pairs;
  // Names are built by joining each level to the prefix with a period, and a parent's pair comes
  // before those of its children. Only text directly inside a value counts, so "x", the i element
  // and "y" give "xy". The empty field c yields a pair without values, but g, which merely holds
  // c, yields none, and neither does the field with only rich text.
  ASSERT_TRUE(common::walk_xfdf(*(*root)->first_child("fields"), "", pairs, 0));
  const std::vector<ValuePair> want{{"a", {"1"}}, {"a.b", {"xy", "z"}}, {"g.c", {}}};
  EXPECT_EQ(pairs, want);

  // 65 nested fields are one more than the 64 allowed.
  std::string deep = "<fields>";
  for (int i = 0; i < 65; ++i) deep += "<field name='f'>";
  for (int i = 0; i < 65; ++i) deep += "</field>";
  deep += "</fields>";
  auto deep_root = xml::parse(deep, common::kMaxXmlNodes);
  ASSERT_TRUE(deep_root);
  pairs.clear();
  const auto failed = common::walk_xfdf(**deep_root, "", pairs, 0);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "the file can't be read: XFDF fields nest more than 64 deep");
}

TEST(Xml, RefusesDoctypeAndCapsNodes) {
  EXPECT_FALSE(xml::parse("<!DOCTYPE x [<!ENTITY e 'v'>]><x>&e;</x>", 100));
  // Every element counts, the root included: x with three children makes four nodes against a cap
  // of 3, and with two children it just fits.
  EXPECT_FALSE(xml::parse("<x><y/><y/><y/></x>", 3));
  EXPECT_TRUE(xml::parse("<x><y/><y/></x>", 3));
  EXPECT_FALSE(xml::parse("a,b,c\n1,2,3\n", 100));
  auto ns = xml::parse("<r xmlns='urn:x' xmlns:p='urn:p' p:k='&amp;v'/>", 10);
  ASSERT_TRUE(ns);
  EXPECT_EQ((*ns)->name, "r");
  EXPECT_EQ((*ns)->ns, "urn:x");
  // The attribute is written p:k but is looked up by its local name, and its entity is already
  // decoded.
  ASSERT_NE((*ns)->attribute("k"), nullptr);
  EXPECT_EQ(*(*ns)->attribute("k"), "&v");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
