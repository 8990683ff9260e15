#pragma once
// Applying redaction marks: what lies under the marks is cut out of a copy
// of the document, each marked area is covered by its overlay, the marks go,
// and a second walk of every marked page proves that nothing under them is
// still drawn. The caller's document is replaced by the copy only when every
// step succeeded; otherwise it is exactly as it was.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_redact/error.hpp"
#include "quarn_redact/redact.hpp"

namespace quarn_redact {

// One page's content as redaction reads it: the Contents elements as the
// page gives them (an array's elements, or the single value) and, in the
// same order, each one's decoded bytes (empty for a null element).
struct PageStreams {
  std::vector<quarn_cos::object::Object> elements;
  std::vector<std::string> decoded;
};

// `page` counted from 0; a failure is UnreadableContent naming page + 1.
std::expected<PageStreams, RedactError> page_streams_within(const quarn_cos::document::Document& document,
                                                            const quarn_cos::object::Dict& page, std::size_t index,
                                                            quarn_cos::budget::DecodeBudget& budget);
std::expected<PageStreams, RedactError> page_streams(const quarn_cos::document::Document& document,
                                                     const quarn_cos::object::Dict& page, std::size_t index);

// Gives each marked page a Resources entry of its own (inherited resources
// become a reference on the page), so that the page loop can store the
// resources it changed on the page itself and unmarked pages keep theirs.
// Indices past the page count are ignored.
std::expected<void, quarn_cos::CosError> localize_resources(quarn_cos::document::Document& document,
                                                            const std::vector<std::size_t>& pages);

// The overlay content streams stamped, in page order.
using Stamped = std::vector<quarn_cos::object::ObjRef>;

// `pages`: indices from 0 whose marks to apply; none means every page.
std::expected<Stamped, RedactError> apply(quarn_cos::document::Document& document,
                                          const std::optional<std::vector<std::size_t>>& pages);
// The run itself, on a working copy the caller drops on failure. With
// `skip_unusable`, marks without a readable area are left for the caller
// to drop instead of refusing the run (hidden-information removal).
std::expected<Stamped, RedactError> apply_within(quarn_cos::document::Document& copy,
                                                 const std::optional<std::vector<std::size_t>>& pages,
                                                 quarn_cos::budget::ImageBudget& images, bool skip_unusable = false);

}  // namespace quarn_redact
