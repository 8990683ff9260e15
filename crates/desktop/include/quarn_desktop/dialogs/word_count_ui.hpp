#pragma once
// The word count dialog: a count of the active document's words and
// characters, run on a "word-count" worker over the document's page text as
// it stood when the count began, restarted when the document, the options
// or (counting the current page only) the current page change.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quarn_desktop/dialogs/registry.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/page_text.hpp"
#include "quarn_engine/word_count.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::dialogs::word_count_ui {

struct Options {
  bool current_page_only = false;
  bool exclude_tables = false;
  bool exclude_code = false;
  bool exclude_images = false;  // also drops invisible text
  friend bool operator==(const Options&, const Options&) = default;
};

struct Report {
  std::vector<std::pair<std::size_t, quarn_engine::word_count::Counts>> pages;
  std::uint64_t words = 0;
  std::uint64_t characters = 0;
  std::uint64_t characters_without_spaces = 0;
  std::uint64_t blank_pages = 0;
  bool unclassified = false;
};

using Result = std::expected<Report, std::string>;

// What the worker and the dialog share.
struct Shared {
  std::atomic<std::uint64_t> pages_read{0};
  std::atomic<bool> cancel{false};
  std::atomic<bool> finished{false};  // the worker is done, with or without a result
  std::mutex mutex;
  std::optional<Result> result;  // set once, under the mutex
  std::function<void()> repaint;
};

// What the worker counts, taken from the document on the UI thread: its
// page text reader for whole pages, and for pages counted with exclusions
// the bytes that text is read from with the document's render settings.
struct JobInput {
  quarn_engine::page_text::Reader text;
  quarn_engine::doc_state::SharedBytes source;
  quarn_render::raster::RenderConfig config;
  std::vector<std::size_t> pages;
  Options options;

  static JobInput of(const quarn_engine::document::Document& document, std::vector<std::size_t> pages,
                     Options options);
};

// The counting itself: what the worker runs. Ends by storing one result.
void run_job(const JobInput& input, Shared& shared);

// What the count was started for.
struct Key {
  quarn_engine::doc_state::DocId doc;
  std::uint64_t changes = 0;
  std::optional<std::size_t> page;  // with "Current page only"
  Options options;
  friend bool operator==(const Key&, const Key&) = default;
};

// One running count. Dropping it asks the worker to stop and lets it
// finish on its own; its result goes nowhere.
class Job {
 public:
  Job(Key key, JobInput input, std::function<void()> repaint);
  // A count whose worker is already running elsewhere (tests drive one by hand).
  Job(Key key, std::shared_ptr<Shared> shared) : key(std::move(key)), shared_(std::move(shared)) {}
  Job(Job&&) noexcept = default;
  Job& operator=(Job&&) noexcept = default;
  ~Job();
  std::uint64_t pages_read() const { return shared_->pages_read.load(); }
  // Asks the worker to stop; the job stays until it has reported.
  void cancel() { shared_->cancel = true; }
  bool cancelled() const { return shared_->cancel.load(); }
  // The result once the worker has stored it.
  std::optional<Result> poll() const;

  Key key;  // what this job counts

 private:
  std::shared_ptr<Shared> shared_;
  std::jthread thread_;
};

struct Draft {
  Options options;
  std::optional<Key> key;
  std::optional<Job> job;
  std::optional<Result> result;
};

// The document the dialog counts, as the application sees it this frame.
struct Counted {
  quarn_engine::doc_state::DocId doc;
  std::uint64_t changes = 0;
  const quarn_engine::document::Document* document = nullptr;  // never null
  std::size_t current_page = 0;
  bool in_place = false;  // count on the UI thread (the application runs its jobs in place)
};

// Heading, options, note, then the progress, the error or the results;
// (re)starts the count when what it counts changed. Answers whether the
// dialog closes: with nothing to count.
bool body(weft_ui::tk::Ui& ui, Draft& draft, const std::optional<Counted>& counted);

// The dialog as a part: its draft outlives openings (the options stay), the
// count stops and is forgotten when the dialog closes.
class WordCountDialog {
 public:
  static constexpr std::array kDialogs{state::DialogKind::WordCount};

  // `synchronous` says whether counts run on the UI thread (tests).
  WordCountDialog(services::Services& app, std::function<bool()> synchronous)
      : app_(app), synchronous_(std::move(synchronous)) {}
  void register_dialogs(Registry& registry);
  // "file.word_count": false without a document in front.
  bool command();
  Draft& draft() { return draft_; }

 private:
  services::Services& app_;
  std::function<bool()> synchronous_;
  Draft draft_;
};

}  // namespace quarn_desktop::dialogs::word_count_ui
