/*
 * Gathers a page's content streams as two parallel lists, the elements as the page names them and
 * their decoded bytes. One entry point starts a fresh decode budget for the page, the other draws
 * on the caller's, so several pages can share a limit.
 */
#include <utility>

#include "quarn_redact/apply.hpp"

namespace quarn_redact {

using quarn_cos::object::Object;

std::expected<PageStreams, RedactError> page_streams_within(const quarn_cos::document::Document& document,
                                                            const quarn_cos::object::Dict& page, std::size_t index,
                                                            quarn_cos::budget::DecodeBudget& budget) {
  PageStreams out;
  const Object* contents = page.get("Contents");
  if (!contents) return out;
  {
    // An array is replaced by its elements; anything else is kept unresolved, so a reference stays
    // a reference.
    auto held = document.resolve(*contents);
    if (const auto* arr = held->as_array())
      out.elements = *arr;
    else
      out.elements.push_back(*contents);
  }
  out.decoded.reserve(out.elements.size());
  for (const Object& element : out.elements) {
    auto held = document.resolve(element);
    if (held->is_null()) {
      // A null element still takes an empty slot, so that decoded[i] belongs to elements[i].
      out.decoded.emplace_back();
      continue;
    }
    const auto* stream = held->as_stream();
    // Errors count pages from one: index 0 is reported as 1.
    if (!stream) return std::unexpected(RedactError::unreadable_content(index + 1));
    auto decoded = budget.decode_strict(*stream);
    if (!decoded) return std::unexpected(RedactError::unreadable_content(index + 1));
    out.decoded.emplace_back(decoded->begin(), decoded->end());
  }
  return out;
}

std::expected<PageStreams, RedactError> page_streams(const quarn_cos::document::Document& document,
                                                     const quarn_cos::object::Dict& page, std::size_t index) {
  auto budget = quarn_cos::budget::DecodeBudget::page();
  return page_streams_within(document, page, index, budget);
}

}  // namespace quarn_redact
