#pragma once
// The page-tree builder of every document made from nothing, blank
// documents, and the document information of created documents.
//
// Calling order: Document::new_empty, Pages::of, any number of Pages::add,
// Pages::finish, then optionally set_title.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_create/error.hpp"

namespace quarn_create {

class Pages {
 public:
  // Finds the page-tree root through the trailer's /Root and the catalog's
  // /Pages (both must be references). The document is not changed.
  static std::expected<Pages, CreateError> of(const quarn_cos::document::Document& document);

  // Adds one page (its content stream first, Flate-compressed, when content
  // is given) and appends it to the kids. Validates nothing.
  void add(quarn_cos::document::Document& document, double width, double height,
           quarn_cos::object::Dict resources,
           const std::optional<std::vector<std::uint8_t>>& contents);

  // Writes /Count and /Kids into the root, keeping its other entries.
  std::expected<void, CreateError> finish(quarn_cos::document::Document& document) const;

  quarn_cos::object::ObjRef root;
  std::vector<quarn_cos::object::Object> kids;
};

// `count` empty pages of width × height points (each in 3 … 14400, count in
// 1 … 10000).
std::expected<quarn_cos::document::Document, CreateError> blank(double width, double height,
                                                                std::uint32_t count);

// A new information dictionary << /Title /Producer (QUARN) >> and the
// trailer's /Info pointing to it.
void set_title(quarn_cos::document::Document& document, std::string_view title);

}  // namespace quarn_create
