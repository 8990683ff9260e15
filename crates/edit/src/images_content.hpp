#pragma once
// Small steps of the image reader.

#include <string>
#include <string_view>

#include "quarn_edit/error.hpp"

namespace quarn_edit::content_read {

// Bytes as text, invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace quarn_edit::content_read
