#pragma once
// Stand-ins for the layout and its PDF output, which are built elsewhere.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_xfa/data/data_node.hpp"
#include "quarn_xfa/error.hpp"
#include "quarn_xfa/layout/layout.hpp"
#include "quarn_xfa/model.hpp"

namespace quarn_xfa::pdf {
struct Written {
  std::vector<std::string> warnings;
  std::uint32_t pages = 0;
  std::uint32_t fields = 0;
  bool usage_rights_removed = false;
};
std::expected<Written, XfaError> write_form(quarn_cos::document::Document& document, const layout::items::Form& form);
}  // namespace quarn_xfa::pdf
