#pragma once
// The Model Context Protocol server: one JSON-RPC request line in, at most
// one reply line out. handle_line answers on the calling thread; serve runs
// the calls that work on the session on workers, so that a slow call does
// not hold up the rest.
#include <chrono>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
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

struct ServeOptions {
  // How long one call may run before it is answered with an error result
  // naming this limit and told to stop.
  std::chrono::milliseconds call_time_limit = std::chrono::minutes(10);
};

// Writes one whole reply line; false when the output failed.
using Writer = std::function<bool(const std::string&)>;

class McpServer {
 public:
  McpServer(Automation automation, bool compact);
  ~McpServer();
  McpServer(const McpServer&) = delete;
  McpServer& operator=(const McpServer&) = delete;

  Automation automation;
  bool compact = false;

  std::optional<std::string> handle_line(std::string_view line);
  // The reply to one request, none for a notification.
  std::optional<Json> handle(const Json& request);
  MethodResult dispatch(std::string_view method, const Json& params);
  MethodResult read_resource(std::string_view uri);

  // Serving from a reading thread. After start, each line read goes to
  // accept, on that thread: ping, initialize, tools/list and
  // notifications/cancelled are answered there at once; tools/call and the
  // resource reads run on workers. Calls on different documents run at the
  // same time, calls on one document one after another in the order they
  // came, and a call on the whole session (opening, closing, anything
  // without a single document) alone. Replies are written whole, in the
  // order the calls finish. A cancelled call is told to stop and gets no
  // reply. finish waits for every call and its reply.
  void start(Writer write, ServeOptions options = {});
  void accept(std::string_view line);
  void finish();
  // Whether writing a reply failed; the reader should stop.
  bool output_failed() const;

 private:
  class Service;
  MethodResult tools_call(const Json& params);
  MethodResult resources_list();
  MethodResult resources_of(const Json& documents) const;

  std::unique_ptr<Service> service_;
  bool output_failed_ = false;
};

Json error(const Json& id, std::int64_t code, std::string_view message);
// The reply to a request whose method crashed: a failed tool result for
// "tools/call", error -32603 otherwise, both "internal error: " and the text
// the crash carried ("unknown error" when it carries none).
Json crash_reply(const Json& id, std::string_view method, std::exception_ptr crash);
// The error reply for a line that is no request object, or for a request (a
// member "id" of any type) without a method name; nothing otherwise. An
// object without "id" is a notification and never answered.
std::optional<Json> envelope_error(const Json& request);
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
