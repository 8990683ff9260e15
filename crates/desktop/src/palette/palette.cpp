#include "quarn_desktop/palette/palette.hpp"

#include <algorithm>

#include <unicode/uchar.h>

#include "quarn_desktop/i18n/text.hpp"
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
constexpr float kWidth = 520.0f;
constexpr float kTopGap = 96.0f;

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

// One candidate row: its label, and its detail at the right in weak text.
// Answers whether it was clicked; a candidate that can't run isn't.
bool draw_hit(tk::Ui& ui, const Hit& hit, bool selected) {
  bool clicked = false;
  ui.scope([&](tk::Ui& row) {
    row.set_enabled(hit.enabled);
    const tk::Response r = row.selectable(selected, hit.label);
    const float size = row.style().button_size;
    const tk::Vec2 detail = row.ctx().text_size(hit.detail, size);
    const float pad = row.spacing().button_padding.x;
    row.painter().text({r.rect.max.x - pad - detail.x, r.rect.center().y - detail.y / 2}, hit.detail, size,
                       row.visuals().weak_text());
    if (tk::AccessNode* node = row.ctx().access().find(r.id)) {
      node->description = hit.detail;
      node->enabled = hit.enabled;
    }
    clicked = r.clicked && hit.enabled;
  });
  return clicked;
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

std::vector<Hit> candidates(std::string_view folded, const Host& host) {
  std::vector<Hit> hits;
  for (const cmd::CommandSpec& spec : cmd::COMMANDS) {
    const std::string english = host.current_label(spec);
    std::string label = i18n::t(english);
    std::optional<std::uint32_t> s = score_either(label, english, folded);
    if (!s) {
      s = score(spec.id, folded);
      if (!s) continue;
      *s += kIdPenalty;
    }
    Hit hit;
    hit.score = *s;
    hit.label = std::move(label);
    if (spec.shortcut)
      hit.detail = host.shortcut_label(*spec.shortcut);
    else if (spec.menu)
      hit.detail = i18n::t(*spec.menu);
    else
      hit.detail = i18n::t("Command");
    hit.icon = spec.icon;
    hit.command = std::string(spec.id);
    hit.enabled = host.command_enabled(spec);
    hits.push_back(std::move(hit));
  }
  for (const catalog::ToolGroup& group : catalog::TOOL_GROUPS) {
    if (!group.has_ready_items()) continue;
    const std::string title = i18n::t(group.title);
    if (auto s = score_either(title, group.title, folded)) {
      Hit hit;
      hit.score = *s;
      hit.label = title;
      hit.detail = i18n::t("Tool");
      hit.icon = group.icon;
      hit.group = std::string(group.id);
      hit.enabled = !group.tag;
      hits.push_back(std::move(hit));
    }
    for (const auto& [section, items] : group.ready_sections()) {
      (void)section;
      for (const catalog::ToolItem* item : items) {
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
        hit.detail = title;
        hit.icon = item->icon;
        hit.group = std::string(group.id);
        hit.command = std::string(item->command);
        hit.enabled = !item->tag;
        hits.push_back(std::move(hit));
      }
    }
  }
  // On equal scores what can run now comes first.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    return std::pair(a.score, !a.enabled) < std::pair(b.score, !b.enabled);
  });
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
  if (!state.open) return;
  tk::InputState& input = ctx.input();
  if (input.key_pressed(tk::Key::Escape)) {
    input.remove_if([](const tk::Event& e) {
      const auto* k = std::get_if<tk::event::Key>(&e);
      return k && k->key == tk::Key::Escape;
    });
    state.open = false;
    return;
  }

  const std::string folded = fold_query(state.query);
  const std::vector<Hit> hits = candidates(folded, host);

  tk::Memory& memory = ctx.memory();
  std::size_t selected = 0;
  if (memory.read<std::string>(selected_query_id()) == folded)
    selected = memory.read<std::size_t>(selected_id()).value_or(0);
  const std::size_t last = hits.empty() ? 0 : hits.size() - 1;
  selected = std::min(selected, last);
  if (input.key_pressed(tk::Key::ArrowDown))
    selected = std::min(selected + 1, last);
  else if (input.key_pressed(tk::Key::ArrowUp) && selected > 0)
    --selected;
  memory.insert(selected_query_id(), folded);
  memory.insert(selected_id(), selected);

  if (input.pressed(tk::PointerButton::Primary) && input.pointer_pos) {
    if (const tk::Rect* shown = memory.get<tk::Rect>(rect_id());
        shown && !shown->contains(*input.pointer_pos)) {
      state.open = false;
      state.query.clear();
      return;
    }
  }

  // Before the panels are laid out the whole screen is the content area.
  tk::Rect content = ctx.content_rect();
  if (!(content.width() > 0 && content.height() > 0)) content = ctx.screen_rect();
  const tk::Vec2 pos{content.center().x - kWidth / 2, content.min.y + kTopGap};
  const tk::Visuals& visuals = ctx.style().visuals;
  const bool enter = input.key_pressed(tk::Key::Enter);
  std::optional<std::size_t> chosen;

  auto content_of = [&](tk::Ui& ui) {
    ctx.request_focus(query_field_id());
    tk::TextEdit::single_line(state.query)
        .id(query_field_id())
        .hint_text(i18n::t("Find tools and commands…"))
        .desired_width(kWidth - 24)
        .show(ui);
    for (std::size_t i = 0; i < hits.size(); ++i)
      if (draw_hit(ui, hits[i], i == selected)) chosen = i;
  };
  tk::AreaResponse shown = tk::Area(window_id(), tk::Order::Foreground)
                               .fixed_pos(pos)
                               .min_size({kWidth, 0})
                               .max_size({kWidth, content.height()})
                               .fill(visuals.window_fill, visuals.window_stroke, {12, 12}, 10)
                               .show(ctx, content_of);
  memory.insert(rect_id(), shown.rect);
  tk::AccessNode& node = ctx.access().node(window_id());
  node.role = tk::Role::Window;
  node.label = i18n::t("Find tools and commands…");
  node.bounds = shown.rect;

  if (!chosen && enter && !hits.empty() && hits[selected].enabled) chosen = selected;
  if (!chosen) return;
  const Hit hit = hits[*chosen];
  state.open = false;
  state.query.clear();
  if (hit.group) host.select_tool(*hit.group);
  if (hit.command) host.run_command(*hit.command);
}

}  // namespace quarn_desktop::palette
