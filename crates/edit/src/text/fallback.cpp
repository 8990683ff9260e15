/*
 * Compares fonts and paint states: it recognises the Type 3 fallback fonts by name, matches base
 * font names without their subset tags, tells whether a line's paint agrees with the current
 * state, and asks the content reader for a font's writing mode.
 */
#include "quarn_edit/text/fallback.hpp"

#include <vector>

#include "quarn_content/interpret.hpp"
#include "quarn_edit/text/rewrite.hpp"
#include "quarn_edit/text/source_font.hpp"
#include "quarn_cos/private_keys.hpp"

namespace quarn_edit::text::fallback {

namespace private_keys = quarn_cos::private_keys;

bool is_type3_fallback(const quarn_cos::object::Dict& font) {
  if (font.name("Subtype") != std::optional<std::string_view>("Type3")) return false;
  auto name = font.name("Name");
  return name && (*name == private_keys::kFallbackLatin || *name == private_keys::kFallbackHebrew || *name == private_keys::kFallbackJapanese);
}

bool same_base_font(std::string_view a, std::string_view b) {
  auto x = strip_subset_tag(a), y = strip_subset_tag(b);
  // Two empty names do not match.
  return !x.empty() && x == y;
}

bool same_paint(const interp::TextState& line, const interp::Ts& current) {
  const std::int64_t r1 = line.render_mode, r2 = current.render_mode;
  // Modes 3 and up agree with any mode; below that they must be equal, so 0 against 1 fails while
  // 0 against 3 goes on.
  if (!(r1 == r2 || r1 >= 3 || r2 >= 3)) return false;
  auto stroked = [](std::int64_t r) { return r == 1 || r == 2; };
  // Only 1 with 1 or 2 with 2 gets past this line, so stroke details matter only there.
  if (!(stroked(r1) && stroked(r2))) return true;
  return interp::same_ops(line.stroke, current.stroke) && line.line_width == current.line_width &&
         line.dash == current.dash && line.dash_phase == current.dash_phase && line.line_cap == current.line_cap;
}

}  // namespace quarn_edit::text::fallback

namespace quarn_edit::text::rewrite {

using quarn_cos::object::Object;

std::expected<bool, EditError> vertical_encoding(const quarn_cos::document::Document& document,
                                                 const quarn_cos::object::Dict& font) {
  auto vertical = quarn_content::vertical_writing(document, font);
  // A writing mode that cannot be read is an error, not horizontal.
  if (!vertical) return std::unexpected(EditError(vertical.error()));
  return *vertical;
}

}  // namespace quarn_edit::text::rewrite
