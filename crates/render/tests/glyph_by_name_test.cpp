#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../fonts/tests/font_builder.hpp"
#include "mupdf/adapter.hpp"

namespace QUARN_TEST_FILE {

using quarn_render::mupdf::testing::glyphs_by_name;

// A simple font's encoding finds each glyph by name as the font program
// answers: the first glyph of the name, none for a name the program lacks.
TEST(FontGlyphByName, FindsTheProgramsFirstGlyphOfEachName) {
  fonts_test::FontSpec spec;
  spec.glyph_count = 6;
  spec.advances = {500, 600, 700, 600, 250, 700};
  spec.cmap = {{'A', 1}, {'B', 2}, {' ', 4}};
  spec.glyph_names = {".notdef", "A", "B", "A", "space", "B"};
  const auto program = fonts_test::build_font(spec);
  const std::vector<std::string> names = {"A", "B", "space", ".notdef", "Adieresis", "a", "A.sc", ""};
  const auto read = glyphs_by_name(program, names);
  ASSERT_EQ(read.found.size(), names.size());
  EXPECT_EQ(read.found, read.own);
  EXPECT_EQ(read.found, (std::vector<unsigned>{1, 2, 4, 0, 0, 0, 0, 0}));
}

// A program without glyph names finds none, as the program itself.
TEST(FontGlyphByName, AProgramWithoutNamesFindsNone) {
  const auto program = fonts_test::build_font(fonts_test::FontSpec{});
  const auto read = glyphs_by_name(program, {"A", "space"});
  ASSERT_EQ(read.found.size(), 2u);
  EXPECT_EQ(read.found, read.own);
}

}  // namespace QUARN_TEST_FILE
