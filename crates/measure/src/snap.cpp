/*
 * Turns a page's painted paths into segments, endpoints and midpoints, then finds the candidate
 * nearest to a given point. geometry() decodes the page's streams under one budget, joins them and
 * runs the interpreter with a Collector, which maps path points through the current matrix and
 * feeds Geometry::edge, curve and target. snap() searches the finished Geometry without changing
 * it. The Collector works on the caller's geometry and budget by reference, and the truncated and
 * unreadable fields record that something was left out.
 */
#include "quarn_measure/snap.hpp"

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "quarn_content/interpret.hpp"
#include "quarn_content/matrix.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_measure/scale.hpp"

namespace quarn_measure::snap {

using quarn_content::Matrix;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

namespace {

constexpr double kDegenerate = 1e-9;
// The square of kDegenerate, for tests on squared lengths that have no need of a root.
constexpr double kDegenerateSquared = 1e-18;
// The farthest a control point may lie from the chord, in the units of the mapped points, before a
// curve is split again.
constexpr double kFlatness = 0.2;
// Depths 0 to 11 may split, so a curve started at depth 0 gives at most 2^12 = 4096 chords.
constexpr int kMaxCurveDepth = 11;
constexpr double kParallel = 1e-12;
// A later candidate must be nearer by more than this to replace the best one, so rounding noise
// does not decide between equal distances.
constexpr double kTie = 1e-9;

// Takes no parameter: the result is the half-way point, which is what both the midpoints and the
// curve splitting need.
Point lerp(Point a, Point b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

double dist(Point a, Point b) {
  return std::hypot(b.x - a.x, b.y - a.y);
}

// The point of segment a-b nearest to q.
Point nearest_on(Point a, Point b, Point q) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  // The negated test also catches a NaN length, which would otherwise reach the division below.
  if (!(len2 >= kDegenerateSquared)) return a;
  double t = ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2;
  // Keeps the foot of the perpendicular within the segment; beyond either end the nearest point is
  // that end.
  t = std::clamp(t, 0.0, 1.0);
  return {a.x + t * dx, a.y + t * dy};
}

Point apply(const Matrix& m, double x, double y) {
  const auto [px, py] = m.apply(x, y);
  return {px, py};
}

// Collects the geometry from what the interpreter reports. A painted path's
// edges go into the geometry when it is painted; a bound reached while they
// go in makes the path as if never painted. Reaching a bound (or a save past
// the limit) ends the content being walked, page or form, as the interpreter
// goes on: what follows there is ignored, and no further form is entered.
class Collector final : public quarn_content::Device {
 public:
  Collector(Geometry& geometry, quarn_cos::budget::DecodeBudget& budget) : g_(geometry), budget_(budget) {}

  // Reaching an operator means the content has begun, so a later Unreadable fault is no longer put
  // down to the form just entered.
  void before(std::size_t, const quarn_content::Op&, const quarn_content::GraphicsState&) override {
    entering_ = false;
    if (stopped_) return;
    if (full()) stop();
  }

  void unsaved(std::size_t, const quarn_content::Op&) override {
    if (!stopped_) stop();
  }

  void path(const quarn_content::PathPaint& paint) override;

  bool enter_form(const quarn_content::FormDraw&) override {
    // Once truncated is set it keeps out later forms too, even after leave_form has let the outer
    // content go on.
    if (stopped_ || g_.truncated) {
      g_.truncated = true;
      return false;
    }
    // Also the case after unreadable(), which sets the allowance to zero.
    if (budget_.remaining == 0) {
      g_.truncated = true;
      return false;
    }
    // Raised only for a form that is accepted; leave_form lowers it again, so the two calls must
    // pair up.
    ++depth_;
    entering_ = true;
    return true;
  }

  void leave_form(const quarn_content::FormDraw&) override {
    entering_ = false;
    // stopped_ holds the depth of the form itself, so the comparison has to come before depth_ is
    // lowered. A stop inside a form at depth 1 is lifted here, and the page at depth 0 goes on
    // collecting.
    if (stopped_ && *stopped_ == depth_) stopped_.reset();
    --depth_;
  }

  void fault(const quarn_content::Fault& fault) override {
    using Kind = quarn_content::Fault::Kind;
    if (fault.kind == Kind::FormTooDeep || fault.kind == Kind::TooManyForms || fault.kind == Kind::TooComplex) {
      g_.truncated = true;
    } else if (fault.kind == Kind::Unreadable && entering_) {
      unreadable();
    }
  }

  // A stream that failed may have been a decompression bomb: the rest of
  // the allowance is spent so nothing else is decoded.
  void unreadable() {
    // Stops at the largest value instead of wrapping round to zero.
    if (g_.unreadable < UINT32_MAX) ++g_.unreadable;
    budget_.remaining = 0;
  }

 private:
  // Endpoints and midpoints share one limit; segments have their own.
  bool full() const {
    return g_.segments.size() >= kMaxSegments || g_.endpoints.size() + g_.midpoints.size() >= kMaxTargets;
  }
  void stop() {
    g_.truncated = true;
    stopped_ = depth_;
  }

  Geometry& g_;
  quarn_cos::budget::DecodeBudget& budget_;
  std::size_t depth_ = 0;
  std::optional<std::size_t> stopped_;  // the depth whose content was ended
  bool entering_ = false;               // a form entered, its content not yet begun
  // Kept as a member so its storage is reused; path() clears it at the start.
  std::vector<Segment> closing_;        // closing lines of the path's subpaths, for a fill
};

void Collector::path(const quarn_content::PathPaint& paint) {
  if (stopped_) return;
  using Kind = quarn_content::Segment::Kind;
  Geometry& g = g_;
  const Matrix& ctm = paint.state.ctm;
  // The vectors only grow while a path is built, so cutting them back to these sizes removes
  // exactly this path's share.
  const std::size_t seg0 = g.segments.size(), end0 = g.endpoints.size(), mid0 = g.midpoints.size();
  bool pending_truncated = false;
  std::optional<Point> current, subpath_start;
  closing_.clear();

  // A bound the path's own edges reach is the path's until it is painted.
  const auto building = [&](auto&& fn) {
    // A flag that was already set belongs to earlier content and is left alone; only one raised by
    // fn is moved to pending_truncated.
    const bool was = g.truncated;
    fn();
    if (!was && g.truncated) {
      g.truncated = false;
      pending_truncated = true;
    }
  };
  const auto discard = [&]() {
    g.segments.resize(seg0);
    g.endpoints.resize(end0);
    g.midpoints.resize(mid0);
  };
  // Records the open subpath's closing line, for a fill. False when the
  // list is full.
  const auto record_closing = [&]() {
    // A subpath that already ends at its start needs no closing line.
    if (current && subpath_start && dist(*current, *subpath_start) > kDegenerate) {
      if (closing_.size() >= kMaxSegments) return false;
      closing_.emplace_back(*current, *subpath_start);
    }
    return true;
  };
  const auto give_up = [&]() {
    discard();
    stop();
  };

  for (const quarn_content::Segment& s : paint.path.segments) {
    switch (s.kind) {
      case Kind::Move:
        // The old subpath's closing line must be recorded before its start point is overwritten.
        if (!record_closing()) return give_up();
        current = subpath_start = apply(ctm, s.p[0][0], s.p[0][1]);
        break;
      case Kind::Line: {
        if (!current) break;
        const Point p = apply(ctm, s.p[0][0], s.p[0][1]);
        building([&] { g.edge(*current, p); });
        // Moves on even when edge() refused the line as too short.
        current = p;
        break;
      }
      case Kind::Curve: {
        if (!current) break;
        const Point p0 = *current;
        const Point p1 = apply(ctm, s.p[0][0], s.p[0][1]);
        const Point p2 = apply(ctm, s.p[1][0], s.p[1][1]);
        const Point p3 = apply(ctm, s.p[2][0], s.p[2][1]);
        if (!valid_point(p0) || !valid_point(p1) || !valid_point(p2) || !valid_point(p3)) break;
        building([&] {
          const std::size_t before = g.segments.size();
          g.curve(p0, p1, p2, p3);
          // Chords add no targets of their own, so the whole curve gives its two ends and its
          // point at t = 0.5, and only if a chord was added. Controls (0,0), (0,8), (8,8), (8,0)
          // give (4,6).
          if (g.segments.size() > before)
            g.target(p0, p3,
                     {(p0.x + 3 * p1.x + 3 * p2.x + p3.x) / 8, (p0.y + 3 * p1.y + 3 * p2.y + p3.y) / 8});
        });
        current = p3;
        break;
      }
      case Kind::Close:
        if (current && subpath_start) {
          building([&] { g.edge(*current, *subpath_start); });
          // With the current point back at the start, record_closing finds no gap and the closing
          // edge is not added a second time.
          current = subpath_start;
        }
        break;
      case Kind::Rect: {
        if (!record_closing()) return give_up();
        const double x = s.p[0][0], y = s.p[0][1], w = s.p[1][0], h = s.p[1][1];
        // Each corner is mapped separately, so a rotated or skewed matrix gives the right
        // parallelogram.
        const Point c[4] = {apply(ctm, x, y), apply(ctm, x + w, y), apply(ctm, x + w, y + h),
                            apply(ctm, x, y + h)};
        building([&] {
          for (int i = 0; i < 4; ++i) g.edge(c[i], c[(i + 1) % 4]);
        });
        current = subpath_start = c[0];
        break;
      }
    }
  }
  // A path that filled the geometry while it was built is never painted.
  if (full()) return give_up();

  if (paint.fill) {
    // A fill closes every subpath, and the last one has no following Move or Rect to record it.
    if (!record_closing()) return give_up();
    for (const Segment& line : closing_) {
      // An edge adds one segment and three targets, so room for all of them is checked first.
      // Running out here keeps the path and only marks the geometry truncated, unlike give_up.
      if (g.segments.size() >= kMaxSegments || g.endpoints.size() + g.midpoints.size() + 3 > kMaxTargets) {
        pending_truncated = true;
        break;
      }
      building([&] { g.edge(line.first, line.second); });
    }
  } else if (paint.stroke && paint.close) {
    // Only the last subpath is closed here. If Close already did so, the edge has no length and
    // edge() drops it.
    if (current && subpath_start) building([&] { g.edge(*current, *subpath_start); });
  } else if (!paint.stroke) {
    discard();  // n paints nothing
  }
  // Set here only by the closing lines of a fill: an edge that met a bound earlier also left
  // full() true, and give_up has returned.
  if (pending_truncated) g.truncated = true;
}

}  // namespace

void Geometry::edge(Point a, Point b) {
  if (segments.size() >= kMaxSegments) {
    truncated = true;
    return;
  }
  // Written as a negation so that a NaN distance is refused as well.
  if (!valid_point(a) || !valid_point(b) || !(dist(a, b) > kDegenerate)) return;
  segments.emplace_back(a, b);
  // Tested once for the three entries, so an edge's ends and midpoint go in together or not at
  // all. The segment stays even when the targets are full.
  if (endpoints.size() + midpoints.size() < kMaxTargets) {
    endpoints.push_back(a);
    endpoints.push_back(b);
    midpoints.push_back(lerp(a, b));
  } else {
    truncated = true;
  }
}

void Geometry::curve(Point p0, Point p1, Point p2, Point p3, int depth) {
  if (segments.size() >= kMaxSegments) {
    truncated = true;
    return;
  }
  if (depth <= kMaxCurveDepth) {
    const double dx = p3.x - p0.x, dy = p3.y - p0.y;
    const double len2 = dx * dx + dy * dy;
    // Measures to the chord as a segment, not as an endless line, so a control point past an end
    // counts. With the chord from (0,0) to (10,0), a control at (12,0) is 2 away and forces a
    // split. A chord without length is measured from p0.
    const auto off = [&](Point p) {
      if (len2 < kDegenerateSquared) return dist(p, p0);
      return dist(p, nearest_on(p0, p3, p));
    };
    const double d1 = off(p1), d2 = off(p2);
    const double worst = std::max(d1, d2);
    // std::max can hide a NaN in its second argument, so both distances are tested by themselves.
    if (std::isnan(d1) || std::isnan(d2) || worst > kFlatness) {
      const Point p01 = lerp(p0, p1), p12 = lerp(p1, p2), p23 = lerp(p2, p3);
      const Point p012 = lerp(p01, p12), p123 = lerp(p12, p23);
      const Point mid = lerp(p012, p123);
      // Both halves use the same mid, and the first is walked first, so the chords join up and run
      // in order from p0 to p3.
      curve(p0, p01, p012, mid, depth + 1);
      curve(mid, p123, p23, p3, depth + 1);
      return;
    }
  }
  if (valid_point(p0) && valid_point(p3) && dist(p0, p3) > kDegenerate) segments.emplace_back(p0, p3);
}

void Geometry::target(Point a, Point b, Point mid) {
  if (endpoints.size() + midpoints.size() >= kMaxTargets) {
    truncated = true;
    return;
  }
  endpoints.push_back(a);
  endpoints.push_back(b);
  midpoints.push_back(mid);
}

std::expected<std::optional<Snap>, MeasureError> Geometry::snap(Point q, double r,
                                                                const SnapOptions& options) const {
  if (!valid_point(q)) return std::unexpected(invalid(std::string(kGeometryMessage)));
  // NaN fails these comparisons and is refused with the negative and oversized values.
  if (!(std::isfinite(r) && r >= 0 && r <= kMaxTolerance))
    return std::unexpected(invalid("snap tolerance must be between 0 and 10000 user units"));
  std::optional<Snap> best;
  const auto offer = [&](Point p, SnapKind kind) {
    const double d = dist(p, q);
    // The tolerance is inclusive, so r = 0 still accepts a candidate lying exactly on q.
    if (!(d <= r)) return;
    if (!best || d < best->distance - kTie) best = Snap{p, d, kind};
  };
  // The order of the passes is the order of preference at equal distance: an endpoint beats a
  // midpoint, and both beat an intersection.
  if (options.endpoints)
    for (Point p : endpoints) offer(p, SnapKind::Endpoint);
  if (options.midpoints)
    for (Point p : midpoints) offer(p, SnapKind::Midpoint);
  if (options.intersections) {
    std::vector<const Segment*> nearby;
    for (const Segment& s : segments) {
      if (nearby.size() >= kMaxNearby) break;
      // A crossing within r of q lies on both segments, so a segment farther away than r cannot
      // contribute one.
      if (dist(nearest_on(s.first, s.second, q), q) <= r) nearby.push_back(&s);
    }
    for (std::size_t i = 0; i < nearby.size(); ++i) {
      for (std::size_t j = i + 1; j < nearby.size(); ++j) {
        const Point a = nearby[i]->first, c = nearby[j]->first;
        const Point d{nearby[i]->second.x - a.x, nearby[i]->second.y - a.y};
        const Point e{nearby[j]->second.x - c.x, nearby[j]->second.y - c.y};
        const Point w{c.x - a.x, c.y - a.y};
        // Solves a + t*d = c + u*e by cross products. For a = (0,0), d = (10,0), c = (4,-3), e =
        // (0,6): det is 60, t is 24/60 = 0.4, u is 30/60 = 0.5, and the crossing is (4,0).
        const double det = d.x * e.y - d.y * e.x;
        if (!std::isfinite(det) || std::abs(det) < kParallel) continue;
        const double t = (w.x * e.y - w.y * e.x) / det;
        const double u = (w.x * d.y - w.y * d.x) / det;
        // The ends count, so segments that merely touch also meet.
        if (!(t >= 0 && t <= 1 && u >= 0 && u <= 1)) continue;
        offer({a.x + t * d.x, a.y + t * d.y}, SnapKind::Intersection);
      }
    }
  }
  // The nearest point of a segment is at least as close as its ends or midpoint, so it would crowd
  // them out if it were offered beside them.
  if (options.paths && !best)
    for (const Segment& s : segments) offer(nearest_on(s.first, s.second, q), SnapKind::Path);
  return best;
}

// True when more than kMaxNearby segments come within the radius, which is when snap() leaves some
// out of its search for crossings. Exactly kMaxNearby gives false.
bool Geometry::intersection_limited(Point q, double radius) const {
  std::size_t count = 0;
  for (const Segment& s : segments) {
    if (dist(nearest_on(s.first, s.second, q), q) <= radius && ++count >= kMaxNearby + 1) return true;
  }
  return false;
}

std::expected<Geometry, MeasureError> geometry(const Document& document, std::size_t page_index) {
  auto p = page(document, page_index);
  if (!p) return std::unexpected(p.error());
  Geometry geometry;
  auto budget = quarn_cos::budget::DecodeBudget::new_(kMaxDecoded, kMaxStreams);
  Collector collector(geometry, budget);
  const Object* contents = p->dict.get("Contents");
  // A page without contents is an empty geometry, not an error.
  if (!contents) return geometry;
  // The page's streams are read as one content; after one that fails to
  // decode nothing more is.
  quarn_cos::Buffer joined;
  bool spent = false;
  for (auto& part : budget.decode_contents(document, *contents)) {
    // Reached only if a further stream follows the failed one; a failure in the last stream is
    // counted in unreadable without setting truncated here.
    if (spent) {
      geometry.truncated = true;
      break;
    }
    if (!part) {
      collector.unreadable();
      spent = true;
      continue;
    }
    joined.insert(joined.end(), part->begin(), part->end());
    // Keeps the last token of one stream from running into the first token of the next.
    joined.push_back(' ');
  }
  const auto parsed = quarn_content::parse(joined);
  const quarn_cos::held::HeldDict resources = quarn_cos::held::dict_entry(document, p->dict, "Resources");
  quarn_content::Options options;
  options.max_saved = kMaxSavedStates;
  options.max_form_depth = kMaxDepth - 1;  // the page is the first level
  options.max_forms = kMaxStreams - 1;
  options.read_text = false;
  quarn_content::Interpreter interpreter(document, collector, budget, options);
  const Dict none;
  interpreter.run(parsed.ops, resources ? *resources : none, Matrix{});
  return geometry;
}

// Turns the point about the anchor to the nearest multiple of 45 degrees and keeps its distance.
// From (0,0), the point (10,1) is at about 5.7 degrees and becomes about (10.05, 0). A point equal
// to the anchor comes back as the anchor, since the distance is zero.
Point constrain(Point anchor, Point point) {
  const double d = dist(anchor, point);
  const double theta = std::atan2(point.y - anchor.y, point.x - anchor.x);
  const double step = std::numbers::pi / 4;
  const double snapped = std::round(theta / step) * step;
  return {anchor.x + d * std::cos(snapped), anchor.y + d * std::sin(snapped)};
}

}  // namespace quarn_measure::snap
