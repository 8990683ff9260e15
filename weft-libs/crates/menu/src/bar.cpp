#include "weft_menu/bar.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <weft_quit/close.hpp>

namespace weft_menu::bar {

using TKey = weft_keymap::toolkit::Key;
using nav::Nav;

namespace {

constexpr float kArrowStrip = 16.0f;
constexpr float kMinRegion = 64.0f;

ImVec2 iv(Vec2 v) { return {v.x, v.y}; }
Vec2 vv(ImVec2 v) { return {v.x, v.y}; }

float text_width(std::string_view s) {
  return ImGui::CalcTextSize(s.data(), s.data() + s.size()).x;
}

Id hash_id(std::string_view s, Id seed) { return ImHashStr(s.data(), s.size(), seed); }
Id hash_id(std::size_t v, Id seed) { return ImHashData(&v, sizeof v, seed); }

// Paints rich text at `pos`; underlined sections get a 1-point stroke.
void paint(ImDrawList* dl, Vec2 pos, const RichText& text, ImU32 color) {
  float x = pos.x;
  const float h = ImGui::GetTextLineHeight();
  for (const Section& s : text.sections) {
    x += s.leading_space;
    dl->AddText(ImVec2(x, pos.y), color, s.text.data(), s.text.data() + s.text.size());
    const float w = text_width(s.text);
    if (s.underline) dl->AddLine(ImVec2(x, pos.y + h - 1.0f), ImVec2(x + w, pos.y + h - 1.0f), color, 1.0f);
    x += w;
  }
}

Modifiers no_mods() { return Modifiers{}; }

bool plain_letter_mods(const Modifiers& m) { return !m.alt && !m.ctrl && !m.command && !m.mac_cmd; }

}  // namespace

std::string english(std::string_view text) { return std::string(text); }

BarStyle BarStyle::from_style() {
  const ImGuiStyle& st = ImGui::GetStyle();
  BarStyle s;
  s.padding = vv(st.FramePadding);
  s.text_color = ImGui::GetColorU32(ImGuiCol_Text);
  // 12 interaction heights: wide enough for labels with shortcuts.
  s.min_menu_width = 12.0f * ImGui::GetFrameHeight();
  s.separator_spacing = 9.0f;
  return s;
}

std::vector<Entry> entries(const std::vector<model::Node>& nodes) {
  std::vector<Entry> out;
  for (const model::Node& n : nodes) {
    if (const auto* item = std::get_if<model::Item>(&n)) {
      out.push_back(Entry{Entry::Kind::Item, item, {}, nullptr});
    } else if (std::holds_alternative<model::Separator>(n)) {
      out.push_back(Entry{Entry::Kind::Separator, nullptr, {}, nullptr});
    } else if (const auto* sub = std::get_if<model::Submenu>(&n)) {
      out.push_back(Entry{Entry::Kind::Submenu, nullptr, sub->title, &sub->children});
    }
  }
  return out;
}

bool any_enabled(const driver::Gate& gate, const model::Node& node) {
  if (const auto* item = std::get_if<model::Item>(&node)) return item->enabled && gate.allows_command(item->command);
  if (const auto* sub = std::get_if<model::Submenu>(&node)) {
    return std::any_of(sub->children.begin(), sub->children.end(),
                       [&](const model::Node& c) { return any_enabled(gate, c); });
  }
  return false;
}

RichText Marks::text(std::optional<std::string_view> mark, std::string_view label, std::optional<char32_t> letter,
                     const std::function<float(std::string_view)>& measure) const {
  RichText job;
  float indent = gutter;
  if (mark) {
    job.sections.push_back(Section{std::string(*mark), 0.0f, false});
    indent = std::max(gutter - measure(*mark), 0.0f);
  }
  keys::append_underlined(job, label, indent, letter);
  return job;
}

void access(Ctx& ctx, Id id, Role role, std::string_view label, std::optional<char32_t> letter,
            std::optional<bool> toggled, std::optional<std::string_view> shortcut) {
  AccessNode* node = ctx.access_node(id);
  if (!node) return;
  node->role = role;
  node->label = std::string(label);
  if (letter) node->access_key = keys::encode_utf8(*letter);
  node->toggled = toggled;
  if (shortcut) node->shortcut = std::string(*shortcut);
}

bool pointer_on(Ctx& ctx, const Rect& rect) {
  const auto& p = ctx.input.pointer;
  if (!p || !rect.contains(*p)) return false;
  ImGuiContext& g = *GImGui;
  ImGuiWindow* current = g.CurrentWindow;
  return g.HoveredWindow && current && g.HoveredWindow->RootWindow == current->RootWindow;
}

LevelLimit level_limit(float content_top, float content_bottom, std::optional<float> top_limit, float chrome,
                       std::size_t depth, std::optional<Rect> anchor, std::optional<float> remembered) {
  const float top = top_limit ? std::max(content_top, *top_limit) : content_top;
  float available = (content_bottom - 6.0f) - (top + 6.0f);
  if (depth >= 2 && anchor) {
    const float below = (content_bottom - 6.0f) - anchor->min.y;
    const float above = anchor->max.y - (top + 6.0f);
    const float needed = remembered ? *remembered : std::numeric_limits<float>::infinity();
    const float placed_top = anchor->min.y - (chrome - 2.0f) / 2.0f;
    float limit = below;
    if (needed > below && above > below && placed_top + std::min(needed, above) + chrome > content_bottom) {
      limit = above;
    }
    available = std::min(available, limit);
  }
  LevelLimit out;
  out.max_height = available - chrome;
  if (!std::isfinite(out.max_height)) out.max_height = kMinRegion;
  out.max_height = std::max(out.max_height, kMinRegion);
  if (remembered && *remembered > out.max_height + 0.5f) {
    out.arrows = true;
    out.max_height -= 2.0f * kArrowStrip;
  }
  return out;
}

std::pair<std::vector<std::string>, std::vector<std::optional<char32_t>>> Draw::mnemonics_of(
    const std::vector<MnemonicSource>& rows) const {
  std::vector<std::string> texts;
  for (const auto& r : rows) texts.push_back(r.display);
  if (!mnemonics) return {texts, std::vector<std::optional<char32_t>>(rows.size())};

  auto table = [&](const MnemonicSource& r) -> std::optional<char32_t> {
    if (!r.labeled) return std::nullopt;
    for (const auto& [key, letter] : mnemonic_presets)
      if (key == r.labeled->lookup_key()) return letter;
    return std::nullopt;
  };
  std::vector<std::string> english_texts;
  std::vector<std::optional<char32_t>> prefs;
  for (const auto& r : rows) {
    std::string e;
    if (r.english) {
      e = *r.english;
    } else if (r.labeled && english) {
      e = english(*r.labeled).value_or("");
    }
    english_texts.push_back(std::move(e));
    prefs.push_back(table(r));
  }
  const auto english_letters = keys::assign(english_texts, prefs);

  std::vector<std::optional<char32_t>> final_prefs(rows.size());
  std::vector<bool> lengthened(rows.size(), false);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bool has_ascii = std::any_of(texts[i].begin(), texts[i].end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    if (english_letters[i] && !has_ascii) {
      const std::string tag = "(" + keys::encode_utf8(*english_letters[i]) + ")";
      std::string& t = texts[i];
      auto ends = [&](std::string_view suffix) { return t.size() >= suffix.size() && t.ends_with(suffix); };
      if (t.size() >= 3 && (ends("…") || ends("..."))) {
        const std::size_t cut = ends("…") ? t.size() - std::string_view("…").size() : t.size() - 3;
        t.insert(cut, tag);
      } else {
        t += tag;
      }
      lengthened[i] = true;
      final_prefs[i] = english_letters[i];
    } else {
      final_prefs[i] = prefs[i];
    }
  }
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (lengthened[i]) order.push_back(i);
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!lengthened[i]) order.push_back(i);
  std::vector<std::string> ordered_texts;
  std::vector<std::optional<char32_t>> ordered_prefs;
  for (std::size_t i : order) {
    ordered_texts.push_back(texts[i]);
    ordered_prefs.push_back(final_prefs[i]);
  }
  const auto got = keys::assign(ordered_texts, ordered_prefs);
  std::vector<std::optional<char32_t>> letters(rows.size());
  for (std::size_t k = 0; k < order.size(); ++k) letters[order[k]] = got[k];
  return {texts, letters};
}

void Draw::level(std::size_t depth, const std::vector<Entry>& items, Nav& nav, Vec2 pos, float min_width) {
  const std::size_t L = depth == 0 ? 0 : depth - 1;
  const ImGuiStyle& st = ImGui::GetStyle();
  const Id level_id = hash_id(fmt::format("level-{}", L), nav.title_ids.empty() ? 1u : nav.title_ids[0]) ^
                      (L < nav.open_sub_ids.size() && L > 0 && nav.open_sub_ids[L - 1] ? *nav.open_sub_ids[L - 1] : 0u);

  // 1. Records of this level start afresh; deeper levels are dropped.
  nav.rows.resize(L);
  nav.level_ids.resize(L);
  nav.level_rects.resize(L);
  nav.level_heights.resize(L);
  nav.rows.emplace_back();
  nav.level_ids.push_back(level_id);
  nav.level_rects.push_back(Rect::nothing());
  nav.level_heights.push_back(0.0f);
  if (nav.anchors.size() <= L) nav.anchors.resize(L + 1);
  if (nav.holds.size() <= L) nav.holds.resize(L + 1);
  nav.renew(ctx, L);

  // Texts and letters of the level.
  std::vector<MnemonicSource> sources;
  for (const Entry& e : items) {
    if (e.kind == Entry::Kind::Item) {
      sources.push_back(MnemonicSource{e.item->label, Labeled{e.item->label, e.item->command}, std::nullopt});
    } else if (e.kind == Entry::Kind::Submenu) {
      sources.push_back(MnemonicSource{std::string(e.title), Labeled{std::string(e.title), std::nullopt}, std::nullopt});
    }
  }
  auto [texts, letters] = mnemonics_of(sources);

  Marks marks;
  marks.gutter = std::max(text_width(style.check + " "), text_width(style.radio + " "));
  const float row_h = ImGui::GetFrameHeight();
  const float pad_x = style.padding.x;

  // Row widths and the content height are known before drawing.
  struct Prepared {
    std::size_t entry;
    std::size_t source;
    std::string shortcut;
  };
  std::vector<Prepared> prepared;
  float width = std::max(min_width - 2.0f * st.WindowPadding.x, 0.0f);
  float content_h = 0.0f;
  {
    bool something = false;
    std::size_t src = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Entry& e = items[i];
      if (e.kind == Entry::Kind::Separator) {
        const bool later = std::any_of(items.begin() + i + 1, items.end(),
                                       [](const Entry& x) { return x.kind != Entry::Kind::Separator; });
        if (something && later) {
          prepared.push_back(Prepared{i, SIZE_MAX, {}});
          content_h += style.separator_spacing;
          something = false;
        }
        continue;
      }
      std::string shortcut;
      if (e.kind == Entry::Kind::Item && e.item->shortcut) {
        shortcut = e.item->shortcut->display(shortcut_words ? weft_keymap::chord::Style::Words
                                                            : weft_keymap::chord::Style::Symbols);
      }
      float w = 2.0f * pad_x + marks.gutter + text_width(texts[src]);
      if (!shortcut.empty()) w += row_h + text_width(shortcut);
      if (e.kind == Entry::Kind::Submenu) w += row_h;
      width = std::max(width, w);
      prepared.push_back(Prepared{i, src, std::move(shortcut)});
      content_h += row_h;
      something = true;
      ++src;
    }
  }

  // 2-5. Height limit and scroll arrows.
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float chrome = 2.0f * st.WindowPadding.y + 2.0f;
  const Id height_key = hash_id("content-height", level_id);
  const Id offset_key = hash_id("pending-offset", level_id);
  const float* remembered = ctx.get<float>(height_key);
  const LevelLimit limit =
      level_limit(vp->WorkPos.y, vp->WorkPos.y + vp->WorkSize.y, nav.top_limit, chrome, depth,
                  L < nav.anchors.size() ? nav.anchors[L] : std::nullopt,
                  remembered ? std::optional<float>(*remembered) : std::nullopt);
  const float region_h = std::min(content_h, limit.max_height);
  const float total_h = region_h + (limit.arrows ? 2.0f * kArrowStrip : 0.0f) + 2.0f * st.WindowPadding.y;
  const float total_w = width + 2.0f * st.WindowPadding.x;

  // Keep the level on screen: shift up (or left) when it would run past the edge.
  Vec2 at = pos;
  const float bottom = vp->WorkPos.y + vp->WorkSize.y;
  if (at.y + total_h > bottom) at.y = std::max(bottom - total_h, nav.top_limit.value_or(vp->WorkPos.y));
  const float right = vp->WorkPos.x + vp->WorkSize.x;
  if (at.x + total_w > right) at.x = std::max(right - total_w, vp->WorkPos.x);

  ImGui::SetNextWindowPos(iv(at));
  ImGui::SetNextWindowSize(ImVec2(total_w, total_h));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoNav;
  ImGui::Begin(fmt::format("##weft-menu-level-{:08x}", level_id).c_str(), nullptr, flags);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  if (AccessNode* n = ctx.access_node(level_id)) n->role = Role::Menu;

  // Rows sit flush against each other; the style's spacing would push the last rows out of the region.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  if (limit.arrows) ImGui::Dummy(ImVec2(width, kArrowStrip));
  if (auto pending = ctx.take<float>(offset_key)) ImGui::SetNextWindowScroll(ImVec2(0.0f, *pending));
  ImGui::BeginChild("rows", ImVec2(width, region_h), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoNav);
  ImGuiWindow* region = ImGui::GetCurrentWindow();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool pointer_moved = ctx.input.pointer_delta.x != 0.0f || ctx.input.pointer_delta.y != 0.0f;
  const nav::Hold hold_now = nav.holds[L];
  const Rect clip{vv(region->ClipRect.Min), vv(region->ClipRect.Max)};

  for (const Prepared& p : prepared) {
    const Entry& e = items[p.entry];
    const Vec2 origin = vv(ImGui::GetCursorScreenPos());
    if (e.kind == Entry::Kind::Separator) {
      ImGui::Dummy(ImVec2(width, style.separator_spacing));
      const float y = origin.y + style.separator_spacing * 0.5f;
      dl->AddLine(ImVec2(origin.x, y), ImVec2(origin.x + width, y), ImGui::GetColorU32(ImGuiCol_Separator));
      continue;
    }
    const std::size_t i = nav.rows[L].size();
    const Rect rect{origin, {origin.x + width, origin.y + row_h}};
    const Id row_id = hash_id(p.entry, level_id);
    ImGui::Dummy(ImVec2(width, row_h));
    const bool is_sub = e.kind == Entry::Kind::Submenu;
    bool enabled;
    if (is_sub) {
      enabled = std::any_of(e.children->begin(), e.children->end(),
                            [&](const model::Node& c) { return any_enabled(gate, c); });
    } else {
      enabled = e.item->enabled && gate.allows_command(e.item->command);
    }
    const bool holding = hold_now.state == nav::HoldState::Holding;
    const bool highlighted =
        enabled && (holding ? hold_now.row == i
                            : (L < nav.cursor.size() && nav.cursor[L] && *nav.cursor[L] == i));
    const bool hovered = pointer_on(ctx, rect) && ctx.input.pointer && clip.contains(*ctx.input.pointer);
    const nav::RowResponse response{row_id, rect, hovered};
    const std::optional<Id> open_sub = nav.open_sub_of(ctx, L);
    const bool sub_open = is_sub && open_sub == nav::submenu_id(row_id);

    if (sub_open) {
      dl->AddRectFilled(iv(rect.min), iv(rect.max), ImGui::GetColorU32(ImGuiCol_Header));
    }
    if (highlighted) dl->AddRectFilled(iv(rect.min), iv(rect.max), ImGui::GetColorU32(ImGuiCol_HeaderHovered));

    std::optional<std::string_view> mark;
    std::optional<bool> toggled;
    Role role = Role::MenuItem;
    if (!is_sub) {
      if (const auto* c = std::get_if<model::mark::Check>(&e.item->mark)) {
        role = Role::MenuItemCheckBox;
        toggled = c->on;
        if (c->on) mark = style.check;
      } else if (const auto* r = std::get_if<model::mark::Radio>(&e.item->mark)) {
        role = Role::MenuItemRadio;
        toggled = r->on;
        if (r->on) mark = style.radio;
      }
    }
    const std::optional<char32_t> letter = letters[p.source];
    const RichText label = marks.text(mark, texts[p.source], nav.underline ? letter : std::nullopt, text_width);
    float alpha = enabled ? 1.0f : std::clamp(st.DisabledAlpha, 0.0f, 1.0f);
    ImVec4 col = st.Colors[ImGuiCol_Text];
    col.w *= alpha;
    const ImU32 text_col = ImGui::GetColorU32(col);
    const float text_y = rect.min.y + st.FramePadding.y;
    paint(dl, {rect.min.x + pad_x, text_y}, label, text_col);
    if (!p.shortcut.empty()) {
      dl->AddText(ImVec2(rect.max.x - pad_x - text_width(p.shortcut), text_y), text_col, p.shortcut.c_str());
    }
    if (is_sub) {
      ImGui::RenderArrow(dl, ImVec2(rect.max.x - pad_x - ImGui::GetFontSize(), text_y), text_col, ImGuiDir_Right,
                         1.0f);
    }

    if (AccessNode* n = ctx.access_node(row_id)) n->enabled = enabled;
    access(ctx, row_id, role, texts[p.source], letter, toggled,
           p.shortcut.empty() ? std::nullopt : std::optional<std::string_view>(p.shortcut));

    nav.rows[L].push_back(nav::Row{is_sub ? std::nullopt : std::optional(e.item->command), row_id, rect, letter,
                                   enabled});

    if (!is_sub) {
      if (enabled && hovered && ctx.input.button_released(0)) {
        clicked = e.item->command;
        close_all = true;
      }
      // Moving onto a plain row closes a submenu the level had open.
      if (hovered && pointer_moved && !holding && open_sub) nav.set_open_sub(ctx, L, std::nullopt);
    } else if (enabled) {
      if (hovered && (pointer_moved || ctx.input.button_pressed(0)) && !holding) {
        nav.set_open_sub(ctx, L, nav::submenu_id(row_id));
      }
    }

    if (is_sub && enabled) {
      const bool was_holding = nav.holds[L].state == nav::HoldState::Holding && nav.holds[L].row_id == row_id;
      if (ctx.input.pointer) {
        const bool kept = nav.hold(ctx, L, i, response);
        if (was_holding && !kept) nav.hover_level = L;
      }
    }
    if (nav.holds[L].state == nav::HoldState::Holding) {
      if (nav.cursor.size() <= L) nav.cursor.resize(L + 1);
      nav.cursor[L] = nav.holds[L].row;
    } else {
      nav.after_row(ctx, L, i, highlighted, response, pointer_moved);
      if (highlighted && nav.reveal && L == nav.focus_level) {
        const float scroll = ImGui::GetScrollY();
        if (rect.min.y < clip.min.y) ImGui::SetScrollY(scroll - (clip.min.y - rect.min.y));
        if (rect.max.y > clip.max.y) ImGui::SetScrollY(scroll + (rect.max.y - clip.max.y));
        nav.reveal = false;
      }
    }

    // The open submenu of this row is the next level.
    if (is_sub && enabled && nav.open_sub_of(ctx, L) == nav::submenu_id(row_id)) {
      nav.anchors.resize(std::max(nav.anchors.size(), L + 2));
      nav.anchors[L + 1] = rect;
      if (AccessNode* n = ctx.access_node(row_id)) {
        n->has_popup = true;
        n->expanded = true;
      }
      const std::vector<Entry> children = entries(*e.children);
      level(depth + 1, children, nav, {rect.max.x + st.WindowPadding.x, rect.min.y - st.WindowPadding.y}, 0.0f);
    } else if (is_sub) {
      if (AccessNode* n = ctx.access_node(row_id)) {
        n->has_popup = true;
        n->expanded = false;
      }
    }
  }
  const float scroll = ImGui::GetScrollY();
  ImGui::EndChild();
  ImGui::PopStyleVar();

  // 8. Records of the level.
  ctx.put<float>(height_key, content_h);
  Rect inner{vv(region->Pos), {region->Pos.x + region->Size.x, region->Pos.y + region->Size.y}};
  if (content_h < inner.height()) inner.max.y = inner.min.y + content_h;
  nav.level_rects[L] = inner;
  nav.level_heights[L] = content_h;
  const float max_offset = std::max(content_h - region_h, 0.0f);

  // 9. A level opened from the keyboard highlights its first row.
  if (nav.enter_level == L) {
    nav.enter_level.reset();
    nav.step(L, true);
    ctx.request_repaint();
  }

  // 10. Scroll arrows.
  if (limit.arrows) {
    float offset = scroll;
    const Vec2 win_min = vv(ImGui::GetWindowPos());
    const float cx = win_min.x + total_w * 0.5f;
    const float strip_top[2] = {win_min.y + st.WindowPadding.y, win_min.y + st.WindowPadding.y + kArrowStrip + region_h};
    const float dir[2] = {-1.0f, 1.0f};
    ImDrawList* wdl = ImGui::GetWindowDrawList();
    for (int a = 0; a < 2; ++a) {
      const Rect strip{{win_min.x, strip_top[a]}, {win_min.x + total_w, strip_top[a] + kArrowStrip}};
      const bool arrow_enabled = a == 0 ? offset > 0.5f : offset < max_offset - 0.5f;
      const float cy = strip_top[a] + kArrowStrip * 0.5f;
      const float d = dir[a];
      const ImVec4 weak = st.Colors[ImGuiCol_TextDisabled];
      const ImU32 c = arrow_enabled ? ImGui::GetColorU32(ImGuiCol_Text)
                                    : ImGui::GetColorU32(ImVec4(weak.x * 0.5f, weak.y * 0.5f, weak.z * 0.5f, weak.w * 0.5f));
      wdl->AddTriangleFilled(ImVec2(cx - 6.0f, cy - d * 2.25f), ImVec2(cx + 6.0f, cy - d * 2.25f),
                             ImVec2(cx, cy + d * 2.25f), c);
      const Id arrow_id = hash_id(a == 0 ? "scroll-up" : "scroll-down", level_id);
      if (AccessNode* n = ctx.access_node(arrow_id)) {
        n->role = Role::Button;
        n->label = translate(a == 0 ? "Scroll menu up" : "Scroll menu down");
        n->enabled = arrow_enabled;
      }
      if (pointer_on(ctx, strip)) {
        if (arrow_enabled) {
          const float step = std::clamp(ctx.input.dt, 1.0f / 120.0f, 0.1f);
          offset += d * 600.0f * step;
          ctx.request_repaint();
        }
        for (const Event& ev : ctx.input.events)
          if (const auto* w = std::get_if<ev::Wheel>(&ev)) offset -= w->dy;
      }
    }
    offset = std::clamp(offset, 0.0f, max_offset);
    if (offset != scroll) ctx.put<float>(offset_key, offset);
  }
  ImGui::End();
}

std::vector<model::CommandRef> MenuBarUi::show(Ctx& ctx) {
  const BarStyle bar_style = style ? *style : BarStyle::from_style();
  const ImGuiStyle& st = ImGui::GetStyle();

  // 2. Navigation state, in line with the open popup.
  Nav nav = ctx.get<Nav>(nav_key()) ? *ctx.get<Nav>(nav_key()) : Nav{};
  std::optional<Id> popup = ctx.get<Id>(popup_key()) ? std::optional(*ctx.get<Id>(popup_key())) : std::nullopt;
  {
    std::optional<std::size_t> open_at;
    for (std::size_t i = 0; i < nav.title_ids.size(); ++i)
      if (popup == nav.title_ids[i]) {
        open_at = i;
        break;
      }
    if (open_at) {
      if (nav.open_title != open_at) {
        nav = nav.reset_keeping_titles();
        nav.open_title = open_at;
      }
    } else if (nav.open_title) {
      nav = nav.reset_keeping_titles();
    }
  }

  // 3. Keyboard state.
  keys::Keys kb = ctx.get<keys::Keys>(keys_key()) ? *ctx.get<keys::Keys>(keys_key()) : keys::Keys{};
  if (ctx.take<bool>(keys::shortcut_flag_key()).value_or(false)) {
    kb.focus.reset();
    kb.keyboard_open = false;
  }

  // 4. Convention; this system is neither Windows nor macOS, so Auto gives Other.
  const MenuConvention resolved = convention == MenuConvention::Auto ? MenuConvention::Other : convention;
  const bool keyboard_allowed = resolved != MenuConvention::Mac && !gate.blocks();
  if (!keyboard_allowed) {
    kb.focus.reset();
    kb.keyboard_open = kb.alt_down = kb.alt_alone = kb.select_first = false;
  } else {
    if (nav.open_title && kb.select_first) {
      nav.enter_level = 0;
      kb.select_first = false;
    }
    if (!nav.open_title && !kb.focus && !kb.select_first) kb.keyboard_open = false;
    nav.underline = kb.keyboard_open || kb.focus || kb.alt_down || ctx.input.mods.alt;
  }
  if (resolved == MenuConvention::Mac) nav.underline = false;

  // 5. This pass's drawing context.
  Draw draw{ctx, std::nullopt, bar_style, translate, mnemonic_presets, english_lookup, gate, armed_key(),
            resolved != MenuConvention::Mac, resolved != MenuConvention::Mac, false};

  // Titles and their widths.
  struct Title {
    std::string shown;
    std::optional<std::string> english_label;
    std::vector<std::size_t> menus;
  };
  const auto& menus = menus_->menus;
  std::vector<MnemonicSource> all_sources;
  for (const auto& m : menus) all_sources.push_back(MnemonicSource{m.title, Labeled{m.title, std::nullopt}, std::nullopt});
  const auto all_texts = draw.mnemonics_of(all_sources).first;
  std::vector<float> widths;
  for (const auto& t : all_texts) widths.push_back(text_width(t) + 2.0f * bar_style.padding.x);
  float sum = 0.0f;
  for (float w : widths) sum += w;

  // 6. The bar's width.
  float avail = ImGui::GetContentRegionAvail().x;
  float bar_w;
  if (max_width) {
    if (!std::isfinite(avail)) avail = *max_width;
    bar_w = std::max(std::min({sum + 0.5f, *max_width, avail}), 0.0f);
  } else {
    bar_w = std::max(avail, 0.0f);
  }
  const float bar_h = ImGui::GetFrameHeight();
  const Vec2 bar_min = vv(ImGui::GetCursorScreenPos());
  const Rect bar_rect{bar_min, {bar_min.x + bar_w, bar_min.y + bar_h}};
  ImGui::Dummy(ImVec2(bar_w, bar_h));
  nav.top_limit = bar_rect.max.y;
  if (AccessNode* n = ctx.access_node(id)) {
    n->role = Role::MenuBar;
    n->label = "";
  }

  // 3. Fitting rule.
  std::vector<Title> titles;
  if (sum <= bar_w) {
    for (std::size_t i = 0; i < menus.size(); ++i) titles.push_back(Title{menus[i].title, std::nullopt, {i}});
  } else if (!menus.empty()) {
    const std::string more = translate("⋯");
    const float reserve = 2.0f * bar_style.padding.x + text_width(more);
    std::size_t k = 0;
    float acc = 0.0f;
    while (k < widths.size() && acc + widths[k] <= bar_w - reserve) acc += widths[k++];
    if (k == 0) {
      Title t{translate("Menu"), std::string("Menu"), {}};
      for (std::size_t i = 0; i < menus.size(); ++i) t.menus.push_back(i);
      titles.push_back(std::move(t));
    } else {
      for (std::size_t i = 0; i < k; ++i) titles.push_back(Title{menus[i].title, std::nullopt, {i}});
      Title t{more, std::string("⋯"), {}};
      for (std::size_t i = k; i < menus.size(); ++i) t.menus.push_back(i);
      titles.push_back(std::move(t));
    }
  }

  // 4. Title letters.
  std::vector<MnemonicSource> sources;
  for (const Title& t : titles) {
    sources.push_back(t.english_label ? MnemonicSource{t.shown, std::nullopt, t.english_label}
                                      : MnemonicSource{t.shown, Labeled{t.shown, std::nullopt}, std::nullopt});
  }
  auto [title_texts, title_letters] = draw.mnemonics_of(sources);

  // A press outside every open level and outside the bar closes the menus.
  if (popup && ctx.input.button_pressed(0) && ctx.input.pointer && !bar_rect.contains(*ctx.input.pointer)) {
    const auto& p = *ctx.input.pointer;
    const bool inside = std::any_of(nav.level_rects.begin(), nav.level_rects.end(), [&](const Rect& r) {
      return !r.is_empty() && Rect{{r.min.x - st.WindowPadding.x, r.min.y - st.WindowPadding.y - kArrowStrip},
                                   {r.max.x + st.WindowPadding.x, r.max.y + st.WindowPadding.y + kArrowStrip}}
                                  .contains(p);
    });
    if (!inside) {
      popup.reset();
      nav = nav.reset_keeping_titles();
    }
  }

  // 5. Titles.
  std::vector<Id> ids;
  std::vector<Rect> title_rects;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool pressed = ctx.input.button_pressed(0);
  const bool released = ctx.input.button_released(0);
  float x = bar_min.x;
  std::optional<std::size_t> open_now = nav.open_title;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    const float w = text_width(title_texts[i]) + 2.0f * bar_style.padding.x;
    const Rect r{{x, bar_min.y}, {x + w, bar_min.y + bar_h}};
    x += w;
    const Id button_id = hash_id(i, id);
    const Id popup_id = hash_id("menu", button_id);
    ids.push_back(popup_id);
    title_rects.push_back(r);
    if (kb.focus == i) {
      dl->AddRectFilled(iv(r.min), iv(r.max), ImGui::GetColorU32(ImGuiCol_FrameBgHovered));
      dl->AddRect(iv(r.min), iv(r.max), ImGui::GetColorU32(ImGuiCol_Border));
    } else if (popup == popup_id) {
      dl->AddRectFilled(iv(r.min), iv(r.max), ImGui::GetColorU32(ImGuiCol_ButtonActive));
    } else if (pointer_on(ctx, r)) {
      dl->AddRectFilled(iv(r.min), iv(r.max), ImGui::GetColorU32(ImGuiCol_ButtonHovered));
    }
    RichText text;
    keys::append_underlined(text, title_texts[i], 0.0f, nav.underline ? title_letters[i] : std::nullopt);
    paint(dl, {r.min.x + bar_style.padding.x, r.min.y + st.FramePadding.y}, text, bar_style.text_color);
    if (AccessNode* n = ctx.access_node(button_id)) {
      n->role = Role::MenuItem;
      n->label = title_texts[i];
      n->expanded = popup == popup_id;
      if (title_letters[i]) n->access_key = keys::encode_utf8(*title_letters[i]);
    }

    // Opening with the pointer: the press opens, a second press closes.
    const bool on_it = pointer_on(ctx, r);
    const bool held_on = pressed && on_it;
    const bool click_released = pressed && released && on_it;
    if (held_on || click_released) {
      if (popup == popup_id) {
        popup.reset();
      } else {
        popup = popup_id;
        ctx.put<bool>(armed_key(), true);
        kb.focus.reset();
      }
    }
  }
  // Re-sync the navigation state with a popup changed by the pointer this pass.
  {
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < ids.size(); ++i)
      if (popup == ids[i]) at = i;
    if (at != open_now) {
      nav = nav.reset_keeping_titles();
      nav.open_title = at;
      nav.top_limit = bar_rect.max.y;
    }
  }
  // Switching menus by moving the pointer over another title.
  const bool moved = ctx.input.pointer_delta.x != 0.0f || ctx.input.pointer_delta.y != 0.0f;
  if (popup && moved && ctx.input.pointer) {
    const Vec2 p = *ctx.input.pointer;
    for (std::size_t i = 0; i < title_rects.size(); ++i) {
      const Rect& r = title_rects[i];
      if (p.x >= r.min.x && p.x <= r.max.x && p.y <= r.max.y && p.y > r.min.y - 1e9f && pointer_on(ctx, {{r.min.x, -1e9f}, r.max})) {
        if (popup != ids[i]) {
          popup = ids[i];
          nav = nav.reset_keeping_titles();
          nav.open_title = i;
          nav.top_limit = bar_rect.max.y;
        }
        break;
      }
    }
  }
  nav.title_ids = ids;

  // Menu content of the open title.
  if (nav.open_title && *nav.open_title < titles.size()) {
    const Title& t = titles[*nav.open_title];
    std::vector<Entry> list;
    std::vector<model::Node> held;
    if (t.english_label) {
      for (std::size_t m : t.menus) list.push_back(Entry{Entry::Kind::Submenu, nullptr, menus[m].title, &menus[m].nodes});
    } else {
      list = entries(menus[t.menus[0]].nodes);
    }
    const Rect& r = title_rects[*nav.open_title];
    draw.level(1, list, nav, {r.min.x, r.max.y}, bar_style.min_menu_width);
  }
  if (draw.close_all) {
    popup.reset();
    nav = nav.reset_keeping_titles();
  }

  // 7. Keys.
  const std::size_t n = titles.size();
  auto open_from_keyboard = [&](std::size_t i) {
    if (i >= ids.size()) return;
    popup = ids[i];
    kb.focus.reset();
    kb.keyboard_open = true;
    kb.select_first = true;
    ctx.request_repaint();
  };
  auto close_popups = [&]() {
    popup.reset();
    ctx.request_repaint();
  };
  if (n > 0) {
    // In-menu keys.
    if (popup && !nav.rows.empty()) {
      const std::size_t L = std::min(nav.focus_level, nav.rows.size() - 1);
      nav.focus_level = L;
      const nav::Row* row = nullptr;
      if (L < nav.cursor.size() && nav.cursor[L] && *nav.cursor[L] < nav.rows[L].size()) row = &nav.rows[L][*nav.cursor[L]];
      auto& in = ctx.input;
      if (in.consume_key(no_mods(), TKey::Escape)) {
        close_popups();
      } else if (in.consume_key(no_mods(), TKey::ArrowDown)) {
        nav.step(L, true);
        ctx.request_repaint();
      } else if (in.consume_key(no_mods(), TKey::ArrowUp)) {
        nav.step(L, false);
        ctx.request_repaint();
      } else if (in.consume_key(no_mods(), TKey::ArrowRight)) {
        if (row && row->selectable && !row->command) {
          nav.open_sub(ctx, L, row->id);
        } else if (nav.open_title) {
          popup = ids[(*nav.open_title + 1) % n];
          kb.select_first = kb.keyboard_open = true;
          ctx.request_repaint();
        }
      } else if (in.consume_key(no_mods(), TKey::ArrowLeft)) {
        if (L == 0) {
          if (nav.open_title) {
            popup = ids[(*nav.open_title + n - 1) % n];
            kb.select_first = kb.keyboard_open = true;
            ctx.request_repaint();
          }
        } else {
          nav.close_from(L);
          nav.cursor.resize(std::min(nav.cursor.size(), L));
          nav.focus_level = L - 1;
          ctx.request_repaint();
        }
      } else if (in.consume_key(no_mods(), TKey::Enter) || in.consume_key(no_mods(), TKey::Space)) {
        if (row && row->selectable) {
          if (!row->command) {
            nav.open_sub(ctx, L, row->id);
          } else {
            draw.clicked = *row->command;
            close_popups();
          }
        }
      }
    }

    if (keyboard_allowed) {
      // 1. Alt tracking.
      // A tap spans frames: the candidate carries over from the stored state.
      bool candidate = kb.alt_alone;
      bool alt_tap = false;
      for (const Event& e : ctx.input.events) {
        if (const auto* m = std::get_if<ev::Modifier>(&e)) {
          const bool is_alt = m->key == ModifierKey::LeftAlt || m->key == ModifierKey::RightAlt;
          if (is_alt && m->pressed) {
            kb.alt_down = true;
            kb.alt_alone = candidate = kb.buttons == 0;
          } else if (is_alt) {
            kb.alt_down = kb.alt_alone = false;
            if (candidate) alt_tap = true;
            candidate = false;
          } else if (m->pressed) {
            kb.alt_alone = candidate = false;
          }
        } else if (const auto* k = std::get_if<ev::Key>(&e)) {
          if (k->pressed) kb.alt_alone = candidate = false;
        } else if (std::holds_alternative<ev::Text>(e) || std::holds_alternative<ev::Wheel>(e)) {
          kb.alt_alone = candidate = false;
        } else if (const auto* b = std::get_if<ev::Button>(&e)) {
          if (b->pressed) {
            kb.buttons |= 1u << b->button;
          } else {
            kb.buttons &= ~(1u << b->button);
          }
          kb.alt_alone = candidate = alt_tap = false;
        } else if (std::holds_alternative<ev::FocusLost>(e)) {
          kb.alt_alone = candidate = false;
          kb.buttons = 0;
        }
      }
      // 2. A pointer press ends keyboard focus.
      if (ctx.input.any_button_pressed()) {
        kb.focus.reset();
        kb.keyboard_open = false;
      }
      // 3. Alt with a title's letter.
      bool done = false;
      for (const Event& e : ctx.input.events) {
        const auto* k = std::get_if<ev::Key>(&e);
        if (!k || !k->pressed || !k->mods.alt || k->mods.ctrl || k->mods.command) continue;
        const auto letter = keys::key_char(k->key);
        if (!letter) continue;
        for (std::size_t i = 0; i < n; ++i) {
          if (title_letters[i] == letter) {
            const Modifiers mods = k->mods;
            const TKey key = k->key;
            keys::consume_letter(ctx, mods, key, *letter);
            kb.alt_alone = false;
            open_from_keyboard(i);
            done = true;
            break;
          }
        }
        break;
      }
      if (!done && popup) {
        // 4. A row's letter in the open menu.
        for (const Event& e : ctx.input.events) {
          const auto* k = std::get_if<ev::Key>(&e);
          if (!k || !k->pressed || !plain_letter_mods(k->mods)) continue;
          const auto letter = keys::key_char(k->key);
          if (!letter) continue;
          if (!nav.rows.empty()) {
            const std::size_t L = std::min(nav.focus_level, nav.rows.size() - 1);
            for (const nav::Row& r : nav.rows[L]) {
              if (!r.selectable || r.mnemonic != letter) continue;
              const nav::Row picked = r;
              keys::consume_letter(ctx, no_mods(), k->key, *letter);
              kb.keyboard_open = true;
              if (!picked.command) {
                nav.open_sub(ctx, L, picked.id);
              } else {
                draw.clicked = *picked.command;
                close_popups();
              }
              break;
            }
          }
          break;
        }
        if (alt_tap) {
          close_popups();
          kb.keyboard_open = false;
        }
      } else if (!done) {
        // 5. Bar keys without an open menu.
        if (ctx.input.consume_key(no_mods(), TKey::F10) || alt_tap) {
          kb.focus = kb.focus ? std::nullopt : std::optional<std::size_t>(0);
          kb.keyboard_open = false;
          ctx.request_repaint();
        } else if (kb.focus) {
          const std::size_t f = std::min(*kb.focus, n - 1);
          auto& in = ctx.input;
          if (in.consume_key(no_mods(), TKey::Escape)) {
            kb.focus.reset();
          } else if (in.consume_key(no_mods(), TKey::ArrowRight)) {
            kb.focus = (f + 1) % n;
          } else if (in.consume_key(no_mods(), TKey::ArrowLeft)) {
            kb.focus = (f + n - 1) % n;
          } else if (in.consume_key(no_mods(), TKey::ArrowDown) || in.consume_key(no_mods(), TKey::Enter) ||
                     in.consume_key(no_mods(), TKey::Space)) {
            open_from_keyboard(f);
          } else {
            for (const Event& e : in.events) {
              const auto* k = std::get_if<ev::Key>(&e);
              if (!k || !k->pressed || !plain_letter_mods(k->mods)) continue;
              const auto letter = keys::key_char(k->key);
              if (!letter) continue;
              if (gate.text_focus) {
                // The letter belongs to the focused text field.
                kb.focus.reset();
              } else {
                for (std::size_t i = 0; i < n; ++i) {
                  if (title_letters[i] == letter) {
                    keys::consume_letter(ctx, no_mods(), k->key, *letter);
                    open_from_keyboard(i);
                    break;
                  }
                }
              }
              break;
            }
          }
          ctx.request_repaint();
        }
      }
    }
  }

  // A popup closed or switched by keys this pass resets the navigation state next pass (step 2).
  if (popup) {
    ctx.put<Id>(popup_key(), *popup);
  } else {
    ctx.remove(popup_key());
  }

  // 8. Markers and state.
  if (kb.focus) {
    ctx.put<std::uint64_t>(keys::focus_marker_key(), ctx.pass);
  } else {
    ctx.remove(keys::focus_marker_key());
  }
  ctx.put(keys_key(), kb);
  if (popup) {
    ctx.put<std::uint64_t>(keys::open_marker_key(), ctx.pass);
  } else {
    ctx.remove(keys::open_marker_key());
  }
  ctx.put(nav_key(), nav);
  if (released || !(ctx.input.buttons_down & 1u)) ctx.remove(armed_key());

  // 9. The chosen command, after the built-in window commands.
  std::vector<model::CommandRef> out;
  if (draw.clicked) {
    const model::CommandRef& c = *draw.clicked;
    if (c.args.is_null() && c.id == model::kQuitId && ctx.window &&
        weft_quit::close::on_menu_event(*ctx.window, c.id)) {
      return out;
    }
    if (c.args.is_null() && c.id == model::kMinimizeId && ctx.window) {
      ctx.window->minimize();
      return out;
    }
    out.push_back(c);
  }
  return out;
}

// Ctx frame plumbing.

void Ctx::new_frame() {
  ImGuiIO& io = ImGui::GetIO();
  io.DeltaTime = input.dt > 0.0f ? input.dt : 1.0f / 60.0f;
  io.MousePos = input.pointer ? ImVec2(input.pointer->x, input.pointer->y) : ImVec2(-FLT_MAX, -FLT_MAX);
  for (const Event& e : input.events) {
    if (const auto* b = std::get_if<ev::Button>(&e)) {
      if (b->pressed) {
        imgui_buttons_ |= 1u << b->button;
      } else {
        imgui_buttons_ &= ~(1u << b->button);
      }
    }
  }
  for (int i = 0; i < 5; ++i) io.MouseDown[i] = (input.buttons_down >> i) & 1u;
  io.KeyAlt = input.mods.alt;
  io.KeyCtrl = input.mods.ctrl;
  io.KeyShift = input.mods.shift;
  repaint = false;
  repaint_after.reset();
  access.clear();
  ++pass;
  ImGui::NewFrame();
}

void Ctx::end_frame() { ImGui::Render(); }

}  // namespace weft_menu::bar
