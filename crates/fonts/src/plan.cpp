/*
 * Plans which glyphs go into which Type 3 font, and picks the face that covers a text best. Glyphs
 * are appended to a font of their family until it holds kGlyphsPerFont; then another font of that
 * family is opened, up to kFontsPerPlan fonts in all. A Slot names a font by index and a glyph by
 * its one-based position, so glyphs must keep their place once a slot has been handed out.
 * Coverage remembers each cmap answer, and choose_face scores its candidates through it.
 */
#include "quarn_fonts/plan.hpp"

#include "quarn_fonts/pdf.hpp"
#include "quarn_fonts/weft.hpp"
#include "sfnt.hpp"

namespace quarn_fonts::plan {

std::pair<bool, std::size_t> TextPlan::font_of_face(std::string_view family) {
  // Runs from the newest font back, since older fonts of the family are usually full. The test
  // decrements before use, so the unsigned index never wraps.
  for (std::size_t i = fonts.size(); i-- > 0;) {
    if (fonts[i].face == family && fonts[i].glyphs.size() < kGlyphsPerFont) return {true, i};
  }
  if (fonts.size() >= kFontsPerPlan) return {false, fonts.size()};
  PlannedType3 font;
  font.face = std::string(family);
  fonts.push_back(std::move(font));
  return {true, fonts.size() - 1};
}

std::optional<Slot> TextPlan::add_glyph(const weft::WeftFont& face, char32_t ch, script::GlyphOutline outline) {
  auto [ok, index] = font_of_face(face.family);
  if (!ok) return std::nullopt;
  auto& glyphs = fonts[index].glyphs;
  glyphs.emplace_back(ch, std::move(outline));
  // The size after the append is the new code: the first glyph gets 1, and advance gives 0 for
  // code 0. The cast keeps the value only while kGlyphsPerFont is at most 255.
  return Slot{index, static_cast<std::uint8_t>(glyphs.size())};
}

namespace {

std::optional<std::uint8_t> question_code(const PlannedType3& font) {
  for (std::size_t p = 0; p < font.glyphs.size(); ++p) {
    if (font.glyphs[p].first == U'?') return static_cast<std::uint8_t>(p + 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Slot> TextPlan::question_mark(const weft::WeftFont& face, std::optional<std::size_t> preferred) {
  // A preferred index that names no font is ignored rather than read.
  if (preferred && *preferred < fonts.size()) {
    if (auto code = question_code(fonts[*preferred])) return Slot{*preferred, *code};
  }
  auto [ok, index] = font_of_face(face.family);
  if (!ok) return std::nullopt;
  if (auto code = question_code(fonts[index])) return Slot{index, *code};
  auto outline = script::weft_glyph(face, U'?');
  if (!outline) return std::nullopt;
  fonts[index].glyphs.emplace_back(U'?', std::move(*outline));
  return Slot{index, static_cast<std::uint8_t>(fonts[index].glyphs.size())};
}

std::size_t TextPlan::planned_glyphs() const {
  std::size_t n = 0;
  for (const auto& f : fonts) n += f.glyphs.size();
  return n;
}

double TextPlan::advance(std::size_t font, std::uint8_t code) const {
  if (code == 0 || font >= fonts.size() || code > fonts[font].glyphs.size()) return 0;
  return fonts[font].glyphs[code - 1].second.advance;
}

bool TextPlan::registered(std::span<const Slot> slots) const {
  for (const auto& [font, code] : slots) {
    if (font >= fonts.size() || fonts[font].resource.empty()) return false;
  }
  return true;
}

bool Coverage::has(std::size_t position, std::span<const std::uint8_t> program, char32_t ch) {
  // The key holds the candidate's position, not its program, so one Coverage must be used with the
  // same candidates in the same order.
  const auto key = std::make_pair(position, ch);
  if (auto it = known_.find(key); it != known_.end()) return it->second;
  ++lookups_;
  bool answer = false;
  if (auto font = sfnt::Font::parse(program)) {
    auto cmap_table = font->table(sfnt::tag("cmap"));
    if (cmap_table && cmap_table->size() >= 4) {
      if (auto cmap = font->unicode_cmap()) answer = font->glyph_for_char(*cmap, ch) != 0;
    }
  }
  known_.emplace(key, answer);
  return answer;
}

std::vector<const weft::WeftFont*> document_faces() {
  auto faces = weft::document_faces();
  if (faces.empty()) return {};
  return {faces.front()};
}

const weft::WeftFont* choose_face(std::span<const weft::WeftFont* const> candidates, std::string_view text,
                                  Coverage& coverage) {
  if (candidates.empty()) return nullptr;
  const auto chars = pdf::decode_utf8(text);
  std::vector<std::size_t> scores(candidates.size(), 0);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    bool all = true;
    for (auto ch : chars) {
      if (coverage.has(i, candidates[i]->program, ch)) ++scores[i];
      else all = false;
    }
    // The first face with every character wins, so the order of candidates is a preference; an
    // empty text gives the first one.
    if (all) return candidates[i];
  }
  std::size_t best = 0;
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    // The strict comparison leaves a tie with the earlier candidate.
    if (scores[i] > scores[best]) best = i;
  }
  return scores[best] == 0 ? nullptr : candidates[best];
}

}  // namespace quarn_fonts::plan
