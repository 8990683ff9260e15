// A tool's argument names held against its input schema. Only the names
// are the entry's to judge: the values, their types, ranges and choices,
// are read and judged by the tool that takes them, in its own words.
#include <fmt/format.h>

#include <algorithm>

#include "quarn_automation/json.hpp"
#include "quarn_platform/quote.hpp"

namespace quarn_automation::json {

std::expected<void, std::string> check_arguments(std::string_view tool, const Json& schema, const Json& args,
                                                 std::span<const std::string_view> told_by_tool) {
  if (!schema.is_object() || !args.is_object()) return {};
  const Json* props = nullptr;
  if (auto it = schema.find("properties"); it != schema.end() && it->is_object()) props = &*it;
  // The top level is always closed: a schema without "properties" allows
  // no argument at all.
  for (const auto& [key, member] : args.items()) {
    if (props && props->contains(key)) continue;
    std::string allowed;
    if (props)
      for (const auto& [k, s] : props->items()) allowed += (allowed.empty() ? "" : ", ") + k;
    return std::unexpected(
        fmt::format("{}: unknown argument {} (expected: {})", tool, quarn_platform::quote::quoted(key), allowed));
  }
  if (auto it = schema.find("required"); it != schema.end() && it->is_array()) {
    for (const auto& req : *it) {
      if (!req.is_string() ||
          std::find(told_by_tool.begin(), told_by_tool.end(), req.get_ref<const std::string&>()) != told_by_tool.end())
        continue;
      auto found = args.find(req.get_ref<const std::string&>());
      if (found == args.end() || found->is_null())
        return std::unexpected(fmt::format("{}: missing argument {}", tool, req.get<std::string>()));
    }
  }
  return {};
}

}  // namespace quarn_automation::json
