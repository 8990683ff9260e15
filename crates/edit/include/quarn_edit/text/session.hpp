#pragma once
// One paragraph edit of existing page text: the page's text is read once
// when the session opens; previews lay the edited paragraph out on
// throw-away copies as often as asked, and the commit writes it into the
// caller's document only while that document is still the one read.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/document/state.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/text_line.hpp"

namespace quarn_edit::text::session {

// Where a preview laid the edited paragraph, against where it was read.
struct ParagraphLayout {
  // Absent when the rewritten page shows no line of the paragraph.
  std::optional<std::array<double, 4>> laid_bounds;
  std::array<double, 4> read_bounds{};
  // The laid paragraph reaches more than half a unit past the read bounds.
  bool outgrows = false;
};

// The style that changes nothing: every option absent, both lists empty.
blocks::BlockStyle unchanged_style();

class TextSession {
 public:
  // Snapshots the page's lines and the paragraph; a copy of the document is
  // kept for previews.
  static std::expected<TextSession, EditError> open(const quarn_cos::document::Document& document,
                                                    std::size_t page, std::size_t block_index);

  // Lays the edited paragraph out on a copy and measures it. The session is
  // not changed.
  std::expected<ParagraphLayout, EditError> layout(std::optional<std::string_view> text,
                                                   const blocks::BlockStyle& style) const;

  // Rewrites the paragraph into `document` when it still matches the
  // snapshot; the result names the substitute font, if any.
  std::expected<std::optional<std::string>, EditError> commit_with_limit(
      quarn_cos::document::Document& document, std::optional<std::string_view> text,
      const blocks::BlockStyle& style) const;

  const quarn_cos::document::Document& document() const { return document_; }
  const std::vector<TextLine>& lines() const { return lines_; }
  const blocks::TextBlock& block() const { return block_; }
  std::size_t page() const { return page_; }
  std::size_t block_index() const { return block_index_; }

 private:
  TextSession(quarn_cos::document::Document document, quarn_cos::document::state::ReadState read_state,
              std::vector<TextLine> lines, blocks::TextBlock block, std::size_t page,
              std::size_t block_index);

  quarn_cos::document::Document document_;
  quarn_cos::document::state::ReadState read_state_;
  std::vector<TextLine> lines_;
  blocks::TextBlock block_;
  std::size_t page_ = 0;
  std::size_t block_index_ = 0;
};

}  // namespace quarn_edit::text::session

namespace quarn_edit::text::editor {

// Opens a session and lays the edited paragraph out once.
std::expected<session::ParagraphLayout, EditError> text_edit_layout(
    const quarn_cos::document::Document& document, std::size_t page, std::size_t block_index,
    std::optional<std::string_view> text, const blocks::BlockStyle& style);

}  // namespace quarn_edit::text::editor
