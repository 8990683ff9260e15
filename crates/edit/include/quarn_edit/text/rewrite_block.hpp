#pragma once
// Writing an edited paragraph, or the new text of one line, back into a
// page's content in place of the operators that drew the old text.

#include <cstddef>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_content/ops.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/interp.hpp"
#include "quarn_edit/text/text_line.hpp"

namespace quarn_edit::text::rewrite {

// The operator indices (numbered across the page's joined content streams)
// that a rewrite removes.
using DropSet = std::set<std::size_t>;

// Opens a paragraph editing session on the page, commits the edit and then
// takes out of the page the fallback fonts nothing selects any more. The
// result names the font the text was set in instead of its own, when one
// was; absent when the paragraph's own font was kept. `text` absent keeps
// the paragraph's text and changes only its style.
std::expected<std::optional<std::string>, EditError> rewrite_block(quarn_cos::document::Document& document,
                                                                   std::size_t page, std::size_t block_index,
                                                                   std::optional<std::string_view> text,
                                                                   const blocks::BlockStyle& style);

// Rewrites paragraph `block_index` of the page from the page's lines as read
// (a copy), refusing before the page is touched whatever it can't write
// faithfully.
std::expected<std::optional<std::string>, EditError> rewrite_block_from(
    quarn_cos::document::Document& document, std::size_t page, std::vector<TextLine> lines,
    std::size_t block_index, std::optional<std::string_view> text, const blocks::BlockStyle& style);

// The look a rewritten paragraph starts from: its first line's font and
// text state with the requested spacing and scaling, in text space.
struct ParagraphStyle {
  std::string font;
  interp::TextState state;
  double size = 0;
  double source_size = 0;
  double scale = 1;
};

std::expected<ParagraphStyle, EditError> paragraph_style(const TextLine& first,
                                                         const blocks::BlockStyle& style);

// The text with CR LF and CR as line feeds and every other white space
// (U+3000 excepted) as a plain space.
std::string paragraph_text(std::string_view text);

// Whether a text-showing operator that stays (not in `drop`) lies in
// [start, end); an empty range or one past the operators gives false.
bool shows_before_paragraph(std::span<const quarn_content::Op> ops, std::size_t start, std::size_t end,
                            const DropSet& drop);

// Replaces the text of line `line` of the page's text lines (reader order)
// in place: the line's own font when it can show the text, else a standard
// font of its family, else Type 3 fallback fonts. The result names the
// substitute font, absent when the line's font was kept.
std::expected<std::optional<std::string>, EditError> replace_line(quarn_cos::document::Document& document,
                                                                  std::size_t page, std::size_t line,
                                                                  std::string_view text);

// The work of replace_line, before its clean-up of unused fallback fonts.
std::expected<std::optional<std::string>, EditError> replace_line_with_limit(
    quarn_cos::document::Document& document, std::size_t page, std::size_t line, std::string_view text);

// The size operand of the nearest "Tf" before `index` (at most `count`),
// when that operator has a numeric size.
std::optional<double> font_size_before(std::span<const quarn_content::Op> ops, std::size_t count,
                                       std::size_t index);

// A page font resource as a dictionary (a stream gives its own); none for
// anything else.
std::optional<quarn_cos::object::Dict> font_resource(const quarn_cos::document::Document& document,
                                                     const quarn_cos::object::Dict& fonts,
                                                     std::string_view name);

// The metrics of a page font resource; none when it is not a dictionary.
std::optional<interp::Metrics> font_metrics(const quarn_cos::document::Document& document,
                                            const quarn_cos::object::Dict& fonts, std::string_view name);

// The refusal given when the page's content no longer holds a line's operators.
EditError content_changed();

}  // namespace quarn_edit::text::rewrite
