#pragma once
// One change to one image drawn on a page: a page-space transform (move,
// resize, turn, flip), a crop, removing the editor's crop, drawing another
// image object in its place, deleting it, or a change of stacking order.
// Each is a small splice of operators around the image's Do; operators the
// change does not touch keep their bytes, and a picture is never re-encoded
// (a resize only changes the matrix it is drawn through).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_content/matrix.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_edit/text/lines.hpp"

namespace quarn_edit::images {

namespace change {
// Drawn through this page-space matrix in addition to its placement.
struct Transform {
  quarn_content::Matrix matrix;
};
// Clipped to this page-space rectangle (corners in any order).
struct Crop {
  Rect box;
};
// Draws this image object (already in the document) instead.
struct Replace {
  quarn_cos::object::ObjRef object;
};
struct Delete {};
// A stacking direction, handed to the stacking-order editor.
struct Arrange {
  std::uint8_t direction = 0;
};
// Removes the editor's crop.
struct RemoveCrop {};
}  // namespace change

using ImageChange =
    std::variant<change::Transform, change::Crop, change::Replace, change::Delete, change::Arrange, change::RemoveCrop>;

// `image` indexes page_images(document, page). The document is changed in
// place; a failure leaves the page's Contents and Resources as they were.
std::expected<void, EditError> change_image(quarn_cos::document::Document& document, std::size_t page,
                                            std::size_t image, const ImageChange& change);

// The steps of change_image, on the page object `page` and its content
// streams as read by text::lines::content_streams_within.
std::expected<void, EditError> crop_image_impl(quarn_cos::document::Document& document,
                                               const quarn_cos::object::ObjRef& page,
                                               const text::lines::ContentStreams& streams, const PageImage& image,
                                               const Rect& box);
std::expected<void, EditError> remove_image_crop(quarn_cos::document::Document& document,
                                                 const quarn_cos::object::ObjRef& page,
                                                 const text::lines::ContentStreams& streams, std::size_t op_index);
std::expected<void, EditError> transform_image(quarn_cos::document::Document& document,
                                               const quarn_cos::object::ObjRef& page,
                                               const text::lines::ContentStreams& streams, const PageImage& image,
                                               const quarn_content::Matrix& matrix);

// The editor's crops (marker through n, end exclusive) whose marker lies in
// [from, to).
std::vector<std::pair<std::size_t, std::size_t>> app_crop_ranges(const std::vector<quarn_content::Op>& ops,
                                                                 std::size_t from, std::size_t to);

// Quarter turns clockwise on the page, then mirrors, about the rectangle's
// centre, which stays fixed.
quarn_content::Matrix turn_about_centre(const Rect& box, std::uint32_t quarter_turns, bool flip_horizontally,
                                        bool flip_vertically);
// Turns clockwise by `degrees` about the rectangle's centre; none when the
// angle is not finite.
std::optional<quarn_content::Matrix> turn_by_degrees(const Rect& box, double degrees);

}  // namespace quarn_edit::images
