#pragma once
// What floats above the drawn pages of a tab, once per frame after the
// pages: the hover tip, the find bar, the page-size hint, the camera bar and
// the in-place editors of the tools, in that order; and the text-selection
// actions bar. Each is an area of its own at a fixed position; editors keep
// their state in the view, and a finished edit goes to the view's pending
// edit.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "quarn_cos/document.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/field_editors.hpp"
#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/canvas/page_command.hpp"
#include "quarn_desktop/options/state.hpp"
#include "quarn_desktop/prefs/values.hpp"
#include "quarn_desktop/tool_states/type_box.hpp"
#include "quarn_desktop/tools/camera_ui.hpp"
#include "quarn_desktop/tools/edit_text_ui/line_editor.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_forms/field.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::prefs {
struct Preferences;
}

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::canvas {
struct DocView;
}

namespace quarn_desktop::tools::over_pages {

using canvas::DocView;
namespace xform = canvas::xform;
namespace field_editors = canvas::field_editors;

// Length units of the page-size hint.
enum class HintUnits : std::uint8_t { Inches = 0, Millimetres = 1, Centimetres = 2, Points = 3 };

// The hint's units for the preferred unit of measurement.
HintUnits hint_units(prefs::Unit unit);

// What the document area hands the pass each frame.
struct OverlayParams {
  xform::Rect canvas;  // the page area on screen this frame
  state::QuickTool tool = state::tool::Select{};
  bool size_hint = false;
  HintUnits units = HintUnits::Inches;
  const xform::DocInfo* info = nullptr;  // the shown document's summary
  std::span<const quarn_forms::Field> fields;
  field_editors::TextBoxOf text_box;  // from its objects, when read
  field_editors::Date today;
  // The camera bar's settings for this document's page, while it shows.
  camera_ui::Settings* camera = nullptr;
  bool camera_enabled = true;
  // The shown document, for the pictures drawn behind the editors.
  const quarn_engine::document::Document* engine = nullptr;
  float render_scale = 1.0f;  // the frame's, device pixels per view unit
  // The author and tool styles a posted comment is made with.
  const prefs::Preferences* prefs = nullptr;
};

// The hover text the page loop hands out, at the point it belongs to.
struct HoverTip {
  xform::Vec2 point;
  std::string text;
};

// The parts of the view the pass reads and writes.
struct OverlayView {
  quarn_engine::doc_state::DocId doc;
  std::optional<std::size_t> current_page;
  xform::Rect viewport;
  field_editors::OnScreen pages_on_screen;
  field_editors::FieldEditors& editors;
  field_editors::PendingEdit& pending_edit;
  // The paragraph editor and the copy of the last one committed.
  std::optional<edit_text_ui::LineEditor>* line_editor = nullptr;
  std::optional<edit_text_ui::LineEditor>* committed_editor = nullptr;
  // Fill & Sign text being typed.
  std::optional<tool_states::fill_sign::TypeBox>* type_box = nullptr;
  // The tab's view, where the comment composer and the added text box being
  // typed keep their state; none draws neither.
  DocView* tab = nullptr;
};

struct OverlayOutcome {
  // The added-text editor's done button was pressed this frame, so the
  // area ignores the add-text click of the same frame.
  bool added_text_done = false;
  // A page the form step asks to go to (a tab walk onto an undrawn page).
  std::optional<std::size_t> go_to_page;
  // What the camera bar asked for.
  std::optional<camera_ui::Action> camera;
  // The paragraph (page, block) whose editor was cancelled: it stays
  // selected as an object.
  std::optional<std::pair<std::size_t, std::size_t>> cancelled_paragraph;
};

// Runs the pass over the view's parts.
OverlayOutcome overlay_pass(weft_ui::tk::Context& ctx, OverlayView& view, const OverlayParams& params,
                            bool primary_down, const std::optional<HoverTip>& tip);

// The pass for a tab's view; true when the added-text editor's done button
// was pressed this frame.
bool frame_overlays(weft_ui::tk::Context& ctx, DocView& view, const OverlayParams& params, bool primary_down,
                    const std::optional<HoverTip>& tip);

// The pages whose fresh picture the view's last render step stored: a
// move preview waiting for its page's new raster goes, and a committed
// paragraph's text shown over its page goes once nothing of the page is
// out of date.
void pages_received(weft_ui::tk::Context& ctx, DocView& view, std::span<const canvas::cache::PageReceipt> receipts);

// The hint shows while the pointer lies in the lower-left quarter: x from
// the left edge (inclusive) to the middle (exclusive), y from the middle
// (exclusive) to the bottom edge (inclusive).
bool in_hint_quarter(xform::Rect canvas, std::optional<xform::Vec2> pointer);
// "8.26 × 11.69 in": a page's width and height in the unit, one decimal for
// millimetres and points, two for centimetres and inches.
std::string page_size_hint(float width, float height, HintUnits units);

// Fixed area identifiers of the pass.
inline constexpr std::string_view kHoverTipArea = "canvas-hover-tip";
inline constexpr std::string_view kSizeHintArea = "page-size-hint";
inline constexpr std::string_view kCameraBarArea = "camera-bar";

// The page command that carries out what the camera bar asked.
canvas::PageCommand camera_command(const camera_ui::Action& action);

// The text-selection actions bar over the page area. True when its "Copy"
// was chosen: the caller copies once the area is drawn.
bool selection_bar(DocView& view, const quarn_engine::document::Document& document, const state::QuickTool& tool,
                   weft_ui::tk::Ui& ui, weft_ui::tk::Rect area, bool gesture_gate,
                   const prefs::Preferences* prefs);

}  // namespace quarn_desktop::tools::over_pages
