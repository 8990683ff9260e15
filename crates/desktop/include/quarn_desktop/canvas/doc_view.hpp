#pragma once
// The view of one document tab: which document it shows, how its pages are
// laid out and zoomed, the geometry of the last frame, the pending jumps,
// the view history and the per-view notices. Each group of state another
// part of the canvas keeps (render cache, motion, scrolling, pointer cursor,
// selection, frame requests) is its own record, held here by value.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/field_editors.hpp"
#include "quarn_desktop/canvas/find.hpp"
#include "quarn_desktop/canvas/image_pick.hpp"
#include "quarn_desktop/canvas/motion.hpp"
#include "quarn_desktop/canvas/page_command.hpp"
#include "quarn_desktop/canvas/page_cursor.hpp"
#include "quarn_desktop/canvas/page_router.hpp"
#include "quarn_desktop/canvas/requests.hpp"
#include "quarn_desktop/canvas/scroll.hpp"
#include "quarn_desktop/canvas/selection.hpp"
#include "quarn_desktop/canvas/signature_drag.hpp"
#include "quarn_desktop/canvas/snapshot.hpp"
#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/tool_states/comments/comment_view.hpp"
#include "quarn_desktop/prefs/values.hpp"
#include "quarn_desktop/tool_states/calc_order.hpp"
#include "quarn_desktop/tool_states/camera.hpp"
#include "quarn_desktop/tool_states/content.hpp"
#include "quarn_desktop/tool_states/image_tool.hpp"
#include "quarn_desktop/tool_states/line_editor.hpp"
#include "quarn_desktop/tool_states/measure.hpp"
#include "quarn_desktop/tool_states/objects.hpp"
#include "quarn_desktop/tool_states/prepare.hpp"
#include "quarn_desktop/tool_states/type_box.hpp"
#include "quarn_render/inspect/model.hpp"
#include "weft_ui/tk/geom.hpp"
#include "weft_ui/tk/id.hpp"
#include "weft_ui/tk/input.hpp"

namespace quarn_engine::session {
class Session;
}

namespace quarn_desktop::canvas {

using PageInfo = quarn_render::inspect::model::PageInfo;
using Rect = weft_ui::tk::Rect;
using Vec2 = weft_ui::tk::Vec2;

inline constexpr float kMinZoom = 0.08f;
inline constexpr float kMaxZoom = 64.0f;
inline constexpr std::size_t kHistoryLimit = 200;

// How the zoom follows the size of the page area.
enum class Fit : std::uint8_t { Width = 0, Page = 1, Height = 2, None = 3 };
std::string_view debug_name(Fit fit);  // "Width", "Page", "Height", "None"

// Pages per row; continuous scrolling is a separate flag.
enum class PageLayout : std::uint8_t { Single = 0, TwoUp = 1 };

// What every new view starts from.
struct ViewDefaults {
  float zoom = 1.0f;
  Fit fit = Fit::Width;
  PageLayout layout = PageLayout::Single;
  bool continuous = true;
  bool page_gaps = true;
  bool highlight_fields = true;

  // A copy with the zoom part replaced by a zoom text ("fit-width",
  // "fit-page" or a percentage from 8 to 6400); none when not accepted.
  static std::optional<ViewDefaults> with_zoom(const ViewDefaults& defaults, std::string_view text);
  // The zoom part as text: "fit-page", "fit-width" (also for Height), or
  // the rounded percentage followed by "%".
  static std::string zoom_name(const ViewDefaults& defaults);
  bool operator==(const ViewDefaults&) const = default;
};

// "single", "continuous", "two-up", "two-page" (and "two-up-single"),
// trimmed, any ASCII case.
std::optional<std::pair<PageLayout, bool>> parse_display_token(std::string_view text);
std::string_view display_token(PageLayout layout, bool continuous);

// A page's screen rectangle in the last frame.
struct PageFrameRect {
  std::size_t page = 0;
  Rect rect;
};

// A page drawn in the last frame with its displayed size (page points,
// after page and view rotation) and the rotation it was drawn with.
struct PageOnScreen {
  std::size_t page = 0;
  Rect rect;
  Vec2 size;
  std::uint16_t rotation = 0;
};

// A page point the next frame keeps at a screen position.
struct ZoomAnchor {
  std::size_t page = 0;
  Vec2 fraction;  // inside the page, 0 = left/top, 1 = right/bottom
  Vec2 screen;    // relative to the viewport's top-left corner
  bool operator==(const ZoomAnchor&) const = default;
};

// A destination jump: the page point given by the present fractions is
// brought to the page area's top-left corner plus `offset`.
struct DestAnchor {
  std::optional<float> x;
  std::optional<float> y;
  std::size_t page = 0;
  Vec2 offset;
  bool operator==(const DestAnchor&) const = default;
};

// The next frame brings this fraction of the page's height to the top.
struct ScrollTo {
  std::size_t page = 0;
  float fraction = 0.0f;
  bool operator==(const ScrollTo&) const = default;
};

// The layout saved when full-screen reading began.
struct SavedView {
  float zoom = 1.0f;
  Fit fit = Fit::Width;
  PageLayout layout = PageLayout::Single;
  bool continuous = true;
  bool cover = false;
  bool operator==(const SavedView&) const = default;
};

struct SnapshotOf {
  std::string source;
  std::size_t revision = 0;
  bool earlier_revision = false;  // false: the signed version
  bool operator==(const SnapshotOf&) const = default;
};

// The form check box or radio button that has the keyboard focus.
struct FormToggleFocus {
  weft_ui::tk::Id widget;
  bool radio = false;
};

namespace zoom {
struct FitVisibleJob;
}

// ---- Organise mode ----
// Keep this page's tile top `offset` points below the top of the grid's
// visible area (one-shot, after a change of the tile scale).
struct GridZoomAnchor {
  std::size_t page = 0;
  float offset = 0.0f;
  bool operator==(const GridZoomAnchor&) const = default;
};

// A page-space rectangle (x0, y0, x1, y1) a side panel pointed at, flashed
// over its page while it fades. `start` is the input time of the first
// frame that painted it, 0 until then, so a page out of view waits.
struct Flash {
  std::size_t page = 0;
  std::array<double, 4> rect{};
  double start = 0;
  static constexpr double kSeconds = 1.6;  // gone after this
};

// One shaded difference of a comparison: a page-space rectangle (x0, y0,
// x1, y1) and its colour bytes.
struct CompareShade {
  std::size_t page = 0;
  std::array<double, 4> rect{};
  std::array<std::uint8_t, 4> rgba{};
};

// A paragraph to open in the editor once its page has been read anew. By
// its place in the page's list (the paragraph whose own edit is applied),
// or, with `key`, the paragraph that still has that text and box: another
// paragraph's edit may move it in the list.
struct ReopenBlock {
  std::size_t page = 0;
  std::size_t block = 0;
  std::optional<quarn_edit::text::blocks::BlockKey> key;
};

struct DocView {
  // ---- document binding ----
  DocId doc;
  std::string name;  // the display name the tab shows
  std::size_t page_count = 0;
  std::vector<float> page_heights;

  // ---- layout and zoom ----
  float zoom = 1.0f;
  Fit fit = Fit::Width;
  PageLayout layout = PageLayout::Single;
  bool continuous = true;
  bool page_gaps = true;
  bool cover = false;
  std::uint16_t rotation = 0;
  bool organize = false;
  float grid_zoom = 1.0f;
  float thumbnail_zoom = 1.0f;
  std::optional<float> grid_zoom_request;
  bool highlight_fields = true;
  std::optional<SavedView> saved_view;
  bool laid_out = false;
  std::shared_ptr<zoom::FitVisibleJob> fit_visible_job;  // a fit-visible render under way

  // ---- geometry of the last frame ----
  Rect viewport = Rect::nothing();
  std::vector<PageFrameRect> page_frames;
  std::vector<PageOnScreen> pages_on_screen;
  Vec2 last_area_size{800.0f, 600.0f};

  // ---- position and jumps ----
  std::size_t current_page = 0;
  std::optional<ScrollTo> scroll_to;
  std::optional<ZoomAnchor> zoom_anchor;
  std::optional<DestAnchor> dest_anchor;
  Vec2 scroll_by;  // x horizontal, y vertical; taken by the next frame
  std::vector<std::size_t> back_history;
  std::vector<std::size_t> forward_history;
  std::string page_input = "1";
  std::optional<Flash> flash;  // the side panel's highlight, fading
  // The differences the comparison shades on this view's pages.
  std::vector<CompareShade> compare_shading;

  // ---- per-view notices ----
  bool changed_on_disk = false;
  std::optional<SnapshotOf> snapshot_of;
  bool close_requested = false;
  bool hide_notices = false;

  // ---- pages and tools ----
  std::set<std::size_t> selected_pages;
  // Where the next pages inserted from files go (before this 0-based page);
  // taken out by that insertion.
  std::optional<std::size_t> pending_insert;
  std::optional<find::Find> find;
  std::optional<FormToggleFocus> form_toggle_focus;
  std::optional<PageCommand> page_command;  // carried out after the pending edit

  // ---- organise mode (the grid shows while `organize` is set) ----
  std::optional<std::size_t> selection_anchor;  // fixed end of a Shift range
  std::optional<std::size_t> grid_scroll_to;    // one-shot: centre this page's tile
  std::optional<GridZoomAnchor> grid_zoom_anchor;
  std::optional<std::vector<std::size_t>> dragged_pages;  // ascending, while tiles are dragged
  std::optional<std::size_t> file_drop_gap;  // where files dragged in from outside would go

  // ---- page thumbnails of the side pane (`thumbnail_zoom` is their size) ----
  std::optional<std::size_t> thumbs_seen_page;  // the current page the list last scrolled to; none: scroll again
  std::optional<Rect> thumbs_rect;              // the list's visible rectangle while it takes dropped files

  cache::RenderCache cache;
  Motion motion;
  ScrollState scroll;
  // Page input: who owns the gesture of the latest press, the cursor and
  // hover text each hit priority asks for, and whether the view must not
  // take page input this frame (set by the application).
  page_router::GestureOwner gesture_owner;
  page_cursor::PageCursor hit_hints;
  bool input_blocked = false;
  // The table export's zone, as its panel holds it, copied by the
  // application each frame while that panel is open over this view (absent
  // otherwise). While `pick` is on the table export waits for a zone drawn
  // on these pages: a drag on a page draws the zone, so the page tools and
  // the text selection leave the pointer alone.
  struct TableZone {
    bool pick = false;
    std::optional<std::array<float, 2>> drag_start;  // screen point the zone's drag began at
    std::optional<std::size_t> page;                  // the page of the chosen zone
    std::optional<std::array<float, 4>> zone;         // x0, y0, x1, y1 in points from the page's top-left, y down
  };
  std::optional<TableZone> table_zone;
  selection::SelectionState selection;
  field_editors::FieldEditors field_editors;  // the in-place form field editors
  // The paragraph being edited in place, the copy kept of the one whose
  // edit is being applied (put back when applying fails), and the page and
  // paragraph to open again once the page has been read anew.
  std::optional<tool_states::edit_text::LineEditor> line_editor;
  std::optional<tool_states::edit_text::LineEditor> committed_editor;
  std::optional<ReopenBlock> reopen_key;
  tool_states::prepare::PrepareView prepare;        // the Prepare Form selection and gesture
  std::optional<tool_states::fill_sign::TypeBox> type_box;  // Fill & Sign text being typed
  ViewRequests requests;
  snapshot::SnapshotState snapshot;  // the marked area and a snapshot being rendered
  // The image tool of Edit mode: its gesture, result preview and crop (the
  // selected image is requests.image_selection), and the page images it
  // reads, listed once per page and document change.
  tool_states::image::ImageToolState image_tool;
  EditImageCache edit_images;
  // The paragraphs of each page the text tools read, listed once per page
  // and document change.
  TextBlockCache text_blocks;
  // The page image a click of the Select tool picked; any edit ends it.
  std::optional<image_pick::PickedImage> picked_image;
  // The content tool's selected item and text draft, and the object tool's
  // selection.
  tool_states::content::ContentView content;
  // The content tool's background renders: the page without the added
  // text box being retyped, and the page without an added item being moved
  // with the item alone. Their types are the tool's; they are held here so
  // that they go with the tab.
  std::shared_ptr<void> added_text_background;
  std::shared_ptr<void> content_move;
  // The paragraph editor's page without the paragraph being retyped (a
  // TextBackground of the Edit text tool), kept with the tab likewise.
  std::shared_ptr<void> edit_text_background;
  tool_states::objects::ObjectSelection objects;
  // The camera tool's corners of the sheet on a photographed page, from
  // the tool's opening to a successful enhancement.
  std::optional<tool_states::camera::CornerEditor> camera_corners;
  // The review of the page this view straightened, from the enhancement
  // to "Done" (or another page tool); other views keep their own.
  std::optional<tool_states::camera::Review> camera_review;
  // The rendered preview of the comment being moved.
  signature_drag::SignatureDrag signature_drag;

  // ---- comments panel ----
  // The comment selection and the panel's search, filter, order and folds.
  tool_states::comments::state::CommentView comments;

  // ---- calculation-order panel: its listing, hover and drag ----
  tool_states::calc_order::CalcOrderView calc_order;

  // ---- the measure tool: the measurement being drawn and the panel's fields ----
  tool_states::measure::MeasureView measure;

  // A view of `pages` (the document's page geometry) from the defaults.
  static DocView create(DocId doc, std::span<const PageInfo> pages, const ViewDefaults& defaults);

  // The page layout and continuity; the current page stays at the top.
  void set_display(PageLayout layout, bool continuous);
  // Gaps between pages, keeping the page under the area's centre there.
  void set_page_gaps(bool on);
  // Ends every pointer gesture in progress without applying it.
  void cancel_pointer_gestures();

  // Zoom (zoom.cpp).
  void zoom_at(float z, float x, float y);
  void set_zoom(float z);
  void zoom_step(bool in);
  void zoom_to_rect(Rect r);
  static std::optional<float> parse_zoom_percent(std::string_view text);

  // Navigation (navigation.cpp).
  void go_to_page(std::size_t page);
  // Goes to the page and centres the middle of a rectangle of its user
  // space in the view.
  void go_to_rect(std::size_t page, const std::array<double, 4>& rect, std::span<const PageInfo> pages);
  void go_to_dest(std::size_t page, const quarn_render::inspect::model::DestView& dest,
                  std::span<const PageInfo> pages);
  bool go_to_typed(std::string_view text, std::span<const std::string> labels);
  void step_page(bool forward);
  bool view_history(bool forward);
  std::string current_page_label(std::optional<std::string_view> label) const;
  static weft_ui::tk::Id page_input_id(DocId doc);

  bool viewport_is_real() const;

  // Find (find/): searching the page texts, merging pages as they arrive
  // and going to the hits.
  void rerun_find();
  void refresh_find_page(std::size_t page);
  void find_step(bool forward);
  void go_to_match(std::size_t index);
  void flash_match(std::size_t page);

  // Page selection of organise mode (canvas/organise).
  void click_page(std::size_t page, weft_ui::tk::Modifiers mods, bool seed_current);
  void select_pages(std::span<const std::size_t> pages);
  std::vector<std::size_t> target_pages() const;
  void open_organize();
  bool select_all_pages();
};

// The index of the frame nearest to `p` among `frames` (an inverted
// rectangle is infinitely far; the first wins a tie); none for no frames.
// With `positive_only`, frames without positive width and height are left out.
std::optional<std::size_t> nearest_frame(std::span<const PageFrameRect> frames, Vec2 p, bool positive_only);

// The defaults the preferences hold: "default_zoom", "default_layout",
// "default_page_gaps" and "highlight_fields".
ViewDefaults view_defaults_from(const prefs::Display& layout, const prefs::Zoom& zoom, bool page_gaps,
                                bool highlight_fields);

// The application's views, one per document tab and in the tabs' order:
// their one owner, kept in step with the tabs by the application.
struct ViewState {
  std::vector<DocView> views;
};

// A tool's state in one of the view's type-erased slots (the background
// renders above); each slot holds one type only, the tool's.
template <class T>
T* held(const std::shared_ptr<void>& slot) {
  return static_cast<T*>(slot.get());
}
template <class T>
T& hold(std::shared_ptr<void>& slot) {
  if (!slot) slot = std::make_shared<T>();
  return *static_cast<T*>(slot.get());
}

// The tab's label: the display name of its document, marked with the
// earlier version it shows unless that name is the file's own; none when
// the document is no longer open.
std::optional<std::string> tab_label(const quarn_engine::session::Session& session, const DocView& view);

}  // namespace quarn_desktop::canvas
