#pragma once
// Boxes painted in page content: every opaque filled rectangle that one
// page's content draws, its forms included, with its fill colour and its
// place in the paint order. The walk goes through the one content
// interpreter and only looks; whether a box hides text is the audit's
// question.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "quarn_audit/error.hpp"
#include "quarn_content/matrix.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_model/page.hpp"

namespace quarn_audit {

// The interpreter's operator bound for one page, forms included.
inline constexpr std::uint64_t kMaxOperators = 2000000;
inline constexpr std::size_t kMaxFormDepth = 32;
inline constexpr std::uint64_t kMaxForms = 50000;

// The "Subtype" of a dictionary as name bytes: a direct name, or a
// reference loaded from the document (a load failure is the error). None
// for any other value or no entry.
std::expected<std::optional<std::string>, AuditError> subtype(const quarn_cos::document::Document& document,
                                                              const quarn_cos::object::Dict& dict);

namespace cover {

struct Cover {
  // In the page's default user space, x0 < x1 and y0 < y1.
  quarn_content::Rect rect;
  // The paint position: the content stream (counting only the entries of
  // /Contents that are streams) and the operator among all of the page's
  // joined operators. For a box inside a form, those of the page's Do that
  // drew it.
  std::size_t stream = 0;
  std::size_t op = 0;
  std::array<double, 3> fill{};
};

// The opaque filled rectangles of the page in paint order. Content that
// can't be decoded or read, and every walk limit, are errors.
std::expected<std::vector<Cover>, AuditError> page_covers(const quarn_cos::document::Document& document,
                                                          const quarn_model::Page& page);

// For each entry of the page's /Contents, how many of the entries before it
// are streams: the page's text reader numbers its lines by entry, and this
// turns such a number into a paint position's stream. An entry that fails
// to load is the error.
std::expected<std::vector<std::size_t>, AuditError> streams_before(
    const quarn_cos::document::Document& document, const quarn_model::Page& page);

}  // namespace cover
}  // namespace quarn_audit
