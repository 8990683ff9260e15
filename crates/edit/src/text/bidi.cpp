/*
 * Converts text with right-to-left letters between the order it is drawn in and the order it is
 * read in. Logical to visual is a plain run of ICU's bidirectional algorithm, paragraph by
 * paragraph. The way back is ambiguous, so it is guessed twice, with a wide and a narrow idea of
 * how far a run against the base direction reaches, and each guess is laid out again to see
 * whether it reproduces the drawing. Both directions move clusters, a character with its marks, so
 * that accents and vowel points stay on their letters. Text without right-to-left letters skips
 * the reordering.
 */
#include "quarn_edit/text/bidi.hpp"

#include <algorithm>
#include <memory>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include "line_builder.hpp"
#include "quarn_edit/text/interp.hpp"
#include "quarn_fonts/pdf.hpp"
#include "quarn_platform/utf16.hpp"

namespace quarn_edit::bidi {

namespace {

using quarn_edit::text::interp::is_rtl_letter;

// ASCII, Arabic-Indic and extended Arabic-Indic digits. They form a class of their own because
// numbers run left to right even inside right-to-left text.
bool is_digit(char32_t c) {
  return (c >= 0x30 && c <= 0x39) || (c >= 0x660 && c <= 0x669) || (c >= 0x6F0 && c <= 0x6F9);
}

bool is_ltr_letter(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  // Beyond ASCII, an alphabetic character that isn't right-to-left counts, so Greek, Cyrillic and
  // Han are included. The upper bound keeps the value passed to ICU within Unicode.
  return c >= 0xAA && c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) &&
         !is_rtl_letter(c);
}

// The embedding, override and isolate controls and the direction marks: they steer the layout but
// draw nothing themselves.
bool is_control(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x61C;
}

// Applying this twice gives the character back. Undoing a reversal relies on that, so a new pair
// must be entered in both directions.
char32_t partner(char32_t c) {
  switch (c) {
    case '(': return ')';
    case ')': return '(';
    case '<': return '>';
    case '>': return '<';
    case '[': return ']';
    case ']': return '[';
    case '{': return '}';
    case '}': return '{';
    case 0xAB: return 0xBB;
    case 0xBB: return 0xAB;
    default: return c;
  }
}

std::string encode(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) quarn_fonts::pdf::append_utf8(out, c);
  return out;
}

std::vector<Cluster> clusters_of(std::u32string_view chars) {
  std::vector<Cluster> out;
  for (char32_t c : chars) {
    // A mark at the very start has no letter to join and becomes a cluster of its own.
    if (is_mark(c) && !out.empty()) {
      out.back().text.push_back(c);
      continue;
    }
    // Digits are tested first, so an Arabic-Indic digit is a Digit whatever the letter tests say
    // of it.
    Class cls = is_digit(c) ? Class::Digit : is_rtl_letter(c) ? Class::RightToLeft
                                           : is_ltr_letter(c) ? Class::LeftToRight
                                                              : Class::Neutral;
    out.push_back({std::u32string(1, c), cls});
  }
  return out;
}

bool has_rtl(std::u32string_view s) {
  return std::any_of(s.begin(), s.end(), [](char32_t c) { return is_rtl_letter(c); });
}

// Works on the half-open range from `from` to `to`. Doing it twice restores both order and
// brackets, which lets reordered flip a whole line and then flip parts of it back.
void reverse_mirror(std::vector<Cluster>& v, std::size_t from, std::size_t to) {
  std::reverse(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(to));
  for (std::size_t i = from; i < to; ++i) v[i] = v[i].mirror();
}

bool is_paragraph_separator(char32_t c) {
  return c == 0x0A || c == 0x0D || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2029;
}

// One paragraph through the bidirectional algorithm, emitted in visual order;
// as it stands when the algorithm can't be run.
std::u32string visual_paragraph(std::u32string_view para, bool rtl) {
  auto runs = visual_runs(para, rtl);
  if (!runs) return std::u32string(para);
  std::u32string out;
  for (const auto& r : *runs) {
    std::u32string_view run = para.substr(r.from, r.to - r.from);
    if (!r.rtl) {
      out.append(run);
    } else {
      // Walking clusters backwards, not characters, keeps a mark behind its letter in the output.
      auto cl = clusters_of(run);
      for (auto it = cl.rbegin(); it != cl.rend(); ++it) out += it->mirror().text;
    }
  }
  return out;
}

}  // namespace

// The runs come in visual order from left to right, but their from and to are character positions
// in the logical paragraph, with to exclusive. An empty paragraph gives an empty list; nullopt
// means that ICU failed.
std::optional<std::vector<VisualRun>> visual_runs(std::u32string_view paragraph, bool rtl) {
  if (paragraph.empty()) return std::vector<VisualRun>{};
  // ICU works in UTF-16; each code unit remembers its character.
  std::u16string units;
  // For "a" followed by U+1F600, which takes two units, this holds 0, 1, 1 and then the end mark
  // 2.
  std::vector<std::size_t> unit_to_char;
  for (std::size_t i = 0; i < paragraph.size(); ++i) {
    for (char16_t unit : quarn_platform::utf16::encode(paragraph[i])) {
      units.push_back(unit);
      unit_to_char.push_back(i);
    }
  }
  // A run that reaches the end of the text looks up one position past the last unit.
  unit_to_char.push_back(paragraph.size());
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_open(), &ubidi_close);
  if (!bidi) return std::nullopt;
  // ICU keeps a pointer to the text instead of copying it, so `units` must stay alive and
  // unchanged until the last run is read. Level 0 is a left-to-right base, 1 a right-to-left one.
  ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()),
                rtl ? 1 : 0, nullptr, &err);
  if (U_FAILURE(err)) return std::nullopt;
  const int32_t count = ubidi_countRuns(bidi.get(), &err);
  if (U_FAILURE(err)) return std::nullopt;
  std::vector<VisualRun> runs;
  for (int32_t r = 0; r < count; ++r) {
    int32_t start = 0, length = 0;
    // The start is the run's logical start for right-to-left runs as well, so start + length is
    // its end in both cases.
    const UBiDiDirection dir = ubidi_getVisualRun(bidi.get(), r, &start, &length);
    runs.push_back({unit_to_char[static_cast<std::size_t>(start)],
                    unit_to_char[static_cast<std::size_t>(start + length)], dir == UBIDI_RTL});
  }
  return runs;
}

// The gaps in the Hebrew range are deliberate to keep: 0x5BE, 0x5C0, 0x5C3 and 0x5C6 are
// punctuation that takes its own place in the line.
bool is_mark(char32_t c) {
  return (c >= 0x300 && c <= 0x36F) || (c >= 0x591 && c <= 0x5BD) || c == 0x5BF || c == 0x5C1 || c == 0x5C2 ||
         c == 0x5C4 || c == 0x5C5 || c == 0x5C7 || (c >= 0x610 && c <= 0x61A) || (c >= 0x64B && c <= 0x65F) ||
         c == 0x670 || (c >= 0x6D6 && c <= 0x6DC) || (c >= 0x6DF && c <= 0x6E4) || c == 0x6E7 || c == 0x6E8 ||
         (c >= 0x6EA && c <= 0x6ED) || c == 0xFB1E || (c >= 0xFE20 && c <= 0xFE2F);
}

Cluster Cluster::mirror() const {
  Cluster c = *this;
  // Just the first character is swapped; in a cluster the rest are marks.
  if (!c.text.empty()) c.text[0] = partner(c.text[0]);
  return c;
}

bool rtl_base(std::string_view text) {
  std::size_t rtl = 0, ltr = 0;
  for (char32_t c : quarn_fonts::pdf::decode_utf8(text)) {
    if (is_rtl_letter(c))
      ++rtl;
    else if (is_ltr_letter(c))
      ++ltr;
  }
  // Digits and punctuation have no vote, and a tie means left to right: three Hebrew letters
  // against two Latin ones give true, two against two give false.
  return rtl > ltr;
}

std::vector<Cluster> clusters(std::string_view text) { return clusters_of(quarn_fonts::pdf::decode_utf8(text)); }

bool balanced(std::string_view text) {
  std::vector<char32_t> stack;
  for (char32_t c : quarn_fonts::pdf::decode_utf8(text)) {
    if (c == '(' || c == '[' || c == '{') {
      stack.push_back(c);
    } else if (c == ')' || c == ']' || c == '}') {
      // Angle brackets and guillemets are left out of the count, although partner swaps them.
      char32_t open = c == ')' ? '(' : c == ']' ? '[' : '{';
      if (stack.empty() || stack.back() != open) return false;
      stack.pop_back();
    }
  }
  return stack.empty();
}

namespace {

// The clusters of a drawing-order line in reading order.
std::vector<Cluster> reordered(std::vector<Cluster> v, bool rtl, bool wide) {
  const std::size_t n = v.size();
  if (rtl) {
    // In a right-to-left line everything is flipped first, then the stretches of left-to-right
    // letters and digits are flipped back. A drawn "ab" left of Hebrew becomes Hebrew followed by
    // "ba", and the second flip restores "ab".
    reverse_mirror(v, 0, n);
    auto strong = [&](std::size_t i) { return v[i].cls == Class::LeftToRight || v[i].cls == Class::Digit; };
    std::size_t i = 0;
    while (i < n) {
      if (!strong(i)) {
        ++i;
        continue;
      }
      // `last` stays on the latest letter or digit while j looks ahead, so neutrals at the end of
      // a stretch remain outside it.
      std::size_t last = i, j = i + 1;
      while (j < n) {
        const Class c = v[j].cls;
        if (c == Class::RightToLeft) break;
        if (c == Class::Neutral) {
          std::size_t k = j;
          while (k < n && v[k].cls == Class::Neutral) ++k;
          // The narrow reading ends a stretch at neutrals between a letter and a digit. With "21
          // cba" after the first flip, wide gives "abc 12" and narrow gives "12 abc".
          if (!wide && k < n) {
            const Class before = v[last].cls, after = v[k].cls;
            if ((before == Class::LeftToRight && after == Class::Digit) ||
                (before == Class::Digit && after == Class::LeftToRight))
              break;
          }
          j = k;
          continue;
        }
        last = j;
        ++j;
      }
      reverse_mirror(v, i, last + 1);
      i = last + 1;
    }
  } else {
    std::size_t i = 0;
    while (i < n) {
      if (v[i].cls != Class::RightToLeft) {
        ++i;
        continue;
      }
      // In a left-to-right line only the right-to-left runs are flipped. `last` moves on
      // right-to-left letters alone, so trailing spaces and digits stay outside the run.
      std::size_t last = i, j = i + 1;
      while (j < n) {
        const Class c = v[j].cls;
        if (c == Class::LeftToRight) break;
        // The narrow reading lets a number end the run; the wide one reads on past it.
        if (c == Class::Digit && !wide) break;
        if (c == Class::RightToLeft) last = j;
        ++j;
      }
      reverse_mirror(v, i, last + 1);
      // Numbers inside the reversed run keep their left-to-right order.
      std::size_t k = i;
      while (k <= last) {
        if (v[k].cls != Class::Digit) {
          ++k;
          continue;
        }
        std::size_t e = k + 1;
        while (e <= last) {
          if (v[e].cls == Class::Digit) {
            ++e;
            continue;
          }
          const auto& t = v[e].text;
          const bool joiner = t.size() == 1 && (t[0] == '+' || t[0] == ',' || t[0] == '-' || t[0] == '.' ||
                                                t[0] == '/' || t[0] == ':');
          // A single separator with digits on both sides belongs to the number. A drawn "12.5" has
          // become "5.21" here and is flipped whole to "12.5"; flipped in parts it would read
          // "5.12".
          if (joiner && v[e - 1].cls == Class::Digit && e + 1 <= last && v[e + 1].cls == Class::Digit) {
            ++e;
            continue;
          }
          break;
        }
        reverse_mirror(v, k, e);
        k = e;
      }
      i = last + 1;
    }
  }
  return v;
}

std::string joined(const std::vector<Cluster>& v) {
  std::u32string out;
  for (const auto& c : v) out += c.text;
  return encode(out);
}

}  // namespace

std::string reading(const std::vector<Cluster>& input, bool rtl, bool wide) {
  return joined(reordered(input, rtl, wide));
}

std::string to_visual(std::string_view logical) {
  std::u32string chars = quarn_fonts::pdf::decode_utf8(logical);
  std::erase_if(chars, is_control);
  if (!has_rtl(chars)) return encode(chars);
  // The direction is settled once for the whole text, so a Latin paragraph within mostly Hebrew
  // text is laid out with a right-to-left base too.
  const bool rtl = rtl_base(encode(chars));
  std::u32string out;
  std::size_t start = 0;
  // The loop runs one step past the end to emit the last paragraph. Separators are copied between
  // the paragraphs and so keep their places.
  for (std::size_t i = 0; i <= chars.size(); ++i) {
    if (i == chars.size() || is_paragraph_separator(chars[i])) {
      out += visual_paragraph(std::u32string_view(chars).substr(start, i - start), rtl);
      if (i < chars.size()) out.push_back(chars[i]);
      start = i + 1;
    }
  }
  return encode(out);
}

namespace {

// Steps shared by both readings: of the two candidates, a balanced one that
// maps back onto the drawing first, then any that maps back, else the wide
// one; brackets left unbalanced are swapped when that balances them.
std::string chosen(const std::string& wide, bool wide_usable, const std::string& narrow, bool narrow_usable) {
  std::vector<const std::string*> usable;
  // Wide goes in first, so it wins when both candidates are equally good.
  if (wide_usable) usable.push_back(&wide);
  if (narrow_usable) usable.push_back(&narrow);
  const std::string* choice = &wide;
  if (!usable.empty()) {
    choice = usable.front();
    for (const auto* u : usable)
      if (balanced(*u)) {
        choice = u;
        break;
      }
  }
  if (!balanced(*choice)) {
    std::u32string swapped = quarn_fonts::pdf::decode_utf8(*choice);
    // Turns ")a(" into "(a)". The swapped text is kept when it balances; otherwise the choice
    // stands as it was.
    for (auto& c : swapped) c = partner(c);
    std::string copy = encode(swapped);
    if (balanced(copy)) return copy;
  }
  return *choice;
}

Class class_of(std::u32string_view text) {
  // Leading marks are passed over, so a glyph's class comes from its first real character; text of
  // marks alone takes the class of the first one.
  for (char32_t c : text)
    if (!is_mark(c)) return clusters_of(std::u32string_view(&c, 1)).front().cls;
  return text.empty() ? Class::Neutral : clusters_of(text.substr(0, 1)).front().cls;
}

// Logical units laid out as the bidirectional algorithm draws them, each unit
// standing in the algorithm for its first character that is not a control.
std::vector<Cluster> drawn(const std::vector<Cluster>& logical, bool rtl) {
  std::u32string standins;
  for (const auto& u : logical) {
    char32_t c = 0xFFFC;
    for (char32_t x : u.text)
      if (!is_control(x)) {
        c = x;
        break;
      }
    standins.push_back(c);
  }
  auto runs = visual_runs(standins, rtl);
  if (!runs) return logical;
  std::vector<Cluster> out;
  out.reserve(logical.size());
  for (const auto& r : *runs) {
    if (!r.rtl) {
      for (std::size_t i = r.from; i < r.to; ++i) out.push_back(logical[i]);
    } else {
      for (std::size_t i = r.to; i > r.from; --i) out.push_back(logical[i - 1].mirror());
    }
  }
  return out;
}

}  // namespace

std::string to_logical(std::string_view visual) {
  const std::u32string chars = quarn_fonts::pdf::decode_utf8(visual);
  if (!has_rtl(chars)) return std::string(visual);
  auto cl = clusters_of(chars);
  const bool rtl = rtl_base(visual);
  const std::string a = reading(cl, rtl, true);
  const std::string b = reading(cl, rtl, false);
  // A reading is usable when laying it out again gives exactly the text that was drawn.
  return chosen(a, to_visual(a) == visual, b, to_visual(b) == visual);
}

std::string glyphs_to_logical(const std::vector<std::string_view>& glyphs) {
  // A glyph that stands for several characters, such as a ligature, stays one unit, so its letters
  // keep their order while the units move.
  std::vector<Cluster> units;
  std::u32string all;
  for (const auto& g : glyphs) {
    std::u32string text = quarn_fonts::pdf::decode_utf8(g);
    if (text.empty()) continue;
    all += text;
    const Class cls = class_of(text);
    units.push_back({std::move(text), cls});
  }
  if (!has_rtl(all)) return encode(all);
  const bool rtl = rtl_base(encode(all));
  const auto a = reordered(units, rtl, true);
  const auto b = reordered(units, rtl, false);
  // Compared unit by unit instead of as text, so the glyphs themselves must land where they were
  // drawn.
  return chosen(joined(a), drawn(a, rtl) == units, joined(b), drawn(b, rtl) == units);
}

}  // namespace quarn_edit::bidi
