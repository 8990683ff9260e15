/*
 * Draws the OCR editor anew each frame and turns input into changes on the OcrEditor it is given.
 * State the editor owns, such as areas, selection, page and line text, is changed in place, while
 * work for the caller, such as opening files or reading a region, is returned from show as
 * EditorActions. The side panels come first and the image pane last, in the space they leave, so a
 * line focused in the text list is highlighted on the page in the same frame. Areas are kept in
 * page coordinates, and Geometry converts them to and from the screen.
 */
#include "quarn_desktop/workflows/ocr_editor_ui.hpp"

#include <algorithm>
#include <cmath>

#include "widgets/slider.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "quarn_engine/ocr_dictionary.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/area.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/popup.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "widgets/flow_row.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::workflows::ocr_editor {

namespace tk = weft_ui::tk;
using quarn_render::inspect::model::PageInfo;

namespace {

const tk::Color32 kTextArea = tk::Color32::rgb(40, 160, 70);
const tk::Color32 kWord = tk::Color32::rgb(30, 120, 220);
// kWord at alpha 28 with the channels already multiplied: 30, 120 and 220 times 28/255 give 3, 13
// and 24. A change to kWord or to the alpha needs these worked out again.
const tk::Color32 kWordFill = tk::Color32::premultiplied(3, 13, 24, 28);
// The plate drawn around the page image and behind picture thumbnails: a
// light grey sheet on the light palette, a dark one on the dark.
tk::Color32 plate(const theme::Tokens& tokens) {
  return tokens.kind == theme::ThemeKind::Dark ? tk::Color32::rgb(52, 52, 58) : tk::Color32::rgb(240, 240, 243);
}
// Side of the square drawn for a handle, in screen units.
constexpr float kHandle = 10.0f;
// Reach on each axis around a handle's centre. It is half of kHandle, so the spot that can be
// grabbed is the square that is drawn; change the two together.
constexpr float kGrab = 5.0f;
// In page units: the distance drag_area keeps between an edge of an area and the opposite border
// of the page.
constexpr double kMinSide = 8.0;

void caption(tk::Ui& ui, const theme::Tokens& tokens, std::string_view text) {
  dialogs::wrapped_text(ui, text, dialogs::family_font(ui.ctx(), "semibold", 11.5f), tokens.text_muted);
}

tk::Response muted(tk::Ui& ui, std::string_view text, const theme::Tokens& tokens) {
  return dialogs::wrapped_text(ui, text, dialogs::family_font(ui.ctx(), "proportional", 13.0f),
                               tokens.text_muted);
}

// At least 1, even with no page list or an empty one, so that callers can take count - 1 on an
// unsigned value without wrapping round.
std::size_t page_count(const EditorView& view) {
  return view.pages ? std::max<std::size_t>(view.pages->size(), 1) : 1;
}

// ---- The page image's geometry ----

struct Geometry {
  // Held by reference, so the PageInfo must outlive the Geometry; image_pane keeps a local copy
  // for this.
  const PageInfo& info;
  Fit fit;

  // Page to view, then scaled and moved to the image's corner: view point (100, 50) at zoom 2 with
  // the image at (10, 20) lands on (210, 120).
  tk::Vec2 to_screen(double x, double y) const {
    const auto [vx, vy] = info.user_to_view(static_cast<float>(x), static_cast<float>(y));
    return {fit.image.min.x + vx * fit.zoom, fit.image.min.y + vy * fit.zoom};
  }
  // The inverse of to_screen. The division relies on fit giving a zoom of at least 0.01.
  std::array<double, 2> to_page(tk::Vec2 p) const {
    const auto [x, y] =
        info.view_to_user((p.x - fit.image.min.x) / fit.zoom, (p.y - fit.image.min.y) / fit.zoom);
    return {x, y};
  }
  // A page rectangle on the screen, cut to the image.
  tk::Rect screen_rect(const Rect& r) const {
    // Two opposite corners are mapped and then put in order, so the result is a proper rectangle
    // whichever way the view turns the page's axes.
    const tk::Vec2 a = to_screen(r[0], r[3]), b = to_screen(r[2], r[1]);
    const tk::Rect spanned{{std::min(a.x, b.x), std::min(a.y, b.y)},
                           {std::max(a.x, b.x), std::max(a.y, b.y)}};
    return spanned.intersect(fit.image);
  }
  // A pointer movement on the screen as a movement on the page.
  std::array<double, 2> page_delta(tk::Vec2 d) const {
    // Mapping a bare distance would also add the page origin's own position, so the mapped zero
    // point is taken away. If view y 0 is page y 800 and view y 10 is 790, moving down by 10 gives
    // -10.
    const auto [x1, y1] = info.view_to_user(d.x / fit.zoom, d.y / fit.zoom);
    const auto [x0, y0] = info.view_to_user(0, 0);
    return {double(x1) - double(x0), double(y1) - double(y0)};
  }
  // Xmin, Xmax, Ymin, Ymax of the page.
  std::array<double, 4> bounds() const {
    // The order differs from a Rect, which holds xmin, ymin, xmax, ymax; drag_area indexes this
    // array by its own order.
    const auto [ax, ay] = info.view_to_user(0, 0);
    const auto [bx, by] = info.view_to_user(info.size[0], info.size[1]);
    return {std::min<double>(ax, bx), std::max<double>(ax, bx), std::min<double>(ay, by),
            std::max<double>(ay, by)};
  }
};

// The handles of a screen rectangle, 1 to 8 clockwise from the top-left.
std::array<tk::Vec2, 8> handles(const tk::Rect& r) {
  // Entry k is handle number k + 1. handle_at and drag_area rely on the same numbering, so a new
  // order must be made in all of them.
  const tk::Vec2 c = r.center();
  return {tk::Vec2{r.min.x, r.min.y}, {c.x, r.min.y}, {r.max.x, r.min.y}, {r.max.x, c.y},
          {r.max.x, r.max.y},         {c.x, r.max.y}, {r.min.x, r.max.y}, {r.min.x, c.y}};
}

// A handle matches when the point is within kGrab of it on both axes, so the middle handles answer
// near the middle of an edge and not along its whole length. On a 4 by 4 rectangle a point at the
// centre matches all eight, and number 8, the left edge, is returned.
std::optional<std::uint8_t> handle_at(const tk::Rect& r, tk::Vec2 p) {
  const tk::Vec2 c = r.center();
  const bool left = std::abs(p.x - r.min.x) <= kGrab, centre = std::abs(p.x - c.x) <= kGrab,
             right = std::abs(p.x - r.max.x) <= kGrab, top = std::abs(p.y - r.min.y) <= kGrab,
             middle = std::abs(p.y - c.y) <= kGrab, bottom = std::abs(p.y - r.max.y) <= kGrab;
  const bool matches[8] = {top && left,     top && centre,    top && right,   middle && right,
                           bottom && right, bottom && centre, bottom && left, middle && left};
  std::optional<std::uint8_t> hit;
  for (std::uint8_t k = 0; k < 8; ++k)
    if (matches[k]) hit = static_cast<std::uint8_t>(k + 1);  // the last that matches wins
  return hit;
}

// Part 0 is the inside of an area, and 1 to 8 are its handles. Opposite handles share a cursor,
// and the default case serves 4 and 8, the right and left edges.
tk::CursorIcon cursor_of(std::uint8_t part) {
  switch (part) {
    case 0:
      return tk::CursorIcon::Grab;
    case 1:
    case 5:
      return tk::CursorIcon::ResizeNwSe;
    case 3:
    case 7:
      return tk::CursorIcon::ResizeNeSw;
    case 2:
    case 6:
      return tk::CursorIcon::ResizeVertical;
    default:
      return tk::CursorIcon::ResizeHorizontal;
  }
}

// Checks presence, range and page in that order, so a true answer means the index may be used on
// e.areas.
bool on_page(const OcrEditor& e, std::optional<std::size_t> area) {
  return area && *area < e.areas.size() && e.areas[*area].page == e.page;
}

// What the pointer is over: an index into OcrEditor::areas, and 0 for the inside of that area or 1
// to 8 for a handle.
struct Hit {
  std::size_t area;
  std::uint8_t part;
};

// The selected area's handles are tried first, so they can be grabbed even where another area
// covers them. The rest are searched from the back, because image_pane draws in index order and
// the last one lies on top.
std::optional<Hit> hover_hit(const OcrEditor& e, const Geometry& g, tk::Vec2 p) {
  if (on_page(e, e.selected_area))
    if (auto h = handle_at(g.screen_rect(e.areas[*e.selected_area].rect), p))
      return Hit{*e.selected_area, *h};
  for (std::size_t i = e.areas.size(); i-- > 0;)
    if (e.areas[i].page == e.page && g.screen_rect(e.areas[i].rect).contains(p)) return Hit{i, 0};
  return std::nullopt;
}

// Moves the grabbed part, then puts the rectangle in order on the page.
void drag_area(Rect& r, std::uint8_t part, std::array<double, 2> d, const std::array<double, 4>& b) {
  // The edges each part moves. Page y grows upwards, so the top handles 1 to 3 move r[3] and the
  // bottom ones 5 to 7 move r[1]. Handle 5, bottom right, moves r[2] and r[1]; part 0 moves all
  // four edges.
  const bool x0 = part == 0 || part == 1 || part == 7 || part == 8;
  const bool x1 = part == 0 || part == 3 || part == 4 || part == 5;
  const bool y1 = part == 0 || part == 1 || part == 2 || part == 3;
  const bool y0 = part == 0 || part == 5 || part == 6 || part == 7;
  if (x0) r[0] += d[0];
  if (x1) r[2] += d[0];
  if (y0) r[1] += d[1];
  if (y1) r[3] += d[1];
  // On a page narrower than the margin the lower bound wins.
  auto clamp = [](double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); };
  // Dragging an edge past its opposite one swaps them: a left edge at 50 and a right one at 40
  // become 40 and 50. All four values are taken before r is written, since each pair is read from
  // both edges.
  const double nx0 = std::min(r[0], r[2]), nx1 = std::max(r[0], r[2]);
  const double ny0 = std::min(r[1], r[3]), ny1 = std::max(r[1], r[3]);
  // On a page from 0 to 600 the left edge stops at 592 and the right one is kept at 8 or more, so
  // an area pushed against a border keeps a strip on the page.
  r[0] = clamp(nx0, b[0], b[1] - kMinSide);
  r[2] = clamp(nx1, b[0] + kMinSide, b[1]);
  r[1] = clamp(ny0, b[2], b[3] - kMinSide);
  r[3] = clamp(ny1, b[2] + kMinSide, b[3]);
}

// ---- Header ----

// A label as tall as the row's buttons, its text on their middle: a row
// lays its controls out from the top.
tk::Response row_label(tk::Ui& row, const std::string& text) {
  const float size = row.style().body_size;
  const tk::Vec2 ts = row.ctx().text_size(text, size);
  const tk::Vec2 pad = row.style().spacing.button_padding;
  // The height is the text plus the button padding above and below, or the style's interact height
  // if that is larger, to match a button.
  const tk::Rect r = row.allocate_space({ts.x, std::max(ts.y + 2 * pad.y, row.style().spacing.interact_size.y)});
  row.painter().text({r.min.x, r.center().y - ts.y / 2}, text, size, row.visuals().text_color());
  tk::Response out = row.interact(r, row.make_id(text), tk::Sense::hover());
  // The text is painted directly and not through a label widget, so its accessibility node is
  // filled in by hand. Its id also lets another control name this label as its caption.
  auto& node = row.ctx().access().node(out.id);
  node.role = tk::Role::Label;
  node.label = text;
  node.bounds = r;
  return out;
}

// One row, left to right; where the window is narrower than the row, the
// controls that do not fit go on to a further line, so that Close stays in
// reach down to the window's smallest size. Answers the row's height.
float header(tk::Ui& ui, OcrEditor& e, const EditorView& view, const theme::Tokens& tokens,
             EditorActions& out) {
  const std::size_t count = page_count(view);
  // e.page may lie past the end, so it is cut for display without being changed. With e.page 9 and
  // five pages the row shows "5 / 5", and the back arrow leads to index 3.
  const std::uint64_t shown = std::min<std::uint64_t>(e.page, count - 1);
  // The code is what e.language stores; the label is only shown.
  static constexpr std::pair<const char*, const char*> kLanguages[] = {
      {"en", "English"}, {"ru", "Russian"}, {"es", "Spanish"}};
  // A divider between the row's groups, a line of its own in the flow so
  // that it wraps with them.
  const auto separator = [&](tk::Ui& row) {
    const tk::Rect r = row.allocate_space({9.0f, 20.0f});
    // A line one unit wide is centred on a half coordinate so that it covers one column of pixels
    // at scale 1: 100.3 becomes 100.5.
    const float x = std::round(r.center().x) + 0.5f;
    row.painter().line_segment({x, r.min.y}, {x, r.max.y}, {1.0f, tokens.divider});
  };
  // The closures capture this function's locals by reference, so the items are good only for the
  // flow_row call below.
  const std::vector<widgets::FlowItem> items{
      {"title", [&](tk::Ui& row) { widgets::text_line(row, i18n::t("OCR editor"), 16.0f, tokens.text); }},
      {"separator-1", separator},
      {"open",
       [&](tk::Ui& row) {
         if (row.button(i18n::t("Open")).clicked) out.open_file = true;
       }},
      {"recognize",
       [&](tk::Ui& row) {
         // A new run cannot be started while one is reading.
         row.set_enabled(e.state != State::Reading);
         if (widgets::pill_button_marked(row, i18n::t("Recognize"), true, false).clicked) out.recognize = true;
       }},
      {"cancel",
       [&](tk::Ui& row) {
         // The state is tested first, so outside a run the item stays in the list but draws
         // nothing.
         if (e.state == State::Reading && widgets::pill_button_marked(row, i18n::t("Cancel"), false, false).clicked)
           out.cancel = true;
       }},
      {"language",
       [&](tk::Ui& row) {
         // A language code that is not in kLanguages is shown as it stands.
         std::string name = e.language;
         for (const auto& [code, label] : kLanguages)
           if (e.language == code) name = label;
         // The label reads before the box, as a form row does.
         const tk::Response caption = row_label(row, i18n::t("Document language"));
         auto shown = weft_ui::combo::show(row, row.make_id("ocr-editor-language"),
                              weft_ui::combo::ComboBox::with(row.make_id("ocr-editor-language"))
                                  .width(150)
                                  .selected_text(weft_ui::RichText(name)),
                              [&](tk::Ui& list) {
                                for (const auto& [code, label] : kLanguages)
                                  if (list.selectable(e.language == code, label).clicked) e.language = code;
                              });
         // Ties the box to the label painted before it, so that assistive tools can read the two
         // together.
         row.ctx().access().node(shown.response.id).labelled_by = caption.id;
       }},
      {"ignore-text-layer",
       [&](tk::Ui& row) {
         // The toggle works on a copy. The editor and the returned actions receive the value just
         // in the frame in which it changes.
         bool ignore = e.ignore_text_layer;
         if (widgets::toggle(row, ignore, i18n::t("Ignore text layer")).changed) {
           e.ignore_text_layer = ignore;
           out.ignore_text_layer = ignore;
         }
       }},
      {"separator-2", separator},
      {"pages",
       [&](tk::Ui& row) {
         // The arrows count from the cut index and stop at either end: on the first page the back
         // arrow stays clickable but changes nothing.
         if (row.button("\u25c0").clicked && shown > 0) e.page = shown - 1;
         row_label(row, std::to_string(shown + 1) + " / " + std::to_string(count));
         if (row.button("\u25b6").clicked && shown + 1 < count) e.page = shown + 1;
       }},
      {"separator-3", separator},
      {"apply",
       [&](tk::Ui& row) {
         row.set_enabled(e.can_apply());
         if (widgets::pill_button_marked(row, i18n::t("Apply"), false, false).clicked) out.apply = true;
       }},
      {"verify",
       [&](tk::Ui& row) {
         // show tests this flag after the header has run, so the window opens in the same frame.
         if (row.button(i18n::t("Verify recognized text")).clicked) e.check_open = true;
       }},
      {"save-project",
       [&](tk::Ui& row) {
         if (row.button(i18n::t("Save project")).clicked) out.save_project = true;
       }},
      {"open-project",
       [&](tk::Ui& row) {
         if (row.button(i18n::t("Open project")).clicked) out.open_project = true;
       }},
      {"close",
       [&](tk::Ui& row) {
         // Just the flag is cleared; the rest of this frame is still drawn.
         if (row.button(i18n::t("Close")).clicked) e.open = false;
       }},
  };
  return widgets::flow_row(ui, "ocr-editor-header-row", items);
}

void status_bar(tk::Ui& ui, const OcrEditor& e, const EditorView& view, const theme::Tokens& tokens) {
  const std::size_t count = page_count(view);
  const std::uint64_t shown = std::min<std::uint64_t>(e.page, count - 1);
  ui.horizontal([&](tk::Ui& row) {
    widgets::text_line(row, i18n::t("Page") + " " + std::to_string(shown + 1) + " / " + std::to_string(count),
                      13.0f, tokens.text_muted);
    // Tests e.page itself and not the cut index, so a page past the end shows no size. A page of
    // 595.28 by 841.89 reads "595 × 842".
    if (view.pages && e.page < view.pages->size()) {
      const auto& info = (*view.pages)[e.page];
      widgets::text_line(
          row,
          std::to_string(std::lround(info.size[0])) + " \u00d7 " + std::to_string(std::lround(info.size[1])),
          13.0f, tokens.text_muted);
    }
    if (!e.status.empty()) widgets::text_line(row, e.status, 13.0f, tokens.text);
  });
}

void pages_list(tk::Ui& ui, OcrEditor& e, const EditorView& view, const theme::Tokens& tokens) {
  caption(ui, tokens, i18n::t("PAGES"));
  ui.add_space(4);
  tk::vertical_scroll(ui, ui.make_id("ocr-editor-pages"), ui.available_size().y, std::nullopt,
                      [&](tk::Ui& list) {
                        // With no pages loaded page_count still gives 1, so the list shows one
                        // row.
                        for (std::size_t i = 0; i < page_count(view); ++i)
                          if (list.selectable(i == e.page, page_row(e, i)).clicked) e.page = i;
                      });
}

// ---- The image column ----

void area_header(tk::Ui& ui, OcrEditor& e, const theme::Tokens& tokens, EditorActions& out) {
  // The selected area may be on another page than the one shown. The test is repeated at each
  // click below, since the optional may be read only when it holds a valid index.
  const bool selected = e.selected_area && *e.selected_area < e.areas.size();
  // Wraps as the header does where the image column is narrow.
  const std::vector<widgets::FlowItem> items{
      {"caption",
       [&](tk::Ui& row) {
         caption(row, tokens, i18n::t("IMAGE"));
         // A short upright line: a row's separator would take its whole width.
         const tk::Rect bar = row.allocate_space({9, 16});
         row.painter().line_segment({bar.center().x, bar.min.y}, {bar.center().x, bar.max.y},
                                    row.visuals().widgets.noninteractive.bg_stroke);
       }},
      {"recognize-area",
       [&](tk::Ui& row) {
         row.set_enabled(selected && e.state == State::Read);
         if (row.button(i18n::t("Recognize area")).clicked && selected) {
           // The region is handed over as a bare rectangle without a page, so the editor first
           // moves to the page the area belongs to.
           e.page = e.areas[*e.selected_area].page;
           out.read_region = e.areas[*e.selected_area].rect;
         }
       }},
      {"delete-area",
       [&](tk::Ui& row) {
         row.set_enabled(selected);
         if (row.button(i18n::t("Delete area")).clicked && selected) e.delete_area(*e.selected_area, false);
       }},
      {"text-area",
       [&](tk::Ui& row) {
         if (row.button(i18n::t("Text area")).clicked && selected) e.areas[*e.selected_area].kind = AreaKind::Text;
       }},
      {"picture-area",
       [&](tk::Ui& row) {
         if (row.button(i18n::t("Picture area")).clicked && selected)
           e.areas[*e.selected_area].kind = AreaKind::Picture;
       }},
      {"hint",
       [&](tk::Ui& row) {
         widgets::text_line(row, i18n::t("Drag on the page to mark an area"), 13.0f, tokens.text_muted);
       }},
  };
  widgets::flow_row(ui, "ocr-editor-area-header", items);
}

// Paints the page, its words, the areas and the highlight, then applies the pointer's input and
// last runs the context menu. Because input comes after painting, a moved or new area shows at its
// new place in the next frame. With no document, or a page out of range, nothing is drawn or
// handled.
void image_pane(tk::Ui& ui, OcrEditor& e, const EditorView& view, const theme::Tokens& tokens,
                EditorActions& out) {
  if (!e.document || !view.pages || e.page >= view.pages->size()) return;
  // A copy, since Geometry below keeps a reference to it.
  const PageInfo info = (*view.pages)[e.page];
  const tk::Vec2 avail = ui.available_size();
  const tk::Vec2 size{std::max(avail.x, 160.0f), std::max(avail.y, 160.0f)};
  const tk::Response pane =
      ui.allocate_exact(size, tk::Sense::click_and_drag(), ui.make_id("ocr-editor-image"));
  tk::Context& ctx = ui.ctx();
  ctx.access().node(pane.id).label = i18n::t("Page image");
  const Geometry g{info, fit(pane.rect, info.size[0], info.size[1])};
  const tk::Painter painter = ui.painter().with_clip(pane.rect);
  painter.rect_filled(pane.rect, 0, tokens.panel);
  // The plate reaches 2 units beyond the image on each side and so frames it.
  painter.rect_filled(g.fit.image.expand(2), 2, plate(tokens));
  // A preview of another document or page is not drawn; until the matching one is there the bare
  // plate shows, with words and areas still on top.
  if (e.preview && e.preview->doc == *e.document && e.preview->page == e.page)
    painter.image(e.preview->texture, g.fit.image, tk::Color32::white());

  for (const auto& p : e.pages) {
    if (p.page != e.page) continue;
    for (const auto& w : p.words) {
      // The corners are built from the word's origin and its two side vectors, so slanted text
      // gets a slanted outline instead of an upright box. They run in order round the shape, as
      // the polygon and the four edge lines need.
      const std::array<tk::Vec2, 4> q{
          g.to_screen(w.origin.x, w.origin.y), g.to_screen(w.origin.x + w.along.x, w.origin.y + w.along.y),
          g.to_screen(w.origin.x + w.along.x + w.up.x, w.origin.y + w.along.y + w.up.y),
          g.to_screen(w.origin.x + w.up.x, w.origin.y + w.up.y)};
      painter.convex_polygon(q, kWordFill);
      for (int k = 0; k < 4; ++k) painter.line_segment(q[k], q[(k + 1) % 4], tk::Stroke{0.5f, kWord});
    }
    break;
  }
  const tk::FontId label_font = dialogs::family_font(ctx, "medium", 10.0f);
  for (std::size_t i = 0; i < e.areas.size(); ++i) {
    const Area& a = e.areas[i];
    if (a.page != e.page) continue;
    const tk::Rect r = g.screen_rect(a.rect);
    const tk::Color32 colour = a.kind == AreaKind::Picture ? tokens.accent : kTextArea;
    // An empty optional compares unequal to every index, so with no selection no area is marked.
    const bool is_selected = e.selected_area == i;
    painter.rect_stroke(r, 2, tk::Stroke{is_selected ? 2.0f : 1.2f, colour});
    painter.text(r.min + tk::Vec2{4, 2}, a.kind == AreaKind::Picture ? i18n::t("Picture") : i18n::t("Text"),
                 label_font.size, colour);
  }

  // What lies under the pointer, before this frame's drag moves anything;
  // a drag is judged from where its press began.
  const auto& input = ctx.input();
  std::optional<tk::Vec2> pointer = input.pointer_pos;
  std::optional<tk::Vec2> probe = pointer;
  // A drag is reported once the pointer has already moved, and by then it may have left a handle
  // 10 units wide. The press point tells what was really grabbed.
  if (pane.drag_started && input.press_origin) probe = input.press_origin;
  std::optional<Hit> hit;
  if (probe) hit = hover_hit(e, g, *probe);
  if (hit && pane.hovered) ctx.set_cursor(cursor_of(hit->part));

  if (on_page(e, e.selected_area)) {
    for (const tk::Vec2 c : handles(g.screen_rect(e.areas[*e.selected_area].rect)))
      painter.rect_filled(tk::Rect::from_min_size(c - tk::Vec2{kHandle / 2, kHandle / 2}, {kHandle, kHandle}),
                          1, tokens.accent);
  }
  if (e.highlighted_line && *e.highlighted_line < e.lines.size() &&
      e.lines[*e.highlighted_line].page == e.page) {
    const tk::Rect r = g.screen_rect(e.lines[*e.highlighted_line].bbox).expand(2);
    // Takes 16 per cent of a channel, rounded: 255 gives 41. Alpha is scaled together with the
    // colours, which keeps the result premultiplied.
    auto part = [](std::uint8_t c) { return static_cast<std::uint8_t>(std::min(255.0f, c * 0.16f + 0.5f)); };
    const tk::Color32 a = tokens.accent;
    painter.rect_filled(r, 2, tk::Color32::premultiplied(part(a.r), part(a.g), part(a.b), part(a.a)));
    painter.rect_stroke(r, 2, tk::Stroke{2.0f, tokens.accent});
  }
  // draw_start is a screen position; it becomes page coordinates when the button is released.
  if (e.draw_start && !e.drag && pointer) {
    const tk::Vec2 s{(*e.draw_start)[0], (*e.draw_start)[1]};
    const tk::Rect r = tk::Rect{{std::min(s.x, pointer->x), std::min(s.y, pointer->y)},
                                {std::max(s.x, pointer->x), std::max(s.y, pointer->y)}}
                           .intersect(g.fit.image);
    painter.rect_stroke(r, 0, tk::Stroke{1.5f, tokens.accent});
  }

  // The pointer: begin, move, end, click.
  if (pane.drag_started) {
    // A press on empty page starts a new area, a press on an area moves or resizes it. Each branch
    // clears the other's state, so drag and draw_start are not both set.
    if (!hit) {
      e.drag.reset();
      e.drag_snapshot.reset();
      const auto at = input.press_origin ? input.press_origin : pointer;
      if (at) e.draw_start = std::array<float, 2>{at->x, at->y};
    } else {
      e.drag = Drag{hit->area, hit->part};
      // A copy of all areas before the first movement, which follows further down in this same
      // frame. It becomes one undo step when the drag ends, however many frames the drag takes.
      e.drag_snapshot = e.areas;
      e.selected_area = hit->area;
      e.draw_start.reset();
    }
  }
  if ((pane.dragged || pane.drag_started) && e.drag && e.drag->area < e.areas.size() && pointer) {
    // The first frame moves by all the pointer travelled since the press.
    const tk::Vec2 moved =
        pane.drag_started && input.press_origin ? *pointer - *input.press_origin : input.pointer_delta;
    // The movement is turned into page units first, so an area keeps up with the pointer at any
    // zoom.
    if (moved.x != 0 || moved.y != 0)
      drag_area(e.areas[e.drag->area].rect, e.drag->part, g.page_delta(moved), g.bounds());
  }
  // Each exchange takes the value and clears it in one step, so no half-finished drag is left for
  // the next press, even when there is no pointer position to finish with.
  if (pane.drag_stopped) {
    if (std::exchange(e.drag, std::nullopt)) {
      if (auto before = std::exchange(e.drag_snapshot, std::nullopt)) {
        e.area_undo.push_back(std::move(*before));
        e.area_redo.clear();
      }
    } else if (auto start = std::exchange(e.draw_start, std::nullopt); start && pointer) {
      const tk::Vec2 s{(*start)[0], (*start)[1]};
      const tk::Rect r = tk::Rect{{std::min(s.x, pointer->x), std::min(s.y, pointer->y)},
                                  {std::max(s.x, pointer->x), std::max(s.y, pointer->y)}}
                             .intersect(g.fit.image);
      // Ignores drags too small to be meant, measured on the screen: 6 by 6 is 36 and makes no
      // area, 7 by 6 is 42 and does. The sides are tested separately because a rectangle wholly
      // off the image can have two negative sides, whose product would be positive.
      if (r.width() > 0 && r.height() > 0 && double(r.width()) * double(r.height()) > 36.0) {
        const auto a = g.to_page(r.min), b = g.to_page(r.max);
        // Must come before push_back, so that the state kept for undo is the list without the new
        // area.
        e.snapshot_areas();
        e.areas.push_back(
            Area{e.page,
                 {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])},
                 {0, 0},
                 AreaKind::Text});
        e.selected_area = e.areas.size() - 1;
      }
    }
  }
  // The selection is dropped first, so a click on an empty part of the page leaves nothing
  // selected.
  if (pane.clicked && pointer) {
    e.selected_area.reset();
    for (std::size_t i = 0; i < e.areas.size(); ++i)
      if (e.areas[i].page == e.page && g.screen_rect(e.areas[i].rect).contains(*pointer)) {
        e.selected_area = i;
        break;
      }
  }

  // The menu acts on what lies under the pointer in this frame, else on
  // the selected area; with neither it offers nothing.
  const tk::Id menu_id = ui.make_id("ocr-editor-image-menu");
  // The click position is stored because the menu stays open over later frames, while the pointer
  // moves on.
  if (pane.secondary_clicked && pointer) {
    ctx.memory().insert(menu_id, *pointer);
    ctx.open_popup(menu_id);
  }
  if (!ctx.is_popup_open(menu_id)) return;
  tk::Popup menu;
  menu.id = menu_id;
  const tk::Vec2 at = ctx.memory().read<tk::Vec2>(menu_id).value_or(pane.rect.center());
  menu.anchor = tk::Rect::from_min_size(at, {1, 1});
  menu.min_width = 200;
  std::optional<std::size_t> target = hit ? std::optional<std::size_t>(hit->area) : e.selected_area;
  // The selected index may be out of range, so it is checked before the entries use it.
  if (target && *target >= e.areas.size()) target.reset();
  menu.show(ctx, [&](tk::Ui& m) {
    if (!target) return;
    // Draws an entry and tells whether it was clicked. In the conditions below it stands last, so
    // an entry that does not apply is not drawn at all.
    auto item = [&](std::string_view text) {
      const bool used = widgets::menu_entry(m, text).clicked;
      if (used) ctx.close_popup(menu_id);
      return used;
    };
    if (item(i18n::t("Clear selection"))) e.selected_area.reset();
    if (item(i18n::t("Delete area"))) {
      e.delete_area(*target);
      // After the deletion the index may name another area or none, so the entries that follow are
      // skipped for this frame.
      target.reset();
    }
    if (target && e.areas[*target].kind != AreaKind::Picture && item(i18n::t("Recognize area"))) {
      // As in area_header: the rectangle carries no page of its own.
      e.page = e.areas[*target].page;
      out.read_region = e.areas[*target].rect;
    }
    if (target && e.areas[*target].kind != AreaKind::Text && item(i18n::t("Make a text block")))
      e.areas[*target].kind = AreaKind::Text;
    if (target && e.areas[*target].kind != AreaKind::Picture && item(i18n::t("Make a picture block")))
      e.areas[*target].kind = AreaKind::Picture;
  });
}

// ---- The text list ----

void text_list(tk::Ui& ui, OcrEditor& e, const EditorView& view, const theme::Tokens& tokens,
               EditorActions& out) {
  caption(ui, tokens, i18n::t("TEXT"));
  ui.add_space(4);
  const auto shown = e.lines_on(e.page);
  if (shown.empty())
    muted(ui, i18n::t("Recognize the page to get its text here. Edits are written to the searchable layer."),
          tokens);
  // Edits are gathered while the list is drawn and written back after it, with their index into
  // e.lines.
  std::vector<std::pair<std::size_t, std::string>> changed;
  // Three fifths of the height left, and at least 80, which leaves room for the style buttons and
  // pictures: 500 gives 300, 100 gives 80.
  const float list_height = std::max(ui.available_size().y * 0.6f, 80.0f);
  tk::vertical_scroll(ui, ui.make_id("ocr-editor-lines"), list_height, std::nullopt, [&](tk::Ui& list) {
    for (std::size_t i : shown) {
      // The field edits this copy, made afresh from the line each frame; a change that is not
      // gathered below would be lost.
      std::string text = e.lines[i].text;
      auto field = tk::TextEdit::multiline(text)
                       .id(list.make_id("ocr-editor-line").with(std::to_string(i)))
                       .desired_rows(2)
                       .desired_width(list.available_size().x)
                       .show(list);
      list.ctx().access().node(field.response.id).label =
          i18n::fmt(i18n::t("Line {n}"), {{"n", std::to_string(i + 1)}});
      // show clears highlight_kept at the start of a frame and drops the highlight at its end
      // unless a field has set the flag here.
      if (field.response.has_focus || field.response.clicked) {
        e.selected_line = i;
        e.highlighted_line = i;
        e.highlight_kept = true;
      }
      if (field.response.changed) changed.emplace_back(i, std::move(text));
    }
  });
  for (auto& [i, text] : changed) {
    e.lines[i].text = std::move(text);
    // edited runs parallel to lines but may be shorter, so the index is checked.
    if (i < e.edited.size()) e.edited[i] = true;
  }

  // selected_line stays set when a field loses the keyboard, unlike the highlight. A click on a
  // style button needs this, as it may take the focus from the field.
  if (e.selected_line && *e.selected_line < e.lines.size() && e.lines[*e.selected_line].page == e.page) {
    Line& line = e.lines[*e.selected_line];
    ui.add_space(4);
    ui.horizontal([&](tk::Ui& row) {
      // The pointers lead straight into the line, so a click flips the line's own flag.
      const std::tuple<const char*, std::string, bool*> styles[] = {
          {"B", i18n::t("Bold"), &line.bold},
          {"I", i18n::t("Italic"), &line.italic},
          {"U", i18n::t("Underline"), &line.underline},
          {"x\u00b2", i18n::t("Superscript"), &line.superscript}};
      for (const auto& [mark, hint, flag] : styles) {
        auto r = row.selectable(*flag, mark);
        widgets::hover_text(row, r, hint);
        if (r.clicked) *flag = !*flag;
      }
      auto link = row.button(i18n::t("Add link"));
      widgets::hover_text(row, link, i18n::t("Add a link over the line when its text contains a URL"));
      if (link.clicked) out.add_link = *e.selected_line;
    });
  }

  // The picture areas of the page, each dragged to shift its picture.
  bool any_picture = false;
  for (const auto& a : e.areas)
    any_picture = any_picture || (a.page == e.page && a.kind == AreaKind::Picture);
  if (!any_picture) return;
  ui.add_space(8);
  caption(ui, tokens, i18n::t("Pictures"));
  // Null when the page is not in the list; the thumbnails are then drawn as empty plates that can
  // still be dragged.
  const PageInfo* info = view.pages && e.page < view.pages->size() ? &(*view.pages)[e.page] : nullptr;
  for (std::size_t i = 0; i < e.areas.size(); ++i) {
    Area& a = e.areas[i];
    if (a.page != e.page || a.kind != AreaKind::Picture) continue;
    const float w = std::max(ui.available_size().x, 80.0f);
    const tk::Response thumb = ui.allocate_exact({w, thumbnail_height(a.rect, w)}, tk::Sense::drags(),
                                                 ui.make_id("ocr-editor-picture").with(std::to_string(i)));
    ui.ctx().access().node(thumb.id).label = i18n::t("Picture: drag to place");
    const tk::Painter painter = ui.painter().with_clip(thumb.rect);
    painter.rect_filled(thumb.rect, 2, plate(tokens));
    if (e.preview && info && e.document && e.preview->doc == *e.document && e.preview->page == e.page) {
      // The page image placed so that the area's part fills the thumbnail
      // moved by the offset, cut to that part: beside it the plate shows,
      // never the page around the area.
      const float pw = std::max(info->size[0], 1.0f), ph = std::max(info->size[1], 1.0f);
      // The area as fractions of the page in view space: on a page 600 wide, an area from 150 to
      // 300 gives u0 0.25 and u1 0.5. The clamp cuts off what lies outside the page.
      const auto [ax, ay] = info->user_to_view(float(a.rect[0]), float(a.rect[3]));
      const auto [bx, by] = info->user_to_view(float(a.rect[2]), float(a.rect[1]));
      const float u0 = std::clamp(std::min(ax, bx) / pw, 0.0f, 1.0f),
                  u1 = std::clamp(std::max(ax, bx) / pw, 0.0f, 1.0f);
      const float v0 = std::clamp(std::min(ay, by) / ph, 0.0f, 1.0f),
                  v1 = std::clamp(std::max(ay, by) / ph, 0.0f, 1.0f);
      // Guards the divisions below against an area with no width or height on the page.
      if (u1 > u0 && v1 > v0) {
        // The size the whole page must have for the area to fill the thumbnail: a width of 200
        // over a share of 0.25 gives 800, and the page then starts 0.25 * 800 = 200 left of the
        // thumbnail. The two axes scale apart, so the picture is stretched where thumbnail_height
        // has limited the height.
        const float sx = thumb.rect.width() / (u1 - u0), sy = thumb.rect.height() / (v1 - v0);
        const tk::Vec2 shift{a.offset[0], a.offset[1]};
        const tk::Vec2 origin{thumb.rect.min.x - u0 * sx + shift.x, thumb.rect.min.y - v0 * sy + shift.y};
        const tk::Rect part = thumb.rect.translate(shift).intersect(thumb.rect);
        // A picture dragged wholly out of its thumbnail leaves no part to draw.
        if (part.is_positive())
          painter.with_clip(part).image(e.preview->texture, tk::Rect::from_min_size(origin, {sx, sy}),
                                        tk::Color32::white());
      }
    }
    painter.rect_stroke(thumb.rect, 2, tk::Stroke{1, tokens.border});
    // The offset is kept in the thumbnail's screen units and not in page units. It is added after
    // drawing, so the shift shows in the next frame.
    if (thumb.dragged) {
      a.offset[0] += thumb.drag_delta.x;
      a.offset[1] += thumb.drag_delta.y;
    }
    muted(ui, i18n::t("Picture: drag to place"), tokens);
    ui.add_space(4);
  }
}

void check_window(tk::Context& ctx, OcrEditor& e, const theme::Tokens& tokens) {
  tk::Area area(tk::Id::from("ocr-editor-check"), tk::Order::Foreground);
  const tk::Rect screen = ctx.screen_rect();
  // Half of the width 560 to the left of the screen's middle, which centres the window.
  area.fixed_pos({screen.center().x - 280, screen.min.y + 80})
      .min_size({560, 80})
      .fill(tokens.raised, tk::Stroke{1, tokens.border}, {12, 10}, 6);
  area.show(ctx, [&](tk::Ui& ui) {
    ui.set_min_width(536);
    ui.horizontal([&](tk::Ui& row) {
      widgets::text_line(row, i18n::t("Check recognized text"), 13.0f, tokens.text);
      if (row.button(i18n::t("Close")).clicked) e.check_open = false;
    });
    // Indexes into e.lines. The buttons below change just the page number and a flag, so the
    // indexes stay valid through the loop.
    const auto listed = e.uncertain_lines();
    if (listed.empty()) muted(ui, i18n::t("No uncertain lines are left."), tokens);
    tk::vertical_scroll(ui, ui.make_id("ocr-editor-check-list"), 420, std::nullopt, [&](tk::Ui& list) {
      for (std::size_t i : listed) {
        list.horizontal([&](tk::Ui& row) {
          widgets::text_line(row, i18n::t("Page") + " " + std::to_string(e.lines[i].page + 1), 13.0f,
                            tokens.text_muted);
          row.label(e.lines[i].text);
        });
        list.horizontal([&](tk::Ui& row) {
          row.scope([&](tk::Ui& s) {
            if (s.button(i18n::t("Go to")).clicked) e.page = e.lines[i].page;
            if (s.button(i18n::t("Mark verified")).clicked) e.lines[i].verified = true;
          });
        });
        list.separator();
      }
    });
  });
}

}  // namespace

// The largest scale at which the whole page fits, with the image centred. A page of 600 by 800 in
// a pane of 800 by 600 gets min(1.33, 0.75) = 0.75, so it is 450 by 600 and starts 175 from the
// left.
Fit fit(tk::Rect pane, float w, float h) {
  const float W = pane.width(), H = pane.height();
  float zoom = std::min(W / std::max(w, 1.0f), H / std::max(h, 1.0f));
  // Written as a negation so that a zoom that is not a number is caught too; a plain less-than
  // test would let it through.
  if (!(zoom >= 0.01f)) zoom = 0.01f;
  const tk::Vec2 size{zoom * w, zoom * h};
  return {zoom, tk::Rect::from_min_size(pane.min + (tk::Vec2{W, H} - size) * 0.5f, size)};
}

// Keeps the area's proportions within 40 to 240: an area of 300 by 100 at width 360 gives 120. The
// 0.001 stands in for a width of zero, which then ends at the upper limit.
float thumbnail_height(const Rect& r, float width) {
  const double ratio = std::abs(r[3] - r[1]) / std::max(std::abs(r[2] - r[0]), 0.001);
  return std::clamp(static_cast<float>(width * ratio), 40.0f, 240.0f);
}

// Builds a row such as "Page 3 · 120" from a zero-based page index. The first entry for the page
// decides, and a page without one reads as not recognized.
std::string page_row(const OcrEditor& e, std::uint64_t page) {
  std::string state = i18n::t("not recognized");
  for (const auto& p : e.pages) {
    if (p.page != page) continue;
    if (p.error) {
      state = i18n::t("skipped");
    } else {
      std::size_t words = 0;
      // Adds 1 for each word that is not blank once trimmed, so a page read without finding any
      // text shows 0.
      for (const auto& w : p.words) words += !quarn_engine::ocr::dictionary::trim(w.text).empty();
      state = std::to_string(words);
    }
    break;
  }
  return i18n::fmt(i18n::t("Page {n}"), {{"n", std::to_string(page + 1)}}) + " \u00b7 " + state;
}

void area_keys(tk::Context& ctx, OcrEditor& e) {
  // A field that holds the keyboard keeps its own undo.
  if (ctx.wants_keyboard_input()) return;
  // A key is taken only when its history has something to give back, so
  // an empty one leaves the key to whoever else listens for it.
  auto& input = ctx.input();
  const tk::Modifiers ctrl_shift{.ctrl = true, .shift = true, .command = true};
  // At most one step is taken per call, as redo stands in the else of undo. Ctrl+Y is tried just
  // when Ctrl+Shift+Z was not pressed.
  if (!e.area_undo.empty() && input.consume_key(tk::Modifiers::CTRL(), tk::Key::Z) > 0)
    e.undo_areas();
  else if (!e.area_redo.empty() && (input.consume_key(ctrl_shift, tk::Key::Z) > 0 ||
                                    input.consume_key(tk::Modifiers::CTRL(), tk::Key::Y) > 0))
    e.redo_areas();
}

// Lays out and runs one frame of the editor. The four panels must come before the centre, which
// takes the space they leave.
EditorActions show(tk::Ui& ui, OcrEditor& e, const EditorView& view) {
  const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
  EditorActions out;
  e.highlight_kept = false;
  // The header bar is as high as its rows were in the last frame.
  const tk::Id header_id = ui.make_id("ocr-editor-header");
  const float rows = ui.ctx().memory().read<float>(header_id.with("rows")).value_or(28.0f);
  // The 12 added are the margins of 6 above and below the inner area. In the first frame no height
  // is stored yet and 28 is assumed.
  ui.panel(tk::Ui::PanelSide::Top, header_id, std::max(rows, 20.0f) + 12, [&](tk::Ui& top) {
    top.painter().rect_filled(top.max_rect(), 0, tokens.surface);
    tk::Ui inner = top.child(tk::Rect{{top.max_rect().min.x + 8, top.max_rect().min.y + 6},
                                      {top.max_rect().max.x - 8, top.max_rect().max.y - 6}});
    const float drawn = header(inner, e, view, tokens, out);
    // When the rows wrap differently the new height is stored and another frame is requested,
    // since this one was laid out with the old height. An unchanged height asks for nothing, so
    // the repainting comes to rest.
    if (drawn != rows) {
      ui.ctx().memory().insert(header_id.with("rows"), drawn);
      ui.ctx().request_repaint();
    }
  });
  ui.panel(tk::Ui::PanelSide::Bottom, ui.make_id("ocr-editor-status"), 28, [&](tk::Ui& bottom) {
    bottom.painter().rect_filled(bottom.max_rect(), 0, tokens.surface);
    tk::Ui inner = bottom.child(tk::Rect{{bottom.max_rect().min.x + 8, bottom.max_rect().min.y + 4},
                                         {bottom.max_rect().max.x - 8, bottom.max_rect().max.y - 4}});
    status_bar(inner, e, view, tokens);
  });
  ui.panel(tk::Ui::PanelSide::Left, ui.make_id("ocr-editor-pages"), 210, [&](tk::Ui& left) {
    left.painter().rect_filled(left.max_rect(), 0, tokens.surface);
    tk::Ui inner = left.child(left.max_rect().shrink(8));
    pages_list(inner, e, view, tokens);
  });
  ui.panel(tk::Ui::PanelSide::Right, ui.make_id("ocr-editor-text"), 380, [&](tk::Ui& right) {
    right.painter().rect_filled(right.max_rect(), 0, tokens.surface);
    tk::Ui inner = right.child(right.max_rect().shrink(8));
    text_list(inner, e, view, tokens, out);
  });
  if (e.check_open) check_window(ui.ctx(), e, tokens);
  ui.painter().rect_filled(ui.available_rect(), 0, tokens.sunken);
  tk::Ui centre = ui.child(ui.available_rect().shrink(8));
  area_header(centre, e, tokens, out);
  centre.add_space(4);
  image_pane(centre, e, view, tokens, out);
  // Must follow text_list, which sets the flag, and image_pane, which draws the highlight.
  if (!e.highlight_kept) e.highlighted_line.reset();
  return out;
}

}  // namespace quarn_desktop::workflows::ocr_editor
