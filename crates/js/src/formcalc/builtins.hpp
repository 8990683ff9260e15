#pragma once
// The built-in function library, split by family. Each family lists its
// functions by lowercased name; `Interp::builtin_inner` looks a call up in
// all of them. Arguments arrive unevaluated: a function evaluates the ones
// it reads, in the order it reads them, through the interpreter's argument
// helpers.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "quarn_js/formcalc/interp.hpp"

namespace quarn_js::formcalc::builtins {

using Args = std::span<const ast::Expr>;
using Builtin = Res<value::Val> (*)(Interp&, Args);

struct Entry {
  std::string_view name;  // lowercased
  Builtin fn;
};

std::span<const Entry> arithmetic_and_logic();
std::span<const Entry> text_functions();
std::span<const Entry> dates_and_money();

// A count or position from a number: NaN and negative values give 0, values
// past `most` give `most`, the rest are truncated.
std::uint64_t count_of(double x, std::uint64_t most);

inline std::unexpected<std::string> fail(std::string text) {
  return std::unexpected<std::string>(std::move(text));
}

}  // namespace quarn_js::formcalc::builtins
