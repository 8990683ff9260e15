#pragma once
// The one reader and writer of numbers as text. Every number read from
// options, preferences, tool arguments, files and documents goes through here,
// so reading never depends on the process locale (a German locale must not
// turn "1.5" into 1) and a malformed value is always refused, never half read:
// the whole text must be the number, with no leading or trailing bytes, no
// white space and no '+' -- unless the reader says its input allows one.

#include <charconv>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>

namespace quarn_platform::numbers {

// An integer of type T in `base`: an optional '-' (signed types only), then
// digits. None for anything else or for a value T cannot hold.
template <std::integral T>
std::optional<T> parse_int(std::string_view s, int base = 10) {
  if (s.empty()) return std::nullopt;
  T value{};
  const auto r = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return value;
}

// Whether a leading '+' may stand where a '-' may, for inputs whose format
// allows it (a count typed by hand, an XFDF page index, a content number):
// one sign at most, so "+-1" and "++1" are refused either way.
enum class Plus : bool { Refused, Allowed };

// The text after a '+' that `plus` allows; none for a second sign after it.
inline std::optional<std::string_view> after_plus(std::string_view s, Plus plus) {
  if (plus == Plus::Refused || !s.starts_with('+')) return s;
  s.remove_prefix(1);
  if (s.starts_with('-')) return std::nullopt;  // "++1" the readers refuse themselves
  return s;
}

template <std::integral T>
std::optional<T> parse_int(std::string_view s, Plus plus, int base = 10) {
  const auto rest = after_plus(s, plus);
  return rest ? parse_int<T>(*rest, base) : std::nullopt;
}

// A decimal number: optional '-', digits with an optional point (at least
// one digit on either side of it), optional exponent. A value too large for
// a double, "inf" and "nan" are refused; one too small rounds towards zero.
std::optional<double> parse_double(std::string_view s);
// The same syntax, but a value too large for a double reads as infinity of
// its sign, for readers whose format says to saturate.
std::optional<double> parse_double_saturating(std::string_view s);
// The same two, with a leading '+' as `plus` says.
std::optional<double> parse_double(std::string_view s, Plus plus);
std::optional<double> parse_double_saturating(std::string_view s, Plus plus);

// The shortest text that reads back as the same value ("0.6" for 0.6f, not
// "0.6000000238418579"); may use an exponent ("1e+20"). Non-finite values
// read "inf", "-inf" and "nan".
std::string format_shortest(double value);
std::string format_shortest(float value);
// The double that the shortest text of a float names (0.6 for 0.6f, not
// 0.6000000238418579): a single-precision value read from decimal text,
// widened without the binary tail its rounding left. Non-finite values and
// those whose text does not read back are widened as they are.
double decimal_double(float value);
// The shortest round-trip digits written out without an exponent
// (1e20 gives "100000000000000000000", 1.5e-7 gives "0.00000015").
// Negative zero keeps its sign ("-0"). Non-finite values as above.
std::string format_plain(double value);
std::string format_plain(float value);
// Exactly `decimals` digits after the point, rounded to nearest.
std::string format_fixed(double value, int decimals);
// A number as content streams, appearance strings and dictionaries write it:
// three decimals at most, rounded from the exact binary value (ties to
// even), trailing zeros and point dropped, never an exponent; magnitudes
// below 0.0005, negative zero and values that are not finite are "0".
std::string content_number(double value);

}  // namespace quarn_platform::numbers
