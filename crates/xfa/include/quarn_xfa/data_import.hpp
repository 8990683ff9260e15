#pragma once
// The data of an XFA form as a file of its own (XDP or plain XML). Writing
// data files is not part of this build, so the export is refused rather
// than answered with a data file that would not hold the form's values.

#include <expected>
#include <string>
#include <string_view>

#include "quarn_cos/document.hpp"
#include "quarn_xfa/xfa.hpp"

namespace quarn_xfa::data::import {

// The form's data file: an XDP package when `xdp`, else the bare data XML;
// `file_name` names the source document in an XDP package.
std::expected<std::string, XfaError> export_data(const quarn_cos::document::Document& document, bool xdp,
                                                 std::string_view file_name);

}  // namespace quarn_xfa::data::import
