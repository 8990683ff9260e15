#pragma once
// The opening of bytes that extend the bytes of a document already opened
// (open_appended): the chain reader takes the older sections from that
// document's reading instead of reading its whole table again.

namespace quarn_cos::document {
class Document;
}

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

}  // namespace quarn_cos::document::extended
