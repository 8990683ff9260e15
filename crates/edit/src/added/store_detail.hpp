#pragma once
// What the store's two halves share.

#include <expected>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/error.hpp"

namespace quarn_edit::added::store::detail {

// The page's content list: the entries of an array "Contents" (also behind
// a reference), or the one entry; empty without "Contents".
std::expected<quarn_cos::object::Array, EditError> contents(const quarn_cos::document::Document& document,
                                                            quarn_cos::object::ObjRef page);

}  // namespace quarn_edit::added::store::detail
