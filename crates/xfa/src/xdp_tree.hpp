#pragma once
// The XDP text of a form read as one XML tree.

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "quarn_xfdf/xml.hpp"

namespace quarn_xfa::xdp {

// The packets of an XFA array are joined in order; a file whose array holds
// no preamble and postamble packets leaves them side by side with nothing
// enclosing them. Such a text is read inside the wrapper that declares xfa
// and xdp, so its packets become children of one root as they would be under
// the XDP element. The error is the one of reading the text as it stands.
std::expected<std::unique_ptr<quarn_xfdf::xml::Element>, std::string> parse(std::string_view text,
                                                                            std::size_t max_nodes);

}  // namespace quarn_xfa::xdp
