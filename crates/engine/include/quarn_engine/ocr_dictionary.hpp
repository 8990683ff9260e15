#pragma once
// The word files of text recognition: the user's dictionary and ignore list
// (one lower-cased entry a line) and the user's word fixes ("from -> to"),
// each per language; the built-in word lists of English, Spanish and
// Russian; and the correction of recognised words against them.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quarn_engine::ocr::dictionary {

// The text without Unicode white space at either end.
std::string_view trim(std::string_view text);
// The full lower-case mapping dictionary entries are stored in.
std::string lower(std::string_view text);

// The entry a line stands for: trimmed and lower-cased.
std::expected<std::string, std::string> word(std::string_view text);
// The distinct entries of a word-list text.
std::expected<std::set<std::string>, std::string> words(std::string_view text);
// The text to store after removing and then adding entries; writes nothing.
std::expected<std::string, std::string> update(std::string_view text, std::span<const std::string> add,
                                               std::span<const std::string> remove);

}  // namespace quarn_engine::ocr::dictionary

namespace quarn_engine::ocr::tables {

using WordFix = std::pair<std::string, std::string>;

// A fix side: 3 to 32 alphabetic characters.
bool fix_word_ok(std::string_view word);
// "{folder}/ocr-fixes-{language}.txt"; the language is 1 to 32 ASCII
// letters or hyphens.
std::expected<std::filesystem::path, std::string> word_fix_file(const std::filesystem::path& folder,
                                                                std::string_view language);
// The fixes of a text in ascending order of their from word; a later line
// for a word replaces an earlier one. Lines that are no fix are passed over.
std::vector<WordFix> parse_word_fixes(std::string_view text);
// Removes the fixes of `remove`, adds `add` and rewrites the file when the
// fixes changed.
std::expected<void, std::string> update_word_fixes(const std::filesystem::path& folder, std::string_view language,
                                                   std::span<const WordFix> add, std::span<const std::string> remove);

// --- Word lists -------------------------------------------------------------

// Words looked up by the strings their deletion variants give, so that the
// words within two edits of a reading are found without testing every word.
// Kept as sorted (variant hash, word) pairs, eight bytes a pair: a hash that
// collides only adds a word the caller's distance test then drops.
class DeletionIndex {
 public:
  explicit DeletionIndex(std::vector<std::string_view> words);
  // Calls `f` with every word listed under `variant` (a word may come twice).
  template <typename F>
  void each(std::string_view variant, F&& f) const {
    const std::uint64_t key = std::uint64_t{hash(variant)} << 32;
    for (auto it = std::lower_bound(pairs_.begin(), pairs_.end(), key); it != pairs_.end() && (*it >> 32) == key >> 32;
         ++it)
      f(words_[static_cast<std::uint32_t>(*it)]);
  }
  std::size_t size() const { return pairs_.size(); }
  static std::uint32_t hash(std::string_view text);

 private:
  std::vector<std::string_view> words_;
  std::vector<std::uint64_t> pairs_;
};

// An index made on first need, once, while other users wait. A copy starts
// unbuilt, since the index points into the words of its owner.
class LazyIndex {
 public:
  LazyIndex() = default;
  LazyIndex(const LazyIndex&) {}
  LazyIndex& operator=(const LazyIndex&) {
    std::lock_guard lock(mutex_);
    tried_ = false;
    built_.reset();
    return *this;
  }
  // None when the words would need more pairs than the budget allows; the
  // caller then tests the words one by one.
  template <typename Words>
  const DeletionIndex* get(const Words& words) const {
    std::lock_guard lock(mutex_);
    if (!tried_) {
      tried_ = true;
      built_ = make(std::vector<std::string_view>(words.begin(), words.end()));
    }
    return built_.get();
  }

 private:
  static std::unique_ptr<DeletionIndex> make(std::vector<std::string_view> words);
  mutable std::mutex mutex_;
  mutable bool tried_ = false;
  mutable std::unique_ptr<DeletionIndex> built_;
};

// A built-in word list, one per language, shared by the whole process. Not
// copied: its entries point into its own text.
struct Dictionary {
  Dictionary() = default;
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;
  std::string text;                              // the list, which `entries` view into
  std::u32string alphabet;                       // its distinct characters, ascending
  std::unordered_set<std::string_view> entries;  // views into the list text, kept for the process
  LazyIndex index;
};

// One user's words for one language, read afresh for each use.
struct UserWords {
  std::u32string alphabet;  // of `entries`
  std::unordered_set<std::string> entries;
  std::unordered_set<std::string> ignored;
  std::map<std::string, std::string> fixes;
  LazyIndex index;
};

// The built-in list of "en", "es" or "ru" (exactly these codes); none for
// any other code, or when the embedded list cannot be read.
const Dictionary* dictionary(std::string_view language);

// "ocr-dictionary" (words that count as correct) or "ocr-ignored" (words
// never corrected nor reported).
std::expected<std::filesystem::path, std::string> user_word_file(const std::filesystem::path& folder,
                                                                 std::string_view language, std::string_view kind);
// The entries of a word file in `folder`; none when it is missing,
// unreadable, not UTF-8 or refused by `dictionary::words`.
std::optional<std::unordered_set<std::string>> read_user_word_file(const std::filesystem::path& folder,
                                                                   std::string_view file_name);
// The user's dictionary, ignored words and fixes for a language; none when
// the language is invalid or none of the three files gave anything.
std::optional<UserWords> load_user_dictionary(const std::filesystem::path& folder, std::string_view language);
// Removes `remove` from, then adds `add` to, a user word file; writes only
// when its entries change.
std::expected<void, std::string> update_user_words(const std::filesystem::path& folder, std::string_view language,
                                                   std::string_view kind, std::span<const std::string> add,
                                                   std::span<const std::string> remove);
// "QUARN/Dictionary" in the per-user local data folder; none when the user
// has no such folder (never the current folder).
std::optional<std::filesystem::path> default_user_dictionary_dir();

// --- Correction -------------------------------------------------------------

// A reading that a run replaced or left unresolved.
struct RunNote {
  std::string reading;                     // as read, capitals kept
  std::optional<std::string> replacement;  // none when left unchanged
  bool unresolved = false;                 // in no dictionary and left unchanged
};

// The verdict on one word or on a whole run; `text` is the replacement
// (one word) or the new text (a run) of Corrected.
struct RunVerdict {
  enum class Kind : std::uint8_t { Known, Unchecked, Corrected, Ambiguous, Unmatched };
  Kind kind = Kind::Unchecked;
  std::string text;
  bool operator==(const RunVerdict&) const = default;
};

// Levenshtein distance of at most 2.
bool within_two_edits(std::u32string_view a, std::string_view b);
// The word, then each one-character deletion, then each two-character
// deletion, in position order; duplicates kept.
std::vector<std::string> deletion_variants(std::string_view word);
struct Candidates {
  std::set<std::string> near;  // one edit away
  std::set<std::string> far;   // within two edits; only when `near` is empty
};
// Dictionary words near a lower-case reading.
Candidates gather_candidates(std::u32string_view chars, std::string_view text, const Dictionary& dict,
                             const UserWords* user);
// Each word of `text` (runs between Unicode white space) tested and, when
// exactly one dictionary word lies near it, replaced by that word in lower
// case; replaced and unresolved words are appended to `notes`.
std::pair<std::string, RunVerdict> correct_dictionary_run(std::string_view text, std::string_view language,
                                                          const UserWords* user, std::vector<RunNote>& notes);
// Up to 12 candidates for a chosen word, in code-point order.
std::vector<std::string> replacement_candidates(std::string_view word, std::string_view language,
                                                const std::optional<std::filesystem::path>& folder);

}  // namespace quarn_engine::ocr::tables
