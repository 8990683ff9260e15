// Screens and dialogs as a user meets them in the real program, driven only
// by `quarn-cli ui` processes: the OCR screens' way out at the smallest window,
// the export dialogs' page choices, a PDF made from the clipboard's text and
// automatic tagging's refusal in the interface language.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controlled.hpp"
#include "launch_support.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string quote(const fs::path& p) { return "'" + p.string() + "'"; }

class UiScreens : public ::testing::Test, protected launch_support::Controlled {
 protected:
  // Starts the program, in `language` when one is given (as a stored
  // preference), and waits until its control channel serves.
  void start(std::optional<std::string> language = std::nullopt) {
    if (language) {
      const fs::path prefs = home.root() / "config" / "QUARN" / "data" / "storage.json";
      fs::create_directories(prefs.parent_path());
      std::ofstream(prefs) << json{{"quarn", json{{"language", *language}}.dump()}}.dump();
    }
    launch();
    ASSERT_TRUE(serving()) << quarn->err();
  }
  void TearDown() override {
    if (quarn) quarn->kill();
  }
  fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path file = home.root() / name;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
  }
  // A page of text, `pages` times.
  fs::path text_pdf(int pages = 1) {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1", "Helvetica");
    for (int i = 0; i < pages; ++i) b.add_page("BT /F1 24 Tf 72 700 Td (Page " + std::to_string(i + 1) + ") Tj ET");
    return write("text.pdf", b.build());
  }
  bool gone(const std::string& label) { return widget(label, 1).is_null(); }
  // The notice once there is one, up to 10 s.
  std::string notice() {
    for (int i = 0; i < 100; ++i) {
      const json now = ask({"state"});
      if (now["notice"].is_string() && !now["notice"].get<std::string>().empty()) return now["notice"];
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
  }
};

}  // namespace

// OCR Verify's page list and word panel: 190 and 340 points wide where
// the window has room, at least 96 each, and in a narrow window they give
// way together, so the toolbar wraps between them instead of running
// under the word panel. At the smallest window Exit lies inside the central
// column and closes the screen; Escape does not (it closes an open list).
// An empty review shows no page in the source pane.
TEST_F(UiScreens, OcrVerifyHasAWayOutAtTheSmallestWindow) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(open_and_wait(text_pdf())["documents"].size(), 1u);
  const auto panes = [&] {
    std::map<std::string, json> found;
    const json listed = ask({"inspect", "role=pane"});
    for (const json& w : listed["widgets"]) found[w.value("label", "")] = w["rect"];
    return found;
  };
  struct Case {
    double width, height;
    std::optional<double> left, right;  // the panes' widths when they have room
  };
  bool opened = false;
  for (const Case& c : {Case{1400, 900, 190, 340}, Case{820, 520, {}, {}}, Case{520, 700, {}, {}}}) {
    ask({"resize", "width=" + std::to_string(int(c.width)), "height=" + std::to_string(int(c.height))});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (!opened) EXPECT_EQ(ask({"command", "id=ocr.correct"}), json({{"ran", "ocr.correct"}}));
    opened = true;
    ASSERT_TRUE(shown("Run OCR"));
    const auto found = panes();
    ASSERT_TRUE(found.contains("Pages") && found.contains("Recognized text")) << c.width;
    const json& pages = found.at("Pages");
    const json& word = found.at("Recognized text");
    const double left = pages[2].get<double>() - pages[0].get<double>();
    const double right = word[2].get<double>() - word[0].get<double>();
    if (c.left) EXPECT_EQ(left, *c.left) << c.width;
    if (c.right) EXPECT_EQ(right, *c.right) << c.width;
    EXPECT_GE(left, 96.0) << c.width;
    EXPECT_GE(right, 96.0) << c.width;
    EXPECT_EQ(word[2].get<double>(), c.width);
    for (const char* label : {"Run OCR", "Binarize", "Next uncertain", "Previous uncertain", "Exit"}) {
      const json w = widget(label);
      ASSERT_TRUE(w.is_object()) << label;
      EXPECT_GE(w["rect"][0].get<double>(), pages[2].get<double>()) << c.width << " " << label << ": " << w.dump();
      EXPECT_LE(w["rect"][2].get<double>(), word[0].get<double>()) << c.width << " " << label << ": " << w.dump();
      EXPECT_LE(w["rect"][3].get<double>(), c.height) << c.width << " " << label << ": " << w.dump();
    }
  }
  ask({"resize", "width=820", "height=520"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(shown("SOURCE PAGE"));
  EXPECT_TRUE(gone("Source page")) << "an empty review draws no page under the source pane's title";
  ask({"click", "label=Exit"});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(gone("Run OCR"));

  ask({"command", "id=ocr.correct"});
  ASSERT_TRUE(shown("Run OCR"));
  // Escape with the language list open closes the list only.
  ask({"click", "label=auto"});
  ASSERT_TRUE(shown("Spanish"));
  ask({"key", "key=Escape"});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(gone("Spanish"));
  EXPECT_TRUE(shown("Run OCR", 5));
  // Only Exit leaves the screen: a second Escape keeps it.
  ask({"key", "key=Escape"});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(shown("Run OCR", 5));
  ask({"click", "label=Exit"});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(gone("Run OCR"));
}

// The OCR editor's header goes on to a second line at the smallest window,
// so Close lies inside the window and closes the editor.
TEST_F(UiScreens, TheOcrEditorCanBeClosedAtTheSmallestWindow) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(open_and_wait(text_pdf())["documents"].size(), 1u);
  ask({"resize", "width=820", "height=520"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ask({"command", "id=ocr.editor"}), json({{"ran", "ocr.editor"}}));
  ASSERT_TRUE(shown("Verify recognized text"));
  for (const char* label : {"Open project", "Close", "Drag on the page to mark an area"}) {
    const json w = widget(label);
    ASSERT_TRUE(w.is_object()) << label;
    EXPECT_LE(w["rect"][2].get<double>(), 820.0) << label << ": " << w.dump();
  }
  // The area row stays in the image column, left of the text list (380 points).
  EXPECT_LE(widget("Drag on the page to mark an area")["rect"][2].get<double>(), 820.0 - 380.0);
  ask({"click", "label=Close"});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(gone("Verify recognized text"));
}

// Export to Image chooses its pages with the shared range row, "Subset"
// included; the office export's page field is enabled only under "Pages".
TEST_F(UiScreens, ExportDialogsChooseTheirPagesAsTheRangeRowsSay) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(open_and_wait(text_pdf(3))["documents"].size(), 1u);
  for (const char* command : {"export.image", "export.text", "export.all_images"}) {
    ask({"command", std::string("id=") + command});
    EXPECT_TRUE(shown("Subset")) << command;
    EXPECT_TRUE(shown("All pages in range")) << command;
    ask({"click", "label=All pages in range"});
    EXPECT_TRUE(shown("Odd pages only")) << command;
    ask({"key", "key=Escape"});
    ask({"click", "label=Cancel"});
    EXPECT_TRUE(gone("Subset")) << command;
  }

  ask({"command", "id=export.docx"});
  ASSERT_TRUE(shown("PAGES TO EXPORT"));
  auto field = [&] {
    const json found = ask({"inspect", "role=TextInput"});
    for (const json& w : found["widgets"])
      if (w.value("label", "") == "1-3") return w;  // the field shows its hint
    return json();
  };
  json pages = field();
  ASSERT_TRUE(pages.is_object()) << ask({"inspect", "role=TextInput"}).dump();
  EXPECT_FALSE(pages.value("enabled", true)) << "All is chosen: " << pages.dump();
  ask({"click", "label=Pages"});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pages = field();
  EXPECT_TRUE(pages.value("enabled", false)) << "Pages is chosen: " << pages.dump();
}

// With text on the clipboard, put there by xclip as another program would,
// "Create PDF from clipboard" makes a document of it.
TEST_F(UiScreens, APdfIsMadeFromTheClipboardsText) {
  if (quarn_testkit::command_run("command -v xclip >/dev/null").status != 0) GTEST_SKIP() << "xclip is not installed";
  ASSERT_NO_FATAL_FAILURE(start());
  // xclip stays to serve the clipboard until another owner takes it.
  const std::string display = launch_support::x_display();
  ASSERT_EQ(std::system(("printf 'Clipboard words here' | DISPLAY=" + display +
                         " xclip -selection clipboard -loops 3 >/dev/null 2>&1 &")
                            .c_str()),
            0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ask({"command", "id=create.clipboard"}), json({{"ran", "create.clipboard"}}));
  json state;
  for (int i = 0; i < 50 && state["documents"].empty(); ++i) {
    state = ask({"state"});
    if (state["documents"].empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(state["documents"].size(), 1u) << state.dump();
  EXPECT_EQ(state["documents"][0]["name"], "Clipboard.pdf") << state.dump();
}

// A page that shows a picture is refused by automatic tagging with the
// sentence for it, in the interface language.
TEST_F(UiScreens, AutomaticTaggingRefusesInTheInterfaceLanguage) {
  ASSERT_NO_FATAL_FAILURE(start("ru"));
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  const auto image = b.add_flate_stream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
      std::string(1, '\x80'));
  b.add_resources_entry("/XObject << /Im0 " + std::to_string(image) + " 0 R >>");
  b.add_page("BT /F1 24 Tf 72 700 Td (Words) Tj ET q 50 0 0 50 72 500 cm /Im0 Do Q");
  ASSERT_EQ(open_and_wait(write("picture.pdf", b.build()))["documents"].size(), 1u);
  const std::string said =
      "Не удалось: Автоматическая разметка текста: страница 1: неподдерживаемый или рисующий оператор Do";
  // The command fails with the notice's text.
  const cli_test::Run run = ui({"command", "id=a11y.autotag"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
  EXPECT_EQ(notice(), said);
}

}  // namespace QUARN_TEST_FILE
