#include "quarn_forms/af/script.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

#include "af/common.hpp"
#include "quarn_forms/af/calc.hpp"
#include "quarn_platform/utf16.hpp"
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

using af::detail::decimal;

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
  auto code_point = [&](char32_t c) { quarn_forms::detail::append(out, c); };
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
        // A high surrogate takes the escape after it when that is its low
        // half; an unpaired one reads as U+FFFD and the next escape as itself.
        char16_t pair[2] = {static_cast<char16_t>(*unit), 0};
        std::size_t units = 1;
        if (quarn_platform::utf16::is_high(*unit)) {
          if (i + 6 > text.size()) return std::nullopt;
          if (text[i] == '\\' && text[i + 1] == 'u') {
            auto low = hex4(text.substr(i + 2, 4));
            if (!low) return std::nullopt;
            pair[1] = static_cast<char16_t>(*low);
            units = 2;
          }
        }
        const auto step = quarn_platform::utf16::decode(std::u16string_view(pair, units), 0);
        code_point(step.cp);
        if (step.len == 2) i += 6;
        continue;
      }
      default:
        out += e;
        i += 2;
        continue;
    }
  }
  pos = i + 1;
  return quarn_forms::detail::lossy(out);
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
  if (auto s = std::get_if<std::string>(&value)) return decimal(quarn_forms::detail::trim(*s), true);
  if (auto b = std::get_if<bool>(&value)) return *b ? 1.0 : 0.0;
  return std::nullopt;
}

std::optional<std::string> Arg::string() const {
  if (auto s = std::get_if<std::string>(&value)) return *s;
  if (auto d = std::get_if<double>(&value)) return quarn_forms::detail::plain_decimal(*d);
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
    auto [c, len] = quarn_forms::detail::char_at(text, i);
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
        } else {
          for (char16_t u : quarn_platform::utf16::encode(c)) unit(u);
        }
    }
  }
  out += '"';
  return out;
}

std::optional<ArgList> call(std::string_view script, std::string_view function) {
  auto found = detail::find_call(script, function);
  if (!found) return std::nullopt;
  return std::move(found->args);
}

namespace {

bool truthy(const Arg& arg) {
  if (auto d = std::get_if<double>(&arg.value)) return *d != 0 || std::isnan(*d);
  if (auto b = std::get_if<bool>(&arg.value)) return *b;
  if (auto s = std::get_if<std::string>(&arg.value)) return !s->empty();
  return !std::get<ArgList>(arg.value).empty();
}

// Decimals, styles and table indexes: truncated and held to 0..255, a
// missing or unreadable argument counting as 0.
std::uint8_t count(const ArgList& args, std::size_t index) {
  if (index >= args.size()) return 0;
  double v = args[index].num().value_or(0);
  if (std::isnan(v) || v <= 0) return 0;
  if (v >= 255) return 255;
  return static_cast<std::uint8_t>(std::trunc(v));
}

std::optional<std::string> text_arg(const ArgList& args) {
  if (args.empty()) return std::nullopt;
  return args[0].string();
}

constexpr std::string_view kDateTable[] = {
    "m/d",      "m/d/yy", "mm/dd/yy", "mm/yy",       "d-mmm",        "d-mmm-yy",       "dd-mmm-yy",
    "yy-mm-dd", "mmm-yy", "mmmm-yy",  "mmm d, yyyy", "mmmm d, yyyy", "m/d/yy h:MM tt", "m/d/yy HH:MM"};
constexpr std::string_view kTimeTable[] = {"HH:MM", "h:MM tt", "HH:MM:ss", "h:MM:ss tt"};

}  // namespace

std::optional<Format> parse_format(std::string_view script) {
  // The order of the names decides, not their position in the script; the
  // first name called settles the answer even when its arguments are
  // unusable.
  if (auto args = call(script, "AFNumber_Format")) {
    Format::Number n;
    n.decimals = count(*args, 0);
    n.separator = count(*args, 1);
    n.negative = count(*args, 2);
    if (args->size() > 4) n.currency = (*args)[4].string().value_or("");
    n.currency_first = args->size() < 6 || truthy((*args)[5]);
    return Format{std::move(n)};
  }
  if (auto args = call(script, "AFPercent_Format"))
    return Format{Format::Percent{count(*args, 0), count(*args, 1)}};
  if (auto args = call(script, "AFDate_FormatEx")) {
    auto text = text_arg(*args);
    if (!text) return std::nullopt;
    return Format{Format::Date{std::move(*text)}};
  }
  if (auto args = call(script, "AFDate_Format")) {
    auto index = count(*args, 0);
    if (index >= std::size(kDateTable)) return std::nullopt;
    return Format{Format::Date{std::string(kDateTable[index])}};
  }
  if (auto args = call(script, "AFTime_FormatEx")) {
    auto text = text_arg(*args);
    if (!text) return std::nullopt;
    return Format{Format::Time{std::move(*text)}};
  }
  if (auto args = call(script, "AFTime_Format")) {
    auto index = count(*args, 0);
    if (index >= std::size(kTimeTable)) return std::nullopt;
    return Format{Format::Time{std::string(kTimeTable[index])}};
  }
  if (auto args = call(script, "AFSpecial_Format"))
    return Format{Format::Special{std::min<std::uint8_t>(count(*args, 0), 3)}};
  if (auto args = call(script, "AFSpecial_KeystrokeEx")) {
    auto text = text_arg(*args);
    if (!text) return std::nullopt;
    return Format{Format::Mask{std::move(*text)}};
  }
  return std::nullopt;
}

std::optional<Validate> parse_validate(std::string_view script) {
  auto args = call(script, "AFRange_Validate");
  if (!args) return std::nullopt;
  Validate::Range range;
  if (args->size() >= 2 && truthy((*args)[0])) range.min = (*args)[1].num();
  if (args->size() >= 4 && truthy((*args)[2])) range.max = (*args)[3].num();
  return Validate{range};
}

bool notation_storable(std::string_view notation) {
  auto script = calculate_js(Calculate{Calculate::Notation{std::string(notation)}});
  if (!script) return false;
  auto back = parse_calculate(*script);
  auto n = back ? std::get_if<Calculate::Notation>(&back->value) : nullptr;
  if (!n) return false;
  auto texts = [](std::string_view text) {
    std::vector<std::string_view> out;
    for (const auto& [range, token] : calc::notation_tokens(text))
      out.push_back(text.substr(range.start, range.end - range.start));
    return out;
  };
  return texts(n->text) == texts(notation);
}

std::optional<Calculate> parse_calculate(std::string_view script) {
  if (script.find("BVCALC") != std::string_view::npos) {
    auto scanned = calc::js_tokens(script);
    if (auto range = calc::notation_range(script, scanned.comments)) {
      if (!quarn_forms::detail::on_boundary(script, range->start) ||
          !quarn_forms::detail::on_boundary(script, range->end))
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
      auto piece = quarn_forms::detail::trim(rest.substr(0, comma));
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

namespace quarn_forms::af::detail {

std::optional<FoundCall> find_call(std::string_view script, std::string_view function) {
  std::string needle = std::string(function) + "(";
  auto at = script.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  if (at > 0) {
    // Step back to the start of the preceding character.
    std::size_t start = at - 1;
    while (start > 0 && !quarn_forms::detail::on_boundary(script, start)) --start;
    auto [c, len] = quarn_forms::detail::char_at(script, start);
    if (c == '_' || detail::is_alnum(c)) return std::nullopt;
  }
  script::Parser p{script, at + needle.size(), 0};
  auto args = p.list(')');
  if (!args) return std::nullopt;
  return FoundCall{std::move(*args), at, p.pos};
}

}  // namespace quarn_forms::af::detail
