// The paragraph editor as a user meets it in the real window: a double
// click on a word of TeX's first justified paragraph opens the editor with
// the word selected (and visible), the typed word replaces it, and the
// saved page keeps every row, its justification and the chapter heading;
// after Escape the paragraph, left selected as an object, opens again on a
// double click with the word under the pointer selected.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controlled.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/corpus.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using launch_support::Controlled;
using nlohmann::json;

std::string quote(const fs::path& p) { return "'" + p.string() + "'"; }

// One text line of the page as mutool reads it: its box in points from the
// page's top-left corner and its text.
struct ReadLine {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::string text;
};

std::vector<ReadLine> read_lines(const fs::path& file) {
  const std::string stext = quarn_testkit::command_output("mutool draw -F stext -o - " + quote(file) + " 2>/dev/null");
  std::vector<ReadLine> out;
  std::size_t at = 0;
  while ((at = stext.find("<line bbox=\"", at)) != std::string::npos) {
    at += 12;
    ReadLine line;
    std::size_t used = 0;
    double* v[4] = {&line.x0, &line.y0, &line.x1, &line.y1};
    for (double* d : v) {
      *d = std::stod(stext.substr(at), &used);
      at += used;
    }
    const std::size_t end = stext.find("</line>", at);
    for (std::size_t c = stext.find(" c=\"", at); c != std::string::npos && c < end; c = stext.find(" c=\"", c + 4)) {
      const std::size_t close = stext.find('"', c + 4);
      std::string ch = stext.substr(c + 4, close - c - 4);
      if (ch == "&amp;") ch = "&";
      line.text += ch;
    }
    out.push_back(std::move(line));
  }
  return out;
}

class UiParagraph : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    // The control channel has no double click: two clicks 120 ms apart are
    // one only while the program takes each within the double-click delay,
    // which a sanitizer's build on a busy machine does not always do.
    GTEST_SKIP() << "a double click through the control channel needs the program's normal speed";
#endif
    for (const char* tool : {"mutool", "convert"})
      if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << tool << " is not installed";
    const fs::path source = quarn_testkit::corpus_dir() / "003-pdflatex-image" / "pdflatex-image.pdf";
    if (!fs::exists(source)) GTEST_SKIP() << "the sample files are not in " << quarn_testkit::corpus_dir();
    file = c.home.root() / "chapter.pdf";
    fs::copy_file(source, file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    c.launch();
    ASSERT_TRUE(c.serving()) << c.quarn->err();
  }
  void TearDown() override {
    if (c.quarn) c.quarn->kill();
  }

  // Opens the file in Edit mode; the page's screen rectangle then.
  json edit_mode() {
    json state = c.open_on_screen(file);
    EXPECT_FALSE(state["active"]["pages_on_screen"].empty()) << state.dump();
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

  // The focused widget's text when it is the paragraph editor's field.
  std::optional<std::string> editor_text() {
    const json focused = c.ask({"inspect", "focused=true"});
    for (const json& w : focused["widgets"])
      if (w.value("label", "") == "Text editing line") return w.value("value", "");
    return std::nullopt;
  }

  // Two clicks at one point within the double-click delay, as a user's
  // double click; true once the editor has the keyboard.
  bool double_click(double x, double y) {
    const std::string at[2] = {"x=" + std::to_string(x), "y=" + std::to_string(y)};
    c.ask({"click", at[0], at[1]});
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    c.ask({"click", at[0], at[1]});
    for (int i = 0; i < 20; ++i) {
      if (editor_text()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // The darkest grey level in a rectangle of a screenshot, 0 (black) to 255.
  double darkest(const fs::path& shot, double x0, double y0, double x1, double y1) {
    const std::string crop = std::to_string(static_cast<int>(x1 - x0)) + "x" +
                             std::to_string(static_cast<int>(y1 - y0)) + "+" +
                             std::to_string(static_cast<int>(x0)) + "+" + std::to_string(static_cast<int>(y0));
    const std::string out = quarn_testkit::command_output("convert " + quote(shot) + " -crop " + crop +
                                                          " +repage -colorspace Gray -format '%[fx:minima*255]' info:");
    return out.empty() ? 255.0 : std::stod(out);
  }

  bool saved() {
    auto dirty = [&] { return c.ask({"state"})["documents"][0]["dirty"] == true; };
    bool changed = false;
    for (int i = 0; i < 50 && !(changed = dirty()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!changed) return false;
    c.ask({"command", "id=file.save"});
    for (int i = 0; i < 50 && dirty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return !dirty();
  }

  Controlled c;
  fs::path file;
};

// "dolor" and "amet," of the first paragraph's first row, in points from the
// page's top-left corner, as mutool reads the sample.
constexpr double kDolor[4] = {153.39, 179.96, 173.39, 190.87};
constexpr double kAmet[2] = {208.0, 185.4};

TEST_F(UiParagraph, AWordReplacedByDoubleClickKeepsTheParagraphsRows) {
  const std::vector<ReadLine> before = read_lines(file);
  ASSERT_GE(before.size(), 4u);
  const json rect = edit_mode();
  const double x0 = rect[0].get<double>(), y0 = rect[1].get<double>();
  const double zoom = (rect[2].get<double>() - x0) / 595.276;
  const auto sx = [&](double x) { return x0 + x * zoom; };
  const auto sy = [&](double y) { return y0 + y * zoom; };

  ASSERT_TRUE(double_click(sx((kDolor[0] + kDolor[2]) / 2), sy((kDolor[1] + kDolor[3]) / 2)));
  // The selected word is drawn over its highlight, not hidden by it.
  const fs::path shot = c.home.root() / "selected.png";
  ASSERT_EQ(c.ui({"screenshot", "--out", shot.string()}).status, 0);
  EXPECT_LT(darkest(shot, sx(kDolor[0]) + 1, sy(kDolor[1]) + 1, sx(kDolor[2]) - 1, sy(kDolor[3]) - 1), 80)
      << "the selected word's glyphs are not drawn";

  c.ask({"type", "text=bread"});
  EXPECT_NE(editor_text().value_or("").find("Lorem ipsum bread sit amet"), std::string::npos);
  c.ask({"key", "key=Enter", "modifiers=[\"ctrl\"]"});
  ASSERT_TRUE(saved());

  const std::vector<ReadLine> after = read_lines(file);
  ASSERT_EQ(after.size(), before.size()) << "the paragraph keeps its rows and the page its lines";
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_NEAR(after[i].y0, before[i].y0, 0.05) << after[i].text;
    EXPECT_NEAR(after[i].x0, before[i].x0, 0.05) << after[i].text;
    EXPECT_NEAR(after[i].x1, before[i].x1, 0.1) << after[i].text << " leaves its right edge";
  }
  EXPECT_EQ(after[0].text, before[0].text) << "the heading keeps its gap";
  EXPECT_EQ(after[1].text.rfind("Lorem ipsum bread sit amet", 0), 0u) << after[1].text;
  EXPECT_NE(after[1].text.find("tempor"), std::string::npos) << "the row keeps its last word: " << after[1].text;
  for (std::size_t i = 2; i < after.size(); ++i) EXPECT_EQ(after[i].text, before[i].text);
}

TEST_F(UiParagraph, AfterEscapeADoubleClickOpensTheParagraphAgain) {
  const json rect = edit_mode();
  const double x0 = rect[0].get<double>(), y0 = rect[1].get<double>();
  const double zoom = (rect[2].get<double>() - x0) / 595.276;
  ASSERT_TRUE(double_click(x0 + kDolor[0] * zoom + 4, y0 + 185.4 * zoom));
  c.ask({"key", "key=Escape"});
  for (int i = 0; i < 20 && editor_text(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_FALSE(editor_text()) << "Escape closes the editor";

  // The paragraph stays selected as an object; a double click on a word of
  // it opens the editor with that word selected, so typing replaces it.
  ASSERT_TRUE(double_click(x0 + kAmet[0] * zoom, y0 + kAmet[1] * zoom));
  c.ask({"type", "text=bread"});
  const std::string typed = editor_text().value_or("");
  EXPECT_NE(typed.find("Lorem ipsum dolor sit bread consetetur"), std::string::npos) << typed;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
