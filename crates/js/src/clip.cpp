#include "quarn_js/clip.hpp"

#include "quarn_platform/utf8.hpp"

namespace quarn_js {

std::optional<std::size_t> cut_point(std::string_view text, std::size_t chars) {
  // Fewer bytes than the limit can't hold more characters than the limit.
  if (text.size() <= chars) return std::nullopt;
  std::size_t pos = 0;
  for (std::size_t n = 0; n < chars; ++n) {
    if (pos >= text.size()) return std::nullopt;
    pos += quarn_platform::utf8::decode(text, pos).len;
  }
  if (pos >= text.size()) return std::nullopt;
  return pos;
}

}  // namespace quarn_js

namespace quarn_js::xfa::model {

std::string clip(std::string_view text) {
  const auto cut = cut_point(text, kClipChars);
  if (!cut) return std::string(text);
  std::string out(text.substr(0, *cut));
  out += "\u2026";
  return out;
}

std::pair<std::string, bool> clip_value(std::string text) {
  const auto cut = cut_point(text, kValueChars);
  if (!cut) return {std::move(text), false};
  text.resize(*cut);
  return {std::move(text), true};
}

}  // namespace quarn_js::xfa::model
