#pragma once
// Telling what an object of the file is from a glance at its bytes, for
// readers that would otherwise build a large object only to learn its kind.

#include "quarn_cos/object_ref.hpp"

namespace quarn_cos::document {
class Document;
}

namespace quarn_cos::document::glance {

// Whether reading object `ref` whole would find a plain dictionary (one the
// parser reads, nested far less deeply than any reader's limit) in an object
// the document holds under the reference's own generation, as the page tree
// walk tells its pages and nodes. False when a glance cannot tell: the
// object is then to be read whole.
bool reads_as_dictionary(const Document& document, object::ObjRef ref);

}  // namespace quarn_cos::document::glance
