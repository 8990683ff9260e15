#pragma once
// Arabic, Hebrew and Thai text shaped with the built-in face of each script.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "quarn_fonts/script.hpp"

namespace quarn_fonts::shaping {

class ShapedScript {
 public:
  enum Value : std::uint8_t { Arabic, Hebrew, Thai };
  constexpr ShapedScript(Value v) : v_(v) {}
  constexpr Value value() const { return v_; }
  constexpr bool operator==(const ShapedScript&) const = default;
  // The OpenType script tag: "Arab", "Hebr", "Thai".
  std::string_view tag() const;
  // The font of a shaped run: there is none to give.
  const void* font() const { return nullptr; }

 private:
  Value v_;
};

struct ShapedGlyph {
  std::uint32_t glyph = 0;
  double x = 0;  // em, from the cluster's origin
  double y = 0;  // em
  bool operator==(const ShapedGlyph&) const = default;
};

struct ShapedCluster {
  std::vector<ShapedGlyph> glyphs;
  std::string text;
  double advance = 0;  // em
  ShapedScript script = ShapedScript::Arabic;
};

enum class ShapeError : std::uint8_t { NoFace, MissingGlyph };

std::expected<std::vector<ShapedCluster>, ShapeError> shape_script(std::string_view text, bool rtl,
                                                                   ShapedScript script);
std::expected<std::vector<ShapedCluster>, ShapeError> shape_arabic(std::string_view text, bool rtl);
std::expected<std::vector<ShapedCluster>, ShapeError> shape_hebrew(std::string_view text, bool rtl);
std::expected<std::vector<ShapedCluster>, ShapeError> shape_thai(std::string_view text);
bool arabic_has(char32_t ch);
bool hebrew_has(char32_t ch);
bool thai_has(char32_t ch);
std::expected<script::GlyphOutline, script::GlyphError> shaped_glyph(ShapedScript script, std::uint32_t glyph);

// The same operations on a given face program, for faces outside the
// built-in set.
std::expected<std::vector<ShapedCluster>, ShapeError> shape_in_face(std::span<const std::uint8_t> program,
                                                                    std::string_view text, bool rtl,
                                                                    ShapedScript script);
bool face_has(std::span<const std::uint8_t> program, char32_t ch);
std::expected<script::GlyphOutline, script::GlyphError> glyph_of_face(std::span<const std::uint8_t> program,
                                                                      std::uint32_t glyph);

}  // namespace quarn_fonts::shaping
