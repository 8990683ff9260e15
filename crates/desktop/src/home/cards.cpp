// Tool cards and the "Open file" card.

#include <algorithm>
#include <cmath>

#include "draw.hpp"
#include "parts.hpp"
#include "quarn_desktop/home/home.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/icons.hpp"

namespace quarn_desktop::home {

namespace {

constexpr tk::Vec2 kToolCard{190.0f, 104.0f};
constexpr tk::Vec2 kOpenCard{170.0f, 104.0f};
constexpr float kCardRadius = 10.0f;
constexpr std::size_t kSummarySections = 3;

// The order matters: the press tint is blended over the hover result, not over the bare base
// colour.
tk::Color32 fill(const theme::Tokens& tokens, tk::Color32 base, float hover, float press) {
  return theme::blend(theme::blend(base, tokens.hover, hover), tokens.pressed, press);
}

// Takes 0xRRGGBB; each cast keeps the low 8 bits, so 0x3366CC becomes 0x33, 0x66, 0xCC.
tk::Color32 tint(std::uint32_t rgb) {
  return tk::Color32::rgb(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                          static_cast<std::uint8_t>(rgb));
}

}  // namespace

// Joins the translated titles of the first three ready sections. With no ready section the result
// is empty, and tool_card then leaves out the summary lines.
std::string card_summary(const quarn_engine::catalog::ToolGroup& group) {
  std::string out;
  std::size_t n = 0;
  for (const auto& [section, items] : group.ready_sections()) {
    if (n++ == kSummarySections) break;
    if (!out.empty()) out += " \u00B7 ";
    out += i18n::t(section->title);
  }
  return out;
}

// Draws one card and reports what was clicked in this frame, or nothing. The caller has to carry
// out the intent; the card changes neither the pins nor the selection itself.
std::optional<Intent> tool_card(tk::Ui& ui, const theme::Tokens& tokens,
                                const quarn_engine::catalog::ToolGroup& group, bool pinned) {
  const tk::Id id = ui.id().with("tool_card").with(group.id);
  const tk::Response card = ui.allocate_exact(kToolCard, tk::Sense::clicks(), id);
  const std::string title = i18n::t(group.title);
  draw::announce(ui, card, tk::Role::Button, title);
  // h and p say how far the hover and press effects have come. Adding p to the vertical positions
  // below moves the contents down while the card's own rectangle stays put.
  auto [h, p] = theme::Press::track(ui, card);
  const tk::Rect r = card.rect;
  const float x = r.min.x, y = r.min.y, w = r.width(), hgt = r.height();

  card_lift(ui, tokens, r, h, p);
  tk::Painter painter = ui.painter();
  painter.rect_filled(r, kCardRadius, fill(tokens, tokens.raised, h, p));
  painter.rect_stroke(r, kCardRadius, {1.0f, tokens.divider});
  widgets::icons::paint(ui, tk::Rect::from_min_size({x + 14, y + 14 + p}, {22, 22}), group.icon, 21,
                        tint(group.colour));

  bool unpin = false;
  if (pinned) {
    const tk::Rect box = draw::centred({x + w - 18, y + p + 18}, {22, 22});
    // The group id is part of the button's id, so that pinned cards in the same parent do not
    // share one button state.
    const tk::Response b =
        ui.interact(box, ui.id().with("unpin_card_btn").with(group.id), tk::Sense::clicks());
    draw::announce(ui, b, tk::Role::Button, i18n::t("Unpin tool"));
    if (b.hovered) painter.rect_filled(box, 4, tokens.pressed);
    widgets::icons::paint(ui, box.shrink(4), "x", 14, tokens.icon);
    draw::tooltip(ui, b, i18n::t("Unpin from Home"));
    unpin = b.clicked;
  }

  // The text gets 132 of the card's 190 units: 44 go to the icon side and 14 to the right margin.
  // Its centre at 25 matches the icon's, which is 14 plus half of 22.
  auto title_row = draw::line(ui.ctx(), title, draw::font(ui.ctx(), 13.5f, "semibold"), tokens.text, w - 58);
  painter.galley({x + 44, y + p + 25 - title_row->size().y / 2}, *title_row);

  const std::string summary = card_summary(group);
  // Remembers whether the title or the summary lost text, as the full wording is offered in a
  // tooltip only then.
  bool cut = title_row->elided;
  if (!summary.empty()) {
    tk::TextFormat format;
    format.font = tk::FontId::proportional(11.5f);
    format.color = tokens.text_muted;
    tk::LayoutJob job = tk::LayoutJob::simple(summary, format, w - 28);
    job.wrap.max_rows = 2;
    auto lines = ui.ctx().fonts().layout(std::move(job));
    painter.galley({x + 14, y + p + 46}, *lines);
    cut = cut || lines->elided;
  }

  // This is painted text with no response of its own, so a click on it counts as a click on the
  // card.
  auto use_now =
      draw::line(ui.ctx(), i18n::t("Use now"), draw::font(ui.ctx(), 12, "medium"), tokens.accent_text);
  painter.galley({x + 14, y + hgt + p - 14 - use_now->size().y / 2}, *use_now);

  if (cut) draw::tooltip(ui, card, title + "\n" + summary);
  draw::hand(ui, card);

  // Unpinning is tested first, so a click that both the button and the card report does not also
  // select the tool.
  if (unpin) return intent::UnpinTool{std::string(group.id)};
  if (card.clicked) return intent::SelectTool{std::string(group.id)};
  return std::nullopt;
}

// Returns true in the frame of the click and leaves the opening to the caller. The icon sits 16
// above the centre and the label 22 below it, and both shift with the press.
bool open_file_card(tk::Ui& ui, const theme::Tokens& tokens) {
  const tk::Response card = ui.allocate_exact(kOpenCard, tk::Sense::clicks(), ui.id().with("open_file_card"));
  const std::string label = i18n::t("Open file");
  draw::announce(ui, card, tk::Role::Button, label);
  auto [h, p] = theme::Press::track(ui, card);
  const tk::Rect r = card.rect;
  const tk::Vec2 c = r.center();
  card_lift(ui, tokens, r, h, p);
  tk::Painter painter = ui.painter();
  painter.rect_filled(r, kCardRadius, fill(tokens, tokens.sunken, h, p));
  painter.rect_stroke(r, kCardRadius, {1.0f, tokens.divider});
  widgets::icons::paint(ui, draw::centred({c.x, c.y - 16 + p}, {28, 28}), "folder-open", 26, tokens.icon);
  auto text = draw::line(ui.ctx(), label, draw::font(ui.ctx(), 13, "semibold"), tokens.text);
  painter.galley({c.x - text->size().x / 2, c.y + 22 + p - text->size().y / 2}, *text);
  draw::hand(ui, card);
  return card.clicked;
}

}  // namespace quarn_desktop::home
