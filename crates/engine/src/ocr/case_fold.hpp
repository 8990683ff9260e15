#pragma once
// The one lower-casing of recognised words: full Unicode mapping in the root
// locale, so dictionary entries and table keys compare alike.

#include <string>
#include <string_view>

namespace quarn_engine::ocr {

std::string lower(std::string_view text);

}  // namespace quarn_engine::ocr
