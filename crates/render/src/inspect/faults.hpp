#pragma once
// What the inspector's guards share: the log target they report under, and
// the named stages at which tests can make an inspection throw.

#include <functional>
#include <string_view>

namespace quarn_render::inspect::detail {

inline constexpr std::string_view kLogTarget = "quarn_render::inspect";

// Runs the hook set by core::testing::set_fault_hook, if any.
void fault_stage(std::string_view name);
void set_fault_hook(std::function<void(std::string_view)> hook);

}  // namespace quarn_render::inspect::detail
