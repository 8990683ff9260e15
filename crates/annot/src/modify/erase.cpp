// Erasing parts of a freehand drawing with a round eraser.

#include <algorithm>
#include <cmath>

#include "common.hpp"
#include "quarn_annot/create.hpp"
#include "quarn_annot/rect.hpp"

namespace quarn_annot::modify {

using namespace detail;

namespace {

// No erased gap can be skipped when the points tested lie at most half the
// radius apart; the cap keeps a tiny radius on a long segment bounded.
constexpr double kMaxPiecesPerSegment = 2000;

double distance(Point a, Point b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

double distance_to_path(Point x, std::span<const Point> path) {
  if (path.size() == 1) return distance(x, path[0]);
  double best = INFINITY;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    Point a = path[i], b = path[i + 1];
    double dx = b.x - a.x, dy = b.y - a.y;
    double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? std::clamp(((x.x - a.x) * dx + (x.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
    best = std::min(best, distance(x, {a.x + t * dx, a.y + t * dy}));
  }
  return best;
}

// Splits the dense walk of the strokes into the runs the eraser left: each
// run of two or more points not erased becomes a stroke of those points.
class RunCutter {
 public:
  RunCutter(std::span<const Point> path, double radius, std::vector<types::Stroke>& out)
      : path_(path), radius_(radius), out_(out) {}

  void visit(Point p) {
    if (distance_to_path(p, path_) <= radius_) {
      erased_ = true;
      flush();
      return;
    }
    run_.push_back(p);
  }

  // Ends the current run: one of at least two points becomes a stroke.
  void flush() {
    if (run_.size() >= 2) out_.push_back(std::move(run_));
    run_.clear();
  }

  bool erased() const { return erased_; }

 private:
  std::span<const Point> path_;
  double radius_;
  std::vector<types::Stroke>& out_;
  types::Stroke run_;
  bool erased_ = false;
};

void walk(const types::Stroke& stroke, double radius, RunCutter& cutter) {
  if (stroke.empty()) return;
  for (std::size_t i = 0; i + 1 < stroke.size(); ++i) {
    Point p = stroke[i], q = stroke[i + 1];
    double pieces = std::ceil(distance(p, q) / (0.5 * radius));
    std::size_t k =
        std::isfinite(pieces) ? static_cast<std::size_t>(std::clamp(pieces, 1.0, kMaxPiecesPerSegment)) : 1;
    for (std::size_t j = 0; j < k; ++j) {
      double t = static_cast<double>(j) / static_cast<double>(k);
      cutter.visit({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
    }
  }
  cutter.visit(stroke.back());
  cutter.flush();
}

double half_width(const Document& document, const Dict& annotation) {
  if (const Object* bs = annotation.get("BS")) {
    auto style = document.resolve(*bs);
    if (const Dict* d = style->as_dict()) {
      if (const Object* w = d->get("W")) {
        if (auto v = number(*w)) return *v * 0.5 + 1;
      }
    }
  }
  return 1.5;
}

}  // namespace

std::expected<bool, AnnotError> erase_ink(Document& document, std::size_t page, std::size_t annotation,
                                          std::span<const Point> path, double radius,
                                          const types::Meta& meta) {
  auto target = find_unlocked(document, page, annotation);
  if (!target) return std::unexpected(target.error());
  const Dict& before = target->before;
  if (!has_subtype(before, "Ink")) return std::unexpected(AnnotError("only drawings can be erased"));
  bool path_ok = !path.empty() && std::isfinite(radius) && radius > 0;
  for (const auto& p : path) path_ok = path_ok && in_range(p.x) && in_range(p.y);
  if (!path_ok) return std::unexpected(AnnotError("invalid eraser path"));

  auto strokes = read_strokes(document, before);
  std::size_t total = 0;
  for (const auto& stroke : strokes) total += stroke.size();
  // The same bound as a point list from a caller: a drawing beyond it is
  // refused rather than walked point by point.
  if (total > kMaxPoints)
    return std::unexpected(AnnotError("the drawing has more than 100000 points to erase"));

  std::vector<types::Stroke> kept;
  RunCutter cutter(path, radius, kept);
  for (const auto& stroke : strokes) walk(stroke, radius, cutter);
  if (!cutter.erased()) return false;
  if (kept.empty()) {
    if (auto deleted = delete_annotation(document, page, annotation); !deleted) {
      return std::unexpected(deleted.error());
    }
    return true;
  }

  double h = half_width(document, before);
  auto bounds = create::bounds(kept);
  Dict d = before;
  if (bounds) d.set("Rect", rect_object({bounds->x0 - h, bounds->y0 - h, bounds->x1 + h, bounds->y1 + h}));
  d.set("InkList", strokes_object(kept));
  touch(d, meta);
  if (auto written = write_back(document, target->ref, std::move(d)); !written) {
    return std::unexpected(written.error());
  }
  // The engine discards the edit's copy of the document on failure.
  if (auto drawn = draw::set_appearance(document, target->ref.num, target->ref.generation); !drawn) {
    return std::unexpected(drawn.error());
  }
  return true;
}

}  // namespace quarn_annot::modify
