/*
 * Lets the user set one page box as four margins measured inward from the media box, over a chosen
 * set of pages. Each pass of the body first loads margins when the box or page has changed, then
 * draws fields that write straight into the draft, and last a preview from that same draft.
 * Margins stay in points throughout, and the unit affects only how they are shown and typed. On
 * request the draft becomes an edit, with its page choice resolved to zero-based indices at that
 * moment.
 */
#include "quarn_desktop/dialogs/pageboxes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/persist/units.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/drag_number.hpp"

namespace quarn_desktop::dialogs::pageboxes {

namespace tk = weft_ui::tk;
namespace units = persist::units;

namespace {

constexpr float kLabelWidth = 96.0f;
constexpr float kColumnGap = 12.0f;
constexpr float kRowGap = 8.0f;
constexpr float kRowHeight = 30.0f;
constexpr float kFieldWidth = 140.0f;
constexpr float kPreviewSide = 200.0f;
// Smaller than kPreviewSide, which leaves at least 10 on each side of the centred page.
constexpr float kPreviewPage = 180.0f;

// The dialog lists the boxes in this order, not in the engine's.
constexpr std::array<PageBox, 5> kListed{PageBox::Crop, PageBox::Trim, PageBox::Bleed, PageBox::Art,
                                         PageBox::Media};
constexpr std::array<prefs::Unit, 4> kUnits{prefs::Unit::Millimetres, prefs::Unit::Centimetres,
                                            prefs::Unit::Inches, prefs::Unit::Points};

// The reference points into boxes and is valid only as long as that object. A value outside the
// listed cases falls back to the crop box.
const quarn_model::Rect& box_of(const EffectiveBoxes& boxes, PageBox box) {
  switch (box) {
    case PageBox::Media: return boxes.media;
    case PageBox::Crop: return boxes.crop;
    case PageBox::Bleed: return boxes.bleed;
    case PageBox::Trim: return boxes.trim;
    case PageBox::Art: return boxes.art;
  }
  return boxes.crop;
}

double inset(double v) {
  return std::round(std::max(0.0, v) * 100.0) / 100.0;
}

// The drag step per point of movement of each unit.
double drag_step(prefs::Unit unit) {
  return unit == prefs::Unit::Inches || unit == prefs::Unit::Centimetres ? 0.01 : 0.5;
}

// The label cell of a grid row and the gap after it.
tk::Id label_cell(tk::Ui& row, std::string_view text, const Tokens& tokens) {
  const tk::Id id = grid_label(row, text, {kLabelWidth, kRowHeight}, tokens.text);
  column_gap(row, kColumnGap);
  return id;
}

void grid_row(tk::Ui& ui, const std::function<void(tk::Ui&)>& cells) {
  ui.horizontal(cells);
  ui.add_space(kRowGap);
}

// A margin field in the shown unit; a change stores points, never below 0.
void margin_field(tk::Ui& row, std::string_view id, double& points, prefs::Unit unit, tk::Id labelled_by) {
  // The factor is shown units per point. With a factor of 0.5, 10 points appear as 5, and entering
  // 6 stores 12.
  const double factor = units::factor(unit);
  const weft_ui::drag_number::Field field{drag_step(unit), 0.0, 10000.0, 3,
                                          " " + std::string(units::abbreviation(unit))};
  double shown = points * factor;
  auto out = weft_ui::drag_number::show(row, row.make_id(id), shown, field, {kFieldWidth, kRowHeight},
                                        labelled_by);
  // Points are written back only after a change, so drawing the field or switching units never
  // rounds the stored value.
  if (out.changed) points = std::max(0.0, shown / factor);
}

void page_field(tk::Ui& row, std::string_view id, double& value, std::size_t page_count) {
  // The count is raised to at least 1, so an empty document still gives a valid range of 1 to 1.
  const weft_ui::drag_number::Field field{1.0, 1.0, static_cast<double>(std::max<std::size_t>(page_count, 1)), 0,
                                          ""};
  weft_ui::drag_number::show(row, row.make_id(id), value, field, {64.0f, kRowHeight});
}

void preview(tk::Ui& ui, const BoxesDraft& draft, const EffectiveBoxes& boxes, std::string_view page_label,
             const Tokens& tokens) {
  tk::Response area = ui.allocate_exact({kPreviewSide, kPreviewSide}, tk::Sense::hover(), ui.make_id("preview"));
  const quarn_model::Rect& media = boxes.media;
  // The floor of 1 keeps an empty or inverted media box from causing a division by zero in the
  // scale.
  const double w = std::max(1.0, static_cast<double>(media.x1 - media.x0));
  const double h = std::max(1.0, static_cast<double>(media.y1 - media.y0));
  // One scale serves both directions, so the longer side fills kPreviewPage and the proportions
  // hold. A 612 by 792 page gets about 0.227 and is drawn about 139 wide and 180 high.
  const float s = static_cast<float>(kPreviewPage / std::max(w, h));
  const tk::Vec2 size{static_cast<float>(w) * s, static_cast<float>(h) * s};
  const tk::Rect page = tk::Rect::from_min_size(
      {area.rect.center().x - size.x * 0.5f, area.rect.center().y - size.y * 0.5f}, size);
  tk::Painter p = ui.painter();
  p.rect_filled(page, 0.0f, tk::Color32::white());
  p.rect_stroke(page, 0.0f, {1.0f, tokens.border});
  const auto& [left, bottom, right, top] = draft.margins;
  // Screen y grows downward, so the top margin is added to min.y and the bottom one is taken from
  // max.y, the reverse of page coordinates.
  const tk::Rect box = tk::Rect::from_min_max(
      {page.min.x + static_cast<float>(left) * s, page.min.y + static_cast<float>(top) * s},
      {page.max.x - static_cast<float>(right) * s, page.max.y - static_cast<float>(bottom) * s});
  // Margins that together use up the width or height leave no positive rectangle, and then only
  // the page is drawn.
  if (box.is_positive()) p.rect_stroke(box, 0.0f, {1.5f, tokens.accent});
  const std::string label = i18n::fmt(i18n::t("Page {label}"), {{"label", std::string(page_label)}});
  const tk::Vec2 ts = ui.ctx().text_size(label, 11.0f);
  p.text({page.center().x - ts.x * 0.5f, page.max.y + 6.0f}, label, 11.0f, tokens.muted_text);
}

}  // namespace

// Returns zero-based indices in rising order. The range in the draft is one-based and includes
// both ends.
std::vector<std::size_t> BoxesDraft::selected(std::size_t current_page, std::size_t page_count) const {
  std::vector<std::size_t> out;
  switch (pages.kind) {
    case BoxPages::Kind::All:
      for (std::size_t i = 0; i < page_count; ++i) out.push_back(i);
      break;
    case BoxPages::Kind::Current:
      // An index past the end is held to the last page. The test for zero comes first because
      // page_count - 1 would wrap round.
      out.push_back(page_count == 0 ? 0 : std::min(current_page, page_count - 1));
      break;
    case BoxPages::Kind::Range:
      // From 3 to 5 in a document of 10 pages gives 2, 3 and 4. A from of 0 is read as 1, a to
      // beyond the last page is cut off there, and a from beyond it gives an empty list.
      for (std::size_t i = std::max<std::size_t>(pages.from, 1) - 1; i < std::min(pages.to, page_count); ++i)
        out.push_back(i);
      break;
  }
  return out;
}

// The order is left, bottom, right, top, as everywhere in the draft. A media box of 0, 0, 612, 792
// with a crop box of 10, 20, 600, 780 gives 10, 20, 12, 12. A side lying outside the media box
// counts as 0.
std::array<double, 4> margins_of(const EffectiveBoxes& boxes, PageBox box) {
  if (box == PageBox::Media) return {0.0, 0.0, 0.0, 0.0};
  const quarn_model::Rect& m = boxes.media;
  const quarn_model::Rect& b = box_of(boxes, box);
  return {inset(b.x0 - m.x0), inset(b.y0 - m.y0), inset(m.x1 - b.x1), inset(m.y1 - b.y1)};
}

std::string_view box_name(PageBox box) {
  switch (box) {
    case PageBox::Media: return "MediaBox";
    case PageBox::Crop: return "CropBox";
    case PageBox::Bleed: return "BleedBox";
    case PageBox::Trim: return "TrimBox";
    case PageBox::Art: return "ArtBox";
  }
  return "CropBox";
}

void load(BoxesDraft& draft, const EffectiveBoxes* current, std::size_t current_page, prefs::Unit preference) {
  // The preference applies only until the first successful load, after which the unit picked in
  // the dialog stays.
  if (!draft.loaded_box) draft.unit = preference;
  // Margins are read again only for a new box or page. Loading on every pass would overwrite what
  // the user is typing, while a change of either replaces margins not yet applied.
  const bool stale = !draft.loaded_box || *draft.loaded_box != draft.page_box || draft.loaded_page != current_page;
  if (!stale || !current) return;
  draft.margins = margins_of(*current, draft.page_box);
  draft.loaded_page = current_page;
  draft.loaded_box = draft.page_box;
}

quarn_engine::edit::Edit edit_for(const BoxesDraft& draft, std::size_t current_page, std::size_t page_count) {
  namespace boxes = quarn_organize::boxes;
  const auto& [left, bottom, right, top] = draft.margins;
  // Four zero margins mean removing the box, except for the media box, which gets a change with
  // zero margins instead. A single nonzero side, such as left 5, sends all four as margins.
  const bool none = left == 0 && bottom == 0 && right == 0 && top == 0 && draft.page_box != PageBox::Media;
  boxes::BoxChange change;
  if (none)
    change.value = boxes::BoxChange::Remove{};
  else
    change.value = boxes::BoxChange::Margins{left, bottom, right, top};
  return quarn_engine::edit::Edit(
      quarn_engine::edit::SetPageBox{change, draft.selected(current_page, page_count), draft.page_box});
}

BodyResult body(tk::Ui& ui, BoxesDraft& draft, const BodyInput& input) {
  const Tokens tokens = Tokens::get(ui.ctx());
  // Runs before the widgets, so a box picked in the list below gets its margins on the next pass.
  load(draft, input.current, input.current_page, input.unit_preference);

  title_row(ui, "", i18n::t("Set Page Boxes"), 18.0f);
  ui.add_space(8.0f);

  grid_row(ui, [&](tk::Ui& row) {
    label_cell(row, i18n::t("Box"), tokens);
    weft_ui::combo::show(row, row.make_id("box"),
                         weft_ui::combo::ComboBox::with(row.make_id("box"))
                             .width(kFieldWidth)
                             .selected_text(weft_ui::RichText(std::string(box_name(draft.page_box)))),
                         [&](tk::Ui& list) {
                           for (PageBox b : kListed)
                             if (list.selectable(draft.page_box == b, box_name(b)).clicked) draft.page_box = b;
                         });
  });
  grid_row(ui, [&](tk::Ui& row) {
    label_cell(row, i18n::t("Units"), tokens);
    weft_ui::combo::show(row, row.make_id("unit"),
                         weft_ui::combo::ComboBox::with(row.make_id("unit"))
                             .width(kFieldWidth)
                             .selected_text(weft_ui::RichText(std::string(units::abbreviation(draft.unit)))),
                         [&](tk::Ui& list) {
                           for (prefs::Unit u : kUnits)
                             if (list.selectable(draft.unit == u, units::abbreviation(u)).clicked) draft.unit = u;
                         });
  });
  // Left, bottom, right, top in the draft; shown top first.
  static constexpr std::array<std::pair<std::string_view, std::size_t>, 4> kSides{
      {{"Top", 3}, {"Bottom", 1}, {"Left", 0}, {"Right", 2}}};
  for (const auto& entry : kSides) {
    grid_row(ui, [&](tk::Ui& row) {
      const tk::Id label = label_cell(row, i18n::t(entry.first), tokens);
      margin_field(row, entry.first, draft.margins[entry.second], draft.unit, label);
    });
  }
  grid_row(ui, [&](tk::Ui& row) {
    row.add_space(kLabelWidth + kColumnGap);
    // Clears all four sides at once. The margin fields above are already drawn, so they show the
    // zeros on the next pass.
    if (pill_button_marked(row, i18n::t("Set to zero"), false, false).clicked) draft.margins = {};
  });
  grid_row(ui, [&](tk::Ui& row) {
    label_cell(row, i18n::t("Pages"), tokens);
    using Kind = BoxPages::Kind;
    if (row.selectable(draft.pages.kind == Kind::All, i18n::t("All")).clicked) draft.pages.kind = Kind::All;
    const std::string current =
        i18n::fmt(i18n::t("Current page ({n})"), {{"n", std::to_string(input.current_page + 1)}});
    if (row.selectable(draft.pages.kind == Kind::Current, current).clicked) draft.pages.kind = Kind::Current;
    // Read after the All and Current clicks, so the fields follow a choice made in this pass.
    // Outside Range they show the whole document, 1 to the page count, without storing it.
    const bool range = draft.pages.kind == Kind::Range;
    double from = range ? static_cast<double>(draft.pages.from) : 1.0;
    double to = range ? static_cast<double>(draft.pages.to) : static_cast<double>(std::max<std::size_t>(input.page_count, 1));
    const bool chose_range = row.selectable(range, i18n::t("From")).clicked;
    // Kept to detect an edit by the fields themselves, since the defaults filled in above must not
    // switch the choice to Range.
    const double from_before = from, to_before = to;
    page_field(row, "from", from, input.page_count);
    row.label(i18n::t("to"));
    page_field(row, "to", to, input.page_count);
    // Editing either number selects Range without a click on From. With All chosen in a document
    // of 10 pages, setting the first field to 3 gives 3 to 10.
    if (chose_range || from != from_before || to != to_before) {
      draft.pages.kind = Kind::Range;
      // The two ends are put in order, so 7 and 4 are stored as 4 to 7 and the range never runs
      // backwards.
      draft.pages.from = static_cast<std::size_t>(std::min(from, to));
      draft.pages.to = static_cast<std::size_t>(std::max(from, to));
    }
  });

  if (input.current) {
    ui.add_space(16.0f);
    // Numbered like "Current page ({n})" above, so the two always agree.
    preview(ui, draft, *input.current, std::to_string(input.current_page + 1), tokens);
  }
  ui.add_space(12.0f);
  const std::array<RowButton, 2> row{RowButton{"OK", true}, RowButton{"Cancel"}};
  const auto pressed = button_row(ui, row);
  return {pressed == "OK", pressed == "Cancel"};
}

}  // namespace quarn_desktop::dialogs::pageboxes
