// Text recognition and scan clean-up in the real window: Recognize Text on a
// picture of a word gives the saved file that word as text (poppler reads
// it) and Ctrl+Z takes it away again; a cancelled run leaves the document
// alone; a batch writes a searchable copy of each picked file; Enhance
// Scanned File rewrites the scan as one undoable step.

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>

#include "../ocr_fake_reader.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_ocr/lumo.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/paths.hpp"
#include "weft_ui/tk/access.hpp"
#include "quarn_desktop/workflows/ocr_ui/recognition.hpp"
#include "quarn_desktop/workflows/ocr_verify/verify.hpp"
#include "quarn_desktop/workflows/screens/screens.hpp"
#include "window_support.hpp"
#include "../scripted_dialogs.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;
namespace pk = quarn_desktop::platform::pickers;

namespace {

using desktop_test::ScriptedDialogs;

void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Pages that are only a picture of `line` set in Helvetica, as a scanner
// gives them: the text is drawn by our renderer at 216 pixels per inch and
// the pixels become the page's one image.
std::vector<std::uint8_t> scanned(const std::string& line, int pages = 1) {
  constexpr double kWidth = 300, kHeight = 120, kScale = 3;
  quarn_testkit::PdfBuilder text;
  text.add_font("F1");
  text.add_page("BT /F1 30 Tf 24 50 Td (" + line + ") Tj ET", kWidth, kHeight);
  auto source = std::make_shared<const quarn_cos::Contents>(text.build());
  quarn_render::raster::PageRenderer renderer(source, {});
  quarn_render::raster::RenderRequest request;
  request.scale = kScale;
  const auto shot = renderer.render(request);
  std::string rgb;
  const auto px = shot.pixels.bytes();
  for (std::size_t i = 0; i + 3 < px.size(); i += 4) rgb.append({char(px[i]), char(px[i + 1]), char(px[i + 2])});
  quarn_testkit::PdfBuilder b;
  const auto image = b.add_flate_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(shot.width) +
                                            " /Height " + std::to_string(shot.height) +
                                            " /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                        rgb);
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
  for (int i = 0; i < pages; ++i)
    b.add_page("q " + std::to_string(kWidth) + " 0 0 " + std::to_string(kHeight) + " 0 0 cm /Im1 Do Q", kWidth,
               kHeight);
  return b.build();
}

// One 3-inch page covered by a greyish picture with specks: something for
// the clean-up to whiten.
std::vector<std::uint8_t> dusty_scan() {
  std::mt19937 random(11);
  std::string pixels(600 * 600, '\0');
  for (auto& p : pixels) p = static_cast<char>(random() % 40 == 0 ? 20 : 170 + random() % 20);
  quarn_testkit::PdfBuilder b;
  const auto image = b.add_flate_stream(
      "/Type /XObject /Subtype /Image /Width 600 /Height 600 /ColorSpace /DeviceGray /BitsPerComponent 8", pixels);
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
  b.add_page("q 216 0 0 216 0 0 cm /Im1 Do Q", 216, 216);
  return b.build();
}



std::string card(ws::AppWindow& w) {
  return w.app->docs.notices.progress ? w.app->docs.notices.progress->text : "";
}


std::string text_of(const fs::path& file) {
  return quarn_testkit::command_output("pdftotext " + quote(file) + " - 2>/dev/null");
}
bool qpdf_clean(const fs::path& file) {
  return std::system(("qpdf --check " + quote(file) + " >/dev/null 2>&1").c_str()) == 0;
}

class OcrWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"pdftotext", "qpdf", "pdftoppm"})
      if (!ws::have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
    dir_ = ws::temp_dir("quarn-ocr");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (release_) *release_ = true;
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  bool open(std::vector<std::string> names) {
    std::vector<std::string> files;
    for (const auto& n : names) files.push_back((dir_ / n).string());
    w_ = ws::open_app(dir_, files, {}, std::array<int, 2>{1200, 860});
    if (!w_.window) return false;
    dialogs_ = std::make_shared<ScriptedDialogs>();
    w_.app->pickers.dialogs = dialogs_;
    return w_.frames_until([&] { return w_.app->docs.tabs.size() == names.size() && w_.app->docs.pending.empty(); });
  }
  const quarn_engine::document::Document& doc() { return *w_.app->docs.session.get(w_.app->docs.tabs.at(0).doc); }
  void save() {
    w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
    ASSERT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }, 600));
  }

  fs::path dir_;
  ws::AppWindow w_;
  std::shared_ptr<ScriptedDialogs> dialogs_;
  std::shared_ptr<std::atomic<bool>> release_;
};

}  // namespace

TEST_F(OcrWindow, RecognizedWordsAreSavedAsTextAndUndoTakesThemAway) {
  if (!quarn_ocr::lumo::Models::in_dir(quarn_testkit::paths::models_dir())) GTEST_SKIP() << "the recognition models are not fetched";
  ::setenv("QUARN_MODELS", quarn_testkit::paths::models_dir(), 1);
  write(dir_ / "scan.pdf", scanned("Hello there"));
  ASSERT_TRUE(open({"scan.pdf"}));
  ASSERT_EQ(text_of(dir_ / "scan.pdf").find("Hello"), std::string::npos) << "the scan starts without text";
  w_.app->parts().recognition().draft.language = "en";

  ASSERT_TRUE(w_.app->execute("ocr.recognize"));
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Recognize Text") != nullptr; }));
  w_.frames_until([] { return false; }, 3);
  {
    // Each section's controls stand in a filled frame: its fill shows in the
    // margin left of "All pages", and the dialog's own ground outside it.
    const tk::ColorImage shot = w_.window->read_pixels();
    EXPECT_TRUE(ws::save_png(shot, "ocr_recognize_dialog.png"));
    const tk::AccessNode* all = node_labelled(w_, "All pages");
    ASSERT_NE(all, nullptr);
    const double scale = double(shot.width) / w_.window->ctx().screen_rect().width();
    auto pixel = [&](float x, float y) {
      return shot.pixels[static_cast<std::size_t>(y * scale) * shot.width + static_cast<std::size_t>(x * scale)];
    };
    const tk::Color32 fill = quarn_desktop::dialogs::Tokens::get(w_.window->ctx()).panel_fill;
    EXPECT_EQ(pixel(all->bounds.min.x - 5.0f, all->bounds.center().y), fill);
    EXPECT_NE(pixel(all->bounds.min.x - 14.0f, all->bounds.center().y), fill);
  }
  ASSERT_TRUE(click_labelled(w_, "Recognize text"));
  const std::string said = toast_starting(w_, "Recognized", 20000);
  EXPECT_TRUE(said.starts_with("Recognized 2 words on 1 page; OCR language: English;")) << said;
  EXPECT_TRUE(doc().is_modified());

  save();
  const std::string text = text_of(dir_ / "scan.pdf");
  EXPECT_NE(text.find("Hello"), std::string::npos) << text;
  EXPECT_NE(text.find("there"), std::string::npos) << text;
  EXPECT_TRUE(qpdf_clean(dir_ / "scan.pdf"));

  // One step undoes the whole layer.
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return doc().is_modified(); }, 600));
  save();
  EXPECT_EQ(text_of(dir_ / "scan.pdf").find("Hello"), std::string::npos);
  EXPECT_TRUE(qpdf_clean(dir_ / "scan.pdf"));
  ::unsetenv("QUARN_MODELS");
}

// With recognition before editing on, starting to edit text on a scanned
// page reads that page once: leaving and taking up the tool again starts no
// second run, and with the preference off nothing is read.
TEST_F(OcrWindow, EditingTextOnAScannedPageReadsItOnceFirst) {
  if (!quarn_ocr::lumo::Models::in_dir(quarn_testkit::paths::models_dir())) GTEST_SKIP() << "the recognition models are not fetched";
  ::setenv("QUARN_MODELS", quarn_testkit::paths::models_dir(), 1);
  write(dir_ / "scan.pdf", scanned("Hello there"));
  ASSERT_TRUE(open({"scan.pdf"}));
  auto reader = std::make_shared<ocr_fake::FakeReader>();
  w_.app->parts().recognition().recognizer = reader;
  namespace st = quarn_desktop::state;
  auto edit_text = [&](bool on) {
    w_.app->tools.quick_tool = on ? st::QuickTool{st::tool::EditText{}} : st::QuickTool{st::tool::Select{}};
    for (int i = 0; i < 5; ++i) w_.frame();
  };

  edit_text(true);
  EXPECT_EQ(reader->calls.load(), 0u) << "the preference is off";
  edit_text(false);

  w_.app->prefs.ocr_before_edit = quarn_desktop::prefs::OcrBeforeEdit::IfNoTextLayer;
  edit_text(true);
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->parts().recognition().run && doc().is_modified(); }, 3000));
  EXPECT_EQ(reader->calls.load(), 1u);
  edit_text(false);
  edit_text(true);
  for (int i = 0; i < 20; ++i) w_.frame();
  EXPECT_EQ(reader->calls.load(), 1u) << "a page is read before editing once per tab";
  ::unsetenv("QUARN_MODELS");
}

// A page read before editing shows no progress, waits with its words while
// a dialog is open, and is dropped when the document changed meanwhile, so
// that the page is read again; applied, it says it was read automatically.
TEST_F(OcrWindow, AnAutomaticRunWaitsForAQuietWindowAndADocumentChangeDropsIt) {
  if (!quarn_ocr::lumo::Models::in_dir(quarn_testkit::paths::models_dir())) GTEST_SKIP() << "the recognition models are not fetched";
  ::setenv("QUARN_MODELS", quarn_testkit::paths::models_dir(), 1);
  write(dir_ / "scan.pdf", scanned("Hello there"));
  ASSERT_TRUE(open({"scan.pdf"}));
  // Each reading waits for its own release.
  auto reader = std::make_shared<ocr_fake::FakeReader>();
  auto first = std::make_shared<std::atomic<bool>>(false), second = std::make_shared<std::atomic<bool>>(false);
  reader->before = [first, second](std::size_t call) {
    const auto& release = call == 1 ? *first : *second;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  auto& recognition = w_.app->parts().recognition();
  recognition.recognizer = reader;
  recognition.draft.language = "en";
  w_.app->prefs.ocr_before_edit = quarn_desktop::prefs::OcrBeforeEdit::IfNoTextLayer;
  w_.app->tools.quick_tool = quarn_desktop::state::QuickTool{quarn_desktop::state::tool::EditText{}};

  // The document changes while the page is read: its words are dropped and
  // the page is read again.
  ASSERT_TRUE(w_.frames_until([&] { return recognition.run.has_value(); }));
  EXPECT_TRUE(recognition.run->automatic);
  for (int i = 0; i < 5; ++i) w_.frame();
  EXPECT_EQ(card(w_), "") << "a run of its own accord shows no progress";
  ASSERT_TRUE(w_.app->execute("page.rotate"));
  ASSERT_TRUE(w_.frames_until([&] { return doc().is_modified(); }));
  const auto changes = doc().changes();
  *first = true;
  ASSERT_TRUE(w_.frames_until([&] { return reader->calls.load() == 2; }));
  EXPECT_EQ(doc().changes(), changes) << "words read for the page as it was are not written";
  EXPECT_FALSE(toast(w_).starts_with("Page recognized")) << toast(w_);

  // The second reading's words wait while a dialog is open.
  ASSERT_TRUE(w_.app->execute("ocr.recognize"));
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Recognize text") != nullptr; }));
  *second = true;
  ASSERT_TRUE(w_.frames_until([&] {
    if (!recognition.run) return true;
    std::lock_guard lock(recognition.run->progress->mutex);
    return recognition.run->progress->result.has_value();
  }));
  for (int i = 0; i < 30; ++i) w_.frame();
  EXPECT_TRUE(recognition.run.has_value()) << "the words wait for the dialog";
  EXPECT_EQ(doc().changes(), changes);
  ASSERT_TRUE(click_labelled(w_, "Cancel"));
  EXPECT_EQ(toast_starting(w_, "Page recognized"),
            "Page recognized automatically: Recognized 1 word on 1 page; OCR language: English; the text is an "
            "invisible searchable layer: select or search it");
  EXPECT_GT(doc().changes(), changes);
  ::unsetenv("QUARN_MODELS");
}

// A page run shows its progress without a way to stop it; it reads every
// page and then writes them as one step.
TEST_F(OcrWindow, APageRunShowsItsProgressAndReadsToTheEnd) {
  write(dir_ / "three.pdf", scanned("Held back", 3));
  ASSERT_TRUE(open({"three.pdf"}));
  auto reader = std::make_shared<ocr_fake::FakeReader>();
  release_ = std::make_shared<std::atomic<bool>>(false);
  reader->before = [release = release_](std::size_t) {
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  w_.app->parts().recognition().recognizer = reader;
  const auto changes = doc().changes();

  ASSERT_TRUE(w_.app->execute("ocr.recognize"));
  ASSERT_TRUE(click_labelled(w_, "Recognize text"));
  ASSERT_TRUE(w_.frames_until([&] { return card(w_) == "Recognizing text\u2026 page 1 of 3"; }));
  w_.app->parts().recognition().start_ocr();
  EXPECT_EQ(toast(w_), "Text recognition is already running");
  ASSERT_TRUE(w_.app->docs.notices.progress);
  EXPECT_FALSE(w_.app->docs.notices.progress->cancellable);

  *release_ = true;
  EXPECT_EQ(toast_starting(w_, "Recognized"),
            "Recognized 3 words on 3 pages; OCR language: English; the text is an invisible searchable layer: "
            "select or search it");
  EXPECT_FALSE(w_.app->docs.notices.progress);
  EXPECT_EQ(reader->calls.load(), 3u);
  EXPECT_GT(doc().changes(), changes);
}

// A recogniser once loaded serves the process to its end, whatever the
// disk holds later, so models that don't load are met only by a process that
// has loaded none: this case is a suite of its own, run in its own process.
class OcrWindowNothingLoaded : public OcrWindow {};

TEST_F(OcrWindowNothingLoaded, ModelsThatDoNotLoadEndTheRunWithTheirMessageAndChangeNothing) {
  write(dir_ / "one.pdf", scanned("Held back", 1));
  ASSERT_TRUE(open({"one.pdf"}));
  fs::create_directories(dir_ / "models");
  for (const char* name : {"text-detection.onnx", "text-recognition.onnx"})
    std::ofstream(dir_ / "models" / name, std::ios::binary) << "not a model";
  ::setenv("QUARN_MODELS", (dir_ / "models").c_str(), 1);
  const auto changes = doc().changes();

  ASSERT_TRUE(w_.app->execute("ocr.recognize"));
  ASSERT_TRUE(click_labelled(w_, "Recognize text"));
  EXPECT_EQ(toast_starting(w_, "the text"),
            "the text recognition models are not installed (reinstall QUARN, or set QUARN_MODELS to the folder "
            "that holds them)");
  EXPECT_FALSE(w_.app->parts().recognition().run);
  EXPECT_FALSE(w_.app->docs.notices.progress);
  EXPECT_EQ(doc().changes(), changes);
  EXPECT_FALSE(doc().is_modified());
  ::unsetenv("QUARN_MODELS");
}

TEST_F(OcrWindow, AnEditableRunIsReviewedFromItsFirstPageBeforeAnythingIsWritten) {
  write(dir_ / "three.pdf", scanned("Held back", 3));
  ASSERT_TRUE(open({"three.pdf"}));
  fs::create_directories(dir_ / "out");
  w_.app->parts().recognition().recognizer = std::make_shared<ocr_fake::FakeReader>();
  auto& draft = w_.app->parts().recognition().draft;
  draft.output_mode = quarn_engine::ocr::OutputMode::Editable;
  draft.pages = quarn_desktop::workflows::ocr_ui::OcrPages::Range;
  draft.first_page = 2;
  draft.last_page = 3;
  draft.output_folder = (dir_ / "out").string();
  const auto changes = doc().changes();

  w_.app->parts().recognition().start_ocr();
  ASSERT_EQ(toast_starting(w_, "Review"), "Review the recognition, then Accept to write the editable document");
  const auto& v = w_.app->parts().ocr_verify().verify;
  EXPECT_TRUE(v.open);
  ASSERT_EQ(v.pages.size(), 2u);
  EXPECT_EQ(v.pages[0].page, 1u);
  EXPECT_EQ(v.current_page, 1u) << "the first page under review, not the page at the count of pages";
  EXPECT_EQ(doc().changes(), changes);
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Hello") != nullptr; }));

  ASSERT_TRUE(click_labelled(w_, "Accept"));
  const fs::path out = dir_ / "out" / "three_ocr.pdf";
  ASSERT_TRUE(w_.frames_until([&] { return fs::exists(out); }, 600));
  EXPECT_TRUE(qpdf_clean(out));
  const std::string text = text_of(out);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 3) << text;
  EXPECT_NE(text.find("Hello"), std::string::npos) << text;
  EXPECT_EQ(doc().changes(), changes) << "the document itself is left alone";
  EXPECT_FALSE(doc().is_modified());
}

// The fixed output folder takes the editable copy under its own name and
// never replaces a file already there.
TEST_F(OcrWindow, AnEditableCopyInTheOutputFolderReplacesNoFile) {
  write(dir_ / "one.pdf", scanned("Held back", 1));
  ASSERT_TRUE(open({"one.pdf"}));
  fs::create_directories(dir_ / "out");
  const fs::path out = dir_ / "out" / "one_ocr.pdf";
  std::ofstream(out, std::ios::binary) << "kept";
  w_.app->parts().recognition().recognizer = std::make_shared<ocr_fake::FakeReader>();
  auto& draft = w_.app->parts().recognition().draft;
  draft.output_mode = quarn_engine::ocr::OutputMode::Editable;
  draft.output_folder = (dir_ / "out").string();

  w_.app->parts().recognition().start_ocr();
  ASSERT_EQ(toast_starting(w_, "Review"), "Review the recognition, then Accept to write the editable document");
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Hello") != nullptr; }));
  ASSERT_TRUE(click_labelled(w_, "Accept"));
  ASSERT_TRUE(w_.frames_until([&] { return !toast(w_).empty() && !toast(w_).starts_with("Review"); }, 600));
  EXPECT_FALSE(toast(w_).starts_with("Wrote")) << toast(w_);
  std::ifstream in(out, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
}

TEST_F(OcrWindow, ABatchWritesASearchableCopyOfEachFile) {
  fs::create_directories(dir_ / "in");
  fs::create_directories(dir_ / "out");
  write(dir_ / "in" / "a.pdf", scanned("First"));
  write(dir_ / "in" / "b.pdf", scanned("Second"));
  write(dir_ / "open.pdf", scanned("Open"));
  ASSERT_TRUE(open({"open.pdf"}));
  w_.app->parts().recognition().recognizer = std::make_shared<ocr_fake::FakeReader>();

  dialogs_->answers.push_back({dir_ / "in" / "a.pdf", dir_ / "in" / "b.pdf"});
  dialogs_->answers.push_back({dir_ / "out"});
  ASSERT_TRUE(w_.app->execute("ocr.recognize_batch"));
  EXPECT_EQ(toast_starting(w_, "Recognized"), "Recognized 2 words in 2 files");
  ASSERT_EQ(dialogs_->asked.size(), 2u);
  EXPECT_EQ(dialogs_->asked[1].dialog.title, "Choose a folder for the searchable files");
  for (const char* name : {"a.pdf", "b.pdf"}) {
    const fs::path out = dir_ / "out" / name;
    EXPECT_NE(text_of(out).find("Hello"), std::string::npos) << name;
    EXPECT_TRUE(qpdf_clean(out)) << name;
    EXPECT_EQ(text_of(dir_ / "in" / name).find("Hello"), std::string::npos) << "the source stays as it was";
  }
  EXPECT_FALSE(w_.app->docs.notices.progress);

  // The folder is remembered; a second batch into it would write over the
  // first, so nothing is written; nor are two files of one name run.
  struct Refused {
    std::vector<std::string> names;
    std::string said;
  };
  const Refused cases[] = {
      {{"a.pdf", "b.pdf"},
       "The output folder already holds files of these names; nothing was written: " + (dir_ / "out" / "a.pdf").string() +
           ", " + (dir_ / "out" / "b.pdf").string()},
      {{"Scan.pdf", "scan.PDF"},
       "Several files have the same name, so their results would overwrite each other; nothing was written: scan.PDF"},
  };
  for (const auto& c : cases) {
    std::vector<quarn_desktop::workflows::ocr_ui::BatchFile> files;
    for (const auto& n : c.names) files.push_back({n, std::make_shared<const quarn_cos::Contents>()});
    w_.app->parts().recognition().ocr_files(std::move(files));
    EXPECT_EQ(toast(w_), c.said);
    EXPECT_FALSE(w_.app->parts().recognition().batch);
  }
  EXPECT_EQ(dialogs_->asked.size(), 2u) << "no folder is asked for again";
  EXPECT_EQ(w_.app->prefs.ocr.at("output_folder"), (dir_ / "out").string());
}

TEST_F(OcrWindow, EnhancingAScanIsOneUndoableStep) {
  write(dir_ / "dusty.pdf", dusty_scan());
  ASSERT_TRUE(open({"dusty.pdf"}));
  auto picture = [&] {
    return quarn_testkit::command_output("pdftoppm -r 30 -gray " + quote(dir_ / "dusty.pdf") + " | md5sum");
  };
  const std::string before = picture();

  ASSERT_TRUE(w_.app->execute("ocr.enhance"));
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Enhance Scanned File") != nullptr; }));
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "ocr_enhance_dialog.png"));
  ASSERT_TRUE(click_labelled(w_, "Enhance"));
  // A second start while the first runs only says so.
  ASSERT_TRUE(w_.app->parts().recognition().scan_clean);
  w_.app->parts().recognition().start_scan_clean();
  EXPECT_EQ(toast(w_), "Scanned pages are already being enhanced");
  // Nor does an optimisation start beside it.
  ASSERT_TRUE(w_.app->parts().recognition().scan_clean);
  w_.app->parts().screens().reduce_file_size();
  EXPECT_EQ(toast(w_), "Scanned pages are already being enhanced");
  EXPECT_FALSE(w_.app->parts().screens().optimize_run.mode);
  EXPECT_EQ(toast_starting(w_, "Cleaned"), "Cleaned up the scan on 1 page.");
  EXPECT_FALSE(w_.app->docs.notices.progress);
  save();
  EXPECT_NE(picture(), before);
  EXPECT_TRUE(qpdf_clean(dir_ / "dusty.pdf"));

  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return doc().is_modified(); }, 600));
  save();
  EXPECT_EQ(picture(), before) << "one undo brings back the picture as it was";
}

}  // namespace QUARN_TEST_FILE
