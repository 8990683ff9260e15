#pragma once
// Per-paragraph alignment choices of an editor text (one byte per
// newline-separated paragraph, 255 for no choice), kept consistent with the
// text as it is edited.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn_edit::paragraph_align {

inline constexpr std::uint8_t kNoChoice = 255;

std::size_t count(std::string_view text);
// Inclusive range of the paragraphs the byte selection [start, end) covers.
std::pair<std::size_t, std::size_t> selected(std::string_view text, std::size_t start, std::size_t end);
// `range` is inclusive; an empty optional range sets nothing.
std::vector<std::uint8_t> set(const std::vector<std::uint8_t>& choices, std::size_t paragraphs,
                              std::optional<std::pair<std::size_t, std::size_t>> range, std::uint8_t value,
                              std::uint8_t base);
std::vector<std::uint8_t> remap(std::string_view old_text, std::string_view new_text,
                                const std::vector<std::uint8_t>& choices);
std::vector<std::uint8_t> remap_at(std::string_view old_text, std::string_view new_text,
                                   const std::vector<std::uint8_t>& choices, bool use_cursor, std::size_t cursor);

}  // namespace quarn_edit::paragraph_align
