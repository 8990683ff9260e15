#include <algorithm>
#include <fmt/format.h>

#include <cmath>

#include "quarn_export/as_docx.hpp"
#include "quarn_export/as_html.hpp"
#include "quarn_export/numbers.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_export::as_html {

std::string esc(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = quarn_platform::utf8::next_lossy(text, pos);
    switch (c) {
      case '"':
        out += "&quot;";
        continue;
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '\t':
      case '\n':
      case '\r':
        out += static_cast<char>(c);
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F || c == 0xFFFE || c == 0xFFFF) continue;
    // Ill-formed bytes come out as U+FFFD, so the result is always UTF-8.
    if (c == quarn_platform::utf8::kReplacement)
      quarn_platform::utf8::append(out, c);
    else
      out.append(text.substr(start, pos - start));
  }
  return out;
}

}  // namespace quarn_export::as_html

namespace quarn_export::as_docx {

std::uint8_t channel(double c) {
  if (!std::isfinite(c)) return 0;
  return numbers::sat_cast<std::uint8_t>(std::clamp(c, 0.0, 1.0) * 255);
}

std::array<std::uint8_t, 3> channels(const layout::Colour& colour) {
  return {channel(colour[0]), channel(colour[1]), channel(colour[2])};
}

std::optional<std::string> hex(const layout::Colour& colour) {
  const auto [r, g, b] = channels(colour);
  if (r == 0 && g == 0 && b == 0) return std::nullopt;
  return fmt::format("{:02X}{:02X}{:02X}", r, g, b);
}

}  // namespace quarn_export::as_docx
