/*
 * Carries out a single change to one image of a page: transform, crop, removal of a crop,
 * replacement, deletion or a new stacking position. change_image finds the image in the page's
 * present content and picks the edit by the alternative the change holds. The edits written here
 * share one path: the streams are read into operators, a Plan notes which operators go and what is
 * put before which index, and write_back stores the spliced result. Crops and transforms arrive in
 * page space and are converted through the inverse matrix of the image's drawing unit.
 */
#include "quarn_edit/images/change.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "page_edit.hpp"
#include "quarn_content/interpret.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_edit/images/units.hpp"
#include "quarn_edit/stacking.hpp"

namespace quarn_edit::images {

using quarn_content::Matrix;
using quarn_content::Op;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using page_edit::within;

namespace {

bool is_path_construction(std::string_view name) {
  return quarn_content::is_path_construction(quarn_content::op_code(name));
}

// An index past the end counts as no Do, so a stale position ends in an error and not in a read
// out of bounds.
bool is_do(const std::vector<Op>& ops, std::size_t index) {
  return index < ops.size() && quarn_content::op_code(ops[index].name) == quarn_content::OpCode::Do;
}

// The dictionary a value stands for: a dictionary, or a stream's dictionary;
// anything else counts as absent.
Dict dict_of(const quarn_cos::document::Document& document, const Object* value) {
  // The result is a copy, so replace_image can change it freely; the document gets the change only
  // through write_back.
  if (!value) return {};
  auto resolved = document.resolve(*value);
  if (const Dict* dict = resolved->dict_or_stream_dict()) return *dict;
  return {};
}

std::expected<void, EditError> replace_image(quarn_cos::document::Document& document, const quarn_model::Page& page,
                                             const text::lines::ContentStreams& streams,
                                             const page_edit::Operators& read, const PageImage& image,
                                             const ObjRef& object) {
  if (image.is_form)
    return std::unexpected(EditError(
        "grouped Form artwork can be moved, resized, rotated, flipped or deleted; replacing it with a bitmap is not "
        "supported"));
  // The name carries the object number: object 12 becomes TQImg12, and placing it again on the
  // page sets the same entry instead of adding another.
  const std::string name = fmt::format("TQImg{}", object.num);
  Dict resources = dict_of(document, page.dict.get("Resources"));
  Dict xobjects = dict_of(document, resources.get("XObject"));
  xobjects.set(name, Object(object));
  resources.set("XObject", Object(std::move(xobjects)));
  page_edit::Plan plan(read.ops.size());
  // The new Do takes the old one's position, so the matrix, clip and graphics state around it
  // apply to the new image as they did to the old.
  plan.before[image.op_index].push_back(Op::make("Do", {Object::name(name)}));
  plan.goes[image.op_index] = true;
  return page_edit::write_back(document, page.id, streams, plan.splice(read), std::move(resources));
}

// Drops the Do alone. The q, cm and clip around it remain, and so does the XObject resource, which
// another operator may still name.
std::expected<void, EditError> delete_image(quarn_cos::document::Document& document, const ObjRef& page,
                                            const text::lines::ContentStreams& streams,
                                            const page_edit::Operators& read, std::size_t op_index) {
  page_edit::Plan plan(read.ops.size());
  plan.goes[op_index] = true;
  return page_edit::write_back(document, page, streams, plan.splice(read));
}

}  // namespace

// Finds each crop marker followed directly by path construction, W or W*, and n. The ranges are
// half open: with MP at 4, re at 5, W at 6 and n at 7, the result is {4, 8}. from and to bound
// where the marker may stand, while the scan of its path is bounded by the end of ops.
std::vector<std::pair<std::size_t, std::size_t>> app_crop_ranges(const std::vector<Op>& ops, std::size_t from,
                                                                 std::size_t to) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (std::size_t a = from; a < to && a < ops.size(); ++a) {
    const Op& op = ops[a];
    if (quarn_content::op_code(op.name) != quarn_content::OpCode::MP || op.operands.empty()) continue;
    auto tag = op.operands.front().as_name();
    if (!tag || !is_crop_tag(*tag) || a + 1 >= to || a + 1 >= ops.size()) continue;
    std::size_t j = a + 1;
    while (j < ops.size() && is_path_construction(ops[j].name)) ++j;
    // A marker with no path behind it is not a crop, and neither is a path with fewer than two
    // operators after it.
    if (j == a + 1 || j + 1 >= ops.size()) continue;
    if (!quarn_content::is_clipping(quarn_content::op_code(ops[j].name)) ||
        quarn_content::op_code(ops[j + 1].name) != quarn_content::OpCode::n)
      continue;
    ranges.emplace_back(a, j + 2);
  }
  return ranges;
}

// Takes the box in page space with its corners in any order and writes it as a clip in the drawing
// unit's own space. Each check comes before write_back, so a rejected box leaves the page's
// content unwritten.
std::expected<void, EditError> crop_image_impl(quarn_cos::document::Document& document, const ObjRef& page,
                                               const text::lines::ContentStreams& streams, const PageImage& image,
                                               const Rect& box) {
  if (image.is_form) return std::unexpected(EditError("cropping grouped Form artwork is not supported"));
  for (double v : {box.x0, box.y0, box.x1, box.y1})
    if (!within(v)) return std::unexpected(EditError("the crop box must be finite and no larger than 1e12"));
  const double x0 = std::min(box.x0, box.x1), x1 = std::max(box.x0, box.x1);
  const double y0 = std::min(box.y0, box.y1), y1 = std::max(box.y0, box.y1);
  if (x1 - x0 < 1e-6 || y1 - y0 < 1e-6) return std::unexpected(EditError("the crop box has no area"));
  // Only a test: the clip drawn is the crop box itself. A NaN in the image's
  // box makes the overlap NaN, which fails.
  auto larger = [](double a, double b) { return std::isnan(b) ? b : std::max(a, b); };
  auto smaller = [](double a, double b) { return std::isnan(b) ? b : std::min(a, b); };
  const double lx = larger(x0, image.bbox.x0), ly = larger(y0, image.bbox.y0);
  const double hx = smaller(x1, image.bbox.x1), hy = smaller(y1, image.bbox.y1);
  // The comparisons are strict, so a box that only touches the image's edge counts as not meeting
  // it.
  if (!std::isfinite(lx) || !std::isfinite(ly) || !std::isfinite(hx) || !std::isfinite(hy) || !(lx < hx) ||
      !(ly < hy))
    return std::unexpected(EditError("the crop box does not intersect the image"));

  const auto read = page_edit::operators(streams);
  const auto& ops = read.ops;
  if (!is_do(ops, image.op_index)) return std::unexpected(EditError("the image operation could not be located"));
  auto scopes = image_scopes(ops, image.op_index, "cropped");
  if (!scopes) return std::unexpected(scopes.error());
  const DrawingUnit unit = drawing_unit(*scopes, image.op_index, image.ctm);
  auto inverse = unit.matrix.invert();
  if (!inverse) return std::unexpected(EditError("the image has no area"));

  // With a unit matrix of [200 0 0 100 50 50], the page box (100, 75) to (150, 100) becomes (0.25,
  // 0.25) to (0.5, 0.5). The corners run round the box, so neighbours in the array share an edge;
  // the aligned test and the polygon both rely on that.
  std::array<std::array<double, 2>, 4> corners{
      inverse->apply(x0, y0), inverse->apply(x1, y0), inverse->apply(x1, y1), inverse->apply(x0, y1)};
  for (const auto& p : corners)
    if (!within(p[0]) || !within(p[1]))
      return std::unexpected(EditError("the crop box is too large for the image's placement"));
  auto same = [](double a, double b) { return std::fabs(a - b) < 1e-4; };
  const auto& [c1, c2, c3, c4] = corners;
  // The box stays parallel to the axes in two cases: its edges keep their direction, as after a
  // half turn or a flip, or they swap axes, as after a quarter turn. Under any other turn or a
  // skew, re can't describe it and the four corners are written out.
  const bool aligned = (same(c1[1], c2[1]) && same(c3[1], c4[1]) && same(c2[0], c3[0]) && same(c4[0], c1[0])) ||
                       (same(c1[0], c2[0]) && same(c3[0], c4[0]) && same(c2[1], c3[1]) && same(c4[1], c1[1]));
  std::vector<Op> clip{crop_marker()};
  if (aligned) {
    // A turn or flip can make any corner the lowest, so the extremes are taken over all four, and
    // re never gets a negative width or height.
    double lo_x = c1[0], lo_y = c1[1], hi_x = c1[0], hi_y = c1[1];
    for (const auto& p : corners) {
      lo_x = std::min(lo_x, p[0]);
      lo_y = std::min(lo_y, p[1]);
      hi_x = std::max(hi_x, p[0]);
      hi_y = std::max(hi_y, p[1]);
    }
    clip.push_back(Op::make("re", {Object::real(lo_x), Object::real(lo_y), Object::real(hi_x - lo_x),
                                   Object::real(hi_y - lo_y)}));
  } else {
    clip.push_back(Op::make("m", {Object::real(c1[0]), Object::real(c1[1])}));
    for (const auto* p : {&c2, &c3, &c4}) clip.push_back(Op::make("l", {Object::real((*p)[0]), Object::real((*p)[1])}));
    clip.push_back(page_edit::bare("h"));
  }
  clip.push_back(page_edit::bare("W"));
  clip.push_back(page_edit::bare("n"));

  page_edit::Plan plan(ops.size());
  // A second crop replaces the first, so the unit keeps one marker.
  for (const auto& [from, to] : app_crop_ranges(ops, unit.first, image.op_index))
    for (std::size_t i = from; i < to; ++i) plan.goes[i] = true;
  // A unit of one operator is the Do itself, which gets a q and Q so that the clip ends with it. A
  // larger unit has its own q at first, and the clip goes right behind that, ahead of the cm
  // operators inside, because the corners were computed for the matrix in force there.
  if (unit.first == unit.last) {
    plan.before[unit.first] = {page_edit::bare("q")};
    plan.before[unit.first].insert(plan.before[unit.first].end(), clip.begin(), clip.end());
    plan.before[unit.first + 1].push_back(page_edit::bare("Q"));
  } else {
    plan.before[unit.first + 1] = clip;
  }
  return page_edit::write_back(document, page, streams, plan.splice(read));
}

// Removes the marker, path, W and n of each crop found and leaves the q, Q and cm operators in
// place, so the image keeps its position.
std::expected<void, EditError> remove_image_crop(quarn_cos::document::Document& document, const ObjRef& page,
                                                 const text::lines::ContentStreams& streams, std::size_t op_index) {
  const auto read = page_edit::operators(streams);
  auto scopes = image_scopes(read.ops, op_index, "cropped");
  if (!scopes) return std::unexpected(scopes.error());
  const EditError none("the image has no QUARN crop to remove");
  std::size_t start = op_index;
  // Without a clip over the image, start stays at op_index, the range to search is empty and the
  // error below is the result. With one, the search begins at the q of the unclipped scope, or of
  // the outermost one when there is no unclipped scope.
  if (scopes->clipped) {
    if (scopes->unclipped) start = scopes->unclipped->open;
    else if (scopes->outermost) start = scopes->outermost->open;
    else return std::unexpected(none);
  }
  auto ranges = app_crop_ranges(read.ops, start, op_index);
  if (ranges.empty()) return std::unexpected(none);
  page_edit::Plan plan(read.ops.size());
  for (const auto& [from, to] : ranges)
    for (std::size_t i = from; i < to; ++i) plan.goes[i] = true;
  return page_edit::write_back(document, page, streams, plan.splice(read));
}

// The matrix is applied in page space, after the image's present placement.
std::expected<void, EditError> transform_image(quarn_cos::document::Document& document, const ObjRef& page,
                                               const text::lines::ContentStreams& streams, const PageImage& image,
                                               const Matrix& matrix) {
  if (!within(matrix))
    return std::unexpected(EditError("the image transform must be finite and no larger than 1e12"));
  const auto read = page_edit::operators(streams);
  const auto& ops = read.ops;
  if (!is_do(ops, image.op_index)) return std::unexpected(EditError("the image operation could not be located"));
  auto scopes = image_scopes(ops, image.op_index, "transformed");
  if (!scopes) return std::unexpected(scopes.error());
  const DrawingUnit unit = drawing_unit(*scopes, image.op_index, image.ctm);
  auto inverse = unit.matrix.invert();
  if (!inverse) return std::unexpected(EditError("the image has no area"));
  // The page-space change read in the unit's own space.
  const Matrix t = unit.matrix.then(matrix).then(*inverse);
  const EditError too_large("the image transform is too large");
  if (!within(t)) return std::unexpected(too_large);

  page_edit::Plan plan(ops.size());
  // When there is already a cm around the unit, it is rewritten with t in front, and no further q
  // and Q are nested. Otherwise the unit is wrapped in a pair of its own, so that t does not reach
  // the operators after it.
  if (auto around = enclosing_transform(ops, unit.first, unit.last)) {
    const Matrix product = t.then(around->second);
    if (!within(product)) return std::unexpected(too_large);
    plan.before[around->first] = {page_edit::cm(product)};
    plan.goes[around->first] = true;
  } else {
    plan.before[unit.first] = {page_edit::bare("q"), page_edit::cm(t)};
    plan.before[unit.last + 1].push_back(page_edit::bare("Q"));
  }
  return page_edit::write_back(document, page, streams, plan.splice(read));
}

// page and index count from 0, though the message counts from 1. index refers to the list
// page_images gives at this moment, so a caller that has changed the page needs to look its image
// up again.
std::expected<void, EditError> change_image(quarn_cos::document::Document& document, std::size_t page,
                                            std::size_t index, const ImageChange& change) {
  auto images = page_images(document, page);
  if (!images) return std::unexpected(images.error());
  if (index >= images->size())
    return std::unexpected(EditError(fmt::format("page {} has no image {}", page + 1, index + 1)));
  const PageImage image = (*images)[index];
  auto dict = text::lines::page_dict(document, page);
  if (!dict) return std::unexpected(dict.error());
  auto budget = quarn_cos::budget::DecodeBudget::page();
  auto streams = text::lines::content_streams_within(document, dict->dict, budget);
  if (!streams) return std::unexpected(streams.error());
  const auto read = page_edit::operators(*streams);
  // The operators were read separately from the image list, so this confirms that op_index names a
  // Do in the list about to be edited.
  if (!is_do(read.ops, image.op_index)) return std::unexpected(EditError("the image operation is missing"));

  if (auto t = std::get_if<change::Transform>(&change)) return transform_image(document, dict->id, *streams, image, t->matrix);
  if (auto c = std::get_if<change::Crop>(&change)) return crop_image_impl(document, dict->id, *streams, image, c->box);
  if (std::holds_alternative<change::RemoveCrop>(change))
    return remove_image_crop(document, dict->id, *streams, image.op_index);
  if (auto r = std::get_if<change::Replace>(&change))
    return replace_image(document, *dict, *streams, read, image, r->object);
  if (std::holds_alternative<change::Delete>(change))
    return delete_image(document, dict->id, *streams, read, image.op_index);
  // Arrange is the alternative that remains. std::get throws for any other, so a new kind of
  // change needs its own branch above.
  const auto direction = std::get<change::Arrange>(change).direction;
  // Tested as a number before the cast, which would not reject an unknown value. The test relies
  // on SendBackward being the highest value of Stacking.
  if (direction > static_cast<std::uint8_t>(Stacking::SendBackward))
    return std::unexpected(EditError(fmt::format("the stacking direction {} is not known", direction)));
  return arrange_image(document, *dict, *streams, image, static_cast<Stacking>(direction));
}

// Turns clockwise, with y pointing up, then flips along the page's axes, and leaves the centre of
// the box in place. For the box (0, 0) to (4, 2) and one turn the matrix is [0 -1 1 0 1 3]: (0, 0)
// goes to (1, 3) and (4, 2) to (3, -1), still centred on (2, 1).
Matrix turn_about_centre(const Rect& box, std::uint32_t quarter_turns, bool flip_horizontally, bool flip_vertically) {
  // Tables keep quarter turns exact, where std::cos of a rounded right angle leaves a tiny
  // remainder instead of 0.
  static constexpr double kCos[] = {1, 0, -1, 0};
  static constexpr double kSin[] = {0, 1, 0, -1};
  const double cx = (box.x0 + box.x1) * 0.5, cy = (box.y0 + box.y1) * 0.5;
  const double c = kCos[quarter_turns % 4], s = kSin[quarter_turns % 4];
  const double sx = flip_horizontally ? -1 : 1, sy = flip_vertically ? -1 : 1;
  Matrix m{sx * c, -sy * s, sx * s, sy * c, 0, 0};
  // Both offsets follow from the condition that (cx, cy) maps to itself.
  m.e = cx - cx * m.a - cy * m.c;
  m.f = cy - cx * m.b - cy * m.d;
  return m;
}

// Turns in the same direction as turn_about_centre, by any finite angle; NaN or infinity gives no
// matrix.
std::optional<Matrix> turn_by_degrees(const Rect& box, double degrees) {
  if (!std::isfinite(degrees)) return std::nullopt;
  // Whole turns are dropped while still in degrees, before the conversion rounds: 450 becomes 90
  // and -450 becomes -90.
  const double theta = std::fmod(degrees, 360.0) * 0.017453292519943295;
  const double cx = (box.x0 + box.x1) * 0.5, cy = (box.y0 + box.y1) * 0.5;
  const double c = std::cos(theta), s = std::sin(theta);
  return Matrix{c, -s, s, c, cx - cx * c - cy * s, cy + cx * s - cy * c};
}

}  // namespace quarn_edit::images
