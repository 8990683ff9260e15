#include <algorithm>
#include <cmath>

#include "quarn_content/ops.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/held.hpp"
#include "quarn_edit/background.hpp"
#include "quarn_edit/text/lines.hpp"

namespace quarn_edit::background {

namespace held = quarn_cos::held;
using quarn_content::Matrix;
using quarn_content::Op;
using quarn_content::Rect;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;

namespace {

constexpr std::size_t kMaxSaved = 64;
constexpr std::size_t kMaxClipQuads = 63;  // before another is added

bool is_number(const Object& o) {
  return o.kind() == Object::Kind::Integer || o.kind() == Object::Kind::Real;
}

bool blend_is_normal(const quarn_cos::document::Document& document, const Object& value) {
  auto resolved = document.resolve(value);
  ObjectPtr element;
  auto name = resolved->as_name();
  if (!name) {
    auto array = resolved->as_array();
    if (!array || array->empty()) return false;
    element = document.resolve(array->front());
    name = element->as_name();
  }
  return name == "Normal" || name == "Compatible";
}

Colour from_cmyk(double c, double m, double y, double k) {
  return {(1 - c) * (1 - k), (1 - m) * (1 - k), (1 - y) * (1 - k)};
}

struct Rectangle {
  Quad quad;
  bool positive = false;  // orientation under the CTM
};

struct Walk {
  State state;
  std::vector<State> saved;
  std::size_t extra_saves = 0;
  std::vector<Rectangle> path;
  bool other_segments = false;
  bool pending = false;
};

std::optional<Colour> decide(const Walk& w, const Rect& crop, bool even_odd) {
  const State& s = w.state;
  bool opaque = s.fill_alpha >= 0.999;
  if (even_odd) {
    if (w.path.size() != 1) return std::nullopt;
  } else {
    if (w.path.empty()) return std::nullopt;
    bool first = w.path.front().positive;
    for (const auto& r : w.path)
      if (r.positive != first) return std::nullopt;
  }
  if (w.other_segments || !s.clip) return std::nullopt;
  for (const auto& q : *s.clip)
    if (!covers(q, crop)) return std::nullopt;
  if (!std::any_of(w.path.begin(), w.path.end(), [&](const Rectangle& r) { return covers(r.quad, crop); }))
    return std::nullopt;
  if (!opaque || !s.plain || !s.colour_known || w.pending) return std::nullopt;
  Colour c = s.colour;
  for (double& v : c) v = std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
  return c;
}

}  // namespace

Quad quad(const Matrix& m, const Rect& r) {
  auto p = [&](double x, double y) {
    auto [u, v] = m.apply(x, y);
    return std::array<double, 2>{u, v};
  };
  return {p(r[0], r[1]), p(r[2], r[1]), p(r[2], r[3]), p(r[0], r[3])};
}

bool covers(const Quad& q, const Rect& rect) {
  for (const auto& p : q)
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return false;
  double area2 = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& a = q[i];
    const auto& b = q[(i + 1) % 4];
    area2 += a[0] * b[1] - b[0] * a[1];
  }
  if (!std::isfinite(area2) || std::fabs(area2) < 2.220446049250313e-16) return false;
  double sign = area2 < 0 ? -1 : 1;
  double dx = 0.005 * std::fabs(rect[2] - rect[0]);
  double dy = 0.005 * std::fabs(rect[3] - rect[1]);
  double x0 = std::min(rect[0], rect[2]) + dx, x1 = std::max(rect[0], rect[2]) - dx;
  double y0 = std::min(rect[1], rect[3]) + dy, y1 = std::max(rect[1], rect[3]) - dy;
  const std::array<double, 2> corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (const auto& c : corners) {
    for (std::size_t i = 0; i < 4; ++i) {
      const auto& a = q[i];
      const auto& b = q[(i + 1) % 4];
      double cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
      if (cross * sign < 0) return false;
    }
  }
  return true;
}

void apply_gstate(const quarn_cos::document::Document& document, const Dict& gstate, State& state) {
  if (const Object* ca = gstate.get("ca")) {
    auto v = document.resolve(*ca);
    if (is_number(*v)) {
      double a = *v->as_f64();
      state.fill_alpha = std::isfinite(a) ? a : 0;
    }
  }
  if (const Object* smask = gstate.get("SMask"))
    state.plain = state.plain && document.resolve(*smask)->as_name() == "None";
  if (const Object* bm = gstate.get("BM")) state.plain = state.plain && blend_is_normal(document, *bm);
}

std::expected<std::optional<Colour>, EditError> page_background(const quarn_cos::document::Document& document,
                                                                std::size_t index) {
  auto page = text::lines::page_dict(document, index);
  if (!page) return std::unexpected(page.error());
  auto box = page->crop(document);
  Rect crop{box.x0, box.y0, box.x1, box.y1};
  const auto resources = held::dict_entry(document, page->dict, "Resources");
  const auto gstates = held::dict_entry(document, resources.get(), "ExtGState");

  auto budget = quarn_cos::budget::DecodeBudget::page();
  auto streams = text::lines::content_streams_within(document, page->dict, budget);
  if (!streams) return std::unexpected(streams.error());
  std::vector<std::string> bytes;
  for (const auto& [entry, data] : *streams) bytes.emplace_back(data.begin(), data.end());
  auto joined = quarn_content::Pieces::join(bytes);
  auto parsed = joined.parse();

  Walk w;
  State& s = w.state;
  for (const Op& op : parsed.ops) {
    const std::string& n = op.name;
    if (n == "\"" || n == "'" || n == "S" || n == "s" || n == "b" || n == "b*" || n == "Tj" || n == "TJ" ||
        n == "BI" || n == "Do" || n == "sh")
      return std::nullopt;
    if (n == "f" || n == "F" || n == "B") return decide(w, crop, false);
    if (n == "f*" || n == "B*") return decide(w, crop, true);
    if (n == "re") {
      auto v = op.nums(4);
      if (!v) {
        w.other_segments = true;
        continue;
      }
      double x = (*v)[0], y = (*v)[1], wd = (*v)[2], h = (*v)[3];
      double det = s.ctm.a * s.ctm.d - s.ctm.b * s.ctm.c;
      w.path.push_back({quad(s.ctm, {x, y, x + wd, y + h}), det * wd * h > 0});
    } else if (n == "m" || n == "l" || n == "c" || n == "v" || n == "y" || n == "h") {
      w.other_segments = true;
    } else if (n == "W" || n == "W*") {
      w.pending = true;
    } else if (n == "n") {
      if (w.pending && s.clip) {
        if (w.path.size() == 1 && !w.other_segments && s.clip->size() <= kMaxClipQuads)
          s.clip->push_back(w.path.front().quad);
        else
          s.clip.reset();
      }
      w.path.clear();
      w.other_segments = false;
      w.pending = false;
    } else if (n == "q") {
      if (w.saved.size() >= kMaxSaved) {
        if (w.extra_saves < SIZE_MAX) ++w.extra_saves;
      } else {
        w.saved.push_back(s);
      }
    } else if (n == "Q") {
      if (w.extra_saves > 0) {
        --w.extra_saves;
      } else if (!w.saved.empty()) {
        s = std::move(w.saved.back());
        w.saved.pop_back();
      }
    } else if (n == "cm") {
      if (auto m = Matrix::from_operands(op.operands)) s.ctm = m->then(s.ctm);
    } else if (n == "gs") {
      auto name = op.operands.empty() ? std::nullopt : op.operands.front().as_name();
      if (!name || !gstates) continue;
      if (const auto d = held::dict_entry(document, *gstates, *name)) apply_gstate(document, *d, s);
    } else if (n == "g" || n == "rg" || n == "k") {
      std::size_t want = n == "g" ? 1 : n == "rg" ? 3 : 4;
      s.space = n == "g" ? Space::Gray : n == "rg" ? Space::Rgb : Space::Cmyk;
      auto v = op.nums(want);
      s.colour_known = v.has_value();
      if (!v) continue;
      if (want == 1)
        s.colour = {(*v)[0], (*v)[0], (*v)[0]};
      else if (want == 3)
        s.colour = {(*v)[0], (*v)[1], (*v)[2]};
      else
        s.colour = from_cmyk((*v)[0], (*v)[1], (*v)[2], (*v)[3]);
    } else if (n == "cs") {
      auto name = op.operands.empty() ? std::nullopt : op.operands.front().as_name();
      if (name == "G" || name == "DeviceGray")
        s.space = Space::Gray;
      else if (name == "RGB" || name == "DeviceRGB")
        s.space = Space::Rgb;
      else if (name == "CMYK" || name == "DeviceCMYK")
        s.space = Space::Cmyk;
      else
        s.space = Space::Other;
      s.colour_known = false;
    } else if (n == "sc" || n == "scn") {
      std::size_t want = s.space == Space::Gray   ? 1
                         : s.space == Space::Rgb  ? 3
                         : s.space == Space::Cmyk ? 4
                                                  : 0;
      bool numeric = std::all_of(op.operands.begin(), op.operands.end(), is_number);
      s.colour_known = want > 0 && op.operands.size() == want && numeric;
      if (!s.colour_known) continue;
      auto v = *op.nums(want);
      if (want == 1)
        s.colour = {v[0], v[0], v[0]};
      else if (want == 3)
        s.colour = {v[0], v[1], v[2]};
      else
        s.colour = from_cmyk(v[0], v[1], v[2], v[3]);
    }
  }
  return std::nullopt;
}

}  // namespace quarn_edit::background
