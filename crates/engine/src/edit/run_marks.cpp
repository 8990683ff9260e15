// Page marks are written by the editing component on a copy of the working
// document; a picture file is made into an object of the document first.

#include "run_marks.hpp"

#include <numeric>
#include <vector>

#include "quarn_edit/apply.hpp"
#include "quarn_engine/pictures.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_engine::edit::run {

namespace {

using quarn_cos::document::Document;
using error::EditError;
using Done = std::expected<void, EditError>;

// Any success value is dropped and only the failure carried on, wrapped as an EditError, so a step
// can return the editing component's result whatever its type.
template <typename T>
Done editing(const std::expected<T, quarn_edit::EditError>& r) {
  if (!r) return std::unexpected(EditError::edit(r.error()));
  return {};
}

// The picture a mark draws: the file made into an image or a form.
std::expected<std::optional<quarn_edit::marks::Picture>, EditError> picture_of(
    Document& document, const std::optional<PictureSource>& source) {
  // An empty optional inside a successful result means no picture was asked for; a failure to make
  // one is the outer error. Callers must test both levels.
  if (!source) return std::nullopt;
  auto made = pictures::mark_source(document, *source);
  if (!made) return std::unexpected(made.error());
  return quarn_edit::marks::Picture{made->object, {made->width, made->height}, made->is_image};
}

}  // namespace

// The day comes from the context rather than from a clock read here.
Done run_kind(Document& document, const SetHeaderFooter& edit, EditCtx& ctx) {
  const quarn_edit::marks::Date date{ctx.today.year, ctx.today.month, ctx.today.day};
  return editing(quarn_edit::apply::add_header_footer(document, edit.pages, edit.settings, edit.update, date));
}

Done run_kind(Document& document, const SetWatermark& edit, EditCtx&) {
  auto picture = picture_of(document, edit.picture);
  if (!picture) return std::unexpected(picture.error());
  // The edit is const, so the picture is put into a copy of its settings. When the edit names no
  // source, the settings go on with whatever picture value they had.
  auto settings = edit.settings;
  if (*picture) settings.picture = *picture;
  return editing(quarn_edit::apply::add_watermark(document, edit.pages, settings, edit.update));
}

Done run_kind(Document& document, const SetBackground& edit, EditCtx&) {
  auto picture = picture_of(document, edit.picture);
  if (!picture) return std::unexpected(picture.error());
  auto settings = edit.settings;
  if (*picture) settings.picture = *picture;
  return editing(quarn_edit::apply::add_background(document, edit.pages, settings, edit.update));
}

Done run_kind(Document& document, const RemoveMarks& edit, EditCtx&) {
  // Marks are looked for on every page: a document of 3 pages gives the indices 0, 1, 2.
  std::vector<std::size_t> pages(quarn_model::pages(document).size());
  std::iota(pages.begin(), pages.end(), std::size_t{0});
  // Values above 2 are taken as 2 before the cast, so a `which` of 7 acts like 2.
  const auto kind = static_cast<quarn_edit::marks::MarkKind>(std::min<std::uint8_t>(edit.which, 2));
  auto removed = quarn_edit::apply::remove_marks(document, pages, kind);
  if (!removed) return std::unexpected(EditError::edit(removed.error()));
  // A removal that finds no mark is reported as an error, so the edit doesn't count as done when
  // it changed nothing.
  if (*removed == 0) return std::unexpected(EditError::edit(quarn_edit::EditError("there is nothing to remove")));
  return {};
}

}  // namespace quarn_engine::edit::run
