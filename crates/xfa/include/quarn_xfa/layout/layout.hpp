#pragma once
// The one entry into the form layout: a template (with any script overrides
// applied) and its data in, the laid-out pages out.

#include <expected>
#include <optional>

#include "quarn_xfa/data/data_node.hpp"
#include "quarn_xfa/error.hpp"
#include "quarn_xfa/layout/items.hpp"
#include "quarn_xfa/model.hpp"

namespace quarn_xfa::layout {

std::expected<items::Form, XfaError> layout(const model::Template& form, const std::optional<data::DataNode>& data);

}  // namespace quarn_xfa::layout
