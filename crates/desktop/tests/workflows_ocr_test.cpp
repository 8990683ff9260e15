// The OCR choices as stored and turned into engine settings, the page
// worker's progress and cancel over the engine's own pipeline, and the
// closing texts of page runs, batches and scan clean-ups.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>

#include <unistd.h>

#include "app_harness.hpp"
#include "ocr_fake_reader.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/workflows/ocr_ui/recognition.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/workflows/ocr_enhance_ui.hpp"
#include "quarn_desktop/workflows/ocr_ui.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace ou = quarn_desktop::workflows::ocr_ui;
namespace eu = quarn_desktop::workflows::ocr_enhance_ui;
namespace i18n = quarn_desktop::i18n;
namespace ocr = quarn_engine::ocr;
using nlohmann::json;

namespace {

// Switches the interface language for one scope. The destructor puts English back rather than the
// language that was set before, so the tests that compare English texts rely on no other language
// outliving its scope. The code must be one that from_code knows, because its result is
// dereferenced unchecked.
struct InLanguage {
  explicit InLanguage(std::string_view code) { i18n::set_current(*i18n::Lang::from_code(code)); }
  ~InLanguage() { i18n::set_current(*i18n::Lang::from_code("en")); }
};

// Builds a page result by hand: index is zero-based, and the words are default-made, so only their
// number means anything to a summary. An error marks the page as not read.
ocr::OcrPage page(std::size_t index, std::size_t words, std::optional<std::string> error = std::nullopt) {
  ocr::OcrPage p;
  p.page = index;
  p.words.resize(words);
  p.error = std::move(error);
  return p;
}

}  // namespace

TEST(OcrDraft, StoredChoicesAreTakenKeyByKey) {
  struct Case {
    const char* stored;
    std::string language;
    ocr::OutputMode mode;
    std::optional<std::string> folder;
    bool skip_pages;
  };
  // The rows cover a known value, an unknown one and a value of the wrong type. " Editable_Text "
  // is matched despite its blanks, capitals and underscore, while "editable-text-ish" falls back
  // to searchable because a mere prefix is not enough. "de" falls back to "auto". A bad key costs
  // only itself: the second row keeps its language and folder although its mode is refused. Stored
  // JSON that is not an object leaves the defaults in place.
  const Case cases[] = {
      {R"({"language":"de","output_mode":" Editable_Text ","output_folder":""})", "auto", ocr::OutputMode::Editable,
       std::nullopt, true},
      {R"({"language":"es","output_mode":"editable-text-ish","output_folder":"/out","skip_text_pages":false})", "es",
       ocr::OutputMode::Searchable, "/out", false},
      {R"({"language":7,"skip_text_pages":"no","output_folder":3})", "auto", ocr::OutputMode::Searchable, std::nullopt,
       true},
      {R"([1,2])", "auto", ocr::OutputMode::Searchable, std::nullopt, true},
  };
  for (const auto& c : cases) {
    ou::OcrDraft d;
    d.apply_pref(json::parse(c.stored));
    EXPECT_EQ(d.language, c.language) << c.stored;
    EXPECT_EQ(d.output_mode, c.mode) << c.stored;
    EXPECT_EQ(d.output_folder, c.folder) << c.stored;
    EXPECT_EQ(d.skip_text_pages, c.skip_pages) << c.stored;
  }

  // Written back: exactly the eleven keys, the missing folder as null, and
  // read again to the same choices; the range and resolution are not kept.
  ou::OcrDraft d;
  d.language = "ru";
  d.force_ocr = true;
  // A value other than the default of 300, so that the check on the re-read draft can tell a
  // resolution that was dropped from one that was kept.
  d.dpi = 72;
  const json stored = d.to_pref();
  EXPECT_EQ(stored.size(), 11u);
  EXPECT_TRUE(stored.at("output_folder").is_null());
  EXPECT_EQ(stored.at("output_mode"), "searchable");
  // The force_ocr choice is stored under the key ignore_text_layer, so renaming the field must not
  // rename the key.
  EXPECT_EQ(stored.at("ignore_text_layer"), true);
  ou::OcrDraft again;
  again.apply_pref(stored);
  // Comparing the two JSON forms covers all stored keys at once; the resolution is not among them
  // and is checked by itself.
  EXPECT_EQ(again.to_pref(), stored);
  EXPECT_EQ(again.dpi, 300u);
}

TEST(OcrDraft, SettingsAndPagesFollowTheChoices) {
  ou::OcrDraft d;
  d.also_recognize = true;
  d.dpi = 150;
  d.deskew = true;
  const ocr::OcrSettings s = d.settings();
  EXPECT_FALSE(s.skip_text_pages) << "also recognising pages with text turns the skip off";
  EXPECT_EQ(s.language, "auto");
  EXPECT_EQ(s.dpi, 150.0f);
  EXPECT_TRUE(s.deskew);
  EXPECT_TRUE(s.lift_low_res_scans);
  EXPECT_FALSE(s.force_ocr);

  d.pages = ou::OcrPages::Range;
  // The range is typed as people count pages, from 1 and with both ends included, while page_list
  // returns zero-based indices.
  d.first_page = 3;
  d.last_page = 2;
  EXPECT_TRUE(d.page_list(0).empty()) << "a backwards range asks for every page";
  // A first page of 0 is raised to 1, so the range 0 to 2 means pages 1 and 2 and comes out as
  // indices 0 and 1.
  d.first_page = 0;
  EXPECT_EQ(d.page_list(0), (std::vector<std::size_t>{0, 1}));
  d.pages = ou::OcrPages::Current;
  // The argument is the zero-based index of the page in view, and it counts only for the Current
  // choice; the range left in the draft above is ignored.
  EXPECT_EQ(d.page_list(4), (std::vector<std::size_t>{4}));

  struct Lang {
    const char* preference;
    const char* requested;
    const char* used;
  };
  // A language asked for outright wins over the preference, "auto" defers to the preference, and
  // when both are "auto" the answer is English. The result is therefore a definite language in
  // each row.
  for (const Lang& c : {Lang{"en", "es", "es"}, Lang{"en", "auto", "en"}, Lang{"auto", "auto", "en"}, Lang{"ru", "auto", "ru"}})
    EXPECT_EQ(ou::effective_ocr_language(c.preference, c.requested), c.used) << c.preference << "/" << c.requested;
  // A code without a label of its own is shown as it stands instead of as an empty text.
  EXPECT_EQ(ou::ocr_language_label("fr"), "fr");
  EXPECT_EQ(ou::ocr_language_label("es"), "Spanish");
}

// A page is read before editing when one picture alone covers at least
// half of it; tiles that only add up to half do not make it a scan, and a
// page without area never is one.
TEST(OcrBeforeEdit, OnePictureCoveringHalfThePageMakesAScan) {
  struct Case {
    const char* content;
    double width, height;
    bool scan;
  };
  // An image fills a unit square that the cm matrix scales, so its drawn size comes from the
  // matrix and not from its pixels. On the 100 by 100 page, 50 by 100 is 5000 of 10000 and just
  // reaches half, which counts; 40 by 100 does not. The mirrored row has a width of -60, so the
  // area must be taken without its sign. The two tiles cover 60 percent together but only 30 each.
  const Case cases[] = {
      {"q 100 0 0 100 0 0 cm /Im Do Q", 100, 100, true},
      {"q 50 0 0 100 0 0 cm /Im Do Q", 100, 100, true},
      {"q -60 0 0 100 60 0 cm /Im Do Q", 100, 100, true},  // a mirrored picture counts by its size
      {"q 40 0 0 100 0 0 cm /Im Do Q", 100, 100, false},
      {"q 30 0 0 100 0 0 cm /Im Do Q q 30 0 0 100 50 0 cm /Im Do Q", 100, 100, false},
      {"", 100, 100, false},
      {"q 100 0 0 100 0 0 cm /Im Do Q", 0, 100, false},
  };
  for (const auto& c : cases) {
    quarn_testkit::PdfBuilder b;
    // One pixel of eight-bit gray needs exactly one byte of data. The number returned is the
    // object number, which the resources entry below needs for its reference to /Im.
    const auto image = b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                    "/BitsPerComponent 8",
                                    std::string(1, '\x80'));
    b.add_resources_entry("/XObject << /Im " + std::to_string(image) + " 0 R >>");
    b.add_page(c.content, c.width, c.height);
    quarn_engine::session::Session session;
    auto id = session.open("p.pdf", std::nullopt, std::make_shared<const quarn_cos::Contents>(b.build()));
    ASSERT_TRUE(id) << c.content;
    const auto* doc = session.get(*id);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(ou::scanned_for_editing(*doc, 0), c.scan) << c.content << " on " << c.width << "x" << c.height;
    EXPECT_FALSE(ou::scanned_for_editing(*doc, 1)) << "a page past the document is no scan";
  }
}

TEST(OcrWorker, ACancelStopsBeforeTheNextPageAndTheRecordEndsFull) {
  quarn_testkit::PdfBuilder b;
  // The pages hold a filled rectangle and no text, so none of them can be passed over as already
  // having text.
  for (int i = 0; i < 10; ++i) b.add_page("0 0 1 rg 0 0 100 100 re f", 200, 200);
  quarn_engine::session::Session session;
  auto id = session.open("ten.pdf", std::nullopt, std::make_shared<const quarn_cos::Contents>(b.build()));
  ASSERT_TRUE(id);
  ocr::OcrSettings settings;
  settings.dpi = 72;
  // An empty page list asks for the whole document, which is why the total at the end is 10.
  auto job = session.ocr_job(*id, {}, settings);
  ASSERT_TRUE(job);
  ou::PageProgress progress;
  ocr_fake::FakeReader reader;
  // The cancel arrives while the third page is being read.
  reader.before = [&](std::size_t call) {
    // The reader numbers its calls from 1, so call 3 is the page with index 2.
    if (call != 3) return;
    // Taking the lock here works only because run_pages does not hold the mutex while it reads a
    // page. Holding it there would block this hook, and in the application it would block whoever
    // wants to show progress or cancel.
    std::lock_guard lock(progress.mutex);
    progress.cancel = true;
    // A page is counted once it has been read, so during the third read the count still stands at
    // two.
    EXPECT_EQ(progress.done, 2u);
  };
  const auto pages = ou::run_pages(*job, reader, progress);
  // The page in hand when the cancel came is finished and kept; the flag is looked at between
  // pages, not within one.
  ASSERT_EQ(pages.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(pages[i].page, i);
    EXPECT_FALSE(pages[i].error) << *pages[i].error;
    ASSERT_EQ(pages[i].words.size(), 1u);
    EXPECT_EQ(pages[i].words[0].text, "Hello");
  }
  // The count is filled up to the total at the end even though only three pages were read, so done
  // equal to total means the worker has ended, not that each page was recognized. Only stopped
  // tells a cut-short run from a full one.
  EXPECT_EQ(progress.done, 10u);
  EXPECT_EQ(progress.total, 10u);
  EXPECT_TRUE(progress.stopped);
}

TEST(OcrWorker, AnEarlyStopOrAnEmptyJobEndsWithNoPages) {
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 3; ++i) b.add_page("0 0 1 rg 0 0 100 100 re f", 200, 200);
  quarn_engine::session::Session session;
  auto id = session.open("three.pdf", std::nullopt, std::make_shared<const quarn_cos::Contents>(b.build()));
  ASSERT_TRUE(id);
  ocr::OcrSettings settings;
  settings.dpi = 72;
  struct Case {
    const char* what;
    bool cancel_first;
    bool no_pages;
    std::size_t total;
  } cases[] = {{"stop before the first page", true, false, 3}, {"a job without pages", false, true, 0}};
  for (const auto& c : cases) {
    auto job = session.ocr_job(*id, {}, settings);
    ASSERT_TRUE(job) << c.what;
    // The pages have to be removed after the job is made, since passing an empty list to ocr_job
    // would select all of them.
    if (c.no_pages) job->pages.clear();
    ou::PageProgress progress;
    progress.cancel = c.cancel_first;
    ocr_fake::FakeReader reader;
    std::size_t reads = 0;
    // Counts the calls to the reader, to show that no page was even begun; an empty result alone
    // could also come from pages that were read and then dropped.
    reader.before = [&](std::size_t) { ++reads; };
    const auto pages = ou::run_pages(*job, reader, progress);
    EXPECT_TRUE(pages.empty()) << c.what;
    EXPECT_EQ(reads, 0u) << c.what;
    // Both endings leave the count full: 3 of 3 with nothing read after the early stop, and 0 of 0
    // for the empty job. Code that waits for done to reach the total therefore does not hang on
    // either.
    EXPECT_EQ(progress.done, c.total) << c.what;
    EXPECT_EQ(progress.total, c.total) << c.what;
  }
  // A scripted recogniser is the one the worker reads with.
  auto scripted = std::make_shared<const ocr_fake::FakeReader>();
  auto got = ou::worker_recognizer(scripted);
  ASSERT_TRUE(got);
  // The addresses are compared, so a copy or a newly made recognizer would not pass.
  EXPECT_EQ(got->get(), scripted.get());
}

TEST(OcrTexts, RunAndBatchSummariesAreWordedInOrder) {
  const std::vector<ocr::OcrPage> pages{page(0, 20), page(1, 0, "the page already contains text"), page(2, 30),
                                        page(3, 7)};
  // The word total is handed in beside the pages: 20 + 30 + 7 is 57. Three of the four pages count
  // as recognized, because the one with an error is left out and is named as already having text.
  EXPECT_EQ(ou::run_summary(pages, 57, "ru"),
            "Recognized 57 words on 3 pages; OCR language: Russian; 1 page already had text; the text is an "
            "invisible searchable layer: select or search it");
  // A page that failed is never one that "already had text": the reason is
  // said, once for the pages it stopped.
  const std::string missing = quarn_ocr::OcrError::models_missing().message();
  // The pages are sorted by the text of their error, and pages that share a reason are joined
  // under it: pages 0 and 2 give one phrase with a count of 2.
  EXPECT_EQ(ou::run_summary({page(0, 0, missing), page(1, 0, "the page already contains text"),
                             page(2, 0, missing)},
                            0, "ru"),
            "Recognized 0 words on 0 pages; OCR language: Russian; 1 page already had text; 2 pages could not be "
            "recognized: " + missing + "; the text is an invisible searchable layer: select or search it");
  EXPECT_EQ(ou::run_summary({page(0, 1)}, 1, "en"),
            "Recognized 1 word on 1 page; OCR language: English; the text is an invisible searchable layer: select "
            "or search it");
  // The last argument marks a run that started by itself; it puts a lead-in before the summary and
  // leaves the rest unchanged.
  EXPECT_EQ(ou::run_summary({page(0, 1)}, 1, "en", true),
            "Page recognized automatically: Recognized 1 word on 1 page; OCR language: English; the text is an "
            "invisible searchable layer: select or search it");

  // The tally is filled by position: files done, words, files that already had text, failures,
  // notes on single files, and the number of files not run. The last is set only for a cancelled
  // batch, and it is what brings in the "cancelled" phrase.
  struct Case {
    ou::BatchTally tally;
    const char* said;
  };
  const Case cases[] = {
      {{1, 120, 1, {"broken.pdf: the file is not a readable PDF: no header"}, {}, std::nullopt},
       "Recognized 120 words in 1 file; 1 files already had text; failed: broken.pdf: the file is not a readable "
       "PDF: no header"},
      {{1, 9, 0, {}, {}, 3}, "Recognized 9 words in 1 file; cancelled \u2014 3 files were not run"},
      {{0, 0, 0, {}, {"a.pdf: 2 low-confidence word(s) on pages 2, 5"}, std::nullopt},
       "Recognized 0 words in 0 files; a.pdf: 2 low-confidence word(s) on pages 2, 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(ou::batch_summary(c.tally), c.said);
  // The argument is the number of pages finished, and the text names the one being worked on,
  // hence 0 gives page 1. The number is held at the total, so 5 of 5 does not become page 6.
  EXPECT_EQ(ou::page_progress_text(0, 5), "Recognizing text\u2026 page 1 of 5");
  EXPECT_EQ(ou::page_progress_text(5, 5), "Recognizing text\u2026 page 5 of 5");
  // With no files at all the total is raised to 1, so the text never reads "1 of 0".
  EXPECT_EQ(ou::file_progress_text(0, 0), "Recognizing text\u2026 file 1 of 1");

  // Letter case is compared over the whole of Unicode, not ASCII alone.
  const std::vector<ou::BatchFile> files{{"Scan.pdf", {}}, {"b.pdf", {}}, {"scan.PDF", {}}, {"SCAN.pdf", {}},
                                         {"\u00c4rger.pdf", {}}, {"\u00e4rger.pdf", {}},
                                         {"\u041e\u0422\u0427\u0401\u0422.pdf", {}},
                                         {"\u043e\u0442\u0447\u0451\u0442.pdf", {}}, {"\u00e9t\u00e9.pdf", {}}};
  // The first file with a name is not reported, only a later one that clashes with it, in its own
  // spelling. A name is reported once however often it returns: "SCAN.pdf" is the third of its
  // kind and adds nothing to "scan.PDF".
  EXPECT_EQ(ou::duplicate_names(files),
            (std::vector<std::string>{"scan.PDF", "\u00e4rger.pdf", "\u043e\u0442\u0447\u0451\u0442.pdf"}));

  // Of seven outputs already there, the refusal names the first five, in
  // the files' order; a name with nothing under it is not listed.
  const auto folder = std::filesystem::temp_directory_path() / ("quarn-ocr-outputs-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::vector<ou::BatchFile> taken{{"free.pdf", {}}};
  std::vector<std::filesystem::path> first_five;
  for (int i = 0; i < 7; ++i) {
    const std::string name = "f" + std::to_string(i) + ".pdf";
    // The unnamed stream is closed at the end of this statement, so the file is on disk before the
    // outputs are looked up.
    std::ofstream(folder / name) << "x";
    taken.push_back({name, {}});
    // The expected list stops at f4.pdf, although f5.pdf and f6.pdf exist too. "free.pdf" stands
    // first in the batch but has no file in the folder, so it must not use up one of the five
    // places.
    if (i < 5) first_five.push_back(folder / name);
  }
  EXPECT_EQ(ou::existing_outputs(folder, taken), first_five);
  std::filesystem::remove_all(folder);
}

TEST(OcrBatch, ACopyReplacesAFileThatTookItsNameAfterTheCheck) {
  quarn_testkit::PdfBuilder b;
  b.add_page("0 0 1 rg 0 0 100 100 re f", 200, 200);
  const auto folder = std::filesystem::temp_directory_path() / ("quarn-ocr-batch-" + std::to_string(::getpid()));
  // The process id keeps runs at the same time out of each other's folder, but ids come round
  // again, so a folder left by an earlier run is cleared first. The listing further down needs a
  // folder that holds nothing else.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The name was free when the batch was checked; something wrote it since.
  std::ofstream(folder / "late.pdf") << "older";
  ocr::OcrSettings settings;
  settings.dpi = 72;
  ocr_fake::FakeReader reader;
  ou::BatchProgress progress;
  progress.total = 1;
  const std::vector<ou::BatchFile> files{{"late.pdf", std::make_shared<const quarn_cos::Contents>(b.build())}};
  EXPECT_EQ(ou::run_batch_files(folder, files, settings, reader, progress), "Recognized 1 words in 1 file");
  std::vector<std::string> names;
  // The whole folder is listed instead of only looking for late.pdf, because a leftover could have
  // a name the test does not foresee.
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"late.pdf"}) << "no numbered copy, no staging file left";
  std::ifstream in(folder / "late.pdf", std::ios::binary);
  // The extra parentheses around the first iterator are needed: without them the line declares a
  // function instead of a string.
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The earlier file held only "older", so the PDF header shows that the content was replaced and
  // not merely that the name is still there.
  EXPECT_TRUE(written.starts_with("%PDF-")) << written.substr(0, 16);
  std::filesystem::remove_all(folder);
}

// A file none of whose pages could be read for want of the language's
// models is a failure with that reason, not a file written with 0 words.
TEST(OcrBatch, AFileReadWithoutItsLanguagesModelsFails) {
  quarn_testkit::PdfBuilder b;
  b.add_page("0 0 1 rg 0 0 100 100 re f", 200, 200);
  b.add_page("0 0 1 rg 0 0 50 50 re f", 200, 200);
  const auto folder = std::filesystem::temp_directory_path() / ("quarn-ocr-nomodels-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  ocr::OcrSettings settings;
  settings.language = "ru";
  settings.dpi = 72;
  ocr_fake::FakeReader reader;
  // Makes the scripted reader fail as if the models for the language were absent, so both pages of
  // the file end with the same error.
  reader.models_missing = true;
  ou::BatchProgress progress;
  progress.total = 1;
  const std::vector<ou::BatchFile> files{{"scan.pdf", std::make_shared<const quarn_cos::Contents>(b.build())}};
  EXPECT_EQ(ou::run_batch_files(folder, files, settings, reader, progress),
            "Recognized 0 words in 0 files; failed: scan.pdf: the text recognition models are not installed "
            "(reinstall QUARN, or set QUARN_MODELS to the folder that holds them)");
  // The failed file must leave nothing behind, neither an output without words nor a partly
  // written one.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::filesystem::remove_all(folder);
}

// Cancel only asks the worker to stop after the file in hand: until the
// summary comes the card still counts the files and still offers Cancel.
TEST(OcrBatch, ACancelledBatchKeepsCountingWithItsCancelButton) {
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  auto& recognition = app->parts().recognition();
  // The batch record is put in place by hand and no worker runs behind it. The counts therefore
  // stay at 1 of 5, and whatever happens to the card comes from poll_ocr alone.
  auto files = std::make_shared<ou::BatchProgress>();
  files->done = 1;
  files->total = 5;
  recognition.batch = files;
  // Held by reference, so each check below sees the card as the latest poll left it, and would
  // notice if the poll had taken it away.
  auto& card = app->docs.notices.progress;
  recognition.poll_ocr();
  ASSERT_TRUE(card);
  card->cancel_requested = true;  // the card's Cancel was clicked
  // The first poll put up the card; this one carries its cancel request over to the flag that the
  // batch worker reads.
  recognition.poll_ocr();
  EXPECT_TRUE(files->cancel);
  ASSERT_TRUE(card);
  // One file is done, so the second is in hand, and the text still says so after the cancel.
  EXPECT_EQ(card->text, "Recognizing text\u2026 file 2 of 5");
  EXPECT_TRUE(card->cancellable);
  app->shutdown();
}

TEST(EnhanceTexts, SummariesTakeThePluralFormsOfTheLanguage) {
  // Makes a report with the three counts asked for. Pages that are no scans start at index 10 to
  // stay apart from the cleaned ones. The skipped images all lie on page index 3, which the
  // summary shows as page 4.
  auto report = [](std::size_t cleaned, std::size_t not_scans, std::size_t skipped) {
    eu::ScanCleanReport r;
    for (std::size_t i = 0; i < cleaned; ++i) r.pages_cleaned.push_back(i);
    for (std::size_t i = 0; i < not_scans; ++i) r.not_scanned.push_back(10 + i);
    for (std::size_t i = 0; i < skipped; ++i) r.skipped.push_back({{3}, "Im1", "a CMYK image"});
    return r;
  };
  struct Case {
    const char* language;
    std::size_t n;
    const char* said;
  };
  // Russian has three plural forms, which 1, 2 and 5 bring out; for English and Spanish one and
  // many are enough. Only the first skipped image is given with its page and reason, and an
  // ellipsis stands for the others, so it is absent when n is 1. The reason itself is put in
  // untranslated.
  const Case cases[] = {
      {"en", 1, "Cleaned up the scan on 1 page. 1 page is not a scan. 1 image was left as it was (page 4: a CMYK image)."},
      {"en", 2,
       "Cleaned up the scans on 2 pages. 2 pages are not scans. 2 images were left as they were (page 4: a CMYK "
       "image, \u2026)."},
      {"ru", 1, "Очищен скан на 1 странице. 1 страница не является сканом. 1 изображение оставлено как было (страница 4: a CMYK image)."},
      {"ru", 2, "Очищены сканы на 2 страницах. 2 страницы не являются сканами. 2 изображения оставлены как были (страница 4: a CMYK image, \u2026)."},
      {"ru", 5, "Очищены сканы на 5 страницах. 5 страниц не являются сканами. 5 изображений оставлены как были (страница 4: a CMYK image, \u2026)."},
      {"es", 1, "Se limpió el escaneo en 1 página. 1 página no es un escaneo. 1 imagen se dejó como estaba (página 4: a CMYK image)."},
      {"es", 5, "Se limpiaron los escaneos en 5 páginas. 5 páginas no son escaneos. 5 imágenes se dejaron como estaban (página 4: a CMYK image, \u2026)."},
  };
  for (const auto& c : cases) {
    // Lives for one round of the loop, so English is back for the checks that follow it.
    InLanguage in(c.language);
    EXPECT_EQ(eu::summary(report(c.n, c.n, c.n)), c.said) << c.language << " " << c.n;
  }
  // With no page cleaned the first sentence is a different one, not a count of zero, and the
  // sentence about skipped images is dropped altogether.
  EXPECT_EQ(eu::summary(report(0, 2, 0)), "No scanned pages were cleaned up. 2 pages are not scans.");
  EXPECT_FALSE(eu::can_enhance({false, false, 0}));
  EXPECT_TRUE(eu::can_enhance({false, true, 0}));
}

TEST(EnhanceWorker, AFailureWhileHoldingTheRecordBreaksItAndStopsTheJob) {
  using Outcome = std::expected<eu::ScanCleaned, eu::EditError>;
  using Report = quarn_engine::scan_clean::Progress;
  // Each scripted clean-up reports three images and may fail on the way;
  // `record` is the run's shared record, as another thread would see it.
  struct Case {
    const char* what;
    std::function<Outcome(const Report&, eu::EnhanceProgress&)> clean;
    bool broken;
    std::optional<std::string> error;  // the stored outcome's, when one is stored
    std::size_t done;
    std::size_t reports_taken;  // how many reports were answered "go on"
  };
  // Reports images 0, 1 and 2 and counts the answers that say "go on". The first refusal ends the
  // loop, as a real clean-up is expected to stop there.
  auto three = [](const Report& report, std::size_t& went) {
    for (std::size_t i = 0; i < 3 && report(i, 3); ++i) ++went;
  };
  std::size_t went = 0;
  // The done column follows the index last reported, so three reports leave it at 2, not 3. The 99
  // written just before a throw stays visible, which is why a record broken that way can no longer
  // be relied on. The second row takes its report without adding to the counter, hence 0 reports
  // taken.
  const std::vector<Case> cases{
      {"a clean run stores its images",
       [&](const Report& r, eu::EnhanceProgress&) -> Outcome {
         three(r, went);
         return eu::ScanCleaned{};
       },
       false, std::nullopt, 2, 3},
      {"a throw inside the job is an edit error, the record stays whole",
       [&](const Report& r, eu::EnhanceProgress&) -> Outcome {
         r(0, 3);
         throw std::runtime_error("out of memory");
       },
       false, "cleaning up the scans failed unexpectedly (out of memory)", 0, 0},
      {"a throw while holding the record breaks it: nothing is stored",
       [&](const Report& r, eu::EnhanceProgress& record) -> Outcome {
         three(r, went);
         record.with([](eu::EnhanceProgress& p) {
           p.done = 99;
           throw std::runtime_error("half written");
         });
         return eu::ScanCleaned{};
       },
       true, std::nullopt, 99, 3},
      {"a record broken by another thread stops the job at the next image",
       [&](const Report& r, eu::EnhanceProgress& record) -> Outcome {
         // The first image is accepted and counted, then the record breaks. The report for image 1
         // is refused, so the loop below ends at once with one report taken and done still at 0.
         if (r(0, 3)) ++went;
         try {
           record.with([](eu::EnhanceProgress&) { throw std::runtime_error("failed elsewhere"); });
         } catch (const std::runtime_error&) {
         }
         for (std::size_t i = 1; i < 3 && r(i, 3); ++i) ++went;
         return std::unexpected(eu::EditError::cancelled());
       },
       true, std::nullopt, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The scripted clean-ups share this counter by reference, so it has to start afresh for each
    // case. The record is made new each time as well, since a broken one stays broken.
    went = 0;
    eu::EnhanceProgress record;
    // The wrapper hands the shared record to the script beside the report callback, which lets a
    // case break it from within the run.
    eu::run_clean([&](const Report& r) { return c.clean(r, record); }, record);
    EXPECT_EQ(went, c.reports_taken);
    EXPECT_EQ(record.done, c.done);
    // A broken record refuses everyone after: the UI thread's look and a
    // Cancel alike.
    EXPECT_EQ(record.with([](eu::EnhanceProgress& p) { p.cancel = true; }), !c.broken);
    // On a broken record the function passed to with is not run at all: it answers false and the
    // cancel flag keeps its old value.
    EXPECT_EQ(record.cancel, !c.broken);
    if (c.broken) {
      EXPECT_FALSE(record.outcome);
    } else {
      // Two layers are looked at here: whether an outcome was stored, and then whether that
      // outcome is a result or an error.
      ASSERT_TRUE(record.outcome);
      if (c.error) {
        ASSERT_FALSE(*record.outcome);
        EXPECT_EQ(record.outcome->error().message(), *c.error);
      } else {
        EXPECT_TRUE(*record.outcome);
      }
    }
  }
}

TEST(EnhanceRun, ARunWhoseRecordBrokeEndsWithItsToastAndNothingApplied) {
  app_test::TempDir dir;
  const auto path = dir.write("a.pdf", open_support::pdf_bytes(2));
  auto app = app_test::started(dir, {}, {path.string()});
  app_test::Frames frames;
  // Opening the file given at the start takes some frames, and the clean-up needs a document that
  // is open and active.
  ASSERT_TRUE(app_test::frames_until(frames, *app, [&] { return app->docs.tabs.size() == 1 && app->docs.active; }));
  auto toast = [&] { return app->docs.notices.toast ? app->docs.notices.toast->text : std::string(); };
  auto& recognition = app->parts().recognition();
  // The scripted clean-up reports its first image, waits for the test,
  // then fails while it holds the shared record.
  auto go = std::make_shared<std::promise<void>>();
  // A shared future can be copied into the scripted clean-up below, which a plain future could
  // not.
  std::shared_future<void> released = go->get_future().share();
  // Declared before the clean-up that uses it, and captured there by reference, because the record
  // does not exist until the run has started.
  std::shared_ptr<eu::EnhanceProgress> record;
  recognition.cleaner = [&, released](const quarn_engine::scan_clean::Progress& report)
      -> std::expected<eu::ScanCleaned, eu::EditError> {
    report(0, 2);
    // Holds the worker back until the test has stored the record; going on earlier would mean
    // using a null pointer.
    released.wait();
    record->with([](eu::EnhanceProgress& p) {
      p.done = 1;
      throw std::runtime_error("failed mid-write");
    });
    return eu::ScanCleaned{};
  };
  // The change counter of the document is noted before the run, so that any edit applied by the
  // failed run would show as a difference.
  const std::uint64_t changes = app->docs.session.get(app->docs.tabs[0].doc)->changes();
  recognition.start_scan_clean();
  ASSERT_TRUE(recognition.scan_clean) << toast();
  // This has to come before the promise is fulfilled, since the worker reads the pointer as soon
  // as it is let go. The extra share also keeps the record alive for the checks made after the
  // application has dropped its own.
  record = recognition.scan_clean;
  ASSERT_TRUE(app->docs.notices.progress);
  go->set_value();
  // The run is over only when a frame has noticed the broken record and let go of it; the worker's
  // failure alone does not clear scan_clean.
  ASSERT_TRUE(app_test::frames_until(frames, *app, [&] { return !recognition.scan_clean; }));
  EXPECT_EQ(toast(), "Couldn't enhance the scanned pages");
  EXPECT_FALSE(app->docs.notices.progress) << "the progress line is cleared";
  EXPECT_FALSE(record->outcome) << "the failed worker stored nothing";
  EXPECT_FALSE(record->with([](eu::EnhanceProgress&) {}));
  EXPECT_EQ(app->docs.session.get(app->docs.tabs[0].doc)->changes(), changes) << "nothing was applied";
  // The broken record is gone with its run: the next start is a run of
  // its own, not "already being enhanced".
  recognition.cleaner = [](const quarn_engine::scan_clean::Progress&)
      -> std::expected<eu::ScanCleaned, eu::EditError> { return std::unexpected(eu::EditError::cancelled()); };
  recognition.start_scan_clean();
  ASSERT_TRUE(app_test::frames_until(frames, *app, [&] { return !recognition.scan_clean; }));
  // A cancelled outcome that was properly stored gets its own text, different from that of a
  // broken record, so this toast also shows that the second run went through to its end.
  EXPECT_EQ(toast(), "Enhancing the scanned pages was cancelled");
  app->shutdown();
}

}  // namespace QUARN_TEST_FILE
