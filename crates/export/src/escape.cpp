#include <algorithm>
#include <fmt/format.h>

#include <cmath>

#include "quarn_export/as_docx.hpp"
#include "quarn_export/as_html.hpp"
#include "quarn_export/numbers.hpp"
#include "quarn_xml/escape.hpp"

namespace quarn_export::as_html {

std::string esc(std::string_view text) {
  // Bytes that are no UTF-8 come out as U+FFFD, so the result is always
  // UTF-8; line breaks stay as the text has them.
  static constexpr quarn_xml::Style kStyle{.bare_return = true,
                                           .controls = quarn_xml::Controls::KeepC1,
                                           .bad_bytes = quarn_xml::BadBytes::Replaced};
  return quarn_xml::escaped(text, kStyle);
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
