// Boxes and underlines drawn by a page's own content. The content is walked
// by the shared interpreter; this device reads the paths it paints, each
// point under the matrix the path is painted in.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "quarn_content/interpret.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_forms/detect.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_forms::detect {

namespace {

using quarn_content::GraphicsState;
using quarn_content::Matrix;
using quarn_content::Op;
using quarn_content::OpCode;
using Point = std::array<double, 2>;

// Results per page, so that the candidate search over them stays bounded
// however many rectangles a page draws.
constexpr std::size_t kMaxShapes = 4000;
// The save stack kept for this walk; deeper q/Q pairs are counted only.
constexpr std::size_t kMaxSaved = 256;
constexpr double kTiny = 1e-6;

bool finite(const Point& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

bool finite(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

double clamp_finite(double v) {
  constexpr double kMax = std::numeric_limits<double>::max();
  if (std::isnan(v)) return 0;
  return std::clamp(v, -kMax, kMax);
}

// Whether `p` lies on a straight axis-parallel run from `a` to `b`.
bool on_run(const Point& a, const Point& p, const Point& b) {
  for (int axis = 0; axis < 2; ++axis) {
    const int other = 1 - axis;
    if (std::abs(a[other] - p[other]) < kTiny && std::abs(p[other] - b[other]) < kTiny) {
      const double lo = std::min(a[axis], b[axis]) - kTiny;
      const double hi = std::max(a[axis], b[axis]) + kTiny;
      if (p[axis] >= lo && p[axis] <= hi) return true;
    }
  }
  return false;
}

// A closed outline of four points whose edges turn between horizontal and
// vertical: an axis-aligned rectangle.
bool is_rectangle(const std::vector<Point>& pts) {
  if (pts.size() != 4) return false;
  int previous = -1;
  for (std::size_t i = 0; i < 4; ++i) {
    const Point& a = pts[i];
    const Point& b = pts[(i + 1) % 4];
    const bool flat_x = std::abs(b[0] - a[0]) < kTiny;
    const bool flat_y = std::abs(b[1] - a[1]) < kTiny;
    if (flat_x == flat_y) return false;
    const int horizontal = flat_y ? 1 : 0;
    if (previous == horizontal) return false;
    previous = horizontal;
  }
  return true;
}

Rect bounds(const std::vector<Point>& pts) {
  Rect r{pts[0][0], pts[0][1], pts[0][0], pts[0][1]};
  for (const auto& p : pts) {
    r.x0 = std::min(r.x0, p[0]);
    r.y0 = std::min(r.y0, p[1]);
    r.x1 = std::max(r.x1, p[0]);
    r.y1 = std::max(r.y1, p[1]);
  }
  return r;
}

class ShapeDevice final : public quarn_content::Device {
 public:
  Shapes shapes;

  // Saves and matrix changes, which decide whether the interpreter's matrix
  // can be trusted when a path is painted.
  void before(std::size_t, const Op& op, const GraphicsState& gs) override {
    seen_ = gs.ctm;
    switch (quarn_content::op_code(op.name)) {
      case OpCode::Q:
        restore(gs);
        break;
      case OpCode::cm:
        // A matrix change inside a level the interpreter could not save
        // outlives that level's Q.
        if (overflow_ > 0 && Matrix::from_operands(op.operands))
          changed_at_ = std::min(changed_at_.value_or(overflow_), overflow_);
        break;
      default:
        break;
    }
  }

  // A painted path, read point by point under the matrix it is painted in.
  void path(const quarn_content::PathPaint& paint) override {
    using Kind = quarn_content::Segment::Kind;
    // The interpreter keeps a matrix changed past the save stack; the
    // correction puts back the one saved at the first unsaved q.
    const Matrix ctm = correction_ ? paint.state.ctm.then(*correction_) : paint.state.ctm;
    auto at = [&](const Point& p) { return ctm.apply(p[0], p[1]); };
    for (const auto& segment : paint.path.segments) {
      switch (segment.kind) {
        case Kind::Move:
          DetectionPath::finish(path_, finished_);
          current_ = at(segment.p[0]);
          path_.points.push_back(*current_);
          break;
        case Kind::Line:
          if (current_) line_to(at(segment.p[0]));
          break;
        case Kind::Curve:
          path_.irregular = true;
          current_ = at(segment.p[2]);
          break;
        case Kind::Close:
          path_.closed = true;
          if (!path_.points.empty()) current_ = path_.points.front();
          break;
        case Kind::Rect: {
          DetectionPath::finish(path_, finished_);
          const auto& [x, y] = segment.p[0];
          const auto& [w, h] = segment.p[1];
          Rect r = ctm.bbox(Rect{x, y, x + w, y + h});
          pending_.push_back(Rect{clamp_finite(r.x0), clamp_finite(r.y0), clamp_finite(r.x1), clamp_finite(r.y1)});
          path_.irregular = true;
          current_ = at(segment.p[0]);
          path_.points.push_back(*current_);
          break;
        }
      }
    }
    // n paints nothing, and a path under a matrix that may be wrong is no
    // place for a field.
    if (lost_ || (!paint.stroke && !paint.fill)) {
      discard();
      return;
    }
    if (paint.close) path_.closed = true;
    this->paint(paint.fill);
  }

  void unsaved(std::size_t, const Op&) override {
    // The matrix to come back to once every unsaved level is closed.
    if (overflow_ == 0) kept_ = correction_ ? seen_.then(*correction_) : seen_;
    if (overflow_ < std::numeric_limits<std::size_t>::max()) ++overflow_;
  }

  // Forms are not entered: a field's rules are drawn by the page itself.
  bool enter_form(const quarn_content::FormDraw&) override { return false; }

  bool done() const override { return shapes.boxes.size() >= kMaxShapes && shapes.lines.size() >= kMaxShapes; }

 private:
  void restore(const GraphicsState& gs) {
    if (overflow_ > 0) {
      --overflow_;
      if (changed_at_ && overflow_ < *changed_at_) lost_ = true;
      if (overflow_ == 0) {
        // Every unsaved level is closed: the matrix is the one kept at the
        // first of them again, which the interpreter's own (still changed)
        // matrix reaches through the correction.
        if (changed_at_) {
          auto undo = gs.ctm.invert();
          if (undo) {
            correction_ = undo->then(kept_);
            lost_ = false;
          }
        } else {
          lost_ = false;
        }
        changed_at_.reset();
      }
    } else if (gs.depth > 0) {
      // A saved state comes back whole, matrix included.
      lost_ = false;
      correction_.reset();
    }
  }

  void line_to(const Point& p) {
    const Point from = *current_;
    if (path_.closed) {
      path_.irregular = true;
    } else if (!path_.irregular) {
      if (path_.points.size() >= DetectionPath::kMaxPoints) {
        path_.irregular = true;
      } else {
        if (path_.points.empty()) path_.points.push_back(from);
        path_.points.push_back(p);
      }
    }
    if (std::abs(from[1] - p[1]) < 0.5 && std::abs(from[0] - p[0]) > 1)
      path_.segments.push_back(Rect{std::min(from[0], p[0]), from[1], std::max(from[0], p[0]), from[1]});
    current_ = p;
  }

  void discard() {
    finished_.clear();
    pending_.clear();
    path_ = DetectionPath{};
    current_.reset();
  }

  void paint(bool fills) {
    DetectionPath::finish(path_, finished_);
    std::vector<Rect> segments;
    auto give = [&](const DetectionPath& p) { segments.insert(segments.end(), p.segments.begin(), p.segments.end()); };
    for (auto& p : finished_) {
      if (p.irregular || !std::all_of(p.points.begin(), p.points.end(), [](const Point& q) { return finite(q); })) {
        give(p);
        continue;
      }
      std::vector<Point> pts = p.points;
      bool coincident = false;
      if (pts.size() >= 2 && std::abs(pts.front()[0] - pts.back()[0]) <= kTiny &&
          std::abs(pts.front()[1] - pts.back()[1]) <= kTiny) {
        pts.pop_back();
        coincident = true;
      }
      if (!p.closed && !coincident && !fills) {
        give(p);
        continue;
      }
      // Points in the middle of a straight edge do not change the outline.
      while (pts.size() > 4) {
        bool removed = false;
        for (std::size_t i = 0; i < pts.size(); ++i) {
          const Point& prev = pts[(i + pts.size() - 1) % pts.size()];
          const Point& next = pts[(i + 1) % pts.size()];
          if (on_run(prev, pts[i], next)) {
            pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
            break;
          }
        }
        if (!removed) break;
      }
      if (is_rectangle(pts))
        pending_.push_back(bounds(pts));
      else
        give(p);
    }
    for (const auto& r : pending_) {
      if (r.y1 - r.y0 < 1.5 && r.x1 - r.x0 > 1) {
        const double mid = (r.y0 + r.y1) / 2;
        add_line(Rect{r.x0, mid, r.x1, mid});
      } else {
        add_box(r);
      }
    }
    for (const auto& s : segments) add_line(s);
    pending_.clear();
    finished_.clear();
    current_.reset();
  }

  // Geometry that overflowed to an infinity is no place for a field.
  void add_line(const Rect& r) {
    if (finite(r) && shapes.lines.size() < kMaxShapes) shapes.lines.push_back(r);
  }
  void add_box(const Rect& r) {
    if (finite(r) && shapes.boxes.size() < kMaxShapes) shapes.boxes.push_back(r);
  }

  DetectionPath path_;
  std::vector<DetectionPath> finished_;
  std::vector<Rect> pending_;
  std::optional<Point> current_;
  // q operators open past the save stack, the shallowest of those levels in
  // which cm changed the matrix, and whether the matrix in force may be
  // wrong because such a change outlived its level.
  std::size_t overflow_ = 0;
  std::optional<std::size_t> changed_at_;
  bool lost_ = false;
  // The matrix of the op being read, the one in force at the first unsaved
  // q, and what turns the interpreter's matrix into the right one after
  // the unsaved levels closed (none while it is right as it stands).
  Matrix seen_;
  Matrix kept_;
  std::optional<Matrix> correction_;
};

}  // namespace

void DetectionPath::finish(DetectionPath& current, std::vector<DetectionPath>& finished) {
  DetectionPath taken = std::move(current);
  current = DetectionPath{};
  if (taken.segments.empty() && (taken.irregular || taken.points.size() <= 3)) return;
  finished.push_back(std::move(taken));
}

Shapes page_shapes(const quarn_cos::document::Document& document, std::size_t page_index) {
  auto pages = quarn_model::pages(document);
  if (page_index >= pages.size()) return {};
  ShapeDevice device;
  auto budget = quarn_cos::budget::DecodeBudget::page();
  quarn_content::Options options;
  options.max_saved = kMaxSaved;
  options.read_text = false;
  options.read_colour = false;
  quarn_content::Interpreter interpreter(document, device, budget, options);
  interpreter.run_page(pages[page_index].dict);
  return std::move(device.shapes);
}

}  // namespace quarn_forms::detect
