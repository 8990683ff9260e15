#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "font_builder.hpp"
#include "quarn_fonts/script.hpp"
#include "quarn_fonts/weft.hpp"

namespace QUARN_TEST_FILE {

namespace sc = quarn_fonts::script;
using fonts_test::build_font;
using fonts_test::FontSpec;

TEST(Flatten, ContoursAndBudget) {
  sc::Flatten pen;
  pen.point_budget = 100;
  pen.move_to(0, 0);
  pen.line_to(10, 0);  // two points: dropped
  pen.move_to(0, 0);
  pen.line_to(10, 0);
  pen.line_to(10, 10);  // three points: kept
  pen.close();
  ASSERT_EQ(pen.finished.size(), 1u);
  EXPECT_EQ(pen.finished[0].size(), 3u);

  sc::Flatten curve;
  curve.point_budget = 100;
  curve.scale = 0.5;
  curve.slant = 1;
  curve.move_to(0, 0);
  curve.quad_to(10, 10, 20, 0);
  curve.curve_to(20, 10, 0, 10, 0, 0);
  EXPECT_EQ(curve.current.size(), 17u);  // each curve in 8 pieces
  EXPECT_DOUBLE_EQ(curve.current[8].first, 10);  // (20, 0) scaled, no shear at y 0
  EXPECT_DOUBLE_EQ(curve.current[4].first, 5 + 2.5);  // midpoint (10, 5) sheared

  sc::Flatten tight;
  tight.point_budget = 2;
  tight.move_to(0, 0);
  tight.line_to(1, 1);
  tight.line_to(2, 2);
  EXPECT_TRUE(tight.overflow);
  EXPECT_EQ(tight.points_used, 2u);
}

TEST(GlyphInFace, OutlinesAndLimits) {
  const auto font = build_font(FontSpec{});
  auto a = sc::glyph_in_face(font, U'A');
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->contours.size(), 1u);
  EXPECT_DOUBLE_EQ(a->advance, 0.6);
  EXPECT_DOUBLE_EQ(a->bounds[0], 0.01);
  EXPECT_DOUBLE_EQ(a->bounds[3], 0.09);

  auto space = sc::glyph_in_face(font, U' ');
  ASSERT_TRUE(space.has_value());
  EXPECT_TRUE(space->contours.empty());
  EXPECT_EQ(space->bounds, (std::array<double, 4>{0, 0, 0.25, 0}));

  EXPECT_EQ(sc::glyph_in_face(font, U'Z').error(), sc::GlyphError::InvalidGlyph);
  FontSpec zero;
  zero.advances = {500, 0, 2001, 250};
  EXPECT_EQ(sc::glyph_in_face(build_font(zero), U'A').error(), sc::GlyphError::InvalidGlyph);
  zero.units_per_em = 1000;
  zero.advances = {500, 500, 2001, 250};
  EXPECT_EQ(sc::glyph_in_face(build_font(zero), U'B').error(), sc::GlyphError::InvalidGlyph);

  FontSpec many;
  many.squares_per_glyph = 257;
  EXPECT_EQ(sc::glyph_in_face(build_font(many), U'A').error(), sc::GlyphError::TooComplex);
  many.squares_per_glyph = 256;
  EXPECT_TRUE(sc::glyph_in_face(build_font(many), U'A').has_value());
  FontSpec dense;
  dense.points_per_square = 4097;
  EXPECT_EQ(sc::glyph_in_face(build_font(dense), U'A').error(), sc::GlyphError::TooComplex);

  auto inter = sc::weft_glyph(quarn_fonts::weft::INTER_REGULAR_FACE, U'O');
  ASSERT_TRUE(inter.has_value());
  EXPECT_EQ(inter->contours.size(), 2u);
}

TEST(ScriptOutline, LineWithFallbackFace) {
  // A built font stands in for the handwriting face: it lacks "o", which
  // then comes from Inter, slanted.
  const auto primary = build_font(FontSpec{});
  auto line = sc::script_outline_in(primary, sc::INTER_REGULAR, "AoA\xE2\x98\x83");
  EXPECT_EQ(line.contours.size(), 2u + 2u);  // two squares and the two contours of "o"
  EXPECT_GT(line.advance, 1.2);
  EXPECT_DOUBLE_EQ(line.ascent, 0.8);
  EXPECT_DOUBLE_EQ(line.descent, -0.2);

  EXPECT_TRUE(sc::script_outline_in(primary, sc::INTER_REGULAR, std::string(257, 'A')).contours.empty());
  EXPECT_EQ(sc::script_outline_in(primary, sc::INTER_REGULAR, std::string(256, 'A')).contours.size(), 256u);

  sc::ScriptOutline empty{{}, 2, 0.8, -0.2};
  EXPECT_EQ(empty.bounds(), (std::array<double, 4>{0, -0.2, 2, 0.8}));
  sc::ScriptOutline nan{{{{NAN, 5}, {-1, NAN}}}, 1, 0.5, -0.1};
  EXPECT_EQ(nan.bounds(), (std::array<double, 4>{-1, -0.1, 1, 5}));
}

TEST(ScriptOutline, BuiltInHandwritingFaceDrawsSignatures) {
  using quarn_fonts::script::script_outline;
  auto latin = script_outline("Anna Smith");
  ASSERT_FALSE(latin.contours.empty());
  EXPECT_GT(latin.advance, 1.0);
  EXPECT_GT(latin.ascent, 0.0);
  EXPECT_LT(latin.descent, 0.0);
  // A letter the handwriting face lacks comes from the fallback face rather
  // than being dropped, so the line grows.
  auto mixed = script_outline("Anna Smith \xD0\xAF");
  EXPECT_GT(mixed.advance, latin.advance);
  EXPECT_GT(mixed.contours.size(), latin.contours.size());
}

// White space of every kind is passed over; the first character neither
// face maps is named, wherever it stands.
TEST(ScriptOutline, MissingCharacterOfASignature) {
  using quarn_fonts::script::script_missing;
  const std::pair<std::string_view, std::optional<char32_t>> cases[] = {
      {"", std::nullopt},
      {" \n\t\u3000\u2009\u00a0\u0085", std::nullopt},
      {"Anna Smith", std::nullopt},
      {"Anna \xD0\xAF", std::nullopt},  // Cyrillic, from the fallback face
      {"\xE7\x8E\x8B\xE5\xB0\x8F", U'\u738B'},
      {"Ann\xE2\x98\x83 \xE7\x8E\x8B", U'\u2603'},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(script_missing(text), want) << text;
}

}  // namespace QUARN_TEST_FILE
