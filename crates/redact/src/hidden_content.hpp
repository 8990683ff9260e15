#pragma once
// The walk of page content for what a reader cannot see: glyphs in the
// invisible rendering modes or wholly outside the crop box, and content of
// optional-content groups that are off by default. Also the checked reads
// the scan shares with it.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_model/read.hpp"
#include "quarn_redact/redact.hpp"
#include "quarn_redact/tags.hpp"

namespace quarn_redact::sanitize {

// The object a value stands for; the object layer's error when a referenced
// object can't be read.
using quarn_model::read;

// The sentence for a part that could not be read: "{what} could not be
// read: {reason}".
std::string unreadable(std::string_view what, const quarn_cos::CosError& error);
std::string unreadable(std::string_view what, std::string_view reason);

// A form the removal rewrote on a page: its old object, the copy that
// replaces it there, and the marked-content sections of its content that
// changed or no longer draw anything.
struct FormTags {
  tags::FormStream stream;
  tags::Mcids changed, emptied;
};

}  // namespace quarn_redact::sanitize
