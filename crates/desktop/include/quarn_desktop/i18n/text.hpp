#pragma once
// UI text lookup. The UI language and its catalogs are not part of this
// build yet, so every text is its English source; callers already go through
// here so that translations reach them without another change.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn_desktop::i18n {

// The text in the current UI language (the English text when none exists).
std::string t(std::string_view english);
// t() of the template with its {name} placeholders filled in one pass, so a
// value that itself holds "{name}" is never filled again.
std::string fmt(std::string_view english, const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace quarn_desktop::i18n
