/*
 * Refuses each call with an error and leaves the document as it is.
 */
#include "needs/xwalk.hpp"

namespace quarn_xfa {

std::expected<pdf::Written, XfaError> pdf::write_form(quarn_cos::document::Document&, const layout::items::Form&) {
  return std::unexpected(XfaError(std::string("writing laid-out XFA pages is not built yet")));
}

}  // namespace quarn_xfa
