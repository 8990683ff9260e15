/*
 * Holds recognized words for review until they are written to the document, saved as an editable
 * copy or rejected. Words arrive through load, or through begin_run and poll, and either way the
 * state becomes Reviewing, which the decisions require. A word is known by its page and position,
 * so removing one only marks it; where a page's list is replaced, its marks are moved or dropped
 * with it. Decisions go on a history that undo takes back newest first. Writes pass a guard that
 * ties them to the document's state, and a page changed after it was applied is noted for
 * rewriting.
 */
#include "quarn_desktop/workflows/ocr_verify.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <system_error>
#include <type_traits>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_engine/ocr_dictionary.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::workflows::ocr_verify {

namespace ocr = quarn_engine::ocr;
namespace dict = quarn_engine::ocr::dictionary;
namespace files = quarn_platform::files;

namespace {

// The screen reads one byte past the parser's limit, so that an oversized
// file is refused as oversized without being read whole.
constexpr std::uint64_t kDictionaryRead = 4u * 1024u * 1024u + 1u;

// Uses the dictionary's own trimming, so the review and the dictionary agree on what counts as
// empty.
bool blank(std::string_view text) { return dict::trim(text).empty(); }

// A word without a confidence isn't suspect. NaN compares false with any limit, so it is tested on
// its own and counts as low.
bool low_confidence(const quarn_ocr::PlacedWord& w) {
  return w.confidence && (std::isnan(*w.confidence) || *w.confidence < kReviewBelow);
}

// Writes the set as dictionary text, one word to a line with no newline at the end: {"ab", "cd"}
// gives "ab\ncd".
std::string joined(const std::set<std::string>& words) {
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += '\n';
    out += w;
  }
  return out;
}

}  // namespace

// ---- Reading the review ----

void OcrVerify::load(DocId id, OcrGuard g, std::vector<OcrPage> p, bool rep) {
  doc = id;
  guard = std::move(g);
  pages = std::move(p);
  replace = rep;
  progress.reset();  // a run of the screen still going is let go
  reread.reset();    // so is a re-read: its words belong to the old review
  region.reset();
  // Marks and history name positions in the old pages, so none of them may outlive those pages.
  review = Review{};
  selected.reset();
  // The first reviewed page is shown, so a partial recognition never opens
  // on a page that has no words under review.
  current_page = pages.empty() ? 0 : pages.front().page;
  state = State::Reviewing;
  // Comes after the review is reset, since the dictionary is kept inside it. The file is chosen by
  // `language`, which load doesn't set, so it must be right before the call.
  load_dictionary_pref();
}

// Finds a page by its number in the document, not its place in the vector: after a partial
// recognition `pages` may hold pages 3 and 7 alone. Gives null for a page not under review.
const OcrPage* OcrVerify::page(std::uint64_t index) const {
  for (const auto& p : pages)
    if (p.page == index) return &p;
  return nullptr;
}

OcrPage* OcrVerify::page_mut(std::uint64_t index) {
  for (auto& p : pages)
    if (p.page == index) return &p;
  return nullptr;
}

// Moves a page from applied to waiting for a rewrite; a page not yet applied is left alone. If
// page 2 was applied and one of its words is then corrected, accept writes page 2 again.
void OcrVerify::touched(std::uint64_t index) {
  if (review.applied_pages.erase(index)) review.rewrite_pages.insert(index);
}

// Gives the word at a position even if it is marked removed or blank; `live` is the test for
// those. The pointer lasts until the page's words are replaced.
const quarn_ocr::PlacedWord* OcrVerify::word(std::uint64_t index, std::uint64_t position) const {
  const OcrPage* p = page(index);
  if (!p || position >= p->words.size()) return nullptr;
  return &p->words[position];
}

// A live word exists, isn't marked removed and has text. The counts and what gets written rest on
// this test.
bool OcrVerify::live(std::uint64_t index, std::uint64_t position) const {
  const auto* w = word(index, position);
  return w && !review.removed.contains({index, position}) && !blank(w->text);
}

// A low reading is excused when the user dictionary holds the word's lower-cased form. Whether the
// user has verified it plays no part here; `uncertain` adds that.
bool OcrVerify::to_review(std::uint64_t index, std::uint64_t position) const {
  if (!live(index, position)) return false;
  const auto* w = word(index, position);
  return low_confidence(*w) && !review.dictionary.contains(dict::lower(w->text));
}

bool OcrVerify::verified(std::uint64_t index, std::uint64_t position) const {
  return review.verified_pages.contains(index) || review.verified_words.contains({index, position});
}

// Walks the history from the newest entry. A replacement or rejection of the page ends the search,
// since corrections older than it were made to a word list that is gone, where the same position
// meant another word.
bool OcrVerify::corrected(std::uint64_t index, std::uint64_t position) const {
  for (auto it = review.history.rbegin(); it != review.history.rend(); ++it) {
    if (const auto* c = std::get_if<op::Corrected>(&*it); c && c->page == index && c->word == position) return true;
    if (const auto* r = std::get_if<op::Replaced>(&*it); r && r->page == index) return false;
    if (const auto* r = std::get_if<op::Rejected>(&*it); r && r->page == index) return false;
  }
  return false;
}

// Answers `corrected` for a whole page in one walk of the history, by the same rule, instead of
// one walk per word.
std::vector<bool> OcrVerify::corrected_words(std::uint64_t index) const {
  const OcrPage* p = page(index);
  if (!p) return {};
  std::vector<bool> out(p->words.size());
  for (auto it = review.history.rbegin(); it != review.history.rend(); ++it) {
    if (const auto* c = std::get_if<op::Corrected>(&*it); c && c->page == index && c->word < out.size())
      out[c->word] = true;
    if (const auto* r = std::get_if<op::Replaced>(&*it); r && r->page == index) break;
    if (const auto* r = std::get_if<op::Rejected>(&*it); r && r->page == index) break;
  }
  return out;
}

// Copies the pages with their live words. A page with none left stays in the list, with its notes
// and error. Positions close up in the copy, so they must not be used as word keys.
std::vector<OcrPage> OcrVerify::live_pages() const {
  std::vector<OcrPage> out;
  out.reserve(pages.size());
  for (const auto& p : pages) {
    OcrPage copy;
    copy.page = p.page;
    copy.notes = p.notes;
    copy.error = p.error;
    for (std::size_t i = 0; i < p.words.size(); ++i)
      if (live(p.page, i)) copy.words.push_back(p.words[i]);
    out.push_back(std::move(copy));
  }
  return out;
}

std::size_t OcrVerify::word_count() const {
  std::size_t n = 0;
  for (const auto& p : pages)
    for (std::size_t i = 0; i < p.words.size(); ++i) n += live(p.page, i);
  return n;
}

// Verified words are still counted, so this number doesn't fall as the user confirms them;
// `uncertain` lists what is left.
std::size_t OcrVerify::suspect_count() const {
  std::size_t n = 0;
  for (const auto& p : pages)
    for (std::size_t i = 0; i < p.words.size(); ++i) n += to_review(p.page, i);
  return n;
}

// The share of live words verified singly or through their page. One verified word among four
// gives 0.25, and no live words give 0 instead of a division by zero.
float OcrVerify::verified_fraction() const {
  std::size_t all = 0, done = 0;
  for (const auto& p : pages)
    for (std::size_t i = 0; i < p.words.size(); ++i)
      if (live(p.page, i)) {
        ++all;
        done += verified(p.page, i);
      }
  return all == 0 ? 0.0f : static_cast<float>(done) / static_cast<float>(all);
}

// Keeps the order of `pages` and of the words in them, which is the order goto_uncertain steps
// through.
std::vector<WordKey> OcrVerify::uncertain() const {
  std::vector<WordKey> out;
  for (const auto& p : pages) {
    if (review.verified_pages.contains(p.page)) continue;
    for (std::size_t i = 0; i < p.words.size(); ++i)
      if (to_review(p.page, i) && !review.verified_words.contains({p.page, i})) out.emplace_back(p.page, i);
  }
  return out;
}

bool OcrVerify::goto_uncertain(bool forward) {
  const auto list = uncertain();
  if (list.empty()) return false;
  const std::size_t n = list.size();
  // Used when nothing is selected or the selection isn't in the list, for example because it has
  // just been verified: forward starts at the first word and backward at the last.
  std::size_t target = forward ? 0 : n - 1;
  if (selected) {
    const auto at = std::find(list.begin(), list.end(), *selected);
    if (at != list.end()) {
      const auto k = static_cast<std::size_t>(at - list.begin());
      // Steps wrap round. With three words, forward from 2 gives 0 and backward from 0 gives (0 +
      // 3 - 1) % 3 = 2; adding n first keeps the unsigned value from going below zero.
      target = forward ? (k + 1) % n : (k + n - 1) % n;
    }
  }
  select(list[target].first, list[target].second);
  return true;
}

// Also turns to the word's page and loads the correction field. A key that names no word is still
// stored, with the field left empty.
void OcrVerify::select(std::uint64_t index, std::uint64_t position) {
  selected = WordKey{index, position};
  current_page = index;
  const auto* w = word(index, position);
  edit_text = w ? w->text : std::string();
}

// ---- Decisions ----

bool OcrVerify::correct(std::uint64_t index, std::uint64_t position, std::string_view text) {
  if (state != State::Reviewing || !word(index, position)) return false;
  // A blank correction is a removal: the recognized text stays in place, so undo or a restore
  // brings it back.
  if (blank(text)) return set_removed(index, position, true);
  auto& w = page_mut(index)->words[position];
  // An unchanged text makes no history entry, so undo has no step without effect.
  if (w.text == text) return false;
  // The old text goes into the history before it is overwritten; undo has no other copy of it.
  review.history.push_back(op::Corrected{index, position, w.text, std::string(text)});
  w.text = std::string(text);
  touched(index);
  return true;
}

// Marks the word and leaves it in the list. Erasing it would shift the words after it, and their
// marks and history entries would then name the wrong ones.
bool OcrVerify::set_removed(std::uint64_t index, std::uint64_t position, bool removed) {
  if (state != State::Reviewing || !word(index, position)) return false;
  const WordKey key{index, position};
  // Asking for the state the word is already in changes nothing and leaves no history entry.
  if (review.removed.contains(key) == removed) return false;
  if (removed) {
    review.removed.insert(key);
    review.history.push_back(op::Removed{index, position});
  } else {
    review.removed.erase(key);
    review.history.push_back(op::Restored{index, position});
  }
  touched(index);
  return true;
}

// Doesn't call `touched`: a verification mark has no effect on what is written, so an applied page
// needs no rewrite for it.
bool OcrVerify::set_word_verified(std::uint64_t index, std::uint64_t position, bool value) {
  if (state != State::Reviewing || !word(index, position)) return false;
  const WordKey key{index, position};
  if (review.verified_words.contains(key) == value) return false;
  if (value)
    review.verified_words.insert(key);
  else
    review.verified_words.erase(key);
  review.history.push_back(op::WordVerified{index, position, value});
  return true;
}

// The page's mark is kept apart from its words' marks. Taking it away leaves those words verified
// that were marked one by one.
bool OcrVerify::set_page_verified(std::uint64_t index, bool value) {
  if (state != State::Reviewing || !page(index)) return false;
  if (review.verified_pages.contains(index) == value) return false;
  if (value)
    review.verified_pages.insert(index);
  else
    review.verified_pages.erase(index);
  review.history.push_back(op::PageVerified{index, value});
  return true;
}

// Removes one page's keys from the set and returns their positions in rising order. Keys sort by
// page and then position, so the page's keys lie together, starting at the lower bound of {index,
// 0}.
std::vector<std::uint64_t> OcrVerify::take_page_keys(std::set<WordKey>& set, std::uint64_t index) {
  std::vector<std::uint64_t> out;
  auto it = set.lower_bound({index, 0});
  while (it != set.end() && it->first == index) {
    out.push_back(it->second);
    it = set.erase(it);
  }
  return out;
}

void OcrVerify::restore_page_keys(std::uint64_t index, const std::vector<std::uint64_t>& removed,
                                  const std::vector<std::uint64_t>& verified_positions) {
  // The page's present marks are cleared first, so they don't mix with the saved ones, which
  // belong to another word list.
  take_page_keys(review.removed, index);
  take_page_keys(review.verified_words, index);
  for (auto p : removed) review.removed.insert({index, p});
  for (auto p : verified_positions) review.verified_words.insert({index, p});
}

// Empties the page but keeps it under review. Its words and both kinds of word marks move into one
// history entry, so a single undo brings them back together.
bool OcrVerify::reject_page(std::uint64_t index) {
  if (state != State::Reviewing) return false;
  auto* p = page_mut(index);
  if (!p || p->words.empty()) return false;
  op::Rejected entry;
  entry.page = index;
  entry.words = std::move(p->words);
  // A moved-from vector is not guaranteed to be empty, so it is cleared explicitly.
  p->words.clear();
  entry.removed = take_page_keys(review.removed, index);
  entry.verified = take_page_keys(review.verified_words, index);
  review.history.push_back(std::move(entry));
  touched(index);
  // The selected position no longer exists once the page is empty.
  if (selected && selected->first == index) selected.reset();
  return true;
}

// Writes one page and leaves the review open for the others. It returns the engine's count, or 0
// when the page isn't under review, is already applied, or no document or guard is held.
std::expected<std::size_t, std::string> OcrVerify::accept_page(quarn_engine::session::Session& session,
                                                               std::uint64_t index) {
  if (state != State::Reviewing || !guard || !doc) return 0;
  auto all = live_pages();
  const auto it = std::find_if(all.begin(), all.end(), [&](const OcrPage& p) { return p.page == index; });
  if (it == all.end()) return 0;
  // This refusal leaves the state as it is, so the user can restore words and try again; a failed
  // write below ends the review as Failed.
  if (it->words.empty()) return std::unexpected(std::string("no words are left to apply on this page"));
  if (review.applied_pages.contains(index)) return 0;
  auto written = ocr::apply_ocr_checked(session, *doc, {*it}, *guard, replace);
  if (!written) {
    state = State::Failed;
    status = written.error();
    return std::unexpected(written.error());
  }
  review.applied_pages.insert(index);
  review.rewrite_pages.erase(index);
  // The next page is checked against the revision this write made.
  guard = ocr::ocr_guard(session, *doc);
  return *written;
}

// Nothing selected and a selected word with empty text are different answers, and undo compares
// them.
std::optional<std::string> OcrVerify::selected_text() const {
  const auto* w = selected ? word(selected->first, selected->second) : nullptr;
  return w ? std::optional<std::string>(w->text) : std::nullopt;
}

bool OcrVerify::undo() {
  // The correction field shows the selected word: when the undo changes
  // what stands at the selection (a correction taken back, or the words of
  // a re-read page put back), the field follows, so that Enter never
  // writes one word's text over another. Text typed into the field stays
  // while the selected word is untouched.
  const auto shown = selected_text();
  const bool undone = undo_last();
  if (auto now = selected_text(); now != shown) edit_text = now.value_or(std::string());
  return undone;
}

// Takes the newest entry off and reverses it. Entries are undone strictly newest first, so a
// stored position refers to the same word list as when it was recorded.
bool OcrVerify::undo_last() {
  if (state != State::Reviewing || review.history.empty()) return false;
  Op last = std::move(review.history.back());
  review.history.pop_back();
  std::visit(
      [&](const auto& o) {
        // Entries without a `page` field touch no page, and the two kinds of verification are left
        // out because they don't change the written words.
        if constexpr (requires { o.page; })
          if (!std::is_same_v<std::decay_t<decltype(o)>, op::WordVerified> &&
              !std::is_same_v<std::decay_t<decltype(o)>, op::PageVerified>)
            touched(o.page);
      },
      last);
  // Shared by replaced and rejected pages: the saved words go back, then the marks that belong to
  // their positions.
  auto put_back = [&](op::PageWords& saved) {
    if (auto* p = page_mut(saved.page)) p->words = std::move(saved.words);
    restore_page_keys(saved.page, saved.removed, saved.verified);
  };
  if (auto* c = std::get_if<op::Corrected>(&last)) {
    if (word(c->page, c->word)) page_mut(c->page)->words[c->word].text = c->before;
  } else if (auto* r = std::get_if<op::Removed>(&last)) {
    review.removed.erase({r->page, r->word});
  } else if (auto* s = std::get_if<op::Restored>(&last)) {
    review.removed.insert({s->page, s->word});
  } else if (auto* v = std::get_if<op::WordVerified>(&last)) {
    // The mark is set to the opposite of what the entry recorded.
    if (v->value)
      review.verified_words.erase({v->page, v->word});
    else
      review.verified_words.insert({v->page, v->word});
  } else if (auto* pv = std::get_if<op::PageVerified>(&last)) {
    if (pv->value)
      review.verified_pages.erase(pv->page);
    else
      review.verified_pages.insert(pv->page);
  } else if (auto* l = std::get_if<op::Learned>(&last)) {
    // Takes the learned word out of the dictionary again, including its file when a folder is set,
    // so this step can fail where the others can't.
    auto updated = updated_dictionary({}, {l->word});
    if (!updated) {
      status = "OCR dictionary: " + updated.error();
      // The entry goes back on the history, so the undo can be tried again and nothing is lost.
      review.history.push_back(std::move(last));
      return false;
    }
    review.dictionary = std::move(updated->first);
  } else if (auto* rp = std::get_if<op::Replaced>(&last)) {
    put_back(*rp);
  } else if (auto* rj = std::get_if<op::Rejected>(&last)) {
    put_back(*rj);
  }
  return true;
}

// ---- The user dictionary ----

std::expected<std::filesystem::path, std::string> dictionary_path(const std::filesystem::path& folder,
                                                                  std::string_view language) {
  // The name "ocr-dictionary" must match the one updated_dictionary gives to the engine, or the
  // screen would read a different file from the one updated.
  return ocr::tables::user_word_file(folder, language, "ocr-dictionary");
}

// A file that doesn't exist reads as an empty dictionary, since none may have been saved yet.
// Other failures are errors.
std::expected<std::string, std::string> read_dictionary(const std::filesystem::path& path) {
  auto bytes = files::read_file(path, {.max_bytes = kDictionaryRead});
  if (!bytes) {
    switch (bytes.error().kind()) {
      case files::FileError::Kind::NotFound:
        return std::string();
      case files::FileError::Kind::TooLarge:
        return std::unexpected(std::string("OCR dictionary exceeds 4 MiB"));
      default:
        return std::unexpected(bytes.error().message());
    }
  }
  std::string text(bytes->begin(), bytes->end());
  if (!quarn_platform::utf8::valid(text)) return std::unexpected(std::string("the file is not valid UTF-8"));
  return text;
}

// Without a folder the words live in the review alone. A failure sets the status and leaves the
// dictionary as it was, so the review can go on without the file.
void OcrVerify::load_dictionary_pref() {
  if (!dictionary_dir) return;
  auto path = dictionary_path(*dictionary_dir, language);
  if (!path) {
    status = path.error();
    return;
  }
  auto text = read_dictionary(*path);
  if (!text) {
    status = "OCR dictionary: " + text.error();
    return;
  }
  auto set = dict::words(*text);
  if (!set) {
    status = "OCR dictionary: " + set.error();
    return;
  }
  review.dictionary = std::move(*set);
}

// Works out the dictionary after adding and removing words, and whether that changed it. A set
// folder's file is updated on the way, but the review isn't: the caller stores the returned set.
std::expected<std::pair<std::set<std::string>, bool>, std::string> OcrVerify::updated_dictionary(
    const std::vector<std::string>& add, const std::vector<std::string>& remove) const {
  if (dictionary_dir) {
    // The engine owns the file's update; the screen reads it around the
    // update to learn the entries it now holds and whether they changed.
    auto path = dictionary_path(*dictionary_dir, language);
    if (!path) return std::unexpected(path.error());
    auto before = read_dictionary(*path);
    if (!before) return std::unexpected(before.error());
    auto old_set = dict::words(*before);
    if (!old_set) return std::unexpected(old_set.error());
    auto done = ocr::tables::update_user_words(*dictionary_dir, language, "ocr-dictionary", add, remove);
    if (!done) return std::unexpected(done.error());
    auto after = read_dictionary(*path);
    if (!after) return std::unexpected(after.error());
    auto new_set = dict::words(*after);
    if (!new_set) return std::unexpected(new_set.error());
    // The sets are compared, not the texts, so a different order or layout in the file doesn't
    // count as a change.
    const bool changed = *new_set != *old_set;
    return std::pair{std::move(*new_set), changed};
  }
  // Without a folder the same update runs on text made from the words in memory. Both sets come
  // out of the same parser, so they compare like with like.
  const std::string old_text = joined(review.dictionary.words());
  auto old_set = dict::words(old_text);
  if (!old_set) return std::unexpected(old_set.error());
  auto new_text = dict::update(old_text, add, remove);
  if (!new_text) return std::unexpected(new_text.error());
  auto new_set = dict::words(*new_text);
  if (!new_set) return std::unexpected(new_set.error());
  const bool changed = *new_set != *old_set;
  return std::pair{std::move(*new_set), changed};
}

bool OcrVerify::add_to_dictionary(std::string_view text, std::string_view lang) {
  if (state != State::Reviewing) return false;
  // The dictionary belongs to the language of the recognition, so a word offered under another
  // language is turned down.
  if (lang != language) {
    status = "The dictionary language differs from the captured recognition";
    return false;
  }
  // Trimmed and lower-cased like the lookup in to_review, so the early test below matches how a
  // suspect word is excused.
  const std::string key = dict::lower(dict::trim(text));
  if (review.dictionary.contains(key)) return false;
  auto updated = updated_dictionary({std::string(text)}, {});
  if (!updated) {
    status = "OCR dictionary: " + updated.error();
    return false;
  }
  // The set is taken over even when nothing changed, as the file may hold entries the review had
  // not yet read.
  review.dictionary = std::move(updated->first);
  // No history entry is made for an unchanged dictionary: undoing it would take out a word this
  // call didn't add.
  if (!updated->second) return false;
  review.history.push_back(op::Learned{key});
  return true;
}

namespace {

// The edit distance of `a` and `b` when it is at most two, else three. A
// cell of the table worth two or less lies within two of its diagonal, so
// a row is only the five cells of that band (band[k] is column i + k - 2 of
// row i); the rest counts as three.
std::uint8_t distance_within_two(std::u32string_view a, std::u32string_view b) {
  constexpr std::uint8_t kFar = 3;
  const std::size_t n = a.size(), m = b.size();
  // Lengths more than two apart need more than two edits. This also keeps the final index within
  // the band.
  if (n > m + 2 || m > n + 2) return kFar;
  // Row 0 covers columns -2 to 2. The first two don't exist and count as far; columns 0, 1 and 2
  // cost that many insertions.
  std::array<std::uint8_t, 5> row{kFar, kFar, 0, 1, 2}, next{};
  for (std::size_t j = m + 1; j <= 2; ++j) row[j + 2] = kFar;  // past the end of `b`
  // From band[k] on, what is left of the two words differs in length by
  // at least this much, whichever row it is: a row none of whose cells can
  // end at two or less ends the search.
  std::array<std::uint8_t, 5> rest{};
  for (std::size_t k = 0; k < 5; ++k) {
    // With lengths 5 and 4 the gaps for k = 0 to 4 are -1, 0, 1, 2 and 3, so a path in the last
    // cell still needs three edits and can't succeed.
    const long gap = static_cast<long>(n) - static_cast<long>(m) + static_cast<long>(k) - 2;
    rest[k] = static_cast<std::uint8_t>(std::min<long>(gap < 0 ? -gap : gap, kFar));
  }
  for (std::size_t i = 1; i <= n; ++i) {
    std::uint8_t least = kFar;
    for (std::size_t k = 0; k < 5; ++k) {
      const std::size_t j = i + k - 2;  // i >= 1, so never below -1 (wraps only for k = 0, i = 1)
      std::uint8_t v = kFar;
      // Column 0 means nothing of `b` is used yet, so the cost is the `i` characters dropped from
      // `a`, capped at three.
      if (j == 0) {
        v = static_cast<std::uint8_t>(std::min<std::size_t>(i, kFar));
      } else if (i + k >= 3 && j <= m) {
        // The band moves one column right with each row, so the cell above is at k + 1 in the old
        // row, the diagonal one is at k itself, and the left one is at k - 1 in the new row.
        const std::uint8_t up = k < 4 ? row[k + 1] : kFar, left = k > 0 ? next[k - 1] : kFar;
        const std::uint8_t diagonal = static_cast<std::uint8_t>(row[k] + (a[i - 1] == b[j - 1] ? 0 : 1));
        v = std::min({static_cast<std::uint8_t>(up + 1), static_cast<std::uint8_t>(left + 1), diagonal, kFar});
      }
      next[k] = v;
      least = std::min(least, static_cast<std::uint8_t>(v + rest[k]));
    }
    // For words that are plainly different this stops after a few rows.
    if (least > 2) return kFar;
    row = next;
  }
  // Column m of row n sits at m + 2 - n in the band. For "cat" and "cut" that is cell 2, which
  // holds 1. An empty `a` skips the loop and reads the first row, giving the length of `b`.
  return row[m + 2 - n];
}

// A candidate as the search compares it: its lower-cased form in `lowered`
// and the characters of that. Plain ASCII, as most dictionary words are, is
// lower-cased here as the full mapping would.
std::u32string search_form(std::string_view candidate, std::string& lowered) {
  if (std::all_of(candidate.begin(), candidate.end(), [](char c) { return (c & 0x80) == 0; })) {
    lowered = quarn_platform::ascii::lower(candidate);
    // Each ASCII byte is one character, so the bytes are widened without decoding.
    return std::u32string(lowered.begin(), lowered.end());
  }
  lowered = dict::lower(candidate);
  return quarn_platform::utf8::decode_lossy(lowered);
}

// The words within two edits of one target, offered one at a time; the
// buffers stay between candidates, so that a plain word too far away costs
// no allocation.
class NearWords {
 public:
  // The target must already be lower-cased, since lowered candidates are compared with it. It is
  // held as a view, so its string has to outlive this object.
  explicit NearWords(std::string_view target) : target_(target), a_(quarn_platform::utf8::decode_lossy(target)) {}

  // Appends the candidate with its distance when that is two or less. The spelling stored is the
  // one offered, not its lower-cased form.
  void offer(std::string_view candidate, std::vector<std::pair<std::size_t, std::string>>& out) {
    const bool ascii = std::all_of(candidate.begin(), candidate.end(), [](char c) { return (c & 0x80) == 0; });
    // A plain word's length says at once whether it can be near.
    if (ascii && (candidate.size() > a_.size() + 2 || a_.size() > candidate.size() + 2)) return;
    b_ = search_form(candidate, lowered_);
    if (lowered_.empty() || lowered_ == target_) return;  // nothing left, or the same word apart from case
    const std::uint8_t d = distance_within_two(a_, b_);
    if (d <= 2) out.emplace_back(d, std::string(candidate));
  }

 private:
  std::string_view target_;
  std::u32string a_, b_;
  std::string lowered_;
};

}  // namespace

// The dictionary's words grouped by the length of their search form: the
// forms' characters end to end, and the words as they are stored.
struct NearIndex {
  // The two members run in step: the form of `words[k]` starts at k times the length in `forms`.
  struct Group {
    std::u32string forms;  // each `length` characters long
    std::vector<const std::string*> words;
  };
  std::set<std::string> words;  // the words the groups point into
  std::vector<Group> by_length;  // by_length[n]: search forms of n characters
};

// The counter is shared by all lists and steps atomically, so no two calls return the same number.
// That lets cached suggestions compare a version instead of the words.
std::uint64_t WordList::next_version() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

// Built on first use and then kept in `index_`, so a dictionary nobody asks suggestions of costs
// nothing.
const NearIndex& WordList::near_index() const {
  if (!index_) {
    auto index = std::make_shared<NearIndex>();
    // The index holds its own copy, and the groups point into that one. Elements of a std::set
    // stay where they are, so the pointers remain good while the index lives.
    index->words = words_;
    std::string lowered;
    for (const auto& w : index->words) {
      const std::u32string form = search_form(w, lowered);
      if (form.empty()) continue;  // a word lower-cased to nothing is never offered
      // Grown before the reference to the group is taken, since resizing may move the groups. A
      // form of five characters needs six slots, because slot n holds length n.
      if (index->by_length.size() <= form.size()) index->by_length.resize(form.size() + 1);
      auto& group = index->by_length[form.size()];
      group.forms += form;
      group.words.push_back(&w);
    }
    index_ = std::move(index);
  }
  return *index_;
}

// Gives up to five words within two edits of the selected one, from the dictionary and from the
// word's own page. The last answer is reused while the selection, the dictionary version and the
// page's texts are unchanged.
std::vector<std::string> OcrVerify::suggestions_for_selected() const {
  if (!selected) return {};
  const auto* w = word(selected->first, selected->second);
  if (!w) return {};
  const auto& page_words = page(selected->first)->words;
  // The inspector asks every frame: comparing the page's words costs a
  // small part of a search of the dictionary.
  if (suggested_ && suggested_->word == *selected && suggested_->dictionary == review.dictionary.version() &&
      std::equal(page_words.begin(), page_words.end(), suggested_->page_words.begin(),
                 suggested_->page_words.end(), [](const auto& a, const std::string& b) { return a.text == b; }))
    return suggested_->found;
  // Counts real searches; answers taken from the cache don't reach this line.
  ++suggestion_searches_;
  const std::string target = dict::lower(w->text);
  std::vector<std::pair<std::size_t, std::string>> found;
  // Only words within two characters of the target's length can be two
  // edits from it.
  const std::u32string a = quarn_platform::utf8::decode_lossy(target);
  const NearIndex& index = review.dictionary.near_index();
  // Each edit takes at most one character out of what the two words have
  // in common, so a word sharing too few of the target's characters is too
  // far before its table is worked out. Characters past ASCII share slots,
  // which only ever counts more in common.
  std::array<std::int16_t, 128> have{};
  for (char32_t c : a) ++have[c & 127];
  // A target of five characters looks at lengths 3 to 7. For short targets the start is 1, which
  // avoids an unsigned wrap and skips the empty slot 0.
  for (std::size_t n = a.size() > 2 ? a.size() - 2 : 1; n <= a.size() + 2 && n < index.by_length.size(); ++n) {
    const auto& group = index.by_length[n];
    for (std::size_t k = 0; k < group.words.size(); ++k) {
      const std::u32string_view form(group.forms.data() + k * n, n);
      // The same word apart from case: both forms are whole UTF-8 (the
      // target is the full mapping's output), so equal characters are
      // equal bytes.
      if (form == a) continue;
      std::size_t common = 0;
      // Counts are used up as characters match, so a repeated letter matches no more often than
      // the target has it. They may fall below zero, hence the signed type, and the next loop puts
      // them back for the following word.
      for (char32_t c : form) common += have[c & 127]-- > 0;
      for (char32_t c : form) ++have[c & 127];
      // For "abc", the form "abd" shares two characters and 3 > 4 fails, so it is measured; "xyz"
      // shares none and 3 > 2 skips it.
      if (std::max(n, a.size()) > common + 2) continue;
      const std::uint8_t d = distance_within_two(a, form);
      if (d <= 2) found.emplace_back(d, *group.words[k]);
    }
  }
  NearWords near(target);
  for (const auto& other : page_words) near.offer(other.text, found);
  // Pairs sort by distance and then by text, so the nearest words come first and the cut to five
  // below is the same each time.
  std::stable_sort(found.begin(), found.end());
  Suggested kept{*selected, {}, review.dictionary.version(), {}};
  kept.page_words.reserve(page_words.size());
  for (const auto& other : page_words) kept.page_words.push_back(other.text);
  for (std::size_t i = 0; i < found.size() && i < 5; ++i) kept.found.push_back(std::move(found[i].second));
  suggested_ = std::move(kept);
  return suggested_->found;
}

// ---- The screen's own runs ----

void OcrVerify::begin_run(DocId id, OcrGuard g, std::string lang, std::size_t total) {
  // Prepares the record for a run but starts no thread: the worker is to fill `progress`. The
  // language is set now because finished uses it to load the dictionary.
  language = std::move(lang);
  doc = id;
  guard = std::move(g);
  current_page = 0;
  cancel_requested = false;
  replace = true;
  status.clear();
  state = State::Running;
  // A new record per run means a worker left over from an earlier one still writes to its own and
  // can't disturb this run.
  progress = std::make_shared<ocr_ui::PageProgress>();
  progress->total = total;
}

// Returns true while the run goes on and false once there is nothing more to wait for. The result
// is handled within the call that finds it.
bool OcrVerify::poll() {
  if (state != State::Running || !progress) return false;
  // This copy keeps the mutex alive when `progress` is reset below, before the result is handled.
  auto shared = progress;
  std::unique_lock lock(shared->mutex);
  if (shared->result) {
    auto result = std::move(*shared->result);
    shared->result.reset();
    lock.unlock();
    progress.reset();
    if (!result)
      failed(std::move(result.error()));
    else
      finished(std::move(*result), cancel_requested);
    return false;
  }
  status = ocr_ui::page_progress_text(shared->done, shared->total);  // the page being read
  return true;
}

void OcrVerify::cancel() {
  if (state != State::Running || !progress) return;
  // Two flags: this one tells finished how to word the status, and the record's tells the worker
  // to stop. The state stays Running until a result arrives.
  cancel_requested = true;
  std::lock_guard lock(progress->mutex);
  progress->cancel = true;
}

void OcrVerify::failed(std::string message) {
  state = State::Failed;
  status = std::move(message);
  progress.reset();
}

// Turns a run's pages into a new review. A cancelled run comes this way too, so the words read
// before the stop can still be reviewed.
void OcrVerify::finished(std::vector<OcrPage> read, bool cancelled) {
  std::size_t words = 0, clean = 0;
  for (const auto& p : read) {
    words += p.words.size();
    // Adds one for a page without an error: three pages with one failed give m = 2 and t = 3 in
    // the status.
    clean += !p.error;
  }
  // Taken before `read` is moved into `pages`.
  const std::size_t reached = read.size();
  pages = std::move(read);
  reread.reset();
  region.reset();
  review = Review{};
  selected.reset();
  current_page = pages.empty() ? 0 : pages.front().page;
  const std::vector<std::pair<std::string, std::string>> values{{"n", std::to_string(words)}, {"m", std::to_string(clean)}, {"t", std::to_string(reached)}};
  if (cancelled)
    status = i18n::fmt(
        i18n::t("Cancelled \u2014 {n} words were read on {m} of {t} pages; the rest were not read"), values);
  else if (words > 0)
    status = i18n::fmt(i18n::t("Read {n} words on {m} of {t} pages"), values);
  else
    status = i18n::t("OCR complete \u2014 no text recognized on this page.");
  state = State::Reviewing;
  // Runs last because a dictionary that can't be loaded puts its message in place of the status
  // set above.
  load_dictionary_pref();
}

// ---- Re-reading one page ----

bool OcrVerify::replace_page_words(std::uint64_t index, std::vector<quarn_ocr::PlacedWord> words) {
  auto* p = state == State::Reviewing ? page_mut(index) : nullptr;
  if (!p) return false;
  op::Replaced entry;
  entry.page = index;
  entry.words = std::exchange(p->words, std::move(words));
  // The marks name positions in the old list, so they leave the review with it. The history entry
  // keeps them, and undo restores words and marks together.
  entry.removed = take_page_keys(review.removed, index);
  entry.verified = take_page_keys(review.verified_words, index);
  review.history.push_back(std::move(entry));
  touched(index);
  if (selected && selected->first == index) selected.reset();
  return true;
}

// The smallest upright box in page coordinates around a region drawn in view coordinates. Four
// corners are converted, not two, because the mapping may turn or flip the page.
std::array<double, 4> region_box(const quarn_render::inspect::model::PageInfo& info, const Region& r) {
  // If no number comes in on an axis, the box stays inverted there and holds no point.
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const auto& [x, y] : {std::pair{r[0], r[1]}, std::pair{r[2], r[1]}, std::pair{r[0], r[3]}, std::pair{r[2], r[3]}}) {
    const auto [ux, uy] = info.view_to_user(x, y);
    // A coordinate that is not a number takes no part in the box.
    if (!std::isnan(ux)) x0 = std::min(x0, double(ux)), x1 = std::max(x1, double(ux));
    if (!std::isnan(uy)) y0 = std::min(y0, double(uy)), y1 = std::max(y1, double(uy));
  }
  return {x0, y0, x1, y1};
}

// Joins the words of the pages read. Words found count even if a page failed; the first failure is
// reported when there are none.
std::expected<std::vector<quarn_ocr::PlacedWord>, std::string> reread_words(std::vector<OcrPage> pages,
                                                                           bool region) {
  std::vector<quarn_ocr::PlacedWord> words;
  std::optional<std::string> failure;
  for (auto& p : pages) {
    if (p.error && !failure) failure = std::move(p.error);
    for (auto& w : p.words) words.push_back(std::move(w));
  }
  if (!words.empty()) return words;
  // Nothing read because a page failed is that failure, never "no text".
  if (failure) return std::unexpected(std::move(*failure));
  return std::unexpected(region ? i18n::t("the region re-read found no text; the existing words are unchanged")
                                : i18n::t("the re-read found no text; the existing words are unchanged"));
}

std::optional<std::array<std::uint32_t, 4>> region_pixels(const quarn_render::inspect::model::PageInfo& info,
                                                          float scale, const Region& r) {
  const Region scaled{r[0] * scale, r[1] * scale, r[2] * scale, r[3] * scale};
  const auto side = [&](float points) {
    // A side is at least one pixel, and is capped because converting a larger double to this type
    // is undefined. At scale 2, 612 points become 1224 pixels.
    const double v = std::max(double(points) * scale, 1.0);
    return static_cast<std::uint32_t>(std::min(v, double(UINT32_MAX)));
  };
  return ocr::clamp_region(scaled, side(info.size[0]), side(info.size[1]));
}

// Swaps the words inside a region for newly read ones, keeping the rest with their marks. Without
// a document it does nothing and reports no error.
std::expected<void, std::string> OcrVerify::replace_region_words(const quarn_render::inspect::model::PageInfo* info,
                                                                 std::uint64_t index, const Region& r,
                                                                 std::vector<quarn_ocr::PlacedWord> words) {
  if (!doc) return {};
  auto* p = state == State::Reviewing ? page_mut(index) : nullptr;
  if (!info || !p) return std::unexpected(i18n::t("the page is gone"));
  const auto box = region_box(*info, r);
  std::vector<quarn_ocr::PlacedWord> kept;
  std::vector<std::optional<std::uint64_t>> moved(p->words.size());  // old position -> new one
  for (std::size_t i = 0; i < p->words.size(); ++i) {
    const auto& w = p->words[i];
    // The word's centre: its origin plus half of each of its two edge vectors, which also holds
    // for slanted text. A word that reaches into the region with its centre outside is kept.
    const double cx = double(w.origin.x) + 0.5 * w.along.x + 0.5 * w.up.x;
    const double cy = double(w.origin.y) + 0.5 * w.along.y + 0.5 * w.up.y;
    if (cx >= box[0] && cx <= box[2] && cy >= box[1] && cy <= box[3]) continue;
    moved[i] = kept.size();
    kept.push_back(w);
  }
  const std::uint64_t first_new = kept.size();
  for (auto& w : words) kept.push_back(std::move(w));
  op::Replaced entry;
  entry.page = index;
  entry.words = std::exchange(p->words, std::move(kept));
  entry.removed = take_page_keys(review.removed, index);
  entry.verified = take_page_keys(review.verified_words, index);
  // Marks follow the kept words. With three words and the middle one replaced, old 0 and 2 become
  // 0 and 1: a mark on 2 moves to 1 and a mark on 1 is dropped. The entry keeps the old positions
  // for undo.
  for (auto old : entry.removed)
    if (old < moved.size() && moved[old]) review.removed.insert({index, *moved[old]});
  for (auto old : entry.verified)
    if (old < moved.size() && moved[old]) review.verified_words.insert({index, *moved[old]});
  review.history.push_back(std::move(entry));
  touched(index);
  // The new words stand at the end, so the first of them is selected if there are any; otherwise a
  // selection on this page is dropped, as its position may now be another word's.
  if (first_new < p->words.size())
    select(index, first_new);
  else if (selected && selected->first == index)
    selected.reset();
  return {};
}

// The re-read stays in place until collect_reread finds its result and drops it.
void OcrVerify::cancel_reread() {
  if (!reread) return;
  std::lock_guard lock(reread->progress->mutex);
  reread->progress->cancel = true;
}

// Takes a finished re-read into the review. While it runs the answer is `waiting`; a cancelled
// one, a failed one or one for a document that has changed leaves the words as they are.
OcrVerify::RereadOutcome OcrVerify::collect_reread(const quarn_engine::session::Session& session) {
  if (!reread || state != State::Reviewing) return {};
  auto shared = reread->progress;
  std::unique_lock lock(shared->mutex);
  if (!shared->result) return {.waiting = true};
  auto result = std::move(*shared->result);
  shared->result.reset();
  // Read under the same lock as the result, so a cancel counts even when the words had already
  // arrived.
  const bool cancelled = shared->cancel;
  lock.unlock();
  // The page and region are copied out before the reset that destroys them.
  const std::uint64_t index = reread->page;
  const std::optional<Region> area = reread->region;
  reread.reset();
  if (cancelled) {
    status = i18n::t("The re-read was cancelled; the words are unchanged");
    return {};
  }
  if (guard)
    if (auto reason = ocr::stale_reason(session, *guard)) {
      status = *reason;
      return {.notice = status, .error = true};
    }
  if (!result) {
    status = result.error();
    return {.notice = status, .error = true};
  }
  if (area) {
    const auto* document = doc ? session.get(*doc) : nullptr;
    // A page index past the document's end gives null, which replace_region_words reports as a
    // page that is gone.
    const quarn_render::inspect::model::PageInfo* info =
        document && index < document->info().pages.size() ? &document->info().pages[index] : nullptr;
    if (auto replaced = replace_region_words(info, index, *area, std::move(*result)); !replaced) {
      status = replaced.error();
      return {.notice = status, .error = true};
    }
    status = i18n::t("The region was read again; its words were replaced (undo in the panel)");
    return {.notice = status};
  }
  if (!replace_page_words(index, std::move(*result))) {
    status = i18n::t("the page is gone");
    return {.notice = status, .error = true};
  }
  status = i18n::t("The page was read again; its words were replaced (undo in the panel)");
  return {.notice = status};
}

// ---- Ending the review ----

void OcrVerify::finish() {
  // Starting from a fresh object clears the whole review at once. What has to survive is carried
  // over by name, so a new member that should outlast a review must be added here.
  OcrVerify fresh;
  fresh.doc = doc;
  fresh.dictionary_dir = std::move(dictionary_dir);
  fresh.open = open;
  *this = std::move(fresh);
}

bool OcrVerify::reject() {
  if (state != State::Reviewing) return false;
  // Unlike finish, the document isn't carried over.
  OcrVerify fresh;
  fresh.dictionary_dir = std::move(dictionary_dir);
  fresh.open = open;
  *this = std::move(fresh);
  return true;
}

std::expected<std::size_t, std::string> OcrVerify::accept(quarn_engine::session::Session& session) {
  if (state != State::Reviewing || !guard || !doc) return 0;
  std::vector<OcrPage> left;
  std::size_t words = 0;
  for (auto& p : live_pages()) {
    // Pages applied one by one and unchanged since are not written twice.
    if (review.applied_pages.contains(p.page)) continue;
    words += p.words.size();
    left.push_back(std::move(p));
  }
  if (words == 0) {
    // A page emptied after it was applied keeps the layer it was given; the
    // document's own undo takes that back.
    if (review.applied_pages.empty() && review.rewrite_pages.empty())
      return std::unexpected(std::string("no words are left to apply: every word was removed or empty"));
    finish();
    return 0;
  }
  // A page changed after it was applied is written over its first layer.
  const bool over = replace || !review.rewrite_pages.empty();
  auto written = ocr::apply_ocr_checked(session, *doc, left, *guard, over);
  if (!written) {
    // The write was refused, so the review ends as Failed with the engine's message and can't be
    // accepted again.
    state = State::Failed;
    status = written.error();
    return std::unexpected(written.error());
  }
  finish();
  return *written;
}

// Builds the editable document's bytes and a suggested name without changing the review. Pages
// already applied are included, unlike in accept, because the copy has to hold the whole text.
std::expected<EditableOutput, std::string> OcrVerify::editable_output(
    const quarn_engine::session::Session& session) const {
  if (state != State::Reviewing || !doc) return std::unexpected(std::string("the review is not ready"));
  if (guard)
    if (auto reason = ocr::stale_reason(session, *guard)) return std::unexpected(*reason);
  auto live_words = live_pages();
  const bool any = std::any_of(live_words.begin(), live_words.end(), [](const OcrPage& p) { return !p.words.empty(); });
  if (!any) return std::unexpected(std::string("no words are left to write: every word was removed or empty"));
  auto bytes = ocr::editable_ocr_bytes(session, *doc, live_words);
  if (!bytes) return std::unexpected(bytes.error());
  const auto* document = session.get(*doc);
  if (!document) return std::unexpected(std::string("the document is no longer open"));
  return EditableOutput{std::move(*bytes), editable_name(document->display_name())};
}

std::expected<void, std::string> OcrVerify::write_editable(const std::filesystem::path& path,
                                                           const SharedBytes& bytes, bool may_replace) {
  // Leaving Reviewing blocks further decisions during the write. A failure goes back to it with
  // the words intact, so another destination can be tried.
  state = State::Writing;
  const std::span<const std::uint8_t> data = bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>();
  auto written = files::write_atomic(path, data, may_replace ? files::Mode::Replace : files::Mode::NeverReplace);
  if (!written) {
    state = State::Reviewing;
    return std::unexpected(written.error().message());
  }
  finish();
  return {};
}

// "scan.pdf" becomes "scan_ocr.pdf", and a name without that ending just has "_ocr.pdf" added.
std::string editable_name(std::string_view name) {
  std::string_view stem = name;
  if (stem.size() > 3 && stem.ends_with(".pdf")) stem.remove_suffix(4);
  return std::string(stem) + "_ocr.pdf";
}

// Tells whether the destination is the file the document came from, comparing resolved paths so
// that links and ".." don't hide it. A path that can't be resolved, such as a destination not yet
// created, answers false.
bool is_source_file(const std::filesystem::path& destination, const std::optional<std::string>& source) {
  if (!source) return false;
  std::error_code a, b;
  const auto d = std::filesystem::canonical(destination, a);
  const auto s = std::filesystem::canonical(std::filesystem::path(*source), b);
  if (a || b) return false;
  return std::equal(d.begin(), d.end(), s.begin(), s.end());
}

}  // namespace quarn_desktop::workflows::ocr_verify
