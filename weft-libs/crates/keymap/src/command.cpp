/*
 * Builds the text form of a command reference. key() puts the identifier in front of the
 * arguments, which write_canonical writes by recursing through arrays and objects, passing strings
 * and member names to write_string. Each step appends to the same string, so nested values land in
 * place and earlier content is kept.
 */
#include "weft_keymap/command.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace weft_keymap::command {

// Null and {} both give the bare identifier, although operator== tells them apart. An empty array
// counts as arguments: "view.zoom []".
std::string CommandRef::key() const {
  if (args.is_null() || (args.is_object() && args.empty())) return id;
  std::string out = id;
  out += ' ';
  write_canonical(out, args);
  return out;
}

void write_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char ch : text) {
    // Where plain char is signed, a UTF-8 byte such as 0xC3 would be negative and fall under the c
    // < 0x20 test below.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        } else {
          out += ch;  // bytes of non-ASCII characters pass through as they are
        }
    }
  }
  out += '"';
}

void write_canonical(std::string& out, const nlohmann::json& value) {
  using nlohmann::json;
  switch (value.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
      out += "null";
      return;
    case json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      // Numbers keep the library's spelling: integer 1 is "1", while the float 1.0 is "1.0".
      out += value.dump();
      return;
    case json::value_t::string:
      write_string(out, value.get_ref<const std::string&>());
      return;
    case json::value_t::binary:
      out += "null";
      return;  // never built from JSON text
    case json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ',';
        first = false;
        write_canonical(out, item);
      }
      out += ']';
      return;
    }
    case json::value_t::object: {
      // The default json keeps keys sorted already, but ordered_json values
      // converted in may not be; sort explicitly so the text never depends on
      // how the value was built.
      std::vector<const json::object_t::value_type*> members;
      // Pointers avoid copying whole subtrees; they stay valid because the value is not modified
      // while they are in use.
      members.reserve(value.size());
      for (const auto& member : value.get_ref<const json::object_t&>()) members.push_back(&member);
      // Keys are unique within an object, so no ties arise and the order is fully determined
      // without a stable sort.
      std::sort(members.begin(), members.end(),
                [](const auto* a, const auto* b) { return a->first < b->first; });
      out += '{';
      bool first = true;
      for (const auto* member : members) {
        if (!first) out += ',';
        first = false;
        write_string(out, member->first);
        out += ':';
        write_canonical(out, member->second);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace weft_keymap::command
