/*
 * Lays out plain text as pages of Helvetica, and builds documents from page contents that are
 * already written. The two text entry points differ only in how they treat characters the font
 * can't draw: one refuses the text with a line number, the other spells out the code points. Both
 * then hand over to one layout step, which wraps, splits into pages and writes a content stream
 * for each. A page tree is opened on a new document, given its pages in order and then finished,
 * and a failure at either end is returned to the caller.
 */
#include "quarn_create/text.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "quarn_create/pages.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_fonts/pdf/standard.hpp"

namespace quarn_create {

using quarn_cos::document::Document;
using namespace quarn_cos::object;

namespace {

// The next character of UTF-8 text; a malformed sequence reads as U+FFFD.
char32_t next_char(std::string_view s, std::size_t& i) { return quarn_platform::utf8::next_lossy(s, i); }

// Scans left to right and doesn't look again at what it inserted. `from` must not be empty, since
// an empty match would never move `at` forward.
std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  std::size_t at = 0;
  while (true) {
    std::size_t hit = s.find(from, at);
    if (hit == std::string::npos) break;
    out.append(s, at, hit - at);
    out.append(to);
    at = hit + from.size();
  }
  out.append(s, at, std::string::npos);
  return out;
}

}  // namespace

std::expected<Document, CreateError> set_text(std::string_view title, std::string_view text,
                                              double width, double height, double font_size) {
  double size = (std::isfinite(font_size) && font_size > 0) ? std::clamp(font_size, 4.0, 72.0) : 11.0;
  double leading = 1.25 * size;
  double text_width = std::max(width - 144.0, 36.0);
  double per_page_f = std::floor((height - 144.0) / leading);
  // At least one line goes on a page however low it is, and the upper bound keeps the cast within
  // the integer's range.
  std::size_t per_page = (std::isfinite(per_page_f) && per_page_f >= 1.0)
                             ? static_cast<std::size_t>(std::min(per_page_f, 1e9))
                             : 1;
  double first_y = height - 72.0 - size;

  std::string source = replace_all(replace_all(std::string(text), "\r\n", "\n"), "\t", "    ");
  // Lines, with none standing for a page-break mark.
  std::vector<std::optional<std::string>> items;
  std::size_t at = 0;
  while (true) {
    std::size_t ff = source.find('\f', at);
    // The view points into `source`, which must stay unchanged until the loop ends.
    std::string_view part = std::string_view(source).substr(at, ff == std::string::npos ? std::string::npos : ff - at);
    for (auto& line : quarn_fonts::wrap(part, size, text_width)) items.emplace_back(std::move(line));
    items.emplace_back(std::nullopt);
    if (ff == std::string::npos) break;
    at = ff + 1;
  }
  items.pop_back();  // the final mark starts nothing

  // Starting with one page means that empty text still gives a document with a page.
  std::vector<std::vector<std::string>> pages(1);
  for (auto& item : items) {
    if (!item) {
      pages.emplace_back();
    } else {
      // A new page opens only when another line needs it, so text that exactly fills a page leaves
      // no blank one behind.
      if (pages.back().size() >= per_page) pages.emplace_back();
      pages.back().push_back(std::move(*item));
    }
  }

  Document document = Document::new_empty();
  ObjRef font_ref = document.add(Object(quarn_fonts::pdf::standard_font_dict("Helvetica")));
  auto tree = Pages::of(document);
  if (!tree) return std::unexpected(tree.error());
  // TL sets the step that each T* takes down the page, so only the first line needs a position.
  std::string head = fmt::format("BT /F1 {} Tf {:.3f} TL {} {:.3f} Td\n", size, leading, 72, first_y);
  for (const auto& lines : pages) {
    std::vector<std::uint8_t> content(head.begin(), head.end());
    for (const auto& line : lines) {
      auto lit = quarn_fonts::literal(quarn_fonts::win_ansi(line));
      content.insert(content.end(), lit.begin(), lit.end());
      static constexpr std::string_view kShow = " Tj T*\n";
      content.insert(content.end(), kShow.begin(), kShow.end());
    }
    content.push_back('E');
    content.push_back('T');
    content.push_back('\n');
    Dict fonts;
    // The name must match the /F1 in `head`. All pages share the one font object.
    fonts.set("F1", Object(font_ref));
    Dict resources;
    resources.set("Font", Object(std::move(fonts)));
    tree->add(document, width, height, std::move(resources), std::move(content));
  }
  if (auto done = tree->finish(document); !done) return std::unexpected(done.error());
  set_title(document, title);
  return document;
}

std::expected<Document, CreateError> from_text(std::string_view title, std::string_view text,
                                               double width, double height, double font_size) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = next_char(text, i);
    if (c == '\n') {
      ++line;
      continue;
    }
    // These are layout marks, not glyphs, so they skip the font check.
    if (c == '\f' || c == '\t' || c == '\r') continue;
    if (!quarn_fonts::win_ansi_byte(c))
      return std::unexpected(
          CreateError(quarn_fonts::undrawable_message(c, fmt::format("the text (line {})", line))));
  }
  return set_text(title, text, width, height, font_size);
}

std::expected<std::pair<Document, std::size_t>, CreateError> from_text_escaped(
    std::string_view title, std::string_view text, double width, double height, double font_size) {
  std::string escaped;
  escaped.reserve(text.size());
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    char32_t c = next_char(text, i);
    // U+FFFD is escaped whatever the font lookup says, so malformed input shows up as [U+FFFD] and
    // is counted.
    if (c == '\n' || c == '\f' || c == '\r' || c == '\t' || (quarn_fonts::win_ansi_byte(c) && c != 0xFFFD)) {
      escaped.append(text.substr(start, i - start));
    } else {
      // Four digits is the minimum, not a limit: U+1F600 becomes [U+1F600].
      escaped += fmt::format("[U+{:04X}]", static_cast<std::uint32_t>(c));
      ++count;
    }
  }
  if (count > 0)
    escaped = "Characters Helvetica can't draw are written as [U+XXXX] code points.\n\n" + escaped;
  auto document = set_text(title, escaped, width, height, font_size);
  if (!document) return std::unexpected(document.error());
  return std::pair<Document, std::size_t>(std::move(*document), count);
}

std::expected<Document, CreateError> from_contents(const std::vector<PageContent>& pages) {
  if (pages.empty() || pages.size() > 10000) return std::unexpected(CreateError("invalid page count"));
  auto size_ok = [](double v) { return std::isfinite(v) && v >= 3.0 && v <= 14400.0; };
  // Every size is checked before the document is begun, so one bad page rejects the whole list.
  for (const auto& page : pages)
    if (!size_ok(page.width) || !size_ok(page.height))
      return std::unexpected(CreateError("invalid page size"));
  Document document = Document::new_empty();
  auto tree = Pages::of(document);
  if (!tree) return std::unexpected(tree.error());
  for (const auto& page : pages) {
    std::optional<std::vector<std::uint8_t>> content;
    // An empty page passes no content at all instead of an empty stream.
    if (!page.content.empty()) content = page.content;
    tree->add(document, page.width, page.height, page.resources, content);
  }
  if (auto done = tree->finish(document); !done) return std::unexpected(done.error());
  return document;
}

}  // namespace quarn_create
