// The export, optimiser, space audit, comparison and new-PDF screens in the
// real window: each is opened by its command, its buttons are clicked, a
// scripted file dialog answers, and what is written is checked with poppler
// and qpdf.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <regex>
#include <set>

#include "quarn_desktop/workflows/create_ui.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/panels/side_panels/panes.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/access.hpp"
#include "quarn_desktop/workflows/screens/screens.hpp"
#include "window_support.hpp"
#include "../scripted_dialogs.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;
namespace pk = quarn_desktop::platform::pickers;
namespace cu = quarn_desktop::workflows::compare_ui;

namespace {

using desktop_test::ScriptedDialogs;

// Writing by length keeps zero bytes, which PDF and PNG data contain. The stream closes at the end
// of the statement, so the file is complete on return.
void write(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The quotes matter for names such as "scan (optimized).pdf", whose space and parentheses the
// shell would otherwise interpret.
std::string quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Width and height from a PNG's header; none for anything else.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(const fs::path& path) {
  // A PNG starts with 8 signature bytes, then the header chunk's length and type at 4 bytes each.
  // Width therefore sits at byte 16 and height at 20, and 24 bytes are enough. A missing or
  // shorter file fails the read and gives no size.
  std::ifstream in(path, std::ios::binary);
  unsigned char h[24] = {};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h) || h[1] != 'P') return std::nullopt;
  // The numbers are stored with the highest byte first: 0, 0, 3, 132 reads as 3 * 256 + 132 = 900.
  auto be = [&](int at) { return std::uint32_t(h[at]) << 24 | std::uint32_t(h[at + 1]) << 16 | h[at + 2] << 8 | h[at + 3]; };
  return std::pair{be(16), be(20)};
}





// The first tab with the name wins, and the result is false when there is none. The frame lets the
// window take in the change before the next command or click.
bool activate(ws::AppWindow& w, std::string_view name) {
  for (std::size_t i = 0; i < w.app->docs.tabs.size(); ++i)
    if (w.app->docs.tabs[i].name == name) {
      w.app->docs.active = i;
      w.frame();
      return true;
    }
  return false;
}

// Pages of different sizes with a line of text each.
std::vector<std::uint8_t> paged(int count) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  for (int i = 1; i <= count; ++i) {
    // Page 1 measures 213 x 293 points and page 10 measures 330 x 230. As no two pages share a
    // size, an image of the wrong page shows up by its dimensions.
    b.add_page("BT /F1 18 Tf 20 40 Td (Page " + std::to_string(i) + ") Tj ET", 200 + 13 * i, 300 - 7 * i);
  }
  return b.build();
}

// One page per line of text.
std::vector<std::uint8_t> lines(const std::vector<std::string>& texts) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  // The text goes into a PDF string as it is, so callers pass words without backslashes or
  // unpaired parentheses.
  for (const auto& text : texts) b.add_page("BT /F1 24 Tf 72 700 Td (" + text + ") Tj ET");
  return b.build();
}

// Two files made this way differ in nothing but their words, which lets a comparison test know
// exactly what should be found.
std::vector<std::uint8_t> words(const std::string& line) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 24 Tf 72 700 Td (" + line + ") Tj ET");
  return b.build();
}

// One 3-inch page covered by a 900 x 900 colour image of noise: a scan at
// 300 pixels per inch that compresses badly as it is.
std::vector<std::uint8_t> scan() {
  // The seed is fixed and the generator's sequence is laid down by the C++ standard, so the image
  // is the same on every run.
  std::mt19937 random(7);
  std::string pixels(900 * 900 * 3, '\0');
  // Three bytes make a pixel, so i / 3 % 900 is the column. A quarter of it gives a slope from 0
  // to 224, and the noise adds up to 63. Sums above 255 wrap in the byte: 224 + 63 = 287 becomes
  // 31.
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<char>((i / 3 % 900) / 4 + (random() % 64));
  quarn_testkit::PdfBuilder b;
  const auto image =
      b.add_flate_stream("/Type /XObject /Subtype /Image /Width 900 /Height 900 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                         pixels);
  // The object number returned for the image ties the name Im1, which the page's content draws, to
  // the picture.
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
  // PDF draws an image into a square one unit wide, so the matrix enlarges it to 216 x 216 points
  // and fills the page.
  b.add_page("q 216 0 0 216 0 0 cm /Im1 Do Q", 216, 216);
  return b.build();
}

// Tests write their files to dir_, then call open(), which starts the application and gives it the
// scripted dialogs. The file names passed to open() are relative to dir_.
class ScreensWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first missing tool skips the test. TearDown still runs after a skip, which is why it
    // checks for the application and the folder.
    for (const char* tool : {"pdftoppm", "pdfinfo", "qpdf"})
      if (!ws::have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
    dir_ = ws::temp_dir("quarn-screens");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    // Shutdown comes while the window still exists, then both are released, and the folder holding
    // the documents is removed last.
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // The window on these files of `dir_`, every tab open.
  bool open(std::vector<std::string> names, std::array<int, 2> size = {1200, 800}) {
    std::vector<std::string> files;
    for (const auto& n : names) files.push_back((dir_ / n).string());
    w_ = ws::open_app(dir_, files, {}, size);
    if (!w_.window) return false;
    dialogs_ = std::make_shared<ScriptedDialogs>();
    w_.app->pickers.dialogs = dialogs_;
    // The number of tabs alone isn't enough: the list of pending files must be empty too, so that
    // a test starts with nothing left to open.
    return w_.frames_until([&] { return w_.app->docs.tabs.size() == names.size() && w_.app->docs.pending.empty(); });
  }
  fs::path dir_;
  ws::AppWindow w_;
  std::shared_ptr<ScriptedDialogs> dialogs_;
};

}  // namespace

TEST_F(ScreensWindow, PageImagesAreWrittenAsPdftoppmDrawsThemAndAFailingPageStopsTheExport) {
  write(dir_ / "Report.pdf", paged(10));
  write(dir_ / "Broken.pdf", paged(5));
  ASSERT_TRUE(open({"Report.pdf", "Broken.pdf"}));
  const fs::path out = dir_ / "out";
  fs::create_directories(out);

  ASSERT_TRUE(activate(w_, "Report.pdf"));
  // The folder is queued before the command, so the answer is ready when the export asks for its
  // target.
  dialogs_->answers.push_back({out});
  ASSERT_TRUE(w_.app->execute("export.image"));
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Export to Image") != nullptr; }));
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "workflows_export_dialog.png"));
  ASSERT_TRUE(click_labelled(w_, "Export"));
  std::set<std::string> progress;
  // The condition also collects the progress messages it sees. Its result is not used, because the
  // check of the final notice below fails just as well when the wait runs out.
  w_.frames_until([&] {
    if (toast(w_).starts_with("Exporting")) progress.insert(toast(w_));
    return toast(w_).starts_with("Exported");
  }, 6000);
  EXPECT_EQ(toast(w_), "Exported 10 images to " + out.string());
  EXPECT_EQ(dialogs_->asked.at(0).dialog.title, "Choose a folder for the exported files");
  // Whether a count is on screen at all depends on how many frames the
  // export spans (a loaded machine can finish it between two); the count's
  // text itself is held by AppFrame.ExportProgressShowsUntilItsFinalMessage.
  const std::regex counting("Exporting\u2026 ([0-9]+) of 10");
  for (const auto& p : progress) EXPECT_TRUE(std::regex_match(p, counting)) << p;
  for (int page = 1; page <= 10; ++page) {
    const fs::path mine = out / ("Report_page_" + std::to_string(page) + ".png");
    const fs::path ref = dir_ / "ref";
    // 150 is the resolution the export uses when nothing is changed in its dialog. With
    // -singlefile pdftoppm adds no page number, so each round replaces the same ref.png.
    quarn_testkit::command_output("pdftoppm -r 150 -png -singlefile -f " + std::to_string(page) + " -l " +
                                  std::to_string(page) + " " + quote(dir_ / "Report.pdf") + " " + quote(ref));
    // This check must come first: if both files were missing, both sizes would be empty and
    // compare as equal.
    ASSERT_TRUE(png_size(mine)) << mine;
    // Sizes rarely come out whole: page 1 is 213 points wide, which is 443.75 pixels at 150 per
    // inch. The export has to round the way pdftoppm does.
    EXPECT_EQ(png_size(mine), png_size(dir_ / "ref.png")) << "page " << page;
  }

  // A folder stands where the third page's file would go: the two pages
  // before it stay, nothing after is written and the folder is left alone.
  const fs::path blocked = dir_ / "blocked";
  fs::create_directories(blocked / "Broken_page_3.png");
  ASSERT_TRUE(activate(w_, "Broken.pdf"));
  dialogs_->answers.push_back({blocked});
  ASSERT_TRUE(w_.app->execute("export.image"));
  ASSERT_TRUE(click_labelled(w_, "Export"));
  const std::string stopped = toast_starting(w_, "Export stopped: ");
  // The notice names the file that failed, then the reason, then the folder. The reason is left
  // open here, as it depends on the system.
  EXPECT_TRUE(stopped.starts_with("Export stopped: Broken_page_3.png: ")) << stopped;
  EXPECT_TRUE(stopped.ends_with(" to " + blocked.string())) << stopped;
  EXPECT_TRUE(fs::exists(blocked / "Broken_page_1.png"));
  EXPECT_TRUE(fs::exists(blocked / "Broken_page_2.png"));
  EXPECT_TRUE(fs::is_directory(blocked / "Broken_page_3.png"));
  EXPECT_FALSE(fs::exists(blocked / "Broken_page_4.png"));
  EXPECT_FALSE(fs::exists(blocked / "Broken_page_3 (2).png"));

  // A second export into the same folder replaces its files of the same
  // name; a read-only one stops it with the refusal.
  ASSERT_TRUE(activate(w_, "Report.pdf"));
  // The size of the 150-pixel image is kept to show that the next export really draws the page
  // again.
  const auto first_size = fs::file_size(out / "Report_page_2.png");
  dialogs_->answers.push_back({out});
  // Page 2 alone is chosen by setting the range directly, before the command opens the dialog. The
  // setting stays in force for the exports that follow.
  w_.app->parts().screens().export_settings.range = {false, 2, 2};
  w_.app->parts().screens().export_settings.dpi = 72;
  ASSERT_TRUE(w_.app->execute("export.image"));
  ASSERT_TRUE(click_labelled(w_, "Export"));
  EXPECT_EQ(toast_starting(w_, "Exported"), "Exported 1 image to " + out.string());
  EXPECT_LT(fs::file_size(out / "Report_page_2.png"), first_size) << "drawn again at 72 pixels/inch";
  EXPECT_FALSE(fs::exists(out / "Report_page_2 (2).png"));
  const auto second_size = fs::file_size(out / "Report_page_2.png");
  fs::permissions(out / "Report_page_2.png", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  dialogs_->answers.push_back({out});
  // A new resolution makes the unchanged size below meaningful: had the read-only file been
  // replaced, its image would differ from the one drawn at 72.
  w_.app->parts().screens().export_settings.dpi = 96;
  ASSERT_TRUE(w_.app->execute("export.image"));
  ASSERT_TRUE(click_labelled(w_, "Export"));
  EXPECT_EQ(toast_starting(w_, "Export stopped: "),
            "Export stopped: Report_page_2.png: the file is read-only; save a copy with Save As to " + out.string());
  EXPECT_EQ(fs::file_size(out / "Report_page_2.png"), second_size);
  fs::permissions(out / "Report_page_2.png", fs::perms::owner_write, fs::perm_options::add);
  dialogs_->answers.push_back({out});
  // The text export uses the same range as the images, still page 2 to page 2. That is why it
  // speaks of 1 page and writes just "Page 2".
  ASSERT_TRUE(w_.app->execute("export.text"));
  ASSERT_TRUE(click_labelled(w_, "Export"));
  EXPECT_EQ(toast_starting(w_, "Exported the text"), "Exported the text of 1 page to " + out.string());
  std::ifstream text(out / "Report.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(text), {}), "Page 2\n");
}

TEST_F(ScreensWindow, TheOptimizerSavesASmallerCopyCancelStopsARunAndTheAuditAddsUp) {
  write(dir_ / "scan.pdf", scan());
  ASSERT_TRUE(open({"scan.pdf"}));
  const fs::path saved = dir_ / "scan (optimized).pdf";

  // The audit first: its total, and one audit for an unchanged document.
  ASSERT_TRUE(w_.app->execute("optimize.advanced"));
  ASSERT_TRUE(click_labelled(w_, "Audit space usage\u2026"));
  // The total and its 100.00% appear when the audit has finished, so the checks on single rows
  // come after this wait.
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Total") && node_labelled(w_, "100.00%"); }));
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "workflows_space_audit.png"));
  EXPECT_TRUE(node_labelled(w_, "Images"));
  EXPECT_FALSE(node_labelled(w_, "Embedded Files"));
  // The counter goes up with every audit computed. Several frames have been drawn by now, and it
  // must still stand at 1.
  EXPECT_EQ(w_.app->parts().screens().space_audit.computed, 1u);
  ASSERT_TRUE(click_labelled(w_, "OK"));
  // Closing the audit leads back to the optimizer, whose own OK button starts the run further
  // down.
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "PDF Optimizer") != nullptr; }));
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "workflows_optimizer.png"));

  // Standard settings: a smaller copy under the suggested name, which
  // replaces the file of that name the save dialog confirmed.
  std::ofstream(saved) << "an older copy";
  // The copy is offered beside its document, not where a dialog was last
  // answered.
  fs::create_directory(dir_ / "elsewhere");
  w_.app->pickers.dialog_dir = (dir_ / "elsewhere").string();
  // The path is queued before OK is clicked, because the run asks for a name once it has a smaller
  // result.
  dialogs_->answers.push_back({saved});
  ASSERT_TRUE(click_labelled(w_, "OK"));
  const std::string done = toast_starting(w_, "Saved ");
  EXPECT_TRUE(std::regex_match(done, std::regex("Saved .*scan \\(optimized\\)\\.pdf: [0-9.]+ MB \u2192 [0-9.]+ [KM]B \\([0-9]+% smaller\\).*")))
      << done;
  ASSERT_EQ(dialogs_->asked.size(), 1u);
  EXPECT_EQ(dialogs_->asked[0].dialog.file_name, "scan (optimized).pdf");
  EXPECT_EQ(dialogs_->asked[0].dialog.start_folder, dir_);
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_LT(fs::file_size(saved), fs::file_size(dir_ / "scan.pdf"));
  EXPECT_EQ(std::system(("qpdf --check " + quote(saved) + " >/dev/null 2>&1").c_str()), 0);

  // One run at a time; a cancelled run writes nothing and asks nothing.
  ASSERT_TRUE(w_.app->execute("optimize.reduce"));
  // The second request comes right after the first, with no frame between them, so the first run
  // is still going and the new one must be refused.
  w_.app->parts().screens().reduce_file_size();
  EXPECT_EQ(toast(w_), "Optimization is already running");
  w_.app->parts().screens().cancel_optimize();
  EXPECT_EQ(toast_starting(w_, "Optimization cancelled"), "Optimization cancelled");
  // An empty mode and no progress notice mean that the run is fully cleared away and another could
  // start.
  EXPECT_FALSE(w_.app->parts().screens().optimize_run.mode);
  EXPECT_FALSE(w_.app->docs.notices.progress);
  // The extra frames give a late result the chance to open a save dialog. The count must stay at
  // 1, the question asked for the finished copy.
  for (int i = 0; i < 20; ++i) w_.frame();
  EXPECT_EQ(dialogs_->asks(), 1u);
  // Folders such as "elsewhere" aren't counted. The two files are the scan and its optimised copy,
  // so the cancelled run has left nothing behind.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_))
    if (e.is_regular_file()) ++files;
  EXPECT_EQ(files, 2u);
}

TEST_F(ScreensWindow, ReducingAFileThatCannotShrinkSavesNothing) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  // With its objects already packed into compressed streams, this one blank page leaves the
  // optimiser nothing to save.
  quarn_testkit::BuildOptions packed;
  packed.object_streams = true;
  write(dir_ / "tight.pdf", b.build(packed));
  ASSERT_TRUE(open({"tight.pdf"}));
  ASSERT_TRUE(w_.app->execute("optimize.reduce"));
  const std::string said = toast_starting(w_, "This file", 600);
  EXPECT_EQ(said, "This file is already as small as it can be made (" +
                      std::to_string(fs::file_size(dir_ / "tight.pdf")) + " bytes). No copy was saved.");
  // No name may be asked for when there is no copy to save.
  EXPECT_EQ(dialogs_->asks(), 0u);

  // With background work on the UI thread the run has ended when the
  // command returns.
  w_.app->synchronous_jobs = true;
  // The same message is expected again, so the old one is cleared first. Otherwise the check below
  // would pass without a second run.
  w_.app->docs.notices.toast.reset();
  w_.app->parts().screens().reduce_file_size();
  EXPECT_FALSE(w_.app->parts().screens().optimize_run.mode);
  EXPECT_EQ(toast(w_), said);
  w_.app->synchronous_jobs = false;
}

TEST_F(ScreensWindow, ComparingFindsNothingInACopyAndShadesAnInsertedWordOnTheNewSideOnly) {
  write(dir_ / "a.pdf", words("The quick brown fox jumps"));
  write(dir_ / "b.pdf", words("The quick brown fox jumps"));
  write(dir_ / "c.pdf", words("The quick brown red fox jumps"));
  ASSERT_TRUE(open({"a.pdf", "b.pdf", "c.pdf"}));
  // A name without a tab gives an empty id, which won't match the document the comparison picked.
  const auto doc_of = [&](std::string_view name) {
    for (const auto& t : w_.app->docs.tabs)
      if (t.name == name) return t.doc;
    return quarn_engine::doc_state::DocId{};
  };

  ASSERT_TRUE(activate(w_, "b.pdf"));
  ASSERT_TRUE(w_.app->execute("doc.compare"));
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Compare Files") != nullptr; }));
  // The active file is taken as the new one, and the dialog proposes another open file as the old
  // one, here the first tab.
  EXPECT_EQ(w_.app->parts().screens().compare_draft.old_doc, doc_of("a.pdf"));
  // The role limits the match to the button, since the word may stand in other nodes as well.
  ASSERT_TRUE(click_labelled(w_, "Compare", {.role = tk::Role::Button}));
  EXPECT_EQ(toast_starting(w_, "The text"), "The text is the same");
  // A public comparer agrees on both answers: the copy's text is the same,
  // the file with the inserted word differs.
  const auto comparepdf = [&](std::string_view other) {
    // Both output streams are joined, so the message searched for below is found whichever one the
    // tool writes to.
    return quarn_testkit::command_run("comparepdf -ct -v=1 '" + (dir_ / "a.pdf").string() + "' '" +
                                      (dir_ / other).string() + "' 2>&1");
  };
  const auto same = comparepdf("b.pdf");
  EXPECT_EQ(same.status, 0) << same.out;
  const auto differ = comparepdf("c.pdf");
  EXPECT_NE(differ.status, 0);
  EXPECT_NE(differ.out.find("Files have different texts."), std::string::npos) << differ.out;
  ASSERT_TRUE(w_.app->parts().screens().compare_state);
  EXPECT_TRUE(cu::shading(*w_.app->parts().screens().compare_state, false).empty());

  ASSERT_TRUE(activate(w_, "c.pdf"));
  ASSERT_TRUE(w_.app->execute("doc.compare"));
  ASSERT_TRUE(click_labelled(w_, "Compare", {.role = tk::Role::Button}));
  EXPECT_EQ(toast_starting(w_, "1 difference"), "1 difference found");
  const auto& state = *w_.app->parts().screens().compare_state;
  EXPECT_EQ(state.new_doc, doc_of("c.pdf"));
  // Shades are told apart by colour. The second argument of shading() picks the old file when
  // true: the added word gives one green shade on the new side and none on the old.
  auto green = [](const std::vector<cu::Shade>& shades) {
    return std::count_if(shades.begin(), shades.end(), [](const cu::Shade& s) { return s.rgba == cu::kInserted; });
  };
  EXPECT_EQ(green(cu::shading(state, false)), 1);
  EXPECT_EQ(green(cu::shading(state, true)), 0);
  EXPECT_EQ(w_.app->tools.right_panel, quarn_desktop::state::RightPanel::Compare);
  EXPECT_TRUE(w_.frames_until([&] { return node_labelled(w_, "1 Inserted") != nullptr; }));
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "workflows_compare_insertion.png"));
  // The insertion's green shade is on the page, and stays there when the
  // side panel closes.
  const auto shaded = [&] {
    const auto& shown = w_.app->view_state.views[*w_.app->docs.active].pages_on_screen;
    // Without a page on screen the result is -1, which fails the "greater than 0" checks just as a
    // page without shading does.
    if (shown.empty()) return -1;
    const tk::ColorImage shot = w_.window->read_pixels();
    // Page rectangles are in points and the picture is in pixels. With 2400 pixels for a window
    // 1200 points wide the factor is 2, so point 100 is read at pixel 200.
    const double scale = double(shot.width) / w_.window->ctx().screen_rect().width();
    const tk::Rect page = shown.front().rect;
    int green = 0;
    for (float y = page.min.y; y < page.max.y; y += 1)
      for (float x = page.min.x; x < page.max.x; x += 1) {
        const std::uint64_t px = std::uint64_t(x * scale), py = std::uint64_t(y * scale);
        // Part of the page may lie outside the window, and those points have no pixel to read.
        if (px >= shot.width || py >= shot.height) continue;
        const tk::Color32 p = shot.pixels[py * shot.width + px];
        // White paper and black or grey text have equal channels and don't count. A pixel must be
        // greener than both its red and its blue by more than 20.
        green += p.g > p.r + 20 && p.g > p.b + 20;
      }
    return green;
  };
  EXPECT_GT(shaded(), 0);
  ASSERT_TRUE(w_.app->execute("view.side_panel"));
  EXPECT_FALSE(w_.app->tools.right_panel);
  // The condition can't come true, so this just draws 4 frames and lets the closed panel disappear
  // before the next picture is taken.
  w_.frames_until([] { return false; }, 4);
  EXPECT_GT(shaded(), 0) << "the shading follows the comparison, not the panel";
}

// In a side panel narrower than the legend, the legend goes on to further
// lines in its order, each count with its kind on one line, not squeezed
// into a column of its own; the command buttons stay inside the panel.
TEST_F(ScreensWindow, TheCompareLegendAndCommandsWrapInANarrowPanel) {
  write(dir_ / "old.pdf", words("The quick brown fox jumps"));
  write(dir_ / "new.pdf", words("The quick red fox jumps high"));
  ASSERT_TRUE(open({"old.pdf", "new.pdf"}, {900, 800}));
  // The Inspector at its narrowest.
  w_.app->parts().side_panes().layout.side_width = 260;
  ASSERT_TRUE(activate(w_, "new.pdf"));
  ASSERT_TRUE(w_.app->execute("doc.compare"));
  ASSERT_TRUE(click_labelled(w_, "Compare", {.role = tk::Role::Button}));
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "0 Deleted") != nullptr; }));
  for (int i = 0; i < 3; ++i) w_.frame();  // the rows' sizes settle
  const auto& state = *w_.app->parts().screens().compare_state;
  // Three of the counts are read from the comparison itself. The test is about the layout and
  // doesn't depend on how the changes are divided into kinds.
  const std::string labels[] = {std::to_string(state.comparison.count(quarn_compare::ChangeKind::Replaced)) + " Replaced",
                                std::to_string(state.comparison.count(quarn_compare::ChangeKind::Inserted)) + " Inserted",
                                "0 Deleted", std::to_string(state.visual.size()) + " Visual"};
  const auto* show = node_labelled(w_, "Show:");
  ASSERT_NE(show, nullptr);
  std::vector<tk::Rect> rects;
  for (const auto& l : labels) {
    const auto* n = node_labelled(w_, l);
    ASSERT_NE(n, nullptr) << l << " is not on screen";
    // The "Show:" label is a single line and serves as the measure. Text broken over two lines
    // would be about twice as high and exceed the factor of 1.6.
    EXPECT_LT(n->bounds.height(), 1.6f * show->bounds.height()) << l << " keeps to one line";
    EXPECT_GT(n->bounds.width(), 2.0f * show->bounds.height()) << l << " is not squeezed";
    rects.push_back(n->bounds);
  }
  std::size_t lines = 1;
  // An entry whose top lies above the bottom of the one before shares its line and must start to
  // its right, give or take half a point. With a bottom at 118, a top at 100 is the same line and
  // a top at 122 begins a new one.
  for (std::size_t i = 1; i < rects.size(); ++i) {
    if (rects[i].min.y < rects[i - 1].max.y)
      EXPECT_GT(rects[i].min.x, rects[i - 1].max.x - 0.5f) << labels[i] << " follows " << labels[i - 1];
    else
      ++lines;
  }
  EXPECT_GT(lines, 1u) << "this window's panel is narrower than the legend";
  EXPECT_LT(rects.back().max.y, show->bounds.min.y + 0.5f) << "the Show row comes after the whole legend";

  // A row of the change list spans the panel's width up to the edge where
  // the panel's content is cut off.
  ASSERT_FALSE(state.comparison.changes.empty());
  // The row of the first change is found by its text, and its right edge then serves as the limit
  // for the three buttons.
  const auto* row = node_labelled(w_, cu::change_text(state.comparison.changes.front()));
  ASSERT_NE(row, nullptr);
  for (const char* command : {"Mark as comments", "Report\u2026", "Clear"}) {
    const auto* n = node_labelled(w_, command, {.role = tk::Role::Button});
    ASSERT_NE(n, nullptr) << command << " is not on screen";
    EXPECT_LE(n->bounds.max.x, row->bounds.max.x + 0.5f) << command << " runs past the panel";
  }
}

TEST_F(ScreensWindow, ComparisonReportOpensUnsavedAndMarkingIsOneUndoStep) {
  if (!ws::have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  write(dir_ / "old.pdf", words("The quick brown fox jumps"));
  write(dir_ / "new.pdf", words("The quick red fox jumps high"));
  ASSERT_TRUE(open({"old.pdf", "new.pdf"}));
  ASSERT_TRUE(activate(w_, "new.pdf"));
  // The id is kept because the report's tab becomes the active one, while the comments further
  // down are counted on this document.
  const auto newer = w_.app->docs.tabs[*w_.app->docs.active].doc;
  ASSERT_TRUE(w_.app->execute("doc.compare"));
  ASSERT_TRUE(click_labelled(w_, "Compare", {.role = tk::Role::Button}));
  // The two differences are "brown" replaced by "red" and "high" added at the end.
  EXPECT_EQ(toast_starting(w_, "2 differences"), "2 differences found");

  // The report: a new tab with no file, whose text is the report's.
  ASSERT_TRUE(click_labelled(w_, "Report\u2026"));
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->docs.tabs.size() == 3; }));
  const auto& tab = w_.app->docs.tabs[*w_.app->docs.active];
  EXPECT_EQ(tab.name, "Compare Report.pdf");
  const auto* report = w_.app->docs.session.get(tab.doc);
  ASSERT_TRUE(report);
  // A document without a path has not been saved anywhere. Its text can be checked after its bytes
  // are written to a file by hand.
  EXPECT_FALSE(report->path());
  auto bytes = w_.app->docs.session.save_bytes(tab.doc);
  ASSERT_TRUE(bytes);
  write(dir_ / "saved report.pdf", **bytes);
  EXPECT_TRUE(quarn_testkit::command_output("pdftotext " + quote(dir_ / "saved report.pdf") + " -")
                  .starts_with("Compare Report"));

  // Marking: every difference a comment on the new file, gone in one undo.
  ASSERT_TRUE(activate(w_, "new.pdf"));
  // The document is looked up on every call, so the same lambda gives the count before marking,
  // after it and after the undo.
  const auto comments = [&] { return w_.app->docs.session.get(newer)->info().annotations.size(); };
  const std::size_t before = comments();
  ASSERT_TRUE(click_labelled(w_, "Mark as comments"));
  const std::string added = toast_starting(w_, "Added ");
  std::smatch n;
  ASSERT_TRUE(std::regex_match(added, n, std::regex("Added ([0-9]+) comments"))) << added;
  // The notice supplies the number and the document must agree with it. The test fixes just a
  // lower limit, one comment for each of the two text differences.
  EXPECT_GE(std::stoul(n[1]), 2u);
  EXPECT_EQ(comments(), before + std::stoul(n[1]));
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "workflows_compare_marked.png"));
  ASSERT_TRUE(w_.app->execute("edit.undo"));
  w_.frame();
  EXPECT_EQ(comments(), before);
  // No label means that nothing is left to undo, so the marking was a single step and not one for
  // each comment.
  EXPECT_FALSE(w_.app->docs.session.get(newer)->undo_label());
}

TEST_F(ScreensWindow, ThePropertiesSpaceAuditTabShowsTheOptimizersAuditComputedOnce) {
  write(dir_ / "scan.pdf", scan());
  ASSERT_TRUE(open({"scan.pdf"}));
  ASSERT_TRUE(w_.app->execute("file.properties"));
  ASSERT_TRUE(click_labelled(w_, "Space Audit"));
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Total") && node_labelled(w_, "100.00%"); }));
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "workflows_properties_space_audit.png"));
  EXPECT_TRUE(node_labelled(w_, "Images"));
  EXPECT_FALSE(node_labelled(w_, "Embedded Files"));
  // Drawing the tab again must not compute the audit again, which the counter shows after five
  // more frames.
  for (int i = 0; i < 5; ++i) w_.frame();
  EXPECT_EQ(w_.app->parts().screens().space_audit.computed, 1u);
  // The same rows as the optimiser's audit: opening that one costs nothing.
  ASSERT_TRUE(w_.app->execute("optimize.advanced"));
  ASSERT_TRUE(click_labelled(w_, "Audit space usage\u2026"));
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Space Audit") != nullptr; }));
  // The counter still stands at 1, so the optimiser has taken over the result made for the
  // properties tab.
  EXPECT_EQ(w_.app->parts().screens().space_audit.computed, 1u);
}

TEST_F(ScreensWindow, NewPdfsFollowThePaperAndTheChosenResolution) {
  write(dir_ / "Report.pdf", paged(1));
  ASSERT_TRUE(open({"Report.pdf"}));
  // Writes the active document to a file and lets pdfinfo measure it. When the pattern doesn't
  // match, the whole pdfinfo output is returned, so the failed comparison shows what was there.
  auto page_size_of_active = [&]() {
    const auto bytes = w_.app->docs.session.save_full_bytes(w_.app->docs.tabs[*w_.app->docs.active].doc);
    if (!bytes) return std::string();
    write(dir_ / "made.pdf", **bytes);
    const std::string info = quarn_testkit::command_output("pdfinfo " + quote(dir_ / "made.pdf"));
    std::smatch m;
    return std::regex_search(info, m, std::regex("Page size: +([0-9.]+ x [0-9.]+) pts")) ? m[1].str() : info;
  };
  for (auto [paper, size] : {std::pair{quarn_desktop::persist::paper::Paper::Letter, "612 x 792"},
                             std::pair{quarn_desktop::persist::paper::Paper::A4, "595.28 x 841.89"}}) {
    // The paper is set before the command runs, because the blank page takes its size from this
    // setting.
    w_.app->default_paper = paper;
    ASSERT_TRUE(w_.app->execute("create.blank"));
    w_.frame();
    EXPECT_EQ(w_.app->docs.tabs[*w_.app->docs.active].name, "Untitled.pdf");
    EXPECT_EQ(page_size_of_active(), size);
  }

  // A 720-pixel-wide picture at 144 DPI is a 360-point page.
  auto png = quarn_desktop::workflows::create_ui::png_from_rgba(720, 20, std::vector<std::uint8_t>(720 * 20 * 4, 90));
  ASSERT_TRUE(png);
  write(dir_ / "wide.png", *png);
  dialogs_->answers.push_back({dir_ / "wide.png"});
  ASSERT_TRUE(w_.app->execute("create.images"));
  // The import settings exist once the dialog's answer has been taken in. Before that there is
  // nothing to set a resolution on.
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().screens().image_import.has_value(); }));
  EXPECT_EQ(dialogs_->asked.back().dialog.title, "Choose images");
  ASSERT_TRUE(click_labelled(w_, "Use custom DPI"));
  // The option is switched on by a click, then its value is set directly, before Create reads it.
  w_.app->parts().screens().image_import->custom_dpi = 144;
  ASSERT_TRUE(click_labelled(w_, "Create"));
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->docs.tabs[*w_.app->docs.active].name == "wide.pdf"; }));
  // The height follows the same rule as the width: 20 pixels at 144 per inch are 20 / 144 * 72 =
  // 10 points.
  EXPECT_EQ(page_size_of_active(), "360 x 10");
}

TEST_F(ScreensWindow, CreateImagesAtStartOpensTheImagesDialogAndMakesTheirPdf) {
  auto png = quarn_desktop::workflows::create_ui::png_from_rgba(72, 36, std::vector<std::uint8_t>(72 * 36 * 4, 200));
  ASSERT_TRUE(png);
  write(dir_ / "a.png", *png);
  write(dir_ / "b.png", *png);
  // This test doesn't use open(), since the request for the images dialog is part of the start
  // options. The application and window still go into w_, so TearDown cleans up as usual.
  quarn_desktop::app::StartOptions options;
  options.arguments.launch.files = {(dir_ / "a.png").string(), (dir_ / "b.png").string()};
  options.arguments.launch.create_images = true;
  // Settings and recovery data go into the test's folder, so they are removed with it and don't
  // mix with those of the user running the test.
  options.settings_folder = dir_ / "settings";
  options.recovery_folder = dir_ / "recovery";
  w_.app = quarn_desktop::app::start(std::move(options));
  // The window's options are made from the running application, so it has to be started first and
  // the window opened after.
  w_.options = quarn_desktop::app::window_options(*w_.app);
  auto window = weft_ui::shell::Window::open(w_.options);
  ASSERT_TRUE(window) << window.error();
  w_.window = std::move(*window);
  // The import is ready before a frame has been drawn. The files come from the start options, so
  // no dialog is asked.
  ASSERT_TRUE(w_.app->parts().screens().image_import);
  EXPECT_EQ(w_.app->parts().screens().image_import->images.size(), 2u);
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Selected image files: 2") != nullptr; }));
  ASSERT_TRUE(click_labelled(w_, "Use 72 DPI (one point per pixel)"));
  ASSERT_TRUE(click_labelled(w_, "Create"));
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->docs.tabs.empty(); }));
  EXPECT_EQ(w_.app->docs.tabs[0].name, "Images.pdf");
  const auto* doc = w_.app->docs.session.get(w_.app->docs.tabs[0].doc);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->info().pages.size(), 2u);
  // At 72 DPI a pixel is a point, so the 72-pixel picture makes a page 72 points wide.
  EXPECT_FLOAT_EQ(doc->info().pages[0].size[0], 72.0f);
  // Creating the PDF ends the import and clears its settings.
  EXPECT_FALSE(w_.app->parts().screens().image_import);
}

// A window under 1000 points wide starts a comparison with the new file
// alone.
TEST_F(ScreensWindow, ANarrowWindowComparesWithTheNewFileAlone) {
  // The first two pages are the same in both files, so the third page is the one difference
  // expected.
  write(dir_ / "old.pdf", paged(2));
  write(dir_ / "new.pdf", paged(3));
  ASSERT_TRUE(open({"old.pdf", "new.pdf"}, {900, 700}));
  ASSERT_TRUE(activate(w_, "new.pdf"));
  ASSERT_TRUE(w_.app->execute("doc.compare"));
  ASSERT_TRUE(click_labelled(w_, "Compare", {.role = tk::Role::Button}));
  ASSERT_EQ(toast_starting(w_, "1 difference"), "1 difference found");
  ASSERT_TRUE(w_.app->parts().screens().compare_state);
  EXPECT_FALSE(w_.app->parts().screens().compare_state->side_by_side);
  // A few frames are drawn first, so that a missing label means the old side isn't shown and not
  // that it hasn't been drawn yet.
  w_.frames_until([] { return false; }, 3);
  EXPECT_FALSE(node_labelled(w_, "Old file: old.pdf"));
}

TEST_F(ScreensWindow, SideBySideShowsBothDocumentsAndScrollsThemTogether) {
  // Long enough to scroll at any zoom the window gives.
  write(dir_ / "old.pdf", paged(14));
  write(dir_ / "new.pdf", paged(15));
  ASSERT_TRUE(open({"old.pdf", "new.pdf"}));
  ASSERT_TRUE(activate(w_, "new.pdf"));
  ASSERT_TRUE(w_.app->execute("doc.compare"));
  ASSERT_TRUE(click_labelled(w_, "Compare", {.role = tk::Role::Button}));
  ASSERT_EQ(toast_starting(w_, "1 difference"), "1 difference found");
  ASSERT_TRUE(w_.app->parts().screens().compare_state);
  // The window is 1000 points wide or more: both files side by side.
  EXPECT_TRUE(w_.app->parts().screens().compare_state->side_by_side);
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Old file: old.pdf") != nullptr; }));
  ASSERT_TRUE(click_labelled(w_, "New file only"));
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Old file: old.pdf") == nullptr; }));
  EXPECT_FALSE(w_.app->parts().screens().compare_state->side_by_side);

  ASSERT_TRUE(click_labelled(w_, "Side by side"));
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Old file: old.pdf") != nullptr; }));
  EXPECT_TRUE(w_.app->parts().screens().compare_state->side_by_side);
  EXPECT_TRUE(node_labelled(w_, "New file: new.pdf"));
  const auto& views = w_.app->view_state.views;
  // The views follow the order in which the files were opened. The check on the name below guards
  // these two indexes.
  const std::size_t old_view = 0, new_view = 1;
  ASSERT_EQ(views[old_view].name, "old.pdf");
  // Both sides' pages are drawn, not only laid out.
  ASSERT_TRUE(w_.frames_until([&] {
    // A page counts as drawn once its raster is in the view's cache. The first page on screen is
    // checked for both sides.
    for (const auto* view : {&views[old_view], &views[new_view]})
      if (view->pages_on_screen.empty() || !view->cache.page_rasters.contains(view->pages_on_screen.front().page))
        return false;
    return true;
  }));
  // Old on the left, new on the right, each page in its own half.
  const float middle = views[new_view].viewport.min.x;
  EXPECT_LE(views[old_view].viewport.max.x, middle);
  for (const auto& p : views[old_view].pages_on_screen) EXPECT_LE(p.rect.max.x, middle + 0.5f);
  for (const auto& p : views[new_view].pages_on_screen) EXPECT_GE(p.rect.min.x, middle - 0.5f);
  EXPECT_NEAR(views[old_view].zoom, views[new_view].zoom, 1e-3f) << "the old side takes the new side's zoom";
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "workflows_compare_side_by_side.png"));

  // Scrolling the new side takes the old side along.
  const float before = views[old_view].scroll.scroll_offset[1];
  w_.wheel(views[new_view].viewport.center(), -4);
  ASSERT_TRUE(w_.frames_until([&] { return views[new_view].scroll.scroll_offset[1] > before + 10.0f; }));
  EXPECT_TRUE(w_.frames_until([&] {
    return std::abs(views[old_view].scroll.scroll_offset[1] - views[new_view].scroll.scroll_offset[1]) <= 0.5f;
  }));

  // A click into the old side makes it lead: scrolling it takes the new
  // side along.
  w_.click(views[old_view].viewport.center());
  const float level = views[new_view].scroll.scroll_offset[1];
  w_.wheel(views[old_view].viewport.center(), -4);
  ASSERT_TRUE(w_.frames_until([&] { return views[old_view].scroll.scroll_offset[1] > level + 10.0f; }));
  EXPECT_TRUE(w_.frames_until([&] {
    // Agreement alone isn't enough: the old side might have been pulled back to where the new one
    // stood. Passing the earlier level as well shows that the new side moved.
    return std::abs(views[new_view].scroll.scroll_offset[1] - views[old_view].scroll.scroll_offset[1]) <= 0.5f &&
           views[new_view].scroll.scroll_offset[1] > level + 10.0f;
  }));

  // Gaps between pages go on or off on both halves together.
  const bool gaps = views[new_view].page_gaps;
  ASSERT_EQ(views[old_view].page_gaps, gaps);
  ASSERT_TRUE(w_.app->execute("view.page_gaps"));
  EXPECT_EQ(views[new_view].page_gaps, !gaps);
  EXPECT_EQ(views[old_view].page_gaps, !gaps);

  ASSERT_TRUE(click_labelled(w_, "New file only"));
  EXPECT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Old file: old.pdf") == nullptr; }));
  EXPECT_FALSE(w_.app->parts().screens().compare_state->side_by_side);
  // The new file alone: the old file's view keeps its own setting.
  ASSERT_TRUE(w_.app->execute("view.page_gaps"));
  // Both halves stood at the opposite of the starting value. This second switch returns the new
  // file to it and leaves the old file where it was.
  EXPECT_EQ(views[new_view].page_gaps, gaps);
  EXPECT_EQ(views[old_view].page_gaps, !gaps);
}


TEST_F(ScreensWindow, TheCompareViewGoesToAChangeHidesTheListAndClearEndsTheComparison) {
  write(dir_ / "old.pdf", lines({"Alpha one", "Beta two", "Gamma three"}));
  // Two of the three pages are the same, so the change must be reported on page 3.
  write(dir_ / "new.pdf", lines({"Alpha one", "Beta two", "Gamma four"}));
  ASSERT_TRUE(open({"old.pdf", "new.pdf"}));
  ASSERT_TRUE(activate(w_, "new.pdf"));
  ASSERT_TRUE(w_.app->execute("doc.compare"));
  ASSERT_TRUE(click_labelled(w_, "Compare", {.role = tk::Role::Button}));
  ASSERT_EQ(toast_starting(w_, "1 difference"), "1 difference found");
  ASSERT_TRUE(w_.app->parts().screens().compare_state);
  // This refers to the holder and not to the comparison inside it. It can be read while a
  // comparison exists, but not followed after Clear has emptied the holder.
  const auto& state = w_.app->parts().screens().compare_state;
  EXPECT_FALSE(state->selected);

  // The legend counts each kind, none left out; the row names the kind and
  // the new side's page.
  for (const char* label : {"1 Replaced", "0 Inserted", "0 Deleted", "Replaced \u00b7 page 3"})
    EXPECT_TRUE(w_.frames_until([&] { return node_labelled(w_, label) != nullptr; }, 60)) << label;
  // A replaced word is listed with its old text first and its new text after the arrow, both in
  // quotes.
  const std::string row = "\"three\" \u2192 \"four\"";
  ASSERT_TRUE(node_labelled(w_, row));

  // Going to the change: both files show its page.
  auto& views = w_.app->view_state.views;
  ASSERT_EQ(views[0].name, "old.pdf");
  ASSERT_TRUE(click_labelled(w_, row));
  EXPECT_EQ(state->selected, 0u);
  // Pages are counted from 0 here, so the page shown to the user as 3 is number 2 in both views.
  EXPECT_TRUE(w_.frames_until([&] { return views[1].current_page == 2 && views[0].current_page == 2; }, 300));
  ASSERT_TRUE(views[1].flash);
  EXPECT_EQ(views[1].flash->page, 2u);

  // "Text" off hides the list, not the legend.
  ASSERT_TRUE(click_labelled(w_, "Text", {.role = tk::Role::CheckBox}));
  EXPECT_FALSE(state->show_text);
  EXPECT_TRUE(state->show_visual);
  EXPECT_TRUE(w_.frames_until([&] { return node_labelled(w_, row) == nullptr; }, 60));
  EXPECT_TRUE(node_labelled(w_, "1 Replaced"));

  // The old file's tab invites a comparison; the new one's shows it again.
  const std::string invite = "Compare this file with an older version: Compare files\u2026 in All tools.";
  ASSERT_TRUE(activate(w_, "old.pdf"));
  EXPECT_TRUE(w_.frames_until([&] { return node_labelled(w_, invite) != nullptr; }, 60));
  // The panel stays open but follows the active tab. The comparison belongs to the new file, so
  // its legend must not show beside the old one.
  EXPECT_FALSE(node_labelled(w_, "1 Replaced"));
  ASSERT_TRUE(activate(w_, "new.pdf"));
  EXPECT_TRUE(w_.frames_until([&] { return node_labelled(w_, "1 Replaced") != nullptr; }, 60));
  // The chosen change survives the trip to the other tab, as the comparison itself was not
  // touched.
  EXPECT_EQ(state->selected, 0u);

  // One change marked is one comment, said in the singular.
  ASSERT_TRUE(click_labelled(w_, "Mark as comments", {.role = tk::Role::Button}));
  EXPECT_EQ(toast_starting(w_, "Added "), "Added 1 comment");

  // Clear ends the comparison and closes the pane.
  ASSERT_TRUE(click_labelled(w_, "Clear", {.role = tk::Role::Button}));
  // The holder is read from the application again here, since the comparison it had is gone.
  EXPECT_FALSE(w_.app->parts().screens().compare_state);
  EXPECT_FALSE(w_.app->tools.right_panel);
}


TEST_F(ScreensWindow, CompareFilesWithNoOlderVersionOpenOffersNothingToCompare) {
  write(dir_ / "only.pdf", words("The quick brown fox"));
  ASSERT_TRUE(open({"only.pdf"}));
  ASSERT_TRUE(w_.app->execute("doc.compare"));
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Compare Files") != nullptr; }));
  EXPECT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Open the older version first") != nullptr; }, 60));
  // The button is shown but disabled. The test reads that from the node instead of clicking and
  // finding that nothing happens.
  const auto* compare = node_labelled(w_, "Compare", {.role = tk::Role::Button});
  ASSERT_TRUE(compare);
  EXPECT_FALSE(compare->enabled);
  // With one file open there is no other document to propose as the old one, so the draft leaves
  // it empty.
  EXPECT_FALSE(w_.app->parts().screens().compare_draft.old_doc);
}

}  // namespace QUARN_TEST_FILE
