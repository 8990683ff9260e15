#pragma once
// Counting what page content draws that a reader cannot see: glyphs in the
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

struct ContentCount {
  std::uint64_t found = 0;
  // One sentence per page content or form that could not be checked.
  std::vector<std::string> unchecked;
};

// Never changes the document. A page whose content can't be read, a form
// that can't be opened, and a part of the page tree that can't be read are
// reported as unchecked.
ContentCount count_hidden_content(const quarn_cos::document::Document& document, bool text, bool layers);

struct ContentRemoval {
  std::uint64_t found = 0;
  // Hidden groups that visible content still refers to: they stay defined.
  std::unordered_set<quarn_cos::object::ObjRef> kept_layers;
  // A form rewritten on a page: its old object, the copy that replaces it
  // there, and the marked-content sections of its content that changed or no
  // longer draw anything.
  struct FormTags {
    tags::FormStream stream;
    tags::Mcids changed, emptied;
  };
  // A rewritten page: the sections of its own content (its joined streams)
  // that changed or no longer draw anything, and the forms rewritten on it.
  // The structure tree is brought in line with these once the pass is done:
  // its text may describe what went.
  struct PageTags {
    quarn_cos::object::ObjRef page{};
    tags::Mcids changed, emptied;
    std::vector<FormTags> forms;
  };
  std::vector<PageTags> tagged;
};

// Decoded content one removal may read over all its pages.
inline constexpr std::uint64_t kMaxRemovalDecode = 2ULL << 30;

// Cuts hidden text (text) and the content of hidden optional-content groups
// (layers) out of every page: changed content streams are stored as new
// objects (the old ones stay for other pages that share them), and resource
// names only the cut content drew are dropped from the page. Anything that
// can't be read, or cut exactly, refuses the page; pages before it stay
// changed, so callers work on a copy.
std::expected<ContentRemoval, RedactError> remove_hidden_content(quarn_cos::document::Document& document,
                                                                 bool text, bool layers);

}  // namespace quarn_redact::sanitize
