#pragma once
// The Model Context Protocol server: one JSON-RPC request line in, at most
// one reply line out.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_automation/automation.hpp"
#include "quarn_automation/dispatch.hpp"
#include "quarn_automation/tools.hpp"

namespace quarn_automation::mcp {

using Json = nlohmann::json;

inline constexpr std::string_view kProtocolVersions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};
inline constexpr std::string_view kWebsiteUrl = "https://quarn.app";

struct RpcError {
  std::int64_t code;
  std::string message;
};
using MethodResult = std::expected<Json, RpcError>;

class McpServer {
 public:
  McpServer(Automation automation, bool compact) : automation(std::move(automation)), compact(compact) {}

  Automation automation;
  bool compact = false;

  std::optional<std::string> handle_line(std::string_view line);
  std::optional<Json> handle(const Json& request);
  MethodResult dispatch(std::string_view method, const Json& params);
  MethodResult read_resource(std::string_view uri);

 private:
  MethodResult tools_call(const Json& params);
  MethodResult resources_list();
};

Json error(const Json& id, std::int64_t code, std::string_view message);
Json tool_json(const tools::ToolDef& def);
std::expected<void, std::string> check_keys(std::string_view tool, const Json& args,
                                            const std::vector<std::string>& allowed);
Json call_result(const std::vector<dispatch::Content>& parts);
Json tool_content(std::string_view tool, const std::vector<dispatch::Content>& parts);
Json tool_error(std::string_view message);
std::expected<Json, std::string> search_tools(const Json& args);
std::expected<std::pair<std::string, Json>, std::string> unwrap_tool_call(const Json& args);
std::string first_sentence(std::string_view description);
std::string base64(const std::vector<std::uint8_t>& bytes);

}  // namespace quarn_automation::mcp
