#pragma once
// Importing the comments of another PDF: page i of the source gives its
// comments (with the replies whose thread comes along) to page i of the
// target. A comment overwrites an existing one of the same /NM when that one
// may be replaced; otherwise it is added, without a name that would be
// duplicated on its page. Popups travel with their comments.

#include <cstddef>
#include <expected>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_organize/error.hpp"

namespace quarn_organize::comments {

using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// The annotation list of one target page while comments are placed on it.
// `by_name` and `popups_of` describe the page as it was before the import.
struct PageAnnots {
  // The /Annots elements in order; inline dictionaries already stored as
  // objects of their own, placed comments and popups appended.
  std::vector<Object> annots;
  // References in `annots` that stay on the page; never also in `removed`.
  std::unordered_set<ObjRef> present;
  // Existing annotations by the text of their /NM, in page order.
  std::unordered_map<std::string, std::vector<ObjRef>> by_name;
  // Existing popups by the reference their /Parent holds, in page order.
  std::unordered_map<ObjRef, std::vector<ObjRef>> popups_of;
  // Left out when /Annots is written back.
  std::unordered_set<ObjRef> removed;
  // Existing annotations already overwritten during this import.
  std::unordered_set<ObjRef> replaced;
  // /NM texts of incoming comments already placed on this page.
  std::unordered_set<std::string> names_seen;

  // Lists `ref` on the page: nothing changes when it is there already, and a
  // reference marked for removal moves to the end of the list.
  void push(ObjRef ref);
};

// Copies the comments of `source` onto the pages of `target`, pairing pages by
// position, and answers how many comments were placed (new or overwriting,
// popups not counted). A failure after the choosing leaves `target` partly
// changed: callers work on a copy.
std::expected<std::size_t, OrganizeError> import_comments(quarn_cos::document::Document& target,
                                                          const quarn_cos::document::Document& source);

}  // namespace quarn_organize::comments
