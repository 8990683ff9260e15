/*
 * Draws the Preferences dialog: a header with the search field, a scrolling column of cards and a
 * row with the OK button. The search text, the match count, the last query scrolled to and the
 * measured heights live in the context's memory between frames. The header runs before the cards,
 * so it shows the count of the frame before; the cards then count anew and ask for a repaint if
 * the number changed. Card and column heights settle the same way, measured in one frame and used
 * in the next.
 */
#include "quarn_desktop/prefs_window/window.hpp"

#include <algorithm>
#include <cmath>

#include "cards.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/scroll_area.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::prefs_window {

namespace {

constexpr float kHeaderHeight = 30.0f;
constexpr float kSearchWidth = 230.0f;
constexpr float kCardGap = 12.0f;

// Every piece of search state is stored under this one root, so its names cannot collide with
// another widget's plain names.
tk::Id key(std::string_view what) {
  return tk::Id::from("preferences-search").with(what);
}
tk::Id count_key() {
  return key("count");
}
tk::Id scrolled_key() {
  return key("scrolled");
}

tk::FontId font(const tk::Context& ctx, std::string_view family, float size) {
  return dialogs::family_font(ctx, family, size);
}

tk::Rect centred(tk::Vec2 c, tk::Vec2 size) {
  return tk::Rect::from_min_size({c.x - size.x / 2, c.y - size.y / 2}, size);
}

bool trimmed_empty(std::string_view q) {
  // Matching trims Unicode white space: a query that finds itself in
  // itself is not blank.
  return search::find_match_ranges(q, q).empty();
}

}  // namespace

Colours Colours::of(const tk::Context& ctx) {
  const theme::Tokens t = theme::Tokens::get(ctx);
  Colours c;
  c.text = t.text;
  c.muted = t.text_muted;
  c.border = t.border;
  c.field = t.field;
  c.surface = t.surface;
  c.accent = t.accent;
  c.strong = t.accent_text;
  c.hover = t.hover;
  c.pressed = t.pressed;
  c.dark = t.kind == theme::ThemeKind::Dark;
  return c;
}

std::string search_text(const tk::Context& ctx) {
  return ctx.memory().read<std::string>(key("text")).value_or(std::string());
}
void set_search_text(tk::Context& ctx, std::string text) {
  ctx.memory().insert(key("text"), std::move(text));
}
// The total stored by the last preferences_body that found a change; zero before any has been
// stored.
std::size_t published_count(const tk::Context& ctx) {
  return ctx.memory().read<std::size_t>(count_key()).value_or(0);
}
tk::Id search_field_id() {
  return key("field");
}
tk::Id scroll_id() {
  return tk::Id::from("preferences-scroll");
}

// Keeps 212 points for what surrounds the cards. A window 800 high gives 588; at 272 or less the
// result stays at 60.
float scroll_height(float height) {
  return std::max(60.0f, height - 212.0f);
}

void preferences_header(tk::Ui& ui, const Colours& colours) {
  tk::Context& ctx = ui.ctx();
  const std::string before = search_text(ctx);
  std::string text = before;
  const std::size_t published = published_count(ctx);
  // At least 270 wide, so that the search box fits with 40 points to spare for the title.
  const float width = std::max(kSearchWidth + 40.0f, ui.available_rect().width());
  const tk::Rect row = ui.allocate_space({width, kHeaderHeight});
  tk::Painter painter = ui.painter();

  const std::string title = i18n::t("Preferences");
  auto title_galley = ctx.fonts().layout(
      tk::LayoutJob::single_row(title, tk::TextFormat{font(ctx, "semibold", 18), colours.text}, 240));
  painter.galley({row.min.x, row.center().y - title_galley->size().y / 2}, *title_galley);

  const tk::Rect box{{row.max.x - kSearchWidth, row.min.y}, row.max};
  painter.rect_filled(box, 15, colours.field);
  painter.rect_stroke(box.shrink(0.5f), 15, {1.0f, colours.border});
  widgets::icons::paint(ui, centred({box.min.x + 16, box.center().y}, {14, 14}), "search", 14,
                        colours.muted);

  // The right edge still free for the field. The clear button and then the count each move it
  // left, so they must be placed before the field.
  float right = box.max.x;
  std::string count_text;
  // A query of spaces gets a clear button but no count, since matching trims it to nothing.
  if (!trimmed_empty(text))
    count_text = i18n::trn(i18n::current(), published, "{n} match", "{n} matches");
  if (!text.empty()) {
    const tk::Rect clear = centred({box.max.x - 14, box.center().y}, {16, 16});
    const tk::Response r = ui.interact(clear, key("clear"), tk::Sense::clicks());
    widgets::icons::paint(ui, clear, "x", 12, r.hovered ? colours.text : colours.muted);
    tk::AccessNode& node = ctx.access().node(r.id);
    node.role = tk::Role::Button;
    node.label = i18n::t("Clear search");
    node.bounds = clear;
    if (r.hovered) ctx.set_cursor(tk::CursorIcon::PointingHand);
    if (r.clicked) {
      text.clear();
      // The stored edit state belongs to the old text, so it is reset along with it. Clearing
      // before the field is shown lets the field draw empty in this same frame.
      tk::TextEditState{}.store(ctx, search_field_id());
    }
    right = box.max.x - 28;
  }
  if (!count_text.empty()) {
    auto count = ctx.fonts().layout(tk::LayoutJob::single_row(
        count_text, tk::TextFormat{font(ctx, "medium", 11), published > 0 ? colours.strong : colours.muted}));
    const tk::Rect at = tk::Rect::from_min_size(
        {right - 4 - count->size().x, box.center().y - count->size().y / 2}, count->size());
    painter.galley(at.min, *count);
    const tk::Response shown = ui.interact(at, key("count-label"), tk::Sense::hover());
    tk::AccessNode& node = ctx.access().node(shown.id);
    node.role = tk::Role::Label;
    node.label = count_text;
    node.bounds = at;
    right -= count->size().x + 8;
  }

  // The pill box is the field's frame: the field draws none of its own and
  // fills the box's height, its text on the box's middle.
  const float left = box.min.x + 28;
  // The text starts at 28 and the right edge is held at 30 or more from the box's left, so a long
  // count cannot turn the field's width negative.
  const tk::Rect field{{left, box.min.y}, {std::max(right, box.min.x + 30), box.max.y}};
  tk::Ui inner = ui.child(field);
  // Read before the field runs, because handling Escape may take the focus away; the test below
  // accepts focus from before or after.
  const bool focused = ctx.has_focus(search_field_id());
  const std::string hint = i18n::t("Search settings…");
  const tk::TextEditOutput edit = tk::TextEdit::single_line(text)
                                      .id(search_field_id())
                                      .hint_text(hint)
                                      .label(hint)
                                      .desired_width(field.width())
                                      .margin({4.0f, std::max(0.0f, (field.height() - ui.style().body_size) / 2.0f)})
                                      .min_height(field.height())
                                      .frame(false)
                                      .show(inner);
  // Escape in the field empties the search and the window stays open; with
  // nothing typed there is nothing to empty, so Escape goes on to close the
  // window (the field holds the focus whenever nothing else in it does).
  if ((focused || edit.response.has_focus) && ctx.input().key_pressed(tk::Key::Escape)) {
    if (!text.empty()) ctx.input().consume_key(tk::Modifiers::none(), tk::Key::Escape);
    text.clear();
    tk::TextEditState{}.store(ctx, search_field_id());
  }
  // The cards are drawn after the header and read the new text in this frame, but the count shown
  // above is still the old query's, hence the repaint.
  if (text != before) {
    set_search_text(ctx, std::move(text));
    ctx.request_repaint();
  }
}

// Draws a titled frame around content whose height is known only after it has run. The height is
// kept in memory for the next frame's fill, and a change asks for that frame at once.
void preference_card(tk::Ui& ui, search::PrefSearchContext& search, const Colours& colours, std::string_view title,
                     std::string_view icon, const std::function<void(tk::Ui&)>& content) {
  constexpr tk::Vec2 kMargin{14.0f, 12.0f};
  const tk::Rect outer = ui.available_rect();
  const float width = std::max(2 * kMargin.x, outer.width());
  const tk::Vec2 top = ui.cursor();
  // The id comes from the icon, not the title, so a change of language keeps the card's stored
  // height. Cards within one parent therefore need different icons.
  const tk::Id id = ui.make_id("card").with(icon);
  const tk::Id height_id = id.with("height");
  // The fill goes under the content, so it takes the last frame's height.
  const float last = ui.ctx().memory().read<float>(height_id).value_or(0.0f);
  const tk::Rect fill = tk::Rect::from_min_size(top, {width, last});
  // No height is known the first time a card is drawn, so that frame shows the content without
  // fill or border.
  if (last > 0) {
    ui.painter().rect_filled(fill, 8, colours.dark ? tk::Color32::rgb(36, 36, 40) : tk::Color32::rgb(247, 248, 250));
    ui.painter().rect_stroke(fill.shrink(0.5f), 8, {1.0f, colours.border});
  }
  tk::Ui inner = ui.child_with_id(
      tk::Rect::from_min_max({top.x + kMargin.x, top.y + kMargin.y}, {top.x + width - kMargin.x, outer.max.y}), id);
  inner.set_min_width(width - 2 * kMargin.x);
  inner.horizontal([&](tk::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 6;
    const tk::Rect at = row.allocate_space({16, 16});
    widgets::icons::paint(row, at, icon, 16, colours.accent);
    // The title goes through the search too: a hit in it is counted and may be the one scrolled
    // to.
    search.label(row, title, font(row.ctx(), "semibold", 13.5f), colours.text);
  });
  inner.add_space(8);
  content(inner);
  // The content's end plus the lower margin. A card that starts at 40 with content ending at 152
  // is 152 + 12 - 40 = 124 high.
  const float bottom = inner.min_rect().max.y + kMargin.y;
  const float height = std::max(bottom - top.y, 2 * kMargin.y);
  // Comparing first ends the repaints as soon as two frames measure the same height.
  if (height != last) {
    ui.ctx().memory().insert(height_id, height);
    ui.ctx().request_repaint();
  }
  // Advances by the height just measured, not the stored one, so the next card does not overlap
  // this one while the height is changing.
  ui.advance_past(tk::Rect::from_min_size(top, {width, height}));
}

// Draws one row of exclusive choices and writes the picked index into current. An index past the
// labels leaves no pill selected. The query marks hits here but adds nothing to a search total;
// that is left to the caller, who gets the first matching pill back.
PillResult pill_row(tk::Ui& ui, const Colours& colours, std::size_t& current, const std::vector<std::string>& labels,
                    const std::vector<std::string>& access_names, std::string_view query) {
  PillResult out;
  tk::Context& ctx = ui.ctx();
  const tk::FontId pill_font = font(ctx, "medium", 12);
  // The labels first, to know the row's extent for its outer frame.
  std::vector<std::shared_ptr<const tk::Galley>> shown;
  std::vector<bool> matched;
  float width = 4;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    auto [job, found] =
        search::highlight_widget_text(labels[i], query, pill_font, i == current ? tk::Color32::white() : colours.text);
    shown.push_back(ctx.fonts().layout(std::move(job)));
    matched.push_back(found > 0);
    // Each pill is its text plus 18, with 2 between pills and 2 at either end of the row. Texts 30
    // and 40 wide give 4 + 48 + 60 = 112.
    width += shown.back()->size().x + 18 + (i > 0 ? 2 : 0);
  }
  const tk::Rect outer = ui.allocate_space({width, 28});
  tk::Painter painter = ui.painter();
  painter.rect_filled(outer, 14, colours.field);
  painter.rect_stroke(outer.shrink(0.5f), 14, {1.0f, colours.border});
  float x = outer.min.x + 2;
  // A child of its own names the row, so two rows drawn in one parent (the
  // tools pane's side and the rail's) never share their pills.
  const tk::Id row_id = ui.child(outer).id().with("pills");
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const tk::Rect pill = tk::Rect::from_min_size({x, outer.min.y + 2}, {shown[i]->size().x + 18, 24});
    x = pill.max.x + 2;
    // The index is part of the id, so two pills with the same label stay separate.
    tk::Response r = ui.interact(pill, row_id.with(labels[i]).with(i), tk::Sense::clicks());
    // A pressed pill keeps the keyboard, so Enter or Space choose it again.
    if (r.pressed) ctx.request_focus(r.id);
    // Taken before the click is handled, so a newly picked pill is painted and reported as
    // selected the next time the row is drawn.
    const bool selected = i == current;
    if (selected) {
      painter.rect_filled(pill, 12, colours.accent);
    } else {
      const auto [hover, press] = theme::Press::track(ui, r);
      // The blend starts from full transparency, so a pill at rest adds no paint and the row's own
      // fill shows through.
      const tk::Color32 wash =
          theme::blend(theme::blend(tk::Color32{0, 0, 0, 0}, colours.hover, hover), colours.pressed, press);
      if (wash.a > 0) painter.rect_filled(pill, 12, wash);
    }
    if (r.has_focus) painter.rect_stroke(pill.expand(1.0f), 13, {2.0f, colours.strong});
    painter.galley({pill.center().x - shown[i]->size().x / 2, pill.center().y - shown[i]->size().y / 2}, *shown[i]);
    if (r.hovered) ctx.set_cursor(tk::CursorIcon::PointingHand);
    tk::AccessNode& node = ctx.access().node(r.id);
    node.role = tk::Role::RadioButton;
    // A missing or empty access name falls back to the visible label, so access_names may be
    // shorter than labels.
    node.label = i < access_names.size() && !access_names[i].empty() ? access_names[i] : labels[i];
    node.selected = selected;
    node.toggled = selected;
    node.bounds = pill;
    const bool keyed =
        r.has_focus && (ctx.input().key_pressed(tk::Key::Enter) || ctx.input().key_pressed(tk::Key::Space));
    // Choosing the selected pill again does not count as a change.
    if ((r.clicked || keyed) && !selected) {
      current = i;
      out.changed = true;
    }
    if (matched[i] && !out.first_match) out.first_match = r;
  }
  return out;
}

// A single on/off pill. Unlike the pills of a row, it can be switched off by pressing it again, so
// each click, Enter or Space is a change.
PillResult pill_toggle(tk::Ui& ui, const Colours& colours, bool& on, const std::string& label,
                       std::string_view query) {
  PillResult out;
  tk::Context& ctx = ui.ctx();
  const tk::FontId pill_font = font(ctx, "medium", 12);
  // Laid out through a lambda because the text colour depends on the state: after a flip it runs
  // again, or white text could end up on the unselected fill. The text and font stay the same, so
  // the space taken from the first layout still fits.
  auto shown_label = [&] {
    auto [job, found] =
        search::highlight_widget_text(label, query, pill_font, on ? tk::Color32::white() : colours.text);
    return std::pair{ctx.fonts().layout(std::move(job)), found};
  };
  auto [shown, found] = shown_label();
  const tk::Rect rect = ui.allocate_space({shown->size().x + 20, 26});
  const tk::Response r = ui.interact(rect, ui.make_id("pill-toggle").with(label), tk::Sense::clicks());
  if (r.pressed) ctx.request_focus(r.id);
  // The flip comes first, so that this frame draws and reports the new state.
  const bool keyed =
      r.has_focus && (ctx.input().key_pressed(tk::Key::Enter) || ctx.input().key_pressed(tk::Key::Space));
  if (r.clicked || keyed) {
    on = !on;
    out.changed = true;
    shown = shown_label().first;
  }
  tk::Painter painter = ui.painter();
  if (on) {
    painter.rect_filled(rect, 13, colours.accent);
  } else {
    const auto [hover, press] = theme::Press::track(ui, r);
    const tk::Color32 fill =
        theme::blend(theme::blend(colours.field, colours.hover, hover), colours.pressed, press);
    painter.rect_filled(rect, 13, fill);
    painter.rect_stroke(rect.shrink(0.5f), 13, {1.0f, colours.border});
  }
  if (r.has_focus) painter.rect_stroke(rect.expand(1.0f), 14, {2.0f, colours.strong});
  painter.galley({rect.center().x - shown->size().x / 2, rect.center().y - shown->size().y / 2}, *shown);
  if (r.hovered) ctx.set_cursor(tk::CursorIcon::PointingHand);
  tk::AccessNode& node = ctx.access().node(r.id);
  node.role = tk::Role::CheckBox;
  node.label = label;
  node.selected = on;
  node.toggled = on;
  node.bounds = rect;
  // Hits are handed back through the response and not counted here, as in pill_row.
  if (found > 0) out.first_match = r;
  return out;
}

bool preferences_buttons(tk::Ui& ui) {
  // One primary pill at the right end.
  bool clicked = false;
  ui.right_to_left([&](tk::Ui& row) { clicked = widgets::pill_button_marked(row, i18n::t("OK"), true, false).clicked; });
  return clicked;
}

// Draws all cards with one shared search context, then stores what the search found. The results
// must be stored after the loop, since the total and the scrolled flag are final only then.
void preferences_body(tk::Ui& ui, const Reach& app, const Colours& colours) {
  tk::Context& ctx = ui.ctx();
  const std::string query = search_text(ctx);
  const std::size_t published = published_count(ctx);
  const std::string last = ctx.memory().read<std::string>(scrolled_key()).value_or(std::string());
  search::PrefSearchContext search;
  search.query = query;
  // A scroll is due once per query. After it, the same text no longer pulls the view back, and the
  // user can scroll away from the hit.
  search.scroll_pending = !trimmed_empty(query) && query != last;

  cards::Frame frame{app, search, colours};
  const std::pair<std::string, std::string_view> titles[] = {
      {i18n::t("General & Interface"), "settings"}, {i18n::tc("theme", "Appearance"), "sun"},
      {i18n::t("Documents and view"), "file-text"}, {i18n::t("Comment"), "message-square-text"},
      {i18n::t("Fill & Sign"), "pen-tool"},         {i18n::t("JavaScript"), "code-xml"},
      {i18n::t("Editing"), "pen-line"},             {i18n::t("Diagnostics"), "activity"},
  };
  // Runs parallel to titles: entry i of one belongs to entry i of the other, so a card must be
  // added, removed or moved in both.
  void (*const bodies[])(tk::Ui&, cards::Frame&) = {
      cards::card_general, cards::card_appearance, cards::card_documents, cards::card_comment,
      cards::card_fill_sign, cards::card_javascript, cards::card_editing, cards::card_diagnostics,
  };
  for (std::size_t i = 0; i < std::size(bodies); ++i) {
    preference_card(ui, search, colours, titles[i].first, titles[i].second,
                    [&](tk::Ui& content) { bodies[i](content, frame); });
    ui.add_space(kCardGap);
  }

  // The query is noted only when a scroll took place, so one without a hit stays pending. A blank
  // query wipes the note: typing "font", clearing it and typing "font" again scrolls a second
  // time.
  if (search.scrolled)
    ctx.memory().insert(scrolled_key(), query);
  else if (trimmed_empty(query))
    ctx.memory().insert(scrolled_key(), std::string());
  // The header of this frame has already drawn the old number, so the new one needs another frame.
  // An unchanged total asks for none, which lets the repaints end.
  if (search.matches != published) {
    ctx.memory().insert(count_key(), search.matches);
    ctx.request_repaint();
  }
}

// The order matters: the header may change the query, and the cards below it then search for the
// new one in the same frame.
void dialog_preferences(tk::Ui& ui, const Reach& app, dialogs::Pending& pending) {
  const Colours colours = Colours::of(ui.ctx());
  ui.set_min_width(kWidth);
  preferences_header(ui, colours);
  ui.add_space(10);

  // The dialog sits over the whole window, bars included, so the area is
  // sized to the window's inner height, not to the part the panels leave.
  const float limit = scroll_height(ui.ctx().screen_rect().height());
  const tk::Id height_id = scroll_id().with("content-height");
  // Before the first measurement the column counts as exactly as high as the limit.
  const float measured = ui.ctx().memory().read<float>(height_id).value_or(limit);
  const tk::Vec2 at = ui.cursor();
  // The area shrinks to short content: with a limit of 588, content 300 high gets 300. It stays at
  // least 1 high when nothing was measured.
  const tk::Rect rect = tk::Rect::from_min_size(at, {kWidth, std::min(limit, std::max(measured, 1.0f))});
  tk::ScrollAreaOptions options;
  // A solid bar beside the cards, wide enough to grab; the cards keep out
  // of its track, so that the area never scrolls sideways.
  options.bar = {kBarWidth, true};
  options.content_size = {kWidth - kBarWidth, measured};
  tk::scroll_area(ui, scroll_id(), rect, options, [&](tk::ScrollBody& scroll) {
    tk::Ui& column = scroll.ui();
    column.set_min_width(kWidth - 16);
    const float top = column.cursor().y;
    preferences_body(column, app, colours);
    const float bottom = column.min_rect().max.y;
    // Content without a finite extent counts as height zero, so no infinity or NaN reaches the
    // stored height, where NaN would differ from itself and repaint for ever.
    const float height = std::isfinite(bottom) ? std::max(0.0f, bottom - top) : 0.0f;
    ui.ctx().memory().insert(height_id, height);
    if (height != measured) ui.ctx().request_repaint();
  });
  ui.advance_past(rect);
  ui.add_space(10);
  ui.horizontal([&](tk::Ui& row) {
    row.set_min_width(kWidth);
    // The flag is set on a click and otherwise left alone, so a close asked for elsewhere is kept.
    if (preferences_buttons(row)) pending.close = true;
  });
}

void register_dialogs(Reach app, dialogs::Registry& registry) {
  dialogs::Entry entry;
  entry.width = [](state::Dialog) { return kWidth; };
  // The body runs after this function has returned, so the closure owns its Reach instead of
  // referring to the parameter.
  entry.body = [app = std::move(app)](tk::Ui& ui, state::Dialog, dialogs::Pending& pending) {
    dialog_preferences(ui, app, pending);
  };
  registry.add(kDialogs, entry);
}

}  // namespace quarn_desktop::prefs_window
