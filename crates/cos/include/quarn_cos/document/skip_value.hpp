#pragma once
// Stepping over a value in an object's bytes without building it.

#include <cstddef>
#include <cstdint>

#include "quarn_cos/parser.hpp"

namespace quarn_cos::document::object_peek {

// Steps the lexer over one value as the parser would read it, without
// building it, for readers that want one entry of a dictionary the parser
// reads whole; `depth` is the value's nesting and `values` counts the values
// passed over, both held within what the opening's glance reads. False when
// the parser might read the value otherwise than whole, or a limit is
// reached: the object is then to be read whole.
bool skip_value(parser::Lexer& lx, std::uint32_t depth, std::size_t& values);

}  // namespace quarn_cos::document::object_peek
