/*
 * Counts the words and characters of a document's pages and shows the totals in a dialog. In each
 * frame, body describes the wanted count with a Key; when that differs from the draft's key, the
 * old count is cancelled and a new one is started. Job runs the count on its own thread, with
 * Shared carrying progress, cancellation and the result between the threads, and body polls it. A
 * caller can also ask for the count to run in place, within the frame.
 */
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/dialogs/word_count_ui.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>
#include <system_error>

#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "quarn_edit/marks.hpp"
#include "quarn_platform/thread.hpp"
#include "widgets/spinner.hpp"

namespace quarn_desktop::dialogs::word_count_ui {

namespace tk = weft_ui::tk;
namespace wc = quarn_engine::word_count;

namespace {

constexpr std::string_view kCancelled = "word count cancelled";

// Compares before adding, so the sum itself never wraps. With b = 5, any a above the maximum minus
// 5 yields the maximum.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Does the counting for run_job, giving a Report or an error text. Cancellation is checked before
// the exclusions are searched, before each page and once at the end, so a cancel takes effect only
// between these steps.
Result counted(const JobInput& input, Shared& shared) {
  auto repaint = [&] {
    if (shared.repaint) shared.repaint();
  };
  // All pages are checked before any is read, so a bad range fails at once and not after part of
  // the work.
  for (std::size_t page : input.pages)
    if (page >= input.text.page_count())
      return std::unexpected(std::string("the word-count page range is out of bounds"));
  shared.pages_read = 0;
  repaint();
  if (shared.cancel) return std::unexpected(std::string(kCancelled));

  wc::Exclusions excluded;
  const wc::ExclusionOptions options{input.options.exclude_tables, input.options.exclude_code,
                                     input.options.exclude_images};
  // The search for tagged content and the filtered reading are skipped when nothing is excluded.
  const bool excluding = options.tables || options.code || options.figures;
  if (excluding) {
    auto found = wc::exclusions(input.source, options);
    if (!found) return std::unexpected(std::move(found.error()));
    excluded = std::move(*found);
  }

  Report report;
  // Passed on so the dialog can tell the user that some content was kept because it could not be
  // classified.
  report.unclassified = excluded.approximate;
  std::set<std::size_t> seen;
  for (std::size_t page : input.pages) {
    // A page listed twice is counted once: {0, 0, 2} gives two entries in the report.
    if (!seen.insert(page).second) continue;
    shared.pages_read = report.pages.size();
    repaint();
    if (shared.cancel) return std::unexpected(std::string(kCancelled));
    quarn_render::text::TextFilter filter;
    if (auto it = excluded.pages.find(page); it != excluded.pages.end()) {
      // The ids can be moved out and the entry erased because the check above lets each page
      // through only once.
      filter.excluded_mcids = std::move(it->second);
      excluded.pages.erase(it);
    }
    filter.exclude_tables = options.tables;
    filter.exclude_code = options.code;
    filter.exclude_images = options.figures;
    // Without exclusions the page's text is the document's, read once for
    // every reader of it.
    auto text = excluding ? quarn_engine::page_text::filtered(input.source, input.config, page, std::move(filter))
                          : std::move(input.text.read({page}).front());
    // One unreadable page ends the whole count with an error naming it, counted from 1; no partial
    // totals are returned.
    if (!text) return std::unexpected("page " + std::to_string(page + 1) + ": " + text.error());
    const std::string plain = (*text)->plain_text();
    const wc::Counts counts = wc::Counts::of(plain);
    // A page with nothing but trimmed characters counts as blank, yet it still gets its entry in
    // the report.
    if (quarn_edit::marks::trimmed(plain).empty()) ++report.blank_pages;
    report.words = saturating_add(report.words, counts.words);
    report.characters = saturating_add(report.characters, counts.characters);
    report.characters_without_spaces =
        saturating_add(report.characters_without_spaces, counts.characters_without_spaces);
    report.pages.emplace_back(page, counts);
  }
  shared.pages_read = report.pages.size();
  repaint();
  if (shared.cancel) return std::unexpected(std::string(kCancelled));
  return report;
}

void number_row(tk::Ui& ui, std::string_view label, std::uint64_t value, const Tokens& tokens) {
  ui.horizontal([&](tk::Ui& row) {
    grid_label(row, label, {200.0f, 22.0f}, tokens.secondary_text);
    wrapped_text(row, std::to_string(value), family_font(row.ctx(), "semibold", 13.0f), tokens.text);
  });
  ui.add_space(6.0f);
}


}  // namespace

JobInput JobInput::of(const quarn_engine::document::Document& document, std::vector<std::size_t> pages,
                      Options options) {
  // The bytes the document's page text is read from: those it is shown
  // from, with its view's settings.
  auto source = document.display_bytes() ? document.display_bytes() : document.current_bytes();
  return JobInput{document.page_text_reader(), std::move(source), document.render_config(), std::move(pages),
                  options};
}

// Runs the count and publishes the outcome. The worker thread and the in-place path both use it.
void run_job(const JobInput& input, Shared& shared) {
  Result result = counted(input, shared);
  {
    std::lock_guard lock(shared.mutex);
    shared.result = std::move(result);
  }
  // Set only after the result is stored. poll takes "finished without a result" as an unexpected
  // stop, so the reverse order could report a stop for a count that succeeded.
  shared.finished = true;
  if (shared.repaint) shared.repaint();
}

Job::Job(Key key, JobInput input, std::function<void()> repaint)
    : key(std::move(key)), shared_(std::make_shared<Shared>()) {
  shared_->repaint = std::move(repaint);
  // The closure owns the input and shares ownership of Shared, so the thread does not depend on
  // the Job staying alive.
  thread_ = quarn_platform::thread::spawn("word-count", [shared = shared_, input = std::move(input)] {
    try {
      run_job(input, *shared);
    } catch (...) {
      // Ends without a result; the dialog says the count stopped.
      shared->finished = true;
    }
  });
}

Job::~Job() {
  if (!shared_) return;  // moved from
  shared_->cancel = true;
  // Detached rather than joined, so closing the dialog does not wait for a page being read; the
  // worker ends by itself at its next cancellation check.
  if (thread_.joinable()) thread_.detach();
}

// Returns nothing while the count is running. The result is copied under the lock, so it stays
// available to a later poll.
std::optional<Result> Job::poll() const {
  std::lock_guard lock(shared_->mutex);
  if (shared_->result) return *shared_->result;
  if (shared_->finished) return Result(std::unexpected(i18n::t("Word counting stopped unexpectedly.")));
  return std::nullopt;
}

// Draws one frame and drives the count: compare keys, collect a finished job, start a new one if
// needed, then show progress, an error or the totals. Returns true when the dialog should close.
bool body(tk::Ui& ui, Draft& draft, const std::optional<Counted>& counted) {
  const Tokens tokens = Tokens::get(ui.ctx());
  const tk::FontId font = family_font(ui.ctx(), "proportional", 13.0f);
  title_row(ui, "", i18n::t("Word count"), 18.0f);
  ui.add_space(8.0f);
  if (!counted) return true;  // nothing to count: the dialog closes
  widgets::toggle(ui, draft.options.current_page_only, i18n::t("Current page only"));
  ui.add_space(4.0f);
  ui.separator();
  ui.add_space(4.0f);
  widgets::toggle(ui, draft.options.exclude_tables, i18n::t("Exclude tagged tables"));
  widgets::toggle(ui, draft.options.exclude_code, i18n::t("Exclude tagged code blocks"));
  widgets::toggle(ui, draft.options.exclude_images, i18n::t("Exclude image/OCR text"));
  ui.add_space(4.0f);
  wrapped_text(ui,
               i18n::t("Exclusions use PDF tags. Untagged tables and code remain included. Image exclusion also "
                       "removes invisible text."),
               font, tokens.muted_text);
  ui.add_space(6.0f);
  ui.separator();
  ui.add_space(6.0f);

  // A count of something else is never shown: the document, its state, the
  // options or the page counted changed.
  const Key key{counted->doc, counted->changes,
                draft.options.current_page_only ? std::optional(counted->current_page) : std::nullopt, draft.options};
  if (draft.key != key) {
    // The count under way stops, but stays until it reports: one worker at
    // a time, and its late result is never shown.
    if (draft.job) draft.job->cancel();
    draft.result.reset();
    draft.key = key;
  }
  if (draft.job)
    if (auto done = draft.job->poll()) {
      // A count told to stop says nothing, even when the options came back
      // to its own meanwhile: the next count starts afresh.
      if (draft.job->key == draft.key && !draft.job->cancelled()) draft.result = std::move(*done);
      // The job is dropped once it has reported, whether or not its result was used, which lets
      // the next block start the count now wanted.
      draft.job.reset();
    }
  // An error is a result too, so a failed count is not started again in every frame; it takes a
  // changed key or a reopened dialog.
  if (!draft.job && !draft.result) {
    std::vector<std::size_t> pages;
    if (draft.options.current_page_only) {
      pages.push_back(counted->current_page);
    } else {
      // Lists all page indexes from zero: a document of 3 pages gives 0, 1, 2.
      pages.resize(counted->document->info().pages.size());
      std::iota(pages.begin(), pages.end(), std::size_t{0});
    }
    JobInput input = JobInput::of(*counted->document, std::move(pages), draft.options);
    if (counted->in_place) {
      // This local record has no repaint callback and nobody to cancel it, so the frame waits for
      // the whole count and shows its result straight away.
      Shared shared;
      run_job(input, shared);
      draft.result = std::move(shared.result);
    } else {
      try {
        // The worker wakes the window through the context's thread-safe signal.
        draft.job.emplace(key, std::move(input), [signal = ui.ctx().repaint_signal()] {
          if (signal) signal->request();
        });
      } catch (const std::system_error& e) {
        // When the worker cannot be started, the reason is shown in place of the totals.
        draft.result = Result(std::unexpected(std::string(e.what())));
      }
    }
  }
  if (!draft.result) {
    ui.horizontal([&](tk::Ui& row) {
      widgets::spinner(row, tokens.accent);
      row.add_space(8.0f);
      const std::uint64_t read = draft.job ? draft.job->pages_read() : 0;
      wrapped_text(row,
                   i18n::fmt(i18n::t("Counting words\u2026 {n} pages read"), {{"n", std::to_string(read)}}),
                   font, tokens.secondary_text);
    });
  } else if (draft.result && !*draft.result) {
    wrapped_text(ui, draft.result->error(), font, kWarningRed);
  } else if (draft.result) {
    // Two layers are opened here: the outer one says that a count has ended, the inner one that it
    // gave a report and not an error.
    const Report& r = **draft.result;
    number_row(ui, i18n::t("Words"), r.words, tokens);
    number_row(ui, i18n::t("Characters"), r.characters, tokens);
    number_row(ui, i18n::t("Characters without spaces"), r.characters_without_spaces, tokens);
    number_row(ui, i18n::t("Pages counted"), r.pages.size(), tokens);
    if (r.blank_pages != 0)
      wrapped_text(ui, i18n::t("Some pages contain no countable text. Scanned images need OCR first."), font,
                   tokens.muted_text);
    if (r.unclassified)
      wrapped_text(ui, i18n::t("Some content could not be classified safely and was kept in the count."), font,
                   tokens.muted_text);
  }
  return false;
}

void WordCountDialog::register_dialogs(Registry& registry) {
  Entry entry;
  entry.body = [this](tk::Ui& ui, state::Dialog dialog, Pending& pending) {
    std::optional<Counted> counted;
    // There is something to count only if the front view shows the active tab's document and the
    // session still has it. Otherwise counted stays empty and body asks for the dialog to close.
    const open::AppState& docs = app_.documents();
    if (const canvas::DocView* view = app_.front_view();
        view && docs.active && *docs.active < docs.tabs.size() && view->doc == docs.tabs[*docs.active].doc)
      if (const auto* doc = docs.session.get(view->doc))
        counted = Counted{view->doc, doc->changes(), doc, view->current_page, synchronous_ && synchronous_()};
    // Assigned before the footer is drawn, since dialog_footer receives the same record and a
    // later assignment would overwrite what it sets there.
    pending.close = body(ui, draft_, counted);
    ui.add_space(16.0f);
    dialog_footer(ui, dialog.kind, false, pending);
  };
  // A count still running stops; the next opening counts again.
  entry.closed = [this] {
    // Resetting the job cancels it through its destructor. The options are left alone, so the next
    // opening starts with the same choices.
    draft_.job.reset();
    draft_.key.reset();
    draft_.result.reset();
  };
  registry.add(kDialogs, entry);
}

// Returns false, opening nothing, when there is no front view.
bool WordCountDialog::command() {
  if (!app_.front_view()) return false;
  app_.open_dialog(state::Dialog::of(state::DialogKind::WordCount));
  return true;
}

}  // namespace quarn_desktop::dialogs::word_count_ui
