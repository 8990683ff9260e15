/*
 * Turns one page of a source document into a form object in the target that can be drawn like an
 * image. page_as_form takes the box and rotation from the page's inherited values, decodes the
 * content, copies the resources and stores everything as one stream, whose matrix brings the
 * turned page to the origin. Layers are registered after the resources are copied, because the
 * copier collects them while it copies. The size returned is that of the turned page, so a caller
 * need not look at the rotation.
 */
#include <array>
#include <cmath>
#include <limits>

#include "quarn_organize/import.hpp"
#include "quarn_organize/prune.hpp"

namespace quarn_organize::import {

using quarn_cos::object::Array;
using quarn_cos::object::ObjectPtr;

namespace {

// Corners are kept in order, x0 <= x1 and y0 <= y1, which keeps the width and height in
// page_as_form from going negative.
struct Box {
  double x0, y0, x1, y1;
};

// A box is exactly four finite numbers after skipping elements that are not
// numbers. A non-finite number, or a size beyond the range of a double,
// makes no box: it would reach the written form, or the caller's drawing
// size, as nan or inf.
std::optional<Box> read_box(const Document& document, const Object* value) {
  if (!value) return std::nullopt;
  ObjectPtr resolved = document.resolve(*value);
  const Array* array = resolved->as_array();
  if (!array) return std::nullopt;
  std::array<double, 4> numbers{};
  std::size_t count = 0;
  for (const Object& element : *array) {
    ObjectPtr e = document.resolve(element);
    double n = 0;
    if (auto i = e->value(); std::holds_alternative<std::int64_t>(i))
      n = static_cast<double>(std::get<std::int64_t>(i));
    else if (std::holds_alternative<double>(i))
      n = std::get<double>(i);
    else
      continue;
    // A fifth number rejects the whole array, while an element of another type is passed over: [0
    // 0 null 200 100] is a box, [0 0 200 100 5] is not.
    if (count == 4) return std::nullopt;
    if (!std::isfinite(n)) return std::nullopt;
    numbers[count++] = n;
  }
  if (count != 4) return std::nullopt;
  // Finite corners far apart could still give an infinite width or height.
  if (!std::isfinite(numbers[2] - numbers[0]) || !std::isfinite(numbers[3] - numbers[1])) return std::nullopt;
  // Opposite corners may come in either order: [110 220 10 20] gives 10, 20, 110, 220.
  return Box{std::min(numbers[0], numbers[2]), std::min(numbers[1], numbers[3]),
             std::max(numbers[0], numbers[2]), std::max(numbers[1], numbers[3])};
}

// 0, 90, 180 or 270; any other value draws the page unturned.
int read_rotation(const Document& document, const Object* value) {
  if (!value) return 0;
  ObjectPtr resolved = document.resolve(*value);
  std::int64_t degrees = 0;
  const auto& v = resolved->value();
  if (std::holds_alternative<std::int64_t>(v)) {
    degrees = std::get<std::int64_t>(v);
  } else if (std::holds_alternative<double>(v)) {
    double d = std::get<double>(v);
    // A real counts only when it is whole: 90.0 turns the page, 90.5 does not.
    if (!std::isfinite(d) || d != std::trunc(d)) return 0;
    // Casting a double outside the integer's range is undefined, so such values are clamped first.
    // The clamped ends leave 7 and 352 below, so the page stays unturned.
    if (d >= 9223372036854775807.0)
      degrees = std::numeric_limits<std::int64_t>::max();
    else if (d <= -9223372036854775808.0)
      degrees = std::numeric_limits<std::int64_t>::min();
    else
      degrees = static_cast<std::int64_t>(d);
  }
  std::int64_t r = degrees % 360;
  // The remainder keeps the sign of the dividend: -90 stays -90 and becomes 270 here, while 450 is
  // already 90.
  if (r < 0) r += 360;
  return (r == 90 || r == 180 || r == 270) ? static_cast<int>(r) : 0;
}

Object reals(std::initializer_list<double> values) {
  Array out;
  // A negated zero origin would be written as -0.
  for (double v : values) out.push_back(Object::real(v == 0 ? 0.0 : v));
  return Object(std::move(out));
}

}  // namespace

std::expected<std::pair<ObjRef, std::pair<double, double>>, OrganizeError> page_as_form(
    Document& target, const Document& source, std::size_t page_index) {
  auto pages = walk(source);
  if (!pages) return std::unexpected(pages.error());
  if (page_index >= pages->size()) return std::unexpected(OrganizeError::no_such_page(page_index));
  const auto& [page_ref, inherited] = (*pages)[page_index];
  ObjectPtr page = source.get(page_ref);
  const Dict* own = page->dict_or_stream_dict();

  // The crop box wins. One that read_box rejects counts as absent, so the media box and then a
  // fixed size take its place.
  auto box = read_box(source, inherited.get("CropBox"));
  if (!box) box = read_box(source, inherited.get("MediaBox"));
  if (!box) box = Box{0, 0, 612, 792};
  const auto [x0, y0, x1, y1] = *box;
  const int rotation = read_rotation(source, inherited.get("Rotate"));

  quarn_cos::Buffer content;
  if (const Object* contents = own ? own->get("Contents") : nullptr) {
    auto decoded = prune::content_bytes(source, *contents);
    if (!decoded) {
      std::uint64_t shown = page_index;
      return std::unexpected(
          OrganizeError(fmt::format("page {} content: {}", shown + 1, decoded.error().message())));
    }
    content = std::move(*decoded);
  }

  copy::Copier copier(source);
  Object resources = Object(Dict());
  if (const Object* value = inherited.get("Resources")) {
    auto copied = copier.copy_value(target, *value, std::nullopt);
    if (!copied) return std::unexpected(copied.error());
    resources = std::move(*copied);
  }
  if (auto registered = register_layers(target, source, copier.layers); !registered)
    return std::unexpected(registered.error());

  // Each matrix turns the page clockwise and shifts its box to start at 0, 0. With the box 10, 20,
  // 110, 220 and rotation 90, the corner (10, 20) goes to (0, 100) and (110, 220) to (200, 0),
  // which matches the swapped size of 200 by 100 returned below.
  Object matrix;
  switch (rotation) {
    case 90:
      matrix = reals({0, -1, 1, 0, -y0, x1});
      break;
    case 180:
      matrix = reals({-1, 0, 0, -1, x1, y1});
      break;
    case 270:
      matrix = reals({0, 1, -1, 0, y1, -x0});
      break;
    default:
      matrix = reals({1, 0, 0, 1, -x0, -y0});
      break;
  }
  Dict form;
  form.set("Type", Object::name("XObject"));
  form.set("Subtype", Object::name("Form"));
  form.set("BBox", reals({x0, y0, x1, y1}));
  form.set("Matrix", std::move(matrix));
  form.set("Resources", std::move(resources));
  ObjRef ref = target.add(Object(quarn_cos::object::Stream::flate(std::move(form), content)));

  double width = x1 - x0;
  double height = y1 - y0;
  if (rotation == 90 || rotation == 270) std::swap(width, height);
  return std::make_pair(ref, std::make_pair(width, height));
}

}  // namespace quarn_organize::import
