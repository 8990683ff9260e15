#pragma once
// XFA forms as the engine holds them: the template and data of an open form,
// read freshly from the document each time, and the small record a layout
// leaves in the file, which tells later readers that the pages and fields
// are already there.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_xfa/data/data_node.hpp"
#include "quarn_xfa/error.hpp"
#include "quarn_xfa/model.hpp"
#include "quarn_xfa/nesting.hpp"
#include "quarn_xfa/script/form.hpp"

namespace quarn_xfa {

// The warnings and counts of a dynamic form's layout.
struct Report {
  std::vector<std::string> warnings;
  std::uint32_t page_count = 0;
  std::uint32_t fields = 0;
  std::uint64_t xfa_bytes = 0;  // the XFA text that was laid out
};

namespace pdf::strip {
// What kind of XFA form a document holds, read from its catalog and
// AcroForm without decoding the packets.
struct XfaShape {
  bool needs_rendering = false;  // NeedsRendering true (catalog, else AcroForm)
  bool has_fields = false;       // a non-empty AcroForm Fields array
  bool laid_out = false;         // this program's layout record is present
  bool operator==(const XfaShape&) const = default;
};
// None when the document has no XFA entry in its AcroForm (or no readable
// catalog or AcroForm).
std::optional<XfaShape> xfa_shape(const quarn_cos::document::Document& document);
// The record an earlier layout of the form left in /AcroForm/TQXfaLayout, or
// none when the document holds no such record.
std::optional<Report> existing_layout(const quarn_cos::document::Document& document);
}  // namespace pdf::strip

namespace script {
// The form's data tree: none when the document has no XFA, its packets can't
// be read or they hold no datasets.
using Data = std::optional<data::DataNode>;
Data data_of(const quarn_cos::document::Document& document);
// The document's parsed XFA template (its warnings dropped): NotXfa without
// XFA, TemplateUnreadable when the packets hold none or it does not parse.
std::expected<std::shared_ptr<const model::Template>, XfaError> template_of(
    const quarn_cos::document::Document& document);
}  // namespace script

}  // namespace quarn_xfa

// The script bridge's entry points, for callers that know this header only.
#include "quarn_xfa/script/bridge.hpp"
