#pragma once
// Small steps the image, object and backdrop readers share.

#include <string>
#include <string_view>

#include "quarn_edit/error.hpp"

namespace quarn_edit::content_read {

// Bytes as text, invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace quarn_edit::content_read
