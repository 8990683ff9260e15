#pragma once
// Counting what page content draws that a reader cannot see: glyphs in the
// invisible rendering modes or wholly outside the crop box, and content of
// optional-content groups that are off by default. Also the checked reads
// the scan shares with it.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_model/read.hpp"
#include "quarn_redact/redact.hpp"

namespace quarn_redact::sanitize {

// The object a value stands for; the object layer's error when a referenced
// object can't be read.
using quarn_model::read;

// The sentence for a part that could not be read: "{what} could not be
// read: {reason}".
std::string unreadable(std::string_view what, const quarn_cos::CosError& error);

struct ContentCount {
  std::uint64_t found = 0;
  // One sentence per page content or form that could not be checked.
  std::vector<std::string> unchecked;
};

// Never changes the document. A page whose content can't be read, a form
// that can't be opened, and a part of the page tree that can't be read are
// reported as unchecked.
ContentCount count_hidden_content(const quarn_cos::document::Document& document, bool text, bool layers);

}  // namespace quarn_redact::sanitize
