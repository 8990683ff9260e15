/*
 * Turns script source into a flat vector of tokens, each with a line number, and renders
 * characters and strings in quoted, escaped form for messages. tokenize decodes the text once and
 * walks it with one index, trying blanks, comments, strings, numbers, names and then operators.
 * The first failure ends the walk and is returned as a "line N: ..." string. Line breaks outside
 * strings and brackets become Newline tokens, and a successful result ends with Newline and then
 * Eof.
 */
#include "quarn_js/formcalc/lexer.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "quarn_js/formcalc/interp.hpp"
#include "quarn_platform/numbers.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_js::formcalc::lexer {

namespace {

namespace utf8 = quarn_platform::utf8;

// Two-character operators are tried first, so "<=" never reads as "<", "=".
constexpr std::string_view kOps2[] = {"<=", ">=", "==", "<>", ".."};
constexpr std::string_view kOps1[] = {"&", "(", ")", "*", "+", ",", "-", ".",
                                      "/", "<", "=", ">", "[", "]", "|"};

bool ascii_digit(char32_t c) {
  return c >= U'0' && c <= U'9';
}

bool alphabetic(char32_t c) {
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

// Non-ASCII digits matter for name_part only, since number literals are scanned with ascii_digit.
// U+0661 may sit inside a name, but where a token should start it gives "unexpected character".
bool numeric(char32_t c) {
  if (c < 0x80) return ascii_digit(c);
  const auto t = u_charType(static_cast<UChar32>(c));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool name_start(char32_t c) {
  return c == U'_' || c == U'$' || alphabetic(c);
}

bool name_part(char32_t c) {
  return name_start(c) || numeric(c);
}

void escape_into(std::string& out, char32_t c, char32_t quote) {
  switch (c) {
    case U'\0':
      out += "\\0";
      return;
    case U'\t':
      out += "\\t";
      return;
    case U'\r':
      out += "\\r";
      return;
    case U'\n':
      out += "\\n";
      return;
    case U'\\':
      out += "\\\\";
      return;
    default:
      break;
  }
  if (c == quote) {
    out += '\\';
    out += static_cast<char>(c);
    return;
  }
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    return;
  }
  utf8::append(out, c);
}

std::unexpected<std::string> at_line(std::uint64_t line, std::string_view what) {
  return std::unexpected(fmt::format("line {}: {}", line, what));
}

}  // namespace

std::string quote_char(char32_t c) {
  std::string out = "'";
  escape_into(out, c, U'\'');
  out += '\'';
  return out;
}

std::string quote_text(std::string_view text) {
  std::string out = "\"";
  for (char32_t c : utf8::decode_lossy(text)) escape_into(out, c, U'"');
  out += '"';
  return out;
}

std::expected<std::vector<Token>, std::string> tokenize(std::string_view source) {
  const std::u32string s = utf8::decode_lossy(source);
  const std::size_t n = s.size();
  std::vector<Token> out;
  std::uint64_t line = 1;
  std::uint64_t brackets = 0;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) -> char32_t { return k < n ? s[k] : U'\0'; };

  while (i < n) {
    const char32_t c = s[i];
    if (c == U' ' || c == U'\t' || c == U'\r') {
      ++i;
      continue;
    }
    if (c == U'\n') {
      // The count rises before the push, so a Newline token carries the number of the line it
      // opens.
      ++line;
      ++i;
      if (brackets == 0) out.push_back({Tok{Tok::Newline{}}, line});
      continue;
    }
    if (c == U';' || (c == U'/' && at(i + 1) == U'/')) {
      while (i < n && s[i] != U'\n') ++i;
      continue;  // the line feed, if any, is handled above
    }
    if (c == U'"') {
      std::string text;
      ++i;
      for (;;) {
        if (i >= n) return at_line(line, "unterminated string");
        const char32_t d = s[i];
        if (d == U'"') {
          // A doubled quote stands for one quote: "a""b" gives a"b.
          if (at(i + 1) == U'"') {
            text += '"';
            i += 2;
          } else {
            ++i;
            break;
          }
        } else {
          if (d == U'\n') ++line;
          utf8::append(text, d);
          ++i;
        }
        // The limit counts UTF-8 bytes, not characters.
        if (text.size() > kStringLimit) return at_line(line, "a string is too long");
      }
      out.push_back({Tok{Tok::Str{std::move(text)}}, line});
      continue;
    }
    // A dot before another dot ends the number, so 1..x gives 1, ".." and x. Single dots are all
    // collected, so 1.2.3 goes to the number parser whole.
    if (ascii_digit(c) || (c == U'.' && ascii_digit(at(i + 1)))) {
      const std::size_t start = i;
      while (i < n && (ascii_digit(s[i]) || (s[i] == U'.' && at(i + 1) != U'.'))) ++i;
      if (i < n && (s[i] == U'e' || s[i] == U'E')) {
        // The exponent is taken only if a digit follows: 2e+3 is one number, while 2em leaves i on
        // the e and gives 2, then the name em.
        std::size_t k = i + 1;
        if (at(k) == U'+' || at(k) == U'-') ++k;
        if (ascii_digit(at(k))) {
          while (ascii_digit(at(k))) ++k;
          i = k;
        }
      }
      std::string text;
      for (std::size_t k = start; k < i; ++k) text += static_cast<char>(s[k]);
      auto v = quarn_platform::numbers::parse_double_saturating(text);
      if (!v) return at_line(line, "bad number " + text);
      out.push_back({Tok{Tok::Num{*v}}, line});
      continue;
    }
    // Emitted as an identifier, which lets Parser::unary match it with is_kw.
    if (c == U'!') {
      ++i;
      out.push_back({Tok{Tok::Ident{"!"}}, line});
      continue;
    }
    if (name_start(c)) {
      std::string text;
      while (i < n && name_part(s[i])) utf8::append(text, s[i++]);
      out.push_back({Tok{Tok::Ident{std::move(text)}}, line});
      continue;
    }
    std::string_view op;
    // Both characters must be ASCII before the narrowing cast; U+013C would otherwise shrink to
    // 0x3C and pass for "<".
    if (i + 1 < n && s[i + 1] < 0x80 && c < 0x80) {
      const char pair[2] = {static_cast<char>(c), static_cast<char>(s[i + 1])};
      for (std::string_view o : kOps2)
        if (o == std::string_view(pair, 2)) op = o;
    }
    if (op.empty() && c < 0x80) {
      const char one = static_cast<char>(c);
      for (std::string_view o : kOps1)
        if (o[0] == one) op = o;
    }
    if (op.empty()) return at_line(line, "unexpected character " + quote_char(c));
    i += op.size();
    if (op == "(" || op == "[") ++brackets;
    // The test keeps a stray closing bracket from wrapping the unsigned count, which would
    // suppress later Newline tokens.
    if ((op == ")" || op == "]") && brackets > 0) --brackets;
    out.push_back({Tok{Tok::Op{op}}, line});
  }
  out.push_back({Tok{Tok::Newline{}}, line});
  out.push_back({Tok{Tok::Eof{}}, line});
  return out;
}

}  // namespace quarn_js::formcalc::lexer
