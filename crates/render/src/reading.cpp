#include "quarn_render/reading.hpp"

#include <nlohmann/json.hpp>

namespace quarn_render::reading {

namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& what) { throw json::other_error::create(501, what, nullptr); }

Colour colour_of(const json& j, const char* field) {
  if (!j.is_array() || j.size() != 3) fail(std::string("invalid value for field `") + field + "`, expected a sequence of 3 numbers");
  Colour c{};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!j[i].is_number_unsigned() || j[i].get<std::uint64_t>() > 255)
      fail(std::string("invalid value for field `") + field + "`, expected a number from 0 to 255");
    c[i] = static_cast<std::uint8_t>(j[i].get<std::uint64_t>());
  }
  return c;
}

bool bool_of(const json& j, const char* field) {
  if (!j.is_boolean()) fail(std::string("invalid type for field `") + field + "`, expected a boolean");
  return j.get<bool>();
}

}  // namespace

std::string_view ReadingColors::mode_name() const {
  if (!params) return "off";
  const auto& p = *params;
  if (p.only_black || !p.line_art) return "custom";
  if (p.text == Colour{0, 0, 0} && p.background == Colour{255, 255, 255}) return "black-on-white";
  if (p.background != Colour{0, 0, 0}) return "custom";
  if (p.text == Colour{255, 255, 255}) return "white-on-black";
  if (p.text == Colour{255, 255, 0}) return "yellow-on-black";
  if (p.text == Colour{0, 255, 0}) return "green-on-black";
  return "custom";
}

void to_json(json& j, const ReadingParams& p) {
  j = json{{"text", p.text}, {"background", p.background}, {"only_black", p.only_black}, {"line_art", p.line_art}};
}

void from_json(const json& j, ReadingParams& p) {
  static const char* const fields[] = {"text", "background", "only_black", "line_art"};
  if (j.is_array()) {
    if (j.size() != 4) fail("invalid length " + std::to_string(j.size()) + ", expected struct ReadingParams with 4 elements");
    p.text = colour_of(j[0], fields[0]);
    p.background = colour_of(j[1], fields[1]);
    p.only_black = bool_of(j[2], fields[2]);
    p.line_art = bool_of(j[3], fields[3]);
    return;
  }
  if (!j.is_object()) fail("invalid type, expected struct ReadingParams");
  for (const char* f : fields)
    if (!j.contains(f)) fail(std::string("missing field `") + f + "`");
  p.text = colour_of(j.at("text"), "text");
  p.background = colour_of(j.at("background"), "background");
  p.only_black = bool_of(j.at("only_black"), "only_black");
  p.line_art = bool_of(j.at("line_art"), "line_art");
}

void to_json(json& j, const ReadingColors& c) {
  j = json::object();
  if (c.params) j["params"] = *c.params;
  else j["params"] = nullptr;
}

void from_json(const json& j, ReadingColors& c) {
  c.params.reset();
  const json* params = nullptr;
  if (j.is_array()) {
    if (j.size() != 1) fail("invalid length " + std::to_string(j.size()) + ", expected struct ReadingColors with 1 element");
    params = &j[0];
  } else if (j.is_object()) {
    if (auto it = j.find("params"); it != j.end()) params = &*it;
  } else {
    fail("invalid type, expected struct ReadingColors");
  }
  if (params && !params->is_null()) c.params = params->get<ReadingParams>();
}

}  // namespace quarn_render::reading
