#include "quarn_desktop/tools/edit_text_ui/overlay.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/tools/edit_text_ui/layout.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_platform/os_clipboard.hpp"
#include "text_bytes.hpp"
#include "weft_ui/tk/area.hpp"
#include "weft_ui/tk/popup.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::tools::edit_text_ui::overlay {

namespace {

double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double luminance(tk::Color32 c) {
  return 0.2126 * linear(c.r / 255.0) + 0.7152 * linear(c.g / 255.0) + 0.0722 * linear(c.b / 255.0);
}

double contrast_ratio(tk::Color32 a, tk::Color32 b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Takes a Ctrl+Enter out of the frame's events, before the field would
// read it as a line break.
bool take_commit_key(tk::Context& ctx) {
  auto& events = ctx.input().events;
  bool found = false;
  std::erase_if(events, [&](const tk::Event& e) {
    const auto* k = std::get_if<tk::event::Key>(&e);
    if (!k || k->key != tk::Key::Enter || !(k->modifiers.ctrl || k->modifiers.command)) return false;
    if (k->pressed) found = true;
    return true;
  });
  return found;
}

background::TextBackground* held_background(const std::shared_ptr<void>& kept) {
  return canvas::held<background::TextBackground>(kept);
}

tk::Id menu_id() { return field_id().with("context-menu"); }

void context_menu(tk::Ui& ui, LineEditor& e, const tk::Response& field) {
  tk::Context& ctx = ui.ctx();
  tk::Popup menu;
  menu.id = menu_id();
  const tk::Id anchor_id = menu.id.with("anchor");
  if (field.secondary_clicked && ctx.input().pointer_pos) {
    ctx.memory().insert(anchor_id, *ctx.input().pointer_pos);
    ctx.open_popup(menu.id);
  }
  if (auto at = ctx.memory().read<tk::Vec2>(anchor_id)) menu.anchor = tk::Rect::from_min_size(*at, {0.0f, 0.0f});
  menu.close = tk::PopupClose::CloseOnClickOutside;
  menu.show(ctx, [&](tk::Ui& body) {
    const bool can_copy = e.selection && e.selection->second <= e.text.size();
    body.scope([&](tk::Ui& row) {
      row.set_enabled(can_copy);
      if (row.button(i18n::t("Copy")).clicked && can_copy) {
        const auto [a, b] = *e.selection;
        if (bytes::boundary(e.text, a) && bytes::boundary(e.text, b)) ctx.copy_text(e.text.substr(a, b - a));
        ctx.close_popup(menu.id);
      }
    });
    if (body.button(i18n::t("Paste text")).clicked) {
      if (auto pasted = quarn_platform::os_clipboard::read_text()) {
        std::size_t start = e.text.size();
        if (e.selection && e.selection->second <= e.text.size()) {
          start = e.selection->first;
          e.text.replace(start, e.selection->second - start, *pasted);
        } else {
          e.text += *pasted;
        }
        e.selection = std::pair{start, start + pasted->size()};
        e.wants_focus = true;
      }
      ctx.close_popup(menu.id);
    }
    body.separator();
    if (body.button(i18n::t("Copy style")).clicked) {
      copy_style(ctx, e);
      ctx.close_popup(menu.id);
    }
  });
}

}  // namespace

float editor_width(float box_width, float to_page_edge, float scale, float pixel_size, std::optional<float> measured) {
  if (!measured) return std::max(box_width, 1.0f);
  const float cap = std::max(box_width, to_page_edge - kPageEdgeMargin * scale);
  return std::min(std::max(*measured, 0.4f * pixel_size), cap);
}

float field_pixel_size(double size, float scale, std::optional<double> smallest_line) {
  const float pixels = std::clamp(static_cast<float>(size) * scale, 1.0f, 300.0f);
  if (!smallest_line) return pixels;
  return std::min(pixels, std::clamp(0.5f * scale * static_cast<float>(*smallest_line), 1.0f, 300.0f));
}

tk::Rect outline_rect(tk::Rect paragraph, tk::Vec2 laid_out) {
  const tk::Rect text = tk::Rect::from_min_size(paragraph.min, {std::max(laid_out.x, 1.0f), std::max(laid_out.y, 1.0f)});
  return text.unite(paragraph).expand(2.0f);
}

bool on_move_ring(tk::Rect outline, tk::Rect clip, tk::Vec2 at) {
  return outline.expand(kMoveRing).contains(at) && clip.contains(at) && !outline.contains(at);
}

tk::Color32 text_colour(const AddedText& look) { return bytes::opaque(look.color); }

tk::Color32 contrast_colour(tk::Color32 text) {
  const tk::Color32 white = tk::Color32::white(), dark = tk::Color32::rgb(0x26, 0x26, 0x26);
  return contrast_ratio(text, white) >= contrast_ratio(text, dark) ? white : dark;
}

tk::Color32 caret_colour(tk::Color32 text, tk::Color32 contrast, bool on_page) {
  if (on_page) return luminance(text) < 0.5 ? tk::Color32::black() : tk::Color32::white();
  const int light = 299 * contrast.r + 587 * contrast.g + 114 * contrast.b;
  return light > 127500 ? tk::Color32::black() : tk::Color32::white();
}

namespace {

// Draws the glyphs of `galley` whose characters lie in [start, end), as
// they are laid out, at `origin`; the others stay undrawn.
void paint_selected_glyphs(const tk::Painter& painter, tk::Vec2 origin, const tk::Galley& galley, std::size_t start,
                           std::size_t end) {
  if (galley.job.sections.empty() || galley.job.sections.size() >= 0xFFFF) return;
  tk::Galley selected = galley;
  tk::LayoutSection hidden = selected.job.sections.front();
  hidden.format.color = tk::Color32::transparent();
  hidden.format.underline = false;
  selected.job.sections.push_back(hidden);
  const auto none = static_cast<std::uint16_t>(selected.job.sections.size() - 1);
  for (tk::GalleyRow& row : selected.rows)
    for (tk::PlacedGlyph& g : row.glyphs)
      if (g.cluster < start || g.cluster >= end) g.section = none;
  painter.galley(origin, selected);
}

// The word (a run without white space) at or just before byte `at` of the
// text; none on white space.
std::optional<std::pair<std::size_t, std::size_t>> word_around(std::string_view text, std::size_t at) {
  auto white = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
  if (at > text.size()) return std::nullopt;
  std::size_t a = at, b = at;
  if ((b >= text.size() || white(text[b])) && a > 0 && !white(text[a - 1])) --a, b = a + 1;
  while (a > 0 && !white(text[a - 1])) --a;
  while (b < text.size() && !white(text[b])) ++b;
  if (!(a < b)) return std::nullopt;
  return std::pair{a, b};
}

}  // namespace

Outputs editor_frame(tk::Ui& ui, LineEditor& e, const Inputs& in) {
  Outputs out;
  tk::Context& ctx = ui.ctx();
  const tk::Id id = field_id();
  const tk::Color32 caret = caret_colour(in.text_colour, in.contrast, in.background_ready || in.unchanged);
  const std::string old_text = e.text;
  forget_typing_before(ctx, id, in.doc, e.typing_base, e.applied_text);

  // Escape anywhere cancels; Ctrl+Enter commits (taken before the field
  // would type a line break).
  const bool escape = ctx.input().key_pressed(tk::Key::Escape);
  // A press on the field's own menu takes the keyboard from the field
  // without ending the edit.
  const bool menu_open = ctx.is_popup_open(menu_id());
  const bool commit_key = take_commit_key(ctx);

  const float zoom = in.zoom;
  const bool unchanged = in.unchanged;
  // The field's glyphs as they would be drawn, kept while they are shown
  // invisible, so that the selected ones can be drawn after all.
  std::shared_ptr<const tk::Galley> drawn_glyphs;
  auto layouter = [&ctx, &e, zoom, unchanged, &drawn_glyphs](std::string_view text, float wrap) {
    auto g = layout::editor_galley(ctx, e, text, zoom, wrap);
    if (!(unchanged && text == e.applied_text)) return g;
    drawn_glyphs = g;
    // An unchanged paragraph lets the page's own rendering show: the field
    // keeps its layout, caret and selection, its glyphs are invisible.
    auto clear = std::make_shared<tk::Galley>(*g);
    for (auto& s : clear->job.sections) {
      s.format.color = tk::Color32::transparent();
      s.format.underline = false;
    }
    return std::shared_ptr<const tk::Galley>(std::move(clear));
  };

  const tk::Vec2 origin = ui.available_rect().min;
  // The box that hides the printed paragraph is painted under the field.
  if (!e.unchanged() && !in.background_ready) {
    const auto g = layouter(e.text, in.width);
    const tk::Rect para = tk::Rect::from_min_max({e.screen_rect[0], e.screen_rect[1]}, {e.screen_rect[2], e.screen_rect[3]});
    const tk::Rect field = tk::Rect::from_min_size(origin, {in.width, g->size().y});
    ui.painter().rect_filled(para.expand(1.0f).unite(field.unite(tk::Rect::from_min_size(origin, g->size()))), 0.0f,
                             in.contrast);
  }
  if (!e.unchanged() && in.background_ready) out.changed_with_background = true;

  tk::TextEdit edit = tk::TextEdit::multiline(e.text);
  edit.id(id)
      .layouter(layouter)
      .font(in.font)
      .text_color(in.text_colour)
      .caret_color(caret)
      .desired_width(std::max(in.width, 1.0f))
      .frame(false)
      .margin({0.0f, 0.0f})
      .label(i18n::t("Text editing line"));
  const tk::TextEditOutput shown = edit.show(ui);
  // Over an unchanged paragraph the page's own glyphs show through the
  // invisible field, and the selection is painted over them: the selected
  // glyphs are drawn on top of it, or the selected word would vanish.
  if (drawn_glyphs && shown.galley && !shown.cursor.empty())
    paint_selected_glyphs(ui.painter(), shown.response.rect.min, *drawn_glyphs, shown.cursor.min(),
                          shown.cursor.max());
  out.galley = shown.galley;
  context_menu(ui, e, shown.response);

  if (const auto at = std::exchange(e.word_at, std::nullopt); at && shown.galley) {
    const tk::Vec2 origin_at = shown.response.rect.min;
    const std::size_t hit = std::min(shown.galley->cursor_at({(*at)[0] - origin_at.x, (*at)[1] - origin_at.y}),
                                     e.text.size());
    if (const auto word = word_around(e.text, hit)) {
      e.selection = word;
      reselect(ctx, id, e.text, word->first, word->second);
    }
  }
  if (e.wants_focus) {
    ctx.request_focus(id);
    if (e.selection) reselect(ctx, id, e.text, e.selection->first, e.selection->second);
    e.wants_focus = false;
  } else if (ctx.has_focus(id)) {
    if (!shown.cursor.empty()) e.selection = std::pair{std::min(shown.cursor.min(), e.text.size()),
                                                      std::min(shown.cursor.max(), e.text.size())};
    else e.selection.reset();
  }
  if (e.text != old_text) {
    AlignList* lists[] = {&e.look.aligns, &e.applied_look.aligns};
    follow_typing(ctx, id, old_text, e.text, lists);
    ctx.request_repaint();
  }

  const bool focused = ctx.has_focus(id);
  if (escape) out.finish = Finish::Cancel;
  else if (commit_key) out.finish = Finish::Commit;
  else if (e.had_focus && !focused && !in.focus_outside_canvas && !in.focus_requested && !menu_open)
    out.finish = Finish::Commit;
  e.had_focus = focused;
  return out;
}

std::optional<std::pair<std::size_t, std::size_t>> canvas_frame(
                  tk::Context& ctx, std::optional<LineEditor>& editor, std::optional<LineEditor>& committed,
                  std::optional<quarn_engine::edit::Edit>& pending_edit,
                  std::span<const std::pair<std::size_t, canvas::xform::PageXform>> drawn,
                  const canvas::xform::DocInfo* info, tk::Rect canvas_rect, quarn_engine::doc_state::DocId doc,
                  std::shared_ptr<void>& kept_background,
                  bool finish_now, const quarn_engine::document::Document* engine, float render_scale,
                  bool objects_moved) {
  // The picture behind this document's editor lives as long as the editor.
  background::TextBackground* bg = held_background(kept_background);
  if (!editor) {
    if (!bg) return std::nullopt;
    // After a commit the new text stays painted over the picture until the
    // page's own fresh rendering arrives; an edit that was not applied
    // leaves nothing behind.
    const bool applied = engine && bg->target && engine->changes() != bg->target->generation;
    if (!bg->waiting_galley || !bg->waiting_page || !info || (!pending_edit && !applied)) {
      background::drop(ctx, *bg);
      return std::nullopt;
    }
    // The page drawing paints it (paint_page_background).
    return std::nullopt;
  }
  LineEditor& e = *editor;
  // An editor open again (a refused edit put back) is drawn by itself.
  if (bg && bg->waiting_galley) {
    bg->waiting_galley.reset();
    bg->waiting_page.reset();
  }
  // A closed editor keeps no hold on the keyboard: the shortcuts are the
  // window's again.
  auto close = [&](bool keep_picture) {
    editor.reset();
    if (bg && !keep_picture) background::drop(ctx, *bg);
    ctx.surrender_focus(field_id());
  };
  auto commit = [&] { commit_editor(ctx, editor, committed, pending_edit, kept_background); };
  if (finish_now) {
    commit();
    return std::nullopt;
  }
  if (!info) return std::nullopt;
  // Coming back to this document's editor (after another tab's ran) is not
  // a loss of focus: the field takes the keyboard back.
  const tk::Id last_doc = tk::Id::from("edit-text-last-doc");
  if (auto was = ctx.memory().read<quarn_engine::doc_state::DocId>(last_doc); was && !(*was == doc)) {
    e.wants_focus = true;
    e.had_focus = false;
  }
  ctx.memory().insert(last_doc, doc);
  const canvas::xform::PageXform* xf = nullptr;
  for (const auto& [page, x] : drawn)
    if (page == e.page) xf = &x;
  if (!xf) return std::nullopt;  // its page is off screen: the editor waits
  if (objects_moved) e.refresh = true;
  // Until the page's fonts are in, the editor waits unseen rather than
  // show the paragraph in the interface font for a frame.
  if (layout::fonts_pending(ctx, e)) {
    ctx.request_repaint();
    return std::nullopt;
  }

  // The geometry follows the page on screen.
  const tk::Rect box = xf->user_rect(*info, e.page, e.user_rect);
  if (!box.is_finite()) return std::nullopt;
  e.screen_rect = {box.min.x, box.min.y, box.max.x, box.max.y};
  const float user_w = std::abs(e.user_rect[2] - e.user_rect[0]);
  const float zoom = std::max(box.width() / std::max(user_w, 0.01f), 0.01f);
  e.display_size = std::clamp(static_cast<float>(e.look.size) * zoom, 1.0f, 300.0f);
  // A changed one-line paragraph grows with its text, up to a margin short
  // of the page's right edge; anything else keeps the paragraph's width.
  std::optional<float> measured;
  if (!e.unchanged() && e.text.find('\n') == std::string::npos)
    measured = ctx.fonts().layout(layout::editor_job(ctx, e, e.text, zoom, std::numeric_limits<float>::infinity()))
                   ->size()
                   .x;
  e.width = editor_width(box.width(), xf->screen.max.x - box.min.x, zoom, e.display_size, measured);

  Inputs in;
  // The page without the paragraph, at the pixel scale the page is drawn.
  if (!bg && engine) {
    auto made = std::make_shared<background::TextBackground>();
    bg = made.get();
    kept_background = std::move(made);
  }
  if (bg && engine && e.page < info->pages.size()) {
    const float scale = canvas::background::capped_scale(render_scale, ctx.max_texture_side(),
                                                         canvas::background::kTextCap, info->pages[e.page]);
    in.background_ready = background::keep_up(ctx, *bg, *engine, e.page, e.block, scale);
    background::keep_layout(*bg, *engine, e.page, e.block, e.text, edit_text_ui::style(e));
  }
  in.unchanged = e.unchanged();
  in.text_colour = text_colour(e.look);
  in.contrast = contrast_colour(in.text_colour);
  in.zoom = zoom;
  in.doc = doc;
  // Only the paragraph's own lines bound the size: a size the user chose
  // for the text is shown as chosen.
  std::optional<double> smallest;
  if (e.paragraph)
    for (std::size_t i : e.paragraph->block.lines)
      if (i < e.paragraph->lines.size()) {
        const double line = e.paragraph->lines[i].size;
        smallest = std::min(smallest.value_or(line), line);
      }
  const float field_size = field_pixel_size(e.look.size, zoom, smallest);
  in.font = tk::FontId{field_size, e.look.family == quarn_edit::added::types::Family::Courier
                                       ? tk::FontFamily::monospace()
                                       : e.look.bold ? tk::FontFamily::named("semibold")
                                                     : tk::FontFamily::proportional()};
  in.width = e.width;
  if (auto at = focus_pos(ctx); at && !ctx.has_focus(field_id())) in.focus_outside_canvas = !canvas_rect.contains(*at);
  // A press beside the page (the format panel's buttons take no focus)
  // leaves the paragraph open, so its format can be changed.
  const tk::InputState& input = ctx.input();
  if (input.pressed(tk::PointerButton::Primary) && input.pointer_pos && !canvas_rect.contains(*input.pointer_pos))
    in.focus_outside_canvas = true;
  in.focus_requested = e.wants_focus;

  Outputs out;
  // The editor scrolls with its page and never draws beside it or over the
  // chrome; a paragraph partly out of the view has its editor moved in, so
  // the text being typed stays in sight.
  const tk::Rect clip = xf->screen.intersect(canvas_rect);
  tk::Area(tk::Id::from("edit-text-editor").with(doc.value), tk::Order::Foreground)
      .fixed_pos(box.min)
      .constrain_to(canvas_rect)
      .show(ctx, [&](tk::Ui& ui) {
        ui.set_clip_rect(ui.clip_rect().intersect(clip));
        // The page without the paragraph lies under the changed text; the
        // page drawing paints it (paint_page_background).
        out = editor_frame(ui, e, in);
        // The blue outline, and the ring just outside it that is the
        // handle for moving the paragraph: on the paragraph itself, where
        // the page takes the drag.
        const tk::Rect ring = outline_rect(box, out.galley ? out.galley->size() : tk::Vec2{1.0f, 1.0f});
        ui.painter().rect_stroke(ring, 0.0f, {1.5f, kOutlineBlue});
        if (const auto at = ctx.input().pointer_pos; at && on_move_ring(ring, clip, *at))
          ctx.set_cursor(tk::CursorIcon::Move);
      });

  if (bg && out.galley) {
    bg->galley = out.galley;
    bg->galley_at = background::LaidAt::of(*xf);
  }
  if (out.galley) {
    const tk::Vec2 size = out.galley->size();
    e.overflows = !e.unchanged() && (size.x > box.width() + 1.5f || size.y > box.height() + 1.5f);
  }
  if (out.finish == Finish::Cancel) {
    const std::pair<std::size_t, std::size_t> paragraph{e.page, e.block};
    close(false);
    return paragraph;
  }
  if (out.finish == Finish::Commit) commit();
  return std::nullopt;
}

void commit_editor(tk::Context& ctx, std::optional<LineEditor>& editor, std::optional<LineEditor>& committed,
                   std::optional<quarn_engine::edit::Edit>& pending_edit, std::shared_ptr<void>& kept_background) {
  if (!editor) return;
  background::TextBackground* bg = held_background(kept_background);
  LineEditor& e = *editor;
  committed = e;
  const std::size_t page = e.page;
  const auto rect = e.user_rect;
  const bool changed = !e.unchanged();
  auto edit = finished_edit(std::move(e));
  // The changed text over the page without the paragraph, until the page
  // is drawn anew.
  const bool keep = edit && changed && bg && bg->galley && bg->render.texture && !bg->render.failure;
  // A closed editor keeps no hold on the keyboard: the shortcuts are the
  // window's again.
  editor.reset();
  if (bg && !keep) background::drop(ctx, *bg);
  ctx.surrender_focus(field_id());
  if (keep) {
    bg->waiting_galley = bg->galley;
    bg->waiting_page = page;
    bg->waiting_rect = rect;
    bg->waiting_at = bg->galley_at;
  }
  if (edit) pending_edit = std::move(*edit);
  else committed.reset();
}

void page_rendered(tk::Context& ctx, std::shared_ptr<void>& kept_background, std::size_t page) {
  background::TextBackground* bg = held_background(kept_background);
  if (!bg || !bg->waiting_galley || bg->waiting_page != page) return;
  background::drop(ctx, *bg);
  bg->page_received(page);
}

void paint_page_background(const tk::Context& ctx, const tk::Painter& painter, const std::shared_ptr<void>& kept_background,
                           const std::optional<LineEditor>& editor, std::size_t page,
                           const canvas::xform::PageXform& xf, const canvas::xform::DocInfo& info,
                           std::uint64_t generation) {
  const background::TextBackground* bg = editor_background(kept_background);
  if (!bg || !bg->render.texture || page >= info.pages.size()) return;
  const tk::Painter on_page = painter.with_clip(painter.clip_rect().intersect(xf.screen));
  if (editor) {
    // Over the paragraph's box and wherever the field has grown to, once
    // the text changed and the picture of this scale is there.
    const LineEditor& e = *editor;
    // A picture of the document before its latest change is not shown.
    if (e.page != page || e.unchanged() || !bg->made_for(page, generation, 0) || !bg->render.received_key ||
        bg->render.received_key != bg->render.requested_key)
      return;
    const tk::Rect box = xf.user_rect(info, page, e.user_rect);
    if (!box.is_finite()) return;
    tk::Rect area = box.expand(1.0f);
    if (bg->galley) area = area.unite(tk::Rect::from_min_size(box.min, bg->galley->size()));
    area = area.unite(tk::Rect::from_min_size(box.min, {e.width, box.height()}));
    background::paint(on_page, *bg, xf, area);
    return;
  }
  // Text laid out at another zoom or turn would show at the wrong size:
  // the page's own picture shows until its new rendering arrives.
  if (!bg->waiting_galley || bg->waiting_page != page || !bg->waiting_at.fits(xf)) return;
  const tk::Rect box = xf.user_rect(info, page, bg->waiting_rect);
  if (!box.is_finite()) return;
  const tk::Rect area = box.expand(1.0f).unite(tk::Rect::from_min_size(box.min, bg->waiting_galley->size()));
  background::paint(on_page, *bg, xf, area);
  on_page.galley(box.min, *bg->waiting_galley);
}

const background::TextBackground* editor_background(const std::shared_ptr<void>& kept_background) {
  return held_background(kept_background);
}

void drop_background(tk::Context& ctx, std::shared_ptr<void>& kept_background) {
  if (auto* bg = held_background(kept_background)) background::drop(ctx, *bg);
  kept_background.reset();
}

}  // namespace quarn_desktop::tools::edit_text_ui::overlay
