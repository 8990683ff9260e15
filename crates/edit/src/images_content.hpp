#pragma once
// Reading a page's own content for the image, object and backdrop readers:
// the page by index, its content streams decoded under a budget, and the
// small resolving steps they share.

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_model/page.hpp"

namespace quarn_edit::content_read {

// One entry of the page's /Contents, as named there, with its decoded bytes.
struct ContentStream {
  quarn_cos::object::Object entry;
  std::string bytes;
};

// "page {} does not exist", counted from 1.
EditError missing_page(std::size_t index);

std::expected<quarn_model::Page, EditError> page_at(const quarn_cos::document::Document& document,
                                                   std::size_t index);

// Every entry of /Contents in order. An entry that is not a stream, or whose
// decoding fails while the budget lasts, gives empty bytes; a failure once
// the budget is spent ends the reading.
std::expected<std::vector<ContentStream>, EditError> content_streams_within(
    const quarn_cos::document::Document& document, const quarn_cos::object::Dict& page,
    quarn_cos::budget::DecodeBudget& budget);

// The dictionary an object stands for: itself, a stream's dictionary, or
// that of the object a reference names (kept alive by `holder`).
const quarn_cos::object::Dict* dict_in_place(const quarn_cos::document::Document& document,
                                             const quarn_cos::object::Object* object,
                                             quarn_cos::object::ObjectPtr& holder);

// Bytes as text, invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace quarn_edit::content_read
