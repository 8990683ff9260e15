#pragma once
// Choosing what a comment import brings: the comments of each paired source
// page, without replies whose thread stays behind.

#include <expected>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_organize/error.hpp"

namespace quarn_organize::comments {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// One source annotation chosen for import.
struct Incoming {
  // A copy of the annotation's dictionary (a stream's dictionary).
  Dict dict;
  // The /Annots element as stored: normally a reference, a dictionary when
  // the annotation is written inline. Only a reference gives it an identity.
  Object entry;
};

struct Choice {
  // (source page, target page), page i with page i.
  std::vector<std::pair<ObjRef, ObjRef>> pairs;
  // For each pair, the comments to place, in /Annots order.
  std::vector<std::vector<Incoming>> incoming;
};

// Annotation subtypes that count as comments (exact, case-sensitive).
bool is_comment_subtype(std::string_view subtype);

// The comments of a source page, in /Annots order.
std::vector<Incoming> page_comments(const Document& source, ObjRef page);
// The popups listed on a source page by reference, each with the reference
// its /Parent holds, in /Annots order.
std::vector<std::pair<ObjRef, ObjRef>> page_popups(const Document& source, ObjRef page);

// Walks both documents (source first), pairs their pages and keeps, for each
// pair, the comments whose reply chain comes along whole.
std::expected<Choice, OrganizeError> choose(const Document& target, const Document& source);

}  // namespace quarn_organize::comments
