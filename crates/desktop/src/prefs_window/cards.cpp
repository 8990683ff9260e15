/*
 * Draws the cards of the preferences window, one function for each. Every frame reads the current
 * values, draws the controls and writes a change back at once, so there is no separate step to
 * apply or cancel. Most values live in the Preferences reached through f.app; dates, reading
 * colours and the script switch also go to the document session, and theme choices are sent as
 * commands through app.ask. Most texts are drawn through f.search, so that the window's search can
 * mark them. The helpers at the top give the cards their common rows, pills and combo boxes.
 */
#include "cards.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/i18n/language.hpp"
#include "quarn_desktop/prefs/side_panels.hpp"
#include "quarn_desktop/prefs/theme.hpp"
#include "quarn_desktop/options/ui_scale.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "widgets/tooltip.hpp"
#include "quarn_engine/dates.hpp"
#include "quarn_engine/diagnostics.hpp"
#include "weft_ui/colour_edit.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/shell.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::prefs_window::cards {

namespace tk = weft_ui::tk;
// The cards show and set the preference values by their own names.
using namespace quarn_desktop::prefs;
// The stored reading colours: none is off.
using Params = prefs::ReadingColors;

namespace {

constexpr float kRowSize = 13.0f;
constexpr float kHelpSize = 11.5f;
constexpr tk::Color32 kRed = dialogs::kWarningRed;

tk::FontId prop(float size) {
  return tk::FontId::proportional(size);
}
tk::FontId family(const tk::Ui& ui, std::string_view name, float size) {
  return dialogs::family_font(ui.ctx(), name, size);
}

// Hands back the label's response because the control beside it needs its id, to be tied to this
// text for assistive technology.
tk::Response row_label(tk::Ui& ui, Frame& f, std::string_view text) {
  return f.search.label(ui, text, prop(kRowSize), f.colours.text);
}
void help(tk::Ui& ui, Frame& f, std::string_view text) {
  f.search.label(ui, text, prop(kHelpSize), f.colours.muted);
}

// A row that wraps in the reading direction, 6 points between items: an
// item that would run past the card's edge starts the next line, as long
// translations (a Russian pill row) need.
void row(tk::Ui& ui, const std::function<void(tk::Ui&)>& add) {
  ui.horizontal_wrapped([&](tk::Ui& r) {
    r.style_mut().spacing.item_spacing.x = 6;
    add(r);
  });
}

// A pill row whose option texts take part in the search.
template <typename T>
bool pills(tk::Ui& ui, Frame& f, T& value, const std::vector<Pill<T>>& options) {
  // The options are drawn by the pill control, which reports only its first match, so the matches
  // in all labels are counted here before the scroll to that first one.
  std::size_t found = 0;
  for (const auto& o : options) found += f.search.count(o.label);
  const PillResult r = segmented_pill_choice(ui, f.colours, value, options, f.search.query);
  if (r.first_match) f.search.scroll_to_first(ui, *r.first_match, found);
  return r.changed;
}

// A combo box over `texts`, labelled by `label`; the index picked, if any.
std::optional<std::size_t> choice(tk::Ui& ui, std::string_view salt, const tk::Response& label, float width,
                                  const std::string& shown, const std::vector<std::string>& texts,
                                  std::optional<std::size_t> selected) {
  // The pick is noted while the list is drawn and handed back afterwards, so the caller changes
  // its value only once the box is complete. An empty selected equals no index and marks nothing,
  // though shown may still name a value the list doesn't hold.
  std::optional<std::size_t> picked;
  const tk::Id id = ui.make_id(salt);
  auto out = weft_ui::combo::show(ui, id, weft_ui::combo::ComboBox::with(id).width(width).selected_text(shown),
                                  [&](tk::Ui& list) {
                                    for (std::size_t i = 0; i < texts.size(); ++i)
                                      if (list.selectable(selected == i, texts[i]).clicked) picked = i;
                                  });
  // The caption is a widget of its own; this link makes it the name of the box for a screen
  // reader.
  ui.ctx().access().node(out.response.id).labelled_by = label.id;
  return picked;
}

// ---- Reading colours ----

struct Preset {
  // mode is the key compared in the code and used in widget ids, name is the English text to be
  // translated, and empty params stand for the document's original colours.
  std::string_view mode;
  std::string_view name;
  std::optional<Params> params;
};
// In each set the text colour comes first and the page background second. reading_section compares
// whole sets, so changing a colour or flag here makes a stored copy of the earlier set show as
// custom.
const std::array<Preset, 5>& presets() {
  static const std::array<Preset, 5> all{{
      {"off", "Off", std::nullopt},
      {"black-on-white", "Black on white", Params{{0, 0, 0}, {255, 255, 255}, false, true}},
      {"white-on-black", "White on black", Params{{255, 255, 255}, {0, 0, 0}, false, true}},
      {"yellow-on-black", "Yellow on black", Params{{255, 255, 0}, {0, 0, 0}, false, true}},
      {"green-on-black", "Green on black", Params{{0, 255, 0}, {0, 0, 0}, false, true}},
  }};
  return all;
}

tk::Color32 colour(const std::array<std::uint8_t, 3>& c) {
  return tk::Color32::rgb(c[0], c[1], c[2]);
}

}  // namespace

// Hands the colours to every open document and renders again the tabs
// whose colours changed.
quarn_render::reading::ReadingColors render_colours(const std::optional<Params>& colours) {
  // With no colours stored, params is left as it starts out, and that value is handed on like any
  // other.
  quarn_render::reading::ReadingColors given;
  if (colours)
    given.params = quarn_render::reading::ReadingParams{colours->text, colours->background, colours->only_black,
                                                        colours->line_art};
  return given;
}

// The preference is stored first, then each tab's document gets the colours. Only where the
// session reports a change is the view's cached content dropped, so choosing the colours already
// in force renders nothing again.
void apply_reading_colours(const Reach& app, std::optional<Params> colours) {
  app.prefs.reading_colors = colours;
  const quarn_render::reading::ReadingColors given = render_colours(colours);
  for (std::size_t i = 0; i < app.docs.tabs.size(); ++i) {
    const bool changed = app.docs.session.set_reading_colors(app.docs.tabs[i].doc, given);
    // Tabs and views are paired by position. The views list may be shorter or hold another
    // document at that place, and then no view is touched.
    if (changed && i < app.views.views.size() && app.views.views[i].doc == app.docs.tabs[i].doc)
      canvas::cache::invalidate_content(app.views.views[i]);
  }
}

namespace {

// The swatches, 100-point columns 6 points apart, as many to a line as the
// width holds (at least one), the rest wrapping onto the next lines.
void reading_swatches(tk::Ui& ui, Frame& f, std::string_view current) {
  constexpr float kColumn = 100, kGap = 6;
  const auto& all = presets();
  // Each column takes 106 points with its gap, and the last one needs no gap, hence the added 6: a
  // width of 524 gives 530 / 106 = 5 swatches, and 300 gives 2. At least 1 is needed, for the loop
  // below advances by this number and would never end at 0.
  const std::size_t per_line =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::max(0.0f, (ui.available_rect().width() + kGap) / (kColumn + kGap))));
  for (std::size_t first = 0; first < all.size(); first += per_line) ui.horizontal([&](tk::Ui& r) {
    r.style_mut().spacing.item_spacing.x = kGap;
    for (std::size_t i = first; i < std::min(all.size(), first + per_line); ++i) {
      const Preset& p = all[i];
      // The translated name is only for show; the widget id is built from the mode, so it stays
      // the same when the language changes.
      const std::string name = i18n::t(p.name);
      r.vertical([&](tk::Ui& col) {
        col.set_min_width(kColumn);
        // Button and caption centred in the column.
        const float left = col.cursor().x;
        // The button is 90 points wide in a column of 100, so it starts 5 points in.
        col.set_cursor({left + (kColumn - 90) / 2, col.cursor().y});
        const tk::Response b = col.allocate_exact({90, 40}, tk::Sense::clicks(), col.make_id("swatch").with(p.mode));
        // The "Off" swatch has no colours of its own and is shown as black on white.
        const tk::Color32 back = p.params ? colour(p.params->background) : tk::Color32::white();
        const tk::Color32 ink = p.params ? colour(p.params->text) : tk::Color32::rgb(0, 0, 0);
        col.painter().rect_filled(b.rect, 6, back);
        // The current swatch gets a border of 2 points in the accent colour instead of 1 point in
        // the plain one, and is reported as selected as well, so that colour isn't the only sign.
        const bool now = p.mode == current;
        col.painter().rect_stroke(b.rect.shrink(0.5f), 6, {now ? 2.0f : 1.0f, now ? f.colours.accent : f.colours.border});
        auto aa = col.ctx().fonts().layout_simple("Aa", prop(20), ink);
        col.painter().galley({b.rect.center().x - aa->size().x / 2, b.rect.center().y - aa->size().y / 2}, *aa);
        if (b.hovered) col.ctx().set_cursor(tk::CursorIcon::PointingHand);
        tk::AccessNode& node = col.ctx().access().node(b.id);
        node.role = tk::Role::Button;
        node.label = name;
        node.selected = now;
        node.bounds = b.rect;
        // The caption is measured first to centre it: 60 points wide, it starts 20 points in. One
        // wider than the column starts at the left edge.
        const float caption = col.ctx().fonts().layout_simple(name, prop(12), f.colours.text)->size().x;
        col.set_cursor({left + std::max(0.0f, (kColumn - caption) / 2), col.cursor().y});
        f.search.label(col, name, prop(12), f.colours.text);
        // For "Off" the params are empty, which clears the stored colours.
        if (b.clicked)
          apply_reading_colours(f.app, p.params);
      });
    }
  });
}

void reading_section(tk::Ui& ui, Frame& f) {
  // This is a reference to the live preference, not a copy: a click on a swatch below changes it
  // in the middle of the drawing.
  const std::optional<Params>& stored = f.app.prefs.reading_colors;
  // Colours count as a preset only when both colours and both flags are equal. Black on white with
  // only_black switched on is therefore "custom".
  std::string_view mode = stored ? "custom" : "off";
  for (const Preset& p : presets())
    if (p.params && stored == p.params) mode = p.mode;
  // A copy made before the swatches are drawn, so that the rest of this frame shows one consistent
  // set even if a swatch was just clicked.
  struct {
    std::optional<Params> params;
  } shown{stored};
  reading_swatches(ui, f, mode);
  ui.add_space(4);
  const std::string note = i18n::t("Colours are remapped while rendering; the document itself never changes.");
  if (!shown.params) {
    row_label(ui, f, i18n::t("Original"));
  } else {
    const tk::Color32 ink = colour(shown.params->text);
    const float width = ui.available_rect().width();
    const tk::Vec2 top = ui.cursor();
    // The background must be painted before the text on it, yet its height is known only after the
    // text is laid out. So the height of the last frame is kept in memory and used here; the very
    // first frame has none and paints no background.
    const tk::Id height_id = ui.make_id("reading-preview-height");
    const float last = ui.ctx().memory().read<float>(height_id).value_or(0);
    if (last > 0) ui.painter().rect_filled(tk::Rect::from_min_size(top, {width, last}), 6, colour(shown.params->background));
    // The texts are laid out 12 points in from the sides and the top; the 12 added to the height
    // below gives the same margin at the bottom.
    tk::Ui inner = ui.child(tk::Rect::from_min_max({top.x + 12, top.y + 12}, {top.x + width - 12, ui.max_rect().max.y}));
    inner.set_min_width(std::max(0.0f, width - 24));
    f.search.label(inner, i18n::t("Reading colours"), family(ui, "semibold", 16), ink);
    f.search.label(inner, note, prop(13), ink);
    const float height = inner.min_rect().max.y + 12 - top.y;
    // A changed height, such as after a resize or a new language, is stored and another frame
    // requested, which then paints the background to fit. An unchanged one asks for nothing, so
    // drawing comes to rest.
    if (height != last) {
      ui.ctx().memory().insert(height_id, height);
      ui.ctx().request_repaint();
    }
    // The child area has its own cursor, so the outer one is moved past the preview by hand;
    // otherwise the next items would be drawn over it.
    ui.advance_past(tk::Rect::from_min_size(top, {width, height}));
  }

  // The custom settings, in a section open at first only for custom
  // colours; afterwards it stays as the user left it.
  ui.add_space(4);
  const tk::Id open_id = ui.make_id("reading-custom-open");
  bool open = ui.ctx().memory().read<bool>(open_id).value_or(mode == "custom");
  const std::string custom = i18n::t("Custom");
  auto header = ui.ctx().fonts().layout_simple(custom, family(ui, "semibold", 12.5f), f.colours.text);
  // The 18 points before the text hold the arrow, which is painted in the first 16 of them.
  const tk::Response toggle =
      ui.allocate_exact({18 + header->size().x, std::max(18.0f, header->size().y)}, tk::Sense::clicks(), open_id);
  widgets::icons::paint(ui, tk::Rect::from_min_size(toggle.rect.min, {16, toggle.rect.height()}),
                        open ? "chevron-down" : "chevron-right", 14, f.colours.muted);
  ui.painter().galley({toggle.rect.min.x + 18, toggle.rect.center().y - header->size().y / 2}, *header);
  tk::AccessNode& node = ui.ctx().access().node(toggle.id);
  node.role = tk::Role::Button;
  node.label = custom;
  node.expanded = open;
  node.bounds = toggle.rect;
  if (toggle.hovered) ui.ctx().set_cursor(tk::CursorIcon::PointingHand);
  if (toggle.clicked) open = !open;
  // Written on every frame, the first included, so the state found at the first drawing holds even
  // if the colours later become custom or stop being so.
  ui.ctx().memory().insert(open_id, open);

  // With no colours stored, editing starts from black on white. Nothing is stored until a control
  // reports a change, so merely opening the section leaves the colours off.
  Params working = shown.params.value_or(Params{{0, 0, 0}, {255, 255, 255}, false, true});
  bool changed = false;
  if (open) {
    row(ui, [&](tk::Ui& r) {
      // The results are joined with |=, which always runs its right side. With a short-circuiting
      // || the controls after a changed one would be skipped and vanish for that frame.
      const tk::Response text = row_label(r, f, i18n::t("Text"));
      changed |= weft_ui::colour_edit::button(r, r.make_id("reading-text"), working.text, text.id);
      r.add_space(16);
      const tk::Response back = row_label(r, f, i18n::t("Page background"));
      changed |= weft_ui::colour_edit::button(r, r.make_id("reading-background"), working.background, back.id);
    });
    changed |= f.search.checkbox(ui, working.only_black, i18n::t("Only change the colour of black text or line art"),
                                 f.colours.text).changed;
    changed |= f.search.checkbox(ui, working.line_art, i18n::t("Change the colour of line art as well as text"),
                                 f.colours.text).changed;
  }
  // The whole edited set is applied, not just the part that changed. If it happens to equal a
  // preset, the next frame marks that swatch as current.
  if (changed) apply_reading_colours(f.app, working);
  f.search.label(ui, note, prop(11.5f), f.colours.muted);
}

// The colours of a theme card's miniature window.
struct PreviewPalette {
  // One colour for each part that window_preview paints. Both constants below fill them by
  // position, so a new member has to be added at the same place in each.
  tk::Color32 window, strip, canvas, text, icons, lines, accent, tint, shadow, thumb_border;
};
// The shadow is black with a low alpha; in premultiplied form black stays 0, 0, 0 at any opacity.
constexpr PreviewPalette kLightPreview{
    tk::Color32::rgb(255, 255, 255), tk::Color32::rgb(233, 233, 235), tk::Color32::rgb(241, 241, 243),
    tk::Color32::rgb(34, 34, 38),    tk::Color32::rgb(68, 68, 75),    tk::Color32::rgb(94, 94, 102),
    tk::Color32::rgb(27, 99, 224),   tk::Color32::rgb(227, 236, 253), tk::Color32::premultiplied(0, 0, 0, 34),
    tk::Color32::rgb(218, 218, 222)};
constexpr PreviewPalette kDarkPreview{
    tk::Color32::rgb(38, 38, 42),    tk::Color32::rgb(27, 27, 30),    tk::Color32::rgb(25, 25, 28),
    tk::Color32::rgb(236, 236, 239), tk::Color32::rgb(212, 212, 218), tk::Color32::rgb(174, 174, 182),
    tk::Color32::rgb(75, 139, 245),  tk::Color32::rgb(36, 54, 87),    tk::Color32::premultiplied(0, 0, 0, 120),
    tk::Color32::rgb(60, 60, 67)};

// A miniature of the main window over `w`: title strip with a tab, toolbar
// icons, the page rail with its thumbnails, the side panel's lines and a
// page with its shadow on the canvas.
void window_preview(const tk::Painter& p, tk::Rect w, const PreviewPalette& c) {
  auto at = [&](float x, float y, float width, float height) { return tk::Rect::from_min_size({x, y}, {width, height}); };
  const float x0 = w.min.x, y0 = w.min.y, x1 = w.max.x, y1 = w.max.y;
  // Painted from back to front: the whole window first, then the strip, the tab and the toolbar,
  // and later parts over them. Moving a fill further down would cover what was drawn before it.
  p.rect_filled(w, 3, c.window);
  p.rect_filled(at(x0, y0, w.width(), 12), 3, c.strip);
  p.rect_filled(at(x0 + 6, y0 + 3, 36, 9), 2, c.window);
  p.rect_filled(at(x0 + 9, y0 + 6, 20, 2), 0, c.text);
  p.circle_filled({x1 - 7, y0 + 6}, 2.5f, c.icons);
  p.rect_filled(tk::Rect::from_min_max({x0, y0 + 12}, {x1, y0 + 24}), 0, c.window);
  // The first of the nine icons has the accent colour, as if its tool were active. They stand 9
  // points apart and are 5 wide.
  for (int i = 0; i < 9; ++i) p.rect_filled(at(x0 + 8 + 9.0f * i, y0 + 15.5f, 5, 5), 1, i == 0 ? c.accent : c.icons);

  // Rail and panel take 16 and 22 percent of the width, rounded to whole points: a miniature 200
  // wide gives 32 and 44, leaving 124 for the canvas.
  const float rail_w = std::round(0.16f * w.width()), panel_w = std::round(0.22f * w.width());
  const tk::Rect rail = tk::Rect::from_min_max({x0, y0 + 25}, {x0 + rail_w, y1});
  const tk::Rect panel = tk::Rect::from_min_max({x1 - panel_w, y0 + 25}, {x1, y1});
  const tk::Rect canvas = tk::Rect::from_min_max({rail.max.x, y0 + 25}, {panel.min.x, y1});
  p.rect_filled(rail, 0, c.window);
  for (int i = 0; i < 3; ++i) {
    // A thumbnail is half as wide as the rail and starts a quarter in, which centres it. The
    // middle one gets a tint 2 points wider on each side, marking the current page.
    const tk::Rect thumb = at(rail.min.x + rail_w / 4, rail.min.y + 6 + 26.0f * i, rail_w / 2, 20);
    if (i == 1) p.rect_filled(thumb.expand(2), 2, c.tint);
    p.rect_filled(thumb, 1, tk::Color32::white());
    p.rect_stroke(thumb, 1, {0.5f, c.thumb_border});
  }
  p.rect_filled(panel, 0, c.window);
  p.rect_filled(at(panel.min.x + 5, panel.min.y + 5, panel_w / 2, 2.5f), 0, c.text);
  for (int i = 0; i < 4; ++i) p.rect_filled(at(panel.min.x + 5, panel.min.y + 14 + 8.0f * i, 0.7f * panel_w, 2), 0, c.lines);

  p.rect_filled(canvas, 0, c.canvas);
  // The page leaves 5 points free above and below and its width follows from its height: a
  // miniature of 118 has a canvas of 93, so the page is 83 high and about 64 wide. A canvas under
  // 10 points gives a page of no size, not a negative one.
  const float ph = std::max(0.0f, canvas.height() - 10), pw = 0.77f * ph;
  const tk::Rect page = at(canvas.center().x - pw / 2, canvas.center().y - ph / 2, pw, ph);
  // The shadow is the page's own shape moved by 1 point each way, so it has to be painted before
  // the page.
  p.rect_filled(page.translate({1, 1}), 1, c.shadow);
  p.rect_filled(page, 1, tk::Color32::white());
  p.rect_filled(at(page.min.x + 6, page.min.y + 7, pw / 2, 3), 0, tk::Color32::rgb(48, 48, 48));
  for (int i = 0; i < 8; ++i) {
    // The fourth and eighth lines are short, like the ends of paragraphs: on a page 64 wide they
    // are about 23 points long and the others about 45. A very small page would give a negative
    // length, which is cut to 0.
    const float length = (i == 3 || i == 7 ? 0.45f : 0.8f) * pw - 6;
    p.rect_filled(at(page.min.x + 6, page.min.y + 15 + 6.0f * i, std::max(0.0f, length), 1.5f), 0,
                  tk::Color32::rgb(96, 96, 96));
  }
}

// A theme card: its title (highlighted), "Active" when it is the theme in
// force, and a miniature window in the theme's colours.
bool theme_card(tk::Ui& ui, Frame& f, std::string_view title, bool active, bool dark, std::size_t found) {
  const float width = std::max(40.0f, ui.available_rect().width());
  // The height is 118 for the miniature, 24 for the title line and 16 for margins of 8 points. The
  // id comes from the translated title, so the two cards need different titles.
  const tk::Response r = ui.allocate_exact({width, 118 + 16 + 24}, tk::Sense::clicks(), ui.make_id("theme-card").with(title));
  // A pressed card keeps the keyboard, so Enter or Space choose it again.
  if (r.pressed) ui.ctx().request_focus(r.id);
  tk::Painter p = ui.painter();
  p.rect_filled(r.rect, 6, f.colours.surface);
  p.rect_stroke(r.rect.shrink(0.5f), 6, {active ? 1.5f : 1.0f, active ? f.colours.accent : f.colours.border});
  if (r.has_focus) p.rect_stroke(r.rect, 6, {2.0f, f.colours.strong});
  // The title is laid out here and not through f.search, so it is highlighted by hand. Its number
  // of matches comes from the caller in found and is used for the scroll further down.
  auto [job, n] = search::highlight_widget_text(title, f.search.query, family(ui, "semibold", 12.5f), f.colours.text);
  (void)n;
  auto shown = ui.ctx().fonts().layout(std::move(job));
  p.galley({r.rect.min.x + 8, r.rect.min.y + 8}, *shown);
  if (active) {
    auto badge = ui.ctx().fonts().layout_simple(i18n::t("Active"), prop(11), f.colours.strong);
    // The badge starts 8 points after the end of the title, so it moves with the length of the
    // translation.
    p.galley({r.rect.min.x + 16 + shown->size().x, r.rect.min.y + 9}, *badge);
  }
  window_preview(p, tk::Rect::from_min_max({r.rect.min.x + 8, r.rect.max.y - 8 - 118}, {r.rect.max.x - 8, r.rect.max.y - 8}),
                 dark ? kDarkPreview : kLightPreview);
  if (r.hovered) ui.ctx().set_cursor(tk::CursorIcon::PointingHand);
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  node.role = tk::Role::Button;
  node.label = std::string(title);
  node.selected = active;
  node.bounds = r.rect;
  f.search.scroll_to_first(ui, r, found);
  // The keys count only while this card has the focus; without that test one press of Enter would
  // choose both cards.
  const bool keyed = r.has_focus && (ui.ctx().input().key_pressed(tk::Key::Enter) || ui.ctx().input().key_pressed(tk::Key::Space));
  return r.clicked || keyed;
}

// Today's date as the session writes it, for the previews.
class SessionDates final : public prefs::DateSession {
 public:
  explicit SessionDates(const quarn_engine::session::Session& s) : s_(s) {}
  std::optional<std::string> date_language() const override { return s_.date_language; }
  std::expected<std::string, std::string> today_text(std::optional<std::string_view> format,
                                                     std::string_view language) const override {
    return s_.today_text(format, language);
  }

 private:
  const quarn_engine::session::Session& s_;
};

// The list offers these and compares them with the stored pattern by exact text; any other pattern
// is shown as "Custom" there.
constexpr std::array<std::string_view, 14> kPatterns = {
    "m/d/yyyy",   "mm/dd/yyyy", "d/m/yyyy",   "dd/mm/yyyy",  "dd.mm.yyyy",   "yyyy-mm-dd",    "yyyy.mm.dd.",
    "yyyy/mm/dd", "yyyy/m/d",   "d mmm yyyy", "d mmmm yyyy", "mmm d, yyyy", "mmmm d, yyyy", "dddd, mmmm d, yyyy"};

// When the session has no pattern set, the engine's default stands in, so there is always a
// pattern to show and to compare.
std::string stored_pattern(const Reach& app) {
  return app.docs.session.date_format.value_or(std::string(quarn_engine::dates::kDefaultFormat));
}

// The stored pattern goes to the saved preferences too.
void keep_pattern(const Reach& app) {
  // Read back from the session instead of taken from the text field, so that the preferences hold
  // the pattern the session has, not whatever was typed.
  app.prefs.date_format = stored_pattern(app);
}

}  // namespace

void card_general(tk::Ui& ui, Frame& f) {
  const Reach& app = f.app;
  row(ui, [&](tk::Ui& r) {
    // Kept so that the end of the row can tell whether the language changed; the new one is put in
    // force only then, after both boxes of the row were drawn with texts in the old one.
    const std::string language_before = app.prefs.language;
    const tk::Response label = row_label(r, f, i18n::t("Interface language"));
    const auto drawable = [&r](std::string_view name) { return search::picker_text_is_drawable(r.ctx(), name); };
    // texts and codes run in parallel with Auto at 0, so each addition goes to both: the position
    // picked among the texts is used to look up the code.
    std::vector<std::string> texts{i18n::t("Auto")};
    std::vector<std::string> codes{"auto"};
    // English, the source language, leads; the others follow in the order
    // their shown names sort, so the list reads alphabetically in any script.
    std::vector<i18n::Lang> langs{i18n::Lang{}};
    for (i18n::Lang lang : i18n::Lang::for_picker_by(
             [&](i18n::Lang l) { return i18n::name_sort_key(l.picker_name(drawable)); }))
      langs.push_back(lang);
    for (i18n::Lang lang : langs) {
      texts.push_back(lang.picker_name(drawable));
      codes.emplace_back(lang.code());
    }
    // The box names the language the stored code stands for, or Auto; an
    // entry is marked only when its code is the stored text itself, so a
    // code no language accepts shows Auto with nothing marked.
    const auto chosen = i18n::Lang::from_code(app.prefs.language);
    const std::string language_shown = chosen ? chosen->picker_name(drawable) : texts[0];
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < codes.size(); ++i)
      if (codes[i] == app.prefs.language) selected = i;
    if (auto picked = choice(r, "language", label, 160, language_shown, texts, selected))
      app.prefs.language = codes[*picked];
    r.add_space(16);
    const tk::Response size_label = row_label(r, f, i18n::t("Interface size"));
    static constexpr std::array<int, 12> kSizes{75, 80, 85, 90, 95, 100, 125, 150, 175, 200, 250, 300};
    // Auto names the size the interface gets from the display's scaling.
    const int auto_percent = options::ui_scale::auto_percent(
        app.auto_scale, weft_ui::shell::frame_input(r.ctx()).native_pixels_per_point);
    // Auto takes position 0, so a size stands one place further on than in kSizes: 100% is
    // kSizes[5] but entry 6, and picking 6 stores 1.0.
    std::vector<std::string> sizes{
        i18n::fmt(i18n::t("Auto ({percent}%)"), {{"percent", std::to_string(auto_percent)}})};
    for (int n : kSizes) sizes.push_back(std::to_string(n) + "%");
    std::optional<std::size_t> at;
    std::string shown = sizes[0];
    if (!app.prefs.ui_scale) {
      at = 0;
    } else {
      // A stored scale that isn't among the offered sizes, such as 110%, is still shown in the
      // box, with no entry marked in the list.
      const int percent = options::ui_scale::shown_percent(*app.prefs.ui_scale);
      shown = std::to_string(percent) + "%";
      for (std::size_t i = 0; i < kSizes.size(); ++i)
        if (kSizes[i] == percent) at = i + 1;
    }
    if (auto picked = choice(r, "ui-size", size_label, 130, shown, sizes, at)) {
      if (*picked == 0)
        app.prefs.ui_scale.reset();
      else
        app.prefs.ui_scale = static_cast<float>(kSizes[*picked - 1]) / 100.0f;
    }
    // A new language is in force at the end of its row: what the rest of
    // this frame draws is in it.
    if (app.prefs.language != language_before) i18n::apply_pref(app.prefs.language);
  });
  help(ui, f, i18n::t("Auto follows the system's text size. Pages always render at the display's full resolution."));
  ui.add_space(6);
  row(ui, [&](tk::Ui& r) {
    using prefs::side_panels::ToolsSide;
    const std::string left = i18n::t("Left"), right = i18n::t("Right");
    row_label(r, f, i18n::t("Tools panel side"));
    (void)pills(r, f, app.side_panels.tools_side,
                std::vector<Pill<ToolsSide>>{{left, ToolsSide::Left, left}, {right, ToolsSide::Right, right}});
    r.add_space(16);
    // Both rows show the same "Left" and "Right", so here the third text of each pill puts the
    // name of the rail before them.
    const std::string rail = i18n::t("Navigation rail side");
    row_label(r, f, rail);
    (void)pills(r, f, app.side_panels.rail_side,
                std::vector<Pill<ToolsSide>>{{left, ToolsSide::Left, rail + ": " + left},
                                             {right, ToolsSide::Right, rail + ": " + right}});
  });
  ui.add_space(6);
  row(ui, [&](tk::Ui& r) {
    row_label(r, f, i18n::t("Animation effects"));
    (void)pills(r, f, app.prefs.animation_effects,
                std::vector<Pill<AnimationEffects>>{
                    {i18n::tc("animation effects", "Use system setting"), AnimationEffects::System, {}},
                    {i18n::tc("animation effects", "On"), AnimationEffects::On, {}},
                    {i18n::tc("animation effects", "Off"), AnimationEffects::Off, {}}});
  });
  ui.add_space(6);
  f.search.checkbox(ui, app.prefs.reopen_last_session,
                    i18n::t("Reopen the files that were open when QUARN last closed"), f.colours.text);
  f.search.checkbox(ui, app.prefs.restore_last_view,
                    i18n::t("Restore the last view (page, zoom and page display) when a document is opened again"),
                    f.colours.text);
  f.search.checkbox(ui, app.prefs.reload_changed_files, i18n::t("Reload documents when their files change on disk"),
                    f.colours.text);
  f.search.checkbox(ui, app.prefs.update_check_at_start, i18n::t("Check for updates when QUARN starts"),
                    f.colours.text);
  f.search.checkbox(ui, app.prefs.show_secured_notice, i18n::t("Show a notice when a document is secured"),
                    f.colours.text);
  row(ui, [&](tk::Ui& r) {
    const tk::Response label = row_label(r, f, i18n::t("Recent files to keep"));
    // The field edits a double while the limit is a whole count. The value is clamped before the
    // conversion, since a negative double has no valid size_t.
    double value = static_cast<double>(app.docs.recent_limit);
    const weft_ui::drag_number::Field field{0.25, 0, static_cast<double>(kMaxRecentLimit), 0, ""};
    const auto out = weft_ui::drag_number::show(r, r.make_id("recent-limit"), value, field, {64, 24}, label.id);
    if (out.changed) app.docs.recent_limit = static_cast<std::size_t>(std::clamp(value, 0.0, double(kMaxRecentLimit)));
  });
  help(ui, f, i18n::t("Lowering this forgets the oldest files. At 0 there is no list."));
  // Offered only where the shell holds the desktop's title-bar settings,
  // which only a window drawing chrome of its own asks for at start.
  if (app.title_bar_settings) {
    const tk::Response check = f.search.checkbox(ui, app.prefs.system_title_bar, i18n::t("Use system title bar"),
                                                 f.colours.text);
    const std::string hover = i18n::t(
        "Show a basic title bar for the window buttons instead of the tab strip. GNOME doesn't draw title bars for "
        "apps, so this one doesn't follow its theme.");
    // The hover text is also set as the description of the box, so that it reaches those who don't
    // use a pointer.
    ui.ctx().access().node(check.id).description = hover;
    widgets::hover_text(ui, check, hover);
  }
}

void card_appearance(tk::Ui& ui, Frame& f) {
  const Reach& app = f.app;
  if (f.search.checkbox(ui, app.prefs.show_page_edge_shadows, i18n::t("Show Page Edge Shadows"), f.colours.text).changed)
    ui.ctx().request_repaint();
  ui.add_space(4);
  f.search.label(ui, i18n::tc("theme", "Appearance"), family(ui, "semibold", 13), f.colours.text);
  row(ui, [&](tk::Ui& r) {
    auto label_galley = r.ctx().fonts().layout_simple(i18n::t("Appearance mode"), prop(kRowSize), f.colours.text);
    // This caption is laid out and painted directly, so its size, id, role and text for assistive
    // technology are all set here by hand.
    const tk::Response label = r.allocate_exact(label_galley->size(), tk::Sense::hover(), r.make_id("mode-label"));
    r.painter().galley(label.rect.min, *label_galley);
    tk::AccessNode& node = r.ctx().access().node(label.id);
    node.role = tk::Role::Label;
    node.label = i18n::t("Appearance mode");
    const std::vector<std::string> texts{i18n::t("Use system setting"), i18n::t("Light"), i18n::t("Dark")};
    // The number of the theme is used as a position, so texts and kCommands must both keep the
    // order system, light, dark.
    const std::size_t at = static_cast<std::size_t>(app.prefs.theme);
    static constexpr std::array<std::string_view, 3> kCommands{"view.theme.system", "view.theme.light",
                                                              "view.theme.dark"};
    // The choice isn't written to the preferences here: a command is requested, as the theme cards
    // below do.
    if (auto picked = choice(r, "appearance-mode", label, 180, texts[at], texts, at)) app.ask(kCommands[*picked]);
  });
  ui.add_space(4);
  const std::string light = i18n::t("Light theme"), dark = i18n::t("Dark theme");
  // Counted here because theme_card draws its title itself and needs the number of matches for its
  // scroll.
  const std::size_t light_found = f.search.count(light);
  const std::size_t dark_found = f.search.count(dark);
  // The two cards share the row with 8 points between them: a width of 508 gives 250 for each.
  const float half = (ui.available_rect().width() - 8) / 2;
  ui.horizontal([&](tk::Ui& r) {
    r.style_mut().spacing.item_spacing.x = 8;
    // Each card is drawn in a child area of fixed size. The row doesn't follow what a child draws,
    // so advance_past moves it on by the space the card really took.
    tk::Ui left = r.child(tk::Rect::from_min_size(r.cursor(), {half, 200}));
    // The active card follows the theme in force and not the chosen mode, so under "Use system
    // setting" one of the cards is marked too.
    if (theme_card(left, f, light, !app.prefs.dark, false, light_found)) app.ask("view.theme.light");
    r.advance_past(left.min_rect());
    tk::Ui right = r.child(tk::Rect::from_min_size(r.cursor(), {half, 200}));
    if (theme_card(right, f, dark, app.prefs.dark, true, dark_found)) app.ask("view.theme.dark");
    r.advance_past(right.min_rect());
  });
  ui.add_space(4);
  // The open documents' canvases and their form bars show the setting at
  // once; new tabs take it as their default.
  if (f.search.checkbox(ui, app.prefs.highlight_fields, i18n::t("Highlight fields"), f.colours.text).changed)
    for (auto& view : app.views.views) view.highlight_fields = app.prefs.highlight_fields;
  ui.add_space(8);
  f.search.label(ui, i18n::t("Reading colours"), family(ui, "semibold", 13), f.colours.text);
  reading_section(ui, f);
}

void card_documents(tk::Ui& ui, Frame& f) {
  // A reference to the stored preferences: the pills and boxes below change the defaults in place.
  Preferences& p = f.app.prefs;
  row(ui, [&](tk::Ui& r) {
    row_label(r, f, i18n::t("Default workspace mode"));
    (void)pills(r, f, p.default_mode,
                std::vector<Pill<Mode>>{{i18n::t("All tools"), Mode::AllTools, {}},
                                        {i18n::t("Read"), Mode::Read, {}},
                                        {i18n::t("Edit"), Mode::Edit, {}},
                                        {i18n::t("Convert"), Mode::Convert, {}},
                                        {i18n::t("E-Sign"), Mode::Sign, {}}});
  });
  help(ui, f, i18n::t("Used when opening PDFs. An explicit launch or control mode takes precedence for the session."));
  ui.add_space(6);
  row(ui, [&](tk::Ui& r) {
    // This choice and the continuous switch beside it are independent and together make the four
    // page displays: two pages with continuous scrolling is the one display_token writes as
    // "two-up".
    row_label(r, f, i18n::t("Default page display"));
    (void)pills(r, f, p.default_layout.two_page,
                std::vector<Pill<bool>>{{i18n::t("Single page"), false, {}}, {i18n::t("Two-page view"), true, {}}});
    const std::string continuous = i18n::t("Continuous scrolling");
    const std::size_t found = f.search.count(continuous);
    // The switch draws its own text as the pills do, so its matches are counted above and the
    // scroll is done here.
    const PillResult flip =
        pill_toggle(r, f.colours, p.default_layout.continuous, continuous, f.search.query);
    if (flip.first_match) f.search.scroll_to_first(r, *flip.first_match, found);
  });
  f.search.checkbox(ui, p.default_page_gaps, i18n::t("Show gaps between pages"), f.colours.text);
  help(ui, f, i18n::t("Hide gaps to join page edges. Margins inside the PDF remain unchanged."));
  ui.add_space(6);
  row(ui, [&](tk::Ui& r) {
    const tk::Response label = row_label(r, f, i18n::t("Default zoom"));
    (void)pills(r, f, p.default_zoom.fit,
                std::vector<Pill<Zoom::Fit>>{{i18n::t("Fit to width"), Zoom::Fit::Width, {}},
                                             {i18n::t("Zoom to page level"), Zoom::Fit::Page, {}},
                                             {i18n::t("Custom"), Zoom::Fit::Custom, {}}});
    // The field works in whole percent and the preference holds a factor: 1.254 is shown as 125.
    // The rounded number is written back only after an edit, so showing the card never alters the
    // stored zoom.
    double percent = std::round(p.default_zoom.factor * 100.0);
    // The limits of 8 and 6400 are those of parse_zoom, so a zoom set here is also one that
    // parse_zoom accepts.
    const weft_ui::drag_number::Field field{1, 8, 6400, 0, "%"};
    if (weft_ui::drag_number::show(r, r.make_id("default-zoom"), percent, field, {72, 24}, label.id).changed) {
      // Editing the number also switches the pills to "Custom"; otherwise a fit mode would stay
      // selected beside the new factor.
      p.default_zoom.fit = Zoom::Fit::Custom;
      p.default_zoom.factor = static_cast<float>(percent / 100.0);
    }
  });
  help(ui, f, i18n::t("Used when a PDF doesn't ask for a layout or zoom. Continuous scrolling never snaps between pages."));
  f.search.checkbox(ui, p.always_default_view, i18n::t("Always use my default zoom and page layout"), f.colours.text);
  ui.add_space(6);
  row(ui, [&](tk::Ui& r) {
    row_label(r, f, i18n::t("Units"));
    (void)pills(r, f, p.units,
                std::vector<Pill<Unit>>{{"in", Unit::Inches, {}},
                                        {"mm", Unit::Millimetres, {}},
                                        {"cm", Unit::Centimetres, {}},
                                        {"pt", Unit::Points, {}}});
  });
  help(ui, f, i18n::t("For page sizes and margins."));
  ui.add_space(6);
  row(ui, [&](tk::Ui& r) {
    row_label(r, f, i18n::t("Scroll speed (mouse wheel and arrow keys)"));
    (void)pills(r, f, p.scroll_speed,
                std::vector<Pill<ScrollSpeed>>{{i18n::tc("scroll speed", "Slow"), ScrollSpeed::Slow, {}},
                                               {i18n::tc("scroll speed", "Normal"), ScrollSpeed::Normal, {}},
                                               {i18n::tc("scroll speed", "Fast"), ScrollSpeed::Fast, {}}});
  });
  ui.add_space(6);
  f.search.checkbox(ui, p.invert_middle_drag, i18n::t("Invert middle-button drag"), f.colours.text);
  help(ui, f, i18n::t("Panning or auto-scrolling with the middle (wheel) button moves the page the other way."));
}

void card_comment(tk::Ui& ui, Frame& f) {
  row(ui, [&](tk::Ui& r) {
    const tk::Response label = row_label(r, f, i18n::t("Name on new comments"));
    // The field edits the stored name directly, so each keystroke is kept, and the length can't
    // pass kAuthorChars.
    const tk::TextEditOutput out = tk::TextEdit::single_line(f.app.prefs.author)
                                       .id(r.make_id("author"))
                                       .char_limit(kAuthorChars)
                                       .desired_width(240)
                                       .label(i18n::t("Name on new comments"))
                                       .show(r);
    r.ctx().access().node(out.response.id).labelled_by = label.id;
  });
  f.search.checkbox(ui, f.app.prefs.hide_empty_highlight_hover,
                    i18n::t("Hide hover previews for highlights without comment text"), f.colours.text);
}

void card_fill_sign(tk::Ui& ui, Frame& f) {
  const Reach& app = f.app;
  quarn_engine::session::Session& session = app.docs.session;
  // The session owns the date pattern and the date language, and the preferences get a copy after
  // a change. The wrapper made here lives only for this drawing.
  const SessionDates dates(session);
  const std::string ui_lang(i18n::current().code());
  f.search.checkbox(ui, app.prefs.flatten_fill_sign, i18n::t("Flatten Fill & Sign when saving"), f.colours.text);
  help(ui, f, i18n::t("Text, marks and signatures become part of the page. Other comments stay editable."));
  ui.add_space(8);
  f.search.label(ui, i18n::t("Date format"), family(ui, "semibold", 12.5f), f.colours.text);

  // Taken once at the start, so it is the pattern as it stood before any change made further down
  // in this frame.
  const std::string stored = stored_pattern(app);
  auto item_text = [&](std::string_view pattern) {
    // Shows today's date in the pattern and then the pattern itself. If the date can't be written,
    // its part is left empty and the pattern still shows.
    return prefs::date_text(dates, pattern, ui_lang).value_or(std::string()) + "   " + std::string(pattern);
  };
  row(ui, [&](tk::Ui& r) {
    const tk::Response label = row_label(r, f, i18n::t("Fill & Sign dates"));
    std::vector<std::string> texts;
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < kPatterns.size(); ++i) {
      texts.push_back(item_text(kPatterns[i]));
      if (kPatterns[i] == stored) selected = i;
    }
    const std::string shown = selected ? texts[*selected] : i18n::t("Custom");
    // Picking a pattern also drops unfinished text from the field below, which would otherwise go
    // on showing what was typed instead of the picked pattern.
    if (auto picked = choice(r, "date-patterns", label, 240, shown, texts, selected))
      if (session.set_date_format(kPatterns[*picked])) {
        app.pending_date_pattern.reset();
        keep_pattern(app);
      }
  });

  row(ui, [&](tk::Ui& r) {
    const tk::Response label = row_label(r, f, i18n::t("Pattern"));
    // Text being typed is held apart from the stored pattern, so a half-finished pattern survives
    // from frame to frame without being replaced by the stored one.
    std::string working = app.pending_date_pattern.value_or(stored);
    const std::string before = working;
    const tk::TextEditOutput out = tk::TextEdit::single_line(working)
                                       .id(r.make_id("date-pattern"))
                                       .char_limit(64)
                                       .desired_width(160)
                                       .label(i18n::t("Pattern"))
                                       .show(r);
    r.ctx().access().node(out.response.id).labelled_by = label.id;
    if (working != before) {
      // Every valid text typed becomes the stored pattern at once.
      (void)session.set_date_format(working);
      keep_pattern(app);
      app.pending_date_pattern = working;
    }
    // The typed text is let go only once the field has lost the focus and the text is a valid
    // pattern. While someone types it must not be replaced, and a faulty text stays with its error
    // so that it can be corrected.
    if (!out.response.has_focus && !r.ctx().has_focus(r.make_id("date-pattern")) &&
        quarn_engine::dates::check_date_format(working))
      app.pending_date_pattern.reset();
    // Uses the text as typed, not the stored pattern, so the line below shows at once either the
    // date it would give or what is wrong with it.
    auto today = prefs::date_text(dates, working, ui_lang);
    if (!today)
      f.search.label(r, today.error(), prop(13), kRed);
    else
      f.search.label(r, i18n::fmt(i18n::t("Today: {date}"), {{"date", *today}}), prop(kHelpSize),
                     f.colours.muted);
  });

  // Without a pattern given, the session uses its own, so this warns about the dates really in
  // force and not about the text being typed. The letters of a Russian month name are an example
  // of what it catches.
  if (auto today = prefs::date_text(dates, std::nullopt, ui_lang)) {
    const std::string chars = quarn_engine::dates::unwritable(*today);
    if (!chars.empty())
      f.search.label(
          ui,
          i18n::fmt(i18n::t("{chars} can't be written into the PDF yet: Fill & Sign text is Western European "
                            "only. Pick a numeric format such as dd.mm.yyyy."),
                    {{"chars", chars}}),
          prop(13), kRed);
  }

  row(ui, [&](tk::Ui& r) {
    const tk::Response label = row_label(r, f, i18n::t("Language"));
    const auto drawable = [&r](std::string_view name) { return search::picker_text_is_drawable(r.ctx(), name); };
    // Names the language in its own picker form; the fallback is used only when the code isn't one
    // the interface knows.
    auto name_of = [&](std::string_view code, std::string_view fallback) {
      auto lang = i18n::Lang::from_code(code);
      return lang ? lang->picker_name(drawable) : std::string(fallback);
    };
    const std::vector<std::string> texts{i18n::fmt(i18n::t("Same as interface ({language})"),
                                                   {{"language", i18n::current().picker_name(drawable)}}),
                                         name_of("en", "English"), name_of("ru", "Русский")};
    // Runs in parallel with texts. The first entry has no code and means that dates follow the
    // interface language.
    static const std::array<std::optional<std::string_view>, 3> kCodes{std::nullopt, "en", "ru"};
    std::size_t at = 0;
    if (session.date_language == "en") at = 1;
    if (session.date_language == "ru") at = 2;
    const std::optional<std::size_t> selected =
        !session.date_language ? std::optional<std::size_t>(0) : at > 0 ? std::optional(at) : std::nullopt;
    // The preference is changed only after the session accepted the choice, and is copied from the
    // session so that the two can't differ.
    if (auto picked = choice(r, "date-language", label, 240, texts[at], texts, selected))
      if (session.set_date_language(kCodes[*picked])) app.prefs.date_language = session.date_language;
  });
  // The argument is a single backslash; it is filled in through {escape}, so the translated text
  // itself holds none.
  help(ui, f,
       i18n::fmt(i18n::t("yyyy or yy year · m or mm month · mmm or mmmm month name · d or dd day · ddd or "
                         "dddd weekday. H, "
                         "h, M, s and t are time letters and can't be used on their own: put {escape} before "
                         "a letter to "
                         "show it as is."),
                 {{"escape", "\\"}}));
}

void card_javascript(tk::Ui& ui, Frame& f) {
  const Reach& app = f.app;
  // A copy is edited because two flags with opposite meaning have to change together: javascript
  // in the preferences is true when scripts run, scripts_off in the session when they don't.
  bool on = app.prefs.javascript;
  if (f.search.checkbox(ui, on, i18n::t("Enable JavaScript"), f.colours.text).changed) {
    app.prefs.javascript = on;
    app.docs.session.scripts_off = !on;
  }
  help(ui, f,
       i18n::t("Scripts run in a sandbox without file or network access. A script that asks to open a web page "
               "needs your permission first. With JavaScript off, the standard format, validate and calculate "
               "functions still work."));
}

void card_editing(tk::Ui& ui, Frame& f) {
  Preferences& p = f.app.prefs;
  row(ui, [&](tk::Ui& r) {
    const tk::Response label = row_label(r, f, i18n::t("OCR before editing"));
    const std::vector<std::string> texts{i18n::t("No"), i18n::t("Yes — if there is no text layer"),
                                         i18n::t("Yes — replace the text layer")};
    // The enum's number is the position in the list and is cast back on a pick, so the texts must
    // keep the order never, if missing, overwrite.
    const std::size_t at = static_cast<std::size_t>(p.ocr_before_edit);
    if (auto picked = choice(r, "ocr-before-edit", label, 260, texts[at], texts, at))
      p.ocr_before_edit = static_cast<OcrBeforeEdit>(*picked);
  });
  help(ui, f,
       i18n::t("With OCR before editing, Edit reads a scanned page before it may change its text. With a text layer "
               "present, the page is read again and that layer is replaced."));
  row(ui, [&](tk::Ui& r) {
    const tk::Response label = row_label(r, f, i18n::t("OCR language"));
    static constexpr std::array<std::string_view, 4> kCodes{"auto", "en", "ru", "es"};
    const std::vector<std::string> texts{i18n::t("Auto"), i18n::t("English"), i18n::t("Russian"),
                                         i18n::t("Spanish")};
    // Starts at Auto and looks only at the named languages, so "auto" and any code not listed here
    // both show as Auto.
    std::size_t at = 0;
    for (std::size_t i = 1; i < kCodes.size(); ++i)
      if (p.ocr_language == kCodes[i]) at = i;
    if (auto picked = choice(r, "ocr-language", label, 200, texts[at], texts, at))
      p.ocr_language = std::string(kCodes[*picked]);
  });
  help(ui, f, i18n::t("Used when the OCR dialog does not name a language itself. Auto reads the page's script as before."));
}

void card_diagnostics(tk::Ui& ui, Frame& f) {
  // The switch is passed to the engine as soon as it changes, so logging starts or stops without a
  // restart.
  if (f.search.checkbox(ui, f.app.prefs.diagnostic_log, i18n::t("Write a diagnostic log"), f.colours.text).changed)
    quarn_engine::diagnostics::set_enabled(f.app.prefs.diagnostic_log);
  help(ui, f, i18n::t("Writes the detailed OCR, text-editing and table-export decisions to quarn.log (next to the settings)."));
}

}  // namespace quarn_desktop::prefs_window::cards
