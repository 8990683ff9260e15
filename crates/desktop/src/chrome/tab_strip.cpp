/*
 * Lays out the whole strip above the document and collects what the user asks of it as intents,
 * commands and a dialog to open. Widgets are placed from the left by a running x and from the
 * right by a running xr, and the tabs get the room between, less a reserve for the Open button.
 * All tab widths are worked out before anything in the row of tabs is drawn, since they decide the
 * cap, the arrows and the size of the scroll area. Scroll position, pending scrolls and the last
 * selection live in the context's memory, so much of the scrolling takes effect one frame later.
 */
#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/chrome/tab_strip.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <string>
#include <vector>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/chrome/tab.hpp"
#include "quarn_desktop/chrome/tab_list.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/workflows/combine_ui/workflow.hpp"
#include "weft_ui/tk/popup.hpp"
#include "weft_ui/tk/scroll_area.hpp"

namespace quarn_desktop::chrome {

namespace {

namespace wc = platform::window_controls;

constexpr float kArrow = 24.0f;
constexpr float kWindowButton = 24.0f;
constexpr float kWindowButtonGap = 6.0f;
constexpr float kWindowGroupGap = 6.0f;
constexpr float kOpenGap = 4.0f;
// A drag within this distance of either end of the tab area scrolls it by kEdgeSpeed in each
// frame.
constexpr float kEdgeZone = 24.0f;
constexpr float kEdgeSpeed = 8.0f;

// Carried from one frame to the next, because the arrows need the scroll position before the
// scroll area has run. The largest offset is the content width less the visible width, or 0 when
// everything fits.
struct ScrollState {
  float offset = 0;
  float largest = 0;
};

// Holds the document's id rather than its index, so reordering the tabs leaves the key equal and
// does not scroll the strip.
struct SelectionKey {
  std::optional<std::uint64_t> doc;
  std::size_t views = 0;
  bool combine = false;
  bool operator==(const SelectionKey&) const = default;
};

tk::FontId medium(const tk::Context& ctx, float size) {
  tk::FontId font{size, tk::FontFamily::named("medium")};
  // Until the interface faces are installed the proportional family stands in.
  if (!ctx.fonts().has_family(font.family)) font.family = tk::FontFamily::proportional();
  return font;
}

// Three buttons take 3 * 24 + 2 * 6 = 84. Zero is handled apart because n - 1 would wrap round.
float group_width(std::size_t n) {
  return n == 0 ? 0.0f : kWindowButton * static_cast<float>(n) + kWindowButtonGap * static_cast<float>(n - 1);
}

// Icon and label show the present preference, while next is the command a click sends. Clicks thus
// go round from light to dark to system and back to light.
struct ThemeButton {
  const char* icon;
  std::string label;  // translated
  const char* next;
};

ThemeButton theme_button(prefs::ThemePreference pref) {
  switch (pref) {
    case prefs::ThemePreference::Light: return {"sun", i18n::t("Light gray"), "view.theme.dark"};
    case prefs::ThemePreference::Dark: return {"moon", i18n::t("Dark gray"), "view.theme.system"};
    case prefs::ThemePreference::System: break;
  }
  return {"monitor", i18n::t("Use system setting"), "view.theme.light"};
}

}  // namespace

// Counts each tab at no more than kMinTabCap, so the answer is true when the tabs do not fit even
// at their narrowest cap. Tabs that fit once narrowed need no arrows.
bool tabs_overflow(std::span<const float> widths, float available, float spacing) {
  float total = 0;
  for (float w : widths) total += std::min(w, kMinTabCap);
  if (!widths.empty()) total += static_cast<float>(widths.size() - 1) * spacing;
  return total > available;
}

// Finds the one cap at which narrow tabs keep their width and the wide ones share the rest
// equally. Widths 50, 200 and 300 with 410 available and a spacing of 5 leave a budget of 400. The
// 50 is below its share of 133 and is paid in full; the 200 exceeds the next share, 350 / 2, so
// the cap is 175, or kMinTabCap if that is larger. No value means that no cap is needed.
std::optional<float> width_cap(std::span<const float> widths, float available, float spacing) {
  const std::size_t n = widths.size();
  float budget = available - static_cast<float>(n > 0 ? n - 1 : 0) * spacing;
  float sum = 0;
  for (float w : widths) sum += w;
  if (sum <= budget) return std::nullopt;
  std::vector<float> sorted(widths.begin(), widths.end());
  // strong_order ranks every float, NaN included, so std::sort gets the consistent ordering it
  // requires.
  std::sort(sorted.begin(), sorted.end(), [](float a, float b) { return std::strong_order(a, b) < 0; });
  for (std::size_t k = 0; k < n; ++k) {
    float share = budget / static_cast<float>(n - k);
    if (sorted[k] > share) return std::max(share, kMinTabCap);
    budget -= sorted[k];
  }
  // Exact sums of finite widths would have returned inside the loop; rounding can still lead here.
  return std::nullopt;
}

TabStripAsks tab_strip(tk::Ui& ui, const TabStripView& view, float icon_size, const theme::Tokens& tokens,
                       float tab_height) {
  TabStripAsks asks;
  const TabsState& tab_state = view.tabs.tabs;
  const workflows::combine_ui::CombineTab& combine = view.tabs.combine;
  const open::AppState& docs = view.tabs.docs;
  tk::Context& ctx = ui.ctx();
  const tk::Rect row = ui.max_rect();
  const float s = kStripSpacing;
  const float cy = row.center().y;
  ui.style_mut().spacing.item_spacing.x = s;
  auto at = [&](float left, float w, float h) { return ui.child(tk::Rect::from_min_size({left, cy - h / 2}, {w, h})); };
  // The right edge of what a widget drew, at least `w` past `left`.
  auto past = [](const tk::Response& r, float left, float w) {
    return r.rect.is_finite() ? std::max(left + w, r.rect.max.x) : left + w;
  };

  // 1. The title area, under every later widget, so it only takes presses
  // on empty strip; with the system's title bar too, the strip still moves
  // and maximises the window.
  {
    // Spans the full row and must be registered first: a widget added later takes the presses on
    // its own area.
    tk::Response title = ui.interact(row, ui.id().with("titledrag"), tk::Sense::click_and_drag());
    if (title.drag_started) wc::desktop_grab(ctx, wc::request::StartMove{});
    // The release that completes a double click, as the toolkit counts them.
    if (title.clicked && ctx.input().released_clicks(tk::PointerButton::Primary) == 2) {
      if (view.maximised)
        wc::send_request(ctx, wc::request::Restore{});
      else
        wc::send_request(ctx, wc::request::Maximize{});
    }
  }

  // 2. Window buttons, only while the program draws its own title bar.
  std::vector<wc::WindowButton> left_buttons, right_buttons;
  if (tab_state.window_buttons && !view.full_screen && !view.system_title_bar) {
    left_buttons = tab_state.window_buttons->leading;
    right_buttons = tab_state.window_buttons->trailing;
  }
  const wc::WindowInfo window{view.maximised, view.full_screen};

  float x = row.min.x;
  if (!left_buttons.empty()) {
    float w = group_width(left_buttons.size());
    tk::Ui group = at(x, w, kWindowButton);
    group.style_mut().spacing.item_spacing.x = 0;
    group.horizontal([&](tk::Ui& r) { wc::buttons(r, left_buttons, window); });
    x += w + kWindowGroupGap;
  }

  // 4. Home.
  {
    // Home is marked when neither a document nor the combine tab is in front.
    const bool home_marked = !docs.active && !combine.front;
    tk::Ui slot = at(x, icon_size, icon_size);
    tk::Response home = widgets::icons::button(slot, "house", icon_size, home_marked, i18n::t("Home"));
    if (home.clicked) asks.tabs.emplace_back(intent::Home{});
    x = past(home, x, icon_size) + s;
  }

  // 5. The room the tabs may take.
  float reserve_right = 3 * icon_size + widgets::text_width(ctx, "Discord", medium(ctx, 13)) + 54;
  if (!right_buttons.empty()) reserve_right += group_width(right_buttons.size()) + 10;
  const std::string open_label = i18n::t("Open");
  // Used twice, as room kept back from the tabs and as the width of the button's slot.
  const float reserve_open = widgets::text_width(ctx, open_label, medium(ctx, 13)) + 38 + 12;
  float available = std::max(row.max.x - x - reserve_right - reserve_open, 0.0f);

  // 6. Natural widths, in tab order, and overflow.
  std::vector<std::string> labels;
  // Skips the same views as tab_list and puts the combine tab last, so the widths match the tabs
  // that will be drawn.
  for (const auto& shown : view.tabs.views) {
    if (!docs.session.get(shown.doc)) continue;
    if (auto label = canvas::tab_label(docs.session, shown)) labels.push_back(std::move(*label));
  }
  if (combine.open) labels.push_back(i18n::t("Combine files"));
  std::vector<float> widths;
  widths.reserve(labels.size());
  for (const auto& label : labels) widths.push_back(tab_natural_width(ctx, tokens, label));
  const bool overflow = tabs_overflow(widths, available, s);
  // Overflow is judged on the full room first. The two arrows and their spacing are taken off
  // afterwards, and the cap below must see the reduced room.
  if (overflow) available = std::max(available - 2 * (kArrow + s), 0.0f);

  // 7. The fair share.
  const std::optional<float> cap = width_cap(widths, available, s);
  // Measured again from the shortened texts, as a cut label can leave its tab narrower than the
  // cap. The formula is the one tab uses, so the scroll content ends where the last tab does.
  float content = 0;
  for (const auto& label : labels) {
    float w = widgets::text_width(ctx, tab_shown_text(ctx, label, cap), tk::FontId::proportional(kTabLabelSize)) +
              kTabChrome;
    content += cap ? std::min(w, *cap) : w;
  }
  if (!labels.empty()) content += static_cast<float>(labels.size() - 1) * s;

  // 8. A new selection or tab count brings the selected tab into view once.
  SelectionKey key;
  if (docs.active && *docs.active < docs.tabs.size()) key.doc = docs.tabs[*docs.active].doc.value;
  key.views = view.tabs.views.size();
  key.combine = !docs.active && combine.open && combine.front;
  const tk::Id key_id = ui.id().with("tab-selection-key");
  // On the first frame memory holds no key, and an empty optional differs from any key, so the
  // selected tab is revealed then too. Storing the key right after keeps later frames from pulling
  // the view back while the user scrolls.
  const bool reveal = ctx.memory().read<SelectionKey>(key_id) != key;
  ctx.memory().insert(key_id, key);

  const tk::Id state_id = ui.id().with("tab-scroll-state");
  const tk::Id pending_id = ui.id().with("tab-pending-offset");
  const ScrollState previous = ctx.memory().read<ScrollState>(state_id).value_or(ScrollState{});
  std::optional<float> arrow_target;

  // 10. The left arrow.
  if (overflow) {
    tk::Ui slot = at(x, kArrow, kArrow);
    // Half a unit of tolerance keeps a rounding remainder from leaving an arrow enabled at the
    // end. One click moves by a tab of the least cap plus its spacing.
    if (arrow(slot, "chevron-left", previous.offset > 0.5f, i18n::t("Scroll tabs left")))
      arrow_target = std::max(previous.offset - (kMinTabCap + s), 0.0f);
    x += kArrow + s;
  }

  // 9. The tabs in their scroll area.
  const float area_width = std::min(content, available);
  const tk::Rect area = tk::Rect::from_min_size({x, cy - tab_height / 2}, {area_width, tab_height});
  tk::ScrollAreaOptions options;
  options.content_size = {content, tab_height};
  // The area's own wheel handling is switched off in favour of the code in the body, which also
  // maps a vertical wheel to sideways scrolling.
  options.wheel = false;
  // Taking the value removes it, so a pending offset applies to one frame and leaves the user free
  // to scroll afterwards.
  if (auto pending = ctx.memory().take<float>(pending_id)) options.offset_x = *pending;
  const bool over = ui.rect_contains_pointer(area);
  TabListOutput listed;
  tk::ScrollAreaOutput scrolled =
      tk::scroll_area(ui, ui.id().with("tab-scroll"), area, options, [&](tk::ScrollBody& body) {
        tk::Ui& inner = body.ui();
        inner.horizontal([&](tk::Ui& tabs) {
          tabs.style_mut().spacing.item_spacing.x = s;
          listed = tab_list(tabs, view.tabs, tokens, {cap, tab_height, reveal});
        });
        // An ordinary wheel turned over the tabs scrolls them sideways.
        if (over) {
          tk::Vec2 wheel = ctx.input().wheel_delta;
          float d = wheel.x != 0 ? wheel.x : wheel.y;
          if (d != 0) body.scroll_by({d, 0});
        }
        if (listed.selected) {
          // Subtracting the content's left edge turns the screen position into one within the
          // content. A tab centred at 400 in an area 200 wide wants the view to start at 300; with
          // the view at 100 the scroll is -200, as a negative delta moves towards the end.
          float centre = listed.selected->center().x - inner.max_rect().min.x;
          float want = centre - area.width() / 2;
          body.scroll_by({body.visible().min.x - want, 0});
        }
      });
  for (auto& intent : listed.intents) asks.tabs.push_back(std::move(intent));
  const ScrollState now{std::max(scrolled.offset.x, 0.0f), std::max(content - area_width, 0.0f)};
  ctx.memory().insert(state_id, now);
  // tab_list reports no drag position in the frame of the drop, which ends the edge scrolling.
  if (listed.drag_pointer && now.largest > 0) {
    float px = *listed.drag_pointer, delta = 0;
    if (px < area.min.x + kEdgeZone) delta = -kEdgeSpeed;
    else if (px > area.max.x - kEdgeZone) delta = kEdgeSpeed;
    if (delta != 0) {
      // This frame's scroll area has already been laid out, so the new offset waits for the next
      // one. The repaint keeps the strip moving while the pointer rests in the zone.
      ctx.memory().insert(pending_id, std::clamp(now.offset + delta, 0.0f, now.largest));
      ctx.request_repaint();
    }
  }
  x += area_width + s;

  if (overflow) {
    tk::Ui slot = at(x, kArrow, kArrow);
    // Judged by the previous frame's state, like the left arrow, so both work from the same
    // position.
    if (arrow(slot, "chevron-right", previous.offset < previous.largest - 0.5f, i18n::t("Scroll tabs right")))
      arrow_target = std::min(previous.offset + kMinTabCap + s, previous.largest);
    x += kArrow + s;
    if (arrow_target) {
      // Stored after the edge scroll under the same id, so an arrow click would replace its
      // offset.
      ctx.memory().insert(pending_id, *arrow_target);
      ctx.request_repaint();
    }
  }

  // 11. Open.
  {
    x += kOpenGap;
    tk::Ui slot = at(x, reserve_open, tab_height);
    tk::Response open = widgets::ghost_button_sized(slot, "plus", open_label, tab_height);
    // Goes through tooltip, which gives the button an accessible description as well as the hover
    // text.
    tooltip(slot, open, commands::command_tip(ctx, i18n::t("Open a PDF ({key})"), "file.open"));
    if (open.clicked) asks.commands.emplace_back("file.open");
  }

  // 12. The right-hand group, from the right end leftwards.
  float xr = row.max.x;
  if (!right_buttons.empty()) {
    float w = group_width(right_buttons.size());
    tk::Ui group = at(xr - w, w, kWindowButton);
    group.style_mut().spacing.item_spacing.x = 0;
    group.horizontal([&](tk::Ui& r) { wc::buttons(r, right_buttons, window); });
    xr -= w + kWindowGroupGap;
  }
  {
    xr -= icon_size;
    tk::Ui slot = at(xr, icon_size, icon_size);
    if (widgets::icons::button(slot, "settings", icon_size, false, i18n::t("Preferences")).clicked)
      asks.commands.emplace_back("app.preferences");
    xr -= s;
  }
  {
    xr -= icon_size;
    const ThemeButton theme = theme_button(view.theme);
    tk::Ui slot = at(xr, icon_size, icon_size);
    std::string tip = i18n::t("Display theme") + ": " + theme.label;
    tk::Response r = widgets::icons::button(slot, theme.icon, icon_size, false, tip);
    // A primary click steps to the next theme, while a secondary click opens the menu that leads
    // to the preferences dialog.
    if (r.clicked) asks.commands.emplace_back(theme.next);
    tk::Popup menu;
    // Derived from the button's id, so the menu is recognised as the same one in later frames.
    menu.id = r.id.with("appearance-menu");
    menu.anchor = r.rect;
    if (r.secondary_clicked) ctx.open_popup(menu.id);
    menu.show(ctx, [&](tk::Ui& body) {
      tk::Response item = body.selectable(false, i18n::t("Appearance settings\u2026"));
      ctx.access().node(item.id).role = tk::Role::MenuItem;
      if (item.clicked) {
        asks.dialog = state::DialogKind::Preferences;
        ctx.close_popup(menu.id);
      }
    });
    xr -= s;
  }
  {
    xr -= icon_size;
    tk::Ui slot = at(xr, icon_size, icon_size);
    if (widgets::icons::button(slot, "circle-help", icon_size, false, i18n::t("Keyboard shortcuts")).clicked)
      asks.dialog = state::DialogKind::Shortcuts;
  }
  return asks;
}

}  // namespace quarn_desktop::chrome
