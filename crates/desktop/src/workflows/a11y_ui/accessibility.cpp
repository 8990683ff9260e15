// The accessibility workflow of the window: running the checker on the
// active document, the quick search for untagged content, saving the HTML
// report, the figures' alternate text, automatic tagging and what the
// results view asks for.

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/workflows/a11y_ui/accessibility.hpp"

#include <algorithm>
#include <cstdio>

#include "quarn_a11y/report.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/dialogs/properties.hpp"
#include "quarn_desktop/dialogs/registry.hpp"
#include "quarn_desktop/files/files.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_desktop/tools/tags_ui.hpp"
#include "weft_ui/shell.hpp"

namespace quarn_desktop::workflows::a11y_ui {

namespace edit = quarn_engine::edit;
using quarn_a11y::Rule;
using quarn_a11y::Status;
using quarn_engine::doc_state::DocId;

namespace {

// Gives the name used both inside the report and for the suggested file; a document without a path
// falls back on its display name.
std::string doc_file_name(const quarn_engine::document::Document& doc) {
  if (doc.path()) return files::picked_name(*doc.path());
  return doc.display_name();
}

// Skips are remembered per document, so skipping a rule in one leaves it active in the others.
bool skipped_for(const std::vector<std::pair<DocId, Rule>>& skipped, DocId doc, Rule rule) {
  return std::find(skipped.begin(), skipped.end(), std::pair{doc, rule}) != skipped.end();
}

// The findings go along with the status, so the row has nothing left to expand and comparisons
// count 0 findings for the rule.
void skip_result(quarn_a11y::RuleResult& result) {
  result.status = Status::Skipped;
  result.findings.clear();
}

// Also covers an active index beyond the list of tabs, so callers that get an id may use
// *docs.active as a valid tab.
std::optional<DocId> active_doc(const open::AppState& docs) {
  if (!docs.active || *docs.active >= docs.tabs.size()) return std::nullopt;
  return docs.tabs[*docs.active].doc;
}

}  // namespace

void Accessibility::register_dialogs(dialogs::Registry& registry) {
  // The callbacks hold this object's address, so it must stay in place for as long as the registry
  // may call them. Drawing records which button was pressed, and the results callback acts on it.
  registry.add(kDialogs, dialogs::Entry{
                             .width = {},
                             .body = [this](weft_ui::tk::Ui& ui, state::Dialog dialog,
                                            dialogs::Pending& pending) { draw(ui, dialog, pending); },
                             .results = [this](state::Dialog dialog, dialogs::Pending&) { apply(dialog); },
                             .closed = {},
                         });
}

// ---- The check ----

void Accessibility::run_check() {
  open::AppState& docs = services_.documents();
  const auto id = active_doc(docs);
  const auto* doc = id ? docs.session.get(*id) : nullptr;
  if (!doc) return;
  // The range is resolved against the current page count, so a range kept from a longer document
  // is cut to fit this one.
  const quarn_a11y::Options options = check_options(checker, doc->info().pages.size());
  auto checked = doc->accessibility_check(options);
  if (!checked) {
    services_.notify_tr("This document can't be checked: it couldn't be read for editing");
    return;
  }
  quarn_a11y::Report report = std::move(*checked);
  // The checker knows nothing of skipped rules, so they are marked afterwards, before the report
  // is compared, announced or saved.
  for (auto& result : report.results)
    if (skipped_for(skipped, *id, result.rule)) skip_result(result);

  // The older report is kept for comparison only if it belongs to the same document and was made
  // with equal options; otherwise differences could come from the settings. This has to run before
  // last_options and the report are overwritten below.
  if (results.last_options && same_options(*results.last_options, options) && results.report &&
      results.report->first == *id)
    results.previous = std::move(results.report);
  else
    results.previous.reset();
  results.last_options = options;
  results.report = std::pair{*id, std::move(report)};
  services_.choose_right_panel(state::RightPanel::Accessibility);
  services_.notify(check_toast(results.report->second));
  // show_report finds the fresh report of the active document and so doesn't call back into
  // run_check.
  if (checker.create_report) show_report();
}

void Accessibility::find_untagged_content() {
  open::AppState& docs = services_.documents();
  const auto id = active_doc(docs);
  const auto* doc = id ? docs.session.get(*id) : nullptr;
  if (!doc) return;
  quarn_a11y::Options options;
  // Uses its own rules and leaves the user's checker settings alone. They are also stored as
  // last_options below, so a following check with other options starts without a comparison.
  options.rules = {Rule::TaggedContent, Rule::TaggedAnnotations, Rule::TaggedFormFields};
  auto checked = doc->accessibility_check(options);
  if (!checked) {
    services_.notify_tr("This document can't be checked: it couldn't be read for editing");
    return;
  }
  // Counts failed rules, not findings, so the number is at most 3 however many items a rule lists.
  std::size_t failed = 0;
  for (Rule rule : options.rules)
    if (const auto* result = checked->result(rule); result && result->status == Status::Failed) ++failed;
  results.previous.reset();
  results.last_options = options;
  results.report = std::pair{*id, std::move(*checked)};
  services_.choose_right_panel(state::RightPanel::Accessibility);
  if (failed > 0)
    services_.notify_fmt("Found {n} untagged content problems.", {{"n", std::to_string(failed)}});
  else
    services_.notify_tr("No untagged content was found.");
}

void Accessibility::show_report() {
  open::AppState& docs = services_.documents();
  const auto id = active_doc(docs);
  if (!id || !docs.session.get(*id)) return;
  if (!results.report || results.report->first != *id) {
    // The check made here must not save a report of its own.
    const bool create = std::exchange(checker.create_report, false);
    run_check();
    // Puts the user's setting back, whether or not the check succeeded.
    checker.create_report = create;
    // run_check returns without a report when the document can't be checked, and has already told
    // the user so.
    if (!results.report || results.report->first != *id) return;
  }
  const auto* doc = docs.session.get(*id);
  if (!doc) return;
  const auto day = docs.session.today();
  char date[32];
  // Zero padding keeps the width steady, so month 3 is printed as 03. The cast makes the year
  // match the %lld conversion whatever its own type.
  std::snprintf(date, sizeof date, "%04lld-%02u-%02u", static_cast<long long>(day.year), day.month, day.day);
  const std::string file = doc_file_name(*doc);
  const std::string html =
      quarn_a11y::report::report_html(results.report->second, file, date, i18n::current().code(), i18n::words);
  auto bytes = std::make_shared<const quarn_cos::Contents>(html.begin(), html.end());
  write_files_({files::OutputFile{report_file_name(file), std::move(bytes)}},
               i18n::t("Save the accessibility report"));
}

// Does nothing if the tab doesn't exist or no view shows its document. The rectangle is optional:
// with one, the place is highlighted as well as the page opened.
void Accessibility::show_on_page(std::size_t tab, std::size_t page, std::optional<quarn_a11y::Box> rect) {
  const open::AppState& docs = services_.documents();
  if (tab >= docs.tabs.size()) return;
  canvas::DocView* view = services_.view_showing(docs.tabs[tab].doc);
  if (!view) return;
  view->go_to_page(page);
  if (rect) view->flash = canvas::Flash{page, *rect, 0};
}

// ---- Tagging ----

bool Accessibility::autotag_form_fields() {
  // The Tags panel is opened here whether or not the edit was applied; autotag_text opens it only
  // on success.
  const bool applied = services_.apply_edit(edit::Edit(edit::TagFormFields{}));
  services_.choose_right_panel(state::RightPanel::Tags);
  return applied;
}

bool Accessibility::autotag_text() {
  const bool applied = services_.apply_edit(edit::Edit(edit::AutoTagText{}));
  if (applied) services_.choose_right_panel(state::RightPanel::Tags);
  return applied;
}

// ---- Alternate text ----

void Accessibility::start_alt_text() {
  open::AppState& docs = services_.documents();
  const auto id = active_doc(docs);
  const auto* doc = id ? docs.session.get(*id) : nullptr;
  if (!doc) return;
  AltDraft draft;
  draft.doc = *id;
  // A document that can't be read for editing has no figures to offer.
  if (auto figures = doc->figures()) draft.figures = std::move(*figures);
  // Starting from the existing texts lets alt_edit tell untouched figures from changed ones, with
  // one entry per figure in the same order.
  for (const auto& figure : draft.figures) draft.texts.push_back(figure.alt.value_or(""));
  draft.decorative.assign(draft.figures.size(), false);
  // The draft must be in place before the dialog opens, because draw closes the dialog at once
  // when there is none.
  alt_draft = std::move(draft);
  services_.open_dialog(state::Dialog::of(state::DialogKind::AltText));
}

void Accessibility::save_alt_text() {
  if (!alt_draft) return;
  // The draft is taken out first, so each return below leaves none behind and the same draft can't
  // be saved twice.
  AltDraft draft = std::move(*alt_draft);
  alt_draft.reset();
  const auto change = alt_edit(draft);
  if (!change) return;
  open::AppState& docs = services_.documents();
  // The edit belongs to the document whose figures were listed.
  const auto tab = docs.tab_of(draft.doc);
  if (!tab || !docs.session.get(draft.doc)) {
    services_.notify_tr("The document is no longer open.");
    return;
  }
  // apply_edit takes no document, so the tab of the draft's document is brought to the front
  // before the call; the user may have switched tabs meanwhile.
  docs.active = *tab;
  services_.apply_edit(*change);
}

// ---- What the results view asks for ----

void Accessibility::select_tag(const action::ShowTag& asked) {
  open::AppState& docs = services_.documents();
  const auto id = active_doc(docs);
  const auto* doc = id ? docs.session.get(*id) : nullptr;
  if (!doc) return;
  // Reading the active index is valid here because active_doc has already confirmed it.
  const auto show = [&] {
    if (asked.page) show_on_page(*docs.active, *asked.page, asked.rect);
  };
  // The list is held for the rest of the function, since tag points into it.
  const tools::tags_ui::TagList tags = tags_.tags(*doc);
  const quarn_a11y::tags::TagInfo* tag = nullptr;
  if (tags)
    for (const auto& t : *tags)
      if (t.reference == asked.element) tag = &t;
  // An element that isn't among the tags can't be selected, but its page is still shown if the
  // finding names one.
  if (!tag) {
    show();
    return;
  }
  // A refusal leaves both the panel and the page as they were, so the user stays with the unsaved
  // tag.
  if (!tags_.select_from_elsewhere(*id, *tag)) {
    services_.notify_tr("Save or revert changes before selecting another tag.");
    return;
  }
  services_.choose_right_panel(state::RightPanel::Tags);
  show();
}

void Accessibility::act(A11yAction asked) {
  open::AppState& docs = services_.documents();
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, action::ShowTag>) {
          select_tag(a);
        } else if constexpr (std::is_same_v<A, action::Fix>) {
          // A fix belongs to the document in front; without one, even the
          // language's way through the properties has nothing to open.
          const auto id = active_doc(docs);
          const auto* doc = id ? docs.session.get(*id) : nullptr;
          if (!doc) return;
          // The language has to be chosen by the user, so the properties are opened in place of
          // applying an edit.
          if (a.rule == Rule::PrimaryLanguage) {
            services_.open_dialog(state::Dialog::of(
                state::DialogKind::Properties, static_cast<std::uint8_t>(dialogs::properties::PropsTab::Advanced)));
            return;
          }
          auto fix = doc->accessibility_fix(a.rule, std::nullopt);
          if (!fix) {
            services_.notify(fix.error());
            return;
          }
          // A new check follows only an edit that was applied. With unchanged options, the report
          // from before the fix becomes the one compared with.
          if (!services_.apply_edit(std::move(*fix))) return;
          run_check();
          // The edit has been applied by now; the properties open afterwards so that the title can
          // be seen and changed.
          if (a.rule == Rule::Title)
            services_.open_dialog(state::Dialog::of(
                state::DialogKind::Properties, static_cast<std::uint8_t>(dialogs::properties::PropsTab::Description)));
        } else if constexpr (std::is_same_v<A, action::SkipRule>) {
          if (!results.report) return;
          const std::pair entry{results.report->first, a.rule};
          // The pair is stored once, for later checks to honour, while the loop below changes the
          // report on screen without a new check.
          if (!skipped_for(skipped, entry.first, entry.second)) skipped.push_back(entry);
          for (auto& result : results.report->second.results)
            if (result.rule == a.rule) skip_result(result);
        } else if constexpr (std::is_same_v<A, action::CheckAgain>) {
          run_check();
        } else if constexpr (std::is_same_v<A, action::ShowReport>) {
          show_report();
        } else if constexpr (std::is_same_v<A, action::OpenOptions>) {
          services_.open_dialog(state::Dialog::of(state::DialogKind::AccessibilityOptions));
        } else {
          // The remaining alternative is going to a page, so a new kind of action needs its own
          // branch above or it would land here.
          if (docs.active) show_on_page(*docs.active, a.page, a.rect);
        }
      },
      asked);
}

// ---- The dialogs ----

void Accessibility::draw(weft_ui::tk::Ui& ui, state::Dialog dialog, dialogs::Pending& pending) {
  if (dialog.kind == state::DialogKind::AccessibilityOptions) {
    open::AppState& docs = services_.documents();
    const auto id = active_doc(docs);
    const auto* doc = id ? docs.session.get(*id) : nullptr;
    const auto r = options_body(ui, checker, doc ? doc->info().pages.size() : 1);
    // Written on each frame and consumed by apply, which keeps the check itself out of the
    // drawing.
    check_asked_ = r.start;
    pending.close = r.start || r.cancel;
    return;
  }
  if (!alt_draft) {
    pending.close = true;
    return;
  }
  // Loading comes before alt_body, so the picture drawn is that of the current figure.
  load_alt_preview(ui.ctx());
  const auto r = alt_body(ui, *alt_draft);
  alt_save_asked_ = r.save;
  pending.close = r.save || r.close;
  // The texture is given back as the dialog closes, but the draft stays, because apply still has
  // to hand it to save_alt_text.
  if (pending.close && alt_draft->preview) {
    ui.ctx().free_texture(*alt_draft->preview);
    alt_draft->preview.reset();
  }
}

void Accessibility::load_alt_preview(weft_ui::tk::Context& ctx) {
  AltDraft& draft = *alt_draft;
  if (draft.figures.empty()) return;
  const std::size_t index = std::min(draft.index, draft.figures.size() - 1);
  if (draft.preview_index == index) return;
  // Noted before the drawing is attempted, so a figure that can't be drawn is tried once on
  // arrival and not again on every frame.
  draft.preview_index = index;
  // Frees the previous figure's texture before the early returns below, so none of them leaves an
  // old picture behind.
  if (draft.preview) ctx.free_texture(*draft.preview);
  draft.preview.reset();
  // Drawn while the document the figures came from is still open, sharp on
  // the screen's pixels; a figure without a place, or one that can't be
  // drawn, shows no preview.
  const auto* doc = services_.documents().session.get(draft.doc);
  const auto& figure = draft.figures[index];
  // The page is checked against the current count, since the document may have changed after its
  // figures were listed.
  if (!doc || !figure.page || !figure.rect || *figure.page >= doc->info().pages.size()) return;
  auto request = preview_request(doc->info().pages[*figure.page], *figure.page, *figure.rect,
                                 weft_ui::shell::pixels_per_point(ctx));
  if (!request) return;
  auto drawn = doc->render_pool().render_here(*request, false);
  if (!drawn || drawn->error || drawn->width == 0 || drawn->height == 0) return;
  auto image = canvas::cache::texture_image(drawn->width, drawn->height, drawn->pixels.bytes(), ctx.max_texture_side());
  if (!image) return;
  draft.preview = ctx.load_texture("alt-figure", *image);
  // The size in pixels is kept with the texture because alt_body fits the picture by it.
  draft.preview_pixels = {static_cast<float>(drawn->width), static_cast<float>(drawn->height)};
}

void Accessibility::apply(state::Dialog dialog) {
  // The exchange reads and clears the flag in one step, so one press starts one check. The kind is
  // tested first, so another dialog's results leave the flag alone.
  if (dialog.kind == state::DialogKind::AccessibilityOptions && std::exchange(check_asked_, false)) {
    // Starting from the options gives every rule of this document another
    // chance.
    if (const auto id = active_doc(services_.documents()))
      std::erase_if(skipped, [&](const auto& entry) { return entry.first == *id; });
    // Runs after the skips were dropped, since run_check would otherwise mark those rules as
    // skipped again.
    run_check();
  }
  if (dialog.kind == state::DialogKind::AltText && std::exchange(alt_save_asked_, false)) save_alt_text();
}

}  // namespace quarn_desktop::workflows::a11y_ui
