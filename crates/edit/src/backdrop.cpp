#include "quarn_edit/added.hpp"

namespace quarn_edit::backdrop {

std::vector<std::size_t> backdrops_left_off(const quarn_cos::document::Document&) { return {}; }

}  // namespace quarn_edit::backdrop
