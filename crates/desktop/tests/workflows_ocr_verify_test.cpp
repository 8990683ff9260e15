// The OCR review: which words need a look, the decisions and their undo,
// the user dictionary and its suggestions, the text pane's lines of words,
// and the three ways a review ends (the text layer in one step, an
// editable copy, nothing).

#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "app_harness.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "open_support.hpp"
#include "quarn_desktop/workflows/ocr_verify.hpp"
#include "quarn_desktop/workflows/ocr_verify/verify.hpp"
#include "quarn_desktop/workflows/ocr_verify_ui.hpp"
#include "quarn_engine/ocr_dictionary.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/temp_dir.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/context.hpp"

namespace QUARN_TEST_FILE {

namespace ov = quarn_desktop::workflows::ocr_verify;
namespace tk = weft_ui::tk;
namespace ocr = quarn_engine::ocr;

namespace {

quarn_ocr::PlacedWord placed(std::string text, std::optional<float> confidence, float x = 72, float y = 700) {
  return {std::move(text), "lumo", confidence, {x, y}, {std::max<float>(20, 8 * 6), 0}, {0, 14}};
}

ocr::OcrPage page(std::size_t index, std::vector<quarn_ocr::PlacedWord> words) {
  ocr::OcrPage p;
  p.page = index;
  p.words = std::move(words);
  return p;
}

// A review of pages given in memory, with no document behind it.
ov::OcrVerify reviewing(std::vector<ocr::OcrPage> pages) {
  ov::OcrVerify v;
  v.load(quarn_engine::doc_state::DocId{}, ocr::OcrGuard{}, std::move(pages), false);
  return v;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(OcrReview, WordsToReviewFollowConfidenceDictionaryAndMarks) {
  const float nan = std::nanf("");
  // One page whose document index is 5: every mark is keyed by that index.
  auto v = reviewing({page(5, {placed("Zeile", 69.9f), placed("sure", 70.0f), placed("plain", std::nullopt),
                               placed("   ", 10.0f), placed("odd", nan), placed("gone", 20.0f)})});
  EXPECT_EQ(v.current_page, 5u);  // the first reviewed page, not the count of pages
  EXPECT_EQ(v.word_count(), 5u);  // the blank word is not live
  EXPECT_EQ(v.suspect_count(), 3u);  // Zeile, odd, gone
  EXPECT_EQ(v.uncertain(), (std::vector<ov::WordKey>{{5, 0}, {5, 4}, {5, 5}}));

  ASSERT_TRUE(v.set_removed(5, 5, true));
  EXPECT_FALSE(v.set_removed(5, 5, true));  // already removed: nothing pushed
  EXPECT_EQ(v.word_count(), 4u);
  EXPECT_EQ(v.suspect_count(), 2u);
  v.review.dictionary.insert("zeile");
  EXPECT_EQ(v.uncertain(), (std::vector<ov::WordKey>{{5, 4}}));

  ASSERT_TRUE(v.set_word_verified(5, 1, true));
  EXPECT_FLOAT_EQ(v.verified_fraction(), 0.25f);
  ASSERT_TRUE(v.set_page_verified(5, true));
  EXPECT_FLOAT_EQ(v.verified_fraction(), 1.0f);
  EXPECT_TRUE(v.uncertain().empty());
  EXPECT_EQ(v.suspect_count(), 1u);  // verified words still count as doubtful
  EXPECT_EQ(v.review.history.size(), 3u);

  // Marks on a page that is not under review, or past its words, are refused.
  EXPECT_FALSE(v.set_removed(0, 0, true));
  EXPECT_FALSE(v.set_word_verified(5, 6, true));
  EXPECT_FALSE(v.set_page_verified(4, true));
  EXPECT_EQ(v.review.history.size(), 3u);
}

TEST(OcrReview, NavigationWrapsAndStartsOverFromAWordNotInTheList) {
  auto v = reviewing({page(0, {placed("a", 10.0f), placed("b", 90.0f)}), page(2, {placed("c", 10.0f), placed("d", 10.0f)})});
  struct Step {
    bool forward;
    ov::WordKey want;
  };
  const Step steps[] = {{true, {0, 0}}, {true, {2, 0}}, {true, {2, 1}}, {true, {0, 0}}, {false, {2, 1}}, {false, {2, 0}}};
  for (const auto& s : steps) {
    ASSERT_TRUE(v.goto_uncertain(s.forward));
    EXPECT_EQ(v.selected, s.want);
    EXPECT_EQ(v.current_page, s.want.first);
  }
  EXPECT_EQ(v.edit_text, "c");
  // A verified selection is no longer listed: forward goes to the first.
  ASSERT_TRUE(v.set_word_verified(2, 0, true));
  ASSERT_TRUE(v.goto_uncertain(true));
  EXPECT_EQ(v.selected, (ov::WordKey{0, 0}));
  ASSERT_TRUE(v.set_page_verified(0, true));
  ASSERT_TRUE(v.set_page_verified(2, true));
  EXPECT_FALSE(v.goto_uncertain(false));
}

TEST(OcrReview, CorrectionsRemovalsAndRejectionsUndoOneAtATime) {
  auto v = reviewing({page(1, {placed("Helo", 40.0f), placed("wrld", 50.0f), placed("x", 30.0f)}),
                      page(3, {placed("other", 20.0f)})});
  EXPECT_FALSE(v.correct(1, 0, "Helo"));  // unchanged: nothing pushed
  ASSERT_TRUE(v.correct(1, 0, "Hello "));  // kept exactly as typed
  EXPECT_EQ(v.page(1)->words[0].text, "Hello ");
  EXPECT_EQ(v.page(1)->words[0].confidence, 40.0f);
  EXPECT_TRUE(v.corrected(1, 0));
  ASSERT_TRUE(v.correct(1, 1, "   "));  // blank: the word is removed instead
  EXPECT_TRUE(std::holds_alternative<ov::op::Removed>(v.review.history.back()));
  ASSERT_TRUE(v.set_word_verified(1, 2, true));
  ASSERT_TRUE(v.set_word_verified(3, 0, true));
  v.select(1, 2);

  // Rejecting page 1 takes its words and marks, and forgets its corrections.
  ASSERT_TRUE(v.reject_page(1));
  EXPECT_TRUE(v.page(1)->words.empty());
  EXPECT_FALSE(v.selected);
  EXPECT_FALSE(v.corrected(1, 0));
  EXPECT_EQ(v.review.removed.size(), 0u);
  EXPECT_EQ(v.review.verified_words, (std::set<ov::WordKey>{{3, 0}}));
  EXPECT_FALSE(v.reject_page(1));  // nothing left to reject

  ASSERT_TRUE(v.undo());
  EXPECT_EQ(v.page(1)->words.size(), 3u);
  EXPECT_TRUE(v.corrected(1, 0));
  EXPECT_EQ(v.review.removed, (std::set<ov::WordKey>{{1, 1}}));
  EXPECT_EQ(v.review.verified_words, (std::set<ov::WordKey>{{1, 2}, {3, 0}}));
  ASSERT_TRUE(v.undo());  // verified on page 3
  ASSERT_TRUE(v.undo());  // verified on page 1
  ASSERT_TRUE(v.undo());  // the removal
  EXPECT_TRUE(v.review.removed.empty());
  ASSERT_TRUE(v.undo());  // the correction
  EXPECT_EQ(v.page(1)->words[0].text, "Helo");
  EXPECT_FALSE(v.undo());

  // Outside a review nothing is decided and nothing undone.
  v.state = ov::State::Failed;
  EXPECT_FALSE(v.correct(1, 0, "Hi"));
  EXPECT_FALSE(v.set_removed(1, 0, true));
  EXPECT_FALSE(v.reject_page(1));
  EXPECT_FALSE(v.undo());
}

// The screen marks a page's corrected words from one walk of the history;
// it says what asking word by word says, through corrections, a re-read
// and a rejection of the page and their undo.
TEST(OcrReview, ThePageCorrectionsAgreeWithTheWordByWordAnswer) {
  auto v = reviewing({page(0, {placed("a", 10.0f), placed("b", 20.0f), placed("c", 30.0f)}),
                      page(2, {placed("d", 10.0f)})});
  const struct {
    const char* step;
    std::function<bool()> make;
    std::vector<bool> want;  // page 0's words
  } steps[] = {
      {"nothing yet", [] { return true; }, {false, false, false}},
      {"a correction", [&] { return v.correct(0, 0, "A"); }, {true, false, false}},
      {"one on another page", [&] { return v.correct(2, 0, "D"); }, {true, false, false}},
      {"a second", [&] { return v.correct(0, 2, "C"); }, {true, false, true}},
      {"a mark between", [&] { return v.set_word_verified(0, 1, true); }, {true, false, true}},
      {"a re-read", [&] { return v.replace_page_words(0, {placed("x", 50.0f), placed("y", 50.0f)}); }, {false, false}},
      {"one after it", [&] { return v.correct(0, 1, "Y"); }, {false, true}},
      {"its undo", [&] { return v.undo(); }, {false, false}},
      {"the re-read undone", [&] { return v.undo(); }, {true, false, true}},
      {"a rejection", [&] { return v.reject_page(0); }, {}},
      {"the rejection undone", [&] { return v.undo(); }, {true, false, true}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    ASSERT_TRUE(s.make());
    const std::vector<bool> all = v.corrected_words(0);
    EXPECT_EQ(all, s.want);
    for (std::size_t i = 0; i < v.page(0)->words.size(); ++i) EXPECT_EQ(all.at(i), v.corrected(0, i)) << i;
  }
  EXPECT_EQ(v.corrected_words(2), std::vector<bool>{true});
  EXPECT_TRUE(v.corrected_words(1).empty());  // not under review
}

TEST(OcrDictionary, FileNamesLanguagesAndLimits) {
  const std::filesystem::path folder = "/data";
  EXPECT_EQ(*ov::dictionary_path(folder, "pt-BR"), folder / "ocr-dictionary-pt-BR.txt");
  for (const char* bad : {"pt_BR", "de1", "", "../x", "abcdefghijklmnopqrstuvwxyzabcdefg"})
    EXPECT_EQ(ov::dictionary_path(folder, bad).error(), "invalid OCR dictionary language") << bad;

  quarn_testkit::TempDir dir;
  EXPECT_EQ(*ov::read_dictionary(dir.path() / "missing.txt"), "");
  const std::size_t limit = 4u * 1024u * 1024u;
  {
    std::string text;
    while (text.size() + 6 <= limit) text += "wort\n";
    text.resize(limit, 'a');
    std::ofstream(dir.path() / "ocr-dictionary-de.txt", std::ios::binary) << text;
  }
  EXPECT_EQ(ov::read_dictionary(dir.path() / "ocr-dictionary-de.txt")->size(), limit);
  {
    std::ofstream(dir.path() / "ocr-dictionary-de.txt", std::ios::app) << "b";
  }
  auto v = reviewing({});
  v.dictionary_dir = dir.path();
  v.language = "de";
  v.load_dictionary_pref();
  EXPECT_EQ(v.status, "OCR dictionary: OCR dictionary exceeds 4 MiB");

  std::ofstream(dir.path() / "ocr-dictionary-es.txt", std::ios::binary) << "\xff\xfe";
  v.status.clear();
  v.language = "es";
  v.load_dictionary_pref();
  EXPECT_TRUE(v.status.starts_with("OCR dictionary: ")) << v.status;
  EXPECT_TRUE(v.review.dictionary.empty());
}

TEST(OcrDictionary, TaughtWordsAreWrittenAndUndoneWithTheReview) {
  quarn_testkit::TempDir dir;
  const auto folder = dir.path() / "new" / "dicts";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "ocr-dictionary-en.txt") << "Known\n";
  ov::OcrVerify v;
  v.dictionary_dir = folder;
  v.load(quarn_engine::doc_state::DocId{}, ocr::OcrGuard{}, {page(0, {placed("Haus", 30.0f)})}, false);
  EXPECT_EQ(v.review.dictionary, (std::set<std::string>{"known"}));
  ASSERT_EQ(v.uncertain().size(), 1u);

  EXPECT_FALSE(v.add_to_dictionary("KNOWN", "en"));  // already there: nothing pushed
  EXPECT_FALSE(v.add_to_dictionary("Haus", "de"));
  EXPECT_EQ(v.status, "The dictionary language differs from the captured recognition");
  ASSERT_TRUE(v.add_to_dictionary("  Haus ", "en"));
  const auto* learned = std::get_if<ov::op::Learned>(&v.review.history.back());
  ASSERT_TRUE(learned);
  EXPECT_EQ(learned->word, "haus");
  EXPECT_TRUE(v.uncertain().empty());
  EXPECT_EQ(*quarn_engine::ocr::dictionary::words(read_text(folder / "ocr-dictionary-en.txt")),
            (std::set<std::string>{"haus", "known"}));

  // A word added to the file meanwhile survives the undo of the review's own.
  std::ofstream(folder / "ocr-dictionary-en.txt", std::ios::app) << "\nextern\n";
  ASSERT_TRUE(v.undo());
  EXPECT_EQ(v.review.dictionary, (std::set<std::string>{"extern", "known"}));
  EXPECT_EQ(v.uncertain().size(), 1u);

  // Without a folder the dictionary lives in memory only.
  auto mem = reviewing({page(0, {placed("Wort", 30.0f)})});
  ASSERT_TRUE(mem.add_to_dictionary("Wort", "en"));
  EXPECT_EQ(mem.review.dictionary, (std::set<std::string>{"wort"}));
  ASSERT_TRUE(mem.undo());
  EXPECT_TRUE(mem.review.dictionary.empty());
}

TEST(OcrDictionary, TeachingCreatesTheFolderAndNeverRewritesAFileItCannotRead) {
  quarn_testkit::TempDir dir;
  auto v = reviewing({page(0, {placed("Haus", 30.0f)})});
  v.dictionary_dir = dir.path() / "a" / "b";
  ASSERT_TRUE(v.add_to_dictionary("Haus", "en"));
  EXPECT_EQ(read_text(dir.path() / "a" / "b" / "ocr-dictionary-en.txt"), "haus\n");

  std::ofstream(dir.path() / "a" / "b" / "ocr-dictionary-en.txt", std::ios::binary) << "\xff\xfe";
  EXPECT_FALSE(v.add_to_dictionary("Wort", "en"));
  EXPECT_TRUE(v.status.starts_with("OCR dictionary: ")) << v.status;
  EXPECT_EQ(read_text(dir.path() / "a" / "b" / "ocr-dictionary-en.txt"), "\xff\xfe");
}

TEST(OcrDictionary, SuggestionsAreNearestFirstThenInByteOrder) {
  struct Case {
    std::vector<std::string> dictionary;
    std::vector<std::string> page_words;  // the first is the selected word
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{"hat", "tech", "ten", "the"}, {"teh"}, {"tech", "ten", "the"}},
      {{}, {"Word", "WORD", "word", "Ward"}, {"Ward"}},  // the same apart from case is never offered
      {{"aa", "ab", "ac", "ad", "ae", "af"}, {"a"}, {"aa", "ab", "ac", "ad", "ae"}},
      {{"ten"}, {"teh", "Ten"}, {"Ten", "ten"}},  // from both lists, kept twice
      {{"straße"}, {"STRASE"}, {"straße"}},       // characters, not bytes
      {{"abcdef"}, {"abc"}, {}},                  // three characters apart
      // Two edits at both ends of a long word, and two added to a short one.
      {{"abcdefgxyz", "xbcdefghiy", "bcdefghijk"}, {"abcdefghij"}, {"bcdefghijk", "xbcdefghiy"}},
      {{"abcde", "abcd", "b"}, {"ab"}, {"b", "abcd"}},
  };
  for (const auto& c : cases) {
    std::vector<quarn_ocr::PlacedWord> words;
    for (const auto& w : c.page_words) words.push_back(placed(w, 50.0f));
    auto v = reviewing({page(0, std::move(words))});
    v.review.dictionary.insert(c.dictionary.begin(), c.dictionary.end());
    EXPECT_TRUE(v.suggestions_for_selected().empty());
    v.select(0, 0);
    EXPECT_EQ(v.suggestions_for_selected(), c.want) << c.page_words[0];
  }
}

// The search passes over words by their length and the characters they
// share with the target, and works out only part of each table: what it
// offers is what the whole table says, for words one to four edits away,
// short, long and past ASCII.
TEST(OcrDictionary, SuggestionsAgreeWithTheWholeEditDistance) {
  namespace utf8 = quarn_platform::utf8;
  const auto chars = [](std::string_view s) { return utf8::decode_lossy(ocr::dictionary::lower(s)); };
  const auto distance = [](const std::u32string& a, const std::u32string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
      std::size_t diagonal = row[0];
      row[0] = i;
      for (std::size_t j = 1; j <= b.size(); ++j) {
        const std::size_t up = row[j];
        row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
        diagonal = up;
      }
    }
    return row[b.size()];
  };
  const std::vector<std::string> targets = {"Reciept", "straße", "a", "ab", "Über", "abcdefghijklmnopqrstuvwxyz0123456789"};
  const std::u32string letters = U"aeßüzR";
  std::uint32_t seed = 7;
  const auto draw = [&](std::size_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::size_t>((seed >> 16) % n);
  };
  std::vector<std::string> words = targets;
  for (const auto& t : targets)
    for (int k = 0; k < 60; ++k) {
      std::u32string w = chars(t);
      for (int e = 0; e <= k % 4; ++e) {
        const std::size_t op = draw(3), at = draw(w.size() + 1);
        const char32_t c = letters[draw(letters.size())];
        if (op == 0)
          w.insert(w.begin() + static_cast<std::ptrdiff_t>(at), c);
        else if (!w.empty() && op == 1)
          w.erase(w.begin() + static_cast<std::ptrdiff_t>(at % w.size()));
        else if (!w.empty())
          w[at % w.size()] = c;
      }
      words.push_back(utf8::encode(w));
    }
  std::size_t near = 0;
  for (const auto& t : targets) {
    auto v = reviewing({page(0, {placed(t, 50.0f)})});
    v.select(0, 0);
    for (const auto& w : words) {
      v.review.dictionary = std::set<std::string>{w};
      const auto d = distance(chars(t), chars(w));
      const bool offered = d <= 2 && chars(t) != chars(w) && !w.empty();  // an empty word is never offered
      near += offered;
      EXPECT_EQ(v.suggestions_for_selected(), offered ? std::vector<std::string>{w} : std::vector<std::string>{})
          << t << " / " << w << " are " << d << " apart";
    }
  }
  EXPECT_GT(near, 100u);  // the words near enough to offer are not a handful
}

TEST(OcrRuns, ProgressCancelAndResultsReplaceTheReview) {
  auto v = reviewing({page(0, {placed("old", 10.0f)})});
  ASSERT_TRUE(v.set_removed(0, 0, true));
  v.begin_run(quarn_engine::doc_state::DocId{}, ocr::OcrGuard{}, "es", 3);
  EXPECT_EQ(v.state, ov::State::Running);
  EXPECT_TRUE(v.replace);
  EXPECT_EQ(v.language, "es");
  auto progress = v.progress;
  ASSERT_TRUE(progress);
  EXPECT_TRUE(v.poll());
  EXPECT_EQ(v.status, "Recognizing text\u2026 page 1 of 3");
  progress->done = 3;
  EXPECT_TRUE(v.poll());
  EXPECT_EQ(v.status, "Recognizing text\u2026 page 3 of 3");
  EXPECT_FALSE(v.undo());  // nothing is decided while a run goes on

  v.cancel();
  EXPECT_TRUE(progress->cancel);
  ocr::OcrPage failed_page = page(4, {});
  failed_page.error = "could not render";
  progress->result = std::vector<ocr::OcrPage>{page(3, {placed("a", 50.0f), placed("b", 90.0f)}), failed_page};
  EXPECT_FALSE(v.poll());
  EXPECT_FALSE(v.progress);
  EXPECT_EQ(v.state, ov::State::Reviewing);
  EXPECT_EQ(v.status, "Cancelled \u2014 2 words were read on 1 of 2 pages; the rest were not read");
  EXPECT_EQ(v.current_page, 3u);  // the first page read
  EXPECT_TRUE(v.review.removed.empty());
  EXPECT_EQ(v.word_count(), 2u);

  struct Case {
    std::vector<ocr::OcrPage> pages;
    std::string status;
  };
  const Case cases[] = {
      {{page(0, {placed("a", 50.0f)})}, "Read 1 words on 1 of 1 pages"},
      {{}, "OCR complete \u2014 no text recognized on this page."},
      {{failed_page}, "OCR complete \u2014 no text recognized on this page."},
  };
  for (const auto& c : cases) {
    v.begin_run(quarn_engine::doc_state::DocId{}, ocr::OcrGuard{}, "en", 1);
    v.progress->result = c.pages;
    v.poll();
    EXPECT_EQ(v.status, c.status);
    EXPECT_EQ(v.state, ov::State::Reviewing);
  }

  // A failed run keeps the review it replaced nothing of.
  v.begin_run(quarn_engine::doc_state::DocId{}, ocr::OcrGuard{}, "en", 1);
  v.progress->result = std::unexpected(std::string("the models are not installed"));
  v.poll();
  EXPECT_EQ(v.state, ov::State::Failed);
  EXPECT_EQ(v.status, "the models are not installed");
  EXPECT_EQ(v.pages.size(), 1u);
}

TEST(OcrScreen, PageRowsAndConfidenceBands) {
  std::vector<quarn_ocr::PlacedWord> words(120, placed("w", 95.0f));
  words.push_back(placed("  ", 10.0f));  // blank words are not counted
  EXPECT_EQ(ov::page_row(page(2, words), true), "Page 3 \u00b7 verified \u00b7 120");
  EXPECT_EQ(ov::page_row(page(0, {}), false), "Page 1 \u00b7 0");
  auto skipped = page(4, {});
  skipped.error = "the page already has text";
  EXPECT_EQ(ov::page_row(skipped, true), "Page 5 \u00b7 skipped \u00b7 0");  // skipped wins over verified

  const std::pair<std::optional<float>, std::optional<ov::Band>> bands[] = {
      {90.0f, ov::Band::High},   {89.99f, ov::Band::Medium}, {70.0f, ov::Band::Medium},
      {69.99f, ov::Band::Low},   {std::nanf(""), ov::Band::Low}, {std::nullopt, std::nullopt},
  };
  for (const auto& [confidence, band] : bands) EXPECT_EQ(ov::band_of(confidence), band);
}

TEST(OcrRereads, APageReadAgainIsOneReviewStepAndAStaleOneIsDropped) {
  auto v = reviewing({page(0, {placed("a", 10.0f), placed("b", 20.0f)}), page(1, {placed("keep", 30.0f)})});
  ASSERT_TRUE(v.set_removed(0, 0, true));
  ASSERT_TRUE(v.set_word_verified(0, 1, true));
  ASSERT_TRUE(v.set_word_verified(1, 0, true));
  ASSERT_TRUE(v.correct(0, 1, "B"));
  v.select(0, 1);
  ASSERT_TRUE(v.replace_page_words(0, {placed("new", 80.0f)}));
  EXPECT_EQ(v.page(0)->words.size(), 1u);
  EXPECT_FALSE(v.selected);
  EXPECT_FALSE(v.corrected(0, 0));
  EXPECT_EQ(v.review.verified_words, (std::set<ov::WordKey>{{1, 0}}));
  EXPECT_TRUE(v.review.removed.empty());
  ASSERT_TRUE(v.undo());  // the old words with exactly their marks
  EXPECT_EQ(v.page(0)->words.size(), 2u);
  EXPECT_EQ(v.page(0)->words[1].text, "B");
  EXPECT_TRUE(v.corrected(0, 1));
  EXPECT_EQ(v.review.removed, (std::set<ov::WordKey>{{0, 0}}));
  EXPECT_EQ(v.review.verified_words, (std::set<ov::WordKey>{{0, 1}, {1, 0}}));
  EXPECT_FALSE(v.replace_page_words(7, {}));  // not under review

  // Collected: a cancel drops the words; a new review drops a pending one.
  quarn_engine::session::Session session;
  auto pending = std::make_shared<ov::RereadProgress>();
  v.reread = ov::Reread{pending, 0};
  EXPECT_TRUE(v.collect_reread(session).waiting);
  pending->result = std::vector<quarn_ocr::PlacedWord>{placed("x", 90.0f)};
  pending->cancel = true;
  EXPECT_FALSE(v.collect_reread(session).notice);
  EXPECT_EQ(v.status, "The re-read was cancelled; the words are unchanged");
  EXPECT_EQ(v.page(0)->words.size(), 2u);
  // The review's document is not open in this session: its guard is stale.
  pending = std::make_shared<ov::RereadProgress>();
  pending->result = std::vector<quarn_ocr::PlacedWord>{placed("x", 90.0f)};
  v.reread = ov::Reread{pending, 0};
  const auto stale = v.collect_reread(session);
  EXPECT_EQ(stale.notice, "the document is no longer open");
  EXPECT_TRUE(stale.error);
  EXPECT_EQ(v.page(0)->words.size(), 2u);
  EXPECT_FALSE(v.reread);
  v.guard.reset();
  pending = std::make_shared<ov::RereadProgress>();
  pending->result = std::vector<quarn_ocr::PlacedWord>{placed("x", 90.0f)};
  v.reread = ov::Reread{pending, 0};
  const auto done = v.collect_reread(session);
  EXPECT_EQ(done.notice, "The page was read again; its words were replaced (undo in the panel)");
  EXPECT_EQ(v.page(0)->words.at(0).text, "x");
  v.reread = ov::Reread{std::make_shared<ov::RereadProgress>(), 1};
  v.load(quarn_engine::doc_state::DocId{}, ocr::OcrGuard{}, {page(1, {placed("other", 50.0f)})}, false);
  EXPECT_FALSE(v.reread);
}

// A word whose box is w × h points with its centre at (cx, cy) in user
// space, upright.
quarn_ocr::PlacedWord centred(std::string text, float cx, float cy, float w = 20, float h = 10) {
  return {std::move(text), "lumo", 50.0f, {cx - w / 2, cy - h / 2}, {w, 0}, {0, h}};
}

quarn_render::inspect::model::PageInfo letter(std::uint16_t rotation) {
  quarn_render::inspect::model::PageInfo info;
  info.bbox = {0, 0, 612, 792};
  info.rotation = rotation;
  info.size = rotation % 180 == 0 ? std::array<float, 2>{612, 792} : std::array<float, 2>{792, 612};
  return info;
}

// The re-read's worker loads the recogniser: without models the re-read
// ends with the recogniser's message in the status line and as an error
// notice, and the page keeps its words.
TEST(OcrRereads, WithoutModelsTheReReadEndsWithTheRecognisersMessage) {
  if (ocr::available()) GTEST_SKIP() << "the recognition models are installed here";
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  auto shared = std::make_shared<const quarn_cos::Contents>(open_support::pdf_bytes(2));
  auto doc = quarn_desktop::open::try_open(app->docs, "a.pdf", std::nullopt, shared, true);
  ASSERT_TRUE(doc) << doc.error();
  auto& screen = app->parts().ocr_verify();
  auto& v = screen.verify;
  v.load(*doc, *ocr::ocr_guard(app->docs.session, *doc), {page(0, {placed("Alpha", 40.0f)})}, false);
  screen.start_reread(0);
  ASSERT_TRUE(v.reread);
  EXPECT_EQ(v.status, "Re-reading the page\u2026");
  ASSERT_TRUE(open_support::eventually([&] {
    screen.poll();
    return !v.reread;
  }));
  const auto missing = ocr::lumo_recognizer();
  ASSERT_FALSE(missing);
  EXPECT_EQ(v.status, missing.error());
  ASSERT_TRUE(app->docs.notices.toast);
  EXPECT_EQ(app->docs.notices.toast->text, missing.error());
  ASSERT_EQ(v.pages.size(), 1u);
  ASSERT_EQ(v.pages[0].words.size(), 1u);
  EXPECT_EQ(v.pages[0].words[0].text, "Alpha");
  app->shutdown();
}

// The words of every page a re-read returns are gathered; a page that
// failed is reported only when no page gave a word.
TEST(OcrRereads, TheWordsOfEveryPageAreGatheredAndAFailureWithNoneIsThatFailure) {
  auto failed = [](std::size_t index, std::string message) {
    auto p = page(index, {});
    p.error = std::move(message);
    return p;
  };
  const struct {
    const char* name;
    std::vector<ocr::OcrPage> pages;
    bool region;
    std::expected<std::vector<std::string>, std::string> want;
  } cases[] = {
      {"a failed page before one with words", {failed(0, "render failed"), page(1, {placed("b", 50.0f)})}, false,
       std::vector<std::string>{"b"}},
      {"words of both pages in page order", {page(0, {placed("a", 50.0f)}), page(1, {placed("b", 50.0f)})}, true,
       std::vector<std::string>{"a", "b"}},
      {"only a failed page", {failed(0, "render failed"), page(1, {})}, false,
       std::unexpected(std::string("render failed"))},
      {"no words on the page", {page(0, {})}, false,
       std::unexpected(std::string("the re-read found no text; the existing words are unchanged"))},
      {"no words in the region", {page(0, {})}, true,
       std::unexpected(std::string("the region re-read found no text; the existing words are unchanged"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ov::reread_words(c.pages, c.region);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) {
      EXPECT_EQ(got.error(), c.want.error());
      continue;
    }
    std::vector<std::string> texts;
    for (const auto& w : *got) texts.push_back(w.text);
    EXPECT_EQ(texts, *c.want);
  }
}

TEST(OcrRereads, ARegionOfTheShownPageIsABoxInUserSpace) {
  // The top-left quarter of a page shown turned by 90°: the left half in x
  // and the lower half in y of the page as stored.
  EXPECT_EQ(ov::region_box(letter(90), {0, 0, 396, 306}), (std::array<double, 4>{0, 0, 306, 396}));
  EXPECT_EQ(ov::region_box(letter(0), {0, 0, 306, 396}), (std::array<double, 4>{0, 396, 306, 792}));
  EXPECT_EQ(ov::region_box(letter(180), {0, 0, 306, 396}), (std::array<double, 4>{306, 0, 612, 396}));
  EXPECT_EQ(ov::region_box(letter(270), {0, 0, 396, 306}), (std::array<double, 4>{306, 396, 612, 792}));

  // The cut the job will make, at the job's scale; nothing left is refused.
  const struct {
    ov::Region region;
    float scale;
    std::optional<std::array<std::uint32_t, 4>> want;
  } cuts[] = {
      {{10.2f, 20.5f, 30.1f, 40.0f}, 1, std::array<std::uint32_t, 4>{10, 20, 31, 40}},
      {{10, 20, 30, 40}, 2, std::array<std::uint32_t, 4>{20, 40, 60, 80}},
      {{600, 780, 700, 900}, 1, std::array<std::uint32_t, 4>{600, 780, 612, 792}},
      {{700, 0, 800, 10}, 1, std::nullopt},              // right of the page
      {{-50, -50, -10, -10}, 1, std::nullopt},           // above and left of it
      {{10, 10, 10, 20}, 1, std::nullopt},               // no width
      {{10, NAN, 30, 40}, 1, std::nullopt},              // not a number
      {{10, 10, INFINITY, 40}, 1, std::nullopt},
  };
  for (const auto& c : cuts)
    EXPECT_EQ(ov::region_pixels(letter(0), c.scale, c.region), c.want) << c.region[0] << " " << c.region[1];
}

TEST(OcrRereads, ARegionReadAgainReplacesExactlyTheWordsInsideAndOneUndoRestoresThem) {
  // Shown at 0°: the region 100…300 × 92…292 of the displayed page is the
  // user-space box 100…300 × 500…700.
  auto v = reviewing({page(0, {centred("keep", 50, 600), centred("one", 150, 600), centred("two", 200, 650),
                               centred("three", 250, 550), centred("edge", 305, 600, 20, 10),
                               centred("last", 400, 400)}),
                      page(1, {centred("other", 150, 600)})});
  v.doc = quarn_engine::doc_state::DocId{};
  const ov::Region region{100, 92, 300, 292};
  ASSERT_TRUE(v.set_removed(0, 0, true));
  ASSERT_TRUE(v.set_word_verified(0, 5, true));
  ASSERT_TRUE(v.set_word_verified(0, 2, true));
  ASSERT_TRUE(v.correct(0, 1, "ONE"));
  const auto info = letter(0);
  const auto before = v.page(0)->words;
  const auto history = v.review.history.size();

  auto done = v.replace_region_words(&info, 0, region, {centred("uno", 160, 600), centred("dos", 220, 640)});
  ASSERT_TRUE(done) << done.error();
  std::vector<std::string> texts;
  for (const auto& w : v.page(0)->words) texts.push_back(w.text);
  // The three centred inside go; the word straddling the edge with its
  // centre outside stays; the new ones follow the words kept.
  EXPECT_EQ(texts, (std::vector<std::string>{"keep", "edge", "last", "uno", "dos"}));
  EXPECT_EQ(v.selected, (ov::WordKey{0, 3}));
  EXPECT_EQ(v.edit_text, "uno");
  EXPECT_EQ(v.current_page, 0u);
  EXPECT_EQ(v.review.removed, (std::set<ov::WordKey>{{0, 0}}));
  EXPECT_EQ(v.review.verified_words, (std::set<ov::WordKey>{{0, 2}}));  // "last", moved from 5
  EXPECT_EQ(v.page(1)->words.at(0).text, "other");
  EXPECT_EQ(v.review.history.size(), history + 1);

  v.edit_text = "uno, being typed over";
  ASSERT_TRUE(v.undo());
  ASSERT_EQ(v.page(0)->words.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(v.page(0)->words[i].text, before[i].text);
  // The selection now holds the old word there, and so does the field.
  EXPECT_EQ(v.selected, (ov::WordKey{0, 3}));
  EXPECT_EQ(v.edit_text, "three");
  EXPECT_TRUE(v.corrected(0, 1));
  EXPECT_EQ(v.review.removed, (std::set<ov::WordKey>{{0, 0}}));
  EXPECT_EQ(v.review.verified_words, (std::set<ov::WordKey>{{0, 2}, {0, 5}}));

  // A page not under review, or no page geometry, is gone; without a
  // document there is nothing to do.
  EXPECT_EQ(v.replace_region_words(&info, 7, region, {}).error(), "the page is gone");
  EXPECT_EQ(v.replace_region_words(nullptr, 0, region, {}).error(), "the page is gone");
  v.doc.reset();
  EXPECT_TRUE(v.replace_region_words(&info, 0, region, {centred("x", 150, 600)}));
  EXPECT_EQ(v.page(0)->words.size(), before.size());
}

// A click lands on a word whose corners run as a laid-out word's do (every
// edge's cross product at most 0); the same box mirrored against its text
// direction holds no point.
TEST(OcrScreen, AClickHitsAWordOnlyWhenItsCornersRunTheLaidOutWay) {
  using weft_ui::tk::Vec2;
  const std::array<Vec2, 4> upright{Vec2{10, 30}, Vec2{50, 30}, Vec2{50, 20}, Vec2{10, 20}};
  const std::array<Vec2, 4> mirrored{Vec2{50, 30}, Vec2{10, 30}, Vec2{10, 20}, Vec2{50, 20}};
  EXPECT_TRUE(ov::quad_contains(upright, {30, 25}));
  EXPECT_TRUE(ov::quad_contains(upright, {10, 20})) << "a corner is inside";
  for (const Vec2 p : {Vec2{30, 35}, Vec2{55, 25}}) EXPECT_FALSE(ov::quad_contains(upright, p));
  for (const Vec2 p : {Vec2{30, 25}, Vec2{30, 35}, Vec2{55, 25}}) EXPECT_FALSE(ov::quad_contains(mirrored, p));
}

TEST(OcrScreen, TheInspectorEnlargesTheWordFromTheRotatedPageImage) {
  // A tiny word of 3 × 2 pixels keeps a margin of 4 across and 4.8 above
  // and below.
  const quarn_ocr::PlacedWord tiny{"a", "lumo", 50.0f, {100, 692}, {3, 0}, {0, 2}};
  const auto box = ov::word_crop(letter(0), 1.0f, 612, 792, tiny);
  ASSERT_TRUE(box);
  EXPECT_NEAR((*box)[0], 96, 1e-3);
  EXPECT_NEAR((*box)[1], 93.2, 1e-3);
  EXPECT_NEAR((*box)[2], 107, 1e-3);
  EXPECT_NEAR((*box)[3], 104.8, 1e-3);
  // On a page shown turned by 90°, at 2 pixels a point, cut at the top.
  const quarn_ocr::PlacedWord turned{"b", "lumo", 50.0f, {10, 700}, {0, 40}, {20, 0}};
  const auto on_turned = ov::word_crop(letter(90), 2.0f, 1584, 1224, turned);
  ASSERT_TRUE(on_turned);
  const std::array<float, 4> want{1360, 0, 1520, 84};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR((*on_turned)[i], want[i], 1e-3) << i;
  // Off the image: nothing to show.
  const quarn_ocr::PlacedWord outside{"c", "lumo", 50.0f, {900, 900}, {30, 0}, {0, 10}};
  EXPECT_FALSE(ov::word_crop(letter(0), 1.0f, 612, 792, outside));
}

// The inspector cuts the selected word out of the page image only when
// that image shows the word's page of the review's document. An image still
// showing another page (the frame a selection moves to a new page, or a
// render that failed) would enlarge whatever lies there on that page.
TEST(OcrScreen, TheInspectorCutsTheWordOnlyFromAnImageOfItsOwnPage) {
  using quarn_engine::doc_state::DocId;
  auto v = reviewing({page(0, {placed("alpha", 50.0f)}), page(1, {placed("beta", 50.0f)})});
  v.doc = DocId{3};
  v.select(0, 0);
  const std::vector<quarn_render::inspect::model::PageInfo> pages{letter(0), letter(0)};
  auto image_of = [](std::uint64_t doc, std::uint64_t page) {
    return ov::Preview{tk::TextureId{}, DocId{doc}, page, 1.0f, 612, 792};
  };
  // Where the line under the crop (or where the crop would be) starts.
  auto info_line_top = [&](const std::optional<ov::Preview>& preview) -> float {
    tk::Context ctx;
    float top = -1;
    for (int frame = 0; frame < 2; ++frame) {
      tk::RawInput raw;
      raw.screen_rect = tk::Rect::from_min_size({0, 0}, {1440, 920});
      raw.time = 1.0 + frame / 60.0;
      ctx.begin_frame(std::move(raw));
      tk::Ui ui = ctx.root_ui();
      const ov::ScreenView view{v, preview, &pages};
      std::string edit = v.edit_text;
      quarn_desktop::workflows::ocr_ui::OcrDraft draft;
      (void)ov::show(ui, view, edit, draft);
      ctx.end_frame();
      for (const auto& n : ctx.access().nodes())
        if (n.label.starts_with("1 \u00b7 50% \u00b7 lumo")) top = n.bounds.min.y;
    }
    return top;
  };
  const float without = info_line_top(std::nullopt);
  ASSERT_GT(without, 0.0f);
  // The crop takes its own height and the item gap below it, and nothing
  // more: the 4-point advance under the title and the one above the line
  // are there with or without it.
  const auto crop = ov::word_crop(letter(0), 1.0f, 612, 792, *v.word(0, 0));
  ASSERT_TRUE(crop);
  const float crop_h = (*crop)[3] - (*crop)[1], crop_w = (*crop)[2] - (*crop)[0];
  const float k = std::clamp(std::min(300.0f / crop_w, 90.0f / crop_h), 0.1f, 3.0f);
  EXPECT_NEAR(info_line_top(image_of(3, 0)) - without, k * crop_h + tk::Style{}.spacing.item_spacing.y, 0.01)
      << "its own page: the crop is shown";
  EXPECT_EQ(info_line_top(image_of(3, 1)), without) << "another page's image: no crop";
  EXPECT_EQ(info_line_top(image_of(4, 0)), without) << "another document's image: no crop";
}

// ---- The text pane ----

// Frames of the screen alone, headless, over a review with no document
// behind it (so no page image is drawn).
struct PaneFrames {
  tk::Context ctx;
  double time = 0;
  tk::FrameOutput last;

  ov::VerifyActions run(const ov::OcrVerify& v, std::vector<tk::Event> events = {}) {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {1440, 920});
    raw.time = (time += 1.0 / 60.0);
    raw.events = std::move(events);
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    const std::optional<ov::Preview> preview;
    const ov::ScreenView view{v, preview};
    std::string edit = v.edit_text;
    quarn_desktop::workflows::ocr_ui::OcrDraft draft;
    const ov::VerifyActions out = ov::show(ui, view, edit, draft);
    last = ctx.end_frame();
    return out;
  }
  // The text pane's entry of each word of `v`'s first page, in word order;
  // null where a word has none (or more than one).
  std::vector<const tk::AccessNode*> entries(const ov::OcrVerify& v) const {
    const auto& words = v.pages.at(0).words;
    std::map<std::string, std::size_t> by_label;
    for (std::size_t i = 0; i < words.size(); ++i)
      by_label[words[i].text] = i;
    std::vector<const tk::AccessNode*> out(words.size());
    std::vector<int> seen(words.size());
    for (const auto& n : ctx.access().nodes())
      if (auto it = by_label.find(n.label); n.role == tk::Role::ListBoxOption && it != by_label.end()) {
        out[it->second] = &n;
        ++seen[it->second];
      }
    for (std::size_t i = 0; i < out.size(); ++i)
      if (seen[i] != 1) out[i] = nullptr;
    return out;
  }
  // Whether the entry's widget meets the visible part of the pane.
  bool in_sight(const tk::AccessNode& n) const {
    const tk::WidgetRecord* w = ctx.widget(n.id);
    return w && w->rect.is_positive();
  }
  std::size_t vertices() const { return static_cast<std::size_t>(last.draw_data->TotalVtxCount); }
};

// `n` words of different lengths, none of them to review.
ov::OcrVerify many_words(std::size_t n) {
  std::vector<quarn_ocr::PlacedWord> words;
  for (std::size_t i = 0; i < n; ++i) words.push_back(placed("w" + std::to_string(i) + std::string(i % 5, 'x'), 95.0f));
  return reviewing({page(0, std::move(words))});
}

// Every word has one entry as wide as its text in a selectable, in reading
// order: along a line within the pane's width, or on a later line.
void expect_flowed(const tk::Context& ctx, const std::vector<const tk::AccessNode*>& entries) {
  ASSERT_FALSE(entries.empty());
  const tk::Style& style = ctx.style();
  const float gap = style.spacing.item_spacing.x;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ASSERT_TRUE(entries[i]) << "word " << i;
    EXPECT_NEAR(entries[i]->bounds.width(),
                ctx.text_size(entries[i]->label, style.button_size).x + 2 * style.spacing.button_padding.x, 0.01)
        << entries[i]->label;
  }
  const float left = entries[0]->bounds.min.x;
  std::size_t lines = 1;
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const tk::Rect a = entries[i - 1]->bounds, b = entries[i]->bounds;
    ASSERT_TRUE(b.is_positive()) << i;
    EXPECT_LE(b.max.x - left, 340.0f - 16.0f) << "word " << i << " runs past the pane";
    if (b.min.y == a.min.y) {
      EXPECT_NEAR(b.min.x - a.max.x, gap, 0.01) << "word " << i;
    } else {
      EXPECT_GT(b.min.y, a.max.y) << "word " << i;
      EXPECT_EQ(b.min.x, left) << "word " << i;
      ++lines;
    }
  }
  EXPECT_GT(lines, 1u);
}

TEST(OcrScreen, TheTextPaneListsEveryWordInLinesAndDrawsOnlyThoseInSight) {
  auto v = many_words(2000);
  ASSERT_TRUE(v.set_removed(0, 7, true));
  PaneFrames f;
  for (int i = 0; i < 3; ++i) f.run(v);
  const auto entries = f.entries(v);
  ASSERT_NO_FATAL_FAILURE(expect_flowed(f.ctx, entries));
  EXPECT_EQ(entries[7]->label, "w7xx") << "a removed word keeps its text; it is struck through";
  EXPECT_EQ(entries[1999]->label, "w1999xxxx");
  // The lines in sight are the first ones, and only a part of the page.
  std::size_t shown = 0;
  while (shown < entries.size() && f.in_sight(*entries[shown])) ++shown;
  EXPECT_GT(shown, 20u);
  EXPECT_LT(shown, 400u);
  for (std::size_t i = shown; i < entries.size(); ++i) ASSERT_FALSE(f.in_sight(*entries[i])) << i;
  EXPECT_LE(entries[shown - 1]->bounds.min.y - entries[0]->bounds.min.y, 180.0f) << "the pane is at most 180 points tall";

  // What is drawn does not grow with the words out of sight: the same
  // frame over 200 words (enough to fill the pane) draws as much.
  const std::size_t drawn = f.vertices();
  auto fewer = many_words(200);
  ASSERT_TRUE(fewer.set_removed(0, 7, true));
  PaneFrames g;
  for (int i = 0; i < 3; ++i) g.run(fewer);
  EXPECT_LT(double(drawn), 1.1 * double(g.vertices())) << drawn << " against " << g.vertices();
}

// Below "Recognized text" the section advances 10 points whether or not a
// page is under review, so the word section keeps its place.
TEST(OcrScreen, TheWordSectionKeepsItsPlaceWithNoPageUnderReview) {
  auto title_gap = [](const ov::OcrVerify& v) {
    PaneFrames f;
    for (int i = 0; i < 2; ++i) f.run(v);
    std::map<std::string, tk::Rect> titles;
    for (const auto& n : f.ctx.access().nodes())
      if (n.role == tk::Role::Label) titles[n.label] = n.bounds;
    return titles.at("WORD").min.y - titles.at("RECOGNIZED TEXT").max.y;
  };
  // 4 under the title, 10 after the empty section, 2 over the next title.
  ov::OcrVerify none;
  EXPECT_GE(title_gap(none), 16.0f);
  EXPECT_LT(title_gap(none), 16.0f + 2 * tk::Style{}.spacing.item_spacing.y + 0.01f);
}

// The PAGE cell counts the shown page over the pages under review, also
// when the shown page is not among them; only no review at all shows "—".
TEST(OcrScreen, ThePageCellShowsADashOnlyWithNoPageUnderReview) {
  auto page_cell = [](const ov::OcrVerify& v) {
    PaneFrames f;
    for (int i = 0; i < 2; ++i) f.run(v);
    const auto& nodes = f.ctx.access().nodes();
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i)
      if (nodes[i].role == tk::Role::Label && nodes[i].label == "PAGE") return nodes[i + 1].label;
    return std::string("no PAGE cell");
  };
  EXPECT_EQ(page_cell(ov::OcrVerify{}), "\u2014");
  std::vector<ocr::OcrPage> pages;
  pages.push_back(page(4, {placed("w", 95.0f)}));
  pages.push_back(page(5, {placed("w", 95.0f)}));
  auto v = reviewing(std::move(pages));
  v.current_page = 6;
  EXPECT_EQ(page_cell(v), "7 / 2");
  v.current_page = 4;
  EXPECT_EQ(page_cell(v), "5 / 2");
}

// Run OCR reads the page range the toolbar's fields show, also a number
// still being typed with the caret in its field.
TEST(OcrScreen, RunOcrTakesTheRangeStillBeingTyped) {
  tk::Context ctx;
  double time = 0;
  ov::OcrVerify v;
  quarn_desktop::workflows::ocr_ui::OcrDraft draft;
  draft.pages = quarn_desktop::workflows::ocr_ui::OcrPages::Range;
  draft.first_page = 1;
  draft.last_page = 4;
  auto frame = [&](std::vector<tk::Event> events = {}) {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {1440, 920});
    raw.time = (time += 1.0 / 60.0);
    raw.events = std::move(events);
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    const std::optional<ov::Preview> preview;
    std::string edit;
    const ov::VerifyActions out = ov::show(ui, ov::ScreenView{v, preview}, edit, draft);
    (void)ctx.end_frame();
    return out;
  };
  auto node = [&](tk::Role role, const std::string& text) -> const tk::AccessNode* {
    for (const auto& n : ctx.access().nodes())
      if (n.role == role && (n.label == text || n.value == std::optional<std::string>(text))) return &n;
    return nullptr;
  };
  for (int i = 0; i < 2; ++i) frame();
  const tk::AccessNode* from = node(tk::Role::TextInput, "1");
  ASSERT_NE(from, nullptr);
  const tk::Vec2 at = from->bounds.center();
  frame({tk::event::PointerMoved{at}});
  frame({tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}}});
  frame({tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}}});
  frame();
  const tk::Key keys[] = {tk::Key::End, tk::Key::Backspace};
  for (tk::Key k : keys) frame({tk::event::Key{k, true, false, {}}, tk::event::Key{k, false, false, {}}});
  frame({tk::event::Text{"3"}});
  frame();
  EXPECT_EQ(draft.first_page, 1u) << "the field has not taken the number yet";
  const tk::AccessNode* run = node(tk::Role::Button, "Run OCR");
  ASSERT_NE(run, nullptr);
  const ov::VerifyActions out = frame({tk::event::Access{run->id, tk::AccessAction::Click, std::nullopt}});
  EXPECT_TRUE(out.run);
  EXPECT_EQ(draft.first_page, 3u);
  EXPECT_EQ(draft.last_page, 4u);
}

// An empty review draws nothing below the source pane's title but the
// status row, which is empty until a run says something; Escape is not one
// of the screen's keys: only Exit leaves it.
TEST(OcrScreen, AnEmptyReviewLeavesTheSourcePaneEmptyAndEscapeKeepsTheScreen) {
  // What the central column says below the source pane's title.
  auto below_source_title = [](const tk::Context& ctx) {
    std::map<std::string, tk::Rect> titles;
    for (const auto& n : ctx.access().nodes())
      if (n.role == tk::Role::Label) titles[n.label] = n.bounds;
    const tk::Rect source = titles.at("SOURCE PAGE");
    const float left = titles.at("PAGES").max.x, right = titles.at("RECOGNIZED TEXT").min.x;
    std::vector<std::string> out;
    for (const auto& n : ctx.access().nodes())
      if (!n.label.empty() && n.bounds.min.y >= source.max.y && n.bounds.center().x > left &&
          n.bounds.center().x < right)
        out.push_back(n.label);
    return out;
  };
  ov::OcrVerify none;
  PaneFrames f;
  for (int i = 0; i < 2; ++i) f.run(none);
  EXPECT_EQ(below_source_title(f.ctx), std::vector<std::string>{});
  // The same column with a run's outcome shows it in the status row.
  ov::OcrVerify failed;
  failed.state = ov::State::Failed;
  failed.status = "the text recognition models are not installed";
  PaneFrames g;
  for (int i = 0; i < 2; ++i) g.run(failed);
  EXPECT_EQ(below_source_title(g.ctx), std::vector<std::string>{failed.status});

  const std::vector<tk::Event> escape{tk::event::Key{tk::Key::Escape, true, false, tk::Modifiers::none()},
                                      tk::event::Key{tk::Key::Escape, false, false, tk::Modifiers::none()}};
  EXPECT_FALSE(f.run(none, escape).exit);
  EXPECT_FALSE(f.run(none).exit);
}

TEST(OcrScreen, PaneTitlesAreOneUpperCaseLineFourteenPointsHighAndAsWideAsTheirText) {
  auto v = many_words(3);
  PaneFrames f;
  for (int i = 0; i < 2; ++i) f.run(v);
  std::map<std::string, tk::Rect> titles;
  for (const auto& n : f.ctx.access().nodes())
    if (n.role == tk::Role::Label) titles[n.label] = n.bounds;
  for (const char* title : {"PAGES", "SOURCE PAGE", "RECOGNIZED TEXT", "WORD"}) {
    ASSERT_TRUE(titles.contains(title)) << title;
    EXPECT_FLOAT_EQ(titles[title].height(), 14.0f) << title;
  }
  // Each box is the width of its own text: a longer title, a wider box.
  EXPECT_GT(titles["RECOGNIZED TEXT"].width(), titles["WORD"].width());
  EXPECT_LT(titles["WORD"].width(), 80.0f);
  // The titles of the right panel stand one above the other.
  EXPECT_LT(titles["RECOGNIZED TEXT"].max.y, titles["WORD"].min.y);
}

// The titles arrive translated and are upper-cased letter by letter in any
// script, not only in ASCII.
TEST(OcrScreen, PaneTitlesAreUpperCasedInTheInterfaceLanguage) {
  struct EnglishAfter {
    ~EnglishAfter() { quarn_desktop::i18n::set_current(*quarn_desktop::i18n::Lang::from_code("en")); }
  } reset;
  const struct {
    const char* language;
    std::vector<std::string> titles;
  } cases[] = {
      {"ru", {"СТРАНИЦЫ", "РАСПОЗНАННЫЙ ТЕКСТ", "СЛОВО"}},
      {"es", {"PÁGINAS", "TEXTO RECONOCIDO", "PALABRA"}},
  };
  for (const auto& c : cases) {
    quarn_desktop::i18n::set_current(*quarn_desktop::i18n::Lang::from_code(c.language));
    auto v = many_words(3);
    PaneFrames f;
    for (int i = 0; i < 2; ++i) f.run(v);
    std::set<std::string> labels;
    for (const auto& n : f.ctx.access().nodes())
      if (n.role == tk::Role::Label) labels.insert(n.label);
    for (const auto& title : c.titles) EXPECT_TRUE(labels.contains(title)) << c.language << ": " << title;
  }
}

TEST(OcrScreen, AWordOutOfSightAnswersItsEntryAndComesIntoSightWhenSelected) {
  auto v = many_words(2000);
  PaneFrames f;
  for (int i = 0; i < 3; ++i) f.run(v);
  const tk::AccessNode* far = f.entries(v)[1500];
  ASSERT_TRUE(far) << "the word out of sight has no entry";
  ASSERT_FALSE(f.in_sight(*far));
  const tk::Id id = far->id;
  // A click through the accessibility tree (the control channel's) selects
  // it as a click on screen would.
  const auto out = f.run(v, {tk::event::Access{id, tk::AccessAction::Click, std::nullopt}});
  EXPECT_EQ(out.select_word, (ov::WordKey{0, 1500}));

  // Selected (as F8 or the page image do), it is scrolled into sight once,
  // under the same entry.
  v.select(0, 1500);
  for (int i = 0; i < 3; ++i) f.run(v);
  const tk::AccessNode* near = f.entries(v)[1500];
  ASSERT_TRUE(near);
  EXPECT_TRUE(f.in_sight(*near));
  EXPECT_EQ(near->id, id);
  EXPECT_EQ(near->selected, true);
  const tk::AccessNode* first = f.entries(v)[0];
  ASSERT_TRUE(first);
  EXPECT_FALSE(f.in_sight(*first));
  // The user's own scrolling is not undone while the word stays selected.
  const tk::Vec2 over = near->bounds.center();
  f.run(v, {tk::event::PointerMoved{over}});
  f.run(v, {tk::event::Wheel{{0, 40}, {}, tk::WheelUnit::Line, tk::WheelPhase::Move, tk::wheel_source_mouse}});
  for (int i = 0; i < 3; ++i) f.run(v);
  const auto scrolled = f.entries(v);
  ASSERT_TRUE(scrolled[1500]);
  EXPECT_FALSE(f.in_sight(*scrolled[1500]));
  // A drawn word answers a click on screen.
  const tk::AccessNode* top = nullptr;
  for (const auto* n : scrolled)
    if (n && f.in_sight(*n)) {
      top = n;
      break;
    }
  ASSERT_TRUE(top);
  const tk::Vec2 at = f.ctx.widget(top->id)->rect.center();  // the part in sight
  const std::string label = top->label;
  f.run(v, {tk::event::PointerMoved{at}});
  f.run(v, {tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}}});
  const auto clicked = f.run(v, {tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}}});
  ASSERT_TRUE(clicked.select_word);
  EXPECT_EQ(v.pages[0].words.at(clicked.select_word->second).text, label);
}

TEST(OcrScreen, TheRowsOfALongDocumentScrollWithinThePagesPanel) {
  std::vector<ocr::OcrPage> pages;
  for (std::size_t i = 0; i < 300; ++i) pages.push_back(page(i, {placed("w", 95.0f)}));
  auto v = reviewing(std::move(pages));
  PaneFrames f;
  for (int i = 0; i < 3; ++i) f.run(v);
  const auto row = [&](std::size_t i) -> const tk::AccessNode* {
    const std::string label = "Page " + std::to_string(i + 1) + " \u00b7 1";
    for (const auto& n : f.ctx.access().nodes())
      if (n.label == label) return &n;
    return nullptr;
  };
  const tk::AccessNode* first = row(0);
  const tk::AccessNode* last = row(299);
  ASSERT_TRUE(first && last) << "every page has its row";
  EXPECT_TRUE(f.in_sight(*first));
  EXPECT_FALSE(f.in_sight(*last)) << "the rows past the panel's foot are scrolled out of sight";
  EXPECT_LT(f.ctx.widget(first->id)->rect.max.y, 920.0f);
  // The wheel over the panel brings the later rows up.
  const tk::Vec2 over = f.ctx.widget(first->id)->rect.center();
  f.run(v, {tk::event::PointerMoved{over}});
  for (int i = 0; i < 40; ++i)
    f.run(v, {tk::event::Wheel{{0, -40}, {}, tk::WheelUnit::Line, tk::WheelPhase::Move, tk::wheel_source_mouse}});
  for (int i = 0; i < 3; ++i) f.run(v);
  ASSERT_TRUE(row(299) && row(0));
  EXPECT_TRUE(f.in_sight(*row(299)));
  EXPECT_FALSE(f.in_sight(*row(0)));
}

TEST(OcrScreen, TheLinesAreLaidOutAgainWhenAWordOrTheLookChanges) {
  auto v = many_words(300);
  PaneFrames f;
  for (int i = 0; i < 3; ++i) f.run(v);
  const struct {
    const char* change;
    std::function<void()> make;
  } changes[] = {
      {"a correction", [&] { ASSERT_TRUE(v.correct(0, 3, "a-much-longer-word")); }},
      {"a removal", [&] { ASSERT_TRUE(v.set_removed(0, 2, true)); }},
      {"an undo", [&] { ASSERT_TRUE(v.undo()); }},
      {"wider gaps", [&] { f.ctx.style().spacing.item_spacing.x = 14.0f; }},
      {"a re-read page", [&] {
         ASSERT_TRUE(v.replace_page_words(0, many_words(40).pages[0].words));
       }},
  };
  for (const auto& c : changes) {
    c.make();
    for (int i = 0; i < 2; ++i) f.run(v);
    SCOPED_TRACE(c.change);
    ASSERT_NO_FATAL_FAILURE(expect_flowed(f.ctx, f.entries(v)));
  }
}

// The suggestions the inspector shows, from the access tree: the buttons
// that follow its "Suggestions" label along the label's row.
std::vector<std::string> shown_suggestions(const tk::Context& ctx) {
  const auto& nodes = ctx.access().nodes();
  auto it = std::find_if(nodes.begin(), nodes.end(),
                         [](const tk::AccessNode& n) { return n.role == tk::Role::Label && n.label == "Suggestions"; });
  std::vector<std::string> out;
  if (it == nodes.end()) return out;
  const tk::Rect row = it->bounds;
  for (++it; it != nodes.end() && it->role == tk::Role::Button && it->bounds.min.x >= row.max.x &&
             it->bounds.min.y < row.max.y && it->bounds.max.y > row.min.y;
       ++it)
    out.push_back(it->label);
  return out;
}

TEST(OcrScreen, TheSuggestionsShownFollowTheWordItsPageAndTheDictionaryAndAreFoundOnce) {
  quarn_testkit::TempDir dir;
  std::ofstream(dir.path() / "ocr-dictionary-en.txt") << "ten\nthe\nworld\n";
  std::ofstream(dir.path() / "ocr-dictionary-de.txt") << "thy\n";
  ov::OcrVerify v;
  v.dictionary_dir = dir.path();
  v.load(quarn_engine::doc_state::DocId{}, ocr::OcrGuard{},
         {page(0, {placed("teh", 50.0f), placed("wrld", 40.0f), placed("zzzzzzzz", 95.0f)})}, false);
  ASSERT_EQ(v.review.dictionary.size(), 3u) << v.status;
  PaneFrames f;
  for (int i = 0; i < 3; ++i) f.run(v);
  EXPECT_TRUE(shown_suggestions(f.ctx).empty());
  EXPECT_EQ(v.suggestion_searches(), 0u);

  const struct {
    const char* change;
    std::function<void()> make;
    bool searched;
    std::vector<std::string> want;
  } changes[] = {
      {"a word selected", [&] { v.select(0, 0); }, true, {"ten", "the"}},
      {"another word selected", [&] { v.select(0, 1); }, true, {"world"}},
      {"the same word selected again", [&] { v.select(0, 1); }, false, {"world"}},
      {"its text corrected", [&] { ASSERT_TRUE(v.correct(0, 1, "tha")); }, true, {"the", "teh", "ten"}},
      {"a mark that changes no word", [&] { ASSERT_TRUE(v.set_word_verified(0, 1, true)); }, false,
       {"the", "teh", "ten"}},
      {"another word of its page corrected", [&] { ASSERT_TRUE(v.correct(0, 2, "thx")); }, true,
       {"the", "thx", "teh", "ten"}},
      {"a word learnt", [&] { ASSERT_TRUE(v.add_to_dictionary("than", "en")); }, true,
       {"than", "the", "thx", "teh", "ten"}},
      {"the word unlearnt", [&] { ASSERT_TRUE(v.undo()); }, true, {"the", "thx", "teh", "ten"}},
      {"another language", [&] {
         v.language = "de";
         v.load_dictionary_pref();
       }, true, {"thx", "thy", "teh"}},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.change);
    const std::size_t before = v.suggestion_searches();
    c.make();
    for (int i = 0; i < 4; ++i) f.run(v);
    EXPECT_EQ(shown_suggestions(f.ctx), c.want);
    // Found once for the change, then kept over the frames that follow.
    EXPECT_EQ(v.suggestion_searches() - before, c.searched ? 1u : 0u);
  }
}

TEST(OcrOutput, EditableNamesAndTheSourceFileCheck) {
  const std::pair<const char*, const char*> names[] = {
      {"Report.pdf", "Report_ocr.pdf"}, {"Scan.PDF", "Scan.PDF_ocr.pdf"}, {"notes", "notes_ocr.pdf"}, {"a.pdf.pdf", "a.pdf_ocr.pdf"}};
  for (const auto& [name, want] : names) EXPECT_EQ(ov::editable_name(name), want) << name;

  quarn_testkit::TempDir dir;
  const auto source = dir.path() / "in.pdf";
  std::ofstream(source) << "%PDF";
  std::filesystem::create_directories(dir.path() / "sub");
  EXPECT_TRUE(ov::is_source_file(dir.path() / "sub" / ".." / "in.pdf", source.string()));
  EXPECT_FALSE(ov::is_source_file(dir.path() / "new.pdf", source.string()));  // not there yet
  EXPECT_FALSE(ov::is_source_file(source, std::nullopt));
}

// A document of two pages read as "Alpha"/"Beta" on page 1 and "Gamma" on
// page 2, reviewed and written through the engine's own edits.
struct Recognized : ::testing::Test {
  quarn_engine::session::Session session;
  quarn_engine::doc_state::DocId id{};
  ov::OcrVerify v;

  void SetUp() override {
    quarn_testkit::PdfBuilder b;
    b.add_page("", 612, 792);
    b.add_page("", 612, 792);
    auto opened = session.open("notes.pdf", std::nullopt, std::make_shared<const quarn_cos::Contents>(b.build()));
    ASSERT_TRUE(opened);
    id = *opened;
    auto guard = ocr::ocr_guard(session, id);
    ASSERT_TRUE(guard);
    v.load(id, *guard, {page(0, {placed("Alpha", 40.0f, 72, 700), placed("Bta", 30.0f, 200, 700)}),
                        page(1, {placed("Gamma", 95.0f, 72, 600)})},
           false);
  }

  std::string text(const ov::SharedBytes& bytes) {
    quarn_testkit::TempDir dir;
    const auto path = dir.path() / "out.pdf";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return quarn_testkit::command_output("pdftotext -layout '" + path.string() + "' - 2>/dev/null");
  }
  std::string saved_text() {
    auto bytes = session.save_bytes(id);
    EXPECT_TRUE(bytes);
    return bytes ? text(*bytes) : std::string();
  }
};

TEST_F(Recognized, AcceptWritesTheReviewedWordsAsOneStep) {
  ASSERT_TRUE(v.correct(0, 1, "Beta"));
  ASSERT_TRUE(v.set_removed(1, 0, true));
  auto written = v.accept(session);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, 2u);
  EXPECT_EQ(v.state, ov::State::Idle);
  EXPECT_EQ(v.doc, id);  // kept by the finish
  const std::string after = saved_text();
  if (quarn_testkit::command_run("command -v pdftotext >/dev/null").status != 0) GTEST_SKIP() << "no pdftotext";
  EXPECT_NE(after.find("Beta"), std::string::npos) << after;
  EXPECT_EQ(after.find("Bta"), std::string::npos);
  EXPECT_EQ(after.find("Gamma"), std::string::npos);
  ASSERT_TRUE(session.undo(id));
  EXPECT_EQ(saved_text().find("Beta"), std::string::npos);
}

TEST_F(Recognized, PagesAcceptedOneByOneAreNotWrittenAgain) {
  auto first = v.accept_page(session, 0);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, 2u);
  EXPECT_EQ(*v.accept_page(session, 0), 0u);  // already written
  // The rest is checked against the revision the first write made.
  auto rest = v.accept(session);
  ASSERT_TRUE(rest) << rest.error();
  EXPECT_EQ(*rest, 1u);
  EXPECT_EQ(v.state, ov::State::Idle);
  ASSERT_TRUE(session.undo(id));
  ASSERT_TRUE(session.undo(id));

  // All pages applied, nothing left: the review simply ends.
  ov::OcrVerify again;
  again.load(id, *ocr::ocr_guard(session, id), {page(0, {placed("Delta", 50.0f)})}, false);
  ASSERT_TRUE(again.accept_page(session, 0));
  ASSERT_TRUE(again.set_removed(0, 0, true));
  EXPECT_EQ(again.accept_page(session, 0).error(), "no words are left to apply on this page");
  EXPECT_EQ(*again.accept(session), 0u);
  EXPECT_EQ(again.state, ov::State::Idle);

  // A page corrected after it was applied loses its mark and is written
  // again over its first layer.
  v.load(id, *ocr::ocr_guard(session, id), {page(0, {placed("Alpha", 40.0f, 72, 700), placed("Bta", 30.0f, 200, 700)})},
         false);
  ASSERT_TRUE(v.accept_page(session, 0));
  ASSERT_TRUE(v.correct(0, 1, "Beta"));
  EXPECT_TRUE(v.review.applied_pages.empty());
  auto again_written = v.accept(session);
  ASSERT_TRUE(again_written) << again_written.error();
  EXPECT_EQ(*again_written, 2u);
  const std::string after = saved_text();
  if (quarn_testkit::command_run("command -v pdftotext >/dev/null").status != 0) GTEST_SKIP() << "no pdftotext";
  EXPECT_NE(after.find("Beta"), std::string::npos) << after;
  EXPECT_EQ(after.find("Bta"), std::string::npos) << after;
  EXPECT_EQ(after.find("Alpha"), after.rfind("Alpha")) << after;  // written once

}

TEST_F(Recognized, AStaleGuardFailsTheReviewAndKeepsItsDecisions) {
  ASSERT_TRUE(v.set_removed(0, 0, true));
  ov::OcrVerify other;
  other.load(id, *ocr::ocr_guard(session, id), {page(1, {placed("Omega", 90.0f)})}, false);
  ASSERT_TRUE(other.accept(session));  // the document moved on
  auto failed = v.accept(session);
  ASSERT_FALSE(failed);
  EXPECT_EQ(v.state, ov::State::Failed);
  EXPECT_EQ(v.status, failed.error());
  EXPECT_EQ(v.review.removed.size(), 1u);
  EXPECT_FALSE(v.editable_output(session));  // outside a review
  EXPECT_EQ(v.editable_output(session).error(), "the review is not ready");
}

TEST_F(Recognized, TheEditableCopyIsWrittenBesideAndNeverOverTheSource) {
  ASSERT_TRUE(v.accept_page(session, 0));  // applied pages are part of the copy too
  v.guard = ocr::ocr_guard(session, id);
  auto out = v.editable_output(session);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->name, "notes_ocr.pdf");
  EXPECT_EQ(v.state, ov::State::Reviewing);

  quarn_testkit::TempDir dir;
  const auto path = dir.path() / out->name;
  std::ofstream(path) << "taken";
  // An existing file is kept unless the save dialog asked; the review stays.
  auto refused = v.write_editable(path, out->bytes, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(v.state, ov::State::Reviewing);
  EXPECT_EQ(read_text(path), "taken");
  auto missing = v.write_editable(dir.path() / "no" / "such" / "x.pdf", out->bytes, true);
  ASSERT_FALSE(missing);
  EXPECT_EQ(v.state, ov::State::Reviewing);
  ASSERT_TRUE(v.write_editable(path, out->bytes, true));
  EXPECT_EQ(v.state, ov::State::Idle);
  const std::string stored = read_text(path);
  const std::string written =
      text(std::make_shared<const quarn_cos::Contents>(stored.begin(), stored.end()));
  if (quarn_testkit::command_run("command -v pdftotext >/dev/null").status != 0) GTEST_SKIP() << "no pdftotext";
  EXPECT_NE(written.find("Alpha"), std::string::npos) << written;
  EXPECT_NE(written.find("Gamma"), std::string::npos) << written;

  // Nothing live: nothing to write; a rejected review is gone.
  ov::OcrVerify empty;
  empty.load(id, *ocr::ocr_guard(session, id), {page(0, {placed(" ", 50.0f)})}, false);
  EXPECT_EQ(empty.editable_output(session).error(), "no words are left to write: every word was removed or empty");
  EXPECT_EQ(empty.accept(session).error(), "no words are left to apply: every word was removed or empty");
  empty.open = true;
  empty.dictionary_dir = "/d";
  ASSERT_TRUE(empty.reject());
  EXPECT_FALSE(empty.doc);
  EXPECT_TRUE(empty.open);
  EXPECT_EQ(empty.dictionary_dir, std::filesystem::path("/d"));
  EXPECT_FALSE(empty.reject());
}

TEST_F(Recognized, ARegionReadAgainIsCollectedAndEndingTheReviewDropsAPendingOne) {
  // "Alpha" is centred at (96, 707) in user space: 85 points from the top.
  const ov::Region region{50, 60, 150, 100};
  auto pending = std::make_shared<ov::RereadProgress>();
  pending->result = std::vector<quarn_ocr::PlacedWord>{centred("Alfa", 96, 707)};
  v.reread = ov::Reread{pending, 0, region};
  const auto done = v.collect_reread(session);
  EXPECT_EQ(done.notice, "The region was read again; its words were replaced (undo in the panel)");
  EXPECT_FALSE(done.error);
  ASSERT_EQ(v.page(0)->words.size(), 2u);
  EXPECT_EQ(v.page(0)->words[0].text, "Bta");
  EXPECT_EQ(v.page(0)->words[1].text, "Alfa");

  // A re-read still under way belongs to this review only: a finish, a
  // rejection or a new recognition lets it go, and a region goes with it.
  for (int ending = 0; ending < 3; ++ending) {
    v.load(id, *ocr::ocr_guard(session, id), {page(0, {placed("Alpha", 40.0f)})}, false);
    v.region = region;
    v.reread = ov::Reread{std::make_shared<ov::RereadProgress>(), 0, region};
    if (ending == 0) v.finish();
    if (ending == 1) { EXPECT_TRUE(v.reject()); }
    if (ending == 2) v.load(id, *ocr::ocr_guard(session, id), {page(1, {placed("Gamma", 40.0f)})}, false);
    EXPECT_FALSE(v.reread) << ending;
    EXPECT_FALSE(v.region) << ending;
  }
}

}  // namespace QUARN_TEST_FILE
