#pragma once
// util.printf: percent directives with separator styles, under hard limits
// on width, precision and output size.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quarn_js/format/error.hpp"

namespace quarn_js::format {

inline constexpr std::size_t kPrintfMaxWidth = 4096;
inline constexpr std::size_t kPrintfMaxOutput = 1048576;
inline constexpr std::string_view kPrintfWidthTooLarge = "util.printf width or precision exceeds 4096";
inline constexpr std::string_view kPrintfOutputTooLarge = "util.printf output exceeds 1048576 bytes";

// The arguments after the format, read one per directive, in order, each
// in the form its directive needs, so that a script's conversions run in
// the order and the number the format calls for. `index` counts from 0
// for the first argument after the format; a missing argument reads as
// undefined (NaN as a number, the empty text as text). Returning none
// means the conversion threw in the script: printf stops and that error
// passes on.
class PrintfArguments {
 public:
  virtual ~PrintfArguments() = default;
  // ECMAScript ToNumber.
  virtual std::optional<double> number(std::size_t index) = 0;
  // The argument's text as the host writes it.
  virtual std::optional<std::string> text(std::size_t index) = 0;
};

// The formatted text, or the TypeError that stopped it (width or
// precision above 4096, output above 1 MiB), or PassedOn.
std::expected<std::string, UtilError> printf(std::string_view format, PrintfArguments& arguments);

// The magnitude of `value` in fixed notation with `decimals` fraction
// digits (ties to even), laid out in separator style `style`; NaN writes
// NaN and an infinity inf.
std::string printf_number(double value, std::size_t decimals, int style);

}  // namespace quarn_js::format
