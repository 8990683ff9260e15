#include <algorithm>
#include <cmath>
#include <utility>

#include "quarn_desktop/tools/area_tools/area_tools.hpp"
#include "tools/camera_ui/corner_input.hpp"
#include "quarn_desktop/canvas/canvas_keys.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/page_tool.hpp"
#include "quarn_desktop/tools/page_layer/page_layer.hpp"
#include "quarn_desktop/tools/link_ui_canvas.hpp"
#include "tools/measure_ui_canvas.hpp"
#include "quarn_desktop/tools/redact_ui_canvas.hpp"
#include "tools/stamps_ui_canvas.hpp"
#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/tools/fill_sign/fill_sign.hpp"
#include "quarn_desktop/tools/tool_rows.hpp"
#include "tools/fill_sign/ghost.hpp"
#include "quarn_desktop/tools/content_ui/content_input.hpp"
#include "quarn_desktop/tools/edit_text_ui/paragraph_drag.hpp"
#include "quarn_desktop/tools/edit_text_ui/image.hpp"
#include "quarn_desktop/tools/edit_text_ui/overlay.hpp"
#include "quarn_desktop/tools/object_ui/object_input.hpp"
#include "tools/prepare/page_input.hpp"
#include "quarn_desktop/tools/comments/geometry.hpp"
#include "quarn_desktop/tools/comments/input.hpp"
#include "quarn_desktop/tools/comments/paint.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_forms/appearance.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::tools::page_layer {

using namespace canvas;
using namespace canvas::page_input;

namespace tk = weft_ui::tk;
namespace fe = field_editors;
using quarn_forms::FieldKind;

namespace {

// A list box that lets several options be chosen.
constexpr std::uint32_t kFlagMultiSelect = 2097152;

bool inside(const tk::Rect& r, tk::Vec2 p) {
  return r.min.x <= p.x && p.x <= r.max.x && r.min.y <= p.y && p.y <= r.max.y;
}

// Text markup stays with the text it marks: it is never dragged.
bool is_markup(std::string_view subtype) {
  return subtype == "Highlight" || subtype == "Underline" || subtype == "StrikeOut" || subtype == "Squiggly";
}

// A primary click on the pages this frame, synthesized ones included.
bool primary_clicked(const PageToolCx& cx) { return cx.response && cx.response->clicked; }

struct Section {
  bool handled = false;
  bool claimed = false;
};
constexpr Section kNotHandled{};

// Moves the fill-in focus to a widget, committing the one before.
void move_focus(DocView& view, std::span<const quarn_forms::Field> fields, const quarn_forms::Field& field,
                std::size_t widget, std::optional<tk::Vec2> caret) {
  fe::FieldEditors& editors = view.field_editors;
  fe::commit(editors, view.requests.pending_edit, fields);
  editors.focus = fe::open_focus(field, widget);
  if (editors.focus && caret) {
    editors.focus->pending_click = *caret;
    // The press that placed the caret is still down: the editor must not
    // take it for a press outside.
    editors.keep_focus = true;
  }
}

bool focused_on(const DocView& view, const quarn_forms::Field& field, std::size_t widget) {
  const auto& focus = view.field_editors.focus;
  return focus && focus->field_name == field.name && focus->widget == widget;
}

// Form filling with the Select tool: a press places the caret in a text
// field, a click toggles, presses a button or picks a list row.
Section form_filling(tk::Context& ctx, DocView& view, PageToolCx& cx, const PageGeom& geom,
                     const std::optional<Owner>& owner, bool pressed_own) {
  Section out;
  out.handled = true;
  if (cx.held_off || !owner || !cx.document) return out;
  const auto* target = std::get_if<Owner::Field>(&owner->value);
  if (!target || target->field >= cx.fields.size()) return out;
  const quarn_forms::Field& field = cx.fields[target->field];
  if (target->widget >= field.widgets.size() || field.widgets[target->widget].page != geom.page) return out;
  const quarn_forms::Widget& widget = field.widgets[target->widget];
  const bool locked = widget.hidden || widget.locked;
  const std::optional<tk::Vec2> press = cx.pointer.first_press();
  out.claimed = true;

  // 1. A press in an editable text field places the caret there.
  if (cx.focus_text_on_press && !locked && field.kind == FieldKind::Text && !field.read_only() && press &&
      !focused_on(view, field, target->widget)) {
    move_focus(view, cx.fields, field, target->widget, press);
    ctx.request_repaint();
  }

  // 2. A click whose press was on this widget.
  if (!primary_clicked(cx) || !pressed_own) return out;
  if (field.read_only() || locked) {
    view.requests.field_notice = FieldNotice{false, field.name};
    return out;
  }
  switch (field.kind) {
    case FieldKind::Signature: break;
    case FieldKind::Text:
      if (press && !focused_on(view, field, target->widget)) move_focus(view, cx.fields, field, target->widget, {});
      else if (focused_on(view, field, target->widget)) view.field_editors.focus->request_focus = true;
      break;
    case FieldKind::CheckBox:
    case FieldKind::Radio:
      if (!focused_on(view, field, target->widget)) move_focus(view, cx.fields, field, target->widget, {});
      view.field_editors.activation_request = true;
      break;
    case FieldKind::PushButton:
      if (!field.button_action)
        view.requests.field_notice = FieldNotice{true, field.name};
      else
        view.requests.button_press = ButtonPressRequest{field.name, *field.button_action};
      break;
    case FieldKind::Combo:
      if (!focused_on(view, field, target->widget)) move_focus(view, cx.fields, field, target->widget, {});
      break;
    case FieldKind::List: {
      move_focus(view, cx.fields, field, target->widget, {});
      if (!cx.pointer.pointer || !cx.document) break;
      const auto& r = widget.rect;
      const tk::Rect screen = geom.xf.user_rect(
          cx.document->info(), geom.page,
          {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]), static_cast<float>(r[3])});
      const auto row = list_row(field, target->widget, screen, *cx.pointer.pointer);
      if (!row) break;
      const auto& mods = ctx.input().modifiers;
      std::vector<std::string> values = list_values(field, *row, mods.ctrl || mods.command, mods.shift);
      if (values != field.values)
        view.requests.queue_edit(fe::fill_edit(field, quarn_forms::FieldValue::choice(std::move(values))));
      break;
    }
  }
  return out;
}

// The paragraphs' boxes on screen, block by block, each grown by 2 points
// so a pointer on a glyph's edge still finds its paragraph.
std::vector<tools::edit_text_ui::ScreenBox> paragraph_boxes(std::span<const quarn_edit::text::blocks::TextBlock> blocks,
                                                            const PageToolCx& cx, const PageGeom& geom) {
  std::vector<tools::edit_text_ui::ScreenBox> boxes;
  boxes.reserve(blocks.size());
  for (const auto& b : blocks) {
    const tk::Rect r = geom.xf.user_rect(cx.document->info(), geom.page,
                                         {static_cast<float>(b.rect[0]), static_cast<float>(b.rect[1]),
                                          static_cast<float>(b.rect[2]), static_cast<float>(b.rect[3])})
                           .expand(2.0f);
    boxes.push_back({r.min.x, r.min.y, r.max.x, r.max.y});
  }
  return boxes;
}

using Blocks = std::shared_ptr<const TextBlockCache::Listing>;

// The listed paragraphs, when the listing did not fail.
const std::vector<quarn_edit::text::blocks::TextBlock>* listed(const Blocks& blocks) {
  return blocks && blocks->has_value() ? &**blocks : nullptr;
}

// Whether the page's paragraphs can be widened: only while their lines run
// across the screen.
bool side_grips_allowed(const PageToolCx& cx, const PageGeom& geom) {
  const auto& pages = cx.document->info().pages;
  return geom.page < pages.size() && (pages[geom.page].rotation + geom.xf.rotation) % 180 == 0;
}

constexpr tk::Color32 kParagraphOutline = tk::Color32::premultiplied(7, 40, 81, 89);  // the accent at 35 %
constexpr tk::Color32 kParagraphAccent = tk::Color32::rgb(20, 115, 230);

tk::Rect box_rect(const tools::edit_text_ui::ScreenBox& b) { return tk::Rect::from_min_max({b[0], b[1]}, {b[2], b[3]}); }

// A stroke drawn wholly outside the box, so the text inside stays clear.
void outline(const tk::Painter& painter, const tools::edit_text_ui::ScreenBox& b, float width, tk::Color32 colour) {
  painter.rect_stroke(box_rect(b).expand(width / 2.0f), 2.0f, {width, colour});
}

void paint_side_grips(const tk::Painter& painter, const tools::edit_text_ui::ScreenBox& b) {
  for (const auto& grip : tools::edit_text_ui::side_grips(b)) {
    painter.rect_filled(box_rect(grip), 2.0f, tk::Color32::white());
    painter.rect_stroke(box_rect(grip), 2.0f, {1.0f, kParagraphAccent});
  }
}

// What the paragraph section did: `took` when it used a press, a click or a
// drag, which page images then leave alone; `claimed` also for the pointer
// resting on a paragraph.
struct ParagraphSection {
  bool claimed = false;
  bool took = false;
};

// Paragraphs of page text: outlined on the page, opened in the editor by a
// click, moved by their body and widened by their sides. A click beside an
// open editor is the editor's own business: its field loses the keyboard on
// the press and commits before this click arrives. `earlier` is set when the
// object selection or added content used the pointer this frame (or the view
// takes no page input): the paragraphs are then only painted.
ParagraphSection paragraphs(tk::Context& ctx, DocView& view, const PageToolCx& cx, const PageGeom& geom,
                            const Blocks& listing, const std::optional<Owner>& owner, bool earlier) {
  namespace et = tools::edit_text_ui;
  if (!cx.document || !cx.response) return {};
  const auto* blocks = listed(listing);
  std::vector<et::ScreenBox> boxes;
  if (blocks) boxes = paragraph_boxes(*blocks, cx, geom);
  const bool editing_here = view.line_editor && view.line_editor->page == geom.page;
  const auto is_edited = [&](std::size_t block) { return editing_here && view.line_editor->block == block; };
  const tk::Painter painter(ctx, cx.response->layer, cx.comment_layer);
  const tk::Painter on_page = painter.with_clip(painter.clip_rect().intersect(geom.xf.screen.expand(1.0f)));

  // Every paragraph but the one being edited shows where it lies.
  for (std::size_t i = 0; i < boxes.size(); ++i)
    if (!is_edited(i)) outline(on_page, boxes[i], 0.75f, kParagraphOutline);
  if (earlier) return {};

  // A drag begun before the document changed names a paragraph that may no
  // longer be the one it was.
  const tk::Id drag_id = et::paragraph_drag_id(view.doc);
  if (const auto* drag = ctx.memory().get<et::ParagraphDrag>(drag_id);
      drag && drag->revision != cx.document->changes()) {
    ctx.memory().remove(drag_id);
    return {true, true};
  }

  // After a change the editor opens again on its paragraph once the page
  // has been read anew.
  // A paragraph clicked while another one's edit was waiting is found by
  // its text and box: that edit may have moved it in the list, or removed
  // it, and then no editor opens.
  if (view.reopen_key && view.reopen_key->page == geom.page && !view.line_editor && !view.requests.edit_waiting()) {
    const ReopenBlock reopen = *std::exchange(view.reopen_key, std::nullopt);
    std::optional<std::size_t> block;
    if (blocks) {
      if (reopen.key) block = reopen.key->find(*blocks, reopen.block);
      else if (reopen.block < blocks->size()) block = reopen.block;
    }
    std::optional<et::LineEditor> before;
    if (!reopen.key && view.committed_editor && view.committed_editor->page == geom.page &&
        view.committed_editor->block == reopen.block)
      before = std::exchange(view.committed_editor, std::nullopt);
    if (block) {
      et::open_editor(ctx, cx.comment_layer, cx.document, geom.page, *blocks, boxes, *block, view);
      if (view.line_editor && before) et::carry_alignments(*view.line_editor, *before);
    }
  }
  const bool grips = side_grips_allowed(cx, geom);

  // The dragged paragraph's new box follows the pointer; the release moves
  // or rewraps it in one step.
  if (const auto* held = ctx.memory().get<et::ParagraphDrag>(drag_id); held && held->page == geom.page) {
    const et::ParagraphDrag drag = *held;
    if (!blocks || drag.block >= blocks->size()) {
      ctx.memory().remove(drag_id);
      return {true, true};
    }
    const tk::Vec2 at = cx.pointer.release.value_or(cx.pointer.pointer.value_or(drag.start));
    const et::ScreenBox box = et::dragged_box(drag, at);
    outline(on_page, box, 1.5f, kParagraphAccent);
    if (drag.part != et::GrabKind::Body) paint_side_grips(on_page, box);
    view.hit_hints.claim(page_cursor::Layer::L8,
                         {std::nullopt, drag.part == et::GrabKind::Body ? tk::CursorIcon::Move
                                                                         : tk::CursorIcon::ResizeHorizontal});
    if (cx.pointer.primary_held && !cx.response->drag_stopped) return {true, true};
    ctx.memory().remove(drag_id);
    if (auto edit = et::paragraph_drag_edit(drag, at, (*blocks)[drag.block], geom.xf, cx.document->info().pages))
      view.requests.queue_edit(std::move(*edit));
    return {true, true};
  }

  // The paragraph under the pointer; its sides answer only while no editor
  // is open on the page.
  const bool edges = grips && !editing_here;
  std::optional<std::pair<std::size_t, et::GrabKind>> hover;
  if (!boxes.empty() && cx.pointer.pointer && inside(geom.xf.screen, *cx.pointer.pointer))
    hover = et::grab_at(boxes, cx.pointer.pointer->x, cx.pointer.pointer->y, edges);
  if (hover) {
    if (!is_edited(hover->first)) {
      outline(on_page, boxes[hover->first], 1.5f, kParagraphAccent);
      if (edges) paint_side_grips(on_page, boxes[hover->first]);
    }
    if (hover->second != et::GrabKind::Body)
      view.hit_hints.claim(page_cursor::Layer::L6, {std::nullopt, tk::CursorIcon::ResizeHorizontal});
    else
      view.hit_hints.claim(page_cursor::Layer::L1,
                           {std::nullopt, edges ? tk::CursorIcon::Move : tk::CursorIcon::Text});
  }
  ParagraphSection out{hover.has_value(), false};

  // A drag that starts on a paragraph that owns the gesture, while no editor
  // is open here (nor was when the button went down): by its body it moves
  // the paragraph, by a side it widens it. A picture's handles over the
  // paragraph own the press themselves.
  const auto* grabbed = owner ? std::get_if<Owner::Paragraph>(&owner->value) : nullptr;
  if (const auto& press = cx.pointer.interaction; cx.response->drag_started && press && !editing_here && grabbed &&
                                                  !grabbed->while_editing && grabbed->block < boxes.size()) {
    using page_router::ParagraphPart;
    const et::GrabKind part = grabbed->part == ParagraphPart::Left    ? et::GrabKind::LeftEdge
                              : grabbed->part == ParagraphPart::Right ? et::GrabKind::RightEdge
                                                                       : et::GrabKind::Body;
    ctx.memory().insert(drag_id, et::ParagraphDrag{geom.page, grabbed->block, part, boxes[grabbed->block], *press,
                                                   cx.document->changes()});
    return {true, true};
  }

  // A click opens the editor on a paragraph.
  if (!primary_clicked(cx) || !cx.pointer.pointer) return out;
  const tk::Vec2 p = *cx.pointer.pointer;
  if (!inside(geom.xf.screen, p)) return out;
  if (view.line_editor) {
    const auto& r = view.line_editor->screen_rect;
    const bool on_editor = view.line_editor->page == geom.page && p.x >= r[0] && p.x <= r[2] && p.y >= r[1] && p.y <= r[3];
    if (on_editor) return {true, true};
  }
  if (boxes.empty()) return out;
  const auto grab = et::grab_at(boxes, p.x, p.y, false);
  if (!grab) return out;
  if (is_edited(grab->first)) return {true, true};
  view.requests.image_selection.reset();
  if (view.line_editor && !view.line_editor->unchanged()) {
    // The edit goes first; the clicked paragraph opens once the page shows
    // it, found again by its text and box.
    et::overlay::commit_editor(ctx, view.line_editor, view.committed_editor, view.requests.pending_edit, view.edit_text_background);
    view.reopen_key = ReopenBlock{geom.page, grab->first, quarn_edit::text::blocks::BlockKey::of((*blocks)[grab->first])};
    return {true, true};
  }
  // An editor without changes closes with nothing to apply, and takes its
  // picture of the page with it.
  if (view.line_editor)
    et::overlay::commit_editor(ctx, view.line_editor, view.committed_editor, view.requests.pending_edit, view.edit_text_background);
  et::open_editor(ctx, cx.comment_layer, cx.document, geom.page, *blocks, boxes, grab->first, view);
  // A double click that opens the editor (the paragraph was selected as an
  // object, so its first click went there) selects the word it is on, as
  // it does in an open editor.
  if (view.line_editor && ctx.input().released_clicks(tk::PointerButton::Primary) >= 2)
    view.line_editor->word_at = std::array<float, 2>{p.x, p.y};
  return {true, true};
}

// The Fill & Sign hover cue: a text cursor for typed text, the saved
// picture itself where a signature or initials would land, else the
// crosshair.
void fill_sign_hover(tk::Context& ctx, DocView& view, const PageToolCx& cx, const PageGeom& geom,
                     tools::tool_rows::FillTool tool, std::pair<double, double> user) {
  using tools::tool_rows::FillTool;
  tk::CursorIcon cursor = tk::CursorIcon::Crosshair;
  if (tool == FillTool::Text) cursor = tk::CursorIcon::Text;
  if (tool == FillTool::Signature || tool == FillTool::Initials) {
    const bool initials = tool == FillTool::Initials;
    const prefs::SavedSig* saved = initials ? cx.initials : cx.signature;
    const auto* image = saved ? std::get_if<prefs::SavedSig::Image>(&saved->value) : nullptr;
    if (image && cx.response) {
      const auto& info = cx.document->info();
      const tk::Painter painter(ctx, cx.response->layer, cx.comment_layer);
      if (tools::fill_sign::paint_ghost(ctx, painter, geom.xf, info, geom.page, image->bytes, user, initials))
        cursor = tk::CursorIcon::Default;
    }
  }
  view.hit_hints.claim(page_cursor::Layer::L0, {std::nullopt, cursor});
}

// Fill & Sign on empty page space: the hover cue, and at a click the mark
// or the saved signature at the anchor above the click, or the signature
// dialog when none is saved yet. Text and date boxes are typed in place and
// committed elsewhere. Skipped whole while something on the page answers
// the pointer (`busy`).
Section fill_sign_click(tk::Context& ctx, DocView& view, const PageToolCx& cx, const PageGeom& geom, bool busy) {
  const auto* fill = std::get_if<state::tool::Fill>(&cx.tool);
  if (!fill || !cx.document || !cx.edit_enabled || busy) return kNotHandled;
  const auto tool = tools::tool_rows::fill_from_command("sign.fill." + fill->name);
  if (!tool) return kNotHandled;
  const auto& info = cx.document->info();
  if (geom.page >= info.pages.size() || !cx.pointer.pointer || !inside(geom.xf.screen, *cx.pointer.pointer))
    return kNotHandled;
  const auto user = to_user(geom, info, *cx.pointer.pointer);
  if (!user) return kNotHandled;
  fill_sign_hover(ctx, view, cx, geom, *tool, *user);
  if (!primary_clicked(cx)) return kNotHandled;
  const auto& page = info.pages[geom.page];
  using tools::tool_rows::FillTool;
  const double size = cx.prefs ? cx.prefs->fill_text_size : 10.0;
  // Everything lands a little above the click, where the pointer's tip
  // sits over a line of a printed form.
  const auto [ax, ay] = tools::fill_sign::text_anchor(user->first, user->second, size, page.rotation);
  std::optional<quarn_engine::edit::Edit> edit;
  if (*tool == FillTool::Signature || *tool == FillTool::Initials) {
    const bool initials = *tool == FillTool::Initials;
    const prefs::SavedSig* saved = initials ? cx.initials : cx.signature;
    if (!saved) {
      view.requests.signature_dialog = SignatureDialogRequest{!initials, initials};
      return {true, true};
    }
    edit = tools::fill_sign::place(geom.page, page, ax, ay, *saved, initials, std::string(cx.author));
    if (edit) view.requests.select_newest = ViewRequests::NewestComment{geom.page, cx.document->changes()};
  } else if (*tool == FillTool::Text || *tool == FillTool::Date) {
    tools::fill_sign::TextStyle style;
    if (cx.prefs) {
      const prefs::Preferences& p = *cx.prefs;
      style.text_color = {p.fill_text_color[0], p.fill_text_color[1], p.fill_text_color[2]};
      style.border_width = p.fill_text_border;
      if (p.fill_text_border_color)
        style.border_color = std::array<double, 3>{(*p.fill_text_border_color)[0], (*p.fill_text_border_color)[1],
                                                   (*p.fill_text_border_color)[2]};
      style.border_shape = static_cast<std::uint8_t>(p.fill_text_border_shape);
    }
    if (*tool == FillTool::Date) {
      if (!cx.fill_date) return {true, false};
      if (!*cx.fill_date) {
        view.requests.error = cx.fill_date->error();
        return {true, false};
      }
      edit = tools::fill_sign::typed_with(geom.page, ax, ay, **cx.fill_date, size, page.rotation,
                                          std::string(cx.author), style);
    } else {
      view.comments.selected.reset();
      view.comments.also_selected.clear();
      // A new box takes the place of the last one, whose text is placed.
      if (view.type_box) edit = tools::fill_sign::typed_box(*view.type_box, view.type_box->page < info.pages.size()
                                                                                ? info.pages[view.type_box->page].rotation
                                                                                : 0);
      view.type_box = tools::fill_sign::TypeBox{geom.page, ax, ay, size, style, std::string(cx.author)};
      if (edit) view.requests.queue_edit(std::move(*edit));
      return {true, true};
    }
  } else {
    edit = tools::fill_sign::mark_at(*tool, geom.page, ax, ay, page.rotation, std::string(cx.author));
  }
  if (edit) view.requests.queue_edit(std::move(*edit));
  return {true, edit.has_value()};
}

// What the page-image and added-content inputs both take of the page and
// the pointer.
template <class Input>
void page_pointer(Input& in, const tk::Context& ctx, const DocView& view, const PageToolCx& cx, const PageGeom& geom) {
  in.response = cx.response;
  in.xf = geom.xf;
  in.info = &cx.document->info();
  in.page = geom.page;
  in.pointer = cx.pointer.pointer;
  in.press_origin = ctx.input().press_origin;
  in.primary_down = cx.pointer.primary_held;
  in.interact = !cx.held_off && !view.input_blocked;
}

// Page images in Edit mode: selected, moved, resized, turned, cropped and
// deleted on the page.
Section page_images(tk::Context& ctx, DocView& view, PageToolCx& cx, const PageGeom& geom, bool take_press) {
  Section out;
  out.handled = true;
  if (!cx.document || !cx.response) return out;
  const auto& listing = cached_edit_images(view.edit_images, *cx.document, geom.page);
  if (!listing) return out;
  namespace image = tools::edit_text_ui::image;
  image::ImageInput in;
  page_pointer(in, ctx, view, cx, geom);
  in.secondary_clicked = cx.right_click.has_value();
  in.routed = true;
  in.take_press = take_press;
  // A click selects the image the page router gave the press to.
  if (const std::optional<Owner> owner = view.gesture_owner.owner_on(geom.page))
    if (const auto* picture = std::get_if<Owner::Picture>(&owner->value)) in.router_image = picture->index;
  const tk::Painter painter(ctx, cx.response->layer, cx.comment_layer);
  out.claimed = image::image_input(ctx, painter, in, *listing, view);
  return out;
}

// After the page images, with Edit text: a press or click that an earlier
// section took lets the selected page image go; otherwise a selected image
// of this page takes the added-item selection along: the added picture that
// draws the same image object, when the page draws that object once and
// exactly one added picture holds it, else nothing. Any drag of an added
// item then ends.
void image_follows(const tk::Context& ctx, DocView& view, const PageToolCx& cx, const PageGeom& geom, bool earlier) {
  auto& picked = view.requests.image_selection;
  if (earlier) {
    const bool pressed = cx.pointer.first_press().has_value();
    if (pressed || (cx.response && (cx.response->clicked || cx.response->secondary_clicked))) picked.reset();
    return;
  }
  if (!picked || picked->page != geom.page || view.content.draft || !cx.document) return;
  const auto& listing = cached_edit_images(view.edit_images, *cx.document, geom.page);
  if (!listing || picked->image >= listing->size()) return;
  std::optional<std::pair<std::size_t, std::size_t>> item;
  if (const auto& object = (*listing)[picked->image].object) {
    const auto drawn = std::count_if(listing->begin(), listing->end(),
                                     [&](const PageImage& image) { return image.object == object; });
    std::size_t holders = 0;
    for (const auto& [index, added] : tools::content_ui::on_page(cx.document->added().items, geom.page))
      if (const auto* picture = std::get_if<quarn_edit::added::types::AddedImage>(&added->content);
          picture && picture->image == *object) {
        ++holders;
        item = std::pair{geom.page, index};
      }
    if (drawn != 1 || holders != 1) item.reset();
  }
  view.content.selected = item;
  if (tools::content_ui::dragging_item(ctx)) view.content.cancel_drag = true;
}

// How far beyond an open editor's box its handles reach: the corner dots
// of added items and paragraphs, and the rotation handle above a picture.
constexpr float kHandleReach = tools::object_ui::kHandleReach;
constexpr float kImageHandleReach = 32.0f;

// Whether the pointer is on the page's own text (a paragraph's box, not an
// added text box), or a paragraph of this page is being dragged.
bool pointer_on_text(tk::Context& ctx, const DocView& view, const PageToolCx& cx, const PageGeom& geom,
                     const Blocks& listing) {
  namespace et = tools::edit_text_ui;
  if (!cx.document) return false;
  if (const auto* drag = ctx.memory().get<et::ParagraphDrag>(et::paragraph_drag_id(view.doc));
      drag && drag->page == geom.page)
    return true;
  if (!cx.pointer.pointer || !inside(geom.xf.screen, *cx.pointer.pointer)) return false;
  const tk::Vec2 p = *cx.pointer.pointer;
  if (tools::content_ui::hits_added(geom.xf, cx.document->info().pages, geom.page, cx.document->added().items, p))
    return false;
  const auto* blocks = listed(listing);
  if (!blocks) return false;
  const auto boxes = paragraph_boxes(*blocks, cx, geom);
  return std::any_of(boxes.begin(), boxes.end(),
                     [&](const et::ScreenBox& b) { return p.x >= b[0] && p.x <= b[2] && p.y >= b[1] && p.y <= b[3]; });
}

// Whether a press is on a side grip of a paragraph, which rewraps it.
bool on_paragraph_grip(const PageToolCx& cx, const PageGeom& geom, const Blocks& listing, tk::Vec2 p) {
  namespace et = tools::edit_text_ui;
  if (!side_grips_allowed(cx, geom)) return false;
  const auto* blocks = listed(listing);
  if (!blocks || blocks->empty()) return false;
  const auto boxes = paragraph_boxes(*blocks, cx, geom);
  const auto grab = et::grab_at(boxes, p.x, p.y, true);
  return grab && grab->second != et::GrabKind::Body;
}

// Whole objects picked up together with modified clicks and marquees,
// moved and deleted as one step.
Section object_selection(tk::Context& ctx, DocView& view, PageToolCx& cx, const PageGeom& geom, const Blocks& blocks) {
  Section out;
  out.handled = true;
  if (!cx.document || !cx.response) return out;
  namespace objects = tools::object_ui;
  objects::ObjectInput in;
  in.response = cx.response;
  in.xf = geom.xf;
  in.document = cx.document;
  in.page = geom.page;
  in.pointer = cx.pointer.pointer;
  in.press = cx.pointer.first_press();
  in.double_press = ctx.input().pressed_clicks(tk::PointerButton::Primary) >= 2;
  in.primary_down = cx.pointer.primary_held;
  in.interact = !cx.held_off;
  in.typing = view.content.draft.has_value() || (view.line_editor && !view.line_editor->unchanged());
  // What the single-object editor open on this page edits; its handles,
  // grips and the rotation handle of a picture reach beyond its box.
  if (const auto& picked = view.requests.image_selection; picked && picked->page == geom.page) {
    in.editing = tools::object_ui::ObjectTarget{tools::object_ui::ObjectKind::Image, picked->image};
    in.editing_reach = kImageHandleReach;
  }
  if (const auto& item = view.content.selected; item && item->first == geom.page)
    in.editing = tools::object_ui::ObjectTarget{tools::object_ui::ObjectKind::Added, item->second};
  std::optional<tk::Rect> editor;
  if (view.line_editor && view.line_editor->page == geom.page) {
    in.editing = tools::object_ui::ObjectTarget{tools::object_ui::ObjectKind::Text, view.line_editor->block};
    const auto& r = view.line_editor->screen_rect;
    editor = tk::Rect::from_min_max({r[0], r[1]}, {r[2], r[3]}).expand(kHandleReach);
    // The ring around the untouched paragraph picks it up when the router
    // gave the press to that frame.
    const std::optional<Owner> owner = view.gesture_owner.owner_on(geom.page);
    if (view.line_editor->unchanged() && owner &&
        owner->eq(Owner{Owner::Objects{page_router::ObjectsPart::Frame}}))
      in.paragraph_frame = tk::Rect::from_min_max({r[0], r[1]}, {r[2], r[3]});
  }
  // An owner of the press that is a handle, a side or another tool's thing
  // keeps modified clicks from growing the selection; the bodies of
  // paragraphs, pictures, added boxes and the selection itself are objects
  // to pick, so the click they own joins the selection rather than opening
  // the paragraph's editor.
  const auto owned_elsewhere = [&] {
    const std::optional<Owner> owner = view.gesture_owner.owner_on(geom.page);
    if (!owner) return false;
    if (const auto* p = std::get_if<Owner::Paragraph>(&owner->value)) return p->part != page_router::ParagraphPart::Body;
    if (const auto* p = std::get_if<Owner::Picture>(&owner->value))
      return !std::holds_alternative<page_router::PicturePart::Body>(p->part.value);
    if (const auto* a = std::get_if<Owner::Added>(&owner->value)) return a->corner.has_value();
    if (const auto* o = std::get_if<Owner::Objects>(&owner->value)) return o->part == page_router::ObjectsPart::Frame;
    return true;
  };
  if (in.press)
    in.press_owned = owned_elsewhere() || (editor && editor->contains(*in.press)) || on_paragraph_grip(cx, geom, blocks, *in.press);
  const tk::Painter painter(ctx, cx.response->layer, cx.comment_layer);
  out.claimed = objects::object_input(ctx, painter, in, view);
  return out;
}

// Added text boxes and pictures: selected, dragged, and typed into (their
// boxes are painted with the overlays).
Section added_content(tk::Context& ctx, DocView& view, PageToolCx& cx, const PageGeom& geom, bool start_boxes) {
  Section out;
  out.handled = true;
  if (!cx.document || !cx.response) return out;
  namespace content = tools::content_ui;
  content::ContentInput in;
  page_pointer(in, ctx, view, cx, geom);
  in.start_boxes = start_boxes;
  in.pictures = !std::holds_alternative<state::tool::EditText>(cx.tool);
  in.open_on_click =
      std::holds_alternative<state::tool::AddText>(cx.tool) || std::holds_alternative<state::tool::EditText>(cx.tool);
  // A handle of a page image or the object selection over the item keeps
  // the press it owns.
  if (const std::optional<Owner> owner = view.gesture_owner.owner_on(geom.page)) {
    const auto* picture = std::get_if<Owner::Picture>(&owner->value);
    in.press_elsewhere = std::holds_alternative<Owner::Objects>(owner->value) ||
                         (picture && !std::holds_alternative<page_router::PicturePart::Body>(picture->part.value));
  }
  in.text_box_font = cx.text_box_font;
  in.items = &cx.document->added().items;
  in.document = cx.document;
  in.render_scale = cx.render_scale;
  out.claimed = content::content_input(ctx, in, view);
  return out;
}

// The comment tools: the active tool's gesture, and under Select a click
// that selects a comment, a drag that moves it and Delete that deletes the
// selection.
Section comment_tools(tk::Context& ctx, DocView& view, PageToolCx& cx, const PageGeom& geom,
                      const std::optional<Owner>& owner, bool claimed_before) {
  Section out;
  if (!cx.document || cx.held_off) return out;
  const auto& info = cx.document->info();
  if (geom.page >= info.pages.size()) return out;
  namespace cm = tools::comments;
  const cm::state::PageCx page{geom.page, geom.xf, info, cx.comments_hidden};
  auto& comments = view.comments;
  const tk::InputState& in = ctx.input();

  // Delete, once, on the page of the primary selection, unless a link or
  // an added item selected under its own tool takes the key.
  if (comments.selected && comments.selected->first == geom.page && cx.comments_editable &&
      !ctx.wants_keyboard_input() && !comments.gesture &&
      !canvas::canvas_keys::erase_after_comments(cx.tool, cx.added_content, view.requests, view.content) &&
      (ctx.input().consume_key(tk::Modifiers::none(), tk::Key::Delete) > 0 ||
       ctx.input().consume_key(tk::Modifiers::none(), tk::Key::Backspace) > 0))
    if (auto e = cm::input::delete_selected(comments, info.annotations)) view.requests.queue_edit(std::move(*e));

  // Escape drops any comment gesture, and goes no further.
  if (comments.gesture && ctx.input().consume_key(tk::Modifiers::none(), tk::Key::Escape) > 0) {
    comments.gesture.reset();
    out.handled = true;
    return out;
  }

  // Pasted comments waiting for the click that places them: centred there.
  if (auto* placing = comments.gesture ? std::get_if<cm::state::gesture::Paste>(&*comments.gesture) : nullptr) {
    out.handled = true;
    const bool over = cx.pointer.pointer && inside(geom.xf.screen, *cx.pointer.pointer);
    if (!over) return out;
    view.hit_hints.claim(page_cursor::Layer::L8, {std::nullopt, tk::CursorIcon::Grabbing});
    out.claimed = true;
    if (cx.response && cx.response->secondary_clicked) {
      comments.gesture.reset();
      return out;
    }
    if (cx.response && cx.response->clicked && cx.comments_editable) {
      const cm::state::UserPoint at = page.to_user(*cx.pointer.pointer);
      const double mx = (placing->bounds[0].x + placing->bounds[1].x) / 2;
      const double my = (placing->bounds[0].y + placing->bounds[1].y) / 2;
      const double dx = at.x - mx, dy = at.y - my;
      // Copies that can't fit the page are placed as they are, and said so.
      const auto& shown = info.pages[geom.page];
      const auto a = shown.user_to_view(static_cast<float>(placing->bounds[0].x + dx),
                                        static_cast<float>(placing->bounds[0].y + dy));
      const auto b = shown.user_to_view(static_cast<float>(placing->bounds[1].x + dx),
                                        static_cast<float>(placing->bounds[1].y + dy));
      if (std::fabs(b.first - a.first) > shown.size[0] + 1 || std::fabs(b.second - a.second) > shown.size[1] + 1)
        comments.notice = "The copied comments are larger than this page; they were placed as they are";
      view.requests.queue_edit(quarn_engine::edit::PasteComments{{dx, dy}, placing->xfdf, geom.page});
      comments.gesture.reset();
    }
    return out;
  }

  // Existing comments are handled when the press is on one, or while one of
  // this page is being dragged; otherwise the comment tool draws.
  namespace gesture = cm::state::gesture;
  const Owner::Comment* owned = owner ? std::get_if<Owner::Comment>(&owner->value) : nullptr;
  const bool dragging_here = comments.gesture && std::visit(
                                                     [&](const auto& g) {
                                                       using G = std::decay_t<decltype(g)>;
                                                       if constexpr (std::is_same_v<G, gesture::Move> ||
                                                                     std::is_same_v<G, gesture::Resize> ||
                                                                     std::is_same_v<G, gesture::Reshape>)
                                                         return g.page == geom.page;
                                                       else
                                                         return false;
                                                     },
                                                     *comments.gesture);
  const bool on_comments = owned || dragging_here;
  const auto* comment = std::get_if<state::tool::Comment>(&cx.tool);
  if (comment && !on_comments && (claimed_before || cm::marks_text(comment->tool))) return out;
  if (comment && !on_comments) {
    const tk::Rect page_rect = geom.xf.screen;
    const std::optional<tk::Vec2> press = in.press_origin;
    const bool routed = !owner;
    cm::input::Gestures g{page_rect, ctx, cx.response, page};
    g.pointer = cx.pointer.pointer;
    g.press = press;
    g.press_inside = routed && press && inside(page_rect, *press);
    g.pointer_inside = g.pointer && inside(page_rect, *g.pointer);
    g.routed = routed && g.pointer_inside;
    g.prefs = cx.prefs;
    g.now = cx.now;
    if (g.pointer_inside) view.hit_hints.claim(page_cursor::Layer::L1, {std::nullopt, comment->tool == cm::CommentTool::Caret
                                                                                   ? tk::CursorIcon::Text
                                                                                   : tk::CursorIcon::Crosshair});
    out.handled = true;
    out.claimed = cm::input::tool_gesture(g, view, comment->tool, cx.comments_editable) && g.pointer_inside;
    return out;
  }

  // Existing comments: Select always; the comment and Fill & Sign tools
  // when the press is on one of them.
  const bool select = std::holds_alternative<state::tool::Select>(cx.tool);
  const bool fill = std::holds_alternative<state::tool::Fill>(cx.tool);
  if (!select && !((comment || fill) && on_comments)) return out;
  const bool clicked = cx.response && cx.response->clicked && cx.pointer.pointer &&
                       inside(geom.xf.screen, *cx.pointer.pointer);
  if (!owned) {
    // A click on empty page space clears the comment selection, unless the
    // press belonged to another page.
    const auto& go = view.gesture_owner;
    const bool elsewhere = go.state == page_router::GestureOwner::State::Decided && go.page != geom.page;
    if (clicked && !elsewhere && !dragging_here && (comments.selected || !comments.also_selected.empty())) {
      comments.selected.reset();
      comments.also_selected.clear();
    }
    if (!dragging_here) return out;
  }
  const std::size_t index = owned ? owned->index : 0;
  const cm::state::Annotation* record = owned ? page.get(index) : nullptr;
  if (owned && !record) return out;
  out.handled = true;
  const cm::state::CommentKey key{geom.page, index};
  const bool on_body = owned && std::holds_alternative<page_router::CommentPart::Body>(owned->part.value);
  const bool markup = record && is_markup(record->subtype);
  if (owned && clicked) {
    if (in.modifiers.shift || in.modifiers.command)
      comments.toggle(key);
    else {
      comments.selected = key;
      comments.also_selected.clear();
    }
    out.claimed = true;
    // The second click of a double click opens the comment's text for
    // editing, the comment alone selected.
    if (record && cx.comments_editable && in.released_clicks(tk::PointerButton::Primary) == 2) {
      comments.selected = key;
      comments.also_selected.clear();
      comments.composer = cm::state::Composer{
          cm::state::composer::EditComment{record->index, record->subtype, record->name},
          record->contents.value_or(""), geom.page, cm::paint::edit_anchor(info, *record), true};
    }
  }
  namespace geometry = cm::geometry;
  const auto base_rect = [&](const cm::state::Annotation& a) {
    const auto rects = page.screen_rects(a);
    return rects.empty() ? tk::Rect{} : rects.front();
  };
  if (owned && cx.response && cx.response->drag_started && in.press_origin) {
    out.claimed = true;
    if (on_body) {
      // A text markup stays with its text.
      if (markup) return out;
      // Dragging a selected comment moves the selection with it; any other
      // comment is dragged alone.
      if (!comments.is_selected(key)) comments.also_selected.clear();
      comments.make_primary(key);
      if (cx.comments_editable && !record->locked) comments.gesture = gesture::Move{geom.page, index, *in.press_origin};
    } else if (!cx.comments_editable || record->locked) {
      return out;
    } else if (const auto* handle = std::get_if<page_router::CommentPart::Handle>(&owned->part.value)) {
      const tk::Rect r = base_rect(*record);
      bool keep = false;
      float ratio = r.height() > 0 ? r.width() / r.height() : 1.0f;
      // A stamp whose rendered preview is on screen keeps the preview's
      // proportions, turned with the page as it is shown.
      const auto& drag = view.signature_drag;
      const std::array<float, 4>* shown_item = nullptr;
      if (drag.comment && signature_drag::previewed(view, geom.page) == std::pair{geom.page, index})
        shown_item = &drag.comment->layer.item;
      else if (drag.layers && drag.layers->stamp && drag.layers->stamp->texture &&
               signature_drag::stamp_layers_of(view) == std::pair{geom.page, index})
        shown_item = &drag.layers->stamp->item;
      if (record->subtype == "Stamp" && shown_item) {
        const auto& item = *shown_item;
        const float w = item[2] - item[0], h = item[3] - item[1];
        if (w > 0 && h > 0 && std::isfinite(w / h)) {
          const bool turned = (info.pages[geom.page].rotation + geom.xf.rotation) % 180 == 90;
          keep = true;
          ratio = turned ? h / w : w / h;
        }
      } else if (geometry::keeps_aspect(*record) && r.height() > 0 && std::isfinite(r.width() / r.height())) {
        // As it is shown, which on a turned page is not its stored box.
        keep = true;
        ratio = r.width() / r.height();
      }
      comments.gesture = gesture::Resize{keep, ratio, geom.page, index, *in.press_origin,
                                         cm::state::resize_handle({handle->dx, handle->dy})};
      comments.make_primary(key);
    } else if (const auto* vertex = std::get_if<page_router::CommentPart::Point>(&owned->part.value)) {
      std::vector<cm::state::UserPoint> points;
      for (const auto& p : record->points) points.push_back({p[0], p[1]});
      comments.gesture = gesture::Reshape{std::move(points), geom.page, index, vertex->vertex};
      comments.make_primary(key);
    }
  }
  if (!comments.gesture || !cx.comments_editable) return out;
  // The gesture's own comment, wherever the pointer is now.
  const auto gesture_comment = std::visit(
      [&](const auto& g) -> std::optional<std::size_t> {
        using G = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<G, gesture::Move> || std::is_same_v<G, gesture::Resize> ||
                      std::is_same_v<G, gesture::Reshape>) {
          if (g.page == geom.page) return g.comment;
        }
        return std::nullopt;
      },
      *comments.gesture);
  if (!gesture_comment) return out;
  out.claimed = true;
  const cm::state::Annotation* moving = page.get(*gesture_comment);
  if (!moving) return out;
  // The aspect kept once shift is seen holds for the rest of the drag.
  if (auto* resize = std::get_if<gesture::Resize>(&*comments.gesture); resize && cx.pointer.pointer) {
    const auto r = geometry::resized(base_rect(*moving), cm::state::handle_dirs(resize->handle),
                                     *cx.pointer.pointer - resize->grab, in.modifiers.shift, resize->keep_aspect,
                                     resize->aspect);
    resize->keep_aspect = r.keep_aspect;
    resize->aspect = r.aspect;
  }
  if (!(cx.response && cx.response->drag_stopped && cx.pointer.pointer)) return out;
  namespace edit = quarn_engine::edit;
  const tk::Vec2 to = *cx.pointer.pointer;
  const edit::Target target{geom.page, *gesture_comment};
  // Shorter drags than these place nothing; the gesture still ends.
  constexpr float kMinTravel = 2.0f;
  constexpr float kMinSize = 4.0f;
  if (const auto* move = std::get_if<gesture::Move>(&*comments.gesture)) {
    const tk::Vec2 travel = to - move->grab;
    const cm::state::UserPoint from = page.to_user(move->grab), at = page.to_user(to);
    comments.gesture.reset();
    if (std::hypot(travel.x, travel.y) < kMinTravel) return out;
    const quarn_engine::edit::Point delta{at.x - from.x, at.y - from.y};
    // The other selected comments of this page that can move go with it.
    std::vector<edit::Edit> moves;
    for (const auto& other : comments.also_selected) {
      if (other.first != geom.page || other.second == *gesture_comment) continue;
      const cm::state::Annotation* a = page.get(other.second);
      if (!a || a->in_reply_to || a->subtype == "Popup" || is_markup(a->subtype)) continue;
      moves.push_back(edit::Edit(edit::MoveComment{{geom.page, other.second}, delta}));
    }
    if (moves.empty()) {
      view.requests.queue_edit(edit::MoveComment{target, delta});
    } else {
      moves.insert(moves.begin(), edit::Edit(edit::MoveComment{target, delta}));
      view.requests.queue_edit(edit::Batch{"Move comments", std::move(moves)});
    }
  } else if (const auto* resize = std::get_if<gesture::Resize>(&*comments.gesture)) {
    const auto r = geometry::resized(base_rect(*moving), cm::state::handle_dirs(resize->handle), to - resize->grab,
                                     in.modifiers.shift, resize->keep_aspect, resize->aspect);
    comments.gesture.reset();
    if (r.rect.width() < kMinSize || r.rect.height() < kMinSize) return out;
    const cm::state::UserPoint a = page.to_user(r.rect.min), b = page.to_user(r.rect.max);
    // The handles drag the box as shown; a comment that does not turn with
    // the page keeps its rectangle unturned, so the shown box is turned back.
    const auto box = moving->rect_for_shown(
        {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)},
        geom.page < info.pages.size() ? info.pages[geom.page].rotation : 0);
    view.requests.queue_edit(edit::ResizeComment{{box[0], box[1], box[2], box[3]}, target});
  } else if (const auto* reshape = std::get_if<gesture::Reshape>(&*comments.gesture)) {
    const std::size_t point = reshape->point;
    auto points = reshape->points;
    comments.gesture.reset();
    if (point >= points.size()) return out;
    const tk::Vec2 was = page.to_screen(points[point]);
    if (std::hypot(to.x - was.x, to.y - was.y) < kMinTravel) return out;
    points = geometry::reshaped(points, point, page.to_user(to), in.modifiers.shift);
    view.requests.queue_edit(edit::ReshapeComment{std::move(points), target});
  }
  return out;
}

}  // namespace

std::optional<std::size_t> list_row(const quarn_forms::Field& field, std::size_t widget_index, tk::Rect screen,
                                    tk::Vec2 pointer) {
  const quarn_forms::Widget& widget = field.widgets[widget_index];
  const auto& r = widget.rect;
  const bool turned = widget.rotation == 90 || widget.rotation == 270;
  const double height = std::max(1.0, turned ? std::fabs(r[2] - r[0]) : std::fabs(r[3] - r[1]));
  const quarn_forms::appearance::ListRows metrics = widget.list_rows.value_or(quarn_forms::appearance::ListRows{});
  const double inset = metrics.pad;
  const double row = metrics.row_height;
  std::size_t visible = 1;
  if (row > 0 && std::isfinite(height))
    visible = static_cast<std::size_t>(std::clamp(std::floor((height - inset) / row), 1.0, 10000.0));
  // The rows counted from the widget's own top row, as its appearance draws
  // them, and not from a row scrolled to bring the value into view: a list
  // whose value lies below the rows shown is drawn from its top row, and the
  // row the user clicks must be the one drawn there. Writing a value scrolls
  // the list (and redraws it) so that the new value shows.
  const std::size_t top = metrics.top;
  const double d = (pointer.y - screen.min.y) * height / std::max(1e-6f, screen.height());
  if (!std::isfinite(d) || !(row > 0) || d < inset) return std::nullopt;
  const double q = std::floor((d - inset) / row);
  // Below the last whole row the box has room for, nothing is drawn.
  if (q >= static_cast<double>(visible)) return std::nullopt;
  if (top >= field.options.size() || static_cast<std::size_t>(q) >= field.options.size() - top) return std::nullopt;
  return top + static_cast<std::size_t>(q);
}

std::vector<std::string> list_values(const quarn_forms::Field& field, std::size_t row, bool toggle, bool range) {
  const std::string& clicked = field.options[row].first;
  const bool multiple = (field.flags & kFlagMultiSelect) != 0;
  if (!multiple || (!toggle && !range)) return {clicked};
  if (toggle) {
    std::vector<std::string> out = field.values;
    const auto it = std::find(out.begin(), out.end(), clicked);
    if (it != out.end())
      out.erase(it);
    else
      out.push_back(clicked);
    return out;
  }
  std::size_t from = row;
  if (!field.values.empty())
    for (std::size_t i = 0; i < field.options.size(); ++i)
      if (field.options[i].first == field.values.back()) {
        from = i;
        break;
      }
  std::vector<std::string> out;
  for (std::size_t i = std::min(from, row); i <= std::max(from, row); ++i) out.push_back(field.options[i].first);
  return out;
}

PageToolResult page_tool_input(tk::Context& ctx, DocView& view, PageToolCx& cx, const PageGeom& geom) {
  PageToolResult result;
  if (view.table_zone && view.table_zone->pick) {
    // A zone for the table export is being drawn: the drag is the zone's,
    // so no tool and no text selection takes it. The crosshair says so; a
    // right click still leaves its point for the page menu.
    if (cx.pointer.pointer && inside(geom.xf.screen, *cx.pointer.pointer))
      view.hit_hints.claim(page_cursor::Layer::L0, {std::nullopt, tk::CursorIcon::Crosshair});
    if (cx.right_click && cx.document)
      if (const auto user = to_user(geom, cx.document->info(), *cx.right_click))
        view.requests.context_point = PagePoint{geom.page, user->first, user->second};
    result.claimed = true;
    return result;
  }
  PageHits hc = PageHits::of(cx, geom);
  // 1. The page's paragraphs for the text tools, from the view's cache, and
  // the page images the image tool reads, for their hit targets.
  const bool edit_text_tool = std::holds_alternative<state::tool::EditText>(cx.tool);
  if ((edit_text_tool || std::holds_alternative<state::tool::AddText>(cx.tool)) && cx.edit_enabled && cx.document)
    hc.blocks = cached_text_blocks(view.text_blocks, *cx.document, geom.page);
  if (edit_text_tool && cx.edit_enabled && cx.document)
    if (const auto& listing = cached_edit_images(view.edit_images, *cx.document, geom.page); listing)
      hc.images = *listing;
  const tk::Rect page_rect = geom.xf.screen;

  // 2. The gesture owner: the first page drawn that holds the press decides.
  if (const auto press = cx.pointer.first_press(); press && inside(page_rect, *press)) {
    if (view.gesture_owner.state == page_router::GestureOwner::State::Undecided) {
      view.gesture_owner.decide(geom.page, page_router::top(hc.hits(view, *press, false), cx.tool));
      const std::optional<Owner> decided = view.gesture_owner.owner_on(geom.page);
      const auto* comment = decided ? std::get_if<Owner::Comment>(&decided->value) : nullptr;
      if (comment && !std::holds_alternative<page_router::CommentPart::Point>(comment->part.value))
        view.comments.pressed = tools::comments::state::CommentKey{geom.page, comment->index};
      else
        view.comments.pressed.reset();
    }
  }
  const std::optional<Owner> owner = view.gesture_owner.owner_on(geom.page);

  // 3. Click hits.
  const bool fill = std::holds_alternative<state::tool::Fill>(cx.tool);
  const bool clicked = cx.response && (cx.response->clicked || cx.response->secondary_clicked);
  std::vector<Hit> click_hits;
  if ((clicked || (fill && !cx.pointer.any_held)) && cx.pointer.pointer && inside(page_rect, *cx.pointer.pointer))
    click_hits = hc.hits(view, *cx.pointer.pointer, false);
  if (owner)
    result.pressed_own =
        std::any_of(click_hits.begin(), click_hits.end(), [&](const Hit& h) { return h.owner.eq(*owner); });

  // 4. A right click: where it landed, for the page menu.
  std::optional<Owner> right_clicked;
  if (cx.right_click && cx.document) {
    if (const auto user = to_user(geom, cx.document->info(), *cx.right_click))
      view.requests.context_point = PagePoint{geom.page, user->first, user->second};
    // The right-clicked hit: a link the Link tool edits, else what Select
    // would take under the point.
    const bool link_tool = std::holds_alternative<state::tool::Link>(cx.tool) && cx.edit_enabled;
    std::optional<Hit> hit;
    if (link_tool) hit = page_router::top(click_hits, cx.tool);
    if (!hit) hit = page_router::top(hc.hits(view, *cx.right_click, true), state::QuickTool{state::tool::Select{}});
    if (hit) right_clicked = hit->owner;
    const auto is_owner = [&](auto tag) {
      return std::any_of(click_hits.begin(), click_hits.end(), [&](const Hit& h) {
        return std::holds_alternative<decltype(tag)>(h.owner.value);
      });
    };
    // The selected comment follows the right click, except where the tool
    // keeps it: a text box being added, a paragraph, picture or objects
    // under the edit-text tool, a field being placed, or a link being edited.
    bool keep = cx.pointer.primary_held;
    if (std::holds_alternative<state::tool::AddText>(cx.tool) && cx.edit_enabled) keep = true;
    if (std::holds_alternative<state::tool::EditText>(cx.tool) &&
        (is_owner(Owner::Paragraph{}) || is_owner(Owner::Picture{}) || is_owner(Owner::Objects{})))
      keep = true;
    if (const auto* armed = std::get_if<state::tool::Field>(&cx.tool); armed && !armed->name.empty()) keep = true;
    if (link_tool && hit && std::holds_alternative<Owner::Link>(hit->owner.value)) keep = true;
    if (!keep) {
      const auto* comment = hit ? std::get_if<Owner::Comment>(&hit->owner.value) : nullptr;
      if (comment) {
        // The comment becomes the primary; one already selected trades
        // places with the old primary, so a right click inside the
        // selection keeps every selected comment, each once.
        view.comments.make_primary({geom.page, comment->index});
      } else {
        view.comments.selected.reset();
      }
    }
  }

  // 5. Measurement and placement input: the measuring tools, custom
  // stamps, Fill & Sign marks and signatures. A Fill & Sign click on a
  // field or a comment goes to that instead.
  bool claimed = false;
  if (const auto* measure = std::get_if<state::tool::Measure>(&cx.tool))
    if (const auto tool = tools::measure_ui::tool_from_name(measure->name))
      claimed |= tools::measure_ui::page_input(ctx, view, cx, geom, *tool);
  if (const auto* armed = std::get_if<state::tool::CustomStamp>(&cx.tool); armed && cx.edit_enabled)
    claimed = tools::stamps_ui::place(view, cx, geom, armed->index);
  if (const auto* armed = std::get_if<state::tool::Stamp>(&cx.tool); armed && cx.edit_enabled)
    claimed = tools::stamps_ui::place_standard(view, cx, geom, armed->kind);
  if (fill) {
    // Something on the page answers the pointer: a gesture owner, a comment
    // of this page being moved or reshaped, or (no button down) a hit under
    // the pointer.
    const bool busy = owner.has_value() ||
                      tools::comments::state::shapes_comment_on(view.comments.gesture, geom.page) ||
                      (!cx.pointer.any_held && page_router::top(click_hits, cx.tool).has_value());
    claimed |= fill_sign_click(ctx, view, cx, geom, busy).claimed;
  }
  // The rectangle and corner tools belong with the placement input: they
  // run before the sections, so an edit a section queues on the same
  // release (a text box moved under the Crop tool) is the one kept.
  claimed |= area_tools::page_input(ctx, view, cx, geom);  // Crop, MarqueeZoom and Snapshot
  claimed |= camera_ui::corner_input::page_input(view, cx, geom);  // the camera tool's corners

  // 6. The tool sections, in their order; sections of tools this build
  // does not have answer "not handled".
  const bool select = std::holds_alternative<state::tool::Select>(cx.tool);
  const bool edit_text = std::holds_alternative<state::tool::EditText>(cx.tool);
  Section s = kNotHandled;
  if (cx.preparing && !cx.held_off) {
    s.handled = true;
    s.claimed = tools::prepare::page_input(ctx, view, cx, geom);
  } else if (select) {
    s = form_filling(ctx, view, cx, geom, owner, result.pressed_own);
  }
  claimed |= s.claimed;
  if (const auto* comment = std::get_if<state::tool::Comment>(&cx.tool);
      comment && comment->tool == state::comments::CommentTool::Highlight && cx.comments_editable) {
    // An area dragged over empty page space, where there is no text to
    // select, is highlighted as a whole.
    claimed |= tools::redact_ui::area_drag(ctx, view, cx, geom);
    result.area_tool = true;
    if (auto mark = std::exchange(view.requests.text_mark, std::nullopt)) {
      namespace cm = tools::comments;
      view.requests.queue_edit(cm::paint::new_comment(
          mark->page, cx.prefs, cm::CommentTool::Highlight,
          cm::paint::Shape{quarn_annot::types::shapes::Markup{0, std::move(mark->quads)}}));
    }
  }
  if (std::holds_alternative<state::tool::Redact>(cx.tool) && cx.edit_enabled) {
    claimed |= tools::redact_ui::area_drag(ctx, view, cx, geom);
    result.area_tool = true;
  }
  if (edit_text && cx.edit_enabled && !view.input_blocked) {
    s = object_selection(ctx, view, cx, geom, hc.blocks);  // the page menu check, Delete and the object selection
    claimed |= s.claimed;
  }
  // What the object selection took this frame no single-object tool takes.
  const bool objects_took = claimed && edit_text;
  const bool add_text = std::holds_alternative<state::tool::AddText>(cx.tool);
  // With the Add text tool the page's own text answers as under Edit text:
  // a click there opens the paragraph rather than starting a box.
  const bool on_text = add_text && cx.edit_enabled && pointer_on_text(ctx, view, cx, geom, hc.blocks);
  bool content_took = false;
  if (cx.edit_enabled && cx.added_content && !cx.held_off &&
      !(edit_text && view.input_blocked) && !objects_took) {
    s = added_content(ctx, view, cx, geom, add_text && !on_text);  // added text boxes and pictures
    claimed |= s.claimed;
    content_took = s.claimed;
  }
  if ((edit_text || add_text) && cx.edit_enabled) {
    // A click on a paragraph opens its editor; page images take what the
    // paragraphs left.
    ParagraphSection para;
    const bool earlier = objects_took || content_took || view.input_blocked;
    if (edit_text || on_text) para = paragraphs(ctx, view, cx, geom, hc.blocks, owner, earlier);
    claimed |= para.claimed;
    if (edit_text) {
      // The images take a new press when nothing before them did and the
      // router gave it to a picture, or the paragraphs used nothing.
      const bool picture_owner = owner && std::holds_alternative<Owner::Picture>(owner->value);
      s = page_images(ctx, view, cx, geom, !earlier && (picture_owner || !para.claimed));
      if (!earlier) claimed |= s.claimed;
      image_follows(ctx, view, cx, geom, objects_took || content_took);
    }
  }
  if (std::holds_alternative<state::tool::Link>(cx.tool) && cx.edit_enabled) {
    // Link rectangles, and selecting and opening existing links.
    claimed |= tools::link_ui::link_drag(ctx, view, cx, geom, owner, right_clicked);
  }
  // With Select a right-clicked link becomes the context link; the
  // selected link stays.
  if (select && cx.edit_enabled && right_clicked && cx.document)
    if (const auto link = tools::link_ui::link_ref(*cx.document, geom.page, right_clicked))
      view.requests.context_link = link;
  s = comment_tools(ctx, view, cx, geom, owner, claimed);
  claimed |= s.claimed;

  // 7. The hit under the pointer, and its hints.
  if (cx.pointer.pointer) {
    std::vector<Hit> here = hc.hits(view, *cx.pointer.pointer, false);
    if (cx.record_hints)
      for (const Hit& h : here)
        if (h.priority < page_cursor::kLayers)
          view.hit_hints.claim(static_cast<page_cursor::Layer>(h.priority), {h.label, cursor_icon(h.cursor)});
    result.pointer_hit = page_router::top(std::move(here), cx.tool);
  }
  result.claimed = claimed;
  return result;
}

}  // namespace quarn_desktop::tools::page_layer
