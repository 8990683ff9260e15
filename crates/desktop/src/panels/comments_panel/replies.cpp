// A card's reply rows with their menu, the field a new reply is typed in,
// and the in-place editor of a comment's or a reply's text. None of them
// changes the document: each leaves at most one edit in the panel's
// pending slot, or changes the comment view.

#include <algorithm>
#include <utility>

#include "../../prefs/text.hpp"
#include "card.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_engine/document.hpp"
#include "tools/comments/composer.hpp"
#include "weft_ui/tk/popup.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::panels::comments_panel {

namespace edit = quarn_engine::edit;

namespace {

constexpr float kAvatar = 26.0f;

bool enter_press(const tk::Event& e) {
  const auto* k = std::get_if<tk::event::Key>(&e);
  return k && k->key == tk::Key::Enter && k->pressed;
}

bool escape_pressed(tk::Context& ctx) {
  return std::any_of(ctx.input().events.begin(), ctx.input().events.end(), [](const tk::Event& e) {
    const auto* k = std::get_if<tk::event::Key>(&e);
    return k && k->key == tk::Key::Escape && k->pressed;
  });
}

// A button with 12-point corners; `fill` paints it in that colour with
// white text in every state.
tk::Response round_button(tk::Ui& ui, std::string_view label, std::optional<tk::Color32> fill) {
  tk::Response r;
  ui.scope([&](tk::Ui& s) {
    tk::Widgets& w = s.style_mut().visuals.widgets;
    for (tk::WidgetVisuals* v : {&w.inactive, &w.hovered, &w.active, &w.noninteractive}) {
      v->rounding = 12.0f;
      if (fill) {
        v->weak_bg_fill = *fill;
        v->bg_stroke = {0.0f, *fill};
        v->fg_stroke.color = tk::Color32::white();
      }
    }
    r = s.button(label);
  });
  return r;
}

// The edit's target: found by what the record is, so a list that changed
// since the frame drew can't make it reach another comment.
edit::Target target(const Annotation& record) { return edit::target_of(record); }

void reply_menu(tk::Context& ctx, const tk::Response& button, CardArgs& a, const Annotation& reply) {
  tk::Popup menu;
  menu.id = button.id.with("reply-menu");
  if (button.clicked) ctx.toggle_popup(menu.id);
  menu.anchor = button.rect;
  menu.min_width = 140.0f;
  menu.close = tk::PopupClose::CloseOnClickOutside;
  menu.show(ctx, [&](tk::Ui& m) {
    bool done = false;
    if (menu_entry(m, i18n::tc("comment menu", "Edit"), true)) {
      open_editor(a.view, reply);
      done = true;
    }
    if (menu_entry(m, i18n::t("Copy text"), true)) {
      ctx.copy_text(reply.contents.value_or(""));
      done = true;
    }
    m.separator();
    // Only the reply (with any replies to it) goes; the card stays selected.
    if (menu_entry(m, i18n::t("Delete"), a.document.annotation_deletable(reply.page, reply.index))) {
      a.out.edit = edit::DeleteComment{target(reply)};
      done = true;
    }
    if (done) ctx.close_popup(menu.id);
  });
}

}  // namespace

void open_editor(CommentView& view, const Annotation& record) {
  view.editing = std::pair{CommentKey{record.page, record.index}, record.contents.value_or("")};
  view.editor_focus = 0;
}

std::optional<edit::Edit> inline_editor(tk::Ui& ui, tk::Id base, const theme::Tokens& t, CommentView& cv,
                                        const Annotation& record, int rows) {
  const CommentKey key{record.page, record.index};
  if (!cv.editing || cv.editing->first != key) return std::nullopt;
  tk::Context& ctx = ui.ctx();
  const tk::Id id = card_id(base, key, "comment-edit");
  switch (std::exchange(cv.editor_focus, std::uint8_t{2})) {
    case 0: ctx.request_focus(id); break;
    case 1: ctx.surrender_focus(id); break;
    default: break;
  }
  // Read before the field sees the keys: it would break the line on
  // Ctrl+Enter, and it gives up its focus on Escape.
  bool save = ::quarn_desktop::tools::comments::composer::submit_key(ctx, id, false);
  bool cancel = escape_pressed(ctx);
  const std::string name = i18n::t("Edit comment");
  tk::TextEdit::multiline(cv.editing->second)
      .id(id)
      .label(name)
      .desired_rows(rows)
      .desired_width(ui.available_size().x)
      .text_color(t.text)
      .show(ui);
  ui.add_space(4.0f);
  ui.horizontal([&](tk::Ui& row) {
    if (round_button(row, i18n::t("Save"), t.accent).clicked) save = true;
    row.add_space(6.0f);
    if (row.button(i18n::t("Cancel")).clicked) cancel = true;
  });
  if (save) {
    // The text goes as typed: an emptied text empties the comment.
    std::string text = std::move(cv.editing->second);
    cv.editing.reset();
    return edit::EditComment{std::move(text), target(record)};
  }
  if (cancel) cv.editing.reset();
  return std::nullopt;
}

tk::Rect reply_row(tk::Ui& ui, tk::Id base, CardArgs& a, const Annotation& reply, bool selected) {
  const theme::Tokens& t = a.tokens;
  const CommentKey key{reply.page, reply.index};
  const float x0 = ui.cursor().x, y0 = ui.cursor().y, x1 = ui.max_rect().max.x;
  tk::Rect av = tk::Rect::from_min_size({x0, y0}, {kAvatar, kAvatar});
  tk::Ui av_ui = ui.child(av);
  avatar(av_ui, t.text, t.kind == theme::ThemeKind::Dark, std::nullopt, initials(reply.author), t.text);

  tk::Ui column = ui.child(tk::Rect::from_min_max({x0 + kAvatar + 8.0f, y0}, {x1, ui.max_rect().max.y}));
  column.style_mut().spacing.item_spacing.y = 2.0f;
  const float header_h = 18.0f;
  float right = x1;
  if (selected && a.editable && !reply.group) {
    tk::Ui b = column.child_with_id(tk::Rect::from_min_size({x1 - 20.0f, y0 - 1.0f}, {20.0f, 20.0f}),
                                    card_id(base, key, "reply-options"));
    tk::Response r = widgets::icons::button(b, "ellipsis", 20.0f, false, i18n::t("Options for this reply"));
    reply_menu(ui.ctx(), r, a, reply);
    right -= 24.0f;
  }
  author_and_date(column, column.cursor().x, y0 + header_h * 0.5f, right,
                  reply.author ? std::string_view(*reply.author) : std::string_view(i18n::t("Reply")), 12.0f,
                  reply.modified, t);
  column.allocate_space({column.available_size().x, header_h});
  if (a.view.editing && a.view.editing->first == key) {
    if (auto e = inline_editor(column, base, t, a.view, reply, 1)) a.out.edit = std::move(*e);
  } else {
    widgets::wrapped_text(column, reply.contents.value_or(""), tk::FontId::proportional(12.5f), t.text,
                          false);
  }
  ui.advance_past(tk::Rect::from_min_max({x0, y0}, {x1, std::max(av.max.y, column.min_rect().max.y)}));
  return av;
}

void reply_field(tk::Ui& ui, tk::Id base, CardArgs& a) {
  tk::Context& ctx = ui.ctx();
  CommentView& cv = a.view;
  const Annotation& c = *a.thread.top;
  const tk::Id id = card_id(base, {c.page, c.index}, "comment-reply");
  // Enter posts, also with Ctrl; no key breaks a reply's line, so the
  // presses the field would take (Shift+Enter, Alt+Enter) go as well.
  bool post = ::quarn_desktop::tools::comments::composer::submit_key(ctx, id, true);
  if (ctx.has_focus(id)) ctx.input().remove_if(enter_press);
  tk::TextEdit::multiline(cv.new_reply)
      .id(id)
      .hint_text(i18n::t("Add a reply"))
      .desired_rows(1)
      .desired_width(ui.available_size().x)
      .show(ui);
  const bool can_post = !prefs::text::trim(cv.new_reply).empty();
  const std::string label = i18n::t("Post");
  const float x1 = ui.max_rect().max.x;
  const float pw = widgets::text_width(ctx, label, tk::FontId::proportional(ui.style().button_size)) + 20.0f;
  tk::Ui row = ui.child(tk::Rect::from_min_size({x1 - pw, ui.cursor().y}, {pw, 26.0f}));
  row.set_enabled(can_post);
  const tk::Response p = round_button(row, label, std::nullopt);
  ui.advance_past(p.rect);
  if (p.clicked) post = true;
  if (!post || !can_post) return;
  const std::string text(prefs::text::trim(std::exchange(cv.new_reply, std::string())));
  a.out.edit = edit::ReplyToComment{text, std::string(a.author), target(c)};
}

}  // namespace quarn_desktop::panels::comments_panel
