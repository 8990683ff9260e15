// OCR Verify in the real window, over a picture of words read by the real
// models: a word corrected in the inspector and accepted is what poppler
// finds in the saved file, and one undo takes the whole layer away; a
// rejected review leaves the document as it was.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include <atomic>
#include <thread>

#include "../ocr_fake_reader.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_ocr/lumo.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/paths.hpp"
#include "weft_ui/tk/access.hpp"
#include "quarn_desktop/workflows/ocr_ui/recognition.hpp"
#include "quarn_desktop/workflows/ocr_verify/verify.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;
namespace ocr = quarn_engine::ocr;

namespace {

// A page that is only a picture of `line`, as a scanner gives it.
std::vector<std::uint8_t> scanned(const std::string& line) {
  constexpr double kWidth = 300, kHeight = 120;
  quarn_testkit::PdfBuilder text;
  text.add_font("F1");
  text.add_page("BT /F1 30 Tf 24 50 Td (" + line + ") Tj ET", kWidth, kHeight);
  auto source = std::make_shared<const quarn_cos::Contents>(text.build());
  quarn_render::raster::PageRenderer renderer(source, {});
  quarn_render::raster::RenderRequest request;
  request.scale = 3;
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
  b.add_page("q 300 0 0 120 0 0 cm /Im1 Do Q", kWidth, kHeight);
  return b.build();
}




std::string text_of(const fs::path& file) {
  return quarn_testkit::command_output("pdftotext '" + file.string() + "' - 2>/dev/null");
}

class OcrVerifyWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"pdftotext", "qpdf"})
      if (!ws::have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
    if (!quarn_ocr::lumo::Models::in_dir(quarn_testkit::paths::models_dir())) GTEST_SKIP() << "the recognition models are not fetched";
    ::setenv("QUARN_MODELS", quarn_testkit::paths::models_dir(), 1);
    dir_ = ws::temp_dir("quarn-ocr-verify");
    ASSERT_FALSE(dir_.empty());
    std::ofstream out(dir_ / "scan.pdf", std::ios::binary);
    const auto bytes = scanned("Hello there");
    out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    out.close();
    w_ = ws::open_app(dir_, {(dir_ / "scan.pdf").string()}, {}, std::array<int, 2>{1200, 860});
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.frames_until([&] { return w_.app->docs.tabs.size() == 1 && w_.app->docs.pending.empty(); }));
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
    ::unsetenv("QUARN_MODELS");
  }
  const quarn_engine::document::Document& doc() { return *w_.app->docs.session.get(w_.app->docs.tabs.at(0).doc); }

  // The page read by the real models and handed to the review, as the
  // Recognize Text workflow does, then the screen opened by its command.
  void review() {
    auto& session = w_.app->docs.session;
    const auto id = w_.app->docs.tabs.at(0).doc;
    ocr::OcrSettings settings;
    settings.language = "en";
    auto job = session.ocr_job(id, {}, settings);
    ASSERT_TRUE(job);
    auto reader = ocr::lumo_recognizer();
    ASSERT_TRUE(reader) << reader.error();
    auto pages = job->run(**reader);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].words.size(), 2u);
    ASSERT_EQ(pages[0].words[1].text, "there");
    w_.app->parts().ocr_verify().verify.load(id, job->guard, std::move(pages), false);
    ASSERT_TRUE(w_.app->execute("ocr.correct"));
    ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "there") != nullptr; }));
  }
  // Clicks the toolbar control `label`, which must lie inside the central
  // column.
  bool click_in_toolbar(std::string_view label) {
    if (!w_.frames_until([&] { return node_labelled(w_, label) && node_labelled(w_, "RECOGNIZED TEXT"); }))
      return false;
    // The toolbar wraps inside the central column: the control is in sight.
    const float edge = node_labelled(w_, "RECOGNIZED TEXT")->bounds.min.x - 8;
    if (node_labelled(w_, label)->bounds.max.x > edge) return false;
    w_.click(node_labelled(w_, label)->bounds.center());
    return true;
  }
  // Opens the review and runs OCR from its toolbar with `reader` (which
  // finds its one word), until the source page shows.
  void run_review(std::shared_ptr<ocr_fake::FakeReader> reader) {
    w_.app->parts().recognition().recognizer = std::move(reader);
    ASSERT_TRUE(w_.app->execute("ocr.correct"));
    ASSERT_TRUE(click_labelled(w_, "Run OCR"));
    ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().ocr_verify().verify.status == "Read 1 words on 1 of 1 pages"; }));
    ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Source page") != nullptr; }));
  }
  // The 300 × 120 page as the source pane draws it: centred at its fitting
  // scale, from its top-left corner on the screen.
  struct ShownPage {
    tk::Rect pane;
    float scale = 1;
    tk::Vec2 corner;
  };
  ShownPage shown_page() {
    const tk::Rect pane = node_labelled(w_, "Source page")->bounds;
    const float s = std::min(pane.width() / 300.0f, pane.height() / 120.0f);
    return {pane, s, {pane.center().x - 150 * s, pane.center().y - 60 * s}};
  }
  void save() {
    w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
    ASSERT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }, 600));
  }

  fs::path dir_;
  ws::AppWindow w_;
};

}  // namespace

TEST_F(OcrVerifyWindow, ACorrectedWordIsSavedAndOneUndoTakesTheLayerAway) {
  review();
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "ocr_verify_screen.png"));

  // The word picked in the text pane, corrected in the inspector.
  ASSERT_TRUE(click_labelled(w_, "there"));
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().ocr_verify().verify.edit_text == "there"; }));
  ASSERT_TRUE(click_labelled(w_, "Corrected text (Enter commits)"));
  w_.press_key(tk::Key::A, tk::Modifiers::CTRL());
  w_.frame_with({tk::event::Text{"World"}});
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().ocr_verify().verify.edit_text == "World"; })) << w_.app->parts().ocr_verify().verify.edit_text;
  w_.press_key(tk::Key::Enter);
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().ocr_verify().verify.pages.at(0).words.at(1).text == "World"; }, 300));
  EXPECT_FALSE(doc().is_modified()) << "the review alone changes nothing";

  ASSERT_TRUE(click_labelled(w_, "Accept"));
  ASSERT_TRUE(w_.frames_until([&] { return toast(w_) == "Recognized text applied (2 words, one undoable step)"; }))
      << toast(w_);
  EXPECT_EQ(w_.app->parts().ocr_verify().verify.state, quarn_desktop::workflows::ocr_verify::State::Idle);
  ASSERT_TRUE(click_in_toolbar("Exit"));
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->parts().ocr_verify().verify.open; }));

  save();
  const std::string text = text_of(dir_ / "scan.pdf");
  EXPECT_NE(text.find("World"), std::string::npos) << text;
  EXPECT_EQ(text.find("there"), std::string::npos) << text;
  EXPECT_EQ(std::system(("qpdf --check '" + (dir_ / "scan.pdf").string() + "' >/dev/null 2>&1").c_str()), 0);

  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return doc().is_modified(); }, 600));
  save();
  EXPECT_EQ(text_of(dir_ / "scan.pdf").find("World"), std::string::npos);
}

TEST_F(OcrVerifyWindow, ARejectedReviewLeavesTheDocumentAlone) {
  review();
  const auto changes = doc().changes();
  ASSERT_TRUE(click_labelled(w_, "there"));
  ASSERT_TRUE(click_labelled(w_, "Remove"));
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().ocr_verify().verify.review.removed.size() == 1; }));
  ASSERT_TRUE(click_labelled(w_, "Reject"));
  ASSERT_TRUE(w_.frames_until([&] { return toast(w_) == "OCR results rejected."; }));
  EXPECT_TRUE(w_.app->parts().ocr_verify().verify.open);  // the screen stays, empty
  EXPECT_TRUE(w_.app->parts().ocr_verify().verify.pages.empty());
  EXPECT_EQ(doc().changes(), changes);
  EXPECT_FALSE(doc().is_modified());
}

TEST_F(OcrVerifyWindow, ARunOnTheScreenIsReviewedAndACancelChangesNothing) {
  auto reader = std::make_shared<ocr_fake::FakeReader>();
  auto release = std::make_shared<std::atomic<bool>>(false);
  reader->before = [release](std::size_t) {
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  w_.app->parts().recognition().recognizer = reader;
  const auto changes = doc().changes();
  ASSERT_TRUE(w_.app->execute("ocr.correct"));
  ASSERT_TRUE(click_labelled(w_, "Run OCR"));
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().ocr_verify().verify.status == "Recognizing text\u2026 page 1 of 1"; }));
  EXPECT_EQ(w_.app->parts().ocr_verify().verify.state, quarn_desktop::workflows::ocr_verify::State::Running);
  ASSERT_TRUE(click_labelled(w_, "Cancel"));
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().ocr_verify().verify.cancel_requested; }));
  *release = true;
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().ocr_verify().verify.state != quarn_desktop::workflows::ocr_verify::State::Running; }));
  // The page being read when the cancel came is delivered; the document is
  // not touched.
  EXPECT_EQ(w_.app->parts().ocr_verify().verify.status, "Cancelled \u2014 1 words were read on 1 of 1 pages; the rest were not read");
  EXPECT_EQ(doc().changes(), changes);
  EXPECT_FALSE(doc().is_modified());

  // A run to the end is reviewed: the fake word is there to pick.
  ASSERT_TRUE(click_labelled(w_, "Run OCR"));
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().ocr_verify().verify.status == "Read 1 words on 1 of 1 pages"; }));
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Hello") != nullptr; }));
  EXPECT_EQ(reader->calls, 2u);
  EXPECT_FALSE(doc().is_modified());
}

// A run reads in the language the toolbar shows: with "auto" there and the
// "ocr_language" preference naming Russian, whose reader this install does
// not have, the page is still read, by the recogniser's own reader.
TEST_F(OcrVerifyWindow, ARunReadsInTheToolbarsLanguageNotTheOcrLanguagePreference) {
  namespace ov = quarn_desktop::workflows::ocr_verify;
  w_.app->prefs.ocr_language = "ru";
  w_.app->parts().recognition().draft.language = "auto";
  ASSERT_TRUE(w_.app->execute("ocr.correct"));
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "auto") != nullptr; }));
  ASSERT_TRUE(click_labelled(w_, "Current page"));
  ASSERT_TRUE(click_labelled(w_, "Run OCR"));
  auto& v = w_.app->parts().ocr_verify().verify;
  ASSERT_TRUE(w_.frames_until([&] { return v.state != ov::State::Running; }, 20000));
  EXPECT_EQ(v.state, ov::State::Reviewing) << v.status;
  EXPECT_EQ(v.status, "Read 2 words on 1 of 1 pages");
  EXPECT_EQ(v.language, "auto") << "the review keeps the language the run was given";
  EXPECT_TRUE(w_.frames_until([&] { return node_labelled(w_, "there") != nullptr; }));
}

// The requests of one frame are carried out start first, then cancel: a
// start and a cancel together leave no run or re-read going, and no run
// starts while a re-read fills the review.
TEST_F(OcrVerifyWindow, AStartWithItsCancelInOneFrameStopsAndAReReadHoldsBackARun) {
  namespace ov = quarn_desktop::workflows::ocr_verify;
  auto reader = std::make_shared<ocr_fake::FakeReader>();
  auto release = std::make_shared<std::atomic<bool>>(false);
  reader->before = [release](std::size_t) {
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  w_.app->parts().recognition().recognizer = reader;
  ASSERT_TRUE(w_.app->execute("ocr.correct"));
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().ocr_verify().verify.open; }));
  auto& screen = w_.app->parts().ocr_verify();
  auto& v = screen.verify;

  screen.carry_out({.run = true, .cancel_run = true});
  EXPECT_EQ(v.state, ov::State::Running);
  EXPECT_TRUE(v.cancel_requested) << "the cancel of the same frame reaches the run it started";
  *release = true;
  ASSERT_TRUE(w_.frames_until([&] { return v.state != ov::State::Running; }));
  EXPECT_TRUE(v.status.starts_with("Cancelled")) << v.status;

  // A review to re-read.
  ASSERT_TRUE(click_labelled(w_, "Run OCR"));
  ASSERT_TRUE(w_.frames_until([&] { return v.status == "Read 1 words on 1 of 1 pages"; }));
  const std::size_t calls = reader->calls;
  *release = false;
  screen.carry_out({.reread_page = true});
  ASSERT_TRUE(v.reread);
  screen.carry_out({.run = true});
  EXPECT_EQ(v.state, ov::State::Reviewing) << "no run while a re-read is going";
  EXPECT_FALSE(v.progress);
  *release = true;
  ASSERT_TRUE(w_.frames_until([&] { return !v.reread; }));
  EXPECT_EQ(reader->calls, calls + 1);

  // A re-read with its cancel in one frame is cancelled.
  *release = false;
  screen.carry_out({.reread_page = true, .cancel_reread = true});
  ASSERT_TRUE(v.reread);
  EXPECT_TRUE(v.reread->progress->cancel);
  *release = true;
  ASSERT_TRUE(w_.frames_until([&] { return !v.reread; }));
}

TEST_F(OcrVerifyWindow, ThePageMenuReadsAgainAndAppliesThePageAsOneStep) {
  auto reader = std::make_shared<ocr_fake::FakeReader>();
  ASSERT_NO_FATAL_FAILURE(run_review(reader));
  const tk::Vec2 at = node_labelled(w_, "Source page")->bounds.center();
  w_.frame_with({tk::event::PointerMoved{at}});
  w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Secondary, true, {}}});
  w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Secondary, false, {}}});
  // Read again first: the fake now reads another word, one review step.
  reader->words = {{"Again", {40, 40, 200, 90}, 97.0f, "lumo"}};
  ASSERT_TRUE(click_labelled(w_, "Re-OCR entire page"));
  ASSERT_TRUE(w_.frames_until([&] {
    return toast(w_) == "The page was read again; its words were replaced (undo in the panel)";
  })) << toast(w_);
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Again") != nullptr; }));
  EXPECT_FALSE(doc().is_modified());
  w_.frame_with({tk::event::PointerMoved{at}});
  w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Secondary, true, {}}});
  w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Secondary, false, {}}});
  ASSERT_TRUE(click_labelled(w_, "Accept entire page"));
  ASSERT_TRUE(w_.frames_until([&] { return toast(w_) == "The page's words were applied as one undoable step (1 words)"; }))
      << toast(w_);
  EXPECT_TRUE(doc().is_modified());
  EXPECT_EQ(w_.app->parts().ocr_verify().verify.review.applied_pages, (std::set<std::uint64_t>{0}));
  // Accepting what is left writes nothing again and ends the review.
  ASSERT_TRUE(click_labelled(w_, "Accept"));
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().ocr_verify().verify.state == quarn_desktop::workflows::ocr_verify::State::Idle; }));
  EXPECT_TRUE(doc().is_modified());
}

TEST_F(OcrVerifyWindow, ADraggedRegionIsReadAgainAndOneUndoBringsBackItsWords) {
  auto reader = std::make_shared<ocr_fake::FakeReader>();
  ASSERT_NO_FATAL_FAILURE(run_review(reader));
  const ShownPage page = shown_page();
  const tk::Rect pane = page.pane;
  const float s = page.scale;
  const tk::Vec2 corner = page.corner;
  const tk::Vec2 at = corner + tk::Vec2{20, 20};
  auto& v = w_.app->parts().ocr_verify().verify;

  w_.drag(at, at + tk::Vec2{5, 5});
  w_.frame_with({});
  EXPECT_FALSE(v.region) << "25 square points mark no region";
  w_.drag(at, at + tk::Vec2{10, 4});
  ASSERT_TRUE(w_.frames_until([&] { return v.region.has_value(); }));
  EXPECT_NEAR((*v.region)[0], 20 / s, 0.01);
  EXPECT_NEAR((*v.region)[1], 20 / s, 0.01);
  EXPECT_NEAR((*v.region)[2], 30 / s, 0.01);
  EXPECT_NEAR((*v.region)[3], 24 / s, 0.01);

  // A drag that ends past the page's edge is cut to the page: all of it.
  w_.drag(corner + tk::Vec2{1, 1}, corner + tk::Vec2{300 * s + 40, 120 * s + 40});
  ASSERT_TRUE(w_.frames_until([&] { return v.region && std::abs((*v.region)[2] - 300) < 0.01f; }));
  EXPECT_NEAR((*v.region)[0], 1 / s, 0.01);
  EXPECT_NEAR((*v.region)[3], 120, 0.01);

  reader->words = {{"Again", {40, 40, 200, 90}, 97.0f, "lumo"}};
  const tk::Vec2 middle = pane.center();
  w_.frame_with({tk::event::PointerMoved{middle}});
  w_.frame_with({tk::event::PointerButton{middle, tk::PointerButton::Secondary, true, {}}});
  w_.frame_with({tk::event::PointerButton{middle, tk::PointerButton::Secondary, false, {}}});
  ASSERT_TRUE(click_labelled(w_, "Re-OCR this region"));
  ASSERT_TRUE(w_.frames_until([&] {
    return toast(w_) == "The region was read again; its words were replaced (undo in the panel)";
  })) << toast(w_);
  ASSERT_EQ(v.pages.at(0).words.size(), 1u);
  EXPECT_EQ(v.pages.at(0).words[0].text, "Again");
  EXPECT_EQ(v.selected, (quarn_desktop::workflows::ocr_verify::WordKey{0, 0}));
  EXPECT_EQ(reader->calls, 2u);
  EXPECT_FALSE(doc().is_modified());

  // One undo of the review, from the keyboard, brings the word back.
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return v.pages.at(0).words.size() == 1 && v.pages[0].words[0].text == "Hello"; }));
  EXPECT_TRUE(v.region) << "the region stays for another re-read";
  EXPECT_FALSE(doc().is_modified());
}

// Any pointer button drags a region: the review keeps where the drag began
// while it lasts, and the region is the dragged part of the page in page
// points.
TEST_F(OcrVerifyWindow, ADragWithAnyButtonMarksARegion) {
  auto reader = std::make_shared<ocr_fake::FakeReader>();
  ASSERT_NO_FATAL_FAILURE(run_review(reader));
  const ShownPage page = shown_page();
  const float s = page.scale;
  const tk::Vec2 corner = page.corner;
  auto& v = w_.app->parts().ocr_verify().verify;
  const struct {
    tk::PointerButton button;
    float from;  // page points from the corner, both ways
  } cases[] = {{tk::PointerButton::Middle, 10}, {tk::PointerButton::Primary, 20}, {tk::PointerButton::Secondary, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.button));
    const tk::Vec2 from = corner + tk::Vec2{c.from * s, c.from * s};
    const tk::Vec2 to = from + tk::Vec2{12, 8};
    w_.frame_with({tk::event::PointerMoved{from}});
    w_.frame_with({tk::event::PointerButton{from, c.button, true, {}}});
    for (int i = 1; i <= 8; ++i) w_.frame_with({tk::event::PointerMoved{from + (to - from) * (i / 8.0f)}});
    ASSERT_TRUE(v.drag_start) << "the drag's start is kept while it lasts";
    EXPECT_NEAR(v.drag_start->x, from.x, 0.01);
    EXPECT_NEAR(v.drag_start->y, from.y, 0.01);
    w_.frame_with({tk::event::PointerButton{to, c.button, false, {}}});
    ASSERT_TRUE(w_.frames_until([&] { return v.region && std::abs((*v.region)[0] - c.from) < 0.01f; }));
    EXPECT_FALSE(v.drag_start);
    EXPECT_NEAR((*v.region)[1], c.from, 0.01);
    EXPECT_NEAR((*v.region)[2], c.from + 12 / s, 0.01);
    EXPECT_NEAR((*v.region)[3], c.from + 8 / s, 0.01);
  }
}

// The toolbar edits the settings the Recognize Text dialog shows: a language
// it does not offer stays the bare code until one is picked, the output is
// chosen in its own box, and each preparation switch flips its own setting.
// On an empty review only the run and the exit can be used.
TEST_F(OcrVerifyWindow, TheToolbarEditsTheSharedSettingsAndAnEmptyReviewOnlyRuns) {
  namespace ou = quarn_desktop::workflows::ocr_ui;
  ou::OcrDraft& draft = w_.app->parts().recognition().draft;
  draft.language = "de";
  draft.output_mode = ocr::OutputMode::Searchable;
  draft.auto_rotate = draft.deskew = draft.denoise = draft.binarize = false;
  ASSERT_TRUE(w_.app->execute("ocr.correct"));
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "de") != nullptr; }));

  const struct {
    const char* label;
    bool enabled;
  } controls[] = {{"Run OCR", true},         {"Exit", true},           {"Accept", false},
                  {"Reject", false},         {"Page verified", false}, {"Next uncertain", false},
                  {"Previous uncertain", false}};
  for (const auto& c : controls) {
    const auto* node = node_labelled(w_, c.label);
    ASSERT_NE(node, nullptr) << c.label;
    EXPECT_EQ(node->enabled, c.enabled) << c.label;
  }
  EXPECT_EQ(node_labelled(w_, "Cancel"), nullptr) << "no run to cancel";
  EXPECT_EQ(node_labelled(w_, "Cancel re-read"), nullptr);

  ASSERT_TRUE(click_labelled(w_, "de"));
  ASSERT_TRUE(click_labelled(w_, "Russian"));
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Russian (ru)") != nullptr; }));
  EXPECT_EQ(draft.language, "ru");

  ASSERT_TRUE(click_labelled(w_, "Searchable Image (Exact)"));
  ASSERT_TRUE(click_labelled(w_, "Editable text"));
  ASSERT_TRUE(w_.frames_until([&] { return draft.output_mode == ocr::OutputMode::Editable; }));

  const struct {
    const char* label;
    bool ou::OcrDraft::*field;
  } switches[] = {{"Auto-rotate", &ou::OcrDraft::auto_rotate},
                  {"Deskew", &ou::OcrDraft::deskew},
                  {"Denoise", &ou::OcrDraft::denoise},
                  {"Binarize", &ou::OcrDraft::binarize}};
  for (const auto& sw : switches) {
    ASSERT_TRUE(click_labelled(w_, sw.label)) << sw.label;
    ASSERT_TRUE(w_.frames_until([&] { return draft.*sw.field; })) << sw.label;
    int on = 0;
    for (const auto& other : switches) on += draft.*other.field;
    EXPECT_EQ(on, &sw - switches + 1) << sw.label << " flips its own setting only";
  }
}

// The toolbar is two rows in the order of their controls: the settings,
// then the run and the review. Where the central column is narrower than a
// row, its controls go on to a further line, each whole and inside the
// column, so the last one, Exit, is clicked where it is.
// With a word picked, its five controls are all on screen whole, inside
// the panel's edge that the correction field reaches.
TEST_F(OcrVerifyWindow, TheWordsFiveControlsAreAllShownInsideThePanel) {
  review();
  ASSERT_TRUE(click_labelled(w_, "there"));
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().ocr_verify().verify.edit_text == "there"; }));
  for (int i = 0; i < 3; ++i) w_.frame();  // the rows' sizes settle
  const auto* field = node_labelled(w_, "Corrected text (Enter commits)");
  ASSERT_NE(field, nullptr);
  const float edge = field->bounds.max.x;
  for (const char* label : {"Remove", "Restore", "+ Dictionary", "Verified", "Undo"}) {
    const auto* n = node_labelled(w_, label);
    ASSERT_NE(n, nullptr) << label << " is not on screen";
    EXPECT_LE(n->bounds.max.x, edge + 0.5f) << label << " runs past the panel";
  }
}

TEST_F(OcrVerifyWindow, EachToolbarRowWrapsInsideTheColumnWhereItIsNarrow) {
  w_.app->parts().recognition().draft.language = "en";
  ASSERT_TRUE(w_.app->execute("ocr.correct"));
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Run OCR") != nullptr; }));
  for (int i = 0; i < 3; ++i) w_.frame();  // the rows' sizes settle
  const std::vector<std::string> settings = {"English (en)", "Searchable Image (Exact)", "Auto-rotate", "Deskew",
                                             "Denoise", "Binarize"};
  const std::vector<std::string> run = {"All pages",     "Current page",   "From",
                                        "Run OCR",       "Accept",         "Reject",
                                        "Page verified", "Next uncertain", "Previous uncertain",
                                        "Exit"};
  auto line = [&](const std::vector<std::string>& labels) {
    std::vector<tk::Rect> out;
    for (const auto& l : labels) {
      const auto* n = node_labelled(w_, l);
      if (!n) ADD_FAILURE() << l << " is not on screen";
      out.push_back(n ? n->bounds : tk::Rect{});
    }
    return out;
  };
  const auto* text_pane = node_labelled(w_, "RECOGNIZED TEXT");
  ASSERT_NE(text_pane, nullptr);
  const float edge = text_pane->bounds.min.x - 8;
  const auto first = line(settings), second = line(run);
  // In reading order: after the one before on its line, or on a later line
  // from the column's left; never past the column's right edge.
  auto in_order = [&](const std::vector<std::string>& labels, const std::vector<tk::Rect>& rects) {
    std::size_t lines = 1;
    for (std::size_t i = 0; i < rects.size(); ++i) {
      EXPECT_LE(rects[i].max.x, edge + 0.5f) << labels[i] << " runs under the right column";
      if (i == 0) continue;
      if (rects[i].min.y < rects[i - 1].max.y) {
        EXPECT_GT(rects[i].min.x, rects[i - 1].max.x - 0.5f) << labels[i] << " follows " << labels[i - 1];
      } else {
        EXPECT_LE(rects[i].min.x, rects[0].min.x + 0.5f) << labels[i] << " starts a line";
        ++lines;
      }
    }
    return lines;
  };
  in_order(settings, first);
  EXPECT_GT(in_order(run, second), 1u) << "this window's column is narrower than the run row";
  for (const auto& r : first)
    for (std::size_t i = 0; i < second.size(); ++i) EXPECT_GE(second[i].min.y, r.max.y) << run[i] << " is below";

  w_.click(node_labelled(w_, "Exit")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->parts().ocr_verify().verify.open; }));
}

// In a window whose central column is narrower than the confidence legend,
// the legend goes on to further lines, in its order, inside the column.
TEST_F(OcrVerifyWindow, TheLegendWrapsInsideANarrowColumn) {
  w_.app->shutdown();
  w_ = ws::open_app(dir_, {(dir_ / "scan.pdf").string()}, {}, std::array<int, 2>{780, 860});
  ASSERT_TRUE(w_.window) << w_.error;
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->docs.tabs.size() == 1 && w_.app->docs.pending.empty(); }));
  run_review(std::make_shared<ocr_fake::FakeReader>(
      std::vector<quarn_ocr::Word>{{"Hello", {40, 40, 200, 90}, 95.0f, "lumo"}}));
  for (int i = 0; i < 3; ++i) w_.frame();  // the rows' sizes settle
  const auto* text_pane = node_labelled(w_, "RECOGNIZED TEXT");
  ASSERT_NE(text_pane, nullptr);
  const float edge = text_pane->bounds.min.x - 8;
  const char* labels[] = {"CONFIDENCE", "HIGH (>= 90%)", "MEDIUM (70-89%)", "LOW (< 70%)"};
  std::vector<tk::Rect> rects;
  for (const char* l : labels) {
    const auto* n = node_labelled(w_, l);
    ASSERT_NE(n, nullptr) << l << " is not on screen";
    rects.push_back(n->bounds);
  }
  std::size_t lines = 1;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    EXPECT_LE(rects[i].max.x, edge + 0.5f) << labels[i] << " runs past the column";
    if (i == 0) continue;
    if (rects[i].min.y < rects[i - 1].max.y)
      EXPECT_GT(rects[i].min.x, rects[i - 1].max.x - 0.5f) << labels[i] << " follows " << labels[i - 1];
    else
      ++lines;
  }
  EXPECT_GT(lines, 1u) << "this window's column is narrower than the legend";
}

// The side panels are 190 and 340 wide and no drag on their inner edges
// changes that; Escape is not one of the screen's keys, so only Exit leaves.
TEST_F(OcrVerifyWindow, TheSidePanelsKeepTheirWidthsAndOnlyExitLeaves) {
  ASSERT_TRUE(w_.app->execute("ocr.correct"));
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "SOURCE PAGE") && node_labelled(w_, "RECOGNIZED TEXT"); }));
  for (int i = 0; i < 3; ++i) w_.frame();
  // The central column starts 8 inside the pages panel's edge, the right
  // panel's title 8 inside its own.
  auto edges = [&] {
    return std::array<float, 2>{node_labelled(w_, "SOURCE PAGE")->bounds.min.x - 8,
                                node_labelled(w_, "RECOGNIZED TEXT")->bounds.min.x - 8};
  };
  const float width = w_.window->ctx().screen_rect().width();
  const std::array<float, 2> shown = edges();
  EXPECT_FLOAT_EQ(shown[0], 190.0f);
  EXPECT_FLOAT_EQ(width - shown[1], 340.0f);
  w_.drag({shown[0], 400}, {400, 400});
  w_.drag({shown[1], 400}, {shown[1] - 250, 400});
  for (int i = 0; i < 3; ++i) w_.frame();
  EXPECT_EQ(edges(), shown) << "a drag resizes neither panel";

  auto& v = w_.app->parts().ocr_verify().verify;
  w_.press_key(tk::Key::Escape);
  for (int i = 0; i < 3; ++i) w_.frame();
  EXPECT_TRUE(v.open) << "Escape does not leave the screen";
  ASSERT_TRUE(click_labelled(w_, "Exit"));
  ASSERT_TRUE(w_.frames_until([&] { return !v.open; }));
}

TEST_F(OcrVerifyWindow, WhileTypingF8StepsOnAndCtrlZStaysWithTheField) {
  auto reader = std::make_shared<ocr_fake::FakeReader>(std::vector<quarn_ocr::Word>{
      {"Helo", {40, 40, 200, 90}, 40.0f, "lumo"}, {"thear", {300, 40, 500, 90}, 45.0f, "lumo"}});
  w_.app->parts().recognition().recognizer = reader;
  ASSERT_TRUE(w_.app->execute("ocr.correct"));
  ASSERT_TRUE(click_labelled(w_, "Run OCR"));
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().ocr_verify().verify.status == "Read 2 words on 1 of 1 pages"; }));
  auto& v = w_.app->parts().ocr_verify().verify;
  w_.press_key(tk::Key::F8);
  ASSERT_TRUE(w_.frames_until([&] { return v.selected == quarn_desktop::workflows::ocr_verify::WordKey{0, 0}; }));
  ASSERT_TRUE(v.set_removed(0, 1, true));  // one review change to undo, made outside the field
  ASSERT_TRUE(v.set_removed(0, 1, false));
  const auto history = v.review.history.size();

  ASSERT_TRUE(click_labelled(w_, "Corrected text (Enter commits)"));
  w_.frame_with({tk::event::Text{"l"}});
  ASSERT_TRUE(w_.frames_until([&] { return v.edit_text.size() == 5; })) << v.edit_text;
  // Ctrl+Z belongs to the field: the review keeps its changes.
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  w_.frame();
  EXPECT_EQ(v.review.history.size(), history);
  EXPECT_FALSE(w_.app->docs.session.get(w_.app->docs.tabs.at(0).doc)->is_modified());
  // F8 still steps to the next doubtful word.
  w_.press_key(tk::Key::F8);
  ASSERT_TRUE(w_.frames_until([&] { return v.selected == quarn_desktop::workflows::ocr_verify::WordKey{0, 1}; }));
  EXPECT_EQ(v.edit_text, "thear");
}

}  // namespace QUARN_TEST_FILE
