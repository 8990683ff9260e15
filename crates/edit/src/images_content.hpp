#pragma once
// Small steps the image, object and backdrop readers share.

#include <string>
#include <string_view>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/error.hpp"

namespace quarn_edit::content_read {

// The dictionary an object stands for: itself, a stream's dictionary, or
// that of the object a reference names (kept alive by `holder`).
const quarn_cos::object::Dict* dict_in_place(const quarn_cos::document::Document& document,
                                             const quarn_cos::object::Object* object,
                                             quarn_cos::object::ObjectPtr& holder);

// Bytes as text, invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace quarn_edit::content_read
