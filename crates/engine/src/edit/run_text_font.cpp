// Loading a font file into a page. The face is checked and embedded whole,
// so that later paragraph edits can draw any of its characters; the
// resource name it takes is found again by listing the page's fonts.

#include "run_text_font.hpp"

#include <cstdint>
#include <span>
#include <utility>

#include "quarn_edit/text/editor.hpp"

namespace quarn_engine::edit::run {

using error::EditError;

std::expected<void, EditError> run_kind(quarn_cos::document::Document& document, const LoadDocumentFont& edit,
                                        EditCtx&) {
  // An edit made without bytes is checked like an empty file.
  const auto bytes = edit.bytes ? std::span<const std::uint8_t>(*edit.bytes) : std::span<const std::uint8_t>();
  auto registered = quarn_edit::text::editor::register_text_font(document, edit.page, bytes);
  if (!registered) return std::unexpected(EditError::edit(std::move(registered.error())));
  return {};
}

}  // namespace quarn_engine::edit::run
