#include "quarn_annot/types.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quarn_annot::types;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

TEST(Types, NamesParseExactlyOrIgnoringCaseWhereStoredByUs) {
  EXPECT_EQ(parse_line_ending("None"), LineEnding::None);
  EXPECT_EQ(parse_line_ending("RClosedArrow"), LineEnding::RClosedArrow);
  for (const char* bad : {"none", "NONE", "", "Arrow"}) EXPECT_EQ(parse_line_ending(bad), std::nullopt) << bad;
  for (int i = 0; i <= static_cast<int>(LineEnding::Slash); ++i) {
    EXPECT_EQ(parse_line_ending(name(static_cast<LineEnding>(i))), static_cast<LineEnding>(i));
  }
  EXPECT_EQ(parse_border_shape("oVaL"), BorderShape::Oval);
  EXPECT_EQ(parse_border_shape("CIRCLE"), BorderShape::Circle);
  EXPECT_EQ(parse_border_shape("rect"), std::nullopt);
  EXPECT_EQ(note_icon_from_name("CrossHairs"), NoteIcon::CrossHairs);
  EXPECT_EQ(note_icon_from_name("crosshairs"), std::nullopt);
  EXPECT_EQ(name(NoteIcon::UpArrow), "UpArrow");
}

TEST(Types, BorderShapeOfATextBox) {
  auto with = [](std::optional<const char*> stored, bool callout) {
    Dict d;
    d.set("Subtype", Object::name("FreeText"));
    if (stored) d.set("TQBorderShape", Object::name(*stored));
    if (callout) d.set("CL", Object(quarn_cos::object::Array{Object(0), Object(0), Object(5), Object(5)}));
    return border_shape_of(d);
  };
  EXPECT_EQ(with("Oval", false), BorderShape::Oval);
  EXPECT_EQ(with("Circle", false), BorderShape::Circle);
  EXPECT_EQ(with("oval", false), BorderShape::Rectangle);
  EXPECT_EQ(with(std::nullopt, false), BorderShape::Rectangle);
  EXPECT_EQ(with("Circle", true), BorderShape::Rectangle);
}

}  // namespace
