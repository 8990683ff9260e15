#pragma once
// The text a page's content draws under each marked-content id, as the tag
// listing shows it.

#include <cstdint>
#include <map>
#include <string>

#include "quarn_cos/document.hpp"
#include "quarn_model/page.hpp"

namespace quarn_a11y::headings {

// Marked-content id → text drawn under it on the page (the page's own
// content only, form XObjects are not entered). Ids with no known text are
// absent; each id collects about 1 KB at most.
std::map<std::int64_t, std::string> mcid_texts(const quarn_cos::document::Document& doc,
                                              const quarn_model::Page& page);

}  // namespace quarn_a11y::headings
