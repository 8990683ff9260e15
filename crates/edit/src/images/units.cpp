#include "quarn_edit/images/units.hpp"

#include <fmt/format.h>

#include <cmath>

namespace quarn_edit::images {

using quarn_content::Matrix;
using quarn_content::Op;

namespace {

constexpr std::size_t kMaxLevels = 256;

bool is_drawing(std::string_view name) {
  static constexpr std::string_view kDrawing[] = {"\"", "'", "B", "B*", "BI", "F", "S", "b",
                                                  "b*", "f", "f*", "s", "sh", "Tj", "TJ", "Do"};
  for (auto d : kDrawing)
    if (d == name) return true;
  return false;
}

bool is_path(std::string_view name) {
  return name == "m" || name == "l" || name == "c" || name == "v" || name == "y" || name == "h" || name == "re";
}

bool is_paint(std::string_view name) {
  return name == "B" || name == "B*" || name == "b" || name == "b*" || name == "f" || name == "f*" || name == "F" ||
         name == "S" || name == "s" || name == "n";
}

struct Level {
  Matrix ctm;
  bool clip = false;
  bool path_open = false;
  std::size_t open = 0;
  bool holds_target = false;
  bool holds_other = false;
};

}  // namespace

std::expected<ImageScopes, EditError> image_scopes(const std::vector<Op>& ops, std::size_t target,
                                                   std::string_view verb) {
  ImageScopes out;
  Matrix ctm;
  bool clip = false, clip_pending = false, path_open = false, in_text = false, reached = false;
  std::vector<Level> levels;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const std::string& name = ops[i].name;
    if (name == "q") {
      if (levels.size() >= kMaxLevels) return std::unexpected(EditError("the image graphics state is too deeply nested"));
      levels.push_back(Level{ctm, clip, path_open, i});
    } else if (name == "Q") {
      if (levels.empty()) continue;
      Level level = levels.back();
      levels.pop_back();
      ctm = level.ctm;
      clip = level.clip;
      path_open = level.path_open;
      clip_pending = false;
      if (level.holds_target && !level.holds_other && !level.path_open) {
        ImageScope scope{level.open, i, level.ctm};
        out.outermost = scope;
        if (!clip && !out.unclipped) out.unclipped = scope;
      }
    } else if (name == "cm") {
      if (auto m = ops[i].nums(6)) ctm = Matrix{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]}.then(ctm);
    } else if (is_path(name)) {
      path_open = true;
    } else if (name == "W" || name == "W*") {
      clip_pending = true;
    } else if (is_paint(name)) {
      clip = clip || clip_pending;
      clip_pending = false;
      path_open = false;
    } else if (name == "BT") {
      in_text = true;
    } else if (name == "ET") {
      in_text = false;
    }
    if (i == target) {
      if (in_text) return std::unexpected(EditError(fmt::format("an image inside a text object cannot be {}", verb)));
      for (auto& level : levels) level.holds_target = true;
      out.ctm = ctm;
      out.clipped = clip;
      reached = true;
    } else if (is_drawing(name)) {
      for (auto& level : levels) level.holds_other = true;
    }
  }
  if (!reached) return std::unexpected(EditError("the image operation is missing"));
  return out;
}

DrawingUnit drawing_unit(const ImageScopes& scopes, std::size_t target, const Matrix& record_ctm) {
  if (!scopes.clipped) return {target, target, scopes.ctm};
  if (scopes.unclipped) return {scopes.unclipped->open, scopes.unclipped->close, scopes.unclipped->outer_ctm};
  if (scopes.outermost) return {scopes.outermost->open, scopes.outermost->close, scopes.outermost->outer_ctm};
  return {target, target, record_ctm};
}

std::optional<std::pair<std::size_t, Matrix>> enclosing_transform(const std::vector<Op>& ops, std::size_t first,
                                                                  std::size_t last) {
  if (first < 2 || last + 1 >= ops.size()) return std::nullopt;
  if (ops[first - 2].name != "q" || ops[first - 1].name != "cm" || ops[last + 1].name != "Q") return std::nullopt;
  auto m = Matrix::from_operands(ops[first - 1].operands);
  if (!m) return std::nullopt;
  for (double v : {m->a, m->b, m->c, m->d, m->e, m->f})
    if (!std::isfinite(v)) return std::nullopt;
  return std::pair{first - 1, *m};
}

}  // namespace quarn_edit::images
