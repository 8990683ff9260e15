#pragma once
// Small readers shared by the annotation modules: text decoding and
// tolerant access to values that may sit behind references.

#include <string>
#include <string_view>

#include "quarn_cos/document.hpp"

namespace quarn_annot::read {

// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The entry's value with references followed; a shared Null when absent.
quarn_cos::object::ObjectPtr value(const quarn_cos::document::Document& document,
                                   const quarn_cos::object::Dict& dict, std::string_view key);

}  // namespace quarn_annot::read
