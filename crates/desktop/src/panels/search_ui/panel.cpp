// The Search view body: prompt, field and options over the view's find,
// the status line, and the hits grouped by page with their context.

#include <algorithm>
#include <optional>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/search_ui.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::panels::search_ui {

namespace {

// The colour channels are already multiplied by the alpha of 90, so none may exceed it. Undone, 90
// and 76 are about 255 and 215: a strong yellow at roughly a third opacity.
constexpr tk::Color32 kHitBackground = tk::Color32::premultiplied(90, 76, 0, 90);
const char* const kEllipsis = "\xE2\x80\xA6";

// Changes the style of the ui it is given. panel() calls it inside a scope, so that the status
// line and the hit rows keep the pane's own style.
void restyle(tk::Ui& ui, const theme::Tokens& tokens) {
  tk::Visuals& v = ui.style_mut().visuals;
  v.widgets.inactive.bg_stroke = {1.0f, tokens.border};
  v.widgets.inactive.bg_fill = tokens.hover;
  v.widgets.inactive.weak_bg_fill = tk::Color32::white();
  v.widgets.hovered.bg_stroke = {1.0f, tokens.text_muted};
  for (tk::WidgetVisuals* w : {&v.widgets.inactive, &v.widgets.hovered, &v.widgets.active, &v.widgets.open})
    w->rounding = 4.0f;
  v.selection_stroke = {1.5f, tokens.accent};
}

// A blank query gives no text. With 3 of 10 pages read, no matches gives "Searching… 3 of 10
// pages" and four matches give "4 instances (searching… 3 of 10 pages)". "0 instances" appears
// only once all pages are done, so it is not claimed too early.
std::string status(const canvas::find::Find& f, std::size_t searched, std::size_t pages) {
  if (canvas::find::blank(f.query)) return {};
  const std::string s = std::to_string(searched);
  const std::string p = std::to_string(pages);
  if (f.matches.empty() && searched < pages)
    return i18n::fmt(i18n::t("Searching… {s} of {p} pages"), {{"s", s}, {"p", p}});
  std::string out = i18n::trn(i18n::current(), f.matches.size(), "{n} instance", "{n} instances");
  if (searched < pages)
    out += " " + i18n::fmt(i18n::t("(searching… {s} of {p} pages)"), {{"s", s}, {"p", p}});
  return out;
}

// One hit as a selectable row: the context in the secondary colour around
// the hit on its highlight.
tk::Response hit_row(tk::Ui& ui, const theme::Tokens& tokens, const Snippet& part, bool selected, tk::Id id) {
  tk::Context& c = ui.ctx();
  const float width = ui.available_size().x;
  tk::LayoutJob job;
  // Leaves 4 points on each side of the text, so a row 300 wide wraps at 292. The floor of 40
  // keeps the wrap width positive in a very narrow pane.
  job.wrap.max_width = std::max(width - 8.0f, 40.0f);
  tk::TextFormat context;
  context.font = tk::FontId::proportional(12.0f);
  context.color = tokens.text_muted;
  tk::TextFormat hit;
  hit.font = {12.0f, tk::FontFamily::named("semibold")};
  hit.color = tokens.text;
  hit.background = kHitBackground;
  job.append(std::string(kEllipsis) + part.before + " ", 0.0f, context);
  job.append(part.hit, 0.0f, hit);
  job.append(" " + part.after + kEllipsis, 0.0f, context);
  // Laid out before the row is allocated, because the row's height is that of the wrapped text
  // plus 4 points above and below.
  auto galley = c.fonts().layout(std::move(job));

  tk::Response r = ui.allocate_exact({width, galley->size().y + 8.0f}, tk::Sense::clicks(), id);
  const tk::Painter p = ui.painter();
  if (selected) {
    p.rect_filled(r.rect, 4.0f, tokens.selection);
    p.rect_stroke(r.rect, 4.0f, {1.0f, tokens.accent});
  } else if (r.hovered) {
    p.rect_filled(r.rect, 4.0f, tokens.hover);
  }
  p.galley(r.rect.min + tk::Vec2{4.0f, 4.0f}, *galley);
  if (r.hovered) c.set_cursor(tk::CursorIcon::PointingHand);
  // The row is painted by hand, so its role, label and selected state are set by hand too. The
  // label leaves out the ellipses that are drawn around the context.
  tk::AccessNode& node = c.access().node(r.id);
  node.role = tk::Role::Button;
  node.label = part.before + " " + part.hit + " " + part.after;
  node.selected = selected;
  widgets::hover_text(ui, r, i18n::t("Go to this result"));
  return r;
}

}  // namespace

// Runs in three steps: the field and toggles change the find in place, the search is run again if
// they made it stale, and the hits are then drawn from the result.
void panel(tk::Ui& outer, InspectorContext& ctx) {
  canvas::DocView& view = ctx.view;
  // Without a find there is nothing to show: the find commands make one.
  if (!view.find) return;
  // Set on each frame this view draws, since the side panes' host sets it back to false at the
  // start of its own drawing.
  view.find->bar_hidden = true;
  const theme::Tokens& tokens = ctx.tokens;
  outer.scope([&](tk::Ui& ui) {
    restyle(ui, tokens);
    tk::Context& c = ui.ctx();
    canvas::find::Find& f = *view.find;

    const tk::Response prompt =
        widgets::wrapped_text(ui, i18n::t("What word or phrase would you like to search for?"),
                              tk::FontId::proportional(13.0f), tokens.text_muted, false);
    // The id is fixed before the field exists, so that focus can be requested for it on the same
    // frame.
    const tk::Id field_id = ui.id().with("search-field");
    // A one-time request: left set, it would pull the focus back to the field on every frame.
    if (f.refocus) {
      c.request_focus(field_id);
      f.refocus = false;
    }
    tk::TextEditOutput field = tk::TextEdit::single_line(f.query)
                                   .id(field_id)
                                   .hint_text(i18n::t("Search"))
                                   .label(i18n::t("Search"))
                                   .desired_width(ui.available_size().x)
                                   .margin({10.0f, 6.0f})
                                   .min_height(30.0f)
                                   .show(ui);
    c.access().node(field.response.id).labelled_by = prompt.id;

    ui.horizontal([&](tk::Ui& row) {
      // The query itself is unchanged by a toggle, so the last searched text is cleared to make
      // the two differ below. With "tax" in both, searched becomes empty and the search runs
      // again; an empty query still equals it and starts nothing.
      if (widgets::toggle(row, f.whole_words, i18n::t("Whole words only")).changed) f.searched.clear();
      if (widgets::toggle(row, f.case_sensitive, i18n::t("Case-sensitive")).changed) f.searched.clear();
    });
  });
  if (view.find->query != view.find->searched) view.rerun_find();
  // The rerun works on the view that owns the find, so its presence is tested again and the
  // reference is taken anew below.
  if (!view.find) return;
  outer.add_space(6.0f);

  const canvas::find::Find& f = *view.find;
  tk::Ui& ui = outer;
  widgets::wrapped_text(ui, status(f, f.done_count, ctx.info.pages.size()),
                        {12.0f, tk::FontFamily::named("semibold")}, tokens.text, false);
  // Pages read in part or not at all: their hits may be missing.
  if (const std::string notice = canvas::find::unread_notice(f); !notice.empty())
    widgets::wrapped_text(ui, notice, tk::FontId::proportional(12.0f), tokens.text_muted, false);
  ui.add_space(4.0f);

  std::optional<std::size_t> chosen;
  // Optional, not 0, because pages count from 0: the first page must still get its heading, shown
  // as "Page 1".
  std::optional<std::uint32_t> last_page;
  const tk::Id rows = ui.id().with("search-hits");
  // Limits the rows only. The status line above still counts all matches.
  const std::size_t shown = std::min(f.matches.size(), kMaxRows);
  for (std::size_t i = 0; i < shown; ++i) {
    const canvas::find::Match& m = f.matches[i];
    // Every hit has its row: the context from the page's text while the
    // view holds it, else the one the find kept, else the hit alone.
    const auto it = view.cache.page_text.find(m.page);
    // The cache can hold an entry for a page without its text, so finding the key is not enough.
    const bool held = it != view.cache.page_text.end() && it->second;
    if (!last_page || *last_page != m.page) {
      ui.add_space(4.0f);
      widgets::wrapped_text(ui, i18n::fmt(i18n::t("Page {label}"), {{"label", std::to_string(m.page + 1)}}),
                            tk::FontId::proportional(12.0f), tokens.text_faint, false);
      last_page = m.page;
    }
    const Snippet part = held ? snippet(*it->second, m.start, m.end)
                         : m.context ? *m.context
                                     : Snippet{{}, f.searched, {}};
    if (hit_row(ui, tokens, part, f.current == i, rows.with(i)).clicked) chosen = i;
  }
  // Done after the loop, because the jump works on the view whose matches the loop is reading.
  if (chosen) view.go_to_match(*chosen);
}

}  // namespace quarn_desktop::panels::search_ui
