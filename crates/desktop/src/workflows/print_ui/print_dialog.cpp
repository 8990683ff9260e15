/*
 * Draws the print dialog, settings on the left and a sheet preview on the right, and reports which
 * buttons were pressed. On each frame body first turns the PrintDraft into settings and lays out
 * the sheets, then draws both columns from them. The controls write straight into the draft, so a
 * change reaches the preview at the next frame. The Label tab and the label paper belong together,
 * and draft.label_return_paper remembers the paper to go back to. The draft also keeps the number
 * of the shown sheet, which is brought back into range before drawing.
 */
#include "quarn_desktop/workflows/print_ui/print_dialog.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <array>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/dialogs/print_preview.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "widgets/choice.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "widgets/tooltip.hpp"
#include "quarn_desktop/i18n/labels.hpp"
#include "quarn_desktop/persist/units.hpp"
#include "quarn_print/sheets.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/grid.hpp"
#include "weft_ui/tk/mesh.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "widgets/mode_tab.hpp"

namespace quarn_desktop::workflows::print_ui::print_dialog {

namespace tk = weft_ui::tk;
namespace dr = workflows::print_ui::draft;
namespace ps = quarn_print::settings;
namespace print_preview = dialogs::print_preview;
using dialogs::button_row;
using dialogs::family_font;
using dialogs::RowButton;
using dialogs::Tokens;
using dialogs::wrapped_text;
using weft_print::Duplex;

namespace {

// The two columns and the gap between them come to 802 units in width.
constexpr float kLeftWidth = 470, kPreviewWidth = 320, kColumnGap = 12;
constexpr float kGridColumnGap = 10, kGridRowGap = 8;

// A drop-down over `value`, named for the accessibility tree.
template <typename T>
tk::Response combo(tk::Ui& ui, std::string_view salt, float width, T& value,
                   std::span<const std::pair<T, std::string_view>> choices, std::string_view english) {
  // The choice is written into value directly; callers need the response only if they want to
  // react to it.
  const tk::Response box = widgets::choice(ui, salt, width, value, choices);
  ui.ctx().access().node(box.id).label = i18n::t(english);
  return box;
}

// Hints and notes: the darker of the two soft text colours; section
// headers take the fainter one.
void hint(tk::Ui& ui, std::string_view text) {
  wrapped_text(ui, text, family_font(ui.ctx(), "proportional", 12.0f), Tokens::get(ui.ctx()).secondary_text);
}

// The printer drop-down and its "Properties…" button; true when the button
// was pressed (the frame opens the driver's preferences after drawing).
bool printer_row(tk::Ui& ui, dr::PrintDraft& draft) {
  const std::string save = i18n::t("Save as PDF");
  const std::string looking = i18n::t("Looking for printers\u2026");
  const tk::Id id = ui.make_id("printer");
  // A printer's own label wins. Without one the text says the search is running, unless the user
  // has already chosen, in which case no printer means Save as PDF.
  const std::string shown = draft.printer                                   ? workflows::print_ui::printer_label(*draft.printer)
                            : draft.looking && !draft.printer_chosen ? looking
                                                                     : save;
  // Two layers: the outer one tells whether something was picked this frame, the inner one is
  // empty when the pick was Save as PDF.
  std::optional<std::optional<std::string>> picked;
  auto out = weft_ui::combo::show(
      ui, id, weft_ui::combo::ComboBox::with(id).width(260).selected_text(shown), [&](tk::Ui& list) {
        // While the search runs, a greyed line at the top of the list says so; the entries below
        // it can already be picked.
        if (draft.looking)
          list.scope([&](tk::Ui& off) {
            off.set_enabled(false);
            off.selectable(false, looking);
          });
        for (const auto& p : draft.printers)
          if (list.selectable(draft.printer == p.name,
                              p.is_default ? i18n::fmt(i18n::t("{name} (default)"),
                                                       {{"name", workflows::print_ui::printer_label(p.name)}})
                                           : workflows::print_ui::printer_label(p.name))
                  .clicked)
            picked = p.name;
        // Last in the list and present even when no printer was found, so there is something to
        // pick in each case.
        if (list.selectable(!draft.printer, save).clicked) picked = std::optional<std::string>{};
      });
  ui.ctx().access().node(out.response.id).label = i18n::t("Printer:");
  if (picked) {
    // Another printer is a choice and forgets the last one's preferences
    // failure; Save as PDF picked again still counts as a choice; the
    // printer already chosen picked again changes nothing.
    if (*picked != draft.printer) {
      draft.preferences_error.reset();
      draft.printer_chosen = true;
    } else if (!picked->has_value()) {
      draft.printer_chosen = true;
    }
    // Assigned after the tests above, which need the old printer to compare with.
    draft.printer = *picked;
  }
  bool pressed = false;
  ui.scope([&](tk::Ui& s) {
    // Without a printer there is no driver to open. The pick has already been applied, so the
    // button follows a new choice in the same frame.
    s.set_enabled(draft.printer.has_value());
    const tk::Response r = s.button(i18n::t("Properties\u2026"));
    widgets::hover_text(s, r, i18n::t("Opens the printer driver's preferences. They are saved for every print from "
                                      "this computer; the copies, two-sided, grayscale and paper chosen here still "
                                      "apply."));
    pressed = r.clicked;
  });
  return pressed;
}

void paper_row(tk::Ui& ui, dr::PrintDraft& draft) {
  const tk::Id id = ui.make_id("paper");
  // A stored index past the table (an old or edited preference) reads as
  // the first paper, which is also what the settings fall back to.
  const std::string shown =
      i18n::t(draft.paper < ps::PAPERS.size() ? ps::PAPERS[draft.paper].name : std::string_view("US Letter"));
  // Recorded while the list is drawn and applied afterwards, so the entries are all compared with
  // the same stored paper.
  std::optional<std::size_t> picked;
  auto out = weft_ui::combo::show(
      ui, id, weft_ui::combo::ComboBox::with(id).width(260).selected_text(shown), [&](tk::Ui& list) {
        for (std::size_t i = 0; i < ps::PAPERS.size(); ++i)
          if (list.selectable(i == draft.paper, i18n::t(ps::PAPERS[i].name)).clicked) picked = i;
      });
  if (picked) {
    // Label paper brings its own layout; the paper before it is kept to go
    // back to when the Label tab is left.
    if (*picked == dr::kLabelPaper && draft.paper != dr::kLabelPaper) {
      // The counterpart of choose_tab, starting from the paper. The test above lets only a change
      // to label paper in, so label paper is never stored here as the one to go back to.
      draft.label_return_paper = draft.paper;
      draft.layout = dr::LayoutTab::Label;
      draft.sheet = 0;
    }
    // Picking an ordinary paper while on the Label tab keeps the tab. When the tab is left later,
    // choose_tab sees that the paper is no longer the label one and leaves the pick alone.
    draft.paper = *picked;
  }
  // The shown text is given as the value beside the label, so the chosen paper can be read out
  // without opening the list.
  tk::AccessNode& node = ui.ctx().access().node(out.response.id);
  node.label = i18n::t("Paper:");
  node.value = shown;
}

// A page size shown in the chosen unit: "210.0 × 297.0 mm".
std::string size_text(const dr::PrintDraft& draft, double width, double height) {
  return persist::units::size(draft.units, width, height);
}

// A drag field over a number kept within its range, named for the
// accessibility tree.
void number_field(tk::Ui& ui, std::string_view salt, double& value, const weft_ui::drag_number::Field& field,
                  float width, std::string_view english) {
  const auto out = weft_ui::drag_number::show(ui, ui.make_id(salt), value, field, {width, 20});
  // Runs each time the field is drawn, even when it wasn't touched, so a stored value outside the
  // range is brought in as soon as it is shown.
  value = weft_ui::drag_number::clamp(value, field);
  ui.ctx().access().node(out.response.id).label = i18n::t(english);
}

// Clicking a tab, the marked one too, starts the preview again at the
// first sheet; entering and leaving Label swaps the label paper in and out.
void choose_tab(dr::PrintDraft& draft, dr::LayoutTab tab) {
  // Going to Label from paper 2 stores 2 and sets the label paper; going on to Size puts 2 back.
  // If the label paper is already set, there is nothing to store.
  if (tab == dr::LayoutTab::Label && draft.paper != dr::kLabelPaper) {
    draft.label_return_paper = draft.paper;
    draft.paper = dr::kLabelPaper;
  } else if (tab != dr::LayoutTab::Label && draft.layout == dr::LayoutTab::Label) {
    // Taken and emptied in one step, so an old paper can't come back the next time Label is left.
    const auto back = std::exchange(draft.label_return_paper, std::nullopt);
    // Restores only while the label paper is still set. A paper picked by hand on the Label tab
    // stays.
    if (back && draft.paper == dr::kLabelPaper) draft.paper = *back;
  }
  draft.layout = tab;
  draft.sheet = 0;
}

// Draws the layout tabs and then the controls of the marked one. The tabs not shown keep their
// values in the draft, so switching back and forth loses nothing.
void sizing_section(tk::Ui& ui, dr::PrintDraft& draft) {
  widgets::section_title(ui, i18n::t("Page Sizing & Handling"));
  ui.horizontal([&](tk::Ui& r) {
    static constexpr std::array<std::pair<dr::LayoutTab, std::string_view>, 5> kTabs{{
        {dr::LayoutTab::Size, "Size"},
        {dr::LayoutTab::Poster, "Poster"},
        {dr::LayoutTab::Multiple, "Multiple"},
        {dr::LayoutTab::Booklet, "Booklet"},
        {dr::LayoutTab::Label, "Label"},
    }};
    // Clicks are handled before the switch, so the controls below belong to the new tab at once.
    for (const auto& [tab, text] : kTabs)
      if (widgets::mode_tab(r, i18n::t(text), draft.layout == tab).clicked) choose_tab(draft, tab);
  });
  ui.add_space(4);
  using Kind = ps::SizeMode::Kind;
  switch (draft.layout) {
    case dr::LayoutTab::Size: {
      ui.horizontal([&](tk::Ui& r) {
        static constexpr std::array<std::pair<Kind, std::string_view>, 3> kModes{{
            {Kind::Fit, "Fit"}, {Kind::Actual, "Actual size"}, {Kind::Shrink, "Shrink oversized pages"}}};
        // With a custom scale none of the three is marked. Picking one sets the mode's percent to
        // 100, while draft.custom_scale keeps the typed number for later.
        for (const auto& [kind, text] : kModes)
          if (widgets::toggle(r, {widgets::ToggleKind::Radio, draft.size.kind == kind, i18n::t(text)}).clicked)
            draft.size = ps::SizeMode{kind, 100};
      });
      ui.horizontal([&](tk::Ui& r) {
        // Ticking it again keeps it ticked: a radio button is the way out.
        const bool custom = draft.size.kind == Kind::Custom;
        if (widgets::toggle(r, {widgets::ToggleKind::Check, custom, i18n::t("Custom scale:")}).clicked)
          draft.size = ps::SizeMode::custom(draft.custom_scale);
        r.scope([&](tk::Ui& s) {
          // Greyed unless the custom mode is on. It is still drawn, so the number stays visible
          // and within its range.
          s.set_enabled(draft.size.kind == Kind::Custom);
          number_field(s, "custom-scale", draft.custom_scale, {1, 1, 1000, 2, " %"}, 80, "Custom scale");
        });
        // Copied after the field is drawn, so the mode carries the number just entered and not the
        // one from the frame before.
        if (draft.size.kind == Kind::Custom) draft.size.percent = draft.custom_scale;
      });
      break;
    }
    case dr::LayoutTab::Poster:
      ui.horizontal([&](tk::Ui& r) {
        r.label(i18n::t("Tile scale:"));
        number_field(r, "tile-scale", draft.tile_scale, {1, 10, 1000, 2, " %"}, 80, "Tile scale:");
        r.label(i18n::t("Overlap:"));
        number_field(r, "overlap", draft.overlap, {1, 0, 144, 2, " pt"}, 70, "Overlap:");
        widgets::toggle(r, draft.cut_marks, i18n::t("Cut marks"));
      });
      break;
    case dr::LayoutTab::Multiple:
      ui.horizontal([&](tk::Ui& r) {
        r.label(i18n::t("Pages per sheet:"));
        // The list offers five counts, while PrintDraft::settings accepts 1 to 256, so another
        // stored count still prints although it isn't among the choices.
        static constexpr std::array<std::pair<std::size_t, std::string_view>, 5> kCounts{{
            {2, "2"}, {4, "4"}, {6, "6"}, {9, "9"}, {16, "16"},
        }};
        combo<std::size_t>(r, "per-sheet", 60, draft.per_sheet, kCounts, "Pages per sheet:");
        r.label(i18n::t("Page order:"));
        static constexpr std::array<std::pair<ps::PageOrder, std::string_view>, 5> kOrders{{
            {ps::PageOrder::Horizontal, "Horizontal"},
            {ps::PageOrder::HorizontalReversed, "Horizontal reversed"},
            {ps::PageOrder::Vertical, "Vertical"},
            {ps::PageOrder::VerticalReversed, "Vertical reversed"},
            {ps::PageOrder::CutAndStack, "Cut and stack"},
        }};
        combo<ps::PageOrder>(r, "page-order", 150, draft.page_order, kOrders, "Page order:");
      });
      ui.horizontal([&](tk::Ui& r) {
        widgets::toggle(r, draft.border, i18n::t("Print page border"));
        widgets::toggle(r, draft.auto_rotate, i18n::t("Auto-rotate pages"));
      });
      // The layout only works out on single-sided sheets, which is why PrintDraft::settings
      // refuses it together with a two-sided choice.
      if (draft.page_order == ps::PageOrder::CutAndStack)
        hint(ui, i18n::t("Print single-sided. Keep the sheets in order, cut at the marks, then stack the piles left "
                         "to right, top to bottom."));
      break;
    case dr::LayoutTab::Booklet:
      ui.horizontal([&](tk::Ui& r) {
        r.label(i18n::t("Booklet subset:"));
        static constexpr std::array<std::pair<ps::BookletSubset, std::string_view>, 3> kSubsets{{
            {ps::BookletSubset::Both, "Both sides"},
            {ps::BookletSubset::Front, "Front side only"},
            {ps::BookletSubset::Back, "Back side only"},
        }};
        combo<ps::BookletSubset>(r, "booklet-subset", 130, draft.booklet_subset, kSubsets, "Booklet subset:");
        r.label(i18n::t("Binding:"));
        static constexpr std::array<std::pair<ps::Binding, std::string_view>, 2> kBindings{{
            {ps::Binding::Left, "Left"}, {ps::Binding::Right, "Right"}}};
        combo<ps::Binding>(r, "binding", 80, draft.binding, kBindings, "Binding:");
      });
      break;
    case dr::LayoutTab::Label:
      // Label has no scale or order to set: turning the page over is its single option.
      widgets::toggle(ui, draft.upside_down, i18n::t("Turn upside down (180\u00b0)"));
      hint(ui, i18n::t("Cuts each page to its printed area, turns it upright and fits it to the sheet without "
                       "stretching. One label per sheet."));
      break;
  }
  ui.add_space(6);
  // Outside the switch, so it is offered on all five tabs and keeps its value between them.
  ui.horizontal([&](tk::Ui& r) {
    r.label(i18n::t("Orientation:"));
    widgets::radio_value(r, draft.orientation, ps::Orientation::Auto, i18n::t("Auto portrait/landscape"));
    widgets::radio_value(r, draft.orientation, ps::Orientation::Portrait, i18n::t("Portrait"));
    widgets::radio_value(r, draft.orientation, ps::Orientation::Landscape, i18n::t("Landscape"));
  });
}

// "Print as image" and its resolution, folded away unless it is on.
void advanced_section(tk::Ui& ui, dr::PrintDraft& draft) {
  const tk::Id open_id = ui.make_id("advanced-open");
  // A reference into the interface's memory, so the state outlives the frame. Print as image only
  // gives the starting value: a draft that has it on opens the section at first, and after that
  // the clicks decide.
  bool& open = ui.ctx().memory().get_or_insert<bool>(open_id, draft.as_image);
  const Tokens tokens = Tokens::get(ui.ctx());
  // A section header, not a list entry: small semibold capitals in the
  // faint colour of section titles, the arrow saying whether it is open.
  const tk::TextFormat format{{10.5f, tk::FontFamily::named("semibold")}, tokens.muted_text};
  // Laid out before space is taken, because the size of the text is also the size of the clickable
  // header.
  auto galley = ui.ctx().fonts().layout(tk::LayoutJob::simple(
      (open ? "\u25be " : "\u25b8 ") + i18n::upper_label("Advanced"), format, std::max(ui.available_size().x, 0.0f)));
  const tk::Response header = ui.allocate_exact(galley->size(), tk::Sense::clicks(), ui.make_id("advanced"));
  ui.painter().galley(header.rect.min, *galley);
  // The header is painted by hand, so its role, name, state and bounds have to be filled in here;
  // otherwise assistive technology would find no button.
  tk::AccessNode& node = ui.ctx().access().node(header.id);
  node.role = tk::Role::Button;
  node.label = i18n::t("Advanced");
  node.expanded = open;
  node.bounds = header.rect;
  // Applied after the header is painted: the contents below open or close in this frame, the arrow
  // turns in the next one.
  if (header.clicked) open = !open;
  if (!open) return;
  ui.horizontal([&](tk::Ui& r) {
    widgets::toggle(r, draft.as_image, i18n::t("Print as image"));
    r.scope([&](tk::Ui& s) {
      s.set_enabled(draft.as_image);
      s.label(i18n::t("Resolution:"));
      // Kept as a whole number of dots per inch; another stored value shows
      // no choice.
      std::uint32_t dpi = static_cast<std::uint32_t>(std::clamp(std::round(draft.resolution), 0.0, 4294967295.0));
      static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 3> kDpis{{
          {150, "150 dpi"}, {300, "300 dpi"}, {600, "600 dpi"}}};
      // The list works on a rounded copy, and comparing with the value from before tells a pick
      // from a mere rounding.
      const std::uint32_t before = dpi;
      combo<std::uint32_t>(s, "resolution", 100, dpi, kDpis, "Resolution:");
      // Written back only after a pick. A stored 250.4 is rounded to 250 for the list, marks none
      // of the three entries, and stays 250.4 until one is chosen.
      if (dpi != before) draft.resolution = dpi;
    });
  });
  hint(ui, i18n::t("Use it when a printer skips text, shading or transparency. The print is no longer searchable "
                   "text; with Print in grayscale, the pictures are grey."));
}

// One row of the settings grid: the label as wide as its text, then the
// control row in the column beside it.
void labelled(weft_ui::grid::Grid& grid, std::string_view english, const std::function<void(tk::Ui&)>& control) {
  grid.cell([&](tk::Ui& cell) {
    const std::string text = i18n::t(english);
    // Takes the measured width of the translated text and a height of 20, like the number fields
    // beside it; the text is painted 3 lower to sit level with them.
    const tk::Rect at = cell.allocate_space({cell.ctx().text_size(text, 13.0f).x, 20});
    cell.painter().text(at.min + tk::Vec2{0, 3}, text, 13.0f, Tokens::get(cell.ctx()).text);
  });
  grid.cell([&](tk::Ui& cell) { cell.horizontal(control); });
  grid.end_row();
}

// Draws the settings from top to bottom and edits the draft as it goes. The order matters in
// places: rows below a control already see the value it has just written. A press of Properties
// goes out through preferences.
void left_column(tk::Ui& ui, dr::PrintDraft& draft, const Document& document, bool& preferences) {
  weft_ui::grid::show(ui, ui.make_id("print-settings"), {kGridColumnGap, kGridRowGap}, [&](weft_ui::grid::Grid& g) {
    labelled(g, "Printer:", [&](tk::Ui& r) { preferences = printer_row(r, draft); });
    if (draft.printers.empty() && !draft.looking) {
      // An empty first cell pushes the note into the control column; the row is then ended like
      // the others.
      g.cell([](tk::Ui&) {});
      g.cell([&](tk::Ui& cell) {
        hint(cell, i18n::t("No printers were found. Check that the printer is installed and the print spooler is "
                           "running, then open Print again."));
      });
      g.end_row();
    }
    labelled(g, "Copies:", [&](tk::Ui& r) {
      // The field works on a double, so the count goes through a copy. Clamping before the cast
      // keeps it between 1 and 999, and a stored 0 becomes 1 once the row is drawn.
      double copies = draft.copies;
      const auto field = weft_ui::drag_number::show(r, r.make_id("copies"), copies, {1, 1, 999, 0, ""}, {60, 20});
      r.ctx().access().node(field.response.id).label = i18n::t("Copies:");
      draft.copies = static_cast<std::uint32_t>(std::clamp(copies, 1.0, 999.0));
      widgets::toggle(r, draft.collate, i18n::t("Collate"));
      widgets::toggle(r, draft.grayscale, i18n::t("Print in grayscale"));
    });
    // A booklet sets its own sides in PrintDraft::job, so the row would have no effect there. The
    // draft's value is kept for the other layouts.
    if (draft.layout != dr::LayoutTab::Booklet) {
      labelled(g, "Two-sided:", [&](tk::Ui& r) {
        static constexpr std::array<std::pair<std::optional<Duplex>, std::string_view>, 4> kSides{{
            {std::nullopt, "Printer default"},
            {Duplex::OneSided, "Off"},
            {Duplex::TwoSidedLongEdge, "Flip on long edge"},
            {Duplex::TwoSidedShortEdge, "Flip on short edge"},
        }};
        combo<std::optional<Duplex>>(r, "two-sided", 160, draft.two_sided, kSides, "Two-sided:");
      });
    }
    labelled(g, "Paper:", [&](tk::Ui& r) { paper_row(r, draft); });
  });
  ui.add_space(kGridRowGap);
  // The note looks up the chosen printer by name in the current list; with Save as PDF there is no
  // driver, so it doesn't arise.
  if (draft.printer) {
    for (const auto& p : draft.printers)
      if (p.name == *draft.printer && p.two_sided == false)
        hint(ui, i18n::t("This printer's driver doesn't take two-sided settings from other programs, so its own "
                         "setting applies. Change it in Properties\u2026"));
  }
  if (draft.preferences_error)
    hint(ui, i18n::fmt(i18n::t("Couldn't open the printer's preferences: {e}"),
                       {{"e", *draft.preferences_error}}));
  // The test covers a document without pages as well as an index past the end, either of which
  // would read outside the list.
  if (draft.current_page < document.page_sizes.size()) {
    const auto [w, h] = document.page_sizes[draft.current_page];
    ui.horizontal([&](tk::Ui& r) {
      r.label(i18n::fmt(i18n::t("PDF page: {size}"), {{"size", size_text(draft, w, h)}}));
      // Gives an index into the paper table, or nothing when no paper fits the page; the button is
      // then greyed.
      const auto paper = quarn_print::sheets::matching_paper(w, h);
      r.scope([&](tk::Ui& s) {
        s.set_enabled(paper.has_value());
        if (s.button(i18n::t("Match page at 100%")).clicked && paper) {
          // Paper, layout, size mode and orientation are set together, because a leftover value in
          // one of them could still scale or turn the page.
          draft.paper = *paper;
          // The layout is set directly here and not through choose_tab, so the remembered paper
          // has to be dropped by hand.
          draft.label_return_paper.reset();
          draft.layout = dr::LayoutTab::Size;
          draft.size = ps::SizeMode::actual();
          draft.orientation = ps::Orientation::Auto;
          draft.sheet = 0;
        }
      });
    });
  }

  ui.add_space(6);
  widgets::section_title(ui, i18n::t("Pages to Print"));
  ui.horizontal([&](tk::Ui& r) {
    widgets::radio_value(r, draft.pages, dr::Pages::All, i18n::t("All"));
    widgets::radio_value(r, draft.pages, dr::Pages::CurrentPage, i18n::t("Current page"));
    widgets::radio_value(r, draft.pages, dr::Pages::Range, i18n::t("Pages"));
    // The range is typed only for "Pages"; the other choices leave it as it
    // was, to come back to.
    r.scope([&](tk::Ui& s) {
      // Reads the radio buttons after they are drawn, so choosing Pages enables the field in the
      // same frame.
      s.set_enabled(draft.pages == dr::Pages::Range);
      // The greyed hint shows the full range, such as "1-12" for a document of 12 pages.
      const tk::TextEditOutput out = tk::TextEdit::single_line(draft.page_range)
                                         .id(s.make_id("range"))
                                         .desired_width(110)
                                         .hint_text("1-" + std::to_string(document.page_sizes.size()))
                                         .label(i18n::t("Pages"))
                                         .show(s);
      if (out.response.gained_focus) draft.pages = dr::Pages::Range;
    });
  });
  // Offered only when pages are selected, with their number, as in "Selected pages (3)".
  if (!draft.selected_pages.empty())
    widgets::radio_value(ui, draft.pages, dr::Pages::Selected,
                         i18n::t("Selected pages") + " (" + std::to_string(draft.selected_pages.size()) + ")");
  ui.horizontal([&](tk::Ui& r) {
    r.label(i18n::t("More options:"));
    // Narrows whichever pages were chosen above: odd or even is applied to that choice in
    // PrintDraft::settings, together with the reversed order.
    static constexpr std::array<std::pair<quarn_print::range::Subset, std::string_view>, 3> kSubsets{{
        {quarn_print::range::Subset::All, "All pages in range"},
        {quarn_print::range::Subset::Odd, "Odd pages only"},
        {quarn_print::range::Subset::Even, "Even pages only"},
    }};
    combo<quarn_print::range::Subset>(r, "subset", 150, draft.subset, kSubsets, "More options:");
    widgets::toggle(r, draft.reverse, i18n::t("Reverse pages"));
  });

  ui.add_space(6);
  sizing_section(ui, draft);

  ui.add_space(6);
  widgets::section_title(ui, i18n::t("Comments & Forms"));
  static constexpr std::array<std::pair<ps::Content, std::string_view>, 4> kContents{{
      {ps::Content::Document, "Document"},
      {ps::Content::DocumentAndMarkups, "Document and markups"},
      {ps::Content::DocumentAndStamps, "Document and stamps"},
      {ps::Content::FormFieldsOnly, "Form fields only"},
  }};
  combo<ps::Content>(ui, "content", 220, draft.content, kContents, "Comments & Forms");
  ui.add_space(6);
  advanced_section(ui, draft);
}

// The shown sheet, scaled into the preview box: each placement's part of
// its page as a numbered frame, the page borders and the cut marks; below,
// the pager, the sheet's size and, for plain sizing, the printed scale.
void preview(tk::Ui& ui, dr::PrintDraft& draft, const Document& document,
             const std::expected<ps::Settings, std::string>& settings,
             const std::vector<quarn_print::sheets::Sheet>& sheets, const std::optional<std::string>& layout_error) {
  const Tokens tokens = Tokens::get(ui.ctx());
  const tk::Rect box = ui.allocate_space({kPreviewWidth, 380});
  ui.painter().rect_filled(box, 6, tokens.panel_fill);
  // Three cases, in this order: settings that were refused show their reason in the box, a failed
  // layout shows no sheet, and otherwise the current sheet is drawn. With nothing to show the box
  // stays plain.
  if (!settings) {
    tk::Ui inner = ui.child(box.shrink(16));
    wrapped_text(inner, i18n::t(settings.error()), family_font(ui.ctx(), "proportional", 13.0f), tokens.secondary_text);
  } else if (layout_error && sheets.empty()) {
    // The layout itself failed: the box stays empty; the reason is kept for
    // the accessibility tree.
    ui.ctx().access().node(ui.make_id("layout-error")).label = *layout_error;
  } else if (draft.sheet < sheets.size()) {
    const auto& sheet = sheets[draft.sheet];
    // The smaller ratio makes the whole sheet fit, with at least 12 free on each side of the 320 ×
    // 380 box. A 612 × 792 sheet gets min(0.484, 0.449) and is drawn about 275 × 356.
    const double scale = std::min(296 / sheet.width, 356 / sheet.height);
    const float w = static_cast<float>(sheet.width * scale), h = static_cast<float>(sheet.height * scale);
    // Centres the sheet: whatever width or height is left over is split evenly.
    const tk::Vec2 origin{box.min.x + (box.width() - w) / 2, box.min.y + (box.height() - h) / 2};
    const tk::Rect paper = tk::Rect::from_min_size(origin, {w, h});
    ui.painter().rect_filled(paper, 0, tk::Color32::rgb(255, 255, 255));
    ui.painter().rect_stroke(paper, 0, {1, tokens.border});
    // A sheet point (y up) on the screen (y down).
    auto at = [&](double x, double y) {
      // Sheet y 0 lands on the lower edge of the drawn paper and the sheet's full height on the
      // upper one. Cells, borders and marks all go through this, so they line up.
      return tk::Vec2{origin.x + static_cast<float>(x * scale), origin.y + h - static_cast<float>(y * scale)};
    };
    // A cell shows only what lands on the sheet: a page printed larger than
    // its paper is cut at the sheet's edge, as on paper, and never spills
    // over the dialog around the box.
    const tk::Painter on_sheet = ui.painter().with_clip(ui.painter().clip_rect().intersect(paper));
    for (const auto& cell : sheet.cells) {
      // A cell whose page has no known size is passed on with 0 × 0, and cell_quad decides whether
      // anything can be drawn.
      const auto [pw, ph] = cell.page < document.page_sizes.size() ? document.page_sizes[cell.page]
                                                                    : std::pair<double, double>{0, 0};
      const auto quad = print_preview::cell_quad(cell, pw, ph);
      // No quad means this cell has nothing to show; the others are still drawn.
      if (!quad) continue;
      std::array<tk::Vec2, 4> q{};
      tk::Vec2 mean{0, 0};
      for (std::size_t k = 0; k < 4; ++k) {
        q[k] = at(quad->corners[k].first, quad->corners[k].second);
        // Adding a quarter of each corner gives the middle of the quad, which also holds when the
        // page is turned.
        mean = mean + q[k] * 0.25f;
      }
      // Both the callback and its answer may be empty. Either way the cell is drawn as a grey
      // frame with its page number.
      const auto texture = document.thumbnail ? document.thumbnail(cell.page) : std::nullopt;
      if (texture) {
        // Only the cell's part of the page shows: a poster tile samples its
        // own piece of the picture.
        const tk::Color32 tint = draft.grayscale ? tk::Color32::rgb(235, 235, 235) : tk::Color32::rgb(255, 255, 255);
        std::array<tk::MeshVertex, 4> v{};
        for (std::size_t k = 0; k < 4; ++k)
          v[k] = {q[k], {static_cast<float>(quad->uv[k].first), static_cast<float>(quad->uv[k].second)}, tint};
        // Two triangles that share the diagonal from corner 0 to corner 2. The corners must run
        // round the quad in order, as the outline below needs too.
        static constexpr std::array<std::uint32_t, 6> kTriangles{0, 1, 2, 0, 2, 3};
        tk::paint_mesh(on_sheet, *texture, v, kTriangles);
      } else {
        on_sheet.convex_polygon(q, tk::Color32::rgb(245, 245, 245));
        for (std::size_t k = 0; k < 4; ++k)
          on_sheet.line_segment(q[k], q[(k + 1) % 4], {0.5f, tk::Color32::rgb(180, 180, 180)});
      }
      // Page indices start at 0, the numbers shown at 1.
      const std::string number = std::to_string(cell.page + 1);
      // Centres the number roughly, taking 3.2 as half a digit's width: "12" is moved 6.4 to the
      // left and 7 up.
      if (!texture)
        on_sheet.text(mean - tk::Vec2{3.2f * static_cast<float>(number.size()), 7}, number, 11.0f,
                      tk::Color32::rgb(120, 120, 120));
      // The hover area is an upright rectangle, so a turned quad is enclosed by its smallest and
      // largest coordinates.
      tk::Vec2 lo = q[0], hi = q[0];
      for (const auto& p : q) lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)}, hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
      // Cut to the paper like the drawing, so an oversized page doesn't react outside its sheet.
      const tk::Rect bounds = tk::Rect::from_min_max(lo, hi).intersect(paper);
      // The id includes the cell's position in the list, because the page alone wouldn't tell
      // apart two cells that show the same page.
      const tk::Response hover = ui.interact(
          bounds, ui.make_id("cell").with(cell.page).with(&cell - sheet.cells.data()), tk::Sense::hover());
      tk::AccessNode& node = ui.ctx().access().node(hover.id);
      node.role = tk::Role::Image;
      node.label = i18n::fmt(i18n::t("Page {n}"), {{"n", number}});
    }
    // The y values swap places: the larger one, y1, is the upper edge on the screen and so belongs
    // to the rectangle's first corner.
    for (const auto& b : sheet.borders)
      ui.painter().rect_stroke(tk::Rect::from_min_max(at(b.x0, b.y1), at(b.x1, b.y0)), 0,
                               {0.6f, tk::Color32::rgb(0, 0, 0)});
    for (const auto& m : sheet.marks)
      ui.painter().line_segment(at(m.x1, m.y1), at(m.x2, m.y2), {0.6f, tk::Color32::rgb(0, 0, 0)});
  }
  // The pager comes after the drawing, so a press changes the number below at once and the picture
  // at the next frame.
  ui.horizontal([&](tk::Ui& r) {
    r.scope([&](tk::Ui& s) {
      s.set_enabled(draft.sheet > 0);
      const tk::Response back = s.button("\u2039");
      widgets::hover_text(s, back, i18n::t("Previous sheet"));
      // The button's face is just an arrow sign, so it gets a spoken name of its own.
      s.ctx().access().node(back.id).label = i18n::t("Previous sheet");
      if (back.clicked && draft.sheet > 0) --draft.sheet;
    });
    r.label(sheets.empty() ? i18n::t("No sheets")
                           : i18n::fmt(i18n::t("Sheet {s} of {n}"), {{"s", std::to_string(draft.sheet + 1)},
                                                                     {"n", std::to_string(sheets.size())}}));
    r.scope([&](tk::Ui& s) {
      // Written as an addition, because size() - 1 would wrap round to a huge number with no
      // sheets. With an empty list both arrows are greyed.
      s.set_enabled(draft.sheet + 1 < sheets.size());
      const tk::Response next = s.button("\u203a");
      widgets::hover_text(s, next, i18n::t("Next sheet"));
      s.ctx().access().node(next.id).label = i18n::t("Next sheet");
      if (next.clicked && draft.sheet + 1 < sheets.size()) ++draft.sheet;
    });
  });
  // Without sheets there is no size or scale to report.
  if (draft.sheet >= sheets.size()) return;
  const auto& sheet = sheets[draft.sheet];
  hint(ui, size_text(draft, sheet.width, sheet.height));
  // Only plain sizing has one scale worth showing, and it is read from the sheet's first cell.
  if (draft.layout != dr::LayoutTab::Size || sheet.cells.empty()) return;
  const auto& m = sheet.cells.front().matrix;
  // The length of the matrix's first row is the scale even when the page is turned: a = 0 and b =
  // 0.5 still gives 50%.
  const double percent = 100 * std::hypot(m.a, m.b);
  ui.label(i18n::fmt(i18n::t("PDF scale: {scale}%"), {{"scale", fmt::format("{:.2f}", percent)}}));
  hint(ui, i18n::t("Printer paper and scaling may differ. Check driver settings."));
  // The small tolerance keeps rounding in the matrix from raising the note at a true 100%.
  if (std::abs(percent - 100) > 0.01) hint(ui, i18n::t("Drawing scale changes. Use Actual size for full-scale plans."));
}

}  // namespace

// Settings and sheets are worked out afresh from the draft on each call and not kept. Refused
// settings and a failed layout both leave the list of sheets empty, which is what greys the
// confirm button below.
Buttons body(tk::Ui& ui, dr::PrintDraft& draft, const Document& document) {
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
  // Fewer sheets may leave the number behind: at index 7 with only 4 sheets left it moves to 3.
  // With none it goes to 0, and the readers check the list before using it.
  draft.sheet = sheets.empty() ? 0 : std::min(draft.sheet, sheets.size() - 1);

  Buttons out;
  ui.horizontal([&](tk::Ui& row) {
    // The left column gets a fixed width and is drawn as a child, so the row doesn't move on by
    // itself. Its drawn height is known only afterwards.
    tk::Ui left = row.child(tk::Rect::from_min_size(row.cursor(), {kLeftWidth, row.available_rect().height()}));
    left.vertical([&](tk::Ui& col) { left_column(col, draft, document, out.preferences); });
    // The row puts its own item spacing before the preview column.
    const float gap = kColumnGap - row.style().spacing.item_spacing.x;
    // Moves the row past the left column, using the height that column really took, so the row is
    // as tall as its contents and the buttons come below them.
    row.advance_past(tk::Rect::from_min_size(row.cursor(), {kLeftWidth + gap, left.min_rect().height()}));
    row.vertical([&](tk::Ui& col) { preview(col, draft, document, settings, sheets, layout_error); });
  });
  ui.add_space(12);
  // With nothing chosen while the list is read, the button waits as Print.
  const bool waiting = !draft.printer && draft.looking && !draft.printer_chosen;
  // Confirming needs a layout with at least one sheet, so a refused range or an empty selection
  // can't be sent off.
  const bool ready = !waiting && settings && !sheets.empty();
  const std::array<RowButton, 2> row{RowButton{draft.printer || waiting ? "Print" : "Save as PDF", true, ready},
                                     RowButton{"Cancel"}};
  // The confirm button carries one of two labels, so any press other than Cancel counts as
  // confirming. With no press neither flag is set.
  const auto pressed = button_row(ui, row);
  if (pressed == "Cancel") out.cancelled = true;
  if (pressed && *pressed != "Cancel") out.confirmed = true;
  return out;
}

}  // namespace quarn_desktop::workflows::print_ui::print_dialog
