// Stand-in for the host's clipping rule until the XFA script host is merged.
#include "needs/formcalc_host.hpp"

namespace quarn_js::xfa::model {

std::string clip(std::string_view text) {
  constexpr std::size_t kMax = 4096;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A character starts at every byte that is not a continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == kMax) return std::string(text.substr(0, i)) + "\u2026";
    ++chars;
  }
  return std::string(text);
}

}  // namespace quarn_js::xfa::model
