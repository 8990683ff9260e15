/*
 * Checks the small helpers that the PDF writers share: number and colour formatting, box outlines,
 * button state names, JPEG header reading, a host test for addresses, ready-made PDF objects and
 * the removal of usage rights. Most tests run a table of inputs against the exact output text. The
 * object tests add to an empty Document and read the result back through its reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_xfa/pdf/common.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace common = quarn_xfa::pdf::common;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

TEST(XfaPdfCommon, NumbersAndColours) {
  const double inf = std::numeric_limits<double>::infinity();
  // Numbers get at most three decimals, with no trailing zeros, no exponent and no minus sign on a
  // zero, so -0.0004 gives "0". The value 0.0625 is exact in binary, and its tie goes to the even
  // digit, "0.062"; 0.0005 is stored slightly above the tie and goes up to "0.001". NaN and the
  // infinities become "0" because PDF has no way to write them.
  const std::vector<std::pair<double, std::string>> cases{
      {0, "0"},          {1, "1"},           {12.5, "12.5"},     {0.1, "0.1"},       {2.0 / 3, "0.667"},
      {-1.25, "-1.25"},  {0.0004, "0"},      {-0.0004, "0"},     {0.0005, "0.001"},  {-0.0006, "-0.001"},
      {3.14159, "3.142"}, {0.0625, "0.062"}, {std::nan(""), "0"}, {inf, "0"},        {-inf, "0"},
      {-0.0, "0"},       {0.00049, "0"},     {-0.0005, "-0.001"}, {1234567.0, "1234567"},
      {1e21, "1000000000000000000000"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(common::n(value), text) << value;
  EXPECT_EQ(common::rgb({0.2, 0.4, 0.6}), "0.2 0.4 0.6");
  EXPECT_EQ(common::rgb({1, 0, 0}), "1 0 0");
}

TEST(XfaPdfCommon, Outlines) {
  // Layout measures y downwards from the top and PDF upwards from the bottom. On a page 792 high
  // the top edge is 792 - 20 = 772 and the bottom edge 772 - 50 = 722.
  const common::Rect box{10, 20, 100, 50};
  common::Corners none;
  common::Corners round;
  round.radii = {10, 10, 10, 10};
  // The first entry is the top left corner. An inverted corner curves into the box, and its radius
  // still sets how far it reaches.
  common::Corners inverted;
  inverted.radii = {10, 0, 0, 0};
  inverted.inverted = {true, false, false, false};
  // Inverted corners of radius zero come out as plain square ones.
  common::Corners inverted_square;
  inverted_square.inverted = {true, true, true, true};
  struct Case {
    common::Corners corners;
    bool open_top, open_bottom;
    std::string path;
  };
  // Arcs are Bézier curves with control points at 0.5523 of the radius: for radius 10 the first is
  // at 762 + 5.523 = 767.523. A closed path ends in h. With one side open, the path starts and
  // ends at that side's corners without h; with both open it becomes two separate lines, and the
  // rounding is dropped.
  const std::vector<Case> cases{
      {none, false, false, "10 772 m 110 772 l 110 722 l 10 722 l h "},
      {round, false, false,
       "10 762 m 10 767.523 14.477 772 20 772 c 100 772 l 105.523 772 110 767.523 110 762 c 110 732 l "
       "110 726.477 105.523 722 100 722 c 20 722 l 14.477 722 10 726.477 10 732 c h "},
      {inverted, false, false, "10 762 m 15.523 762 20 766.477 20 772 c 110 772 l 110 722 l 10 722 l h "},
      {inverted_square, false, false, "10 772 m 110 772 l 110 722 l 10 722 l h "},
      {none, true, false, "110 772 m 110 722 l 10 722 l 10 772 l "},
      {none, false, true, "10 722 m 10 772 l 110 772 l 110 722 l "},
      {round, true, true, "10 772 m 10 722 l 110 772 m 110 722 l "},
  };
  for (const auto& c : cases) EXPECT_EQ(common::outline(box, c.corners, c.open_top, c.open_bottom, 792), c.path);
}

TEST(XfaPdfCommon, StateNames) {
  // Outer spaces are trimmed, then spaces, control characters and PDF delimiters each become an
  // underscore. "Off" is the name PDF keeps for an unchecked button, so it can't serve as the
  // checked state and becomes "Yes", as does an empty value. The comparison is case-sensitive, so
  // "off" stays.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"1", "1"},     {"On", "On"},   {" a b/c ", "a_b_c"}, {"(x)", "_x_"}, {"Off", "Yes"},
      {" Off ", "Yes"}, {"", "Yes"}, {"off", "off"},       {"Ja", "Ja"},   {"Süd", "Süd"},
      {"a\x01#", "a__"}};
  for (const auto& [value, name] : cases) EXPECT_EQ(common::state_name(value), name) << value;
}

// Puts the segments between the start and end markers; the four zero bytes after the end are not
// part of the image.
std::vector<std::uint8_t> jpeg(std::vector<std::vector<std::uint8_t>> segments) {
  std::vector<std::uint8_t> out{0xFF, 0xD8};
  for (const auto& s : segments) out.insert(out.end(), s.begin(), s.end());
  out.insert(out.end(), {0xFF, 0xD9, 0, 0, 0, 0});
  return out;
}

// The length 11 counts itself, the precision byte, both sizes, the component count and one
// three-byte component entry. Height comes before width in the bytes, the reverse of the
// parameters.
std::vector<std::uint8_t> frame(std::uint8_t marker, std::uint16_t width, std::uint16_t height, std::uint8_t n) {
  return {0xFF, marker, 0, 11, 8, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
          static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), n, 1, 0x11, 0};
}

TEST(XfaPdfCommon, JpegHeaders) {
  const std::vector<std::uint8_t> adobe{0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 2};
  const std::vector<std::uint8_t> dht{0xFF, 0xC4, 0, 4, 0, 0};
  using Info = common::JpegInfo;
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::optional<Info> info;
  };
  // The Adobe flag is set only if that segment comes before the frame header, because reading
  // stops at the header. The C4 segment has a marker close to the frame markers but is skipped by
  // its length. A width of zero, a cut-off header or a segment length such as 7FFF that runs past
  // the end gives no result.
  const std::vector<Case> cases{
      {{0xFF, 0xD8, 0xFF, 0xC0, 0}, std::nullopt},
      {jpeg({frame(0xC0, 640, 480, 3)}), Info{640, 480, 3, false}},
      {jpeg({frame(0xC2, 20, 10, 1)}), Info{20, 10, 1, false}},
      {jpeg({dht, frame(0xC0, 7, 5, 3)}), Info{7, 5, 3, false}},
      {jpeg({frame(0xC0, 0, 480, 3)}), std::nullopt},
      {jpeg({adobe, frame(0xC0, 8, 8, 4)}), Info{8, 8, 4, true}},
      {jpeg({frame(0xC0, 8, 8, 4), adobe}), Info{8, 8, 4, false}},
      {{0xFF, 0xD8, 0xFF, 0xE0, 0x7F, 0xFF, 0, 0}, std::nullopt},
      {{0x89, 'P', 'N', 'G', 0, 0, 0}, std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(common::jpeg_info(cases[i].bytes), cases[i].info) << i;
}

TEST(XfaPdfCommon, HostTest) {
  // The host part ends at a slash, backslash or hash. Everything up to the last @ is user data and
  // a colon starts the port, so "a@b@host:8/x" leaves "host" while "u:p@:9" leaves nothing.
  const std::vector<std::pair<std::string, bool>> cases{
      {"host/x", true}, {"[::1]/", true}, {"/path", false}, {":80", false},        {"", false},
      {"user@/x", false}, {"a@b@host:8/x", true}, {"host#top", true}, {"host\\x", true}, {"u:p@:9", false}};
  for (const auto& [text, host] : cases) EXPECT_EQ(quarn_xfa::pdf::has_host(text), host) << text;
}

TEST(XfaPdfCommon, ObjectsTheWritersAdd) {
  Object font = common::standard_font("Times-Bold");
  std::vector<std::string> keys;
  for (const auto& [key, value] : *font.as_dict()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "BaseFont", "Encoding"}));
  EXPECT_EQ(font.as_dict()->name("BaseFont"), "Times-Bold");
  EXPECT_EQ(common::all_faces().size(), 12u);
  EXPECT_EQ(common::all_faces().front(), (std::pair<std::string, std::string>{"Helv", "Helvetica"}));

  Object action = common::js_action("app.alert('é')");
  EXPECT_EQ(action.as_dict()->name("S"), "JavaScript");
  // The script's bytes are stored unchanged, the accented letter included.
  EXPECT_EQ(action.as_dict()->get("JS")->as_string()->bytes, "app.alert('é')");

  Document doc = Document::new_empty();
  auto ref = common::empty_form(doc, 20, 10.5);
  // Must stay alive while dict is in use, since that is a reference into it.
  auto held = doc.get(ref);
  ASSERT_TRUE(held && held->is_stream());
  const Dict& dict = held->as_stream()->dict;
  EXPECT_EQ(dict.name("Subtype"), "Form");
  const auto* bbox = dict.get("BBox")->as_array();
  ASSERT_EQ(bbox->size(), 4u);
  EXPECT_EQ((*bbox)[3].as_f64(), 10.5);
}

TEST(XfaPdfCommon, UsageRightsComeOut) {
  Document doc = Document::new_empty();
  // Only the keys matter to these cases, so each entry is an empty dictionary.
  auto perms_with = [](std::vector<std::string> keys) {
    Dict d;
    for (auto& k : keys) d.set(k, Object(Dict{}));
    return Object(std::move(d));
  };
  namespace strip = quarn_xfa::pdf::strip;
  {  // by reference, another entry stays
    auto ref = doc.add(perms_with({"UR3", "DocMDP"}));
    Dict catalog;
    catalog.set("Perms", Object(ref));
    EXPECT_TRUE(strip::drop_usage_rights(doc, catalog));
    EXPECT_TRUE(catalog.contains("Perms"));
    // The shared dictionary is changed inside the document, so it has to be fetched again to see
    // the effect.
    auto held = doc.get(ref);
    EXPECT_FALSE(held->as_dict()->contains("UR3"));
    EXPECT_TRUE(held->as_dict()->contains("DocMDP"));
  }
  {  // only usage rights: the entry goes
    Dict catalog;
    catalog.set("Perms", Object(doc.add(perms_with({"UR3"}))));
    EXPECT_TRUE(strip::drop_usage_rights(doc, catalog));
    EXPECT_FALSE(catalog.contains("Perms"));
    // A dictionary held directly in the catalog is changed in place.
    Dict direct;
    direct.set("Perms", perms_with({"UR", "DocMDP"}));
    EXPECT_TRUE(strip::drop_usage_rights(doc, direct));
    EXPECT_EQ(direct.get("Perms")->as_dict()->size(), 1u);
  }
  {  // nothing to drop: unchanged
    Dict none;
    EXPECT_FALSE(strip::drop_usage_rights(doc, none));
    Dict other;
    other.set("Perms", perms_with({"DocMDP"}));
    // A false result must also mean that the catalog was left as it was, which the copy lets the
    // test compare.
    const Dict before = other;
    EXPECT_FALSE(strip::drop_usage_rights(doc, other));
    EXPECT_EQ(other, before);
    Dict wrong;
    wrong.set("Perms", Object::name("UR3"));
    EXPECT_FALSE(strip::drop_usage_rights(doc, wrong));
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
