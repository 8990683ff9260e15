// The accessibility workflow as operations of the application: running the
// checker on the active document, the quick search for untagged content,
// saving the HTML report, the figures' alternate text, automatic tagging and
// what the results view asks for. A check reads the document in the frame:
// the checker is bounded and answers within the frame's time for the files
// the program opens.

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/hosts.hpp"
#include "quarn_a11y/report.hpp"
#include "quarn_desktop/app/active.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/dialogs/properties.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/workflows/files.hpp"
#include "quarn_desktop/workflows/new_file.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop {

namespace pk = platform::pickers;
namespace au = workflows::a11y_ui;
namespace edit = quarn_engine::edit;
using quarn_a11y::Rule;
using quarn_a11y::Status;

namespace {

// The name from the path wins; the display name serves documents that have no path.
std::string doc_file_name(const quarn_engine::document::Document& doc) {
  if (doc.path()) return workflows::files::picked_name(*doc.path());
  return doc.display_name();
}

// A skip holds for one rule in one document, so the same rule still counts in other documents.
bool skipped_for(const std::vector<std::pair<DocId, Rule>>& skipped, DocId doc, Rule rule) {
  return std::find(skipped.begin(), skipped.end(), std::pair{doc, rule}) != skipped.end();
}

void skip_result(quarn_a11y::RuleResult& result) {
  result.status = Status::Skipped;
  // The findings go too, so a skipped rule leaves no problems behind in the report.
  result.findings.clear();
}

}  // namespace

// ---- The check ----

void QuarnApp::run_accessibility_check() {
  const auto id = active_doc(*this);
  const auto* doc = id ? docs.session.get(*id) : nullptr;
  if (!doc) return;
  const quarn_a11y::Options options = au::check_options(checker_options, doc->info().pages.size());
  // On failure the function returns before touching `a11y`, so an earlier report stays as it was.
  auto checked = doc->accessibility_check(options);
  if (!checked) {
    notify_tr("This document can't be checked: it couldn't be read for editing");
    return;
  }
  quarn_a11y::Report report = std::move(*checked);
  // Skips are kept apart from the report and put onto each new one here; otherwise checking again
  // would bring the skipped rules back.
  for (auto& result : report.results)
    if (skipped_for(a11y_skipped, *id, result.rule)) skip_result(result);

  // The old report is kept for comparison only if it covers the same document with the same
  // options. This has to come before the two assignments below, which overwrite the values it
  // compares and moves.
  if (a11y.last_options && au::same_options(*a11y.last_options, options) && a11y.report && a11y.report->first == *id)
    a11y.previous = std::move(a11y.report);
  else
    a11y.previous.reset();
  a11y.last_options = options;
  a11y.report = std::pair{*id, std::move(report)};
  choose_right_panel(state::RightPanel::Accessibility);
  notify(au::check_toast(a11y.report->second));
  // Comes last because the report function reuses the report stored above; called earlier it would
  // find none for this document and start a check of its own.
  if (checker_options.create_report) show_accessibility_report();
}

// Runs a check limited to three tagging rules, whatever the user's checker options say, and shows
// it in the same panel as a full check. Skipped rules are not applied here, so a rule skipped
// earlier can still be reported.
void QuarnApp::find_untagged_content() {
  const auto id = active_doc(*this);
  const auto* doc = id ? docs.session.get(*id) : nullptr;
  if (!doc) return;
  quarn_a11y::Options options;
  options.rules = {Rule::TaggedContent, Rule::TaggedAnnotations, Rule::TaggedFormFields};
  auto checked = doc->accessibility_check(options);
  if (!checked) {
    notify_tr("This document can't be checked: it couldn't be read for editing");
    return;
  }
  std::size_t failed = 0;
  // Counts failed rules and not their findings, so the number is at most 3.
  for (Rule rule : options.rules)
    if (const auto* result = checked->result(rule); result && result->status == Status::Failed) ++failed;
  a11y.previous.reset();
  // With these options stored, a later check with different options drops this short report
  // instead of being compared with it.
  a11y.last_options = options;
  a11y.report = std::pair{*id, std::move(*checked)};
  choose_right_panel(state::RightPanel::Accessibility);
  if (failed > 0)
    notify_fmt("Found {n} untagged content problems.", {{"n", std::to_string(failed)}});
  else
    notify_tr("No untagged content was found.");
}

void QuarnApp::show_accessibility_report() {
  const auto id = active_doc(*this);
  if (!id || !docs.session.get(*id)) return;
  // A report already held for this document is saved as it stands, without a new check; only a
  // missing one, or one of another document, leads to a check first.
  if (!a11y.report || a11y.report->first != *id) {
    // The check made here must not save a report of its own.
    const bool create = std::exchange(checker_options.create_report, false);
    run_accessibility_check();
    checker_options.create_report = create;
    // The check failed and has already told the user, so nothing more is said here.
    if (!a11y.report || a11y.report->first != *id) return;
  }
  const auto* doc = docs.session.get(*id);
  if (!doc) return;
  const auto day = docs.session.today();
  char date[32];
  // Month and day are padded to two digits, so 7 is written as 07.
  std::snprintf(date, sizeof date, "%04lld-%02u-%02u", static_cast<long long>(day.year), day.month, day.day);
  const std::string file = doc_file_name(*doc);
  const std::string html =
      quarn_a11y::report::report_html(a11y.report->second, file, date, i18n::current().code(), i18n::words);
  // The callback takes its own copy of the name and a share of these bytes, so both outlive this
  // function if the folder is chosen later.
  auto bytes = std::make_shared<const quarn_cos::Contents>(html.begin(), html.end());
  const std::string name = au::report_file_name(file);

  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Folder;
  ask.dialog.title = i18n::t("Save the accessibility report");
  pk::ask_one(pickers, hosts_->pickers, std::move(ask), *id,
              [this, name, bytes](pk::Host&, std::filesystem::path folder) {
                // A report already there is kept: the new one takes the
                // next free numbered name.
                auto wrote = workflows::write_new_file(folder, name, *bytes);
                if (!wrote) {
                  notify_fmt("Couldn't write {name}: {e}", {{"name", name}, {"e", wrote.error()}});
                  return;
                }
                notify_fmt("Saved the accessibility report as {path}",
                           {{"path", quarn_platform::utf8::lossy(wrote->native())}});
              });
}

void QuarnApp::a11y_show_on_page(std::size_t tab, std::size_t page, std::optional<quarn_a11y::Box> rect) {
  // The tab number may come from results listed earlier, so one past the end is ignored.
  if (tab >= docs.tabs.size()) return;
  for (auto& view : view_state.views) {
    // Only the first view of the document moves; further views of it keep their place.
    if (view.doc != docs.tabs[tab].doc) continue;
    view.go_to_page(page);
    if (rect) view.reveal = canvas::Reveal{page, *rect, 0.0f};
    return;
  }
}

// ---- Tagging ----

bool QuarnApp::autotag_form_fields() {
  const bool applied = apply_edit(edit::Edit(edit::TagFormFields{}));
  // The Tags panel opens whether or not the edit was applied, unlike after tagging text below.
  choose_right_panel(state::RightPanel::Tags);
  return applied;
}

bool QuarnApp::autotag_text() {
  const bool applied = apply_edit(edit::Edit(edit::AutoTagText{}));
  if (applied) choose_right_panel(state::RightPanel::Tags);
  return applied;
}

// ---- Alternate text ----

void QuarnApp::start_alt_text() {
  const auto id = active_doc(*this);
  const auto* doc = id ? docs.session.get(*id) : nullptr;
  if (!doc) return;
  au::AltDraft draft;
  draft.doc = *id;
  // A document that can't be read for editing has no figures to offer.
  if (auto figures = doc->figures()) draft.figures = std::move(*figures);
  // `figures`, `texts` and `decorative` run in parallel, one entry per figure at the same index. A
  // figure without alternate text starts with an empty string.
  for (const auto& figure : draft.figures) draft.texts.push_back(figure.alt.value_or(""));
  draft.decorative.assign(draft.figures.size(), false);
  alt_draft = std::move(draft);
  // The dialog opens even for an empty list of figures; it needs only the draft, without which it
  // would close itself.
  dialog_state.dialog = state::Dialog::of(state::DialogKind::AltText);
}

void QuarnApp::save_alt_text() {
  if (!alt_draft) return;
  // The draft is taken out first, so it is gone on every way out of this function and a second
  // call does nothing.
  au::AltDraft draft = std::move(*alt_draft);
  alt_draft.reset();
  const auto change = au::alt_edit(draft);
  // No edit came out of the draft, so the document is left untouched.
  if (!change) return;
  // The edit belongs to the document whose figures were listed.
  const auto tab = docs.tab_of(draft.doc);
  if (!tab || !docs.session.get(draft.doc)) {
    notify_tr("The document is no longer open.");
    return;
  }
  // The user may have changed tabs while the dialog was open. `apply_edit` is not told which
  // document is meant, so the draft's own tab is made active before the call.
  docs.active = *tab;
  apply_edit(*change);
}

// ---- What the results view asks for ----

void QuarnApp::a11y_action(au::A11yAction asked) {
  // Picks the branch by the action's type at compile time. The last branch takes whatever is not
  // named above it and reads `page` and `rect`, so a new action without those members won't
  // compile until it gets a branch of its own.
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, au::action::ShowTag>) {
          choose_right_panel(state::RightPanel::Tags);
          // A tag without a page opens the panel and leaves the view where it is.
          if (a.page && docs.active) a11y_show_on_page(*docs.active, *a.page, a.rect);
        } else if constexpr (std::is_same_v<A, au::action::Fix>) {
          // The language gets no automatic edit: the properties dialog opens for the user to fill
          // it in, and no new check is run.
          if (a.rule == Rule::PrimaryLanguage) {
            dialog_state.dialog = state::Dialog::of(
                state::DialogKind::Properties, static_cast<std::uint8_t>(dialogs::properties::PropsTab::Advanced));
            return;
          }
          const auto id = active_doc(*this);
          const auto* doc = id ? docs.session.get(*id) : nullptr;
          if (!doc) return;
          auto fix = doc->accessibility_fix(a.rule, std::nullopt);
          if (!fix) {
            notify(fix.error());
            return;
          }
          // If the edit is not applied, the report still describes the document as it is, so there
          // is no new check.
          if (!apply_edit(std::move(*fix))) return;
          // Checked again after the edit, so that the results show the fixed document and not the
          // findings from before.
          run_accessibility_check();
          // The title's fix is followed by the properties dialog, where the user can see the
          // title.
          if (a.rule == Rule::Title)
            dialog_state.dialog = state::Dialog::of(
                state::DialogKind::Properties, static_cast<std::uint8_t>(dialogs::properties::PropsTab::Description));
        } else if constexpr (std::is_same_v<A, au::action::SkipRule>) {
          if (!a11y.report) return;
          // The entry uses the report's document, not the active one, because the results on show
          // may belong to another tab.
          const std::pair entry{a11y.report->first, a.rule};
          if (!skipped_for(a11y_skipped, entry.first, entry.second)) a11y_skipped.push_back(entry);
          // The report on show is changed in place, so the skip appears without a new check; the
          // stored entry carries it over to later ones.
          for (auto& result : a11y.report->second.results)
            if (result.rule == a.rule) skip_result(result);
        } else if constexpr (std::is_same_v<A, au::action::CheckAgain>) {
          run_accessibility_check();
        } else if constexpr (std::is_same_v<A, au::action::ShowReport>) {
          show_accessibility_report();
        } else if constexpr (std::is_same_v<A, au::action::OpenOptions>) {
          dialog_state.dialog = state::Dialog::of(state::DialogKind::AccessibilityOptions);
        } else {
          if (docs.active) a11y_show_on_page(*docs.active, a.page, a.rect);
        }
      },
      asked);
}

// ---- The dialogs ----

void QuarnApp::draw_a11y(weft_ui::tk::Ui& ui, state::Dialog dialog, dialogs::Pending& pending) {
  // Handles two dialogs: the checker's options here, and the alternate text for any other kind.
  // Buttons are only noted in `pending`; `apply_a11y` does the work they ask for.
  if (dialog.kind == state::DialogKind::AccessibilityOptions) {
    const auto id = active_doc(*this);
    const auto* doc = id ? docs.session.get(*id) : nullptr;
    // The options need a page count even with no document open, and 1 stands in for it.
    const auto r = au::options_body(ui, checker_options, doc ? doc->info().pages.size() : 1);
    pending.accessibility_check = r.start;
    pending.close = r.start || r.cancel;
    return;
  }
  // Without a draft, for example once it has been saved, there is nothing to edit and the dialog
  // closes.
  if (!alt_draft) {
    pending.close = true;
    return;
  }
  // Before the body, so that a newly chosen figure already has its preview in the same frame.
  load_alt_preview(ui.ctx());
  const auto r = au::alt_body(ui, *alt_draft);
  pending.alt_text = r.save;
  pending.close = r.save || r.close;
  // Freed here because saving moves the draft away, and the texture's handle is held in the draft.
  if (pending.close && alt_draft->preview) {
    ui.ctx().free_texture(*alt_draft->preview);
    alt_draft->preview.reset();
  }
}

void QuarnApp::load_alt_preview(weft_ui::tk::Context& ctx) {
  // The caller must have checked that there is a draft; this is dereferenced without a test.
  au::AltDraft& draft = *alt_draft;
  if (draft.figures.empty()) return;
  // Keeps the index in the list: 5 with three figures becomes 2. The empty list was ruled out
  // above, so the subtraction can't wrap.
  const std::size_t index = std::min(draft.index, draft.figures.size() - 1);
  if (draft.preview_index == index) return;
  // Noted before the drawing is tried, so a figure that can't be drawn is tried once and not again
  // in every frame.
  draft.preview_index = index;
  // The last figure's texture goes before any of the returns below, so its picture can't stay
  // beside the new figure.
  if (draft.preview) ctx.free_texture(*draft.preview);
  draft.preview.reset();
  // Drawn while the document the figures came from is still open; a figure
  // without a place, or one that can't be drawn, shows no preview.
  const auto* doc = docs.session.get(draft.doc);
  const auto& figure = draft.figures[index];
  // The page number is compared with the document's present page count, since pages may have gone
  // after the figures were listed.
  if (!doc || !figure.page || !figure.rect || *figure.page >= doc->info().pages.size()) return;
  auto request = au::preview_request(doc->info().pages[*figure.page], *figure.page, *figure.rect, 1.0f);
  if (!request) return;
  auto drawn = doc->render_pool().render_here(*request, false);
  if (!drawn || drawn->error || drawn->width == 0 || drawn->height == 0) return;
  // The context's largest texture side is passed along for building the image; if none results,
  // the figure stays without a preview.
  auto image = canvas::cache::texture_image(drawn->width, drawn->height, drawn->pixels.bytes(), ctx.max_texture_side());
  if (!image) return;
  draft.preview = ctx.load_texture("alt-figure", *image);
  draft.preview_pixels = {static_cast<float>(drawn->width), static_cast<float>(drawn->height)};
}

void QuarnApp::apply_a11y(state::Dialog dialog, dialogs::Pending& pending) {
  if (dialog.kind == state::DialogKind::AccessibilityOptions && pending.accessibility_check) {
    // Starting from the options gives every rule of this document another
    // chance.
    if (const auto id = active_doc(*this))
      std::erase_if(a11y_skipped, [&](const auto& entry) { return entry.first == *id; });
    run_accessibility_check();
  }
  // Closing the dialog without saving leaves `alt_text` unset, so no edit is made.
  if (dialog.kind == state::DialogKind::AltText && pending.alt_text) save_alt_text();
}

}  // namespace quarn_desktop
