#include "quarn_desktop/tools/content_ui/content_input.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/tools/content_ui/move_background.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/shortcuts/shortcuts.hpp"
#include "quarn_desktop/tools/edit_text_ui/line_editor.hpp"
#include "quarn_desktop/tools/edit_text_ui/overlay.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/area.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/mesh.hpp"
#include "weft_ui/tk/shapes.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::tools::content_ui {

namespace tk = weft_ui::tk;
namespace edit = quarn_engine::edit;
using quarn_edit::added::types::AddedImage;

namespace {

constexpr tk::Color32 kAccent{20, 115, 230, 255};
// The accent at 70 %.
constexpr tk::Color32 kFaint = tk::Color32::premultiplied(14, 81, 161, 179);
constexpr tk::Color32 kWarning{215, 55, 63, 255};
constexpr double kDoubleClick = 0.4;

// A drag of an added item: which one, how (see `dragged`), from where.
struct ItemDrag {
  std::size_t page = 0;
  std::size_t item = 0;
  std::uint8_t horizontal = 2;
  std::uint8_t vertical = 0;
  Rect start;
  Vec2 press;
};
struct LastClick {
  double time = -1;
  Vec2 at;
  std::size_t page = 0;
};

tk::Id drag_id() {
  return tk::Id::from("content-tool-drag");
}
tk::Id click_id() {
  return tk::Id::from("content-tool-last-click");
}
tk::Id focus_id() {
  return tk::Id::from("content-tool-focus");
}
tk::Id field_id() {
  return tk::Id::from(shortcuts::kAddedTextField);
}

PageRect ordered(const std::array<double, 4>& r) {
  return {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
}

PageRect item_rect(const Added& item) {
  if (const auto* t = std::get_if<AddedText>(&item.content)) return ordered(t->rect);
  return ordered(std::get<AddedImage>(item.content).rect);
}

// The page rectangle of a screen rectangle.
PageRect page_rect(const ContentInput& in, Rect r) {
  const auto a = to_display(in.xf, in.info->pages, in.page, r.min).value_or(std::pair{0.0, 0.0});
  const auto b = to_display(in.xf, in.info->pages, in.page, r.max).value_or(std::pair{0.0, 0.0});
  return {std::min(a.first, b.first), std::min(a.second, b.second), std::max(a.first, b.first),
          std::max(a.second, b.second)};
}

// On screen; the page was checked to be the document's.
Rect shown(const ContentInput& in, const PageRect& r) {
  return screen_rect(in.xf, in.info->pages, in.page, r).value_or(Rect::nothing());
}

// The item moved or resized to `rect`: its own settings otherwise.
edit::Edit placed(const Added& item, std::size_t page, std::size_t index, const PageRect& rect) {
  return edit::EditAdded{quarn_edit::added::with_rect(item.content, rect), page, index};
}

// A draft the fonts can't draw stays open and takes the keyboard back.
void finish_now(tk::Context& ctx, canvas::DocView& view, const std::vector<Added>& items) {
  if (hold_blocked(view.content)) {
    ctx.memory().insert(focus_id(), true);
    return;
  }
  if (auto change = finish_draft(view.content, items)) view.requests.queue_edit(std::move(*change));
}

// The tool's states held by the view.
using canvas::held;
using canvas::hold;

// Behind a box being retyped, the page as it is without that box, so the
// old text does not show through around the new one: rendered here, laid
// over the page's textures by the page drawing (paint_text_background).
// Answers whether the page without the box is there.
bool keep_background(tk::Context& ctx, const ContentInput& in, canvas::DocView& view, std::size_t item) {
  namespace bg = edit_text_ui::background;
  if (!in.document || !in.info || in.page >= in.info->pages.size()) return false;
  bg::TextBackground& b = hold<bg::TextBackground>(view.added_text_background);
  const float scale = canvas::background::capped_scale(in.render_scale, ctx.max_texture_side(),
                                                       canvas::background::kTextCap, in.info->pages[in.page]);
  bg::keep_up(ctx, b, *in.document, in.page, item, scale, 1);
  return static_cast<bool>(b.render.texture);
}

void release_move(tk::Context& ctx, MoveBackground& m) {
  namespace bg = canvas::background;
  bg::reset(m.background, ctx);
  bg::reset(m.item, ctx);
  m = MoveBackground{};
}

// While an added item is dragged, and after it is let go until the page
// shows it at its new place: the page without the item and the item alone
// are rendered, for the page drawing to lay over the page's textures
// (paint_move_preview). `dragging` is the item dragged on this page;
// `handle_in_use` says whether an item drag runs on any page. A failed
// render shows neither for the rest of this drag.
void move_preview(tk::Context& ctx, const ContentInput& in, canvas::DocView& view, bool handle_in_use,
                  std::optional<std::size_t> dragging) {
  namespace bg = canvas::background;
  if (!dragging) {
    MoveBackground* kept = held<MoveBackground>(view.content_move);
    if (!kept) return;
    // No drag on any page, and nothing placed waits for its page: the
    // previews go, whichever page is being drawn.
    if (!kept->shown) {
      if (!handle_in_use && kept->prepared) release_move(ctx, *kept);
      return;
    }
    if (kept->page != in.page) return;
  }
  MoveBackground& m = hold<MoveBackground>(view.content_move);
  if (dragging) {
    const MoveTarget wanted{in.document->changes(), in.page, *dragging};
    if (!m.prepared || m.target != wanted) {
      release_move(ctx, m);
      m.prepared = true;
      m.target = wanted;
      m.page = in.page;
      if (auto without = in.document->added_content_preview(in.page, *dragging))
        m.background.pool.emplace(without->renderer());
      else
        m.background.failure = without.error();
      if (auto alone = in.document->added_content_alone(in.page, *dragging))
        m.item.pool.emplace(alone->renderer());
      else
        m.item.failure = alone.error();
      for (const auto& [index, item] : on_page(*in.items, in.page))
        if (index == *dragging) m.item_rect = item_rect(*item);
    }
  } else if (!(view.requests.edit_waiting() || canvas::cache::page_out_of_date(view, in.page))) {
    // The page shows the move now (or the move was not made).
    release_move(ctx, m);
    return;
  }
  if (m.background.failure || m.item.failure) {
    // Neither is shown once one of them failed.
    bg::reset(m.background, ctx);
    bg::reset(m.item, ctx);
    if (!m.background.failure) m.background.failure = m.item.failure;
    if (!m.item.failure) m.item.failure = m.background.failure;
    return;
  }
  const auto& pages = in.info->pages;
  const float scale = bg::capped_scale(in.render_scale, ctx.max_texture_side(), bg::kMoveCap, pages[in.page]);
  bg::request(m.background, in.page, scale);
  bg::request(m.item, in.page, scale);
  const bg::Received a = bg::receive(m.background, ctx);
  const bg::Received b = bg::receive(m.item, ctx);
  if (a == bg::Received::Failed || b == bg::Received::Failed) {
    bg::reset(m.background, ctx);
    bg::reset(m.item, ctx);
    m.background.failure = m.item.failure = std::string("the item's preview could not be rendered");
    return;
  }
  if (!m.background.texture || !m.item.texture) ctx.request_repaint_after(0.016);
}

// The page without the box is let go once no box is retyped.
void drop_background(tk::Context& ctx, canvas::DocView& view) {
  if (auto* b = held<edit_text_ui::background::TextBackground>(view.added_text_background))
    edit_text_ui::background::drop(ctx, *b);
  view.added_text_background.reset();
}

// The box of the draft grown to its text, laid out again only when its
// settings, the page width or the zoom changed.
struct FitMemo {
  AddedText settings;
  double page_width = 0;
  float scale = 0;
  PageRect rect{};
};

void fit_box(tk::Context& ctx, const canvas::DocView& view, TextDraft& draft, const tk::FontId& font, float scale,
             double page_width) {
  const tk::Id id = tk::Id::from("added-text-fit").with(static_cast<std::uint64_t>(view.doc.value));
  AddedText settings = draft.style;
  settings.text = draft.text;
  settings.rect = draft.rect;
  if (const auto memo = ctx.memory().read<FitMemo>(id);
      memo && memo->settings == settings && memo->page_width == page_width && memo->scale == scale) {
    draft.rect = memo->rect;
    return;
  }
  const float measured_px =
      ctx.fonts().layout(tk::LayoutJob::simple(draft.text, tk::TextFormat{font, tk::Color32::black()}))->size().x;
  draft.rect = fitted_box(draft, measured_px / std::max(scale, 1e-6f), page_width);
  settings.rect = draft.rect;
  ctx.memory().insert(id, FitMemo{std::move(settings), page_width, scale, draft.rect});
}

// The text field of the draft with its ✓ and ✗ bar, in an area of its own
// over the box; true when ✓ was pressed this frame.
bool editor(tk::Context& ctx, const ContentInput& in, canvas::DocView& view, Rect viewport) {
  TextDraft& draft = *view.content.draft;
  const float zoom =
      in.xf.screen.width() / std::max(in.xf.view_size[in.xf.rotation % 180 == 0 ? 0 : 1], 1.0f);
  const tk::FontId font{std::clamp(float(draft.style.size) * zoom, 1.0f, 300.0f),
                        draft.style.family == quarn_edit::added::types::Family::Courier ? tk::FontFamily::monospace()
                        : draft.style.bold ? tk::FontFamily::named("semibold")
                                           : tk::FontFamily::proportional()};
  fit_box(ctx, view, draft, font, zoom, in.info->pages[in.page].size[0]);
  const Rect box = shown(in, draft.rect);
  // A box narrower than the editor keeps its text at its alignment side.
  const float width = std::max(box.width(), 60.0f);
  const float left = box.min.x - (width - box.width()) * editor_anchor(draft);
  const std::string before = draft.text;
  const float letter_spacing =
      std::isfinite(draft.style.char_spacing) ? static_cast<float>(draft.style.char_spacing) * zoom : 0.0f;
  const tk::Color32 colour = edit_text_ui::overlay::text_colour(draft.style);
  const AddedText look = draft.style;
  bool done = false, discard = false, lost_focus = false;
  Rect bar = Rect::nothing(), field = Rect::nothing();
  tk::Area(tk::Id::from("added-text").with(static_cast<std::uint64_t>(view.doc.value)), tk::Order::Foreground)
      .fixed_pos({left, box.min.y})
      .constrain_to(viewport)
      .show(ctx, [&](tk::Ui& ui) {
        const tk::Painter painter(ctx, ui.layer(), viewport);
        // Until the page without the box is there, white hides the box's old
        // rendering, where it was and where it now reaches.
        if (const auto* existing = std::get_if<ExistingBox>(&draft.target);
            existing && !keep_background(ctx, in, view, existing->item))
          painter.rect_filled(box.unite(shown(in, draft.style.rect)).expand(1.0f), 0.0f, tk::Color32::white());
        ui.set_min_width(box.width() + 64.0f);
        ui.style_mut().spacing.item_spacing.x = 4.0f;
        tk::TextEditOutput out = tk::TextEdit::multiline(draft.text)
                                     .id(field_id())
                                     .hint_text(i18n::t("Type text"))
                                     .desired_width(width)
                                     .desired_rows(1)
                                     .font(font)
                                     .text_color(colour)
                                     .layouter([&](std::string_view text, float wrap) {
                                       return lay_out_text(ctx, text, look, font, colour, letter_spacing, wrap);
                                     })
                                     .label(i18n::t("Added text"))
                                     .show(ui);
        lost_focus = out.response.lost_focus;
        field = out.response.rect;
        // The lines' own alignments follow the lines as they are typed.
        if (draft.text != before) {
          edit_text_ui::AlignList* lists[] = {&draft.style.aligns};
          edit_text_ui::follow_typing(ctx, field_id(), before, draft.text, lists);
        }
        // Only the focused field has a cursor (byte offsets already); the
        // stored selection outlives the focus, so that taking the focus back
        // restores it.
        if (ctx.has_focus(field_id())) draft.selection = std::pair{out.cursor.min(), out.cursor.max()};
        if (ctx.memory().take<bool>(focus_id()).value_or(false)) {
          ctx.request_focus(field_id());
          if (draft.selection)
            edit_text_ui::reselect(ctx, field_id(), draft.text, draft.selection->first, draft.selection->second);
        }
        ui.horizontal([&](tk::Ui& row) {
          row.style_mut().spacing.item_spacing = {2.0f, 2.0f};
          // The bar is the whole row under the field, not just its buttons:
          // a press beside them is still a press on the bar and keeps the
          // draft open.
          row.set_min_width(row.available_size().x);
          row.set_min_height(row.spacing().interact_size.y);
          const tk::Response ok = widgets::icons::button(row, "check", 24.0f, false, i18n::t("Done adding text"));
          const tk::Response no =
              widgets::icons::button(row, "x", 24.0f, false, i18n::t("Discard this text (Esc)"));
          done = ok.clicked;
          discard = no.clicked;
          bar = row.min_rect();
        });
        if (auto c = undrawable(draft, view.content)) {
          // The warning is one row wider than most boxes: near the page's
          // right edge it moves left so that the canvas shows all of it.
          const std::string message = undrawable_message(*c);
          const float width = ctx.text_size(message, 12.0f).x;
          const float x = std::max(viewport.min.x, std::min(box.min.x, viewport.max.x - width));
          painter.text({x, bar.max.y + 4}, message, 12.0f, kWarning);
        }
      });
  if (ctx.input().key_pressed(tk::Key::Escape)) discard = true;

  // Over the bar: the pointer, or else the keyboard focus (a button of the
  // bar reached with Tab).
  const auto focus_at = edit_text_ui::focus_pos(ctx);
  const bool over_bar = (in.pointer && bar.contains(*in.pointer)) || (focus_at && bar.contains(*focus_at));
  // The keyboard or the last press gone beside the page area (the Edit
  // panel's format controls) leaves the box open, so that it can be
  // restyled.
  const tk::Id beside_id = tk::Id::from("content-tool-press-beside");
  if (ctx.input().pressed(tk::PointerButton::Primary) && ctx.input().pointer_pos)
    ctx.memory().insert(beside_id, !viewport.contains(*ctx.input().pointer_pos));
  bool beside = ctx.memory().read<bool>(beside_id).value_or(false);
  if (auto at = edit_text_ui::focus_pos(ctx); at && !ctx.has_focus(field_id()) && !viewport.contains(*at))
    beside = true;
  if (discard) {
    view.content.draft.reset();
  } else if (done || (lost_focus && !over_bar && !beside)) {
    finish_now(ctx, view, *in.items);
  }
  return done;
}

}  // namespace

tk::LayoutJob spaced_job(std::string_view text, const tk::FontId& font, tk::Color32 colour, float letter_spacing,
                         float wrap_width) {
  tk::TextFormat format{font, colour};
  format.letter_spacing = letter_spacing;
  tk::LayoutJob job = tk::LayoutJob::simple(text, format, std::max(wrap_width - letter_spacing, 0.0f));
  job.halign = tk::Align::Start;
  return job;
}

std::shared_ptr<const tk::Galley> lay_out_text(const tk::Context& ctx, std::string_view text, const AddedText& look,
                                               const tk::FontId& font, tk::Color32 colour, float letter_spacing,
                                               float wrap_width) {
  using quarn_edit::added::types::Align;
  auto align_of = [&](std::size_t line) {
    return line < look.aligns.size() && look.aligns[line] ? *look.aligns[line] : look.align;
  };
  const bool box_left = look.align == Align::Left || look.align == Align::Justify;
  bool own = false;
  for (std::size_t i = 0; i < look.aligns.size(); ++i) own = own || (look.aligns[i] && *look.aligns[i] != look.align);
  auto job_for = [&](std::string_view part, Align a) {
    tk::LayoutJob job = spaced_job(part, font, colour, letter_spacing, wrap_width);
    job.justify = a == Align::Justify;
    return job;
  };
  if (box_left && !own) return ctx.fonts().layout(job_for(text, look.align));

  // Line by line, each row moved to its line's side within the wrap width.
  auto g = std::make_shared<tk::Galley>();
  g->job = spaced_job(text, font, colour, letter_spacing, wrap_width);
  float y = 0.0f;
  float widest = 0.0f;
  std::size_t line = 0;
  for (std::size_t p0 = 0;; ++line) {
    const std::size_t nl = text.find('\n', p0);
    const std::size_t p1 = nl == std::string_view::npos ? text.size() : nl;
    const Align a = align_of(line);
    const auto part = ctx.fonts().layout(job_for(text.substr(p0, p1 - p0), a));
    const float line_width = std::max(wrap_width, part->rect.width());
    for (tk::GalleyRow row : part->rows) {
      const float room = std::max(wrap_width - row.rect.width(), 0.0f);
      const float shift = a == Align::Right ? room : a == Align::Center ? room / 2 : 0.0f;
      row.byte_start += p0;
      row.byte_end += p0;
      for (tk::PlacedGlyph& pg : row.glyphs) {
        pg.cluster += static_cast<std::uint32_t>(p0);
        g->missing_glyphs += pg.missing;
      }
      row.rect = tk::Rect::from_min_size({shift, y}, {row.rect.width(), row.rect.height()});
      y += row.rect.height();
      g->rows.push_back(std::move(row));
    }
    widest = std::max(widest, line_width);
    if (nl == std::string_view::npos) break;
    p0 = nl + 1;
  }
  g->rect = tk::Rect::from_min_size({0.0f, 0.0f}, {widest, y});
  return g;
}

void focus_draft(tk::Context& ctx) { ctx.memory().insert(focus_id(), true); }

canvas::xform::Quad moved_item_quad(const canvas::xform::PageXform& xf, Rect from, Rect to) {
  const Rect o = from.expand(1.0f), t = to.expand(1.0f);
  const Vec2 size{std::max(xf.screen.width(), 0.001f), std::max(xf.screen.height(), 0.001f)};
  auto uv = [&](Vec2 p) {
    return canvas::xform::unturn(xf.rotation, {(p.x - xf.screen.min.x) / size.x, (p.y - xf.screen.min.y) / size.y});
  };
  const tk::Color32 white = tk::Color32::rgb(255, 255, 255);
  return {tk::MeshVertex{t.min, uv(o.min), white}, tk::MeshVertex{{t.max.x, t.min.y}, uv({o.max.x, o.min.y}), white},
          tk::MeshVertex{t.max, uv(o.max), white}, tk::MeshVertex{{t.min.x, t.max.y}, uv({o.min.x, o.max.y}), white}};
}

void paint_text_background(const tk::Context& ctx, const tk::Painter& painter, const canvas::xform::PageXform& xf,
                           std::size_t page, const canvas::DocView& view, std::uint64_t generation) {
  const auto& draft = view.content.draft;
  if (!draft || draft->page != page || !std::holds_alternative<ExistingBox>(draft->target)) return;
  const auto* kept = held<edit_text_ui::background::TextBackground>(view.added_text_background);
  if (!kept) return;
  const edit_text_ui::background::TextBackground& b = *kept;
  if (!b.made_for(page, generation, 1)) return;
  edit_text_ui::background::paint(painter.with_clip(painter.clip_rect().intersect(xf.screen)), b, xf, xf.screen);
}

Rect placed_target(Rect from, Rect placed, bool scaling) {
  return scaling ? placed : Rect::from_min_size(placed.min, from.size());
}

void paint_move_preview(tk::Context& ctx, const tk::Painter& painter, const canvas::xform::PageXform& xf,
                        const canvas::xform::DocInfo& info, std::size_t page, const canvas::DocView& view) {
  const auto* kept = held<MoveBackground>(view.content_move);
  if (!kept) return;
  const MoveBackground& m = *kept;
  // Nothing is shown until both renders are there; without the item's old
  // place there is nothing to cut it from.
  if (!m.prepared || m.page != page || !m.background.texture || !m.item.texture || !m.item_rect) return;
  ContentInput at;
  at.xf = xf;
  at.info = &info;
  at.page = page;
  const Rect from = shown(at, *m.item_rect);
  // Where the drag takes the item, or where it was let go.
  std::optional<Rect> target;
  const auto running = ctx.memory().read<ItemDrag>(drag_id());
  if (running && running->page == page && m.target && running->item == m.target->unit) {
    if (const auto pointer = ctx.input().pointer_pos)
      target = dragged(running->start, running->horizontal, running->vertical, *pointer - running->press,
                       ctx.input().modifiers.shift);
  } else if (m.shown && m.placed) {
    target = placed_target(from, shown(at, *m.placed), m.scaling);
  }
  if (!target) return;
  const tk::Painter on_page = painter.with_clip(painter.clip_rect().intersect(xf.screen));
  xf.paint_image(on_page, *m.background.texture, Rect::from_min_max({0, 0}, {1, 1}));
  const canvas::xform::Quad quad = moved_item_quad(xf, from, *target);
  static constexpr std::uint32_t kIndices[6] = {0, 1, 2, 0, 2, 3};
  tk::paint_mesh(on_page, *m.item.texture, quad, kIndices);
}

void page_received(tk::Context& ctx, const canvas::DocView& view, std::size_t page) {
  auto* kept = held<MoveBackground>(view.content_move);
  if (!kept) return;
  MoveBackground& m = *kept;
  // The move waiting to be applied is not on the page yet.
  if (!m.active || !m.waiting || m.page != page || view.requests.edit_waiting()) return;
  namespace bg = canvas::background;
  bg::reset(m.background, ctx);
  bg::reset(m.item, ctx);
  m.page_received(page);
}

void drop_move_preview(tk::Context& ctx, canvas::DocView& view) {
  if (auto* kept = held<MoveBackground>(view.content_move)) release_move(ctx, *kept);
  view.content_move.reset();
}

void drop_backgrounds(tk::Context& ctx, canvas::DocView& view) {
  drop_background(ctx, view);
  drop_move_preview(ctx, view);
}

bool dragging_item(const tk::Context& ctx) { return ctx.memory().read<ItemDrag>(drag_id()).has_value(); }

namespace {

// With Edit text added pictures are page images: the image tool shows,
// selects and moves them.
bool skipped_here(const ContentInput& in, const Added& item) {
  return !in.pictures && std::holds_alternative<AddedImage>(item.content);
}

// The item is the text box being retyped on the page.
bool retyped(const ContentView& cv, std::size_t page, std::size_t index) {
  if (!cv.draft || cv.draft->page != page) return false;
  const auto* box = std::get_if<ExistingBox>(&cv.draft->target);
  return box && box->item == index;
}

}  // namespace

void paint_items(const tk::Context& ctx, const tk::Painter& painter, const ContentInput& in,
                 const canvas::DocView& view) {
  if (!in.info || !in.items || in.page >= in.info->pages.size()) return;
  const ContentView& cv = view.content;
  const tk::Painter on_page_painter = painter.with_clip(painter.clip_rect().intersect(in.xf.screen));
  const auto running = ctx.memory().read<ItemDrag>(drag_id());
  for (const auto& [index, item] : on_page(*in.items, in.page)) {
    if (skipped_here(in, *item) || retyped(cv, in.page, index)) continue;
    Rect r = shown(in, item_rect(*item));
    if (cv.selected == std::pair{in.page, index}) {
      if (running && running->page == in.page && running->item == index && in.pointer)
        r = dragged(running->start, running->horizontal, running->vertical, *in.pointer - running->press,
                    ctx.input().modifiers.shift);
      const Rect grown = r.expand(1.0f);
      on_page_painter.rect_stroke(grown.expand(0.75f), 0.0f, {1.5f, kAccent});
      for (const Vec2 c : {grown.min, Vec2{grown.max.x, grown.min.y}, Vec2{grown.min.x, grown.max.y}, grown.max}) {
        on_page_painter.circle_filled(c, 3.5f, tk::Color32::white());
        tk::shapes::circle_stroke(on_page_painter, c, 3.5f, {1.5f, kAccent});
      }
    } else if (in.pointer && r.expand(2.0f).contains(*in.pointer)) {
      on_page_painter.rect_stroke(r.expand(1.5f), 0.0f, {1.0f, kFaint});
    }
  }
}

bool content_input(tk::Context& ctx, const ContentInput& in, canvas::DocView& view) {
  if (!in.info || !in.items || in.page >= in.info->pages.size()) return false;
  ContentView& cv = view.content;
  if (std::exchange(cv.cancel_drag, false)) {
    ctx.memory().remove(drag_id());
    if (auto* kept = held<MoveBackground>(view.content_move)) release_move(ctx, *kept);
  }
  if (!cv.draft || !std::holds_alternative<ExistingBox>(cv.draft->target)) drop_background(ctx, view);
  const auto here = on_page(*in.items, in.page);
  // A finished new box is selected once the page lists it.
  if (cv.pending_selection && cv.pending_selection->first == in.page &&
      cv.pending_selection->second < here.size()) {
    cv.selected = cv.pending_selection;
    cv.pending_selection.reset();
  }
  std::optional<std::size_t> hovered;
  const auto running = ctx.memory().read<ItemDrag>(drag_id());
  if (in.document) {
    std::optional<std::size_t> dragging;
    if (running && running->page == in.page && in.pointer) dragging = running->item;
    move_preview(ctx, in, view, running.has_value(), dragging);
  }
  const auto skipped = [&](const Added& item) { return skipped_here(in, item); };
  // The item under a point: the topmost, a text box being retyped aside.
  const auto item_under = [&](Vec2 p) -> std::optional<std::size_t> {
    std::optional<std::size_t> found;
    for (const auto& [index, item] : here) {
      if (skipped(*item) || retyped(cv, in.page, index)) continue;
      if (shown(in, item_rect(*item)).expand(2.0f).contains(p)) found = index;
    }
    return found;
  };
  if (in.pointer) hovered = item_under(*in.pointer);
  // The corner of the selected item of this page near a point.
  const auto selected_corner = [&](Vec2 p) -> std::optional<std::pair<std::size_t, std::pair<bool, bool>>> {
    if (!cv.selected || cv.selected->first != in.page) return std::nullopt;
    for (const auto& [index, item] : here)
      if (index == cv.selected->second && !skipped(*item))
        if (const auto corner = corner_at(shown(in, item_rect(*item)), p)) return std::pair{index, *corner};
    return std::nullopt;
  };

  if (!in.interact) return false;

  // A drag: a corner of the selected item resizes it; the body of an item
  // selects it and moves it.
  auto drag = ctx.memory().read<ItemDrag>(drag_id());
  if (!drag && !in.press_elsewhere && in.response && in.response->drag_started && in.press_origin &&
      in.xf.screen.contains(*in.press_origin)) {
    const Vec2 p = *in.press_origin;
    const auto corner = selected_corner(p);
    const std::optional<std::size_t> body = corner ? std::nullopt : item_under(p);
    for (const auto& [index, item] : here) {
      if (index != (corner ? corner->first : body.value_or(here.size() + 1))) continue;
      ItemDrag d{in.page, index, 2, 0, shown(in, item_rect(*item)), p};
      if (corner) {
        d.horizontal = corner->second.first;
        d.vertical = corner->second.second;
      }
      cv.selected = std::pair{in.page, index};
      ctx.memory().insert(drag_id(), d);
      drag = d;
    }
  }
  if (drag && drag->page == in.page) {
    const Vec2 offset = in.pointer.value_or(drag->press) - drag->press;
    const Rect next =
        dragged(drag->start, drag->horizontal, drag->vertical, offset, ctx.input().modifiers.shift);
    if ((in.response && in.response->drag_stopped) || !in.primary_down) {
      ctx.memory().remove(drag_id());
      bool moved = false;
      for (const auto& [index, item] : here)
        if (index == drag->item && std::hypot(offset.x, offset.y) >= 1.0f) {
          view.requests.queue_edit(placed(*item, in.page, index, page_rect(in, next)));
          moved = true;
        }
      // The previews show the item at its new place until the page does.
      if (auto* kept = held<MoveBackground>(view.content_move)) {
        if (moved && kept->prepared && kept->page == in.page) {
          kept->shown = true;
          kept->placed = page_rect(in, next);
          kept->scaling = ctx.input().modifiers.shift;
          // Until the page's fresh rendering arrives (page_received).
          kept->active = true;
          kept->waiting = true;
        } else {
          release_move(ctx, *kept);
        }
      }
    }
    return true;
  }

  // Clicks: on an item it is selected (a double click opens a text box),
  // elsewhere the draft is finished and, with the Add text tool, a new box
  // starts there.
  const bool clicked =
      in.response && in.response->clicked && in.pointer && in.xf.screen.contains(*in.pointer);
  if (!clicked) return hovered.has_value();
  const LastClick last = ctx.memory().read<LastClick>(click_id()).value_or(LastClick{});
  const double now = ctx.input().time;
  const bool twice = last.page == in.page && now - last.time <= kDoubleClick &&
                     std::hypot(last.at.x - in.pointer->x, last.at.y - in.pointer->y) <= 6.0f;
  ctx.memory().insert(click_id(), LastClick{now, *in.pointer, in.page});
  const bool on_corner = selected_corner(*in.pointer).has_value();
  if (hovered) {
    cv.selected = std::pair{in.page, *hovered};
    // A double click opens a text box for typing; with the text tools a
    // click off the selected box's corners does.
    const bool open = twice || (in.open_on_click && !on_corner);
    for (const auto& [index, item] : here)
      if (index == *hovered && open)
        if (const auto* text = std::get_if<AddedText>(&item->content)) {
          if (retyped(cv, in.page, index)) break;
          if (cv.draft) finish_now(ctx, view, *in.items);
          if (!cv.draft) {
            cv.draft = TextDraft::of(in.page, index, *text);
            ctx.memory().insert(focus_id(), true);
          }
        }
    return true;
  }
  if (on_corner) return true;
  if (cv.draft) {
    finish_now(ctx, view, *in.items);
    // A draft the fonts can't draw keeps the click: nothing else changes.
    if (cv.draft) return true;
  }
  // A click elsewhere leaves nothing selected, not even the box it just
  // finished (which would otherwise be selected once the page lists it).
  cv.selected.reset();
  cv.pending_selection.reset();
  if (!in.start_boxes) return false;
  const auto [x, y] = to_display(in.xf, in.info->pages, in.page, *in.pointer).value_or(std::pair{0.0, 0.0});
  // The format the Edit panel set for new boxes, in the font file chosen
  // for text boxes when there is one.
  AddedText style = new_box_format(ctx);
  if (in.text_box_font) style.font = in.text_box_font;
  // The box opens once the overlays are drawn (`open_asked_box`), unless
  // the same frame pressed ✓ of the box being typed.
  cv.asked = TextDraft::at(in.page, x, y, style, in.info->pages[in.page].size[0]);
  return true;
}

bool draft_editor(tk::Context& ctx, canvas::DocView& view, const DraftFrame& frame) {
  if (!view.content.draft || !frame.info || !frame.items) return false;
  ContentInput in;
  in.page = view.content.draft->page;
  if (in.page >= frame.info->pages.size()) return false;
  in.xf = frame.xf;
  in.info = frame.info;
  in.pointer = ctx.input().pointer_pos;
  in.items = frame.items;
  in.document = frame.document;
  in.render_scale = frame.render_scale;
  return editor(ctx, in, view, frame.viewport);
}

void open_asked_box(tk::Context& ctx, canvas::DocView& view, bool done_pressed) {
  auto asked = std::exchange(view.content.asked, std::nullopt);
  if (!asked || done_pressed || view.content.draft) return;
  view.content.draft = std::move(*asked);
  focus_draft(ctx);
  ctx.request_repaint();
}

}  // namespace quarn_desktop::tools::content_ui
