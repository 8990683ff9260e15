#pragma once
// Shared by the walk and the override pass: SOM indices of an exclusion
// group's fields.

#include <cstdint>
#include <vector>

#include "quarn_xfa/model.hpp"

namespace quarn_xfa::script {

// Each field's index among the earlier fields of its name; unnamed ones 0.
std::vector<std::uint32_t> field_indices(const std::vector<model::Field>& fields);

}  // namespace quarn_xfa::script
