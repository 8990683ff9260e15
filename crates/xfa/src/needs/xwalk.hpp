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
#include "quarn_xfa/model.hpp"

namespace quarn_xfa::layout {
namespace items {
struct Page {
  double width = 612;
  double height = 792;
};
struct Form {
  std::vector<Page> pages;
  std::vector<std::string> warnings;
  std::uint32_t fields = 0;
};
}  // namespace items
std::expected<items::Form, XfaError> layout(const model::Template& form, const std::optional<data::DataNode>& data);
}  // namespace quarn_xfa::layout

namespace quarn_xfa::pdf {
struct Written {
  std::vector<std::string> warnings;
  std::uint32_t pages = 0;
  std::uint32_t fields = 0;
  bool usage_rights_removed = false;
};
std::expected<Written, XfaError> write_form(quarn_cos::document::Document& document, const layout::items::Form& form);
}  // namespace quarn_xfa::pdf
