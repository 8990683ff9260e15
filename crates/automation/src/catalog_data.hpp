#pragma once
#include <array>
#include <string_view>

namespace quarn_automation::tools::data {
// Each record: [name, title, description, input_schema, read_only, destructive, command or null].
extern const std::array<std::string_view, 189> kRecords;
}  // namespace quarn_automation::tools::data
