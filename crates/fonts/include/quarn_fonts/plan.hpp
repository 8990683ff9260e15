#pragma once
// Face choice for a text, and the plan of Type 3 glyphs for one text-layer
// write.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarn_fonts/script.hpp"

namespace quarn_fonts::weft {
struct WeftFont;
}

namespace quarn_fonts::plan {

struct PlannedType3 {
  // The pair at position p has the code p + 1.
  std::vector<std::pair<char32_t, script::GlyphOutline>> glyphs;
  std::string resource;  // set by the writer when it enters the font
  std::string face;      // the family of the face whose outlines it holds
  std::uint64_t writer_object = 0;
  std::uint64_t writer_extra = 0;
};

inline constexpr std::size_t kGlyphsPerFont = 240;
inline constexpr std::size_t kFontsPerPlan = 10;
// The OCR text layer plans no further glyph past this many.
inline constexpr std::size_t kPlannedGlyphLimit = 2400;

using Slot = std::pair<std::size_t, std::uint8_t>;  // (font index, code)

class TextPlan {
 public:
  std::vector<PlannedType3> fonts;
  std::vector<std::vector<Slot>> runs;
  std::unordered_map<char32_t, Slot> codes;
  std::size_t missing = 0;

  // (true, index) of a font of the face with room, created when needed;
  // (false, number of fonts) when the plan is full.
  std::pair<bool, std::size_t> font_of_face(std::string_view family);
  std::optional<Slot> add_glyph(const weft::WeftFont& face, char32_t ch, script::GlyphOutline outline);
  std::optional<Slot> question_mark(const weft::WeftFont& face, std::optional<std::size_t> preferred);
  std::size_t planned_glyphs() const;
  double advance(std::size_t font, std::uint8_t code) const;
  bool registered(std::span<const Slot> slots) const;
};

class Coverage {
 public:
  // Whether the candidate's character map gives the character a glyph;
  // remembered per (candidate position, character).
  bool has(std::size_t position, std::span<const std::uint8_t> program, char32_t ch);
  std::size_t lookups() const { return lookups_; }

 private:
  std::map<std::pair<std::size_t, char32_t>, bool> known_;
  std::size_t lookups_ = 0;
};

std::vector<const weft::WeftFont*> document_faces();
const weft::WeftFont* choose_face(std::span<const weft::WeftFont* const> candidates, std::string_view text,
                                  Coverage& coverage);

}  // namespace quarn_fonts::plan
