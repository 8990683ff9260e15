/*
 * Draws the dialog for cleaning up scanned pages, runs the cleaning job and words its progress and
 * its result. body edits an EnhanceDraft in place on each frame and answers which button was
 * pressed, while page_list turns the draft's scope into page indexes for the job. run_clean
 * carries counts and the cancel wish between the job and its viewer through a shared
 * EnhanceProgress, and leaves the outcome there as its last step. progress_card and summary turn
 * the counts and the finished report into text for the user.
 */
#include "quarn_desktop/workflows/ocr_enhance_ui.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "widgets/tooltip.hpp"
#include "quarn_desktop/workflows/ocr_ui.hpp"
#include "widgets/slider.hpp"

namespace quarn_desktop::workflows::ocr_enhance_ui {

namespace tk = weft_ui::tk;

// Pages count from 1 in the draft and from 0 in the list: from 3 and to 5 give {2, 3, 4}. A from
// of 0 is read as 1, since p - 1 would otherwise wrap round to a huge index. All gives an empty
// list, and so does a range whose from lies past to; body puts the two in order at the start of
// each frame.
std::vector<std::size_t> EnhanceDraft::page_list(std::size_t current) const {
  switch (scope) {
    case Scope::All: return {};
    case Scope::Current: return {current};
    case Scope::Range: {
      std::vector<std::size_t> out;
      for (std::size_t p = std::max<std::uint32_t>(from, 1); p <= to; ++p) out.push_back(p - 1);
      return out;
    }
  }
  return {};
}

bool can_enhance(const ScanCleanSettings& s) { return s.level > 0 || s.edge_shadows || s.despeckle; }

namespace {

void heading(tk::Ui& ui, std::string_view text) {
  dialogs::wrapped_text(ui, text, dialogs::family_font(ui.ctx(), "semibold", 13.0f),
                        dialogs::Tokens::get(ui.ctx()).text);
  ui.add_space(4.0f);
}

// A section of the dialog: its heading, then its controls inside a rounded
// outline. The outline is drawn once the controls have taken their place,
// so it is exact in the frame they are drawn; it is stroked, not filled, so
// it does not cover them. Assistive tools see the group under the heading.
void section(tk::Ui& ui, std::string_view salt, std::string_view title, const std::function<void(tk::Ui&)>& add) {
  constexpr float kMargin = 8.0f;
  heading(ui, title);
  const tk::Vec2 top = ui.cursor();
  const float width = ui.available_rect().width();
  const tk::Id id = ui.make_id(salt);
  // The height of the controls is not known yet, so the child may use everything down to the
  // parent's bottom edge, and the part it did use sets the frame afterwards. Controls 60 high give
  // a frame of 60 + 2 * 8 = 76.
  tk::Ui inner = ui.child_with_id(
      tk::Rect::from_min_max({top.x + kMargin, top.y + kMargin}, {top.x + width - kMargin, ui.max_rect().max.y}), id);
  add(inner);
  const tk::Rect frame = tk::Rect::from_min_max(top, {top.x + width, inner.min_rect().max.y + kMargin});
  ui.painter().rect_stroke(frame, 6.0f, tk::Stroke{1.0f, dialogs::Tokens::get(ui.ctx()).border});
  // The controls were placed in the child, so the parent has to be moved past the frame here, or
  // what follows would be drawn over it.
  ui.advance_past(frame);
  tk::AccessNode& node = ui.ctx().access().node(id.with("group"));
  node.role = tk::Role::Group;
  node.label = std::string(title);
  node.bounds = frame;
}

void row(tk::Ui& ui, const std::function<void(tk::Ui&)>& add) {
  ui.horizontal([&](tk::Ui& r) {
    r.style_mut().spacing.item_spacing.x = 6;
    add(r);
  });
}

}  // namespace

BodyResult body(tk::Ui& ui, EnhanceDraft& d, std::size_t page_count) {
  BodyResult out;
  // An empty document still gives a limit of 1, which keeps the number fields' range valid. to is
  // bounded first because from is bounded by it: with 10 pages, from 12 and to 20 become to 10 and
  // then from 10.
  const std::uint32_t most = static_cast<std::uint32_t>(std::clamp<std::size_t>(page_count, 1, UINT32_MAX));
  d.to = d.to == 0 ? 1 : std::min(d.to, most);
  d.from = d.from == 0 ? 1 : std::min(d.from, d.to);
  const auto text = dialogs::Tokens::get(ui.ctx()).text;

  dialogs::title_row(ui, "", i18n::t("Enhance Scanned File"), 18.0f);
  ui.add_space(6.0f);
  dialogs::wrapped_text(ui,
                        i18n::t("Cleans up the scanned pictures in place: recognized text, comments and links on the "
                                "pages stay as they are."),
                        dialogs::family_font(ui.ctx(), "proportional", 13.0f), text);
  ui.add_space(8.0f);

  section(ui, "enhance-pages", i18n::t("Pages"), [&](tk::Ui& g) {
    widgets::radio_value(g, d.scope, Scope::All, i18n::t("All pages"));
    widgets::radio_value(g, d.scope, Scope::Current, i18n::t("Current page"));
    row(g, [&](tk::Ui& r) {
      widgets::radio_value(r, d.scope, Scope::Range, i18n::t("From"));
      ocr_ui::range_fields(r, "enhance", d.from, d.to, most, d.scope == Scope::Range);
    });
  });
  ui.add_space(8.0f);

  section(ui, "enhance-filters", i18n::t("Filters"), [&](tk::Ui& g) {
    row(g, [&](tk::Ui& r) {
      const std::string name = i18n::t("Background removal");
      dialogs::grid_label(r, name, {150.0f, 26.0f}, text);
      // The slider works on a float copy because the setting is a whole number held in a byte. It
      // is written back only after a move, and clamped before rounding so that the cast fits: 42.6
      // is stored as 43.
      float level = d.settings.level;
      const widgets::SliderOut moved =
          widgets::slider(r, r.make_id("enhance-level"), level, 0.0f, 100.0f, 220.0f, name);
      widgets::hover_text(r, moved.response,
                          i18n::t("Evens out the paper so a grey or yellowed background turns white, and darkens "
                                  "faint strokes. 0 is off."));
      if (moved.changed) d.settings.level = static_cast<std::uint8_t>(std::lround(std::clamp(level, 0.0f, 100.0f)));
    });
    auto edges = widgets::toggle(g, d.settings.edge_shadows, i18n::t("Edge shadow removal"));
    widgets::hover_text(g, edges,
                        i18n::t("Lightens shadows along the edges of the scan, such as a book's gutter or a copier's "
                                "dark border"));
    auto specks = widgets::toggle(g, d.settings.despeckle, i18n::t("Despeckle"));
    widgets::hover_text(g, specks,
                        i18n::t("Removes isolated dark specks such as dust and scanner noise. The only filter black "
                                "and white scans take."));
  });
  ui.add_space(12.0f);

  const std::array<dialogs::RowButton, 2> buttons{dialogs::RowButton{"Enhance", true, can_enhance(d.settings)},
                                                  dialogs::RowButton{"Cancel"}};
  // The pressed button is known by its name, and whatever is not "Cancel" counts as Enhance.
  // Renaming Cancel or adding a third button means changing this test as well.
  if (auto pressed = dialogs::button_row(ui, buttons)) (*pressed == "Cancel" ? out.cancel : out.enhance) = true;
  return out;
}

// done counts finished images, while the text names the one being worked on: 2 of 5 fills 0.4 of
// the bar and reads "image 3 of 5". Both are capped, so 5 of 5 does not read "image 6". A total of
// 0 shows a full bar and "image 1 of 1". Cancelling changes the text but keeps the bar where it
// was.
Card progress_card(std::size_t done, std::size_t total, bool cancelling) {
  Card card;
  card.fraction = total == 0 ? 1.0f : float(std::min(done, total)) / float(total);
  if (cancelling) {
    card.text = i18n::t("Cancelling\u2026");
    return card;
  }
  const std::size_t t = std::max<std::size_t>(total, 1);
  card.text = i18n::fmt(i18n::t("Enhancing scans\u2026 image {d} of {t}"),
                        {{"d", std::to_string(std::min(done + 1, t))}, {"t", std::to_string(t)}});
  return card;
}

namespace {

std::string filled(std::string text, std::string_view name, std::string_view value) {
  const std::string key = "{" + std::string(name) + "}";
  // The search goes on behind the inserted value. Starting again at the same place would never end
  // for a value that itself contains the key.
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
    text.replace(at, key.size(), value);
  return text;
}

}  // namespace

std::string summary(const ScanCleanReport& r) {
  const i18n::Lang lang = i18n::current();
  std::string out = r.pages_cleaned.empty()
                        ? i18n::t("No scanned pages were cleaned up.")
                        : i18n::trn(lang, r.pages_cleaned.size(), "Cleaned up the scan on {n} page.",
                                    "Cleaned up the scans on {n} pages.");
  if (!r.not_scanned.empty())
    out += " " + i18n::trn(lang, r.not_scanned.size(), "{n} page is not a scan.", "{n} pages are not scans.");
  // Only the first skipped image is spelled out; the others are covered by the count. Its page
  // index is turned into a page number by adding 1, and is left blank if the image lists no page.
  if (!r.skipped.empty()) {
    const auto& first = r.skipped.front();
    std::string text = i18n::trn(lang, r.skipped.size(), "{n} image was left as it was (page {p}: {why}).",
                                 "{n} images were left as they were (page {p}: {why}, \u2026).");
    text = filled(std::move(text), "p", first.pages.empty() ? std::string() : std::to_string(first.pages.front() + 1));
    // The reason is free text, so it goes in last: braces inside it, such as "{p}", are then left
    // as they are.
    out += " " + filled(std::move(text), "why", first.reason);
  }
  return out;
}

// Blocks until clean returns, so it belongs on a worker. The result is handed over through
// progress.outcome, and an exception from clean is turned into an EditError, so that a crash of
// the job reaches the viewer in the same way as an ordinary failure.
void run_clean(const Cleaner& clean, EnhanceProgress& progress) {
  std::expected<ScanCleaned, EditError> outcome;
  try {
    outcome = clean([&](std::size_t done, std::size_t total) {
      // A broken record stops the job as a cancel does.
      bool go = false;
      // Storing the counts and reading the cancel flag happen in one visit to the record, so each
      // progress report from the job is also the point where a cancel is noticed.
      progress.with([&](EnhanceProgress& p) {
        p.done = done;
        p.total = total;
        go = !p.cancel;
      });
      return go;
    });
  } catch (const std::exception& e) {
    outcome = std::unexpected(EditError::failed(
        i18n::fmt(i18n::t("cleaning up the scans failed unexpectedly ({e})"), {{"e", e.what()}})));
  } catch (...) {
    outcome = std::unexpected(EditError::failed(
        i18n::fmt(i18n::t("cleaning up the scans failed unexpectedly ({e})"), {{"e", "unknown error"}})));
  }
  try {
    progress.with([&](EnhanceProgress& p) { p.outcome = std::move(outcome); });
  } catch (...) {
    // The record is broken now; the UI thread reports that.
  }
}

}  // namespace quarn_desktop::workflows::ocr_enhance_ui
