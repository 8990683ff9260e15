/*
 * Identifies the 14 standard PDF fonts by index or by a loosely matched name, and measures text
 * with their width tables.
 */
#include "quarn_fonts/std14.hpp"

#include <string>

#include "quarn_fonts/std14_metrics.hpp"
#include "quarn_fonts/win_ansi.hpp"

namespace quarn_fonts {

namespace std14_metrics {

// The position is the font's index, shared with WIDTHS. Each text family runs regular, bold,
// italic, bold italic, which recognise() relies on when it adds the style to a base.
const std::array<std::string_view, 14> BASE_FONTS = {
    "Helvetica",  "Helvetica-Bold",  "Helvetica-Oblique",  "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",       "Times-BoldItalic",
    "Courier",    "Courier-Bold",    "Courier-Oblique",    "Courier-BoldOblique",
    "Symbol",     "ZapfDingbats",
};

}  // namespace std14_metrics

namespace std14 {

std::optional<Std14> Std14::from_index(std::size_t index) {
  if (index >= 14) return std::nullopt;
  return Std14(static_cast<Value>(index));
}

std::string_view Std14::base_font() const { return std14_metrics::BASE_FONTS[v_]; }

double Std14::text_width(std::string_view text, double size) const {
  std::uint64_t sum = 0;
  for (auto b : win_ansi(text)) sum += std14_metrics::WIDTHS[v_][b];
  // Widths are in thousandths of the size: widths 500 and 250 at size 12 give 9.
  return size * static_cast<double>(sum) / 1000.0;
}

std::optional<std::pair<Std14, bool>> Std14::recognise(std::string_view name) {
  // Drops a subset prefix. "ABCDEF+Arial-BoldItalic" becomes "arialbolditalic", style 1 + 2 = 3,
  // hence Helvetica-BoldOblique.
  if (auto plus = name.rfind('+'); plus != std::string_view::npos) name.remove_prefix(plus + 1);
  std::string n;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') n.push_back(static_cast<char>(c - 'A' + 'a'));
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) n.push_back(c);
  }
  auto has = [&](std::string_view s) { return n.find(s) != std::string::npos; };
  const int style = (has("bold") ? 1 : 0) + (has("italic") || has("oblique") ? 2 : 0);
  // The flag is true where the name only suggests the family, as "mono" does.
  auto family = [&](Value base, bool approx) {
    return std::make_pair(Std14(static_cast<Value>(base + style)), approx);
  };
  if (has("symbol")) return std::make_pair(Std14(Symbol), false);
  if (has("zapf") || has("dingbat")) return std::make_pair(Std14(ZapfDingbats), false);
  if (has("courier")) return family(Courier, false);
  if (has("mono")) return family(Courier, true);
  if (has("times")) return family(TimesRoman, false);
  // Without the second test, a "sans serif" name would become Times.
  if (has("serif") && !has("sans")) return family(TimesRoman, true);
  if (has("roman")) return family(TimesRoman, true);
  if (has("helvetica") || has("arial")) return family(Helvetica, false);
  return std::nullopt;
}

}  // namespace std14
}  // namespace quarn_fonts
