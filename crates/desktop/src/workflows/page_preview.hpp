#pragma once
// The page image OCR Verify and the OCR editor show beside their panes.

#include <cstdint>
#include <optional>
#include <string>

#include "quarn_desktop/workflows/ocr_verify_ui.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::workflows::ocr_verify {

// Draws page `page` of document `id` (`doc`, null when it is not open) into
// `preview`, fitted to 900 × 1200 pixels, as a texture named `label`, and
// frees the texture it replaces. Nothing is drawn while `preview` shows
// that page already; a page that can't be drawn now is tried again at the
// next call.
void load_preview(weft_ui::tk::Context& ctx, const quarn_engine::document::Document* doc, DocId id,
                  std::uint64_t page, std::optional<Preview>& preview, std::string label);

}  // namespace quarn_desktop::workflows::ocr_verify
