/*
 * Builds one HTML document as a string from laid-out pages. The two public wrappers pick a mode
 * and go through html_with_mode, whose PageSource overload does the writing: head first, then the
 * items of each page in order, then the closing tags. Text goes through esc before tags are
 * wrapped around it, so the tags remain markup. Mode 0 adds the stylesheet and colours, while
 * other modes leave both out but keep emphasis, tables and images.
 */
#include "quarn_export/as_html.hpp"

#include <fmt/format.h>

#include <array>

#include "quarn_export/as_docx.hpp"
#include "quarn_platform/base64.hpp"

namespace quarn_export::as_html {

namespace {

constexpr std::string_view kStyle =
    "<style>body{max-width:46em;margin:2em auto;font-family:sans-serif;line-height:1.45}img{max-width:100%}"
    "hr{border:0;border-top:1px solid #ccc;margin:2em 0}table{border-collapse:collapse;margin:1em 0}"
    "td,th{border:1px solid #999;padding:2px 6px;vertical-align:top}</style>";

using Bytes3 = std::array<std::uint8_t, 3>;

Bytes3 bytes_of(const layout::Colour& c) {
  return as_docx::channels(c);
}
// Two uppercase digits per channel keep the result at six characters: 0, 10, 255 becomes 000AFF.
std::string hex6(const Bytes3& c) {
  return fmt::format("{:02X}{:02X}{:02X}", c[0], c[1], c[2]);
}
bool black(const Bytes3& c) {
  return c[0] == 0 && c[1] == 0 && c[2] == 0;
}
// Black gives an empty string, as does any colour outside rich mode, so callers can paste the
// result straight into a tag. The leading space belongs to the attribute.
std::string colour_attr(bool rich, const layout::Colour& colour) {
  const auto c = bytes_of(colour);
  return rich && !black(c) ? fmt::format(" style=\"color:#{}\"", hex6(c)) : std::string();
}

}  // namespace

// Passing held, a PageSource, selects the other overload, so this does not call itself.
std::string html_with_mode(std::span<const layout::Page> pages, std::string_view title, int mode) {
  layout::HeldPages held(pages);
  return html_with_mode(held, title, mode);
}

std::string html_with_mode(layout::PageSource& pages, std::string_view title, int mode) {
  const bool rich = mode == 0;
  std::string out = fmt::format(
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>{}</title>\n{}\n</head>\n<body>\n",
      esc(title), rich ? kStyle : std::string_view());
  // The paragraphs of one page at a time, headings judged against the
  // body size of the whole document.
  const double body = pages.body_size();
  for (std::size_t page = 0; page < pages.size(); ++page) {
    // The page break before every page but the first.
    if (page > 0) out += "<hr>\n";
    const layout::Page& one = pages.page(page);
    for (const auto& item : layout::page_items(std::span(&one, 1), 0, body)) {
      if (const auto* p = std::get_if<layout::item::Paragraph>(&item)) {
        // The front() calls below need at least one run.
        if (p->runs.empty()) continue;
        // The first run sets the paragraph colour, and later runs are compared with it.
        const Bytes3 first = bytes_of(p->runs.front().block->color);
        std::string content;
        for (const auto& run : p->runs) {
          std::string piece = esc(run.text);
          if (run.block->italic) piece = fmt::format("<em>{}</em>", piece);
          // Bold is dropped inside headings and only written for body text.
          if (p->heading == 0 && run.block->bold) piece = fmt::format("<strong>{}</strong>", piece);
          const Bytes3 c = bytes_of(run.block->color);
          // The test is against the first run, not against black: in a red paragraph a black run
          // still gets a 000000 span, or it would inherit the red.
          if (rich && c != first) piece = fmt::format("<span style=\"color:#{}\">{}</span>", hex6(c), piece);
          content += piece;
        }
        const std::string attr = colour_attr(rich, p->runs.front().block->color);
        if (p->heading != 0)
          out += fmt::format("<h{0}{1}>{2}</h{0}>\n", p->heading, attr, content);
        else
          out += fmt::format("<p{}>{}</p>\n", attr, content);
      } else if (const auto* t = std::get_if<layout::item::Table>(&item)) {
        out += "<table>\n";
        for (const auto& row : t->table.rows) {
          out += "<tr>";
          for (const auto& cell : row) {
            std::string content = esc(cell.text);
            if (cell.italic) content = fmt::format("<em>{}</em>", content);
            if (cell.bold) content = fmt::format("<strong>{}</strong>", content);
            // Spans of 0 and 1 both mean a plain cell without the attribute.
            const std::string span = cell.span >= 2 ? fmt::format(" colspan=\"{}\"", cell.span) : std::string();
            out += fmt::format("<td{}{}>{}</td>", span, colour_attr(rich, cell.color), content);
          }
          out += "</tr>\n";
        }
        out += "</table>\n";
      } else if (const auto* i = std::get_if<layout::item::Image>(&item)) {
        const auto& img = *i->image;
        // The image bytes are embedded in the page, so no separate image file is needed. Any
        // extension other than jpg is labelled PNG, and an image without data gets an empty
        // payload.
        out += fmt::format("<p><img alt=\"\" src=\"data:{};base64,{}\"></p>\n",
                           img.extension == "jpg" ? "image/jpeg" : "image/png",
                           img.data ? quarn_platform::base64::encode(*img.data) : std::string());
      } else {
        out += "<hr>\n";
      }
    }
  }
  out += "</body>\n</html>\n";
  return out;
}

std::string html(std::span<const layout::Page> pages, std::string_view title) {
  return html_with_mode(pages, title, 0);
}
std::string html_simple(std::span<const layout::Page> pages, std::string_view title) {
  return html_with_mode(pages, title, 1);
}

}  // namespace quarn_export::as_html
