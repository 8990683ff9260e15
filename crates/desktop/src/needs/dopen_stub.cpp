/*
 * Passes English UI text through unchanged, fills its placeholders, compares paths by name and
 * leaves attachment names to the render library's safe_file_name.
 */
#include "needs/dopen.hpp"

#include "quarn_render/inspect/resources.hpp"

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
        // The first pair with a matching name wins. With key set to Ctrl+O, "Open ({key})" becomes
        // "Open (Ctrl+O)"; a placeholder without a pair stays in the text as written.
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
    // Only one character is copied, not the whole brace group, so in "{a{key}" the inner
    // placeholder is still found and filled.
    if (!filled) out += text[i++];
  }
  return out;
}

}  // namespace quarn_desktop::i18n

namespace quarn_desktop::app::files {

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.native() == b.native()) return true;
  std::error_code ea, eb;
  // Making a path absolute does not follow symbolic links, and an error on either side counts as a
  // different file.
  auto x = std::filesystem::absolute(a, ea);
  auto y = std::filesystem::absolute(b, eb);
  return !ea && !eb && x == y;
}

}  // namespace quarn_desktop::app::files

namespace quarn_desktop::workflows::files {

std::string attachment_file_name(std::string_view name) { return quarn_render::inspect::resources::safe_file_name(name); }

}  // namespace quarn_desktop::workflows::files
