// Restyling a comment without moving it: colour, opacity, line width and
// endings, fill, the opacities of fill and text, and the lock.

#include <algorithm>
#include <cmath>
#include <string>

#include "common.hpp"
#include "quarn_annot/appearance.hpp"
#include "quarn_annot/create.hpp"
#include "quarn_annot/info.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_annot/rect.hpp"
#include "quarn_cos/private_keys.hpp"

namespace quarn_annot::modify {

using namespace detail;
using quarn_cos::object::PdfString;

namespace {

// NaN passes through std::clamp unchanged, so callers test std::isfinite before they come here.
double unit(double v) {
  return std::clamp(v, 0.0, 1.0);
}

// Lines and polylines take exactly two endings and a callout, meaning a /FreeText with /CL, takes
// exactly one. Other kinds are refused whatever the count.
bool ending_change_allowed(const Dict& d, std::size_t count) {
  if (has_subtype(d, "Line") || has_subtype(d, "PolyLine")) return count == 2;
  if (has_subtype(d, "FreeText") && d.contains("CL")) return count == 1;
  return false;
}

// The text box after a width change of an outlined or typewriter text box:
// it moves outward by the change so the text keeps its room inside the
// thicker border.
std::optional<std::pair<Rect, double>> grown_text_box(const Dict& d, double width) {
  // With neither /BS nor /Border the old width counts as 0, so the first width given to such a box
  // grows it by the full amount.
  double b0 = (d.contains("BS") || d.contains("Border")) ? appearance::border_width(d) : 0;
  double w = std::max(width, 0.0);
  // Negative when the border gets thinner, and then the box moves inward. Going from 1 to 3 gives
  // 2, so sides at 100 and 200 move to 98 and 202.
  double delta = w - b0;
  if (delta == 0) return std::nullopt;
  auto box = text_box_of(d);
  if (!box) return std::nullopt;
  Rect g{box->x0 - delta, box->y0 - delta, box->x1 + delta, box->y1 + delta};
  // A box pushed past the coordinate bound is no box to keep: no growth.
  if (!in_range(g) || !(g.x1 - g.x0 >= 1) || !(g.y1 - g.y0 >= 1)) {
    // The side tests are written as negations so that a NaN side fails them too. The caller then
    // leaves the geometry alone but still sets the width.
    return std::nullopt;
  }
  // The clamped width goes back with the box, because the outline has to be built for the new
  // border and not for the one still stored.
  return std::pair{g, w};
}

// An /InkList of direct arrays of numbers only.
std::optional<std::vector<types::Stroke>> plain_strokes(const Dict& d) {
  const Object* list = d.get("InkList");
  const Array* array = list ? list->as_array() : nullptr;
  if (!array) return std::nullopt;
  std::vector<types::Stroke> strokes;
  for (const auto& stroke : *array) {
    const Array* numbers = stroke.as_array();
    if (!numbers) return std::nullopt;
    types::Stroke points;
    // Walks x, y pairs. The bound i + 1 < size leaves an odd last element out of the points.
    for (std::size_t i = 0; i + 1 < numbers->size(); i += 2) {
      auto x = number((*numbers)[i]), y = number((*numbers)[i + 1]);
      if (!x || !y) return std::nullopt;
      points.push_back({*x, *y});
    }
    // A leftover coordinate makes no point, but it must still be a number or the whole list is
    // turned down.
    if (numbers->size() % 2 != 0 && !number(numbers->back())) return std::nullopt;
    strokes.push_back(std::move(points));
  }
  return strokes;
}

// The first four elements of a direct /Rect array, when they are numbers.
std::optional<Rect> leading_rect(const Dict& d) {
  // The corners come back in stored order, so callers normalise them before comparing sides.
  // Elements after the fourth are ignored.
  const Object* value = d.get("Rect");
  const Array* array = value ? value->as_array() : nullptr;
  if (!array || array->size() < 4) return std::nullopt;
  double v[4];
  for (std::size_t i = 0; i < 4; ++i) {
    auto x = number((*array)[i]);
    if (!x) return std::nullopt;
    v[i] = *x;
  }
  return Rect{v[0], v[1], v[2], v[3]};
}

// Needs the old width as an argument because /BS is overwritten here, after which it can no longer
// be read from the dictionary. For ink the bounds are then worked out again from the strokes.
void set_width(const Document& document, Dict& d, double w, double old_width) {
  // The border style keeps its other entries, wherever it was stored: a
  // direct dictionary, an indirect one or a stream's dictionary.
  Dict bs;
  // The entries are copied into a new direct dictionary, so a border style stored as an object of
  // its own is not itself changed. A value that is no dictionary leaves the copy empty.
  if (const Object* current = d.get("BS")) {
    auto resolved = document.resolve(*current);
    if (const Dict* existing = resolved ? resolved->dict_or_stream_dict() : nullptr) bs = *existing;
  }
  bs.set("W", Object::real(w));
  d.set("BS", Object(std::move(bs)));
  // /Border can hold a width as well, and leaving it would keep the old value beside the new /BS.
  d.remove("Border");
  // Only ink gets its /Rect recomputed here. Text boxes have been reshaped by the caller before
  // this point, and lines get their room in make_room_for_endings.
  if (!has_subtype(d, "Ink")) return;
  auto strokes = plain_strokes(d);
  auto bounds = strokes ? create::ink_bounds(*strokes) : std::nullopt;
  if (!bounds) return;
  Rect r;
  if (auto old = leading_rect(d)) {
    Rect o = normalised(*old);
    // The margin beyond the strokes stays; only the line's own half width
    // changes.
    auto margin = [&](double gap) { return std::max(gap - old_width / 2, 1.0) + w / 2; };
    // Each side is handled by itself, so an uneven margin stays uneven. With a gap of 4, an old
    // width of 2 and a new one of 6, the margin is max(4 - 1, 1) + 3 = 6. The floor of 1 keeps
    // some space where the old /Rect was tight or cut into the strokes.
    r = {bounds->x0 - margin(bounds->x0 - o.x0), bounds->y0 - margin(bounds->y0 - o.y0),
         bounds->x1 + margin(o.x1 - bounds->x1), bounds->y1 + margin(o.y1 - bounds->y1)};
  } else {
    // Without a readable old /Rect there is no margin to keep, so every side gets half the line
    // width plus 1.
    double grow = w / 2 + 1;
    r = {bounds->x0 - grow, bounds->y0 - grow, bounds->x1 + grow, bounds->y1 + grow};
  }
  d.set("Rect", rect_object(r));
}

// Endings other than None reach past the points: /Rect grows to hold them.
void make_room_for_endings(Dict& d) {
  // Runs on each restyle, even one that changes only the colour, and reads the width and endings
  // from the edited dictionary.
  bool line = has_subtype(d, "Line");
  if (!line && !has_subtype(d, "PolyLine")) return;
  auto endings = info::line_endings_of(d);
  if (!endings || std::all_of(endings->begin(), endings->end(),
                              [](types::LineEnding e) { return e == types::LineEnding::None; })) {
    return;
  }
  auto points = pair_points(d, line ? "L" : "Vertices");
  auto old = leading_rect(d);
  if (!points || !old) return;
  double b = appearance::border_width(d);
  // The reach grows with the line: a width of 2 gives 6 + 6 + 1 + 1 = 14. apply_text_box uses the
  // same formula for callouts, so the two should change together.
  double q = std::max(b, 0.0) * 3 + 6 + b / 2 + 1;
  Rect o = normalised(*old);
  // Starting from the old rectangle means it can only grow. Going back to thinner lines or smaller
  // endings does not shrink it.
  Rect r = o;
  for (const auto& p : *points) {
    r = {std::min(r.x0, p.x - q), std::min(r.y0, p.y - q), std::max(r.x1, p.x + q), std::max(r.y1, p.y + q)};
  }
  // An unchanged rectangle is not written, which leaves the stored array as it was, including its
  // corner order.
  if (r.x0 != o.x0 || r.y0 != o.y0 || r.x1 != o.x1 || r.y1 != o.y1) d.set("Rect", rect_object(r));
}

// Both set_fill and set_part_opacity ask this, so a subtype added here gains a fill colour and a
// fill opacity together.
bool fillable(const Dict& d) {
  for (const char* subtype : {"FreeText", "Polygon", "Square", "Circle"}) {
    if (has_subtype(d, subtype)) return true;
  }
  return false;
}

}  // namespace

// All checks come first and the edits go to a copy, so a refused call leaves the document as it
// was. An argument without a value leaves that part of the style alone.
std::expected<void, AnnotError> set_style(Document& document, std::size_t page, std::size_t annotation,
                                          std::optional<Colour> colour, std::optional<double> opacity,
                                          std::optional<double> width,
                                          std::optional<std::vector<types::LineEnding>> endings,
                                          const types::Meta& meta) {
  auto target = find_unlocked(document, page, annotation);
  if (!target) return std::unexpected(target.error());
  const Dict& before = target->before;
  if (auto ok = restylable(before); !ok) return ok;
  if ((colour && !in_range(*colour)) || (opacity && !std::isfinite(*opacity)) ||
      (width && !std::isfinite(*width))) {
    return std::unexpected(AnnotError("invalid style"));
  }
  // An empty list changes nothing, so it needs no endings to change.
  if (endings && !endings->empty() && !ending_change_allowed(before, endings->size())) {
    return std::unexpected(AnnotError("this comment has no line endings to change"));
  }
  if (auto refused = refuse_foreign_text(document, before); !refused) return refused;

  bool free_text = has_subtype(before, "FreeText");
  std::optional<std::pair<Rect, double>> growth;
  // Only oval and circular boxes and typewriter text change their geometry with the width. A plain
  // rectangular box keeps its /Rect, and a callout is left out because its /Rect also spans the
  // line.
  if (free_text && !before.contains("CL") && width &&
      (types::border_shape_of(before) != types::BorderShape::Rectangle ||
       before.name("IT") == std::optional<std::string_view>("FreeTextTypeWriter"))) {
    growth = grown_text_box(before, *width);
  }

  Dict d = before;
  // The growth was measured on the untouched dictionary, since set_width below replaces the old
  // width it depends on.
  if (growth) shape_text_box(d, growth->first, types::border_shape_of(before), growth->second);
  if (colour) {
    // For text boxes this colour is the text's and lives in /DA, because /C is their fill (see
    // set_fill). The string is rebuilt whole, so border colour and font size are read back and
    // passed through.
    if (free_text) {
      auto da = appearance::parse_da(before);
      d.set("DA", Object(PdfString::text(free_text_da(*colour, appearance::da_border(before), da.size))));
      rich_text(d);
    } else {
      d.set("C", create::rgb(*colour));
    }
  }
  if (opacity) {
    double v = unit(*opacity);
    // One opacity stands for all three parts, in the order stroke, fill, text. It replaces any
    // separate values left by set_part_opacity.
    set_part_keys(d, v, v, v);
  }
  if (width) set_width(document, d, std::max(*width, 0.0), appearance::border_width(before));
  if (endings && endings->size() == 1) {
    d.set("LE", Object::name(types::name((*endings)[0])));
  } else if (endings && endings->size() >= 2) {
    d.set("LE", create::ending_pair((*endings)[0], (*endings)[1]));
  }
  // Has to come after the width and the endings are set, because the room needed is computed from
  // both.
  make_room_for_endings(d);
  return commit(document, target->ref, std::move(d), meta, before);
}

// Passing no colour removes the key, which takes the fill away instead of leaving it as it is.
std::expected<void, AnnotError> set_fill(Document& document, std::size_t page, std::size_t annotation,
                                         std::optional<Colour> colour, const types::Meta& meta) {
  auto target = find_unlocked(document, page, annotation);
  if (!target) return std::unexpected(target.error());
  const Dict& before = target->before;
  if (!fillable(before))
    return std::unexpected(AnnotError("only rectangles, ovals, polygons and text boxes can be filled"));
  if (auto ok = restylable(before); !ok) return ok;
  if (colour && !in_range(*colour)) return std::unexpected(AnnotError("invalid fill colour"));
  if (auto refused = refuse_foreign_text(document, before); !refused) return refused;
  // Text boxes keep their fill in /C and the closed shapes in /IC, where /C is the colour that
  // set_style writes.
  const char* key = has_subtype(before, "FreeText") ? "C" : "IC";
  Dict d = before;
  if (colour) {
    d.set(key, create::rgb(*colour));
  } else {
    d.remove(key);
  }
  return commit(document, target->ref, std::move(d), meta, before);
}

std::expected<void, AnnotError> set_part_opacity(Document& document, std::size_t page, std::size_t annotation,
                                                 std::optional<double> fill, std::optional<double> text,
                                                 const types::Meta& meta) {
  auto target = find_unlocked(document, page, annotation);
  if (!target) return std::unexpected(target.error());
  const Dict& before = target->before;
  if (fill && !fillable(before)) {
    return std::unexpected(
        AnnotError("only rectangles, ovals, polygons and text boxes have a fill of their own"));
  }
  if (text && !has_subtype(before, "FreeText")) {
    return std::unexpected(
        AnnotError("only text boxes, typewriter text and callouts have text of their own"));
  }
  if ((fill && !std::isfinite(*fill)) || (text && !std::isfinite(*text))) {
    return std::unexpected(AnnotError("invalid opacity"));
  }
  if (auto ok = restylable(before); !ok) return ok;
  if (auto refused = refuse_foreign_text(document, before); !refused) return refused;
  // set_part_keys writes the three values together, so the current ones are read first and only
  // the given parts replaced. The stroke value passes through as it was.
  auto parts = appearance::part_opacity(before);
  if (fill) parts.fill = unit(*fill);
  if (text) parts.text = unit(*text);
  Dict d = before;
  set_part_keys(d, parts.stroke, parts.fill, parts.text);
  return commit(document, target->ref, std::move(d), meta, before);
}

std::expected<void, AnnotError> set_locked(Document& document, std::size_t page, std::size_t annotation,
                                           bool locked) {
  // Uses find and not find_unlocked as the other edits in this file do, so that a locked comment
  // can be reached to unlock it.
  auto target = find(document, page, annotation);
  if (!target) return std::unexpected(target.error());
  std::int64_t f = flags_of(document, target->before);
  // Only the lock bit changes and the other flags keep their state. Setting it twice has the same
  // result as setting it once.
  f = locked ? (f | kLocked) : (f & ~kLocked);
  Dict d = target->before;
  d.set("F", Object(f));
  return write_back(document, target->ref, std::move(d));
}

}  // namespace quarn_annot::modify
