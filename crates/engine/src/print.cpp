// The print-ready PDF of an open document. Printing works on a private copy,
// so the open document, its history and its layer flags stay as they are.
#include <utility>
#include <vector>

#include "document_access.hpp"
#include "quarn_engine/open.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_print/print_pdf.hpp"
#include "quarn_print/settings.hpp"

namespace quarn_engine::session {

std::expected<std::vector<std::uint8_t>, EditError> Session::print_pdf(
    DocId id, const quarn_print::settings::Settings& settings, std::shared_ptr<std::atomic<bool>> cancel) const {
  const auto* doc = get(id);
  if (doc == nullptr) return std::unexpected(EditError::no_such_document());
  namespace pp = quarn_print::print_pdf;
  std::expected<pp::Bytes, quarn_print::PrintError> printed = std::unexpected(quarn_print::PrintError::no_pages());
  if (settings.as_image) {
    printed = pp::print_images({doc->current_bytes(), doc->render_config(), std::move(cancel)}, settings);
  } else {
    std::optional<quarn_cos::document::Document> copy;
    if (const auto& editor = DocumentAccess::editor(*doc)) {
      copy = editor->doc;
    } else {
      auto parsed = quarn_cos::document::Document::open_as(doc->current_bytes(), open::kDecodeLimit);
      if (!parsed)
        return std::unexpected(EditError::write_failed(parsed.error().message()));
      copy = std::move(*parsed);
    }
    // Every layer, changed or not, so that the printer's renderer shows
    // the same ones as the viewer.
    printed = pp::print_vector(std::move(*copy), document::layer_choices(*doc), settings);
  }
  if (!printed) return std::unexpected(EditError::print(printed.error().message()));
  return std::move(*printed);
}

}  // namespace quarn_engine::session
