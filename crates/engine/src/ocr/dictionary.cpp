/*
 * Supplies the words that recognised text is checked against: built-in lists, unpacked on first
 * use and kept, and each language's user files of added words, ignored words and fixes. User words
 * are trimmed and lower-cased whether they come from a file or an edit, so that lookups compare
 * alike. Loading for correction treats an unusable file as absent, whereas the update functions
 * report the error. An update checks the complete new content first and writes it only if it
 * differs from the old.
 */
#include "quarn_engine/ocr_dictionary.hpp"

#include "case_fold.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "quarn_filters/flate.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/folders.hpp"
#include "quarn_platform/utf8.hpp"
#include "word_data.hpp"

namespace quarn_engine::ocr {

namespace {

constexpr std::size_t kMaxText = 4 * 1024 * 1024;
constexpr std::size_t kMaxEntries = 65536;
constexpr std::size_t kMaxWordBytes = 1024;

bool white(char32_t c) { return c <= 0x10FFFF && u_isUWhiteSpace(static_cast<UChar32>(c)); }

// `text` without Unicode white space at either end.
std::string_view trim(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end) {
    const auto step = quarn_platform::utf8::decode(text, begin);
    // A malformed byte ends the trimming on its side and stays in the text for the caller's own
    // checks.
    if (!step.valid || !white(step.cp)) break;
    begin += step.len;
  }
  while (end > begin) {
    const auto step = quarn_platform::utf8::decode_before(text.substr(0, end), end);
    // The length test keeps `end` from moving below `begin`, which would make the final length
    // wrap round.
    if (!step.valid || !white(step.cp) || step.len > end - begin) break;
    end -= step.len;
  }
  return text.substr(begin, end - begin);
}

}  // namespace

namespace {

// The lines of a text split at LF, a CR before the LF dropped.
template <typename F>
void each_line(std::string_view text, F&& f) {
  // A final LF adds no empty line, and the last line needs none: "a\r\nb\n" gives "a" and "b".
  // Blank lines within the text are passed on, so callers skip them themselves.
  while (!text.empty()) {
    const auto at = text.find('\n');
    std::string_view line = text.substr(0, at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
}

// The stored text of a word file; a missing file is empty text. A file that
// is not UTF-8 is refused rather than rewritten without its lines.
std::expected<std::string, std::string> read_text(const std::filesystem::path& path, std::string_view too_large) {
  // The limit is one byte above the permitted size, so a text one byte too long may still arrive
  // here; callers check the size again.
  auto bytes = quarn_platform::files::read_file(path, {.max_bytes = kMaxText + 1});
  if (!bytes) {
    if (bytes.error().kind() == quarn_platform::files::FileError::Kind::NotFound) return std::string();
    if (bytes.error().kind() == quarn_platform::files::FileError::Kind::TooLarge)
      return std::unexpected(std::string(too_large));
    return std::unexpected(bytes.error().message());
  }
  std::string text(bytes->begin(), bytes->end());
  if (!quarn_platform::utf8::valid(text)) return std::unexpected(fmt::format("{} is not UTF-8 text", path.string()));
  return text;
}

// A file read for correction, which never reports: none for anything amiss.
std::optional<std::string> read_quietly(const std::filesystem::path& path) {
  auto bytes = quarn_platform::files::read_file(path, {.max_bytes = kMaxText + 1});
  if (!bytes || bytes->size() > kMaxText) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  if (!quarn_platform::utf8::valid(text)) return std::nullopt;
  return text;
}

// The language becomes part of a file name, so just ASCII letters and hyphens pass, which keeps
// path separators and dots out.
bool language_ok(std::string_view language) {
  bool ok = !language.empty() && language.size() <= 32;
  for (char c : language)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) ok = false;
  return ok;
}

std::expected<void, std::string> store(const std::filesystem::path& folder, const std::filesystem::path& path,
                                       std::string_view text) {
  std::error_code ec;
  // The folder may not exist before the first word is stored; one that is already there is no
  // error.
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", folder.string(), ec.message()));
  auto written = quarn_platform::files::write_atomic(
      path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!written) return std::unexpected(written.error().message());
  return {};
}

// Sorted distinct characters: "abba" and "cab" give "abc". Trying these letters is enough when
// looking for near words, because a letter that occurs in no word cannot lead to one.
std::u32string alphabet_of(const auto& words) {
  std::u32string out;
  for (const auto& w : words)
    for (char32_t c : quarn_platform::utf8::decode_lossy(w)) out += c;
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

namespace dictionary {

// The `ocr::` prefix is needed: unqualified, the name would find this function itself and recurse.
std::string_view trim(std::string_view text) { return ocr::trim(text); }
std::string lower(std::string_view text) { return ocr::lower(text); }

// The form in which user words are stored and compared: trimmed, lower-cased, and free of control
// characters, so that one entry stays one line.
std::expected<std::string, std::string> word(std::string_view text) {
  const std::string_view t = trim(text);
  bool ok = !t.empty() && t.size() <= kMaxWordBytes;
  for (char32_t c : quarn_platform::utf8::decode_lossy(t))
    if (c < 32 || (c >= 127 && c <= 159)) ok = false;
  if (!ok) return std::unexpected(std::string("dictionary words must be nonempty single lines of at most 1024 bytes"));
  std::string entry = lower(t);
  // Lower-casing can lengthen a word, so the size is tested again: U+0130 takes two bytes, its
  // lower-case form "i" with a combining dot three.
  if (entry.size() > kMaxWordBytes)
    return std::unexpected(std::string("normalized dictionary words must be at most 1024 bytes"));
  return entry;
}

// Blank lines are skipped, but a single bad word fails the whole text, so no caller works with
// part of a list.
std::expected<std::set<std::string>, std::string> words(std::string_view text) {
  if (text.size() > kMaxText) return std::unexpected(std::string("OCR dictionary exceeds 4 MiB"));
  std::set<std::string> out;
  std::optional<std::string> failure;
  each_line(text, [&](std::string_view line) {
    // each_line cannot be stopped from inside, so after a failure the remaining lines are passed
    // over and the first message is kept.
    if (failure || trim(line).empty()) return;
    auto entry = word(line);
    if (!entry) {
      failure = entry.error();
      return;
    }
    out.insert(std::move(*entry));
    // Tested on the set after insertion, so repeated words do not count towards the limit.
    if (out.size() > kMaxEntries) failure = "OCR dictionary exceeds 65536 words";
  });
  if (failure) return std::unexpected(*failure);
  return out;
}

std::expected<std::string, std::string> update(std::string_view text, std::span<const std::string> add,
                                               std::span<const std::string> remove) {
  if (add.size() > kMaxEntries || remove.size() > kMaxEntries)
    return std::unexpected(std::string("OCR dictionary exceeds 65536 words"));
  auto set = words(text);
  if (!set) return std::unexpected(set.error());
  // Removals come before additions: a word in both lists ends up present, and a full list can
  // exchange one word for another. Removing a word that is not there is no error.
  for (const auto& r : remove) {
    auto entry = word(r);
    if (!entry) return std::unexpected(entry.error());
    set->erase(*entry);
  }
  for (const auto& a : add) {
    auto entry = word(a);
    if (!entry) return std::unexpected(entry.error());
    set->insert(std::move(*entry));
    if (set->size() > kMaxEntries) return std::unexpected(std::string("OCR dictionary exceeds 65536 words"));
  }
  std::string out;
  for (const auto& e : *set) {
    // The added one is the line feed that ends each entry.
    if (out.size() + e.size() + 1 > kMaxText) return std::unexpected(std::string("OCR dictionary exceeds 4 MiB"));
    out += e;
    out += '\n';
  }
  return out;
}

}  // namespace dictionary

namespace tables {

// Counts characters, not bytes: a Russian word of three letters takes six bytes and passes.
// "don't" fails because of the apostrophe. Validity is tested first, since the lossy decoding that
// follows does not report malformed bytes.
bool fix_word_ok(std::string_view word) {
  if (!quarn_platform::utf8::valid(word)) return false;
  const auto chars = quarn_platform::utf8::decode_lossy(word);
  if (chars.size() < 3 || chars.size() > 32) return false;
  for (char32_t c : chars)
    if (!u_isUAlphabetic(static_cast<UChar32>(c))) return false;
  return true;
}

std::expected<std::filesystem::path, std::string> word_fix_file(const std::filesystem::path& folder,
                                                                std::string_view language) {
  if (!language_ok(language)) return std::unexpected(std::string("invalid OCR dictionary language"));
  return folder / fmt::format("ocr-fixes-{}.txt", language);
}

// Reads one fix per line, such as "Teh -> the", which gives the pair "teh" and "the". Lines that
// start with "#", have no arrow or hold an unfit word are skipped without a report. The result is
// sorted by the word to replace.
std::vector<WordFix> parse_word_fixes(std::string_view text) {
  std::map<std::string, std::string> fixes;
  each_line(text, [&](std::string_view raw) {
    if (fixes.size() > kMaxEntries) return;
    const std::string_view line = trim(raw);
    if (line.empty() || line.front() == '#') return;
    const auto arrow = line.find("->");
    if (arrow == std::string_view::npos) return;
    std::string from = lower(trim(line.substr(0, arrow))), to = lower(trim(line.substr(arrow + 2)));
    // Assignment rather than insertion: if a word has several lines, the last one wins.
    if (from != to && fix_word_ok(from) && fix_word_ok(to)) fixes[std::move(from)] = std::move(to);
  });
  return {fixes.begin(), fixes.end()};
}

// Removals come first, so a word both removed and added keeps its new replacement. One unfit
// addition refuses the whole call before anything is written.
std::expected<void, std::string> update_word_fixes(const std::filesystem::path& folder, std::string_view language,
                                                   std::span<const WordFix> add, std::span<const std::string> remove) {
  auto path = word_fix_file(folder, language);
  if (!path) return std::unexpected(path.error());
  auto old_text = read_text(*path, "the corrections file is over 4 MiB");
  if (!old_text) return std::unexpected(old_text.error());
  if (old_text->size() > kMaxText) return std::unexpected(std::string("the corrections file is over 4 MiB"));
  const auto old_fixes = parse_word_fixes(*old_text);
  // Reading stops one past the limit, so the fixes past it were never read:
  // rewriting the file would lose them.
  if (old_fixes.size() > kMaxEntries) return std::unexpected(std::string("at most 65536 corrections are allowed"));
  std::map<std::string, std::string> fixes(old_fixes.begin(), old_fixes.end());
  for (const auto& r : remove) fixes.erase(lower(trim(r)));
  for (const auto& [f, t] : add) {
    std::string from = lower(trim(f)), to = lower(trim(t));
    if (from == to || !fix_word_ok(from) || !fix_word_ok(to))
      return std::unexpected(
          fmt::format("a correction needs two different alphabetic words of 3 to 32 letters: \"{} -> {}\"", from, to));
    fixes[std::move(from)] = std::move(to);
  }
  if (fixes.size() > kMaxEntries) return std::unexpected(std::string("at most 65536 corrections are allowed"));
  std::string text;
  for (const auto& [from, to] : fixes) text += fmt::format("{} -> {}\n", from, to);
  if (text.size() > kMaxText) return std::unexpected(std::string("the corrections file is over 4 MiB"));
  // Both lists are sorted by the replaced word and hold it once, so comparing them in order shows
  // whether anything changed; if not, the file is left alone.
  if (std::vector<WordFix>(fixes.begin(), fixes.end()) == old_fixes) return {};
  return store(folder, *path, text);
}

// --- Built-in lists ---------------------------------------------------------

namespace {

// The lists are committed data of at most 1 MiB and 80,000 words each; a
// damaged or grown list is refused rather than read past these.
constexpr std::size_t kMaxListBytes = 1 << 20;
constexpr std::size_t kMaxListWords = 80000;

// Null when the language has no list, the data does not unpack within the limit, or the list holds
// too many words; a partly read list is not handed out.
std::unique_ptr<Dictionary> build_dictionary(std::string_view language) {
  const auto packed = detail::embedded_word_list(language);
  if (packed.empty()) return nullptr;
  auto text = quarn_filters::flate::inflate_raw(packed, kMaxListBytes);
  if (!text) return nullptr;
  auto dict = std::make_unique<Dictionary>();
  // The entries are views into this text, so it must be in its final place before the lines are
  // cut and must not change afterwards.
  dict->text.assign(text->begin(), text->end());
  bool ok = true;
  each_line(dict->text, [&](std::string_view line) {
    if (line.empty() || !ok) return;
    dict->entries.insert(line);
    if (dict->entries.size() > kMaxListWords) ok = false;
  });
  if (!ok) return nullptr;
  dict->alphabet = alphabet_of(dict->entries);
  return dict;
}

}  // namespace

// Each language is built at most once, on first request, even when several threads ask together. A
// build that gives null is not tried again. The caller does not own the result, which stays valid
// until the program exits.
const Dictionary* dictionary(std::string_view language) {
  static std::once_flag once[3];
  static std::unique_ptr<Dictionary> built[3];
  static constexpr std::string_view codes[3] = {"en", "es", "ru"};
  for (std::size_t i = 0; i < 3; ++i) {
    if (language != codes[i]) continue;
    std::call_once(once[i], [&] { built[i] = build_dictionary(codes[i]); });
    return built[i].get();
  }
  return nullptr;
}

// --- User word files --------------------------------------------------------

std::expected<std::filesystem::path, std::string> user_word_file(const std::filesystem::path& folder,
                                                                 std::string_view language, std::string_view kind) {
  if (!language_ok(language)) return std::unexpected(std::string("invalid OCR dictionary language"));
  // The kind is the start of the file name, so only the two known ones are accepted: "ocr-ignored"
  // with "es" gives ocr-ignored-es.txt.
  if (kind != "ocr-dictionary" && kind != "ocr-ignored")
    return std::unexpected(std::string("unknown OCR word file kind"));
  return folder / fmt::format("{}-{}.txt", kind, language);
}

// None stands for a file that is missing, unreadable or holds an unfit word, while an empty file
// gives an empty set. load_user_dictionary relies on that difference.
std::optional<std::unordered_set<std::string>> read_user_word_file(const std::filesystem::path& folder,
                                                                   std::string_view file_name) {
  auto text = read_quietly(folder / std::filesystem::path(std::string(file_name)));
  if (!text) return std::nullopt;
  auto set = dictionary::words(*text);
  if (!set) return std::nullopt;
  return std::unordered_set<std::string>(std::make_move_iterator(set->begin()), std::make_move_iterator(set->end()));
}

std::optional<UserWords> load_user_dictionary(const std::filesystem::path& folder, std::string_view language) {
  if (!language_ok(language)) return std::nullopt;
  auto entries = read_user_word_file(folder, fmt::format("ocr-dictionary-{}.txt", language));
  auto ignored = read_user_word_file(folder, fmt::format("ocr-ignored-{}.txt", language));
  std::map<std::string, std::string> fixes;
  if (auto text = read_quietly(folder / fmt::format("ocr-fixes-{}.txt", language)))
    for (auto& [from, to] : parse_word_fixes(*text)) fixes.emplace(std::move(from), std::move(to));
  // A readable word file counts even when it is empty, but ignored words and fixes count only if
  // there are any.
  if (!entries && (!ignored || ignored->empty()) && fixes.empty()) return std::nullopt;
  UserWords user;
  if (entries) user.entries = std::move(*entries);
  if (ignored) user.ignored = std::move(*ignored);
  user.fixes = std::move(fixes);
  // Only the added words provide letters, because ignored words and fixes are looked up whole and
  // do not serve as targets for near words.
  user.alphabet = alphabet_of(user.entries);
  return user;
}

// Starts from the stored words, so a file that cannot be read or parsed stops the update instead
// of being replaced by the additions alone.
std::expected<void, std::string> update_user_words(const std::filesystem::path& folder, std::string_view language,
                                                   std::string_view kind, std::span<const std::string> add,
                                                   std::span<const std::string> remove) {
  auto path = user_word_file(folder, language, kind);
  if (!path) return std::unexpected(path.error());
  auto old_text = read_text(*path, "OCR dictionary exceeds 4 MiB");
  if (!old_text) return std::unexpected(old_text.error());
  auto old_set = dictionary::words(*old_text);
  if (!old_set) return std::unexpected(old_set.error());
  auto text = dictionary::update(*old_text, add, remove);
  if (!text) return std::unexpected(text.error());
  // Compares the sets of words rather than the text, so a file that differs only in order, case or
  // blank lines is not rewritten.
  if (dictionary::words(*text) == old_set) return {};
  return store(folder, *path, *text);
}

// Only forms the path and creates nothing; the folder is made when words are first stored. None if
// the platform gives no local data folder.
std::optional<std::filesystem::path> default_user_dictionary_dir() {
  auto local = quarn_platform::folders::local_data();
  if (!local) return std::nullopt;
  return *local / "QUARN" / "Dictionary";
}

}  // namespace tables

}  // namespace quarn_engine::ocr
