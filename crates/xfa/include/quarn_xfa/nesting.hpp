#pragma once
// How deep XML elements nest, measured on the bytes before any XML reader sees
// them, so that a hostile text is refused before a tree is built.

#include <cstddef>
#include <string_view>

namespace quarn_xfa {

// The deepest element nesting of `xml`: a lone root is 1, a self-closing
// element counts at its level without staying open. Comments, CDATA,
// processing instructions and declarations are skipped; one linear pass, no
// allocation.
std::size_t xml_nesting_depth(std::string_view xml);

}  // namespace quarn_xfa
