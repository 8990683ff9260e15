/*
 * Draws the print dialog from a draft that its controls edit in place, and reports whether the
 * user confirmed or cancelled. Each call of body first turns the draft into settings and lays out
 * the sheets, then draws the controls on the left, the preview on the right and the buttons below.
 * The sheets are rebuilt on every call and not kept, so an edit made in the left column reaches
 * the preview on the next call. When the settings or the layout fail, the reason takes the
 * preview's place and the confirm button is disabled.
 */
#include "quarn_desktop/dialogs/print_dialog.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/choice.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "quarn_print/sheets.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::dialogs::print_dialog {

namespace tk = weft_ui::tk;
namespace dr = workflows::print_ui::draft;
namespace ps = quarn_print::settings;
using weft_print::Duplex;

namespace {

// Side by side the columns take 470 + 12 + 320 = 802 points.
constexpr float kLeftWidth = 470, kPreviewWidth = 320, kColumnGap = 12;

// A drop-down over `value`, named for the accessibility tree.
template <typename T>
tk::Response combo(tk::Ui& ui, std::string_view salt, float width, T& value,
                   std::span<const std::pair<T, std::string_view>> choices, std::string_view name) {
  // The box is drawn first because its accessibility node is found by the id in the response. The
  // name is passed in English and translated here.
  const tk::Response box = widgets::choice(ui, salt, width, value, choices);
  ui.ctx().access().node(box.id).label = i18n::t(name);
  return box;
}

// Takes text that is already translated, unlike labelled and combo, which translate what they are
// given.
void hint(tk::Ui& ui, std::string_view text) {
  wrapped_text(ui, text, family_font(ui.ctx(), "proportional", 12.0f), Tokens::get(ui.ctx()).muted_text);
}

// A draft without a printer means saving as PDF, so that entry is offered even when no printer was
// found. While the search runs, the list appears as soon as it holds a first printer, with the
// note that the search goes on beside it.
void printer_row(tk::Ui& ui, dr::PrintDraft& draft) {
  if (draft.looking && draft.printers.empty()) {
    ui.label(i18n::t("Looking for printers\u2026"));
    return;
  }
  const std::string save = i18n::t("Save as PDF");
  const tk::Id id = ui.make_id("printer");
  // The draft's own name is shown, whether or not the list holds that printer.
  const std::string shown = draft.printer ? *draft.printer : save;
  // Two levels of optional: the outer one tells whether anything was clicked, the inner one is the
  // choice itself, empty for Save as PDF. With a single level, picking the PDF entry would look
  // like no click.
  std::optional<std::optional<std::string>> picked;
  auto out = weft_ui::combo::show(ui, id, weft_ui::combo::ComboBox::with(id).width(300).selected_text(shown),
                                  [&](tk::Ui& list) {
                                    for (const auto& p : draft.printers)
                                      if (list.selectable(draft.printer == p.name, p.name).clicked)
                                        picked = p.name;
                                    if (list.selectable(!draft.printer, save).clicked)
                                      picked = std::optional<std::string>{};
                                  });
  if (picked) {
    draft.printer = *picked;
    // Set for Save as PDF as well, since that too is a choice the user made.
    draft.printer_chosen = true;
  }
  ui.ctx().access().node(out.response.id).label = i18n::t("Printer:");
  if (draft.looking) ui.label(i18n::t("Looking for printers\u2026"));
}

void paper_row(tk::Ui& ui, dr::PrintDraft& draft) {
  const tk::Id id = ui.make_id("paper");
  // An index past the end is shown as the last paper, but the draft keeps its own value until the
  // user picks one.
  const std::size_t row = std::min(draft.paper, ps::PAPERS.size() - 1);
  std::optional<std::size_t> picked;
  auto out = weft_ui::combo::show(
      ui, id, weft_ui::combo::ComboBox::with(id).width(260).selected_text(std::string(ps::PAPERS[row].name)),
      [&](tk::Ui& list) {
        for (std::size_t i = 0; i < ps::PAPERS.size(); ++i)
          if (list.selectable(i == row, ps::PAPERS[i].name).clicked) picked = i;
      });
  if (picked) draft.paper = *picked;
  ui.ctx().access().node(out.response.id).label = i18n::t("Paper:");
}

// The label is painted into a fixed slot 90 points wide, so the controls of all these rows start
// at the same place whatever the label's length. The label is passed in English and also serves as
// the translation key.
void labelled(tk::Ui& ui, std::string_view label, const std::function<void(tk::Ui&)>& control) {
  ui.horizontal([&](tk::Ui& row) {
    const tk::Rect at = row.allocate_space({90, 20});
    row.painter().text(at.min + tk::Vec2{0, 3}, i18n::t(label), 13.0f, Tokens::get(row.ctx()).text);
    control(row);
  });
  ui.add_space(8);
}

// Writes each choice straight into the draft. The layout tab set near the end decides which rows
// appear, so a click on it shows in the two-sided row above only on the next call.
void left_column(tk::Ui& ui, dr::PrintDraft& draft, const Document& document) {
  labelled(ui, "Printer:", [&](tk::Ui& r) { printer_row(r, draft); });
  // Waits for the search to end, so that an empty list in its first moments is not reported as a
  // missing printer.
  if (draft.printers.empty() && !draft.looking) {
    hint(ui, i18n::t("No printers were found. Check that the printer is installed and the print spooler is "
                     "running, then open Print again."));
    ui.add_space(8);
  }
  labelled(ui, "Copies:", [&](tk::Ui& r) {
    // The drag field works on a double, so the count is copied out and back. The clamp comes
    // before the cast because a negative number has no valid unsigned value: -3 becomes 1, and
    // 1200 becomes 999.
    double copies = draft.copies;
    weft_ui::drag_number::show(r, r.make_id("copies"), copies, {1, 1, 999, 0, ""}, {60, 20});
    draft.copies = static_cast<std::uint32_t>(std::clamp(copies, 1.0, 999.0));
    widgets::toggle(r, draft.collate, i18n::t("Collate"));
    widgets::toggle(r, draft.grayscale, i18n::t("Print in grayscale"));
  });
  // The row is hidden for a booklet, while the draft's value stays as it was and shows again under
  // another tab.
  if (draft.layout != dr::LayoutTab::Booklet) {
    labelled(ui, "Two-sided:", [&](tk::Ui& r) {
      static constexpr std::array<std::pair<std::optional<Duplex>, std::string_view>, 4> kSides{{
          {std::nullopt, "Printer default"},
          {Duplex::OneSided, "Off"},
          {Duplex::TwoSidedLongEdge, "Flip on long edge"},
          {Duplex::TwoSidedShortEdge, "Flip on short edge"},
      }};
      // The type is spelled out because it cannot be deduced through the conversion from array to
      // span.
      combo<std::optional<Duplex>>(r, "two-sided", 160, draft.two_sided, kSides, "Two-sided:");
    });
  }
  labelled(ui, "Paper:", [&](tk::Ui& r) { paper_row(r, draft); });
  if (draft.printer) {
    // The hint belongs to the chosen printer alone. If its name is no longer in the list, nothing
    // is said.
    for (const auto& p : draft.printers)
      if (p.name == *draft.printer && p.two_sided == false)
        hint(ui, i18n::t("This printer's driver doesn't take two-sided settings from other programs, so its own "
                         "setting applies. Change it in Properties\u2026"));
  }
  if (draft.preferences_error)
    hint(ui, i18n::fmt("Couldn't open the printer's preferences: {e}", {{"e", *draft.preferences_error}}));

  ui.add_space(6);
  widgets::section_title(ui, i18n::t("Pages to Print"));
  ui.horizontal([&](tk::Ui& r) {
    widgets::radio_value(r, draft.pages, dr::Pages::All, i18n::t("All"));
    widgets::radio_value(r, draft.pages, dr::Pages::CurrentPage, i18n::t("Current page"));
    widgets::radio_value(r, draft.pages, dr::Pages::Range, i18n::t("Pages"));
    // The hint text shows the document's full range, such as 1-12 for twelve pages.
    const tk::TextEditOutput out = tk::TextEdit::single_line(draft.page_range)
                                       .id(r.make_id("range"))
                                       .desired_width(110)
                                       .hint_text("1-" + std::to_string(document.page_sizes.size()))
                                       .label(i18n::t("Pages"))
                                       .show(r);
    // Entering the field switches to the page range without a click on its radio button. Only the
    // moment of gaining focus counts; testing for focus itself would turn back every other choice
    // while the field still held it.
    if (out.response.gained_focus) draft.pages = dr::Pages::Range;
  });
  // The count is that of the pages selected in the draft; without a selection the choice is not
  // offered.
  if (!draft.selected_pages.empty())
    widgets::radio_value(ui, draft.pages, dr::Pages::Selected,
                         i18n::t("Selected pages") + " (" + std::to_string(draft.selected_pages.size()) + ")");
  ui.horizontal([&](tk::Ui& r) {
    r.label(i18n::t("More options:"));
    static constexpr std::array<std::pair<quarn_print::range::Subset, std::string_view>, 3> kSubsets{{
        {quarn_print::range::Subset::All, "All pages in range"},
        {quarn_print::range::Subset::Odd, "Odd pages only"},
        {quarn_print::range::Subset::Even, "Even pages only"},
    }};
    combo<quarn_print::range::Subset>(r, "subset", 150, draft.subset, kSubsets, "More options:");
    widgets::toggle(r, draft.reverse, i18n::t("Reverse pages"));
  });

  ui.add_space(6);
  widgets::section_title(ui, i18n::t("Page Sizing & Handling"));
  ui.horizontal([&](tk::Ui& r) {
    static constexpr std::array<std::pair<dr::LayoutTab, std::string_view>, 5> kTabs{{
        {dr::LayoutTab::Size, "Size"},
        {dr::LayoutTab::Poster, "Poster"},
        {dr::LayoutTab::Multiple, "Multiple"},
        {dr::LayoutTab::Booklet, "Booklet"},
        {dr::LayoutTab::Label, "Label"},
    }};
    for (const auto& [tab, text] : kTabs)
      if (r.selectable(draft.layout == tab, i18n::t(text)).clicked && draft.layout != tab) {
        // Another layout gives other sheets, so the preview goes back to the first. A click on the
        // tab already chosen does not get here and leaves the shown sheet alone.
        draft.layout = tab;
        draft.sheet = 0;
      }
  });
  // These two values matter to the user only with several pages on a sheet; under the other tabs
  // they stay in the draft unseen.
  if (draft.layout == dr::LayoutTab::Multiple) {
    ui.horizontal([&](tk::Ui& r) {
      r.label(i18n::t("Pages per sheet:"));
      static constexpr std::array<std::pair<std::size_t, std::string_view>, 6> kCounts{{
          {2, "2"}, {4, "4"}, {6, "6"}, {9, "9"}, {12, "12"}, {16, "16"},
      }};
      combo<std::size_t>(r, "per-sheet", 80, draft.per_sheet, kCounts, "Pages per sheet:");
      r.label(i18n::t("Page order:"));
      static constexpr std::array<std::pair<ps::PageOrder, std::string_view>, 5> kOrders{{
          {ps::PageOrder::Horizontal, "Horizontal"},
          {ps::PageOrder::HorizontalReversed, "Horizontal reversed"},
          {ps::PageOrder::Vertical, "Vertical"},
          {ps::PageOrder::VerticalReversed, "Vertical reversed"},
          {ps::PageOrder::CutAndStack, "Cut and stack"},
      }};
      combo<ps::PageOrder>(r, "page-order", 160, draft.page_order, kOrders, "Page order:");
    });
  }

  ui.add_space(6);
  widgets::section_title(ui, i18n::t("Comments & Forms"));
  static constexpr std::array<std::pair<ps::Content, std::string_view>, 4> kContents{{
      {ps::Content::Document, "Document"},
      {ps::Content::DocumentAndMarkups, "Document and markups"},
      {ps::Content::DocumentAndStamps, "Document and stamps"},
      {ps::Content::FormFieldsOnly, "Form fields only"},
  }};
  combo<ps::Content>(ui, "content", 220, draft.content, kContents, "Comments & Forms");
}

// The shown sheet, scaled into the preview box, with a frame per placement
// at the place the sheet layout gives it.
void preview(tk::Ui& ui, dr::PrintDraft& draft, const std::expected<ps::Settings, std::string>& settings,
             const std::vector<quarn_print::sheets::Sheet>& sheets, const std::optional<std::string>& layout_error) {
  const Tokens tokens = Tokens::get(ui.ctx());
  // The box is taken before the error check, so the column keeps its size when a message replaces
  // the sheet.
  const tk::Rect box = ui.allocate_space({kPreviewWidth, 356});
  if (!settings || sheets.empty()) {
    // A settings error still needs translating, while the layout error was translated in body.
    // With neither, as when the layout gives no sheets, the text is empty.
    const std::string why = !settings ? i18n::t(settings.error()) : layout_error.value_or(std::string());
    tk::Ui inner = ui.child(box);
    wrapped_text(inner, why, family_font(ui.ctx(), "proportional", 13.0f), tokens.text);
    return;
  }
  // The index is in range because body has clamped it, and the left column can since then only
  // have set it to 0.
  const auto& sheet = sheets[draft.sheet];
  // One scale for both directions keeps the sheet's shape, with 12 points free on each side at
  // least. A 595 by 842 sheet gets the smaller of 296 / 595 = 0.497 and 332 / 842 = 0.394, and is
  // drawn about 235 by 332.
  const double scale = std::min((box.width() - 24) / sheet.width, (box.height() - 24) / sheet.height);
  const float w = static_cast<float>(sheet.width * scale), h = static_cast<float>(sheet.height * scale);
  const tk::Vec2 origin{box.min.x + (box.width() - w) / 2, box.min.y + (box.height() - h) / 2};
  const tk::Rect paper = tk::Rect::from_min_size(origin, {w, h});
  ui.painter().rect_filled(paper, 0, tk::Color32::rgb(255, 255, 255));
  ui.painter().rect_stroke(paper, 0, {1, tokens.muted_text});
  for (const auto& cell : sheet.cells) {
    // The clip's corners in sheet points (y up), then in the box (y down).
    const auto& c = cell.clip;
    // All four corners go through the matrix, since a rotated placement can turn any of them into
    // an extreme; two opposite corners would not do for every angle.
    const std::array<std::pair<double, double>, 4> corners{{{c.x0, c.y0}, {c.x1, c.y0}, {c.x0, c.y1}, {c.x1, c.y1}}};
    // Starts inside out, beyond any real coordinate, so the first corner sets all four limits.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (auto [x, y] : corners) {
      const auto [sx, sy] = cell.matrix.apply(x, y);
      x0 = std::min(x0, sx), x1 = std::max(x1, sx), y0 = std::min(y0, sy), y1 = std::max(y1, sy);
    }
    // The largest sheet y becomes the top edge: a corner at the sheet's full height lands on
    // origin.y, one at zero on origin.y + h.
    const tk::Rect r = tk::Rect::from_min_max(
        {origin.x + static_cast<float>(x0 * scale), origin.y + h - static_cast<float>(y1 * scale)},
        {origin.x + static_cast<float>(x1 * scale), origin.y + h - static_cast<float>(y0 * scale)});
    ui.painter().rect_filled(r, 0, tk::Color32::rgb(236, 238, 242));
    ui.painter().rect_stroke(r, 0, {1, tokens.muted_text});
    // The cell's index is part of the id, because the same page may stand on one sheet twice and
    // page numbers alone would then clash.
    const tk::Response hover = ui.interact(r, ui.make_id("cell").with(cell.page).with(&cell - sheet.cells.data()),
                                           tk::Sense::hover());
    tk::AccessNode& node = ui.ctx().access().node(hover.id);
    node.role = tk::Role::Image;
    node.label = i18n::fmt("Page {n}", {{"n", std::to_string(cell.page + 1)}});
  }
  ui.horizontal([&](tk::Ui& r) {
    // The test against 0 matters because the index is unsigned and would wrap round. The sheet
    // above is already painted, so the step shows on the next call.
    if (r.button("\u2039").clicked && draft.sheet > 0) --draft.sheet;
    r.label(i18n::fmt("Sheet {n} of {total}",
                      {{"n", std::to_string(draft.sheet + 1)}, {"total", std::to_string(sheets.size())}}));
    if (r.button("\u203a").clicked && draft.sheet + 1 < sheets.size()) ++draft.sheet;
  });
}

}  // namespace

// Returns with neither flag set while no button is pressed. The draft carries everything that
// lasts from one call to the next.
Buttons body(tk::Ui& ui, dr::PrintDraft& draft, const Document& document) {
  // Worked out before the controls are drawn, so the preview and the confirm button both go by the
  // draft as it stood at the start of the call.
  const auto settings = draft.settings(document.page_sizes.size(), document.labels);
  std::vector<quarn_print::sheets::Sheet> sheets;
  std::optional<std::string> layout_error;
  if (settings) {
    auto laid = quarn_print::sheets::layout(document.page_sizes, *settings);
    if (laid)
      sheets = std::move(*laid);
    else
      layout_error = laid.error().said([](std::string_view english) { return i18n::t(english); });
  }
  // A changed setting can leave fewer sheets: with index 7 and now two sheets, the preview moves
  // to index 1. This must precede preview, which indexes without a check, and the empty case is
  // split off because size() - 1 would wrap.
  draft.sheet = sheets.empty() ? 0 : std::min(draft.sheet, sheets.size() - 1);

  ui.horizontal([&](tk::Ui& row) {
    tk::Ui left = row.child(tk::Rect::from_min_size(row.cursor(), {kLeftWidth, row.available_rect().height()}));
    left.vertical([&](tk::Ui& col) { left_column(col, draft, document); });
    // Moves on by the fixed column width, not the width used, so the preview always starts 482
    // points from the left edge. The height is the one the controls really took.
    row.advance_past(tk::Rect::from_min_size(row.cursor(), {kLeftWidth + kColumnGap, left.min_rect().height()}));
    row.vertical([&](tk::Ui& col) { preview(col, draft, settings, sheets, layout_error); });
  });
  ui.add_space(12);
  Buttons out;
  // A running printer search holds back saving as PDF too, as the flag is tested whatever the
  // destination.
  const bool ready = !draft.looking && settings && !sheets.empty();
  const std::array<RowButton, 2> row{RowButton{draft.printer ? "Print" : "Save as PDF", true, ready},
                                     RowButton{"Cancel"}};
  // The pressed button comes back as its English caption. Whatever is not Cancel confirms, so the
  // first caption can change with the destination without a change here; a new third button would
  // need its own test.
  const auto pressed = button_row(ui, row);
  if (pressed == "Cancel") out.cancelled = true;
  if (pressed && *pressed != "Cancel") out.confirmed = true;
  return out;
}

}  // namespace quarn_desktop::dialogs::print_dialog
