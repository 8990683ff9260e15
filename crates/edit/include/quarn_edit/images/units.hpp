#pragma once
// Drawing units: the q...Q groups around one image operator that can be
// wrapped, clipped or moved as a whole, and the cm that directly wraps a
// unit. The image changes, the mover and the stacking editor all choose the
// operators they splice around an image by these rules, over the page's
// joined operator list.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_content/matrix.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_edit/error.hpp"

namespace quarn_edit::images {

// One q...Q unit: the indices of its q and Q and the CTM just before its q.
struct ImageScope {
  std::size_t open = 0;
  std::size_t close = 0;
  quarn_content::Matrix outer_ctm;
};

struct ImageScopes {
  // The innermost clean unit with no clip in effect outside it.
  std::optional<ImageScope> unclipped;
  // The outermost clean unit.
  std::optional<ImageScope> outermost;
  quarn_content::Matrix ctm;  // at the image operator
  bool clipped = false;       // a clip is in effect at the image operator
};

// The units around the image operator at `target`. `verb` ("cropped",
// "moved", ...) names the refused change when the image is inside a text
// object.
std::expected<ImageScopes, EditError> image_scopes(std::span<const quarn_content::Op> ops, std::size_t target,
                                                   std::string_view verb);

// The operators a change wraps, first to last, and the matrix of the space
// in which operators placed around them are read.
struct DrawingUnit {
  std::size_t first = 0;
  std::size_t last = 0;
  quarn_content::Matrix matrix;
};

// The unit a crop or transform works on: the bare Do when nothing clips it,
// else the unclipped unit, else the outermost one, else the bare Do read in
// `record_ctm` (the CTM the image listing recorded at the Do).
DrawingUnit drawing_unit(const ImageScopes& scopes, std::size_t target, const quarn_content::Matrix& record_ctm);

// The matrix the cm at `index` applies, as the interpreter applies it; none
// when the operator there is no cm, when the interpreter does not take its
// operands (such a cm changes nothing), or when the matrix is not finite.
std::optional<quarn_content::Matrix> transform_at(std::span<const quarn_content::Op> ops, std::size_t index);

// When first...last stands directly inside q, C cm, ..., Q, that q and Q
// being one save and its restore and C a matrix transform_at gives: the
// index of that cm and C.
std::optional<std::pair<std::size_t, quarn_content::Matrix>> enclosing_transform(
    std::span<const quarn_content::Op> ops, std::size_t first, std::size_t last);

}  // namespace quarn_edit::images
