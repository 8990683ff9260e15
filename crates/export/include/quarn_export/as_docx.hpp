#pragma once
// The Word (WordprocessingML) writer: every page its own section at the
// page's size, written flowing (paragraphs, two heading levels, tables,
// inline pictures) or positioned (every block a borderless text box and
// every picture anchored to the page), with comments anchored at the end
// of their page. Pieces other writers reuse live here too.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_export/layout.hpp"

namespace quarn_export::as_docx {

inline constexpr std::size_t kMaxPictures = 1000;
inline constexpr std::uint64_t kMaxPictureBytes = 536'870'912;
inline constexpr std::size_t kMaxComments = 1000;
inline constexpr std::size_t kMaxOverlapTests = 1'000'000;

// One 8-bit colour channel: clamped to 0..1, times 255, rounded; 0 when
// not finite.
std::uint8_t channel(double c);
// The three channels of a colour by that rule.
std::array<std::uint8_t, 3> channels(const layout::Colour& colour);
// Six upper-case hex digits, none for black.
std::optional<std::string> hex(const layout::Colour& colour);

// Whether a page left to the writers is laid out positioned: rotated text,
// or a picture or large text overlapping other text.
bool positioned(const layout::Page& page);

// "2024-03-05 14:07" as "2024-03-05T14:07:00"; none for any other form.
std::optional<std::string> w_date(std::string_view date);

// One w:r element.
std::string run_xml(std::string_view text, double size, bool bold, bool italic, const layout::Colour& colour);

// One w:sectPr for a page of this size in points.
std::string section(double width, double height);

std::vector<std::uint8_t> docx(std::span<const layout::Page> pages, std::string_view title);
// The same, reading the pages one at a time.
std::vector<std::uint8_t> docx(layout::PageSource& pages, std::string_view title);

}  // namespace quarn_export::as_docx
