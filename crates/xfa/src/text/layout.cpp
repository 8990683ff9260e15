/*
 * Breaks paragraphs of styled runs into lines that fit a box and places them as spans with a
 * position and a style. Runs become words that carry their own style and measured width; words
 * fill lines, and neighbouring words of one style merge into a span. Wrapping, alignment and span
 * positions all measure through width_in, so a change to it moves all three together. Embedded
 * text is fetched through a resolver under one byte budget for the whole call.
 */
#include "quarn_xfa/text/layout.hpp"

#include <algorithm>

#include "quarn_fonts/std14_metrics.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_xfa::text {

namespace utf8 = quarn_platform::utf8;

// The order of the tests decides mixed names: "Noto Sans Mono" is Courier because mono is tested
// first, and "MS Sans Serif" is Helvetica because a name with sans is kept out of the serif case.
// Unknown names fall back to Helvetica.
Family Family::of(std::string_view typeface) {
  const std::string lower = quarn_platform::ascii::lower(typeface);
  auto has = [&](std::string_view part) { return lower.find(part) != std::string::npos; };
  if (has("courier") || has("mono")) return Courier;
  if (has("times") || has("georgia") || has("garamond") || has("minion")) return Times;
  if (has("serif") && !has("sans")) return Times;
  return Helvetica;
}

namespace {

// Each family takes four neighbouring tables, with bold adding 1 and italic 2, so bold italic
// Times is 4 + 1 + 2 = 7. The order must match that of WIDTHS.
std::size_t font_index(Family family, bool bold, bool italic) {
  const std::size_t first = family == Family::Courier ? 8 : family == Family::Times ? 4 : 0;
  return first + (bold ? 1 : 0) + (italic ? 2 : 0);
}

double width_in(std::string_view text, Family family, bool bold, bool italic, double size, double scale) {
  const auto& table = quarn_fonts::std14_metrics::WIDTHS[font_index(family, bold, italic)];
  double sum = 0;
  for (std::uint8_t byte : quarn_fonts::win_ansi(text)) sum += table[byte];
  // Table widths are thousandths of the font size: a sum of 1500 at size 10 and scale 1 is 15.
  return sum * size / 1000.0 * scale;
}

double word_width(const Word& w, std::string_view text) {
  return width_in(text, w.family, w.bold, w.italic, w.size, w.horizontal_scale);
}

std::string_view without_trailing_spaces(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Literal text as it is measured: breaks and odd spaces become spaces,
// curly quotes and dashes their plain forms, invisible marks go.
std::string normalised(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t from = pos;
    const char32_t c = utf8::next_lossy(text, pos);
    switch (c) {
      case U'\t': case U'\n': case U'\r': case 0x2009: case 0x2028: case 0x2029: case 0x202F: case 0x3000:
        out += ' ';
        break;
      case 0x2018: case 0x2019:
        out += '\'';
        break;
      case 0x2010: case 0x2011: case 0x2012: case 0x2013:
        out += '-';
        break;
      case 0x00AD: case 0x200B: case 0x200C: case 0x200D: case 0xFEFF:
        break;
      default:
        // Copies the source bytes rather than encoding the decoded character again, so malformed
        // input passes through unchanged.
        out.append(text.substr(from, pos - from));
    }
  }
  return out;
}

}  // namespace

double text_width(std::string_view text, const Style& style) {
  return width_in(text, style.family, style.bold, style.italic, style.size, style.horizontal_scale);
}

// Cuts at a byte count, not a character count. A one-byte letter followed by a three-byte
// character, cut to a budget of 2, leaves just the letter.
std::string_view prefix(std::string_view text, std::size_t budget) {
  if (text.size() <= budget) return text;
  std::size_t end = budget;
  // Back off continuation bytes so no character is cut.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// One paragraph per line of text, with CR LF taken as a single break. The last piece is pushed
// even when empty, so empty text gives one empty paragraph and "a\n" gives two.
std::vector<model::Paragraph> plain(std::string_view text) {
  std::vector<model::Paragraph> out;
  std::string piece;
  auto push = [&] {
    model::Paragraph p;
    model::Run run;
    run.text = std::move(piece);
    p.runs.push_back(std::move(run));
    out.push_back(std::move(p));
    piece.clear();
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t from = pos;
    const char32_t c = utf8::next_lossy(text, pos);
    if (c == U'\r' && pos < text.size() && text[pos] == '\n') ++pos;
    if (c == U'\r' || c == U'\n' || c == 0x2028 || c == 0x2029)
      push();
    else
      piece.append(text.substr(from, pos - from));
  }
  push();
  return out;
}

// Splits runs into words and resolves embedded ones. The budget is the caller's and shrinks across
// calls; once it is spent, embedded runs are skipped while literal ones still appear. Without a
// resolver an embedded run gives no words.
std::vector<Word> words(const std::vector<model::Run>& runs, const Style& base, const Resolver& resolve,
                        std::size_t& budget) {
  std::vector<Word> out;
  for (const model::Run& run : runs) {
    std::string text;
    if (run.embed) {
      if (budget == 0) continue;
      std::string answer = resolve ? resolve(*run.embed, budget) : std::string();
      // The resolver is told the budget, but its answer is cut all the same, so the subtraction
      // below cannot go under zero.
      text = std::string(prefix(answer, budget));
      budget -= std::min(budget, text.size());
    } else {
      text = normalised(run.text);
    }
    if (text.empty()) continue;
    Word style;
    style.size = std::clamp(run.size.value_or(base.size), 1.0, 300.0);
    style.horizontal_scale = std::min(std::max(run.horizontal_scale.value_or(base.horizontal_scale), 0.01), 10.0);
    style.colour = base.colour;
    style.family = base.family;
    style.bold = run.bold.value_or(base.bold);
    style.italic = run.italic.value_or(base.italic);
    style.underline = run.underline.value_or(base.underline);
    style.link = run.link;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t space = text.find(' ', start);
      // A space stays with the word before it, and further spaces become words of their own: "a
      // b" splits into "a ", " " and "b". Joining the words gives back the exact text.
      const std::size_t end = space == std::string::npos ? text.size() : space + 1;
      Word w = style;
      w.text = text.substr(start, end - start);
      w.width = word_width(w, w.text);
      out.push_back(std::move(w));
      start = end;
    }
  }
  return out;
}

namespace {

// A finished line keeps its paragraph's alignment, since lines of all paragraphs are placed
// together later.
struct Finished {
  Line line;
  std::optional<model::HAlign> align;
};

bool same_style(const Word& a, const Word& b) {
  const bool links = (!a.link && !b.link) || (a.link && b.link && *a.link == *b.link);
  return a.bold == b.bold && a.italic == b.italic && a.size == b.size && a.underline == b.underline &&
         a.horizontal_scale == b.horizontal_scale && a.family == b.family && a.colour == b.colour && links;
}

// The width that counts for fitting: trailing spaces may hang past the right edge without forcing
// a break.
double trimmed_width(const Word& w) {
  const std::string_view t = without_trailing_spaces(w.text);
  return t.size() == w.text.size() ? w.width : word_width(w, t);
}

}  // namespace

// Works in two passes, because vertical alignment needs the total height before the first line can
// be placed. Returns the spans, with y on the baseline, and that height, which may exceed the box.
std::pair<std::vector<Span>, double> layout(const std::vector<model::Paragraph>& paragraphs, const model::Rect& box,
                                            const ParaSettings& para, const Style& base, const Resolver& resolve) {
  if (paragraphs.empty()) return {{}, 0.0};
  const double available = std::max(box.w - para.margin_left - para.margin_right, 1.0);
  const double indent = std::max(para.text_indent, 0.0);
  std::size_t budget = kEmbedBudget;
  std::vector<Finished> lines;

  for (std::size_t pi = 0; pi < paragraphs.size(); ++pi) {
    const model::Paragraph& paragraph = paragraphs[pi];
    const std::vector<Word> list = words(paragraph.runs, base, resolve, budget);
    Line line{{}, 0, base.size, true};
    // Read afresh at each use: finish() starts a line that is not first, and the limit then grows
    // by the indent.
    auto limit = [&] { return available - (line.first ? indent : 0.0); };
    auto append = [&](Word w) {
      line.width += w.width;
      line.size = std::max(line.size, w.size);
      line.words.push_back(std::move(w));
    };
    auto finish = [&] {
      lines.push_back({std::move(line), paragraph.align});
      line = Line{{}, 0, base.size, false};
    };
    // Breaks a word too wide for a line between characters. It starts on an empty line, and its
    // last piece stays on the open line so that following words can join it.
    auto split = [&](const Word& w) {
      std::string piece;
      double piece_width = 0;
      std::size_t chars = 0;
      std::size_t pos = 0;
      while (pos < w.text.size()) {
        const std::size_t from = pos;
        utf8::next_lossy(w.text, pos);
        const std::string_view ch(w.text.data() + from, pos - from);
        const double cw = word_width(w, ch);
        piece_width += cw;
        // At least one character goes on a line even if it is too wide, otherwise the split would
        // never advance.
        if (piece_width > limit() && chars > 0) {
          Word part = w;
          part.text = piece;
          part.width = word_width(part, part.text);
          append(std::move(part));
          finish();
          piece.assign(ch);
          piece_width = cw;
          chars = 1;
        } else {
          piece.append(ch);
          ++chars;
        }
      }
      Word rest = w;
      rest.text = std::move(piece);
      rest.width = word_width(rest, rest.text);
      append(std::move(rest));
    };
    for (const Word& w : list) {
      const double t = trimmed_width(w);
      if (line.width + t <= limit()) {
        append(w);
      } else if (!line.words.empty()) {
        finish();
        // The new line has no indent, so the full width applies; a word that failed only for lack
        // of room fits here whole.
        if (t <= available)
          append(w);
        else
          split(w);
      } else {
        split(w);
      }
    }
    if (!line.words.empty())
      finish();
    else if (list.empty() && pi + 1 < paragraphs.size())
      lines.push_back({Line{{}, 0, base.size, true}, paragraph.align});
  }

  auto height_of = [&](const Line& line) { return para.line_height ? *para.line_height : 1.15 * line.size; };
  double height = 0;
  for (const Finished& f : lines) height += height_of(f.line);
  height += (para.space_above + para.space_below) * static_cast<double>(paragraphs.size());

  double offset = 0;
  if (para.v_align == 1) offset = (box.h - height) * 0.5;
  if (para.v_align == 2) offset = box.h - height;
  // Text taller than the box starts at its top and runs over the bottom. With a box of 50 and text
  // of 20, the offset is 15 centred and 30 at the bottom.
  offset = std::max(offset, 0.0);
  double top = box.y + offset + para.space_above;

  std::vector<Span> spans;
  for (const Finished& f : lines) {
    const Line& line = f.line;
    const double lh = height_of(line);
    const double s = line.size;
    double trailing = 0;
    // Sums the spaces at the line's end, which may span several words, and stops at the first word
    // holding anything else. Without this, centred and right-aligned lines would sit too far left.
    for (auto it = line.words.rbegin(); it != line.words.rend(); ++it) {
      trailing += it->width - trimmed_width(*it);
      if (!without_trailing_spaces(it->text).empty()) break;
    }
    const double content = std::max(line.width - trailing, 0.0);
    // The paragraph's own alignment wins over the box's. The cast relies on the kinds being
    // numbered as h_align is, with 1 centred and 2 right.
    const std::uint8_t align = f.align ? static_cast<std::uint8_t>(f.align->kind) : para.h_align;
    const double limit = available - (line.first ? indent : 0.0);
    double shift = 0;
    if (align == 1) shift = std::max((limit - content) * 0.5, 0.0);
    if (align == 2) shift = std::max(limit - content, 0.0);
    const double bottom = top + lh;
    // With size 10 and line height 11.5 the baseline lies 0.5 * 3.5 + 0.8 = 2.55 above the line's
    // bottom.
    const double baseline = bottom - 0.5 * std::max(lh - 0.8 * s, 0.0) - 0.08 * s;
    double x = box.x + para.margin_left + (line.first ? indent : 0.0) + shift;
    const Word* open = nullptr;
    for (const Word& w : line.words) {
      if (open && same_style(*open, w)) {
        spans.back().text += w.text;
        continue;
      }
      // Moves past the previous span by measuring its merged text in the style of the word that
      // opened it.
      if (open) x += word_width(*open, spans.back().text);
      Span span;
      span.text = w.text;
      span.size = w.size;
      span.colour = w.colour;
      span.horizontal_scale = w.horizontal_scale;
      span.family = w.family;
      span.bold = w.bold;
      span.italic = w.italic;
      span.underline = w.underline;
      span.x = x;
      span.y = baseline;
      span.link = w.link;
      spans.push_back(std::move(span));
      open = &w;
    }
    top = bottom;
  }
  return {std::move(spans), height};
}

}  // namespace quarn_xfa::text
