#pragma once
// Measurement scales: the rectilinear measure dictionaries of page viewports
// (/VP), the scale in force at a point of a page, scales made from a drawing
// ratio or two calibration points, and the conversion between user space and
// the coordinates of the displayed page (view coordinates: origin at the
// top-left corner, y downwards, in display points).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_measure/error.hpp"
#include "quarn_measure/point.hpp"

namespace quarn_measure {

// Viewports examined per lookup and stored per page.
inline constexpr std::size_t kMaxViewports = 1024;

// The unit in which a distance on paper is given.
class PageUnit {
 public:
  enum class Kind : std::uint8_t { Point, Inch, Millimetre, Centimetre };
  constexpr PageUnit(Kind kind) : kind_(kind) {}  // NOLINT: a unit is its kind

  // "pt", "in", "mm" or "cm" (surrounding white space ignored).
  static std::optional<PageUnit> from_label(std::string_view text);
  Kind kind() const { return kind_; }
  std::string_view label() const;
  double points_per_unit() const;
  bool operator==(const PageUnit&) const = default;

 private:
  Kind kind_;
};

struct Scale {
  double x = 1;                // real units per user unit along x (/X /C)
  double y = 1;                // along y; equal to x unless /Y is given
  std::string unit;            // length unit label
  double distance_factor = 1;  // /D /C
  double area_factor = 1;      // /A /C
  std::string area_unit;
  std::uint8_t precision = 2;  // decimals of readings, 0 to 6
  std::string ratio;           // /R, e.g. "1 in = 10 ft"

  bool operator==(const Scale&) const = default;

  // A uniform scale of `factor` real units per user unit.
  static std::expected<Scale, MeasureError> make(double factor, std::string_view unit,
                                                 std::uint8_t precision);
  std::expected<void, MeasureError> validate() const;
  // The /Measure dictionary (/Type /Measure, /Subtype /RL).
  std::expected<quarn_cos::object::Dict, MeasureError> dictionary() const;
  static std::expected<Scale, MeasureError> read(const quarn_cos::document::Document& document,
                                                 const quarn_cos::object::Object& object);
  // The scale under which the segment p1-p2 measures `distance` units.
  static std::expected<Scale, MeasureError> calibrate(Point p1, Point p2, double distance,
                                                      std::string_view unit, std::uint8_t precision);
  // The scale of a drawing ratio: `page_distance` in `page_unit` stands for
  // `real_distance` in `unit`. p1 and p2 are the user-space images of two
  // view points one point apart.
  static std::expected<Scale, MeasureError> ratio_of(Point p1, Point p2, double page_distance,
                                                     PageUnit page_unit, double real_distance,
                                                     std::string_view unit, std::uint8_t precision);
};

// Compact numbers for ratio texts: 0.5, 100, 2.54, 4e-7, 1e30.
std::string ratio_number(double value);
// Shortest decimal text that reads back to the same number, never with an
// exponent and without a trailing ".0".
std::string shortest_decimal(double value);

// The scale of the last viewport of the page that contains the point, or the
// default scale (default factor times the page's user unit, precision 2).
std::expected<Scale, MeasureError> scale_at_or(const quarn_cos::document::Document& document,
                                               std::size_t page, Point point, double default_factor,
                                               std::string_view default_unit);
// The same with the default of one PDF point to 1/72 inch.
std::expected<Scale, MeasureError> scale_at(const quarn_cos::document::Document& document, std::size_t page,
                                            Point point);
// Appends a viewport carrying the scale to the page's /VP.
std::expected<void, MeasureError> set_scale(quarn_cos::document::Document& document, std::size_t page,
                                            double x0, double y0, double x1, double y1, std::string_view name,
                                            const Scale& scale);
std::expected<Point, MeasureError> view_to_user(const quarn_cos::document::Document& document,
                                                std::size_t page, Point view);
std::expected<Point, MeasureError> user_to_view(const quarn_cos::document::Document& document,
                                                std::size_t page, Point user);

// A copy of the page dictionary with its reference.
struct PageRef {
  quarn_cos::object::Dict dict;
  quarn_cos::object::ObjRef id;
};
std::expected<PageRef, MeasureError> page(const quarn_cos::document::Document& document, std::size_t index);
// The text of a string entry; empty when missing or not a string.
std::string text(const quarn_cos::object::Dict& dict, std::string_view key);
// An array of four reals.
quarn_cos::object::Object nums(double a, double b, double c, double d);

}  // namespace quarn_measure
