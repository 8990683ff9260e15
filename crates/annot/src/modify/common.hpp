#pragma once
// What the comment edits share: finding the annotation, the lock refusal,
// the limits on caller input and writing a changed dictionary back.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_annot/create.hpp"
#include "quarn_annot/error.hpp"
#include "quarn_annot/modify.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_geom/point.hpp"
#include "quarn_geom/rect.hpp"

namespace quarn_annot::modify::detail {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_geom::Point;
using quarn_geom::Rect;

inline constexpr std::int64_t kLocked = 128;

// Finite and below the caller-input limit in magnitude.
inline bool in_range(double v) {
  return std::isfinite(v) && std::fabs(v) < kMaxCoordinate;
}
inline bool in_range(const Rect& r) {
  return in_range(r.x0) && in_range(r.y0) && in_range(r.x1) && in_range(r.y1);
}
inline bool in_range(const Colour& c) {
  return in_range(c[0]) && in_range(c[1]) && in_range(c[2]);
}

inline Rect normalised(const Rect& r) {
  return {std::fmin(r.x0, r.x1), std::fmin(r.y0, r.y1), std::fmax(r.x0, r.x1), std::fmax(r.y0, r.y1)};
}

// An integer or real, as a double.
std::optional<double> number(const Object& value);
// The /F of a dictionary, read as `flags` reads it.
std::int64_t flags_of(const Document& document, const Dict& annotation);
inline bool is_locked(const Document& document, const Dict& annotation) {
  return (flags_of(document, annotation) & kLocked) != 0;
}
AnnotError locked_error();

// The /Subtype name as written, or "" without one.
std::string subtype_of(const Dict& annotation);
bool has_subtype(const Dict& annotation, std::string_view subtype);

// The annotation an edit addresses and a copy of its dictionary as read
// before the edit (kept for restoring).
struct Target {
  ObjRef page;
  ObjRef ref;
  Dict before;
};
std::expected<Target, AnnotError> find(Document& document, std::size_t page, std::size_t annotation);
// As find, refusing a locked annotation.
std::expected<Target, AnnotError> find_unlocked(Document& document, std::size_t page, std::size_t annotation);

// Replaces the dictionary of the object under `ref` (keeping a stream's
// data) in place.
std::expected<void, AnnotError> write_back(Document& document, ObjRef ref, Dict changed);
// Stamps /M, writes back and regenerates the appearance, putting `before`
// back when that fails.
std::expected<void, AnnotError> commit(Document& document, ObjRef ref, Dict changed, const types::Meta& meta,
                                       const Dict& before);
// Whether the appearance generator draws this kind of annotation;
// CannotRestyle naming the subtype otherwise.
std::expected<void, AnnotError> restylable(const Dict& annotation);

// A direct array of numbers (every element an integer or a real).
std::optional<std::vector<double>> number_list(const Dict& dict, std::string_view key);
Object reals(const std::vector<double>& numbers);
Object rect_object(const Rect& r);

// The strokes of /InkList: each element resolved; an array's numbers
// (resolved, non-numbers skipped) in pairs, an odd last one dropped; any
// other element an empty stroke.
std::vector<types::Stroke> read_strokes(const Document& document, const Dict& annotation);
Object strokes_object(const std::vector<types::Stroke>& strokes);

}  // namespace quarn_annot::modify::detail
