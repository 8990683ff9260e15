#pragma once
// Finding things in a document: pages in page-tree order, a page's
// annotation entries, the n-th annotation of a page and its dictionary,
// and a few questions the engine and previews ask about annotations.
// Annotations are addressed by a 0-based page index and their 0-based
// position in that page's /Annots array.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_annot/error.hpp"
#include "quarn_cos/document.hpp"

namespace quarn_annot::lookup {

// One walk over a page tree. Hostile trees are cut short: cycles through
// shared kids arrays end at the visited set, and the walk stops after
// 4,000,000 array elements or 999,999 distinct references.
class PageWalk {
 public:
  // Fails with "the document has no page tree" unless the trailer's /Root
  // is a reference to a dictionary whose /Pages is a reference.
  static std::expected<PageWalk, AnnotError> start(const quarn_cos::document::Document& document);
  // The next page reference, depth-first in kids order; none at the end.
  std::optional<quarn_cos::object::ObjRef> next();

 private:
  explicit PageWalk(const quarn_cos::document::Document& document) : document_(&document) {}

  const quarn_cos::document::Document* document_;
  std::vector<std::pair<quarn_cos::object::ObjectPtr, std::size_t>> stack_;
  std::unordered_set<quarn_cos::object::ObjRef> visited_;
  std::uint64_t examined_ = 0;
};

std::expected<std::vector<quarn_cos::object::ObjRef>, AnnotError> page_refs(
    const quarn_cos::document::Document& document);

// A copy of the page's /Annots entries as stored (usually references); empty
// when the page is missing, is no dictionary or has no /Annots array.
std::vector<quarn_cos::object::Object> annots(const quarn_cos::document::Document& document,
                                              quarn_cos::object::ObjRef page);

// Writes a page's annotation list: an indirect /Annots array object is
// replaced (even by an empty array); otherwise the page gets a direct array,
// or loses /Annots when the list is empty.
std::expected<void, AnnotError> set_annots(quarn_cos::document::Document& document, quarn_cos::object::ObjRef page,
                                           std::vector<quarn_cos::object::Object> entries);

// The page's reference and the annotation's. An annotation written straight
// into /Annots is first stored as an object of its own, so that edits can
// address it.
std::expected<std::pair<quarn_cos::object::ObjRef, quarn_cos::object::ObjRef>, AnnotError> annot_ref(
    quarn_cos::document::Document& document, std::size_t page, std::size_t index);

// The annotation's dictionary (a stream's dictionary counts); an empty one
// for a missing object or one that is no dictionary.
quarn_cos::object::Dict annot_dict(const quarn_cos::document::Document& document, quarn_cos::object::ObjRef ref);

// Whether the annotation is one of Fill & Sign's marks.
bool is_fill_sign(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& annotation);
// Whether any page shows a Fill & Sign mark (Hidden and NoView ones do not
// count).
bool has_visible_fill_sign(const quarn_cos::document::Document& document);

// The picture object of a custom signature or initials stamp.
std::expected<std::optional<quarn_cos::object::ObjRef>, AnnotError> signature_image(
    const quarn_cos::document::Document& document, std::size_t page, std::size_t index);
// How a stamp's picture is turned: 0, 90, 180 or 270.
std::expected<int, AnnotError> picture_rotation(const quarn_cos::document::Document& document, std::size_t page,
                                                std::size_t index);

// Strips a page (of a throw-away copy) down to the chosen annotations that
// have a normal appearance and removes its own content. False, with the
// document unchanged, when none of them has one.
std::expected<bool, AnnotError> isolate_annotations(quarn_cos::document::Document& document, std::size_t page,
                                                    std::span<const std::size_t> indices);
std::expected<bool, AnnotError> isolate_annotation(quarn_cos::document::Document& document, std::size_t page,
                                                   std::size_t index);

}  // namespace quarn_annot::lookup
