#pragma once
// The graphics state a page image's drawing unit inherits from the content
// before it, and the operators that re-create it elsewhere in the page. The
// states come from the content interpreter (quarn_content::Interpreter): this
// header only reads its GraphicsState at chosen operators and turns what it
// finds into operators, so moving a unit keeps its colours, line and text
// state, opacity, blend mode, soft mask, printing parameters, clip and CTM.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_content/interpret.hpp"
#include "quarn_content/matrix.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_edit/images.hpp"

namespace quarn_edit::images {

using quarn_content::GraphicsState;
using quarn_content::Op;

// The single-operator parameters of the drawing state, in the order their
// operators are written.
inline constexpr std::array<std::string_view, 14> kDrawingSlots{"w",  "J",  "j",  "M",  "d",  "ri", "i",
                                                                "Tc", "Tw", "Tz", "TL", "Tr", "Ts", "Tf"};

// The colours, line and text state in force at one operator, each as the
// operators that set it; an empty entry is a parameter at its initial value.
// A colour starts with the operator that chose its space.
struct DrawingState {
  std::vector<Op> fill_color, stroke_color;
  std::array<std::optional<Op>, kDrawingSlots.size()> slots;
};

// The drawing state of an interpreter state.
DrawingState drawing_state(const GraphicsState& state);

// A soft mask by where it was set: its value as the ExtGState held it and
// the CTM that placed it.
struct MaskIdentity {
  quarn_cos::object::Object mask;
  quarn_content::Matrix ctm;
  // The CTMs exactly equal (NaN never) and the values structurally equal.
  bool operator==(const MaskIdentity& other) const;
};

// What the ExtGStates in force do to the look of a mark.
struct EffectiveGState {
  double fill_alpha = 1, stroke_alpha = 1;
  std::string blend_mode = "Normal";
  std::optional<MaskIdentity> soft_mask;
  std::vector<std::pair<std::string, quarn_cos::object::Object>> shared;  // printing parameters
  std::optional<std::string> rendering_intent;                            // not compared

  static EffectiveGState of(const GraphicsState& state);
  // Whether marks drawn under the two can look different: opacities apart by
  // more than 0.0001, another blend mode, soft mask or printing parameters.
  bool visually_differs(const EffectiveGState& other) const;
};

// One ExtGState selection in force: the gs operator and, when it set a soft
// mask, the CTM it ran under (the only case where the CTM matters).
struct AppliedGState {
  Op gs;
  std::optional<quarn_content::Matrix> ctm;
};

// The selections in force at a state, oldest first.
std::vector<AppliedGState> applied_gstates(const GraphicsState& state);

// `from` with the selections run on it, each under its own CTM, by the
// interpreter; the CTM is left as it was.
GraphicsState replay_gstates(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& resources,
                             GraphicsState from, const std::vector<AppliedGState>& applied);

// The interpreter's state before each of `indices` (an index equal to the
// operator count gives the state after the last operator), walking the page
// content once without entering forms.
std::expected<std::vector<GraphicsState>, EditError> states_at(const quarn_cos::document::Document& document,
                                                               const quarn_cos::object::Dict& resources,
                                                               const std::vector<Op>& ops,
                                                               const std::vector<std::size_t>& indices);

// Same rule, same kind and exactly equal coordinates in every element.
bool operator==(const ClipPath& a, const ClipPath& b);

// The operators that set the clip again in page space: the crop marker for
// the editor's crop, the path, W or W*, n. Empty for an empty path that is
// not the editor's crop.
std::vector<Op> clip_path_to_ops(const ClipPath& clip);

// What the image's own scope sets before the image operator.
struct ExtractedScopeState {
  std::vector<Op> clip_ops;   // path, W or W*, n; page coordinates
  std::vector<Op> state_ops;  // colour, gs, ri, i in content order
  Op image_op;
};

// The operators that, placed where `destination` is in force, give the
// drawing state of `origin`, leaving out what `scope_ops` set themselves;
// text state goes inside one BT..ET at the end.
std::vector<Op> compute_inherited_drawing_ops(const DrawingState& origin, const DrawingState& destination,
                                              const std::vector<Op>& scope_ops);

// The relocated unit: the opener, q, the ExtGStates replayed under their
// CTMs, the inherited operators, the scope's own state, the clip, the image
// CTM, the image operator, Q and EMC when asked.
std::expected<std::vector<Op>, EditError> build_relocated_unit_ops(const std::optional<Op>& opener,
                                                                   const std::vector<AppliedGState>& applied,
                                                                   const std::vector<Op>& inherited,
                                                                   ExtractedScopeState scope,
                                                                   const quarn_content::Matrix& destination_ctm,
                                                                   const quarn_content::Matrix& image_ctm,
                                                                   bool close_marked);

}  // namespace quarn_edit::images
