// Stand-in for drawing a positioned node until the drawing code exists:
// page-area content draws nothing yet.
#include "quarn_xfa/layout/layouter.hpp"

namespace quarn_xfa::layout {

std::expected<void, XfaError> Layouter::draw_positioned_child(const model::Node&, const model::Rect&, const Ctx&,
                                                              std::size_t, std::size_t) {
  return {};
}

}  // namespace quarn_xfa::layout
