#pragma once
// Questions asked before a comment is changed.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "quarn_annot/annot.hpp"
#include "quarn_cos/document.hpp"

namespace quarn_annot::modify {

// The annotation's /F flags (0 when absent or not a whole number); 128 is
// Locked.
std::int64_t flags(const quarn_cos::document::Document& document, quarn_cos::object::ObjRef annotation);

// Stamps /M with the date (a PDF date, written as a literal string) when
// one is given.
void touch(quarn_cos::object::Dict& annotation, std::optional<std::string_view> date);

// Succeeds when the annotation at `annotation` in the page's /Annots may be
// deleted: it exists, it is not locked, and no annotation deleted with it
// (its pop-up and its whole reply thread) is locked.
std::expected<void, AnnotError> deletable(const quarn_cos::document::Document& document, std::size_t page,
                                          std::size_t annotation);

}  // namespace quarn_annot::modify
