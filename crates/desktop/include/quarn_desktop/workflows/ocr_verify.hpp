#pragma once
// OCR Verify: the review of a recognition before its words become part of a
// document. The record holds the recognised pages, the user's decisions
// (removed, verified and corrected words, verified and rejected pages, the
// words taught to the user dictionary) and their undo history, and ends in
// one of three ways: the words go into the document as one undoable text
// layer, a new editable PDF is written, or the review is dropped. Marks are
// keyed by the document's page index and the word's position on its page,
// never by a page's place in the review.
//
// Everything here runs on the UI thread; runs and re-reads report through
// records of their own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_desktop/workflows/ocr_ui.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_render/inspect/model.hpp"

namespace quarn_engine::session {
class Session;
}

namespace quarn_desktop::workflows::ocr_verify {

using quarn_engine::doc_state::DocId;
using quarn_engine::ocr::OcrGuard;
using quarn_engine::ocr::OcrPage;
using SharedBytes = std::shared_ptr<const quarn_cos::Contents>;

// (page index, word position on that page).
using WordKey = std::pair<std::uint64_t, std::uint64_t>;

// Words below this confidence are worth a second look, whatever the run's
// own threshold was; the legend's low class uses the same cut.
inline constexpr float kReviewBelow = 70.0f;

enum class State : std::uint8_t { Idle = 0, Running = 1, Reviewing = 2, Writing = 3, Failed = 4 };

namespace op {
struct Corrected {
  std::uint64_t page, word;
  std::string before, after;
};
struct Removed {
  std::uint64_t page, word;
};
struct Restored {
  std::uint64_t page, word;
};
struct WordVerified {
  std::uint64_t page, word;
  bool value;
};
struct Learned {
  std::string word;  // trimmed and lower-cased
};
// A page's words swapped for others (a re-read) or cleared (a rejection),
// with the marks its words had.
struct PageWords {
  std::uint64_t page;
  std::vector<quarn_ocr::PlacedWord> words;
  std::vector<std::uint64_t> removed, verified;
};
struct Replaced : PageWords {};
struct PageVerified {
  std::uint64_t page;
  bool value;
};
struct Rejected : PageWords {};
}  // namespace op

// One undoable review change.
using Op = std::variant<op::Corrected, op::Removed, op::Restored, op::WordVerified, op::Learned, op::Replaced,
                        op::PageVerified, op::Rejected>;

struct NearIndex;

// The lower-cased words of the user dictionary. The nearest-word search
// reads them from a copy laid out by length in characters, made on the
// first search after a change: walking a tree of 65,536 strings costs more
// than comparing them.
class WordList {
 public:
  using const_iterator = std::set<std::string>::const_iterator;
  using iterator = const_iterator;
  using value_type = std::string;

  WordList() = default;
  WordList(std::set<std::string> words) : words_(std::move(words)), version_(next_version()) {}
  WordList(const WordList&) = default;
  WordList& operator=(const WordList&) = default;
  // A list moved from is left empty, as a new one is, so that it never
  // shares a version with different words.
  WordList(WordList&& other) noexcept
      : words_(std::exchange(other.words_, {})),
        index_(std::move(other.index_)),
        version_(std::exchange(other.version_, 0)) {}
  WordList& operator=(WordList&& other) noexcept {
    words_ = std::exchange(other.words_, {});
    index_ = std::move(other.index_);
    version_ = std::exchange(other.version_, 0);
    return *this;
  }
  WordList& operator=(std::set<std::string> words) {
    words_ = std::move(words);
    changed();
    return *this;
  }

  bool contains(const std::string& word) const { return words_.contains(word); }
  bool empty() const { return words_.empty(); }
  std::size_t size() const { return words_.size(); }
  const_iterator begin() const { return words_.begin(); }
  const_iterator end() const { return words_.end(); }
  const std::set<std::string>& words() const { return words_; }

  bool insert(std::string word) {
    const bool added = words_.insert(std::move(word)).second;
    if (added) changed();
    return added;
  }
  template <typename It>
  void insert(It first, It last) {
    words_.insert(first, last);
    changed();
  }

  // Two lists of one version hold the same words. Every change takes a
  // number no list had before, so neither a copy made earlier nor a list
  // put in this one's place passes for it; 0 is an empty list never changed.
  std::uint64_t version() const { return version_; }

  friend bool operator==(const WordList& a, const std::set<std::string>& b) { return a.words_ == b; }

  // The copy the search reads; made again after any change.
  const NearIndex& near_index() const;

 private:
  static std::uint64_t next_version();
  void changed() {
    index_.reset();
    version_ = next_version();
  }

  std::set<std::string> words_;
  mutable std::shared_ptr<const NearIndex> index_;  // never changed once made, so copies may share it
  std::uint64_t version_ = 0;
};

struct Review {
  std::set<WordKey> removed;
  std::set<WordKey> verified_words;
  std::set<std::uint64_t> verified_pages;
  WordList dictionary;  // lower-cased words of the user dictionary
  std::set<std::uint64_t> applied_pages;  // written already by "Accept entire page"
  // Applied pages whose words changed afterwards: Accept writes them again
  // over what they were given.
  std::set<std::uint64_t> rewrite_pages;
  std::vector<Op> history;                // newest last
};

// What the editable output comes to before it is saved.
struct EditableOutput {
  SharedBytes bytes;
  std::string name;  // suggested file name
};

// A rectangle on the displayed page in points: x0, y0, x1, y1 from its
// top-left corner, y downwards, the page's rotation applied.
using Region = std::array<float, 4>;

// What a re-read of one page and its worker share, always under `mutex`.
struct RereadProgress {
  std::mutex mutex;
  std::optional<std::expected<std::vector<quarn_ocr::PlacedWord>, std::string>> result;
  bool cancel = false;
};

// A re-read under way.
struct Reread {
  std::shared_ptr<RereadProgress> progress;
  std::uint64_t page = 0;
  std::optional<Region> region;  // none: the whole page
};

struct OcrVerify {
  std::optional<DocId> doc;
  std::vector<OcrPage> pages;
  std::optional<OcrGuard> guard;
  Review review;
  std::optional<WordKey> selected;
  std::uint64_t current_page = 0;
  State state = State::Idle;
  std::string status;  // the last failure
  std::string edit_text;
  std::optional<std::filesystem::path> dictionary_dir;
  std::string language = "en";
  bool open = false;
  bool replace = false;
  std::uint8_t focus = 0;
  // The screen's own recognition run, shared with its worker.
  std::shared_ptr<ocr_ui::PageProgress> progress;
  bool cancel_requested = false;
  std::optional<Reread> reread;
  // The region dragged on the page image for a re-read; it stays over page
  // changes and re-reads, and goes with the review.
  std::optional<Region> region;
  // Where on the screen a region drag on the page image began, while it
  // lasts; the page image's pane sets and clears it.
  std::optional<weft_ui::tk::Vec2> drag_start;

  // A finished recognition to review; the decisions of the last review go.
  void load(DocId id, OcrGuard guard, std::vector<OcrPage> pages, bool replace);

  // The page under review whose document page index is `page`.
  const OcrPage* page(std::uint64_t page) const;
  const quarn_ocr::PlacedWord* word(std::uint64_t page, std::uint64_t word) const;

  bool live(std::uint64_t page, std::uint64_t word) const;
  bool to_review(std::uint64_t page, std::uint64_t word) const;
  bool verified(std::uint64_t page, std::uint64_t word) const;
  // Whether the word's last change was a correction: a rejection or re-read
  // of its page since forgets it.
  bool corrected(std::uint64_t page, std::uint64_t word) const;
  // corrected() for each word of `page` at once, from one walk of the
  // history; empty for a page not under review.
  std::vector<bool> corrected_words(std::uint64_t page) const;

  // Copies of the pages holding only their live words.
  std::vector<OcrPage> live_pages() const;
  std::size_t word_count() const;
  std::size_t suspect_count() const;
  float verified_fraction() const;
  // The words still to review, pages in order, then by position.
  std::vector<WordKey> uncertain() const;
  bool goto_uncertain(bool forward);
  void select(std::uint64_t page, std::uint64_t word);

  bool correct(std::uint64_t page, std::uint64_t word, std::string_view text);
  bool set_removed(std::uint64_t page, std::uint64_t word, bool removed);
  bool set_word_verified(std::uint64_t page, std::uint64_t word, bool verified);
  bool set_page_verified(std::uint64_t page, bool verified);
  bool reject_page(std::uint64_t page);
  // Writes one page's live words into the document as one undoable step;
  // the number of words written (0 when the page was written before).
  std::expected<std::size_t, std::string> accept_page(quarn_engine::session::Session& session, std::uint64_t page);
  bool undo();

  void restore_page_keys(std::uint64_t page, const std::vector<std::uint64_t>& removed,
                         const std::vector<std::uint64_t>& verified);
  static std::vector<std::uint64_t> take_page_keys(std::set<WordKey>& set, std::uint64_t page);

  // ---- The user dictionary ----

  // Reads the dictionary of `language` into the review, or says why not in
  // `status`.
  void load_dictionary_pref();
  // The dictionary after adding and removing words, and whether it changed;
  // a changed one is written back to its file.
  std::expected<std::pair<std::set<std::string>, bool>, std::string> updated_dictionary(
      const std::vector<std::string>& add, const std::vector<std::string>& remove) const;
  bool add_to_dictionary(std::string_view word, std::string_view language);
  // Up to five replacements for the selected word, nearest first. They are
  // kept until the selection, the words of its page or the dictionary
  // change, so the frames between those changes search nothing.
  std::vector<std::string> suggestions_for_selected() const;
  // How many times the suggestions were searched for.
  std::size_t suggestion_searches() const { return suggestion_searches_; }

  // ---- The screen's own runs ----

  // A run of `total` pages of `id` was started under `guard` in `language`;
  // its result will replace the review.
  void begin_run(DocId id, OcrGuard guard, std::string language, std::size_t total);
  // Takes a finished run's result, or shows its progress; true while the
  // run goes on.
  bool poll();
  void cancel();
  void failed(std::string message);
  // The pages read become the review; what was decided before goes.
  void finished(std::vector<OcrPage> pages, bool cancelled);

  // ---- Re-reading one page ----

  // The page's words become `words` as one undoable step; its marks go.
  bool replace_page_words(std::uint64_t page, std::vector<quarn_ocr::PlacedWord> words);
  // The words whose centre lies in `region` of the page (`info` its
  // geometry) give way to `words`, appended after the words kept, as one
  // undoable step; kept words keep their marks, the first new word is
  // selected. No document: nothing to do.
  std::expected<void, std::string> replace_region_words(const quarn_render::inspect::model::PageInfo* info,
                                                        std::uint64_t page, const Region& region,
                                                        std::vector<quarn_ocr::PlacedWord> words);
  void cancel_reread();
  // Takes a finished re-read; the notice to show, when there is one, and
  // whether it is an error. True in `waiting` while it goes on.
  struct RereadOutcome {
    bool waiting = false;
    std::optional<std::string> notice;
    bool error = false;
  };
  RereadOutcome collect_reread(const quarn_engine::session::Session& session);

  // ---- Ending the review ----

  // Every remaining word into the document as one step "Recognize text".
  std::expected<std::size_t, std::string> accept(quarn_engine::session::Session& session);
  std::expected<EditableOutput, std::string> editable_output(const quarn_engine::session::Session& session) const;
  // Writes the editable copy to `path` (over an existing file only with
  // `may_replace`, after the save dialog asked); the review ends when it is
  // written and stays open for another try when it is not.
  std::expected<void, std::string> write_editable(const std::filesystem::path& path, const SharedBytes& bytes,
                                                  bool may_replace);
  // Ends the review, keeping the document, the dictionary folder and the
  // screen.
  void finish();
  // Drops the review; false when none was under way.
  bool reject();

 private:
  OcrPage* page_mut(std::uint64_t page);
  // The text of the selected word; none without one or once it is gone.
  std::optional<std::string> selected_text() const;
  // undo() without the correction field.
  bool undo_last();
  // A page's words changed: one applied already is written again at Accept.
  void touched(std::uint64_t page);

  // The last suggestions and what they were found for: everything the
  // search reads, the selected word's text among its page's words.
  struct Suggested {
    WordKey word;
    std::vector<std::string> page_words;
    std::uint64_t dictionary = 0;  // its version
    std::vector<std::string> found;
  };
  mutable std::optional<Suggested> suggested_;
  mutable std::size_t suggestion_searches_ = 0;
};

// "{folder}/ocr-dictionary-{language}.txt".
std::expected<std::filesystem::path, std::string> dictionary_path(const std::filesystem::path& folder,
                                                                  std::string_view language);
// The file's text; empty for a missing file.
std::expected<std::string, std::string> read_dictionary(const std::filesystem::path& path);
// The user-space box a region of the displayed page covers: x0, y0, x1, y1.
std::array<double, 4> region_box(const quarn_render::inspect::model::PageInfo& info, const Region& region);
// The words of a re-read's pages, in page order. None at all is the first
// page's failure when one failed, else the message that nothing was found
// (for a region or the whole page).
std::expected<std::vector<quarn_ocr::PlacedWord>, std::string> reread_words(std::vector<OcrPage> pages,
                                                                           bool region);
// The pixels of a page rendered at `scale` that a region covers, cut as the
// recognition job cuts it; none when that leaves nothing of the page.
std::optional<std::array<std::uint32_t, 4>> region_pixels(const quarn_render::inspect::model::PageInfo& info,
                                                          float scale, const Region& region);
// "Report.pdf" gives "Report_ocr.pdf"; "Scan.PDF" gives "Scan.PDF_ocr.pdf".
std::string editable_name(std::string_view document_name);
// Whether `destination` is the file the document was opened from.
bool is_source_file(const std::filesystem::path& destination, const std::optional<std::string>& source);

}  // namespace quarn_desktop::workflows::ocr_verify
