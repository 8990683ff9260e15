/*
 * Turns accessibility check results and user choices into dialogs, a results panel, and requests
 * for the caller. Plain functions come first: they clamp page ranges, word counts and toasts,
 * build the alternate text edit and work out the preview tile. The drawing functions below use
 * them and rerun each frame, changing the options, draft or view state passed in by reference.
 * Nothing here edits or checks a document: button presses come back as result flags, and panel
 * returns an optional action. Since widgets read state as they are drawn, some clicks only change
 * the layout from the next frame.
 */
#include "quarn_desktop/workflows/a11y_ui.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <functional>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/framed.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/popup.hpp"
#include "weft_ui/tk/text.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::workflows::a11y_ui {

namespace tk = weft_ui::tk;
namespace a11y = quarn_a11y;

// ---- Rules of the workflow ----

a11y::Options check_options(const CheckerOptions& options, std::size_t page_count) {
  // With all_pages set, the page list is left as constructed and the typed range is ignored.
  a11y::Options out;
  out.rules = options.rules;
  if (options.all_pages) return out;
  // An empty document counts as one page, because std::clamp needs its upper bound to be no lower
  // than its lower bound.
  const std::size_t last = std::max<std::size_t>(page_count, 1);
  const std::size_t to = std::clamp<std::size_t>(options.to_page, 1, last);
  // The start is clamped against the already clamped end, so the range holds at least one page.
  // With 5 pages, from 2 to 9 becomes 2 to 5; from 4 to 3 becomes 3 to 3.
  const std::size_t from = std::clamp<std::size_t>(options.from_page, 1, to);
  std::vector<std::size_t> pages;
  // Pages are typed from 1 but listed from 0, so a range of 2 to 5 yields 1, 2, 3, 4.
  for (std::size_t p = from; p <= to; ++p) pages.push_back(p - 1);
  out.pages = std::move(pages);
  return out;
}

// Brings the stored range itself into bounds so that the fields show what will be checked. The end
// is settled first because the start is limited by it: with 10 pages, from 7 to 3 turns into 3 to
// 3. A zero in either place becomes 1.
void clamp_range(CheckerOptions& options, std::size_t page_count) {
  const std::size_t last = std::max<std::size_t>(page_count, 1);
  options.to_page = options.to_page == 0 ? 1 : std::min(options.to_page, last);
  options.from_page = options.from_page == 0 ? 1 : std::min(options.from_page, options.to_page);
}

// Two checks can be compared only when both the rules and the pages agree; run_check uses this to
// decide whether the older report is kept.
bool same_options(const a11y::Options& a, const a11y::Options& b) { return a.rules == b.rules && a.pages == b.pages; }

namespace {

std::string status_name(Status status) { return i18n::t(a11y::display_name(status)); }

std::string count_line(Status status, std::size_t n) { return status_name(status) + ": " + std::to_string(n); }

}  // namespace

// Picks one message by severity: failures hide manual checks, and manual checks hide skipped
// rules. With 0 failed, 2 manual and 3 skipped, only the manual count is announced. The all-clear
// text needs all three counts to be zero, so a skipped rule is enough to withhold it.
std::string check_toast(const a11y::Report& report) {
  const std::size_t failed = report.count(Status::Failed);
  const std::size_t manual = report.count(Status::Manual);
  const std::size_t skipped = report.count(Status::Skipped);
  if (failed == 0 && manual == 0 && skipped == 0) return i18n::t("The checker found no problems in this document.");
  if (failed == 1) return i18n::t("The checker found 1 problem which may prevent the document from being fully accessible.");
  // One failure has its own sentence above, so this text is only used with a count of 2 or more.
  if (failed > 1)
    return i18n::fmt(
        i18n::t("The checker found {n} problems which may prevent the document from being fully accessible."),
        {{"n", std::to_string(failed)}});
  if (manual > 0) return count_line(Status::Manual, manual);
  return count_line(Status::Skipped, skipped);
}

// Follows the same order of severity as check_toast, but in a form short enough for the panel's
// top row. Because a failure hides the manual count here, panel adds that count on a line of its
// own when both are present.
std::string summary_label(const a11y::Report& report) {
  const std::size_t failed = report.count(Status::Failed);
  if (failed > 0) return i18n::trn(i18n::current(), failed, "{n} issue", "{n} issues");
  if (const std::size_t manual = report.count(Status::Manual)) return count_line(Status::Manual, manual);
  if (const std::size_t skipped = report.count(Status::Skipped)) return count_line(Status::Skipped, skipped);
  return i18n::t("No issues found");
}

// The first four lines are totals, present even when nothing changed. After them comes a line for
// each rule whose status or number of findings differs.
std::vector<std::string> compare_lines(const a11y::Report& before, const a11y::Report& now) {
  std::vector<std::string> out;
  for (Status s : {Status::Passed, Status::Failed, Status::Manual, Status::Skipped})
    out.push_back(status_name(s) + ": " + std::to_string(before.count(s)) + " \u2192 " + std::to_string(now.count(s)));
  for (const auto& result : now.results) {
    const a11y::RuleResult* was = before.result(result.rule);
    // A rule missing from the earlier report has nothing to be compared with and is left out. A
    // rule that stays Failed but goes from 5 findings to 3 is still listed, since the count is
    // compared as well as the status.
    if (!was || (was->status == result.status && was->findings.size() == result.findings.size())) continue;
    out.push_back(i18n::t(a11y::name(result.rule)) + ": " + status_name(was->status) + " (" +
                  std::to_string(was->findings.size()) + ") \u2192 " + status_name(result.status) + " (" +
                  std::to_string(result.findings.size()) + ")");
  }
  return out;
}

// Repeated endings are removed too, so "plan.pdf.pdf" gives "plan Accessibility Report.html". The
// view parameter is shortened in place, which leaves the caller's string untouched.
std::string report_file_name(std::string_view name) {
  while (name.ends_with(".pdf")) name.remove_suffix(4);
  while (name.ends_with(".PDF")) name.remove_suffix(4);
  return std::string(name) + " Accessibility Report.html";
}

namespace {

// Returns a view into the caller's characters, so the text must outlive the result. In alt_edit
// the argument may be a temporary, which lasts just until the comparison ends; keeping the view
// longer would leave it dangling.
std::string_view trimmed(std::string_view text) {
  // std::isspace is undefined for negative values other than EOF, and a plain char can be negative
  // for non-ASCII bytes, hence the cast.
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// Compares the draft with the figures as they were listed and gathers just the differences into
// one batch. An empty result means there is nothing to apply, which save_alt_text treats as a
// quiet finish.
std::optional<quarn_engine::edit::Edit> alt_edit(const AltDraft& draft) {
  namespace edit = quarn_engine::edit;
  std::vector<edit::Edit> edits;
  for (std::size_t i = 0; i < draft.figures.size(); ++i) {
    const auto& figure = draft.figures[i];
    // Decorative wins over typed text: the figure gets the mark and whatever stands in its text
    // field is dropped. The size checks allow a draft whose lists are shorter than its figures.
    if (i < draft.decorative.size() && draft.decorative[i]) {
      edits.emplace_back(edit::MarkDecorative{figure.reference.num});
      continue;
    }
    const std::string typed = i < draft.texts.size() ? draft.texts[i] : std::string();
    // Outer spaces don't count as a change, and a missing alternate text equals an empty one.
    // "Logo " against " Logo" makes no edit, while clearing an existing "Logo" does make one, with
    // empty text. The text is stored as typed, not trimmed.
    if (trimmed(typed) == trimmed(figure.alt.value_or(""))) continue;
    edits.emplace_back(edit::SetAltText{typed, figure.reference.num});
  }
  // Returning nothing here avoids applying a batch without any edits.
  if (edits.empty()) return std::nullopt;
  return edit::Edit(edit::Batch{"Set alternate text", std::move(edits)});
}

std::optional<quarn_render::raster::RenderRequest> preview_request(const quarn_render::inspect::model::PageInfo& page,
                                                                   std::size_t index, const quarn_a11y::Box& rect,
                                                                   float pixels_per_point) {
  // Starting from an inverted, infinite box lets the first corner set all four bounds. The order
  // of the declarators matters, because x1 and y1 are derived from x0.
  float x0 = std::numeric_limits<float>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  // All four corners are converted, not just two, because the change to view space may turn or
  // flip the box; the minimum and maximum then give an upright box whatever the corner order.
  for (auto [ux, uy] : {std::pair{rect[0], rect[1]}, std::pair{rect[2], rect[1]}, std::pair{rect[0], rect[3]},
                        std::pair{rect[2], rect[3]}}) {
    const auto [vx, vy] = page.user_to_view(static_cast<float>(ux), static_cast<float>(uy));
    x0 = std::min(x0, vx), y0 = std::min(y0, vy), x1 = std::max(x1, vx), y1 = std::max(y1, vy);
  }
  // Only what lies on the page is drawn.
  x0 = std::max(x0, 0.0f), y0 = std::max(y0, 0.0f);
  x1 = std::min(x1, page.size[0]), y1 = std::min(y1, page.size[1]);
  // A box wholly outside the page ends up with its edges crossed after the clipping above, and so
  // gets no request.
  if (!(x1 > x0 && y1 > y0)) return std::nullopt;
  // Sides under one point count as one, which keeps the divisions below from blowing up for a
  // hairline figure.
  const float w = std::max(x1 - x0, 1.0f), h = std::max(y1 - y0, 1.0f);
  // Fits the box into the 380 by 220 preview area, then multiplies by the screen's density. A box
  // of 190 by 55 points allows factors 2 and 4, so 2 is taken; at 2 pixels per point the scale is
  // 4 and the tile 760 by 220 pixels.
  const float scale = std::clamp(std::min(380.0f / w, 220.0f / h) * std::max(pixels_per_point, 1.0f), 0.05f, 32.0f);
  quarn_render::raster::RenderRequest request;
  request.page = index;
  request.scale = scale;
  // The tile is placed in scaled pixels, so the corner is multiplied by the scale too: x0 of 10 at
  // scale 4 gives 40. Clipping has already made the corner non-negative, which the unsigned cast
  // needs.
  const auto x = static_cast<std::uint32_t>(std::floor(x0 * scale));
  const auto y = static_cast<std::uint32_t>(std::floor(y0 * scale));
  request.tile = quarn_render::raster::Tile{x, y, static_cast<std::uint32_t>(std::max(1.0f, std::ceil(w * scale))),
                                            static_cast<std::uint32_t>(std::max(1.0f, std::ceil(h * scale)))};
  return request;
}

// Decides whether the Fix item of rule_menu is enabled. A rule added here also needs to be handled
// by the Fix branch of Accessibility::act, which treats the language apart from the others.
bool fix_offered(Rule rule, Status status) {
  return status == Status::Failed && (rule == Rule::PrimaryLanguage || rule == Rule::Title || rule == Rule::TabOrder);
}

std::string category_label(RuleCategory category, std::size_t failed) {
  const std::string label = i18n::t(a11y::name(category));
  // Without failures the bare name is returned; with 2 failed rules, the label is followed by "(2
  // issues)". The number counts rules, not findings.
  if (failed == 0) return label;
  return i18n::fmt(
      i18n::t("{label} ({issues})"),
      {{"label", label}, {"issues", i18n::trn(i18n::current(), failed, "{n} issue", "{n} issues")}});
}

// ---- Drawing ----

namespace {

constexpr float kTitleSize = 18.0f;
constexpr float kBodySize = 13.0f;
// Shared by the icon of a failed rule and the heading of a category holding one, so that the two
// match.
constexpr tk::Color32 kRed = tk::Color32::rgb(215, 55, 63);

tk::FontId body_font(const tk::Ui& ui, float size = kBodySize) {
  return dialogs::family_font(ui.ctx(), "proportional", size);
}
tk::FontId strong_font(const tk::Ui& ui, float size) { return dialogs::family_font(ui.ctx(), "semibold", size); }

// Takes the English text as the translation key, so callers pass the untranslated string.
void title(tk::Ui& ui, std::string_view english) {
  dialogs::title_row(ui, "", i18n::t(english), kTitleSize);
  ui.add_space(8.0f);
}

// The heading sits above the frame and is not part of it. The salt gives each frame its own id, so
// it must differ between sections of the same dialog.
void section(tk::Ui& ui, std::string_view salt, const std::string& heading, tk::Color32 fill,
             const std::function<void(tk::Ui&)>& add) {
  dialogs::wrapped_text(ui, heading, strong_font(ui, 13.0f), dialogs::Tokens::get(ui.ctx()).text);
  ui.add_space(4.0f);
  widgets::framed(ui, ui.make_id(salt), fill, 10.0f, add);
  ui.add_space(8.0f);
}

// Sizes the label to its text, with 2 points to spare, and returns its id so that a control next
// to it can be named by it for assistive technology.
tk::Id row_label(tk::Ui& row, std::string_view text) {
  const float width = widgets::text_width(row.ctx(), text, body_font(row));
  return dialogs::grid_label(row, text, {width + 2.0f, 28.0f}, dialogs::Tokens::get(row.ctx()).text);
}

}  // namespace

OptionsResult options_body(tk::Ui& ui, CheckerOptions& options, std::size_t page_count) {
  OptionsResult out;
  const std::size_t pages = std::max<std::size_t>(page_count, 1);
  // Done on each frame before anything is drawn, since the page count can change while the options
  // live on. It also puts right a start typed beyond the end, which the fields below permit until
  // the next frame.
  clamp_range(options, pages);
  const dialogs::Tokens tokens = dialogs::Tokens::get(ui.ctx());
  title(ui, "Accessibility Checker Options");

  section(ui, "report", i18n::t("Report Options"), tokens.panel_fill,
          [&](tk::Ui& s) { widgets::toggle(s, options.create_report, i18n::t("Create accessibility report")); });

  section(ui, "pages", i18n::t("Page Range"), tokens.panel_fill, [&](tk::Ui& s) {
    s.horizontal([&](tk::Ui& row) {
      row.style_mut().spacing.item_spacing.x = 6;
      widgets::radio_value(row, options.all_pages, true, i18n::t("All pages in document"));
      widgets::radio_value(row, options.all_pages, false, i18n::t("Pages from"));
      row.scope([&](tk::Ui& fields) {
        // The range stays visible but can't be edited while all pages are chosen; its numbers are
        // kept for when the choice changes back.
        fields.set_enabled(!options.all_pages);
        fields.horizontal([&](tk::Ui& r) {
          r.style_mut().spacing.item_spacing.x = 6;
          const weft_ui::drag_number::Field field{1.0, 1.0, static_cast<double>(pages), 0, ""};
          double from = static_cast<double>(options.from_page), to = static_cast<double>(options.to_page);
          weft_ui::drag_number::show(r, r.make_id("a11y-from"), from, field, {64.0f, 26.0f});
          row_label(r, i18n::t("to"));
          weft_ui::drag_number::show(r, r.make_id("a11y-to"), to, field, {64.0f, 26.0f});
          // The number fields work on doubles, so the values are copied back through a clamp
          // before the cast, where a negative number would be undefined for an unsigned type. Each
          // end is clamped on its own here, not against the other.
          options.from_page = static_cast<std::size_t>(std::clamp(from, 1.0, static_cast<double>(pages)));
          options.to_page = static_cast<std::size_t>(std::clamp(to, 1.0, static_cast<double>(pages)));
        });
      });
    });
  });

  const std::string checking = i18n::fmt(i18n::t("Checking Options ({on} of 32 in all categories)"),
                                         {{"on", std::to_string(options.rules.size())}});
  section(ui, "rules", checking, tokens.panel_fill, [&](tk::Ui& s) {
    s.horizontal([&](tk::Ui& row) {
      row.style_mut().spacing.item_spacing.x = 6;
      const tk::Id by = row_label(row, i18n::t("Category:"));
      const tk::Id id = row.make_id("a11y-category");
      auto shown = weft_ui::combo::show(
          row, id, weft_ui::combo::ComboBox::with(id).width(260.0f).selected_text(i18n::t(a11y::name(options.category)).str()),
          [&](tk::Ui& list) {
            for (RuleCategory c : a11y::all_categories())
              if (list.selectable(c == options.category, i18n::t(a11y::name(c))).clicked) options.category = c;
          });
      // Ties the combo box to the "Category:" label, so assistive technology can announce the two
      // together.
      row.ctx().access().node(shown.response.id).labelled_by = by;
    });
    s.add_space(4.0f);
    // Above the rules, so the boxes below already show what a click chose
    // (the count in the heading shows it from the next frame).
    s.horizontal([&](tk::Ui& row) {
      const bool all = row.button(i18n::t("Select All")).clicked;
      const bool none = row.button(i18n::t("Clear All")).clicked;
      // Both buttons act on the shown category alone; choices made in other categories stay as
      // they are.
      for (Rule rule : a11y::all_rules()) {
        if (a11y::category(rule) != options.category) continue;
        if (all) options.rules.insert(rule);
        if (none) options.rules.erase(rule);
      }
      // The heading was built before this click was handled, so another frame is asked for to
      // bring its count up to date.
      if (all || none) row.ctx().request_repaint();
    });
    s.add_space(4.0f);
    for (Rule rule : a11y::all_rules()) {
      if (a11y::category(rule) != options.category) continue;
      // The toggle works on a copy, because membership in the set is not a bool that it could
      // write to; a change is then carried over by inserting or erasing.
      bool on = options.rules.contains(rule);
      if (widgets::toggle(s, on, i18n::t(a11y::description(rule))).changed) {
        if (on)
          options.rules.insert(rule);
        else
          options.rules.erase(rule);
      }
    }
  });

  widgets::toggle(ui, options.show_on_start, i18n::t("Show this dialog when the Checker starts"));
  ui.add_space(10.0f);
  const std::array<dialogs::RowButton, 2> buttons{dialogs::RowButton{"Start Checking", true},
                                                  dialogs::RowButton{"Cancel"}};
  // The pressed button is recognised by its English label, so this text must match the one in the
  // array above exactly. The conditional picks which of the two flags is set.
  if (auto pressed = dialogs::button_row(ui, buttons)) (*pressed == "Start Checking" ? out.start : out.cancel) = true;
  return out;
}

AltResult alt_body(tk::Ui& ui, AltDraft& draft) {
  AltResult out;
  const dialogs::Tokens tokens = dialogs::Tokens::get(ui.ctx());
  title(ui, "Set Alternate Text");
  // Without figures there is nothing to index, so the dialog ends here with a single button,
  // before the code below that relies on at least one figure.
  if (draft.figures.empty()) {
    dialogs::wrapped_text(ui, i18n::t("This document has no tagged figures."), body_font(ui), tokens.secondary_text);
    ui.add_space(10.0f);
    const std::array<dialogs::RowButton, 1> close{dialogs::RowButton{"Close", true}};
    if (dialogs::button_row(ui, close)) out.close = true;
    return out;
  }
  const std::size_t n = draft.figures.size();
  // Restores what the rest of the function indexes by: a valid position, and one text and one flag
  // per figure. Subtracting 1 from n is sound only because the empty case has already returned.
  draft.index = std::min(draft.index, n - 1);
  draft.texts.resize(n);
  draft.decorative.resize(n, false);
  const auto& figure = draft.figures[draft.index];
  const std::string on_page =
      figure.page ? i18n::fmt(i18n::t(" on page {p}"), {{"p", std::to_string(*figure.page + 1)}})
                  : std::string();
  dialogs::wrapped_text(
      ui,
      i18n::fmt(i18n::t("Figure {i} of {n}{page}"),
                {{"i", std::to_string(draft.index + 1)}, {"n", std::to_string(n)}, {"page", on_page}}),
      body_font(ui), tokens.secondary_text);
  ui.add_space(6.0f);

  // The preview area keeps its size whether or not a picture is shown.
  widgets::framed(ui, ui.make_id("alt-preview"), tokens.panel_fill, 8.0f, [&](tk::Ui& area) {
    const tk::Response r = area.allocate_exact({380.0f, 220.0f}, tk::Sense::hover());
    // The stored picture is used only if it was made for the figure now shown. Accessibility::draw
    // loads it before calling this function, so after a move the new picture arrives with the next
    // frame.
    if (draft.preview && draft.preview_index == draft.index && draft.preview_pixels.x > 0 && draft.preview_pixels.y > 0) {
      // Fitted to the area, never more than twice its own size.
      const tk::Vec2 px = draft.preview_pixels;
      // A picture of 760 by 220 pixels gives factors 0.5, 1 and 2, so it is drawn at 380 by 110.
      // One of 20 by 20 stops at factor 2 and is drawn at 40 by 40.
      const float fit = std::min({380.0f / px.x, 220.0f / px.y, 2.0f});
      const tk::Vec2 size{px.x * fit, px.y * fit};
      const tk::Vec2 c = r.rect.center();
      area.painter().image(*draft.preview, tk::Rect::from_min_size({c.x - size.x * 0.5f, c.y - size.y * 0.5f}, size),
                           tk::Color32::white());
      return;
    }
    const tk::FontId font = body_font(area);
    const float w = widgets::text_width(area.ctx(), i18n::t("No preview"), font);
    widgets::paint_left(area, {r.rect.center().x - w * 0.5f, r.rect.center().y}, i18n::t("No preview"), font,
                        tokens.muted_text, r.rect.width());
  }, 380.0f);
  ui.add_space(8.0f);

  // Read before the text field is drawn, so a click on the toggle below enables or disables the
  // field from the next frame.
  bool decorative = draft.decorative[draft.index];
  ui.scope([&](tk::Ui& group) {
    group.set_enabled(!decorative);
    dialogs::wrapped_text(group, i18n::t("Alternate text"), body_font(group), tokens.text);
    // Edits the draft's string in place. The index is part of the field's id, so moving to another
    // figure doesn't carry one field's identity over to a different text.
    tk::TextEdit::multiline(draft.texts[draft.index])
        .id(group.make_id("alt-text").with(static_cast<std::uint64_t>(draft.index)))
        .desired_width(380.0f)
        .desired_rows(3)
        .hint_text(i18n::t("Describe the figure"))
        .label(i18n::t("Alternate text"))
        .show(group);
  });
  // Marking a figure leaves its typed text in the draft, so unmarking it before saving brings the
  // text back.
  if (widgets::toggle(ui, decorative, i18n::t("Decorative figure")).changed) draft.decorative[draft.index] = decorative;
  ui.add_space(10.0f);

  ui.horizontal([&](tk::Ui& row) {
    row.scope([&](tk::Ui& b) {
      // The index is unsigned, so stepping back from 0 would wrap to a huge number; the button is
      // disabled there.
      b.set_enabled(draft.index > 0);
      if (widgets::icons::button(b, "chevron-left", 28.0f, false, i18n::t("Previous figure")).clicked) --draft.index;
    });
    row.scope([&](tk::Ui& b) {
      b.set_enabled(draft.index + 1 < n);
      if (widgets::icons::button(b, "chevron-right", 28.0f, false, i18n::t("Next figure")).clicked) ++draft.index;
    });
    const std::array<dialogs::RowButton, 2> buttons{dialogs::RowButton{"Save & Close", true},
                                                    dialogs::RowButton{"Cancel"}};
    // Anything other than "Cancel" counts as save. The draft is only changed in memory here; the
    // flags tell the caller what to do with it.
    if (auto pressed = dialogs::button_row(row, buttons)) (*pressed == "Cancel" ? out.close : out.save) = true;
  });
  return out;
}

namespace {

std::string_view status_icon(Status status) {
  switch (status) {
    case Status::Passed: return "circle-check";
    case Status::Failed: return "circle-x";
    case Status::Manual: return "circle-help";
    case Status::Skipped: return "circle-dashed";
  }
  // Reached only if the value is none of the four enumerators.
  return "square";
}

tk::Color32 status_colour(Status status, const theme::Tokens& tokens) {
  switch (status) {
    case Status::Passed: return tk::Color32::rgb(45, 157, 79);
    case Status::Failed: return kRed;
    case Status::Manual: return tk::Color32::rgb(217, 142, 4);
    case Status::Skipped: return tokens.text_faint;
  }
  return tokens.text_faint;
}

// Wrapped text that answers clicks, announced under `role`.
tk::Response clickable_text(tk::Ui& ui, tk::Id id, std::string_view text, const tk::FontId& font, tk::Color32 colour,
                            tk::Role role) {
  tk::TextFormat format{font, colour};
  auto galley = ui.ctx().fonts().layout(tk::LayoutJob::simple(text, format, std::max(ui.available_size().x, 1.0f)));
  tk::Response r = ui.allocate_exact(galley->size(), tk::Sense::clicks(), id);
  ui.painter().galley(r.rect.min, *galley);
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  node.role = role;
  node.label = std::string(text);
  return r;
}

// A block indented as the findings and explanations are.
void indented(tk::Ui& ui, std::string_view salt, const std::function<void(tk::Ui&)>& add) {
  // The block is drawn in a child area whose height is known only once its content has been added.
  // The parent is then moved past it by hand; otherwise the next row would be drawn over the
  // block.
  const tk::Rect avail = ui.available_rect();
  const tk::Rect inner = tk::Rect::from_min_max({avail.min.x + 46.0f, avail.min.y}, {avail.max.x - 4.0f, avail.max.y});
  tk::Ui body = ui.child_with_id(inner, ui.make_id(salt));
  add(body);
  ui.advance_past(tk::Rect::from_min_size(avail.min, {avail.width(), body.min_rect().height() + 6.0f}));
}

void rule_menu(tk::Ui& ui, const tk::Response& row, const a11y::RuleResult& result, A11yState& state,
               std::optional<A11yAction>& out) {
  tk::Context& ctx = ui.ctx();
  tk::Popup menu;
  // The id comes from the row, so each rule has its own menu and its own remembered position.
  menu.id = row.id.with("rule-menu");
  const tk::Id anchor_id = menu.id.with("anchor");
  if (row.secondary_clicked) {
    // The click position is stored because the menu stays open over many frames while the pointer
    // moves on; reading the pointer each time would drag the menu along.
    if (auto pos = ctx.input().pointer_pos) ctx.memory().insert(anchor_id, *pos);
    ctx.open_popup(menu.id);
  }
  if (!menu.is_open(ctx)) return;
  // A rectangle without size makes the menu open at the clicked point and not at the row.
  if (auto at = ctx.memory().read<tk::Vec2>(anchor_id)) menu.anchor = tk::Rect::from_min_size(*at, {0.0f, 0.0f});
  menu.close = tk::PopupClose::CloseOnClickOutside;
  bool chosen = false;
  menu.show(ctx, [&](tk::Ui& body) {
    body.set_min_width(170.0f);
    // Draws one entry and reports its click, which counts only if the entry is enabled. It also
    // notes in chosen that some entry was taken, whichever it was.
    auto item = [&](std::string_view english, bool enabled) {
      bool clicked = false;
      body.scope([&](tk::Ui& s) {
        s.set_enabled(enabled);
        tk::Response r = s.selectable(false, i18n::t(english));
        ctx.access().node(r.id).role = tk::Role::MenuItem;
        clicked = r.clicked && enabled;
      });
      chosen = chosen || clicked;
      return clicked;
    };
    if (item("Fix", fix_offered(result.rule, result.status))) out = action::Fix{result.rule};
    if (item("Skip Rule", result.status != Status::Skipped)) out = action::SkipRule{result.rule};
    if (item("Explain", true)) {
      // One rule at most is explained at a time: choosing another replaces it, and choosing the
      // same one again hides it. This only changes view state, so no action is sent.
      if (state.explained == result.rule)
        state.explained.reset();
      else
        state.explained = result.rule;
    }
    body.separator();
    if (item("Check Again", true)) out = action::CheckAgain{};
    if (item("Show Report", true)) out = action::ShowReport{};
    if (item("Options\u2026", true)) out = action::OpenOptions{};
  });
  // The menu closes by itself only on a click outside, so picking an entry has to close it here.
  if (chosen) ctx.close_popup(menu.id);
}

void rule_row(tk::Ui& ui, const theme::Tokens& tokens, const a11y::RuleResult& result, A11yState& state,
              std::optional<A11yAction>& out) {
  const std::string text =
      i18n::fmt(i18n::t("{rule} - {status}"),
                {{"rule", i18n::t(a11y::name(result.rule))}, {"status", status_name(result.status)}});
  // Built from the rule's value and not its position, so the row keeps its id when the list around
  // it changes.
  const tk::Id id = ui.make_id("a11y-rule").with(static_cast<std::uint64_t>(result.rule));
  const tk::FontId font = dialogs::family_font(ui.ctx(), "proportional", 12.5f);
  const float width = ui.available_rect().width();
  // Leaves room for the 24 point indent, the 15 point icon and the 6 point gap: a width of 300
  // leaves 255 for the text, which wraps beyond that.
  const float text_width = std::max(1.0f, width - 24.0f - 21.0f);
  tk::TextFormat format{font, tokens.text};
  auto galley = ui.ctx().fonts().layout(tk::LayoutJob::simple(text, format, text_width));
  const float height = std::max(galley->size().y, 18.0f);
  tk::Response r = ui.allocate_exact({width, height}, tk::Sense::clicks(), id);
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  node.role = tk::Role::Button;
  node.label = text;
  // Only the painting is skipped for a row scrolled out of sight. Its space, its click handling
  // and its accessibility node are still needed, or the content would change height while
  // scrolling.
  if (ui.clip_rect().intersects(r.rect)) {
    const tk::Rect icon =
        tk::Rect::from_min_size({r.rect.min.x + 24.0f, r.rect.center().y - 7.5f}, {15.0f, 15.0f});
    widgets::icons::paint(ui, icon, status_icon(result.status), 15.0f, status_colour(result.status, tokens));
    ui.painter().galley({icon.max.x + 6.0f, r.rect.center().y - galley->size().y * 0.5f}, *galley);
  }
  if (r.clicked && !result.findings.empty()) {
    // erase returns 0 when the rule wasn't expanded, in which case it is added, so one click
    // handler serves both directions.
    if (!state.expanded.erase(result.rule)) state.expanded.insert(result.rule);
  }
  rule_menu(ui, r, result, state, out);

  if (state.explained == result.rule)
    indented(ui, "explained", [&](tk::Ui& s) {
      widgets::wrapped_text(s, i18n::t(a11y::explanation(result.rule)), body_font(s, 12.0f), tokens.text_muted, false);
    });
  if (state.expanded.contains(result.rule))
    indented(ui, "findings", [&](tk::Ui& s) {
      for (std::size_t i = 0; i < result.findings.size(); ++i) {
        const a11y::Finding& f = result.findings[i];
        const std::string said = f.said(i18n::words);
        const tk::Id fid = s.make_id("finding").with(static_cast<std::uint64_t>(result.rule)).with(static_cast<std::uint64_t>(i));
        // A finding tied to an element opens its tag, passing along the page and place if known.
        // One with just a page goes there, and one with neither is plain text that can't be
        // clicked.
        if (f.element) {
          auto fr = clickable_text(s, fid, said, body_font(s, 12.0f), tokens.text_muted, tk::Role::Button);
          widgets::hover_text(s, fr, i18n::t("Tags"));
          if (fr.clicked) out = action::ShowTag{f.page, f.rect, *f.element};
        } else if (f.page) {
          auto fr = clickable_text(s, fid, said, body_font(s, 12.0f), tokens.text_muted, tk::Role::Button);
          widgets::hover_text(s, fr, i18n::t("Go to the page"));
          if (fr.clicked) out = action::GoToPage{*f.page, f.rect};
        } else {
          widgets::wrapped_text(s, said, body_font(s, 12.0f), tokens.text_muted, false);
        }
      }
    });
}

}  // namespace

// Returns at most one action per frame; all widgets write to the same variable, so a later one
// would replace an earlier one. Changes to what is expanded, collapsed or explained go straight
// into the state and are not reported.
std::optional<A11yAction> panel(tk::Ui& ui, const theme::Tokens& tokens, A11yState& state, DocId active) {
  std::optional<A11yAction> out;
  // A report of another document is treated like no report at all, so its findings can't be shown
  // for, or acted on in, the wrong document.
  if (!state.report || !(state.report->first == active)) {
    ui.add_space(24.0f);
    const tk::Rect row = ui.allocate_space({ui.available_rect().width(), 32.0f});
    widgets::icons::paint(ui, tk::Rect::from_min_size({row.center().x - 16.0f, row.min.y}, {32.0f, 32.0f}),
                          "accessibility", 32.0f, tokens.text_faint);
    ui.add_space(6.0f);
    widgets::wrapped_text(ui, i18n::t("This document hasn't been checked yet."), body_font(ui), tokens.text_muted, false);
    ui.add_space(6.0f);
    if (dialogs::pill_button_marked(ui, i18n::t("Check for accessibility"), true, false).clicked)
      out = action::OpenOptions{};
    return out;
  }
  const a11y::Report& report = state.report->second;
  const std::size_t failed = report.count(Status::Failed);
  const std::size_t manual = report.count(Status::Manual);

  ui.horizontal([&](tk::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 6;
    const std::string label = summary_label(report);
    const float w = widgets::text_width(row.ctx(), label, body_font(row));
    dialogs::grid_label(row, label, {w + 2.0f, 28.0f}, tokens.text_muted);
    if (dialogs::pill_button_marked(row, i18n::t("Check again"), false, false).clicked) out = action::CheckAgain{};
    const tk::Response report_button = dialogs::pill_button_marked(row, i18n::t("Report"), false, false);
    widgets::hover_text(row, report_button, i18n::t("Show the accessibility report"));
    if (report_button.clicked) out = action::ShowReport{};
  });
  // summary_label leaves out the manual count as soon as something failed. With 2 failed and 3
  // manual, the top row names the issues and this line the manual checks.
  if (failed > 0 && manual > 0)
    widgets::wrapped_text(ui, count_line(Status::Manual, manual), body_font(ui), tokens.text_muted, false);

  if (state.previous && state.previous->first == active) {
    const tk::Id open_key = ui.make_id("a11y-compare-open");
    // The comparison starts unfolded, and the choice is kept in the context's memory, apart from
    // the workflow state.
    bool open = ui.ctx().memory().read<bool>(open_key).value_or(true);
    ui.horizontal([&](tk::Ui& row) {
      if (widgets::icons::button(row, open ? "chevron-down" : "chevron-right", 20.0f, false,
                                 i18n::t(open ? "Collapse" : "Expand"))
              .clicked)
        open = !open;
      widgets::wrapped_text(row, i18n::t("Compare"), strong_font(row, 13.0f), tokens.text, false);
    });
    ui.ctx().memory().insert(open_key, open);
    if (open)
      for (const std::string& line : compare_lines(state.previous->second, report))
        widgets::wrapped_text(ui, line, body_font(ui, 12.0f), tokens.text_muted, false);
  }
  ui.add_space(6.0f);

  for (RuleCategory category : a11y::all_categories()) {
    // The pointers lead into the report and are used only within this pass of the loop, while the
    // report isn't changed.
    std::vector<const a11y::RuleResult*> results;
    std::size_t category_failed = 0;
    for (const auto& r : report.results)
      if (a11y::category(r.rule) == category) {
        results.push_back(&r);
        if (r.status == Status::Failed) ++category_failed;
      }
    // This copy from the start of the frame drives the arrow, the toggle and the skipping of rows
    // alike, so a click takes effect as a whole on the next frame.
    const bool collapsed = state.collapsed.contains(category);
    bool toggle = false;
    ui.horizontal([&](tk::Ui& row) {
      row.style_mut().spacing.item_spacing.x = 4;
      if (widgets::icons::button(row, collapsed ? "chevron-right" : "chevron-down", 20.0f, false,
                                 i18n::t(collapsed ? "Expand" : "Collapse"))
              .clicked)
        toggle = true;
      const tk::Id id = row.make_id("a11y-category").with(static_cast<std::uint64_t>(category));
      if (clickable_text(row, id, category_label(category, category_failed), strong_font(row, 13.0f),
                         category_failed > 0 ? kRed : tokens.text, tk::Role::Button)
              .clicked)
        toggle = true;
    });
    if (toggle) {
      if (collapsed)
        state.collapsed.erase(category);
      else
        state.collapsed.insert(category);
    }
    if (collapsed) continue;
    for (const a11y::RuleResult* r : results) rule_row(ui, tokens, *r, state, out);
  }
  return out;
}

}  // namespace quarn_desktop::workflows::a11y_ui
