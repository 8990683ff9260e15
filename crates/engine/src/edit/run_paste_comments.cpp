// Pasting copied comments. Every pasted comment is named from one fresh
// name of the edit, so a paste never replaces a comment already in the
// document and pasting twice gives two sets. The copy text carries no
// appearances, so each pasted comment is drawn here; a kind the drawing
// service cannot draw keeps the look a viewer gives it.

#include "run_paste_comments.hpp"

#include <optional>
#include <utility>

#include "quarn_annot/annot.hpp"
#include "quarn_xfdf/paste.hpp"

namespace quarn_engine::edit::run {

using error::EditError;
using quarn_cos::document::Document;

std::expected<void, EditError> run_kind(Document& document, const PasteComments& edit, EditCtx& ctx) {
  // The edit carries a zero placement for "keep the copied positions".
  std::optional<std::pair<double, double>> offset;
  if (edit.placement.x != 0 || edit.placement.y != 0) offset = std::pair{edit.placement.x, edit.placement.y};
  const std::string seed = ctx.meta().first;
  auto report = quarn_xfdf::xfdf::import_comments(document, edit.comments, edit.page, seed, offset);
  if (!report) return std::unexpected(EditError::data(report.error()));
  if (report->comments == 0) return std::unexpected(EditError::failed("the clipboard holds no comments"));
  for (const auto& ref : report->placed) (void)quarn_annot::draw::set_appearance(document, ref.num, ref.generation);
  return {};
}

}  // namespace quarn_engine::edit::run
