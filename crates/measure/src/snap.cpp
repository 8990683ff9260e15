#include "quarn_measure/snap.hpp"

#include <cmath>
#include <numbers>
#include <unordered_set>

#include "quarn_content/matrix.hpp"
#include "quarn_content/ops.hpp"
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
constexpr double kDegenerateSquared = 1e-18;
constexpr double kFlatness = 0.2;
constexpr int kMaxCurveDepth = 11;
constexpr double kParallel = 1e-12;
constexpr double kTie = 1e-9;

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
  if (!(len2 >= kDegenerateSquared)) return a;
  double t = ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2;
  t = std::clamp(t, 0.0, 1.0);
  return {a.x + t * dx, a.y + t * dy};
}

Point apply(const Matrix& m, double x, double y) {
  const auto [px, py] = m.apply(x, y);
  return {px, py};
}

std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

class Walker {
 public:
  explicit Walker(const Document& document) : document_(document) {}

  void walk(const Object& object, const Dict* resources, const Matrix& matrix, std::size_t depth);
  Geometry geometry;

 private:
  void ops(std::span<const std::uint8_t> bytes, const Dict* resources, const Matrix& start,
           std::size_t depth);
  std::uint64_t allowance() const { return kMaxDecoded - std::min(charged_, kMaxDecoded); }

  const Document& document_;
  std::unordered_set<ObjRef> active_;
  std::uint64_t charged_ = 0;
  std::size_t streams_ = 0;
};

void Walker::walk(const Object& object, const Dict* resources, const Matrix& matrix, std::size_t depth) {
  if (depth >= kMaxDepth || streams_ >= kMaxStreams || geometry.truncated) {
    geometry.truncated = true;
    return;
  }
  const ObjectPtr resolved = document_.resolve(object);
  if (const auto* stream = resolved->as_stream()) {
    if (allowance() == 0) {
      geometry.truncated = true;
      return;
    }
    auto bytes = stream->decoded_within(allowance());
    if (!bytes) {
      if (geometry.unreadable < UINT32_MAX) ++geometry.unreadable;
      // A stream that failed may have been a decompression bomb: spend the
      // rest of the allowance so nothing else is decoded.
      charged_ = kMaxDecoded;
      return;
    }
    ops(*bytes, resources, matrix, depth);
    return;
  }
  if (const Array* array = resolved->as_array()) {
    quarn_cos::Buffer joined;
    for (const Object& element : *array) {
      const ObjectPtr item = document_.resolve(element);
      const auto* stream = item->as_stream();
      if (!stream) continue;
      const std::uint64_t left = allowance() > joined.size() ? allowance() - joined.size() : 0;
      if (left == 0) {
        geometry.truncated = true;
        break;
      }
      auto bytes = stream->decoded_within(left);
      if (!bytes) {
        if (geometry.unreadable < UINT32_MAX) ++geometry.unreadable;
        charged_ = kMaxDecoded;
        continue;
      }
      joined.insert(joined.end(), bytes->begin(), bytes->end());
      joined.push_back(' ');
    }
    ops(joined, resources, matrix, depth);
  }
}

void Walker::ops(std::span<const std::uint8_t> bytes, const Dict* resources, const Matrix& start,
                 std::size_t depth) {
  charged_ = add_sat(charged_, bytes.size());
  ++streams_;
  Geometry& g = geometry;
  const std::size_t seg_mark = g.segments.size(), end_mark = g.endpoints.size(),
                    mid_mark = g.midpoints.size();
  std::size_t seg0 = seg_mark, end0 = end_mark, mid0 = mid_mark;  // start of the pending path
  bool pending_truncated = false;
  std::vector<Segment> closing;
  Matrix ctm = start;
  std::vector<Matrix> saved;
  std::optional<Point> current, subpath_start;
  const Dict* xobjects = nullptr;
  ObjectPtr xobjects_holder;
  bool xobjects_looked_up = false;

  // Edges of the path under construction go straight into the geometry; a
  // bound they reach is the path's own until the path is painted.
  const auto building = [&](auto&& fn) {
    const bool was = g.truncated;
    fn();
    if (!was && g.truncated) {
      g.truncated = false;
      pending_truncated = true;
    }
  };
  const auto commit = [&]() {
    if (pending_truncated) g.truncated = true;
    pending_truncated = false;
    seg0 = g.segments.size(), end0 = g.endpoints.size(), mid0 = g.midpoints.size();
    closing.clear();
    current.reset();
    subpath_start.reset();
  };
  const auto discard = [&]() {
    g.segments.resize(seg0);
    g.endpoints.resize(end0);
    g.midpoints.resize(mid0);
    closing.clear();
    current.reset();
    subpath_start.reset();
  };
  // Records the open subpath's closing line, for a later fill. False when
  // the list is full and the rest of the stream has to be ignored.
  const auto record_closing = [&]() {
    if (current && subpath_start && dist(*current, *subpath_start) > kDegenerate) {
      if (closing.size() >= kMaxSegments) {
        g.truncated = true;
        return false;
      }
      closing.emplace_back(*current, *subpath_start);
    }
    return true;
  };

  auto reader = quarn_content::ops(bytes);
  while (auto op = reader.next()) {
    if (g.segments.size() >= kMaxSegments || g.endpoints.size() + g.midpoints.size() >= kMaxTargets) {
      g.truncated = true;
      break;
    }
    const std::string& name = op->name;
    if (name == "q") {
      if (saved.size() >= kMaxSavedStates) {
        g.truncated = true;
        break;
      }
      saved.push_back(ctm);
    } else if (name == "Q") {
      if (saved.empty()) {
        ctm = start;
      } else {
        ctm = saved.back();
        saved.pop_back();
      }
    } else if (name == "cm") {
      if (auto v = op->nums(6)) ctm = Matrix{(*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4], (*v)[5]}.then(ctm);
    } else if (name == "m") {
      auto v = op->nums(2);
      if (!v) continue;
      if (!record_closing()) break;
      current = subpath_start = apply(ctm, (*v)[0], (*v)[1]);
    } else if (name == "l") {
      auto v = op->nums(2);
      if (!v || !current) continue;
      const Point p = apply(ctm, (*v)[0], (*v)[1]);
      building([&] { g.edge(*current, p); });
      current = p;
    } else if (name == "c" || name == "v" || name == "y") {
      auto v = op->nums(name == "c" ? 6 : 4);
      if (!v || !current) continue;
      Point p1, p2, p3;
      if (name == "c") {
        p1 = apply(ctm, (*v)[0], (*v)[1]);
        p2 = apply(ctm, (*v)[2], (*v)[3]);
        p3 = apply(ctm, (*v)[4], (*v)[5]);
      } else if (name == "v") {
        p1 = *current;
        p2 = apply(ctm, (*v)[0], (*v)[1]);
        p3 = apply(ctm, (*v)[2], (*v)[3]);
      } else {
        p1 = apply(ctm, (*v)[0], (*v)[1]);
        p3 = apply(ctm, (*v)[2], (*v)[3]);
        p2 = p3;
      }
      const Point p0 = *current;
      if (!valid_point(p0) || !valid_point(p1) || !valid_point(p2) || !valid_point(p3)) continue;
      building([&] {
        const std::size_t before = g.segments.size();
        g.curve(p0, p1, p2, p3);
        if (g.segments.size() > before)
          g.target(p0, p3,
                   {(p0.x + 3 * p1.x + 3 * p2.x + p3.x) / 8, (p0.y + 3 * p1.y + 3 * p2.y + p3.y) / 8});
      });
      current = p3;
    } else if (name == "h") {
      if (current && subpath_start) {
        building([&] { g.edge(*current, *subpath_start); });
        current = subpath_start;
      }
    } else if (name == "re") {
      auto v = op->nums(4);
      if (!v) continue;
      if (!record_closing()) break;
      const double x = (*v)[0], y = (*v)[1], w = (*v)[2], h = (*v)[3];
      const Point c[4] = {apply(ctm, x, y), apply(ctm, x + w, y), apply(ctm, x + w, y + h),
                          apply(ctm, x, y + h)};
      building([&] {
        for (int i = 0; i < 4; ++i) g.edge(c[i], c[(i + 1) % 4]);
      });
      current = subpath_start = c[0];
    } else if (name == "S") {
      commit();
    } else if (name == "s") {
      if (current && subpath_start) building([&] { g.edge(*current, *subpath_start); });
      commit();
    } else if (name == "f" || name == "F" || name == "f*" || name == "B" || name == "B*" || name == "b" ||
               name == "b*") {
      if (!record_closing()) break;
      for (const Segment& line : closing) {
        if (g.segments.size() >= kMaxSegments || g.endpoints.size() + g.midpoints.size() + 3 > kMaxTargets) {
          pending_truncated = true;
          break;
        }
        building([&] { g.edge(line.first, line.second); });
      }
      commit();
    } else if (name == "n") {
      if (pending_truncated) g.truncated = true;
      pending_truncated = false;
      discard();
    } else if (name == "Do") {
      if (op->operands.empty()) continue;
      const auto xname = op->operands.back().as_name();
      if (!xname) continue;
      if (!xobjects_looked_up) {
        xobjects_looked_up = true;
        if (resources) {
          if (const Object* x = resources->get("XObject")) {
            xobjects_holder = document_.resolve(*x);
            xobjects = xobjects_holder->dict_or_stream_dict();
          }
        }
      }
      if (!xobjects) continue;
      const Object* entry = xobjects->get(*xname);
      if (!entry) continue;
      const auto ref = entry->as_ref();
      if (ref && active_.contains(*ref)) continue;
      const ObjectPtr form = document_.resolve(*entry);
      const auto* stream = form->as_stream();
      if (!stream || stream->dict.name("Subtype") != std::optional<std::string_view>("Form")) continue;
      Matrix placement;
      if (const Object* m = stream->dict.get("Matrix")) {
        const ObjectPtr mv = document_.resolve(*m);
        if (const Array* a = mv->as_array(); a && a->size() == 6) {
          std::vector<Object> six;
          for (const Object& e : *a) six.push_back(*document_.resolve(e));
          if (auto parsed = Matrix::from_operands(six)) placement = *parsed;
        }
      }
      const Dict* form_resources = resources;
      ObjectPtr form_resources_holder;
      if (const Object* r = stream->dict.get("Resources")) {
        form_resources_holder = document_.resolve(*r);
        if (const Dict* d = form_resources_holder->as_dict()) form_resources = d;
      }
      // The form's paths are its own and painted; the path under
      // construction here stays pending after them.
      std::vector<Segment> held_segments(g.segments.begin() + seg0, g.segments.end());
      std::vector<Point> held_endpoints(g.endpoints.begin() + end0, g.endpoints.end());
      std::vector<Point> held_midpoints(g.midpoints.begin() + mid0, g.midpoints.end());
      g.segments.resize(seg0), g.endpoints.resize(end0), g.midpoints.resize(mid0);
      if (ref) active_.insert(*ref);
      walk(*entry, form_resources, placement.then(ctm), depth + 1);
      if (ref) active_.erase(*ref);
      seg0 = g.segments.size(), end0 = g.endpoints.size(), mid0 = g.midpoints.size();
      g.segments.insert(g.segments.end(), held_segments.begin(), held_segments.end());
      g.endpoints.insert(g.endpoints.end(), held_endpoints.begin(), held_endpoints.end());
      g.midpoints.insert(g.midpoints.end(), held_midpoints.begin(), held_midpoints.end());
      if (g.segments.size() > kMaxSegments || g.endpoints.size() + g.midpoints.size() > kMaxTargets) {
        // The form filled the geometry: the path held back no longer fits.
        g.segments.resize(seg0), g.endpoints.resize(end0), g.midpoints.resize(mid0);
        pending_truncated = true;
      }
    }
  }
  // A path never painted leaves nothing behind.
  discard();
}

}  // namespace

void Geometry::edge(Point a, Point b) {
  if (segments.size() >= kMaxSegments) {
    truncated = true;
    return;
  }
  if (!valid_point(a) || !valid_point(b) || !(dist(a, b) > kDegenerate)) return;
  segments.emplace_back(a, b);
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
    const auto off = [&](Point p) {
      if (len2 < kDegenerateSquared) return dist(p, p0);
      return dist(p, nearest_on(p0, p3, p));
    };
    const double d1 = off(p1), d2 = off(p2);
    const double worst = std::max(d1, d2);
    if (std::isnan(d1) || std::isnan(d2) || worst > kFlatness) {
      const Point p01 = lerp(p0, p1), p12 = lerp(p1, p2), p23 = lerp(p2, p3);
      const Point p012 = lerp(p01, p12), p123 = lerp(p12, p23);
      const Point mid = lerp(p012, p123);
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
  if (!(std::isfinite(r) && r >= 0 && r <= kMaxTolerance))
    return std::unexpected(invalid("snap tolerance must be between 0 and 10000 user units"));
  std::optional<Snap> best;
  const auto offer = [&](Point p, SnapKind kind) {
    const double d = dist(p, q);
    if (!(d <= r)) return;
    if (!best || d < best->distance - kTie) best = Snap{p, d, kind};
  };
  if (options.endpoints)
    for (Point p : endpoints) offer(p, SnapKind::Endpoint);
  if (options.midpoints)
    for (Point p : midpoints) offer(p, SnapKind::Midpoint);
  if (options.intersections) {
    std::vector<const Segment*> nearby;
    for (const Segment& s : segments) {
      if (nearby.size() >= kMaxNearby) break;
      if (dist(nearest_on(s.first, s.second, q), q) <= r) nearby.push_back(&s);
    }
    for (std::size_t i = 0; i < nearby.size(); ++i) {
      for (std::size_t j = i + 1; j < nearby.size(); ++j) {
        const Point a = nearby[i]->first, c = nearby[j]->first;
        const Point d{nearby[i]->second.x - a.x, nearby[i]->second.y - a.y};
        const Point e{nearby[j]->second.x - c.x, nearby[j]->second.y - c.y};
        const Point w{c.x - a.x, c.y - a.y};
        const double det = d.x * e.y - d.y * e.x;
        if (!std::isfinite(det) || std::abs(det) < kParallel) continue;
        const double t = (w.x * e.y - w.y * e.x) / det;
        const double u = (w.x * d.y - w.y * d.x) / det;
        if (!(t >= 0 && t <= 1 && u >= 0 && u <= 1)) continue;
        offer({a.x + t * d.x, a.y + t * d.y}, SnapKind::Intersection);
      }
    }
  }
  if (options.paths && !best)
    for (const Segment& s : segments) offer(nearest_on(s.first, s.second, q), SnapKind::Path);
  return best;
}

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
  Walker walker(document);
  const Dict* resources = nullptr;
  ObjectPtr holder;
  if (const Object* r = p->dict.get("Resources")) {
    holder = document.resolve(*r);
    resources = holder->dict_or_stream_dict();
  }
  if (const Object* contents = p->dict.get("Contents")) walker.walk(*contents, resources, Matrix{}, 0);
  return std::move(walker.geometry);
}

Point constrain(Point anchor, Point point) {
  const double d = dist(anchor, point);
  const double theta = std::atan2(point.y - anchor.y, point.x - anchor.x);
  const double step = std::numbers::pi / 4;
  const double snapped = std::round(theta / step) * step;
  return {anchor.x + d * std::cos(snapped), anchor.y + d * std::sin(snapped)};
}

}  // namespace quarn_measure::snap
