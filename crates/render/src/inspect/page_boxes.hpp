#pragma once
// Every page's boxes, rotation and user unit as the page interpreter reads
// them, read from the object layer instead: a summary of a file of many
// pages then costs no second reading of every page object in the
// interpreter, and no teardown of what that reading built.

#include <optional>
#include <span>
#include <vector>

#include "mupdf/adapter.hpp"
#include "quarn_cos/document.hpp"

namespace quarn_render::inspect::detail {

// The geometry of each of `pages` (the interpreter's pages, placed unread
// from the same bytes: mupdf::placed_unread), exactly as
// mupdf::page_geometry would give it (all but `visible`, which the summary
// does not read). None as soon as some page holds anything the two
// readings might read apart (a value the interpreter would have to repair
// or convert otherwise, a chain of parents that loops, a page the
// interpreter would not take for one): the interpreter then measures the
// pages itself.
std::optional<std::vector<mupdf::PageGeometry>> page_boxes(const quarn_cos::document::Document& doc,
                                                           std::span<const quarn_cos::object::ObjRef> pages);

}  // namespace quarn_render::inspect::detail
