#include "quarn_desktop/i18n/text.hpp"

namespace quarn_desktop::i18n {

std::string t(std::string_view english) { return std::string(english); }

std::string fmt(std::string_view english, const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string text = t(english);
  std::string out;
  // One pass, so a value that itself holds "{name}" is never filled again.
  for (std::size_t i = 0; i < text.size();) {
    bool filled = false;
    if (text[i] == '{') {
      std::size_t close = text.find('}', i);
      if (close != std::string::npos) {
        std::string_view key(text.data() + i + 1, close - i - 1);
        for (const auto& [name, value] : pairs) {
          if (name == key) {
            out += value;
            i = close + 1;
            filled = true;
            break;
          }
        }
      }
    }
    if (!filled) out += text[i++];
  }
  return out;
}

}  // namespace quarn_desktop::i18n
