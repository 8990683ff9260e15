#pragma once
// Carrying what belongs to a whole document along with its pages: a
// source's bookmarks, read with their destinations aimed at the pages they
// became in the target and written there (under one closed heading per
// source in a combine); and attachments, copied from sources and written as
// one flat /EmbeddedFiles node with unique names.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_model/name_tree.hpp"
#include "quarn_organize/error.hpp"
#include "quarn_organize/import_copy.hpp"
#include "quarn_organize/import_pages.hpp"

namespace quarn_organize::import::carry {

using quarn_cos::document::Document;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// Outline depths 0 to 32 are read, and at most this many bookmarks of one
// source.
inline constexpr std::uint8_t kCarryMaxDepth = 32;
inline constexpr std::size_t kCarryMaxBookmarks = 10'000;

// One carried bookmark. Values are the source's, resolved and copied; the
// destination is already aimed at the target's pages.
struct OutlineNode {
  std::optional<Object> title;
  std::optional<Object> color;
  std::optional<Object> flags;
  // Absent when the item had none or its page did not come along.
  std::optional<Object> destination;
  bool open = false;
  std::vector<OutlineNode> children;
};

// The heading of one source document in a combine.
struct Mark {
  std::string title;
  std::vector<OutlineNode> bookmarks;
  // The target page that the source's first page became.
  ObjRef first_page;
};

// The source's bookmarks with destinations mapped through `pages` (source
// page -> target page). Never fails: damage ends a chain or leaves a field
// out.
std::vector<OutlineNode> source_outline(const Document& source, RefMap pages, NamedDests* names = nullptr);

// One sibling chain from `first`, reading children to kCarryMaxDepth and
// spending `budget` in reading order.
std::vector<OutlineNode> outline_level(const copy::Copier& context, std::optional<ObjRef> first,
                                       std::uint8_t depth, std::size_t& budget);

// Keeps the nodes that lead somewhere: with a destination, or with a kept
// descendant.
std::vector<OutlineNode> kept_bookmarks(std::vector<OutlineNode> nodes);

// The source's bookmarks with every page of `source_pages` standing for
// itself: read once by a job that cuts many parts from one source, then
// aimed at each part's pages by aimed_bookmarks.
std::vector<OutlineNode> source_outline_unaimed(const Document& source, const PageList& source_pages,
                                                NamedDests* names = nullptr);
// The nodes of an unaimed outline that lead somewhere once their
// destinations are mapped through `pages`: what kept_bookmarks keeps of
// source_outline with those pages.
std::vector<OutlineNode> aimed_bookmarks(const std::vector<OutlineNode>& unaimed, const RefMap& pages);

struct WrittenLevel {
  ObjRef first;
  ObjRef last;
  std::size_t count = 0;
};
// Writes the nodes as outline items under `parent`, with their links and
// counts; none for an empty list.
std::expected<std::optional<WrittenLevel>, OrganizeError> write_outline_level(
    Document& target, ObjRef parent, const std::vector<OutlineNode>& nodes);

// Replaces the target's outline with one closed heading per mark, each
// aimed at its first page and holding the mark's bookmarks, and shows the
// outline when the document opens. No marks writes nothing.
std::expected<void, OrganizeError> add_outline(Document& target, const std::vector<Mark>& marks);

// The name exactly as stored in the tree (the bytes of a PDF text string)
// and the value as stored, normally a reference to a file specification.
using AttachmentEntry = std::pair<std::string, Object>;

// The document's attachments in tree order, with the parts of the tree that
// could not be read; no catalog, /Names or tree reads as no attachments.
struct AttachmentListing {
  std::vector<AttachmentEntry> entries;
  std::vector<quarn_model::name_tree::Gap> gaps;
};
AttachmentListing read_attachments(const Document& document);

// Copies every attachment of `source` into `target` (objects shared between
// them once) and appends them to `out`, keys unchanged; clashes are left for
// set_attachments. A source without attachments adds nothing.
std::expected<void, OrganizeError> collect_attachments(Document& target, const Document& source,
                                                       std::vector<AttachmentEntry>& out);

// Writes the entries as the document's /EmbeddedFiles tree: one new node
// holding a /Names array sorted by key, later duplicates renamed
// "{name} ({n})". An empty list changes nothing.
std::expected<void, OrganizeError> set_attachments(Document& document, std::vector<AttachmentEntry> entries);

}  // namespace quarn_organize::import::carry
