#pragma once
// The opening of bytes that extend the bytes of a document already opened
// (open_appended): the chain reader takes the older sections from that
// document's reading instead of reading its whole table again.

#include <cstdint>
#include <span>

namespace quarn_cos::document {
class Document;
namespace page_tree {
struct PageList;
}
}  // namespace quarn_cos::document

namespace quarn_cos::document::extended {

// Set by the opening around its reading of the chain, only for a prior
// document whose bytes begin the ones being opened, whose chain was read
// compactly, section by section, without a note, and whose newest section
// was read at its own offset: from the bytes it read, the same reading of
// those sections follows, whatever is appended after them.
extern thread_local const Document* prior;

// page_tree::adopt_prior_pages for a document whose bytes are known to
// begin with `prior`'s: the same answer, without comparing them again.
bool adopt_pages(Document& document, const Document& prior);

// Whether an update that gives new entries to `numbers` (ascending) may
// reach the page tree `prior`'s opening read whole (`list`): the tree's
// root, a page, a node, an array of kids or an object stream any of them
// could lie in, or a catalog whose /Pages no longer leads to that root in
// `updated`, the document the update was written from.
bool reaches_tree(const Document& prior, const page_tree::PageList& list, const Document& updated,
                  std::span<const std::uint32_t> numbers);

}  // namespace quarn_cos::document::extended
