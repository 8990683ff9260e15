#pragma once
// Bookmarks from the way a document's text is set: the text styles in use,
// and the lines set in chosen styles as outline entries ranked by style.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_engine/error.hpp"
#include "quarn_organize/outline.hpp"

namespace quarn_engine::text_style_bookmarks {

inline constexpr std::size_t kMaxPages = 5000;
inline constexpr std::size_t kMaxStyles = 200;
inline constexpr std::size_t kMaxHeadings = 10000;
inline constexpr std::size_t kMaxTitle = 300;
inline constexpr std::size_t kMaxSample = 60;

// One line of page text.
struct Line {
  std::string text;  // words joined by single spaces
  std::string font;  // without a subset prefix
  double size = 0;   // points, one decimal
  bool bold = false;
  bool italic = false;
  std::size_t page = 0;
  double top = 0, bottom = 0, left = 0, right = 0;
};

struct TextStyle {
  std::string font;
  double size = 0;
  bool bold = false;
  bool italic = false;
  bool operator==(const TextStyle&) const = default;
};

struct TextStyleUse {
  TextStyle style;
  std::string sample;
  std::uint64_t lines = 0;
  std::uint64_t pages = 0;
};

// The lines of the first 5,000 pages, each page's from top to bottom. A
// page whose text can't be read fails the whole reading (the error names
// the page): styles and headings counted without it would be wrong.
std::expected<std::vector<Line>, error::EditError> lines(const quarn_cos::document::Document& document);
// The styles in use, largest first.
std::expected<std::vector<TextStyleUse>, error::EditError> styles(
    const quarn_cos::document::Document& document);
// An entry for every line set in one of the chosen styles (the first is
// level 1); a heading wrapped onto following lines is one entry.
std::expected<std::vector<quarn_organize::outline::OutlineEntry>, error::EditError> headings(
    const quarn_cos::document::Document& document, const std::vector<TextStyle>& chosen);

// The font name without a subset tag ("ABCDEF+Name" → "Name").
std::string without_subset(const std::string& font);

}  // namespace quarn_engine::text_style_bookmarks
