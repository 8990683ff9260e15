#pragma once
// The "page_area" record of the store: the page area the last run showed a
// document in and the window size it had then. Start-up works out the first
// raster of the launch's file from it when the window opens at that size
// again; a record that no longer holds costs one raster nobody asks for.

#include <optional>
#include <string>
#include <string_view>

#include "quarn_desktop/persist/window_state.hpp"

namespace quarn_desktop::app::page_area {

inline constexpr std::string_view kKey = "page_area";

struct Record {
  persist::window_state::Size window;
  persist::window_state::Size area;
  // The frame's device pixels per point then; 1 in a record without it.
  float pixels_per_point = 1.0f;
  bool operator==(const Record&) const = default;
};

std::string text(const Record& record);
// None unless both sizes are there, finite and positive (and the pixels per
// point, when given).
std::optional<Record> read(std::string_view text);

}  // namespace quarn_desktop::app::page_area
