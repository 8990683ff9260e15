// One comment thread's card: header with avatar and controls, body, status
// chip, reply rows, the reply field and the card menu. The card changes no
// document: what it is asked to do becomes the panel's pending edit or a
// request in the comment view.

#include <algorithm>
#include <cmath>

#include "card.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_desktop/tools/comments/context_menu.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/popup.hpp"
#include "weft_ui/tk/scroll_area.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::panels::comments_panel {

namespace {

// Draws a comment thread as a card, and the page header above a group of cards. card lays out
// header, body, status, replies and reply field from top to bottom and handles clicks last,
// because the click areas and the card's height depend on the content. The selection is read once
// at the start, so a click that changes it shows in the next frame. Edits go to a.out.edit, where
// a later one replaces an earlier one, and other requests go into the CommentView.
constexpr float kAvatar = 26.0f;
constexpr float kBodyIndent = 34.0f;

// status is compared with the text from review_status and is also the key given to i18n::t, so it
// must stay the untranslated word.
struct Chip {
  std::string_view status;
  std::string_view icon;
  tk::Color32 colour;
};
constexpr std::array<Chip, 4> kChips{{
    {"Accepted", "thumbs-up", tk::Color32::rgb(45, 157, 91)},
    {"Rejected", "thumbs-down", tk::Color32::rgb(211, 47, 47)},
    {"Cancelled", "circle-x", tk::Color32::rgb(142, 142, 142)},
    {"Completed", "check", tk::Color32::rgb(45, 157, 91)},
}};

// Without a colour the fallback is returned. Non-finite components become 0, and clamping before
// the scaling keeps the rounded result within a byte: 0.5 gives 127.5 and then 128, 1.7 gives 255.
tk::Color32 opaque(const std::optional<std::array<float, 3>>& c, tk::Color32 fallback) {
  if (!c) return fallback;
  auto ch = [](float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * 255.0f));
  };
  return tk::Color32::rgb(ch((*c)[0]), ch((*c)[1]), ch((*c)[2]));
}

// A comment's kind where it has no text: 13 points, slanted, on one line
// cut with "…" or wrapped in full.
void kind_text(tk::Ui& ui, std::string_view kind, tk::Color32 colour, bool one_line) {
  tk::TextFormat format{tk::FontId::proportional(13.0f), colour};
  format.italics = true;
  const float width = std::max(ui.available_size().x, 0.0f);
  tk::LayoutJob job =
      one_line ? tk::LayoutJob::single_row(kind, format, width) : tk::LayoutJob::simple(kind, format, width);
  auto galley = ui.ctx().fonts().layout(std::move(job));
  tk::Response r = ui.allocate_exact(galley->size(), tk::Sense::hover());
  ui.painter().galley(r.rect.min, *galley);
  // The text is painted directly, so its role and label are set by hand for assistive technology.
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  node.role = tk::Role::Label;
  node.label = std::string(kind);
}

// Runs in each frame that draws the "More" button, not just on its click: the click toggles the
// popup, and show draws the entries while it is open. An entry leaves its request in a.out.edit or
// the comment view, or copies text, and sets done, which closes the menu after the last entry.
void card_menu(tk::Context& ctx, const tk::Response& button, CardArgs& a, bool is_marked) {
  namespace edit = quarn_engine::edit;
  namespace menu_items = ::quarn_desktop::tools::comments::menu;
  const Annotation& c = *a.thread.top;
  tk::Popup menu;
  menu.id = button.id.with("card-menu");
  if (button.clicked) ctx.toggle_popup(menu.id);
  menu.anchor = button.rect;
  menu.min_width = 160.0f;
  menu.close = tk::PopupClose::CloseOnClickOutside;
  menu.show(ctx, [&](tk::Ui& m) {
    bool done = false;
    // What is to be done with an attached file waits in the comment view for
    // the side-panel host.
    if (auto file = menu_items::attachment_items(m, menu.id, a.info, c.page, c.index)) {
      a.view.attachment_request = *file;
      done = true;
    }
    if (menu_entry(m, i18n::tc("comment menu", "Edit"), true)) {
      open_editor(a.view, c);
      done = true;
    }
    {
      const std::string text = i18n::t("Set status");
      const tk::Response opener = widgets::menu_entry(m, text + "  \xE2\x80\xBA");
      // The visible text ends in an arrow; the accessible label is put back to the plain words so
      // that the arrow is not part of the name.
      ctx.access().node(opener.id).label = text;
      // The sub-menu shares done by reference, so picking a status closes the whole card menu.
      widgets::sub_menu(ctx, menu.id, menu.id.with("status"), opener, [&](tk::Ui& sub) {
        for (const quarn_annot::types::ReviewState s : menu_items::kStatusItems)
          if (menu_entry(sub, i18n::t(menu_items::status_name(s)), true)) {
            a.out.edit = edit::SetReviewStatus{std::string(a.author), edit::target_of(c), s};
            done = true;
          }
      });
    }
    if (menu_entry(m, i18n::t(is_marked ? "Remove checkmark" : "Mark with checkmark"), true)) {
      a.out.edit = edit::SetCheckmark{std::string(a.author), edit::target_of(c), !is_marked};
      done = true;
    }
    if (menu_entry(m, i18n::t("Copy text"), true)) {
      ctx.copy_text(c.contents.value_or(""));
      done = true;
    }
    if (menu_entry(m, i18n::t("Properties…"), true)) {
      a.view.props_request = CommentKey{c.page, c.index};
      done = true;
    }
    // Enabled where a comment tool's look can follow this one; Fill & Sign's
    // typewriter texts have a look of their own to take over as well.
    const bool takes_look =
        state::comments::tool_for(c) || (c.subtype == "FreeText" && c.intent == "FreeTextTypeWriter");
    if (menu_entry(m, i18n::t("Make Current Properties Default"), takes_look)) {
      a.view.default_request = CommentKey{c.page, c.index};
      done = true;
    }
    // The page view copies the selection, so this comment alone becomes it.
    if (menu_entry(m, i18n::t("Copy comment"), true)) {
      a.view.selected = CommentKey{c.page, c.index};
      a.view.also_selected.clear();
      a.view.copy_request = true;
      done = true;
    }
    m.separator();
    // A comment goes with its pop-up and its replies, one step.
    if (menu_entry(m, i18n::t("Delete"), a.document.annotation_deletable(c.page, c.index))) {
      // The selection is dropped together with the request, so the view keeps no key to a comment
      // that is about to go.
      a.view.selected.reset();
      a.view.also_selected.clear();
      a.out.edit = edit::DeleteComment{edit::target_of(c)};
      done = true;
    }
    if (done) ctx.close_popup(menu.id);
  });
}

}  // namespace

// Page and index tell comments apart, and what tells apart several ids of one comment, such as
// "card" and "card-body". base has to be the same in each frame, or stored values such as the
// card's height are not found again.
tk::Id card_id(tk::Id base, CommentKey key, std::string_view what) {
  return base.with(what).with(key.first).with(key.second);
}

// The author takes room first and the date gets the rest. With x 40 and right 240 there are 200
// points: a 120-point name uses 128 with its gap, so the date starts at 168 with 72 left. A name
// of 192 points or more leaves nothing, and the date is dropped.
void author_and_date(tk::Ui& ui, float x, float y, float right, std::string_view author, float author_size,
                     const std::optional<std::string>& date, const theme::Tokens& t) {
  const tk::FontId name_font = theme_font(ui.ctx(), "semibold", author_size);
  const float room = std::max(0.0f, right - x);
  widgets::row_text(ui, x, y, author, name_font, t.text, room);
  if (!date) return;
  const float used = std::min(widgets::text_width(ui.ctx(), author, name_font), room) + 8.0f;
  if (room > used)
    widgets::row_text(ui, x + used, y, *date, tk::FontId::proportional(11.0f), t.text_faint, room - used);
}

// Falls back to the proportional family at the same size when the named one is not loaded, so
// callers can ask for a weight without checking for it.
tk::FontId theme_font(const tk::Context& ctx, std::string_view family, float size) {
  tk::FontFamily f = tk::FontFamily::named(std::string(family));
  if (!ctx.fonts().has_family(f)) f = tk::FontFamily::proportional();
  return tk::FontId{size, f};
}

bool menu_entry(tk::Ui& menu, std::string_view text, bool enabled) {
  return widgets::menu_entry(menu, text, enabled).clicked;
}

// On a light theme a pale icon would hardly show on the light grey disc, so colours with a
// luminance above 150 are scaled to 55 percent. Yellow (255, 255, 0) comes to about 236.6 and
// turns into (140, 140, 0); pure red comes to about 54.2 and stays as it is.
tk::Color32 avatar_icon_colour(tk::Color32 c, bool dark) {
  if (dark) return c;
  const double lum = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
  if (lum <= 150.0) return c;
  auto darker = [](std::uint8_t v) { return static_cast<std::uint8_t>(v * 0.55); };
  return tk::Color32::rgb(darker(c.r), darker(c.g), darker(c.b));
}

// Paints a 24-point disc in a 26-point square, then the icon and the text, each if given.
// icon_colour is adjusted for the theme, text_colour is used as passed. The returned rectangle
// lets card join the avatars of a thread with lines.
tk::Response avatar(tk::Ui& ui, tk::Color32 text_colour, bool dark, std::optional<std::string_view> icon,
                    std::optional<std::string_view> text, tk::Color32 icon_colour) {
  tk::Response r = ui.allocate_exact({kAvatar, kAvatar}, tk::Sense::hover());
  const tk::Vec2 c = r.rect.center();
  tk::Painter p = ui.painter();
  p.circle_filled(c, 12.0f, dark ? tk::Color32::rgb(85, 85, 85) : tk::Color32::rgb(216, 216, 216));
  if (icon) widgets::icons::paint(ui, r.rect, *icon, 13.0f, avatar_icon_colour(icon_colour, dark));
  if (text) {
    const tk::FontId font = theme_font(ui.ctx(), "semibold", 10.5f);
    auto galley = ui.ctx().fonts().layout(tk::LayoutJob::single_row(*text, tk::TextFormat{font, text_colour}, kAvatar));
    p.galley({c.x - galley->size().x * 0.5f, c.y - galley->size().y * 0.5f}, *galley);
  }
  return r;
}

// a.thread.top must not be null, as it is dereferenced at once, and it has to stay valid until the
// card is finished.
void card(tk::Ui& ui, CardArgs& a) {
  const theme::Tokens& t = a.tokens;
  CommentView& cv = a.view;
  tk::Context& ctx = ui.ctx();
  const Annotation& c = *a.thread.top;
  const CommentKey key = a.thread.key();
  const bool selected = cv.is_selected(key);
  const bool is_marked = marked(a.thread.replies);
  const std::optional<std::string> status = review_status(a.thread.replies);
  const std::vector<const Annotation*> replies = a.thread.text_replies();
  const tk::Id base = ui.id();
  const tk::Id click_id = card_id(base, key, "card");
  const tk::Id height_id = click_id.with("height");

  const float left = ui.max_rect().min.x;
  const float right = ui.max_rect().max.x;
  const float top = ui.cursor().y;
  // The fill goes under the content, so it uses the height of the last frame.
  if (selected)
    if (auto h = ctx.memory().read<float>(height_id))
      ui.painter().rect_filled(tk::Rect::from_min_size({left, top}, {right - left, *h}), 6.0f, t.hover.scaled(0.7f));

  // The id comes from the comment's key and not from the card's place in the list, so widgets
  // inside keep theirs when cards above appear or go.
  tk::Ui inner = ui.child_with_id(
      tk::Rect::from_min_max({left + 10.0f, top + 10.0f}, {right - 8.0f, ui.max_rect().max.y}), click_id.with("inner"));
  const float x0 = inner.max_rect().min.x, x1 = inner.max_rect().max.x, y0 = inner.cursor().y;

  // Header row.
  tk::Ui av_ui = inner.child(tk::Rect::from_min_size({x0, y0}, {kAvatar, kAvatar}));
  const tk::Rect header_avatar =
      avatar(av_ui, t.text, t.kind == theme::ThemeKind::Dark, subtype_icon(c.subtype), std::nullopt, opaque(c.color, t.accent))
          .rect;
  // The right edge for the next control, moved left as each one is placed. With x1 at 300 the menu
  // button takes 278 to 300 and the check button 252 to 274; controls ends at 248, so author and
  // date stop at 244.
  float controls = x1;
  std::optional<float> leftmost;  // left edge of the leftmost header control
  const float mid = y0 + kAvatar * 0.5f;
  if (selected && a.editable) {
    tk::Ui b = inner.child_with_id(tk::Rect::from_min_size({controls - 22.0f, mid - 11.0f}, {22.0f, 22.0f}),
                                   click_id.with("more"));
    tk::Response more = widgets::icons::button(b, "ellipsis", 22.0f, false, i18n::t("More"));
    card_menu(ctx, more, a, is_marked);
    controls -= 26.0f;
    tk::Ui m = inner.child_with_id(tk::Rect::from_min_size({controls - 22.0f, mid - 11.0f}, {22.0f, 22.0f}),
                                   click_id.with("checkmark"));
    tk::Response check = widgets::icons::button(
        m, "circle-check", 22.0f, is_marked, i18n::t(is_marked ? "Remove checkmark" : "Mark with checkmark"));
    if (check.clicked)
      a.out.edit = quarn_engine::edit::SetCheckmark{std::string(a.author), quarn_engine::edit::target_of(c),
                                                    !is_marked};
    leftmost = controls - 22.0f;
    controls -= 26.0f;
  } else if (is_marked) {
    // A marked card without the buttons shows its mark as an icon that senses hovering but takes
    // no clicks.
    tk::Rect r = tk::Rect::from_min_size({controls - 14.0f, mid - 7.0f}, {14.0f, 14.0f});
    widgets::icons::paint(inner, r, "circle-check", 14.0f, t.accent);
    widgets::hover_text(inner, inner.interact(r, click_id.with("marked"), tk::Sense::hover()), i18n::t("Marked"));
    leftmost = r.min.x;
    controls -= 18.0f;
  }
  if (c.locked) {
    tk::Rect r = tk::Rect::from_min_size({controls - 13.0f, mid - 6.5f}, {13.0f, 13.0f});
    widgets::icons::paint(inner, r, "lock", 13.0f, t.text_faint);
    widgets::hover_text(inner, inner.interact(r, click_id.with("locked"), tk::Sense::hover()), i18n::t("Locked"));
    leftmost = r.min.x;
    controls -= 17.0f;
  }
  const std::string author = c.author ? *c.author : i18n::t("Unknown author");
  author_and_date(inner, x0 + kAvatar + 8.0f, mid, controls - 4.0f, author, 12.5f, c.modified, t);
  // The header was painted at fixed positions; this claims its row, so that the body starts
  // beneath it.
  inner.allocate_space({x1 - x0, kAvatar});
  // The header row ends 2 points before its leftmost control, so a click on
  // a control never reselects the card.
  const float header_right = leftmost ? *leftmost - 2.0f : x1;
  // With the leftmost control at 252 the header ends at 250. The max keeps the width from going
  // negative when the controls fill a narrow panel.
  const tk::Rect header_rect = tk::Rect::from_min_max({x0, y0}, {std::max(x0, header_right), y0 + kAvatar});

  // Body.
  const float body_top = inner.cursor().y;
  tk::Ui body = inner.child(tk::Rect::from_min_max({x0 + kBodyIndent, body_top + 4.0f}, {x1, inner.max_rect().max.y}));
  const std::string kind = i18n::t(kind_label(c));
  const bool editing = cv.editing && cv.editing->first == key;
  if (editing) {
    // The editor returns an edit when there is one to make; in other frames a.out.edit is left
    // alone.
    if (auto e = inline_editor(body, base, t, cv, c, 2)) a.out.edit = std::move(*e);
  } else if (c.contents && !c.contents->empty()) {
    widgets::wrapped_text(body, *c.contents, tk::FontId::proportional(13.0f), t.text, !selected);
  } else {
    // Missing and empty contents are treated alike: the comment's kind stands in for the text.
    kind_text(body, kind, t.text_faint, !selected);
  }
  // A status without an entry in kChips passes through the loop and draws nothing.
  if (status)
    for (const Chip& chip : kChips) {
      if (chip.status != *status) continue;
      body.add_space(4.0f);
      const float y = body.cursor().y;
      widgets::icons::paint(body, tk::Rect::from_min_size({body.cursor().x, y}, {13.0f, 13.0f}), chip.icon, 13.0f,
                            chip.colour);
      widgets::row_text(body, body.cursor().x + 17.0f, y + 6.5f, i18n::t(chip.status),
                        theme_font(ctx, "medium", 11.5f), chip.colour, body.available_size().x - 17.0f);
      // Icon and label are painted at fixed positions, so their 13-point line is claimed
      // afterwards; body.min_rect() below then includes it.
      body.allocate_space({body.available_size().x, 13.0f});
    }
  // Taken after the status line, so the double-click area for editing covers that line as well as
  // the text.
  const tk::Rect body_rect = tk::Rect::from_min_max({x0 + kBodyIndent, body_top}, {x1, body.min_rect().max.y});
  inner.advance_past(body_rect);

  // Replies, each avatar joined to the one above.
  tk::Rect above = header_avatar;
  for (const Annotation* r : replies) {
    inner.add_space(8.0f);
    const tk::Rect av = reply_row(inner, base, a, *r, selected);
    // 13 points is the disc's radius of 12 plus a gap of 1. Centres at 20 and 60 give a line from
    // 33 to 47; centres 26 points apart or closer give none.
    const float from = above.center().y + 13.0f, to = av.center().y - 13.0f;
    if (to > from) inner.painter().line_segment({av.center().x, from}, {av.center().x, to}, {1.5f, t.border});
    above = av;
  }

  // Compares with the main selection and not with selected, which also holds for cards added by
  // Ctrl or Shift, so a multiple selection shows a single reply field.
  if (cv.selected == key && a.editable) {
    inner.add_space(8.0f);
    tk::Ui reply = inner.child(tk::Rect::from_min_max({x0 + kBodyIndent, inner.cursor().y}, {x1, inner.max_rect().max.y}));
    reply_field(reply, base, a);
    inner.advance_past(reply.min_rect());
  }

  const tk::Rect card_rect = tk::Rect::from_min_max({left, top}, {right, inner.min_rect().max.y + 10.0f});
  ui.advance_past(card_rect);
  // Stored for unselected cards too, so a card that has just been selected already has a height
  // for its fill. The fill is one frame behind when the height changes, for instance as the reply
  // field appears.
  ctx.memory().insert(height_id, card_rect.height());

  // Clicks: the whole card, or only its header once selected so the body
  // and the reply field don't reselect it.
  tk::Response click = ui.interact(selected ? header_rect : card_rect, click_id, tk::Sense::clicks());
  {
    tk::AccessNode& node = ctx.access().node(click_id);
    node.role = tk::Role::ListBoxOption;
    node.label = kind + ": " + author;
    node.value = c.contents.value_or("");
    node.selected = selected;
  }
  widgets::hover_text(ui, click,
                      i18n::fmt(i18n::t("{kind} — click to show it on the page"), {{"kind", kind}}));
  if (click.hovered) ctx.set_cursor(tk::CursorIcon::PointingHand);
  // The selected card's text takes the double click that opens it for
  // editing; the first click of it selected the card.
  tk::Response body_click;
  // An unselected card is clickable as a whole and needs no second area, and during editing the
  // clicks in the body belong to the editor.
  if (selected && !editing)
    body_click = ui.interact(body_rect, card_id(base, key, "card-body"), tk::Sense::clicks());
  // True in the frame of the second release. By then the first click has selected the card and its
  // click area has shrunk to the header, so the second may land on the header or the body; both
  // responses are checked.
  const bool twice = ctx.input().released_clicks(tk::PointerButton::Primary) == 2;
  if (a.editable && twice && (click.clicked || body_click.clicked)) open_editor(cv, c);
  if (click.clicked) {
    const tk::Modifiers mods = ctx.input().modifiers;
    // Shift alone selects a range in the order of a.order. Ctrl, with or without Shift, toggles
    // this card. With neither, this card becomes the whole selection.
    if (mods.shift && !mods.ctrl) {
      cv.select_range(a.order, key);
    } else if (mods.ctrl) {
      cv.toggle(key);
    } else {
      cv.selected = key;
      cv.also_selected.clear();
    }
    // A reply being typed is dropped here, so a draft meant for one thread cannot be sent to
    // another.
    cv.new_reply.clear();
    a.out.jump = jump::Rect{c.page, c.shown({c.rect[0], c.rect[1], c.rect[2], c.rect[3]}, a.rotation)};
  }

  if (selected) {
    // Only the left corners are rounded: a wider rounded bar is painted
    // and clipped to the 4-point strip.
    const tk::Rect bar = tk::Rect::from_min_size(card_rect.min, {4.0f, card_rect.height()});
    // Intersecting with the current clip keeps the bar inside the visible part of the list when
    // the card is partly scrolled out.
    const tk::Painter painter = ui.painter();
    painter.with_clip(bar.intersect(painter.clip_rect()))
        .rect_filled(tk::Rect::from_min_size(bar.min, {16.0f, bar.height()}), 6.0f, tk::Color32::rgb(1, 101, 221));
    // Reading the request also clears it, so the list scrolls once and the user can scroll away
    // afterwards.
    if (std::exchange(cv.scroll_to_selected, false)) tk::scroll_to_rect(ui, card_rect);
  }
  // The divider lies in the 5-point gap after the card, outside card_rect, so neither the fill nor
  // the click area reaches it.
  const float line_y = card_rect.max.y + 2.0f;
  ui.painter().line_segment({left + 10.0f, line_y}, {right - 10.0f, line_y}, {1.0f, t.divider});
  ui.add_space(5.0f);
}

// Returns true in the frame in which the chevron or the count is clicked. It stores no folding
// state itself: the caller passes expanded in and has to flip it.
bool page_header(tk::Ui& ui, const theme::Tokens& t, const quarn_render::inspect::DocInfo& info, std::size_t page,
                 bool expanded, std::size_t count) {
  bool toggled = false;
  const float x0 = ui.cursor().x, y0 = ui.cursor().y, x1 = ui.max_rect().max.x;
  const float h = 22.0f, mid = y0 + h * 0.5f;
  const tk::Id id = ui.id().with("page-header").with(page);
  tk::Ui b = ui.child_with_id(tk::Rect::from_min_size({x0, mid - 9.0f}, {18.0f, 18.0f}), id);
  tk::Response chevron = widgets::icons::button(b, expanded ? "chevron-down" : "chevron-right", 18.0f, false,
                                                i18n::t(expanded ? "Collapse" : "Expand"));
  toggled = chevron.clicked;
  ui.ctx().access().node(chevron.id).expanded = expanded;
  // A page index past the end gives "?" and does not read outside the vector.
  const std::string label = page < info.pages.size() ? info.pages[page].label : std::string("?");
  const std::string number = std::to_string(count);
  const tk::FontId count_font = tk::FontId::proportional(ui.style().body_size);
  const float nw = widgets::text_width(ui.ctx(), number, count_font);
  const std::string title = i18n::fmt(i18n::t("Page {label}"), {{"label", label}});
  // The title gets what the chevron column and the right-aligned count leave over: with x0 at 0,
  // x1 at 300 and a 10-point count, 300 - 10 - 8 - 24 = 258. On a narrow panel it stops at 0.
  const float title_room = std::max(0.0f, x1 - nw - 8.0f - (x0 + 24.0f));
  widgets::row_text(ui, x0 + 24.0f, mid, title, theme_font(ui.ctx(), "semibold", 12.5f), t.text_muted, title_room);
  // The title only names the group (a click on it folds nothing).
  tk::Response named = ui.interact(tk::Rect::from_min_size({x0 + 24.0f, y0}, {title_room, h}), id.with("title"),
                                   tk::Sense::hover());
  ui.ctx().access().node(named.id).role = tk::Role::Label;
  ui.ctx().access().node(named.id).label = title;
  // The extra point of room keeps a number that lays out a fraction wider than measured from being
  // cut.
  widgets::row_text(ui, x1 - nw, mid, number, count_font, t.text_faint, nw + 1.0f);
  tk::Response num = ui.interact(tk::Rect::from_min_size({x1 - nw, y0}, {nw, h}), id.with("count"), tk::Sense::clicks());
  if (!toggled && num.clicked) toggled = true;
  ui.allocate_space({x1 - x0, h});
  return toggled;
}

}  // namespace quarn_desktop::panels::comments_panel
