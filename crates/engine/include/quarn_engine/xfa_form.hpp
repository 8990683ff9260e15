#pragma once
// Keeping a document's XFA data and its own record of its XFA form in step
// with its fields. XFA data can't be written in this build: a write says so
// in a note rather than pretending the data followed the fields.

#include <expected>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_engine/xfa.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_engine::xfa_form {

inline constexpr std::size_t kMaxWarnings = 50;
inline constexpr std::string_view kDataNotWritten =
    "the form's XFA data was not updated with the new field values: writing XFA data is not available in this build";

// Appends each new text the list does not hold yet, while it holds fewer
// than 50 entries.
void note_warnings(std::vector<std::string>& warnings, const std::vector<std::string>& texts);

// Refreshes the document's record of its XFA layout and cached template.
void sync_xfa_state(document::Document& document);

// Writes the current field values into the document's XFA data; answers the
// write's notes, or a failure text.
std::expected<std::vector<std::string>, std::string> xfa_sync_datasets(
    quarn_cos::document::Document& document, const quarn_xfa::model::Template* form, xfa::DataState& state);

// Redraws the appearances of the laid-out form's fields.
std::expected<void, std::string> xfa_redraw(quarn_cos::document::Document& document);

}  // namespace quarn_engine::xfa_form
