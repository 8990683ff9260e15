/*
 * Plans words one at a time into a plan and coverage the caller keeps, so glyphs added for one
 * word serve later ones. The counting function runs the same steps on a plan of its own, then
 * discards it.
 */
#include "font_plan.hpp"

#include <optional>

#include "quarn_fonts/script.hpp"
#include "quarn_fonts/weft.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_engine::ocr {

namespace qp = quarn_fonts::plan;

PlannedWord plan_word(qp::TextPlan& plan, std::span<const quarn_fonts::weft::WeftFont* const> faces,
                      qp::Coverage& coverage, std::string_view text) {
  PlannedWord out;
  if (text.empty() || quarn_fonts::fits_win_ansi(text)) return out;
  const auto chars = quarn_platform::utf8::decode_lossy(text);
  const quarn_fonts::weft::WeftFont* face = qp::choose_face(faces, text, coverage);
  if (!face) {
    // No slots are added, so the word stays with Helvetica and just its characters outside WinAnsi
    // count.
    for (char32_t c : chars)
      if (!quarn_fonts::win_ansi_encodable(c)) ++out.missing;
    return out;
  }
  std::optional<std::size_t> previous;  // the font of the word's last glyph
  for (char32_t c : chars) {
    // Looked up before the limit is tested, so a full plan still serves characters it already
    // holds.
    if (auto known = plan.codes.find(c); known != plan.codes.end()) {
      out.slots.push_back(known->second);
      previous = known->second.first;
      continue;
    }
    std::optional<qp::Slot> slot;
    if (plan.planned_glyphs() < qp::kPlannedGlyphLimit)
      if (auto outline = quarn_fonts::script::glyph_in_face(face->program, c))
        slot = plan.add_glyph(*face, c, std::move(*outline));
    if (slot) {
      plan.codes.emplace(c, *slot);
      out.slots.push_back(*slot);
      previous = slot->first;
      continue;
    }
    // A failure is not stored in the codes, so a character without a glyph counts at each
    // occurrence: twice in a word gives 2.
    ++out.missing;
    // The question mark of the font the word is already drawn in, when that
    // font holds this face.
    std::optional<std::size_t> preferred;
    // A reused glyph may come from another face's font, hence the family check.
    if (previous && *previous < plan.fonts.size() && plan.fonts[*previous].face == face->family) preferred = previous;
    if (auto mark = plan.question_mark(*face, preferred)) {
      out.slots.push_back(*mark);
      previous = mark->first;
    }
  }
  return out;
}

std::size_t missing_glyphs(std::span<const quarn_ocr::PlacedWord> words) {
  const auto faces = qp::document_faces();
  qp::TextPlan plan;
  qp::Coverage coverage;
  std::size_t missing = 0;
  for (const auto& w : words) missing += plan_word(plan, faces, coverage, w.text).missing;
  return missing;
}

}  // namespace quarn_engine::ocr
