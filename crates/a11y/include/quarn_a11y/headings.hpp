#pragma once
// The text a page's content draws under each marked-content id, as the tag
// listing shows it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_model/page.hpp"

namespace quarn_a11y::headings {

struct Heading {
  // At most 256 characters, single-spaced.
  std::string title;
  std::size_t page = 0;
  std::optional<quarn_cos::object::ObjRef> element;
  std::uint8_t level = 1;

  bool operator==(const Heading&) const = default;
};

// The headings of the tag tree in structure order, each titled from its
// ActualText, its marked content, its Alt or its T; empty without a tree.
std::vector<Heading> headings(const quarn_cos::document::Document& doc);

// Marked-content id → text drawn under it on the page (the page's own
// content only, form XObjects are not entered). Ids with no known text are
// absent; each id collects about 1 KB at most.
std::map<std::int64_t, std::string> mcid_texts(const quarn_cos::document::Document& doc,
                                               const quarn_model::Page& page);

}  // namespace quarn_a11y::headings
