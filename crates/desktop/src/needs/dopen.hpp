#pragma once
// UI text lookup, owned by the UI-language module; stand-ins until it lands.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn_desktop::i18n {

// The text in the current UI language (the English text when none exists).
std::string t(std::string_view english);
// t() of the template with its {name} placeholders filled.
std::string fmt(std::string_view english, const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace quarn_desktop::i18n

namespace quarn_desktop::app::files {

// Whether both name the same file: byte-equal, or equal once both are made
// absolute against the current folder.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace quarn_desktop::app::files

namespace quarn_desktop::workflows::files {

// The file name an attachment is opened or saved under.
std::string attachment_file_name(std::string_view name);

}  // namespace quarn_desktop::workflows::files
