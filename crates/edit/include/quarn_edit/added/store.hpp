#pragma once
// The added items of a document (text boxes and pictures, each one tagged
// content stream of its page): listing and finding them, adding, rewriting
// and deleting them, and isolating one on a copy for its preview. The only
// writer of their stored form.
//
// Operations that change the document may leave part of their changes
// behind when they fail (an update frees the old font file before it draws;
// an add stores the page's merged resources before it places the stream):
// run them on a working copy and drop the copy on failure. Page numbers are
// zero-based; item indexes count the items of one page.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/added.hpp"
#include "quarn_edit/added/layout.hpp"
#include "quarn_edit/added/types.hpp"
#include "quarn_edit/error.hpp"

namespace quarn_edit::added::store {

// Every item of the document, in page order (the `items` of a scan).
std::vector<types::Added> list_added(const quarn_cos::document::Document& document);

// The item at `index` on `page`; "page {} has no added item {}" when there
// is none.
std::expected<types::Added, EditError> find(const quarn_cos::document::Document& document, std::size_t page,
                                            std::size_t index);

// Checks the settings before anything is written; the first failing rule
// gives the error. Characters count as drawable when the standard fonts,
// the box's font file or a face of `faces` can draw them.
std::expected<void, EditError> validate(const Content& content,
                                        const layout::Faces& faces = layout::builtin_faces());

// Adds the item on top of the page's content; its index on the page (the
// page's last) comes back.
std::expected<std::size_t, EditError> add_content(quarn_cos::document::Document& document, std::size_t page,
                                                  const Content& content);

// Rewrites the item in its own stream, which keeps its object number; when
// another page draws the same stream (a copied page), this page's item gets
// a stream of its own. A text box stays a text box and a picture a picture.
std::expected<void, EditError> update_content(quarn_cos::document::Document& document, std::size_t page,
                                              std::size_t index, const Content& content);

// Takes the item's stream out of the page's content list, and its own
// shaped-text fonts out of a direct resource dictionary. The stream object
// stays in the document, unreferenced.
std::expected<void, EditError> delete_content(quarn_cos::document::Document& document, std::size_t page,
                                              std::size_t index);

// Leaves the page drawing only the item, without annotations: for a
// preview, on a copy of the document.
std::expected<void, EditError> isolate_content(quarn_cos::document::Document& document, std::size_t page,
                                               std::size_t index);

// Validates and draws `content`, merges the resources it names into the
// page and stores the item's stream: in place of `replace` when given (same
// number and generation, unless another page draws that stream too), else
// appended on top of the page's content.
std::expected<quarn_cos::object::ObjRef, EditError> write(quarn_cos::document::Document& document, std::size_t page,
                                                          const Content& content,
                                                          std::optional<quarn_cos::object::ObjRef> replace);

// The names of the fonts an item's drawing gave that item alone ("TQAr..."),
// in the order drawn, repeats kept; none when the stream can't be read.
std::vector<std::string> own_fonts(const quarn_cos::document::Document& document, quarn_cos::object::ObjRef stream);

// Removes `names` from the resources' "Font" dictionary, which becomes
// direct; nothing changes when the list is empty or there is no such
// dictionary.
void drop_fonts(const quarn_cos::document::Document& document, quarn_cos::object::Dict& resources,
                const std::vector<std::string>& names);

}  // namespace quarn_edit::added::store
