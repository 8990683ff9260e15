#pragma once
// The engine's share of XFA forms. XFA forms are not read in this build: a
// document's XFA data is left as it is and never synchronised.

#include <string>
#include <vector>

namespace quarn_engine::document {
class Document;
}

namespace quarn_engine::xfa_form {

inline constexpr std::size_t kMaxWarnings = 50;

// Appends each new text the list does not hold yet, while it holds fewer
// than 50 entries.
void note_warnings(std::vector<std::string>& warnings, const std::vector<std::string>& texts);

// Refreshes the document's record of its XFA state.
void sync_xfa_state(document::Document& document);

}  // namespace quarn_engine::xfa_form
