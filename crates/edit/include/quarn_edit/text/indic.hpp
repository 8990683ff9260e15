#pragma once
// Moving Brahmic pre-base vowel signs between drawing order (sign before
// the consonant cluster, as legacy-encoded fonts draw it) and logical order.

#include <cstddef>
#include <string>
#include <string_view>

namespace quarn_edit::indic {

// The position just after the consonant cluster that starts at `i`.
std::size_t cluster_end(const char32_t* chars, std::size_t n, std::size_t i);
std::string to_logical(std::string_view visual);
std::string to_visual(std::string_view logical);

}  // namespace quarn_edit::indic
