// The built-in font programs, linked in as read-only data.

#include <cstddef>
#include <cstdint>
#include <span>

#include "builtin_data.hpp"
#include "quarn_platform/incbin.hpp"

// Each line embeds the file at a path macro under a symbol, paired with a second symbol ending in
// _end that marks where its bytes stop.
QUARN_INCBIN(quarn_fonts_inter_regular, QUARN_INTER_REGULAR_PATH)
QUARN_INCBIN(quarn_fonts_inter_semibold, QUARN_INTER_SEMIBOLD_PATH)
QUARN_INCBIN(quarn_fonts_handwriting, QUARN_HANDWRITING_PATH)

namespace quarn_fonts::builtin {

std::span<const std::uint8_t> inter_regular() {
  // The length is the distance between the two symbols; the span views static data, so it stays
  // valid for the whole run.
  return {quarn_fonts_inter_regular, static_cast<std::size_t>(quarn_fonts_inter_regular_end - quarn_fonts_inter_regular)};
}

std::span<const std::uint8_t> inter_semibold() {
  return {quarn_fonts_inter_semibold,
          static_cast<std::size_t>(quarn_fonts_inter_semibold_end - quarn_fonts_inter_semibold)};
}

std::span<const std::uint8_t> handwriting() {
  return {quarn_fonts_handwriting, static_cast<std::size_t>(quarn_fonts_handwriting_end - quarn_fonts_handwriting)};
}

}  // namespace quarn_fonts::builtin
