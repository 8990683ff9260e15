/*
 * Turns a Record into JSON text and back. The writer and the reader share one shape, an object
 * with two nested sizes and a number, so a key renamed on one side must be renamed on the other.
 * Reading gives a whole Record or none, never a half-filled one.
 */
#include "page_area.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

namespace quarn_desktop::app::page_area {

namespace {

nlohmann::json size_json(persist::window_state::Size size) {
  return {{"width", size.width}, {"height", size.height}};
}

std::optional<persist::window_state::Size> size_of(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_object()) return std::nullopt;
  auto w = it->find("width");
  auto h = it->find("height");
  if (w == it->end() || h == it->end() || !w->is_number() || !h->is_number()) return std::nullopt;
  const float width = w->get<float>(), height = h->get<float>();
  // Zero fails too, so a caller can divide by either side.
  if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) return std::nullopt;
  return persist::window_state::Size{width, height};
}

}  // namespace

std::string text(const Record& record) {
  return nlohmann::json{{"window", size_json(record.window)},
                        {"area", size_json(record.area)},
                        {"pixels_per_point", record.pixels_per_point}}
      .dump();
}

std::optional<Record> read(std::string_view text) {
  // With exceptions off, malformed text comes back as a discarded value, which is no object and so
  // ends in none below.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  auto window = size_of(json, "window");
  auto area = size_of(json, "area");
  if (!window || !area) return std::nullopt;
  // A missing key leaves 1, but a present bad one, such as 0 or "2", drops the whole record.
  float ppp = 1.0f;
  if (auto it = json.find("pixels_per_point"); it != json.end()) {
    if (!it->is_number()) return std::nullopt;
    ppp = it->get<float>();
    if (!std::isfinite(ppp) || ppp <= 0) return std::nullopt;
  }
  return Record{*window, *area, ppp};
}

}  // namespace quarn_desktop::app::page_area
