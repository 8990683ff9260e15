/*
 * Formats text through "%" directives. The main loop copies plain text, reads a directive, has its
 * argument converted, pads the result to the width and appends it under a limit on the total
 * output. Arguments are fetched by position, one per directive, and a failed conversion ends the
 * call at once. Widths and lengths count characters, not bytes, so multi-byte text still lines up.
 */
#include "quarn_js/format/printf.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "quarn_platform/utf8.hpp"

namespace quarn_js::format {

namespace {

// Bytes of the UTF-8 character that starts at `at`.
std::size_t char_len(std::string_view s, std::size_t at) {
  return quarn_platform::utf8::decode(s, at).len;
}

std::size_t scalar_count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += char_len(s, i)) ++n;
  return n;
}

// Digits read while they come, saturating well above any accepted value.
std::size_t digits(std::string_view s, std::size_t& at) {
  // Capping at each step keeps the next multiplication from overflowing. With no digit at all the
  // result is 0, so "%.f" means no decimals.
  std::size_t v = 0;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
    v = std::min<std::size_t>(v * 10 + static_cast<std::size_t>(s[at] - '0'),
                              std::numeric_limits<std::uint32_t>::max());
    ++at;
  }
  return v;
}

std::int64_t saturate_i64(double v) {
  // NaN reads as 0 here, so "%x" prints it as "0".
  if (std::isnan(v)) return 0;
  constexpr double kLimit = 9223372036854775808.0;
  if (v >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (v < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(v));
}

std::string hex(std::int64_t v) {
  // Negative values print as their 64-bit two's complement, so -1 gives sixteen F's. The loop body
  // runs at least once, which makes 0 print as "0".
  auto u = static_cast<std::uint64_t>(v);
  std::string out;
  do {
    out.insert(out.begin(), "0123456789ABCDEF"[u & 0xF]);
    u >>= 4;
  } while (u != 0);
  return out;
}

struct Directive {
  // Separators for numbers: 0 is 1,234.5, 1 is 1234.5, 2 is 1.234,5 and 3 is 1234,5. Other digits
  // act like 1.
  int style = 1;
  bool space = false;
  bool plus = false;
  bool zero = false;
  std::size_t width = 0;
  std::optional<std::size_t> precision;
  // The conversion character's bytes; empty when the format ended first.
  std::string_view conversion;
};

// Reads a directive from just after its "%".
Directive read_directive(std::string_view format, std::size_t& at) {
  Directive d;
  // The style is read only right after the "%". A character there that is not a digit is consumed
  // too and leaves style 0.
  if (at < format.size() && format[at] == ',') {
    ++at;
    d.style = 0;
    if (at < format.size()) {
      if (format[at] >= '0' && format[at] <= '9') d.style = format[at] - '0';
      at += char_len(format, at);
    }
  }
  // Flags may come in any order and repeat; "#" is accepted without effect. Zeros are taken here,
  // before the width: "%08.3f" sets `zero`, width 8 and precision 3.
  for (; at < format.size(); ++at) {
    const char c = format[at];
    if (c == ' ')
      d.space = true;
    else if (c == '+')
      d.plus = true;
    else if (c == '0')
      d.zero = true;
    else if (c != '#')
      break;
  }
  d.width = digits(format, at);
  if (at < format.size() && format[at] == '.') {
    ++at;
    d.precision = digits(format, at);
  }
  if (at < format.size()) {
    const std::size_t len = char_len(format, at);
    d.conversion = format.substr(at, len);
    at += len;
  }
  return d;
}

// The directive's text before padding, or none when the argument's
// conversion threw.
std::optional<std::string> convert(const Directive& d, PrintfArguments& arguments, std::size_t index,
                                   bool& numeric) {
  // Tells the caller whether zero fill may apply. It stays false for "x", so hexadecimal output is
  // padded with spaces even with the "0" flag.
  numeric = d.conversion == "d" || d.conversion == "f";
  if (d.conversion == "x") {
    auto v = arguments.number(index);
    if (!v) return std::nullopt;
    return hex(saturate_i64(*v));
  }
  if (numeric) {
    auto v = arguments.number(index);
    if (!v) return std::nullopt;
    double value = *v;
    std::size_t decimals = d.precision.value_or(6);
    if (d.conversion == "d") {
      value = std::trunc(value);
      decimals = 0;
    }
    std::string sign;
    // The sign comes from the value before rounding: -0.001 with two decimals prints "-0.00". For
    // "d" the value is already cut, so -0.5 has become a zero and gets no minus.
    if (value < 0)
      sign = "-";
    else if (d.plus)
      sign = "+";
    else if (d.space)
      sign = " ";
    return sign + printf_number(std::fabs(value), decimals, d.style);
  }
  // Any other conversion character, or none, takes the argument as text.
  auto text = arguments.text(index);
  if (!text) return std::nullopt;
  if (d.precision) {
    std::size_t at = 0;
    // Precision limits text by characters; stepping whole ones keeps the cut from splitting a
    // character.
    for (std::size_t n = 0; n < *d.precision && at < text->size(); ++n) at += char_len(*text, at);
    text->resize(at);
  }
  return text;
}

}  // namespace

// Gives the magnitude only: the sign is dropped and left to the caller.
std::string printf_number(double value, std::size_t decimals, int style) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return "inf";
  // 309 integer digits, the point and at most 4096 fraction digits.
  std::array<char, 4500> buffer;
  auto done =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value), std::chars_format::fixed,
                    static_cast<int>(std::min<std::size_t>(decimals, kPrintfMaxWidth)));
  std::string_view plain(buffer.data(), done.ptr - buffer.data());
  const auto point = plain.find('.');
  const std::string_view integer = plain.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : plain.substr(point + 1);

  const char* thousands = style == 0 ? "," : style == 2 ? "." : nullptr;
  const char mark = (style == 2 || style == 3) ? ',' : '.';
  std::string out;
  for (std::size_t i = 0; i < integer.size(); ++i) {
    // A separator goes where a multiple of three digits remains: 1234567 gets one before the 2
    // (six left) and one before the 5 (three left).
    if (thousands && i > 0 && (integer.size() - i) % 3 == 0) out += thousands;
    out += integer[i];
  }
  if (!fraction.empty()) {
    out += mark;
    out.append(fraction);
  }
  return out;
}

std::expected<std::string, UtilError> printf(std::string_view format, PrintfArguments& arguments) {
  std::string out;
  std::size_t next_argument = 0;
  auto add = [&](std::string_view piece) {
    // Tested before appending, so `out` never grows past the limit.
    if (out.size() + piece.size() > kPrintfMaxOutput) return false;
    out.append(piece);
    return true;
  };
  auto too_long = [] { return std::unexpected(UtilError::type_error(std::string(kPrintfOutputTooLarge))); };

  for (std::size_t at = 0; at < format.size();) {
    if (format[at] != '%') {
      const std::size_t end = std::min(format.find('%', at), format.size());
      if (!add(format.substr(at, end - at))) return too_long();
      at = end;
      continue;
    }
    ++at;
    if (at < format.size() && format[at] == '%') {
      ++at;
      if (!add("%")) return too_long();
      continue;
    }
    const Directive d = read_directive(format, at);
    // Checked before the argument is converted, so an oversized directive fails without touching
    // it. It also bounds the fill below.
    if (d.width > kPrintfMaxWidth || (d.precision && *d.precision > kPrintfMaxWidth))
      return std::unexpected(UtilError::type_error(std::string(kPrintfWidthTooLarge)));
    bool numeric = false;
    auto text = convert(d, arguments, next_argument++, numeric);
    if (!text) return std::unexpected(UtilError::passed_on());
    const std::size_t length = scalar_count(*text);
    if (length < d.width) {
      const std::size_t fill = d.width - length;
      if (d.zero && numeric) {
        // Zeros go after the sign: "%+06d" with 42 turns "+42" into "+00042".
        const std::size_t sign =
            !text->empty() && (text->front() == '-' || text->front() == '+' || text->front() == ' ');
        text->insert(sign, fill, '0');
      } else {
        text->insert(0, fill, ' ');
      }
    }
    if (!add(*text)) return too_long();
  }
  return out;
}

}  // namespace quarn_js::format
