#pragma once
// The comment copy: chosen annotations, with every reply below them, as a
// small self-contained XFDF document that the paste side reads back.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_xfdf/xfdf.hpp"

namespace quarn_xfdf::xfdf {

// The program's extension namespace: the private-key attribute `keys` is
// found by this URI, not by its prefix.
inline constexpr std::string_view kQuarnNs = "urn:quarn:xfdf:keys";

namespace annots_with_replies {

// One element of a page's /Annots array, whatever its kind.
struct Entry {
  std::size_t page = 0;
  std::size_t index = 0;
  // Present when the element is an indirect reference.
  std::optional<quarn_cos::object::ObjRef> own;
  // Present when the annotation's /IRT is stored directly as a reference.
  std::optional<quarn_cos::object::ObjRef> reply_to;
};

// Every /Annots element of every page, in page order and /Annots order.
std::vector<Entry> entries(const quarn_cos::document::Document& document);

// The chosen pairs that name an element, widened to every reply below them,
// however deep; a parent is never added for its reply.
Selection with_replies(const std::vector<Entry>& entries,
                       const std::vector<std::pair<std::size_t, std::size_t>>& chosen);

}  // namespace annots_with_replies

// The XFDF text of the chosen (page index, annotation index) pairs and their
// replies, with the program's private keys; `href` names the source
// document. Pairs that name nothing are dropped. Never fails.
std::string export_xfdf_comments(const quarn_cos::document::Document& document,
                                 const std::vector<std::pair<std::size_t, std::size_t>>& chosen,
                                 std::string_view href);

// The top-level comments (those that answer no other) of a comment copy
// text; a text the reader does not take holds none.
std::size_t comment_count(std::string_view text);

}  // namespace quarn_xfdf::xfdf
