/*
 * Turns a finished comparison into page shading, short texts for its differences, and the widgets
 * of its dialog and side panel. The dialog body edits the draft it is given and reports which
 * button was pressed; the panel only reads the state and returns at most one action for its caller
 * to carry out. One function builds the coloured rectangles for a side, and another puts such a
 * list into a view in place of the earlier one. Shading, legend and change list share the same
 * colours, so the panel works as a key to the pages.
 */
#include "quarn_desktop/workflows/compare_ui.hpp"

#include <algorithm>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/options/page_ranges.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "quarn_render/inspect.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::workflows::compare_ui {

namespace tk = weft_ui::tk;
using quarn_compare::ChangeKind;

namespace {

std::array<std::uint8_t, 4> colour_of(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Inserted: return kInserted;
    case ChangeKind::Deleted: return kDeleted;
    case ChangeKind::Replaced: return kReplaced;
  }
  return kReplaced;
}

// Touching edges count as overlap: on one page, x ranges 0 to 10 and 10 to 20 meet because 10 < 10
// is false, while 0 to 10 and 11 to 20 do not. Each shade must have x0 <= x1 and y0 <= y1, which
// shading ensures with min and max.
bool overlaps(const Shade& a, const Shade& b) {
  return a.page == b.page && !(a.x1 < b.x0) && !(a.x0 > b.x1) && !(a.y1 < b.y0) && !(a.y0 > b.y1);
}

tk::Response text_cell(tk::Ui& ui, std::string_view text, float size) {
  return dialogs::wrapped_text(ui, text, dialogs::family_font(ui.ctx(), "proportional", size),
                               dialogs::Tokens::get(ui.ctx()).text);
}

}  // namespace

// Text shades are gathered first because the visual ones are filtered against them. The show flags
// are applied only at the end, so they choose what is returned, not what is filtered.
std::vector<Shade> shading(const CompareState& state, bool old_side) {
  std::vector<Shade> text;
  for (const auto& change : state.comparison.changes) {
    // Inserted text has no place in the old document. Deletions are not skipped on the new side:
    // whatever rectangles their new_side holds are shaded there.
    if (old_side && change.kind == ChangeKind::Inserted) continue;
    const quarn_compare::Side& side = old_side ? change.old_side : change.new_side;
    for (const auto& r : side.rects)
      text.push_back(Shade{static_cast<float>(std::min(r.x0, r.x1)), static_cast<float>(std::min(r.y0, r.y1)),
                           static_cast<float>(std::max(r.x0, r.x1)), static_cast<float>(std::max(r.y0, r.y1)),
                           side.page, colour_of(change.kind)});
  }
  std::vector<Shade> visual;
  for (const auto& [page, r] : state.visual) {
    const Shade shade{static_cast<float>(std::min(r.x0, r.x1)), static_cast<float>(std::min(r.y0, r.y1)),
                      static_cast<float>(std::max(r.x0, r.x1)), static_cast<float>(std::max(r.y0, r.y1)), page,
                      kVisual};
    const auto hit = [&](const Shade& s) { return overlaps(shade, s); };
    // A visual area that meets a text shade is dropped, since that spot is already marked. This
    // holds with show_text off too, so hiding the text shades does not bring out the areas under
    // them.
    if (std::any_of(text.begin(), text.end(), hit)) continue;
    // The old side also drops an area that meets one already kept, so the earlier one wins. If A
    // meets B and B meets C but A does not meet C, B goes because of A, and C stays because it is
    // tested against kept areas only.
    if (old_side && std::any_of(visual.begin(), visual.end(), hit)) continue;
    visual.push_back(shade);
  }
  std::vector<Shade> out;
  if (state.show_text) out = std::move(text);
  if (state.show_visual) out.insert(out.end(), visual.begin(), visual.end());
  return out;
}

std::string outcome_text(std::size_t n) {
  if (n == 0) return i18n::t("The text is the same");
  if (n == 1) return i18n::t("1 difference found");
  return i18n::fmt(i18n::t("{n} differences found"), {{"n", std::to_string(n)}});
}

BodyResult body(tk::Ui& ui, CompareDraft& draft, const std::vector<Candidate>& candidates, const std::string& new_name,
                std::size_t page_count, float size) {
  BodyResult out;
  dialogs::title_row(ui, "", i18n::t("Compare Files"), 18.0f);
  ui.add_space(8.0f);
  // The candidates may differ between passes, so the earlier choice is checked against them each
  // time. If it is gone the first candidate replaces it; with no candidates it becomes empty and
  // Compare stays disabled.
  const bool kept = draft.old_doc && std::any_of(candidates.begin(), candidates.end(),
                                                 [&](const Candidate& c) { return c.doc == *draft.old_doc; });
  if (!kept) draft.old_doc = candidates.empty() ? std::nullopt : std::optional(candidates.front().doc);

  auto grid_row = [&](std::string_view english, const std::function<void(tk::Ui&, tk::Id)>& cell) {
    ui.horizontal([&](tk::Ui& row) {
      row.style_mut().spacing.item_spacing.x = 12;
      const tk::Id by = dialogs::grid_label(row, i18n::t(english), {90.0f, 28.0f}, dialogs::Tokens::get(ui.ctx()).text);
      cell(row, by);
    });
    ui.add_space(10.0f);
  };
  grid_row("Old file:", [&](tk::Ui& row, tk::Id by) {
    // With nothing to choose the box says what to do, and its list is empty.
    std::string shown = i18n::t("Open the older version first");
    for (const auto& c : candidates)
      if (c.doc == draft.old_doc) shown = c.name;
    const tk::Id id = row.make_id("compare-old");
    auto picked = weft_ui::combo::show(row, id, weft_ui::combo::ComboBox::with(id).width(320.0f).selected_text(shown),
                                       [&](tk::Ui& list) {
                                         for (const auto& c : candidates)
                                           if (list.selectable(c.doc == draft.old_doc, c.name).clicked) draft.old_doc = c.doc;
                                       });
    row.ctx().access().node(picked.response.id).labelled_by = by;
  });
  grid_row("New file:", [&](tk::Ui& row, tk::Id) { text_cell(row, new_name, size); });
  grid_row("Pages:", [&](tk::Ui& row, tk::Id by) {
    auto field = tk::TextEdit::single_line(draft.pages_text)
                     .id(row.make_id("compare-pages"))
                     .desired_width(320.0f)
                     .hint_text("1-" + std::to_string(page_count))
                     .show(row);
    row.ctx().access().node(field.response.id).labelled_by = by;
  });
  // Parsed after the field has been shown, on every pass, so the error text and the Compare button
  // follow what was just typed.
  const auto pages = options::page_ranges::parse(draft.pages_text, page_count);
  if (!pages)
    dialogs::wrapped_text(ui, pages.error().said(i18n::words), dialogs::family_font(ui.ctx(), "proportional", size),
                          dialogs::kWarningRed);
  ui.add_space(4.0f);
  text_cell(ui, i18n::t("Text is compared word by word; the differences are shown on the new file."), size);
  ui.add_space(10.0f);
  const bool ready = draft.old_doc.has_value() && pages.has_value();
  const std::array<dialogs::RowButton, 2> buttons{dialogs::RowButton{"Compare", true, ready},
                                                  dialogs::RowButton{"Cancel"}};
  // The pressed button is recognised by the same untranslated word the row was built with, so
  // renaming it means changing both places; any other answer counts as cancel.
  if (auto pressed = dialogs::button_row(ui, buttons)) (*pressed == "Compare" ? out.compare : out.cancel) = true;
  return out;
}

std::string change_text(const quarn_compare::Change& change) {
  const auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
  switch (change.kind) {
    case ChangeKind::Inserted: return "+ " + quoted(change.new_side.text);
    case ChangeKind::Deleted: return "\u2212 " + quoted(change.old_side.text);
    case ChangeKind::Replaced: break;
  }
  return quoted(change.old_side.text) + " \u2192 " + quoted(change.new_side.text);
}

namespace {

// The fourth component is left out, so swatches and bars are opaque whatever alpha the page
// shading carries.
tk::Color32 colour32(const std::array<std::uint8_t, 4>& rgba) { return tk::Color32::rgb(rgba[0], rgba[1], rgba[2]); }

// A swatch of the colour and "{n} {kind}", placed as one entry of the
// legend's wrapping row: a swatch never ends a line its text does not, and
// the text keeps to one line.
void legend_entry(tk::Ui& row, const std::array<std::uint8_t, 4>& colour, std::size_t n, std::string_view kind,
                  const theme::Tokens& tokens) {
  const std::string text =
      i18n::fmt(i18n::t("{n} {kind}"), {{"n", std::to_string(n)}, {"kind", i18n::t(kind)}});
  const tk::FontId font = tk::FontId::proportional(row.style().body_size);
  const float gap = row.style().spacing.item_spacing.x;
  // Measured first so that swatch, gap and text can be claimed as one piece. With a gap of 6 and
  // text 60 wide the entry takes 10 + 6 + 60 + 2 = 78; the label starts 16 in and has 62, two more
  // than measured.
  const tk::Vec2 text_size = row.ctx().fonts().layout_simple(text, font, tokens.text)->size();
  const tk::Rect entry = row.allocate_space({10.0f + gap + text_size.x + 2.0f, std::max(14.0f, text_size.y)});
  row.painter().rect_filled(tk::Rect::from_min_size({entry.min.x, entry.center().y - 5.0f}, {10.0f, 10.0f}), 2.0f,
                            colour32(colour));
  tk::Ui label = row.child(tk::Rect::from_min_max({entry.min.x + 10.0f + gap, entry.min.y}, entry.max));
  widgets::wrapped_text(label, text, font, tokens.text, false);
}

}  // namespace

// Each control overwrites the same result, so if several report a click in one pass, the one drawn
// last wins.
std::optional<CompareAction> panel(tk::Ui& ui, const CompareState* state, DocId active) {
  const theme::Tokens& tokens = theme::Tokens::get(ui.ctx());
  const tk::FontId font = tk::FontId::proportional(ui.style().body_size);
  // With the old document's tab in front the panel shows the hint, just as when there is no
  // comparison.
  if (!state || state->new_doc != active) {
    widgets::wrapped_text(ui, i18n::t("Compare this file with an older version: Compare files\u2026 in All tools."),
                          font, tokens.text_muted, false);
    return std::nullopt;
  }
  std::optional<CompareAction> out;
  const auto& changes = state->comparison.changes;
  if (changes.empty()) widgets::wrapped_text(ui, i18n::t("No differences in the text."), font, tokens.text, false);

  // The legend goes on to a further line where the panel is narrower than it.
  ui.horizontal_wrapped([&](tk::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 6;
    for (const ChangeKind kind : {ChangeKind::Replaced, ChangeKind::Inserted, ChangeKind::Deleted})
      legend_entry(row, colour_of(kind), state->comparison.count(kind), quarn_compare::label(kind), tokens);
    legend_entry(row, kVisual, state->visual.size(), "Visual", tokens);
  });
  ui.add_space(6.0f);
  ui.horizontal([&](tk::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 6;
    row.label(i18n::t("Show:"));
    bool text = state->show_text, visual = state->show_visual;
    // The first result is stored and the second toggle stands left of ||, so both are drawn on
    // every pass. With the operands swapped, a change to Text would leave Visual undrawn for that
    // pass.
    const bool changed = widgets::toggle(row, text, i18n::t("Text")).changed;
    if (widgets::toggle(row, visual, i18n::t("Visual")).changed || changed)
      out = compare_action::SetShow{text, visual};
  });
  ui.add_space(6.0f);
  ui.horizontal([&](tk::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 6;
    if (widgets::pill_button_marked(row, i18n::t("Side by side"), state->side_by_side, false).clicked)
      out = compare_action::SetLayout{true};
    if (widgets::pill_button_marked(row, i18n::t("New file only"), !state->side_by_side, false).clicked)
      out = compare_action::SetLayout{false};
  });
  ui.add_space(6.0f);
  // The commands go on to a further line where the panel is narrower than
  // the three buttons, rather than running past its edge.
  ui.horizontal_wrapped([&](tk::Ui& row) {
    if (row.button(i18n::t("Mark as comments")).clicked) out = compare_action::MarkAsComments{};
    if (row.button(i18n::t("Report\u2026")).clicked) out = compare_action::Report{};
    if (row.button(i18n::t("Clear")).clicked) out = compare_action::Clear{};
  });
  ui.separator();
  // The list holds text changes only, so it goes with the Text toggle. Returning out keeps an
  // action chosen above from being lost.
  if (!state->show_text) return out;
  const std::size_t shown = std::min(changes.size(), kListedChanges);
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& change = changes[i];
    ui.horizontal([&](tk::Ui& row) {
      const tk::Rect bar = row.allocate_space({4.0f, 34.0f});
      row.painter().rect_filled(bar, 2.0f, colour32(colour_of(change.kind)));
      row.vertical([&](tk::Ui& column) {
        // Pages count from zero in the data and from one on screen, so page 0 reads as 1.
        // Deletions give their new-side page as well.
        const std::string where = i18n::fmt(i18n::t("{kind} \u00b7 page {p}"),
                                            {{"kind", i18n::t(quarn_compare::label(change.kind))},
                                             {"p", std::to_string(change.new_side.page + 1)}});
        widgets::wrapped_text(column, where, tk::FontId::proportional(12.0f), tokens.text_muted, false);
        // The row number doubles as the index into comparison.changes; sorting or filtering the
        // rows would need the original index carried along.
        if (column.selectable(state->selected == i, change_text(change)).clicked)
          out = compare_action::GoToDifference{i};
      });
    });
  }
  return out;
}

// Replaces the whole list, so an empty one removes the shading. The view holds its own entries, so
// after the state changes the shades must be built and set again.
void set_shading(canvas::DocView& view, const std::vector<Shade>& shades) {
  view.compare_shading.clear();
  view.compare_shading.reserve(shades.size());
  for (const Shade& s : shades) view.compare_shading.push_back({s.page, {s.x0, s.y0, s.x1, s.y1}, s.rgba});
}

}  // namespace quarn_desktop::workflows::compare_ui
