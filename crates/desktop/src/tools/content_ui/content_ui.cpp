/*
 * Maps text boxes between page and screen, hit-tests and resizes them, and turns a finished draft
 * into a document edit. Page rectangles grow upwards and screen rectangles downwards, so both
 * mappers flip the vertical axis as well as handling the view's rotation. An item is addressed by
 * its position among the items of its own page, the numbering that on_page produces and that edits
 * and selections share. A draft ends in finish, which compares it with the stored item and yields
 * an add, an edit, a delete or nothing.
 */
#include "quarn_desktop/tools/content_ui/content_ui.hpp"

#include <algorithm>
#include <cmath>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_edit/added/layout.hpp"
#include "quarn_edit/text/paragraph_align.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::tools::content_ui {

namespace edit = quarn_engine::edit;
namespace align = quarn_edit::paragraph_align;
using quarn_edit::added::types::Align;

namespace {

bool space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string trim_end(std::string text) {
  while (!text.empty() && space(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// Null both when the page has no such index and when the item there is not text. The pointer leads
// into items, so it lasts only until that vector changes.
const AddedText* text_item(const std::vector<Added>& items, std::size_t page, std::size_t index) {
  for (const auto& [i, item] : on_page(items, page))
    if (i == index) return std::get_if<AddedText>(&item->content);
  return nullptr;
}

// The style as the draft would store it: its text and its rectangle.
AddedText boxed(const TextDraft& draft, std::string text) {
  AddedText out = draft.style;
  out.text = std::move(text);
  out.rect = draft.rect;
  return out;
}

// With from_choices, a round trip to the byte form remap_at works on; a line without its own
// alignment travels as kNoChoice.
std::vector<std::uint8_t> to_choices(const std::vector<std::optional<Align>>& aligns) {
  std::vector<std::uint8_t> out;
  out.reserve(aligns.size());
  for (const auto& a : aligns) out.push_back(a ? static_cast<std::uint8_t>(*a) : align::kNoChoice);
  return out;
}
std::vector<std::optional<Align>> from_choices(const std::vector<std::uint8_t>& choices) {
  std::vector<std::optional<Align>> out;
  out.reserve(choices.size());
  // A byte above Justify reads back as no choice, so kNoChoice has to stay above the last
  // alignment.
  for (std::uint8_t c : choices)
    out.push_back(c <= static_cast<std::uint8_t>(Align::Justify) ? std::optional(static_cast<Align>(c))
                                                                 : std::nullopt);
  return out;
}

}  // namespace

// The index counts matches so far, not the place in items: with items on pages 0, 1, 0, page 0
// yields indices 0 and 1, the second pointing at the third item. The pointers are into items.
std::vector<std::pair<std::size_t, const Added*>> on_page(const std::vector<Added>& items, std::size_t page) {
  std::vector<std::pair<std::size_t, const Added*>> out;
  for (const Added& item : items)
    if (item.page == page) out.emplace_back(out.size(), &item);
  return out;
}

// Works in fractions of the view measured from the top left, turns them by the rotation and scales
// them to the screen rectangle. On a 600 by 800 page turned by 90, the box {0, 700, 100, 800} has
// the corner fractions (0, 0) and (0.167, 0.125), which land at (1, 0) and (0.875, 0.167), against
// the top right.
std::optional<Rect> screen_rect(const canvas::xform::PageXform& xf, const Pages& pages, std::size_t page,
                                const PageRect& r) {
  if (page >= pages.size()) return std::nullopt;
  const double w = xf.view_size[0], h = xf.view_size[1];
  const double height = pages[page].size[1];
  auto map = [&](double u, double v) {
    double a = u, b = v;
    switch (xf.rotation) {
      case 90:
        a = 1 - v, b = u;
        break;
      case 180:
        a = 1 - u, b = 1 - v;
        break;
      case 270:
        a = v, b = 1 - u;
        break;
      default:
        break;
    }
    const Rect s = xf.screen;
    return Vec2{static_cast<float>(s.min.x + a * s.width()), static_cast<float>(s.min.y + b * s.height())};
  };
  const Vec2 p = map(r[0] / w, (height - r[3]) / h);
  const Vec2 q = map(r[2] / w, (height - r[1]) / h);
  // Rotation can swap which corner comes first, so the corners are sorted again.
  return Rect{{std::min(p.x, q.x), std::min(p.y, q.y)}, {std::max(p.x, q.x), std::max(p.y, q.y)}};
}

// The inverse of screen_rect's mapping, so a rotation case changed in one must change in the
// other. Points off the page are not clamped and give coordinates outside it.
std::optional<std::pair<double, double>> to_display(const canvas::xform::PageXform& xf, const Pages& pages,
                                                    std::size_t page, Vec2 point) {
  if (page >= pages.size()) return std::nullopt;
  const Rect s = xf.screen;
  // The lower bound keeps a collapsed screen rectangle from dividing by zero.
  double u = (point.x - s.min.x) / std::max(s.width(), 0.001f);
  double v = (point.y - s.min.y) / std::max(s.height(), 0.001f);
  const double a = u, b = v;
  switch (xf.rotation) {
    case 270:
      u = 1 - b, v = a;
      break;
    case 180:
      u = 1 - a, v = 1 - b;
      break;
    case 90:
      u = b, v = 1 - a;
      break;
    default:
      break;
  }
  return std::pair{u * xf.view_size[0], pages[page].size[1] - v * xf.view_size[1]};
}

// Tests text items only; other content is skipped. Stored rectangles may have their corners in
// either order, so they are sorted before mapping, and each gets a margin of 2 on screen.
bool hits_added(const canvas::xform::PageXform& xf, const Pages& pages, std::size_t page,
                const std::vector<Added>& items, Vec2 point) {
  for (const auto& [index, item] : on_page(items, page)) {
    const auto* text = std::get_if<AddedText>(&item->content);
    if (!text) continue;
    const auto& r = text->rect;
    const PageRect ordered{std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]),
                           std::max(r[1], r[3])};
    if (const auto r = screen_rect(xf, pages, page, ordered); r && r->expand(2.0f).contains(point))
      return true;
  }
  return false;
}

// Takes the codes corner_at returns: 1 moves the left or top edge, 0 the right or bottom one. A
// horizontal code of 2 moves the whole rectangle, whatever the vertical code is.
Rect dragged(Rect rect, std::uint8_t horizontal, std::uint8_t vertical, Vec2 offset, bool keep_proportions) {
  if (horizontal == 2) return rect.translate(offset);
  float tx = horizontal == 1 ? -offset.x : offset.x;
  float ty = vertical == 1 ? -offset.y : offset.y;
  const float w = rect.width(), h = rect.height();
  if (keep_proportions && w > 0 && h > 0) {
    // The larger of the two growth factors drives both sides: a 100 by 50 box pulled 20 wider and
    // 0 taller gets s = 1.2 and grows by 20 and 10. The floor of 0.05 stops it from shrinking to
    // nothing or turning over.
    const float s = std::max({(w + tx) / w, (h + ty) / h, 0.05f});
    tx = w * s - w;
    ty = h * s - h;
  }
  Rect out = rect;
  if (horizontal == 1)
    out.min.x -= tx;
  else
    out.max.x += tx;
  if (vertical == 1)
    out.min.y -= ty;
  else
    out.max.y += ty;
  // Without fixed proportions an edge can be pulled past the opposite one, so the corners are put
  // back in order.
  return {{std::min(out.min.x, out.max.x), std::min(out.min.y, out.max.y)},
          {std::max(out.min.x, out.max.x), std::max(out.min.y, out.max.y)}};
}

PageRect fitted_box(const TextDraft& draft, double measured, double page_width) {
  // An existing box whose text is unchanged keeps the style's rectangle and is not measured again.
  if (std::holds_alternative<ExistingBox>(draft.target) && draft.text == draft.style.text) return draft.style.rect;
  const double left = std::min(draft.rect[0], draft.rect[2]), right = std::max(draft.rect[0], draft.rect[2]);
  const double bottom = std::min(draft.rect[1], draft.rect[3]), top = std::max(draft.rect[1], draft.rect[3]);
  AddedText box = boxed(draft, draft.text);
  const double own = quarn_edit::added::layout::text_width(box);
  // The larger of the layout's own width and the caller's measurement counts, plus a margin of 2;
  // a width that is not finite counts as 0.
  const double need = std::max(std::isfinite(own) ? own : 0.0, std::isfinite(measured) ? measured : 0.0) + 2.0;
  // The box never shrinks to fit, but the page's right edge caps it: with left 500, page width
  // 600, a need of 150 and an old width of 80, the result is 100. The cap itself is at least 1.
  const double width = std::min(std::max(need, right - left), std::max(page_width - left, 1.0));
  box.rect = {left, bottom, left + width, top};
  const quarn_geom::Rect fitted = quarn_edit::added::layout::text_rect(box);
  return {fitted.x0, fitted.y0, fitted.x1, fitted.y1};
}

// Gives 0, 0.5 or 1 for left, centre or right when every line agrees, and 0 when lines differ. A
// line without its own alignment uses the box's.
float editor_anchor(const TextDraft& draft) {
  std::optional<Align> shared;
  std::size_t line = 0;
  for (std::size_t start = 0;; ++line) {
    const Align a = line < draft.style.aligns.size() && draft.style.aligns[line] ? *draft.style.aligns[line]
                                                                                : draft.style.align;
    if (shared && *shared != a) return 0.0f;
    shared = a;
    const std::size_t end = draft.text.find('\n', start);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // The loop runs at least once, even for empty text, so shared has a value here.
  switch (*shared) {
    case Align::Center: return 0.5f;
    case Align::Right: return 1.0f;
    default: return 0.0f;
  }
}

std::optional<std::pair<std::uint8_t, std::uint8_t>> corner_at(Rect rect, Vec2 point) {
  struct Corner {
    Vec2 at;
    std::uint8_t horizontal, vertical;
  };
  const Corner corners[] = {{rect.min, 1, 1},
                            {{rect.max.x, rect.min.y}, 0, 1},
                            {{rect.min.x, rect.max.y}, 1, 0},
                            {rect.max, 0, 0}};
  // On a tiny rectangle several corners can be in reach; the first in the list wins, top left
  // before the others.
  for (const Corner& c : corners)
    if (std::hypot(point.x - c.at.x, point.y - c.at.y) <= 6.0f) return std::pair{c.horizontal, c.vertical};
  return std::nullopt;
}

// Checks the text without its trailing white space, as finish would store it. The memo is keyed by
// the whole styled box, so a change of text, look or rectangle asks again, while repeated calls
// for the same box are answered from it.
std::optional<char32_t> undrawable(const TextDraft& draft, const ContentView& view,
                                   const UndrawableCheck& check) {
  const AddedText style = boxed(draft, trim_end(draft.text));
  if (view.undrawable_memo && view.undrawable_memo->first == style) return view.undrawable_memo->second;
  const std::optional<char32_t> found =
      check ? check(style) : quarn_edit::added::layout::first_undrawable(style);
  view.undrawable_memo = std::pair{style, found};
  return found;
}

void hint(weft_ui::tk::Ui& ui, weft_ui::tk::Color32 colour) {
  // Wrapped to the panel: the sentence is far wider than a side panel.
  widgets::wrapped_text(ui,
                        i18n::t("Click on the page to add text; each click starts a new box, and \u2713 finishes. "
                                "Drag items to move them, drag a corner to resize, double-click text to edit it."),
                        weft_ui::tk::FontId::proportional(ui.style().body_size), colour, false);
  ui.add_space(4.0f);
}

namespace {
const weft_ui::tk::Id kNewBoxFormat = weft_ui::tk::Id::from("content-ui.new-box-format");
}  // namespace

AddedText new_box_format(const weft_ui::tk::Context& ctx) {
  AddedText style = ctx.memory().read<AddedText>(kNewBoxFormat).value_or(AddedText{});
  // Only the look carries over: a new box has its own text and place.
  style.text.clear();
  // These belong to the lines of the old text, which is gone.
  style.aligns.clear();
  style.rect = {};
  return style;
}

void set_new_box_format(weft_ui::tk::Context& ctx, const AddedText& style) {
  ctx.memory().insert(kNewBoxFormat, style);
}

// True means the draft holds a character that cannot be drawn; it then stays open and is marked
// blocked. finish_draft does not make this check itself.
bool hold_blocked(ContentView& view) {
  if (!view.draft) return false;
  if (!undrawable(*view.draft, view)) return false;
  view.draft->blocked = true;
  return true;
}

std::optional<edit::Edit> finish_draft(ContentView& view, const std::vector<Added>& items) {
  if (!view.draft) return std::nullopt;
  // Moved out and cleared first, so the view has no draft left even when finish yields no edit.
  TextDraft taken = std::move(*view.draft);
  view.draft.reset();
  return finish(view, std::move(taken), items);
}

std::optional<edit::Edit> finish(ContentView& view, TextDraft draft, const std::vector<Added>& items) {
  const auto* existing = std::get_if<ExistingBox>(&draft.target);
  // 1. An existing box whose text and place did not change.
  if (existing)
    if (const AddedText* stored = text_item(items, draft.page, existing->item);
        stored && *stored == boxed(draft, draft.text))
      return std::nullopt;
  // 2, 3. The finished text and where the lines' alignments go.
  const std::string finished = trim_end(draft.text);
  // Trimming can drop whole lines from the end, so the choices are carried over from the typed
  // lines to those that remain.
  const auto aligns =
      from_choices(align::remap_at(draft.text, finished, to_choices(draft.style.aligns), false, 0));
  const bool blank = std::all_of(finished.begin(), finished.end(), [](unsigned char c) { return space(c); });
  // Emptying an existing box deletes it, while a new box left blank leaves no trace.
  if (existing && blank) return edit::Edit(edit::DeleteAdded{draft.page, existing->item});
  if (!existing && blank) return std::nullopt;
  AddedText box = boxed(draft, finished);
  box.aligns = aligns;
  if (!existing) {
    // The new item's index is the number of items now on the page: with three there, at 0 to 2, it
    // will be 3. This counts on the list not yet holding the new box and on the box being added
    // last.
    view.pending_selection = std::pair{draft.page, on_page(items, draft.page).size()};
    return edit::Edit(edit::AddText{std::move(box), draft.page});
  }
  const AddedText* stored = text_item(items, draft.page, existing->item);
  if (!stored) return std::nullopt;
  AddedText typed = boxed(draft, draft.text);
  typed.aligns = aligns;
  // Compared with the text both as typed and as trimmed, so trailing white space alone, stored or
  // newly typed, does not produce an edit.
  if (*stored == typed || *stored == box) return std::nullopt;
  return edit::Edit(edit::EditAdded{quarn_edit::added::Content(std::move(box)), draft.page, existing->item});
}

}  // namespace quarn_desktop::tools::content_ui
