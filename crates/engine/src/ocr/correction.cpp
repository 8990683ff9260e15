// Correction of recognised words: a reading in no dictionary is replaced
// when exactly one dictionary word lies one edit away, or, failing that,
// exactly one within two edits; everything else is left as read and noted.
#include <algorithm>
#include <numeric>

#include <unicode/uchar.h>

#include "quarn_engine/ocr_dictionary.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_engine::ocr::tables {

namespace {

namespace utf8 = quarn_platform::utf8;

// Only words this short are indexed: a word of n characters has about n²/2
// variants, and longer entries (user phrases) would blow the index up for
// nothing a reading of at most 32 letters could reach.
constexpr std::size_t kMaxIndexedChars = 34;
// The pairs an index may hold (8 bytes each). The built-in lists need about
// 3 million; a user dictionary over this is tested word by word instead.
constexpr std::size_t kMaxIndexPairs = 6'000'000;

// Calls `f` with each deletion variant of `chars`, in deletion_variants order.
template <typename F>
void each_variant(std::u32string_view chars, F&& f) {
  // The buffer is reused for each variant, so the view passed to `f` holds only during that call;
  // a callback that keeps the text must copy it.
  std::string v;
  auto emit = [&](std::size_t skip1, std::size_t skip2) {
    v.clear();
    for (std::size_t i = 0; i < chars.size(); ++i)
      if (i != skip1 && i != skip2) utf8::append(v, chars[i]);
    f(std::string_view(v));
  };
  constexpr std::size_t none = std::u32string_view::npos;
  // The word itself comes first, then one character left out, then two. "abc" gives abc, bc, ac,
  // ab, c, b, a. Repeated letters give repeated variants, which are not filtered here.
  emit(none, none);
  for (std::size_t j = 0; j < chars.size(); ++j) emit(j, none);
  for (std::size_t j = 0; j < chars.size(); ++j)
    for (std::size_t k = j + 1; k < chars.size(); ++k) emit(j, k);
}

// One whole word, n single deletions and n(n-1)/2 pairs: 56 for 10 characters, 596 for 34. For n =
// 0 the wrapped n - 1 is multiplied by zero, so the result is 1.
std::size_t variant_count(std::size_t n) { return 1 + n + n * (n - 1) / 2; }

bool white(char32_t c) { return c <= 0x10FFFF && u_isUWhiteSpace(static_cast<UChar32>(c)); }

// All within-two-edit words of `chars` among `words`, one by one.
template <typename Words>
void scan_words(std::u32string_view chars, const Words& words, std::set<std::string>& far) {
  for (const auto& w : words)
    if (within_two_edits(chars, w)) far.insert(std::string(w));
}

// Two words within two edits share a variant after at most two deletions from each, so looking up
// the variants of the reading reaches each indexed word that could match. The shared variant alone
// proves nothing, as the words may be up to four edits apart or their hashes may collide, so the
// distance is still tested. Without an index every word is tested.
void far_from(std::u32string_view chars, const DeletionIndex* index, const auto& words, std::set<std::string>& far) {
  if (!index) {
    scan_words(chars, words, far);
    return;
  }
  each_variant(chars, [&](std::string_view v) {
    index->each(v, [&](std::string_view w) {
      // Several variants can lead to the same word; checking the set first spares a second
      // distance calculation.
      if (!far.contains(std::string(w)) && within_two_edits(chars, w)) far.insert(std::string(w));
    });
  });
}

// One letter of the expected script is enough: Cyrillic for "ru", Latin up to U+024F for any other
// language. A reading with none is left as it is, since edits towards this dictionary would only
// be guesses.
bool script_ok(std::u32string_view chars, std::string_view language) {
  for (char32_t c : chars) {
    if (language == "ru" ? (c >= 0x400 && c <= 0x4FF)
                         : ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0x24F)))
      return true;
  }
  return false;
}

// The order of the tests sets the precedence: an ignored word is kept even if a fix exists for it,
// and a user's fix applies even to a word the dictionary knows. Readings that are not 3 to 32
// letters, such as numbers, are not judged at all.
RunVerdict judge(std::string_view word, std::string_view language, const Dictionary* dict, const UserWords* user) {
  using Kind = RunVerdict::Kind;
  if (!dict) return {Kind::Unchecked, {}};
  const std::string low = dictionary::lower(word);
  if (!fix_word_ok(low)) return {Kind::Unchecked, {}};
  if (user) {
    if (user->ignored.contains(low)) return {Kind::Known, {}};
    if (auto fix = user->fixes.find(low); fix != user->fixes.end()) return {Kind::Corrected, fix->second};
  }
  if (dict->entries.contains(low) || (user && user->entries.contains(low))) return {Kind::Known, {}};
  const auto chars = utf8::decode_lossy(low);
  if (!script_ok(chars, language)) return {Kind::Ambiguous, {}};
  auto found = gather_candidates(chars, low, *dict, user);
  // The far set is filled only when the near set is empty, so two near words end as ambiguous and
  // cannot be settled by a single word further away.
  if (found.near.size() == 1) return {Kind::Corrected, *found.near.begin()};
  if (found.far.size() == 1) return {Kind::Corrected, *found.far.begin()};
  if (!found.near.empty() || !found.far.empty()) return {Kind::Ambiguous, {}};
  return {Kind::Unmatched, {}};
}

}  // namespace

std::uint32_t DeletionIndex::hash(std::string_view text) {
  // FNV-1a: cheap and good enough, since a collision only costs a distance test.
  std::uint32_t h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return h;
}

// The words are kept as views, so the strings behind them must outlive the index. A word's id is
// its position after sorting, hence the sort has to come before the pairs are made.
DeletionIndex::DeletionIndex(std::vector<std::string_view> words) : words_(std::move(words)) {
  std::sort(words_.begin(), words_.end());
  for (std::uint32_t id = 0; id < words_.size(); ++id)
    each_variant(utf8::decode_lossy(words_[id]),
                 [&](std::string_view v) { pairs_.push_back(std::uint64_t{hash(v)} << 32 | id); });
  std::sort(pairs_.begin(), pairs_.end());
}

// Counts the pairs before building anything, so an oversized list costs no index memory. Null
// tells far_from to go through the words one by one. Words over the length limit are neither
// counted nor indexed.
std::unique_ptr<DeletionIndex> LazyIndex::make(std::vector<std::string_view> words) {
  std::size_t pairs = 0;
  std::vector<std::string_view> kept;
  for (auto w : words) {
    const std::size_t n = utf8::decode_lossy(w).size();
    if (n > kMaxIndexedChars) continue;
    pairs += variant_count(n);
    kept.push_back(w);
  }
  if (pairs > kMaxIndexPairs) return nullptr;
  return std::make_unique<DeletionIndex>(std::move(kept));
}

// Edit distance with insertion, deletion and substitution, keeping two rows of the table. Swapped
// neighbours have no step of their own here: "teh" and "the" differ by two substitutions and just
// pass.
bool within_two_edits(std::u32string_view a, std::string_view b_text) {
  const auto b = utf8::decode_lossy(b_text);
  const std::size_t n = a.size(), m = b.size();
  // Each edit changes the length by at most one, so a difference of three already rules the pair
  // out.
  if ((n > m ? n - m : m - n) >= 3) return false;
  std::vector<std::size_t> prev(m + 1), row(m + 1);
  std::iota(prev.begin(), prev.end(), std::size_t{0});
  for (std::size_t i = 1; i <= n; ++i) {
    row[0] = i;
    std::size_t smallest = row[0];
    for (std::size_t j = 1; j <= m; ++j) {
      row[j] = std::min({prev[j] + 1, row[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      smallest = std::min(smallest, row[j]);
    }
    // The smallest value of a row cannot fall in later rows, so once it exceeds two the final
    // distance does as well.
    if (smallest > 2) return false;
    std::swap(prev, row);
  }
  // After the last swap the finished row is in `prev`; for an empty `a` it is still the starting
  // row, whose last value is the length of `b`.
  return prev[m] <= 2;
}

std::vector<std::string> deletion_variants(std::string_view word) {
  std::vector<std::string> out;
  each_variant(utf8::decode_lossy(word), [&](std::string_view v) { out.emplace_back(v); });
  return out;
}

// Generates each string one edit away and looks it up, instead of measuring the distance to each
// word. `t` must be the UTF-8 form of `c`, as it is used to leave the reading itself out. With 5
// letters from an alphabet of 26 that is 5 deletions, 4 swaps, 125 substitutions and 156
// insertions, 290 lookups in each word set at most.
Candidates gather_candidates(std::u32string_view c, std::string_view t, const Dictionary& dict,
                             const UserWords* user) {
  Candidates out;
  std::u32string alphabet = dict.alphabet;
  // Letters present in both alphabets are tried twice, which does no harm because the results go
  // into a set.
  if (user) alphabet += user->alphabet;
  std::string s;
  auto test = [&](std::u32string_view generated) {
    s.clear();
    for (char32_t ch : generated) utf8::append(s, ch);
    // Swapping two equal neighbours, as in "hello", gives the reading back, and that is no
    // correction.
    if (s == t) return;
    if (dict.entries.contains(s) || (user && user->entries.contains(s))) out.near.insert(s);
  };
  const std::size_t n = c.size();
  std::u32string g;
  for (std::size_t i = 0; i < n; ++i) {
    g.assign(c.substr(0, i));
    g.append(c.substr(i + 1));
    test(g);
  }
  // A swap of neighbours counts as one edit here, although within_two_edits counts it as two.
  for (std::size_t i = 1; i < n; ++i) {
    g.assign(c);
    std::swap(g[i - 1], g[i]);
    test(g);
  }
  for (std::size_t i = 0; i < n; ++i) {
    g.assign(c);
    for (char32_t x : alphabet) {
      if (x == c[i]) continue;
      g[i] = x;
      test(g);
    }
  }
  // Runs to n inclusive, so a letter missing at the end of the word is found too.
  for (std::size_t i = 0; i <= n; ++i) {
    for (char32_t x : alphabet) {
      g.assign(c.substr(0, i));
      g += x;
      g.append(c.substr(i));
      test(g);
    }
  }
  if (out.near.empty()) {
    far_from(c, dict.index.get(dict.entries), dict.entries, out.far);
    if (user) far_from(c, user->index.get(user->entries), user->entries, out.far);
  }
  return out;
}

// Judges the text word by word and keeps its white space. The returned text carries each
// correction made, while the verdict sums up the whole run. Without a dictionary for the language
// every word stays unchecked and the text comes back unchanged.
std::pair<std::string, RunVerdict> correct_dictionary_run(std::string_view text, std::string_view language,
                                                          const UserWords* user, std::vector<RunNote>& notes) {
  using Kind = RunVerdict::Kind;
  const Dictionary* dict = dictionary(language);
  std::string out;
  out.reserve(text.size());
  bool known = false, corrected = false, ambiguous = false, unmatched = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Copy white space as it stands, then take the word up to the next.
    std::size_t at = pos;
    // `at` moves past this character, so a word holds at least one character and each round makes
    // progress.
    const char32_t first = utf8::next_lossy(text, at);
    if (white(first)) {
      out.append(text.substr(pos, at - pos));
      pos = at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size()) {
      std::size_t next = end;
      if (white(utf8::next_lossy(text, next))) break;
      end = next;
    }
    const std::string_view word = text.substr(pos, end - pos);
    pos = end;
    const RunVerdict verdict = judge(word, language, dict, user);
    switch (verdict.kind) {
      case Kind::Known:
        known = true;
        out.append(word);
        break;
      case Kind::Unchecked:
        out.append(word);
        break;
      case Kind::Corrected:
        corrected = true;
        out.append(verdict.text);
        notes.push_back({std::string(word), verdict.text, false});
        break;
      case Kind::Ambiguous:
      case Kind::Unmatched:
        (verdict.kind == Kind::Ambiguous ? ambiguous : unmatched) = true;
        out.append(word);
        notes.push_back({std::string(word), std::nullopt, true});
        break;
    }
  }
  // The least certain word decides the verdict. With one word corrected and another ambiguous the
  // run is ambiguous, yet `out` still holds the correction.
  RunVerdict run;
  if (ambiguous) run.kind = Kind::Ambiguous;
  else if (unmatched) run.kind = Kind::Unmatched;
  else if (corrected) run = {Kind::Corrected, out};
  else if (known) run.kind = Kind::Known;
  else run.kind = Kind::Unchecked;
  return {std::move(out), std::move(run)};
}

// Ignores the user's fixes and ignored words and uses only the word entries, so a known word gets
// suggestions as well. The user files are read again on each call that names a folder.
std::vector<std::string> replacement_candidates(std::string_view word, std::string_view language,
                                                const std::optional<std::filesystem::path>& folder) {
  const Dictionary* dict = dictionary(language);
  if (!dict) return {};
  const std::string low = dictionary::lower(word);
  if (!fix_word_ok(low)) return {};
  std::optional<UserWords> user;
  if (folder) user = load_user_dictionary(*folder, language);
  auto found = gather_candidates(utf8::decode_lossy(low), low, *dict, user ? &*user : nullptr);
  auto& chosen = found.near.empty() ? found.far : found.near;
  std::vector<std::string> out(chosen.begin(), chosen.end());  // a std::set is in byte, so code-point, order
  if (out.size() > 12) out.resize(12);
  return out;
}

}  // namespace quarn_engine::ocr::tables
