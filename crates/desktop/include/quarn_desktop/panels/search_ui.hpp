#pragma once
// The Search view of the Inspector: the document view's find shown as a
// side panel. The panel edits the query and the options, restarts the find
// when they change and lists the hits by page; the searching itself is the
// view's find.

#include <cstddef>
#include <string>

#include "quarn_render/text.hpp"

namespace quarn_desktop::panels::search_ui {

// At most this many hit rows are listed in a frame; the status line still
// counts every hit.
inline constexpr std::size_t kMaxRows = 2000;
// Characters of context on each side of a hit.
inline constexpr std::size_t kContext = 36;

// The three parts of a hit's row, each with its runs of white space made one
// space and trimmed.
struct Snippet {
  std::string before;
  std::string hit;
  std::string after;
  bool operator==(const Snippet&) const = default;
};

// The snippet of glyphs [start, end) of the text. Every range is clamped
// to the text at both ends, so a hit that no longer fits the text (a start
// past the end) shows as empty parts instead of reading out of bounds.
Snippet snippet(const quarn_render::text::PageText& text, std::size_t start, std::size_t end);

// Runs of white space (line breaks too) as one space, without leading or
// trailing white space.
std::string collapse_space(std::string_view text);

}  // namespace quarn_desktop::panels::search_ui
