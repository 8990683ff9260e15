#include "quarn_forms/af/script.hpp"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>

#include "quarn_forms/af/calc.hpp"
#include "text.hpp"

namespace quarn_forms::af::script {

namespace {

// Array literals nest at most this deep, which bounds the recursion of
// Parser::list on hostile scripts.
constexpr std::size_t kMaxDepth = 64;

bool hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool ascii_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// A decimal number with an optional sign; the whole text must be used.
std::optional<double> decimal(std::string_view text, bool words) {
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  if (!words) {
    for (char c : text) {
      if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+'))
        return std::nullopt;
    }
  }
  double value = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Overflow reads as an infinity and underflow as zero, as a decimal
    // parser that rounds correctly would give.
    bool negative = text[0] == '-';
    auto e = text.find_first_of("eE");
    bool big = e != std::string_view::npos && text.substr(e + 1).find('-') == std::string_view::npos;
    value = big ? (negative ? -HUGE_VAL : HUGE_VAL) : (negative ? -0.0 : 0.0);
    res.ptr = text.data() + text.size();
    res.ec = {};
  }
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

void skip_space(Parser& p) {
  while (p.pos < p.text.size() && ascii_space(p.text[p.pos])) ++p.pos;
}

}  // namespace

std::optional<std::uint16_t> hex4(std::string_view four) {
  if (four.size() != 4) return std::nullopt;
  std::uint16_t v = 0;
  for (char c : four) {
    if (!hex_digit(c)) return std::nullopt;
    v = static_cast<std::uint16_t>((v << 4) | hex_value(c));
  }
  return v;
}

std::optional<std::string> Parser::string() {
  if (pos >= text.size()) return std::nullopt;
  const char quote = text[pos];
  std::string out;
  std::size_t i = pos + 1;
  auto code_point = [&](char32_t c) { detail::append(out, c); };
  while (true) {
    if (i >= text.size()) return std::nullopt;
    char c = text[i];
    if (c == quote) break;
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      ++i;
      continue;
    }
    char e = text[i + 1];
    switch (e) {
      case '0':
        out += '\0';
        i += 2;
        continue;
      case 'b':
        out += '\b';
        i += 2;
        continue;
      case 'f':
        out += '\f';
        i += 2;
        continue;
      case 'n':
        out += '\n';
        i += 2;
        continue;
      case 'r':
        out += '\r';
        i += 2;
        continue;
      case 't':
        out += '\t';
        i += 2;
        continue;
      case 'v':
        out += '\v';
        i += 2;
        continue;
      case 'x': {
        if (i + 4 > text.size() || !hex_digit(text[i + 2]) || !hex_digit(text[i + 3])) return std::nullopt;
        code_point(static_cast<char32_t>(hex_value(text[i + 2]) * 16 + hex_value(text[i + 3])));
        i += 4;
        continue;
      }
      case 'u': {
        if (i + 6 > text.size()) return std::nullopt;
        auto unit = hex4(text.substr(i + 2, 4));
        if (!unit) return std::nullopt;
        i += 6;
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
          if (i + 6 > text.size()) return std::nullopt;
          if (text[i] == '\\' && text[i + 1] == 'u') {
            auto low = hex4(text.substr(i + 2, 4));
            if (!low) return std::nullopt;
            if (*low >= 0xDC00 && *low <= 0xDFFF) {
              code_point(0x10000 + ((char32_t(*unit) - 0xD800) << 10) + (char32_t(*low) - 0xDC00));
              i += 6;
              continue;
            }
          }
          code_point(0xFFFD);
        } else if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
          code_point(0xFFFD);
        } else {
          code_point(*unit);
        }
        continue;
      }
      default:
        out += e;
        i += 2;
        continue;
    }
  }
  pos = i + 1;
  return detail::lossy(out);
}

std::optional<ArgList> Parser::list(char close) {
  ArgList out;
  while (true) {
    skip_space(*this);
    if (pos >= text.size()) return std::nullopt;
    if (text[pos] == close) {
      ++pos;
      return out;
    }
    char c = text[pos];
    std::string_view rest = text.substr(pos);
    if (c == '"' || c == '\'') {
      auto s = string();
      if (!s) return std::nullopt;
      out.emplace_back().value.emplace<std::string>(std::move(*s));
    } else if (c == '[' || (rest.size() >= 9 && rest.substr(0, 9) == "new Array")) {
      if (c == '[') {
        ++pos;
      } else {
        pos += 9;
        skip_space(*this);
        if (pos >= text.size() || text[pos] != '(') return std::nullopt;
        ++pos;
      }
      if (depth >= kMaxDepth) return std::nullopt;
      ++depth;
      auto inner = list(c == '[' ? ']' : ')');
      --depth;
      if (!inner) return std::nullopt;
      out.emplace_back().value.emplace<ArgList>(std::move(*inner));
    } else if (rest.size() >= 4 && rest.substr(0, 4) == "true") {
      out.emplace_back().value.emplace<bool>(true);
      pos += 4;
    } else if (rest.size() >= 5 && rest.substr(0, 5) == "false") {
      out.emplace_back().value.emplace<bool>(false);
      pos += 5;
    } else {
      std::size_t end = pos;
      while (end < text.size()) {
        char d = text[end];
        if (!((d >= '0' && d <= '9') || d == '+' || d == '-' || d == '.' || d == 'E' || d == 'e')) break;
        ++end;
      }
      auto number = decimal(text.substr(pos, end - pos), false);
      if (!number) return std::nullopt;
      out.emplace_back().value.emplace<double>(*number);
      pos = end;
    }
    skip_space(*this);
    if (pos >= text.size()) return std::nullopt;
    if (text[pos] == ',') {
      ++pos;
      continue;
    }
    if (text[pos] == close) {
      ++pos;
      return out;
    }
    return std::nullopt;
  }
}

std::optional<double> Arg::num() const {
  if (auto d = std::get_if<double>(&value)) return *d;
  if (auto s = std::get_if<std::string>(&value)) return decimal(detail::trim(*s), true);
  if (auto b = std::get_if<bool>(&value)) return *b ? 1.0 : 0.0;
  return std::nullopt;
}

std::optional<std::string> Arg::string() const {
  if (auto s = std::get_if<std::string>(&value)) return *s;
  if (auto d = std::get_if<double>(&value)) return detail::plain_decimal(*d);
  return std::nullopt;
}

std::string js_str(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  auto unit = [&](std::uint32_t u) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 0xF];
  };
  for (std::size_t i = 0; i < text.size();) {
    auto [c, len] = detail::char_at(text, i);
    i += len;
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c >= 0x20 && c <= 0x7E) {
          out += static_cast<char>(c);
        } else if (c >= 0x10000) {
          unit(0xD800 + ((c - 0x10000) >> 10));
          unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
          unit(c);
        }
    }
  }
  out += '"';
  return out;
}

std::optional<ArgList> call(std::string_view script, std::string_view function) {
  std::string needle = std::string(function) + "(";
  auto at = script.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  if (at > 0) {
    // Step back to the start of the preceding character.
    std::size_t start = at - 1;
    while (start > 0 && !detail::on_boundary(script, start)) --start;
    auto [c, len] = detail::char_at(script, start);
    if (c == '_' || u_isalnum(static_cast<UChar32>(c)) || u_isalpha(static_cast<UChar32>(c)))
      return std::nullopt;
  }
  Parser p{script, at + needle.size(), 0};
  return p.list(')');
}

std::optional<Calculate> parse_calculate(std::string_view script) {
  if (script.find("BVCALC") != std::string_view::npos) {
    auto scanned = calc::js_tokens(script);
    if (auto range = calc::notation_range(script, scanned.comments)) {
      if (!detail::on_boundary(script, range->start) || !detail::on_boundary(script, range->end))
        return std::nullopt;
      auto text = script.substr(range->start, range->end - range->start);
      auto tokens = calc::notation_tokens(text);
      Calculate::Notation n;
      if (!tokens.empty()) {
        auto from = tokens.front().first.start;
        n.text = std::string(text.substr(from, tokens.back().first.end - from));
      }
      return Calculate{std::move(n)};
    }
  }
  auto args = call(script, "AFSimple_Calculate");
  if (!args || args->empty()) return std::nullopt;
  auto name = (*args)[0].string();
  if (!name) return std::nullopt;
  static constexpr std::string_view kOps[] = {"SUM", "PRD", "AVG", "MIN", "MAX"};
  std::optional<SimpleOp> op;
  for (std::size_t k = 0; k < 5; ++k) {
    if (*name == kOps[k]) op = static_cast<SimpleOp>(k);
  }
  if (!op || args->size() < 2) return std::nullopt;
  Calculate::Simple simple{*op, {}};
  const Arg& fields = (*args)[1];
  if (auto s = std::get_if<std::string>(&fields.value)) {
    std::string_view rest = *s;
    while (true) {
      auto comma = rest.find(',');
      auto piece = detail::trim(rest.substr(0, comma));
      if (!piece.empty()) simple.fields.emplace_back(piece);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  } else if (auto list = std::get_if<ArgList>(&fields.value)) {
    for (const auto& element : *list) {
      if (std::holds_alternative<bool>(element.value)) continue;
      if (auto text = element.string()) simple.fields.push_back(std::move(*text));
    }
  } else {
    return std::nullopt;
  }
  return Calculate{std::move(simple)};
}

}  // namespace quarn_forms::af::script
