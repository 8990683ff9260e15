#pragma once
// Pasting copied comments: recognising a comment copy text, the box its
// comments cover, and adding its comments to one page as new annotations.
// The reading side of the comment copy export (comments.hpp).

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_xfdf/error.hpp"
#include "quarn_xfdf/xml.hpp"

namespace quarn_xfdf::xfdf {

// Whether the text holds XFDF comments: "<xfdf" within its first 400
// characters and "<annots" anywhere. Nothing is parsed.
bool is_xfdf_comments(std::string_view text);

// [left, bottom, right, top]: the union of the rectangles of the top-level
// comments (replies do not count) whose `rect` holds four finite numbers.
// Nothing when there is none, or the text is not readable XFDF.
std::optional<std::array<double, 4>> comments_bounds(std::string_view text);

// One XFDF annotation element as a new annotation dictionary for `page`, or
// nothing when it has no `rect` of exactly four finite numbers. Never
// touches a document.
std::optional<quarn_cos::object::Dict> annot_from_xml(const xml::Element& element, std::string_view subtype,
                                                      quarn_cos::object::ObjRef page);

// Moves the dictionary's coordinates (Rect, QuadPoints, Vertices, L, CL and
// every InkList stroke) by (dx, dy); a value holding anything but numbers
// stays as it is.
void translate(quarn_cos::object::Dict& annotation, std::pair<double, double> offset);

struct PasteReport {
  std::size_t comments = 0;
  // Every annotation placed, in document order (pop-ups not included): the
  // caller draws their appearances.
  std::vector<quarn_cos::object::ObjRef> placed;
};

// Adds every comment of the text to `page` (0-based) as a new annotation
// named "{seed}-{n}", n the element's position among the `annots` children,
// so nothing already in the document is replaced and two pastes give two
// sets; a reply points at the pasted copy of its parent, and is left
// unlinked when its parent was not pasted. An offset whose members are both
// finite moves every comment and pop-up. Field values are never touched.
// Annotations placed before a failure stay: the caller works on a copy.
std::expected<PasteReport, DataError> import_comments(quarn_cos::document::Document& document,
                                                      std::string_view text, std::size_t page,
                                                      std::string_view seed,
                                                      std::optional<std::pair<double, double>> offset);

}  // namespace quarn_xfdf::xfdf
