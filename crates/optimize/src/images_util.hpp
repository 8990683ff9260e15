#pragma once
// Small readers shared by the image passes.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_cos/serialize.hpp"
#include "quarn_optimize/optimize.hpp"

namespace quarn_optimize::images::util {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::Stream;

// An integer, or a finite real without a fractional part.
inline std::optional<std::int64_t> int_of(const Object* o) {
  if (!o) return std::nullopt;
  return o->as_int();
}

inline std::optional<std::int64_t> resolved_int(const Document& doc, const Dict& d, std::string_view key) {
  const Object* o = d.get(key);
  if (!o) return std::nullopt;
  return doc.resolve(*o)->as_int();
}

// A number (integer or real) as a double.
inline std::optional<double> num_of(const Object& o) {
  if (o.kind() == Object::Kind::Integer || o.kind() == Object::Kind::Real) return o.as_f64();
  return std::nullopt;
}

// A 32-bit size from a direct entry, 1 … 2^32 − 1.
inline std::optional<std::uint32_t> dim(const Dict& d, std::string_view key) {
  auto v = d.integer(key);
  if (!v || *v < 1 || *v > std::int64_t(std::numeric_limits<std::uint32_t>::max())) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

// The bytes a stream takes in a file (the optimiser's one measure).
inline std::optional<std::uint64_t> stored_len(const Stream& s) {
  return quarn_optimize::stored_len(s);
}

inline std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
    return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}
inline std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

// Round half away from zero, limited to 0 … 2^32 − 1, raised to 1 below 2.
inline std::uint32_t scaled_dim(double v) {
  double r = std::round(v);
  if (!(r >= 0)) r = 0;
  if (r > 4294967295.0) r = 4294967295.0;
  auto u = static_cast<std::uint32_t>(r);
  return u < 2 ? 1 : u;
}

}  // namespace quarn_optimize::images::util
