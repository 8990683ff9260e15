/*
 * Builds the bytes of a PDF text layer from words and their boxes in one of two ways: invisible
 * text stretched to fill each box, or visible text sized from the box's height. For each word,
 * planned_runs turns its row of the plan into runs of one font; when that yields nothing, the word
 * is written in Helvetica instead. Both builders give each run its own text matrix and set a font
 * only when it differs from the one last set. Words are matched to plan rows by position, so the
 * order of the list matters.
 */
#include "quarn_ocr/text_layer.hpp"

#include <cmath>
#include <limits>
#include <string_view>

#include <unicode/uchar.h>

#include "quarn_fonts/plan.hpp"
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
    // Every letter beyond ASCII counts as tall, small accented ones such as "é" included.
    if (u_isUUppercase(static_cast<UChar32>(c)) || (c >= '0' && c <= '9') || kTallMarks.find(c) != std::u32string_view::npos ||
        (c > 0x7F && u_isUAlphabetic(static_cast<UChar32>(c))))
      tall = true;
    if (kDescenders.find(c) != std::u32string_view::npos) deep = true;
  }
  // A word without a letter or digit, such as "-", takes the full extent, which gives a smaller
  // scale than 0 to 0.523 would.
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
  // -0.00004 arrives here as "-0" once its zeros and point are stripped.
  if (s == "-0") s = "0";
  return s;
}

// Neighbouring slots with the same resource name merge into one run, whose offset is the sum of
// the advances before it. Slots in T3a, T3b, T3a with advances 0.5, 0.25, 0.25 give offsets 0,
// 0.5, 0.75 and a total of 1.
std::optional<std::pair<std::vector<PlannedRun>, double>> planned_runs(const quarn_fonts::plan::TextPlan& plan,
                                                                       std::size_t row) {
  if (row >= plan.runs.size() || plan.runs[row].empty()) return std::nullopt;
  const auto& slots = plan.runs[row];
  // The whole row is checked before anything is built.
  for (const auto& [font, code] : slots)
    if (font >= plan.fonts.size() || plan.fonts[font].resource.empty()) return std::nullopt;
  std::vector<PlannedRun> runs;
  double total = 0;
  for (const auto& [font, code] : slots) {
    const std::string& name = plan.fonts[font].resource;
    if (!runs.empty() && runs.back().font == name) runs.back().codes.push_back(code);
    else runs.push_back(PlannedRun{name, {code}, total});
    total += plan.advance(font, code);
  }
  if (!std::isfinite(total) || !(total > 0)) return std::nullopt;
  return std::pair{std::move(runs), total};
}

namespace {

void append(std::string& out, std::span<const std::uint8_t> bytes) {
  const auto lit = quarn_fonts::literal(bytes);
  out.append(lit.begin(), lit.end());
}

}  // namespace

std::vector<std::uint8_t> text_layer(std::span<const PlacedWord> words, const quarn_fonts::plan::TextPlan& plan) {
  // Mode 3 paints nothing. The font size stays 1, so the text matrix alone carries the scale.
  std::string out = "/OCR BMC\nq\nBT\n3 Tr\n/TQHelv 1 Tf\n";
  std::string current = "TQHelv";
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto& w = words[i];
    const auto runs = planned_runs(plan, i);
    const double W = runs ? runs->second : quarn_fonts::helvetica_width(w.text, 1.0);
    const double up = std::hypot(w.up.x, w.up.y), along = std::hypot(w.along.x, w.along.y);
    // Written as !(x > 0) so that NaN is skipped too. These values are divisors or coordinates
    // below.
    if (!(W > 0) || !std::isfinite(up) || !(up > 0) || !std::isfinite(along) || !(along > 0) ||
        !std::isfinite(w.origin.x) || !std::isfinite(w.origin.y))
      continue;
    // Planned glyphs come from faces of unknown shape: the full height.
    const auto [B, T] = runs ? std::pair{kFullBottom, kFullTop} : metrics(w.text);
    const double S = T - B;
    // Maps the natural width W onto the box's along vector and the height S onto its up vector.
    // "Hello" has no descender, so an up of 12 gives 12 / 0.718 = 16.7131.
    const double a = w.along.x / W, b = w.along.y / W, c = w.up.x / S, d = w.up.y / S;
    // Shifts the baseline so that the descent, not the baseline, rests on the box's bottom edge.
    // For "gypsy" at 700 this is 700 + 0.21 * 16.3711 = 703.4379.
    const double e = w.origin.x - B * c, f = w.origin.y - B * d;
    if (!runs) {
      if (current != "TQHelv") {
        out += "/TQHelv 1 Tf ";
        current = "TQHelv";
      }
      line(out, a, b, c, d, e, f);
      append(out, quarn_fonts::win_ansi(w.text));
      out += " Tj\n";
      continue;
    }
    for (const auto& run : runs->first) {
      if (current != run.font) {
        out += "/" + run.font + " 1 Tf ";
        current = run.font;
      }
      // Tm replaces the matrix rather than adding to it, so each run is placed from the word's
      // start: offset 0.5 of 0.75 along a 30-wide box adds 20.
      line(out, a, b, c, d, e + run.offset * w.along.x / W, f + run.offset * w.along.y / W);
      append(out, run.codes);
      out += " Tj\n";
    }
  }
  out += "ET\nQ\nEMC\n";
  return {out.begin(), out.end()};
}

std::vector<std::uint8_t> visible_text_layer_at(std::span<const PlacedWord> words,
                                                const quarn_fonts::plan::TextPlan& plan, std::size_t first) {
  std::string out = "/OCR BMC\nq\nBT\n0 Tr\n/TQHelv 1 Tf\n";
  std::string current = "TQHelv";
  // Must agree with the size in the header above, as current must with its font.
  double size = 1;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto& w = words[i];
    const double up = std::hypot(w.up.x, w.up.y), along = std::hypot(w.along.x, w.along.y);
    if (!std::isfinite(up) || !(up > 0) || !std::isfinite(along) || !(along > 0) ||
        !std::isfinite(w.up.x / up) || !std::isfinite(w.along.x / along) || !std::isfinite(w.origin.x) ||
        !std::isfinite(w.origin.y))
      continue;
    const double L = up / 0.93;
    // If first + i would overflow, the row becomes the largest value, which planned_runs rejects
    // as past the end. Wrapping round would pick an early row that belongs to another word.
    const std::size_t row = i > std::numeric_limits<std::size_t>::max() - first ? std::numeric_limits<std::size_t>::max()
                                                                                 : first + i;
    const auto runs = planned_runs(plan, row);
    const double K = runs ? runs->second * L : quarn_fonts::helvetica_width(w.text, L);
    if (!(K > 0)) continue;
    // Tz stays in force until set again, so every word writes its own. A box 30 wide over a
    // natural width of 0.75 * 10 gives 400 percent; the floor is 1.
    out += num(std::max(100.0 * along / K, 1.0)) + " Tz ";
    // Unit vectors: the matrix only gives direction, since Tf holds the size and Tz the width.
    const double a = w.along.x / along, b = w.along.y / along, c = w.up.x / up, d = w.up.y / up;
    // The baseline sits 0.21 font sizes above the box's bottom edge.
    const double e = w.origin.x + c * 0.21 * L, f = w.origin.y + d * 0.21 * L;
    if (!runs) {
      if (current != "TQHelv" || size != L) {
        out += "/TQHelv " + num(L) + " Tf ";
        current = "TQHelv";
        size = L;
      }
      line(out, a, b, c, d, e, f);
      append(out, quarn_fonts::win_ansi(w.text));
      out += " Tj\n";
      continue;
    }
    const double total = runs->second;
    for (const auto& run : runs->first) {
      if (current != run.font || size != L) {
        out += "/" + run.font + " " + num(L) + " Tf ";
        current = run.font;
        size = L;
      }
      line(out, a, b, c, d, e + w.along.x * run.offset / total, f + w.along.y * run.offset / total);
      append(out, run.codes);
      out += " Tj\n";
    }
  }
  out += "ET\nQ\nEMC\n";
  return {out.begin(), out.end()};
}

}  // namespace quarn_ocr
