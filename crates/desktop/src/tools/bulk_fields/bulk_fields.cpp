/*
 * Lets the user edit the properties shared by several selected form fields in one dialog.
 * Draft::make reads the fields into a draft, where each property is a Change with a value, a mixed
 * mark and an apply tick; properties that don't suit all the selected kinds stay empty. body draws
 * the draft each frame and writes the user's input back into it. Draft::edits then compares the
 * ticked values with the document and returns one edit for each field that needs one. The draft is
 * tied to the document revision it was made from, and edits refuses any other.
 */
#include "quarn_desktop/tools/bulk_fields.hpp"

#include <algorithm>
#include <functional>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/tools/prepare/draft.hpp"
#include "quarn_desktop/tools/prepare/prepare.hpp"
#include "quarn_desktop/widgets/scroll.hpp"
#include "quarn_desktop/widgets/swatches.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/grid.hpp"
#include "weft_ui/rich.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "widgets/mode_tab.hpp"

namespace quarn_desktop::tools::bulk_fields {

namespace tk = weft_ui::tk;
namespace look = quarn_forms::author::look;
namespace author = quarn_forms::author;
namespace pd = prepare::draft;
using quarn_forms::Field;
using quarn_forms::FieldKind;

namespace {

constexpr std::string_view kNotFound = "The selected fields could not be found. Select them again.";
constexpr std::string_view kNoWidget =
    "A selected field has no widget on any page, so the fields can't be edited together.";
constexpr std::string_view kChanged = "The document changed while you were editing field properties.";

bool bears_text(FieldKind k) {
  return k == FieldKind::Text || k == FieldKind::PushButton || k == FieldKind::Combo || k == FieldKind::List;
}
bool is_choice(FieldKind k) { return k == FieldKind::Combo || k == FieldKind::List; }
bool is_toggle(FieldKind k) { return k == FieldKind::CheckBox || k == FieldKind::Radio; }

// Tests the kinds only. An empty list passes any test, so Draft::make calls this after it has made
// sure there are at least two fields.
template <typename P>
bool all_of(const std::vector<const Field*>& fields, P p) {
  return std::all_of(fields.begin(), fields.end(), [&](const Field* f) { return p(f->kind); });
}

// Gathers one value per field and lets from_values fold them into a single Change. The result is
// dereferenced unchecked, so the list must not be empty.
template <typename T, typename F>
Change<T> change_of(const std::vector<const Field*>& fields, F get) {
  std::vector<T> values;
  for (const Field* f : fields) values.push_back(get(*f));
  return *Change<T>::from_values(values);
}

// Folds a missing, zero or negative limit into 0, which the draft uses for "no limit", and caps
// large ones to fit 32 bits: -5 gives 0 and 40 gives 40. make and edits both use it, so they
// compare like with like.
std::uint32_t max_len(const Field& f) {
  return f.max_len && *f.max_len > 0 ? static_cast<std::uint32_t>(std::min<std::int64_t>(*f.max_len, 0xffffffff)) : 0;
}

std::string_view family_name(look::FieldFont f) {
  switch (f) {
    case look::FieldFont::Helvetica: return "Helvetica";
    case look::FieldFont::TimesRoman: return "Times Roman";
    case look::FieldFont::Courier: return "Courier";
  }
  // Reached only by a value outside the three named ones.
  return "Helvetica";
}

}  // namespace

// Builds the draft in steps: find each field by name, read its look, then fold the values property
// by property. One name that can't be found, or one field without a look, fails the whole draft.
// The draft keeps names rather than the Field pointers used here, which point into the document's
// own list.
std::expected<Draft, std::string> Draft::make(const quarn_engine::document::Document& doc,
                                              const std::vector<std::string>& names) {
  if (!doc.fields()) return std::unexpected(std::string(kNotFound));
  const std::span<const Field> all = *doc.fields();
  std::vector<const Field*> fields;
  for (const std::string& name : names) {
    const Field* f = prepare::find_field(all, name);
    if (!f) return std::unexpected(std::string(kNotFound));
    fields.push_back(f);
  }
  // Editing together needs at least two fields; the folding below also relies on the list not
  // being empty.
  if (fields.size() < 2) return std::unexpected(std::string(kNotFound));
  std::vector<look::Look> looks;
  std::vector<std::optional<look::CheckStyle>> styles;
  for (const Field* f : fields) {
    // One widget on a page is enough for a field to count as placed. A field whose widgets all
    // lack a page is turned down without asking for its look.
    const bool placed = std::any_of(f->widgets.begin(), f->widgets.end(), [](const auto& w) { return w.page; });
    auto lk = placed ? doc.field_look(f->name) : std::nullopt;
    if (!lk) return std::unexpected(std::string(kNoWidget));
    looks.push_back(*lk);
    // styles stays in step with fields, with an empty entry for each field that is neither a check
    // box nor a radio button.
    styles.push_back(is_toggle(f->kind) ? doc.field_check_style(f->name) : std::nullopt);
  }

  Draft d;
  d.names = names;
  // edits compares this number with the document's to notice changes made while the dialog was
  // open.
  d.revision = doc.changes();
  d.tooltip = change_of<std::string>(fields, [](const Field& f) { return f.tooltip.value_or(std::string()); });
  d.read_only = change_of<bool>(fields, [](const Field& f) { return f.read_only(); });
  d.required = change_of<bool>(fields, [](const Field& f) { return f.required(); });
  d.locked = change_of<bool>(fields, [](const Field& f) { return f.locked(); });
  std::size_t i = 0;
  // The counterpart of change_of for values that come from the looks, which were read once above
  // and are in the same order as fields.
  auto by_look = [&](auto get) {
    using T = decltype(get(looks[0]));
    std::vector<T> values;
    for (const look::Look& lk : looks) values.push_back(get(lk));
    return *Change<T>::from_values(values);
  };
  (void)i;
  // Both colours are optional values, so "no color" takes part in the comparison like any other
  // value.
  d.border_color = by_look([](const look::Look& l) { return l.border_color; });
  d.fill_color = by_look([](const look::Look& l) { return l.fill_color; });
  d.border_width = by_look([](const look::Look& l) { return l.border_width; });
  d.border_style = by_look([](const look::Look& l) { return l.border_style; });
  // Font, size and text colour are offered only when each selected field can show text. One check
  // box in the selection leaves all three empty, and body then draws no rows for them.
  if (all_of(fields, bears_text)) {
    d.font_size = change_of<double>(fields, [](const Field& f) { return pd::da_size(f.da); });
    d.text_color = by_look([](const look::Look& l) { return l.text_color; });
    Change<FontValue> font;
    const std::string first = pd::da_font(fields[0]->da);
    bool same = true;
    // Fields share a font only if both the name in their appearance string and the font of their
    // look agree. The names are compared as text, so "Helv" beside "Helvetica" counts as mixed.
    for (std::size_t k = 0; k < fields.size(); ++k)
      same &= pd::da_font(fields[k]->da) == first && looks[k].font == looks[0].font;
    if (same) {
      static constexpr std::array<std::string_view, 6> kKnown = {"Helv", "TiRo", "Cour", "Helvetica", "Times-Roman",
                                                                 "Courier"};
      const bool known = std::find(kKnown.begin(), kKnown.end(), first) != kKnown.end();
      // A name outside the list is shown as "Custom font", while family still holds the look's
      // font as the starting point for a change.
      font.value = {known ? std::string(family_name(looks[0].font)) : std::string("Custom font"), looks[0].font};
    } else {
      // The first field's family is only a starting value for the editor; the text and the mark
      // tell the user that the fields differ.
      font.value = {"Mixed", looks[0].font};
      font.mixed = true;
    }
    d.font = font;
  }
  const bool texts = all_of(fields, [](FieldKind k) { return k == FieldKind::Text; });
  if (texts || all_of(fields, is_choice))
    // Kept as the form holds it: a value beyond right is shown as left, and
    // only a pick changes it.
    d.alignment = change_of<std::uint32_t>(fields, [](const Field& f) {
      // Only the lower end really changes values: -1 becomes 0, while 7 stays 7.
      return static_cast<std::uint32_t>(std::clamp<std::int64_t>(f.quadding, 0, 0xffffffff));
    });
  if (texts) {
    d.multiline = change_of<bool>(fields, [](const Field& f) { return f.multiline(); });
    d.max_length = change_of<std::uint32_t>(fields, max_len);
  }
  if (all_of(fields, is_toggle)) {
    std::vector<look::CheckStyle> values;
    // A toggle that reports no style is taken as Check here, so that the fields can be compared.
    for (const auto& s : styles) values.push_back(s.value_or(look::CheckStyle::Check));
    d.button_style = *Change<look::CheckStyle>::from_values(values);
  }
  // Adds a row for one flag bit. inverted is for bits that forbid something, so that the row can
  // be worded positively: with kDoNotScroll set, "Scroll long text" reads as No. The row takes the
  // first field's answer and is mixed as soon as another field's answer differs.
  auto flag = [&](std::string_view english, std::uint32_t bit, bool inverted) {
    FlagRow row{english, bit, inverted};
    const bool first = ((fields[0]->flags & bit) != 0) != inverted;
    row.value = first;
    for (const Field* f : fields) row.mixed |= (((f->flags & bit) != 0) != inverted) != first;
    d.flags.push_back(row);
  };
  if (texts) {
    flag("Scroll long text", pd::kDoNotScroll, true);
    flag("Check spelling", pd::kDoNotSpellCheck, true);
    flag("Password", pd::kPassword, false);
    flag("Comb of characters", pd::kComb, false);
    flag("Field is used for file selection", pd::kFileSelect, false);
  } else if (all_of(fields, is_choice)) {
    flag("Sort items", pd::kSort, false);
    flag("Commit selected value immediately", pd::kCommitOnSelChange, false);
    // Combo boxes and lists have one option each that the other lacks, so a selection holding both
    // kinds gets neither.
    if (all_of(fields, [](FieldKind k) { return k == FieldKind::Combo; }))
      flag("Allow user to enter custom text", pd::kEdit, false);
    else if (all_of(fields, [](FieldKind k) { return k == FieldKind::List; }))
      flag("Multiple selection", pd::kMultiSelect, false);
  }
  return d;
}

// Returns the edits in the order of names, leaving out fields that already match. It gives all or
// nothing: a single missing field returns an error and drops the edits gathered so far. An empty
// list is a valid result and means there is nothing to change.
std::expected<std::vector<quarn_engine::edit::Edit>, std::string> Draft::edits(
    const quarn_engine::document::Document& doc) const {
  namespace edit = quarn_engine::edit;
  // The draft's values and marks describe the old revision, so after any change they can no longer
  // be compared with the fields.
  if (doc.changes() != revision) return std::unexpected(std::string(kChanged));
  const std::span<const Field> all = doc.fields() ? std::span<const Field>(*doc.fields()) : std::span<const Field>();
  std::vector<edit::Edit> out;
  for (const std::string& name : names) {
    const Field* f = prepare::find_field(all, name);
    if (!f) return std::unexpected(fmt_field_gone(name));
    author::FieldProps p;
    // A property is sent only when it is ticked and differs from this field's own value. With
    // tooltips "A" and "B" and a ticked value "A", only the second field gets a new one.
    if (tooltip.apply && tooltip.value != f->tooltip.value_or(std::string())) p.tooltip = tooltip.value;
    if (read_only.apply && read_only.value != f->read_only()) p.read_only = read_only.value;
    if (required.apply && required.value != f->required()) p.required = required.value;
    if (locked.apply && locked.value != f->locked()) p.lock = locked.value;
    if (multiline && multiline->apply && multiline->value != f->multiline()) p.multiline = multiline->value;
    if (max_length && max_length->apply && max_length->value != max_len(*f)) {
      // Zero is the draft's sign for no limit, so it removes the entry instead of storing a limit
      // of zero characters.
      if (max_length->value == 0)
        p.max_length = look::Remove{};
      else
        p.max_length = max_length->value;
    }
    // Compared with the raw number, not the clamped one: a field holding 7 is left alone until the
    // user picks something, while one holding -1, drafted as 0, is rewritten as soon as the row is
    // ticked.
    if (alignment && alignment->apply && static_cast<std::int64_t>(alignment->value) != f->quadding)
      p.alignment = alignment->value;
    // A field that reports no style differs from every value, so ticking the row writes the style
    // even if it is Check.
    if (button_style && button_style->apply && doc.field_check_style(name) != button_style->value)
      p.check_style = button_style->value;
    for (const FlagRow& row : flags) {
      if (!row.apply) continue;
      // The field's current answer in the row's wording, worked out as in make.
      const bool now = ((f->flags & row.bit) != 0) != row.inverted;
      // Turns the answer back into a bit: "Scroll long text" set to Yes has value and inverted
      // both true, which gives false and clears kDoNotScroll.
      if (now != row.value) p.flags.emplace_back(row.bit, row.value != row.inverted);
    }
    // The size and the look properties below are sent whenever they are ticked, without a
    // comparison with the field.
    if (font_size && font_size->apply) p.font_size = font_size->value;
    look::LookPatch patch;
    // Only the family is sent. A ticked font row therefore sets the family shown in the list even
    // if the user picked nothing, also for fields that held a custom font.
    if (font && font->apply) patch.font = font->value.family;
    if (text_color && text_color->apply) patch.text_color = text_color->value;
    // Three outcomes must stay distinct: unticked leaves the patch entry unset, ticked with a
    // colour sets it, and ticked with "No color" sends Remove.
    if (border_color.apply)
      patch.border_color = border_color.value ? look::ColorChange(*border_color.value) : look::ColorChange(look::Remove{});
    if (fill_color.apply)
      patch.fill_color = fill_color.value ? look::ColorChange(*fill_color.value) : look::ColorChange(look::Remove{});
    if (border_width.apply) patch.border_width = border_width.value;
    if (border_style.apply) patch.border_style = border_style.value;
    // An empty patch is not stored, or the test below would take a field without changes for a
    // changed one.
    if (!(patch == look::LookPatch{})) p.look_patch = patch;
    if (p == author::FieldProps{}) continue;
    out.emplace_back(edit::SetFieldProps{name, std::move(p)});
  }
  return out;
}

std::string Draft::fmt_field_gone(const std::string& name) {
  return i18n::fmt(i18n::t("The field {name} no longer exists."), {{"name", name}});
}

namespace {

constexpr std::array<std::string_view, 3> kFonts = {"Helvetica", "Times Roman", "Courier"};
constexpr std::array<std::string_view, 5> kStyles = {"Solid", "Dashed", "Beveled", "Inset", "Underline"};
constexpr std::array<std::string_view, 6> kChecks = {"Check", "Circle", "Cross", "Diamond", "Square", "Star"};
constexpr std::array<std::string_view, 3> kAlignments = {"Left", "Center", "Right"};

// One row of the grid: the tick, the editor enabled while ticked, then
// "Mixed" or an empty cell that keeps the column in place.
template <typename T>
void row(weft_ui::grid::Grid& g, std::string_view english, Change<T>& c, const std::function<void(tk::Ui&)>& editor) {
  // The tick is drawn before the editor, so a change to it already decides in this frame whether
  // the editor is enabled.
  g.cell([&](tk::Ui& cell) { widgets::toggle(cell, c.apply, i18n::t(english)); });
  g.cell([&](tk::Ui& cell) {
    // Under the label's own id, so that two rows' editors never share an
    // open list or a text cursor.
    tk::Ui e = cell.child_with_id(cell.available_rect(), cell.make_id("bulk-row").with(english));
    e.set_enabled(c.apply);
    editor(e);
    // The child was given its own rectangle, so the cell has to be told how much room it took.
    cell.advance_past(e.min_rect());
  });
  g.cell([&](tk::Ui& cell) { cell.label(c.mixed ? i18n::t("Mixed") : std::string()); });
  g.end_row();
}

// A drop-down of `labels` showing `chosen` (clamped to the last), or
// `closed` instead when given.
template <std::size_t N>
void choice(tk::Ui& ui, std::string_view id, const std::array<std::string_view, N>& labels, std::size_t chosen,
            const std::function<void(std::size_t)>& pick, std::optional<std::string_view> closed = std::nullopt) {
  const tk::Id cid = ui.make_id(id);
  weft_ui::combo::show(ui, cid,
                       weft_ui::combo::ComboBox::with(cid).width(180).selected_text(
                           weft_ui::RichText(i18n::t(closed ? *closed : labels[std::min(chosen, N - 1)]))),
                       [&](tk::Ui& list) {
                         // The highlight uses the unclamped index. With three labels and chosen 5,
                         // the closed box shows the third label but no line of the open list is
                         // marked. Drawing never changes the value; only a click calls pick.
                         for (std::size_t i = 0; i < N; ++i)
                           if (list.selectable(i == chosen, i18n::t(labels[i])).clicked) pick(i);
                       });
}

// Yes comes first in the list, so index 0 stands for true.
void yes_no(tk::Ui& ui, std::string_view id, bool& value) {
  static constexpr std::array<std::string_view, 2> kYesNo = {"Yes", "No"};
  choice(ui, id, kYesNo, value ? 0 : 1, [&](std::size_t i) { value = i == 0; });
}

void number(tk::Ui& ui, std::string_view id, double& value, double min, double max, std::string suffix) {
  weft_ui::drag_number::Field field;
  field.min = min;
  field.max = max;
  field.step = 0.25;
  field.suffix = std::move(suffix);
  weft_ui::drag_number::show(ui, ui.make_id(id), value, field, {110, 26});
}

// Edits an optional colour with a tick for "none" and a grid of swatches. Picking a swatch while
// the tick is set stores a colour, and the tick is then off in the next frame because it is worked
// out anew from c.
void colour(tk::Ui& ui, std::optional<look::Rgb>& c) {
  bool none = !c;
  // Unticking needs some colour to put in place, so it starts from a default Rgb until a swatch is
  // picked.
  if (widgets::toggle(ui, none, i18n::t("No color")).changed) c = none ? std::nullopt : std::optional(look::Rgb{});
  // Without a colour the grid is given -1 in each channel, which no real colour has.
  if (auto picked = widgets::swatch_grid(ui, c ? std::array<double, 3>{c->r, c->g, c->b}
                                               : std::array<double, 3>{-1, -1, -1}))
    c = look::Rgb{(*picked)[0], (*picked)[1], (*picked)[2]};
}

}  // namespace

// english is both the label to translate and the id of the drop-down, so it has to differ between
// the rows of one grid.
void bool_row(weft_ui::grid::Grid& g, std::string_view english, Change<bool>& c) {
  row(g, english, c, [&](tk::Ui& e) { yes_no(e, english, c.value); });
}

// Draws one frame of the dialog and reports a press of OK or Cancel. It changes the draft but no
// document; turning the draft into edits is left to Draft::edits.
BodyResult body(tk::Ui& ui, Draft& d) {
  BodyResult out;
  dialogs::title_row(ui, "", i18n::t("Shared Field Properties"), 18.0f);
  ui.label(i18n::fmt(i18n::t("{n} fields selected"), {{"n", std::to_string(d.names.size())}}));
  ui.label(i18n::t("Only checked properties will change. Mixed means the selected fields have different values."));
  ui.add_space(8);
  static constexpr std::array<std::string_view, 3> kTabs = {"General", "Appearance", "Options"};
  // Options holds rows only for all text, all choice or all toggle fields.
  const bool options = d.alignment || d.button_style;
  // A draft without options can still have the third tab chosen, which would have no button in the
  // bar, so it goes back to General.
  if (!options && d.tab == 2) d.tab = 0;
  ui.horizontal([&](tk::Ui& bar) {
    for (std::uint8_t t = 0; t < (options ? 3 : 2); ++t)
      if (widgets::mode_tab(bar, i18n::t(kTabs[t]), d.tab == t).clicked) d.tab = t;
  });
  ui.separator();
  // The rows scroll in a window too short for them; the area then gives up
  // what the footer under it took last frame, so OK and Cancel stay on
  // screen.
  const tk::Id footer_id = ui.make_id("bulk-footer-height");
  // Nothing is stored on the first frame, so the footer counts as 0 until its height has been
  // measured below.
  const float footer = ui.ctx().memory().read<float>(footer_id).value_or(0.0f);
  // With the screen ending at 800, a margin of 20, the cursor at 200 and a footer of 90, 490 is
  // left, which is then capped at 430. A screen ending at 500 leaves 190. In a very short window
  // the rows still get 60.
  const float room = ui.ctx().screen_rect().max.y - dialogs::kModalMargin.y - ui.cursor().y - footer;
  // The tab number is part of the id, so the tabs don't share the state kept for the scrolling
  // list.
  const tk::Id rows_id = ui.make_id("bulk-tab").with(static_cast<std::uint64_t>(d.tab));
  widgets::capped_scroll_list(ui, rows_id, std::clamp(room, 60.0f, 430.0f), [&](tk::Ui& tab) {
    // Three columns: the tick, the editor, and "Mixed".
    weft_ui::grid::show(tab, tab.make_id("bulk-grid"), {16, 10}, [&](weft_ui::grid::Grid& g) {
      switch (d.tab) {
        case 0:
          row(g, "Tooltip:", d.tooltip, [&](tk::Ui& e) {
            tk::TextEdit::single_line(d.tooltip.value)
                .id(e.make_id("tooltip"))
                .desired_width(280)
                .label(i18n::t("Tooltip"))
                .show(e);
          });
          bool_row(g, "Read Only", d.read_only);
          bool_row(g, "Required", d.required);
          bool_row(g, "Locked", d.locked);
          break;
        case 1:
          if (d.font_size)
            row(g, "Font Size:", *d.font_size, [&](tk::Ui& e) { number(e, "font-size", d.font_size->value, 0, 100, " pt"); });
          if (d.font)
            row(g, "Font:", *d.font, [&](tk::Ui& e) {
              // Unticked, the row tells what the fields hold ("Custom font",
              // "Mixed"), which no family of the list may stand for.
              const std::optional<std::string_view> closed =
                  d.font->apply ? std::nullopt : std::optional<std::string_view>(d.font->value.text);
              // A pick changes family but not text, so unticking the row again brings back the
              // description of what the fields hold now.
              choice(
                  e, "font", kFonts, static_cast<std::size_t>(d.font->value.family),
                  [&](std::size_t i) { d.font->value.family = static_cast<look::FieldFont>(i); }, closed);
            });
          if (d.text_color)
            row(g, "Text Color:", *d.text_color, [&](tk::Ui& e) {
              const auto& c = d.text_color->value;
              if (auto picked = widgets::swatch_grid(e, {c.r, c.g, c.b}))
                d.text_color->value = look::Rgb{(*picked)[0], (*picked)[1], (*picked)[2]};
            });
          row(g, "Border Color:", d.border_color, [&](tk::Ui& e) { colour(e, d.border_color.value); });
          row(g, "Fill Color:", d.fill_color, [&](tk::Ui& e) { colour(e, d.fill_color.value); });
          row(g, "Line Thickness:", d.border_width,
              [&](tk::Ui& e) { number(e, "thickness", d.border_width.value, 0, 12, " pt"); });
          row(g, "Line Style:", d.border_style, [&](tk::Ui& e) {
            choice(e, "style", kStyles, static_cast<std::size_t>(d.border_style.value),
                   [&](std::size_t i) { d.border_style.value = static_cast<look::BorderStyle>(i); });
          });
          break;
        default:
          if (d.alignment)
            row(g, "Alignment:", *d.alignment, [&](tk::Ui& e) {
              // A value the form should not hold reads as left, as viewers show it.
              choice(e, "alignment", kAlignments, d.alignment->value <= 2 ? d.alignment->value : 0,
                     [&](std::size_t i) { d.alignment->value = static_cast<std::uint32_t>(i); });
            });
          if (d.multiline) bool_row(g, "Multi-line", *d.multiline);
          if (d.max_length)
            row(g, "Character limit:", *d.max_length, [&](tk::Ui& e) {
              // Whole characters at the toolkit's own pace, so a slow drag
              // counts as far as a quick one.
              weft_ui::drag_number::Field whole;
              whole.min = 0;
              whole.max = 1000000;
              whole.decimals = 0;
              // The number editor works on a double, so the limit goes through a copy and back.
              // The minimum of 0 keeps the cast back to unsigned valid.
              double v = d.max_length->value;
              weft_ui::drag_number::show(e, e.make_id("limit"), v, whole, {110, 26});
              d.max_length->value = static_cast<std::uint32_t>(v);
            });
          if (d.button_style)
            row(g, "Button Style:", *d.button_style, [&](tk::Ui& e) {
              choice(e, "button-style", kChecks, static_cast<std::size_t>(d.button_style->value),
                     [&](std::size_t i) { d.button_style->value = static_cast<look::CheckStyle>(i); });
            });
          for (FlagRow& f : d.flags) {
            // A FlagRow keeps its value, mark and tick as separate members, while bool_row wants a
            // Change, so they are packed for the call. Only value and apply are copied back, as
            // the row doesn't edit mixed.
            Change<bool> c{f.value, f.mixed, f.apply};
            bool_row(g, f.label, c);
            f.value = c.value;
            f.apply = c.apply;
          }
          break;
      }
    });
    // What a tab's rows leave unsaid.
    std::optional<std::string_view> note;
    if (d.tab == 0) note = "To change locked fields, also set Locked to No.";
    else if (d.tab == 1 && d.font) note = "Font size 0 uses automatic sizing.";
    else if (d.tab == 2 && d.multiline) note = "Character limit 0 means no limit. A comb of characters needs a limit.";
    if (note) {
      tab.add_space(8);
      // The scope keeps the muted text colour from reaching anything drawn after the note.
      tab.scope([&](tk::Ui& muted) {
        muted.style_mut().visuals.override_text_color = theme::Tokens::get(muted.ctx()).text_muted;
        muted.label(i18n::t(*note));
      });
    }
  });
  // Measured from before the error text, so a message that appears makes the footer taller and the
  // rows shorter.
  const float footer_top = ui.cursor().y;
  if (d.error) {
    ui.add_space(8);
    ui.label(i18n::t(*d.error));
  }
  ui.separator();
  const std::array<dialogs::RowButton, 2> buttons{dialogs::RowButton{"OK", true}, dialogs::RowButton{"Cancel"}};
  // The result is compared with the untranslated names given above.
  if (const auto pressed = dialogs::button_row(ui, buttons)) {
    if (*pressed == "OK") out.ok = true;
    if (*pressed == "Cancel") out.cancel = true;
  }
  const float footer_now = ui.min_rect().max.y - footer_top;
  // A new height is used only in the next frame, so one is requested at once. Asking only on a
  // change lets the repainting stop when the layout has settled.
  if (footer_now != footer) {
    ui.ctx().memory().insert(footer_id, footer_now);
    ui.ctx().request_repaint();
  }
  return out;
}

}  // namespace quarn_desktop::tools::bulk_fields
