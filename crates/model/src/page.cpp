/*
 * Works out a page's geometry from its dictionary and estimates how much data an object holds. The
 * box, rotation and unit readers replace missing or unusable entries with defaults, and
 * `display_size` and `view_matrix` combine their results, so the two agree on the crop box,
 * rotation and unit.
 */
#include "quarn_model/page.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace quarn_model {
namespace {

constexpr std::size_t kNodeWeight = 56;
constexpr std::size_t kMaxWeightDepth = 256;
constexpr double kMaxUserUnit = 75000;

// Sticks at the largest value instead of wrapping, so a huge object can't appear light.
std::size_t sat_add(std::size_t a, std::size_t b) {
  std::size_t r;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::size_t>::max() : r;
}

std::optional<double> number(const Object& o) {
  if (const auto* i = std::get_if<std::int64_t>(&o.value())) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&o.value())) return *d;
  return std::nullopt;
}

std::size_t dict_weight(const Dict& dict, std::size_t depth) {
  std::size_t w = kNodeWeight;
  // Keys count by length: a dictionary with the key A and an integer value weighs 56 + 1 + 56 =
  // 113.
  for (const auto& [key, value] : dict) w = sat_add(w, sat_add(key.size(), weight(value, depth + 1)));
  return w;
}

}  // namespace

std::optional<Rect> rect(const Document& document, const Object* object) {
  if (object == nullptr) return std::nullopt;
  ObjectPtr resolved = document.resolve(*object);
  const auto* array = resolved->as_array();
  if (array == nullptr) return std::nullopt;
  std::vector<double> numbers;
  for (const Object& element : *array) {
    ObjectPtr e = document.resolve(element);
    if (auto n = number(*e)) {
      numbers.push_back(*n);
      // Elements that aren't numbers are skipped, but a fifth number rejects the array at once.
      if (numbers.size() > 4) return std::nullopt;
    }
  }
  if (numbers.size() != 4) return std::nullopt;
  if (!std::all_of(numbers.begin(), numbers.end(), [](double v) { return std::isfinite(v); })) {
    return std::nullopt;
  }
  double p = numbers[0], q = numbers[1], r = numbers[2], s = numbers[3];
  // Any two opposite corners will do: [10 20 0 5] becomes x 0 to 10 and y 5 to 20.
  return Rect{std::min(p, r), std::min(q, s), std::max(p, r), std::max(q, s)};
}

std::size_t weight(const Object& object, std::size_t depth) {
  // Nesting past the limit yields the maximum, which the saturating sums carry up to the outermost
  // object.
  if (depth > kMaxWeightDepth) return std::numeric_limits<std::size_t>::max();
  switch (object.kind()) {
    case Object::Kind::String:
      return sat_add(kNodeWeight, object.as_string()->bytes.size());
    case Object::Kind::Name:
      return sat_add(kNodeWeight, std::get<quarn_cos::object::Name>(object.value()).bytes.size());
    case Object::Kind::Array: {
      std::size_t w = kNodeWeight;
      for (const Object& element : *object.as_array()) w = sat_add(w, weight(element, depth + 1));
      return w;
    }
    case Object::Kind::Dictionary:
      return dict_weight(*object.as_dict(), depth);
    case Object::Kind::Stream:
      // Only the stream's dictionary is weighed, not its data.
      return dict_weight(object.as_stream()->dict, depth);
    default:
      return kNodeWeight;
  }
}

Rect Page::crop(const Document& document) const {
  Rect media = rect(document, dict.get("MediaBox")).value_or(kDefaultPageBox);
  if (auto c = rect(document, dict.get("CropBox"))) {
    Rect cut{std::max(media.x0, c->x0), std::max(media.y0, c->y0), std::min(media.x1, c->x1),
             std::min(media.y1, c->y1)};
    // A crop box that doesn't overlap the media box in a real area is ignored.
    if (cut.x1 > cut.x0 && cut.y1 > cut.y0) return cut;
  }
  return media;
}

int Page::rotation(const Document& document) const {
  const Object* entry = dict.get("Rotate");
  if (entry == nullptr) return 0;
  ObjectPtr value = document.resolve(*entry);
  std::int64_t degrees = 0;
  if (const auto* i = std::get_if<std::int64_t>(&value->value())) {
    degrees = *i;
  } else if (const auto* d = std::get_if<double>(&value->value())) {
    // Whole reals are accepted, so 90.0 works and 90.5 gives 0.
    if (!std::isfinite(*d) || std::trunc(*d) != *d) return 0;
    // Converting a double outside the integer range is undefined in C++, so it is clamped first.
    // Neither limit is a multiple of 90, so both end as 0.
    if (*d >= 9.2233720368547758e18) {
      degrees = std::numeric_limits<std::int64_t>::max();
    } else if (*d <= -9.2233720368547758e18) {
      degrees = std::numeric_limits<std::int64_t>::min();
    } else {
      degrees = static_cast<std::int64_t>(*d);
    }
  } else {
    return 0;
  }
  std::int64_t r = degrees % 360;
  // The remainder keeps the sign of the dividend: -90 becomes 270, and 450 is already 90.
  if (r < 0) r += 360;
  return r % 90 == 0 ? static_cast<int>(r) : 0;
}

double Page::user_unit(const Document& document) const {
  const Object* entry = dict.get("UserUnit");
  if (entry == nullptr) return 1;
  auto v = number(*document.resolve(*entry));
  if (!v) return 1;
  if (*v > kMaxUserUnit) return kMaxUserUnit;
  // The result lies between 1 and 75000; NaN fails both comparisons and reaches the default.
  if (*v >= 1) return *v;
  return 1;  // below 1, or NaN
}

std::pair<double, double> Page::display_size(const Document& document) const {
  Rect box = crop(document);
  double u = user_unit(document);
  double w = (box.x1 - box.x0) * u, h = (box.y1 - box.y0) * u;
  int r = rotation(document);
  // A quarter turn swaps the sides: a 612 by 792 box with unit 2 and rotation 90 gives 1584 by
  // 1224.
  if (r == 90 || r == 270) return {h, w};
  return {w, h};
}

Matrix Page::view_matrix(const Document& document) const {
  Rect box = crop(document);
  Matrix m;
  switch (rotation(document)) {
    case 90:
      // The matrix leads from the displayed page back to page space: here the display origin lands
      // on the box corner (x1, y0), and moving right on display raises y.
      m = {0, 1, -1, 0, box.x1, box.y0};
      break;
    case 180:
      m = {-1, 0, 0, -1, box.x1, box.y1};
      break;
    case 270:
      m = {0, -1, 1, 0, box.x0, box.y1};
      break;
    default:
      m = {1, 0, 0, 1, box.x0, box.y0};
      break;
  }
  double u = user_unit(document);
  // Display lengths were multiplied by the unit, so the way back divides. The offsets are already
  // in page units and stay as they are.
  if (u != 1) m.a /= u, m.b /= u, m.c /= u, m.d /= u;
  return m;
}

}  // namespace quarn_model
