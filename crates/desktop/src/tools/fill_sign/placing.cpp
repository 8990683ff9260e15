// Turning a Fill & Sign click into an edit: marks, drawn strokes, a typed
// name set in the script face, and a picture.

#include <algorithm>
#include <cmath>

#include "quarn_desktop/tools/fill_sign/fill_sign.hpp"
#include "quarn_desktop/tools/comments/geometry.hpp"
#include "quarn_annot/create.hpp"
#include "quarn_engine/fill_sign.hpp"
#include "quarn_engine/signature_image.hpp"
#include "quarn_fonts/script.hpp"
#include "quarn_platform/white_space.hpp"

namespace quarn_desktop::tools::fill_sign {

namespace types = quarn_annot::types;
using quarn_geom::Point;
using quarn_geom::Rect;

namespace {

// Anything but an exact quarter turn counts as upright, so 45 and 360 both give 0 and the code
// below has only four cases to handle.
int turn_of(std::uint16_t rotation) { return rotation == 90 || rotation == 180 || rotation == 270 ? rotation : 0; }

// The add-annotation edit of a Fill & Sign mark: black, opaque, no fill.
Edit mark_edit(std::size_t page, types::Shape shape, std::string contents, std::string author) {
  types::NewAnnotation a;
  a.page = page;
  const bool typed = std::holds_alternative<types::Shape::TypedSignature>(shape.value);
  a.shape = std::move(shape);
  a.style.color = {0, 0, 0};
  a.style.opacity = 1.0;
  // A typed signature is the one shape given no line width; check marks, crosses, dots, lines and
  // drawn ink all get 1.5.
  a.style.width = typed ? 0.0 : 1.5;
  a.contents = std::move(contents);
  a.author = std::move(author);
  return Edit(quarn_engine::edit::AddComment{std::move(a)});
}

}  // namespace

// The mark's box is centred on the click: a check at (100, 200) fills the rectangle from (94, 194)
// to (106, 206). A tool that is not one of the four marks, or a click that is not finite, gives no
// edit.
std::optional<Edit> mark_at(FillTool tool, std::size_t page, double x, double y, std::uint16_t rotation,
                            std::string author) {
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  types::FillMark mark;
  double w = 12, h = 12;
  switch (tool) {
    case FillTool::Check: mark = types::FillMark::Check; break;
    case FillTool::Cross: mark = types::FillMark::Cross; break;
    case FillTool::Dot: mark = types::FillMark::Dot; break;
    case FillTool::Line:
      mark = types::FillMark::Line;
      w = 36, h = 4;
      // The line's box is longer than it is tall, so on a page turned by a quarter it becomes 4 by
      // 36 to look level to the reader. A half turn leaves the box as it is.
      if (turn_of(rotation) == 90 || turn_of(rotation) == 270) std::swap(w, h);
      break;
    default: return std::nullopt;
  }
  types::Shape::FillMark shape{mark, Rect(x - w / 2, y - h / 2, x + w / 2, y + h / 2)};
  return mark_edit(page, types::Shape{shape}, {}, std::move(author));
}

// Pad coordinates are scaled by kPadPoints and then turned with the page about the click. The
// pad's x of 0 lands on the click and the drawing is centred on it vertically, so the ink runs
// onward from the click rather than around it.
std::optional<Edit> signature_at(std::size_t page, double x, double y, const prefs::Strokes& strokes,
                                 std::uint16_t rotation, std::string author) {
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  double low = INFINITY, high = -INFINITY;
  for (const auto& stroke : strokes)
    for (const auto& p : stroke)
      if (!std::isnan(p[1])) low = std::min<double>(low, p[1]), high = std::max<double>(high, p[1]);
  // With no stroke points, or only NaN heights, low stays above high and there is nothing to
  // place.
  if (!(low <= high)) return std::nullopt;
  // A flat stroke has no height of its own, so 0.05 stands in. The height serves only to centre
  // the ink and never stretches it.
  const double height = std::max(high - low, 0.05) * kPadPoints;
  const int turn = turn_of(rotation);
  // The cosine and sine of the turn, written out as whole numbers so that no rounding creeps in.
  // At 90 an offset (e, f) becomes (-f, e), so a point 10 along the pad's baseline moves 10 up in
  // y.
  const double c = turn == 90 ? 0 : turn == 180 ? -1 : turn == 270 ? 0 : 1;
  const double s = turn == 90 ? 1 : turn == 270 ? -1 : 0;
  types::Shape::InkSignature ink;
  for (const auto& stroke : strokes) {
    if (stroke.empty()) continue;
    types::Stroke line;
    line.reserve(stroke.size());
    for (const auto& p : stroke) {
      const double e = double(p[0]) * kPadPoints;
      const double f = (double(p[1]) - low) * kPadPoints - height / 2;
      line.push_back(Point{x + e * c - f * s, y + e * s + f * c});
    }
    ink.strokes.push_back(std::move(line));
  }
  if (ink.strokes.empty()) return std::nullopt;
  return mark_edit(page, types::Shape{std::move(ink)}, {}, std::move(author));
}

// Each kind of saved signature has its own route to an edit, and each can end with none. The
// initials flag matters to typed names and pictures; a drawn mark keeps the size it had on the
// pad.
std::optional<Edit> place(std::size_t page, const quarn_render::inspect::model::PageInfo& info, double x, double y,
                          const SavedSig& sig, bool initials, std::string author) {
  if (const auto* drawn = std::get_if<SavedSig::Drawn>(&sig.value))
    return signature_at(page, x, y, drawn->strokes, info.rotation, std::move(author));
  if (const auto* typed = std::get_if<SavedSig::Typed>(&sig.value)) {
    const auto outline = quarn_fonts::script::script_outline(typed->text);
    if (outline.contours.empty()) return std::nullopt;
    const auto [left, bottom, right, top] = outline.bounds();
    // The lower limits keep the division below away from zero for an outline with hardly any width
    // or height.
    const double w = std::max(right - left, 0.01), hb = std::max(top - bottom, 0.1);
    // The height a name kPadPoints wide would have at its own proportions, capped so that short
    // names do not grow too tall. An outline 4 wide and 1 high asks for a quarter of kPadPoints,
    // if the cap allows it.
    const double height = std::min(kPadPoints * hb / w, initials ? kInitialsHeight : kSignatureHeight);
    auto shape = quarn_engine::fill_sign::typed_signature_shape(Point{x, y}, typed->text, height, info.rotation);
    if (!shape) return std::nullopt;
    return mark_edit(page, std::move(*shape), {}, std::move(author));
  }
  // Drawn and typed signatures have returned by now, so the value must be a picture; std::get
  // throws if another alternative is ever added without its own branch.
  const auto& image = std::get<SavedSig::Image>(sig.value);
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  auto picture = quarn_engine::signature_image::SignatureImage::from_bytes(image.bytes);
  if (!picture) return std::nullopt;
  return picture->edit(page, info, Point{x, y}, initials, author);
}

Edit typed_with(std::size_t page, double x, double y, std::string text, double size, std::uint16_t rotation,
                std::string author, const TextStyle& style) {
  // A width that is not finite, not positive or above 12 means no border at all, and the border's
  // colour and shape are then ignored too.
  const double border = std::isfinite(style.border_width) && style.border_width > 0 && style.border_width <= 12
                            ? style.border_width
                            : 0.0;
  const bool circle = style.border_shape == 2 && border > 0;
  Rect r = comments::geometry::sized_text_box_rect(Point{x, y}, text, size, turn_of(rotation), circle ? 0 : 40);
  // The border is added outside the measured text box, so a border of 2 makes the box 4 wider and
  // 4 taller and leaves the text its room.
  r = Rect{r.x0 - border, r.y0 - border, r.x1 + border, r.y1 + border};
  const auto& c = style.text_color;
  // One component out of range or not finite rejects the whole colour, and the text is set in
  // black.
  const bool usable = std::all_of(c.begin(), c.end(), [](double v) { return std::isfinite(v) && v >= 0 && v <= 1; });
  types::NewAnnotation a;
  a.page = page;
  a.shape = types::Shape{types::Shape::Typewriter{size, r}};
  a.style.color = usable ? c : std::array<double, 3>{0, 0, 0};
  a.style.opacity = 1.0;
  a.style.width = border;
  if (border > 0 && style.border_color) a.style.border_color = *style.border_color;
  a.border_shape = border > 0 && style.border_shape <= 2 ? static_cast<types::BorderShape>(style.border_shape)
                                                         : types::BorderShape::Rectangle;
  a.contents = std::move(text);
  a.author = std::move(author);
  return Edit(quarn_engine::edit::AddComment{std::move(a)});
}

std::optional<Edit> typed_box(const TypeBox& box, std::uint16_t rotation) {
  // Blanks only place nothing; any other text is placed as it was typed,
  // spaces and line breaks around it included.
  if (quarn_platform::utf8::trim_white_space(box.text).empty()) return std::nullopt;
  return typed_with(box.page, box.x, box.y, box.text, box.size, rotation, box.author, box.style);
}

// Moves the point by 0.6 of the text size towards the top of the page as the reader sees it, using
// the same turn as signature_at. At size 10 an upright page gives (x, y + 6) and a page turned by
// 90 gives (x - 6, y).
std::pair<double, double> text_anchor(double x, double y, double size, std::uint16_t rotation) {
  const double d = 0.6 * size;
  switch (turn_of(rotation)) {
    case 90: return {x - d, y};
    case 180: return {x, y - d};
    case 270: return {x + d, y};
    default: return {x, y + d};
  }
}

// The kinds are compared first, so the std::get calls on b cannot throw. Drawn points must match
// exactly, with no tolerance, in the same order and the same split into strokes; a drawing holding
// a NaN does not even equal itself.
bool same(const SavedSig& a, const SavedSig& b) {
  if (a.value.index() != b.value.index()) return false;
  if (const auto* d = std::get_if<SavedSig::Drawn>(&a.value)) {
    const auto& e = std::get<SavedSig::Drawn>(b.value);
    if (d->strokes.size() != e.strokes.size()) return false;
    for (std::size_t i = 0; i < d->strokes.size(); ++i) {
      if (d->strokes[i].size() != e.strokes[i].size()) return false;
      for (std::size_t j = 0; j < d->strokes[i].size(); ++j)
        if (!(d->strokes[i][j][0] == e.strokes[i][j][0] && d->strokes[i][j][1] == e.strokes[i][j][1])) return false;
    }
    return true;
  }
  if (const auto* t = std::get_if<SavedSig::Typed>(&a.value)) return t->text == std::get<SavedSig::Typed>(b.value).text;
  return std::get<SavedSig::Image>(a.value).bytes == std::get<SavedSig::Image>(b.value).bytes;
}

}  // namespace quarn_desktop::tools::fill_sign
