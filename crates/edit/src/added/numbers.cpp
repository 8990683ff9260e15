#include <fmt/format.h>

#include <cmath>

#include "quarn_cos/serialize.hpp"
#include "quarn_edit/marks.hpp"

namespace quarn_edit::marks {

std::string n(double value) {
  if (!std::isfinite(value) || std::fabs(value) < 0.0005) return "0";
  auto text = fmt::format("{:.3f}", value);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  if (text == "-0") return "0";
  return text;
}

std::string matrix_number(double value) {
  quarn_cos::Buffer out;
  quarn_cos::writer::write_real(value, out);
  return std::string(out.begin(), out.end());
}

}  // namespace quarn_edit::marks
