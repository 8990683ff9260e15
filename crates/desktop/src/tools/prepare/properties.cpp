/*
 * Draws the property sheet of a form field, frame by frame, straight on a FieldDraft. body picks
 * the tabs that suit the field's kind, draws the current one and reports OK or Cancel; applying
 * the draft is left to its caller. The tabs are built from small helpers (row, grid, choice,
 * number, text_box) that edit the value they are given in place. For format, validation and
 * calculation, the variant's active alternative is itself the selected mode, so changing mode
 * replaces the value. Clicks that would alter a list or variant still being drawn are noted first
 * and carried out after the drawing.
 */
#include "tools/prepare/properties.hpp"

#include <algorithm>
#include <array>
#include <functional>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/framed.hpp"
#include "quarn_desktop/widgets/scroll.hpp"
#include "quarn_desktop/widgets/swatches.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "widgets/tooltip.hpp"
#include "../../prefs/text.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/grid.hpp"
#include "weft_ui/rich.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "quarn_forms/af/format.hpp"
#include "widgets/mode_tab.hpp"

namespace quarn_desktop::tools::prepare::properties {

namespace tk = weft_ui::tk;
namespace look = quarn_forms::author::look;
using quarn_forms::FieldKind;
using namespace draft;

namespace {

// The position in this list is the tab number used by tabs(), d.tab and the switch in body, so the
// three must change together.
constexpr std::array<std::string_view, 8> kTabLabels = {"General",  "Appearance", "Position",  "Options",
                                                        "Format",   "Validate",   "Calculate", "Actions"};
constexpr std::array<std::string_view, 3> kFonts = {"Helvetica", "Times Roman", "Courier"};
constexpr std::array<std::string_view, 5> kStyles = {"Solid", "Dashed", "Beveled", "Inset", "Underline"};
constexpr std::array<std::string_view, 6> kChecks = {"Check", "Circle", "Cross", "Diamond", "Square", "Star"};
// Position i stands for a border width of i + 1.
constexpr std::array<std::string_view, 3> kThickness = {"Thin", "Medium", "Thick"};
constexpr std::array<std::string_view, 3> kAlignments = {"Left", "Center", "Right"};
constexpr float kItemListHeight = 140;
constexpr float kCalcFieldsHeight = 110;

// The controls `add` draws, under their own identifier.
void scoped(tk::Ui& ui, tk::Id id, const std::function<void(tk::Ui&)>& add) {
  tk::Ui child = ui.child_with_id(ui.available_rect(), id);
  add(child);
  // The child draws on its own, so the parent has to be moved past what it used; otherwise the
  // next control would land on top of it.
  ui.advance_past(child.min_rect());
}

// A label cell of fixed width, then the control beside it.
void row(tk::Ui& ui, std::string_view label, const std::function<void(tk::Ui&)>& control, float label_width = 130) {
  ui.horizontal([&](tk::Ui& r) {
    // The painter reserves no room for the text it draws, so the cell is allocated first. It keeps
    // the controls of successive rows in one column whatever the label's length.
    const tk::Response l = r.allocate_exact({label_width, 28}, tk::Sense::hover());
    r.painter().text({l.rect.min.x, l.rect.min.y + 7}, label, 13.0f, r.style().visuals.text_color());
    control(r);
  });
  ui.add_space(6);
}

// A grid of label and control rows: the columns 12 points apart, the rows
// 10, or `row_gap` where a tab packs them closer.
void grid(tk::Ui& ui, std::string_view id, const std::function<void(weft_ui::grid::Grid&)>& rows,
          float row_gap = 10) {
  // The grid's identifier comes from the surrounding ui, so two grids on one tab need different
  // names.
  weft_ui::grid::show(ui, ui.make_id(id), {12, row_gap}, rows);
}

// A label cell of such a grid, as wide as its text and as tall as a
// one-line control.
void label_cell(weft_ui::grid::Grid& g, std::string_view label) {
  g.cell([&](tk::Ui& cell) {
    dialogs::grid_label(cell, label, {cell.ctx().text_size(label, 13.0f).x, 28}, cell.style().visuals.text_color());
  });
}

// A row of such a grid: the label, then the control.
void grid_row(weft_ui::grid::Grid& g, std::string_view label, const std::function<void(tk::Ui&)>& control) {
  label_cell(g, label);
  g.cell(control);
  // Ends the row itself. Callers that put more cells on one line use label_cell and g.cell, and
  // end the row on their own.
  g.end_row();
}

// The text is edited in place, so the caller's string is current as soon as this returns. The
// label is not drawn beside the box; it is handed to the editor as its name.
tk::Response text_box(tk::Ui& ui, std::string& text, std::string_view id, std::string_view label, float width) {
  return tk::TextEdit::single_line(text)
      .id(ui.make_id(id))
      .desired_width(width)
      .margin({8.0f, 5.0f})
      .label(std::string(label))
      .show(ui)
      .response;
}

// A text box, and whether Enter ended its typing in this frame. The field
// takes that Enter out of the frame's input and gives up the keyboard at
// once, while its response reports the loss only a frame later; so the key
// is read before the field is drawn and the focus after.
bool text_box_entered(tk::Ui& ui, std::string& text, std::string_view id, std::string_view label, float width) {
  // Must be the same identifier text_box makes from this ui and id, or the focus questions would
  // be about another control.
  const tk::Id own = ui.make_id(id);
  const bool enter = ui.ctx().has_focus(own) && ui.ctx().input().key_pressed(tk::Key::Enter);
  text_box(ui, text, id, label, width);
  // Both halves are needed: Enter must have been pressed while the box had the keyboard, and the
  // box must have let go of it. Clicking elsewhere meets just the second condition and does not
  // count.
  return enter && !ui.ctx().has_focus(own);
}

// A choice of `labels` showing `chosen` (clamped to the last); `name`, when
// given, is what the accessibility tree calls it, the shown label its value.
template <std::size_t N>
void choice(tk::Ui& ui, std::string_view id, const std::array<std::string_view, N>& labels, std::size_t chosen,
            bool translate, const std::function<void(std::size_t)>& pick, float width = 200,
            std::string_view name = {}) {
  // Labels that are font names, number patterns or angles are passed with translate off and shown
  // as they stand.
  auto shown = [&](std::size_t i) { return translate ? i18n::t(labels[i]) : std::string(labels[i]); };
  const tk::Id cid = ui.make_id(id);
  const auto out = weft_ui::combo::show(ui, cid,
                                        weft_ui::combo::ComboBox::with(cid).width(width).selected_text(
                                            weft_ui::RichText(shown(std::min(chosen, N - 1)))),
                                        [&](tk::Ui& list) {
                                          // The comparison uses the unclamped index. A stored 9 in
                                          // a list of five shows the last label on the closed box,
                                          // yet marks no row, and the stored value stays until the
                                          // user picks one.
                                          for (std::size_t i = 0; i < N; ++i)
                                            if (list.selectable(i == chosen, shown(i)).clicked) pick(i);
                                        });
  // The node already exists at this point, since show has just drawn the control; here its label
  // and value are merely replaced.
  if (!name.empty()) {
    tk::AccessNode& node = ui.ctx().access().node(out.response.id);
    node.label = std::string(name);
    node.value = shown(std::min(chosen, N - 1));
  }
}

// The value is edited in place. min, max and step are in the value's own unit, and the suffix is
// just text shown after it.
void number(tk::Ui& ui, std::string_view id, double& value, double min, double max, double step, int decimals,
            std::string suffix) {
  weft_ui::drag_number::Field field;
  field.min = min;
  field.max = max;
  field.step = step;
  field.decimals = decimals;
  field.suffix = std::move(suffix);
  weft_ui::drag_number::show(ui, ui.make_id(id), value, field, {110, 26});
}

// Goes through double because the number control edits doubles. The clamp comes before the cast
// since converting a negative or too large double to an unsigned type is undefined. It also runs
// without any edit, so drawing alone brings a value outside min to max into range.
void count(tk::Ui& ui, std::string_view id, std::uint32_t& value, double min, double max) {
  double v = value;
  number(ui, id, v, min, max, 1, 0, "");
  value = static_cast<std::uint32_t>(std::clamp(v, min, max));
}

// The two overloads convert between the field look's colour type and the plain triple the swatches
// use.
std::array<double, 3> rgb(const look::Rgb& c) { return {c.r, c.g, c.b}; }
look::Rgb rgb(const std::array<double, 3>& c) { return {c[0], c[1], c[2]}; }

// "No color" and the swatches of an optional colour.
void colour_cell(tk::Ui& ui, std::string_view id, std::optional<look::Rgb>& colour) {
  // The border and fill colours draw the same controls with the same label, so each set gets an
  // identifier of its own.
  scoped(ui, ui.make_id(id), [&](tk::Ui& cell) {
    bool none = !colour;
    // Clearing the box starts from a default Rgb, because the optional needs some value before a
    // swatch is picked.
    if (widgets::toggle(cell, none, i18n::t("No color")).changed) colour = none ? std::nullopt : std::optional(look::Rgb{});
    // With no colour set, the grid is given negative components, which match no real colour.
    // Picking a swatch also ends the "No color" state, as it fills the optional.
    if (auto picked = widgets::swatch_grid(cell, colour ? rgb(*colour) : std::array<double, 3>{-1, -1, -1}))
      colour = rgb(*picked);
  });
}

// ok is raised here but not lowered, so the flag can be shared with the OK button that body draws
// later in the same frame.
void general_tab(tk::Ui& ui, FieldDraft& d, bool& ok) {
  grid(ui, "general-grid", [&](weft_ui::grid::Grid& g) {
    grid_row(g, i18n::t("Name:"), [&](tk::Ui& r) {
      // Enter in the name acts as OK.
      if (text_box_entered(r, d.name, "field-name", i18n::t("Name:"), 340)) ok = true;
    });
    grid_row(g, i18n::t("Tooltip:"),
             [&](tk::Ui& r) { text_box(r, d.tooltip, "field-tooltip", i18n::t("Tooltip:"), 340); });
  });
  ui.add_space(12);
  widgets::section_title(ui, i18n::t("Common Properties"));
  widgets::toggle(ui, d.read_only, i18n::t("Read Only"));
  widgets::toggle(ui, d.required, i18n::t("Required"));
}

void appearance_tab(tk::Ui& ui, FieldDraft& d) {
  // Null when the draft carries no look. The tab then ends after the font size, which lives in the
  // draft itself.
  look::Look* lk = d.look ? &*d.look : nullptr;
  grid(ui, "appearance-grid", [&](weft_ui::grid::Grid& g) {
    grid_row(g, i18n::t("Font Size:"), [&](tk::Ui& cell) {
      cell.horizontal([&](tk::Ui& r) {
        // Size 0 stands for automatic. Clearing the box needs a real size to start from, and that
        // is 12.
        bool automatic = d.font_size == 0;
        if (widgets::toggle(r, automatic, i18n::t("Auto")).changed) d.font_size = automatic ? 0 : 12;
        r.scope([&](tk::Ui& s) {
          // Read after the toggle has been handled, so the stepper is enabled in the same frame in
          // which Auto is cleared.
          s.set_enabled(d.font_size != 0);
          double shown = d.font_size == 0 ? 12 : d.font_size;
          number(s, "font-size", shown, 2, 100, 0.25, 2, " pt");
          // Under Auto the stepper shows a stand-by 12. Writing that back would switch Auto off
          // just by drawing the tab.
          if (d.font_size != 0) d.font_size = shown;
        });
      });
    });
    if (!lk) return;
    grid_row(g, i18n::t("Font:"), [&](tk::Ui& r) {
      choice(r, "font", kFonts, static_cast<std::size_t>(lk->font), false,
             [&](std::size_t i) { lk->font = static_cast<look::FieldFont>(i); });
    });
    grid_row(g, i18n::t("Text Color:"), [&](tk::Ui& r) {
      if (auto picked = widgets::swatch_grid(r, rgb(lk->text_color))) lk->text_color = rgb(*picked);
    });
  });
  // The return above leaves the grid's lambda alone, so the tab needs its own check before it uses
  // the look again.
  if (!lk) return;
  widgets::section_title(ui, i18n::t("Borders and Colors"));
  grid(
      ui, "borders-grid",
      [&](weft_ui::grid::Grid& g) {
        grid_row(g, i18n::t("Border Color:"),
                 [&](tk::Ui& r) { colour_cell(r, "field-color-0", lk->border_color); });
        grid_row(g, i18n::t("Fill Color:"),
                 [&](tk::Ui& r) { colour_cell(r, "field-color-1", lk->fill_color); });
        grid_row(g, i18n::t("Line Thickness:"), [&](tk::Ui& r) {
          // Any width maps to the nearest class upwards: 0 and 1 show Thin, 1.5 shows Medium, 3
          // and more show Thick. Showing does not round the stored width; a pick writes exactly 1,
          // 2 or 3.
          const std::size_t shown = lk->border_width <= 1 ? 0 : lk->border_width <= 2 ? 1 : 2;
          choice(r, "thickness", kThickness, shown, true,
                 [&](std::size_t i) { lk->border_width = static_cast<double>(i + 1); });
        });
        grid_row(g, i18n::t("Line Style:"), [&](tk::Ui& r) {
          choice(r, "line-style", kStyles, static_cast<std::size_t>(lk->border_style), true,
                 [&](std::size_t i) { lk->border_style = static_cast<look::BorderStyle>(i); });
        });
      },
      8);
}

void position_tab(tk::Ui& ui, FieldDraft& d) {
  // Two label and stepper pairs a row.
  grid(ui, "position-grid", [&](weft_ui::grid::Grid& g) {
    label_cell(g, i18n::t("Left:"));
    g.cell([&](tk::Ui& r) { number(r, "left", d.left, -14400, 14400, 0.5, 2, " pt"); });
    label_cell(g, i18n::t("Bottom:"));
    g.cell([&](tk::Ui& r) { number(r, "bottom", d.bottom, -14400, 14400, 0.5, 2, " pt"); });
    g.end_row();
    label_cell(g, i18n::t("Width:"));
    g.cell([&](tk::Ui& r) { number(r, "width", d.width, 4, 14400, 0.5, 2, " pt"); });
    label_cell(g, i18n::t("Height:"));
    g.cell([&](tk::Ui& r) { number(r, "height", d.height, 4, 14400, 0.5, 2, " pt"); });
    g.end_row();
  });
  // The scope keeps the muted colour from carrying over to the rotation row below.
  ui.scope([&](tk::Ui& note) {
    note.style_mut().visuals.override_text_color = theme::Tokens::get(note.ctx()).text_muted;
    note.label(i18n::t("Points from the page's bottom-left corner."));
  });
  ui.add_space(8);
  static constexpr std::array<std::string_view, 4> kTurns = {"0\u00B0", "90\u00B0", "180\u00B0", "270\u00B0"};
  const std::string rotation = i18n::t("Rotation:");
  row(ui, rotation, [&](tk::Ui& r) {
    // Whole quarter turns: 270 / 90 gives row 3, and a stored 450 is held to row 3 as well. The
    // stored angle changes when a row is picked, to 0, 90, 180 or 270.
    choice(r, "rotation", kTurns, std::min<std::size_t>(d.rotation / 90, 3), false,
           [&](std::size_t i) { d.rotation = static_cast<std::uint32_t>(i * 90); }, 200, rotation);
  });
}

// The "Alignment:" row of a grid; the caller ends it.
void alignment(weft_ui::grid::Grid& g, std::uint32_t& alignment) {
  label_cell(g, i18n::t("Alignment:"));
  g.cell([&](tk::Ui& r) {
    // Limited here as well as inside choice, because choice marks a row by the index it is given:
    // a stored 7 then shows and marks Right.
    choice(r, "alignment", kAlignments, std::min<std::uint32_t>(alignment, 2), true,
           [&](std::size_t i) { alignment = static_cast<std::uint32_t>(i); });
  });
}

void text_options(tk::Ui& ui, FieldDraft& d) {
  grid(
      ui, "text-grid",
      [&](weft_ui::grid::Grid& g) {
        alignment(g, d.alignment);
        g.end_row();
        grid_row(g, i18n::t("Default Value:"), [&](tk::Ui& r) {
          text_box(r, d.default_value, "default-value", i18n::t("Default Value:"), 260);
        });
      },
      8);
  // A comb keeps its conditions for as long as it is one.
  d.keep_comb();
  ui.add_space(6);
  widgets::toggle(ui, d.multiline, i18n::t("Multi-line"));
  // The stored flag is a prohibition while the label is a permission, so the box is drawn
  // inverted: ticked means the bit is clear. "Check spelling" below works the same way.
  flag_box(ui, d.flags, kDoNotScroll, true, i18n::t("Scroll long text"));
  flag_box(ui, d.flags, kRichText, false, i18n::t("Allow Rich Text Formatting"));
  ui.horizontal([&](tk::Ui& r) {
    widgets::toggle(r, d.limit, i18n::t("Limit of"));
    r.scope([&](tk::Ui& s) {
      s.set_enabled(d.limit);
      // The length stays in the draft while the box is off, so ticking it again brings the number
      // back.
      count(s, "limit", d.max_len, 0, 10000);
    });
    r.label(i18n::t("characters"));
  });
  flag_box(ui, d.flags, kPassword, false, i18n::t("Password"));
  flag_box(ui, d.flags, kFileSelect, false, i18n::t("Field is used for file selection"));
  flag_box(ui, d.flags, kDoNotSpellCheck, true, i18n::t("Check spelling"));
  ui.horizontal([&](tk::Ui& r) {
    flag_box(r, d.flags, kComb, false, i18n::t("Comb of"));
    // Repeated right after the Comb box, so a comb ticked just now meets its conditions before its
    // state is read and its length is drawn below.
    d.keep_comb();
    r.scope([&](tk::Ui& s) {
      const bool comb = (d.flags & kComb) != 0;
      s.set_enabled(comb);
      // Shares the limit with "Limit of": only a comb may hold it to its
      // range, or a longer limit would be cut just by showing the tab.
      std::uint32_t shown = d.max_len;
      count(s, "comb", shown, 1, 500);
      if (comb) d.max_len = shown;
    });
    r.label(i18n::t("characters"));
  });
}

// Check boxes and radio buttons share this tab; just the wording and the last box depend on which
// one it is.
void toggle_options(tk::Ui& ui, FieldDraft& d) {
  const bool radio = d.kind == FieldKind::Radio;
  row(ui, i18n::t("Export value"),
      [&](tk::Ui& r) { text_box(r, d.export_value, "export-value", i18n::t("Export value"), 260); });
  // The field is on by default when its default value names its own on state. An empty default
  // means off, so an empty on state must not count as a match.
  bool on = !d.default_value.empty() && d.default_value == d.on_state;
  if (widgets::toggle(ui, on, radio ? i18n::t("Button is checked by default") : i18n::t("Check box is checked by default"))
          .changed)
    d.default_value = on ? d.on_state : std::string();
  // Without a check style in the draft the row is left out, so there is nothing to dereference.
  if (d.check_style)
    row(ui, radio ? i18n::t("Button Style:") : i18n::t("Check Box Style:"), [&](tk::Ui& r) {
      choice(r, "check-style", kChecks, static_cast<std::size_t>(*d.check_style), true,
             [&](std::size_t i) { d.check_style = static_cast<look::CheckStyle>(i); });
    });
  // The flag constant is the one text fields use for rich text. PDF field flags are read according
  // to the field's type, and on radio buttons this bit joins those of equal value.
  if (radio)
    flag_box(ui, d.flags, kRichText, false, i18n::t("Buttons with the same name and value are selected in unison"));
}

void choice_options(tk::Ui& ui, FieldDraft& d) {
  grid(ui, "choice-grid", [&](weft_ui::grid::Grid& g) { alignment(g, d.alignment); });
  ui.add_space(6);
  // Enter and the button raise the same flag, and the item is added once below, whichever was
  // used.
  bool add = false;
  row(ui, i18n::t("Item:"), [&](tk::Ui& r) {
    if (text_box_entered(r, d.new_item, "new-item", i18n::t("Item:"), 200)) add = true;
    r.add_space(8);
    if (widgets::pill_button_marked(r, i18n::t("Add"), false, false).clicked) add = true;
  });
  if (add) {
    // A copy of its own, so clearing new_item afterwards cannot touch it. Text of blanks alone
    // adds nothing and stays in the box.
    const std::string item(prefs::text::trim(d.new_item));
    if (!item.empty()) {
      d.items.push_back(item);
      d.new_item.clear();
    }
  }
  ui.add_space(6);
  widgets::section_title(ui, i18n::t("Item List"));
  // Noted during the loop and applied after it: erasing or swapping at once would shift the items
  // under the lines still to be drawn.
  std::optional<std::size_t> remove, up;
  widgets::capped_scroll_list(ui, ui.make_id("item-list"), kItemListHeight, [&](tk::Ui& list) {
    // Lines are identified by position, not by text, so two equal items keep separate buttons.
    for (std::size_t i = 0; i < d.items.size(); ++i)
      scoped(list, list.make_id("item").with(static_cast<std::uint64_t>(i)), [&](tk::Ui& line) {
        line.horizontal([&](tk::Ui& r) {
          r.label(d.items[i]);
          r.add_space(12);
          const tk::Response del = r.button(i18n::t("Delete"));
          widgets::hover_text(r, del, i18n::fmt(i18n::t("Delete {o}"), {{"o", d.items[i]}}));
          if (del.clicked) remove = i;
          // The first line gets no Up button, which keeps *up - 1 below from wrapping around zero.
          if (i > 0 && r.button(i18n::t("Up")).clicked) up = i;
        });
      });
  });
  if (remove) d.items.erase(d.items.begin() + static_cast<std::ptrdiff_t>(*remove));
  if (up) std::swap(d.items[*up - 1], d.items[*up]);
  if (d.items.empty()) {
    ui.scope([&](tk::Ui& hint) {
      hint.style_mut().visuals.override_text_color = theme::Tokens::get(hint.ctx()).text_muted;
      hint.label(i18n::t("Add the choices people pick from."));
    });
  }
  ui.add_space(6);
  row(ui, i18n::t("Default:"), [&](tk::Ui& r) {
    const tk::Id cid = r.make_id("default-item");
    const std::string none = i18n::t("(none)");
    // An empty default value stands for "(none)". The default is stored as text, not as a
    // position, so it follows its item when the list is reordered, and equal items are all marked.
    weft_ui::combo::show(r, cid,
                         weft_ui::combo::ComboBox::with(cid).width(200).selected_text(
                             weft_ui::RichText(d.default_value.empty() ? none : d.default_value)),
                         [&](tk::Ui& list) {
                           if (list.selectable(d.default_value.empty(), none).clicked) d.default_value.clear();
                           for (const std::string& item : d.items)
                             if (list.selectable(item == d.default_value, item).clicked) d.default_value = item;
                         });
  });
  flag_box(ui, d.flags, kSort, false, i18n::t("Sort items"));
  // Free typing and spelling belong to a drop-down list, selecting several entries to a list box.
  // Both kinds share the rest of the tab.
  if (d.kind == FieldKind::Combo) {
    flag_box(ui, d.flags, kEdit, false, i18n::t("Allow user to enter custom text"));
    flag_box(ui, d.flags, kDoNotSpellCheck, true, i18n::t("Check spelling"));
  } else {
    flag_box(ui, d.flags, kMultiSelect, false, i18n::t("Multiple selection"));
  }
  flag_box(ui, d.flags, kCommitOnSelChange, false, i18n::t("Commit selected value immediately"));
}


// Inherits the call operators of all the lambdas it is built from, so std::visit finds the one
// that takes the active alternative. An alternative without a lambda is a compile error, not a
// silent gap.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
// Spelled out for clang 16, which deduces no aggregate's arguments itself.
template <class... F>
Overload(F...) -> Overload<F...>;

namespace af = quarn_forms::af;
namespace fa = quarn_forms::actions;

// Positions match what category() returns and category_default() accepts. The last entry covers
// two alternatives, Special and Mask.
constexpr std::array<std::string_view, 6> kCategories = {"None", "Number", "Percentage", "Date", "Time", "Special"};
constexpr std::array<std::string_view, 5> kSeparators = {"1,234.56", "1234.56", "1.234,56", "1234,56", "1'234.56"};
constexpr std::array<std::string_view, 4> kNegatives = {"-1,234.01", "1,234.01 (red)", "(1,234.01)",
                                                        "(1,234.01) (red)"};
// The empty entry means no symbol and is shown as "None". The space after CHF is part of the
// symbol and sets it apart from the number.
constexpr std::array<std::string_view, 6> kCurrencies = {"", "$", "\u20AC", "\u00A3", "\u00A5", "CHF "};
constexpr std::array<std::string_view, 18> kDates = {
    "m/d",      "m/d/yy",   "mm/dd/yy",    "mm/yy",        "d-mmm",          "d-mmm-yy",
    "dd-mmm-yy", "yy-mm-dd", "mmm-yy",      "mmmm-yy",      "mmm d, yyyy",    "mmmm d, yyyy",
    "m/d/yy h:MM tt", "m/d/yy HH:MM", "m/d/yyyy", "mm/dd/yyyy", "yyyy-mm-dd", "dd/mm/yyyy"};
constexpr std::array<std::string_view, 4> kTimes = {"HH:MM", "h:MM tt", "HH:MM:ss", "h:MM:ss tt"};
// The first four positions are the kind stored in Format::Special. The fifth is not such a kind:
// it switches the format to a Mask.
constexpr std::array<std::string_view, 5> kSpecials = {"Zip Code", "Zip Code + 4", "Phone Number",
                                                       "Social Security Number", "Arbitrary Mask"};
// Cast to and from af::SimpleOp by position, so the order must follow that enum.
constexpr std::array<std::string_view, 5> kOperations = {"sum (+)", "product (x)", "average", "minimum", "maximum"};
// Indexed by fa::Trigger, both in the drop-down and in the action list, so there must be one label
// per trigger, in enum order.
constexpr std::array<std::string_view, 6> kTriggers = {"Mouse Up",    "Mouse Down", "Mouse Enter",
                                                       "Mouse Exit",  "On Focus",   "On Blur"};
// Positions are ActionDraft::kind. kHints in actions_tab runs in parallel, and position 0 is the
// script, which gets the larger editor there.
constexpr std::array<std::string_view, 8> kKinds = {"Run a JavaScript", "Open a web link",  "Reset a form",
                                                    "Execute a menu item", "Go to a page view", "Show a field",
                                                    "Hide a field",     "Submit a form"};

// A heading inside a tab, in the text's own case, a little apart from what
// it heads.
void heading(tk::Ui& ui, std::string_view text) {
  widgets::wrapped_text(ui, text, dialogs::family_font(ui.ctx(), "semibold", 13.0f), theme::Tokens::get(ui.ctx()).text,
                        false);
  ui.add_space(6);
}

void muted(tk::Ui& ui, std::string_view text) {
  // The scope ends the colour change with the note, so later text in the same ui keeps its normal
  // colour.
  ui.scope([&](tk::Ui& note) {
    note.style_mut().visuals.override_text_color = theme::Tokens::get(note.ctx()).text_muted;
    note.label(text);
  });
}

// Relies on the variant listing its alternatives in the order of kCategories. Everything from
// index 5 on counts as Special, which is how a Mask gets there.
std::size_t category(const af::Format& f) {
  const std::size_t i = f.value.index();
  return i >= 5 ? 5 : i;
}

// The counterpart of category(): the format made for c is in category c again. Numbers outside 1
// to 5 give the empty format, which is None.
af::Format category_default(std::size_t c) {
  switch (c) {
    case 1: return af::Format{af::Format::Number{2, 0, 0, "", true}};
    case 2: return af::Format{af::Format::Percent{2, 0}};
    case 3: return af::Format{af::Format::Date{"mm/dd/yyyy"}};
    case 4: return af::Format{af::Format::Time{"HH:MM"}};
    case 5: return af::Format{af::Format::Special{0}};
    default: return af::Format{};
  }
}

// The value the example formats for a format.
std::string_view sample(const af::Format& f) {
  // Each value must be one its format can read: a date, a time, ten digits for kind 2, the phone
  // number, and nine for the other special kinds. The negative number with a fraction lets
  // separator, decimals and negative style show at once.
  if (std::holds_alternative<af::Format::Date>(f.value)) return "10/1/2026";
  if (std::holds_alternative<af::Format::Time>(f.value)) return "14:05";
  if (const auto* sp = std::get_if<af::Format::Special>(&f.value)) return sp->kind == 2 ? "5551234567" : "123456789";
  return "-1234.5";
}

void decimals_row(weft_ui::grid::Grid& g, std::uint8_t& decimals) {
  grid_row(g, i18n::t("Decimal places:"), [&](tk::Ui& r) {
    // Widened to a copy because count works on 32 bits. The result is within 0 to 10, so narrowing
    // it again loses nothing.
    std::uint32_t v = decimals;
    count(r, "decimals", v, 0, 10);
    decimals = static_cast<std::uint8_t>(v);
  });
}

// Shared by the number and percentage formats, as decimals_row is, so both offer the same styles.
void separator_row(weft_ui::grid::Grid& g, std::uint8_t& separator) {
  grid_row(g, i18n::t("Separator style:"), [&](tk::Ui& r) {
    choice(r, "separator", kSeparators, separator, false,
           [&](std::size_t i) { separator = static_cast<std::uint8_t>(i); });
  });
}

// Decimal places, separator, currency and negative style of a number format.
void number_grid(tk::Ui& ui, af::Format::Number& n) {
  grid(ui, "number-grid", [&](weft_ui::grid::Grid& g) {
    decimals_row(g, n.decimals);
    separator_row(g, n.separator);
    grid_row(g, i18n::t("Currency symbol:"), [&](tk::Ui& cell) {
      cell.horizontal([&](tk::Ui& r) {
        const std::string none = i18n::t("None");
        const tk::Id cid = r.make_id("currency");
        // A symbol that is not in the list still shows on the closed box, but no row is marked,
        // and it stays until another is picked.
        weft_ui::combo::show(r, cid,
                             weft_ui::combo::ComboBox::with(cid).width(120).selected_text(
                                 weft_ui::RichText(n.currency.empty() ? none : n.currency)),
                             [&](tk::Ui& list) {
                               for (std::string_view c : kCurrencies)
                                 if (list.selectable(n.currency == c, c.empty() ? none : std::string(c)).clicked)
                                   n.currency = std::string(c);
                             });
        r.add_space(12);
        widgets::toggle(r, n.currency_first, i18n::t("Before the number"));
      });
    });
    grid_row(g, i18n::t("Negative number style:"), [&](tk::Ui& r) {
      choice(r, "negative", kNegatives, n.negative, false,
             [&](std::size_t i) { n.negative = static_cast<std::uint8_t>(i); });
    });
  }, 8);
}

// A preset list that sets the format text, and the text itself, on one row.
template <std::size_t N>
void pattern_row(tk::Ui& ui, const std::array<std::string_view, N>& presets, std::string& pattern) {
  row(ui, i18n::t("Format:"), [&](tk::Ui& r) {
    // end() when the text is no preset; the loop below does not reach end(), so no row is marked
    // then.
    const auto at = std::find(presets.begin(), presets.end(), pattern);
    const tk::Id cid = r.make_id("pattern");
    weft_ui::combo::show(r, cid,
                         weft_ui::combo::ComboBox::with(cid).width(180).selected_text(weft_ui::RichText(pattern)),
                         [&](tk::Ui& list) {
                           for (auto it = presets.begin(); it != presets.end(); ++it)
                             if (list.selectable(it == at, std::string(*it)).clicked) pattern = std::string(*it);
                         });
    r.add_space(16);
    // Level with the combo beside it, as tall as the row so far.
    const std::string custom = i18n::t("Custom:");
    dialogs::grid_label(r, custom, {r.ctx().text_size(custom, 13.0f).x, r.min_rect().height()},
                        r.style().visuals.text_color());
    // Edits the same string as the list. The list comes first, so a preset picked there shows in
    // this box in the same frame.
    text_box(r, pattern, "custom-pattern", custom, 150);
  });
}

}  // namespace

}  // namespace quarn_desktop::tools::prepare::properties

namespace quarn_desktop::tools::prepare::tabs {

using namespace properties;
namespace tk = weft_ui::tk;
namespace af = quarn_forms::af;
namespace fa = quarn_forms::actions;
using draft::ActionDraft;

void format_tab(tk::Ui& ui, af::Format& format) {
  const std::size_t current = category(format);
  row(ui, i18n::t("Select format category:"), [&](tk::Ui& r) {
    choice(r, "format-category", kCategories, current, true, [&](std::size_t i) {
      // Choosing the current category again keeps its settings; a different one starts from its
      // defaults. This happens before the visit below, so the new category's controls are drawn in
      // the same frame.
      if (i != current) format = category_default(i);
    }, 200);
  }, 180);
  ui.add_space(8);
  bool example = true;
  // A pick that changes the kind replaces the format once the visit is over.
  std::optional<af::Format> replaced;
  std::visit(
      Overload{[&](af::Format::None&) {
                 muted(ui, i18n::t("The value is shown as typed."));
                 example = false;
               },
               [&](af::Format::Number& n) {
                 number_grid(ui, n);
               },
               [&](af::Format::Percent& p) {
                 grid(ui, "percent-grid", [&](weft_ui::grid::Grid& g) {
                   decimals_row(g, p.decimals);
                   separator_row(g, p.separator);
                 }, 8);
               },
               [&](af::Format::Date& d) { pattern_row(ui, kDates, d.format); },
               [&](af::Format::Time& t) { pattern_row(ui, kTimes, t.format); },
               [&](af::Format::Special& sp) {
                 std::optional<std::size_t> picked;
                 // The identifier is the same as in the Mask case, so the list remains one control
                 // for the user when the format changes between the two.
                 choice(ui, "special", kSpecials, sp.kind, true, [&](std::size_t i) { picked = i; });
                 if (picked && *picked == 4) replaced = af::Format{af::Format::Mask{"999-999"}};
                 else if (picked) sp.kind = static_cast<std::uint8_t>(*picked);
               },
               [&](af::Format::Mask& m) {
                 std::optional<std::size_t> picked;
                 // A Mask has no kind of its own, so row 4 is shown as chosen. Picking rows 0 to 3
                 // goes back to Special with that kind, and the mask text is dropped.
                 choice(ui, "special", kSpecials, 4, true, [&](std::size_t i) { picked = i; });
                 row(ui, i18n::t("Mask:"), [&](tk::Ui& r) { text_box(r, m.mask, "mask", i18n::t("Mask:"), 200); });
                 muted(ui, i18n::t("9 digit, A letter, O letter or digit, X any character"));
                 example = false;
                 if (picked && *picked < 4) replaced = af::Format{af::Format::Special{static_cast<std::uint8_t>(*picked)}};
               }},
      format.value);
  if (replaced) {
    format = std::move(*replaced);
    // The controls drawn above belong to the old alternative, so no example is added for the new
    // one in this frame.
    return;
  }
  if (!example || format.is_none() || std::holds_alternative<af::Format::Mask>(format.value)) return;
  ui.add_space(6);
  // Formatted from the current settings on each frame, so a change in the controls above shows at
  // once.
  muted(ui, i18n::fmt(i18n::t("Example: {sample}"),
                      {{"sample", af::format::format_value(format, sample(format))}}));
}

// The alternative held by validate is the selected radio button. Going to "not validated" drops
// the bounds, and coming back starts again at 0 to 100.
void validate_tab(tk::Ui& ui, af::Validate& validate) {
  int choice_now = validate.is_none() ? 0 : 1;
  if (widgets::radio_value(ui, choice_now, 0, i18n::t("Field value is not validated")).changed) validate = af::Validate{};
  if (widgets::radio_value(ui, choice_now, 1, i18n::t("Field value is in range:")).changed)
    validate = af::Validate{af::Validate::Range{0.0, 100.0}};
  // Looked up after the radio buttons, as either may have just replaced the value; a pointer taken
  // earlier would be stale.
  auto* range = std::get_if<af::Validate::Range>(&validate.value);
  if (!range) return;
  ui.add_space(6);
  // One optional bound: a box that turns it on and a number. While it is off the number shows
  // start in a disabled control.
  auto bound = [&](tk::Ui& r, std::string_view id, std::string_view label, std::optional<double>& value, double start) {
    r.scope([&](tk::Ui& s) {
      bool on = value.has_value();
      if (widgets::toggle(s, on, label).changed) value = on ? std::optional<double>(start) : std::nullopt;
    });
    r.scope([&](tk::Ui& s) {
      s.set_enabled(value.has_value());
      double shown = value.value_or(start);
      number(s, id, shown, -1e15, 1e15, 1.0, 2, "");
      // Written back for a bound that is set; an unset one would otherwise come into being with
      // the start value just by being drawn.
      if (value) value = shown;
    });
  };
  ui.horizontal([&](tk::Ui& r) {
    bound(r, "range-from", i18n::t("From:"), range->min, 0);
    r.add_space(24);
    bound(r, "range-to", i18n::t("To:"), range->max, 100);
  });
}

void calculate_tab(tk::Ui& ui, af::Calculate& calculate, const std::vector<std::string>& other_names) {
  // The index doubles as the radio value, so 0, 1 and 2 must match the variant's order: none,
  // Simple, Notation. Switching builds a fresh alternative, so the fields or text of the former
  // one are lost.
  int now = static_cast<int>(calculate.value.index());
  if (widgets::radio_value(ui, now, 0, i18n::t("Value is not calculated")).changed) calculate = af::Calculate{};
  if (widgets::radio_value(ui, now, 1, i18n::t("Value is the")).changed)
    calculate = af::Calculate{af::Calculate::Simple{}};
  // Asked for after the radio button was handled, so the controls appear in the frame of the
  // click.
  if (auto* simple = std::get_if<af::Calculate::Simple>(&calculate.value)) {
    ui.horizontal([&](tk::Ui& r) {
      r.add_space(24);
      choice(r, "operation", kOperations, static_cast<std::size_t>(simple->op), true,
             [&](std::size_t i) { simple->op = static_cast<af::SimpleOp>(i); }, 160);
      r.add_space(8);
      r.label(i18n::t("of the following fields:"));
    });
    // Lists the names in other_names. A name in simple->fields that is not among them gets no line
    // here and is left in place.
    widgets::capped_scroll_list(ui, ui.make_id("calc-fields"), kCalcFieldsHeight, [&](tk::Ui& list) {
      for (std::size_t i = 0; i < other_names.size(); ++i)
        scoped(list, list.make_id("calc-field").with(static_cast<std::uint64_t>(i)), [&](tk::Ui& line) {
          line.horizontal([&](tk::Ui& r) {
            r.add_space(24);
            const std::string& name = other_names[i];
            // Searched again for each line, because an earlier line may have changed the vector
            // and made its iterators invalid.
            const auto at = std::find(simple->fields.begin(), simple->fields.end(), name);
            bool ticked = at != simple->fields.end();
            // A box that was just cleared had been ticked, so its iterator is a real element and
            // may be erased. New names go to the end, so fields keep the order of ticking, not
            // that of the list.
            if (widgets::toggle(r, ticked, name).changed) {
              if (ticked) simple->fields.push_back(name);
              else simple->fields.erase(at);
            }
          });
        });
    });
  }
  if (widgets::radio_value(ui, now, 2, i18n::t("Simplified field notation:")).changed)
    calculate = af::Calculate{af::Calculate::Notation{}};
  // The text is edited in place and is not parsed here.
  if (auto* notation = std::get_if<af::Calculate::Notation>(&calculate.value)) {
    tk::TextEdit::multiline(notation->text)
        .id(ui.make_id("notation"))
        .desired_width(420)
        .desired_rows(2)
        .hint_text("Price * Quantity")
        .label(i18n::t("Simplified field notation:"))
        .show(ui);
    muted(ui, i18n::t("Field names with + - * / and parentheses; put \\ before spaces in names."));
  }
}

// Holds at most one entry per trigger after an Add or Update. The upper part edits draft, the
// lower part lists actions; editing names the trigger whose entry is being changed, and is empty
// while a new one is added.
void actions_tab(tk::Ui& ui, std::vector<fa::TriggerAction>& actions, ActionDraft& draft,
                 std::optional<fa::Trigger>& editing, const std::vector<fa::ChainCount>& chains) {
  heading(ui, editing ? i18n::t("Edit Action") : i18n::t("Add an Action"));
  static constexpr std::array<std::string_view, 8> kHints = {
      "JavaScript", "https://\u2026", "Fields to reset (comma-separated; empty: all)",
      "Print, NextPage, PrevPage, FirstPage or LastPage", "Page number", "Field names (comma-separated)",
      "Field names (comma-separated)", "URL to submit to"};
  // Limited to the last hint, so a kind beyond the list cannot read past the array.
  const std::string hint = i18n::t(kHints[std::min<std::size_t>(draft.kind, 7)]);
  grid(ui, "action-grid", [&](weft_ui::grid::Grid& g) {
    // While an entry is edited its trigger and kind stay as they are.
    grid_row(g, i18n::t("Select Trigger:"), [&](tk::Ui& r) {
      r.set_enabled(!editing);
      choice(r, "trigger", kTriggers, draft.trigger, true,
             [&](std::size_t i) { draft.trigger = static_cast<std::uint8_t>(i); });
    });
    grid_row(g, i18n::t("Select Action:"), [&](tk::Ui& r) {
      r.set_enabled(!editing);
      choice(r, "action-kind", kKinds, draft.kind, true,
             [&](std::size_t i) { draft.kind = static_cast<std::uint8_t>(i); });
    });
    // Both editors work on draft.text, so text already typed survives a change of kind.
    if (draft.kind == 0) {
      grid_row(g, i18n::t("Script:"), [&](tk::Ui& r) {
        tk::TextEdit::multiline(draft.text)
            .id(r.make_id("action-script"))
            .desired_width(400)
            .desired_rows(4)
            .hint_text(hint)
            .label(i18n::t("Script:"))
            .show(r);
      });
    } else {
      grid_row(g, i18n::t("Value:"), [&](tk::Ui& r) {
        tk::TextEdit::single_line(draft.text)
            .id(r.make_id("action-value"))
            .desired_width(400)
            .margin({8.0f, 5.0f})
            .hint_text(hint)
            .label(i18n::t("Value:"))
            .show(r);
      });
    }
  }, 8);
  ui.add_space(8);
  bool add = false, discard = false;
  ui.horizontal([&](tk::Ui& r) {
    if (widgets::pill_button_marked(r, editing ? i18n::t("Update") : i18n::t("Add"), false, false).clicked) add = true;
    if (editing) {
      r.add_space(8);
      if (widgets::pill_button_marked(r, i18n::t("Discard"), false, false).clicked) discard = true;
    }
  });
  // What kept Add or Update from building an action stays under the buttons
  // while the editor still holds what was refused. The frame after a click
  // is drawn at once, so a message of the click's frame alone would never be
  // seen; it is the sheet's own, so it goes with the sheet, and it speaks
  // only of the value it refused.
  if (add) {
    // Yields either the finished action or the message saying why there is none.
    auto built = draft.action();
    if (auto* message = std::get_if<std::string>(&built)) {
      // Keeps a copy of the input with the message, so that of() below can tell whether the editor
      // still holds what was refused.
      draft.refused = ActionDraft::Refused{draft.trigger, draft.kind, draft.text, *message};
    } else {
      draft.refused.reset();
      // An update goes back to the trigger it came from, whatever the draft says. For a new entry
      // the number is held to 5, the last trigger.
      const fa::Trigger trigger = editing ? *editing : static_cast<fa::Trigger>(std::min<std::uint8_t>(draft.trigger, 5));
      // The old entry for this trigger goes first, so Add on a trigger already in use replaces its
      // action, just as Update does.
      std::erase_if(actions, [&](const fa::TriggerAction& a) { return a.first == trigger; });
      actions.emplace_back(trigger, std::move(std::get<fa::FieldAction>(built)));
      // Keeps the list in trigger order regardless of the order in which entries were added.
      std::stable_sort(actions.begin(), actions.end(),
                       [](const fa::TriggerAction& a, const fa::TriggerAction& b) { return a.first < b.first; });
      // Trigger and kind stay selected for the next entry; just the text is emptied.
      draft.text.clear();
      editing.reset();
    }
  }
  if (discard) {
    // A fresh draft also drops a refusal still on show.
    draft = ActionDraft{};
    editing.reset();
  }
  if (draft.refused && draft.refused->of(draft)) muted(ui, i18n::t(draft.refused->message));
  ui.add_space(8);
  heading(ui, i18n::t("Actions"));
  // Applied after the list is drawn, because the loop holds references into actions and erasing
  // would invalidate them.
  std::optional<std::size_t> edit_at, delete_at;
  widgets::framed(ui, ui.make_id("action-list"), dialogs::Tokens::get(ui.ctx()).panel_fill, 8, [&](tk::Ui& list) {
    if (actions.empty()) {
      muted(list, i18n::t("No actions"));
      return;
    }
    for (std::size_t i = 0; i < actions.size(); ++i) {
      const auto& [trigger, action] = actions[i];
      std::string text = action.describe();
      // Chains hold, per trigger, how many further actions follow the one shown. A count of 2
      // appends ", then 2 more actions"; a count of 0 adds nothing.
      for (const auto& [t, n] : chains)
        if (t == trigger && n > 0)
          text += ", " + i18n::trn(i18n::current(), n, "then {n} more action", "then {n} more actions");
      scoped(list, list.make_id("action-row").with(static_cast<std::uint64_t>(i)), [&](tk::Ui& line) {
        line.horizontal([&](tk::Ui& r) {
          r.label(i18n::t(kTriggers[static_cast<std::size_t>(trigger)]));
          r.add_space(12);
          r.label(text);
          r.add_space(12);
          if (r.button(i18n::t("Delete")).clicked) delete_at = i;
          // Scripts can be loaded back into the editor; the other kinds offer Delete alone. Edit
          // is disabled during an edit, so one entry's unsaved text is not overwritten by
          // another's.
          if (std::holds_alternative<fa::FieldAction::JavaScript>(action.value))
            r.scope([&](tk::Ui& s) {
              s.set_enabled(!editing);
              if (s.button(i18n::t("Edit")).clicked) edit_at = i;
            });
        });
      });
    }
  });
  if (edit_at) {
    const auto& [trigger, action] = actions[*edit_at];
    draft.trigger = static_cast<std::uint8_t>(trigger);
    // Kind 0 is the script, the one alternative that gets an Edit button, so the std::get below
    // finds what it expects.
    draft.kind = 0;
    draft.text = std::get<fa::FieldAction::JavaScript>(action.value).script;
    // The editor stands above the list and is already drawn, so it shows the loaded script from
    // the next frame on.
    editing = trigger;
  } else if (delete_at) {
    actions.erase(actions.begin() + static_cast<std::ptrdiff_t>(*delete_at));
  }
}

}  // namespace quarn_desktop::tools::prepare::tabs

namespace quarn_desktop::tools::prepare::properties {

namespace {

// The case for signatures is empty because tabs() does not offer them this tab.
void options_tab(tk::Ui& ui, FieldDraft& d) {
  switch (d.kind) {
    case FieldKind::Text: text_options(ui, d); break;
    case FieldKind::CheckBox:
    case FieldKind::Radio: toggle_options(ui, d); break;
    case FieldKind::PushButton:
      row(ui, i18n::t("Label"), [&](tk::Ui& r) { text_box(r, d.caption, "caption", i18n::t("Label"), 340); });
      break;
    case FieldKind::Combo:
    case FieldKind::List: choice_options(ui, d); break;
    case FieldKind::Signature: break;
  }
}

}  // namespace

// Returns the English text, which body passes through translation. The last return covers a value
// that is none of the enumerators.
std::string_view title(FieldKind kind) {
  switch (kind) {
    case FieldKind::Text: return "Text Field Properties";
    case FieldKind::CheckBox: return "Check Box Properties";
    case FieldKind::Radio: return "Radio Button Properties";
    case FieldKind::PushButton: return "Button Properties";
    case FieldKind::Combo: return "Dropdown Properties";
    case FieldKind::List: return "List Box Properties";
    case FieldKind::Signature: return "Digital Signature Properties";
  }
  return "Text Field Properties";
}

// The numbers are positions in kTabLabels and cases in body. Format, Validate and Calculate (4 to
// 6) are offered for text fields and drop-down lists, and signatures go without Options (3) too.
std::vector<std::uint8_t> tabs(FieldKind kind) {
  if (kind == FieldKind::Signature) return {0, 1, 2, 7};
  if (kind == FieldKind::Text || kind == FieldKind::Combo) return {0, 1, 2, 3, 4, 5, 6, 7};
  return {0, 1, 2, 3, 7};
}

// With inverted set, a tick means the bit is clear: flags 4 and mask 4 draw an empty box, and
// ticking it clears the bit. The flags are written on a change and not otherwise, so showing a box
// leaves them alone.
tk::Response flag_box(tk::Ui& ui, std::uint32_t& flags, std::uint32_t mask, bool inverted, std::string_view label) {
  bool ticked = ((flags & mask) != 0) != inverted;
  tk::Response r = widgets::toggle(ui, ticked, label);
  if (r.changed) {
    // One test serves both readings: a plain box just cleared and an inverted box just ticked both
    // call for clearing the bit.
    if (ticked == inverted)
      flags &= ~mask;
    else
      flags |= mask;
  }
  return r;
}

SheetResult body(tk::Ui& ui, FieldDraft& d) {
  SheetResult out;
  dialogs::title_row(ui, "", i18n::t(title(d.kind)), 18.0f);
  ui.add_space(8);
  const std::vector<std::uint8_t> shown = tabs(d.kind);
  // The draft may name a tab that this kind does not have; General is offered for all kinds, so it
  // is the fallback.
  if (std::find(shown.begin(), shown.end(), d.tab) == shown.end()) d.tab = 0;
  ui.horizontal([&](tk::Ui& bar) {
    // A click changes d.tab before the tab's content is drawn below, so the new page appears in
    // the same frame.
    for (std::uint8_t t : shown)
      if (widgets::mode_tab(bar, i18n::t(kTabLabels[t]), d.tab == t).clicked) d.tab = t;
  });
  ui.separator();
  ui.add_space(8);
  // All three are needed: a field that was unlocked when the draft began stays editable after
  // Locked is ticked, and clearing the box on a locked one frees the tabs before anything is
  // applied.
  const bool locked = d.baseline && d.baseline->locked && d.locked;
  if (locked) {
    ui.scope([&](tk::Ui& note) {
      note.style_mut().visuals.override_text_color = theme::Tokens::get(note.ctx()).accent;
      note.label(i18n::t("This field is locked. Unlock it to change its properties."));
    });
    ui.add_space(6);
  }
  // The tab number is part of the identifier, so controls of the same name on two tabs do not
  // share their state.
  scoped(ui, ui.make_id("field-tab").with(static_cast<std::uint64_t>(d.tab)), [&](tk::Ui& tab) {
    tab.set_enabled(!locked);
    switch (d.tab) {
      // Enter in the name box raises out.ok through this reference, with the same effect as the OK
      // button.
      case 0: general_tab(tab, d, out.ok); break;
      case 1: appearance_tab(tab, d); break;
      case 2: position_tab(tab, d); break;
      case 3: options_tab(tab, d); break;
      case 4: tabs::format_tab(tab, d.format); break;
      case 5: tabs::validate_tab(tab, d.validate); break;
      case 6: tabs::calculate_tab(tab, d.calculate, d.other_names); break;
      case 7: tabs::actions_tab(tab, d.actions, d.action_draft, d.editing, d.chains); break;
      default: break;
    }
  });
  ui.add_space(12);
  // Drawn outside the disabled tab, since a locked field could not be unlocked otherwise.
  widgets::toggle(ui, d.locked, i18n::t("Locked"));
  ui.add_space(12);
  const std::array<dialogs::RowButton, 2> buttons{dialogs::RowButton{"OK", true}, dialogs::RowButton{"Cancel"}};
  // The pressed button is recognised by its text, so these strings must equal those in the array
  // above.
  if (const auto pressed = dialogs::button_row(ui, buttons)) {
    if (*pressed == "OK") out.ok = true;
    if (*pressed == "Cancel") out.cancel = true;
  }
  return out;
}

}  // namespace quarn_desktop::tools::prepare::properties
