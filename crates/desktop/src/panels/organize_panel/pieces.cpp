// The organise panel's pieces that stand on their own: header, presets,
// page tool buttons, the Insert menu's entries, rows and dividers.

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/organize_panel.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "widgets/tooltip.hpp"
#include "quarn_engine/page_filter.hpp"

namespace quarn_desktop::panels::organize_panel {

namespace edit = quarn_engine::edit;
namespace filter = quarn_engine::page_filter;
using Kind = canvas::PageCommand::Kind;

namespace {

// US Letter in points, 8.5 by 11 inches at 72 points to the inch, used when no page box gives a
// usable size.
constexpr double kLetterWidth = 612.0;
constexpr double kLetterHeight = 792.0;
// The largest page side PDF readers are asked to accept.
constexpr double kMaxSide = 14400.0;
// The icon offset in row() depends on this height: an 18-unit icon box placed 8 below the top
// leaves 8 beneath it.
constexpr float kRowHeight = 34.0f;

// A plain menu entry; true when clicked.
bool menu_entry(tk::Ui& ui, std::string_view english) {
  return widgets::menu_entry(ui, i18n::t(english)).clicked;
}

}  // namespace

// Gives a new blank page the size of the page at the zero-based anchor. An anchor past the last
// page, as in a document with no pages, falls back to Letter.
std::pair<double, double> blank_page_size(const quarn_render::inspect::DocInfo& info, std::size_t anchor) {
  if (anchor >= info.pages.size()) return {kLetterWidth, kLetterHeight};
  const auto& box = info.pages[anchor].bbox;
  // The absolute difference accepts corners stored in either order: x values 612 and 0 give a
  // width of 612, just as 0 and 612 do.
  const double w = std::abs(static_cast<double>(box[2]) - static_cast<double>(box[0]));
  const double h = std::abs(static_cast<double>(box[3]) - static_cast<double>(box[1]));
  // A box that is no size at all says nothing about the page's size.
  if (!std::isfinite(w) || !std::isfinite(h)) return {kLetterWidth, kLetterHeight};
  // Clamping comes after the finite check because a NaN would pass through std::clamp unchanged.
  return {std::clamp(w, 1.0, kMaxSide), std::clamp(h, 1.0, kMaxSide)};
}

// Starts from the full list of zero-based indices, so three pages give 0, 1, 2, and lets the page
// filter narrow it by parity or by orientation. A preset sets at most one of the two, leaving the
// other at its value that excludes nothing.
std::vector<std::size_t> preset_pages(const quarn_render::inspect::DocInfo& info, Preset preset) {
  if (preset == Preset::None) return {};
  std::vector<std::size_t> all(info.pages.size());
  std::iota(all.begin(), all.end(), std::size_t{0});
  filter::Parity parity = filter::Parity::All;
  filter::Orientation orientation = filter::Orientation::Any;
  switch (preset) {
    case Preset::Even: parity = filter::Parity::Even; break;
    case Preset::Odd: parity = filter::Parity::Odd; break;
    case Preset::Landscape: orientation = filter::Orientation::Landscape; break;
    case Preset::Portrait: orientation = filter::Orientation::Portrait; break;
    // Preset::All lands here and keeps both filters open.
    default: break;
  }
  return filter::filter_pages(info, all, parity, orientation);
}

// Sets the flags only to true and never clears them, so the caller must pass them in as false.
void header(tk::Ui& ui, const theme::Tokens& tokens, bool& back, bool& close) {
  ui.horizontal([&](tk::Ui& line) {
    if (widgets::icons::button(line, "chevron-left", 26.0f, false, i18n::t("Back to all tools")).clicked) back = true;
    const std::string title = i18n::t("Organize pages");
    // Holds back room for the 26-unit close button and the spacing before it, so a long title
    // cannot push the button out of the row.
    const float width = std::max(line.available_size().x - 26.0f - line.spacing().item_spacing.x, 1.0f);
    const tk::Response box = line.allocate_exact({width, 26.0f}, tk::Sense::hover(), line.make_id("organize-title"));
    widgets::paint_left(line, {box.rect.min.x, box.rect.center().y}, title,
                        tk::FontId{15.5f, tk::FontFamily::named("semibold")}, tokens.text, width);
    tk::AccessNode& node = line.ctx().access().node(box.id);
    node.role = tk::Role::Label;
    node.label = title;
    widgets::hover_text(line, box, title);
    if (widgets::icons::button(line, "x", 26.0f, false, i18n::t("Close panel")).clicked) close = true;
  });
}

// An empty optional means no entry was clicked, while an optional holding an empty list means None
// was chosen. The page-range field tests only whether the optional is set, so None still reaches
// it and clears the selection.
std::optional<std::vector<std::size_t>> quick_selections(tk::Ui& ui, const quarn_render::inspect::DocInfo& info) {
  constexpr std::array<std::pair<Preset, std::string_view>, 6> kPresets{{
      {Preset::All, "All pages"},
      {Preset::Even, "Even pages"},
      {Preset::Odd, "Odd pages"},
      {Preset::Landscape, "Landscape pages"},
      {Preset::Portrait, "Portrait pages"},
      {Preset::None, "None"},
  }};
  std::optional<std::vector<std::size_t>> out;
  for (const auto& [preset, label] : kPresets)
    if (menu_entry(ui, label)) out = preset_pages(info, preset);
  return out;
}

void page_tools(tk::Ui& ui, std::span<const std::size_t> targets, std::size_t page_count, Outcome& out) {
  // Each edit carries its own page list, because it is queued and outlives the span passed in.
  const std::vector<std::size_t> pages(targets.begin(), targets.end());
  ui.horizontal([&](tk::Ui& line) {
    line.style_mut().spacing.item_spacing.x = 6.0f;
    if (widgets::icons::button(line, "rotate-ccw", 34.0f, false, i18n::t("Rotate counterclockwise")).clicked)
      out.action = action::ApplyEdit{edit::Edit(edit::RotatePages{pages, -90})};
    if (widgets::icons::button(line, "rotate-cw", 34.0f, false, i18n::t("Rotate clockwise")).clicked)
      out.action = action::ApplyEdit{edit::Edit(edit::RotatePages{pages, 90})};
    // A document keeps at least one page.
    const bool can_delete = pages.size() < page_count;
    // Delete gets a child Ui so that disabling and fading it leaves the other buttons alone. With
    // three pages, two selected may be deleted but three may not.
    tk::Ui bin = line.child(line.available_rect());
    bin.set_enabled(can_delete);
    if (!can_delete) bin.multiply_opacity(0.6f);
    const tk::Response d = widgets::icons::button(bin, "trash-2", 34.0f, false, i18n::t("Delete pages (Delete)"));
    // The child does not move the parent's cursor, so without this the extract button would be
    // placed over the bin.
    line.advance_past(d.rect);
    if (d.clicked && can_delete) out.action = action::ApplyEdit{edit::Edit(edit::DeletePages{pages})};
    if (widgets::icons::button(line, "file-output", 34.0f, false, i18n::t("Extract pages to a new document")).clicked)
      out.action = action::Request{Kind::ExtractPages};
  });
}

// Writes to out only on a click. The panel passes a fresh Outcome and closes the popup when an
// action appears in it, so an action set without a click would shut the menu at once.
void insert_menu(tk::Ui& ui, const quarn_render::inspect::DocInfo& info, std::size_t anchor, Outcome& out) {
  if (menu_entry(ui, "Insert a blank page after the selection")) {
    const auto [w, h] = blank_page_size(info, anchor);
    // The insert position is an index, so anchor + 1 puts the page directly after the anchor:
    // anchor 4, the fifth page, gives position 5.
    out.action = action::ApplyEdit{edit::Edit(edit::InsertBlankPage{anchor + 1, w, h})};
  }
  if (menu_entry(ui, "Insert pages from a file…")) out.action = action::Request{Kind::InsertFromFile};
  if (menu_entry(ui, "Duplicate pages")) out.action = action::RunCommand{"page.duplicate"};
}

// The id is built from the label, so rows under the same parent need different labels.
tk::Response row(tk::Ui& ui, const theme::Tokens& tokens, std::string_view icon, std::string_view label,
                 bool planned, bool menu) {
  // A row that is not live senses hover only, so it reports no click but can still show the
  // tooltip of a planned row.
  const bool live = !planned && ui.enabled();
  const float width = std::max(ui.available_size().x, 1.0f);
  const tk::Response r = ui.allocate_exact({width, kRowHeight}, live ? tk::Sense::clicks() : tk::Sense::hover(),
                                           ui.make_id("organize-row").with(label));
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  node.role = tk::Role::Button;
  node.label = std::string(label);

  float press = 0.0f;
  if (live) {
    const auto [h, p] = theme::Press::track(ui, r);
    press = p;
    theme::Press::wash(h, p, ui, r.rect, 6, false);
  }
  const tk::Color32 colour = live ? tokens.text : tokens.text_muted;
  // The press offset moves the icon, label and marker together, while the clickable rectangle
  // stays where it is.
  const tk::Vec2 o{r.rect.min.x, r.rect.min.y + press};
  widgets::icons::paint(ui, tk::Rect::from_min_size({o.x + 6.0f, o.y + 8.0f}, {18.0f, 18.0f}), icon, 17.0f, colour);
  const tk::FontId font = tk::FontId::proportional(13.5f);
  const float centre = r.rect.center().y + press;
  // A menu row reserves 14 units on the right instead of 6 for the corner marker. At width 200 the
  // label gets 152, and the marker's right edge falls at 34 + 152 + 6 = 192 at most.
  const float room = std::max(r.rect.width() - 34.0f - (menu ? 14.0f : 6.0f), 0.0f);
  widgets::paint_left(ui, {o.x + 34.0f, centre}, label, font, colour, room);
  if (menu) {
    const float x = o.x + 34.0f + std::min(widgets::text_width(ui.ctx(), label, font), room) + 6.0f;
    const float y = centre + 6.0f;
    const std::array<tk::Vec2, 3> corners{tk::Vec2{x, y}, tk::Vec2{x - 5.0f, y}, tk::Vec2{x, y - 5.0f}};
    ui.painter().convex_polygon(corners, colour);
  }
  if (planned) widgets::hover_text(ui, r, i18n::t("Planned"));
  if (live && r.hovered) ui.ctx().set_cursor(tk::CursorIcon::PointingHand);
  return r;
}

// Takes 13 units of height besides any item spacing: 6 above, the 1-unit line and 6 below.
void divider(tk::Ui& ui, tk::Color32 colour) {
  ui.add_space(6.0f);
  const tk::Rect line = ui.allocate_space({std::max(ui.available_size().x, 0.0f), 1.0f});
  ui.painter().rect_filled(line, 0.0f, colour);
  ui.add_space(6.0f);
}

}  // namespace quarn_desktop::panels::organize_panel
