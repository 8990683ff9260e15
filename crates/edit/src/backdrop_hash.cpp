/*
 * Reduces a list of content operators to a SHA-256 digest of a tagged byte string. ops_hash writes
 * an operator's operands first, through canonical, and its name last; bytes puts a length before
 * the data, so that neighbouring items cannot run together.
 */
#include <fmt/format.h>

#include "quarn_edit/backdrop.hpp"
#include "quarn_platform/sha256.hpp"

namespace quarn_edit::backdrop {

using quarn_cos::object::Object;

void bytes(std::string& out, char tag, std::string_view data) {
  out += tag;
  std::uint64_t length = data.size();
  for (int i = 0; i < 8; ++i) out += static_cast<char>((length >> (8 * i)) & 0xFF);
  out += data;
}

// Trailing zeros go only after a decimal point: "2.00000" becomes "2", the same as the integer 2,
// while "100" is left whole.
void number(std::string& out, std::string text) {
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    while (!text.empty() && text.back() == '.') text.pop_back();
  }
  bytes(out, '#', text);
}

// Deeper than 32 levels a lone ~ is written, so differences below that do not alter the digest.
void canonical(std::string& out, const Object& object, std::size_t depth) {
  if (depth > 32) {
    out += '~';
    return;
  }
  switch (object.kind()) {
    case Object::Kind::Null: out += 'z'; return;
    case Object::Kind::Boolean: out += object.as_bool() == true ? 'T' : 'F'; return;
    case Object::Kind::Integer: number(out, std::to_string(*object.as_int())); return;
    case Object::Kind::Real: {
      const double v = *object.as_f64();
      // The zero test also catches -0.0, which would print with its sign. Five decimals make
      // 0.123456 and 0.123457 alike.
      number(out, v == 0 ? std::string("0") : fmt::format("{:.5f}", v));
      return;
    }
    case Object::Kind::String: {
      const auto& s = *object.as_string();
      bytes(out, 's', s.bytes);
      return;
    }
    case Object::Kind::Name: bytes(out, '/', *object.as_name()); return;
    case Object::Kind::Array:
      out += '[';
      for (const auto& element : *object.as_array()) canonical(out, element, depth + 1);
      out += ']';
      return;
    case Object::Kind::Dictionary:
      out += '<';
      for (const auto& [key, value] : *object.as_dict()) {
        bytes(out, '/', key);
        canonical(out, value, depth + 1);
      }
      out += '>';
      return;
    default: out += '?'; return;
  }
}

std::array<std::uint8_t, 32> ops_hash(std::span<const quarn_content::Op> ops) {
  std::string data;
  for (const auto& op : ops) {
    for (const auto& operand : op.operands) canonical(data, operand, 0);
    if (op.inline_image) {
      data += '<';
      for (const auto& [key, value] : op.inline_image->first) {
        bytes(data, '/', key);
        // Starts at depth 1, as the values of a dictionary operand would.
        canonical(data, value, 1);
      }
      data += '>';
      bytes(data, 'i', op.inline_image->second);
    }
    bytes(data, 'k', op.name);
  }
  return quarn_platform::sha256::digest(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

}  // namespace quarn_edit::backdrop
