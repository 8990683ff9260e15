#pragma once
// Telling what an object of the file is from a glance at its bytes, for
// readers that would otherwise build a large object only to learn its kind.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <span>
#include <vector>

#include "quarn_cos/object.hpp"
#include "quarn_cos/object_ref.hpp"

namespace quarn_cos::document {
class Document;
}

namespace quarn_cos::document::object_peek {

// Whether reading object `ref` whole would find a plain dictionary (one the
// parser reads, nested far less deeply than any reader's limit) in an object
// the document holds under the reference's own generation, as the page tree
// walk tells its pages and nodes. False when a glance cannot tell: the
// object is then to be read whole.
bool reads_as_dictionary(const Document& document, object::ObjRef ref);

// Where a node's one /Kids entry is written in the file's bytes: the places
// of the object's header, of the entry's key, just past its array's ']',
// and just past the dictionary's ">>".
struct KidsEntry {
  std::uint64_t object = 0;
  std::uint64_t from = 0, to = 0;
  std::uint64_t end = 0;
};

// For a document still read as opened whose tree is one node, an object of
// the file itself (not in an object stream) listing every page in its one
// /Kids: where that entry is written. A reader that finds the pages by the
// opening's list may read the root without it, which is most of the bytes
// of a large one-level tree. None for any other tree.
std::optional<KidsEntry> root_kids(const Document& document);

// Whether node `ref` of the page tree, an object of the file itself that
// the document's edits leave alone and that has one /Kids entry, a direct
// array of references, has its /Count written as `count`: read from its
// bytes less that entry, which hold the same /Count as the whole object.
// False when it has another /Count or a glance cannot tell; the node is
// then to be read whole.
bool count_written(const Document& document, object::ObjRef ref, std::int64_t count);

// The array written at `at` of `bytes` (its '[' there) as the parser reads
// it, when it holds references alone, at most `limit` of them: those
// references in `out`, in order. False for any other array or value, and
// past `limit`; the value is then to be read whole.
bool references_at(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t limit,
                   std::vector<object::ObjRef>& out);

// Entries `keys` of object `ref` read from its bytes, in the file itself or
// in an object stream the document's edits leave alone, as reading the
// object whole gives them, its other entries passed over without being
// built; beside each value, the bytes it is written in. None when the
// object is no plain dictionary there (a stream, one the edits hold, one
// under another generation), or a value might read otherwise than whole:
// the object is then to be read whole. Keys are decoded as the parser
// decodes them.
struct Glanced {
  object::Dict entries;
  std::vector<std::pair<std::string, std::string_view>> written;
  // What the written bytes live in, when not the document's own.
  std::shared_ptr<const void> keeps;
};
// `plain` when the caller knows the object reads as a dictionary, not a
// stream: the bytes after it are then not looked at.
std::optional<Glanced> glance_entries(const Document& document, object::ObjRef ref,
                                      std::span<const std::string_view> keys, bool plain = false);

}  // namespace quarn_cos::document::object_peek
