#pragma once
// Opening the bytes of a document with an incremental update appended to
// them, when the document as opened before the update is at hand: a
// command that draws one page with appearances it generated reads the
// result again without walking a page tree the update left alone.

#include <cstdint>
#include <expected>
#include <span>

#include "quarn_cos/bytes.hpp"
#include "quarn_cos/error.hpp"

namespace quarn_cos::document {
class Document;

// As Document::open_as(bytes, limit), for `bytes` that begin with the bytes
// `prior` was opened from. Where the update changes no object of the page
// tree `prior`'s opening read whole, and neither opening mended anything,
// the opening takes prior's page list instead of walking the tree again:
// the walk would read the same objects at the same places. Anything else
// (other bytes, a repaired file, an update that reaches the tree) is opened
// exactly as open_as opens it.
std::expected<Document, CosError> open_appended(const Document& prior, SharedBuffer bytes, std::uint64_t limit);

namespace page_tree {
// Whether `document`, just opened and not yet walked, reads its page tree
// as `prior` read it (see open_appended); if so its page list is prior's.
bool adopt_prior_pages(Document& document, const Document& prior);

// Whether the bytes `prior` was opened from, followed by an update written
// from `updated` (a copy of `prior` with edits) that gives entries to
// `numbers` (ascending; writer::Update::numbers), read their page tree as
// `prior` read it, so that prior's page list is theirs: the update changes
// no object of the tree the opening read whole, the catalog still leads to
// its root, and the opening mended nothing. False whenever that is not
// known.
bool update_keeps_pages(const Document& prior, const Document& updated, std::span<const std::uint32_t> numbers);
}  // namespace page_tree

}  // namespace quarn_cos::document
