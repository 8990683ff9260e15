#include "quarn_ocr/text_layer.hpp"

#include <cmath>
#include <string_view>

#include <unicode/uchar.h>

#include "quarn_fonts/win_ansi.hpp"
#include "quarn_platform/numbers.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_ocr {
namespace {

constexpr double kFullBottom = -0.21;
constexpr double kFullTop = 0.93 - 0.21;
constexpr double kTallTop = 0.718;
constexpr double kShortTop = 0.523;
constexpr double kDeepBottom = -0.21;
constexpr double kFlatBottom = 0;

constexpr std::u32string_view kTallMarks = U"bdfhijklt!?/\\()[]{}|'\"#$%&@";
constexpr std::u32string_view kDescenders = U"gjpqy()[]{}|_";

// The word's descent and ascent in units of the font size, from its letters.
std::pair<double, double> metrics(std::string_view text) {
  const auto chars = quarn_platform::utf8::decode_lossy(text);
  bool any = false, tall = false, deep = false;
  for (char32_t c : chars) {
    if (u_isUAlphabetic(static_cast<UChar32>(c)) || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) ||
        u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE)
      any = true;
    if (u_isUUppercase(static_cast<UChar32>(c)) || (c >= '0' && c <= '9') || kTallMarks.find(c) != std::u32string_view::npos ||
        (c > 0x7F && u_isUAlphabetic(static_cast<UChar32>(c))))
      tall = true;
    if (kDescenders.find(c) != std::u32string_view::npos) deep = true;
  }
  if (!any) return {kFullBottom, kFullTop};
  return {deep ? kDeepBottom : kFlatBottom, tall ? kTallTop : kShortTop};
}

void line(std::string& out, double a, double b, double c, double d, double e, double f) {
  out += num(a) + ' ' + num(b) + ' ' + num(c) + ' ' + num(d) + ' ' + num(e) + ' ' + num(f) + " Tm ";
}

}  // namespace

std::string num(double v) {
  if (std::abs(v) < 1e-9) v = 0;
  std::string s = quarn_platform::numbers::format_fixed(v, 4);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

namespace {

std::vector<std::uint8_t> fitted_text(std::span<const PlacedWord> words, char mode) {
  std::string out = "/OCR BMC\nq\nBT\n";
  out += mode;
  out += " Tr\n/TQHelv 1 Tf\n";
  for (const auto& w : words) {
    const auto bytes = quarn_fonts::win_ansi(w.text);
    const double W = quarn_fonts::helvetica_width(w.text, 1.0);
    const double up = std::hypot(w.up.x, w.up.y), along = std::hypot(w.along.x, w.along.y);
    if (!(W > 0) || !std::isfinite(up) || !(up > 0) || !std::isfinite(along) || !(along > 0) ||
        !std::isfinite(w.origin.x) || !std::isfinite(w.origin.y))
      continue;
    const auto [B, T] = metrics(w.text);
    const double S = T - B;
    const double a = w.along.x / W, b = w.along.y / W, c = w.up.x / S, d = w.up.y / S;
    line(out, a, b, c, d, w.origin.x - B * c, w.origin.y - B * d);
    const auto lit = quarn_fonts::literal(bytes);
    out.append(lit.begin(), lit.end());
    out += " Tj\n";
  }
  out += "ET\nQ\nEMC\n";
  return {out.begin(), out.end()};
}

}  // namespace

std::vector<std::uint8_t> text_layer(std::span<const PlacedWord> words) { return fitted_text(words, '3'); }

std::vector<std::uint8_t> visible_text_layer(std::span<const PlacedWord> words) { return fitted_text(words, '0'); }

}  // namespace quarn_ocr
