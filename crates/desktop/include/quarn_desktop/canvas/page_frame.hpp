#pragma once
// The records one frame of page drawing passes around: the read-only frame
// inputs the document area assembles, the per-frame page-drawing record
// handed to every page, and the page output the frame requests consume.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/bytes.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/motion.hpp"
#include "quarn_desktop/canvas/requests.hpp"
#include "quarn_desktop/prefs/nested.hpp"
#include "quarn_desktop/tool_states/calc_order.hpp"
#include "quarn_render/inspect/model.hpp"
#include "weft_ui/tk/geom.hpp"
#include "weft_ui/tk/response.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::prefs {
struct Preferences;
}

namespace quarn_desktop::canvas {

namespace page_input {
class ToolLayer;
}

// One raster a drawn page wants: the render cache's own record.
using RenderWish = cache::RenderWish;

// Scroll movements of the frame (points): the motion step's own record.
using FrameMotion = MotionOutput;

struct FrameInputs {
  bool select_tool = true;  // the active tool selects text (Select or column selection)
  state::QuickTool tool = state::tool::Select{};
  bool link_tool = false;
  bool hand_tool = false;                    // Hand, or Space held
  std::span<const weft_ui::tk::Rect> rects;  // layout rectangles, one per page
  weft_ui::tk::Vec2 content_size;
  std::vector<std::size_t> visible_pages;
  float pixels_per_point = 1.0f;
  float render_scale = 1.0f;
  std::uint64_t render_key = 0;
  std::uint32_t max_texture_side = 4096;
  weft_ui::tk::Rect pages_area;
  FrameMotion motion;
  weft_ui::tk::Vec2 correction;  // the keyboard scroll: (vertical, horizontal)
  bool defer_wheel = false;
  bool inert = false;
  bool calc_order = false;
  bool camera_review = false;  // a straightened page of this view is being reviewed
  bool edge_scroll_allowed = false;
  bool pointer_tracking = false;
  bool modal = false;
  bool paste_available = false;  // a picture can be pasted onto the page
  weft_ui::tk::Color32 paper = weft_ui::tk::Color32::white();
  bool show_edge_shadows = true;
  bool comment_condition = false;
  bool annotation_previews_suppressed = false;
  bool preparing = false;
  bool content_editing = false;
  // Fill & Sign: the saved signature and initials a click places, and the
  // author the marks carry.
  const prefs::SavedSig* signature = nullptr;
  const prefs::SavedSig* initials = nullptr;
  std::string_view author;
  // Today's date for the Fill & Sign Date tool, or why it can't be written.
  const std::expected<std::string, std::string>* fill_date = nullptr;
  const std::string* stamp_by_line = nullptr;  // while a standard stamp is armed
  std::shared_ptr<const quarn_cos::Contents> text_box_font;  // new text boxes' font; none: standard
  double now = 0.0;
  const quarn_engine::document::Document* document = nullptr;
  std::span<const quarn_render::inspect::model::PageInfo> pages;  // page geometry
  const RequestHost* host = nullptr;  // what the page menu asks of the application
  // What the tools make of each drawn page; none: the pages take no tool
  // input and show no tool marks.
  const page_input::ToolLayer* tool_layer = nullptr;
  // What the custom-stamp tool places.
  std::span<const prefs::CustomStamp> custom_stamps;
  std::array<double, 4> redact_hover{0.89, 0.13, 0.13, 1.0};  // the redaction marks' hover fill
  // The author and tool styles new comments are made with.
  const prefs::Preferences* prefs = nullptr;
};

// The frame's page output, taken at the start of the page loop and handed
// back at its end; its requests are one-shot.
struct PageOut {
  std::optional<std::string> hover_text;
  std::optional<weft_ui::tk::Rect> row_rect;  // the current row on screen
  std::optional<std::size_t> pressed_page;
  bool secondary_unclaimed = false;  // a secondary click no page took
  std::optional<PageMenuAction> page_menu;  // chosen in the page menu
  std::optional<CanvasAction> canvas_action;
  // A link clicked on a page, followed after the frame's drawing.
  std::optional<quarn_render::inspect::model::LinkTarget> follow_link;
};

// The per-frame page drawing record, built by the page loop and passed to
// every page.
struct PageFrame {
  const FrameInputs* inputs = nullptr;
  std::optional<std::size_t> pressed_page;
  std::vector<RenderWish> wishes;
  std::vector<std::size_t> on_screen;
  const weft_ui::tk::Response* response = nullptr;
  weft_ui::tk::Vec2 origin;
  weft_ui::tk::Rect visible;
  std::size_t best_page = 0;
  bool pointer_present = false;
  weft_ui::tk::Vec2 pointer_pos;
  float best_visible = -1.0f;
  float current_visible = -1.0f;
  float current_height = std::numeric_limits<float>::infinity();
  bool press_this_frame = false;
  bool context_claimed = false;
  std::optional<quarn_render::inspect::model::LinkTarget> follow_link;  // the page input's link to follow
  // The field under the pointer in the calculation order, from the page it lies on.
  std::optional<tool_states::calc_order::Focus> calc_order_target;

  // The pointer position when `page_rect` took this frame's secondary
  // click; at most one page a frame gets it.
  std::optional<weft_ui::tk::Vec2> right_click_on(weft_ui::tk::Rect page_rect);
};

}  // namespace quarn_desktop::canvas
