#include <fmt/format.h>

#include <cmath>

#include "quarn_annot/modify.hpp"
#include "quarn_cos/serialize.hpp"
#include "quarn_edit/marks.hpp"

namespace quarn_edit::marks {

// Page marks and annotation appearances write numbers the same way.
std::string n(double value) { return quarn_annot::modify::n(value); }

std::string matrix_number(double value) {
  quarn_cos::Buffer out;
  quarn_cos::writer::write_real(value, out);
  return std::string(out.begin(), out.end());
}

}  // namespace quarn_edit::marks
