// The Inspector header: the view's title with its count, the replies and
// selected-pages lines, and the action buttons laid out from the right edge
// leftwards. The buttons only leave requests; menus close once an entry
// left one.

#include <algorithm>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/comments_panel.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_desktop/panels/right_panel.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "weft_ui/tk/popup.hpp"

namespace quarn_desktop::panels::right {

using state::RightPanel;

namespace {

constexpr float kButton = 26.0f;
constexpr float kTitleSize = 15.5f;
constexpr float kCountSize = 13.0f;
constexpr float kRepliesSize = 11.0f;
constexpr float kSelectedSize = 12.0f;
constexpr float kLayerMenuWidth = 200.0f;
constexpr float kAfterHeader = 6.0f;

tk::FontId font(const tk::Context& ctx, float size, const char* family) {
  tk::FontId f{size, tk::FontFamily::named(family)};
  if (!ctx.fonts().has_family(f.family)) f.family = tk::FontFamily::proportional();
  return f;
}

// The strip's next slot from the right.
class Strip {
 public:
  Strip(tk::Ui& ui, tk::Rect row) : ui_(ui), row_(row), right_(row.max.x) {}

  tk::Rect next() {
    const tk::Rect r = tk::Rect::from_min_max({right_ - kButton, row_.center().y - kButton * 0.5f},
                                              {right_, row_.center().y + kButton * 0.5f});
    right_ -= kButton + ui_.spacing().item_spacing.x;
    return r;
  }
  tk::Response button(std::string_view icon, const std::string& tip, bool marked = false) {
    const tk::Rect r = next();
    tk::Ui slot = ui_.child_with_id(r, ui_.make_id("header-button").with(icon));
    tk::Response response = widgets::icons::button(slot, icon, kButton, marked, tip);
    tk::AccessNode& node = ui_.ctx().access().node(response.id);
    if (node.label.empty()) node.label = tip;
    return response;
  }
  float left_edge() const { return right_; }
  // Whatever was drawn past the strip's own buttons ends at `x`.
  void continue_left_of(float x) { right_ = std::min(right_, x - ui_.spacing().item_spacing.x); }

 private:
  tk::Ui& ui_;
  tk::Rect row_;
  float right_;
};

// A menu opened from a header button; closed once its body left a request.
void menu(tk::Ui& ui, InspectorContext& ctx, const tk::Response& button, tk::Id id, float min_width,
          void (*body)(tk::Ui&, InspectorContext&)) {
  tk::Context& tc = ui.ctx();
  if (button.clicked) tc.toggle_popup(id);
  // The header draws before the body, so any slot the menu fills is new.
  const InspectorRequests& out = ctx.out;
  const bool had_bookmark = out.bookmark.has_value(), had_reset = out.reset_layers,
             had_expand = out.expand_bookmarks.has_value(), had_command = out.command.has_value(),
             had_top = out.expand_top_level;
  tk::Popup popup;
  popup.id = id;
  popup.anchor = button.rect;
  popup.placement = tk::Placement::below_end();
  popup.min_width = min_width;
  popup.show(tc, [&](tk::Ui& m) {
    m.set_min_width(min_width);
    body(m, ctx);
  });
  const bool asked = out.bookmark.has_value() != had_bookmark || out.reset_layers != had_reset ||
                     out.expand_bookmarks.has_value() != had_expand || out.command.has_value() != had_command ||
                     out.expand_top_level != had_top;
  if (asked) tc.close_popup(id);
}

void actions(tk::Ui& ui, InspectorContext& ctx, tk::Rect row, float& left_edge) {
  tk::Context& tc = ui.ctx();
  Strip strip(ui, row);
  if (strip.button("x", i18n::t("Close")).clicked) ctx.out.close = true;
  switch (ctx.panel) {
    case RightPanel::Pages: {
      // The page tools menu draws its own button in the next slot.
      tk::Ui slot = ui.child_with_id(strip.next(), ui.make_id("page-tools"));
      pages::page_tools_menu(slot, ctx);
      break;
    }
    case RightPanel::Bookmarks: {
      const bool has = !ctx.info.outline.empty();
      if (ctx.editable || has) {
        const tk::Response options = strip.button("ellipsis", i18n::t("Bookmark options"));
        menu(ui, ctx, options, ui.make_id("bookmark-options"), 0.0f, bookmark_options);
      }
      if (ctx.editable &&
          strip
              .button("bookmark-plus",
                      commands::command_tip(tc, i18n::t("New bookmark ({key})"), "bookmark.add"))
              .clicked)
        ctx.out.bookmark = editing::bookmarks::action::Add{};
      break;
    }
    case RightPanel::Layers:
      if (!ctx.info.layers.empty()) {
        const tk::Response options = strip.button("ellipsis", i18n::t("Layer options"));
        menu(ui, ctx, options, ui.make_id("layer-options"), kLayerMenuWidth, layer_options);
      }
      break;
    case RightPanel::Comments: {
      // Right to left after Close: the comments panel's own "More options"
      // and "Filter comments", then "Search comments".
      const float top = row.center().y - kButton * 0.5f;
      tk::Ui slot = ui.child_with_id(
          tk::Rect::from_min_max({row.min.x, top}, {std::max(row.min.x, strip.left_edge()), top + kButton}),
          ui.make_id("comment-header"));
      std::optional<std::string> command;
      auto& cv = ctx.view.comments;
      // The slot reaches to the row's left end; only the buttons the row
      // actually drew bound the title's room.
      float drawn_left = strip.left_edge();
      slot.right_to_left([&](tk::Ui& buttons) {
        command = comments_panel::header_controls(buttons, ctx.info, ctx.view,
                                                  ctx.document.render_config().hide_comments);
        const tk::Response search =
            widgets::icons::button(buttons, "search", kButton, cv.search.has_value(), i18n::t("Search comments"));
        if (search.clicked) {
          // Closing drops the typed text; opening starts empty, with the
          // field taking the keyboard when it is next drawn.
          if (cv.search) {
            cv.search.reset();
          } else {
            cv.search = std::string();
            cv.focus_search = true;
          }
        }
        drawn_left = buttons.min_rect().min.x;
      });
      strip.continue_left_of(drawn_left);
      if (command) ctx.out.command = std::move(*command);
      break;
    }
    default:
      break;
  }
  left_edge = strip.left_edge();
}

// Paints `text` from `at` within `room` and names what was shown to
// assistive tools (and the control channel) as a label of the header.
void header_text(tk::Ui& ui, std::string_view salt, tk::Vec2 at, std::string_view text, const tk::FontId& font,
                 tk::Color32 colour, float room) {
  tk::Context& tc = ui.ctx();
  const std::string shown = widgets::fit_left(tc, text, font, room);
  if (shown.empty()) return;
  widgets::paint_left(ui, at, text, font, colour, room);
  const float width = widgets::text_width(tc, shown, font);
  const tk::Rect rect = tk::Rect::from_min_max({at.x, at.y - font.size * 0.5f}, {at.x + width, at.y + font.size * 0.5f});
  const tk::Response r = ui.interact(rect, ui.make_id("header-text").with(salt), tk::Sense::hover());
  tk::AccessNode& node = tc.access().node(r.id);
  node.role = tk::Role::Label;
  node.label = shown;
}

}  // namespace

void header(tk::Ui& ui, InspectorContext& ctx) {
  tk::Context& tc = ui.ctx();
  const tk::Rect avail = ui.available_rect();
  const float row_height = std::max(ui.spacing().interact_size.y, kButton);
  const std::optional<std::string> replies = replies_line(reply_count(ctx.panel, ctx.info));
  const float block_height = kTitleSize + 4.0f + (replies ? kRepliesSize + 3.0f : 0.0f);
  const tk::Rect row = tk::Rect::from_min_size(avail.min, {avail.width(), std::max(row_height, block_height)});

  float left_edge = row.max.x;
  actions(ui, ctx, row, left_edge);

  // The title block on the left, the replies line under the title.
  const std::string heading = i18n::t(title(ctx.panel));
  const tk::FontId title_font = font(tc, kTitleSize, "semibold");
  const float title_y = replies ? row.min.y + (kTitleSize + 4.0f) * 0.5f : row.center().y;
  const float room = std::max(0.0f, left_edge - row.min.x);
  header_text(ui, "title", {row.min.x, title_y}, heading, title_font, ctx.tokens.text, room);
  float x = row.min.x + std::min(room, widgets::text_width(tc, heading, title_font));
  if (auto count = title_count(ctx.panel, ctx.info, own_comparison(ctx.comparison, ctx.view.doc))) {
    const tk::FontId count_font = font(tc, kCountSize, "medium");
    const std::string digits = std::to_string(*count);
    x += 6.0f;
    header_text(ui, "count", {x, title_y}, digits, count_font, ctx.tokens.text_faint, std::max(0.0f, left_edge - x));
    x += widgets::text_width(tc, digits, count_font);
  }
  if (replies)
    header_text(ui, "replies", {row.min.x, row.min.y + kTitleSize + 4.0f + (kRepliesSize + 3.0f) * 0.5f}, *replies,
                tk::FontId::proportional(kRepliesSize), ctx.tokens.text_faint, room);
  if (auto selected = selected_line(ctx.panel, ctx.view.selected_pages.size())) {
    x += 8.0f;
    header_text(ui, "selected", {x, title_y}, *selected, font(tc, kSelectedSize, "medium"), ctx.tokens.accent_text,
                std::max(0.0f, left_edge - x));
  }
  ui.advance_past(row);
  ui.add_space(kAfterHeader);
}

}  // namespace quarn_desktop::panels::right
