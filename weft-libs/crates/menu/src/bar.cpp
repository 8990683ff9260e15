/*
 * Draws an in-window menu bar with its open menus and returns the command picked during the pass,
 * if there is one. MenuBarUi::show reads the navigation state, the keyboard state and the open
 * popup's identifier from the context's memory, brings them in line with each other, lays out the
 * titles and has Draw::level draw the open menu. Draw::level calls itself for an open submenu and
 * records the rows it drew in the shared Nav. Key handling comes after drawing because it works on
 * those recorded rows, so what a key opens or highlights shows on the next pass. The state is
 * stored back at the end.
 */
#include "weft_menu/bar.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <weft_quit/close.hpp>

namespace weft_menu::bar {

using TKey = tk::Key;
using nav::Nav;

namespace {

// Height of each strip that holds a scroll arrow. level_limit takes two of them off the row region
// and Draw::level adds two back to the total height, so both must use the same value.
constexpr float kArrowStrip = 16.0f;
// Smallest height granted to the row region before the arrow strips come off; with arrows, 64 - 32
// = 32 points of rows remain.
constexpr float kMinRegion = 64.0f;

float text_width(const Ctx& ctx, std::string_view s, float size) { return ctx.text_size(s, size).x; }

// Paints rich text at `pos`; underlined sections get a 1-point stroke.
void paint(const tk::Painter& painter, Vec2 pos, const RichText& text, tk::Color32 color, float size) {
  const Ctx& ctx = painter.ctx();
  float x = pos.x;
  // Measured from a fixed sample, so the underline lies at the same height whatever glyphs a
  // section holds.
  const float h = ctx.text_size("Ag", size).y;
  for (const Section& s : text.sections) {
    x += s.leading_space;
    painter.text({x, pos.y}, s.text, size, color);
    const float w = text_width(ctx, s.text, size);
    // The stroke is centred half a point above the bottom of the line, which keeps its 1-point
    // width inside the text height. The leading space is not underlined, because x has already
    // moved past it.
    if (s.underline) painter.line_segment({x, pos.y + h - 0.5f}, {x + w, pos.y + h - 0.5f}, tk::Stroke{1.0f, color});
    x += w;
  }
}

Modifiers no_mods() { return Modifiers{}; }

// Refuses letters that are part of a shortcut, so that for example Ctrl with a letter does not
// pick a menu row.
bool plain_letter_mods(const Modifiers& m) { return !m.alt && !m.ctrl && !m.command && !m.mac_cmd; }

bool is_alt_key(TKey k) { return k == TKey::AltLeft || k == TKey::AltRight; }

}  // namespace

std::string english(std::string_view text) { return std::string(text); }

// Derives the bar's look from the toolkit style. Fields not set here, such as the check and radio
// marks, keep the defaults of BarStyle. An interaction height of 18 gives a minimum menu width of
// 216.
BarStyle BarStyle::from_style(const tk::Style& style) {
  BarStyle s;
  s.padding = style.spacing.button_padding;
  s.text_color = style.visuals.widgets.inactive.fg_stroke.color;
  // 12 interaction heights: wide enough for labels with shortcuts.
  s.min_menu_width = 12.0f * style.spacing.interact_size.y;
  s.separator_spacing = 9.0f;
  return s;
}

// Builds a flat view of one menu level. The entries point into `nodes`, so the nodes must stay
// alive and unmoved while the entries are in use. System nodes match no branch and are left out.
// Redundant separators are kept here; Draw::level filters them.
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

// Tells whether the node leads to at least one command that can run now. A submenu asks its
// children recursively, so an empty one, or one whose items are all disabled or held back by the
// gate, gives false. Separators and System nodes also give false.
bool any_enabled(const driver::Gate& gate, const model::Node& node) {
  if (const auto* item = std::get_if<model::Item>(&node)) return item->enabled && gate.allows_command(item->command);
  if (const auto* sub = std::get_if<model::Submenu>(&node)) {
    return std::any_of(sub->children.begin(), sub->children.end(),
                       [&](const model::Node& c) { return any_enabled(gate, c); });
  }
  return false;
}

// Lays out mark and label so that labels of a level start at the same x with or without a mark.
// With a gutter of 20 and a mark 12 wide, the label gets a leading space of 8, and 12 + 8 = 20. A
// mark wider than the gutter gives a space of 0.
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

// Fills the descriptive part of an accessibility node; enabled state, bounds and parent are left
// to the caller. An absent letter or shortcut leaves that field of the node untouched, while
// `toggled` is written even when it is empty.
void access(Ctx& ctx, Id id, tk::Role role, std::string_view label, std::optional<char32_t> letter,
            std::optional<bool> toggled, std::optional<std::string_view> shortcut) {
  tk::AccessNode& node = ctx.access().node(id);
  node.role = role;
  node.label = std::string(label);
  if (letter) node.access_key = keys::encode_utf8(*letter);
  node.toggled = toggled;
  if (shortcut) node.shortcut = std::string(*shortcut);
}

bool pointer_on(const tk::Ui& ui, const Rect& rect) {
  const auto& p = ui.ctx().input().pointer_pos;
  if (!p || !rect.contains(*p)) return false;
  // Being inside the rectangle is not enough: a submenu may cover it, and then the pointer belongs
  // to the layer on top.
  const auto top = ui.ctx().layer_at(*p);
  return top && *top == ui.layer();
}

// Works out how tall the row region of a level may be and whether it needs scroll arrows. With
// content from 0 to 600, a top limit of 20 and a chrome of 14, the space is 594 - 26 = 568 and the
// region gets 554. The 6-point gaps keep the menu off the edges.
LevelLimit level_limit(float content_top, float content_bottom, std::optional<float> top_limit, float chrome,
                       std::size_t depth, std::optional<Rect> anchor, std::optional<float> remembered) {
  const float top = top_limit ? std::max(content_top, *top_limit) : content_top;
  float available = (content_bottom - 6.0f) - (top + 6.0f);
  // A submenu starts beside its parent row, so it gets the space below that row, or the space
  // above when that is larger and the submenu would run off the bottom. With the anchor from 500
  // to 520 in the example above, below is 94 and above is 494. A remembered height of 300 does not
  // fit below, 494 + 300 + 14 exceeds 600, so the limit becomes 494 and the region 480.
  if (depth >= 2 && anchor) {
    const float below = (content_bottom - 6.0f) - anchor->min.y;
    const float above = anchor->max.y - (top + 6.0f);
    // No height is known on the first pass. Infinity then counts as not fitting below, so the
    // larger side can be chosen.
    const float needed = remembered ? *remembered : std::numeric_limits<float>::infinity();
    // The chrome is two vertical margins plus 2, so this gives back one margin and matches the y
    // position that Draw::level passes for a submenu. Change the two together.
    const float placed_top = anchor->min.y - (chrome - 2.0f) / 2.0f;
    float limit = below;
    if (needed > below && above > below && placed_top + std::min(needed, above) + chrome > content_bottom) {
      limit = above;
    }
    available = std::min(available, limit);
  }
  LevelLimit out;
  out.max_height = available - chrome;
  // An unbounded content area gives an infinite height here, which would be useless as a region
  // size.
  if (!std::isfinite(out.max_height)) out.max_height = kMinRegion;
  out.max_height = std::max(out.max_height, kMinRegion);
  // The half point absorbs rounding, so a menu that just fits gets no arrows. The test runs before
  // the strips are taken off: with a limit of 300 and rows of 400, the region becomes 268, and 268
  // + 32 fills the 300 again. Without a remembered height there are no arrows.
  if (remembered && *remembered > out.max_height + 0.5f) {
    out.arrows = true;
    out.max_height -= 2.0f * kArrowStrip;
  }
  return out;
}

// Returns the texts to show and the access letters, both in the order of `rows`. Letters are first
// assigned on the English texts. A shown text without any ASCII letter or digit then gets its
// English letter appended as a tag, and a second assignment over the shown texts settles the final
// letters. With mnemonics off, the texts come back unchanged and no row has a letter.
std::pair<std::vector<std::string>, std::vector<std::optional<char32_t>>> Draw::mnemonics_of(
    const std::vector<MnemonicSource>& rows) const {
  std::vector<std::string> texts;
  for (const auto& r : rows) texts.push_back(r.display);
  if (!mnemonics) return {texts, std::vector<std::optional<char32_t>>(rows.size())};

  // Preset letter of a row, found by its lookup key. Rows without a labelled source, such as the
  // overflow title, have none.
  auto table = [&](const MnemonicSource& r) -> std::optional<char32_t> {
    if (!r.labeled) return std::nullopt;
    for (const auto& [key, letter] : mnemonic_presets)
      if (key == r.labeled->lookup_key()) return letter;
    return std::nullopt;
  };
  std::vector<std::string> english_texts;
  std::vector<std::optional<char32_t>> prefs;
  for (const auto& r : rows) {
    // An explicit English text wins over the lookup. An unknown one becomes an empty string rather
    // than being skipped, because english_texts and prefs must keep the same indexes as `rows`.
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
    // One ASCII letter or digit in the shown text is enough for it to carry its own access letter,
    // so such a text gets no tag.
    const bool has_ascii = std::any_of(texts[i].begin(), texts[i].end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    if (english_letters[i] && !has_ascii) {
      const std::string tag = "(" + keys::encode_utf8(*english_letters[i]) + ")";
      std::string& t = texts[i];
      auto ends = [&](std::string_view suffix) { return t.size() >= suffix.size() && t.ends_with(suffix); };
      // The tag goes before a closing ellipsis: with the letter O, "開く…" becomes "開く(O)…", while
      // "開く" becomes "開く(O)". The ellipsis character takes several bytes in UTF-8, so the cut is
      // taken from its byte length.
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
  // Tagged rows are put ahead of the others in the second assignment, because their tag already
  // displays the letter they are to have, whereas other texts may offer several letters.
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
  // Undoes the reordering. If only row 2 of three was tagged, the order is 2, 0, 1, and the first
  // letter returned belongs to row 2.
  for (std::size_t k = 0; k < order.size(); ++k) letters[order[k]] = got[k];
  return {texts, letters};
}

// Draws one menu level and, through a recursive call, the submenu open from it. `depth` counts
// from 1 and L is the matching index into the vectors of Nav. Calls must start at depth 1, since
// that call takes the snapshot of last pass that deeper levels read, and each level expects its
// parents to be recorded already.
void Draw::level(Id level_id, std::size_t depth, const std::vector<Entry>& items, Nav& nav, Vec2 pos,
                 float min_width) {
  const std::size_t L = depth == 0 ? 0 : depth - 1;
  const tk::Style& st = ctx.style();
  const float font = st.text_size(tk::TextStyle::Button);

  // The snapshot has to be taken here, before the resizing below discards last pass's rows. In a
  // nested call the old rows of that level are already gone from nav.
  if (depth == 1) {
    last_rows = nav.rows;
    last_rects = nav.level_rects;
  }
  // Records of this level start afresh; deeper levels are dropped.
  nav.rows.resize(L);
  nav.level_ids.resize(L);
  nav.level_rects.resize(L);
  nav.level_heights.resize(L);
  nav.rows.emplace_back();
  nav.level_ids.push_back(level_id);
  nav.level_rects.push_back(Rect::nothing());
  nav.level_heights.push_back(0.0f);
  // Anchors and holds only grow here. They must outlive the pass: a hold runs over several frames,
  // and this level's anchor was set by the parent just before the call.
  if (nav.anchors.size() <= L) nav.anchors.resize(L + 1);
  if (nav.holds.size() <= L) nav.holds.resize(L + 1);
  nav.renew(ctx, L);

  // The hold is judged before any row of the level acts on hover, from where
  // the held row and its submenu lay last pass: a row drawn above the held
  // one would otherwise close the submenu the pointer is crossing it to reach.
  if (const nav::Hold held_row = nav.holds[L]; held_row.state != nav::HoldState::Off && ctx.input().pointer_pos &&
                                               L < last_rows.size() && held_row.row < last_rows[L].size() &&
                                               last_rows[L][held_row.row].id == held_row.row_id &&
                                               last_rows[L][held_row.row].selectable) {
    // Both index and identifier had to match, so a menu whose rows changed since last pass does
    // not judge the hold by another row's rectangle.
    const nav::Row& r = last_rows[L][held_row.row];
    const Rect sub_rect = L + 1 < last_rects.size() ? last_rects[L + 1] : Rect::nothing();
    const bool was_holding = held_row.state == nav::HoldState::Holding;
    const bool kept = nav.hold(ctx, L, held_row.row, nav::RowResponse{r.id, r.rect, false}, sub_rect);
    if (kept) {
      nav.held_level = L;
    } else if (nav.held_level == L) {
      nav.held_level.reset();
    }
    // When a hold ends, the pointer may be resting on some other row and produce no movement.
    // Marking the level lets that row act on the pointer all the same.
    if (was_holding && !kept) nav.hover_level = L;
  }

  // Texts and letters of the level.
  std::vector<MnemonicSource> sources;
  // Separators give no source, so positions in `sources`, `texts` and `letters` differ from
  // positions in `items`; Prepared keeps both.
  for (const Entry& e : items) {
    if (e.kind == Entry::Kind::Item) {
      sources.push_back(MnemonicSource{e.item->label, Labeled{e.item->label, e.item->command}, std::nullopt});
    } else if (e.kind == Entry::Kind::Submenu) {
      sources.push_back(MnemonicSource{std::string(e.title), Labeled{std::string(e.title), std::nullopt}, std::nullopt});
    }
  }
  auto [texts, letters] = mnemonics_of(sources);

  Marks marks;
  // Room for the wider of the two marks plus a space, reserved even when no row has a mark, so
  // labels do not shift when one is switched on.
  marks.gutter = std::max(text_width(ctx, style.check + " ", font), text_width(ctx, style.radio + " ", font));
  const float row_h = std::max(st.spacing.interact_size.y, ctx.text_size("Ag", font).y + 2.0f * style.padding.y);
  const float pad_x = style.padding.x;
  const Vec2 margin = st.spacing.menu_margin;

  // Row widths and the content height are known before drawing.
  struct Prepared {
    // Index into `items`; the row's identifier is derived from it too.
    std::size_t entry;
    // Index into `texts` and `letters`. Separators carry SIZE_MAX and must never be used to index
    // either.
    std::size_t source;
    std::string shortcut;
  };
  std::vector<Prepared> prepared;
  // The minimum width includes the margins, so they come off first: 216 with a margin of 6 leaves
  // 204 for the rows.
  float width = std::max(min_width - 2.0f * margin.x, 0.0f);
  float content_h = 0.0f;
  {
    // True once a row has been placed since the last separator. A separator is kept only after
    // such a row and with another row still to come, so separator, A, separator, separator, B,
    // separator is drawn as A, separator, B.
    bool something = false;
    std::size_t src = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Entry& e = items[i];
      if (e.kind == Entry::Kind::Separator) {
        const bool later = std::any_of(items.begin() + static_cast<std::ptrdiff_t>(i) + 1, items.end(),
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
      // The row needs padding, gutter and label. A shortcut adds its own width and a gap of one
      // row height, and a submenu row adds the same amount for its arrow.
      float w = 2.0f * pad_x + marks.gutter + text_width(ctx, texts[src], font);
      if (!shortcut.empty()) w += row_h + text_width(ctx, shortcut, font);
      if (e.kind == Entry::Kind::Submenu) w += row_h;
      width = std::max(width, w);
      prepared.push_back(Prepared{i, src, std::move(shortcut)});
      content_h += row_h;
      something = true;
      ++src;
    }
  }

  // 2-5. Height limit and scroll arrows.
  const Rect content = ctx.content_rect().is_positive() ? ctx.content_rect() : ctx.screen_rect();
  // Vertical space the level takes besides its rows: two margins and 2 points more, which gives 14
  // for a margin of 6. level_limit relies on this formula.
  const float chrome = 2.0f * margin.y + 2.0f;
  const Id height_key = level_id.with("content-height");
  const Id offset_key = level_id.with("pending-offset");
  // The content height measured when the level was last drawn. The limit works on it, so a change
  // in the number of rows reaches the arrows one pass later.
  const std::optional<float> remembered = ctx.memory().read<float>(height_key);
  const LevelLimit limit = level_limit(content.min.y, content.max.y, nav.top_limit, chrome, depth,
                                       L < nav.anchors.size() ? nav.anchors[L] : std::nullopt, remembered);
  const float region_h = std::min(content_h, limit.max_height);
  const float total_h = region_h + (limit.arrows ? 2.0f * kArrowStrip : 0.0f) + 2.0f * margin.y;
  const float total_w = width + 2.0f * margin.x;

  // Keep the level on screen: shift up (or left) when it would run past the edge.
  const Rect screen = ctx.screen_rect();
  Vec2 at = pos;
  // With a screen 600 high, a level 200 high asked for at 450 moves up to 400. It does not move
  // above the bar's lower edge, so the titles stay visible.
  if (at.y + total_h > screen.max.y) at.y = std::max(screen.max.y - total_h, nav.top_limit.value_or(screen.min.y));
  if (at.x + total_w > screen.max.x) at.x = std::max(screen.max.x - total_w, screen.min.x);

  const tk::LayerId layer{tk::Order::Foreground, level_id};
  // A submenu is drawn from inside its parent's rows and so raises itself later in the pass, which
  // leaves it above the parent.
  ctx.move_to_top(layer);
  // The level's node is looked up again by id once its rows are drawn: every
  // row adds nodes, and a reference taken now would not survive the tree growing.
  ctx.access().node(level_id).role = tk::Role::Menu;

  const bool pointer_moved = ctx.input().pointer_moved();
  // Taken, not read: an offset requested by the arrows or by revealing a row applies once and then
  // leaves scrolling to the toolkit.
  const std::optional<float> pending = ctx.memory().take<float>(offset_key);
  tk::ScrollOutput scrolled;
  // Top edges of the arrow strips, set while the area is laid out and read after it closes, when
  // the scroll offset and content height are known.
  float strip_top[2] = {0.0f, 0.0f};

  tk::Area area(level_id, tk::Order::Foreground);
  area.fixed_pos(at).min_size({total_w, 0.0f}).fill(st.visuals.window_fill, st.visuals.window_stroke, margin,
                                                st.visuals.menu_rounding);
  const tk::AreaResponse shown = area.show(ctx, [&](tk::Ui& ui) {
    // Rows sit flush against each other.
    ui.style_mut().spacing.item_spacing = {0.0f, 0.0f};
    if (limit.arrows) strip_top[0] = ui.allocate_space({width, kArrowStrip}).min.y;
    scrolled = tk::vertical_scroll(ui, level_id.with("rows"), region_h, pending, [&](tk::Ui& rows) {
      rows.style_mut().spacing.item_spacing = {0.0f, 0.0f};
      // The visible part of the scrolled rows. A row scrolled out of it still has a rectangle,
      // which must not react to the pointer.
      const Rect clip = rows.clip_rect();
      for (const Prepared& p : prepared) {
        const Entry& e = items[p.entry];
        if (e.kind == Entry::Kind::Separator) {
          const Rect r = rows.allocate_space({width, style.separator_spacing});
          const float y = (r.min.y + r.max.y) * 0.5f;
          rows.painter().line_segment({r.min.x, y}, {r.max.x, y}, st.visuals.widgets.noninteractive.bg_stroke);
          continue;
        }
        // Position among the rows recorded so far, without separators. Cursor, holds and key
        // handling all use this index.
        const std::size_t i = nav.rows[L].size();
        const bool is_sub = e.kind == Entry::Kind::Submenu;
        bool enabled;
        if (is_sub) {
          enabled = std::any_of(e.children->begin(), e.children->end(),
                                [&](const model::Node& c) { return any_enabled(gate, c); });
        } else {
          enabled = e.item->enabled && gate.allows_command(e.item->command);
        }
        // Derived from the position in `items`, separators included, so the identifier stays the
        // same when the label or enabled state changes.
        const Id row_id = level_id.with(p.entry);
        const Rect rect = rows.allocate_space({width, row_h});
        // A disabled row still senses hovering, which on_disabled_hover needs, but does not ask
        // for clicks.
        const tk::Response resp = rows.interact(rect, row_id, enabled ? tk::Sense::clicks() : tk::Sense::hover());
        // This reference is for the next few lines only. Drawing a nested level can grow nav.holds
        // and move its elements, so the code after that call indexes the vector again.
        const nav::Hold& hold_now = nav.holds[L];
        const bool holding = hold_now.state == nav::HoldState::Holding;
        // Only a hold in force keeps other rows from closing or opening submenus.
        const bool held = nav.held_level == L;
        const bool highlighted =
            enabled && (holding ? hold_now.row == i
                                : (L < nav.cursor.size() && nav.cursor[L] && *nav.cursor[L] == i));
        const auto& ptr = ctx.input().pointer_pos;
        const bool hovered = pointer_on(rows, rect) && ptr && clip.contains(*ptr);
        const nav::RowResponse response{row_id, rect, hovered};
        const std::optional<Id> open_sub = nav.open_sub_of(ctx, L);
        const bool sub_open = is_sub && open_sub == nav::submenu_id(row_id);

        // The cursor row, and as for any button the enabled row under the
        // pointer, moving or resting, has the hovered look; while a hold
        // is in force the rows crossed on the way to its submenu do not
        // light up.
        const bool hover_look = highlighted || (enabled && hovered && !holding);

        tk::Painter painter = rows.painter();
        if (sub_open) painter.rect_filled(rect, 2.0f, st.visuals.widgets.open.weak_bg_fill);
        // Painted over the open look, so a row whose submenu is open still shows the highlight.
        if (hover_look) painter.rect_filled(rect, 2.0f, st.visuals.widgets.hovered.weak_bg_fill);
        if (!enabled) painter.multiply_opacity(std::clamp(st.disabled_alpha, 0.0f, 1.0f));

        std::optional<std::string_view> mark;
        std::optional<bool> toggled;
        tk::Role role = tk::Role::MenuItem;
        // `toggled` is set for a mark that is off as well, so that accessibility clients can
        // report it as unchecked; the visible mark appears only when it is on.
        if (!is_sub) {
          if (const auto* c = std::get_if<model::mark::Check>(&e.item->mark)) {
            role = tk::Role::MenuItemCheckBox;
            toggled = c->on;
            if (c->on) mark = style.check;
          } else if (const auto* r = std::get_if<model::mark::Radio>(&e.item->mark)) {
            role = tk::Role::MenuItemRadio;
            toggled = r->on;
            if (r->on) mark = style.radio;
          }
        }
        const std::optional<char32_t> letter = letters[p.source];
        auto measure = [&](std::string_view t) { return text_width(ctx, t, font); };
        // The letter is drawn underlined only while the underline is wanted, but the accessibility
        // node below gets it in either case.
        const RichText label = marks.text(mark, texts[p.source], nav.underline ? letter : std::nullopt, measure);
        const tk::Color32 text_col = hover_look ? st.visuals.widgets.hovered.fg_stroke.color
                                                 : st.visuals.widgets.inactive.fg_stroke.color;
        const float text_y = rect.min.y + (row_h - ctx.text_size("Ag", font).y) * 0.5f;
        paint(painter, {rect.min.x + pad_x, text_y}, label, text_col, font);
        if (!p.shortcut.empty()) {
          painter.text({rect.max.x - pad_x - measure(p.shortcut), text_y}, p.shortcut, font, text_col);
        }
        if (is_sub) {
          // The submenu arrow: a small triangle pointing right.
          const float cx = rect.max.x - pad_x - row_h * 0.3f;
          const float cy = (rect.min.y + rect.max.y) * 0.5f;
          const Vec2 tri[3] = {{cx - 3.0f, cy - 4.0f}, {cx + 3.0f, cy}, {cx - 3.0f, cy + 4.0f}};
          painter.convex_polygon(tri, text_col);
        }

        access(ctx, row_id, role, texts[p.source], letter, toggled,
               p.shortcut.empty() ? std::nullopt : std::optional<std::string_view>(p.shortcut));
        tk::AccessNode& node = ctx.access().node(row_id);
        node.enabled = enabled;
        node.bounds = rect;
        node.parent = level_id;

        // Disabled rows are recorded too, marked as not selectable, so the indexes match what is
        // on screen. An empty command is how the key handling recognises a row that opens a
        // submenu.
        nav.rows[L].push_back(
            nav::Row{is_sub ? std::nullopt : std::optional(e.item->command), row_id, rect, letter, enabled});

        if (!is_sub && !enabled && resp.hovered && on_disabled_hover) on_disabled_hover(resp, e.item->command);
        if (!is_sub) {
          // Covers pressing on a title, dragging down and releasing on a row. That press did not
          // land on the row, so the flag stored by MenuBarUi::show at the press is what allows the
          // release to choose the command.
          const bool armed_release = enabled && hovered && ctx.input().released(tk::PointerButton::Primary) &&
                                     ctx.memory().get<bool>(armed_id) != nullptr;
          if (enabled && (resp.clicked || armed_release)) {
            // The choice is only noted here. MenuBarUi::show closes the menu after the drawing
            // call returns, because nav is still in use by this loop and its callers.
            clicked = e.item->command;
            close_all = true;
          }
          // Moving onto a plain row (or resting there once a hold ended) closes the level's submenu.
          if (hovered && open_sub && !held && (pointer_moved || nav.hover_level == L)) {
            nav.set_open_sub(ctx, L, std::nullopt);
          }
        } else if (enabled && hovered && !held && (pointer_moved || resp.clicked || resp.pressed)) {
          // Set before `shows` is worked out, so the submenu is drawn in this same pass. Each
          // level has one open submenu, so a sibling's is replaced.
          nav.set_open_sub(ctx, L, nav::submenu_id(row_id));
        }

        // The open submenu of this row is the next level; it is drawn before
        // the hold is judged, so the hold sees where the submenu lies.
        const bool shows = is_sub && enabled && nav.open_sub_of(ctx, L) == nav::submenu_id(row_id);
        // Written before the nested level is drawn, because that adds accessibility nodes and
        // `node` must not be used afterwards.
        if (is_sub) {
          node.expanded = shows;
          node.description = "menu";
        }
        if (shows) {
          // Makes room for the child's anchor without cutting off anchors of deeper levels.
          nav.anchors.resize(std::max(nav.anchors.size(), L + 2));
          nav.anchors[L + 1] = rect;
          const std::vector<Entry> children = entries(*e.children);
          // The submenu starts one margin to the right of the row and one margin higher, so that
          // its first row lies level with the row that opened it.
          level(nav::submenu_id(row_id), depth + 1, children, nav, {rect.max.x + margin.x, rect.min.y - margin.y},
                0.0f);
        }

        // A row whose submenu is open arms the hold while the pointer is on it.
        if (is_sub && enabled && ptr && rect.contains(*ptr)) {
          nav.hold(ctx, L, i, response, nav.level_rects.size() > L + 1 ? nav.level_rects[L + 1] : Rect::nothing());
        }
        // During a hold the highlight is pinned to the held row and after_row is not called, so
        // rows the pointer crosses cannot take the cursor.
        if (nav.holds[L].state == nav::HoldState::Holding) {
          if (nav.cursor.size() <= L) nav.cursor.resize(L + 1);
          nav.cursor[L] = nav.holds[L].row;
        } else {
          nav.after_row(ctx, L, i, highlighted, response, pointer_moved);
          if (highlighted && nav.reveal && L == nav.focus_level) {
            // Scroll the row into view with the least movement, next pass.
            const float top = clip.min.y, bottom = clip.max.y;
            // The offset is read under the identifier that the scroll region above was given. If
            // it is 40 and the row ends 10 points below the visible part, the next pass is asked
            // for 50.
            const float now = ctx.memory().read<float>(level_id.with("rows").with("scroll-offset")).value_or(0.0f);
            if (rect.min.y < top) ctx.memory().insert(offset_key, now - (top - rect.min.y));
            if (rect.max.y > bottom) ctx.memory().insert(offset_key, now + (rect.max.y - bottom));
            // One request scrolls once; otherwise the menu would snap back to the highlighted row
            // whenever the user scrolled away.
            nav.reveal = false;
          }
        }

      }
    });
    if (limit.arrows) strip_top[1] = ui.allocate_space({width, kArrowStrip}).min.y;
  });

  // Records of the level.
  ctx.memory().insert<float>(height_key, scrolled.content_height);
  Rect inner = scrolled.inner_rect;
  // When the rows are shorter than the region, the rectangle is cut to the rows, so that empty
  // space is not recorded as part of the level.
  if (scrolled.content_height < inner.height()) inner.max.y = inner.min.y + scrolled.content_height;
  nav.level_rects[L] = inner;
  nav.level_heights[L] = scrolled.content_height;
  ctx.access().node(level_id).bounds = shown.rect;
  const float max_offset = std::max(scrolled.content_height - scrolled.inner_rect.height(), 0.0f);

  // A level opened from the keyboard highlights its first row.
  if (nav.enter_level == L) {
    nav.enter_level.reset();
    // Has to wait until the rows of this level are recorded. They are already painted by now,
    // hence the repaint that makes the highlight visible.
    nav.step(L, true);
    ctx.request_repaint();
  }

  // Scroll arrows.
  if (limit.arrows) {
    // Starts from the offset shown in this pass, so arrow and wheel movement add to it.
    float offset = scrolled.offset;
    // Works on the layer of the level just shown, so the arrows belong to that menu for painting
    // and for the pointer test.
    tk::Ui arrows(ctx, shown.layer, level_id.with("arrows"), shown.rect, ctx.screen_rect());
    const tk::Painter painter = arrows.painter();
    const float cx = (shown.rect.min.x + shown.rect.max.x) * 0.5f;
    for (int a = 0; a < 2; ++a) {
      const float d = a == 0 ? -1.0f : 1.0f;
      const Rect strip{{shown.rect.min.x, strip_top[a]}, {shown.rect.max.x, strip_top[a] + kArrowStrip}};
      // The half-point tolerance stops rounding leftovers from keeping an arrow active at the end
      // of the list.
      const bool arrow_enabled = a == 0 ? offset > 0.5f : offset < max_offset - 0.5f;
      const float cy = strip_top[a] + kArrowStrip * 0.5f;
      const tk::Color32 c = arrow_enabled ? st.visuals.text_color() : st.visuals.weak_text().scaled(0.5f);
      // `d` flips the triangle: for the upper arrow it is -1, which puts the base below the centre
      // and the tip above it.
      const Vec2 tri[3] = {{cx - 6.0f, cy - d * 2.25f}, {cx + 6.0f, cy - d * 2.25f}, {cx, cy + d * 2.25f}};
      painter.convex_polygon(tri, c);
      const Id arrow_id = level_id.with(a == 0 ? "scroll-up" : "scroll-down");
      tk::AccessNode& n = ctx.access().node(arrow_id);
      n.role = tk::Role::Button;
      n.label = a == 0 ? translate("Scroll menu up") : translate("Scroll menu down");
      n.enabled = arrow_enabled;
      n.bounds = strip;
      if (pointer_on(arrows, strip)) {
        if (arrow_enabled) {
          // Resting the pointer on an arrow scrolls 600 points per second without a click. A frame
          // of 1/60 s moves 10 points. The clamp keeps a long stall from jumping the list, since
          // one step is at most 60 points.
          const float step = std::clamp(ctx.input().dt, 1.0f / 120.0f, 0.1f);
          offset += d * 600.0f * step;
          // Keeps frames coming while the pointer rests. Requested only for an enabled arrow, so
          // the repainting stops at the end of the list.
          ctx.request_repaint();
        }
        offset -= ctx.input().wheel_delta.y;
      }
    }
    offset = std::clamp(offset, 0.0f, max_offset);
    // Stored only when changed, so an idle pass does not replace an offset that revealing a row
    // has just requested.
    if (offset != scrolled.offset) ctx.memory().insert<float>(offset_key, offset);
  }
}

// Measures the titles as they will be shown, including tags such as "(F)" that mnemonics_of adds,
// since these take up space when the fit is decided.
std::vector<float> MenuBarUi::title_widths(const model::MenuBar& bar, const Ctx& ctx, const tk::Style& style,
                                           const Draw& draw, float padding) {
  std::vector<MnemonicSource> sources;
  for (const auto& m : bar.menus) sources.push_back(MnemonicSource{m.title, Labeled{m.title, std::nullopt}, std::nullopt});
  const float font = style.text_size(tk::TextStyle::Button);
  std::vector<float> widths;
  for (const auto& t : draw.mnemonics_of(sources).first) widths.push_back(text_width(ctx, t, font) + 2.0f * padding);
  return widths;
}

// Runs one pass of the bar and returns either nothing or a single command. The steps depend on
// their order: stored state is matched to the popup, titles may change the popup, the open menu is
// drawn, keys act on the drawn rows, and the result is stored.
std::vector<model::CommandRef> MenuBarUi::show(tk::Ui& ui) {
  Ctx& ctx = ui.ctx();
  const tk::Style& st = ui.style();
  const BarStyle bar_style = style ? *style : BarStyle::from_style(st);
  const float font = st.text_size(tk::TextStyle::Button);
  const tk::InputState& in = ctx.input();
  since_pointer_moved(ctx);  // keeps the pointer's resting clock

  // Navigation state, in line with the open popup.
  Nav nav = ctx.memory().read<Nav>(nav_key()).value_or(Nav{});
  // The popup identifier decides what is open; nav.open_title only follows it.
  std::optional<Id> popup = ctx.memory().read<Id>(popup_key());
  {
    // Looked up among the title identifiers of last pass, because this pass's are not built yet.
    // If another title is open now, or none, the cursor and submenu state belong to a menu that is
    // gone and are dropped.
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

  // Keyboard state.
  keys::Keys kb = ctx.memory().read<keys::Keys>(keys_key()).value_or(keys::Keys{});
  // The flag is taken, so one request to leave the bar works once and does not cancel a later
  // focus.
  if (ctx.memory().take<bool>(keys::shortcut_flag_key()).value_or(false)) {
    kb.focus.reset();
    kb.keyboard_open = false;
  }

  // Convention; this system is neither Windows nor macOS, so Auto gives Other.
  const MenuConvention resolved = convention == MenuConvention::Auto ? MenuConvention::Other : convention;
  const bool keyboard_allowed = resolved != MenuConvention::Mac && !gate.blocks();
  // The Mac convention has no keyboard access to the bar, and a blocking gate suspends it.
  // Clearing the state keeps a half-finished Alt tap or pending selection from acting once the
  // keyboard is allowed again.
  if (!keyboard_allowed) {
    kb.focus.reset();
    kb.keyboard_open = kb.alt_down = kb.alt_alone = kb.select_first = false;
  } else {
    // A menu opened by a key in the last pass is drawn for the first time now. Setting the level
    // here, after nav was reset for the new title, makes Draw::level highlight the first row.
    if (nav.open_title && kb.select_first) {
      nav.enter_level = 0;
      kb.select_first = false;
    }
    // Keyboard mode ends when no menu is open, no title has focus and no keyboard opening is
    // pending. The last condition is needed because the title opened in the last pass may not be
    // recorded as open yet.
    if (!nav.open_title && !kb.focus && !kb.select_first) kb.keyboard_open = false;
    nav.underline = kb.keyboard_open || kb.focus || kb.alt_down || in.modifiers.alt;
  }
  // Without access letters there is nothing to underline.
  if (resolved == MenuConvention::Mac) nav.underline = false;

  // This pass's drawing context.
  Draw draw{ctx, std::nullopt, bar_style, translate, mnemonic_presets, english_lookup, gate, armed_key(),
            resolved != MenuConvention::Mac, resolved != MenuConvention::Mac, false};
  draw.on_disabled_hover = on_disabled_hover;

  struct Title {
    std::string shown;
    // Set only for the two titles that stand for folded menus. It also tells the drawing step to
    // list whole menus as submenus.
    std::optional<std::string> english_label;
    // Indexes into the bar's menus: one for an ordinary title, several for a folded one.
    std::vector<std::size_t> menus;
  };
  const auto& menus = menus_->menus;
  const std::vector<float> widths = title_widths(*menus_, ctx, st, draw, bar_style.padding.x);
  float sum = 0.0f;
  for (float w : widths) sum += w;

  // The bar's width and area.
  float avail = ui.available_size().x;
  float bar_w;
  if (max_width) {
    if (!std::isfinite(avail)) avail = *max_width;
    // With a maximum width the bar is only as wide as its titles need. The extra half point keeps
    // rounding from making `sum` exceed the width and folding the last title.
    bar_w = std::max(std::min({sum + 0.5f, *max_width, avail}), 0.0f);
  } else {
    // Without a maximum, an unbounded available width counts as 0, and the menus then fold into a
    // single title.
    bar_w = std::max(std::isfinite(avail) ? avail : 0.0f, 0.0f);
  }
  const float bar_h = st.spacing.interact_size.y;
  const Rect bar_rect = ui.allocate_space({bar_w, bar_h});
  tk::Ui bar_ui = ui.child_with_id(bar_rect, id);
  // Levels that are shifted up stop at the lower edge of the bar.
  nav.top_limit = bar_rect.max.y;
  tk::AccessNode& bar_node = ctx.access().node(id);
  bar_node.role = tk::Role::MenuBar;
  bar_node.bounds = bar_rect;

  // Fitting rule.
  std::vector<Title> titles;
  if (sum <= bar_w) {
    for (std::size_t i = 0; i < menus.size(); ++i) titles.push_back(Title{menus[i].title, std::nullopt, {i}});
  } else if (!menus.empty()) {
    const std::string more = translate("⋯");
    const float reserve = 2.0f * bar_style.padding.x + text_width(ctx, more, font);
    // Counts the titles that fit beside the overflow title. With widths 50, 60, 70 and 80, a bar
    // of 200 and a reserve of 30, the limit is 170: 50 + 60 fit, 70 more would make 180, so two
    // titles stay and the other two menus go under the overflow title. If not even the first fits,
    // one title holds all menus.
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

  // Title letters.
  std::vector<MnemonicSource> sources;
  for (const Title& t : titles) {
    // A folded title brings its English text along because it has no label to look up.
    sources.push_back(t.english_label ? MnemonicSource{t.shown, std::nullopt, t.english_label}
                                      : MnemonicSource{t.shown, Labeled{t.shown, std::nullopt}, std::nullopt});
  }
  auto [title_texts, title_letters] = draw.mnemonics_of(sources);

  // A press on nothing of the bar's closes its menus: not on a title, not on an open level.
  if (popup && in.pressed(tk::PointerButton::Primary) && in.pointer_pos && !bar_rect.contains(*in.pointer_pos)) {
    // Presses on the bar are left to the title code below, which may toggle or switch. Anywhere
    // else, a press closes the menu unless the layer on top there is one of the open levels.
    if (!nav.on_open_level(ctx, *in.pointer_pos)) {
      popup.reset();
      nav = nav.reset_keeping_titles();
    }
  }

  // Titles.
  std::vector<Id> ids;
  std::vector<Rect> title_rects;
  const bool pressed = in.pressed(tk::PointerButton::Primary);
  const tk::Painter painter = bar_ui.painter();
  float x = bar_rect.min.x;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    const float w = text_width(ctx, title_texts[i], font) + 2.0f * bar_style.padding.x;
    const Rect r{{x, bar_rect.min.y}, {x + w, bar_rect.max.y}};
    x += w;
    const Id button_id = id.with(i);
    // Based on the position of the title, so the stored popup refers to a place in the bar and not
    // to a particular menu.
    const Id popup_id = button_id.with("menu");
    ids.push_back(popup_id);
    title_rects.push_back(r);
    const tk::Response resp = bar_ui.interact(r, button_id, tk::Sense::clicks());
    const bool on_it = pointer_on(bar_ui, r);
    if (kb.focus == i) {
      painter.rect_filled(r, 2.0f, st.visuals.widgets.hovered.weak_bg_fill);
      painter.rect_stroke(r, 2.0f, st.visuals.widgets.hovered.bg_stroke);
    } else if (popup == popup_id) {
      painter.rect_filled(r, 2.0f, st.visuals.widgets.open.weak_bg_fill);
    } else if (on_it) {
      painter.rect_filled(r, 2.0f, st.visuals.widgets.hovered.weak_bg_fill);
    }
    RichText text;
    keys::append_underlined(text, title_texts[i], 0.0f, nav.underline ? title_letters[i] : std::nullopt);
    const float ty = r.min.y + (bar_h - ctx.text_size("Ag", font).y) * 0.5f;
    paint(painter, {r.min.x + bar_style.padding.x, ty}, text, bar_style.text_color, font);
    tk::AccessNode& node = ctx.access().node(button_id);
    node.role = tk::Role::MenuItem;
    node.label = title_texts[i];
    node.expanded = popup == popup_id;
    node.bounds = r;
    node.parent = id;
    if (title_letters[i]) node.access_key = keys::encode_utf8(*title_letters[i]);

    // Opening with the pointer: the press opens, a second press closes. A
    // key click (keyboard or accessibility activation) toggles.
    const bool key_click = std::any_of(in.events.begin(), in.events.end(), [&](const tk::Event& e) {
      const auto* a = std::get_if<tk::event::Access>(&e);
      return a && a->target == button_id && a->action == tk::AccessAction::Click;
    });
    // A click reported together with an activation event counts as a pointer click only if the
    // primary button was released in this pass.
    const bool clicked_now = resp.clicked && (!key_click || in.released(tk::PointerButton::Primary));
    const bool click_released = in.released(tk::PointerButton::Primary) && clicked_now;
    const bool held_on = on_it;
    bool toggle = false;
    bool arm = false;
    // At most one toggle per title and pass. The press itself toggles, so the later release must
    // not do so again. An activation event without a press toggles on its own, except when it
    // coincides with a pointer click that ends an earlier press.
    if (pressed && (held_on || key_click)) {
      toggle = arm = true;
    } else if (pressed && clicked_now && click_released) {
      toggle = arm = true;
    } else if (!pressed && key_click) {
      toggle = !(clicked_now && click_released);
    }
    if (toggle) {
      if (popup == popup_id) {
        popup.reset();
      } else {
        popup = popup_id;
        // Remembers that the button went down on a title, so that releasing it on a row chooses
        // that row. Activations without a press do not set it.
        if (arm) ctx.memory().insert(armed_key(), true);
        kb.focus.reset();
      }
    }
  }
  // Brings nav in line with `popup` after the titles were handled. It runs again when hovering
  // switches menus, so the right menu is drawn in this same pass.
  auto sync_open = [&]() {
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < ids.size(); ++i)
      if (popup == ids[i]) at = i;
    // A menu whose title went away (folded into the overflow title) is closed,
    // so that nothing reports a menu open that is not shown.
    if (!at) popup.reset();
    if (at != nav.open_title) {
      nav = nav.reset_keeping_titles();
      nav.open_title = at;
      // The reset keeps nothing but the title identifiers, so the limit must be set again before
      // the menu is drawn.
      nav.top_limit = bar_rect.max.y;
    }
  };
  sync_open();
  // Switching menus by moving the pointer over another title (the top edge is not tested).
  if (popup && in.pointer_moved() && in.pointer_pos) {
    const Vec2 p = *in.pointer_pos;
    const auto top = ctx.layer_at(p);
    for (std::size_t i = 0; i < title_rects.size(); ++i) {
      const Rect& r = title_rects[i];
      // The layer test keeps a menu lying over the bar from switching titles underneath it.
      if (p.x >= r.min.x && p.x <= r.max.x && p.y <= r.max.y && top && *top == bar_ui.layer()) {
        if (popup != ids[i]) {
          popup = ids[i];
          sync_open();
        }
        break;
      }
    }
  }
  // Stored for the next pass, which uses them to find the title that the popup belongs to.
  nav.title_ids = ids;

  // Menu content of the open title.
  if (nav.open_title && *nav.open_title < titles.size()) {
    const Title& t = titles[*nav.open_title];
    std::vector<Entry> list;
    if (t.english_label) {
      // Under a folded title each menu appears as a submenu carrying its own title, so the rows of
      // its menu sit one level deeper.
      for (std::size_t m : t.menus) list.push_back(Entry{Entry::Kind::Submenu, nullptr, menus[m].title, &menus[m].nodes});
    } else {
      list = entries(menus[t.menus[0]].nodes);
    }
    const Rect& r = title_rects[*nav.open_title];
    draw.level(ids[*nav.open_title], 1, list, nav, {r.min.x, r.max.y}, bar_style.min_menu_width);
  }
  // Done before the keys are handled, so that a key arriving in the same pass does not act on a
  // menu that a click has just closed.
  if (draw.close_all) {
    popup.reset();
    nav = nav.reset_keeping_titles();
  }

  // Keys.
  tk::InputState& input = ctx.input();
  const std::size_t n = titles.size();
  // The menu is drawn on the next pass, because drawing is over for this one; select_first carries
  // the wish for a highlighted first row across to it.
  auto open_from_keyboard = [&](std::size_t i) {
    if (i >= ids.size()) return;
    popup = ids[i];
    kb.focus.reset();
    kb.keyboard_open = true;
    kb.select_first = true;
    ctx.request_repaint();
  };
  // nav is left as it is; the start of the next pass finds no popup and resets it.
  auto close_popups = [&]() {
    popup.reset();
    ctx.request_repaint();
  };
  // With no titles the wrap-around below would divide by zero, and `n - 1` would wrap.
  if (n > 0) {
    // In-menu keys.
    if (popup && !nav.rows.empty()) {
      // The focused level may have closed since last pass, so the index is brought back to the
      // deepest level drawn.
      const std::size_t L = std::min(nav.focus_level, nav.rows.size() - 1);
      nav.focus_level = L;
      std::optional<nav::Row> row;
      if (L < nav.cursor.size() && nav.cursor[L] && *nav.cursor[L] < nav.rows[L].size()) row = nav.rows[L][*nav.cursor[L]];
      // One branch runs per pass, so only one of these keys is taken. Escape closes the whole
      // menu, not just the deepest level.
      if (input.consume_key(no_mods(), TKey::Escape)) {
        close_popups();
      } else if (input.consume_key(no_mods(), TKey::ArrowDown)) {
        nav.step(L, true);
        ctx.request_repaint();
      } else if (input.consume_key(no_mods(), TKey::ArrowUp)) {
        nav.step(L, false);
        ctx.request_repaint();
      } else if (input.consume_key(no_mods(), TKey::ArrowRight)) {
        // Right opens the submenu of a highlighted submenu row. On any other row it moves to the
        // next title and wraps: with three titles, (2 + 1) % 3 is 0.
        if (row && row->selectable && !row->command) {
          nav.open_sub(ctx, L, row->id);
        } else if (nav.open_title) {
          popup = ids[(*nav.open_title + 1) % n];
          kb.select_first = kb.keyboard_open = true;
          ctx.request_repaint();
        }
      } else if (input.consume_key(no_mods(), TKey::ArrowLeft)) {
        if (L == 0) {
          if (nav.open_title) {
            // Adding n before subtracting avoids going below zero in unsigned arithmetic: from
            // title 0 of three, (0 + 3 - 1) % 3 is 2.
            popup = ids[(*nav.open_title + n - 1) % n];
            kb.select_first = kb.keyboard_open = true;
            ctx.request_repaint();
          }
        } else {
          // In a submenu, Left closes that level only. Cutting the cursor to L entries drops its
          // highlight while the parent's stays, and focus returns to the parent.
          nav.close_from(L);
          nav.cursor.resize(std::min(nav.cursor.size(), L));
          nav.focus_level = L - 1;
          ctx.request_repaint();
        }
      } else if (input.consume_key(no_mods(), TKey::Enter) || input.consume_key(no_mods(), TKey::Space)) {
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
      // Alt tracking. A tap spans frames: the candidate carries over from the stored state.
      bool candidate = kb.alt_alone;
      // True when Alt went down and up again with nothing in between. The press and the release
      // may come in different passes.
      bool alt_tap = false;
      for (const tk::Event& e : input.events) {
        if (const auto* k = std::get_if<tk::event::Key>(&e)) {
          if (is_alt_key(k->key) && k->pressed) {
            // Key repeat while Alt is held must not start a new tap after something has already
            // cancelled it.
            if (!k->repeat) {
              kb.alt_down = true;
              // Alt pressed while a pointer button is down belongs to a drag or click and does not
              // count as a tap.
              kb.alt_alone = candidate = kb.buttons == 0;
            }
          } else if (is_alt_key(k->key)) {
            kb.alt_down = kb.alt_alone = false;
            if (candidate) alt_tap = true;
            candidate = false;
          } else if (k->pressed) {
            kb.alt_alone = candidate = false;
          }
        } else if (std::holds_alternative<tk::event::Text>(e) || std::holds_alternative<tk::event::Wheel>(e)) {
          kb.alt_alone = candidate = false;
        } else if (const auto* b = std::get_if<tk::event::PointerButton>(&e)) {
          // One bit per button, so releasing one button does not clear another that is still down.
          const auto bit = 1u << static_cast<unsigned>(b->button);
          if (b->pressed) {
            kb.buttons |= bit;
          } else {
            kb.buttons &= ~bit;
          }
          // Pointer buttons cancel even a tap completed earlier in the same pass.
          kb.alt_alone = candidate = alt_tap = false;
        } else if (const auto* f = std::get_if<tk::event::WindowFocus>(&e)) {
          // Releases that happen while the window is in the background may not arrive, so the held
          // buttons are forgotten.
          if (!f->focused) {
            kb.alt_alone = candidate = false;
            kb.buttons = 0;
          }
        }
      }
      // A pointer press ends keyboard focus.
      if (input.any_pressed()) {
        kb.focus.reset();
        kb.keyboard_open = false;
      }
      // Alt with a title's letter.
      bool done = false;
      for (const tk::Event& e : input.events) {
        const auto* k = std::get_if<tk::event::Key>(&e);
        if (!k || !k->pressed || !k->modifiers.alt || k->modifiers.ctrl || k->modifiers.command) continue;
        const auto letter = keys::key_char(k->key);
        if (!letter) continue;
        // Copied out because consume_letter removes events from the list that `k` points into. The
        // loop is left right afterwards for the same reason.
        const Modifiers mods = k->modifiers;
        const TKey key = k->key;
        for (std::size_t i = 0; i < n; ++i) {
          if (title_letters[i] == letter) {
            keys::consume_letter(ctx, mods, key, *letter);
            kb.alt_alone = false;
            open_from_keyboard(i);
            done = true;
            break;
          }
        }
        // Only the first Alt press with a letter or digit is considered in a pass, whether or not
        // it matched a title.
        break;
      }
      if (!done && popup) {
        // A row's letter in the open menu.
        for (const tk::Event& e : input.events) {
          const auto* k = std::get_if<tk::event::Key>(&e);
          if (!k || !k->pressed || !plain_letter_mods(k->modifiers)) continue;
          const auto letter = keys::key_char(k->key);
          if (!letter) continue;
          const TKey key = k->key;
          if (!nav.rows.empty()) {
            const std::size_t L = std::min(nav.focus_level, nav.rows.size() - 1);
            for (const nav::Row& r : nav.rows[L]) {
              // Only the focused level is searched, so parent and submenu may use the same letter.
              // A press that matches no selectable row stays in the input.
              if (!r.selectable || r.mnemonic != letter) continue;
              // A copy, because opening a submenu modifies nav while `r` refers into it.
              const nav::Row picked = r;
              keys::consume_letter(ctx, no_mods(), key, *letter);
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
        // With a menu open, tapping Alt closes it and leaves keyboard mode; without one it focuses
        // the bar, as below.
        if (alt_tap) {
          close_popups();
          kb.keyboard_open = false;
        }
      } else if (!done) {
        // Bar keys without an open menu.
        if (input.consume_key(no_mods(), TKey::F10) || alt_tap) {
          // The same key enters and leaves the bar, and entering starts at the first title.
          kb.focus = kb.focus ? std::nullopt : std::optional<std::size_t>(0);
          kb.keyboard_open = false;
          ctx.request_repaint();
        } else if (kb.focus) {
          // Titles may have folded since focus was set, so the index is limited to those that
          // exist now.
          const std::size_t f = std::min(*kb.focus, n - 1);
          if (input.consume_key(no_mods(), TKey::Escape)) {
            kb.focus.reset();
          } else if (input.consume_key(no_mods(), TKey::ArrowRight)) {
            kb.focus = (f + 1) % n;
          } else if (input.consume_key(no_mods(), TKey::ArrowLeft)) {
            kb.focus = (f + n - 1) % n;
          } else if (input.consume_key(no_mods(), TKey::ArrowDown) || input.consume_key(no_mods(), TKey::Enter) ||
                     input.consume_key(no_mods(), TKey::Space)) {
            open_from_keyboard(f);
          } else {
            for (const tk::Event& e : input.events) {
              const auto* k = std::get_if<tk::event::Key>(&e);
              if (!k || !k->pressed || !plain_letter_mods(k->modifiers)) continue;
              const auto letter = keys::key_char(k->key);
              if (!letter) continue;
              const TKey key = k->key;
              // Focus leaves the bar and the press is not consumed, so the text field receives
              // what was typed.
              if (gate.text_focus) {
                // The letter belongs to the focused text field.
                kb.focus.reset();
              } else {
                for (std::size_t i = 0; i < n; ++i) {
                  if (title_letters[i] == letter) {
                    keys::consume_letter(ctx, no_mods(), key, *letter);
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

  // The popup as it stands after this pass; a change is taken up by step 2 of the next pass.
  if (popup) {
    ctx.memory().insert<Id>(popup_key(), *popup);
  } else {
    ctx.memory().remove(popup_key());
  }

  // Markers and state.
  if (kb.focus) {
    // The marker holds the pass number and is rewritten on each pass, so it goes stale by itself
    // if the bar is no longer shown.
    ctx.memory().insert<std::uint64_t>(keys::focus_marker_key(), ctx.pass());
  } else {
    ctx.memory().remove(keys::focus_marker_key());
  }
  ctx.memory().insert(keys_key(), kb);
  if (popup) {
    ctx.memory().insert<std::uint64_t>(keys::open_marker_key(), ctx.pass());
  } else {
    ctx.memory().remove(keys::open_marker_key());
  }
  ctx.memory().insert(nav_key(), nav);
  // Cleared only after the menu was drawn, because Draw::level reads the flag in the very pass in
  // which the button is released.
  if (in.released(tk::PointerButton::Primary) || !in.is_down(tk::PointerButton::Primary)) {
    ctx.memory().remove(armed_key());
  }

  // The chosen command, after the built-in window commands.
  std::vector<model::CommandRef> out;
  if (draw.clicked) {
    const model::CommandRef& c = *draw.clicked;
    // Built-in commands are recognised by their exact id with a null argument. Quit is kept from
    // the caller only if the close handler reports that it took the event; otherwise it is
    // returned like any other command.
    if (c.args.is_null() && c.id == model::kQuitId && weft_quit::close::on_menu_event(ctx, c.id)) return out;
    // Minimising is carried out here, so the application does not receive this command.
    if (c.args.is_null() && c.id == model::kMinimizeId) {
      ctx.send_command(tk::command::Minimize{});
      return out;
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace weft_menu::bar
