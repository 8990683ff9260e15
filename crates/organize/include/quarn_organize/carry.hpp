#pragma once
// Carrying what belongs to a whole document along with its pages: the
// /EmbeddedFiles name tree written as one flat node with unique names, and a
// source's attachments copied into a target.

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_model/name_tree.hpp"
#include "quarn_organize/error.hpp"

namespace quarn_organize::import::carry {

using quarn_cos::document::Document;
using quarn_cos::object::Object;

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
