#pragma once
// The tool catalogue: every automation tool with its title, description,
// argument schema, flags and desktop command id, in catalogue order. Pure
// data, the same in every run.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn_automation::tools {

using Json = nlohmann::json;

struct ToolDef {
  std::string name;
  std::string title;
  std::string description;
  Json input_schema;
  std::optional<std::string> command;
  bool read_only = false;
  bool destructive = false;
};

// A fresh copy of every record in catalogue order.
std::vector<ToolDef> tools();
// The process-wide catalogue, built once on first use and then only read.
const std::vector<ToolDef>& TOOLS();
// The record whose name is exactly `name`, or null: read from that record
// alone the first time it is asked for, and kept for the process.
const ToolDef* find(std::string_view name);

// The tool that runs the desktop command `id` in this build: the first record
// naming that command whose handler this build has, or null. command_list
// offers exactly these and command_run runs exactly these.
const ToolDef* command_tool(std::string_view id);
// Why command `id` has no such tool, as a clause: its tools are not in this
// build, or no tool automates it.
std::string command_unavailable(std::string_view id);

// Schema builders shared by the records.
Json schema(Json properties, const std::vector<std::string>& required);
Json doc();
Json pages(std::string_view phrase);
Json path(std::string_view phrase);
Json path_arg();
Json point();
Json color();
Json comment_ref(Json properties);
Json measure_points();
Json measure_schema();
Json language_enum();

}  // namespace quarn_automation::tools
