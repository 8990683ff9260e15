#pragma once
// The images a page draws with Do, each described by where it is placed,
// which part of it the clipping in effect leaves visible, the clipping paths
// that cut it (the editor's own crop among them), the optional-content layers
// it is drawn in and which operator of which content stream draws it. A
// page's position in the page_images list is how every image edit and query
// names an image, so the list keeps drawing order and includes images that
// are clipped away completely.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn_content/matrix.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_geom/point.hpp"

namespace quarn_content {
class FontStore;
}

namespace quarn_edit::text::lines {
struct PageContent;
}  // namespace quarn_edit::text::lines

namespace quarn_edit::images {

using quarn_content::Matrix;
// x0, y0, x1, y1.
using Rect = quarn_content::Rect;

using Point = quarn_geom::Point;

namespace path {
struct MoveTo {
  Point to;
};
struct LineTo {
  Point to;
};
struct CurveTo {
  Point c1, c2, to;
};
struct Close {};
}  // namespace path
using PathElement = std::variant<path::MoveTo, path::LineTo, path::CurveTo, path::Close>;
using Path = std::vector<PathElement>;

// One clipping path in page space. The path is shared: the reader's state,
// its saved states and every record holding the clip point at one list.
struct ClipPath {
  std::shared_ptr<const Path> path;
  bool even_odd = false;     // made with W*
  bool editor_crop = false;  // the editor's own crop, marked before the path
};

struct PageImage {
  // bbox within clip_box; none when they do not overlap.
  std::optional<Rect> visible;
  // The clip bounding box in effect at the drawing operator.
  std::optional<Rect> clip_box;
  std::string name;  // the XObject's resource name
  std::vector<ClipPath> clips;
  // Optional-content keys of the marked sections around the operator,
  // outermost first, without repeats.
  std::vector<std::string> layers;
  Rect bbox{};  // the unit square (image) or the form's BBox under matrix
  Matrix matrix;
  std::size_t stream = 0;    // the page content stream holding the Do
  std::size_t op_index = 0;  // the Do's index among the operators
  Matrix ctm;
  std::optional<quarn_cos::object::ObjRef> object;
  std::uint32_t width = 0, height = 0;
  bool is_form = false;

  // Older names of matrix, bbox, object and is_form, kept filled for
  // existing callers.
  std::array<double, 6> placement{1, 0, 0, 1, 0, 0};
  std::array<double, 4> area{};
  std::optional<quarn_cos::object::ObjRef> image;
  bool in_form = false;

  // Whether the point is in the visible part of the image: inside visible,
  // inside the unit square of an image's placement and inside every clip.
  bool contains(double x, double y) const;
  bool has_editor_crop() const;
};

// (max x0, max y0, min x1, min y1); a coordinate of b that is not a number
// gives way to a's. Present only when finite and not empty.
std::optional<Rect> intersection(const Rect& a, const Rect& b);

// The page's decoded content streams joined with one space after each.
quarn_content::Pieces joined(const std::vector<std::string>& streams);

// The editor's crop marker (MP with the crop tag) and the tags it is
// recognised by, the current one and the earlier one.
quarn_content::Op crop_marker();
bool is_crop_tag(std::string_view name);

// The page's images and forms drawn by Do in its own content, in drawing
// order; forms are not looked into.
std::expected<std::vector<PageImage>, EditError> page_images(const quarn_cos::document::Document& document,
                                                             std::size_t page);

// The page_images list with the image placements it leaves out because they
// cover no area (a zero width or height, or a placement that is not finite)
// kept in their drawing places, without a visible part: for a check that
// counts every image the page draws. Positions in it name no image for the
// edits and queries.
std::expected<std::vector<PageImage>, EditError> drawn_images(const quarn_cos::document::Document& document,
                                                              std::size_t page);

// The image XObjects drawn on the page, inside forms too (at the place of
// the form's Do); forms themselves are not listed.
std::expected<std::vector<PageImage>, EditError> reading_images(const quarn_cos::document::Document& document,
                                                                std::size_t page);
// The same, of a page whose content was read before (text::lines::page_content),
// with the fonts of `fonts` when given (see quarn_content::FontStore).
std::expected<std::vector<PageImage>, EditError> reading_images(const quarn_cos::document::Document& document,
                                                                const text::lines::PageContent& content,
                                                                quarn_content::FontStore* fonts = nullptr);

}  // namespace quarn_edit::images
