#pragma once
// The tool catalogue: the tool groups the home screen shows as cards and the
// Tools panel lists, their sections and items (each naming a command of the
// command table), and the categories that order the groups. Constant data;
// items of features still to come carry a milestone tag and are left out of
// the ready listings.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn_engine::catalog {

struct ToolItem {
  std::string_view title;  // English title in the tools list
  std::string_view icon;
  std::string_view command;  // the command the item runs
  // Related commands the item also offers, its own command first; empty for
  // most items.
  std::span<const std::string_view> commands;
  // A planned milestone ("M10"); an item with a tag is not ready.
  std::optional<std::string_view> tag;

  bool ready() const { return !tag.has_value(); }
};

struct ToolSection {
  std::string_view title;
  std::span<const ToolItem> items;
};

// A section together with its ready items, in order.
using ReadySection = std::pair<const ToolSection*, std::vector<const ToolItem*>>;

struct ToolGroup {
  std::string_view id;  // lower-case; preferences store pinned tools by it
  std::string_view title;
  std::string_view icon;
  std::span<const ToolSection> sections;
  // A planned milestone; the listings below ignore a group's tag.
  std::optional<std::string_view> tag;
  std::uint32_t colour = 0;  // 0xRRGGBB

  // Each section with at least one ready item, paired with those items.
  std::vector<ReadySection> ready_sections() const;
  bool has_ready_items() const;
};

struct ToolCategory {
  std::string_view title;
  std::span<const std::string_view> groups;  // group identifiers, in order
};

inline constexpr std::size_t kToolGroupCount = 21;
inline constexpr std::size_t kToolCategoryCount = 5;

// The groups in catalogue order (which differs from the category order).
extern const std::array<ToolGroup, kToolGroupCount> TOOL_GROUPS;
extern const std::array<ToolCategory, kToolCategoryCount> TOOL_CATEGORIES;

// The group with exactly this identifier (case-sensitive), or null.
const ToolGroup* group(std::string_view id);

}  // namespace quarn_engine::catalog
