/*
 * Turns laid-out pages into Markdown, one block per paragraph, table or page break. Text is
 * escaped by md_text first and only then wrapped by emphasis, so the added asterisks are not
 * escaped themselves. Since asterisks work as emphasis only next to certain characters, paragraph
 * asks marks about the neighbours of each styled stretch, and emphasis falls back to HTML tags
 * where they would fail.
 */
#include "quarn_export/as_markdown.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include "quarn_export/text.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_export::as_markdown {

namespace {

// Caps how many columns one cell can claim, so a span of 1000 adds 63 columns rather than 1000.
constexpr std::size_t kMaxSpan = 63;

bool space(char32_t c) {
  return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}
bool alnum(char32_t c) {
  const auto u = static_cast<UChar32>(c);
  return u_isUAlphabetic(u) || u_getIntPropertyValue(u, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}
bool ascii_punct(char32_t c) {
  return c > 0x20 && c < 0x7F && !std::isalnum(static_cast<int>(c));
}

std::optional<char32_t> first_char(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::size_t pos = 0;
  return quarn_platform::utf8::next_lossy(s, pos);
}
std::optional<char32_t> last_char(std::string_view s) {
  if (s.empty()) return std::nullopt;
  return quarn_platform::utf8::decode_before(s, s.size()).cp;
}

struct Segment {
  std::string text;
  bool bold = false, italic = false;
};

// Joins neighbouring runs of equal style into segments, so that a word split over two bold runs
// gets one pair of markers. Heading text counts as not bold.
std::string paragraph(const layout::item::Paragraph& p) {
  std::vector<Segment> segs;
  for (const auto& run : p.runs) {
    const bool bold = run.block->bold && p.heading == 0, italic = run.block->italic;
    if (!segs.empty() && segs.back().bold == bold && segs.back().italic == italic)
      segs.back().text += run.text;
    else
      segs.push_back(Segment{run.text, bold, italic});
  }
  // All segments are escaped before the next loop, which looks ahead at the following one and must
  // see the characters as they will be written.
  for (auto& s : segs) s.text = md_text(s.text);
  std::string out;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    const auto& s = segs[i];
    // The last character of out may be a marker written for the previous segment, which is why out
    // is checked and not the previous text.
    const bool open = marks(first_char(text::trim(s.text)), last_char(out));
    bool close = true;
    if (i + 1 < segs.size()) {
      const auto& next = segs[i + 1];
      // A styled neighbour will begin with its own marker, so only leading whitespace, which
      // emphasis moves outside that marker, makes closing asterisks possible here.
      if (next.bold || next.italic)
        close = !next.text.empty() && text::starts_with_space(next.text);
      else
        close = marks(last_char(text::trim(s.text)), first_char(next.text));
    }
    out += emphasis(s.text, s.bold, s.italic, open, close);
  }
  std::string body(text::trim(out));
  if (body.empty()) return body;
  if (p.heading == 1 || p.heading == 2) return std::string(p.heading, '#') + " " + body;
  // Keeps ordinary text from being read as a list item: "12. May" becomes "12\. May" and "- x"
  // becomes "\- x", while "2024 report" stays as it is.
  std::size_t digits = 0;
  while (digits < body.size() && body[digits] >= '0' && body[digits] <= '9') ++digits;
  if (digits > 0 && digits < body.size() && (body[digits] == '.' || body[digits] == ')'))
    body.insert(digits, 1, '\\');
  else if (body.starts_with('+') || body.starts_with('-'))
    body.insert(0, 1, '\\');
  return body;
}

std::string table(const layout::Table& t) {
  std::size_t columns = 0;
  for (const auto& row : t.rows) {
    std::size_t sum = 0;
    // A span of 0 counts as 1. The fill loop below must clamp in the same way, or rows would not
    // match this width.
    for (const auto& c : row) sum += std::min<std::size_t>(std::max<std::uint32_t>(c.span, 1), kMaxSpan);
    columns = std::max(columns, sum);
  }
  if (columns == 0) return {};
  std::string out;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    std::vector<std::string> cells;
    for (const auto& c : t.rows[r]) {
      cells.push_back(emphasis(md_text(c.text), c.bold, c.italic, true, true));
      const std::size_t k = std::min<std::size_t>(std::max<std::uint32_t>(c.span, 1), kMaxSpan);
      for (std::size_t e = 1; e < k; ++e) cells.emplace_back();
    }
    // Pads short rows. With spans 2 and 1 in one row and a single cell in another, columns is 3
    // and the second row gains two empty cells.
    cells.resize(columns);
    std::string line = "| ";
    for (std::size_t i = 0; i < cells.size(); ++i) line += (i ? " | " : "") + cells[i];
    line += " |";
    if (r > 0) out += '\n';
    out += line;
    // The first row always serves as the header, because a Markdown table needs the delimiter line
    // beneath it.
    if (r == 0) {
      out += "\n|";
      for (std::size_t i = 0; i < columns; ++i) out += " --- |";
    }
  }
  return out;
}

}  // namespace

std::string md_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = quarn_platform::utf8::next_lossy(text, pos);
    // Line breaks become spaces, which keeps a table cell or heading on one line.
    if (c == '\t' || c == '\n' || c == '\r') {
      out += ' ';
      continue;
    }
    if (c < 0x20 || c == 0x7F || c == 0xFFFE || c == 0xFFFF) continue;
    switch (c) {
      case '!':
      case '#':
      case '&':
      case '*':
      case '<':
      case '>':
      case '[':
      case '\\':
      case ']':
      case '_':
      case '`':
      case '|':
      case '~':
        out += '\\';
        break;
      default:
        break;
    }
    // A replacement character is encoded afresh, so malformed source bytes are not copied through.
    if (c == quarn_platform::utf8::kReplacement)
      quarn_platform::utf8::append(out, c);
    else
      out.append(text.substr(start, pos - start));
  }
  return out;
}

// Tells whether asterisks work between inner, the styled text's edge, and outer, the character
// beyond it. Another asterisk outside would merge with the marker. Punctuation inside needs
// whitespace or ASCII punctuation outside: "(" after "a" fails, after "-" it passes.
bool marks(std::optional<char32_t> inner, std::optional<char32_t> outer) {
  if (!outer || space(*outer)) return true;
  if (!inner || *outer == '*') return false;
  if (alnum(*inner)) return true;
  return ascii_punct(*outer);
}

std::string emphasis(std::string_view t, bool bold, bool italic, bool may_open, bool may_close) {
  if ((!bold && !italic) || text::trim(t).empty()) return std::string(t);
  const std::string_view core = text::trim(t);
  // The subtraction relies on trim returning a view into t. Outer whitespace is kept outside the
  // markers, so bold " word " gives " **word** ".
  const std::size_t lead_len = static_cast<std::size_t>(core.data() - t.data());
  const std::string_view lead = t.substr(0, lead_len), trail = t.substr(lead_len + core.size());
  const bool open = may_open || !lead.empty(), close = may_close || !trail.empty();
  std::string_view o, c;
  // Both ends must qualify, since an asterisk cannot pair with a tag.
  if (open && close) {
    o = c = bold && italic ? "***" : bold ? "**" : "*";
  } else if (bold && italic) {
    o = "<strong><em>", c = "</em></strong>";
  } else if (bold) {
    o = "<strong>", c = "</strong>";
  } else {
    o = "<em>", c = "</em>";
  }
  std::string out(lead);
  out += o;
  out += core;
  out += c;
  out += trail;
  return out;
}

std::string markdown(std::span<const layout::Page> pages) {
  std::vector<std::string> blocks;
  for (const auto& item : layout::items(pages)) {
    std::string b;
    if (const auto* p = std::get_if<layout::item::Paragraph>(&item))
      b = paragraph(*p);
    else if (const auto* t = std::get_if<layout::item::Table>(&item))
      b = table(t->table);
    else if (std::holds_alternative<layout::item::PageBreak>(item))
      b = "---";
    // Images and other unhandled items leave b empty and are dropped here, as are blank paragraphs
    // and tables without cells.
    if (!b.empty()) blocks.push_back(std::move(b));
  }
  std::string out;
  // The blank line between blocks matters for "---", which directly under text would turn that
  // text into a heading.
  for (std::size_t i = 0; i < blocks.size(); ++i) out += (i ? "\n\n" : "") + blocks[i];
  out += '\n';
  return out;
}

}  // namespace quarn_export::as_markdown
