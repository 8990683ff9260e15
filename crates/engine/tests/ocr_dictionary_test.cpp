// OCR word files (dictionary, ignored words, fixes), the built-in word lists
// and the correction of readings against them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "quarn_engine/ocr_dictionary.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_engine::ocr;
using namespace quarn_engine::ocr::tables;
using Kind = RunVerdict::Kind;

namespace {

// Binary mode keeps "\r\n" and invalid bytes exactly as stored, which the byte-for-byte
// comparisons below depend on. A file that cannot be opened reads as an empty string.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The unnamed stream closes at the end of the statement, so the text is on disk before the next
// call reads it. Old content is replaced, but folders are not created: the parent must exist
// already.
void put(const std::filesystem::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::vector<std::string> v(std::initializer_list<const char*> items) { return {items.begin(), items.end()}; }

}  // namespace

TEST(OcrWordText, EntriesAreTrimmedLowerCasedAndBounded) {
  const std::string refused = "dictionary words must be nonempty single lines of at most 1024 bytes";
  struct Case {
    std::string in, out;
  };
  // The second column holds either the normalized word or the error text, so one comparison serves
  // both outcomes. The last two rows sit on either side of the limit: 1025 bytes are refused, 1024
  // pass.
  for (const auto& c : std::vector<Case>{{"  New York  ", "new york"},
                                         {"# note", "# note"},
                                         {"Ёлка", "ёлка"},
                                         {"\xEF\xBB\xBFword", "\xEF\xBB\xBFword"},  // a BOM is no white space
                                         {"a\tb", refused},
                                         {"   ", refused},
                                         {std::string(1025, 'a'), refused},
                                         {std::string(1024, 'a'), std::string(1024, 'a')}}) {
    auto w = dictionary::word(c.in);
    EXPECT_EQ(w ? *w : w.error(), c.out) << c.in.substr(0, 20);
  }
  // "İ" is two bytes that lower-case to three.
  std::string grows;
  // 512 letters of two bytes make 1024, which the limit on the input still accepts; lower-cased
  // they take 1536, so it is the second check, on the normalized word, that refuses them.
  for (int i = 0; i < 512; ++i) grows += "\xC4\xB0";
  EXPECT_EQ(dictionary::word(grows).error(), "normalized dictionary words must be at most 1024 bytes");
  EXPECT_NE(*dictionary::word("е"), *dictionary::word("ё"));

  // Blank lines are skipped here, although the same blank text is an error when given as a single
  // word. Line ends may be mixed, duplicates merge after lower-casing, and the last line needs no
  // newline.
  auto set = dictionary::words("b\r\nA\r\n\r\n  \nb\nc");
  ASSERT_TRUE(set);
  EXPECT_EQ(*set, (std::set<std::string>{"a", "b", "c"}));
  EXPECT_EQ(*dictionary::update("b\r\nA\r\n\r\nb", {}, {}), "a\nb\n");
  // Removals come first, so a word in both lists stays.
  EXPECT_EQ(*dictionary::update("a\nb\n", v({"B", "c"}), v({"b", "a"})), "b\nc\n");
  // An emptied list is written as no text at all, not as a lone line end.
  EXPECT_EQ(*dictionary::update("a\nb\n", {}, v({"a", "b"})), "");

  // The text is cut to exactly 4 MiB and closed with a newline, so the added "x" is the one byte
  // too many. It also holds far more than 65536 lines, so the message shows that size is judged
  // before the word count.
  std::string full;
  for (std::size_t i = 0; full.size() < 4 * 1024 * 1024; ++i) full += std::to_string(i) + "\n";
  full.resize(4 * 1024 * 1024);
  full.back() = '\n';
  EXPECT_EQ(dictionary::words(full + "x").error(), "OCR dictionary exceeds 4 MiB");
  std::string many;
  // 65536 different numbers fill the list exactly and take well under 4 MiB, so only the count can
  // refuse the next word. An update is held to the same limit on its merged result.
  for (int i = 0; i < 65536; ++i) many += std::to_string(i) + "\n";
  ASSERT_TRUE(dictionary::words(many));
  EXPECT_EQ(dictionary::words(many + "x").error(), "OCR dictionary exceeds 65536 words");
  EXPECT_EQ(dictionary::update(many, v({"x"}), {}).error(), "OCR dictionary exceeds 65536 words");
}

TEST(OcrWordText, FixLinesAndLanguageCodes) {
  const auto fixes = parse_word_fixes(
      "Teh -> The\n# old -> new\nteh -> the -> thee\nab -> abc\nAbc -> ABC\nno arrow\r\nrecieve->receive\r\n"
      "teh -> then\n");
  // Unusable lines are dropped without failing the rest: "ab" is too short, and "Abc" equals "ABC"
  // once lower-cased. For a repeated reading the last line wins, so "teh" ends as "then", and the
  // result is ordered by reading.
  EXPECT_EQ(fixes, (std::vector<WordFix>{{"recieve", "receive"}, {"teh", "then"}}));

  for (std::string_view bad : {"pt_BR", "", "abcdefghijklmnopqrstuvwxyzabcdefg", "e n"}) {
    EXPECT_EQ(word_fix_file("/d", bad).error(), "invalid OCR dictionary language") << bad;
    // Both arguments are wrong here, and the language is the one reported, so it is checked before
    // the kind.
    EXPECT_EQ(user_word_file("/d", bad, "nonsense").error(), "invalid OCR dictionary language") << bad;
  }
  EXPECT_EQ(*word_fix_file("/d", "pt-BR"), std::filesystem::path("/d/ocr-fixes-pt-BR.txt"));
  EXPECT_EQ(*user_word_file("/d", "ru", "ocr-ignored"), std::filesystem::path("/d/ocr-ignored-ru.txt"));
  // Corrections have a path function of their own; the one for word lists does not take their
  // kind.
  EXPECT_EQ(user_word_file("/d", "ru", "ocr-fixes").error(), "unknown OCR word file kind");

  quarn_testkit::TempDir dir;
  // The replacement has two letters, one short of the minimum. The message quotes the pair trimmed
  // and lower-cased, and the refusal comes before any file is created.
  const std::vector<WordFix> bad_pair{{" Teh ", "TH"}};
  EXPECT_EQ(update_word_fixes(dir.path(), "en", bad_pair, {}).error(),
            "a correction needs two different alphabetic words of 3 to 32 letters: \"teh -> th\"");
  EXPECT_FALSE(std::filesystem::exists(dir / "ocr-fixes-en.txt"));
}

TEST(OcrWordFiles, UpdatesWriteOnlyChangesAndNeverLoseStoredLines) {
  quarn_testkit::TempDir dir;
  const auto folder = dir / "sub" / "Dictionary";
  // Neither folder level exists yet, so the update has to create both. The stored order is by
  // bytes, which puts Latin "n" before Cyrillic "ё".
  ASSERT_TRUE(update_user_words(folder, "ru", "ocr-dictionary", v({"Ёлка", "  New York "}), {}));
  const auto file = folder / "ocr-dictionary-ru.txt";
  EXPECT_EQ(slurp(file), "new york\nёлка\n");
  // The same entries in another form: nothing is rewritten.
  put(file, "ёлка\r\nnew york\r\n");
  // "ЁЛКА" lower-cases to a stored word and "absent" is not in the list, so the set of words stays
  // the same. That set decides, not the text, and the file keeps its own order and line ends.
  ASSERT_TRUE(update_user_words(folder, "ru", "ocr-dictionary", v({"ЁЛКА"}), v({"absent"})));
  EXPECT_EQ(slurp(file), "ёлка\r\nnew york\r\n");
  // A real change rewrites the whole file in the standard form, so the "\r\n" endings disappear
  // along with the removed word.
  ASSERT_TRUE(update_user_words(folder, "ru", "ocr-dictionary", {}, v({"new york"})));
  EXPECT_EQ(slurp(file), "ёлка\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "ocr-dictionary-ru.txt.tmp"));

  // A stored file that cannot be read as text is left alone.
  put(file, "ok\n\xFF\xFE\n");
  // The byte FF never occurs in UTF-8. An update built from the readable line alone would wipe out
  // the other one, so it must fail before writing.
  EXPECT_FALSE(update_user_words(folder, "ru", "ocr-dictionary", v({"x"}), {}));
  EXPECT_EQ(slurp(file), "ok\n\xFF\xFE\n");
  const auto fixes = folder / "ocr-fixes-ru.txt";
  put(fixes, "abc -> abd\n\xFF\n");
  EXPECT_FALSE(update_word_fixes(folder, "ru", {}, v({"abc"})));
  EXPECT_EQ(slurp(fixes), "abc -> abd\n\xFF\n");
  // Reading stops one past the limit; dropping one would lose the unread rest.
  std::string over;
  for (int i = 0; i < 65540; ++i) {
    std::string w = "w";
    // Writes i in base 26, lowest digit first, padded with "a" to at least four letters: 0 gives
    // "waaa", 27 gives "wbba". All the words differ and are long enough to count as corrections.
    for (int k = i; k > 0 || w.size() < 4; k /= 26) w += char('a' + k % 26);
    over += w + " -> zzzz\n";
  }
  put(fixes, over);
  // With 65537 of the 65540 lines read, removing "waaa" would leave 65536, which looks allowed,
  // and saving that would lose three lines. The limit therefore has to be checked before the
  // removal.
  EXPECT_EQ(update_word_fixes(folder, "ru", {}, v({"waaa"})).error(), "at most 65536 corrections are allowed");
  put(fixes, std::string(4 * 1024 * 1024 + 1, 'a'));
  EXPECT_EQ(update_word_fixes(folder, "ru", {}, {}).error(), "the corrections file is over 4 MiB");
  EXPECT_FALSE(load_user_dictionary(folder, "ru"));  // none of the three files is usable
}

TEST(OcrWordFiles, LoadingForCorrection) {
  quarn_testkit::TempDir dir;
  EXPECT_FALSE(load_user_dictionary(dir.path(), "en"));
  put(dir / "ocr-ignored-en.txt", "Colour\n");
  // One usable file is enough for a result. Ignored words stay out of both the entries and the
  // alphabet.
  auto only_ignored = load_user_dictionary(dir.path(), "en");
  ASSERT_TRUE(only_ignored);
  EXPECT_TRUE(only_ignored->entries.empty());
  EXPECT_TRUE(only_ignored->alphabet.empty());
  EXPECT_TRUE(only_ignored->ignored.contains("colour"));
  put(dir / "ocr-dictionary-en.txt", "");
  put(dir / "ocr-fixes-en.txt", "Pear -> Peach\nbad\n");
  put(dir / "ocr-ignored-en.txt", "a\tb\n");  // refused as a whole
  // A refused file costs only its own part: the tab empties the ignored words, while the
  // corrections still load. In the corrections file a bad line is skipped by itself.
  auto user = load_user_dictionary(dir.path(), "en");
  ASSERT_TRUE(user);
  EXPECT_TRUE(user->ignored.empty());
  EXPECT_EQ(user->fixes, (std::map<std::string, std::string>{{"pear", "peach"}}));
  EXPECT_FALSE(load_user_dictionary(dir.path(), "e_n"));
  // The folder's name is checked only where the platform yields a default folder; having none is
  // an accepted answer.
  if (auto d = default_user_dictionary_dir()) {
    EXPECT_EQ(d->filename(), "Dictionary");
    EXPECT_EQ(d->parent_path().filename(), "QUARN");
  }
}

TEST(OcrWordLists, BuiltInListsPerLanguage) {
  for (std::string_view lang : {"en", "es", "ru"}) {
    const auto* d = tables::dictionary(lang);
    ASSERT_NE(d, nullptr) << lang;
    EXPECT_GT(d->entries.size(), 30000u) << lang;
    EXPECT_LE(d->entries.size(), 80000u) << lang;
    EXPECT_TRUE(std::is_sorted(d->alphabet.begin(), d->alphabet.end()));
    EXPECT_EQ(tables::dictionary(lang), d);  // one per process
  }
  EXPECT_TRUE(tables::dictionary("en")->entries.contains("the"));
  EXPECT_TRUE(tables::dictionary("en")->entries.contains("color"));
  EXPECT_TRUE(tables::dictionary("es")->entries.contains("mañana"));
  EXPECT_TRUE(tables::dictionary("ru")->entries.contains("ёлка"));
  // Codes match only in lower case, and an unknown language gives a null pointer, which callers
  // must test for.
  EXPECT_EQ(tables::dictionary("EN"), nullptr);
  EXPECT_EQ(tables::dictionary("de"), nullptr);
}

TEST(OcrCorrection, EditDistanceAndDeletionVariants) {
  EXPECT_TRUE(within_two_edits(U"abc", "abcde"));
  EXPECT_FALSE(within_two_edits(U"abc", "abcdef"));
  EXPECT_TRUE(within_two_edits(U"ab", "ba"));
  // Two neighbouring swaps are too many, because a swap has no price of its own: "ab" to "ba"
  // already takes both edits, and this pair needs three.
  EXPECT_FALSE(within_two_edits(U"abcd", "badc"));
  EXPECT_TRUE(within_two_edits(U"ёлка", "елки"));
  // The word itself comes first, then every deletion of one letter, then of two: 1 + 3 + 3
  // entries. Equal results from different positions are kept, so users of the list must expect
  // repeats.
  EXPECT_EQ(deletion_variants("aab"), v({"aab", "ab", "ab", "aa", "b", "a", "a"}));
  // Letters are deleted, not bytes: the word, its two single letters and the empty string make
  // four, although the text is four bytes long.
  EXPECT_EQ(deletion_variants("ёж").size(), 4u);
}

TEST(OcrCorrection, VerdictsOnWordsAndRuns) {
  struct Case {
    std::string text, language, out;
    Kind kind;
    std::vector<RunNote> notes;
  };
  // One unresolved word decides the verdict of the whole run, with Ambiguous outranking Unmatched
  // and both outranking Corrected. The words that could be resolved are still replaced in the
  // returned text, and spacing is preserved.
  const std::vector<Case> cases{
      {"  a  b \t\n", "en", "  a  b \t\n", Kind::Unchecked, {}},
      {"word, x2y", "en", "word, x2y", Kind::Unchecked, {}},
      {"Colour", "EN", "Colour", Kind::Unchecked, {}},
      {"Colour", "de", "Colour", Kind::Unchecked, {}},
      {"The green", "en", "The green", Kind::Known, {}},
      // Swapped letters; the replacement is the dictionary's lower case.
      {"Coutn  of", "en", "count  of", Kind::Corrected, {{"Coutn", "count", false}}},
      {"Colour", "en", "color", Kind::Corrected, {{"Colour", "color", false}}},
      // No word one edit away, one within two.
      {"elphnt", "en", "elephant", Kind::Corrected, {{"elphnt", "elephant", false}}},
      {"recieve", "en", "recieve", Kind::Ambiguous, {{"recieve", std::nullopt, true}}},
      {"zzzqqxv", "en", "zzzqqxv", Kind::Unmatched, {{"zzzqqxv", std::nullopt, true}}},
      {"colour recieve zzzqqxv", "en", "color recieve zzzqqxv", Kind::Ambiguous,
       {{"colour", "color", false}, {"recieve", std::nullopt, true}, {"zzzqqxv", std::nullopt, true}}},
      {"colour zzzqqxv", "en", "color zzzqqxv", Kind::Unmatched,
       {{"colour", "color", false}, {"zzzqqxv", std::nullopt, true}}},
      {"привет", "en", "привет", Kind::Ambiguous, {{"привет", std::nullopt, true}}},
      {"hello", "ru", "hello", Kind::Ambiguous, {{"hello", std::nullopt, true}}},
      {"Ёлка", "ru", "Ёлка", Kind::Known, {}},
  };
  for (const auto& c : cases) {
    std::vector<RunNote> notes;
    auto [out, verdict] = correct_dictionary_run(c.text, c.language, nullptr, notes);
    EXPECT_EQ(out, c.out) << c.text;
    EXPECT_EQ(verdict.kind, c.kind) << c.text;
    if (c.kind == Kind::Corrected) {
      EXPECT_EQ(verdict.text, c.out) << c.text;
    }
    // This check must stop the test, since the loop below indexes the expected notes by the actual
    // count.
    ASSERT_EQ(notes.size(), c.notes.size()) << c.text;
    for (std::size_t i = 0; i < notes.size(); ++i) {
      EXPECT_EQ(notes[i].reading, c.notes[i].reading) << c.text;
      EXPECT_EQ(notes[i].replacement, c.notes[i].replacement) << c.text;
      EXPECT_EQ(notes[i].unresolved, c.notes[i].unresolved) << c.text;
    }
  }
}

// The first use builds the list and its index once while the others wait.
TEST(OcrCorrection, ThreadsShareOneListAndIndex) {
  // Both vectors get their full size before the threads start, so each thread writes only its own
  // element and no lock is needed.
  std::vector<std::string> out(4);
  std::vector<const Dictionary*> seen(4);
  {
    // The threads join when this vector is destroyed at the end of the block, so the results are
    // complete before they are compared.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < out.size(); ++i)
      threads.emplace_back([&, i] {
        std::vector<RunNote> notes;
        out[i] = correct_dictionary_run("elphnt", "en", nullptr, notes).first;
        seen[i] = tables::dictionary("en");
      });
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i], "elephant");
    EXPECT_EQ(seen[i], seen[0]);
  }
}

TEST(OcrCorrection, UserWordsIgnoreTeachAndFix) {
  quarn_testkit::TempDir dir;
  put(dir / "ocr-ignored-en.txt", "colour\n");
  put(dir / "ocr-dictionary-en.txt", "zzzqqxv\nzorblax\n");
  put(dir / "ocr-fixes-en.txt", "pear -> peach\nrecieve -> receive\n");
  const auto user = load_user_dictionary(dir.path(), "en");
  ASSERT_TRUE(user);
  std::vector<RunNote> notes;
  // Ignored and taught words are known; a fix applies even to a listed word.
  auto [out, verdict] = correct_dictionary_run("Colour zzzqqxv Pear recieve", "en", &*user, notes);
  EXPECT_EQ(out, "Colour zzzqqxv peach receive");
  EXPECT_EQ(verdict.kind, Kind::Corrected);
  // Four words give two notes: known words leave none, only the corrected ones do.
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].reading, "Pear");
  EXPECT_EQ(notes[0].replacement, "peach");
  // The user's words are candidates too, found near and far.
  notes.clear();
  // "zorblx" lacks one letter of the taught word and "zrblx" two, so the pair covers the near
  // search and the wider one.
  EXPECT_EQ(correct_dictionary_run("zorblx", "en", &*user, notes).first, "zorblax");
  EXPECT_EQ(correct_dictionary_run("zrblx", "en", &*user, notes).first, "zorblax");
  // Fixes only apply for a language with a built-in list.
  put(dir / "ocr-fixes-de.txt", "pear -> peach\n");
  const auto de = load_user_dictionary(dir.path(), "de");
  EXPECT_EQ(correct_dictionary_run("pear", "de", &*de, notes).second.kind, Kind::Unchecked);
}

TEST(OcrCorrection, ReplacementCandidates) {
  // Every candidate is a single edit away: a changed letter ("cello", "yells"), a dropped one
  // ("yell") or an added one ("yellow"). They come in alphabetical order.
  const auto yello = replacement_candidates("yello", "en", std::nullopt);
  EXPECT_EQ(yello, v({"cello", "hello", "jello", "yell", "yellow", "yells"}));
  const auto many = replacement_candidates("cak", "en", std::nullopt);
  EXPECT_EQ(many.size(), 12u);
  EXPECT_TRUE(std::is_sorted(many.begin(), many.end()));
  // A listed word with no neighbour one edit away finds itself among the far words.
  const auto self = replacement_candidates("abacus", "en", std::nullopt);
  EXPECT_NE(std::find(self.begin(), self.end(), "abacus"), self.end());
  // Input that cannot be looked up gives an empty list, not an error: 33 letters are too many, a
  // trailing space is not trimmed, and French has no built-in list.
  EXPECT_TRUE(replacement_candidates(std::string(33, 'a'), "en", std::nullopt).empty());
  EXPECT_TRUE(replacement_candidates("yello ", "en", std::nullopt).empty());
  EXPECT_TRUE(replacement_candidates("yello", "fr", std::nullopt).empty());
  quarn_testkit::TempDir dir;
  put(dir / "ocr-dictionary-en.txt", "yellox\n");
  // Here the function is given the folder and reads the user's words itself, unlike the run
  // correction above, which takes a dictionary already loaded.
  const auto taught = replacement_candidates("yello", "en", dir.path());
  EXPECT_NE(std::find(taught.begin(), taught.end(), "yellox"), taught.end());
}

}  // namespace QUARN_TEST_FILE
