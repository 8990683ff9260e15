#pragma once
// Where a page's inherited resources come from: the nearest ancestor node of
// the page tree that holds a Resources entry.

#include <variant>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_redact {

namespace resource {
// No ancestor holds a Resources entry.
struct NotFound {
  bool operator==(const NotFound&) const = default;
};
// The nearest ancestor whose dictionary has a Resources key (any value).
struct Found {
  quarn_cos::object::ObjRef node{};
  bool operator==(const Found&) const = default;
};
// The Parent chain loops, runs past kMaxChain nodes or reaches an object
// that is not a dictionary.
struct Failed {
  bool operator==(const Failed&) const = default;
};
inline constexpr std::size_t kMaxChain = 4096;
}  // namespace resource

using ResourceSource = std::variant<resource::NotFound, resource::Found, resource::Failed>;

// The page itself is never the answer: the search starts at its Parent.
ResourceSource resource_source(const quarn_cos::document::Document& document, quarn_cos::object::ObjRef page);

}  // namespace quarn_redact
