// The comments panel body: search, the note field, the cards by page or by
// group heading, and the skipping of cards out of sight in long lists.
// The panel changes no document: a note typed here, and whatever a card
// is asked to do, becomes the one edit it leaves for the frame.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "../../prefs/text.hpp"
#include "card.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/comments_panel.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/tools/comments/paint.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::panels::comments_panel {

namespace {

// More listed comments than this turn on skipping cards out of sight.
constexpr std::size_t kVirtualFrom = 100;

tk::Id drawn_key() { return tk::Id::from("comments-panel.cards-drawn"); }

// The style of step one: 4-point corners, outlined fields, 30-point rows.
void panel_style(tk::Ui& ui, const theme::Tokens& t) {
  tk::Style& s = ui.style_mut();
  for (tk::WidgetVisuals* w : {&s.visuals.widgets.noninteractive, &s.visuals.widgets.inactive,
                               &s.visuals.widgets.hovered, &s.visuals.widgets.active, &s.visuals.widgets.open})
    w->rounding = 4.0f;
  s.visuals.widgets.noninteractive.bg_stroke = {1.0f, t.border};
  s.visuals.widgets.noninteractive.bg_fill = t.hover;
  s.visuals.widgets.noninteractive.weak_bg_fill = t.field;
  s.visuals.widgets.inactive.bg_stroke = {1.0f, t.text_muted};
  s.visuals.selection_stroke = {1.5f, t.accent};
  s.spacing.interact_size.y = 30.0f;
}

tk::Id mix(tk::Id id, const std::optional<std::string>& text) {
  return text ? id.with(std::string_view(*text)).with(1) : id.with(0);
}

// Changes with everything a card shows, so a changed card is measured again.
tk::Id card_identity(tk::Id base, const Thread& t, bool primary, bool editing) {
  tk::Id id = base;
  auto add = [&](const Annotation& a) {
    id = id.with(std::string_view(a.subtype));
    id = mix(id, a.author);
    id = mix(id, a.contents);
    id = mix(id, a.modified);
    id = mix(id, a.state);
    const std::string colour = a.color ? colour_key(a.color) : std::string("-");
    id = id.with(std::string_view(colour)).with(a.page).with(a.index);
  };
  add(*t.top);
  for (const Annotation* r : t.replies) add(*r);
  return id.with(primary ? 1 : 0).with(editing ? 1 : 0);
}

void empty_state(tk::Ui& ui, const theme::Tokens& t, bool editable) {
  ui.add_space(30.0f);
  const float w = ui.available_size().x;
  tk::Rect icon = ui.allocate_space({w, 36.0f});
  widgets::icons::paint(ui, icon, "message-square-text", 36.0f, t.text_faint);
  ui.add_space(8.0f);
  auto centred = [&](std::string_view text, tk::Color32 colour) {
    const tk::FontId font = tk::FontId::proportional(ui.style().body_size);
    const float tw = std::min(widgets::text_width(ui.ctx(), text, font), w);
    ui.scope([&](tk::Ui& row) {
      row.set_cursor({row.cursor().x + (w - tw) * 0.5f, row.cursor().y});
      widgets::wrapped_text(row, text, font, colour, false);
    });
  };
  centred(i18n::t("No comments yet."), t.text_muted);
  if (editable) centred(i18n::t("Pick a tool in the quick bar, or type above."), t.text_faint);
}

// A single-line field of the panel: margins 10 × 6, at least 30 high.
tk::TextEditOutput field(tk::Ui& ui, std::string& text, std::string_view hint, tk::Id id) {
  return tk::TextEdit::single_line(text)
      .id(id)
      .hint_text(std::string(hint))
      .label(std::string(hint))
      .margin({10.0f, 6.0f})
      .desired_width(ui.available_size().x)
      .show(ui);
}

// The rotation of the page a comment lies on; 0 outside the page list.
std::uint16_t page_rotation(const quarn_render::inspect::DocInfo& info, std::size_t page) {
  return page < info.pages.size() ? info.pages[page].rotation : 0;
}

}  // namespace

quarn_geom::Point note_anchor(const quarn_render::inspect::model::PageInfo& page) {
  const auto [x, y] = page.view_to_user(page.size[0] - 44.0f, 24.0f);
  return {x, y};
}

std::optional<quarn_engine::edit::Edit> typed_note(const quarn_render::inspect::DocInfo& info,
                                                   std::size_t current_page,
                                                   const prefs::Preferences* preferences,
                                                   std::string_view text) {
  const std::string_view words = prefs::text::trim(text);
  if (words.empty() || info.pages.empty()) return std::nullopt;
  const std::size_t page = std::min(current_page, info.pages.size() - 1);
  namespace types = quarn_annot::types;
  return ::quarn_desktop::tools::comments::paint::new_comment(
      page, preferences, ::quarn_desktop::state::comments::CommentTool::Note,
      types::Shape{types::shapes::Note{types::NoteIcon::Note, note_anchor(info.pages[page])}},
      std::string(words));
}

std::size_t cards_drawn(const tk::Context& ctx) { return ctx.memory().read<std::size_t>(drawn_key()).value_or(0); }

}  // namespace quarn_desktop::panels::comments_panel

namespace quarn_desktop::panels {

void comments_panel::show(tk::Ui& ui, InspectorContext& ctx) {
  using namespace comments_panel;
  const theme::Tokens& t = ctx.tokens;
  CommentView& cv = ctx.view.comments;
  ui.ctx().memory().insert(drawn_key(), std::size_t{0});
  panel_style(ui, t);
  const tk::Id base = ui.id().with("comments").with(ctx.view.doc.value);

  if (cv.search) {
    auto out = field(ui, *cv.search, i18n::t("Search comments"), base.with("search"));
    if (std::exchange(cv.focus_search, false)) ui.ctx().request_focus(out.response.id);
    ui.add_space(6.0f);
  }
  if (ctx.editable) {
    // Enter gives up the field's focus; the note is posted in that frame.
    // Leaving the field any other way (Tab, a click) keeps the text.
    const tk::Id add = base.with("add");
    const bool entered = ui.ctx().input().key_pressed(tk::Key::Enter) && ui.ctx().has_focus(add);
    field(ui, cv.new_comment, i18n::t("Add a comment"), add);
    if (entered && !ui.ctx().has_focus(add))
      if (auto note = typed_note(ctx.info, ctx.view.current_page, ctx.prefs, cv.new_comment)) {
        ctx.out.edit = std::move(*note);
        cv.new_comment.clear();
      }
    ui.add_space(8.0f);
  }

  if (ctx.info.annotations.empty()) {
    cv.scroll_to_selected = false;
    empty_state(ui, t, ctx.editable);
    return;
  }

  const Threads all = threads(ctx.info.annotations);
  const std::vector<const Thread*> list = listed(all, cv);
  const bool folding = cv.sort == CommentSort::Page;
  auto folded = [&](std::size_t page) {
    return std::find(cv.collapsed_pages.begin(), cv.collapsed_pages.end(), page) != cv.collapsed_pages.end();
  };

  // The selection's page opens to show it. A primary selection that is not
  // among the listed cards can't be scrolled to: the request is dropped
  // instead of waiting for a card that never comes (and holding that page
  // open against every click on its header meanwhile). A listed primary
  // always gets its card, so some selected card takes the request.
  if (cv.scroll_to_selected) {
    if (cv.selected) std::erase(cv.collapsed_pages, cv.selected->first);
    const bool shown = cv.selected && std::any_of(list.begin(), list.end(), [&](const Thread* th) {
                         return th->key() == *cv.selected;
                       });
    if (!shown) cv.scroll_to_selected = false;
  }

  if (list.empty()) {
    widgets::wrapped_text(ui, i18n::t("No comments match."), tk::FontId::proportional(ui.style().body_size),
                          t.text_muted, false);
    return;
  }

  const std::string author = ctx.prefs ? ctx.prefs->author : std::string();
  std::vector<CommentKey> order;
  for (const Thread* th : list)
    if (!folding || !folded(th->top->page)) order.push_back(th->key());

  const bool virtual_list = list.size() > kVirtualFrom;
  std::size_t drawn = 0;
  std::optional<std::size_t> last_page;
  std::optional<std::string> last_heading;
  for (const Thread* th : list) {
    const Annotation& a = *th->top;
    if (folding && last_page != a.page) {
      last_page = a.page;
      const tk::Id header_id = base.with("page").with(a.page);
      if (!(virtual_list && skip_if_hidden(ui, header_id))) {
        const float top = ui.cursor().y;
        ui.add_space(6.0f);
        const bool was_folded = folded(a.page);
        const auto count = all.counts.contains(a.page) ? all.counts.at(a.page) : 0;
        if (page_header(ui, t, ctx.info, a.page, !was_folded, count)) {
          if (was_folded) std::erase(cv.collapsed_pages, a.page);
          else cv.collapsed_pages.push_back(a.page);
        }
        ui.add_space(2.0f);
        if (virtual_list) remember_height(ui, header_id, top);
      }
    }
    if (folding && folded(a.page)) continue;
    if (auto heading = group_heading(*th, cv.sort); heading && heading != last_heading) {
      last_heading = heading;
      ui.add_space(6.0f);
      widgets::wrapped_text(ui, i18n::t(*heading), theme_font(ui.ctx(), "semibold", 12.5f), t.text_muted, true);
    }

    const CommentKey key = th->key();
    const bool primary = cv.selected == key;
    bool editing = false;
    if (cv.editing) {
      editing = cv.editing->first == key ||
                std::any_of(th->replies.begin(), th->replies.end(), [&](const Annotation* r) {
                  return cv.editing->first == CommentKey{r->page, r->index};
                });
    }
    const tk::Id card_id = card_identity(base.with("card"), *th, primary, editing);
    if (virtual_list && !primary && !editing && skip_if_hidden(ui, card_id)) continue;
    const float top = ui.cursor().y;
    CardArgs args{.tokens = t,
                  .thread = *th,
                  .info = ctx.info,
                  .document = ctx.document,
                  .view = cv,
                  .author = author,
                  .editable = ctx.editable,
                  .order = order,
                  .rotation = page_rotation(ctx.info, a.page),
                  .out = ctx.out};
    card(ui, args);
    ++drawn;
    if (virtual_list) remember_height(ui, card_id, top);
  }
  ui.ctx().memory().insert(drawn_key(), drawn);
}

}  // namespace quarn_desktop::panels
