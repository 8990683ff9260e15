/*
 * Draws the PDF/A dialog and provides the texts that describe a document's declared standards and
 * the outcome of a conversion. body works on the caller's PdfaState: it may change the chosen
 * level and drop issues that belong to another level, then issue_list shows what is left.
 * Verifying, converting, removing the claim and closing are not done here; body reports them as
 * flags in BodyResult for the caller to act on.
 */
#include "quarn_desktop/dialogs/standards_ui.hpp"

#include <algorithm>
#include <array>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/labels.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_platform/ascii.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/tk/scroll_area.hpp"

namespace quarn_desktop::dialogs::standards_ui {

namespace tk = weft_ui::tk;
using quarn_preflight::Level;

namespace {

// Bounds of the list's height in points, without the 12 points of padding.
constexpr float kListMost = 260.0f;
constexpr float kListLeast = 120.0f;

// Draws the bordered list in one of three states: not verified yet, verified with no issues, or
// the issues themselves. The height of the wrapped text is known only after drawing, so each frame
// uses the height remembered from an earlier one.
void issue_list(tk::Ui& ui, const PdfaState& state, const Tokens& tokens) {
  tk::Context& ctx = ui.ctx();
  const float width = ui.available_rect().width();
  const tk::Id height_id = ui.make_id("pdfa-issues-height");
  const float height = std::max(kListLeast, ctx.memory().read<float>(height_id).value_or(kListLeast));
  // The 12 points are the 6 taken off at each side by the shrink below. A content height of 400
  // gives a box of 272 with 260 inside, and the rest scrolls; the least, 120, gives a box of 132.
  const tk::Rect area = tk::Rect::from_min_size(ui.cursor(), {width, std::min(kListMost, height) + 12.0f});
  ui.painter().rect_stroke(area, 4.0f, {1.0f, tokens.border});
  const tk::Rect inner = area.shrink(6.0f);
  tk::ScrollAreaOptions options;
  options.content_size = {inner.width(), height};
  tk::scroll_area(ui, ui.make_id("pdfa-issues"), inner, options, [&](tk::ScrollBody& body) {
    tk::Ui& list = body.ui();
    const float top = list.cursor().y;
    const tk::FontId font = family_font(ctx, "proportional", 13.0f);
    const tk::FontId small = family_font(ctx, "proportional", 12.0f);
    const std::string level = quarn_preflight::name(state.level);
    if (!state.issues) {
      wrapped_text(list, i18n::t("Verify to see what the document needs."), font, tokens.secondary_text);
    } else if (state.issues->empty()) {
      wrapped_text(
          list,
          i18n::fmt(i18n::t("QUARN's checks found no problems for {level}. This is not a validator result."),
                    {{"level", level}}),
          font, tokens.text);
    } else {
      for (const auto& issue : *state.issues) {
        std::string said = issue.said(i18n::words);
        // Page indexes count from zero, so index 0 is shown as page 1.
        if (issue.page)
          said += " " + i18n::fmt(i18n::t("(page {p})"), {{"p", std::to_string(*issue.page + 1)}});
        wrapped_text(list, said, font, tokens.text);
        std::string where = "ISO 19005 " + std::string(issue.clause);
        if (!issue.fixable) where += "  · " + i18n::t("not fixable here");
        wrapped_text(list, where, small, tokens.secondary_text);
        list.add_space(6.0f);
      }
    }
    // The measured height is stored only when it differs, and a repaint is asked for so that the
    // next frame uses it. Storing and repainting unconditionally would keep the window redrawing.
    const float measured = std::max(kListLeast, list.min_rect().max.y - top);
    if (measured != height) {
      ctx.memory().insert(height_id, measured);
      ctx.request_repaint();
    }
  });
  ui.advance_past(area);
}

}  // namespace

// The choices offered by the level list, in the order they are shown.
const std::vector<Level>& levels() {
  static const std::vector<Level> all{Level::A3b, Level::A2b};
  return all;
}

std::string declared_text(const quarn_preflight::Declared& declared) {
  std::string out;
  // Part 2 with conformance "B" becomes "PDF/A-2b".
  if (declared.pdfa) out = "PDF/A-" + std::to_string(declared.pdfa->part) + quarn_platform::ascii::lower(declared.pdfa->conformance);
  // A document that declares both standards gets them joined, as in "PDF/A-2b, PDF/UA-1"; the
  // comma is left out when PDF/UA stands alone.
  if (declared.pdfua) out += (out.empty() ? "" : ", ") + std::string("PDF/UA-") + std::to_string(*declared.pdfua);
  return out.empty() ? i18n::t("none") : out;
}

std::string converted_text(const std::optional<std::vector<quarn_preflight::Issue>>& issues, Level level) {
  if (!issues || issues->empty())
    return i18n::fmt(i18n::t("QUARN's checks now find no problems for {level}. This is not a validator "
                             "result. Save to keep the changes."),
                     {{"level", quarn_preflight::name(level)}});
  // One remaining problem has its own sentence, since the general one is worded for a plural
  // number.
  if (issues->size() == 1) return i18n::t("Fixed what could be fixed; 1 problem remains");
  return i18n::fmt(i18n::t("Fixed what could be fixed; {n} problems remain"),
                   {{"n", std::to_string(issues->size())}});
}

// Draws one frame of the dialog. The level choice is handled before the list is drawn, so a change
// is already reflected in the list of the same frame.
BodyResult body(tk::Ui& ui, PdfaState& state, const quarn_preflight::Declared& declared) {
  BodyResult result;
  const Tokens tokens = Tokens::get(ui.ctx());
  const tk::FontId font = family_font(ui.ctx(), "proportional", 13.0f);
  title_row(ui, "", "PDF/A", 18.0f);
  ui.add_space(8.0f);

  ui.horizontal([&](tk::Ui& row) {
    row.label(i18n::fmt(i18n::t("Declared conformance: {shown}"), {{"shown", declared_text(declared)}}));
    if (declared.pdfa) {
      // This edit is built only for its label, so the button reads the same as the edit is named
      // elsewhere; it is not applied here.
      const quarn_engine::edit::Edit removal(quarn_engine::edit::RemoveStandardId{0});
      if (pill_button_marked(row, i18n::edit_label(removal.label()), false, false).clicked)
        result.remove_claim = true;
    }
  });
  if (!declared.output_intents.empty()) {
    std::string list;
    for (const auto& intent : declared.output_intents) list += (list.empty() ? "" : ", ") + intent;
    wrapped_text(ui, i18n::fmt(i18n::t("Output intent: {list}"), {{"list", list}}), font, tokens.text);
  }
  ui.add_space(6.0f);

  // Kept so that picking the level already chosen does not throw away the issues found for it.
  const Level before = state.level;
  ui.horizontal([&](tk::Ui& row) {
    row.label(i18n::t("Conformance level:"));
    // The level names are the standard's own, in every language.
    weft_ui::combo::show(row, row.make_id("pdfa-level"),
                         weft_ui::combo::ComboBox::with(row.make_id("pdfa-level"))
                             .width(120.0f)
                             .selected_text(weft_ui::RichText(quarn_preflight::name(state.level))),
                         [&](tk::Ui& list) {
                           for (Level level : levels())
                             if (list.selectable(state.level == level, quarn_preflight::name(level)).clicked)
                               state.level = level;
                         });
  });
  // The issues were found for the previous level. Without them the list asks the user to verify
  // again instead of showing results under the wrong level's name.
  if (state.level != before) state.issues.reset();
  ui.add_space(8.0f);

  issue_list(ui, state, tokens);
  ui.add_space(12.0f);

  // Left to right: the conversion first, as the primary choice.
  ui.horizontal([&](tk::Ui& row) {
    // The three flags are independent of each other and start afresh with each frame's result.
    if (pill_button_marked(row, i18n::t("Save as PDF/A"), true, false).clicked) result.convert = true;
    if (pill_button_marked(row, i18n::t("Verify"), false, false).clicked) result.verify = true;
    if (pill_button_marked(row, i18n::t("Close"), false, false).clicked) result.close = true;
  });
  return result;
}

}  // namespace quarn_desktop::dialogs::standards_ui
