// Moving a selection of a page's objects as one group. Each kind has its own
// mover; the group runs them on a copy so that one failing member leaves the
// document as it was.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "quarn_content/ops.hpp"
#include "quarn_edit/images/move.hpp"
#include "quarn_edit/objects.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_edit/text/move_blocks.hpp"

namespace quarn_edit::objects {

using quarn_content::Matrix;
using quarn_content::Rect;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

namespace {

constexpr std::size_t kMaxTargets = 1000;
constexpr double kMaxOffset = 1e9;
constexpr double kMaxRect = 1e9;
constexpr double kMaxPlacement = 1e12;

bool bounded(double v, double limit) {
  return std::isfinite(v) && std::fabs(v) <= limit;
}

// A NaN or infinite value fails here through bounded, and the last test asks for ordered corners
// with some area, so a rectangle without width or height is refused as well.
bool sound(const Rect& r) {
  for (double v : r)
    if (!bounded(v, kMaxRect)) return false;
  return r[0] < r[2] && r[1] < r[3];
}

// (dx, dy) under the linear part of m.
std::array<double, 2> linear(const Matrix& m, double dx, double dy) {
  // The offset is a direction and not a point, so m.e and m.f are left out. With a = d = 2 and b =
  // c = 0, the offset (10, 3) becomes (20, 6) wherever m would place its origin.
  return {dx * m.a + dy * m.c, dx * m.b + dy * m.d};
}

Object reals(std::initializer_list<double> values) {
  Array out;
  for (double v : values) out.push_back(Object::real(v));
  return Object(std::move(out));
}

EditError too_large() {
  return EditError("the added item move is too large");
}
EditError no_area() {
  return EditError("an added item has no area");
}

}  // namespace

// Shifts each selected added item by a page-space offset in two places that must agree: the Rect
// in its stored parameters and the "cm" operator that places it. Errors can come after some
// dictionaries have been updated, so the call is not all-or-nothing by itself; move_objects gets
// that by passing a copy. An empty selection returns before the page is read.
std::expected<void, EditError> translate_added(quarn_cos::document::Document& document, std::size_t page,
                                               const std::vector<std::size_t>& positions, double dx,
                                               double dy) {
  if (positions.empty()) return {};
  auto found = text::lines::page_dict(document, page);
  if (!found) return std::unexpected(found.error());
  auto content = checked_streams(document, page);
  if (!content) return std::unexpected(content.error());
  auto geometry = added_geometry(document, page);
  if (!geometry) return std::unexpected(geometry.error());
  const auto& [joined, items] = *geometry;
  const auto ops = joined.parse().ops;

  std::vector<std::pair<std::size_t, Dict>> parameters;
  std::map<std::size_t, Matrix> placements;  // by operator number
  for (std::size_t position : positions) {
    if (position >= items.size()) return std::unexpected(EditError("a selected added item no longer exists"));
    const AddedGeometry& g = items[position];
    // Rect lives in the item's own space, so a page offset must be taken back through both the
    // origin and the base matrix. A matrix without an inverse has flattened the item, and no
    // offset could be expressed in that space.
    const Matrix m = g.origin.then(g.base_ctm);
    auto m_inverse = m.invert();
    if (!m_inverse) return std::unexpected(no_area());
    auto base_inverse = g.base_ctm.invert();
    if (!base_inverse) return std::unexpected(no_area());

    const auto [lx, ly] = linear(*m_inverse, dx, dy);
    const Rect rect{g.rect[0] + lx, g.rect[1] + ly, g.rect[2] + lx, g.rect[3] + ly};
    if (!sound(rect)) return std::unexpected(too_large());

    // The placement operator acts inside base_ctm alone, so only that matrix is undone here. If
    // base_ctm doubles everything, a page move of 10 adds 5 to placement.e.
    const auto [px, py] = linear(*base_inverse, dx, dy);
    Matrix placement = g.placement;
    placement.e += px;
    placement.f += py;
    for (double v : {placement.a, placement.b, placement.c, placement.d, placement.e, placement.f})
      if (!bounded(v, kMaxPlacement)) return std::unexpected(too_large());

    Dict moved = g.parameters;
    const Matrix& o = g.origin;
    // The origin is written back unchanged; within the parameters the shift is carried by Rect
    // alone.
    moved.set("MoveOrigin", reals({o.a, o.b, o.c, o.d, o.e, o.f}));
    moved.set("Rect", reals({rect[0], rect[1], rect[2], rect[3]}));
    parameters.emplace_back(g.stream_index, std::move(moved));
    // Every matrix starts from g.placement, so a position given twice would store the same result
    // again and not add the offset twice.
    placements[g.placement_op] = placement;
  }

  // The map is walked by rising operator number, so the edits reach splice in that order, with one
  // edit for each operator even when several items name it.
  std::vector<quarn_content::Edit> edits;
  for (const auto& [index, m] : placements) {
    if (index >= ops.size()) return std::unexpected(EditError("an added item placement is missing"));
    auto op = quarn_content::Op::make("cm", {Object::real(m.a), Object::real(m.b), Object::real(m.c),
                                             Object::real(m.d), Object::real(m.e), Object::real(m.f)});
    quarn_cos::Buffer written;
    quarn_content::write_op(op, written);
    edits.push_back({ops[index].start, ops[index].end, std::string(written.begin(), written.end())});
  }
  const auto spliced = joined.splice(edits);

  text::lines::ContentStreams streams;
  streams.reserve(content->size());
  for (const auto& [entry, data] : *content)
    streams.emplace_back(entry, quarn_cos::Buffer(data.begin(), data.end()));
  Object contents = text::lines::rewritten_contents(document, streams, spliced);

  std::vector<Object> list;
  // The rewritten contents may be an array or a single object. Both become a list, so that the
  // stream_index noted before the rewrite can be looked up the same way.
  if (const auto* array = contents.as_array()) {
    list.assign(array->begin(), array->end());
  } else {
    list.push_back(contents);
  }
  for (auto& [stream, dict] : parameters) {
    // The parameters live in the stream's own dictionary, which update_dict reaches by object
    // number, so an entry that is not a reference ends the move with an error.
    auto ref = stream < list.size() ? list[stream].as_ref() : std::nullopt;
    if (!ref) return std::unexpected(EditError("the added item stream is missing"));
    auto stored = document.update_dict(ref->num, ref->generation,
                                       [&](Dict& d) { d.set("TQAdded", Object(std::move(dict))); });
    if (!stored) return std::unexpected(EditError::cos(stored.error()));
  }
  auto stored = document.update_dict(found->id.num, found->id.generation,
                                     [&](Dict& d) { d.set("Contents", std::move(contents)); });
  if (!stored) return std::unexpected(EditError::cos(stored.error()));
  return {};
}

// Checks the whole selection against a fresh listing before anything is changed, then runs the
// three movers on a clone and swaps it in at the end. Any error on the way returns with the
// caller's document untouched.
std::expected<void, EditError> move_objects(quarn_cos::document::Document& document, std::size_t page,
                                            const std::vector<ObjectTarget>& targets,
                                            std::array<double, 2> offset) {
  if (targets.empty() || targets.size() > kMaxTargets)
    return std::unexpected(EditError("select between 1 and 1000 objects to move"));
  const auto [dx, dy] = offset;
  // NaN and infinity fail bounded, so they are refused along with offsets beyond the limit. A move
  // of (0, 0) is an error and not a silent success.
  if (!bounded(dx, kMaxOffset) || !bounded(dy, kMaxOffset) || (dx == 0 && dy == 0))
    return std::unexpected(EditError("the move must be finite and non-zero"));

  auto listed = editable_objects(document, page);
  if (!listed) return std::unexpected(listed.error());
  // The listing serves twice: a missing key shows that the target is gone, and the stored
  // rectangle lets the moved position be checked before any mover runs.
  std::map<ObjectTarget, Rect> rects;
  for (const auto& object : *listed) rects[ObjectTarget{object.kind, object.index}] = object.rect;

  std::set<ObjectTarget> seen;
  std::vector<std::size_t> paragraphs, images, added;
  for (const auto& target : targets) {
    if (!seen.insert(target).second)
      return std::unexpected(EditError("an object was selected more than once"));
    auto it = rects.find(target);
    if (it == rects.end())
      return std::unexpected(EditError("a selected object no longer exists; select the objects again"));
    const Rect& r = it->second;
    const Rect moved{r[0] + dx, r[1] + dy, r[2] + dx, r[3] + dy};
    // A flat paragraph (text without width) was listed flat; it only has
    // to stay in bounds.
    const bool flat = !(r[0] < r[2] && r[1] < r[3]);
    // A rectangle such as {10, 20, 10, 32} has no width and would fail sound wherever it went, so
    // its four moved values are only checked one by one against the limit.
    if (flat ? !std::all_of(moved.begin(), moved.end(), [](double v) { return bounded(v, kMaxRect); })
             : !sound(moved))
      return std::unexpected(EditError("the object move is too large"));
    const auto index = static_cast<std::size_t>(target.index);
    switch (target.kind) {
      case ObjectKind::Text:
        paragraphs.push_back(index);
        break;
      case ObjectKind::Image:
        images.push_back(index);
        break;
      case ObjectKind::Added:
        added.push_back(index);
        break;
    }
  }

  auto copy = document.clone();
  // Paragraphs first: their indices were listed from the page as it is, and
  // moving images may split or wrap the content streams the text is read in.
  if (auto moved = text::rewrite::translate_blocks(copy, page, paragraphs, dx, dy); !moved)
    return std::unexpected(moved.error());
  if (auto moved = images::translate_images(copy, page, images, dx, dy); !moved)
    return std::unexpected(moved.error());
  if (auto moved = translate_added(copy, page, added, dx, dy); !moved) return std::unexpected(moved.error());
  // The moved copy is listed once more before it is accepted: a result that can no longer be read
  // as objects is dropped instead of replacing the document.
  if (auto relisted = editable_objects(copy, page); !relisted) return std::unexpected(relisted.error());
  document = std::move(copy);
  return {};
}

}  // namespace quarn_edit::objects
