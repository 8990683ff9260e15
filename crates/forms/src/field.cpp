#include "quarn_forms/field.hpp"

#include <fmt/format.h>

#include "quarn_forms/error.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_platform/quote.hpp"
#include "text.hpp"

namespace quarn_forms {

namespace {

bool valid_utf8(std::string_view bytes) { return quarn_platform::utf8::valid(bytes); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string name_text(std::string_view bytes) {
  std::string out;
  if (valid_utf8(bytes)) {
    for (char c : bytes) {
      if (c == '#')
        out += "#23";
      else
        out += c;
    }
    return out;
  }
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x21 && b <= 0x7E && b != '#')
      out += c;
    else
      out += fmt::format("#{:02X}", b);
  }
  return out;
}

std::string name_bytes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '#' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string quoted(std::string_view name) {
  return quarn_platform::quote::quoted(name, quarn_platform::quote::Escape::Controls);
}

std::string FormError::message() const {
  switch (kind()) {
    case Kind::NoForm:
      return "the document has no form fields";
    case Kind::NoField:
      return "there is no field named " + quoted(text());
    case Kind::ReadOnly:
      return quoted(text()) + " is read-only";
    case Kind::Cos:
      return cos_error() ? cos_error()->message() : std::string();
    case Kind::Invalid:
    case Kind::Rejected:
      break;
  }
  return text();
}

}  // namespace quarn_forms
