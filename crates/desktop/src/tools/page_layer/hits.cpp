/*
 * Finds what lies under a point of one drawn page and describes each find as a hit with an owner,
 * a priority, a cursor and whether the press passes through. PageHits::of gathers the tool, the
 * flags and the page's transform; `hits` then asks one test after another, and each adds at most
 * one hit. The tests only read the view and the document, and the choice between their hits is
 * left to the router. `of` does not set the listed paragraphs and images, and the tests for these
 * find nothing while those lists are empty.
 */
#include <fmt/format.h>

#include <filesystem>
#include <functional>

#include "quarn_desktop/canvas/crop.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/tools/camera_ui/corners.hpp"
#include "quarn_desktop/canvas/page_tool.hpp"
#include "quarn_desktop/tools/page_layer/page_layer.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/tools/content_ui/content_ui.hpp"
#include "quarn_desktop/tools/edit_text_ui/image.hpp"
#include "quarn_desktop/tools/edit_text_ui/line_editor.hpp"
#include "quarn_desktop/tools/object_ui/object_input.hpp"
#include "quarn_desktop/tools/comments/geometry.hpp"
#include "quarn_desktop/tools/comments/state.hpp"
#include "tools/prepare/page_input.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_platform/log.hpp"

namespace quarn_desktop::tools::page_layer {

using namespace canvas;
using namespace canvas::page_input;

namespace tk = weft_ui::tk;
namespace model = quarn_render::inspect::model;
using page_router::CommentPart;
using page_router::Cursor;

namespace {

// Inclusive of the border; a point that is not a number is never inside.
bool inside(const tk::Rect& r, tk::Vec2 p) {
  return r.min.x <= p.x && p.x <= r.max.x && r.min.y <= p.y && p.y <= r.max.y;
}

// Comments of these subtypes let the press through to what lies beneath them.
bool is_markup(std::string_view subtype) {
  return subtype == "Highlight" || subtype == "Underline" || subtype == "StrikeOut" || subtype == "Squiggly";
}

// Names for the log, in the order of the variant's alternatives. The assertion checks only their
// number, so a reordered variant needs the table reordered by hand.
std::string_view tool_name(const state::QuickTool& tool) {
  static constexpr std::string_view kNames[] = {
      "Select", "Hand", "Comment", "Measure", "Crop", "EnhanceCamera", "Fill", "Field", "Redact",
      "AddText", "EditText", "Stamp", "CustomStamp", "Link", "SignArea", "MarqueeZoom", "Snapshot", "ColumnSelect"};
  static_assert(std::size(kNames) == std::variant_size_v<state::QuickTool>);
  return kNames[tool.index()];
}

// Also indexed by the variant's position: the table needs one name for each alternative of Owner,
// in the same order.
std::string owner_text(const Owner& owner) {
  static constexpr std::string_view kNames[] = {"Comment", "Link",    "Field",   "PrepareField", "PrepareCorner",
                                                "Paragraph", "Picture", "Objects", "Added",        "CameraCorner"};
  return std::string(kNames[owner.value.index()]);
}

std::optional<Hit> link_hit(const PageHits& cx, tk::Vec2 point) {
  if (!cx.info || !inside(cx.xf.screen, point)) return std::nullopt;
  const auto& links = cx.info->links;
  if (std::holds_alternative<state::tool::Link>(cx.tool)) {
    // The Link tool hits its own list of the document's links, 2 points
    // around each, and lets the press through to its drag.
    if (!cx.document) return std::nullopt;
    const auto& items = cx.document->links();
    // Walks backwards so that the last link listed wins where links overlap. The test comes before
    // the decrement, so three items are visited as 2, 1, 0 and an empty list not at all.
    for (std::size_t i = items.size(); i-- > 0;) {
      const auto& item = items[i];
      if (item.page != cx.page) continue;
      const tk::Rect r = cx.xf.user_rect(*cx.info, cx.page,
                                         {static_cast<float>(item.left), static_cast<float>(item.bottom),
                                          static_cast<float>(item.right), static_cast<float>(item.top)});
      if (!r.expand(2.0f).contains(point)) continue;
      Hit hit;
      // The label comes from the other list, matched by page and index; it stays empty when that
      // list has no such link.
      for (const model::Link& link : links)
        if (link.page == item.page && link.index == item.index) hit.label = link_label(*cx.info, link.target);
      hit.owner.value = Owner::Link{item.index};
      hit.pass_through = true;
      hit.priority = 2;
      hit.cursor = Cursor::PointingHand;
      return hit;
    }
    return std::nullopt;
  }
  // Under every other tool a link answers on its exact rectangle and keeps the press.
  for (std::size_t i = links.size(); i-- > 0;) {
    const model::Link& link = links[i];
    if (link.page != cx.page) continue;
    if (!inside(cx.xf.user_rect(*cx.info, cx.page, link.rect), point)) continue;
    Hit hit;
    hit.label = link_label(*cx.info, link.target);
    hit.owner.value = Owner::Link{link.index};
    hit.pass_through = false;
    hit.priority = 2;
    hit.cursor = Cursor::PointingHand;
    return hit;
  }
  return std::nullopt;
}

// The topmost comment of the page under the point that `admit` admits.
const model::Annotation* comment_at(const PageHits& cx, tk::Vec2 point,
                                    const std::function<bool(const model::Annotation&)>& admit) {
  // Dereferences `info`, so callers must have checked it.
  const tools::comments::state::PageCx page{cx.page, cx.xf, *cx.info, cx.comments_hidden};
  return page.comment_at(point, admit);
}

// The comment tools that draw shapes: while one of them is active and no
// comment is being drawn, the selected comment's resize handles answer.
bool shape_tool(const state::QuickTool& tool, const DocView& view) {
  namespace cm = tools::comments;
  const auto* c = std::get_if<state::tool::Comment>(&tool);
  if (!c) return false;
  // Counts the enum values from Ink to Cloud as shape tools, both ends included. A tool inserted
  // between them becomes one without further change here.
  const auto n = static_cast<int>(c->tool);
  if (n < static_cast<int>(cm::CommentTool::Ink) || n > static_cast<int>(cm::CommentTool::Cloud)) return false;
  // Other gestures do not matter; only a drawing under way turns the handles off.
  return !view.comments.gesture || !std::holds_alternative<cm::state::gesture::Draw>(*view.comments.gesture);
}

// The handles of the one selected comment: a vertex of a line or polygon
// (under Select and Fill), else one of the eight resize handles of its box.
// Select counts every comment; the Fill tool only its own marks.
std::optional<Hit> handle_hit(const PageHits& cx, const DocView& view, tk::Vec2 point) {
  namespace geometry = tools::comments::geometry;
  const bool select = std::holds_alternative<state::tool::Select>(cx.tool);
  const bool fill = std::holds_alternative<state::tool::Fill>(cx.tool);
  if (!cx.info || cx.comments_hidden || !cx.comments_editable || !(select || fill || shape_tool(cx.tool, view)))
    return std::nullopt;
  const auto& selected = view.comments.selected;
  if (!selected || selected->first != cx.page) return std::nullopt;
  const tools::comments::state::PageCx page{cx.page, cx.xf, *cx.info, cx.comments_hidden};
  // The selection may name a comment the page no longer has; the lookup then gives null and there
  // are no handles.
  const model::Annotation* a = page.get(selected->second);
  if (!a || a->locked || (fill && !a->fill_sign)) return std::nullopt;
  Hit hit;
  hit.priority = 6;
  hit.pass_through = false;
  if ((select || fill) && geometry::reshapable(*a)) {
    std::vector<tk::Vec2> points;
    points.reserve(a->points.size());
    for (const auto& p : a->points) points.push_back(page.to_screen({p[0], p[1]}));
    const auto vertex = geometry::point_handle(points, point);
    // A reshapable comment offers only its vertices: a miss ends the test here and does not go on
    // to the box handles.
    if (!vertex) return std::nullopt;
    hit.owner.value = Owner::Comment{a->index, CommentPart{CommentPart::Point{*vertex}}};
    hit.cursor = Cursor::Crosshair;
    return hit;
  }
  if (!geometry::resizable(*a)) return std::nullopt;
  const auto rects = page.screen_rects(*a);
  if (rects.empty()) return std::nullopt;
  // Only the comment's first screen rectangle carries handles.
  const auto dirs = geometry::handle_at(rects.front(), point);
  if (!dirs) return std::nullopt;
  hit.owner.value = Owner::Comment{
      a->index, CommentPart{CommentPart::Handle{static_cast<std::int8_t>(dirs->h), static_cast<std::int8_t>(dirs->v)}}};
  // Equal signs mean the falling diagonal: (1, 1) and (-1, -1) give ResizeNwSe, (1, -1) gives
  // ResizeNeSw. With v = 0 the handle is on a side and resizes horizontally.
  hit.cursor = dirs->h != 0 && dirs->v != 0 ? (dirs->h == dirs->v ? Cursor::ResizeNwSe : Cursor::ResizeNeSw)
               : dirs->h != 0             ? Cursor::ResizeHorizontal
                                          : Cursor::ResizeVertical;
  return hit;
}

// `link_found` tells whether link_hit answered at the same point, so the links have to be tested
// first.
std::optional<Hit> comment_hit(const PageHits& cx, const DocView& view, tk::Vec2 point, bool context_query,
                               bool link_found) {
  if (!cx.info || cx.comments_hidden || !inside(cx.comment_layer, point)) return std::nullopt;
  auto body = [&](const model::Annotation& a) {
    Hit hit;
    hit.owner.value = Owner::Comment{a.index, CommentPart{CommentPart::Body{}}};
    // The priority of a body depends on the comment itself, unlike the fixed numbers of the other
    // tests.
    hit.priority = static_cast<std::uint8_t>(tools::comments::input::layer(a));
    return hit;
  };
  // A context query takes the topmost comment whatever the tool, and skips the handles and the
  // rule about links.
  if (context_query) {
    const model::Annotation* a = comment_at(cx, point, [](const model::Annotation&) { return true; });
    if (!a) return std::nullopt;
    return body(*a);
  }
  // The selected comment's handles come before any comment's body.
  if (auto handle = handle_hit(cx, view, point)) return handle;
  const bool select = std::holds_alternative<state::tool::Select>(cx.tool);
  const bool fill = std::holds_alternative<state::tool::Fill>(cx.tool);
  // Bodies answer under Select and Fill only.
  if (!select && !fill) return std::nullopt;
  const model::Annotation* a =
      comment_at(cx, point, [&](const model::Annotation& c) { return select || c.fill_sign; });
  if (!a) return std::nullopt;
  // A highlight over a link lets the link win.
  if (select && a->subtype == "Highlight" && link_found) return std::nullopt;
  Hit hit = body(*a);
  const bool markup = !a->fill_sign && is_markup(a->subtype);
  hit.pass_through = markup;
  // Move is shown only for a comment that is not text markup, and only while comments can be
  // edited.
  hit.cursor = markup || !cx.comments_editable ? Cursor::PointingHand : Cursor::Move;
  return hit;
}

Cursor field_cursor(const PageHits& cx, const quarn_forms::Field& field, const quarn_forms::Widget& widget) {
  using K = quarn_forms::FieldKind;
  if (!cx.form_filling || widget.locked) return Cursor::NotAllowed;
  // Tested before the read-only checks, so a read-only signature field still shows the pointing
  // hand unless its widget is locked or filling is off.
  if (field.kind == K::Signature) return Cursor::PointingHand;
  if (field.kind == K::PushButton && (field.read_only() || !field.button_action)) return Cursor::NotAllowed;
  if (field.read_only()) return Cursor::NotAllowed;
  return field.kind == K::Text ? Cursor::Text : Cursor::PointingHand;
}

// A corner of the camera tool's sheet on this page, while it is being
// marked; the corners may stick out of the page by their grab radius.
std::optional<Hit> camera_corner_hit(const PageHits& cx, const DocView& view, tk::Vec2 point) {
  if (!std::holds_alternative<state::tool::EnhanceCamera>(cx.tool) || !cx.edit_enabled || cx.camera_review ||
      !view.camera_corners || view.camera_corners->page != cx.page)
    return std::nullopt;
  // No test against the page's rectangle comes first, as it would cut off the part of a corner
  // that sticks out.
  const auto corner = tools::camera_ui::corner_at(*view.camera_corners, cx.xf, point);
  if (!corner) return std::nullopt;
  Hit hit;
  hit.owner = Owner{Owner::CameraCorner{*corner}};
  hit.priority = 6;
  hit.cursor = page_router::Cursor::Grab;
  return hit;
}

// The page's paragraphs as the page input listed them, when it did and the
// listing did not fail.
const std::vector<quarn_edit::text::blocks::TextBlock>* listed_blocks(const PageHits& cx) {
  // Null stands both for a listing not made and for one that failed, and callers treat the two
  // alike. The pointer refers into the caller's listing and is not a copy.
  return cx.blocks && cx.blocks->has_value() ? &**cx.blocks : nullptr;
}

// A paragraph of the page's text under the point, with Edit text, or with
// Add text where that tool has no box of its own. Its sides answer only
// while no editor is open on the page and its lines run across the screen.
std::optional<Hit> paragraph_hit(const PageHits& cx, const DocView& view, tk::Vec2 point) {
  namespace et = tools::edit_text_ui;
  using page_router::ParagraphPart;
  const bool edit_text = std::holds_alternative<state::tool::EditText>(cx.tool);
  const bool add_text = std::holds_alternative<state::tool::AddText>(cx.tool);
  if (!cx.edit_enabled || !(edit_text || add_text) || !cx.info || !cx.document || !inside(cx.xf.screen, point))
    return std::nullopt;
  const auto* blocks = listed_blocks(cx);
  if (!blocks || blocks->empty()) return std::nullopt;
  // One box for each block, in the same order: grab_at answers with a position in `boxes`, which
  // is then used as the paragraph's index. Skipping a block here would shift every later one.
  std::vector<et::ScreenBox> boxes;
  boxes.reserve(blocks->size());
  for (const auto& b : *blocks) {
    const tk::Rect r = cx.xf.user_rect(*cx.info, cx.page,
                                       {static_cast<float>(b.rect[0]), static_cast<float>(b.rect[1]),
                                        static_cast<float>(b.rect[2]), static_cast<float>(b.rect[3])})
                           .expand(2.0f);
    boxes.push_back({r.min.x, r.min.y, r.max.x, r.max.y});
  }
  if (add_text) {
    // Where an added item lies under the point, the paragraph stands back for it.
    if (tools::content_ui::hits_added(cx.xf, cx.info->pages, cx.page, cx.document->added().items, point))
      return std::nullopt;
    // With Add text the point must be within one of the widened boxes, whatever grab_at would
    // accept outside them.
    const bool on_text = std::any_of(boxes.begin(), boxes.end(), [&](const et::ScreenBox& b) {
      return b[0] <= point.x && point.x <= b[2] && b[1] <= point.y && point.y <= b[3];
    });
    if (!on_text) return std::nullopt;
  }
  const bool editing_here = view.line_editor && view.line_editor->page == cx.page;
  // The page's own rotation and the view's are added: 90 and 90 make 180, so lines run across the
  // screen; 90 and 0 leave them upright, and the sides do not answer.
  const bool across =
      cx.page < cx.info->pages.size() && (cx.info->pages[cx.page].rotation + cx.xf.rotation) % 180 == 0;
  const bool edges = !editing_here && across;
  const auto grab = et::grab_at(boxes, point.x, point.y, edges);
  if (!grab) return std::nullopt;
  Hit hit;
  const ParagraphPart part = grab->second == et::GrabKind::LeftEdge    ? ParagraphPart::Left
                             : grab->second == et::GrabKind::RightEdge ? ParagraphPart::Right
                                                                        : ParagraphPart::Body;
  hit.owner.value = Owner::Paragraph{grab->first, part, editing_here};
  if (edges) {
    // The sides rank with the other handles, while the body stays below links, fields and added
    // boxes.
    hit.priority = part == ParagraphPart::Body ? 1 : 6;
    hit.cursor = part == ParagraphPart::Body ? Cursor::Move : Cursor::ResizeHorizontal;
  } else {
    // The paragraph being edited answers above every handle on it.
    hit.priority = editing_here && view.line_editor->block == grab->first ? 7 : 1;
    hit.cursor = Cursor::Text;
  }
  return hit;
}

// The common condition of the picture and object tests: the Edit text tool, with editing enabled.
bool edit_text(const PageHits& cx) {
  return std::holds_alternative<state::tool::EditText>(cx.tool) && cx.edit_enabled;
}

namespace image = tools::edit_text_ui::image;

// Fills only the transform, the document info and the page; the other members keep their defaults.
image::ImageInput image_frame(const PageHits& cx) {
  image::ImageInput in;
  in.xf = cx.xf;
  in.info = cx.info;
  in.page = cx.page;
  return in;
}

// The selected image of this page, when the selection names one listed.
std::optional<std::size_t> selected_image(const PageHits& cx, const DocView& view) {
  const auto& selection = view.requests.image_selection;
  // The index is checked against this frame's list, so an index returned from here can be used on
  // `cx.images` directly. A selection left from a longer list counts as none.
  if (!selection || selection->page != cx.page || selection->image >= cx.images.size()) return std::nullopt;
  return selection->image;
}

// Whether the selected image of this page is being moved, resized, turned
// or cropped: that gesture keeps the pointer whatever lies under it.
bool image_dragged(const PageHits& cx, const DocView& view) {
  if (!edit_text(cx) || !selected_image(cx, view)) return false;
  // selected_image has already shown that the selection is set, which the dereference here relies
  // on.
  return view.requests.image_selection->editing || view.image_tool.drag != image::kNoDrag;
}

Hit picture(std::size_t index, page_router::PicturePart part, std::uint8_t priority, Cursor cursor) {
  Hit hit;
  hit.owner.value = Owner::Picture{index, std::move(part)};
  hit.priority = priority;
  hit.cursor = cursor;
  return hit;
}

// The topmost page image under the point.
std::optional<Hit> picture_body_hit(const PageHits& cx, const DocView& view, tk::Vec2 point) {
  if (!edit_text(cx) || !cx.info || cx.images.empty() || !inside(cx.xf.screen, point)) return std::nullopt;
  const auto found = image::image_at(image_frame(cx), cx.images, point);
  if (!found) return std::nullopt;
  // With no selected image the left side is empty and never equals the index found, so the cursor
  // is then the pointing hand.
  const bool selected = selected_image(cx, view) == found;
  return picture(*found, {page_router::PicturePart::Body{}}, 1, selected ? Cursor::Move : Cursor::PointingHand);
}

// The rotation handle and the eight handles of the selected image.
std::optional<Hit> picture_handle_hit(const PageHits& cx, const DocView& view, tk::Vec2 point) {
  const auto selected = selected_image(cx, view);
  // During a gesture the handles are silent; `hits` then reports the image itself.
  if (!edit_text(cx) || !cx.info || !selected || image_dragged(cx, view)) return std::nullopt;
  // Bounded only by `visible_top`, the upper edge of the comment layer; the other three sides are
  // set too far out to matter.
  const tk::Rect visible = tk::Rect::from_min_max({-1e9f, cx.visible_top}, {1e9f, 1e9f});
  const auto handle = image::handle_at(image_frame(cx), cx.images[*selected], point, visible);
  if (!handle) return std::nullopt;
  if (handle->handle == image::kDragRotate)
    return picture(*selected, {page_router::PicturePart::Knob{}}, 6, Cursor::Grab);
  const tk::Vec2 d = handle->offset;
  Cursor cursor;
  // Even handles get a diagonal cursor, odd ones a straight one. The direction comes from the
  // handle's offset and not from its number: (5, -3) on an even handle gives ResizeNeSw, (0, -20)
  // on an odd one ResizeVertical.
  if (handle->handle % 2 == 0)
    cursor = (d.x >= 0) == (d.y >= 0) ? Cursor::ResizeNwSe : Cursor::ResizeNeSw;
  else
    cursor = std::abs(d.y) >= std::abs(d.x) ? Cursor::ResizeVertical : Cursor::ResizeHorizontal;
  return picture(*selected, {page_router::PicturePart::Corner{handle->handle}}, 6, cursor);
}

// An added text box: a corner of the selected one, else the topmost box
// under the point. Added pictures are left to the page images.
std::optional<Hit> added_hit(const PageHits& cx, const DocView& view, tk::Vec2 point) {
  namespace content = tools::content_ui;
  const bool tool = std::holds_alternative<state::tool::Select>(cx.tool) ||
                    std::holds_alternative<state::tool::AddText>(cx.tool) ||
                    std::holds_alternative<state::tool::EditText>(cx.tool);
  if (!tool || !cx.added_content || !cx.edit_enabled || !cx.info || !cx.document || !inside(cx.xf.screen, point))
    return std::nullopt;
  const auto items = content::on_page(cx.document->added().items, cx.page);
  // Each box keeps the index on_page gave its item. Items that are not text are skipped, so a
  // position in this list does not identify the item.
  std::vector<std::pair<std::size_t, tk::Rect>> boxes;
  for (const auto& [index, item] : items) {
    const auto* text = std::get_if<quarn_edit::added::types::AddedText>(&item->content);
    if (!text) continue;
    if (const auto r = content::screen_rect(cx.xf, cx.info->pages, cx.page, text->rect))
      boxes.emplace_back(index, *r);
  }
  // The selected box's corners are tried before any body, so they answer even where another box
  // lies over them.
  const auto& selected = view.content.selected;
  if (selected && selected->first == cx.page)
    for (const auto& [index, rect] : boxes) {
      if (index != selected->second) continue;
      if (const auto corner = content::corner_at(rect, point)) {
        // A 1 marks the left or the top side. Top left and bottom right make the two flags equal
        // and share ResizeNwSe.
        const bool left = corner->first == 1, top = corner->second == 1;
        Hit hit;
        hit.owner.value = Owner::Added{index, std::pair{left, top}};
        hit.priority = 6;
        hit.cursor = left == top ? Cursor::ResizeNwSe : Cursor::ResizeNeSw;
        return hit;
      }
    }
  // Goes backwards, as the later box is the upper one, and accepts points up to 2 outside a box.
  for (std::size_t i = boxes.size(); i-- > 0;) {
    if (!inside(boxes[i].second.expand(2.0f), point)) continue;
    Hit hit;
    hit.owner.value = Owner::Added{boxes[i].first, std::nullopt};
    hit.priority = 5;
    hit.cursor = Cursor::Move;
    return hit;
  }
  return std::nullopt;
}

// The object selection of this page, or the ring around the paragraph
// open untouched in the editor, which picks the paragraph up as an object.
std::optional<Hit> objects_hit(const PageHits& cx, const DocView& view, tk::Vec2 point) {
  if (!edit_text(cx) || !cx.info) return std::nullopt;
  const auto& s = view.objects;
  Hit hit;
  hit.cursor = Cursor::Move;
  if (s.page == cx.page && !s.objects.empty()) {
    // Starts from the empty rectangle and grows to the box around all selected objects. The space
    // between them answers too: with objects at x 0 to 10 and 90 to 100 in one row, a point at 50
    // hits the selection.
    tk::Rect all = tk::Rect::nothing();
    for (const auto& o : s.objects)
      all = all.unite(cx.xf.user_rect(*cx.info, cx.page,
                                           {static_cast<float>(o.rect.x0), static_cast<float>(o.rect.y0),
                                            static_cast<float>(o.rect.x1), static_cast<float>(o.rect.y1)}));
    // While this page has a selection, a miss ends the test; the ring of an open editor is not
    // tried.
    if (!inside(all, point)) return std::nullopt;
    hit.owner.value = Owner::Objects{page_router::ObjectsPart::Selection};
    // Ties with the body of an added box, and wins because this hit comes later in the list.
    hit.priority = 5;
    return hit;
  }
  const auto& editor = view.line_editor;
  // Once the text has been changed the ring no longer answers.
  if (!editor || editor->page != cx.page || !editor->unchanged() || !cx.document) return std::nullopt;
  const auto* blocks = listed_blocks(cx);
  // The editor's paragraph must still be in the current listing, since its index may lie beyond a
  // shorter one.
  if (!blocks || editor->block >= blocks->size()) return std::nullopt;
  const auto& r = editor->screen_rect;
  const tk::Rect box = tk::Rect::from_min_max({r[0], r[1]}, {r[2], r[3]});
  // The ring starts 2 points outside the editor's box and ends at kFrameRing. The inner 2 points
  // belong to the paragraph, whose test widens its box by the same amount.
  if (!inside(box.expand(tools::object_ui::kFrameRing), point) || inside(box.expand(2.0f), point)) return std::nullopt;
  hit.owner.value = Owner::Objects{page_router::ObjectsPart::Frame};
  hit.priority = 6;
  return hit;
}

// While preparing, with no field kind armed: a corner of the primary
// selected widget, else the first widget under the point, hidden ones too.
std::optional<Hit> prepare_hit(const PageHits& cx, const DocView& view, tk::Vec2 point) {
  namespace prepare = tools::prepare;
  // Relies on field_hit having checked `info`, which the conversion below dereferences.
  if (cx.prepare_armed || !cx.prepare_selection) return std::nullopt;
  const auto screen = [&](const quarn_forms::Widget& w) {
    return prepare::screen_rect(cx.xf, *cx.info, cx.page, {w.rect[0], w.rect[1], w.rect[2], w.rect[3]});
  };
  Hit hit;
  // The primary selection may name a widget that is gone or on another page; then only the bodies
  // are tested.
  if (const auto& primary = view.prepare.primary)
    if (const quarn_forms::Widget* w = prepare::find_widget(cx.fields, *primary); w && w->page == cx.page)
      if (const auto corner = prepare::corner_at(screen(*w), point)) {
        const auto [left, top] = *corner;
        hit.owner.value = Owner::PrepareCorner{left, top};
        hit.priority = 6;
        hit.cursor = left == top ? Cursor::ResizeNwSe : Cursor::ResizeNeSw;
        return hit;
      }
  // Goes forwards, so the first of overlapping widgets wins, unlike links and added boxes.
  for (std::size_t f = 0; f < cx.fields.size(); ++f)
    for (std::size_t w = 0; w < cx.fields[f].widgets.size(); ++w) {
      const quarn_forms::Widget& widget = cx.fields[f].widgets[w];
      if (widget.page != cx.page) continue;
      const prepare::ScreenRect r = screen(widget);
      if (!inside(tk::Rect::from_min_max({r[0], r[1]}, {r[2], r[3]}), point)) continue;
      hit.owner.value = Owner::PrepareField{f, w};
      hit.priority = 5;
      hit.cursor = Cursor::Move;
      return hit;
    }
  return std::nullopt;
}

std::optional<Hit> field_hit(const PageHits& cx, const DocView& view, tk::Vec2 point) {
  if (!cx.info || cx.fields.empty() || !inside(cx.xf.screen, point)) return std::nullopt;
  // Comes before the tool check: while preparing, the fields answer as things to arrange under any
  // tool, and never as fields to fill in.
  if (cx.preparing) return prepare_hit(cx, view, point);
  if (!std::holds_alternative<state::tool::Select>(cx.tool)) return std::nullopt;
  for (std::size_t f = 0; f < cx.fields.size(); ++f) {
    const quarn_forms::Field& field = cx.fields[f];
    for (std::size_t w = 0; w < field.widgets.size(); ++w) {
      const quarn_forms::Widget& widget = field.widgets[w];
      // Hidden widgets are passed over here, so a widget beneath one can answer.
      if (widget.page != cx.page || widget.hidden) continue;
      const auto& r = widget.rect;
      const xform::UserRect user{static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]),
                                 static_cast<float>(r[3])};
      if (!inside(cx.xf.user_rect(*cx.info, cx.page, user), point)) continue;
      Hit hit;
      hit.owner.value = Owner::Field{f, w};
      hit.priority = 4;
      hit.cursor = field_cursor(cx, field, widget);
      return hit;
    }
  }
  return std::nullopt;
}

}  // namespace

// Text for a link by the kind of its target. The last branch takes each remaining kind and needs a
// `kind` member, so a new target type without one fails to compile until it gets its own branch.
std::string link_label(const xform::DocInfo& info, const model::LinkTarget& target) {
  using T = model::LinkTarget;
  return std::visit(
      [&](const auto& t) -> std::string {
        using V = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<V, T::GoTo>) {
          const std::size_t p = t.dest.page;
          // Uses the page's own label, not its number; a destination beyond the last page reads
          // "?".
          const std::string label = p < info.pages.size() ? info.pages[p].label : std::string("?");
          return i18n::fmt(i18n::t("Go to page {p}"), {{"p", label}});
        } else if constexpr (std::is_same_v<V, T::Uri>) {
          return t.uri;
        } else if constexpr (std::is_same_v<V, T::Layers>) {
          return i18n::t("Set layer visibility");
        } else if constexpr (std::is_same_v<V, T::Remote>) {
          return t.file;
        } else {
          return i18n::fmt(i18n::t("{s} action"), {{"s", t.kind}});
        }
      },
      target.value);
}

tk::CursorIcon cursor_icon(Cursor cursor) {
  switch (cursor) {
    case Cursor::Default: return tk::CursorIcon::Default;
    case Cursor::NotAllowed: return tk::CursorIcon::NotAllowed;
    case Cursor::PointingHand: return tk::CursorIcon::PointingHand;
    case Cursor::Text: return tk::CursorIcon::Text;
    case Cursor::Crosshair: return tk::CursorIcon::Crosshair;
    case Cursor::Move: return tk::CursorIcon::Move;
    case Cursor::Grab: return tk::CursorIcon::Grab;
    case Cursor::ResizeHorizontal: return tk::CursorIcon::ResizeHorizontal;
    case Cursor::ResizeVertical: return tk::CursorIcon::ResizeVertical;
    case Cursor::ResizeNeSw: return tk::CursorIcon::ResizeNeSw;
    case Cursor::ResizeNwSe: return tk::CursorIcon::ResizeNwSe;
  }
  // Reached only by a value outside the enum; the switch itself names its cases without a default.
  return tk::CursorIcon::Default;
}

PageHits PageHits::of(const PageToolCx& cx, const PageGeom& geom) {
  PageHits h;
  h.tool = cx.tool;
  h.page = geom.page;
  h.xf = geom.xf;
  // Without a document `info` is null too, and the tests that need it then find nothing.
  h.info = cx.document ? &cx.document->info() : nullptr;
  h.document = cx.document;
  // Besides the fields, the document and its info are borrowed from the context's document, so
  // that document must outlive the result.
  h.fields = cx.fields;
  h.comment_layer = cx.comment_layer;
  h.comments_hidden = cx.comments_hidden;
  h.comments_editable = cx.comments_editable;
  h.form_filling = cx.form_filling;
  h.edit_enabled = cx.edit_enabled;
  h.preparing = cx.preparing;
  h.camera_review = cx.camera_review;
  h.added_content = cx.added_content;
  // An armed field kind turns prepare_hit off, leaving the press free of existing fields.
  h.prepare_armed = tools::prepare::field_tool(cx.tool).has_value();
  h.prepare_selection = cx.preparing && !cx.held_off;
  h.visible_top = cx.comment_layer.min.y;
  return h;
}

// The priorities in use are 1 for picture and paragraph bodies, 2 for links, 4 for fields being
// filled, 5 for added boxes, the object selection and fields being prepared, 6 for handles and
// corners, and 7 for the paragraph open in the editor. A link over a picture therefore outranks
// it, 2 to 1. Comment bodies bring their own number. An empty result means that nothing answers at
// the point.
std::vector<Hit> PageHits::hits(const DocView& view, tk::Vec2 point, bool context_query) const {
  std::vector<Hit> out;
  // Replaces the whole list, so no other owner can take the pointer before the gesture ends, even
  // when the point has left the image.
  if (image_dragged(*this, view)) {
    // The image being moved, resized, turned or cropped keeps the pointer.
    Hit hit;
    // image_dragged has confirmed the selection and its index.
    hit.owner.value = Owner::Picture{view.requests.image_selection->image, {page_router::PicturePart::Body{}}};
    hit.priority = 6;
    out.push_back(std::move(hit));
  } else {
    // In list order: link, comment, picture body, paragraph, added content,
    // objects, picture handle, camera corner, form field; the router takes
    // the later of equal priorities.
    const std::optional<Hit> link = link_hit(*this, point);
    // Copied rather than moved, because the comment test still asks whether a link was found.
    if (link) out.push_back(*link);
    if (auto comment = comment_hit(*this, view, point, context_query, link.has_value())) out.push_back(std::move(*comment));
    if (auto body = picture_body_hit(*this, view, point)) out.push_back(std::move(*body));
    if (auto paragraph = paragraph_hit(*this, view, point)) out.push_back(std::move(*paragraph));
    if (auto added = added_hit(*this, view, point)) out.push_back(std::move(*added));
    if (auto objects = objects_hit(*this, view, point)) out.push_back(std::move(*objects));
    if (auto handle = picture_handle_hit(*this, view, point)) out.push_back(std::move(*handle));
    // A corner can only be dragged, so a context query leaves it out.
    if (!context_query)
      if (auto corner = camera_corner_hit(*this, view, point)) out.push_back(std::move(*corner));
    if (auto field = field_hit(*this, view, point)) out.push_back(std::move(*field));
  }

  // Logged only for the two text tools, after the list is complete, so the message shows every
  // owner in the order the router receives them.
  if (std::holds_alternative<state::tool::AddText>(tool) || std::holds_alternative<state::tool::EditText>(tool)) {
    std::string owners;
    for (const Hit& h : out) owners += (owners.empty() ? "" : ", ") + owner_text(h.owner);
    quarn_platform::log::debug("quarn_desktop::canvas", "edit hit: page {} at ({}, {}) tool {} hits [{}]", page,
                               point.x, point.y, tool_name(tool), owners);
  }
  return out;
}

}  // namespace quarn_desktop::tools::page_layer
