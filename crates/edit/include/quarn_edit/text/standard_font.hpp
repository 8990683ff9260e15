#pragma once
// The standard Type 1 fonts that rewritten text falls back to, set into a
// page's font resources under the program's private names.

#include <string>
#include <string_view>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_edit::text::rewrite {

// `prefix` followed by the base font name without its hyphens
// ("TQEd" + "Times-Bold" gives "TQEdTimesBold").
std::string private_font_name(std::string_view prefix, std::string_view base_font);

// Sets the standard font `base_font` into `fonts` under its private name,
// or, when that name already holds a different font, under the first free
// name after it, so that no other font of the page is replaced; an entry
// that is already this font is reused. Answers the name used.
std::string add_standard_font(const quarn_cos::document::Document& document, quarn_cos::object::Dict& fonts,
                              std::string_view prefix, std::string_view base_font);

}  // namespace quarn_edit::text::rewrite
