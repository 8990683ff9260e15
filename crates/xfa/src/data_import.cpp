#include "quarn_xfa/data_import.hpp"

namespace quarn_xfa::data::import {

std::expected<std::string, XfaError> export_data(const quarn_cos::document::Document&, bool xdp, std::string_view) {
  return std::unexpected(XfaError(xdp ? "XDP export of XFA form data is not available in this build"
                                      : "XML export of XFA form data is not available in this build"));
}

}  // namespace quarn_xfa::data::import
