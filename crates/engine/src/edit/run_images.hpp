#pragma once
// The runner's rows for images drawn on a page and for moving a group of
// page objects; the image steps its tests reach directly.

#include <cstddef>
#include <expected>

#include "quarn_content/matrix.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_edit/added/types.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_edit/images/change.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/edit/run.hpp"
#include "quarn_engine/error.hpp"
#include "quarn_engine/image_edit.hpp"

namespace quarn_engine::edit::run {

// One change to the image at `image` in page `page`'s image list. A picture
// this program added keeps its record when the change can be written into
// it; otherwise it first becomes ordinary page content.
std::expected<void, error::EditError> run_edit_page_image(quarn_cos::document::Document& document,
                                                          std::size_t page, std::size_t image,
                                                          const doc_state::ImageEdit& edit);

std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const PageImage& edit,
                                               EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const MoveObjects& edit, EditCtx& ctx);

namespace images_detail {

// The change the image editor is handed for `edit`, given the image's
// bounding box and reference rectangle (its visible part, else the box).
// Replace is not built here: it needs a new image object.
std::expected<quarn_edit::images::ImageChange, quarn_edit::EditError> change_for(
    const doc_state::ImageEdit& edit, const quarn_content::Rect& bbox, const quarn_content::Rect& reference);

// Whether an added picture keeps its record under `edit` (`change` being
// what change_for built).
bool keeps_record(const doc_state::ImageEdit& edit, const quarn_edit::images::ImageChange& change,
                  bool cropped);

// The picture's record after the change; `view` maps the page's view space
// to page space, `replacement` is the new image of a Replace.
std::expected<quarn_edit::added::types::AddedImage, quarn_edit::EditError> kept_picture(
    quarn_edit::added::types::AddedImage picture, const doc_state::ImageEdit& edit,
    const quarn_edit::images::ImageChange& change, const quarn_content::Matrix& view);

}  // namespace images_detail

}  // namespace quarn_engine::edit::run
