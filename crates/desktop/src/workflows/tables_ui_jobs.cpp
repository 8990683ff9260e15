// The table draft's background work: the export and the page search each
// run on a named thread of their own over a private copy of the document's
// bytes, and the opening of the written workbook on one that waits for the
// opener; each meets the screen only in its shared record (stage, counts,
// the one outcome). Neither can be stopped: a worker whose outcome nobody reads
// any more still runs to its end. A worker that throws still leaves its
// word, and one that vanished without it is reported, so nothing shows
// "running" for ever. The word fixes are the engine's files, changed by its
// operations.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <span>
#include <exception>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quarn_desktop/entry/settings.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/workflows/ocr_verify.hpp"
#include "quarn_desktop/workflows/tables_ui.hpp"
#include "quarn_engine/diagnostics.hpp"
#include "quarn_engine/ocr_dictionary.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/process.hpp"
#include "quarn_platform/quote.hpp"
#include "quarn_platform/thread.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::workflows::tables_ui {

namespace fs = std::filesystem;
namespace et = quarn_engine::ocr::tables;

namespace {

// Word-fix files are small; a larger one is not read.
constexpr std::uintmax_t kMostFixBytes = 4u << 20;

// Made for text such as log lines only: the conversion to UTF-8 may lose bytes of the name, so the
// result can't be turned back into the path.
std::string quoted(const fs::path& p) { return quarn_platform::quote::quoted(quarn_platform::utf8::lossy(p.native())); }

// Marks the record ended when the worker's closure goes, however it goes.
template <class S>
struct Ending {
  // The worker holds its own share of the record, so the record outlives a draft that has dropped
  // its side of it.
  std::shared_ptr<S> shared;
  std::function<void()> repaint;
  Ending(std::shared_ptr<S> s, std::function<void()> r) : shared(std::move(s)), repaint(std::move(r)) {}
  // Moving the closure into the thread moves this object too. The one moved from has a null
  // `shared`, so its destructor returns at once and only the last holder marks the record ended.
  Ending(Ending&&) = default;
  ~Ending() {
    if (!shared) return;
    {
      // The lock ends with this block, before the repaint, so the callback never runs with the
      // mutex held and may lead straight to a poll that takes it.
      std::lock_guard lock(shared->mutex);
      shared->ended = true;
    }
    if (repaint) repaint();
  }
};

// Writes the three progress values under one lock, so a reader that locks too never sees the stage
// of one step with the counts of another. The repaint comes after the lock is released.
template <class T>
void report(Shared<T>& shared, std::string_view stage, std::size_t done, std::size_t total,
            const std::function<void()>& repaint) {
  {
    std::lock_guard lock(shared.mutex);
    shared.stage = std::string(stage);
    shared.done = done;
    shared.total = total;
  }
  if (repaint) repaint();
}

// The outcome if one arrived, else whether the worker is gone.
template <class T>
std::optional<T> take(Shared<T>& shared, bool& gone) {
  // Both fields are read under one lock. The worker stores its outcome before `Ending` sets
  // `ended`, so `gone` without an outcome means that none will come. Both can be there at once,
  // which is why callers look at the outcome first. The exchange empties the record, so an outcome
  // is handed out once.
  std::lock_guard lock(shared.mutex);
  gone = shared.ended;
  return std::exchange(shared.outcome, std::nullopt);
}

// Writes the numbers as they are stored, counted from 0: the first and third page give "[0, 2]".
std::string page_numbers(const std::vector<std::size_t>& pages) { return fmt::format("[{}]", fmt::join(pages, ", ")); }

}  // namespace

// Ties the draft to one document. The same id again changes nothing, so a selection or a running
// job survives repeated calls; another id clears what belonged to the document left, while
// settings such as the language and the formats stay.
void Draft::remember(DocId id, std::size_t) {
  if (doc && *doc == id) return;
  // A worker still running for the document left goes on alone to its end;
  // its outcome is never read.
  doc = id;
  pages.clear();
  range.clear();
  found.reset();
  // This gives up only the draft's share of the record; the worker's `Ending` keeps the other one,
  // so its later writes still have somewhere to go.
  job.reset();
  finding.reset();
  result.reset();
  find_note.reset();
  result_opened = false;
  opening.reset();
  open_error.reset();
  unknown_words.clear();
  fixed_words.clear();
  zone.reset();
  zone_page.reset();
  marking = false;
  training = false;
  message.reset();
  fix_word.reset();
  fix_options.clear();
  fix_text.clear();
}

// Starts an export of the chosen pages and returns at once; `poll` brings the outcome. When there
// is nothing to do or something is running it returns without a message, so a caller that wants to
// explain this has to check the same conditions.
void Draft::start(DocId id, std::string_view name, SharedBytes bytes, const fs::path& out_base,
                  std::optional<fs::path> dictionary_dir) {
  if (!xlsx && !ods) return;
  // A running search blocks the export as well, because its outcome replaces `pages`.
  if (pages.empty() || job || finding || !bytes) return;
  et::TableExportSettings settings;
  // The last branch needs no test of its own: with neither format chosen the method has already
  // returned, so not both and not xlsx leaves ods.
  settings.format = xlsx && ods ? et::TableFormat::Both : xlsx ? et::TableFormat::Xlsx : et::TableFormat::Ods;
  settings.ocr.language = language;
  settings.ocr.ppocr_det = ppocr_det;
  settings.user_dictionary_dir = std::move(dictionary_dir);
  if (zone) settings.table_zone = *zone;
  settings.highlight_below = highlight_below;
  settings.ignore_stamp = ignore_stamp;
  settings.merge_similar = merge_similar;
  settings.careful_ocr = careful_ocr;
  settings.join_tables = join_tables;
  settings.highlight_uncertain = highlight_uncertain;
  settings.use_dictionary = use_dictionary;
  // The worker gets this copy, so pages ticked or cleared during the export don't change what is
  // written.
  const std::vector<std::size_t> list(pages.begin(), pages.end());
  quarn_engine::diagnostics::log(fmt::format(
      "tables: start doc {} name {} out_base {} pages {} format {} join_tables {} ppocr_det {}", id.debug(),
      quarn_platform::quote::quoted(name), quoted(out_base), page_numbers(list), et::format_name(settings.format),
      join_tables, ppocr_det));
  // What the last export left is cleared before the new one starts. Setting `result_opened` back
  // to false is what allows `poll` to open the new workbook by itself.
  result.reset();
  result_opened = false;
  opening.reset();
  open_error.reset();
  auto shared = std::make_shared<ExportShared>();
  // Read on the calling thread and set again inside the worker, so the messages made there are in
  // the language in use when the job began.
  const i18n::Lang lang = i18n::current();
  try {
    auto worker = quarn_platform::thread::spawn(
        "ocr-tables", [ending = Ending<ExportShared>(shared, repaint), name = std::string(name),
                       bytes = std::move(bytes), list, settings = std::move(settings), out_base, lang]() {
          // Set before any work, since the export and the last handler below both produce text for
          // the user.
          i18n::set_current(lang);
          auto& s = *ending.shared;
          std::expected<TableExportReport, std::string> outcome;
          try {
            outcome = et::export_tables_bytes(
                name, bytes, list, settings, out_base,
                [&](std::string_view stage, std::size_t done, std::size_t total) {
                  report(s, stage, done, total, ending.repaint);
                });
          } catch (const std::exception& e) {
            // An exception becomes an ordinary failed outcome here, so `poll` shows its text like
            // any other export error.
            outcome = std::unexpected(std::string(e.what()));
          } catch (...) {
            outcome = std::unexpected(i18n::t("The table export stopped unexpectedly."));
          }
          // This lock is a local of the body and goes before the closure's captures do. That order
          // matters: `Ending` locks the same mutex in its destructor and would wait for ever if it
          // were still held.
          std::lock_guard lock(s.mutex);
          s.outcome = std::move(outcome);
        });
    worker.detach();
  } catch (const std::exception& e) {
    // No thread was started, so `job` stays empty and the reason is shown where a failed export
    // would show it.
    result = std::string(e.what());
    return;
  }
  // Set only once the thread exists, so a filled `job` always has had a worker behind it. The id
  // lets `poll` match the outcome to its document.
  job = Job{std::move(shared), id};
}

// Looks for pages with tables on a thread of its own; `poll` then replaces the page selection with
// what was found. Only another search holds it back, a running export does not.
void Draft::find(std::string_view name, SharedBytes bytes) {
  if (finding || !bytes) return;
  auto shared = std::make_shared<FindShared>();
  find_note.reset();
  const i18n::Lang lang = i18n::current();
  try {
    auto worker = quarn_platform::thread::spawn(
        "ocr-tables-find",
        [ending = Ending<FindShared>(shared, repaint), name = std::string(name), bytes = std::move(bytes),
         lang]() {
          i18n::set_current(lang);
          auto& s = *ending.shared;
          std::expected<Found, std::string> outcome;
          try {
            Found found;
            // The pages that could not be looked at are collected in `found` by pointer while the
            // found pages come back as the return value. The two are joined below on success; on
            // failure the partial list is dropped with `found`.
            auto pages = et::find_table_pages_bytes(name, bytes, 120.0f, &found.unreadable,
                                                    [&](std::string_view stage, std::size_t done, std::size_t total) {
                                                      report(s, stage, done, total, ending.repaint);
                                                    });
            if (pages) {
              found.pages = std::move(*pages);
              outcome = std::move(found);
            } else {
              outcome = std::unexpected(pages.error());
            }
          } catch (const std::exception& e) {
            outcome = std::unexpected(std::string(e.what()));
          }
          std::lock_guard lock(s.mutex);
          s.outcome = std::move(outcome);
        });
    worker.detach();
  } catch (const std::exception& e) {
    // A search that can't start reports through `result`, the field export errors use; `find_note`
    // is kept for searches that finished but had to pass over pages.
    result = std::string(e.what());
    return;
  }
  finding = std::move(shared);
}

// Starts the system's program for the file and returns without waiting. Each failure known at once
// is gathered in `failure` and reported at the end of the method; one the opener reports later
// arrives through `poll`.
void Draft::open_file(const fs::path& file) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(file, ec);
  std::string failure;
  if (ec) {
    failure = ec.message();
  } else if (!fs::exists(absolute, ec)) {
    failure = i18n::t("The file no longer exists");
  } else {
    quarn_engine::diagnostics::log("open_file: OS linux path " + quoted(absolute) + " exists true");
    auto shared = std::make_shared<OpenShared>();
    const i18n::Lang lang = i18n::current();
    try {
      // The opener says by its exit status whether a program took the file
      // (xdg-open ends non-zero when none is set for the type or it failed
      // to start), so the thread waits for it; a program that stays open
      // only keeps this thread waiting, never the window.
      auto worker = quarn_platform::thread::spawn(
          "quarn-open-file", [ending = Ending<OpenShared>(shared, repaint), absolute, lang]() {
            i18n::set_current(lang);
            const std::vector<std::string> argv = open::default_program_argv(absolute.native());
            std::expected<void, std::string> outcome;
            auto child = quarn_platform::process::spawn(argv);
            // Three different failures follow: the opener could not be started, waiting for it
            // failed, or it ran and ended with a status other than 0. An outcome left untouched
            // means success.
            if (!child) {
              outcome = std::unexpected(child.error());
            } else if (auto status = child->wait(); !status) {
              outcome = std::unexpected(status.error());
            } else if (*status != 0) {
              outcome = std::unexpected(
                  i18n::fmt(i18n::t("No program opened the file ({program} ended with status {status})"),
                            {{"program", argv.front()}, {"status", std::to_string(*status)}}));
            }
            quarn_engine::diagnostics::log(outcome ? "open_file: " + argv.front() + " ok " + quoted(absolute)
                                                   : "open_file: " + argv.front() + " failed " + quoted(absolute) +
                                                         ": " + outcome.error());
            std::lock_guard lock(ending.shared->mutex);
            ending.shared->outcome = std::move(outcome);
          });
      worker.detach();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    // An empty text means the thread was started. Otherwise control falls through to the report
    // below, together with the failures found before.
    if (failure.empty()) {
      opening = std::move(shared);
      // Set on success and on failure alike, so `poll` does not open the same result a second
      // time.
      result_opened = true;
      return;
    }
  }
  quarn_engine::diagnostics::log("tables: open failed " + quarn_platform::utf8::lossy(absolute.native()) + ": " +
                                 failure);
  open_error = i18n::fmt(i18n::t("Couldn't open the result: {e}"), {{"e", failure}});
  result_opened = true;
}

// Collects what the workers have left, without waiting for them; meant to be called again and
// again from the thread that owns the draft. It starts no program itself: a workbook to be opened
// is handed back in `open`, which is otherwise left as it was.
void Draft::poll(DocId shown, std::optional<fs::path>& open) {
  if (opening) {
    bool gone = false;
    auto outcome = take(*opening, gone);
    if (outcome) {
      opening.reset();
      if (!*outcome) {
        quarn_engine::diagnostics::log("tables: open failed: " + outcome->error());
        open_error = i18n::fmt(i18n::t("Couldn't open the result: {e}"), {{"e", outcome->error()}});
      }
    } else if (gone) {
      opening.reset();
    }
  }
  // While another document is shown, the outcome stays in its record and is not taken.
  if (job && job->doc == shown) {
    bool gone = false;
    auto outcome = take(*job->shared, gone);
    if (outcome) {
      job.reset();
      if (!*outcome) {
        result = outcome->error();
      } else {
        TableExportReport& r = **outcome;
        // The word lists are copied because the report itself is moved into `result` at the end;
        // everything that reads `r` has to come before that move.
        unknown_words = r.unknown_words;
        fixed_words = r.fixed_words;
        message.reset();
        std::vector<std::string> files;
        for (const auto& f : r.files) {
          std::error_code ec;
          const auto size = fs::file_size(f, ec);
          // On an error `file_size` returns the largest value of its type, so the log gets 0
          // instead.
          files.push_back(fmt::format("{} ({} bytes)", quoted(f), ec ? 0 : size));
        }
        quarn_engine::diagnostics::log(fmt::format("tables: done tables {} sheets {} words {} files [{}]", r.tables(),
                                                   r.sheets, r.words, fmt::join(files, ", ")));
        // Opens by itself at most once for each export: `start` clears the flag and both this
        // branch and `open_file` set it. An export that wrote no file opens nothing.
        if (open_result && !result_opened && !r.files.empty()) {
          quarn_engine::diagnostics::log("tables: opening result " + quoted(r.files.front()));
          open_error.reset();
          result_opened = true;
          // One file only, even when both formats were written.
          open = r.files.front();
        }
        result = std::move(r);
      }
    } else if (gone) {
      job.reset();
      result = i18n::t("The table export stopped unexpectedly.");
    }
  }
  if (finding) {
    bool gone = false;
    auto outcome = take(*finding, gone);
    if (outcome) {
      finding.reset();
      if (*outcome) {
        // The search's pages take the place of the user's selection. A search that failed leaves
        // the selection alone.
        pages.clear();
        for (const auto& [page, tables] : (*outcome)->pages)
          if (page > 0) pages.insert(page - 1);
        // Now 0 means a finished search without hits, while an empty `found` means that no search
        // has finished for this document.
        found = (*outcome)->pages.size();
        std::vector<std::string> listed;
        // Written just as the search gave them, without the shift applied to the selection above.
        for (const auto& [page, why] : (*outcome)->unreadable) listed.push_back(std::to_string(page));
        if (!listed.empty())
          find_note = i18n::fmt(i18n::t("These pages could not be looked at: {pages}"),
                                {{"pages", fmt::format("{}", fmt::join(listed, ", "))}});
      } else {
        result = outcome->error();
      }
    } else if (gone) {
      finding.reset();
    }
  }
}

// ---- Word files and dictionary training ----

namespace {

// What identifies one version of a file on disk: an atomic rewrite makes a
// new inode, an edit in place moves the change time or the size. All zero
// for a missing file; none when the file can't be looked at.
std::optional<std::array<std::int64_t, 5>> stamp_of(const fs::path& path) {
  // `stat` follows symbolic links, so for a linked word file it is the target whose change counts.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::array<std::int64_t, 5>{};
    return std::nullopt;
  }
  return std::array<std::int64_t, 5>{static_cast<std::int64_t>(st.st_dev), static_cast<std::int64_t>(st.st_ino),
                                     static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_ctim.tv_sec),
                                     static_cast<std::int64_t>(st.st_ctim.tv_nsec)};
}

// The cache's value for the file at `path` (none: no such file to read),
// read and parsed again only when the file is another one than last time.
template <class T, class Parse>
const T& cached(WordFileCache<T>& cache, const std::optional<fs::path>& path, Parse parse) {
  // Without a path the cache is emptied, so words of an earlier folder or language don't linger.
  if (!path) {
    cache.path.reset();
    cache.known = false;
    cache.value = {};
    return cache.value;
  }
  // Taken before the file is read. If the file changes between the two, the next call sees another
  // stamp and reads again; the other way round, old content could be kept under the new stamp.
  const auto stamp = stamp_of(*path);
  if (!stamp) {
    // With `known` false the next call tries again, rather than taking this empty value for the
    // file's content.
    cache.known = false;
    cache.value = {};
    return cache.value;
  }
  // The path is compared as well as the stamp, because two missing files have the same all-zero
  // stamp.
  if (cache.known && cache.path == *path && cache.stamp == *stamp) return cache.value;
  cache.path = *path;
  cache.stamp = *stamp;
  cache.known = true;
  // A missing file is a known state with an empty value: nothing is parsed, and the file is read
  // as soon as it appears, because its stamp is then no longer zero.
  if (*stamp == std::array<std::int64_t, 5>{}) {
    cache.value = {};
  } else {
    ++cache.reads;
    // A parser that gives up returns an empty value, which is kept like any other until the file
    // changes.
    cache.value = parse(*path);
  }
  return cache.value;
}

std::optional<std::string> file_text(const fs::path& path) {
  auto text = ocr_verify::read_dictionary(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace

// Gives the user's repairs for the current language as pairs of words. The method is const but
// still renews `fixes_file`. The cache's value is copied out, so the caller's list is not touched
// by a later reload.
std::vector<std::pair<std::string, std::string>> Draft::word_fixes(const std::optional<fs::path>& folder) const {
  std::optional<fs::path> path;
  if (folder)
    if (auto file = et::word_fix_file(*folder, language)) path = std::move(*file);
  return cached(fixes_file, path, [](const fs::path& p) {
    quarn_platform::files::ReadOptions options;
    options.max_bytes = kMostFixBytes;
    auto text = quarn_platform::files::read_file(p, options);
    // A file that can't be read, or is over the limit, counts as one without fixes and raises no
    // error.
    if (!text) return std::vector<std::pair<std::string, std::string>>{};
    return et::parse_word_fixes(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
  });
}

// Works like `word_fixes`, on the list of words to leave alone. A file that can't be read or taken
// apart gives an empty list, and a word written twice appears once because it passes through a
// set.
std::vector<std::string> Draft::ignored_words(const std::optional<fs::path>& folder) const {
  std::optional<fs::path> path;
  if (folder)
    if (auto file = et::user_word_file(*folder, language, "ocr-ignored")) path = std::move(*file);
  return cached(ignored_file, path, [](const fs::path& p) {
    auto text = file_text(p);
    if (!text) return std::vector<std::string>{};
    auto set = quarn_engine::ocr::dictionary::words(*text);
    if (!set) return std::vector<std::string>{};
    return std::vector<std::string>(set->begin(), set->end());
  });
}

// Writes one word into the user's word files and then brings the draft in line. The lists and the
// typed word change only after the files were written, so after a failure the user can try again
// with the same input.
void Draft::train(const std::optional<fs::path>& folder, std::string_view text, TrainTarget target) {
  if (!folder) {
    message = i18n::t("The dictionary files are not available here.");
    return;
  }
  const std::string trimmed(quarn_engine::ocr::dictionary::trim(text));
  if (trimmed.empty()) {
    message = i18n::t("Type or pick a word first.");
    return;
  }
  const std::vector<std::string> one{trimmed};
  std::expected<void, std::string> done;
  switch (target) {
    case TrainTarget::Learn:
      done = et::update_user_words(*folder, language, "ocr-dictionary", one, {});
      // Learning a word also takes it off the ignored list. This runs only if the dictionary took
      // the word, so a failed first write leaves the word ignored as before.
      if (done) done = et::update_user_words(*folder, language, "ocr-ignored", {}, one);
      break;
    case TrainTarget::LeaveAlone:
      done = et::update_user_words(*folder, language, "ocr-ignored", one, {});
      break;
    case TrainTarget::BringBack:
      done = et::update_user_words(*folder, language, "ocr-ignored", {}, one);
      break;
  }
  if (!done) {
    message = done.error();
    return;
  }
  // The unknown words are compared in lower case while the message keeps the user's spelling: "
  // Haus " is trimmed to "Haus", removes the entry "haus" and is named "Haus" in the message.
  const std::string key = quarn_engine::ocr::dictionary::lower(trimmed);
  std::erase_if(unknown_words, [&](const auto& w) { return w.word == key; });
  word.clear();
  const std::vector<std::pair<std::string, std::string>> values{{"word", trimmed}};
  if (target == TrainTarget::Learn)
    message = i18n::fmt(i18n::t("{word} is in the dictionary now."), values);
  else if (target == TrainTarget::LeaveAlone)
    message = i18n::fmt(i18n::t("{word} will be left alone now."), values);
  else
    message = i18n::fmt(i18n::t("{word} is back to normal treatment."), values);
}

// Works as a switch: asking again for the word whose options are showing closes them, and another
// word replaces them. The comparison ignores case, since both sides are in lower case.
void Draft::open_fix_options(const std::optional<fs::path>& folder, std::string_view text) {
  const std::string key = quarn_engine::ocr::dictionary::lower(text);
  if (fix_word && *fix_word == key) {
    fix_word.reset();
    return;
  }
  fix_options = quarn_engine::ocr::tables::replacement_candidates(text, language, folder);
  fix_text.clear();
  fix_word = key;
}

// Stores a repair for the word opened by `open_fix_options`. A suggestion passed in `chosen` goes
// before the typed `fix_text`; without an open word nothing happens.
void Draft::apply_fix(const std::optional<fs::path>& folder, std::optional<std::string> chosen) {
  if (!folder) {
    message = i18n::t("The dictionary files are not available here.");
    return;
  }
  if (!fix_word) return;
  std::string replacement(quarn_engine::ocr::dictionary::trim(chosen ? *chosen : fix_text));
  if (replacement.empty()) {
    message = i18n::t("Type the word to replace it with.");
    return;
  }
  // The call below gets a span over this one object, so it needs a name and must live until the
  // call is over.
  const et::WordFix fix{*fix_word, replacement};
  auto done = et::update_word_fixes(*folder, language, std::span(&fix, 1), {});
  if (!done) {
    message = done.error();
    return;
  }
  // Copied because `fix_word` is reset below, while the message still needs the word.
  const std::string from = *fix_word;
  std::erase_if(unknown_words, [&](const auto& w) { return w.word == from; });
  // An earlier repair of the same word goes from the list as well, since it no longer describes
  // what the next export will do.
  std::erase_if(fixed_words, [&](const auto& w) { return w.from == from; });
  fix_word.reset();
  message = i18n::fmt(i18n::t("{from} will be repaired to {to} from the next export on."),
                      {{"from", from}, {"to", replacement}});
}

// Takes a stored repair back. The lists of the last export stay as they are, because they tell
// what that export did.
void Draft::remove_fix(const std::optional<fs::path>& folder, std::string_view from) {
  if (!folder) {
    message = i18n::t("The dictionary files are not available here.");
    return;
  }
  // The engine takes a span of strings, so the view is copied into one it can point to.
  const std::string word_removed(from);
  auto done = et::update_word_fixes(*folder, language, {}, std::span(&word_removed, 1));
  if (!done) {
    message = done.error();
    return;
  }
  fix_word.reset();
  message = i18n::fmt(i18n::t("{from} is repaired by the dictionary again."), {{"from", word_removed}});
}

// ---- The folder of path-less documents ----

std::optional<fs::path> private_folder() {
  auto product = entry::local_product_dir();
  if (!product) return std::nullopt;
  const fs::path folder = *product / "Tables";
  std::error_code ec;
  // An error here is not looked at, because a missing parent makes the `mkdir` below fail and the
  // method then returns nothing.
  fs::create_directories(*product, ec);
  // The folder is created with access for its owner alone, so it is at no moment open wider. One
  // that exists already is accepted here and checked below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat st{};
  // `lstat` does not follow links, so a symbolic link in the folder's place is refused even if it
  // leads to a directory. So is a directory that belongs to another user.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return std::nullopt;
  // The mask picks the rights of group and others: 0755 leaves 055 and is narrowed to 0700, while
  // 0700 leaves 0 and is not touched. If narrowing fails, no folder is given.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return std::nullopt;
  return folder;
}

}  // namespace quarn_desktop::workflows::tables_ui
