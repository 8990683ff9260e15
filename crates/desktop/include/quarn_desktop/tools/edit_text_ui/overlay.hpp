#pragma once
// The paragraph editor drawn over its page each frame: a text field laid
// out like the paragraph, its selection, focus and typing memory kept in
// step with the line editor, a small context menu, and what the user asked
// for (finish or cancel), which the canvas then carries out.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/tools/edit_text_ui/background.hpp"
#include "quarn_desktop/tools/edit_text_ui/line_editor.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/edit.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/fonts.hpp"

namespace quarn_desktop::tools::edit_text_ui::overlay {

enum class Finish : std::uint8_t { None, Cancel, Commit };

struct Inputs {
  bool background_ready = false;
  bool unchanged = true;
  tk::Color32 text_colour = tk::Color32::black();
  tk::Color32 contrast = tk::Color32::white();
  float zoom = 1.0f;
  quarn_engine::doc_state::DocId doc;
  tk::FontId font;
  float width = 1.0f;
  bool focus_outside_canvas = false;  // keyboard focus went to a widget outside the page area
  bool focus_requested = false;       // the view asked to give the editor its focus back
};

struct Outputs {
  Finish finish = Finish::None;
  bool changed_with_background = false;
  std::shared_ptr<const tk::Galley> galley;
};

inline constexpr tk::Color32 kOutlineBlue = tk::Color32::rgb(20, 115, 230);
inline constexpr float kPageEdgeMargin = 36.0f;  // page units kept free right of a growing editor
inline constexpr float kMoveRing = 8.0f;         // pixels outside the outline that move the paragraph

// The editor's width: the paragraph's, or, with the width `measured` of a
// changed one-line text, that width (at least 0.4 of the pixel size) up to
// `kPageEdgeMargin` page units short of the page's right edge, which lies
// `to_page_edge` pixels right of the editor's left side.
float editor_width(float box_width, float to_page_edge, float scale, float pixel_size, std::optional<float> measured);
// The pixel size the editor's text is shown at: `size` points at `scale`
// pixels a point, kept within 1..300; with the smallest font size among the
// paragraph's source lines, no more than half that size at the scale (also
// within 1..300), so a paragraph of mixed sizes fits its smallest line.
float field_pixel_size(double size, float scale, std::optional<double> smallest_line);
// The outline round the laid-out text and the paragraph's box.
tk::Rect outline_rect(tk::Rect paragraph, tk::Vec2 laid_out);
// Whether `at` lies in the ring just outside the outline, within `clip`.
bool on_move_ring(tk::Rect outline, tk::Rect clip, tk::Vec2 at);

// The opaque look colour, and white or dark grey, whichever stands out more.
tk::Color32 text_colour(const AddedText& look);
tk::Color32 contrast_colour(tk::Color32 text);
// Black or white: the caret that shows against the text (or its box).
tk::Color32 caret_colour(tk::Color32 text, tk::Color32 contrast, bool on_page);

// Runs the editor's field for one frame inside `ui`, whose cursor sits at
// the paragraph's top-left corner.
Outputs editor_frame(tk::Ui& ui, LineEditor& editor, const Inputs& in);

// What the canvas does each frame for a view's open editor on a drawn page:
// places the field, runs it, and on a finish request closes the editor,
// queueing its edit (and keeping a copy in `committed`) when committed.
// With `engine`, a changed paragraph is drawn over the page rendered
// without it (kept in the toolkit's memory per document); until that
// picture is there, or when it cannot be made, over a box in the contrast
// colour. That picture is rendered at the frame's render scale
// (`render_scale`, device pixels per view unit), capped for the texture.
// While the page's fonts the editor needs are not in the toolkit yet, the
// editor is not drawn and the next frame is asked for. `objects_moved`:
// selected objects of the view are being dragged (the editor's refresh).
// Answers the paragraph (page, block) whose editor was cancelled this frame.
std::optional<std::pair<std::size_t, std::size_t>> canvas_frame(
                  tk::Context& ctx, std::optional<LineEditor>& editor, std::optional<LineEditor>& committed,
                  std::optional<quarn_engine::edit::Edit>& pending_edit,
                  std::span<const std::pair<std::size_t, canvas::xform::PageXform>> drawn,
                  const canvas::xform::DocInfo* info, tk::Rect canvas_rect, quarn_engine::doc_state::DocId doc,
                  std::shared_ptr<void>& kept_background,
                  bool finish_now, const quarn_engine::document::Document* engine = nullptr,
                  float render_scale = 1.0f, bool objects_moved = false);

// Closes the editor as its commit does: its edit, when it changed anything,
// goes to `pending_edit` with a copy of the editor kept in `committed`, and
// its new text stays painted over the page until the page is drawn anew.
void commit_editor(tk::Context& ctx, std::optional<LineEditor>& editor, std::optional<LineEditor>& committed,
                   std::optional<quarn_engine::edit::Edit>& pending_edit, std::shared_ptr<void>& kept_background);

// A fresh rendering of `page` arrived: the committed text shown over the
// picture until then is no longer needed.
void page_rendered(tk::Context& ctx, std::shared_ptr<void>& kept_background, std::size_t page);

// The page without the paragraph being retyped, laid over the page's
// textures by the page drawing (under the page's highlights and the
// editor): around the open editor's box once its text changed, or, after a
// commit, with the new text over it until the page is drawn anew, while
// the page lies at the size and turn the text was laid out at.
// `generation`: the document's edit generation.
void paint_page_background(const tk::Context& ctx, const tk::Painter& painter, const std::shared_ptr<void>& kept_background,
                           const std::optional<LineEditor>& editor, std::size_t page,
                           const canvas::xform::PageXform& xf, const canvas::xform::DocInfo& info,
                           std::uint64_t generation);

// The picture kept behind a document's open editor, if any.
const background::TextBackground* editor_background(const std::shared_ptr<void>& kept_background);

// Gives up the picture kept behind a document's editor and its textures:
// a document not on screen shows none; it is made anew when shown again.
void drop_background(tk::Context& ctx, std::shared_ptr<void>& kept_background);

}  // namespace quarn_desktop::tools::edit_text_ui::overlay
