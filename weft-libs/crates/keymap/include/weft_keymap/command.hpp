#pragma once
// Command references: a command identifier with optional JSON arguments.
// Menus, shortcuts and dispatch compare them by value; native menus tell them
// apart by their canonical text, which is stable under member order.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace weft_keymap::command {

struct CommandRef {
  std::string id;
  nlohmann::json args;  // null when the command takes no arguments

  CommandRef() = default;
  // The text is the identifier as it stands; it is never split or read.
  CommandRef(std::string_view text) : id(text) {}              // NOLINT: deliberate conversion
  CommandRef(const char* text) : id(text) {}                   // NOLINT: deliberate conversion
  CommandRef(std::string id_, nlohmann::json args_ = nullptr)  // NOLINT: deliberate conversion
      : id(std::move(id_)), args(std::move(args_)) {}

  // Equal identifiers (byte for byte) and equal argument values. Copies are
  // deep: the identifier and every string, array and object member.
  bool operator==(const CommandRef& other) const { return id == other.id && args == other.args; }

  // The identifier alone when the arguments are null or an empty object,
  // otherwise the identifier, a space and the canonical JSON of the arguments.
  std::string key() const;
};

// Appends the canonical JSON text of a value: no whitespace, object members
// sorted by the bytes of their keys.
void write_canonical(std::string& out, const nlohmann::json& value);
// Appends a text as a quoted JSON string. Non-ASCII characters and "/" are
// written as they are; only quotes, backslashes and controls are escaped.
void write_string(std::string& out, std::string_view text);

}  // namespace weft_keymap::command
