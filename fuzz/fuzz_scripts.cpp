// The readers of script text that documents carry, short of running it:
// the form-script source pre-check, the FormCalc lexer and parser, the
// readers of the built-in format, validate and calculate calls, the
// util.printf, printd and scand format readers, and the date pictures of
// both languages. The input is cut at its first NUL into a format and a
// text; whatever it holds, each answers or refuses and never crashes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quarn_forms/af/format.hpp"
#include "quarn_forms/af/script.hpp"
#include "quarn_js/format/printd.hpp"
#include "quarn_js/format/printf.hpp"
#include "quarn_js/format/scand.hpp"
#include "quarn_js/formcalc/dates.hpp"
#include "quarn_js/formcalc/lexer.hpp"
#include "quarn_js/formcalc/parser.hpp"
#include "quarn_js/formcalc/value.hpp"
#include "quarn_js/run.hpp"

namespace {

// Arguments as a script would pass them: numbers and texts cut from the input.
struct Arguments : quarn_js::format::PrintfArguments {
  std::string_view text_;
  std::optional<double> number(std::size_t index) override {
    if (index > 64) return std::nullopt;  // a conversion that throws
    return static_cast<double>(index) * 1234.5678 - 1e6;
  }
  std::optional<std::string> text(std::size_t index) override {
    return std::string(text_.substr(0, (index + 1) * 8));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (256u << 10)) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view format = input.substr(0, nul);
  const std::string_view text = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

  (void)quarn_js::run::refuse(input);
  (void)quarn_js::formcalc::lexer::tokenize(input);
  (void)quarn_js::formcalc::parser::parse(input);
  (void)quarn_js::formcalc::value::parse_num(input);
  (void)quarn_js::formcalc::dates::parse_date(text, format);

  namespace af = quarn_forms::af;
  (void)af::script::parse_format(input);
  (void)af::script::parse_validate(input);
  (void)af::script::parse_calculate(input);
  (void)af::format::parse_date(text, format);

  namespace jsf = quarn_js::format;
  Arguments arguments;
  arguments.text_ = text;
  if (auto out = jsf::printf(format, arguments); out && out->size() > (1u << 20)) __builtin_trap();
  if (auto date = jsf::printd_date({2026, 11, 31, 4, 23, 59, 59})) (void)jsf::printd(format, *date);
  (void)jsf::scan_parts(format);
  (void)jsf::scan_tokens(text);
  return 0;
}
