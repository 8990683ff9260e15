#pragma once
// The built-in word lists embedded in the program: raw DEFLATE of one
// lower-case word a line (made by cmake/ocr-wordlists.py).

#include <cstdint>
#include <span>
#include <string_view>

namespace quarn_engine::ocr::tables::detail {

// The compressed list of "en", "es" or "ru"; empty for any other code.
std::span<const std::uint8_t> embedded_word_list(std::string_view language);

}  // namespace quarn_engine::ocr::tables::detail
