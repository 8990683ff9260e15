/*
 * Draws one card of the combine grid, standing for a file or for one of its pages, and the large
 * page preview over the grid. A card doesn't carry out what the user asks: Card::show() returns at
 * most one RowAction, which the caller has to apply. Pictures are looked up in Thumbs by key and
 * signature; when none is ready, one is requested with want() and an older picture or a blank page
 * stands in. preview() keeps its state in wf.tab.preview and closes itself when the file or its
 * pages are no longer usable. The functions at the end report selection, expansion, thumbnails,
 * preview and focus by position or name.
 */
#include "quarn_desktop/workflows/combine_ui/card.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/workflows/combine_ui/grid.hpp"
#include "quarn_desktop/workflows/combine_ui/view.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_print/range.hpp"
#include "weft_ui/dnd.hpp"
#include "weft_ui/shell.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/popup.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::workflows::combine_grid {

using combine_ui::CombineFile;
using combine_ui::RowAction;
namespace action = combine_ui::action;

namespace {

// Grey marks locks and absent previews, red marks problems that need mending, and amber marks
// warnings and failed pictures.
constexpr tk::Color32 kGrey = tk::Color32::rgb(0x5E, 0x5E, 0x66);
constexpr tk::Color32 kRed = tk::Color32::rgb(0xD7, 0x37, 0x3F);
constexpr tk::Color32 kAmber = tk::Color32::rgb(0xE6, 0x86, 0x19);
// The page shape drawn when the real page size is unknown or unusable.
constexpr float kLetterW = 612, kLetterH = 792;
// Upper limit in pixels for the longer side of a requested thumbnail, whatever the display
// density.
constexpr std::uint32_t kThumbLongSide = 1536;

tk::Rect centred_rect(tk::Vec2 centre, tk::Vec2 size) {
  return tk::Rect::from_min_size({centre.x - size.x / 2, centre.y - size.y / 2}, size);
}

tk::FontId family(std::string_view name, float size) { return tk::FontId{size, tk::FontFamily::named(std::string(name))}; }

// The measured width is capped before centring, so a text that is too long starts at the left edge
// of its allowance instead of spilling over on both sides.
void centred_text(tk::Ui& ui, tk::Vec2 centre, std::string_view text, const tk::FontId& font, tk::Color32 colour,
                  float max_width) {
  const float w = std::min(widgets::text_width(ui.ctx(), text, font), max_width);
  widgets::paint_left(ui, {centre.x - w / 2, centre.y}, text, font, colour, max_width);
}

// Why a card has no picture. The icon stands where the picture would be, and the message goes to
// the tooltip and to assistive tools. A card without a status is one that can be previewed.
struct Status {
  std::string icon;
  tk::Color32 colour;
  std::string message;
};

// One entry serves both the hover toolbar and the context menu, so the two offer the same actions.
struct Control {
  std::string icon;
  std::string label;
  RowAction action;
};

// The first page a file card shows, from its range check.
std::optional<std::size_t> first_taken(const files::RangeCheck& check) {
  if (const auto* ok = std::get_if<std::pair<std::uint64_t, std::size_t>>(&check)) return ok->second;
  return std::nullopt;
}

// A range check holds either the number of pages and the first page, or an error text. For an
// error there is no count.
std::optional<std::uint64_t> taken_count(const files::RangeCheck& check) {
  if (const auto* ok = std::get_if<std::pair<std::uint64_t, std::size_t>>(&check)) return ok->first;
  return std::nullopt;
}

}  // namespace

// Scales a page to the largest size that fits the box with its proportions kept. A 612 by 792 page
// in a 100 by 100 box gets the factor 0.126 and becomes about 77 by 100.
std::optional<tk::Vec2> fitted(tk::Vec2 box, float w, float h) {
  // Written as a negated condition so that NaN, which fails every comparison, is turned away
  // together with zero and negative sizes.
  if (!(w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h))) return std::nullopt;
  const float s = std::min(box.x / w, box.y / h);
  // A box without area gives a factor of zero, which is no usable size either.
  if (!std::isfinite(s) || !(s > 0)) return std::nullopt;
  return tk::Vec2{s * w, s * h};
}

// Cuts the end of the stem, puts an ellipsis there and keeps a short extension. A binary search
// finds the longest stem that fits, which relies on fits() never accepting a longer text after
// refusing a shorter one.
std::string fit_name(std::string_view name, const std::function<bool(std::string_view)>& fits) {
  if (fits(name)) return std::string(name);
  std::string_view stem = name, ext;
  // The extension is kept when it has at most six bytes with its dot, so ".pdf" stays while a long
  // tail is cut like the rest. A name whose only dot comes first, such as ".profile", counts as
  // all stem.
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos && dot != 0 && name.size() - dot < 7) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  // Character boundaries of the stem, so a cut never splits one.
  std::vector<std::size_t> ends{0};
  for (std::size_t i = 0; i < stem.size();) {
    // Moves on by at least one byte, so the loop ends even if decoding reports a length of zero.
    i += std::max<std::size_t>(1, quarn_platform::utf8::decode(stem, i).len);
    ends.push_back(std::min(i, stem.size()));
  }
  auto candidate = [&](std::size_t k) { return std::string(stem.substr(0, ends[k])) + "\u2026" + std::string(ext); };
  // The search runs over the number of characters kept. At every turn candidate(lo) is known to
  // fit or lo is still zero, and everything above hi is known not to fit.
  std::size_t lo = 0, hi = ends.size() - 1;
  while (lo < hi) {
    // Rounded up so that lo always advances: with lo 3 and hi 4 the middle is 4, whereas rounding
    // down would give 3 again and never end.
    const std::size_t mid = (lo + hi + 1) / 2;
    if (fits(candidate(mid))) lo = mid;
    else hi = mid - 1;
  }
  // If nothing fits, the ellipsis and the extension come back alone, even though they are wider
  // than allowed.
  return candidate(lo);
}

// A page card's id contains its slot, and a file card's id has a salt of its own, so the cards of
// one expanded file never share an id with each other or with the file's own card.
tk::Id Card::widget_id(tk::Id grid_id, std::uint64_t entry_id) const {
  return slot ? grid_id.with(entry_id).with(static_cast<std::uint64_t>(*slot)) : grid_id.with("combine-card").with(entry_id);
}

// Works in a fixed order: the status decides whether a picture is wanted, a failed picture can
// still set the status, and the controls, the description and the tooltip are then built from the
// final status.
std::optional<RowAction> Card::show(tk::Ui& ui, tk::Id grid_id, CombineFile& file, Thumbs& thumbs) const {
  tk::Context& ctx = ui.ctx();
  const theme::Tokens tokens = theme::Tokens::get(ctx);
  const bool page_card = slot.has_value();
  const tk::Id id = widget_id(grid_id, file.entry_id);
  // Cut to the visible area, so a part of the card that is scrolled out of view takes no clicks.
  const tk::Rect inner = rect.shrink(4).intersect(ui.clip_rect());
  const tk::Response r = ui.interact(inner, id, tk::Sense::click_and_drag());
  const bool modal_on = dialogs::modal_layer_on_top(ctx);
  const auto pointer = ctx.input().pointer_pos;

  // Background.
  const tk::Rect back = rect.shrink(6);
  if (selected) {
    ui.painter().rect_filled(back, 8, tokens.selection);
    ui.painter().rect_stroke(back, 8, tk::Stroke{1.5f, tokens.accent});
  } else if (r.hovered) {
    ui.painter().rect_filled(back, 8, tokens.hover);
  }

  // The page shown and its size.
  const auto taken_pages = taken_count(taken);
  // A page card shows its own page, and a file card the first page of its range. With a faulty
  // range there is no page, and the status below explains why.
  std::optional<std::size_t> shown_page = page_card ? std::optional<std::size_t>(page) : first_taken(taken);
  std::optional<tk::Vec2> size;
  if (shown_page && file.page_sizes && *shown_page < file.page_sizes->size()) {
    const auto [w, h] = (*file.page_sizes)[*shown_page];
    size = fitted(thumb_box, w, h);
  }
  const tk::Vec2 thumb = size ? *size : fitted(thumb_box, kLetterW, kLetterH).value_or(thumb_box);
  // Pictures stand on a common line at the bottom of the thumbnail box, so wide and tall pages in
  // a row line up at their feet.
  const float bottom = rect.min.y + 32 + thumb_box.y;
  // Shifted 3 points to the left. The farthest stacked sheet sticks out 6 to the right, so the
  // picture and its sheets together are centred on the card.
  const tk::Rect picture =
      tk::Rect::from_min_size({rect.center().x - thumb.x / 2 - 3, bottom - thumb.y}, thumb);

  // Status, first row that applies.
  std::optional<Status> status;
  // The order matters, as one reason is shown and a lock outranks the rest. If no branch applies,
  // the page, its size and the size list are all known to exist, which the drawing below relies on
  // when it reads them unchecked.
  if (file.lock == files::FileLock::NeedsPassword) status = Status{"lock", kGrey, i18n::t("Password-protected")};
  else if (file.lock == files::FileLock::NeedsPermissions)
    status = Status{"lock", kGrey, i18n::t("Its security settings don't allow copying pages")};
  else if (file.problem) status = Status{"circle-x", kRed, *file.problem};
  else if (!page_card && std::holds_alternative<std::string>(taken))
    status = Status{"circle-x", kRed, std::get<std::string>(taken)};
  else if (!size || !shown_page || *shown_page >= file.page_count)
    status = Status{"eye-off", kGrey, i18n::t("No preview")};

  // Stacked sheets behind a file of several pages.
  const std::uint64_t sheets = taken_pages ? *taken_pages : file.page_count;
  // The farther sheet is drawn first so that the nearer one and then the picture cover it. With a
  // faulty range the file's full page count decides.
  if (!page_card && sheets > 1)
    for (float d : {6.0f, 3.0f}) {
      const tk::Rect sheet = picture.translate({d, -d});
      ui.painter().rect_filled(sheet, 0, tk::Color32::white());
      ui.painter().rect_stroke(sheet, 0, tk::Stroke{1, tokens.border});
    }
  ui.painter().rect_filled(picture.translate({0, 1.5f}), 1, tokens.shadow);
  ui.painter().rect_filled(picture, 0, tk::Color32::white());

  // The picture, asked of the renderer when nothing stands in its way.
  if (!status) {
    const auto [w, h] = (*file.page_sizes)[*shown_page];
    // Pixels per unit of page size, taken from whichever side is tighter. A 612 by 792 page drawn
    // 100 points high at two pixels per point gets 200 / 792, about 0.25, far below the limit for
    // the long side.
    const float scale = std::min({thumb.x * pixels_per_point / w, thumb.y * pixels_per_point / h,
                                  static_cast<float>(kThumbLongSide) / std::max(w, h)});
    // States exactly which picture is wanted. Leaving out the revision or the size would let a
    // changed document or another zoom pass for the same request.
    Signature sig;
    sig.document = file.bytes.get();
    sig.revision = file.revision;
    sig.page = *shown_page;
    sig.size = request_size(w * scale, h * scale);
    // Keyed by source and page, not by list entry, so entries with the same source share a
    // thumbnail.
    const Key key{file.source_id, *shown_page};
    const Look look = thumbs.look(key, sig);
    if (look.texture) {
      ui.painter().image(*look.texture, picture, tk::Color32::white());
    } else if (look.error) {
      // Set after the chain above, so the icon is drawn further down and the Preview control is
      // left out, as for any other status.
      status = Status{"triangle-alert", kAmber,
                      i18n::fmt(i18n::t("Preview unavailable: {e}"), {{"e", *look.error}})};
    } else {
      if (look.older) ui.painter().image(*look.older, picture, tk::Color32::white());
      // Requested only when there is neither a picture nor an error, so a failed page isn't asked
      // for again on every frame. The visible flag goes along with the request.
      if (scale > 0 && std::isfinite(scale)) thumbs.want(Want{file.bytes, key, sig, scale, visible});
    }
  }
  ui.painter().rect_stroke(picture, 0, tk::Stroke{1, tokens.border});
  if (status)
    widgets::icons::paint(ui, centred_rect(picture.center(), {28, 28}), status->icon, 28, status->colour);
  const bool attention = !file.warnings.empty() || duplicate;
  // The badge gives way to a lock or a problem, whose icon already fills the picture, but is shown
  // over a mere absent preview. The test compares the icon's name, so it has to change together
  // with the status above.
  if (!page_card && attention && (!status || status->icon == "eye-off")) {
    const tk::Vec2 c{picture.max.x - 2, picture.min.y + 2};
    ui.painter().circle_filled(c, 10, tokens.surface);
    widgets::icons::paint(ui, centred_rect(c, {15, 15}), "triangle-alert", 15, kAmber);
  }

  // Two lines of text under the picture.
  const float line1 = rect.min.y + 32 + thumb_box.y + 16, line2 = line1 + 17;
  const float text_width = rect.width() - 20;
  // Shortens the file name in the very font it will be painted in, since the width depends on it.
  auto fit = [&](const tk::FontId& font) {
    return fit_name(file.name, [&](std::string_view t) { return widgets::text_width(ctx, t, font) <= text_width; });
  };
  const std::string page_label = i18n::fmt(i18n::t("Page {label}"), {{"label", std::to_string(page + 1)}});
  if (page_card) {
    centred_text(ui, {rect.center().x, line1}, page_label, family("semibold", 12.5f), tokens.text, text_width);
    const tk::FontId small = tk::FontId::proportional(11.5f);
    centred_text(ui, {rect.center().x, line2}, fit(small), small, tokens.text_muted, text_width);
  } else {
    const tk::FontId medium = family("medium", 12.5f);
    centred_text(ui, {rect.center().x, line1}, fit(medium), medium, tokens.text, text_width);
    // A range of blanks takes every page, as an empty one does: no second line.
    if (!quarn_print::range::trim_blanks(file.range).empty() || std::holds_alternative<std::string>(taken)) {
      const tk::FontId small = tk::FontId::proportional(11.5f);
      // Without a count the range is faulty, so the line asks for the pages to be checked and the
      // tooltip gives the reason.
      if (taken_pages)
        centred_text(ui, {rect.center().x, line2},
                     i18n::fmt(i18n::t("Pages: {k} of {n}"),
                               {{"k", std::to_string(*taken_pages)}, {"n", std::to_string(file.page_count)}}),
                     small, tokens.text_muted, text_width);
      else
        centred_text(ui, {rect.center().x, line2}, i18n::t("Check the pages"), small, kRed, text_width);
    }
  }

  // What the card says about itself.
  const std::string pages_text =
      page_card              ? i18n::fmt(i18n::t("Page {p} of {n}"),
                                         {{"p", std::to_string(page + 1)}, {"n", std::to_string(file.page_count)}})
      : file.page_count == 1 ? i18n::t("1 page")
                             : i18n::fmt(i18n::t("{n} pages"), {{"n", std::to_string(file.page_count)}});
  {
    // The painted card means nothing to assistive tools by itself, so its role, name, selection
    // and status are written to the node of the card's id.
    tk::AccessNode& node = ctx.access().node(id);
    node.role = tk::Role::ListBoxOption;
    node.label = page_card ? page_label + " \u00B7 " + file.name : file.name;
    node.selected = selected;
    node.description = status ? pages_text + ". " + status->message : pages_text;
  }

  // Its controls.
  std::vector<Control> controls;
  // The order here is the toolbar's order from left to right. The context menu runs through it
  // backwards, so Preview, when offered, comes last here and first there.
  if (page_card) {
    controls.push_back({"minimize-2", i18n::t("Collapse"), action::Expand{file.entry_id, false}});
    controls.push_back({"trash-2", i18n::t("Remove page"), action::RemovePages{std::pair{file.entry_id, *slot}}});
  } else {
    // A single page has nothing to expand, and a range above kMaxExpandedPages isn't offered for
    // expanding.
    if (!file.locked() && !file.problem && taken_pages && *taken_pages >= 2 && *taken_pages <= kMaxExpandedPages)
      controls.push_back({"maximize-2", i18n::t("Expand"), action::Expand{file.entry_id, true}});
    controls.push_back({"trash-2", i18n::fmt(i18n::t("Remove {name}"), {{"name", file.name}}),
                        action::Remove{file.entry_id}});
  }
  if (!status) {
    RowAction preview = page_card ? RowAction(action::PreviewPage{file.entry_id, *slot})
                                  : RowAction(action::Preview{file.entry_id});
    controls.push_back({"search", i18n::t("Preview"), std::move(preview)});
  }

  std::optional<RowAction> from_toolbar, from_menu, from_click;
  bool over_toolbar = false;
  const bool dragging = weft_ui::dnd::payload<GridDrag>(ctx) != nullptr;
  // Hidden during a grid drag and under a modal, where the pointer isn't meant for this card.
  if (!modal_on && !dragging && pointer && inner.contains(*pointer)) {
    const float n = static_cast<float>(controls.size());
    // Each button is 26 wide with 2 between neighbours and a margin of 4 around: three controls
    // give 78 + 4 + 8, so 90 by 34.
    const tk::Vec2 bar_size{26 * n + 2 * (n - 1) + 8, 34};
    const tk::Rect bar = centred_rect({picture.center().x, picture.min.y - 8.5f}, bar_size);
    // Remembered so that a click on the bar doesn't also select the card, and the card's tooltip
    // doesn't cover the buttons.
    over_toolbar = bar.contains(*pointer);
    ui.painter().rect_filled(bar, 8, tokens.surface);
    ui.painter().rect_stroke(bar, 8, tk::Stroke{1, tokens.border});
    tk::Ui row = ui.child_with_id(bar.shrink(4), id.with("toolbar"));
    row.horizontal([&](tk::Ui& line) {
      line.style_mut().spacing.item_spacing.x = 2;
      for (const auto& c : controls)
        if (widgets::icons::button(line, c.icon, 26, false, c.label).clicked) from_toolbar = c.action;
    });
  }

  tk::Popup menu;
  menu.id = id.with("card-menu");
  const tk::Id anchor = menu.id.with("anchor");
  if (r.secondary_clicked && pointer) {
    // The place of the click is stored because the menu stays open over later frames, while the
    // pointer moves on.
    ctx.memory().insert(anchor, *pointer);
    ctx.open_popup(menu.id);
  }
  if (auto at = ctx.memory().read<tk::Vec2>(anchor)) menu.anchor = tk::Rect::from_min_size(*at, {0, 0});
  menu.close = tk::PopupClose::CloseOnClickOutside;
  menu.show(ctx, [&](tk::Ui& body) {
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
      if (combine_ui::view::icon_entry(body, it->icon, it->label).clicked) {
        from_menu = it->action;
        ctx.close_popup(menu.id);
      }
    // Unlocking is offered in the menu only. The action carries the card's lower left corner along
    // with the file's position.
    if (file.locked() && combine_ui::view::icon_entry(body, "lock-open", i18n::t("Unlock\u2026")).clicked) {
      from_menu = action::Unlock{{inner.min.x, inner.max.y}, position};
      ctx.close_popup(menu.id);
    }
  });

  if (!over_toolbar && !modal_on) {
    std::string tip = page_card ? file.name + "\n" + page_label
                                : file.name + "\n" + pages_text + " \u00B7 " + combine_ui::view::size_text(file.size());
    if (status) tip += "\n" + status->message;
    for (const auto& w : file.warnings) tip += "\n" + w;
    if (duplicate) tip += "\n" + i18n::t("Added more than once");
    if (!page_card && std::holds_alternative<std::string>(taken))
      tip += "\n" + i18n::t("Switch to List view to change the pages it takes.");
    widgets::hover_text(ui, r, tip);
  }
  // The modifier keys are passed on as they are; what they do to the selection is left to whoever
  // applies the action.
  if (r.clicked && !over_toolbar) {
    // The clicked card takes the keyboard, so Space and the focus report
    // follow the pointer as they follow an arrow step.
    ctx.request_focus(id);
    const tk::Modifiers mods = ctx.input().modifiers;
    if (page_card)
      from_click = action::SelectPage{.alt = mods.alt, .ctrl = mods.ctrl, .shift = mods.shift,
                                      .mac_command = mods.mac_cmd, .command = mods.command,
                                      .entry_id = file.entry_id, .slot = *slot};
    else
      from_click = action::Select{.alt = mods.alt, .ctrl = mods.ctrl, .shift = mods.shift,
                                  .mac_command = mods.mac_cmd, .command = mods.command, .position = position};
  }
  // File cards are dragged to reorder the files, page cards to move pages.
  if (r.drag_started) weft_ui::dnd::set_payload(ctx, GridDrag{file.entry_id, slot, drag_context});
  if (r.dragged) ctx.set_cursor(tk::CursorIcon::Grabbing);
  // One action per frame leaves the card, and a click on the card itself goes before the menu and
  // the toolbar.
  if (from_click) return from_click;
  if (from_menu) return from_menu;
  return from_toolbar;
}

// ---- Page preview ----

void preview(tk::Context& ctx, combine_ui::Workflow& wf, Thumbs& thumbs) {
  // Runs every frame and does nothing while no preview is open. Every reset below ends the state
  // that p refers to, so the function returns at once after it.
  if (!wf.tab.preview) return;
  files::Preview& p = *wf.tab.preview;
  // Searched by entry id each time, because files may have been removed or reordered since the
  // last frame.
  auto found = std::find_if(wf.files.begin(), wf.files.end(), [&](const CombineFile& f) { return f.entry_id == p.entry; });
  if (found == wf.files.end() || found->locked() || found->problem) {
    wf.tab.preview.reset();
    return;
  }
  CombineFile& file = *found;
  // The page list is kept between frames and worked out again only when the range or the page
  // count differs from the one it was made for.
  if (!p.pages || p.pages->range != file.range || p.pages->page_count != file.page_count) {
    auto taken = file.pages_taken();
    auto* pages = std::get_if<std::vector<std::size_t>>(&taken);
    if (!pages) {
      wf.tab.preview.reset();
      return;
    }
    p.pages = files::Preview::Pages{file.range, file.page_count,
                                    std::make_shared<const std::vector<std::size_t>>(std::move(*pages))};
  }
  const auto& pages = *p.pages->pages;
  if (pages.empty()) {
    wf.tab.preview.reset();
    return;
  }
  // A shortened range may leave the position past the end: position 7 in a list that now has 4
  // pages becomes 3.
  p.position = std::min(p.position, pages.size() - 1);
  // The position counts within the taken pages, the page within the document. If the range takes
  // pages 3 and 5, position 1 stands for page index 4.
  p.page = pages[p.position];
  const std::size_t shown = *p.page;

  // Keys: the zoom keys stop here; arrows and page keys step.
  tk::InputState& in = ctx.input();
  tk::Modifiers ctrl;
  ctrl.ctrl = ctrl.command = true;
  // Taken out of the input even though nothing is done with them, so that code reading the keys
  // later doesn't zoom.
  for (tk::Key k : {tk::Key::Plus, tk::Key::Equals, tk::Key::Minus, tk::Key::Num0}) in.consume_key(ctrl, k);
  int step = 0;
  if (!ctx.wants_keyboard_input()) {
    // The plus evaluates both sides, so both keys are consumed when pressed together, yet they
    // make a single step. A short-circuiting "or" would leave the second key in the input.
    if (in.consume_key({}, tk::Key::ArrowLeft) + in.consume_key({}, tk::Key::PageUp) > 0) --step;
    if (in.consume_key({}, tk::Key::ArrowRight) + in.consume_key({}, tk::Key::PageDown) > 0) ++step;
  }

  const tk::Rect screen = ctx.content_rect().is_positive() ? ctx.content_rect() : ctx.screen_rect();
  // On a screen of 1000 by 800 the area is 860 by 578. The lower limits of 320 and 200 keep it
  // usable in a small window.
  const tk::Vec2 area{std::max(0.86f * screen.width(), 320.0f), std::max(0.86f * screen.height() - 110.0f, 200.0f)};
  // The picture has to fit in one texture, so the graphics limit counts as well as the preview's
  // own.
  const float cap = static_cast<float>(std::min<std::uint32_t>(ctx.max_texture_side(), kPreviewSide));
  bool close_pressed = false;
  const theme::Tokens tokens = theme::Tokens::get(ctx);
  const bool close = dialogs::show_modal(ctx, dialogs::modal("combine-preview"), area.x, [&](tk::Ui& ui) {
    // Header: the name, the position and the close button.
    const tk::Rect head = ui.allocate_space({area.x, 30});
    widgets::paint_left(ui, {head.min.x, head.center().y}, file.name, family("semibold", 15), tokens.text,
                        area.x - 160);
    tk::Ui right = ui.child_with_id(tk::Rect::from_min_max({head.max.x - 30, head.min.y}, head.max),
                                    ui.id().with("combine-preview-close"));
    if (widgets::icons::button(right, "x", 30, false, i18n::t("Close")).clicked) close_pressed = true;
    const std::string where = i18n::fmt(i18n::t("Page {p} of {n}"), {{"p", std::to_string(p.position + 1)},
                                                                     {"n", std::to_string(pages.size())}});
    {
      const tk::FontId body = tk::FontId::proportional(13);
      const float w = widgets::text_width(ui.ctx(), where, body);
      // The 38 points are the close button's 30 and a gap of 8.
      widgets::paint_left(ui, {head.max.x - 38 - w, head.center().y}, where, body, tokens.text_muted, w + 1);
      // Painted text has no widget of its own, so a label node is made for it by hand, with the
      // bounds it was painted in.
      tk::AccessNode& node = ui.ctx().access().node(ui.id().with("combine-preview-where"));
      node.role = tk::Role::Label;
      node.label = where;
      node.bounds = tk::Rect::from_min_size({head.max.x - 38 - w, head.min.y}, {w, 30});
    }
    ui.add_space(8);

    // The page, fitted into the image area.
    const tk::Rect box = ui.allocate_space(area);
    std::optional<std::pair<float, float>> size;
    if (file.page_sizes && shown < file.page_sizes->size()) size = (*file.page_sizes)[shown];
    std::optional<tk::Vec2> fit = size ? fitted({area.x - 8, area.y - 8}, size->first, size->second) : std::nullopt;
    const tk::Vec2 page_size = fit ? *fit : fitted({area.x - 8, area.y - 8}, kLetterW, kLetterH).value_or(area);
    const tk::Rect page_rect = centred_rect(box.center(), page_size);
    ui.painter().rect_filled(page_rect.translate({0, 2}), 1, tokens.shadow);
    ui.painter().rect_filled(page_rect, 0, tk::Color32::white());
    if (!fit) {
      widgets::icons::paint(ui, centred_rect(page_rect.center(), {36, 36}), "eye-off", 36, kGrey);
    } else {
      const auto [w, h] = *size;
      // Drawn at the display's own density: a point of the page rectangle
      // covers this many device pixels.
      const float ppp = weft_ui::shell::pixels_per_point(ctx);
      // Follows the display's density, but never lets the longer side exceed the cap. A very large
      // preview is then stretched from a smaller picture.
      const float r = std::min({page_size.x * ppp / w, page_size.y * ppp / h, cap / std::max(w, h)});
      Signature sig;
      sig.document = file.bytes.get();
      sig.revision = file.revision;
      sig.page = shown;
      sig.size = request_size(w * r, h * r);
      // The preview has one key for all pages, so it is the signature that tells the wanted page
      // from the one shown before.
      const Look look = thumbs.look(kPreviewKey, sig);
      if (look.texture) {
        ui.painter().image(*look.texture, page_rect, tk::Color32::white());
      } else if (look.error) {
        centred_text(ui, page_rect.center(),
                     i18n::fmt(i18n::t("Preview unavailable: {e}"), {{"e", *look.error}}),
                     tk::FontId::proportional(13), kGrey, page_rect.width() - 16);
      } else {
        std::optional<tk::TextureId> stand_in = look.older;
        if (!stand_in) {
          // Until the large picture is ready, the grid's thumbnail of the same page is borrowed.
          // Only its older picture is used, and no thumbnail is requested here.
          Signature thumb = sig;
          thumb.size = {0, 0};
          stand_in = thumbs.look({file.source_id, shown}, thumb).older;
        }
        if (stand_in) ui.painter().image(*stand_in, page_rect, tk::Color32::white());
        if (r > 0 && std::isfinite(r)) thumbs.want(Want{file.bytes, kPreviewKey, sig, r, true});
      }
    }
    ui.painter().rect_stroke(page_rect, 0, tk::Stroke{1, tokens.border});
    ui.add_space(8);

    // Footer: previous and next.
    const tk::Rect foot = ui.allocate_space({area.x, 30});
    // Centres the 66 points of two buttons and their gap, rounded to a 32nd of a point: 397.05
    // becomes 397.0625.
    tk::Ui buttons = ui.child_with_id(
        tk::Rect::from_min_size({foot.min.x + std::round((area.x - 66) / 2 * 32) / 32, foot.min.y}, {66, 30}),
        ui.id().with("combine-preview-steps"));
    buttons.horizontal([&](tk::Ui& row) {
      row.style_mut().spacing.item_spacing.x = 6;
      // The scope keeps the disabled state to this one button; without it the next one would be
      // disabled too.
      row.scope([&](tk::Ui& s) {
        s.set_enabled(p.position > 0);
        if (widgets::icons::button(s, "chevron-left", 30, false, i18n::t("Previous page")).clicked) --step;
      });
      row.scope([&](tk::Ui& s) {
        s.set_enabled(p.position + 1 < pages.size());
        if (widgets::icons::button(s, "chevron-right", 30, false, i18n::t("Next page")).clicked) ++step;
      });
    });
  });
  if (close || close_pressed) {
    wf.tab.preview.reset();
    return;
  }
  // Applied after drawing, so the new page appears on the next frame. The bounds are tested again
  // because steps from the keys don't pass through the disabled buttons. A step back and a step
  // forward in the same frame cancel out.
  if (step < 0 && p.position > 0) --p.position;
  else if (step > 0 && p.position + 1 < pages.size()) ++p.position;
}

// ---- Reports ----

std::vector<std::size_t> selected_positions(const combine_ui::Workflow& wf) {
  std::vector<std::size_t> out;
  // Walks the files rather than the selection, so the positions come out in ascending order and
  // ids no longer in the list are left out.
  for (std::size_t i = 0; i < wf.files.size(); ++i)
    if (wf.tab.selection.contains(wf.files[i].entry_id)) out.push_back(i);
  return out;
}

std::vector<std::size_t> expanded_positions(const combine_ui::Workflow& wf) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < wf.files.size(); ++i)
    if (wf.tab.expanded.contains(wf.files[i].entry_id)) out.push_back(i);
  return out;
}

// One state per file in list order, so the indexes match those of the files. A file whose range is
// faulty gets a default state instead of being skipped.
std::vector<ThumbState> thumbnail_states(combine_ui::Workflow& wf, const Thumbs& thumbs) {
  std::vector<ThumbState> out;
  for (auto& f : wf.files) {
    const auto first = first_taken(f.checked_range());
    out.push_back(first ? thumbs.state({f.source_id, *first}) : ThumbState{});
  }
  return out;
}

std::optional<PreviewReport> preview_report(const combine_ui::Workflow& wf, const Thumbs& thumbs) {
  // The page is filled in when preview() draws, so a preview that was just opened has nothing to
  // report yet.
  if (!wf.tab.preview || !wf.tab.preview->page) return std::nullopt;
  for (const auto& f : wf.files)
    if (f.entry_id == wf.tab.preview->entry) return PreviewReport{f.name, *wf.tab.preview->page, thumbs.state(kPreviewKey)};
  return std::nullopt;
}

std::optional<FocusReport> focus_report(const combine_ui::Workflow& wf) {
  // A card id of zero counts as no focus, even if a focused card is still recorded.
  if (!wf.tab.focused_card || wf.tab.focused_card_id == 0) return std::nullopt;
  for (std::size_t i = 0; i < wf.files.size(); ++i)
    if (wf.files[i].entry_id == wf.tab.focused_card->first)
      return FocusReport{i, wf.files[i].name, wf.tab.focused_card->second};
  return std::nullopt;
}

}  // namespace quarn_desktop::workflows::combine_grid
