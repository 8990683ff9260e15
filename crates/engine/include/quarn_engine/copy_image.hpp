#pragma once
// Which picture a piece of grouped artwork (a form XObject) holds: the
// largest image found in it and the forms nested in it.

#include <cstdint>
#include <optional>
#include <set>
#include <utility>

#include "quarn_cos/document.hpp"

namespace quarn_engine::copy_image {

// Forms nested deeper than this are not searched.
inline constexpr std::uint32_t kMaxDepth = 12;

struct Best {
  quarn_cos::object::ObjRef image;
  std::uint64_t area = 0;
};

// A copy of the object's /Resources when it is a dictionary.
std::optional<quarn_cos::object::Dict> resources(const quarn_cos::document::Document& document,
                                                 quarn_cos::object::ObjRef object);
void collect(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& resources,
             std::uint32_t depth, std::set<quarn_cos::object::ObjRef>& visited, std::optional<Best>& best);
std::optional<quarn_cos::object::ObjRef> picture_in_form(const quarn_cos::document::Document& document,
                                                         quarn_cos::object::ObjRef form);

}  // namespace quarn_engine::copy_image
