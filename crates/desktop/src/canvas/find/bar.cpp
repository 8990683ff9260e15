// The find bar: one row in a floating frame pinned by its top-right corner
// to the page area, and the frame step that carries out its requests.

#include <algorithm>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/find_bar.hpp"
#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "quarn_engine/commands.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/area.hpp"
#include "weft_ui/tk/popup.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::canvas::find {

namespace tk = weft_ui::tk;

namespace {

constexpr float kButton = 26.0f;
constexpr float kRounding = 10.0f;
constexpr tk::Vec2 kMargin{10.0f, 6.0f};
// The first frame's guess at the bar's size; later frames use the last one.
constexpr tk::Vec2 kFirstSize{470.0f, 38.0f};

std::string key_label(const tk::Context& ctx, bool shift) {
  return commands::shortcut_label(ctx, quarn_engine::commands::Shortcut{"G", true, shift, false});
}

}  // namespace

tk::Area bar_area(const tk::Context& ctx, tk::Id id, tk::Vec2 pos, tk::Vec2 margin) {
  const theme::Tokens tokens = theme::Tokens::get(ctx);
  return tk::Area(id, tk::Order::Middle)
      .fixed_pos(pos)
      .fill(tokens.surface, {1.0f, tokens.border}, margin, kRounding)
      .shadow(theme::StyleExtras::get(ctx).popup_shadow);
}

void open_find(DocView& view) {
  // Closing dropped the last record with its text and options, so an
  // opening starts afresh.
  if (!view.find) view.find.emplace();
  view.find->refocus = true;
}

BarRequests find_bar(tk::Context& ctx, Find& find, tk::Rect canvas, std::size_t searched_pages,
                     std::size_t page_count) {
  BarRequests out;
  const theme::Tokens tokens = theme::Tokens::get(ctx);
  const tk::Id area_id = tk::Id::from(kBarArea);
  const tk::Id field_id = tk::Id::from(kBarField);
  const tk::AreaState* last = ctx.area_state(area_id);
  const tk::Vec2 size = last && last->size ? *last->size : kFirstSize;
  const tk::Vec2 pos{canvas.max.x - 18.0f - size.x, canvas.min.y + 12.0f};

  // The field takes Enter and Escape out of the input, so both are read
  // before it is drawn.
  const tk::InputState& input = ctx.input();
  const bool enter = input.count_presses(tk::Key::Enter) > 0;
  const bool shift = input.modifiers.shift;
  const bool escape = input.key_pressed(tk::Key::Escape);
  const bool had_focus = ctx.has_focus(field_id);

  bar_area(ctx, area_id, pos, kMargin).show(ctx, [&](tk::Ui& ui) {
    ui.horizontal([&](tk::Ui& row) {
      const tk::Rect icon = row.allocate_space({16.0f, kButton});
      widgets::icons::paint(row, icon, "search", 16.0f, tokens.text_muted);

      if (find.refocus) {
        ctx.request_focus(field_id);
        find.refocus = false;
      }
      const tk::TextEditOutput field = tk::TextEdit::single_line(find.query)
                                           .id(field_id)
                                           .hint_text(i18n::t("Find text"))
                                           .label(i18n::t("Find text"))
                                           .desired_width(220.0f)
                                           .show(row);
      // The field gives up the focus on Enter within the frame.
      const bool lost = field.response.lost_focus || (had_focus && !ctx.has_focus(field_id));
      if (lost && enter) {
        out.step = shift ? Step::Backward : Step::Forward;
        ctx.request_focus(field_id);  // so Enter can be pressed again
      }
      if (had_focus && escape) out.close = true;

      const std::string status = status_text(find, searched_pages, page_count);
      const tk::Vec2 text = ctx.text_size(status, 12.0f);
      const tk::Rect label = row.allocate_space({text.x, kButton});
      if (!status.empty())
        row.painter().text({label.min.x, label.center().y - text.y / 2}, status, 12.0f, tokens.text_muted);
      tk::AccessNode& node = ctx.access().node(row.make_id("find-status"));
      node.role = tk::Role::Label;
      node.label = status;
      node.bounds = label;

      if (widgets::icons::button(row, "chevron-up", kButton, false,
                                 i18n::fmt(i18n::t("Previous ({key})"), {{"key", key_label(ctx, true)}}))
              .clicked)
        out.step = Step::Backward;
      if (widgets::icons::button(row, "chevron-down", kButton, false,
                                 i18n::fmt(i18n::t("Next ({key})"), {{"key", key_label(ctx, false)}}))
              .clicked)
        out.step = Step::Forward;
      const tk::Response options = widgets::icons::button(row, "settings-2", kButton,
                                                          find.case_sensitive || find.whole_words,
                                                          i18n::t("Find options"));
      tk::Popup menu;
      menu.id = tk::Id::from(kOptionsPopup);
      menu.anchor = options.rect;
      menu.placement = tk::Placement::below_start();
      menu.fallbacks = {tk::Placement::above_start()};
      menu.close = tk::PopupClose::CloseOnClickOutside;
      if (options.clicked) ctx.toggle_popup(menu.id);
      menu.show(ctx, [&](tk::Ui& body) {
        const bool whole = widgets::toggle(body, find.whole_words, i18n::t("Whole words only")).changed;
        const bool cased = widgets::toggle(body, find.case_sensitive, i18n::t("Case-sensitive")).changed;
        // A changed option makes the next step search again.
        if (whole || cased) find.searched.clear();
      });
      if (widgets::icons::button(row, "x", kButton, false, i18n::t("Close (Esc)")).clicked) out.close = true;
    });
    // Pages whose text could not be read are searched as far as they were
    // read; the bar says which, under its row, wrapped to the bar's width.
    if (const std::string notice = unread_notice(find); !notice.empty()) {
      ui.horizontal([&](tk::Ui& row) {
        tk::LayoutJob job = tk::LayoutJob::simple(notice, tk::TextFormat{tk::FontId::proportional(12.0f), tokens.text_muted},
                                                  kFirstSize.x - 2 * kMargin.x);
        auto galley = ctx.fonts().layout(std::move(job));
        const tk::Response r = row.allocate_exact(galley->size(), tk::Sense::hover());
        row.painter().galley(r.rect.min, *galley);
        tk::AccessNode& node = ctx.access().node(row.make_id("find-unread"));
        node.role = tk::Role::Label;
        node.label = notice;
        node.bounds = r.rect;
      });
    }
  });
  return out;
}

void bar_frame(tk::Context& ctx, DocView& view, tk::Rect canvas) {
  if (!view.find) return;
  BarRequests requests;
  if (!view.find->bar_hidden) requests = find_bar(ctx, *view.find, canvas, view.find->done_count, view.page_count);
  if (requests.close) {
    view.find.reset();
    return;
  }
  if (view.find->query != view.find->searched) view.rerun_find();
  if (requests.step != Step::None) view.find_step(requests.step == Step::Forward);
}

}  // namespace quarn_desktop::canvas::find
