#pragma once
// The command palette: a small floating window where a few typed letters
// find commands, tool groups and tools. Candidates come from the command
// table and the tool catalogue, ranked by how early the query appears in
// their labels; the choice goes to select_tool and run_command.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_engine/catalog.hpp"
#include "quarn_engine/commands.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::palette {

// Lower is better: an empty query scores 0, a text whose folded form holds
// the query scores the byte offset of its first occurrence there. In a
// right-to-left UI a query of several words whose words all occur scores
// the earliest word's offset. Failing those, a text holding the query's
// characters in order scores kScatteredScore; any other text does not match.
inline constexpr std::uint32_t kScatteredScore = 100;
std::optional<std::uint32_t> score(std::string_view text, std::string_view folded_query, bool rtl);
// The same in the thread's current UI language's direction.
std::optional<std::uint32_t> score(std::string_view text, std::string_view folded_query);

// The query as it is matched: white space trimmed at both ends, case folded.
std::string fold_query(std::string_view query);

struct Hit {
  std::uint32_t score = 0;
  std::string label;   // in the UI language
  std::string detail;  // shown at the right: the shortcut when there is one, else the menu
  std::string menu;    // the menu, "Command", "Tool" or a tool's title, in the UI language
  std::optional<std::string> shortcut;  // a command's shortcut
  std::string_view icon;
  std::optional<std::string> command;  // to run
  std::optional<std::string> group;    // tool group to select
  bool enabled = true;
  bool operator==(const Hit&) const = default;
};

inline constexpr std::size_t kMaxHits = 12;

class Host {
 public:
  virtual ~Host() = default;
  // The command's label now (Undo and Redo name their step), in English.
  virtual std::string current_label(const quarn_engine::commands::CommandSpec& spec) const {
    return std::string(spec.label);
  }
  virtual bool command_enabled(const quarn_engine::commands::CommandSpec&) const { return false; }
  virtual std::string shortcut_label(const quarn_engine::commands::Shortcut& s) const {
    return s.label(false);
  }
  virtual void select_tool(std::string_view group) { (void)group; }
  virtual void run_command(std::string_view id) { (void)id; }
};

// Every match of a folded query, unranked, in the order they are gathered:
// the commands in table order, then each tool group that has a ready tool,
// followed by the ready tools of its sections that are not commands.
std::vector<Hit> gathered(
    std::string_view folded_query, const Host& host,
    std::span<const quarn_engine::catalog::ToolGroup> groups = quarn_engine::catalog::TOOL_GROUPS);

// The candidates for a folded query, best first, at most kMaxHits; equal
// scores keep the gathered order.
std::vector<Hit> candidates(
    std::string_view folded_query, const Host& host,
    std::span<const quarn_engine::catalog::ToolGroup> groups = quarn_engine::catalog::TOOL_GROUPS);

struct State {
  bool open = false;
  std::string query;
};

// One frame of the open palette on the context's foreground: Escape closes
// it keeping the query; a click outside the last frame's window or a choice
// closes it and empties the query. Does nothing while closed.
void frame(weft_ui::tk::Context& ctx, State& state, Host& host);

// Ids of the palette's window and of its kept values, for the frame drawing
// and for tests that read the accessibility tree.
weft_ui::tk::Id window_id();
weft_ui::tk::Id query_field_id();

}  // namespace quarn_desktop::palette
