// The bookmark rows: the filter of the search row, the page label fitted to
// its column, one row with its chevron, title and label, the in-place
// rename field, and the recursion into open rows.

#include <unicode/uchar.h>  // U_FOLD_CASE_DEFAULT
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/bookmarks.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_render/text.hpp"
#include "weft_ui/tk/popup.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::panels::bookmarks {

namespace {

// Draws the bookmark outline as a tree of clickable rows and works out which rows a search leaves
// visible. The caller folds the query, passes it to filter for the set of paths to keep, then
// calls outline_item for each top-level item; that draws the row and calls itself for the children
// while the item is open. A path of child indices identifies an item, and the ids that hold its
// open state, click time, rename focus and menu anchor between frames are built from it. The rows
// do not alter the outline: jumps, actions and rename state go through BmContext.
constexpr float kIndent = 16.0f;
constexpr float kTitleInset = 20.0f;  // the chevron's column
constexpr float kTitleSize = 13.0f;
constexpr float kLabelSize = 11.0f;
constexpr float kLabelWidth = 72.0f;
// Bounds how many prefixes fit_page_label may have to measure, as it can go through one candidate
// per character.
constexpr std::size_t kLabelChars = 64;
constexpr float kMinRowHeight = 28.0f;
constexpr double kDoubleClickSeconds = 0.4;
const char* const kEllipsis = "\xE2\x80\xA6";

// Bytes of a multi-byte UTF-8 character are 0x80 or above and match none of these, so trimming
// byte by byte cannot split a character.
bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The result is a view into the caller's text and must not outlive it. Text of white space alone
// comes back empty.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && is_space(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The search folding of page text, then the full Unicode case folding on top
// of it, so that "strasse" finds "Straße": the page-text folding lowers
// characters one by one and leaves the sharp s as it is.
std::string fold(std::string_view text) {
  // The query and the titles both pass through here; folding one side alone would make equal words
  // differ. The number of characters can change, as "ß" becomes "ss", so a position in the folded
  // text says nothing about the original title.
  const std::string lowered = quarn_render::text::fold_case(text);
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(lowered.data(), static_cast<int32_t>(lowered.size())));
  u.foldCase(U_FOLD_CASE_DEFAULT);
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Adds the path and its ancestors, so that a deep match can be reached from the top: {2, 0, 1}
// inserts {2}, {2, 0} and {2, 0, 1}. The set absorbs ancestors shared by several matches, and an
// empty path adds nothing.
void add_prefixes(const Path& path, std::set<Path>& out) {
  for (std::size_t n = 1; n <= path.size(); ++n) out.insert(Path(path.begin(), path.begin() + n));
}

// Depth first, no deeper than the rows are drawn.
void collect(const std::vector<OutlineItem>& items, std::string_view folded, Path& path,
             std::set<Path>& out) {
  // outline_item stops at the same limit. Searching further down would keep ancestors visible for
  // a match that gets no row.
  if (path.size() >= kMaxDepth) return;
  for (std::size_t i = 0; i < items.size(); ++i) {
    path.push_back(i);
    // A match brings in its ancestors but not its children; those need a match of their own or one
    // below them, so they are searched either way.
    if (fold(items[i].title).find(folded) != std::string::npos) add_prefixes(path, out);
    collect(items[i].children, folded, path, out);
    path.pop_back();
  }
}

// The indices are chained in order, so {1, 2} and {2, 1} get different ids. The id rests on
// position alone: an item that moves gets another id, and with it other stored state.
tk::Id row_id(const tk::Ui& ui, const Path& path) {
  tk::Id id = ui.id().with("bookmark-row");
  for (std::size_t i : path) id = id.with(i);
  return id;
}

tk::Id open_id(tk::Id row) {
  return row.with("open");
}

tk::FontId title_font(const OutlineItem& item, std::size_t depth) {
  if (item.bold) return {kTitleSize, tk::FontFamily::named("semibold")};
  if (depth == 0) return {kTitleSize, tk::FontFamily::named("medium")};
  return tk::FontId::proportional(kTitleSize);
}

// NaN and infinity become 0, and the clamp keeps the value in range because casting a float that
// does not fit a byte is undefined. 0.5 gives 127.5, which rounds to 128.
std::uint8_t channel(float c) {
  const float v = std::isfinite(c) ? std::round(c * 255.0f) : 0.0f;
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

tk::Color32 title_colour(const OutlineItem& item, const theme::Tokens& tokens) {
  if (!item.color) return tokens.text;
  const auto& c = *item.color;
  return theme::readable(tk::Color32::rgb(channel(c[0]), channel(c[1]), channel(c[2])), tokens.surface,
                         tokens.text);
}

// The field that stands in for the row while its title is edited.
void rename_field(tk::Ui& ui, const theme::Tokens& tokens, const OutlineItem& item, std::size_t depth,
                  tk::Id row, BmContext& ctx) {
  tk::Context& c = ui.ctx();
  const tk::Id field = row.with("rename");
  const tk::Id seen_id = field.with("focused");
  // False on the first frame of a rename. If the field still lacks focus at the end of a frame,
  // false is stored and the next frame asks again.
  const bool focused_before = c.memory().read<bool>(seen_id).value_or(false);
  // Focused from the first frame on; a field that just lost its focus
  // commits instead of taking it back.
  // The title starts selected, so what the user types replaces it.
  if (!focused_before && !c.has_focus(field)) {
    c.request_focus(field);
    tk::TextEditState st = tk::TextEditState::load(c, field).value_or(tk::TextEditState{});
    st.cursor = {ctx.rename->text.size(), 0};
    st.store(c, field);
  }

  const float offset = std::round((kTitleInset + kIndent * static_cast<float>(depth)) * 32.0f) / 32.0f;
  const tk::Rect avail = ui.available_rect();
  const float width = std::max(avail.width() - offset - 8.0f, 20.0f);
  tk::Ui line = ui.child(tk::Rect::from_min_max({avail.min.x + offset, avail.min.y}, avail.max));
  // The field edits ctx.rename->text directly, which carries the typed text from frame to frame.
  // This reference is dead after the reset below.
  std::string& text = ctx.rename->text;
  tk::TextEditOutput out = tk::TextEdit::single_line(text)
                               .id(field)
                               .desired_width(width)
                               .margin({6.0f, 7.0f})
                               .min_height(30.0f)
                               .label(i18n::t("Rename"))
                               .show(line);
  // Claims the full width and at least 30 points of height, so that the next row starts below the
  // field.
  ui.advance_past(tk::Rect::from_min_max(
      avail.min, {avail.max.x, std::max(out.response.rect.max.y, avail.min.y + 30.0f)}));
  const tk::Rect frame = out.response.rect;
  const tk::Painter p = ui.painter();
  if (out.response.has_focus)
    p.rect_stroke(frame, 4.0f, {1.5f, tokens.accent});
  else
    p.rect_stroke(frame, 4.0f, {1.0f, out.response.hovered ? tokens.text_muted : tokens.border});

  const bool escaped = c.input().key_pressed(tk::Key::Escape);
  // Focus held at the end of the last frame but missing now counts as lost too, even when the
  // field reports no loss.
  const bool lost = out.response.lost_focus || (focused_before && !out.response.has_focus);
  if (escaped || lost) {
    // If the flag stayed, the next rename of this row would read true, skip the focus request and
    // end at once as a lost focus.
    c.memory().remove(seen_id);
    c.surrender_focus(field);
    // Title and path are copied before the reset destroys the state they come from. Trimming comes
    // first, so a title of blanks counts as empty and leaves the old one in place.
    const std::string title(trimmed(text));
    const editing::bookmarks::Path path = ctx.rename->path;
    ctx.rename.reset();
    if (!escaped && !title.empty() && title != item.title)
      ctx.action = editing::bookmarks::action::Rename{path, title};
    return;
  }
  c.memory().insert(seen_id, out.response.has_focus);
}

// Opens the item menu at the pointer on a secondary click and draws it
// while it is open.
void row_menu(tk::Ui& ui, const tk::Response& row, const OutlineItem& item, const Path& path,
              std::size_t siblings, BmContext& ctx) {
  tk::Context& c = ui.ctx();
  tk::Popup menu;
  menu.id = row.id.with("menu");
  const tk::Id anchor_id = menu.id.with("anchor");
  if (row.secondary_clicked) {
    // The click position is stored because the menu is drawn anew each frame; anchored to the live
    // pointer, it would follow the mouse.
    if (auto pos = c.input().pointer_pos) c.memory().insert(anchor_id, *pos);
    c.open_popup(menu.id);
  }
  if (!menu.is_open(c)) return;
  if (auto at = c.memory().read<tk::Vec2>(anchor_id))
    menu.anchor = tk::Rect::from_min_size(*at, {0.0f, 0.0f});
  menu.close = tk::PopupClose::CloseOnClickOutside;
  menu.min_width = 200.0f;
  menu.show(c, [&](tk::Ui& body) {
    item_menu(body, menu.id, ctx.action, ctx.has_clipboard, path, ctx.current_page, item, siblings);
  });
}

}  // namespace

// Not derived from a ui, so the search row and the tree reach the same entry from different
// regions.
tk::Id query_id() {
  return tk::Id::from("bookmark_search");
}

std::string stored_query(const tk::Context& ctx) {
  return ctx.memory().read<std::string>(query_id()).value_or(std::string());
}

// Trims before folding, so a query of blanks becomes empty and filters nothing.
std::string folded_query(std::string_view query) {
  return fold(trimmed(query));
}

// The path under rename is added with its ancestors even if its title does not match, or
// outline_item would skip the row and its rename field. With an empty query the set holds at most
// those paths, so an empty set does not by itself mean a failed search.
std::set<Path> filter(const std::vector<OutlineItem>& outline, std::string_view folded,
                      const std::optional<editing::bookmarks::Renaming>& renaming) {
  std::set<Path> out;
  if (!folded.empty()) {
    Path path;
    collect(outline, folded, path, out);
  }
  if (renaming) add_prefixes(renaming->path, out);
  return out;
}

std::string fit_page_label(const tk::Context& ctx, std::string_view label) {
  const tk::FontId font = tk::FontId::proportional(kLabelSize);
  // Character boundaries of the first 64 characters.
  std::vector<std::size_t> ends;
  std::size_t pos = 0;
  while (pos < label.size() && ends.size() < kLabelChars) {
    quarn_platform::utf8::next_lossy(label, pos);
    ends.push_back(pos);
  }
  // A label of more than 64 characters is not whole and is shortened without testing its full
  // width.
  const bool whole = pos >= label.size();
  if (whole && widgets::text_width(ctx, label, font) <= kLabelWidth) return std::string(label);
  // Tries prefixes from long to short, so the first that fits is the longest. Five boundaries give
  // ends[3] down to ends[0], which drops at least one character and keeps at least one. With fewer
  // than two boundaries the loop does not run and the ellipsis stands alone.
  for (std::size_t n = ends.size(); n-- > 1;) {
    std::string candidate(label.substr(0, ends[n - 1]));
    candidate += kEllipsis;
    if (widgets::text_width(ctx, candidate, font) <= kLabelWidth) return candidate;
  }
  return kEllipsis;
}

void outline_item(tk::Ui& ui, const theme::Tokens& tokens, const quarn_render::inspect::DocInfo& info,
                  const OutlineItem& item, const Path& path, std::size_t siblings, BmContext& ctx) {
  if (path.empty()) return;
  if (ctx.filtering && !ctx.visible.contains(path)) return;
  tk::Context& c = ui.ctx();
  const std::size_t depth = path.size() - 1;
  const tk::Id id = row_id(ui, path);
  // Written before the state is read, so it takes effect in this frame. With expand_to 1, depth 0
  // stores true and depth 1 false. With 0 and no filter the top level closes and the recursion
  // ends there, so deeper items keep what they had stored.
  if (ctx.expand_to) c.memory().insert(open_id(id), depth < *ctx.expand_to);
  // A filter holds the visible items open without storing that, so the user's own folding returns
  // when the search is cleared.
  bool open = ctx.filtering || c.memory().read<bool>(open_id(id)).value_or(item.open);
  const bool has_children = !item.children.empty();

  if (ctx.rename && ctx.rename->path == path) {
    rename_field(ui, tokens, item, depth, id, ctx);
  } else {
    const float indent = kIndent * static_cast<float>(depth);
    const float width = ui.available_size().x;
    std::optional<std::string> label;
    float label_width = 0.0f;
    // An item without a page, with a page index past the end, or with an unlabelled page gets no
    // label, and the title takes the room.
    if (item.page && *item.page < info.pages.size() && !info.pages[*item.page].label.empty()) {
      label = fit_page_label(c, info.pages[*item.page].label);
      label_width = widgets::text_width(c, *label, tk::FontId::proportional(kLabelSize));
    }
    // At width 300, depth 1 and a 40-point label this is 300 - 16 - 20 - 40 - 12 = 212. The floor
    // of 60 keeps the wrap width positive when deep indents use up the row.
    const float wrap = std::max(width - indent - kTitleInset - label_width - 12.0f, 60.0f);
    tk::TextFormat format;
    format.font = title_font(item, depth);
    format.color = title_colour(item, tokens);
    format.italics = item.italic;
    auto title = c.fonts().layout(tk::LayoutJob::simple(item.title, format, wrap));
    // The title is laid out before the row is allocated because its wrapped height, plus 6 points
    // above and below, sets the row's height.
    const float height = std::max(title->size().y + 12.0f, kMinRowHeight);

    tk::Response row = ui.allocate_exact({width, height}, tk::Sense::clicks(), id);
    const tk::Rect r = row.rect;
    const auto [hover, press] = theme::Press::track(ui, row);
    theme::Press::wash(hover, press, ui, r, 6, false);

    std::optional<tk::Response> chevron;
    const tk::Rect chevron_rect = tk::Rect::from_min_size({r.min.x + indent, r.min.y + 6.0f}, {16.0f, 16.0f});
    // While filtering, a click here would store a state with no visible effect, so the icon is
    // painted without being clickable.
    if (has_children && !ctx.filtering) {
      chevron = ui.interact(chevron_rect, id.with("chevron"), tk::Sense::clicks());
      tk::AccessNode& node = c.access().node(chevron->id);
      node.role = tk::Role::Button;
      node.label = i18n::t(open ? "Collapse" : "Expand");
      node.expanded = open;
      if (chevron->clicked) {
        open = !open;
        c.memory().insert(open_id(id), open);
      }
    }
    if (has_children)
      widgets::icons::paint(ui, chevron_rect, open ? "chevron-down" : "chevron-right", 14.0f,
                            tokens.text_muted);
    ui.painter().galley({r.min.x + indent + kTitleInset, r.min.y + 6.0f}, *title);
    if (label) {
      auto shown = c.fonts().layout_simple(*label, tk::FontId::proportional(kLabelSize), tokens.text_faint);
      // The label is centred 14 points below the row's top, half of kMinRowHeight, so it stays
      // beside the first line when the title wraps.
      const tk::Vec2 at{r.max.x - 6.0f - shown->size().x, r.min.y + 14.0f - shown->size().y * 0.5f};
      ui.painter().galley(at, *shown);
    }

    // The chevron lies inside the row's own click area; without this test, folding an item would
    // also jump to its page.
    const bool on_chevron = chevron && (chevron->hovered || chevron->clicked);
    if (row.hovered) c.set_cursor(tk::CursorIcon::PointingHand);
    tk::AccessNode& node = c.access().node(id);
    node.role = tk::Role::Button;
    node.label = item.title;
    if (has_children) node.expanded = open;

    if (row.clicked && !on_chevron) {
      if (item.page) ctx.jump = jump::Dest{*item.page, item.view};
      const tk::Id last_id = id.with("last-click");
      const double now = c.input().time;
      const auto last = c.memory().read<double>(last_id);
      if (last && now - *last <= kDoubleClickSeconds) {
        // Forgetting the time makes the next click the first of a new pair: clicks at 0.0, 0.3 and
        // 0.6 seconds give one double click and one fresh first click.
        c.memory().remove(last_id);
        if (ctx.can_edit) ctx.action = editing::bookmarks::action::StartRename{path};
      } else {
        c.memory().insert(last_id, now);
      }
    }
    if (ctx.can_edit) row_menu(ui, row, item, path, siblings, ctx);
  }

  // The rename branch arrives here too, so the children stay on screen while their parent is being
  // renamed.
  if (!open || !has_children) return;
  if (path.size() >= kMaxDepth) {
    // Set just where an open item has children that will not be drawn; body reads it after the
    // last row.
    ctx.cut_short = true;
    return;
  }
  Path child = path;
  child.push_back(0);
  for (std::size_t j = 0; j < item.children.size(); ++j) {
    child.back() = j;
    outline_item(ui, tokens, info, item.children[j], child, item.children.size(), ctx);
  }
}

}  // namespace quarn_desktop::panels::bookmarks
