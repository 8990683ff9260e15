#pragma once
// What a tool returns: an ordered list of parts, each a JSON value or a PNG
// image with its size; and the table of handlers by tool name.
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn_automation/error.hpp"

namespace quarn_automation {
class Automation;
}

namespace quarn_automation::dispatch {

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> png;
};

struct Content {
  std::variant<nlohmann::json, Image> value;
  static Content json(nlohmann::json v) { return Content{std::move(v)}; }
  static Content image(Image i) { return Content{std::move(i)}; }
  const nlohmann::json* as_json() const { return std::get_if<nlohmann::json>(&value); }
  const Image* as_image() const { return std::get_if<Image>(&value); }
};

using Output = std::expected<std::vector<Content>, error::ToolError>;
using Handler = std::function<Output(Automation&, const nlohmann::json& args)>;

// The handler registered for a tool name, or null.
const Handler* handler(std::string_view name);
// Whether this build can run the tool.
bool available(std::string_view name);
// Catalogue tools that this build cannot run yet, in catalogue order.
std::vector<std::string> without_handler();
// The first of `names` this build can run, for messages that point an agent
// to another tool: a hint never names a tool the agent could not call.
std::optional<std::string_view> first_available(std::initializer_list<std::string_view> names);

}  // namespace quarn_automation::dispatch
