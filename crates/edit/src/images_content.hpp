#pragma once
// Small steps of the image reader.

#include <string>
#include <string_view>

#include "quarn_edit/error.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_edit::content_read {

// Bytes as text, each ill-formed UTF-8 subpart replaced by U+FFFD.
inline std::string lossy_utf8(std::string_view bytes) { return quarn_platform::utf8::lossy(bytes); }

}  // namespace quarn_edit::content_read
