/*
 * Works out how the text of a form field is set and how much of it fits its widget. text_box
 * gathers a widget's inner size, flags, font and font size, using parse_da for the default
 * appearance string and dr_font for the font in the form's resources. The resulting TextBox judges
 * text with fits, which measures through FontText::width and, for multiline fields, through
 * wrap_lines. fitted_edit calls fits repeatedly to shorten an insertion that is too long. FontText
 * covers simple fonts with their own metrics, composite fonts with a CMap and a WinAnsi fallback
 * measured as Helvetica.
 */
#include "quarn_forms/appearance.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "appearance/internal.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_forms/read.hpp"
#include "text.hpp"
#include "walk.hpp"

namespace quarn_forms::appearance {

using detail::number_token;
using detail::tokens_of;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

namespace {

// The largest default appearance font size taken; bigger sizes are capped.
constexpr double kMaxDaSize = 300;
// Automatic-size fields accept what fits at the smallest automatic size.
constexpr double kAutoTestSize = 4;

// Lets a single character go through the font functions, which take UTF-8 text.
std::string char_text(char32_t c) {
  std::string s;
  detail::append(s, c);
  return s;
}

}  // namespace

// Operands stand before their operator, so each operator found looks back at the tokens in front
// of it and is ignored if there are too few. Later operators overwrite earlier ones: "0 0 1 rg
// /Helv 12 Tf 0 g" ends with colour "0 g", font "Helv" and size 12.
Da parse_da(std::string_view text) {
  Da da;
  auto t = tokens_of(text);
  // Colour operands are copied into appearance content as written, so one
  // that reads as NaN or infinity ("nan", "inf") would make the content
  // unreadable: such an operator is not taken.
  auto all_numbers = [&](std::size_t from, std::size_t count) {
    for (std::size_t k = from; k < from + count; ++k) {
      auto v = number_token(t[k]);
      if (!v || !std::isfinite(*v)) return false;
    }
    return true;
  };
  auto joined = [&](std::size_t from, std::size_t count, std::string_view op) {
    std::string out;
    for (std::size_t k = from; k < from + count; ++k) {
      out += t[k];
      out += ' ';
    }
    return out + std::string(op);
  };
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == "g" && i >= 1 && all_numbers(i - 1, 1)) {
      da.color = joined(i - 1, 1, "g");
    } else if (t[i] == "k" && i >= 4 && all_numbers(i - 4, 4)) {
      da.color = joined(i - 4, 4, "k");
    } else if (t[i] == "rg" && i >= 3 && all_numbers(i - 3, 3)) {
      da.color = joined(i - 3, 3, "rg");
    } else if (t[i] == "Tf" && i >= 2) {
      // The slash is dropped because dr_font looks the font up by its bare name.
      auto font = t[i - 2];
      while (!font.empty() && font[0] == '/') font.remove_prefix(1);
      da.font = std::string(font);
      auto size = number_token(t[i - 1]);
      // An unreadable, infinite or negative size becomes 0, which text_box takes as automatic
      // size. A size of 500 is stored as 300.
      da.size = (size && std::isfinite(*size) && *size >= 0) ? std::min(*size, kMaxDaSize) : 0;
    }
  }
  return da;
}

// Here the first Tf decides, while in parse_da the last one does, and the size is not capped: 400
// stays 400. Zero, which stands for automatic size, gives nullopt like a missing or unreadable
// size.
std::optional<double> da_editor_size(std::string_view text) {
  const auto t = tokens_of(text);
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] != "Tf") continue;
    if (i == 0) return std::nullopt;
    const auto size = number_token(t[i - 1]);
    if (size && std::isfinite(*size) && *size > 0) return *size;
    return std::nullopt;
  }
  return std::nullopt;
}

// Only simple fonts are really tested; the other two kinds answer true. Tabs are tried as spaces,
// just as encode writes them. Line breaks are passed on unchanged, so a caller with several lines
// has to test them one by one, as fits does.
bool FontText::can_encode(std::string_view text) const {
  auto simple = std::get_if<Simple>(&value);
  if (!simple) return true;
  std::string copy(text);
  for (auto& c : copy) {
    if (c == '\t') c = ' ';
  }
  return simple->metrics->encode(copy).has_value();
}

// Checks character by character for all three font kinds, so it can name a character in text that
// can_encode accepts. For a simple font a tab is tested as a space, and it is the space that is
// returned if the font lacks it.
std::optional<char32_t> FontText::first_unencodable(std::string_view text) const {
  for (char32_t c : detail::chars(text)) {
    if (std::holds_alternative<WinAnsi>(value)) {
      if (c == '\t' || c == '\n' || c == '\r') continue;
      if (!quarn_fonts::win_ansi_byte(c)) return c;
    } else if (auto simple = std::get_if<Simple>(&value)) {
      char32_t tested = c == '\t' ? U' ' : c;
      if (!simple->metrics->encode(char_text(tested))) return tested;
    } else if (std::get<Composite>(value).cmap.kind() == quarn_fonts::UnicodeCMap::Ucs2) {
      // UCS-2 codes are two bytes wide, so characters above U+FFFF have no code there. Other CMap
      // kinds are not checked.
      if (c > 0xFFFF) return c;
    }
  }
  return std::nullopt;
}

// Gives the width at the given size. Tabs and line breaks count as spaces in a simple font.
double FontText::width(std::string_view text, double size) const {
  if (auto simple = std::get_if<Simple>(&value)) {
    std::string copy(text);
    for (auto& c : copy) {
      if (c == '\n' || c == '\t' || c == '\r') c = ' ';
    }
    if (auto bytes = simple->metrics->encode(copy)) {
      double sum = 0;
      for (auto [code, len] : simple->metrics->codes(*bytes)) sum += simple->metrics->width(code);
      return size * sum;
    }
    // One character that the font cannot encode moves the whole text to Helvetica widths, not just
    // that character. The width can therefore jump in either direction when such a character is
    // added, which fitted_edit has to allow for.
    return quarn_fonts::helvetica_width(copy, size);
  }
  if (std::holds_alternative<Composite>(value)) return quarn_fonts::cjk_width(text, size);
  return quarn_fonts::helvetica_width(text, size);
}

// For a simple font the result is all or nothing: a single character it lacks makes the bytes
// empty. Callers that need to tell this from empty text can ask can_encode first.
std::vector<std::uint8_t> FontText::encode(std::string_view text) const {
  if (auto simple = std::get_if<Simple>(&value)) {
    std::string copy(text);
    for (auto& c : copy) {
      if (c == '\t') c = ' ';
    }
    return simple->metrics->encode(copy).value_or(std::vector<std::uint8_t>{});
  }
  if (auto composite = std::get_if<Composite>(&value)) return composite->cmap.encode(text);
  return quarn_fonts::win_ansi(text);
}

// Follows the form's DR entry to its Font dictionary and then to the named font. A missing step or
// an unsupported font gives nullopt, and the caller then has to use a fallback. The pair holds the
// entry as stored, not the resolved font, so a reference can be reused as a reference.
std::optional<std::pair<Object, FontText>> dr_font(const Document& document, std::string_view name) {
  auto dr_entry = quarn_forms::detail::acro_form_entry(document, "DR");
  if (!dr_entry) return std::nullopt;
  // Each resolved object stays in a local for as long as the plain Dict pointer taken from it is
  // in use.
  auto dr = document.resolve(*dr_entry);
  const Dict* resources = dr->dict_or_stream_dict();
  if (!resources) return std::nullopt;
  auto font_entry = resources->get("Font");
  if (!font_entry) return std::nullopt;
  auto fonts_held = document.resolve(*font_entry);
  const Dict* fonts = fonts_held->dict_or_stream_dict();
  if (!fonts) return std::nullopt;
  auto stored = fonts->get(name);
  if (!stored) return std::nullopt;
  auto font_held = document.resolve(*stored);
  const Dict* font = font_held->dict_or_stream_dict();
  if (!font) return std::nullopt;
  auto subtype = font->name("Subtype");
  if (!subtype) return std::nullopt;
  if (*subtype == "TrueType" || *subtype == "Type1" || *subtype == "MMType1") {
    // Symbolic fonts never carry field text.
    auto base = font->get("BaseFont");
    if (base) {
      auto base_held = document.resolve(*base);
      auto base_name = base_held->as_name();
      if (base_name && (*base_name == "ZapfDingbats" || *base_name == "Symbol")) return std::nullopt;
    }
    auto metrics = std::make_shared<const quarn_fonts::pdf::Metrics>(
        quarn_fonts::pdf::Metrics::from_dict(document, *font));
    return std::pair{*stored, FontText{FontText::Simple{std::move(metrics)}}};
  }
  if (*subtype == "Type0") {
    // A composite font is usable only when its Encoding is a name that UnicodeCMap knows, since
    // text must be turned into codes without further help from the font.
    auto encoding = font->name("Encoding");
    if (!encoding) return std::nullopt;
    auto cmap = quarn_fonts::UnicodeCMap::from_name(*encoding);
    if (!cmap) return std::nullopt;
    return std::pair{*stored, FontText{FontText::Composite{*cmap}}};
  }
  return std::nullopt;
}

// The widget's own DA wins over the fallback, even when it is an empty string. An entry that is
// not a string is passed over.
std::string widget_da(const Document& document, const Dict& widget, std::string_view fallback) {
  if (auto own = widget.get("DA")) {
    auto held = document.resolve(*own);
    if (auto s = held->as_string()) return s->to_text();
  }
  return std::string(fallback);
}

// Describes one of the standard PDF fonts, so no font file is needed. The encoding has to match
// the WinAnsi bytes that FontText::encode produces for the fallback.
Dict helvetica() {
  Dict d;
  d.set("Type", Object::name("Font"));
  d.set("Subtype", Object::name("Type1"));
  d.set("BaseFont", Object::name("Helvetica"));
  d.set("Encoding", Object::name("WinAnsiEncoding"));
  return d;
}

// Breaks text greedily: each word joins the current line if it still fits, otherwise it starts a
// new one. With 10 units per character and 50 available, "ab cdef" gives "ab" and "cdef", since
// both together need 70.
std::vector<Line> wrap_lines(std::string_view text, double avail, const FontText& font, double size) {
  std::string normal;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops the CR of a CR LF pair, which would otherwise count as two line breaks.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    normal += text[i];
  }
  auto w = [&](std::string_view s) { return font.width(s, size); };
  const double space = w(" ");
  std::vector<Line> lines;
  std::size_t start = 0;
  while (true) {
    auto stop = normal.find_first_of("\n\r", start);
    std::string_view paragraph =
        std::string_view(normal).substr(start, stop == std::string::npos ? std::string::npos : stop - start);
    Line line;
    bool has_word = false;
    std::size_t word_start = 0;
    while (true) {
      auto word_end = paragraph.find(' ', word_start);
      std::string_view word = paragraph.substr(
          word_start, word_end == std::string_view::npos ? std::string_view::npos : word_end - word_start);
      // Two spaces in a row produce an empty word of width 0, which still adds one space here, so
      // repeated spaces are kept within a line.
      double trial = w(word) + (has_word ? line.width + space : 0);
      if (trial <= avail) {
        if (has_word) line.text += ' ';
        line.text += word;
        line.width = trial;
        has_word = true;
      } else {
        // A line holding nothing but spaces is not put out before an overflowing word, which
        // avoids a blank line that the text does not contain.
        if (!detail::trim(line.text).empty()) lines.push_back(std::move(line));
        line = Line{};
        // Places the overflowing word character by character, so a word longer than a line is
        // split: at 10 units each and 50 available, "abcdefg" gives "abcde" and "fg".
        for (std::size_t i = 0; i < word.size();) {
          auto [c, len] = detail::char_at(word, i);
          auto piece = word.substr(i, len);
          double cw = w(piece);
          // A line takes at least one character even if that is wider than the space, so the loop
          // moves on. Such a line is wider than avail, and fits checks for that.
          if (!line.text.empty() && line.width + cw > avail) {
            lines.push_back(std::move(line));
            line = Line{};
          }
          line.text += piece;
          line.width += cw;
          i += len;
        }
        has_word = !line.text.empty();
      }
      if (word_end == std::string_view::npos) break;
      word_start = word_end + 1;
    }
    // Each paragraph ends with a line, even an empty one, so blank lines take up height and "a"
    // followed by a line break counts as two lines.
    lines.push_back(std::move(line));
    if (stop == std::string::npos) break;
    start = stop + 1;
  }
  return lines;
}

// Comb fields are accepted without measuring. Otherwise the text is measured in the widget's font
// if that can encode all of it, or else entirely in the WinAnsi fallback.
bool TextBox::fits(std::string_view text) const {
  if (text.empty() || comb) return true;
  // A password is measured as one asterisk per character, so its width does not depend on what was
  // typed.
  std::string measured = password ? std::string(detail::chars(text).size(), '*') : std::string(text);
  const double at = size.value_or(kAutoTestSize);
  FontText used{FontText::WinAnsi{}};
  if (font) {
    bool encodable = true;
    if (multiline) {
      std::size_t start = 0;
      while (encodable) {
        auto stop = measured.find_first_of("\n\r", start);
        encodable = font->can_encode(std::string_view(measured).substr(
            start, stop == std::string::npos ? std::string::npos : stop - start));
        if (stop == std::string::npos) break;
        start = stop + 1;
      }
    } else {
      encodable = font->can_encode(measured);
    }
    if (encodable) used = *font;
  }
  if (!multiline) {
    for (auto& c : measured) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    return used.width(measured, at) <= width + 0.000001;
  }
  auto lines = wrap_lines(measured, width, used, at);
  const double count = static_cast<double>(lines.size());
  // Allows 2 units more than the stored height, plus a little for rounding.
  if (height + 2 + 0.01 < lines_height(count, at)) return false;
  for (const auto& line : lines) {
    // After wrapping, this happens only when a single character is wider than the box.
    if (line.width > width + 0.01) return false;
  }
  return true;
}

// Finds the inserted part as what lies between the common start and the common end of both texts,
// then keeps as much of its beginning as fits. Turning "abcd" into "abXYZcd" with room for two
// more gives "abXYcd" and 4, the character index just behind the kept part.
std::pair<std::string, std::size_t> TextBox::fitted_edit(std::string_view old_text,
                                                         std::string_view new_text) const {
  const std::u32string before = detail::chars(old_text);
  const std::u32string after = detail::chars(new_text);
  std::size_t p = 0;
  while (p < before.size() && p < after.size() && before[p] == after[p]) ++p;
  const std::size_t shorter = std::min(before.size(), after.size());
  // The bound on p + q stops the common end from overlapping the common start, as it would when
  // "aa" becomes "aaa".
  std::size_t q = 0;
  while (p + q < shorter && before[before.size() - 1 - q] == after[after.size() - 1 - q]) ++q;
  const std::u32string_view inserted = std::u32string_view(after).substr(p, after.size() - q - p);
  const std::size_t c = inserted.size();
  auto candidate = [&](std::size_t k) {
    std::u32string out(after.substr(0, p));
    out += inserted.substr(0, k);
    out += after.substr(after.size() - q);
    return detail::utf8(out);
  };
  if (fits(new_text)) return {std::string(new_text), p + c};

  // Binary search for the longest part of the insertion that fits, between lo and hi characters.
  // It relies on longer parts never fitting once a shorter one does not, so the whole range must
  // be measured in one font.
  auto search = [&](std::size_t lo, std::size_t hi) -> std::optional<std::size_t> {
    if (hi < lo || !fits(candidate(lo))) return std::nullopt;
    while (lo < hi) {
      // Rounds up, because with lo = 2 and hi = 3 a middle of 2 that fits would leave lo unchanged
      // and the loop would not end.
      std::size_t mid = lo + (hi - lo + 1) / 2;
      if (fits(candidate(mid)))
        lo = mid;
      else
        hi = mid - 1;
    }
    return lo;
  };

  std::optional<std::size_t> answer;
  bool split = false;
  if (font && !password) {
    auto encodable = [&](char32_t ch) {
      if (multiline && (ch == '\n' || ch == '\r')) return true;
      return font->can_encode(char_text(ch));
    };
    // If the text around the insertion already holds a character the font lacks, every candidate
    // is measured in the fallback font and one search over the full range is enough.
    bool kept_ok = true;
    for (std::size_t i = 0; i < p && kept_ok; ++i) kept_ok = encodable(after[i]);
    for (std::size_t i = after.size() - q; i < after.size() && kept_ok; ++i) kept_ok = encodable(after[i]);
    if (kept_ok) {
      for (std::size_t j = 0; j < c; ++j) {
        if (encodable(inserted[j])) continue;
        // From the first character the font lacks, the whole text is measured
        // in the fallback font, so the two ranges are searched apart.
        auto a = search(0, j);
        auto b = search(j + 1, c);
        // The longer result wins. If the third of five inserted characters is missing (j = 2), the
        // searches cover 0 to 2 characters in the own font and 3 to 5 in the fallback.
        answer = (b && (!a || *b >= *a)) ? b : a;
        split = true;
        break;
      }
    }
  }
  if (!split) answer = search(0, c);
  // If not even the empty insertion fits, the insertion is dropped and the common start and end
  // are returned as they are.
  const std::size_t k = answer.value_or(0);
  return {candidate(k), p + k};
}

// Divides the height by 1.15 and keeps the result from 4 to 12: 11.5 gives 10 and 20 gives 12. The
// check in front is needed because std::clamp would hand NaN through.
double comb_auto_text_size(double room_height) {
  if (!std::isfinite(room_height)) return 4;
  return std::clamp(room_height / 1.15, 4.0, 12.0);
}

// Builds the box that fits and fitted_edit measure against. Nullopt means that the widget index is
// out of range or its object is not a dictionary; a font that cannot be found just leaves the font
// empty.
std::optional<TextBox> text_box(const Document& document, const Field& field, std::size_t widget) {
  if (widget >= field.widgets.size()) return std::nullopt;
  const auto dict = quarn_cos::held::dict_of(document.get(field.widgets[widget].object));
  if (!dict) return std::nullopt;
  auto [w, h] = widget_size(field.widgets[widget].rect);
  int turn = mk_rotation(document, *dict);
  // Turned by a quarter, the text runs along the other side of the rectangle.
  if (turn == 90 || turn == 270) std::swap(w, h);
  Da da = parse_da(widget_da(document, *dict, field.da));
  const double border = border_width(document, *dict);
  TextBox box;
  if (auto found = dr_font(document, da.font)) box.font = std::move(found->second);
  // Size 0 leaves the size empty, which marks automatic sizing, and fits then measures at the
  // smallest automatic size.
  if (da.size > 0 && std::isfinite(da.size)) box.size = da.size;
  // The border and 2 units of padding come off both sides: a width of 100 with a border of 1
  // leaves 94.
  box.width = std::max(w - 2 * (border + 2), 1.0);
  box.height = h - 2 * (border + 2);
  box.multiline = (field.flags & kFlagMultiline) != 0;
  box.password = (field.flags & kFlagPassword) != 0;
  // The comb flag counts only for plain single-line fields with a positive maximum length. This
  // matters because fits accepts anything for a comb field.
  box.comb = (field.flags & kFlagComb) != 0 && !box.multiline && !box.password && field.max_len &&
             *field.max_len > 0;
  return box;
}

}  // namespace quarn_forms::appearance
