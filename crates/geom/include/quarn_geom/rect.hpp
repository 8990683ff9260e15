#pragma once
// An axis-aligned rectangle by two corners, x0, y0, x1, y1. Page code reads
// the corners by name; content code reads them by index 0 to 3 in that order,
// as they stand in a PDF rectangle array, so both forms address one type.

#include <array>
#include <cstddef>

namespace quarn_geom {

struct Rect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  constexpr Rect() = default;
  constexpr Rect(double x0_, double y0_, double x1_, double y1_) : x0(x0_), y0(y0_), x1(x1_), y1(y1_) {}
  // Some content code still keeps corners as four numbers in an array (text
  // boxes, image areas); a rectangle converts to and from that form.
  constexpr Rect(const std::array<double, 4>& v) : x0(v[0]), y0(v[1]), x1(v[2]), y1(v[3]) {}
  constexpr operator std::array<double, 4>() const { return {x0, y0, x1, y1}; }

  constexpr double& operator[](std::size_t i) { return i == 0 ? x0 : i == 1 ? y0 : i == 2 ? x1 : y1; }
  constexpr const double& operator[](std::size_t i) const {
    return i == 0 ? x0 : i == 1 ? y0 : i == 2 ? x1 : y1;
  }
  static constexpr std::size_t size() { return 4; }
  // The corners in index order, iterable like the array form, so that
  // range-for, algorithms and test printers see the four numbers.
  template <class Owner, class Value>
  struct Corners {
    Owner* rect;
    std::size_t i;
    using value_type = double;
    using difference_type = std::ptrdiff_t;
    Value& operator*() const { return (*rect)[i]; }
    Corners& operator++() { return ++i, *this; }
    Corners operator++(int) { return {rect, i++}; }
    bool operator==(const Corners&) const = default;
  };
  using value_type = double;
  using iterator = Corners<Rect, double>;
  using const_iterator = Corners<const Rect, const double>;
  iterator begin() { return {this, 0}; }
  iterator end() { return {this, 4}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, 4}; }

  bool operator==(const Rect&) const = default;
};

}  // namespace quarn_geom
