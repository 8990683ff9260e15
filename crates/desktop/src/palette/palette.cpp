#include "quarn_desktop/palette/palette.hpp"

#include <algorithm>
#include <cstdint>

#include <unicode/uchar.h>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/labels.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_engine/catalog.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_render/text.hpp"
#include "weft_ui/tk/area.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::palette {

namespace tk = weft_ui::tk;
namespace cmd = quarn_engine::commands;
namespace catalog = quarn_engine::catalog;

namespace {

constexpr std::uint32_t kIdPenalty = 50;  // a match on the identifier only ranks below label matches
constexpr float kWidth = 560.0f;
// The frame's inner margin on each side: the content is kWidth wide inside it.
constexpr float kFrameMargin = 12.0f;
constexpr float kTopGap = 96.0f;
constexpr float kRowHeight = 36.0f;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The translated text, else the English one.
std::optional<std::uint32_t> score_either(const std::string& translated, std::string_view english,
                                          std::string_view folded) {
  if (auto s = score(translated, folded)) return s;
  return score(english, folded);
}

tk::Id selected_id() {
  return tk::Id::from("palette_selected");
}
tk::Id selected_query_id() {
  return tk::Id::from("palette_selected_query");
}
tk::Id rect_id() {
  return tk::Id::from("palette").with("last-rect");
}

// Where the window was drawn and in which frame pass. Only the rectangle of
// the pass just before counts: a palette that was closed, or not drawn, in
// between is not on screen, so a press in the frame that opens it again (a
// click on the search box) must not be taken as a click outside it.
struct Shown {
  tk::Rect rect;
  std::uint64_t pass = 0;
};

// One candidate row, the full width and 36 points high: its icon, its label
// and its detail at the right in weak text. Answers whether it was clicked;
// a hit that can't run now is drawn weak but is chosen all the same, so
// that running it can say why it can't.
bool draw_hit(tk::Ui& ui, const Hit& hit, std::size_t index, bool selected) {
  const tk::Id id = window_id().with("hit").with(index);
  const tk::Response r = ui.allocate_exact({ui.available_size().x, kRowHeight}, tk::Sense::clicks(), id);
  const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
  if (selected) ui.painter().rect_filled(r.rect, 6, tokens.selection);
  const auto [hover, press] = theme::Press::track(ui, r);
  theme::Press::wash(hover, press, ui, r.rect, 6, selected);
  const tk::Color32 weak = ui.visuals().weak_text();
  const tk::Color32 text = hit.enabled ? ui.visuals().text_color() : weak;
  widgets::icons::paint(ui, tk::Rect::from_min_size({r.rect.min.x + 8, r.rect.min.y + 9}, {18, 18}), hit.icon, 17,
                        text);
  const float y = r.rect.center().y;
  const tk::FontId detail_font = dialogs::family_font(ui.ctx(), "proportional", 12.0f);
  const float detail_room = std::min(r.rect.width() * 0.42f, 220.0f);
  const std::string detail = widgets::fit_left(ui.ctx(), hit.detail, detail_font, detail_room);
  const float detail_width = detail.empty() ? 0.0f : widgets::text_width(ui.ctx(), detail, detail_font);
  if (!detail.empty())
    widgets::row_text(ui, r.rect.max.x - 10 - detail_width, y, detail, detail_font, weak, detail_width + 1);
  const float label_x = r.rect.min.x + 36;
  const float label_room = std::max(r.rect.max.x - 10 - detail_width - 24 - label_x, 0.0f);
  widgets::row_text(ui, label_x, y, hit.label, dialogs::family_font(ui.ctx(), "proportional", 13.5f), text,
                    label_room);
  if (r.hovered) ui.ctx().set_cursor(tk::CursorIcon::PointingHand);
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  node.role = tk::Role::ListBoxOption;
  node.label = hit.label;
  node.description = hit.detail;
  node.selected = selected;
  node.enabled = hit.enabled;
  node.bounds = r.rect;
  return r.clicked;
}

}  // namespace

std::optional<std::uint32_t> score(std::string_view text, std::string_view folded_query, bool rtl) {
  if (folded_query.empty()) return 0;
  const std::string folded = quarn_render::text::fold_case(text);
  if (const auto at = folded.find(folded_query); at != std::string::npos) return static_cast<std::uint32_t>(at);

  // Right-to-left readers often type the words of a label in another order:
  // each word found anywhere is a match, as early as the earliest word.
  if (rtl) {
    std::vector<std::string_view> words;
    std::size_t pos = 0, start = 0;
    bool spaced = false;
    while (pos < folded_query.size()) {
      const std::size_t before = pos;
      const char32_t c = quarn_platform::utf8::next_lossy(folded_query, pos);
      if (u_isUWhiteSpace(static_cast<UChar32>(c))) {
        spaced = true;
        if (before > start) words.push_back(folded_query.substr(start, before - start));
        start = pos;
      }
    }
    if (folded_query.size() > start) words.push_back(folded_query.substr(start));
    if (spaced && !words.empty()) {
      std::optional<std::size_t> best;
      for (std::string_view word : words) {
        const auto at = folded.find(word);
        if (at == std::string::npos) {
          best.reset();
          break;
        }
        best = std::min(best.value_or(at), at);
      }
      if (best) return static_cast<std::uint32_t>(*best);
    }
  }

  // The query's characters in order, however far apart: a weak match that
  // ranks below any early substring.
  std::size_t at = 0;
  std::size_t q = 0;
  while (q < folded_query.size()) {
    const char32_t want = quarn_platform::utf8::next_lossy(folded_query, q);
    bool found = false;
    while (at < folded.size())
      if (quarn_platform::utf8::next_lossy(folded, at) == want) {
        found = true;
        break;
      }
    if (!found) return std::nullopt;
  }
  return kScatteredScore;
}

std::optional<std::uint32_t> score(std::string_view text, std::string_view folded_query) {
  return score(text, folded_query, i18n::current().rtl());
}

std::string fold_query(std::string_view query) {
  return quarn_render::text::fold_case(trim(query));
}

std::vector<Hit> gathered(std::string_view folded, const Host& host,
                          std::span<const catalog::ToolGroup> groups) {
  std::vector<Hit> hits;
  for (const cmd::CommandSpec& spec : cmd::COMMANDS) {
    const std::string english = host.current_label(spec);
    // "Undo Add text" is translated part by part, not looked up whole.
    std::string label = i18n::command_label(english);
    std::optional<std::uint32_t> s = score_either(label, english, folded);
    if (!s) {
      s = score(spec.id, folded);
      if (!s) continue;
      *s += kIdPenalty;
    }
    Hit hit;
    hit.score = *s;
    hit.label = std::move(label);
    hit.menu = spec.menu ? i18n::t(*spec.menu) : i18n::t("Command");
    if (spec.shortcut) hit.shortcut = host.shortcut_label(*spec.shortcut);
    hit.detail = hit.shortcut.value_or(hit.menu);
    hit.icon = spec.icon;
    hit.command = std::string(spec.id);
    hit.enabled = host.command_enabled(spec);
    hits.push_back(std::move(hit));
  }
  // Only what is ready is offered: a group with no ready tool is left out
  // whole, and a planned tool never shows. Each group is followed by its
  // own tools, which rank one behind a command or group of the same match.
  for (const catalog::ToolGroup& group : groups) {
    if (!group.has_ready_items()) continue;
    const std::string title = i18n::t(group.title);
    if (auto s = score_either(title, group.title, folded)) {
      Hit hit;
      hit.score = *s;
      hit.label = title;
      hit.menu = i18n::t("Tool");
      hit.detail = hit.menu;
      hit.icon = group.icon;
      hit.group = std::string(group.id);
      hit.enabled = !group.tag;
      hits.push_back(std::move(hit));
    }
    for (const auto& ready : group.ready_sections()) {
      for (const catalog::ToolItem* item : ready.second) {
        // Tools whose command is in the table are candidates as commands already.
        if (cmd::command(item->command)) continue;
        std::string name = i18n::t(item->title);
        std::optional<std::uint32_t> s = score_either(name, item->title, folded);
        if (!s) {
          s = score(item->command, folded);
          if (!s) continue;
          *s += kIdPenalty;
        }
        Hit hit;
        hit.score = *s + 1;
        hit.label = std::move(name);
        hit.menu = title;
        hit.detail = title;
        hit.icon = item->icon;
        hit.group = std::string(group.id);
        hit.command = std::string(item->command);
        hit.enabled = !item->tag;
        hits.push_back(std::move(hit));
      }
    }
  }
  return hits;
}

std::vector<Hit> candidates(std::string_view folded, const Host& host,
                            std::span<const catalog::ToolGroup> groups) {
  std::vector<Hit> hits = gathered(folded, host, groups);
  // Equal scores keep the order the candidates were gathered in, whether
  // they can run now or not.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.score < b.score; });
  if (hits.size() > kMaxHits) hits.resize(kMaxHits);
  return hits;
}

tk::Id window_id() {
  return tk::Id::from("palette");
}
tk::Id query_field_id() {
  return tk::Id::from("palette").with("query");
}

void frame(tk::Context& ctx, State& state, Host& host) {
  tk::Memory& memory = ctx.memory();
  const tk::Id closed_id = window_id().with("closed-pass");
  if (!state.open) {
    memory.insert(closed_id, ctx.pass());
    return;
  }
  // Closed in the last frame and open now: something drawn before the
  // palette in this frame opened it, so this frame's keys were pressed
  // before it was there and choose nothing in it.
  const bool opened_now = memory.read<std::uint64_t>(closed_id) == ctx.pass() - 1;
  tk::InputState& input = ctx.input();
  auto pressed = [&](tk::Key key) { return !opened_now && input.key_pressed(key); };
  if (pressed(tk::Key::Escape)) {
    input.remove_if([](const tk::Event& e) {
      const auto* k = std::get_if<tk::event::Key>(&e);
      return k && k->key == tk::Key::Escape;
    });
    state.open = false;
    return;
  }

  const std::string folded = fold_query(state.query);
  const std::vector<Hit> hits = candidates(folded, host);

  std::size_t selected = 0;
  if (memory.read<std::string>(selected_query_id()) == folded)
    selected = memory.read<std::size_t>(selected_id()).value_or(0);
  const std::size_t last = hits.empty() ? 0 : hits.size() - 1;
  selected = std::min(selected, last);
  if (pressed(tk::Key::ArrowDown))
    selected = std::min(selected + 1, last);
  else if (pressed(tk::Key::ArrowUp) && selected > 0)
    --selected;
  memory.insert(selected_query_id(), folded);
  memory.insert(selected_id(), selected);

  if (input.pressed(tk::PointerButton::Primary) && input.pointer_pos) {
    if (const Shown* shown = memory.get<Shown>(rect_id());
        shown && shown->pass + 1 == ctx.pass() && !shown->rect.contains(*input.pointer_pos)) {
      state.open = false;
      state.query.clear();
      return;
    }
  }

  // Centred on the window itself, wherever the side panels and bars leave
  // room: the palette floats over all of them.
  const tk::Rect content = ctx.screen_rect();
  const tk::Vec2 pos{content.center().x - (kWidth + 2 * kFrameMargin) / 2, content.min.y + kTopGap};
  const tk::Visuals& visuals = ctx.style().visuals;
  const bool enter = pressed(tk::Key::Enter);
  std::optional<std::size_t> chosen;

  auto content_of = [&](tk::Ui& ui) {
    bool entered = false;
    ui.horizontal([&](tk::Ui& row) {
      const tk::Rect icon = row.allocate_space({18, 18});
      widgets::icons::paint(row, icon, "search", 18, row.visuals().weak_text());
      // The field keeps the keyboard: whenever it lacks it, it asks again.
      if (!ctx.has_focus(query_field_id())) ctx.request_focus(query_field_id());
      const auto field = tk::TextEdit::single_line(state.query)
                             .id(query_field_id())
                             .font(dialogs::family_font(ctx, "proportional", 15.0f))
                             .hint_text(i18n::t("Search tools and commands\u2026"))
                             .label(i18n::t("Search tools and commands"))
                             .desired_width(row.available_size().x)
                             .show(row);
      entered = enter && (field.response.has_focus || field.response.lost_focus);
    });
    ui.separator();
    for (std::size_t i = 0; i < hits.size(); ++i)
      if (draw_hit(ui, hits[i], i, i == selected)) chosen = i;
    if (hits.empty())
      ui.label(i18n::t("No matching tools"));
    ui.add_space(2);
    if (!chosen && entered && selected < hits.size()) chosen = selected;
  };
  tk::AreaResponse shown = tk::Area(window_id(), tk::Order::Foreground)
                               .fixed_pos(pos)
                               .min_size({kWidth + 2 * kFrameMargin, 0})
                               .max_size({kWidth + 2 * kFrameMargin, content.height()})
                               .fill(visuals.window_fill, visuals.window_stroke, {kFrameMargin, kFrameMargin}, 10)
                               .show(ctx, content_of);
  memory.insert(rect_id(), Shown{shown.rect, ctx.pass()});
  tk::AccessNode& node = ctx.access().node(window_id());
  node.role = tk::Role::Window;
  node.label = i18n::t("Find tools and commands…");
  node.bounds = shown.rect;

  if (!chosen) return;
  const Hit hit = hits[*chosen];
  state.open = false;
  state.query.clear();
  if (hit.group) host.select_tool(*hit.group);
  if (hit.command) host.run_command(*hit.command);
}

}  // namespace quarn_desktop::palette
