// The model is checked before its poster is made, so that a file that is no
// model is refused without first embedding a picture for it.

#include "run_threed.hpp"

#include <optional>
#include <span>
#include <utility>

#include "quarn_annot/threed.hpp"
#include "quarn_engine/pictures.hpp"

namespace quarn_engine::edit::run {

namespace threed = quarn_annot::threed;

std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const Add3DModel& edit, EditCtx& ctx) {
  auto refused = [](const quarn_annot::AnnotError& e) { return std::unexpected(error::EditError::annot(e)); };
  std::span<const std::uint8_t> data;
  if (edit.bytes) data = *edit.bytes;
  if (auto checked = threed::check_model(data); !checked) return refused(checked.error());

  threed::NewModel model;
  model.rect = edit.rect;
  model.data = data;
  model.description = edit.file_name;
  model.page = edit.page;
  model.activation = edit.activation;
  if (edit.poster) {
    auto poster = pictures::model_poster(document, edit.rect, *edit.poster);
    if (!poster) return std::unexpected(poster.error());
    model.poster = threed::PosterPicture{poster->object, poster->width, poster->height, poster->is_image,
                                         poster->fitted};
  }
  auto [name, date] = ctx.meta();
  if (auto added = threed::add_3d_model(document, model, {std::move(name), std::move(date)}); !added)
    return refused(added.error());
  return {};
}

}  // namespace quarn_engine::edit::run
