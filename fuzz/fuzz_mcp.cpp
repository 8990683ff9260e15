// The MCP server's reading of request lines over arbitrary text: each line
// is answered with at most one reply line, which is itself one JSON value,
// in both the full and the compact tool set. A tool call is held against
// the tool's argument schema (and the compact set's wrappers unwrapped)
// but never run: a call's effects (files, printing) are the tools' own and
// reach outside the process.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quarn_automation/json.hpp"
#include "quarn_automation/mcp.hpp"
#include "quarn_automation/tools.hpp"

namespace {

using Json = nlohmann::json;
namespace mcp = quarn_automation::mcp;

mcp::McpServer& server(bool compact) {
  static mcp::McpServer full(quarn_automation::Automation(), false);
  static mcp::McpServer small(quarn_automation::Automation(), true);
  return compact ? small : full;
}

void check_call(const Json& params) {
  if (!params.is_object()) return;
  auto name = params.find("name");
  auto args = params.find("arguments");
  if (name == params.end() || !name->is_string()) return;
  const Json arguments = args == params.end() ? Json::object() : *args;
  std::string tool = name->get<std::string>();
  Json inner = arguments;
  if (tool == "search_tools") {
    (void)mcp::search_tools(arguments);
    return;
  }
  if (auto unwrapped = mcp::unwrap_tool_call(arguments)) {
    tool = unwrapped->first;
    inner = unwrapped->second;
  }
  if (const auto* def = quarn_automation::tools::find(tool))
    (void)quarn_automation::json::check_arguments(def->name, def->input_schema, inner);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (256u << 10)) return 0;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto parsed = quarn_automation::json::parse_strict(line);
  if (parsed && parsed->is_object()) {
    auto method = parsed->find("method");
    if (method != parsed->end() && method->is_string() && method->get<std::string>() == "tools/call") {
      auto params = parsed->find("params");
      check_call(params == parsed->end() ? Json() : *params);
      return 0;
    }
  }
  for (bool compact : {false, true}) {
    const auto reply = server(compact).handle_line(line);
    if (!reply) continue;
    // One line, one value.
    if (reply->find('\n') != std::string::npos || !quarn_automation::json::parse_strict(*reply)) __builtin_trap();
  }
  return 0;
}
