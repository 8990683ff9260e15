// Measurement tools: distances, perimeters and areas added as dimension
// annotations (one undo step each), readings computed without adding
// anything, the stored measurements listed or written as CSV, the scale in
// force read or set, and snapping a vertex to what the page draws. Every
// coordinate taken or returned is in displayed points; the engine document
// converts to and from user space, where the measurement component works.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_measure/measure.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using quarn_engine::document::Document;
using quarn_measure::MeasureKind;
using quarn_measure::Point;
using quarn_measure::Scale;
using Json = nlohmann::json;
// Either the value or the refusal to answer with; each step below returns the refusal as soon as
// it appears.
template <typename T>
using Read = std::expected<T, ToolError>;

// The unit of a page without viewports (1/72 inch per user-space unit).
constexpr std::string_view kDefaultUnit = "in";
// Written as the author of a new measurement when the call names none.
constexpr std::string_view kDefaultAuthor = "QUARN";
// The name given to a viewport when a scale is set without one.
constexpr std::string_view kDefaultViewportName = "Drawing scale";

ToolError invalid(std::string message) {
  return ToolError::invalid(std::move(message));
}

// A sentence of the engine or the measurement component, passed on as is.
ToolError failed(std::string message) {
  return ToolError::failure(std::move(message));
}

// The one shape in which a scale is answered, shared by the info, list and scale tools, so a key
// changed here changes in all three.
Json scale_json(const Scale& s) {
  return Json{{"unit", s.unit},
              {"area_unit", s.area_unit},
              {"ratio", s.ratio},
              {"x", s.x},
              {"y", s.y},
              {"distance_factor", s.distance_factor},
              {"area_factor", s.area_factor},
              {"precision", s.precision}};
}

// Used both for a reading just computed and for stored ones, so the info and list tools answer
// with the same keys.
Json reading_json(const quarn_measure::Reading& r) {
  return Json{{"kind", quarn_measure::kind_text(r.kind)},
              {"value", r.value},
              {"unit", r.unit},
              {"label", r.label},
              {"delta_x", r.delta_x},
              {"delta_y", r.delta_y},
              {"angle", r.angle},
              {"length", r.length},
              {"area", r.area}};
}

Read<Point> to_user(const Document& d, std::size_t page, Point view) {
  auto user = d.measurement_to_user(page, view);
  if (!user) return std::unexpected(failed(std::move(user.error())));
  return *user;
}

// All or nothing: the first point that cannot be converted ends the call, so a caller never gets a
// list shorter than the one it passed.
Read<Json> view_points(const Document& d, std::size_t page, const std::vector<Point>& points) {
  Json out = Json::array();
  for (Point p : points) {
    auto view = d.measurement_to_view(page, p);
    if (!view) return std::unexpected(failed(std::move(view.error())));
    out.push_back(Json::array({view->x, view->y}));
  }
  return out;
}

// The scale in force at a user-space point of the page.
Read<Scale> scale_at(const Document& d, std::size_t page, Point user) {
  // Asked for by point and not just by page, because the scale can differ between the viewports of
  // one page.
  auto scale = d.measurement_scale(page, user);
  if (!scale) return std::unexpected(failed(std::move(scale.error())));
  return std::move(*scale);
}

// What measurement_points hands on: the points have already left displayed space, so they must not
// be converted a second time.
struct Vertices {
  std::size_t page = 0;
  std::vector<Point> points;  // user space
};

// The page and the `points` argument, each point converted on its own.
// An empty list passes: the callers decide what it means.
Read<Vertices> measurement_points(const Automation& a, const Json& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const Json* list = Args(args).get("points");
  if (!list || !list->is_array()) return std::unexpected(invalid("points must be arrays of [x,y]"));
  // Checked before anything is reserved or converted, so an oversized list costs no more than
  // reading its length.
  if (list->size() > quarn_measure::kMaxVertices)
    return std::unexpected(invalid("at most 2048 measurement vertices are allowed"));
  Vertices out{*page, {}};
  out.points.reserve(list->size());
  for (const Json& entry : *list) {
    // Exactly two entries: [10, 20, 5] is refused and not cut to its first two numbers.
    if (!entry.is_array() || entry.size() != 2)
      return std::unexpected(invalid("each measurement point needs two coordinates"));
    if (!entry[0].is_number()) return std::unexpected(invalid("invalid x coordinate"));
    if (!entry[1].is_number()) return std::unexpected(invalid("invalid y coordinate"));
    const Point view{entry[0].get<double>(), entry[1].get<double>()};
    // Judged on the displayed values, before the conversion, so the limit refers to the numbers
    // the caller wrote.
    if (!quarn_measure::valid_point(view))
      return std::unexpected(invalid("measurement coordinates must be finite and within 1e9 points"));
    auto user = to_user(**d, *page, view);
    if (!user) return std::unexpected(user.error());
    out.points.push_back(*user);
  }
  return out;
}

// Shared by the three adding tools, which differ only in the kind they pass. The edit is applied
// after every argument has been read, so a refusal adds nothing.
Output measurement_add(Automation& a, const Json& args, MeasureKind kind) {
  auto vertices = measurement_points(a, args);
  if (!vertices) return std::unexpected(vertices.error());
  // Must come before the scale lookup, because front() on an empty vector is undefined.
  if (vertices->points.empty()) return std::unexpected(invalid("measurement needs points"));
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // The scale at the first vertex serves the whole measurement, even where later vertices lie in
  // another viewport. The order of the points can therefore change the result.
  auto scale = scale_at(**d, vertices->page, vertices->points.front());
  if (!scale) return std::unexpected(scale.error());
  auto label = Args(args).opt_str("label");
  if (!label) return std::unexpected(label.error());
  auto author = Args(args).opt_str("author");
  if (!author) return std::unexpected(author.error());

  // The look is fixed here: an opaque line of width 1 without fill, whatever the kind.
  quarn_measure::NewMeasurement m;
  m.style.color = {0, 0.47, 0.84};
  m.style.opacity = 1;
  m.style.width = 1;
  m.style.fill = std::nullopt;
  // Moved only now, since the scale lookup above needed the first point. The page in the same
  // struct is a plain number and can still be read below.
  m.points = std::move(vertices->points);
  m.scale = std::move(*scale);
  m.label = std::string(label->value_or(""));
  m.author = std::string(author->value_or(kDefaultAuthor));
  m.page = vertices->page;
  m.kind = kind;
  auto out = a.apply(args, quarn_engine::edit::AddMeasurement{std::move(m)});
  if (!out) return std::unexpected(out.error());
  return one(std::move(*out));
}

Output measurement_info(Automation& a, const Json& args) {
  auto vertices = measurement_points(a, args);
  if (!vertices) return std::unexpected(vertices.error());
  auto type = Args(args).opt_str("type");
  if (!type) return std::unexpected(type.error());
  // A missing type counts as a distance; an unknown word gives no kind and is refused on the next
  // line.
  const auto kind = quarn_measure::kind_from_text(type->value_or("distance"));
  if (!kind) return std::unexpected(invalid("type must be distance, perimeter or area"));
  // Guards the front() call below, as in measurement_add.
  if (vertices->points.empty()) return std::unexpected(invalid("measurement needs points"));
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto scale = scale_at(**d, vertices->page, vertices->points.front());
  if (!scale) return std::unexpected(scale.error());
  // Computed from the points and the scale alone, so nothing is added to the document. The scale
  // is returned beside the reading to show what it rests on.
  auto reading = quarn_measure::reading(*kind, vertices->points, *scale);
  if (!reading) return std::unexpected(failed(reading.error().message()));
  return one(Json{{"reading", reading_json(*reading)}, {"scale", scale_json(*scale)}});
}

// Shared by the list and the export, so both start from the same set of measurements.
Read<quarn_measure::Listing> listing_of(const Document& d) {
  auto listing = d.measurements();
  if (!listing) return std::unexpected(failed(std::move(listing.error())));
  return std::move(*listing);
}

Output measurement_list(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto listing = listing_of(**d);
  if (!listing) return std::unexpected(listing.error());
  // Read as a bare number and not through the shared page reader, which is what lets a number past
  // the last page give an empty list.
  auto page = Args(args).opt_int("page");
  if (!page) return std::unexpected(page.error());
  // Numbers below 1 select the first page; one past the end lists nothing.
  std::optional<std::size_t> only;
  // Page 3 becomes index 2, while 0 and -4 both become index 0. The test comes before the cast
  // because a negative number would turn into a huge index.
  if (*page) only = **page < 1 ? 0 : static_cast<std::size_t>(**page - 1);
  const auto selected = [&](std::size_t p) { return !only || *only == p; };

  Json measurements = Json::array();
  for (const auto& m : listing->measurements) {
    if (!selected(m.page)) continue;
    auto points = view_points(**d, m.page, m.points);
    // One point that cannot be shown fails the whole list, so a returned list has no silent gaps.
    if (!points) return std::unexpected(points.error());
    measurements.push_back(Json{{"page", m.page + 1},
                                {"index", m.index + 1},
                                {"id", m.id},
                                {"author", m.author},
                                {"label", m.label},
                                {"points", std::move(*points)},
                                {"scale", scale_json(m.scale)},
                                {"reading", reading_json(m.reading)}});
  }
  Json unsupported = Json::array();
  for (const auto& u : listing->unsupported) {
    // The page filter applies here too, so both lists speak of the same pages. The truncated flag
    // below is not filtered and describes the whole listing.
    if (!selected(u.page)) continue;
    unsupported.push_back(Json{{"page", u.page + 1}, {"index", u.index + 1}, {"reason", u.reason}});
  }
  // Taken before the array is moved into the answer, after which its size would be lost.
  // Unsupported entries are not part of this count.
  const std::size_t count = measurements.size();
  return one(Json{{"count", count},
                  {"measurements", std::move(measurements)},
                  {"unsupported", std::move(unsupported)},
                  {"truncated", listing->truncated}});
}

Output measurement_export(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto listing = listing_of(**d);
  if (!listing) return std::unexpected(listing.error());
  auto out = Args(args).str("out");
  if (!out) return std::unexpected(out.error());
  // From here on the resolved target is what gets claimed, written and reported; the caller's own
  // spelling goes only to the claim.
  auto target = a.resolve_for(*out, true, true);
  if (!target) return std::unexpected(target.error());
  // Comes before the write, so a refused claim ends the call with no CSV written.
  if (auto claimed = claim_copy(a, *out, *target, **d, true); !claimed) return std::unexpected(claimed.error());
  // Kept in a named variable because the span below only borrows its bytes; the text has to live
  // until the write returns.
  const std::string text = quarn_measure::csv(listing->measurements);
  if (auto written = write_replacing(
          a, *target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
      !written)
    return std::unexpected(written.error());
  // The CSV is made from the supported measurements alone, so the unsupported and truncated values
  // tell the caller what the file may lack.
  return one(Json{{"path", path_text(*target)},
                  {"count", listing->measurements.size()},
                  {"unsupported", listing->unsupported.size()},
                  {"truncated", listing->truncated}});
}

// Precision as given: an integer from 0 to 255 is passed to the scale,
// which refuses more than 6 decimals when one is made.
Read<std::uint8_t> precision_of(const Json& args) {
  const Json* given = Args(args).get("precision");
  // Two decimals when nothing is asked for.
  if (!given) return std::uint8_t{2};
  // An integer too large for 64 bits is still an integer above 255.
  if (given->is_number_unsigned() && !json::as_int(*given))
    return std::unexpected(invalid("precision must be between 0 and 6"));
  const auto n = json::as_int(*given);
  if (!n) return std::unexpected(Args::wrong("precision", "an integer"));
  // Refused before the cast, which would otherwise wrap: 300 would become 44. A 7 passes here and
  // is left to the scale.
  if (*n < 0 || *n > 255) return std::unexpected(invalid("precision must be between 0 and 6"));
  return static_cast<std::uint8_t>(*n);
}

// The user-space images of the displayed points (0, 0) and (1, 0): one
// displayed point apart, whatever the page's rotation and size.
Read<std::pair<Point, Point>> unit_step(const Document& d, std::size_t page) {
  // The pair gives the scale makers a stretch of known displayed length, so a factor stated per
  // displayed point can be handled like a calibration.
  auto p1 = to_user(d, page, {0, 0});
  if (!p1) return std::unexpected(p1.error());
  auto p2 = to_user(d, page, {1, 0});
  if (!p2) return std::unexpected(p2.error());
  return std::pair{*p1, *p2};
}

// The numbers of a scale and the snap radius are read for their type only:
// the measurement component judges their values in its own sentences.
Read<Scale> component_scale(std::expected<Scale, quarn_measure::MeasureError> made) {
  // Turns the component's error type into a tool error with its sentence unchanged; the three ways
  // of making a scale all end here.
  if (!made) return std::unexpected(failed(made.error().message()));
  return std::move(*made);
}

Read<Scale> calibrated(const Automation& a, const Json& args, std::string_view unit, std::uint8_t precision) {
  auto vertices = measurement_points(a, args);
  if (!vertices) return std::unexpected(vertices.error());
  // Two points mark one stretch whose real length is given. With points 100 apart and a distance
  // of 5, those 100 points stand for 5 units.
  if (vertices->points.size() != 2)
    return std::unexpected(invalid("scale calibration needs exactly two points"));
  auto distance = Args(args).opt_num("distance");
  if (!distance) return std::unexpected(distance.error());
  // The reader lets a missing number pass as an empty optional, so it has to be caught before it
  // is dereferenced below.
  if (!*distance) return std::unexpected(invalid("calibration needs a real-world distance"));
  return component_scale(
      Scale::calibrate(vertices->points[0], vertices->points[1], **distance, unit, precision));
}

Read<Scale> from_ratio(const Document& d, std::size_t page, const Json& args, std::string_view unit,
                       std::uint8_t precision) {
  // Dereferenced below with no check of its own: this function relies on being chosen only when
  // page_distance was passed.
  auto page_distance = Args(args).opt_num("page_distance");
  if (!page_distance) return std::unexpected(page_distance.error());
  auto page_unit_text = Args(args).opt_str("page_unit");
  if (!page_unit_text) return std::unexpected(page_unit_text.error());
  std::optional<quarn_measure::PageUnit> page_unit;
  if (*page_unit_text) {
    page_unit = quarn_measure::PageUnit::from_label(**page_unit_text);
    if (!page_unit) return std::unexpected(invalid("page_unit must be pt, in, mm or cm"));
  } else {
    // Without page_unit the real unit serves for the page as well: unit "cm" reads page_distance
    // in centimetres. A unit such as "km" cannot measure paper here and needs page_unit beside it.
    page_unit = quarn_measure::PageUnit::from_label(unit);
    if (!page_unit)
      return std::unexpected(invalid("pass page_unit (pt, in, mm or cm) when unit is not one of them"));
  }
  auto distance = Args(args).opt_num("distance");
  if (!distance) return std::unexpected(distance.error());
  // The ratio needs both sides. For example, page_distance 1 with page_unit "cm", distance 5 and
  // unit "m" says that 1 cm on the page stands for 5 m.
  if (!*distance) return std::unexpected(invalid("a scale ratio needs the real-world distance"));
  auto step = unit_step(d, page);
  if (!step) return std::unexpected(step.error());
  return component_scale(
      Scale::ratio_of(step->first, step->second, **page_distance, *page_unit, **distance, unit, precision));
}

Read<Scale> per_point(const Document& d, std::size_t page, const Json& args, std::string_view unit,
                      std::uint8_t precision) {
  // Present by the caller's choice of this function, like page_distance in from_ratio.
  auto factor = Args(args).opt_num("units_per_point");
  if (!factor) return std::unexpected(factor.error());
  auto step = unit_step(d, page);
  if (!step) return std::unexpected(step.error());
  // The two points are one displayed point apart, so the factor itself is their real distance: 0.5
  // says that one point stands for half a unit.
  return component_scale(Scale::calibrate(step->first, step->second, **factor, unit, precision));
}

// The viewport box in user space: `rect` or the whole displayed page, its
// corners converted and put in order (any corner order, any rotation).
Read<quarn_geom::Rect> viewport_box(const Document& d, std::size_t page, const Json& args) {
  auto rect = Args(args).nums("rect", 4);
  if (!rect) return std::unexpected(rect.error());
  std::vector<double> r;
  if (*rect) {
    r = std::move(**rect);
  } else {
    // Indexes the page list unchecked, so the page must already have passed measured_page, as it
    // has in measurement_scale.
    const auto& size = d.info().pages[page].size;
    r = {0, 0, size[0], size[1]};
  }
  if (std::any_of(r.begin(), r.end(), [](double v) { return std::abs(v) > quarn_measure::kMaxCoordinate; }))
    return std::unexpected(invalid("viewport coordinates must be within 1e9 points"));
  auto c0 = to_user(d, page, {r[0], r[1]});
  if (!c0) return std::unexpected(c0.error());
  auto c1 = to_user(d, page, {r[2], r[3]});
  if (!c1) return std::unexpected(c1.error());
  // Conversion can swap which corner is lower or further left, so each side is picked anew: images
  // (50, 700) and (10, 200) give the box 10, 200, 50, 700.
  return quarn_geom::Rect(std::min(c0->x, c1->x), std::min(c0->y, c1->y), std::max(c0->x, c1->x),
                          std::max(c0->y, c1->y));
}

// The page a scale or a snap is for. A page past the document's last is
// "no such page" (the same for both tools); the rest (the document, the
// page's type, a page below 1) is the shared reader's.
Read<std::size_t> measured_page(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto number = Args(args).int_("page");
  if (!number) return std::unexpected(number.error());
  // The test for a positive number comes first because -1 cast to unsigned would look like a page
  // far past the end and get the wrong sentence.
  if (*number > 0 && static_cast<std::uint64_t>(*number) > (*d)->info().pages.size())
    return std::unexpected(invalid("no such page"));
  return a.page(args);
}

// Reads or sets, depending on the arguments: with none of the three ways to state a scale it
// reports the one in force, otherwise it applies one edit.
Output measurement_scale(Automation& a, const Json& args) {
  auto page = measured_page(a, args);
  if (!page) return std::unexpected(page.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // Precision and unit are checked before the call is known to be a read or a write, so a bad
  // value is refused in both cases.
  auto precision = precision_of(args);
  if (!precision) return std::unexpected(precision.error());
  auto unit_given = Args(args).opt_str("unit");
  if (!unit_given) return std::unexpected(unit_given.error());
  const std::string unit(unit_given->value_or(kDefaultUnit));

  const Args in(args);
  const bool by_points = in.get("points") != nullptr;
  const bool by_factor = in.get("units_per_point") != nullptr;
  const bool by_ratio = in.get("page_distance") != nullptr;
  // The flags add up as 0 or 1, so points together with page_distance makes 2 and is refused,
  // where choosing one would silently ignore the other.
  if (by_points + by_factor + by_ratio > 1)
    return std::unexpected(invalid("pass one of calibration points, units_per_point or page_distance"));
  if (in.get("page_unit") && !by_ratio)
    return std::unexpected(invalid("page_unit is the unit of page_distance; pass page_distance too"));

  if (!by_points && !by_factor && !by_ratio) {
    auto at = in.nums("at", 2);
    if (!at) return std::unexpected(at.error());
    // Without "at" the question is asked at the displayed origin. A viewport elsewhere on the page
    // shows its scale only when "at" points into it.
    const Point view = *at ? Point{(**at)[0], (**at)[1]} : Point{0, 0};
    auto user = to_user(**d, *page, view);
    if (!user) return std::unexpected(user.error());
    auto found = scale_at(**d, *page, *user);
    if (!found) return std::unexpected(found.error());
    return one(Json{{"scale", scale_json(*found)}});
  }
  // Exactly one flag is set by now, so the last branch can only be units_per_point.
  auto scale = by_points  ? calibrated(a, args, unit, *precision)
               : by_ratio ? from_ratio(**d, *page, args, unit, *precision)
                          : per_point(**d, *page, args, unit, *precision);
  if (!scale) return std::unexpected(scale.error());

  // The part of the page the new scale is for. It is worked out before the edit is built, so a bad
  // rectangle changes nothing.
  auto box = viewport_box(**d, *page, args);
  if (!box) return std::unexpected(box.error());
  auto name = in.opt_str("name");
  if (!name) return std::unexpected(name.error());
  // Written out before the scale is moved into the edit; afterwards its strings could no longer be
  // relied on.
  Json record = scale_json(*scale);
  quarn_engine::edit::SetMeasurementScale edit;
  edit.text = std::string(name->value_or(kDefaultViewportName));
  edit.scale = std::move(*scale);
  edit.page = *page;
  edit.viewport = *box;
  auto out = a.apply(args, std::move(edit));
  if (!out) return std::unexpected(out.error());
  (*out)["scale"] = std::move(record);
  return one(std::move(*out));
}

std::string_view snap_kind(quarn_measure::snap::SnapKind kind) {
  using quarn_measure::snap::SnapKind;
  // There is no default case, so a compiler can warn when a new kind is added. The return after
  // the switch covers a value outside the enumerators.
  switch (kind) {
    case SnapKind::Endpoint:
      return "endpoint";
    case SnapKind::Midpoint:
      return "midpoint";
    case SnapKind::Intersection:
      return "intersection";
    case SnapKind::Path:
      return "path";
  }
  return "path";
}

Output measurement_snap(Automation& a, const Json& args) {
  auto page = measured_page(a, args);
  if (!page) return std::unexpected(page.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const Args in(args);
  auto at = in.nums("at", 2);
  if (!at) return std::unexpected(at.error());
  // Required here, while measurement_scale falls back to the origin: a snap without a place to
  // start from has no meaning.
  if (!*at) return std::unexpected(invalid("snapping needs at"));
  const Point view{(**at)[0], (**at)[1]};
  auto user = to_user(**d, *page, view);
  if (!user) return std::unexpected(user.error());
  auto geometry = (*d)->measurement_paths(*page);
  if (!geometry) return std::unexpected(failed(std::move(geometry.error())));

  quarn_measure::snap::SnapOptions options;
  // Pairs each argument with the address of its switch, so the loop below sets options in place.
  // The kinds are all on unless turned off, and a value that is not a boolean is refused.
  const std::pair<std::string_view, bool*> switches[] = {{"endpoints", &options.endpoints},
                                                         {"midpoints", &options.midpoints},
                                                         {"intersections", &options.intersections},
                                                         {"paths", &options.paths}};
  for (const auto& [key, field] : switches) {
    auto given = in.opt_bool(key);
    if (!given) return std::unexpected(given.error());
    *field = given->value_or(true);
  }
  auto tolerance = in.opt_num("tolerance");
  if (!tolerance) return std::unexpected(tolerance.error());
  // A negative radius would reach as far as its size once converted.
  if (*tolerance && **tolerance < 0)
    return std::unexpected(failed("snap tolerance must be between 0 and 10000 user units"));
  // The radius in user units: how far a displayed step of that length
  // reaches on this page.
  auto reach = to_user(**d, *page, {view.x + tolerance->value_or(6), view.y});
  if (!reach) return std::unexpected(reach.error());
  // Snapping works in user space but the tolerance is displayed points, 6 by default. Where one
  // user unit shows as 2 points, a tolerance of 6 gives a radius of 3.
  const double radius = quarn_measure::distance(*user, *reach);

  // Asked only when intersections are wanted, so the flag stays false for a caller who turned them
  // off.
  const bool limited = options.intersections && geometry->intersection_limited(*user, radius);
  auto snapped = geometry->snap(*user, radius, options);
  if (!snapped) return std::unexpected(failed(snapped.error().message()));
  // Stays null when nothing lies within reach, which is an answer and not an error.
  Json snap = nullptr;
  if (*snapped) {
    auto shown = (*d)->measurement_to_view(*page, (*snapped)->point);
    if (!shown) return std::unexpected(failed(std::move(shown.error())));
    // Measured again in displayed points, so it can be compared with the tolerance: from (10, 10)
    // to (13, 14) is 5.
    const double distance = std::hypot(shown->x - view.x, shown->y - view.y);
    // JSON has no infinity or NaN, so a distance that is not finite is given as an explicit null.
    snap = Json{{"point", Json::array({shown->x, shown->y})},
                {"kind", snap_kind((*snapped)->kind)},
                {"distance", std::isfinite(distance) ? Json(distance) : Json(nullptr)}};
  }
  return one(Json{{"snap", std::move(snap)},
                  {"truncated", geometry->truncated},
                  {"intersection_limited", limited},
                  {"segments", geometry->segments.size()}});
}

}  // namespace

void add_measure(Table& t) {
  const std::pair<std::string_view, MeasureKind> adders[] = {{"measure_distance", MeasureKind::Distance},
                                                             {"measure_perimeter", MeasureKind::Perimeter},
                                                             {"measure_area", MeasureKind::Area}};
  // The kind is captured by value, since the array and the loop variables are gone by the time a
  // tool is called.
  for (const auto& [tool, kind] : adders)
    t.emplace(std::string(tool),
              [kind](Automation& a, const Json& args) { return measurement_add(a, args, kind); });
  t.emplace("measure_info", measurement_info);
  t.emplace("measure_list", measurement_list);
  t.emplace("measure_scale", measurement_scale);
  t.emplace("measure_snap", measurement_snap);
  t.emplace("measure_export", measurement_export);
}

}  // namespace quarn_automation::families
