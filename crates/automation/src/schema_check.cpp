// A tool's arguments held against its input schema. The call entry compares
// names only (unknown and missing arguments, which name the tool first); a
// value is held to its bounds when the tool's argument reader reads it, so
// the tool's own checks keep their order, and an argument whose bounds the
// tool answers in its own words (own_bounds.cpp) is held only to what its
// checks leave, after them. Every bound an agent is shown is
// the bound it is held to, answered in the one sentence form the readers
// use, "{where} must be {what}" ("opacity must be between 0 and 1",
// "files[0].output must not be empty"). The walk follows the schema, never
// the arguments, so its depth is the schema's; every value of the
// arguments is visited at most once.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "quarn_automation/json.hpp"
#include "quarn_platform/numbers.hpp"
#include "quarn_platform/quote.hpp"

namespace quarn_automation::json {

namespace {

std::string number_text(const Json& bound) {
  if (bound.is_number_integer()) return bound.dump();
  return quarn_platform::numbers::format_shortest(bound.get<double>());
}

std::string type_phrase(std::string_view type) {
  if (type == "integer") return "an integer";
  if (type == "number") return "a number";
  if (type == "string") return "a string";
  if (type == "boolean") return "true or false";
  if (type == "array") return "an array";
  if (type == "object") return "an object";
  if (type == "null") return "null";
  return std::string(type);
}

bool has_type(const Json& value, std::string_view type) {
  if (type == "integer") return value.is_number_integer();
  if (type == "number") return value.is_number();
  if (type == "string") return value.is_string();
  if (type == "boolean") return value.is_boolean();
  if (type == "array") return value.is_array();
  if (type == "object") return value.is_object();
  if (type == "null") return value.is_null();
  return true;  // a type this checker does not know restricts nothing
}

// Unicode characters, as the schema counts a string's length.
std::size_t characters(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string items_phrase(std::uint64_t n) { return fmt::format("{} item{}", n, n == 1 ? "" : "s"); }

std::string characters_phrase(std::uint64_t n) { return fmt::format("{} character{}", n, n == 1 ? "" : "s"); }

std::string member_where(std::string_view where, std::string_view key) {
  if (where.empty()) return std::string(key);
  return fmt::format("{}.{}", where, key);
}

class Checker {
 public:
  explicit Checker(std::string_view tool) : tool_(tool) {}

  std::expected<void, std::string> value(const Json& schema, const Json& v, const std::string& where) {
    if (!schema.is_object()) return {};
    // Null stands for a value not given, as the argument readers take it.
    if (v.is_null()) return {};
    if (auto r = type(schema, v, where); !r) return r;
    if (v.is_number()) return number(schema, v, where);
    if (v.is_string()) return string(schema, v, where);
    if (v.is_array()) return array(schema, v, where);
    if (v.is_object()) return object(schema, v, where);
    return {};
  }

  std::expected<void, std::string> object(const Json& schema, const Json& v, const std::string& where,
                                         bool closed = false) {
    const Json* props = nullptr;
    if (auto it = schema.find("properties"); it != schema.end() && it->is_object()) props = &*it;
    // Closed objects: only the listed members. An object schema that lists
    // none and does not close itself takes anything (a tool's free settings).
    if (auto it = schema.find("additionalProperties"); it != schema.end() && it->is_boolean())
      closed = closed || !it->get<bool>();
    if (closed) {
      for (const auto& [key, member] : v.items()) {
        if (props && props->contains(key)) continue;
        std::string allowed;
        if (props)
          for (const auto& [k, s] : props->items()) allowed += (allowed.empty() ? "" : ", ") + k;
        return fail_raw(fmt::format("unknown argument {} (expected: {})",
                                    quarn_platform::quote::quoted(member_where(where, key)), allowed));
      }
    }
    if (auto it = schema.find("required"); it != schema.end() && it->is_array()) {
      for (const auto& req : *it) {
        if (!req.is_string()) continue;
        auto found = v.find(req.get<std::string>());
        if (found == v.end() || found->is_null())
          return fail_raw("missing argument " + member_where(where, req.get<std::string>()));
      }
    }
    if (!props) return {};
    for (const auto& [key, member] : v.items()) {
      auto sub = props->find(key);
      if (sub == props->end()) continue;
      if (auto r = value(*sub, member, member_where(where, key)); !r) return r;
    }
    return {};
  }

 private:
  std::unexpected<std::string> fail(const std::string& where, std::string_view what) const {
    return std::unexpected(fmt::format("{} must {}", where, what));
  }
  std::unexpected<std::string> fail_raw(std::string_view text) const {
    return std::unexpected(fmt::format("{}: {}", tool_, text));
  }

  std::expected<void, std::string> type(const Json& schema, const Json& v, const std::string& where) {
    auto it = schema.find("type");
    if (it == schema.end()) return {};
    std::vector<std::string> types;
    if (it->is_string()) types.push_back(it->get<std::string>());
    if (it->is_array())
      for (const auto& t : *it)
        if (t.is_string()) types.push_back(t.get<std::string>());
    if (types.empty()) return {};
    if (std::any_of(types.begin(), types.end(), [&](const std::string& t) { return has_type(v, t); }))
      return {};
    std::string phrase;
    for (std::size_t i = 0; i < types.size(); ++i)
      phrase += (i == 0 ? "" : (i + 1 == types.size() ? " or " : ", ")) + type_phrase(types[i]);
    return fail(where, "be " + phrase);
  }

  std::expected<void, std::string> number(const Json& schema, const Json& v, const std::string& where) {
    const double x = v.get<double>();
    const Json* low = nullptr;
    const Json* high = nullptr;
    const Json* above = nullptr;
    if (auto it = schema.find("minimum"); it != schema.end() && it->is_number()) low = &*it;
    if (auto it = schema.find("maximum"); it != schema.end() && it->is_number()) high = &*it;
    if (auto it = schema.find("exclusiveMinimum"); it != schema.end() && it->is_number()) above = &*it;
    const bool under = low && !(x >= low->get<double>());
    const bool over = high && !(x <= high->get<double>());
    const bool not_above = above && !(x > above->get<double>());
    if (under || over) {
      if (low && high) return fail(where, fmt::format("be between {} and {}", number_text(*low), number_text(*high)));
      if (low) return fail(where, "be at least " + number_text(*low));
      return fail(where, "be at most " + number_text(*high));
    }
    if (not_above) {
      if (high)
        return fail(where,
                    fmt::format("be greater than {} and at most {}", number_text(*above), number_text(*high)));
      return fail(where, "be greater than " + number_text(*above));
    }
    return enumeration(schema, v, where);
  }

  std::expected<void, std::string> string(const Json& schema, const Json& v, const std::string& where) {
    const auto& text = v.get_ref<const std::string&>();
    std::optional<std::uint64_t> low, high;
    if (auto it = schema.find("minLength"); it != schema.end() && it->is_number_unsigned())
      low = it->get<std::uint64_t>();
    if (auto it = schema.find("maxLength"); it != schema.end() && it->is_number_unsigned())
      high = it->get<std::uint64_t>();
    const std::size_t n = characters(text);
    if (low && n < *low) {
      if (*low == 1) return fail(where, "not be empty");
      return fail(where, "be at least " + characters_phrase(*low) + " long");
    }
    if (high && n > *high) return fail(where, "be at most " + characters_phrase(*high) + " long");
    return enumeration(schema, v, where);
  }

  std::expected<void, std::string> enumeration(const Json& schema, const Json& v, const std::string& where) {
    auto it = schema.find("enum");
    if (it == schema.end() || !it->is_array()) return {};
    for (const auto& option : *it)
      if (option == v) return {};
    std::string options;
    for (const auto& option : *it)
      options += (options.empty() ? "" : ", ") + (option.is_string() ? option.get<std::string>() : option.dump());
    return fail(where, "be one of " + options);
  }

  std::expected<void, std::string> array(const Json& schema, const Json& v, const std::string& where) {
    std::optional<std::uint64_t> low, high;
    if (auto it = schema.find("minItems"); it != schema.end() && it->is_number_unsigned())
      low = it->get<std::uint64_t>();
    if (auto it = schema.find("maxItems"); it != schema.end() && it->is_number_unsigned())
      high = it->get<std::uint64_t>();
    const std::size_t n = v.size();
    if ((low && n < *low) || (high && n > *high)) {
      if (low && high && *low == *high) return fail(where, "hold exactly " + items_phrase(*low));
      if (low && n < *low) {
        if (*low == 1) return fail(where, "not be empty");
        return fail(where, "hold at least " + items_phrase(*low));
      }
      return fail(where, "hold at most " + items_phrase(*high));
    }
    auto items = schema.find("items");
    if (items != schema.end() && items->is_object())
      for (std::size_t i = 0; i < n; ++i)
        if (auto r = value(*items, v[i], fmt::format("{}[{}]", where, i)); !r) return r;
    if (auto it = schema.find("uniqueItems"); it != schema.end() && it->is_boolean() && it->get<bool>()) {
      std::set<Json> seen;
      for (const auto& item : v)
        if (!seen.insert(item).second) return fail(where, "not list the same item twice");
    }
    return {};
  }

  std::string_view tool_;
};

}  // namespace

std::expected<void, std::string> check_arguments(std::string_view tool, const Json& schema, const Json& args) {
  if (!schema.is_object() || !args.is_object()) return {};
  const Json* props = nullptr;
  if (auto it = schema.find("properties"); it != schema.end() && it->is_object()) props = &*it;
  // The top level is always closed: a schema without "properties" allows
  // no argument at all.
  for (const auto& [key, member] : args.items()) {
    if (props && props->contains(key)) continue;
    std::string allowed;
    if (props)
      for (const auto& [k, s] : props->items()) allowed += (allowed.empty() ? "" : ", ") + k;
    return std::unexpected(
        fmt::format("{}: unknown argument {} (expected: {})", tool, quarn_platform::quote::quoted(key), allowed));
  }
  if (auto it = schema.find("required"); it != schema.end() && it->is_array()) {
    for (const auto& req : *it) {
      if (!req.is_string()) continue;
      auto found = args.find(req.get_ref<const std::string&>());
      if (found == args.end() || found->is_null())
        return std::unexpected(fmt::format("{}: missing argument {}", tool, req.get<std::string>()));
    }
  }
  return {};
}

std::expected<void, std::string> check_value(std::string_view tool, const Json& schema, std::string_view key,
                                             const Json& value) {
  Checker checker(tool);
  return checker.value(schema, value, std::string(key));
}

}  // namespace quarn_automation::json
