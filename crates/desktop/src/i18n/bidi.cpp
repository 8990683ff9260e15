/*
 * Breaks text into lines for display and lays out text aligned to the interface's direction. wrap
 * splits the text into paragraphs with ICU, cuts each into words and fills lines for as long as
 * the caller's fits accepts them. Each line carries the base direction of its paragraph, found
 * from the text itself, while layout_ui follows the current language. Ranges are byte offsets into
 * UTF-8, so ICU's UTF-16 positions are mapped back first.
 */
#include "quarn_desktop/i18n/bidi.hpp"

#include <unicode/ubidi.h>

#include <cmath>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::i18n::bidi {

namespace {

namespace utf8 = quarn_platform::utf8;

struct Paragraph {
  std::size_t from = 0, to = 0;  // bytes
  bool rtl = false;
};

// Paragraph ranges and base directions from the library's bidirectional
// algorithm (the one the toolkit orders rows with). A carriage return and
// line feed pair ends one paragraph, not two.
std::vector<Paragraph> paragraphs(std::string_view text) {
  std::vector<Paragraph> out;
  if (text.empty()) return out;
  // For each UTF-16 unit, where its character starts.
  auto [u16, byte_at] = utf8::to_utf16_mapped(text);

  UErrorCode status = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(u16.size()), 0, &status);
  if (U_SUCCESS(status)) {
    // The first strongly directional character decides each paragraph, and left to right applies
    // where there is none. ICU keeps a pointer to u16 instead of copying it, so the buffer must
    // live until ubidi_close.
    ubidi_setPara(bidi, u16.data(), static_cast<int32_t>(u16.size()), UBIDI_DEFAULT_LTR, nullptr, &status);
  }
  const int32_t count = U_SUCCESS(status) ? ubidi_countParagraphs(bidi) : 0;
  for (int32_t i = 0; i < count && U_SUCCESS(status); ++i) {
    int32_t start = 0, limit = 0;
    UBiDiLevel level = 0;
    ubidi_getParagraphByIndex(bidi, i, &start, &limit, &level, &status);
    if (U_FAILURE(status)) break;
    // The last limit equals the number of units, so byte_at must have an entry past the final one.
    // For "é\nb" the first paragraph is units 0 to 2, bytes 0 to 3. Odd levels run right to left.
    out.push_back({byte_at[static_cast<std::size_t>(start)], byte_at[static_cast<std::size_t>(limit)],
                   (level & 1) != 0});
  }
  if (bidi) ubidi_close(bidi);
  if (U_FAILURE(status)) {
    // Without the algorithm's answer the text is one left-to-right paragraph
    // rather than nothing.
    out.assign(1, Paragraph{0, text.size(), false});
  }
  return out;
}

bool is_separator(char32_t c) {
  return c == U'\n' || c == U'\r' || c == 0x1C || c == 0x1D || c == 0x1E || c == 0x85 || c == 0x2029;
}

// No-break spaces count too, so a line may break at them. The line separator 0x2028 parts words
// here but does not end a paragraph.
bool is_space(char32_t c) {
  return (c >= U'\t' && c <= U'\r') || c == U' ' || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view drop_trailing_separators(std::string_view p) {
  while (!p.empty()) {
    const auto step = utf8::decode_before(p, p.size());
    if (!step.valid || !is_separator(step.cp)) break;
    p.remove_suffix(step.len);
  }
  return p;
}

struct Word {
  std::size_t from = 0, to = 0;
};

// Ends are exclusive: " ab c" gives 1 to 3 and 4 to 5.
std::vector<Word> words_of(std::string_view p) {
  std::vector<Word> out;
  bool in_word = false;
  for (std::size_t pos = 0; pos < p.size();) {
    const std::size_t start = pos;
    const char32_t c = utf8::next_lossy(p, pos);
    if (is_space(c)) {
      in_word = false;
    } else if (in_word) {
      out.back().to = pos;
    } else {
      out.push_back({start, pos});
      in_word = true;
    }
  }
  return out;
}

}  // namespace

weft_ui::tk::Align ui_direction() {
  return i18n::current().rtl() ? weft_ui::tk::Align::End : weft_ui::tk::Align::Start;
}

std::shared_ptr<const weft_ui::tk::Galley> layout_ui(weft_ui::tk::Context& ctx, std::string_view text,
                                                     const weft_ui::tk::FontId& font,
                                                     weft_ui::tk::Color32 color) {
  auto job = weft_ui::tk::LayoutJob::simple(text, weft_ui::tk::TextFormat{font, color});
  job.halign = ui_direction();
  return ctx.fonts().layout(std::move(job));
}

// Lines start and end at words, so spaces at a break vanish while those inside a line stay. Empty
// text gives no lines, but an empty paragraph gives a blank one.
std::vector<Line> wrap(std::string_view text, const std::function<bool(std::string_view)>& fits) {
  std::vector<Line> lines;
  for (const Paragraph& para : paragraphs(text)) {
    const std::string_view p = drop_trailing_separators(text.substr(para.from, para.to - para.from));
    const auto words = words_of(p);
    if (words.empty()) {
      lines.push_back({std::string(), para.rtl});
      continue;
    }
    std::size_t line_start = 0;
    std::size_t line_end = 0;
    auto close = [&](std::size_t end) {
      lines.push_back({std::string(p.substr(line_start, end - line_start)), para.rtl});
    };
    // A word that starts a line is checked character by character; the
    // first character of every line is taken as it is, so no line is empty.
    auto start_line_at = [&](const Word& w) {
      line_start = w.from;
      std::size_t pos = w.from;
      utf8::next_lossy(p, pos);
      while (pos < w.to) {
        const std::size_t char_start = pos;
        utf8::next_lossy(p, pos);
        // If three characters fit, "abcdefgh" becomes "abc", "def" and an open line "gh", which
        // the next word may still join.
        if (char_start != line_start && !fits(p.substr(line_start, pos - line_start))) {
          close(char_start);
          line_start = char_start;
        }
      }
      line_end = w.to;
    };
    start_line_at(words.front());
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (fits(p.substr(line_start, words[i].to - line_start))) {
        line_end = words[i].to;
      } else {
        // Closes at the last word that fitted, and must come before start_line_at, which moves
        // line_start.
        close(line_end);
        start_line_at(words[i]);
      }
    }
    close(line_end);
  }
  return lines;
}

}  // namespace quarn_desktop::i18n::bidi
