// Image edits and group moves: the requested change is checked, turned into
// one change for the image editor, and a picture this program added is kept
// as an added item whenever its record can express the change.

#include "run_images.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "quarn_create/images.hpp"
#include "quarn_edit/added.hpp"
#include "quarn_edit/added/store.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_edit/objects.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_engine::edit::run {

using error::EditError;
using quarn_content::Matrix;
using quarn_content::Rect;
using quarn_cos::document::Document;
using quarn_edit::added::types::AddedImage;
using quarn_edit::images::ImageChange;
using Done = std::expected<void, EditError>;
namespace change = quarn_edit::images::change;

namespace {

// Wraps a plain sentence twice, first as the editing library's error and then as the engine's, so
// refusals decided here look the same to callers as those returned by the library.
EditError editing(std::string text) {
  return EditError::edit(quarn_edit::EditError(std::move(text)));
}

bool all_finite(std::span<const double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

Rect bbox_under(const Matrix& m, const Rect& r) {
  return m.bbox(r);
}

// The added picture's record is written again with the new values; the
// store redraws the item from it.
std::expected<void, quarn_edit::EditError> store_picture(Document& document, std::size_t page, std::size_t index,
                                                         const AddedImage& picture) {
  return quarn_edit::added::store::update_content(document, page, index, quarn_edit::added::Content(picture));
}

}  // namespace

namespace images_detail {

// Move scales from the full bounding box, while Turn, Rotate and Flip work about the centre of the
// reference rectangle, so a cropped image turns about the middle of what is seen.
std::expected<ImageChange, quarn_edit::EditError> change_for(const doc_state::ImageEdit& edit,
                                                             const Rect& bbox, const Rect& reference) {
  using IE = doc_state::ImageEdit;
  // The last branch catches every alternative not named before it. A new kind of ImageEdit would
  // therefore still compile and be refused at run time until it gets its own branch.
  return std::visit(
      [&](const auto& e) -> std::expected<ImageChange, quarn_edit::EditError> {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, IE::Move>) {
          const auto& [t0, u0, t1, u1] = e.rect;
          // Maps the box corner to corner onto the target. With a box from x 10 to 30 and a target
          // from 100 to 140, sx is 2 and the shift is 100 - 10 * 2 = 80, so 10 lands on 100 and 30
          // on 140. The floor of 1e-6 keeps a box without width or height from causing a division
          // by zero.
          const double sx = (t1 - t0) / std::max(bbox[2] - bbox[0], 1e-6);
          const double sy = (u1 - u0) / std::max(bbox[3] - bbox[1], 1e-6);
          const Matrix m{sx, 0, 0, sy, t0 - bbox[0] * sx, u0 - bbox[1] * sy};
          // A target without area would squash the image to nothing, which
          // no later edit could undo.
          if (!m.invert()) return std::unexpected(quarn_edit::EditError("invalid position"));
          return change::Transform{m};
        } else if constexpr (std::is_same_v<T, IE::Turn>) {
          return change::Transform{
              quarn_edit::images::turn_about_centre(reference, e.quarter_turns, false, false)};
        } else if constexpr (std::is_same_v<T, IE::Rotate>) {
          auto m = quarn_edit::images::turn_by_degrees(reference, e.degrees);
          if (!m) return std::unexpected(quarn_edit::EditError("the rotation angle must be a finite number"));
          return change::Transform{*m};
        } else if constexpr (std::is_same_v<T, IE::Flip>) {
          const double cx = (reference[0] + reference[2]) / 2, cy = (reference[1] + reference[3]) / 2;
          // Mirrors about the centre line, so the image stays in its place: with a reference from
          // x 10 to 30, cx is 20 and x becomes 40 - x, which sends 12 to 28.
          return change::Transform{e.horizontal ? Matrix{-1, 0, 0, 1, 2 * cx, 0}
                                                : Matrix{1, 0, 0, -1, 0, 2 * cy}};
        } else if constexpr (std::is_same_v<T, IE::Crop>) {
          return change::Crop{Rect{e.rect[0], e.rect[1], e.rect[2], e.rect[3]}};
        } else if constexpr (std::is_same_v<T, IE::Delete>) {
          return change::Delete{};
        } else if constexpr (std::is_same_v<T, IE::Transform>) {
          const auto& m = e.matrix;
          return change::Transform{Matrix{m[0], m[1], m[2], m[3], m[4], m[5]}};
        } else if constexpr (std::is_same_v<T, IE::Arrange>) {
          return change::Arrange{e.direction};
        } else if constexpr (std::is_same_v<T, IE::RemoveCrop>) {
          return change::RemoveCrop{};
        } else {
          return std::unexpected(quarn_edit::EditError("a replacement picture is made by the runner"));
        }
      },
      edit.value);
}

// Rotate is not among the kinds kept, so even a rotation by exactly 90 degrees gives up the
// record, while a Turn keeps it. Crop, RemoveCrop, Arrange and Delete give it up too, as does any
// edit of a cropped picture.
bool keeps_record(const doc_state::ImageEdit& edit, const ImageChange& change, bool cropped) {
  using IE = doc_state::ImageEdit;
  if (cropped) return false;
  const auto& v = edit.value;
  if (std::holds_alternative<IE::Move>(v) || std::holds_alternative<IE::Turn>(v) ||
      std::holds_alternative<IE::Flip>(v) || std::holds_alternative<IE::Replace>(v))
    return true;
  if (!std::holds_alternative<IE::Transform>(v)) return false;
  const auto* t = std::get_if<change::Transform>(&change);
  if (!t) return false;
  const Matrix& m = t->matrix;
  // The record holds a rectangle, two flips and a count of quarter turns, so a free matrix fits
  // only if it has no skew or slanted rotation. Either the off-diagonal pair or the diagonal pair
  // must be close to zero.
  const bool axis_aligned = std::fabs(m.b) < 1e-5 && std::fabs(m.c) < 1e-5;
  const bool quarter_turn = std::fabs(m.a) < 1e-5 && std::fabs(m.d) < 1e-5;
  return axis_aligned || quarter_turn;
}

// Takes the picture by value and returns the altered copy, so the caller's record is untouched on
// failure. Move and Turn are read from the edit itself and must be handled first, because their
// change is also a Transform and would otherwise fall into the matrix analysis below.
std::expected<AddedImage, quarn_edit::EditError> kept_picture(AddedImage picture,
                                                              const doc_state::ImageEdit& edit,
                                                              const ImageChange& change, const Matrix& view) {
  using IE = doc_state::ImageEdit;
  // The code applies `view` to go from the record's rectangle to the space the edit is given in.
  // Its inverse, `to_view`, brings results back to the record's space.
  auto to_view = view.invert();
  if (!to_view) return std::unexpected(quarn_edit::EditError("invalid page transform"));
  const Rect r{picture.rect[0], picture.rect[1], picture.rect[2], picture.rect[3]};
  auto store_rect = [&](const Rect& next) { picture.rect = {next[0], next[1], next[2], next[3]}; };

  if (const auto* move = std::get_if<IE::Move>(&edit.value)) {
    const auto& t = move->rect;
    store_rect(bbox_under(*to_view, Rect{t[0], t[1], t[2], t[3]}));
    return picture;
  }
  if (const auto* turn = std::get_if<IE::Turn>(&edit.value)) {
    // The image editor turns clockwise on the page; the record counts
    // counter-clockwise turns.
    const std::uint32_t q = (4 - turn->quarter_turns % 4) % 4;
    picture.quarter_turns = static_cast<std::uint8_t>((picture.quarter_turns + q) % 4);
    // An odd number of turns swaps width and height about a fixed centre. A rectangle 0, 0, 40, 20
    // has its centre at 20, 10 and becomes 10, -10, 30, 30.
    if (q % 2 == 1) {
      const double cx = (r[0] + r[2]) / 2, cy = (r[1] + r[3]) / 2;
      const double half_w = std::fabs(r[2] - r[0]) / 2, half_h = std::fabs(r[3] - r[1]) / 2;
      store_rect(Rect{cx - half_h, cy - half_w, cx + half_h, cy + half_w});
    }
    return picture;
  }
  if (const auto* replace = std::get_if<change::Replace>(&change)) {
    // Only the image object is exchanged; the rectangle, flips and turns stay, so the new picture
    // fills the old one's place.
    picture.image = replace->object;
    return picture;
  }
  const auto* transform = std::get_if<change::Transform>(&change);
  if (!transform)
    return std::unexpected(quarn_edit::EditError("this change can't be kept in an added image"));
  // Expresses the change in the record's own space: go to the edit's space, apply the transform,
  // come back. On a turned page this can exchange the roles of the two axes, so the signs have to
  // be read from this product and not from the edit's matrix.
  const Matrix m = view.then(transform->matrix).then(*to_view);
  int g = 0;
  bool mirror_x = false, mirror_y = false;
  // Splits the matrix into a mirror followed by g counter-clockwise quarter turns. A half turn,
  // with a and d both negative, is recorded as two mirrors and g = 0.
  if (std::fabs(m.b) < 1e-5 && std::fabs(m.c) < 1e-5) {
    mirror_x = m.a < 0;
    mirror_y = m.d < 0;
  } else if (std::fabs(m.a) < 1e-5 && std::fabs(m.d) < 1e-5) {
    // With b = 1 and c = -1 this is a plain counter-clockwise turn, so g is 1 without a mirror.
    // With b = 1 and c = 1 it is mirror_y followed by that turn.
    if (m.b > 0) {
      g = 1;
      mirror_y = m.c > 0;
    } else {
      // With b = -1 and c = 1 three turns are enough; with both negative it is mirror_x followed
      // by one turn.
      g = m.c > 0 ? 3 : 1;
      mirror_x = m.c <= 0;
    }
  } else {
    return std::unexpected(
        quarn_edit::EditError("non-axis-aligned transforms are not supported for added images"));
  }
  store_rect(bbox_under(m, r));
  // The record's flips come before its turns, but the new mirror acts on the already turned
  // picture. Moving it ahead of an odd number of turns exchanges the axes, hence the swapped
  // flips. This must use the old turn count, so the count is updated last.
  if (picture.quarter_turns % 2 == 0) {
    picture.flip_h ^= mirror_x;
    picture.flip_v ^= mirror_y;
  } else {
    picture.flip_h ^= mirror_y;
    picture.flip_v ^= mirror_x;
  }
  picture.quarter_turns = static_cast<std::uint8_t>((picture.quarter_turns + g) % 4);
  return picture;
}

}  // namespace images_detail

Done run_edit_page_image(Document& document, std::size_t page, std::size_t image,
                         const doc_state::ImageEdit& edit) {
  using IE = doc_state::ImageEdit;
  // NaN and infinity are refused before anything is read or changed. Rotate is not tested here
  // because change_for refuses a bad angle.
  if (const auto* move = std::get_if<IE::Move>(&edit.value); move && !all_finite(move->rect))
    return std::unexpected(editing("invalid position"));
  if (const auto* crop = std::get_if<IE::Crop>(&edit.value); crop && !all_finite(crop->rect))
    return std::unexpected(editing("invalid crop"));
  if (const auto* t = std::get_if<IE::Transform>(&edit.value)) {
    const auto& m = t->matrix;
    // A determinant near zero would flatten the image. Scaling both axes by 0.00002 gives 4e-10
    // and is refused, while 0.0001 gives 1e-8 and passes.
    const double det = m[0] * m[3] - m[1] * m[2];
    if (!all_finite(m) || !std::isfinite(det) || std::fabs(det) < 1e-9)
      return std::unexpected(editing("the image transform must be finite and nonsingular"));
  }

  auto images = quarn_edit::images::page_images(document, page);
  if (!images) return std::unexpected(EditError::edit(images.error()));
  // Page and image count from zero in the code and from one in the message.
  if (image >= images->size())
    return std::unexpected(editing(fmt::format("page {} has no image {}", page + 1, image + 1)));
  const auto& record = (*images)[image];
  const Rect reference = record.visible.value_or(record.bbox);

  ImageChange change;
  // Replace is built here because it has to add a new image object to the document, which
  // change_for has no access to.
  if (const auto* replace = std::get_if<IE::Replace>(&edit.value)) {
    if (record.is_form)
      return std::unexpected(editing("grouped Form artwork cannot be replaced with a bitmap"));
    std::span<const std::uint8_t> bytes;
    if (replace->bytes) bytes = *replace->bytes;
    auto made = quarn_create::image_xobject(document, replace->file_name, bytes);
    if (!made) return std::unexpected(EditError::create(made.error()));
    change = change::Replace{made->reference};
  } else {
    // This runs even when the record is kept later, so a Move target that change_for refuses never
    // reaches kept_picture.
    auto built = images_detail::change_for(edit, record.bbox, reference);
    if (!built) return std::unexpected(EditError::edit(built.error()));
    change = std::move(*built);
  }

  auto through_content = [&]() -> Done {
    if (auto r = quarn_edit::images::change_image(document, page, image, change); !r)
      return std::unexpected(EditError::edit(r.error()));
    return {};
  };

  auto pages = quarn_model::pages(document);
  if (page >= pages.size()) return std::unexpected(editing(fmt::format("page {} not found", page + 1)));
  const auto& page_record = pages[page];

  // The stream that draws the image, when the page names it by reference.
  std::optional<quarn_cos::object::ObjRef> stream;
  if (const auto* contents = page_record.dict.get("Contents")) {
    auto resolved = document.resolve(*contents);
    if (const auto* array = resolved->as_array()) {
      // The image's stream number indexes the Contents array; a single stream counts as number 0.
      // An entry that isn't a reference leaves `stream` empty, and the edit then goes through the
      // page content.
      if (record.stream < array->size()) stream = (*array)[record.stream].as_ref();
    } else if (record.stream == 0) {
      stream = contents->as_ref();
    }
  }

  std::optional<std::size_t> position;
  // Points into `scan.items`, so `scan` has to outlive its last use.
  const AddedImage* picture = nullptr;
  const auto scan = quarn_edit::added::store::scan_markers(document);
  if (stream) {
    std::size_t n = 0;
    for (const auto& item : scan.items) {
      // Items on other pages are skipped without counting, because the store is given a position
      // within the page. For items on pages 0, 1 and 1, the last one has position 1.
      if (item.page != page) continue;
      const auto* pic = std::get_if<AddedImage>(&item.content);
      // When the image's object is known it must match too, so another image drawn in the same
      // stream isn't taken for the added picture.
      if (item.stream == *stream && (!record.object || (pic && pic->image == *record.object))) {
        position = n;
        picture = pic;
        break;
      }
      ++n;
    }
  }
  if (!position || !picture) return through_content();

  // A crop counts whether the record states it or the page shows it through a visible part that
  // differs from the box.
  bool cropped =
      std::any_of(picture->crop.begin(), picture->crop.end(), [](double v) { return std::fabs(v) > 1e-6; });
  if (record.visible) {
    for (std::size_t i = 0; i < 4; ++i)
      if (std::fabs((*record.visible)[i] - record.bbox[i]) > 1e-4) cropped = true;
  }
  if (!images_detail::keeps_record(edit, change, cropped)) {
    // The picture becomes ordinary page content first, so that its record
    // never describes something the page no longer draws.
    auto cleared = document.update_dict(stream->num, stream->generation, [](quarn_cos::object::Dict& d) {
      d.remove("TQAdded");
      d.remove("TQMark");
    });
    if (!cleared) return std::unexpected(EditError::edit(quarn_edit::EditError::cos(cleared.error())));
    return through_content();
  }

  auto kept = images_detail::kept_picture(*picture, edit, change, page_record.view_matrix(document));
  if (!kept) return std::unexpected(EditError::edit(kept.error()));
  if (auto stored = store_picture(document, page, *position, *kept); !stored)
    return std::unexpected(EditError::edit(stored.error()));
  return {};
}

Done run_kind(Document& document, const PageImage& edit, EditCtx&) {
  return run_edit_page_image(document, edit.page, edit.image, edit.edit);
}

// The offset is handed on as given, and an error from the object mover is passed back as an edit
// error.
Done run_kind(Document& document, const MoveObjects& edit, EditCtx&) {
  auto moved =
      quarn_edit::objects::move_objects(document, edit.page, edit.objects, {edit.offset.x, edit.offset.y});
  if (!moved) return std::unexpected(EditError::edit(moved.error()));
  return {};
}

}  // namespace quarn_engine::edit::run
