// The link dialog's working copy, its body and its edit.

#include <algorithm>
#include <array>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/tools/link_ui.hpp"
#include "quarn_desktop/widgets/swatches.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/grid.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::tools::link_ui {

namespace tk = weft_ui::tk;
namespace links = quarn_annot::links;
namespace model = quarn_render::inspect::model;

namespace {

// Filled by position, so the order here must follow the order of the fields in LinkStyle.
links::LinkStyle style_of(const LinkDraft& d) {
  return {d.colour, d.width, d.highlight, d.visible, d.dashed, d.underline};
}

// The draft counts pages from 1 and the destination from 0: page_number 5 becomes 4. A 0 stays 0,
// because subtracting from an unsigned zero would wrap to a huge page number.
model::LinkTarget target_of(const LinkDraft& d) {
  if (d.web) return {model::LinkTarget::Uri{std::string(links::written_address(d.address))}};
  model::LinkTarget::GoTo go;
  go.dest.page = d.page_number == 0 ? 0 : d.page_number - 1;
  return {go};
}

// A combo row of the appearance grid: the label, then the items with the
// chosen one shown. True when an item was picked this frame, also the one
// already shown.
template <std::size_t N>
bool choice_row(weft_ui::grid::Grid& grid, std::string_view english, const std::array<std::string_view, N>& items,
                std::size_t& chosen) {
  // Set from inside the nested list callback and returned once the row is complete. The caller
  // must pass a chosen below N, since it indexes items directly.
  bool picked = false;
  grid.cell([&](tk::Ui& cell) {
    dialogs::grid_label(cell, i18n::t(english), {130.0f, 24.0f}, dialogs::Tokens::get(cell.ctx()).text);
  });
  grid.cell([&](tk::Ui& cell) {
    weft_ui::combo::show(cell, cell.make_id(english),
                         weft_ui::combo::ComboBox::with(cell.make_id(english))
                             .width(200.0f)
                             .selected_text(weft_ui::RichText(i18n::t(items[chosen]))),
                         [&](tk::Ui& list) {
                           for (std::size_t i = 0; i < N; ++i)
                             if (list.selectable(i == chosen, i18n::t(items[i])).clicked) {
                               chosen = i;
                               picked = true;
                             }
                         });
  });
  grid.end_row();
  return picked;
}

}  // namespace

// Sets only the page and the area; everything else keeps the defaults of LinkDraft, including the
// mode.
LinkDraft LinkDraft::create(std::size_t page, std::array<double, 4> rect) {
  LinkDraft d;
  d.page = page;
  d.rect = rect;
  return d;
}

// Copies a stored link into a draft in Change mode. The index and page are kept so that edit_for
// can address the same link again.
LinkDraft LinkDraft::of(const links::LinkItem& item) {
  LinkDraft d;
  d.mode = LinkMode::Change;
  d.index = item.index;
  d.page = item.page;
  d.rect = item.rect();
  d.colour = item.colour;
  d.width = item.width;
  d.highlight = item.highlight;
  d.visible = item.visible;
  d.dashed = item.dashed;
  d.underline = item.underline;
  if (const auto* page = std::get_if<links::Page>(&item.action)) {
    // Stored pages count from 0 and the dialog from 1, so stored page 0 shows as 1; target_of
    // subtracts the 1 again.
    d.page_number = static_cast<std::size_t>(page->page) + 1;
    d.web = false;
  } else if (const auto* uri = std::get_if<links::Uri>(&item.action)) {
    d.address = uri->text;
    d.web = true;
  } else {
    // An action that is neither a page nor a web address can't be shown in the dialog. The flag
    // hides the action controls and makes edit_for leave the target unset.
    d.preserve = true;
    d.web = false;
  }
  return d;
}

bool LinkDraft::valid() const {
  if (preserve || !web) return true;
  const std::string_view a = links::written_address(address);
  return a.size() >= 4 && a != "https://";
}

// Draws the dialog for one frame and writes the choices straight into the draft, so nothing
// reaches the document until the edit is applied. Returns whether OK and whether Cancel was
// pressed, in that order.
std::pair<bool, bool> body(tk::Ui& ui, LinkDraft& d, std::size_t page_count, tk::Color32 hint) {
  const dialogs::Tokens tokens = dialogs::Tokens::get(ui.ctx());
  dialogs::title_row(ui, "", i18n::t(d.mode == LinkMode::Create ? "Create Link" : "Link Properties"), 18.0f);
  ui.add_space(8.0f);
  widgets::section_title(ui, i18n::t("Link Appearance"));

  weft_ui::grid::show(ui, ui.make_id("link-appearance"), {12.0f, 8.0f}, [&](weft_ui::grid::Grid& grid) {
    static constexpr std::array<std::string_view, 2> kTypes{"Visible Rectangle", "Invisible Rectangle"};
    std::size_t type = d.visible ? 0 : 1;
    choice_row(grid, "Link Type:", kTypes, type);
    d.visible = type == 0;
    static constexpr std::array<std::string_view, 4> kHighlights{"None", "Invert", "Outline", "Inset"};
    // The enum value serves as the index into the labels and is cast back afterwards, so the
    // labels must stay in the order of the LinkHighlight values.
    std::size_t highlight = static_cast<std::size_t>(d.highlight);
    choice_row(grid, "Highlight Style:", kHighlights, highlight);
    d.highlight = static_cast<links::LinkHighlight>(highlight);
    // An invisible rectangle hides the rows below, but their values stay in the draft and still go
    // into the style, so switching back to visible shows them again.
    if (d.visible) {
      static constexpr std::array<std::string_view, 3> kWidths{"Thin", "Medium", "Thick"};
      // A width between the three shows as the nearest above; picking a
      // thickness, even the one shown, sets its width, and a link left alone
      // keeps its own.
      std::size_t width = d.width <= 1.0 ? 0 : d.width <= 2.0 ? 1 : 2;
      // A width of 1.5 shows as Medium and is written as 2.0 only when a row is picked. Anything
      // above 2 shows as Thick, and picking that sets 3.0.
      if (choice_row(grid, "Line Thickness:", kWidths, width)) d.width = static_cast<double>(width + 1);
      static constexpr std::array<std::string_view, 3> kLines{"Solid", "Dashed", "Underline"};
      // Two flags fold into one choice. Dashed wins when both are set, and writing the choice back
      // leaves at most one of them true.
      std::size_t line = d.dashed ? 1 : d.underline ? 2 : 0;
      choice_row(grid, "Line Style:", kLines, line);
      d.dashed = line == 1;
      d.underline = line == 2;
      grid.cell([&](tk::Ui& cell) { dialogs::grid_label(cell, i18n::t("Color:"), {130.0f, 24.0f}, tokens.text); });
      grid.cell([&](tk::Ui& cell) {
        if (auto chosen = widgets::swatch_grid(cell, d.colour)) d.colour = *chosen;
      });
      grid.end_row();
    }
  });
  ui.add_space(8.0f);
  widgets::section_title(ui, i18n::t("Link Action"));
  if (d.preserve) {
    dialogs::wrapped_text(ui, i18n::t("The existing action will be preserved."),
                          dialogs::family_font(ui.ctx(), "proportional", 13.0f), tokens.text);
  } else {
    widgets::radio_value(ui, d.web, true, i18n::t("Open a web page"));
    ui.horizontal([&](tk::Ui& row) {
      row.add_space(24.0f);
      // The fields of the action not chosen are disabled rather than cleared, so the typed address
      // and the page number both survive switching between the two.
      row.set_enabled(d.web);
      tk::TextEdit::single_line(d.address)
          .id(row.make_id("link-url"))
          .desired_width(360.0f)
          .hint_text("https://www.example.com")
          .label(i18n::t("Link URL"))
          .show(row);
    });
    widgets::radio_value(ui, d.web, false, i18n::t("Go to a page view"));
    ui.horizontal([&](tk::Ui& row) {
      row.add_space(24.0f);
      row.set_enabled(!d.web);
      const tk::Id label = dialogs::grid_label(row, i18n::t("Page"), {40.0f, 24.0f}, tokens.text);
      double number = static_cast<double>(d.page_number);
      // The page count is raised to at least 1, so the field's range still holds page 1 when the
      // count is 0.
      const weft_ui::drag_number::Field field{1, 1, static_cast<double>(std::max<std::size_t>(page_count, 1)), 0, ""};
      weft_ui::drag_number::show(row, row.make_id("link-page"), number, field, {64.0f, 24.0f}, label);
      d.page_number = static_cast<std::size_t>(number);
      dialogs::grid_label(row, i18n::fmt(i18n::t("of {name}"), {{"name", std::to_string(page_count)}}),
                          {80.0f, 24.0f}, tokens.text);
    });
  }
  // Checked after the fields are drawn, so an address typed in this frame already decides the hint
  // and whether OK is enabled.
  const bool ok_enabled = d.valid();
  if (!ok_enabled)
    dialogs::wrapped_text(ui, i18n::t("Type the web address."), dialogs::family_font(ui.ctx(), "proportional", 13.0f),
                          hint);
  ui.add_space(12.0f);
  const std::array<dialogs::RowButton, 2> row{dialogs::RowButton{"OK", true, ok_enabled},
                                              dialogs::RowButton{"Cancel"}};
  const auto pressed = dialogs::button_row(ui, row);
  // The button is recognised by the same "OK" and "Cancel" strings given to the row above, so both
  // places must change together. With nothing pressed both results are false.
  return {pressed && *pressed == "OK", pressed && *pressed == "Cancel"};
}

// Builds the edit from the draft's mode: a change is addressed by page and index, a new link by
// page and rectangle.
quarn_engine::edit::Edit edit_for(const LinkDraft& d) {
  namespace edit = quarn_engine::edit;
  if (d.mode == LinkMode::Change) {
    // The dialog doesn't move a link: its area stays as stored.
    edit::EditLink e;
    // An unset target stands for the action the dialog could not show, so only the style is sent
    // for such a link.
    if (!d.preserve) e.target = target_of(d);
    e.style = style_of(d);
    e.page = d.page;
    e.index = d.index;
    return e;
  }
  edit::AddLink e;
  e.target = target_of(d);
  e.style = style_of(d);
  e.page = d.page;
  e.rect = {d.rect[0], d.rect[1], d.rect[2], d.rect[3]};
  return e;
}

}  // namespace quarn_desktop::tools::link_ui
