/*
 * Holds the shared steps of the comment edits: finding the annotation, reading its geometry and
 * flags, writing a changed dictionary back and redrawing it. An edit usually calls find_unlocked,
 * copies the returned dictionary, changes the copy and passes it to commit, which stamps the date,
 * stores it and regenerates the appearance. The dictionary as first read travels along as the
 * state to restore if redrawing fails. Edits that need no redraw or handle it themselves call
 * touch and write_back directly.
 */
#include "quarn_annot/modify.hpp"

#include "quarn_platform/numbers.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "modify/common.hpp"
#include "quarn_annot/appearance.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_fonts/undrawn.hpp"
#include "quarn_fonts/win_ansi.hpp"

namespace quarn_annot::modify {

std::string n(double value) { return quarn_platform::numbers::content_number(value); }

namespace detail {

namespace private_keys = quarn_cos::private_keys;
using quarn_cos::object::PdfString;

std::optional<double> number(const Object& value) {
  // The kind is checked as well as as_int, so a value counts as an integer only when it is stored
  // as one; reals take the next branch with their fraction intact.
  if (auto i = value.as_int(); i && value.kind() == Object::Kind::Integer) return static_cast<double>(*i);
  if (value.kind() == Object::Kind::Real) return value.as_f64();
  return std::nullopt;
}

// Whole reals are accepted as flags: 128.0 reads as 128, while 2.5, NaN and infinities read as 0.
// The finite check and the range checks must precede the cast, since converting an out-of-range
// double to an integer is undefined.
std::int64_t flags_of(const Document& document, const Dict& annotation) {
  const Object* f = annotation.get("F");
  if (!f) return 0;
  auto value = document.resolve(*f);
  if (value->kind() == Object::Kind::Integer) return *value->as_int();
  if (value->kind() != Object::Kind::Real) return 0;
  double real = *value->as_f64();
  if (!std::isfinite(real) || real != std::trunc(real)) return 0;
  // 2^63 itself is past the range; its double is exact.
  if (real >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  // Strictly less, because -2^63 itself fits the type and can be cast.
  if (real < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(real);
}

AnnotError locked_error() {
  return AnnotError("the comment is locked");
}

std::string subtype_of(const Dict& annotation) {
  auto subtype = annotation.name("Subtype");
  return subtype ? std::string(*subtype) : std::string();
}

bool has_subtype(const Dict& annotation, std::string_view subtype) {
  // A missing /Subtype matches nothing here, whereas subtype_of turns it into an empty string.
  return annotation.name("Subtype") == std::optional<std::string_view>(subtype);
}

std::expected<Target, AnnotError> find(Document& document, std::size_t page, std::size_t annotation) {
  // annot_ref may store a direct annotation as an object of its own, which is why even a lookup
  // takes a mutable document.
  auto place = lookup::annot_ref(document, page, annotation);
  if (!place) return std::unexpected(place.error());
  return Target{place->first, place->second, lookup::annot_dict(document, place->second)};
}

std::expected<Target, AnnotError> find_unlocked(Document& document, std::size_t page,
                                                std::size_t annotation) {
  auto target = find(document, page, annotation);
  // The lock is tested on the dictionary just read; a failed lookup skips the test and passes its
  // own error on.
  if (target && is_locked(document, target->before)) return std::unexpected(locked_error());
  return target;
}

std::expected<void, AnnotError> write_back(Document& document, ObjRef ref, Dict changed) {
  // Works on a copy of the whole object, so a stream keeps its data while its dictionary is
  // swapped. The new dictionary replaces the old one entirely, so it must carry over the keys that
  // should survive.
  Object copy = *document.get(ref);
  Dict* d = copy.dict_or_stream_dict_mut();
  if (!d) return std::unexpected(AnnotError::cos(quarn_cos::CosError::not_dictionary(ref)));
  *d = std::move(changed);
  auto written = document.set_existing(ref.num, ref.generation, std::move(copy));
  if (!written) return std::unexpected(AnnotError::cos(written.error()));
  return {};
}

std::expected<void, AnnotError> commit(Document& document, ObjRef ref, Dict changed, const types::Meta& meta,
                                       const Dict& before) {
  touch(changed, meta);
  // The appearance is built from the stored object, so the write has to come first. If it fails,
  // nothing has been redrawn and the error goes straight back.
  if (auto written = write_back(document, ref, std::move(changed)); !written) return written;
  return draw::redraw_or_restore(document, ref.num, ref.generation, before);
}

std::expected<void, AnnotError> restylable(const Dict& annotation) {
  // The generator itself is the test: the built appearance is thrown away and only its success
  // counts.
  if (appearance::build(annotation)) return {};
  return std::unexpected(AnnotError::cannot_restyle(subtype_of(annotation)));
}

// One element that isn't a number rejects the whole list, unlike pair_points, which skips such
// elements.
std::optional<std::vector<double>> number_list(const Dict& dict, std::string_view key) {
  const Object* value = dict.get(key);
  const Array* array = value ? value->as_array() : nullptr;
  if (!array) return std::nullopt;
  std::vector<double> out;
  out.reserve(array->size());
  for (const auto& element : *array) {
    auto v = number(element);
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

Object reals(const std::vector<double>& numbers) {
  Array out;
  out.reserve(numbers.size());
  for (double v : numbers) out.push_back(Object::real(v));
  return Object(std::move(out));
}

Object rect_object(const Rect& r) {
  return reals({r.x0, r.y0, r.x1, r.y1});
}

std::vector<types::Stroke> read_strokes(const Document& document, const Dict& annotation) {
  std::vector<types::Stroke> strokes;
  const Object* list_entry = annotation.get("InkList");
  if (!list_entry) return strokes;
  auto list = document.resolve(*list_entry);
  const Array* array = list->as_array();
  if (!array) return strokes;
  for (const auto& element : *array) {
    auto stroke = document.resolve(element);
    types::Stroke points;
    if (const Array* numbers = stroke->as_array()) {
      std::vector<double> values;
      for (const auto& item : *numbers) {
        if (auto v = number(*document.resolve(item))) values.push_back(*v);
      }
      for (std::size_t i = 0; i + 1 < values.size(); i += 2) points.push_back({values[i], values[i + 1]});
    }
    // An unreadable element still adds an empty stroke, so strokes keep the positions they have in
    // /InkList.
    strokes.push_back(std::move(points));
  }
  return strokes;
}

// The reverse of read_strokes: points (1, 2) and (3, 4) become [1 2 3 4], and an empty stroke
// becomes an empty array.
Object strokes_object(const std::vector<types::Stroke>& strokes) {
  Array out;
  out.reserve(strokes.size());
  for (const auto& stroke : strokes) {
    std::vector<double> numbers;
    numbers.reserve(stroke.size() * 2);
    for (const auto& p : stroke) {
      numbers.push_back(p.x);
      numbers.push_back(p.y);
    }
    out.push_back(reals(numbers));
  }
  return Object(std::move(out));
}

}  // namespace detail

using namespace detail;

std::int64_t flags(const Document& document, ObjRef annotation) {
  return flags_of(document, lookup::annot_dict(document, annotation));
}

void touch(Dict& annotation, std::optional<std::string_view> date) {
  // Without a date an existing /M stays as it is.
  if (date) annotation.set("M", Object(quarn_cos::object::PdfString::text(*date)));
}

void touch(Dict& annotation, const types::Meta& meta) {
  if (meta.date) touch(annotation, std::optional<std::string_view>(*meta.date));
}

// Writes a key only where its value differs from the one before it, in the order 1, stroke, fill,
// text. Opacities 0.5, 0.5, 1 give a CA of 0.5, no ca and a text key of 1. The removals matter as
// much as the writes, since a key left from an earlier setting would override the new value.
void set_part_keys(Dict& annotation, double stroke, double fill, double text) {
  if (stroke != 1) {
    annotation.set("CA", Object::real(stroke));
  } else {
    annotation.remove("CA");
  }
  if (fill != stroke) {
    annotation.set("ca", Object::real(fill));
  } else {
    annotation.remove("ca");
  }
  if (text != fill) {
    annotation.set(std::string(private_keys::kTextOpacity), Object::real(text));
  } else {
    annotation.remove(private_keys::kTextOpacity);
  }
}

// Refuses an edit that would replace an existing normal appearance with one that can't show all
// the text. Without such an appearance there is nothing to lose, so the edit may go on.
std::expected<void, AnnotError> refuse_foreign_text(const Document& document, const Dict& annotation) {
  const Object* ap_entry = annotation.get("AP");
  if (!ap_entry) return {};
  auto ap = document.resolve(*ap_entry);
  const Dict* appearances = ap->dict_or_stream_dict();
  if (!appearances || !appearances->contains("N")) return {};
  if (quarn_fonts::undrawn_mark(annotation)) return {};
  auto found = appearance::undrawable_text(annotation);
  if (!found) return {};
  // The font layer's sentence names the character with the same escapes
  // and code; only its ending differs here.
  std::string sentence = quarn_fonts::undrawable_message(found->character, found->place);
  // Cuts the font layer's ending from its last "; only " on; if that text is absent, the sentence
  // is used whole.
  if (auto cut = sentence.rfind("; only "); cut != std::string::npos) sentence.resize(cut);
  return std::unexpected(
      AnnotError::cannot_redraw("QUARN can't redraw this comment: " + sentence +
                                ", which would then show as ? (the comment was left as it is)"));
}

std::optional<std::vector<Point>> pair_points(const Dict& annotation, std::string_view key) {
  const Object* value = annotation.get(key);
  const Array* array = value ? value->as_array() : nullptr;
  if (!array) return std::nullopt;
  std::vector<double> numbers;
  for (const auto& element : *array) {
    if (auto v = number(element)) numbers.push_back(*v);
  }
  // At least two points and an even count are required after non-numbers have been skipped: [1 2 3
  // 4] gives two points, [1 2 3 4 5] gives none.
  if (numbers.size() < 4 || numbers.size() % 2 != 0) return std::nullopt;
  std::vector<Point> points;
  points.reserve(numbers.size() / 2);
  for (std::size_t i = 0; i < numbers.size(); i += 2) {
    // A single infinite or NaN coordinate rejects the whole list, not just its point.
    if (!std::isfinite(numbers[i]) || !std::isfinite(numbers[i + 1])) return std::nullopt;
    points.push_back({numbers[i], numbers[i + 1]});
  }
  return points;
}

}  // namespace quarn_annot::modify
