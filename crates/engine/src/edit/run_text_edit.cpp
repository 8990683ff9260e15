// Editing existing page text. Both steps work on the runner's working copy,
// so a refusal never reaches the document; the name of a substitute font
// that the rewrite reports is not needed here and is dropped.

#include "run_text_edit.hpp"

#include <fmt/format.h>

#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/rewrite_block.hpp"

namespace quarn_engine::edit::run {

using error::EditError;
using quarn_cos::document::Document;

std::expected<void, EditError> run_kind(Document& document, const ReplaceLine& edit, EditCtx&) {
  // The selector names a line by its paragraph and its place there in
  // reading order; the replacement takes the line's index on the page.
  auto blocks = quarn_edit::text::blocks::text_blocks(document, edit.page);
  if (!blocks) return std::unexpected(EditError::edit(blocks.error()));
  if (edit.line.block >= blocks->size())
    return std::unexpected(EditError::edit(quarn_edit::EditError(
        fmt::format("page {} has no paragraph {}", edit.page + 1, edit.line.block + 1))));
  const auto& lines = (*blocks)[edit.line.block].lines;
  if (edit.line.line >= lines.size())
    return std::unexpected(EditError::edit(quarn_edit::EditError(fmt::format(
        "paragraph {} of page {} has no line {}", edit.line.block + 1, edit.page + 1, edit.line.line + 1))));
  auto replaced =
      quarn_edit::text::rewrite::replace_line(document, edit.page, lines[edit.line.line], edit.text);
  if (!replaced) return std::unexpected(EditError::edit(replaced.error()));
  return {};
}

std::expected<void, EditError> run_kind(Document& document, const RewriteParagraph& edit, EditCtx&) {
  auto rewritten =
      quarn_edit::text::rewrite::rewrite_block(document, edit.page, edit.block, edit.text, edit.style);
  if (!rewritten) return std::unexpected(EditError::edit(rewritten.error()));
  return {};
}

}  // namespace quarn_engine::edit::run
