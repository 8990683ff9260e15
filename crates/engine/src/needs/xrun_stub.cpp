/*
 * Reports no undrawn characters whatever document it is given, so callers add nothing to their
 * warnings.
 */
#include "needs/xrun.hpp"

namespace quarn_engine::xfa_form {

std::vector<std::string> undrawn_field_warnings(const quarn_cos::document::Document&) {
  return {};
}

}  // namespace quarn_engine::xfa_form
