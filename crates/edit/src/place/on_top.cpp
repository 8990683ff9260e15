/*
 * Estimates the area an edited piece may cover, tells whether later painting could lie over an
 * area, and draws operators above everything else on a page. The first two lean to the cautious
 * side: an area that cannot be computed becomes the whole plane, and images that cannot be listed
 * count as covering. Drawing wraps the operators in their own saved state and matrix and hands
 * them to place_tagged, which sees to the state the page's content leaves behind.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "quarn_content/interpret.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_edit/place.hpp"

namespace quarn_edit::place {

using quarn_cos::document::Document;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::array<double, 4> kPlane{-kInf, -kInf, kInf, kInf};

// min and max that pass over a NaN operand.
double low(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
double high(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

// An operand of the matrix: whole when it is, else to four decimals.
Object matrix_operand(double v) {
  // The magnitude limit keeps the cast inside the range of a 64-bit integer. So 2.0 is written as
  // 2, while 0.123456 becomes 0.1235.
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) return Object(static_cast<std::int64_t>(v));
  return Object::real(std::round(v * 10000) / 10000);
}

}  // namespace

std::array<double, 4> Reach::bounds() const {
  const auto [x0, y0, x1, y1] = rect;
  const auto [dx, dy] = shift;
  for (double v : {x0, y0, x1, y1, dx, dy, width, pitch})
    if (!std::isfinite(v)) return kPlane;
  const double w = std::fabs(width), l = std::fabs(pitch);
  const double n = static_cast<double>(std::min<std::uint64_t>(lines, 4294967295u));
  double left, right, bottom, top;
  if (upright) {
    // The new width is measured from either edge, since the text may be held at its left or its
    // right. With dx = 0, x from 100 to 200 and a width of 150, left is 50 and right is 250.
    // Downwards, n lines of pitch l are counted from the shifted top.
    left = low(dx + x0, dx + x1 - w);
    right = high(dx + x1, dx + x0 + w);
    bottom = low(dy + y0, dy + y1 - n * l);
    top = dy + y1 + l;
  } else {
    // Without an upright direction the text could run any way, so the diagonal of the whole block
    // is added on each side: a width of 30 and a height of 40 give 50.
    const double r = std::hypot(w, n * l);
    left = dx + x0 - r;
    right = dx + x1 + r;
    bottom = dy + y0 - r;
    top = dy + y1 + r;
  }
  // The old rectangle is joined in, so the result covers the place before the edit as well as
  // after it.
  std::array<double, 4> out{low(x0, left), low(y0, bottom), high(x1, right), high(y1, top)};
  // Finite inputs can still overflow when added or multiplied, so the result is tested again.
  for (double v : out)
    if (!std::isfinite(v)) return kPlane;
  return out;
}

bool revealed_under_paint(const Document& document, std::size_t page, bool enabled, const std::array<double, 4>& area,
                          std::span<const quarn_content::Op> ops, std::size_t first) {
  // first counts in the same operator numbering as PageImage::op_index, so ops must be the page's
  // own list. When nothing follows first, nothing can be painted later.
  if (!enabled || first >= ops.size()) return false;
  const auto later = ops.subspan(first);
  using quarn_content::OpCode;
  auto code_of = [](const quarn_content::Op& op) { return quarn_content::op_code(op.name); };
  // Inline images and shadings are not measured here; one anywhere later is enough for a yes.
  if (std::any_of(later.begin(), later.end(), [&](const auto& op) {
        const OpCode code = code_of(op);
        return code == OpCode::BI || code == OpCode::sh;
      }))
    return true;
  if (std::none_of(later.begin(), later.end(), [&](const auto& op) { return code_of(op) == OpCode::Do; }))
    return false;
  auto images = images::page_images(document, page);
  if (!images) return true;
  const images::Rect wanted{area[0], area[1], area[2], area[3]};
  return std::any_of(images->begin(), images->end(), [&](const images::PageImage& image) {
    if (image.op_index < first) return false;
    auto overlap = images::intersection(image.bbox, wanted);
    // Images that merely touch the area along an edge give an overlap of zero width or height,
    // which does not count.
    return overlap && (*overlap)[0] < (*overlap)[2] && (*overlap)[1] < (*overlap)[3];
  });
}

std::expected<void, EditError> draw_on_top(Document& document, ObjRef page, const std::array<double, 6>& matrix,
                                           const std::vector<quarn_content::Op>& ops) {
  if (ops.empty()) return {};
  std::vector<quarn_content::Op> sequence;
  sequence.reserve(ops.size() + 3);
  // The save and restore keep the matrix, and any state the operators set, from reaching units
  // placed after this one.
  sequence.push_back(quarn_content::Op::make("q", {}));
  std::vector<Object> operands;
  for (double v : matrix) operands.push_back(matrix_operand(v));
  sequence.push_back(quarn_content::Op::make("cm", std::move(operands)));
  sequence.insert(sequence.end(), ops.begin(), ops.end());
  sequence.push_back(quarn_content::Op::make("Q", {}));
  const auto bytes = quarn_content::serialize_ops(sequence);
  auto placed = place_tagged(document, page, "Edited",
                             std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), false);
  if (!placed) return std::unexpected(placed.error());
  return {};
}

}  // namespace quarn_edit::place
