// The plain search of a page's text: every hit, no options.

#include <limits>

#include "quarn_render/text.hpp"

namespace quarn_render::text {

std::vector<Hit> PageText::find(std::string_view query) const {
  return find_opts_limited(query, false, false, std::numeric_limits<std::size_t>::max());
}

}  // namespace quarn_render::text
