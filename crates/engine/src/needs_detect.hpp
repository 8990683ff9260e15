#pragma once
// Stand-ins for what field detection uses from other parts of the program
// that this build does not have yet. Inline, so that no build file names
// them; each is replaced by the real one when that part arrives.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "quarn_engine/doc_state.hpp"
#include "quarn_forms/author/field.hpp"
#include "quarn_forms/detect.hpp"
#include "quarn_geom/rect.hpp"
#include "quarn_render/inspect/model.hpp"

namespace quarn_engine::session {
class Session;
}

namespace quarn_engine::detect_fields::needs {

// The words text recognition finds on a page, in the page as shown (points,
// origin bottom left). Recognition is not part of this build: the answer
// says so rather than finding no words.
inline std::expected<std::vector<quarn_forms::detect::Word>, std::string> recognized_words(
    const session::Session&, doc_state::DocId, std::size_t, const quarn_render::inspect::model::PageInfo&) {
  return std::unexpected(std::string("text recognition is not available in this build"));
}

// The two kinds of field detection adds.
inline quarn_forms::author::NewField text_field(bool multiline) {
  quarn_forms::author::NewField field;
  field.kind = quarn_forms::author::FieldKind::Text;
  field.multiline = multiline;
  return field;
}
inline quarn_forms::author::NewField check_box() {
  quarn_forms::author::NewField field;
  field.kind = quarn_forms::author::FieldKind::CheckBox;
  return field;
}

// A comb of `cells` cells: the character limit `cells` and the Comb flag
// (quarn_forms::kFlagComb) turned on. This build's FieldProps has neither.
inline void set_comb(quarn_forms::author::FieldProps&, std::uint32_t) {}

// The widget's rectangle and its rotation in degrees set again (widget 0).
// This build's FieldProps has neither.
inline void set_widget_turn(quarn_forms::author::FieldProps&, const quarn_geom::Rect&, std::uint32_t) {}

}  // namespace quarn_engine::detect_fields::needs
