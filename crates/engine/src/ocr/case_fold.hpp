#pragma once
// The one lower-casing of recognised words: full Unicode mapping in the root
// locale, so dictionary entries and table keys compare alike.

#include "quarn_platform/case_map.hpp"

namespace quarn_engine::ocr {

using quarn_platform::utf8::lower;

}  // namespace quarn_engine::ocr
