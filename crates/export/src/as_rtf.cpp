/*
 * Writes laid-out pages as one RTF string. The flow of items is walked twice: first to gather the
 * colours, because the colour table has to stand in the header, then to write paragraphs, tables,
 * pictures and page breaks that refer to it by number. Text passes through rtf_text, which escapes
 * RTF's own signs and keeps the output plain ASCII. Bold, italic and colour are confined by groups
 * in braces, so one item's formatting doesn't leak into the next.
 */
#include "quarn_export/as_rtf.hpp"

#include <algorithm>
#include <fmt/format.h>

#include <array>
#include <cmath>
#include <map>

#include "quarn_export/as_docx.hpp"
#include "quarn_export/numbers.hpp"
#include "quarn_platform/utf16.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_export::as_rtf {

namespace {

using numbers::sat_cast;
using Bytes3 = std::array<std::uint8_t, 3>;

Bytes3 bytes_of(const layout::Colour& c) {
  return as_docx::channels(c);
}

// The size as it is, in half points: RTF readers take any number after
// \fs, so nothing is clamped; only a size that is no number at all says 0.
std::int64_t half_points(double size) {
  const double twice = size * 2;
  if (!std::isfinite(twice)) return 0;
  return sat_cast<std::int64_t>(twice);
}

// Distinct colours in order of first use. Numbers start at 1 because entry 0 of the RTF table is
// the reader's default colour, written as the lone semicolon at its head.
struct Colours {
  std::vector<Bytes3> list;
  std::map<Bytes3, std::size_t> number;

  void add(const layout::Colour& c) {
    const Bytes3 b = bytes_of(c);
    // Black is left to the default entry. Colours are compared after reduction to bytes, so two
    // that differ by less than a byte step share a number.
    if (b == Bytes3{0, 0, 0} || number.contains(b)) return;
    list.push_back(b);
    // The push has to come first: the new size is the number, so the first colour gets 1.
    number[b] = list.size();
  }
  std::optional<std::size_t> of(const layout::Colour& c) const {
    const auto it = number.find(bytes_of(c));
    return it == number.end() ? std::nullopt : std::optional(it->second);
  }
};

// The later runs of a paragraph are nested in the first run's group and inherit its look, so they
// must switch off explicitly what they don't have. The first run starts in a fresh group and needs
// no off codes.
std::string formatting(const layout::Block& b, bool first, const Colours& colours) {
  std::string out = fmt::format("\\fs{}", half_points(b.size));
  if (b.bold)
    out += "\\b";
  else if (!first)
    out += "\\b0";
  if (b.italic)
    out += "\\i";
  else if (!first)
    out += "\\i0";
  if (auto n = colours.of(b.color))
    out += fmt::format("\\cf{}", *n);
  else if (!first)
    out += "\\cf0";
  return out;
}

}  // namespace

std::string rtf_text(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    // The call moves pos on past what it read, which is why the loop has no step of its own.
    const char32_t c = quarn_platform::utf8::next_lossy(text, pos);
    if (c == '\t' || c == '\n' || c == '\r') {
      out += static_cast<char>(c);
      continue;
    }
    if (c < 0x20 || c == 0x7F || c == 0xFFFE || c == 0xFFFF) continue;
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // RTF takes signed 16-bit numbers, followed by a substitute character for readers without
    // Unicode. Characters beyond U+FFFF become two units: U+1F600 is D83D DE00, written as -10179
    // and -8704.
    for (char16_t unit : quarn_platform::utf16::encode(c))
      out += fmt::format("\\u{}?", static_cast<std::int16_t>(unit));
  }
  return out;
}

std::string rtf(std::span<const layout::Page> pages) {
  const auto flow = layout::items(pages);
  Colours colours;
  for (const auto& item : flow) {
    if (const auto* p = std::get_if<layout::item::Paragraph>(&item))
      for (const auto& run : p->runs) colours.add(run.block->color);
    else if (const auto* t = std::get_if<layout::item::Table>(&item))
      for (const auto& row : t->table.rows)
        for (const auto& cell : row) colours.add(cell.color);
  }
  std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\n";
  if (!colours.list.empty()) {
    out += "{\\colortbl;";
    for (const auto& c : colours.list) out += fmt::format("\\red{}\\green{}\\blue{};", c[0], c[1], c[2]);
    out += "}\n";
  }
  for (const auto& item : flow) {
    if (const auto* p = std::get_if<layout::item::Paragraph>(&item)) {
      if (p->runs.empty()) continue;
      // This group stays open until the \par below, with the other runs nested inside it.
      out += "{\\pard" + formatting(*p->runs[0].block, true, colours) + " " + rtf_text(p->runs[0].text);
      for (std::size_t i = 1; i < p->runs.size(); ++i)
        out += "{" + formatting(*p->runs[i].block, false, colours) + " " + rtf_text(p->runs[i].text) + "}";
      out += "\\par}\n";
    } else if (const auto* t = std::get_if<layout::item::Table>(&item)) {
      std::vector<double> bounds = t->table.columns;
      bounds.push_back(t->table.x1);
      std::vector<std::int64_t> cellx;
      // Right cell edges in twips, 20 to the point. The first left edge is skipped: columns at 72
      // and 200 with x1 = 300 give 4000 and 6000.
      for (std::size_t i = 1; i < bounds.size(); ++i)
        cellx.push_back(sat_cast<std::int64_t>(bounds[i] * 20));
      for (const auto& row : t->table.rows) {
        out += "\\trowd\\trgaph108";
        std::size_t total = 0;
        for (const auto& cell : row) {
          total += std::max<std::uint32_t>(cell.span, 1);
          // RTF wants all cell edges before the first cell's content, hence two loops over the
          // row. A spanning cell takes the edge of its last column; total is at least 1, so the
          // index can't go below 0, and extra cells reuse the last edge.
          if (!cellx.empty()) out += fmt::format("\\cellx{}", cellx[std::min(total, cellx.size()) - 1]);
        }
        for (const auto& cell : row) {
          out += fmt::format("{{\\intbl\\fs{}", half_points(cell.size));
          if (cell.bold) out += "\\b";
          if (cell.italic) out += "\\i";
          if (auto n = colours.of(cell.color)) out += fmt::format("\\cf{}", *n);
          out += " " + rtf_text(cell.text) + "}\\cell";
        }
        out += "\\row\n";
      }
    } else if (const auto* i = std::get_if<layout::item::Image>(&item)) {
      const auto& img = *i->image;
      if (!img.data || img.data->empty()) continue;
      const double w = numbers::clamp_finite(img.x1 - img.x0, 1, 4000, 1);
      const double h = numbers::clamp_finite(img.y1 - img.y0, 1, 4000, 1);
      // Shrinks to fit 450 by 576 points but doesn't enlarge. A 900 by 600 picture gets scale 0.5
      // and a goal of 9000 by 6000 twips.
      const double scale = std::min({450 / w, 576 / h, 1.0});
      const auto gw = std::clamp<std::int64_t>(sat_cast<std::int64_t>(w * scale * 20), 1, 9000);
      const auto gh = std::clamp<std::int64_t>(sat_cast<std::int64_t>(h * scale * 20), 1, 11520);
      const bool jpeg = img.extension == "jpg" || img.extension == "jpeg";
      out += fmt::format("{{\\pict\\{}\\picwgoal{}\\pichgoal{} ", jpeg ? "jpegblip" : "pngblip", gw, gh);
      static constexpr char kHex[] = "0123456789abcdef";
      // Two hex digits per byte plus the closing brace and line break.
      out.reserve(out.size() + img.data->size() * 2 + 2);
      for (std::uint8_t b : *img.data) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
      out += "}\n";
    } else {
      // A PageBreak item. Since items was given all pages at once, one stands before each page but
      // the first.
      out += "\\page\n";
    }
  }
  out += "}";
  return out;
}

}  // namespace quarn_export::as_rtf
