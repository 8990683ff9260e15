#pragma once
// The paragraphs of a page's existing text, the key that finds a paragraph
// again after edits regrouped the page, and the formatting requests that
// travel with a paragraph edit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_edit/error.hpp"

namespace quarn_content {
class FontStore;
}  // namespace quarn_content

namespace quarn_edit::text::lines {
struct PageContent;
}  // namespace quarn_edit::text::lines

namespace quarn_edit::text::blocks {

// Byte offsets [start, end) of one line's text in a paragraph's editor text.
struct SourceSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t line = 0;
  bool operator==(const SourceSpan&) const = default;
};

struct TextBlock {
  // Rows joined with one space (a row after one ending in "-" joins without it).
  std::string text;
  std::string font;
  std::vector<std::size_t> lines;
  std::vector<std::vector<std::size_t>> rows;
  // Rows separated by newlines.
  std::string editor_text;
  // Editor text with soft row breaks joined and hard breaks kept.
  std::string flow_text;
  std::vector<SourceSpan> spans;
  std::vector<std::string> layers;
  // x0, y0, x1, y1 in page (user) space.
  std::array<double, 4> rect{};
  double size = 0;
  std::array<double, 3> color{};
  double angle = 0;
  bool bold = false;
  bool italic = false;
  bool invisible = false;
  // Grouped by the page's text reader: an edit may rewrap it out to the
  // page's right margin. A block built elsewhere keeps its own width once it
  // has more than one row.
  bool editable = false;

  // Which source line each part of a new text inherits its style from.
  std::vector<SourceSpan> edited_spans(std::string_view new_text) const;
};

struct BlockKey {
  std::string text;
  std::array<double, 4> rect{};

  static BlockKey of(const TextBlock& block);
  std::optional<std::size_t> find(const std::vector<TextBlock>& blocks, std::size_t hint) const;
};

enum class Family : std::uint8_t { Helvetica, Times, Courier };

struct Face {
  bool bold = false;
  Family family = Family::Helvetica;
  bool italic = false;
  bool operator==(const Face&) const = default;
};

struct RangeStyle {
  std::pair<std::size_t, std::size_t> range{};
  std::optional<Face> font;
  std::optional<std::string> font_resource;
  std::optional<double> size;
  std::optional<std::array<double, 3>> color;
  std::optional<bool> underline;
  std::optional<double> char_spacing;
  std::optional<double> scale;
  bool operator==(const RangeStyle&) const = default;
};

// Alignment codes shared with the rewriter; 255 means no choice.
inline constexpr std::uint8_t kNoAlign = 255;

struct BlockStyle {
  std::vector<RangeStyle> ranges;
  std::optional<std::string> font_resource;
  std::optional<Face> font;
  std::optional<bool> bold;
  std::optional<double> size;
  std::optional<std::array<double, 3>> color;
  std::uint8_t align = kNoAlign;
  std::vector<std::uint8_t> aligns;
  std::optional<bool> underline;
  std::optional<double> line_spacing;
  std::optional<double> char_spacing;
  std::optional<double> scale;
  std::optional<std::pair<double, double>> offset;
  std::optional<double> width;
  // Carried for the paragraph rewriter; nothing here reads it.
  std::optional<std::array<double, 3>> extra;
  bool operator==(const BlockStyle&) const = default;
};

// One row of a wrapped paragraph.
struct WrappedRow {
  std::string text;
  // The row starts after an automatic wrap (not after a line feed).
  bool soft = false;
  // Spaces the automatic wrap replaced.
  std::size_t spaces = 0;
  bool operator==(const WrappedRow&) const = default;
};

// Breaks a paragraph's text into rows that fit `width` as measured by
// `measure`, keeping hard line breaks; words are never split except where
// Chinese, Japanese and Korean text allows a break.
std::vector<WrappedRow> wrap(std::string_view text, const std::function<double(std::string_view)>& measure,
                             double width);

// The page's paragraph blocks (editing grouping: mixed styles allowed).
std::expected<std::vector<TextBlock>, EditError> text_blocks(const quarn_cos::document::Document& document,
                                                             std::size_t page);

// The page's paragraphs in reading order, forms included, grouped with
// uniform style for export; contents rows (title, dot leader, page number)
// stay paragraphs of their own. The flag tells whether a limit kept the
// reading out of some form.
std::expected<std::pair<std::vector<TextBlock>, bool>, EditError> reading_blocks_checked(
    const quarn_cos::document::Document& document, std::size_t page);
// The same, for a caller reading many pages of one document: the fonts
// named by reference are read once for all the pages read with one store.
std::expected<std::pair<std::vector<TextBlock>, bool>, EditError> reading_blocks_checked(
    const quarn_cos::document::Document& document, std::size_t page, quarn_content::FontStore* fonts);
// The same, of a page whose content was read before (lines::page_content).
std::expected<std::pair<std::vector<TextBlock>, bool>, EditError> reading_blocks_checked(
    const quarn_cos::document::Document& document, const lines::PageContent& content,
    quarn_content::FontStore* fonts);

// Removes the text of one paragraph of the page (as text_blocks lists them)
// and of the lines repeating it at the same place, replacing each removed
// string by a move of the same width so the text after it stays in place.
std::expected<void, EditError> clear_block(quarn_cos::document::Document& document, std::size_t page,
                                           std::size_t block);

// Ranges of characters, each one word with its trailing white space.
std::vector<std::pair<std::size_t, std::size_t>> words(std::u32string_view chars);

// Appends one owner per character of `now`, keeping the owners of the
// unchanged ends and giving changed characters the owner before the change.
void replaced(const std::vector<std::size_t>& owners, std::size_t offset, std::u32string_view old,
              std::u32string_view now, std::vector<std::size_t>& out);

}  // namespace quarn_edit::text::blocks
