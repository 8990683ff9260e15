/*
 * Keeps the choices for making bookmarks from text styles and draws the dialog's content. A draft
 * holds the styles found and, for each bookmark level, an optional index into them. body draws one
 * row per level, writes clicks straight into the draft and returns whether to create or close,
 * leaving the edit itself to its caller. Levels are filled from the top without gaps:
 * clear_below_unset restores this after the rows are drawn, and chosen stops at the first gap.
 */
#include "quarn_desktop/dialogs/bookmark_styles_ui.hpp"

#include <functional>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_platform/numbers.hpp"
#include "quarn_platform/utf8.hpp"
#include "weft_ui/combo.hpp"

namespace quarn_desktop::dialogs::bookmark_styles_ui {

namespace tk = weft_ui::tk;

namespace {

constexpr float kLabelWidth = 72.0f;
constexpr float kChoiceWidth = 460.0f;

}  // namespace

TextStyleDraft TextStyleDraft::of(quarn_engine::doc_state::DocId doc, std::vector<TextStyleUse> styles) {
  TextStyleDraft d;
  d.document = doc;
  // With two or more styles the first level starts on the first of them. With fewer, nothing is
  // preset and "Create" stays disabled until the user picks one. The size must be read before the
  // move below empties the vector.
  if (styles.size() >= 2) d.levels[0] = 0;
  d.styles = std::move(styles);
  return d;
}

// The order is that of the levels, not of the styles: indices 2, 0, unset give styles[2] and then
// styles[0]. An index past the end stops the list just as an unset level does.
std::vector<TextStyle> TextStyleDraft::chosen() const {
  std::vector<TextStyle> out;
  for (const auto& level : levels) {
    if (!level || *level >= styles.size()) break;
    out.push_back(styles[*level].style);
  }
  return out;
}

// Once one level is unset, those after it are reset too: 1, unset, 3 becomes 1, unset, unset.
void TextStyleDraft::clear_below_unset() {
  bool unset = false;
  for (auto& level : levels) {
    if (unset) level.reset();
    unset = unset || !level;
  }
}

std::string style_label(const TextStyleUse& use) {
  std::string out = i18n::fmt(
      i18n::t("{font}, {size} pt"),
      {{"font", use.style.font}, {"size", quarn_platform::numbers::format_shortest(use.style.size)}});
  if (use.style.bold) out += ", " + i18n::t("bold");
  if (use.style.italic) out += ", " + i18n::t("italic");
  // The first 40 characters of the sample, not bytes.
  constexpr std::size_t kSampleChars = 40;
  // pos moves on by one whole character at a time, so the cut can't split a multi-byte one. A
  // sample of 41 two-byte characters is cut at byte 80 and gets the ellipsis, while one of exactly
  // 40 is shown in full.
  std::size_t pos = 0, chars = 0;
  while (pos < use.sample.size() && chars < kSampleChars) {
    quarn_platform::utf8::next_lossy(use.sample, pos);
    ++chars;
  }
  std::string sample = use.sample.substr(0, pos);
  if (pos < use.sample.size()) sample += "\u2026";
  out += " \u00b7 \u201c" + sample + "\u201d (" + i18n::trn(i18n::current(), use.lines, "{n} line", "{n} lines") + ")";
  return out;
}

BodyResult body(tk::Ui& ui, TextStyleDraft& draft) {
  const Tokens tokens = Tokens::get(ui.ctx());
  const tk::FontId font = family_font(ui.ctx(), "proportional", 13.0f);
  BodyResult out;
  title_row(ui, "", i18n::t("New bookmarks from text styles"), 18.0f);
  ui.add_space(8.0f);
  if (draft.styles.empty()) {
    wrapped_text(ui, i18n::t("This document has no text to make bookmarks from."), font, tokens.text);
    ui.add_space(12.0f);
    const std::array<RowButton, 1> row{RowButton{"Close", true}};
    out.close = button_row(ui, row).has_value();
    return out;
  }
  wrapped_text(ui,
               i18n::t("Every line set in the style chosen for a level becomes a bookmark of that level, under a new "
                       "first bookmark."),
               font, tokens.text);
  ui.add_space(10.0f);
  for (std::size_t level = 0; level < draft.levels.size(); ++level) {
    ui.horizontal([&](tk::Ui& row) {
      const std::string label = i18n::fmt(i18n::t("Level {n}"), {{"n", std::to_string(level + 1)}});
      const tk::Id label_id = grid_label(row, label, {kLabelWidth, 30.0f}, tokens.text);
      row.add_space(12.0f);
      // A level can be chosen only when the one above it is set, and the first is always open.
      row.set_enabled(level == 0 || draft.levels[level - 1].has_value());
      std::optional<std::size_t>& chosen = draft.levels[level];
      // Taken before the list is drawn, so the marked entry stays the same while a click changes
      // chosen. An index out of range is shown as "None".
      const bool valid = chosen && *chosen < draft.styles.size();
      // The level number in the id keeps the state of one combo apart from that of the others.
      const tk::Id id = tk::Id::from("text_style_level").with(std::to_string(level));
      weft_ui::combo::show(row, id,
                           weft_ui::combo::ComboBox::with(id).width(kChoiceWidth).selected_text(weft_ui::RichText(
                               valid ? style_label(draft.styles[*chosen]) : i18n::t("None"))),
                           [&](tk::Ui& list) {
                             if (list.selectable(!valid, i18n::t("None")).clicked) chosen.reset();
                             for (std::size_t i = 0; i < draft.styles.size(); ++i)
                               if (list.selectable(valid && *chosen == i, style_label(draft.styles[i])).clicked)
                                 chosen = i;
                           });
      // Ties the combo to its visible label for assistive tools. The node may be absent, so the
      // pointer is tested first.
      if (tk::AccessNode* combo = row.ctx().access().find(id)) combo->labelled_by = label_id;
    });
    ui.add_space(8.0f);
  }
  // Has to come before the buttons: if the user has just set the first level to "None", chosen()
  // must already be empty when "Create" is enabled or disabled.
  draft.clear_below_unset();
  ui.add_space(8.0f);
  // The row is laid out from the right: listed this way it reads "Create"
  // then "Cancel", left to right.
  const std::array<RowButton, 2> row{RowButton{"Cancel"}, RowButton{"Create", true, !draft.chosen().empty()}};
  const auto pressed = button_row(ui, row);
  // The result is compared with the untranslated button key. "Create" sets both flags, "Cancel"
  // only close, and with nothing pressed both stay false.
  out.create = pressed == "Create";
  out.close = pressed.has_value();
  return out;
}

}  // namespace quarn_desktop::dialogs::bookmark_styles_ui
