// Objects on the page moved through the UI control channel, end to end: the
// real desktop program is driven only by `quarn-cli ui` processes. A picture
// added with Edit's "Add image…" is dragged, widened by a handle and nudged
// with the arrows, and the saved file draws it where the pointer and the
// keys put it; the picture already in a sample is picked and gets its own
// menu.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controlled.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using launch_support::Controlled;
using nlohmann::json;

const fs::path kCorpus = quarn_testkit::corpus_dir();

std::string quote(const fs::path& p) { return "'" + p.string() + "'"; }
std::string point(double x, double y) { return "[" + std::to_string(x) + "," + std::to_string(y) + "]"; }

// The first picture the page draws, as mutool traces it: width, skew,
// skew, height, left and top, in points from the page's top-left corner.
std::optional<std::array<double, 6>> traced_picture(const fs::path& file) {
  const std::string trace = quarn_testkit::command_output("mutool trace " + quote(file) + " 2>/dev/null");
  const auto found = trace.find("<fill_image");
  if (found == std::string::npos) return std::nullopt;
  const auto t = trace.find("transform=\"", found);
  if (t == std::string::npos) return std::nullopt;
  std::array<double, 6> m{};
  std::size_t at = t + 11;
  for (double& v : m) {
    std::size_t used = 0;
    v = std::stod(trace.substr(at), &used);
    at += used;
  }
  return m;
}

class UiObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v mutool >/dev/null 2>&1") != 0) GTEST_SKIP() << "mutool is not installed";
    // The file picker answers with the picture, as a user choosing it would.
    const fs::path bin = c.home.root() / "bin";
    fs::create_directories(bin);
    picture = c.home.root() / "red.png";
    if (std::system(("convert -size 80x40 xc:'#c81e1e' " + quote(picture) + " 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "ImageMagick is not installed";
    std::ofstream(bin / "zenity") << "#!/bin/sh\necho " << picture.string() << "\n";
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    c.home.set("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
    // The fake zenity answers, whatever else the machine offers.
    c.home.set("QUARN_FILE_PICKER", "zenity");
    c.launch();
    ASSERT_TRUE(c.serving()) << c.quarn->err();
  }
  void TearDown() override {
    if (c.quarn) c.quarn->kill();
  }

  // Opens the file and enters Edit mode with its tool; the page's screen
  // rectangle then.
  json edit_mode(const fs::path& file) {
    json state = c.open_on_screen(file);
    EXPECT_FALSE(state["active"]["pages_on_screen"].empty()) << state.dump();
    // The mode bar's "Edit" (the menu bar has one too).
    std::string tab;
    const json tabs = c.ask({"inspect", "role=RadioButton", "query=Edit"});
    for (const json& w : tabs["widgets"])
      if (w.value("label", "") == "Edit") tab = w["id"].get<std::string>();
    EXPECT_FALSE(tab.empty()) << tabs.dump();
    c.ask({"click", "id=" + tab});
    for (int i = 0; i < 30 && c.ask({"state"})["quick_tool"] != "edit-text"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return c.ask({"state"})["active"]["pages_on_screen"][0]["rect"];
  }
  // Waits until the document has changes, saves it, and waits until the
  // save is done.
  bool save_changes() {
    auto dirty = [&] { return c.ask({"state"})["documents"][0]["dirty"] == true; };
    bool changed = false;
    for (int i = 0; i < 50 && !(changed = dirty()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!changed) return false;
    c.ask({"command", "id=file.save"});
    for (int i = 0; i < 50 && dirty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return !dirty();
  }

  Controlled c;
  fs::path picture;
};

TEST_F(UiObjects, AnAddedPictureIsDraggedResizedAndNudged) {
  const fs::path file = c.home.root() / "blank.pdf";
  quarn_testkit::PdfBuilder builder;
  builder.add_page("", 612, 792);
  const auto bytes = builder.build();
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const json rect = edit_mode(file);
  ASSERT_TRUE(rect.is_array()) << rect.dump();
  const double x0 = rect[0].get<double>(), y0 = rect[1].get<double>();
  const double zoom = (rect[2].get<double>() - x0) / 612.0;

  // The picture comes in selected, its handles on.
  EXPECT_EQ(c.ask({"command", "id=edit.image"}), json({{"ran", "edit.image"}}));
  ASSERT_TRUE(save_changes());
  const auto added = traced_picture(file);
  ASSERT_TRUE(added);
  const auto [w, b1, c1, h, left, top] = *added;
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);

  // Its body dragged by (60, 40) on screen: the same distance on the page.
  const double cx = x0 + (left + w / 2) * zoom, cy = y0 + (top + h / 2) * zoom;
  c.ask({"drag", "from=" + point(cx, cy), "to=" + point(cx + 60, cy + 40), "steps=8"});
  ASSERT_TRUE(save_changes()) << "the drag changed nothing";
  const auto moved = traced_picture(file);
  ASSERT_TRUE(moved);
  EXPECT_NEAR((*moved)[4], left + 60 / zoom, 1.0);
  EXPECT_NEAR((*moved)[5], top + 40 / zoom, 1.0);
  EXPECT_NEAR((*moved)[0], w, 0.5);
  EXPECT_NEAR((*moved)[3], h, 0.5);

  // Its right handle dragged 50 further right: wider by that, the left edge
  // and the height kept.
  const double rx = x0 + ((*moved)[4] + w) * zoom, ry = y0 + ((*moved)[5] + h / 2) * zoom;
  c.ask({"drag", "from=" + point(rx, ry), "to=" + point(rx + 50, ry), "steps=8"});
  ASSERT_TRUE(save_changes()) << "the handle changed nothing";
  const auto wider = traced_picture(file);
  ASSERT_TRUE(wider);
  EXPECT_NEAR((*wider)[0], w + 50 / zoom, 1.0);
  EXPECT_NEAR((*wider)[3], h, 0.5);
  EXPECT_NEAR((*wider)[4], (*moved)[4], 0.5);

  // Shift+Right moves it ten screen points right, Down one down; the page
  // stays where it was.
  c.ask({"key", "key=ArrowRight", "modifiers=[\"shift\"]"});
  ASSERT_TRUE(save_changes()) << "Shift+Right changed nothing";
  c.ask({"key", "key=ArrowDown"});
  ASSERT_TRUE(save_changes()) << "Down changed nothing";
  const auto nudged = traced_picture(file);
  ASSERT_TRUE(nudged);
  EXPECT_NEAR((*nudged)[4], (*wider)[4] + 10 / zoom, 0.05);
  EXPECT_NEAR((*nudged)[5], (*wider)[5] + 1 / zoom, 0.05);
  EXPECT_NEAR((*nudged)[0], (*wider)[0], 0.05);
  EXPECT_EQ(c.ask({"state"})["active"]["pages_on_screen"][0]["rect"], rect);
  EXPECT_EQ(std::system(("qpdf --check " + quote(file) + " >/dev/null 2>&1").c_str()), 0);
}

// The picture of sample 003 (300 × 200 points, 147.638 from the left and
// 229.314 from the top of an A4 page) is picked in Edit mode, and a right
// click on it opens the image's own menu, not the page's.
TEST_F(UiObjects, TheSamplePictureIsPickedAndHasItsOwnMenu) {
  const fs::path sample = kCorpus / "003-pdflatex-image/pdflatex-image.pdf";
  if (!fs::exists(sample)) GTEST_SKIP() << "the sample files are not in " << kCorpus;
  const fs::path file = c.home.root() / "picture.pdf";
  fs::copy_file(sample, file);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  const json rect = edit_mode(file);
  ASSERT_TRUE(rect.is_array()) << rect.dump();
  const double x0 = rect[0].get<double>(), y0 = rect[1].get<double>();
  const double zoom = (rect[2].get<double>() - x0) / 595.276;
  const double cx = x0 + 297.6 * zoom, cy = y0 + 329.3 * zoom;
  c.ask({"click", "x=" + std::to_string(cx), "y=" + std::to_string(cy), "button=secondary"});
  const json copy = c.widget("Copy Image");
  ASSERT_FALSE(copy.is_null()) << "no image menu";
  EXPECT_EQ(copy["enabled"], true);
  for (const char* entry : {"Cut Image", "Replace image", "Save Image As…", "Flip horizontal", "Delete"})
    EXPECT_TRUE(c.shown(entry, 5)) << entry;
  EXPECT_FALSE(c.shown("Add image", 3)) << "the page's menu opened";
  // The picture was picked by the click: Right moves it one screen point.
  c.ask({"key", "key=Escape"});
  c.ask({"key", "key=ArrowRight"});
  ASSERT_TRUE(save_changes()) << "the picked picture did not move";
  const auto nudged = traced_picture(file);
  ASSERT_TRUE(nudged);
  EXPECT_NEAR((*nudged)[4], 147.638 + 1 / zoom, 0.05);
  EXPECT_NEAR((*nudged)[0], 300.0, 0.05);
}

// A drag over empty space of sample 003, left of its picture and below the
// text, pulls out a marquee that selects the picture alone; Delete then
// takes it out of the page.
TEST_F(UiObjects, AMarqueeOverEmptySpaceSelectsThePictureForDelete) {
  const fs::path sample = kCorpus / "003-pdflatex-image/pdflatex-image.pdf";
  if (!fs::exists(sample)) GTEST_SKIP() << "the sample files are not in " << kCorpus;
  const fs::path file = c.home.root() / "picture.pdf";
  fs::copy_file(sample, file);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(traced_picture(file));
  const json rect = edit_mode(file);
  ASSERT_TRUE(rect.is_array()) << rect.dump();
  const double x0 = rect[0].get<double>(), y0 = rect[1].get<double>();
  const double zoom = (rect[2].get<double>() - x0) / 595.276;
  const auto at = [&](double x, double y) { return point(x0 + x * zoom, y0 + y * zoom); };
  c.ask({"drag", "from=" + at(100, 300), "to=" + at(200, 350), "steps=8"});
  c.ask({"key", "key=Delete"});
  ASSERT_TRUE(save_changes()) << "the marquee selected nothing";
  EXPECT_FALSE(traced_picture(file)) << "the picture is still drawn";
  const std::string text = quarn_testkit::command_output("pdftotext " + quote(file) + " - 2>/dev/null");
  EXPECT_NE(text.find("Lorem"), std::string::npos) << "the text went with it";
}

}  // namespace

}  // namespace QUARN_TEST_FILE
