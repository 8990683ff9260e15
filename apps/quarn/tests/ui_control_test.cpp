// The UI control channel end to end: the real desktop program started with a
// control file, driven only through `quarn-cli ui` processes, as an agent or
// a later test drives it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controlled.hpp"
#include "launch_support.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/paths.hpp"
#include "quarn_testkit/corpus.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using launch_support::Home;
using launch_support::Running;
using nlohmann::json;

const std::string kCli = quarn_testkit::paths::cli_exe();
const fs::path kCorpus = quarn_testkit::corpus_dir();

using launch_support::Controlled;

// Each case drives a quarn of its own. The case checks first what else it
// needs (samples, tools, the recognition models), so that one it skips
// starts nothing, then starts the program.
class UiControl : public ::testing::Test {
 protected:
  // Tells `start` whether the launched program is given the models folder through QUARN_MODELS.
  enum class Models { None, Given };

  static fs::path models_dir() { return quarn_testkit::paths::models_dir(); }
  // One model stands for the whole set: the text detection model, either as an .onnx file or under
  // its bare name.
  static bool models_fetched() {
    const fs::path models = models_dir();
    return fs::exists(models / "text-detection.onnx") || fs::exists(models / "text-detection");
  }

  // Starts quarn, with the fetched recognition models when asked, and waits
  // until its control channel serves.
  void start(Models models = Models::None) {
    // The variable is set in the test's own environment, which a started process inherits, and is
    // taken out again right after the launch so that later cases in this process don't pass it on.
    if (models == Models::Given) ::setenv("QUARN_MODELS", models_dir().c_str(), 1);
    c.launch();
    if (models == Models::Given) ::unsetenv("QUARN_MODELS");
    // A fatal assertion leaves only the function it stands in. That is why the cases wrap the call
    // in ASSERT_NO_FATAL_FAILURE: it stops them when the channel didn't come up.
    ASSERT_TRUE(c.serving()) << c.quarn->err();
  }

  // Holds the home folder, the control file's path and the running program. Nothing is launched
  // before `start`, which may be called again after the program was stopped.
  Controlled c;
};

// For paths put into a shell command. Single quotes keep spaces and dollar signs as they are; a
// path with a single quote in it would end the quoting early.
std::string quote(const fs::path& p) { return "'" + p.string() + "'"; }

// The pixels of a PNG as 8-bit RGB, read by ImageMagick; empty when it can't.
std::string rgb_of(const fs::path& png) {
  // Three bytes a pixel, row after row from the top, so a w × h picture gives exactly w * h * 3
  // bytes.
  return quarn_testkit::command_output("convert " + quote(png) + " -depth 8 rgb:- 2>/dev/null");
}
// Gives width and height with one space between and no line end, such as "1280 800", so it can be
// compared with a string built from two numbers.
std::string size_of(const fs::path& png) {
  return quarn_testkit::command_output("identify -format '%w %h' " + quote(png) + " 2>/dev/null");
}

// A page that is only a 216 dpi grey picture of `line`, as a scanner gives it.
void write_scan(const fs::path& file, const std::string& line) {
  // The intermediate text.pdf and text.pgm are written beside `file` and stay there, so `file`
  // must have another name. `line` goes into a PDF string as it is, so it must not hold a
  // backslash or an unmatched parenthesis.
  const fs::path folder = file.parent_path();
  quarn_testkit::PdfBuilder text;
  text.add_font("F1", "Helvetica");
  text.add_page("BT /F1 30 Tf 24 50 Td (" + line + ") Tj ET", 300, 120);
  const auto text_bytes = text.build();
  const fs::path text_file = folder / "text.pdf";
  std::ofstream(text_file, std::ios::binary)
      .write(reinterpret_cast<const char*>(text_bytes.data()), static_cast<std::streamsize>(text_bytes.size()));
  // 216 dpi is three pixels a point, so the 300 × 120 point page becomes 900 × 360 pixels. With
  // -singlefile the output name gets no page number, which is why text.pgm can be opened below.
  quarn_testkit::command_output("pdftoppm -r 216 -gray -singlefile " + quote(text_file) + " " + quote(folder / "text"));
  std::ifstream pgm(folder / "text.pgm", std::ios::binary);
  std::string magic;
  int width = 0, height = 0, depth = 0;
  pgm >> magic >> width >> height >> depth;
  // Exactly one whitespace byte ends a PGM header. It is taken with get() because a further >>
  // would skip whitespace, and pixel values can look like whitespace.
  pgm.get();
  // One byte a pixel: 900 × 360 gives 324,000. The cast comes before the product, so the
  // multiplication is done in size_t.
  std::string pixels(static_cast<std::size_t>(width) * height, '\0');
  pgm.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  // P5 marks a binary grey picture. When pdftoppm wrote nothing, `magic` is empty and the helper
  // ends here, before `file` is written.
  ASSERT_EQ(magic, "P5");
  quarn_testkit::PdfBuilder b;
  const auto image = b.add_flate_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(width) +
                                            " /Height " + std::to_string(height) +
                                            " /ColorSpace /DeviceGray /BitsPerComponent 8",
                                        pixels);
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
  // An image is drawn into the unit square; this matrix stretches it over the whole 300 × 120
  // point page. The page has no text operator, so text found in it later must come from
  // recognition.
  b.add_page("q 300 0 0 120 0 0 cm /Im1 Do Q", 300, 120);
  const auto bytes = b.build();
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Follows one session from the control file's contents through the state report and a checked
// screenshot to the ordinary end of the program.
TEST_F(UiControl, ControlFileStateAndScreenshotThroughTheCli) {
  ASSERT_NO_FATAL_FAILURE(start());

  struct stat st {};
  ASSERT_EQ(::stat(c.control.c_str(), &st), 0);
  // The file holds the token, so only its owner may read or write it. The mask leaves the
  // permission bits and drops the file type that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const json file = json::parse(cli_test::slurp(c.control));
  EXPECT_EQ(file["pid"], c.quarn->pid());
  const std::string token = file["token"].get<std::string>();
  EXPECT_EQ(token.size(), 32u);
  // Lower-case hexadecimal digits only: 32 of them make 128 bits.
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The port in the file must be the one announced on the error output, so that both ways of
  // finding the channel lead to the same place.
  const std::string line = "UI control channel on 127.0.0.1:" + std::to_string(file["port"].get<int>());
  EXPECT_NE(c.quarn->err().find(line), std::string::npos) << c.quarn->err();

  const cli_test::Run state = c.ui({"state"});
  ASSERT_EQ(state.status, 0) << state.err;
  const json s = json::parse(state.out);
  EXPECT_TRUE(s["active"].is_null()) << state.out;
  EXPECT_EQ(s["home"], true);
  EXPECT_EQ(s["documents"], json::array());
  // Pretty, with every object's keys in byte order.
  EXPECT_EQ(state.out, s.dump(2) + "\n");

  EXPECT_EQ(c.ask({"command", "id=view.theme.dark"}), json({{"ran", "view.theme.dark"}}));
  // The theme's colours fade in; the picture counts once the central panel
  // (near the bottom-right corner) has the dark theme's sunken colour.
  const fs::path shot = c.home.root() / "s.png";
  std::string pixels, size;
  bool dark = false;
  for (int i = 0; i < 40 && !dark; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The old picture is removed first, so the pixels read below can only come from this round's
    // screenshot.
    fs::remove(shot);
    const json answer = c.ask({"screenshot", "--out", shot.string()});
    // With --out the picture goes to the file, and the answer's field holds a note about where
    // instead of the data.
    ASSERT_EQ(answer["png_base64"], "written to " + shot.string()) << answer.dump();
    size = size_of(shot);
    pixels = rgb_of(shot);
    const int w = answer["width"].get<int>(), h = answer["height"].get<int>();
    ASSERT_EQ(size, std::to_string(w) + " " + std::to_string(h));
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(w) * h * 3);
    // Offset of the pixel 20 in from the right and bottom edges. At 1280 × 800 that is (780 × 1280
    // + 1260) × 3 = 2,998,980, within the 3,072,000 bytes checked just above.
    const std::size_t at = (static_cast<std::size_t>(h - 20) * w + (w - 20)) * 3;
    dark = pixels.compare(at, 3, "\x19\x19\x1C") == 0;
  }
  EXPECT_TRUE(dark);

  // The same pixels as the X server's own copy of the window, within the
  // rounding of a few anti-aliased pixels the window tests allow.
  const std::string id = quarn_testkit::command_output("xwininfo -root -tree | grep '\"QUARN\"' | awk '{print $1}' | head -1");
  // An empty result means that no window of that title was found; the import below needs an id to
  // name its window.
  ASSERT_FALSE(id.empty());
  const fs::path imported = c.home.root() / "import.png";
  // The command's output ends in a line break, which would split the shell command in two, so the
  // id is cut off before it.
  ASSERT_EQ(std::system(("import -window " + id.substr(0, id.find('\n')) + " " + quote(imported)).c_str()), 0);
  EXPECT_EQ(size_of(imported), size);
  const std::string x = rgb_of(imported);
  // Equal lengths have to hold before the loop, which reads both strings at the same offsets.
  ASSERT_EQ(x.size(), pixels.size());
  std::size_t differ = 0;
  int worst = 0;
  // Goes pixel by pixel. `most` is the largest difference among the three channels: (25, 25, 28)
  // against (25, 26, 28) gives 1, which adds one to `differ` and lifts `worst` to 1. The bytes are
  // read as unsigned, since as signed ones 127 and 128 would lie 255 apart.
  for (std::size_t i = 0; i < x.size(); i += 3) {
    int most = 0;
    for (std::size_t k = 0; k < 3; ++k)
      most = std::max(most, std::abs(int(static_cast<unsigned char>(x[i + k])) - int(static_cast<unsigned char>(pixels[i + k]))));
    differ += most != 0;
    worst = std::max(worst, most);
  }
  // Both limits are needed: no channel may be off by more than one step, and fewer than 16 pixels
  // may be off at all.
  EXPECT_LE(worst, 1);
  EXPECT_LT(differ, 16u);

  // --out names where the screenshot goes: a file already there is
  // written over with the new picture.
  { std::ofstream(shot, std::ios::binary | std::ios::trunc) << "old"; }
  const cli_test::Run again = c.ui({"screenshot", "--out", shot.string()});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("written to " + shot.string()), std::string::npos) << again.out;
  // The first eight bytes are the PNG signature, so the text "old" was replaced and not added to.
  EXPECT_EQ(cli_test::slurp(shot).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  // The token is in no log.
  EXPECT_EQ(c.quarn->err().find(token), std::string::npos);
  EXPECT_EQ(cli_test::slurp(c.home.logs() / "quarn.log").find(token), std::string::npos);
  // No document was opened, so nothing unsaved holds the program back and it ends by itself with
  // status 0.
  EXPECT_EQ(c.quarn->stop(), 0) << c.quarn->err();
}

// The state report as an agent reads it: the home screen, two tabs with the
// second active, the selected tool by its option name (a comment tool, a
// form-field tool, the eighth custom stamp) and the tools pane that names
// what it shows only while it is open.
TEST_F(UiControl, TheStateReportNamesTabsAndToolsThroughTheCli) {
  // Eight custom stamps, as an earlier session left them.
  json stamps = json::array();
  // Numbered from 0, so the eighth stamp is S7, the one the case "custom-stamp-7" selects further
  // down.
  for (int i = 0; i < 8; ++i)
    stamps.push_back({{"category", "Mine"}, {"name", "S" + std::to_string(i)}, {"file", ""}, {"page", 0}, {"data", ""}});
  // Written before `start`, so that the program finds the stamps in its settings when it comes up.
  const fs::path prefs = c.home.root() / "config" / "QUARN" / "data" / "storage.json";
  fs::create_directories(prefs.parent_path());
  // Encoded twice: the value under "quarn" is not an object but a string that holds the JSON text
  // of one. The inner dump() makes that string, the outer one the file.
  std::ofstream(prefs) << json{{"quarn", json{{"custom_stamps", stamps}}.dump()}}.dump();
  ASSERT_NO_FATAL_FAILURE(start());

  json state = c.ask({"state"});
  EXPECT_TRUE(state["active"].is_null()) << state.dump();
  EXPECT_EQ(state["home"], true);
  EXPECT_EQ(state["documents"], json::array());
  ASSERT_TRUE(state["combine"].is_object()) << state.dump();
  EXPECT_TRUE(state["combine"]["showing"].is_boolean());
  EXPECT_EQ(state["combine"]["files"], json::array());

  std::vector<fs::path> files;
  for (const char* name : {"first.pdf", "second.pdf"}) {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1", "Helvetica");
    for (int i = 0; i < 3; ++i) b.add_page("BT /F1 24 Tf 72 700 Td (Page) Tj ET\n");
    const auto bytes = b.build();
    files.push_back(c.home.root() / name);
    std::ofstream(files.back(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The first file is waited for before the second is asked for. This settles the tab order that
  // the checks rely on: first.pdf in tab 0, second.pdf in tab 1.
  c.open_and_wait(files[0]);
  c.ask({"open", "path=" + files[1].string()});
  for (int i = 0; i < 100; ++i) {
    state = c.ask({"state"});
    // Two listed documents aren't enough: the loop also waits until the second is the active one.
    // The size is tested first, so entry 1 exists when its "doc" is read.
    if (state["documents"].size() == 2 && state["active"].is_object() && state["active"]["doc"] == state["documents"][1]["doc"])
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(state["documents"].size(), 2u) << state.dump();
  EXPECT_EQ(state["documents"][0]["tab"], 0);
  EXPECT_EQ(state["documents"][0]["active"], false);
  EXPECT_EQ(state["documents"][1]["tab"], 1);
  EXPECT_EQ(state["documents"][1]["active"], true);
  EXPECT_EQ(state["documents"][1]["name"], "second.pdf");
  EXPECT_EQ(state["documents"][1]["pages"], 3);
  EXPECT_EQ(state["home"], false);
  EXPECT_EQ(state["active"]["page"], 1);
  EXPECT_EQ(state["combine"]["showing"], false);
  // Presence is checked by itself because `state` is not const: reading a missing key with []
  // yields null, and the null check below would then pass for a key that isn't reported.
  for (const char* key : {"selected_comment", "selected_comments", "comment_composer_open", "auto_scrolling"})
    EXPECT_TRUE(state["active"].contains(key)) << key;
  EXPECT_TRUE(state["active"]["selected_comment"].is_null());
  EXPECT_EQ(state["active"]["selected_comments"], json::array());
  EXPECT_EQ(state["active"]["comment_composer_open"], false);
  EXPECT_EQ(state["active"]["auto_scrolling"], false);

  // `how` picks the way the tool is chosen, `value` is what is sent and `name` is what the state
  // must report. The two can differ: the command form.add.signature is reported as
  // field-signature.
  struct Case {
    const char* how;
    const char* value;
    const char* name;
  };
  const Case cases[] = {
      {"command", "comment.freetext", "freetext"},
      {"command", "form.add.signature", "field-signature"},
      {"set", "custom-stamp-7", "custom-stamp-7"},
      {"set", "stamp-approved", "stamp-approved"},
      {"set", "hand", "hand"},
  };
  for (const Case& k : cases) {
    // Commands go by their id; tools without one in this table are set through the key "quick",
    // under the same name the state reports.
    if (std::string(k.how) == "command") c.ask({"command", std::string("id=") + k.value});
    else c.ask({"set", "key=quick", std::string("value=") + k.value});
    EXPECT_EQ(c.ask({"state"})["quick_tool"], k.name) << k.value;
  }

  // Closed, the tools pane names nothing, whatever it showed last.
  c.ask({"command", "id=ui.panel", "panel=tools", "open=true"});
  // Opened first, so that the null after closing shows a change and not a pane that had been empty
  // from the start.
  EXPECT_FALSE(c.ask({"state"})["left_panel"].is_null());
  c.ask({"command", "id=ui.panel", "panel=tools", "open=false"});
  EXPECT_TRUE(c.ask({"state"})["left_panel"].is_null());
  c.quarn->kill();
}

TEST_F(UiControl, TabsMenusKeysAndQuitThroughTheCli) {
  const fs::path first = kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
  const fs::path second = kCorpus / "006-pdflatex-outline/pdflatex-outline.pdf";
  if (!fs::exists(first) || !fs::exists(second)) GTEST_SKIP() << "the sample files are not in " << kCorpus;
  ASSERT_NO_FATAL_FAILURE(start());

  for (const fs::path& p : {first, second}) {
    const json opened = c.ask({"open", "path=" + p.string()});
    // Either answer will do: the document may be open already or still on its way. The loop below
    // settles it by the list of tabs.
    EXPECT_TRUE(opened.contains("opened") || opened.contains("pending")) << opened.dump();
  }
  // "pending" until state lists both tabs.
  json state;
  for (int i = 0; i < 100; ++i) {
    state = c.ask({"state"});
    if (state["documents"].size() >= 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(state["documents"].size(), 2u) << state.dump();
  EXPECT_EQ(state["home"], false);
  // Opening a file that already has a tab brings that tab to the front, and the answer says so
  // with "focused".
  EXPECT_EQ(c.ask({"open", "path=" + first.string()}), json({{"focused", true}, {"opened", first.string()}}));

  // A file that isn't there fails with its own reason, at once or as the
  // open worker's notice.
  const fs::path missing = c.home.root() / "missing.pdf";
  const cli_test::Run gone = c.ui({"open", "path=" + missing.string()});
  // Both outcomes are accepted. With status 0 the reason has to turn up as a notice within 50
  // rounds; otherwise it is on the CLI's error output, behind the program's name.
  if (gone.status == 0) {
    std::string notice;
    for (int i = 0; i < 50 && notice.empty(); ++i) {
      const json now = c.ask({"state"});
      if (now["notice"].is_string()) notice = now["notice"].get<std::string>();
      else std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(notice.starts_with("Couldn't read")) << notice;
  } else {
    EXPECT_TRUE(gone.err.starts_with("quarn-cli: Couldn't read")) << gone.err;
  }

  // The File menu opens by its label and lists its items; Escape closes it.
  EXPECT_EQ(c.ask({"click", "label=File"})["label"], "File");
  // Counted while the menu is open; the number is the yardstick for the check after Escape.
  const json items = c.ask({"inspect", "role=MenuItem"});
  EXPECT_GT(items["count"].get<int>(), 3) << items.dump();
  c.ask({"key", "key=Escape"});
  // The count has to fall, not to reach zero, so menu items listed elsewhere in the window would
  // not upset the check.
  EXPECT_LT(c.ask({"inspect", "role=MenuItem"})["count"].get<int>(), items["count"].get<int>());

  // With an unsaved edit, quitting asks first and the save prompt shows.
  EXPECT_EQ(c.ask({"command", "id=page.rotate"}), json({{"ran", "page.rotate"}}));
  // Run through `ui` and not `ask`, because the raw text matters here: a quit that is held back
  // still ends with status 0, and the answer alone says that a confirmation is needed.
  const cli_test::Run quit = c.ui({"quit"});
  EXPECT_EQ(quit.status, 0) << quit.err;
  EXPECT_EQ(quit.out, "{\n  \"needs_confirmation\": true,\n  \"quitting\": false\n}\n");
  EXPECT_EQ(c.ask({"state"})["close_prompt"], true);
  // The save prompt is still open and the rotation unsaved, so the program is ended by force.
  c.quarn->kill();
}

// Follows one preference from the search field through its check box and the closing of the window
// to the settings file on disk.
TEST_F(UiControl, PreferencesSearchAndACheckBoxThroughTheCli) {
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(c.ask({"command", "id=app.preferences"}), json({{"ran", "app.preferences"}}));
  // Gives -1 when the answer isn't an object. That is neither above 0 nor equal to 0, so a failed
  // inspect passes neither for a shown window nor for a closed one.
  auto count_of = [&](const std::string& query) {
    const json found = c.ask({"inspect", "query=" + query});
    return found.is_object() ? found["count"].get<int>() : -1;
  };
  // The window is up once its search field is listed.
  bool shown = false;
  for (int i = 0; i < 50 && !shown; ++i) {
    shown = count_of("Search settings") > 0;
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(shown);

  // "inspect" finds a widget by part of its label, while "focus" is given the full label with its
  // ellipsis.
  c.ask({"focus", "label=Search settings\u2026"});
  EXPECT_EQ(c.ui({"type", "text=theme"}).status, 0);
  // Both theme cards match; the header counts them a frame later.
  bool counted = false;
  for (int i = 0; i < 50 && !counted; ++i) {
    counted = count_of("2 matches") > 0;
    if (!counted) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(counted) << c.ask({"inspect", "role=Label"}).dump();

  // A check box next to the match writes its preference at once; OK
  // closes the window.
  EXPECT_EQ(c.ask({"click", "label=Highlight fields"})["label"], "Highlight fields");
  c.ask({"click", "label=OK"});
  bool closed = false;
  for (int i = 0; i < 50 && !closed; ++i) {
    // Clicking OK doesn't prove that the window has gone; the loop waits until its search field is
    // no longer listed.
    closed = count_of("Search settings") == 0;
    if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(closed);
  // The program is stopped before the settings are read, so the files looked through below are
  // those it left behind.
  EXPECT_EQ(c.quarn->stop(), 0) << c.quarn->err();
  // The changed preference was saved on the way out.
  bool saved = false;
  // The search goes through the .json files anywhere below the config folder, so the test doesn't
  // depend on where the settings are kept.
  for (const auto& entry : fs::recursive_directory_iterator(c.home.root() / "config"))
    if (entry.is_regular_file() && entry.path().extension() == ".json") {
      // The record is stored as one escaped string value.
      std::string text = cli_test::slurp(entry.path());
      // In the file the record reads \"highlight_fields\":false. Without the backslashes the plain
      // search text matches. The value is false, so the one click switched the box off.
      std::erase(text, '\\');
      saved = saved || text.find("\"highlight_fields\":false") != std::string::npos;
    }
  EXPECT_TRUE(saved);
}

// A picture opened like a document becomes a new unsaved PDF tab named
// after it.
TEST_F(UiControl, APictureOpensAsAnUnsavedPdf) {
  ASSERT_NO_FATAL_FAILURE(start());
  static const unsigned char kPng[] =
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08"
      "\x00\x00\x00\x00\x57\xdd\x52\xf8\x00\x00\x00\x0e\x49\x44\x41\x54\x78\x9c\x63\xe0\x12\x61\x90\xd3\x00"
      "\x00\x00\xec\x00\x65\xe0\xf8\x5c\xd3\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
  const fs::path picture = c.home.root() / "a.png";
  {
    // The inner block closes the stream, and so writes out its buffer, before the program is asked
    // to open the picture.
    std::ofstream out(picture, std::ios::binary);
    // A string literal ends in a zero byte that sizeof counts; it doesn't belong to the picture.
    out.write(reinterpret_cast<const char*>(kPng), sizeof kPng - 1);
  }
  json state = c.open_and_wait(picture);
  ASSERT_EQ(state["documents"].size(), 1u) << state.dump();
  EXPECT_EQ(state["documents"][0]["name"], "a.pdf");
  // A null path: the new PDF has no file behind it yet, and it counts as dirty for the same
  // reason.
  EXPECT_EQ(state["documents"][0]["path"], nullptr);
  EXPECT_EQ(state["documents"][0]["dirty"], true);
  EXPECT_EQ(state["documents"][0]["pages"], 1);
  c.quarn->kill();
}

// The title typed into the dialog is never saved here. That it was applied is read from the undo
// notice, which names the step taken back.
TEST_F(UiControl, DocumentPropertiesThroughTheCli) {
  const fs::path sample = kCorpus / "001-trivial/minimal-document.pdf";
  if (!fs::exists(sample)) GTEST_SKIP() << "the sample files are not in " << kCorpus;
  ASSERT_NO_FATAL_FAILURE(start());
  const fs::path file = c.home.root() / "described.pdf";
  fs::copy_file(sample, file);
  json state = c.open_and_wait(file);
  ASSERT_EQ(state["documents"].size(), 1u) << state.dump();

  EXPECT_EQ(c.ask({"command", "id=file.properties"}), json({{"ran", "file.properties"}}));
  // Nothing differs yet: the footer offers Close alone.
  auto labelled = [&](const std::string& label) {
    // The query can match more widgets than the one meant, so the label is compared in full
    // afterwards.
    const json buttons = c.ask({"inspect", "role=Button", "query=" + label});
    return std::ranges::any_of(buttons["widgets"], [&](const json& w) { return w.value("label", "") == label; });
  };
  EXPECT_TRUE(labelled("Close"));
  EXPECT_FALSE(labelled("OK"));
  c.ask({"focus", "label=Title"});
  c.ask({"type", "text=Through the channel"});
  // The footer offers OK from the frame that drew the changed title.
  bool offered = false;
  for (int i = 0; i < 30 && !offered; ++i) {
    offered = labelled("OK");
    if (!offered) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // On failure the message lists the text fields, which shows whether the typed title arrived in
  // one.
  EXPECT_TRUE(offered) << c.ask({"inspect", "role=TextInput"}).dump();
  c.ask({"click", "label=OK"});
  // Applied as one step with the dialog's own label.
  const json undone = c.ask({"command", "id=edit.undo"});
  EXPECT_EQ(undone, json({{"ran", "edit.undo"}})) << undone.dump();
  std::string notice;
  // Takes the first notice that appears. The state carries no string there until one is shown.
  for (int i = 0; i < 50 && notice.empty(); ++i) {
    const json now = c.ask({"state"});
    if (now["notice"].is_string()) notice = now["notice"].get<std::string>();
    else std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The notice is "Undid" and the step's label. One undo is enough, so the dialog's change was a
  // single step.
  EXPECT_EQ(notice, "Undid Change document properties");
  c.quarn->kill();
}

TEST_F(UiControl, ANewBlankPdfAndItsSpaceAuditThroughTheCli) {
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(c.ask({"command", "id=create.blank"}), json({{"ran", "create.blank"}}));
  // Read once, without a loop: the new document has to be there when the command has answered.
  json state = c.ask({"state"});
  ASSERT_EQ(state["documents"].size(), 1u) << state.dump();
  EXPECT_EQ(state["documents"][0]["name"], "Untitled.pdf");
  EXPECT_EQ(state["documents"][0]["dirty"], true);
  EXPECT_EQ(state["documents"][0]["pages"], 1);

  EXPECT_EQ(c.ask({"command", "id=optimize.advanced"}), json({{"ran", "optimize.advanced"}}));
  // Each window is waited for before the next click, as that click names a widget inside it.
  ASSERT_TRUE(c.shown("PDF Optimizer"));
  c.ask({"click", "label=Audit space usage\u2026"});
  EXPECT_TRUE(c.shown("Space Audit"));
  // The total's share in the audit. It appears once the space has been added up.
  EXPECT_TRUE(c.shown("100.00%"));
  // The new document is unsaved: the program would stay asking whether to save it.
  c.quarn->kill();
}

// Edits a paragraph in place: the click's position is worked out from poppler's word boxes, the
// text is typed through the channel, and the saved file is read back with pdftotext.
TEST_F(UiControl, EditingAParagraphThroughTheCli) {
  const fs::path sample = kCorpus / "002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf";
  if (!fs::exists(sample)) GTEST_SKIP() << "the sample files are not in " << kCorpus;
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
  ASSERT_NO_FATAL_FAILURE(start());
  const fs::path file = c.home.root() / "paragraph.pdf";
  fs::copy_file(sample, file);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);  // the corpus is read-only
  c.ask({"open", "path=" + file.string()});
  json page;
  // `page` stays null until a page is on screen; then it holds that page's rectangle as left, top,
  // right and bottom in window units.
  for (int i = 0; i < 100 && page.is_null(); ++i) {
    const json state = c.ask({"state"});
    if (state["active"].is_object() && !state["active"]["pages_on_screen"].empty())
      page = state["active"]["pages_on_screen"][0]["rect"];
    else std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(page.is_array());
  EXPECT_EQ(c.ask({"command", "id=edit.edit_text"}), json({{"ran", "edit.edit_text"}}));
  // The first line's middle, from poppler's word boxes (points from the top
  // of the 595.3 x 841.9 page).
  const std::string boxes = quarn_testkit::command_output("pdftotext -bbox " + quote(file) + " - 2>/dev/null");
  const auto at = boxes.find("<word xMin=\"");
  ASSERT_NE(at, std::string::npos) << boxes;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Four numbers have to be read. Fewer mean that the tag looks different, and the position worked
  // out from them would be meaningless.
  ASSERT_EQ(std::sscanf(boxes.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0, &x1, &y1), 4);
  const double left = page[0].get<double>(), top = page[1].get<double>();
  // Window units per point. Poppler counts y from the top, as the window does, so nothing is
  // turned over. With the page's left edge at 100 and a scale of 1.5, a word from 57 to 90 points
  // has its middle at 100 + 73.5 × 1.5 = 210.25.
  const double scale = (page[2].get<double>() - left) / 595.304;
  const double x = left + (x0 + x1) / 2 * scale, y = top + (y0 + y1) / 2 * scale;
  c.ask({"click", "x=" + std::to_string(x), "y=" + std::to_string(y)});
  bool open = false;
  for (int i = 0; i < 50 && !open; ++i) {
    const json fields = c.ask({"inspect", "role=TextInput"});
    // Typed text goes to whatever has the keyboard, so the test waits for the editing line before
    // it types.
    open = std::ranges::any_of(fields["widgets"], [](const json& w) { return w.value("label", "") == "Text editing line"; });
    if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(open);
  EXPECT_EQ(c.ui({"type", "text=Channel "}).status, 0);
  // Ends the editing and hands the change to the document; the loop below waits for it to count as
  // dirty before the save is sent.
  EXPECT_EQ(c.ui({"key", "key=Enter", "modifiers=[\"ctrl\"]"}).status, 0);
  for (int i = 0; i < 50; ++i) {
    const json state = c.ask({"state"});
    if (state["documents"][0]["dirty"] == true) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(c.ask({"command", "id=file.save"}), json({{"ran", "file.save"}}));
  std::string text;
  // The save may still be under way after its answer, so the file is read again until the new word
  // is in it or the rounds run out.
  for (int i = 0; i < 50 && text.find("Channel") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    text = quarn_testkit::command_output("pdftotext " + quote(file) + " - 2>/dev/null");
  }
  // rfind with position 0 looks at the very start alone, so the typed word has to come before
  // everything else on the page, with the old text following it.
  EXPECT_EQ(text.rfind("Channel Lorem ipsum", 0), 0u) << text;
}

// Staging is checked by the rows in the list, once after adding the same document twice and once
// after the undo.
TEST_F(UiControl, CombineTabStagesAnOpenDocumentThroughTheCli) {
  const fs::path sample = kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
  if (!fs::exists(sample)) GTEST_SKIP() << "the sample files are not in " << kCorpus;
  ASSERT_NO_FATAL_FAILURE(start());
  json state = c.open_and_wait(sample);
  ASSERT_EQ(state["documents"].size(), 1u) << state.dump();

  EXPECT_EQ(c.ask({"command", "id=page.combine"}), json({{"ran", "page.combine"}}));
  // The role narrows the search to the list, as the document's tab bears the same name. Matches on
  // the exact label are counted, so a document staged twice would give 2.
  auto rows = [&] {
    const json found = c.ask({"inspect", "role=ListBoxOption", "query=pdflatex-4-pages.pdf"});
    return std::ranges::count_if(found["widgets"], [](const json& w) { return w.value("label", "") == "pdflatex-4-pages.pdf"; });
  };
  // The open document is staged once, however often it is added.
  for (int i = 0; i < 2; ++i) c.add_open_document("pdflatex-4-pages.pdf");
  std::ptrdiff_t shown = 0;
  for (int i = 0; i < 30 && shown == 0; ++i) {
    shown = rows();
    if (shown == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(shown, 1);
  // Undo takes the staging back while the Combine tab is in front.
  EXPECT_EQ(c.ask({"command", "id=edit.undo"}), json({{"ran", "edit.undo"}}));
  // The same variable is carried on from 1 and now waited down to 0.
  for (int i = 0; i < 30 && shown != 0; ++i) {
    shown = rows();
    if (shown != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(shown, 0);
}

TEST_F(UiControl, CombineGridShowsThumbnailsAndPreviewsAPageThroughTheCli) {
  const fs::path sample = kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
  if (!fs::exists(sample)) GTEST_SKIP() << "the sample files are not in " << kCorpus;
  ASSERT_NO_FATAL_FAILURE(start());
  json state = c.open_and_wait(sample);
  ASSERT_EQ(state["documents"].size(), 1u) << state.dump();
  // The workspace is reported while it is closed too, as not showing.
  EXPECT_EQ(state["combine"]["showing"], false) << state.dump();
  EXPECT_EQ(c.ask({"command", "id=page.combine"}), json({{"ran", "page.combine"}}));
  c.add_open_document("pdflatex-4-pages.pdf");
  EXPECT_EQ(c.ask({"click", "label=Grid view"})["label"], "Grid view");
  // The card's picture comes from the background renderer.
  std::string thumbnail;
  // rfind("Ready", 0) is 0 only when the text begins with "Ready". Until then the picture is still
  // in the making, or not listed at all.
  for (int i = 0; i < 100 && thumbnail.rfind("Ready", 0) != 0; ++i) {
    state = c.ask({"state"});
    if (state["combine"].is_object() && !state["combine"]["thumbnails"].empty())
      thumbnail = state["combine"]["thumbnails"][0].get<std::string>();
    if (thumbnail.rfind("Ready", 0) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Thumbnails count pages from 0, while the preview further down reports its first page as 1.
  EXPECT_EQ(thumbnail.rfind("Ready { page: 0,", 0), 0u) << state.dump();
  EXPECT_EQ(state["combine"]["view"], "grid");
  EXPECT_EQ(state["combine"]["showing"], true);
  EXPECT_EQ(state["combine"]["files"], json::array({"pdflatex-4-pages.pdf"}));
  // The card (the list option: the document's tab has the same name) is
  // selected by a click; with the pointer over it, its toolbar offers the preview.
  const json cards = c.ask({"inspect", "role=ListBoxOption", "query=pdflatex-4-pages.pdf"});
  std::string card;
  json rect;
  // Keeps both the id, for the click, and the rectangle, for the pointer's move. Both stem from
  // one answer and so belong to the same card.
  for (const json& w : cards["widgets"])
    if (w.value("label", "") == "pdflatex-4-pages.pdf") {
      card = w["id"].get<std::string>();
      rect = w["rect"];
    }
  ASSERT_FALSE(card.empty()) << cards.dump();
  // Clicked by id, because the label would fit the document's tab as well.
  c.ask({"click", "id=" + card});
  // The clicked card has the keyboard, and the state says which it is.
  json focused;
  for (int i = 0; i < 30 && !focused.is_object(); ++i) {
    focused = c.ask({"state"})["combine"]["focused_card"];
    if (!focused.is_object()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(focused, json({{"file", "pdflatex-4-pages.pdf"}, {"position", 0}, {"page_position", 0}})) << focused.dump();
  // The middle of the card: a rectangle of [100, 200, 260, 420] gives (180, 310).
  const double cx = (rect[0].get<double>() + rect[2].get<double>()) / 2;
  const double cy = (rect[1].get<double>() + rect[3].get<double>()) / 2;
  c.ask({"move", "x=" + std::to_string(cx), "y=" + std::to_string(cy)});
  json preview;
  // The toolbar comes with the pointer, so "Preview" may not be there at first. It is clicked only
  // after an inspect has found it, and the loop ends with the click that answers with its label.
  for (int i = 0; i < 20 && !(preview.is_object() && preview.value("label", "") == "Preview"); ++i) {
    const json found = c.ask({"inspect", "query=Preview"});
    if (found.is_object() && !found["widgets"].empty()) preview = c.ask({"click", "label=Preview"});
    else std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(preview["label"], "Preview") << preview.dump();
  json shown = nullptr;
  // is_object is asked first, because "render" can be read only once a preview is reported. The
  // page is ready when that text begins with "Ready".
  for (int i = 0; i < 50 && !(shown.is_object() && shown["render"].get<std::string>().rfind("Ready", 0) == 0); ++i) {
    shown = c.ask({"state"})["combine"]["preview"];
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(shown.is_object());
  EXPECT_EQ(shown["file"], "pdflatex-4-pages.pdf");
  EXPECT_EQ(shown["page"], 1);
  // The preview has the keyboard: the key turns its page from 1 to 2 of the four.
  EXPECT_EQ(c.ui({"key", "key=ArrowRight"}).status, 0);
  for (int i = 0; i < 30 && shown["page"] != 2; ++i) {
    shown = c.ask({"state"})["combine"]["preview"];
    if (shown["page"] != 2) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(shown["page"], 2);
  // Opening the preview and turning its page leaves the selection alone: the card at position 0 is
  // still the one selected.
  EXPECT_EQ(c.ask({"state"})["combine"]["selected"], json::array({0}));
}

TEST_F(UiControl, CombineGridPageSizeAndExpandAllThroughTheCli) {
  const fs::path sample = kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
  if (!fs::exists(sample)) GTEST_SKIP() << "the sample files are not in " << kCorpus;
  ASSERT_NO_FATAL_FAILURE(start());
  json state = c.open_and_wait(sample);
  ASSERT_EQ(state["documents"].size(), 1u) << state.dump();
  EXPECT_EQ(c.ask({"command", "id=page.combine"}), json({{"ran", "page.combine"}}));
  c.add_open_document("pdflatex-4-pages.pdf");
  // The grid is the view the tab starts in; its size control reads 100 %.
  auto percent = [&] {
    const json found = c.ask({"inspect", "query=reset page size"});
    for (const json& w : found["widgets"])
      if (w.value("label", "") == "Reset page size") return w.value("value", "");
    return std::string();
  };
  // Tries a condition up to 50 times, 100 ms apart, and returns as soon as it holds. The condition
  // asks the program anew each time, so the answer isn't stale.
  auto until = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 50; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  EXPECT_TRUE(until([&] { return percent() == "100%"; })) << percent();
  EXPECT_EQ(c.ask({"state"})["combine"]["view"], "grid");
  // One step up leads from 100 % to 125 %; the reset at the end has to lead back to 100 %.
  EXPECT_EQ(c.ask({"click", "label=Larger pages"})["label"], "Larger pages");
  EXPECT_TRUE(until([&] { return percent() == "125%"; })) << percent();
  // Expand all turns the four-page file into page cards; Collapse all folds it.
  EXPECT_EQ(c.ask({"click", "label=Expand all"})["label"], "Expand all");
  // The state names the unfolded files. The sample is the only one staged, so the list has one
  // entry and is empty again after the folding.
  EXPECT_TRUE(until([&] { return c.ask({"state"})["combine"]["expanded"] == json::array({"pdflatex-4-pages.pdf"}); }))
      << c.ask({"state"}).dump();
  EXPECT_EQ(c.ask({"click", "label=Collapse all"})["label"], "Collapse all");
  EXPECT_TRUE(until([&] { return c.ask({"state"})["combine"]["expanded"].empty(); }));
  EXPECT_EQ(c.ask({"click", "label=Reset page size"})["label"], "Reset page size");
  EXPECT_TRUE(until([&] { return percent() == "100%"; })) << percent();
}

TEST_F(UiControl, ATypedSignatureMadeInTheDialogIsPlacedByAClick) {
  const fs::path sample = kCorpus / "001-trivial/minimal-document.pdf";
  if (!fs::exists(sample)) GTEST_SKIP() << "the sample files are not in " << kCorpus;
  ASSERT_NO_FATAL_FAILURE(start());
  const fs::path file = c.home.root() / "signed.pdf";
  fs::copy_file(sample, file);
  // Waits for a page on screen and not just for the tab, because the click further down needs the
  // page's rectangle.
  json state = c.open_on_screen(file);
  ASSERT_FALSE(state["active"]["pages_on_screen"].empty()) << state.dump();
  const json rect = state["active"]["pages_on_screen"][0]["rect"];

  // Nothing is saved yet: the tool asks for a signature first.
  EXPECT_EQ(c.ask({"command", "id=sign.fill.signature"}), json({{"ran", "sign.fill.signature"}}));
  // The field is found by its label and given the keyboard; the typed name then goes there.
  c.ask({"focus", "label=Type your signature."});
  EXPECT_EQ(c.ui({"type", "text=Ada Lovelace"}).status, 0);
  c.ask({"click", "label=Apply"});
  bool closed = false;
  for (int i = 0; i < 50 && !closed; ++i) {
    const json buttons = c.ask({"inspect", "role=Button", "query=Apply"});
    // The dialog is gone once no Apply button is listed. The click on the page has to wait for
    // that, as the dialog could otherwise take it.
    closed = buttons["count"] == 0;
    if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(closed);
  // 60 window units in from the page's left edge and half way down. The values are cut to whole
  // numbers when they are sent.
  const double x = rect[0].get<double>() + 60, y = (rect[1].get<double>() + rect[3].get<double>()) / 2;
  c.ask({"click", "x=" + std::to_string(int(x)), "y=" + std::to_string(int(y))});
  bool placed = false;
  for (int i = 0; i < 50 && !placed; ++i) {
    // The document was clean when opened, so the dirty flag turning true shows that the click
    // placed something.
    placed = c.ask({"state"})["documents"][0]["dirty"] == true;
    if (!placed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(placed);
  // Placed as one step with the signature's own label.
  EXPECT_EQ(c.ask({"command", "id=edit.undo"}), json({{"ran", "edit.undo"}}));
  std::string notice;
  for (int i = 0; i < 50 && notice.empty(); ++i) {
    const json now = c.ask({"state"});
    if (now["notice"].is_string()) notice = now["notice"].get<std::string>();
    else std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(notice, "Undid Add signature");
  c.quarn->kill();
}

TEST_F(UiControl, AConsoleScriptRunsThroughTheCli) {
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(c.ask({"command", "id=create.blank"}), json({{"ran", "create.blank"}}));
  EXPECT_EQ(c.ask({"command", "id=tools.js_console"}), json({{"ran", "tools.js_console"}}));
  ASSERT_TRUE(c.shown("JavaScript Console"));
  // The input field is addressed by its label, which is an example of what to type. The quotes
  // inside belong to that label.
  c.ask({"click", "label=JavaScript, e.g. getField(\"total\").value"});
  EXPECT_EQ(c.ui({"type", "text=6*7"}).status, 0);
  c.ask({"click", "label=Run"});
  // The console repeats the entered line behind a ">" and then shows its value: 6*7 gives 42.
  EXPECT_TRUE(c.shown("> 6*7"));
  EXPECT_TRUE(c.shown("42"));
  c.quarn->kill();
}

// The Action Wizard through the channel: a new action made of a watermark
// step is saved, listed with its step and written to the settings at once;
// Delete takes it out of both.
TEST_F(UiControl, AnActionMadeAndDeletedInTheWizardThroughTheCli) {
  // The program runs twice in the same home folder: the action is made in the first run, found
  // again and deleted in the second, and the settings file is read after each run has ended.
  ASSERT_NO_FATAL_FAILURE(start());
  // The enabled widgets of exactly that label, topmost (drawn last) last.
  auto labelled = [&](const std::string& label) {
    // Ids in the order in which the program lists the widgets. A widget that doesn't say whether
    // it is enabled counts as enabled.
    std::vector<std::string> ids;
    // The query folds ASCII letters only: it is asked without the ellipsis.
    const std::string query = label.substr(0, label.find("\u2026"));
    const json found = c.ask({"inspect", "query=" + query});
    for (const json& w : found["widgets"])
      if (w.value("label", "") == label && w.value("enabled", true)) ids.push_back(w.value("id", ""));
    return ids;
  };
  auto shown = [&](const std::string& label) {
    for (int i = 0; i < 50; ++i) {
      if (!labelled(label).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  // A label the window under the dialog may also show is clicked on the
  // dialog's own widget.
  auto click = [&](const std::string& label) {
    // Waits for the label, then asks again and takes the last id, the topmost widget. It returns
    // false when there is none, so the caller's ASSERT_TRUE names the step that failed.
    if (!shown(label)) return false;
    const cli_test::Run r = c.ui({"click", "id=" + labelled(label).back()});
    EXPECT_EQ(r.status, 0) << label << ": " << r.err;
    return r.status == 0;
  };
  auto stored = [&] {
    // Returns the first storage.json found below the home folder, or an empty string when there is
    // none.
    for (const auto& e : fs::recursive_directory_iterator(c.home.root()))
      if (e.path().filename() == "storage.json") {
        std::ifstream in(e.path());
        return std::string(std::istreambuf_iterator<char>(in), {});
      }
    return std::string();
  };

  EXPECT_EQ(c.ask({"command", "id=actions.wizard"}), json({{"ran", "actions.wizard"}}));
  ASSERT_TRUE(click("New Action\u2026"));
  ASSERT_TRUE(shown("Add the steps this action runs, in order."));
  c.ask({"focus", "label=Action name:"});
  c.ask({"type", "text=Proof copy"});
  ASSERT_TRUE(click("Recognize text"));
  // The click on "Recognize text" adds nothing by itself: after "Add Step" the first step in the
  // list is the watermark, the entry picked last.
  ASSERT_TRUE(click("Add watermark"));
  ASSERT_TRUE(click("Add Step"));
  ASSERT_TRUE(shown("1. Add watermark"));
  // The step's text field has the step's own line as its label. Once the text is in and the action
  // saved, that line reads "1. Add watermark: PROOF".
  c.ask({"focus", "label=1. Add watermark"});
  c.ask({"type", "text=PROOF"});
  ASSERT_TRUE(click("Save"));
  EXPECT_TRUE(shown("1. Add watermark: PROOF"));
  // The action is kept with the next preferences save: here the one made
  // when the program closes.
  EXPECT_EQ(c.quarn->stop(), 0) << c.quarn->err();
  // Looked for after the program has ended, so the save made on closing is included.
  EXPECT_NE(stored().find("Proof copy"), std::string::npos) << stored();

  // Started again, the action is there to delete.
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(c.ask({"command", "id=actions.wizard"}), json({{"ran", "actions.wizard"}}));
  // The action comes from the settings file now, since this is a new process; its step is checked
  // again before the deletion.
  ASSERT_TRUE(click("Proof copy"));
  EXPECT_TRUE(shown("1. Add watermark: PROOF"));
  ASSERT_TRUE(click("Delete"));
  // Another action of the list is in view after the deletion, one that this test did not make.
  EXPECT_TRUE(shown("Prepare for Distribution"));
  bool gone = false;
  for (int i = 0; i < 50 && !gone; ++i) {
    gone = labelled("Proof copy").empty();
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(gone);
  EXPECT_EQ(c.quarn->stop(), 0) << c.quarn->err();
  // The deletion has to reach the file as well, and that too is read after the program has ended.
  EXPECT_EQ(stored().find("Proof copy"), std::string::npos) << stored();
}

}  // namespace

// Two stages are told apart: applying the marks changes the open document, and saving takes the
// words out of the file. The file is therefore read only after the save.
TEST_F(UiControl, FindAndRedactThenApplyAndSaveThroughTheCli) {
  ASSERT_NO_FATAL_FAILURE(start());
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  // The lines lie 200 points apart, so removing the first must leave the second untouched.
  b.add_page("BT /F1 24 Tf 72 700 Td (Secret plan) Tj ET\nBT /F1 24 Tf 72 500 Td (Public note) Tj ET\n");
  const auto bytes = b.build();
  const fs::path file = c.home.root() / "plans.pdf";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  json state = c.open_and_wait(file);
  ASSERT_EQ(state["documents"].size(), 1u) << state.dump();

  EXPECT_EQ(c.ask({"command", "id=redact.search"}), json({{"ran", "redact.search"}}));
  ASSERT_TRUE(c.shown("Text to find"));
  c.ask({"focus", "label=Text to find"});
  c.ask({"type", "text=Secret"});
  c.ask({"click", "label=Mark all"});
  // The dialog reports how many places it marked. "Secret" stands once on the page.
  ASSERT_TRUE(c.shown("1 match(es) marked for redaction."));
  // Closes the search dialog; the mark already made stays, and redact.apply works on it next.
  c.ask({"click", "label=Cancel"});
  EXPECT_EQ(c.ask({"command", "id=redact.apply"}), json({{"ran", "redact.apply"}}));
  ASSERT_TRUE(c.shown("Apply redactions"));
  c.ask({"click", "label=Apply"});
  std::string notice;
  for (int i = 0; i < 50 && notice.empty(); ++i) {
    const json now = c.ask({"state"});
    if (now["notice"].is_string()) notice = now["notice"].get<std::string>();
    else std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(notice, "Applied 1 redaction mark. Save to remove the content from the file.");
  c.ask({"command", "id=file.save"});
  std::string text;
  for (int i = 0; i < 50; ++i) {
    text = quarn_testkit::command_output("pdftotext " + quote(file) + " - 2>/dev/null");
    // Both conditions are needed. Empty output, as from a file that can't be read yet, has no
    // "Secret" either; the second word shows that the page was really read.
    if (text.find("Secret") == std::string::npos && text.find("Public") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(text.find("Secret"), std::string::npos) << text;
  EXPECT_NE(text.find("Public note"), std::string::npos) << text;
  // qpdf ends with status 0 only when it finds neither errors nor warnings in the file.
  EXPECT_EQ(std::system(("qpdf --check " + quote(file) + " >/dev/null 2>&1").c_str()), 0);
  c.quarn->kill();
}

// Rotate Pages through the channel, as an agent drives it: "from" 5 taken
// with Enter, "to" typed 3 and OK clicked at once. Only page 5 turns.
TEST_F(UiControl, ARangeEndTypedBelowItsStartRotatesTheStartPageAloneThroughTheCli) {
  if (std::system("command -v qpdf >/dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf is not installed";
  ASSERT_NO_FATAL_FAILURE(start());
  quarn_testkit::PdfBuilder b;
  // Six pages with no text, alike except for their place, so the list of rotations alone tells
  // which one turned.
  for (int i = 0; i < 6; ++i) b.add_page("0 0 1 rg 0 0 10 10 re f");
  const auto bytes = b.build();
  const fs::path file = c.home.root() / "six.pdf";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_EQ(c.open_and_wait(file)["documents"].size(), 1u);
  EXPECT_EQ(c.ask({"command", "id=page.rotate_dialog"}), json({{"ran", "page.rotate_dialog"}}));
  ASSERT_TRUE(c.shown("Rotate Pages"));
  // Clicks the middle of a widget, cut to whole units, and then gives the program 200 ms to draw
  // what the click changed.
  auto click_at = [&](const json& w) {
    const json& r = w["rect"];
    const int x = static_cast<int>((r[0].get<double>() + r[2].get<double>()) / 2);
    const int y = static_cast<int>((r[1].get<double>() + r[3].get<double>()) / 2);
    c.ask({"click", "x=" + std::to_string(x), "y=" + std::to_string(y)});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  };
  // The dialog's two page fields, left to right, and its OK.
  // (The window settles at its size in its first frames: asked again until
  // both lie inside it.)
  auto fields = [&] {
    std::vector<json> out;
    // Starts afresh each round until exactly two fields lie inside the dialog. When the rounds run
    // out, the list may have another length, so the callers check for 2.
    for (int i = 0; i < 20 && out.size() != 2; ++i) {
      out.clear();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      json dialog;
      const json windows = c.ask({"inspect", "role=Window"});
      for (const json& w : windows["widgets"])
        if (w.value("label", "") == "Rotate Pages") dialog = w;
      if (dialog.is_null()) continue;
      // The main window may have text fields of its own. Only those whose four edges lie within
      // the dialog's rectangle are kept.
      auto inside = [&](const json& w) {
        return w["rect"][0].get<double>() >= dialog["rect"][0].get<double>() &&
               w["rect"][1].get<double>() >= dialog["rect"][1].get<double>() &&
               w["rect"][2].get<double>() <= dialog["rect"][2].get<double>() &&
               w["rect"][3].get<double>() <= dialog["rect"][3].get<double>();
      };
      const json inputs = c.ask({"inspect", "role=TextInput"});
      for (const json& w : inputs["widgets"])
        if (inside(w)) out.push_back(w);
    }
    // Ordered by the left edge, so index 0 is the start of the range and index 1 its end, however
    // the program lists them.
    std::sort(out.begin(), out.end(), [](const json& a, const json& b) { return a["rect"][0] < b["rect"][0]; });
    return out;
  };
  // The page range is chosen first; the two fields belong to it.
  click_at(c.widget("From"));
  // Ctrl+A selects what the field holds, so the typed number replaces it and isn't added to it.
  // The number is sent in quotes, as JSON would read bare digits as a number and not as text.
  auto type_number = [&](const json& field, const std::string& text) {
    click_at(field);
    c.ask({"key", "key=A", "modifiers=[\"ctrl\"]"});
    c.ask({"type", "text=\"" + text + "\""});
  };
  std::vector<json> pages = fields();
  ASSERT_EQ(pages.size(), 2u) << c.ask({"inspect", "role=TextInput"}).dump();
  type_number(pages[0], "5");
  c.ask({"key", "key=Enter"});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Read a second time, because the dialog may have been laid out anew after Enter.
  pages = fields();
  ASSERT_EQ(pages.size(), 2u);
  // 3 lies below the start, 5. OK follows without an Enter, so the dialog has to settle the range
  // by itself when it is clicked.
  type_number(pages[1], "3");
  click_at(c.widget("OK"));
  c.ask({"command", "id=file.save"});
  std::vector<int> rotations;
  for (int i = 0; i < 50; ++i) {
    rotations.clear();
    // The "pages" list names each page's object, such as "7 0 R", and the object map has it under
    // "obj:7 0 R". Output that can't be parsed leaves the list empty, and the next round reads the
    // file again.
    const json parsed = json::parse(quarn_testkit::command_output("qpdf --json " + quote(file) + " 2>/dev/null"), nullptr, false);
    if (!parsed.is_discarded())
      for (const json& page : parsed["pages"]) {
        const json& dict = parsed["qpdf"][1]["obj:" + page["object"].get<std::string>()]["value"];
        rotations.push_back(dict.contains("/Rotate") ? dict["/Rotate"].get<int>() : 0);
      }
    // A file from before the save has no 90 in it, so the loop goes on until the turned page is
    // there.
    if (std::find(rotations.begin(), rotations.end(), 90) != rotations.end()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The comparison covers six pages: index 4 is page 5, and the other five must still stand at 0.
  EXPECT_EQ(rotations, (std::vector<int>{0, 0, 0, 0, 90, 0}));
  c.quarn->kill();
}

// The image tool through the channel: in Edit mode the right handle of the
// picture on corpus page 003 dragged 50 points widens it in one undo step,
// and the saved file draws it wider.
TEST_F(UiControl, AnImageWidenedByItsHandleThroughTheCli) {
  const fs::path sample = kCorpus / "003-pdflatex-image/pdflatex-image.pdf";
  if (!fs::exists(sample)) GTEST_SKIP() << "the sample files are not in " << kCorpus;
  ASSERT_NO_FATAL_FAILURE(start());
  const fs::path file = c.home.root() / "picture.pdf";
  fs::copy_file(sample, file);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  c.ask({"open", "path=" + file.string()});
  json view;
  // Waits until the active document has a page on screen and keeps that state; without a page
  // there is no rectangle to work with.
  for (int i = 0; i < 100; ++i) {
    const json state = c.ask({"state"});
    if (state["active"].is_object() && state["active"]["pages_on_screen"].size() >= 1) {
      view = state["active"];
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(view.is_object()) << c.ask({"state"}).dump();
  // The mode bar's "Edit" (the menu bar has one too).
  const json tabs = c.ask({"inspect", "role=RadioButton", "query=Edit"});
  std::string edit_tab;
  for (const json& w : tabs["widgets"])
    if (w.value("label", "") == "Edit") edit_tab = w["id"].get<std::string>();
  ASSERT_FALSE(edit_tab.empty()) << tabs.dump();
  c.ask({"click", "id=" + edit_tab});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(c.ask({"state"})["quick_tool"], "edit-text");
  // The state is asked for again after the change of mode, since the page may stand elsewhere in
  // the window now.
  const json again = c.ask({"state"});
  view = again["active"];
  const auto rect = view["pages_on_screen"][0]["rect"];
  const double x0 = rect[0].get<double>(), y0 = rect[1].get<double>();
  // Window units per point, taken from the width of the A4 page. Both axes use this one value.
  const double zoom = (rect[2].get<double>() - x0) / 595.276;
  // The picture: 300 × 200 points, 147.638 from the left, 229.314 from the top.
  auto at = [&](double x, double y) { return "[" + std::to_string(x0 + x * zoom) + "," + std::to_string(y0 + y * zoom) + "]"; };
  // The middle of the picture: 147.638 + 300 / 2 is about 297.6 and 229.314 + 200 / 2 about 329.3.
  // This click selects it, which brings out the handles.
  c.ask({"click", "x=" + std::to_string(x0 + 297.6 * zoom), "y=" + std::to_string(y0 + 329.3 * zoom)});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The right edge is at 147.638 + 300 = 447.638, and the handle sits half way down it. Pulled 50
  // points to the right, the width becomes 350.
  c.ask({"drag", "from=" + at(447.638, 329.3), "to=" + at(447.638 + 50, 329.3)});
  bool dirty = false;
  for (int i = 0; i < 50 && !dirty; ++i) {
    const json now = c.ask({"state"});
    dirty = now["documents"][0]["dirty"] == true;
    if (!dirty) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(dirty) << c.ask({"state"}).dump();
  EXPECT_EQ(c.ask({"command", "id=file.save"}), json({{"ran", "file.save"}}));
  // The same flag is now waited down: the file is read once the document counts as clean.
  for (int i = 0; i < 50 && dirty; ++i) {
    dirty = c.ask({"state"})["documents"][0]["dirty"] == true;
    if (dirty) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_FALSE(dirty);
  const std::string trace = quarn_testkit::command_output("mutool trace " + quote(file) + " 2>/dev/null");
  // The first image that mutool reports as drawn. The search for its matrix starts from there, so
  // an earlier transform of something else isn't taken.
  const auto found = trace.find("<fill_image");
  ASSERT_NE(found, std::string::npos) << trace;
  const auto t = trace.find("transform=\"", found);
  ASSERT_NE(t, std::string::npos);
  // transform=" has 11 characters, so the number begins at t + 11, and stod stops at the space
  // behind it. It is the matrix's first entry, which for an upright image is its width in points:
  // 300 + 50.
  EXPECT_NEAR(std::stod(trace.substr(t + 11)), 350.0, 1.0) << trace.substr(found, 200);
  c.quarn->kill();
}

// Places a form field with one click and lets qpdf name the fields it finds in the saved file.
TEST_F(UiControl, PrepareFormPlacesATextFieldThroughTheCli) {
  const fs::path sample = kCorpus / "001-trivial/minimal-document.pdf";
  if (!fs::exists(sample)) GTEST_SKIP() << "the sample files are not in " << kCorpus;
  ASSERT_NO_FATAL_FAILURE(start());
  const fs::path file = c.home.root() / "form.pdf";
  fs::copy_file(sample, file);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  json state = c.open_on_screen(file);
  ASSERT_FALSE(state["active"]["pages_on_screen"].empty()) << state.dump();
  EXPECT_EQ(c.ask({"command", "id=form.add.text"}), json({{"ran", "form.add.text"}}));
  const json rect = state["active"]["pages_on_screen"][0]["rect"];
  // 60 window units in from the page's top left corner. These are not points, so the place on the
  // page depends on the zoom, which this test doesn't check.
  const double x = rect[0].get<double>() + 60, y = rect[1].get<double>() + 60;
  c.ask({"click", "x=" + std::to_string(x), "y=" + std::to_string(y)});
  bool dirty = false;
  for (int i = 0; i < 50 && !dirty; ++i) {
    dirty = c.ask({"state"})["documents"][0]["dirty"].get<bool>();
    if (!dirty) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(dirty);
  EXPECT_EQ(c.ask({"command", "id=file.save"}), json({{"ran", "file.save"}}));
  for (int i = 0; i < 50 && dirty; ++i) {
    dirty = c.ask({"state"})["documents"][0]["dirty"].get<bool>();
    if (dirty) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Only the form part of qpdf's report is asked for; it lists the fields with their full names.
  const json saved = json::parse(quarn_testkit::command_output("qpdf --json --json-key=acroform " + quote(file)), nullptr, false);
  ASSERT_TRUE(saved.is_object());
  ASSERT_EQ(saved["acroform"]["fields"].size(), 1u) << saved.dump();
  // The first field placed gets the name Text1 without being asked for one.
  EXPECT_EQ(saved["acroform"]["fields"][0]["fullname"], "Text1");
  c.quarn->kill();
}

TEST_F(UiControl, AFooterAddedInTheMarksDialogThroughTheCli) {
  const fs::path sample = kCorpus / "001-trivial/minimal-document.pdf";
  if (!fs::exists(sample)) GTEST_SKIP() << "the sample files are not in " << kCorpus;
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
  ASSERT_NO_FATAL_FAILURE(start());
  const fs::path file = c.home.root() / "footed.pdf";
  fs::copy_file(sample, file);
  // The corpus is read-only; the copy is saved over.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  json state = c.open_and_wait(file);
  ASSERT_EQ(state["documents"].size(), 1u) << state.dump();

  EXPECT_EQ(c.ask({"command", "id=edit.header_footer"}), json({{"ran", "edit.header_footer"}}));
  c.ask({"focus", "label=Center Footer Text"});
  // The number in double angle brackets stands for the page's number: on the first page "Folio
  // <<1>>" is written as "Folio 1".
  c.ask({"type", "text=Folio <<1>>"});
  // OK is offered from the frame that drew the typed band.
  bool offered = false;
  for (int i = 0; i < 30 && !offered; ++i) {
    const json buttons = c.ask({"inspect", "role=Button", "query=OK"});
    // The button may be there but disabled, so being listed isn't enough. A widget that doesn't
    // mention "enabled" counts as enabled.
    offered = std::ranges::any_of(buttons["widgets"], [](const json& w) {
      return w.value("label", "") == "OK" && w.value("enabled", true);
    });
    if (!offered) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(offered);
  c.ask({"click", "label=OK"});
  bool dirty = false;
  for (int i = 0; i < 50 && !dirty; ++i) {
    dirty = c.ask({"state"})["documents"][0].value("dirty", false);
    if (!dirty) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(dirty);
  EXPECT_EQ(c.ask({"command", "id=file.save"}), json({{"ran", "file.save"}}));
  std::string text;
  // The file is read again until the footer is in it; a save that is still being written shows up
  // as text without it.
  for (int i = 0; i < 50 && text.find("Folio 1") == std::string::npos; ++i) {
    text = quarn_testkit::command_output("pdftotext " + quote(file) + " -");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(text.find("Folio 1"), std::string::npos) << text;
}

// Recognize Text through the channel on a picture of two words, with the
// fetched models: the dialog's language is picked, the run adds the words as
// text and the saved file gives them to poppler.
TEST_F(UiControl, RecognizeTextOnAScanThroughTheCli) {
  if (!models_fetched()) GTEST_SKIP() << "the recognition models are not fetched";
  ASSERT_NO_FATAL_FAILURE(start(Models::Given));

  // The page as a scanner gives it: pdftoppm's grey pixels of a text page
  // as the page's one image.
  const fs::path file = c.home.root() / "scan.pdf";
  write_scan(file, "Hello there");

  json state = c.open_and_wait(file);
  ASSERT_EQ(state["documents"].size(), 1u) << state.dump();

  EXPECT_EQ(c.ask({"command", "id=ocr.recognize"}), json({{"ran", "ocr.recognize"}}));
  ASSERT_TRUE(c.shown("Recognize Text"));
  // The language box is found by what it shows, "Auto"; the click opens its list, from which
  // English is picked.
  c.ask({"click", "label=Auto"});
  ASSERT_TRUE(c.shown("English"));
  c.ask({"click", "label=English"});
  c.ask({"click", "label=Recognize text"});
  std::string notice;
  // Recognition takes longer than the other steps, so there are 300 rounds, at least 30 seconds.
  // Waiting for the beginning "Recognized" passes over notices that come before the result.
  for (int i = 0; i < 300 && !notice.starts_with("Recognized"); ++i) {
    const json now = c.ask({"state"});
    if (now["notice"].is_string()) notice = now["notice"].get<std::string>();
    if (!notice.starts_with("Recognized")) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The counts are part of the check: two words on one page. What follows the language in the
  // notice is left open.
  EXPECT_TRUE(notice.starts_with("Recognized 2 words on 1 page; OCR language: English;")) << notice;
  c.ask({"command", "id=file.save"});
  std::string got;
  for (int i = 0; i < 50; ++i) {
    got = quarn_testkit::command_output("pdftotext " + quote(file) + " - 2>/dev/null");
    if (got.find("Hello") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The page was one picture, so pdftotext can find these words only through the text layer that
  // the run added.
  EXPECT_NE(got.find("Hello there"), std::string::npos) << got;
  EXPECT_EQ(std::system(("qpdf --check " + quote(file) + " >/dev/null 2>&1").c_str()), 0);
  c.quarn->kill();
}

// The accessibility check through the channel: the options dialog starts it,
// the results view names the failed rule, and after automatic tagging and a
// save qpdf finds the structure tree.
TEST_F(UiControl, AnAccessibilityCheckAndAutomaticTaggingThroughTheCli) {
  ASSERT_NO_FATAL_FAILURE(start());
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  // A page built without a structure tree, so the rule on tagged PDFs has to fail.
  b.add_page("BT /F1 24 Tf 72 700 Td (Plain words) Tj ET\n");
  const auto bytes = b.build();
  const fs::path file = c.home.root() / "plain.pdf";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  json state = c.open_and_wait(file);
  ASSERT_EQ(state["documents"].size(), 1u) << state.dump();

  EXPECT_EQ(c.ask({"command", "id=a11y.check"}), json({{"ran", "a11y.check"}}));
  ASSERT_TRUE(c.shown("Accessibility Checker Options"));
  {
    // A category's "Select All" and "Clear All" come before its rules.
    double buttons_bottom = -1;
    for (int i = 0; i < 50 && buttons_bottom < 0; ++i) {
      const json buttons = c.ask({"inspect", "role=Button", "query=Select"});
      for (const json& w : buttons["widgets"])
        if (w.value("label", "") == "Select All") buttons_bottom = w["rect"][3].get<double>();
      if (buttons_bottom < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_GE(buttons_bottom, 0.0);
    std::size_t rules = 0;
    const json boxes = c.ask({"inspect", "role=CheckBox"});
    for (const json& w : boxes["widgets"]) {
      const std::string label = w.value("label", "");
      // These two boxes belong to the dialog itself and not to a category, so they may stand above
      // the buttons.
      if (label == "Create accessibility report" || label == "Show this dialog when the Checker starts") continue;
      ++rules;
      EXPECT_GE(w["rect"][1].get<double>(), buttons_bottom) << label;
    }
    // Without this, a dialog that lists no rules would pass, as the loop would have had nothing to
    // compare.
    EXPECT_GT(rules, 0u);
  }
  c.ask({"click", "label=Start Checking"});
  // Waited for as one label: the rule's name and its result.
  ASSERT_TRUE(c.shown("Tagged PDF - Failed"));
  EXPECT_EQ(c.ask({"command", "id=a11y.autotag"}), json({{"ran", "a11y.autotag"}}));
  EXPECT_EQ(c.ask({"command", "id=file.save"}), json({{"ran", "file.save"}}));
  // The save may still be writing: qpdf reads the file until it has the tree.
  std::string saved;
  for (int i = 0; i < 50; ++i) {
    saved = quarn_testkit::command_output("qpdf --json " + quote(file) + " 2>/dev/null");
    if (saved.find("/StructTreeRoot") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(saved.find("/StructTreeRoot"), std::string::npos) << saved.substr(0, 400);
  // Tagging writes two entries: the structure tree itself and the mark information that declares
  // the file as tagged.
  EXPECT_NE(saved.find("/MarkInfo"), std::string::npos);
  c.quarn->kill();
}

TEST_F(UiControl, ATagTitleTypedInTheTagsViewIsSavedThroughTheCli) {
  ASSERT_NO_FATAL_FAILURE(start());
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  b.add_page("BT /F1 24 Tf 72 700 Td (Plain words) Tj ET\n");
  const auto bytes = b.build();
  const fs::path file = c.home.root() / "tagged.pdf";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  json state = c.open_and_wait(file);
  ASSERT_EQ(state["documents"].size(), 1u) << state.dump();

  EXPECT_EQ(c.ask({"command", "id=a11y.autotag"}), json({{"ran", "a11y.autotag"}}));
  EXPECT_EQ(c.ask({"command", "id=a11y.tags"}), json({{"ran", "a11y.tags"}}));
  // Serves as a wait as well: the tags view is ready for typing once its save button is found.
  ASSERT_FALSE(c.widget("Save tag properties").is_null());
  c.ask({"focus", "label=Title"});
  EXPECT_EQ(c.ui({"type", "text=Through the channel"}).status, 0);
  c.ask({"click", "label=Save tag properties"});
  std::string saved;
  for (int i = 0; i < 50; ++i) {
    // Saved again in each round, since the first save may come before the new title has reached
    // the document.
    c.ask({"command", "id=file.save"});
    saved = quarn_testkit::command_output("qpdf --json " + quote(file) + " 2>/dev/null");
    if (saved.find("Through the channel") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(saved.find("Through the channel"), std::string::npos) << saved.substr(0, 600);
  EXPECT_NE(saved.find("/StructTreeRoot"), std::string::npos);
  c.quarn->kill();
}

// Checks the dialog's preview before anything is applied, and the applied change by the label of
// the step that is undone.
TEST_F(UiControl, NumberPagesThroughTheCli) {
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(c.ask({"command", "id=create.blank"}), json({{"ran", "create.blank"}}));
  EXPECT_EQ(c.ask({"command", "id=page.number"}), json({{"ran", "page.number"}}));
  ASSERT_TRUE(c.shown("Number pages"));
  c.ask({"focus", "label=Prefix"});
  c.ask({"type", "text=Cover-"});
  // The preview follows the typed prefix before anything is applied.
  EXPECT_TRUE(c.shown("Labels: Cover-1. Later pages keep their labels."));
  c.ask({"click", "label=OK"});
  EXPECT_EQ(c.ask({"command", "id=edit.undo"}), json({{"ran", "edit.undo"}}));
  std::string notice;
  // Waits for this one notice and not for the first that comes, as another may be on show before
  // the undo's own.
  for (int i = 0; i < 50 && notice != "Undid Number pages"; ++i) {
    const json now = c.ask({"state"});
    if (now["notice"].is_string()) notice = now["notice"].get<std::string>();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(notice, "Undid Number pages");
  // The new document is unsaved: the program would stay asking whether to save it.
  c.quarn->kill();
}

// The comment summary through the channel: the command opens "Summarize
// Options", its button makes the summary, and the summary opens as a new
// unsaved tab named after the document's stem.
TEST_F(UiControl, ACommentSummaryOpensAsANewTabThroughTheCli) {
  const fs::path sample = kCorpus / "024-annotations/annotated_pdf.pdf";
  if (!fs::exists(sample)) GTEST_SKIP() << "the sample files are not in " << kCorpus;
  ASSERT_NO_FATAL_FAILURE(start());
  // Two dots in the name, to show where the stem ends: only the last extension is cut off, so the
  // summary's title keeps "Report.final".
  const fs::path file = c.home.root() / "Report.final.pdf";
  fs::copy_file(sample, file);
  json state = c.open_and_wait(file);
  ASSERT_EQ(state["documents"].size(), 1u) << state.dump();
  EXPECT_EQ(c.ask({"command", "id=comment.summarize"}), json({{"ran", "comment.summarize"}}));
  bool shown = false;
  for (int i = 0; i < 50 && !shown; ++i) {
    const json found = c.ask({"inspect", "query=Summarize Options"});
    // The query may match other widgets, so the dialog counts as shown only when one bears exactly
    // this label.
    shown = std::ranges::any_of(found["widgets"],
                                [](const json& w) { return w.value("label", "") == "Summarize Options"; });
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(shown);
  c.ask({"click", "label=Create PDF Comment Summary"});
  // The summary is made in the background of the click; the state is read again until the second
  // tab is listed.
  for (int i = 0; i < 100 && state["documents"].size() < 2; ++i) {
    state = c.ask({"state"});
    if (state["documents"].size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(state["documents"].size(), 2u) << state.dump();
  EXPECT_EQ(state["documents"][1]["name"], "Summary of comments on Report.final.pdf");
  EXPECT_EQ(state["documents"][1]["dirty"], true);
  EXPECT_EQ(state["notice"], "Created a comment summary") << state.dump();
  // The summary is unsaved: the program would stay asking whether to save it.
  c.quarn->kill();
}

// The measure tool through the channel: two clicks 144 points apart make one
// "Measure distance", and the saved file holds the dimension line with its
// measure dictionary.
TEST_F(UiControl, ADistanceMeasuredByTwoClicksThroughTheCli) {
  ASSERT_NO_FATAL_FAILURE(start());
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  b.add_page("BT /F1 18 Tf 72 740 Td (Plan) Tj ET\n");
  const auto bytes = b.build();
  const fs::path file = c.home.root() / "plan.pdf";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  json state = c.open_on_screen(file);
  ASSERT_FALSE(state["active"]["pages_on_screen"].empty()) << state.dump();
  EXPECT_EQ(c.ask({"command", "id=measure.distance"}), json({{"ran", "measure.distance"}}));
  // The panel opens beside the page and moves it: read its place again.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const json rect = c.ask({"state"})["active"]["pages_on_screen"][0]["rect"];
  const double x0 = rect[0].get<double>(), y0 = rect[1].get<double>();
  // The page is 612 × 792 points. At a zoom of 1.5 with its corner at (300, 100), the point (100,
  // 700) lies at (300 + 150, 100 + 92 × 1.5) = (450, 238).
  const double zoom = (rect[2].get<double>() - x0) / 612;
  // Takes points as PDF counts them, with y from the bottom, and turns them over with 792 - y. The
  // pause lets the program take one click before the next comes.
  auto click = [&](double x, double y) {
    c.ask({"click", "x=" + std::to_string(x0 + x * zoom), "y=" + std::to_string(y0 + (792 - y) * zoom)});
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  };
  // Both clicks are at the same height and 244 - 100 = 144 points apart, so the line is level and
  // its length can be read from x alone.
  click(100, 700);
  click(244, 700);
  bool dirty = false;
  for (int i = 0; i < 50 && !dirty; ++i) {
    dirty = c.ask({"state"})["documents"][0]["dirty"] == true;
    if (!dirty) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(dirty) << c.ask({"state"}).dump();
  EXPECT_EQ(c.ask({"command", "id=file.save"}), json({{"ran", "file.save"}}));
  for (int i = 0; i < 50 && dirty; ++i) {
    dirty = c.ask({"state"})["documents"][0]["dirty"] == true;
    if (dirty) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const json saved = json::parse(quarn_testkit::command_output("qpdf --json=2 --json-key=qpdf " + quote(file)), nullptr, false);
  ASSERT_TRUE(saved.is_object());
  std::vector<json> lines;
  // Gathers the line annotations. A pair of clicks must make exactly one, which the count below
  // checks.
  for (const auto& [key, obj] : saved["qpdf"][1].items())
    if (obj.contains("value") && obj["value"].is_object() && obj["value"].value("/Subtype", "") == "/Line")
      lines.push_back(obj["value"]);
  ASSERT_EQ(lines.size(), 1u) << saved.dump();
  EXPECT_TRUE(lines[0].contains("/Measure"));
  EXPECT_EQ(lines[0].value("/IT", ""), "/LineDimension");
  // /L holds the two ends as x1, y1, x2, y2. The difference is not taken as an absolute value, so
  // the line has to run from the first click to the second. Two points of slack cover the rounding
  // to window units.
  const json& l = lines[0]["/L"];
  ASSERT_EQ(l.size(), 4u);
  EXPECT_NEAR(l[2].get<double>() - l[0].get<double>(), 144, 2);
  c.quarn->kill();
}

// The link tools' family end to end: the bare web addresses of the text
// become links in one step, and removing the links takes every one away; each
// state is saved and read back by qpdf.
TEST_F(UiControl, WebAddressesBecomeLinksAndAreRemovedThroughTheCli) {
  if (std::system("command -v qpdf >/dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf is not installed";
  ASSERT_NO_FATAL_FAILURE(start());
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  b.add_page("BT /F1 12 Tf 72 700 Td (See https://example.org/a for the plan.) Tj ET\n"
             "BT /F1 12 Tf 72 660 Td (Mirror: https://example.com/b) Tj ET\n");
  const auto bytes = b.build();
  const fs::path file = c.home.root() / "addresses.pdf";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_FALSE(c.open_and_wait(file)["documents"].empty());

  // Saves, waits until the document is clean, and lists the saved /URI actions.
  auto saved_uris = [&] {
    EXPECT_EQ(c.ask({"command", "id=file.save"}), json({{"ran", "file.save"}}));
    for (int i = 0; i < 50 && c.ask({"state"})["documents"][0]["dirty"] == true; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const json saved =
        json::parse(quarn_testkit::command_output("qpdf --json=2 --json-key=pages --json-key=qpdf " + quote(file)),
                    nullptr, false);
    std::vector<std::string> uris;
    if (!saved.is_object()) return uris;
    // The links the page lists (a save may keep replaced objects in the file):
    // each action is usually a dictionary inside its link's object.
    const json& objects = saved["qpdf"][1];
    // An indirect reference is written as text like "12 0 R" and is followed to that object's
    // value. Anything else is returned as it is, so entries stored directly and by reference are
    // treated alike.
    auto resolve = [&](const json& v) -> json {
      if (v.is_string() && objects.contains("obj:" + v.get<std::string>()))
        return objects["obj:" + v.get<std::string>()].value("value", json());
      return v;
    };
    const json page = objects.value("obj:" + saved["pages"][0]["object"].get<std::string>(), json())["value"];
    // A page without /Annots counts as one with an empty list, which is the expected state after
    // the links are removed.
    for (const json& ref : resolve(page.value("/Annots", json::array()))) {
      const json action = resolve(resolve(ref).value("/A", json()));
      if (action.is_object() && action.contains("/URI")) uris.push_back(action["/URI"].get<std::string>());
    }
    // Sorted, so the comparison doesn't depend on the order in which the links were added to the
    // page.
    std::sort(uris.begin(), uris.end());
    return uris;
  };
  auto dirty_soon = [&] {
    for (int i = 0; i < 50; ++i) {
      if (c.ask({"state"})["documents"][0]["dirty"] == true) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };

  EXPECT_EQ(c.ask({"command", "id=edit.links_from_urls"}), json({{"ran", "edit.links_from_urls"}}));
  ASSERT_TRUE(dirty_soon()) << "no links were made";
  // In its JSON qpdf puts "u:" in front of a text string. The order is alphabetical and so the
  // reverse of the page's.
  EXPECT_EQ(saved_uris(), (std::vector<std::string>{"u:https://example.com/b", "u:https://example.org/a"}));

  EXPECT_EQ(c.ask({"command", "id=edit.remove_links"}), json({{"ran", "edit.remove_links"}}));
  // `saved_uris` waits for a clean document before it reads the file, so a dirty flag seen now
  // comes from the removal.
  ASSERT_TRUE(dirty_soon()) << "the links were not removed";
  EXPECT_TRUE(saved_uris().empty());
  c.quarn->kill();
}

TEST_F(UiControl, FillAndSignTextTypedOnThePageIsSavedThroughTheCli) {
  const fs::path sample = kCorpus / "001-trivial/minimal-document.pdf";
  if (!fs::exists(sample)) GTEST_SKIP() << "the sample files are not in " << kCorpus;
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
  ASSERT_NO_FATAL_FAILURE(start());
  const fs::path file = c.home.root() / "filled.pdf";
  fs::copy_file(sample, file);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  json state = c.open_on_screen(file);
  ASSERT_FALSE(state["active"]["pages_on_screen"].empty()) << state.dump();
  EXPECT_EQ(c.ask({"command", "id=sign.fill.text"}), json({{"ran", "sign.fill.text"}}));
  const json rect = state["active"]["pages_on_screen"][0]["rect"];
  const double x = rect[0].get<double>() + 60, y = rect[1].get<double>() + 80;
  // Opens a field for typing at that place on the page; the coordinates are cut to whole units.
  c.ask({"click", "x=" + std::to_string(int(x)), "y=" + std::to_string(int(y))});
  bool open = false;
  for (int i = 0; i < 50 && !open; ++i) {
    // The text must not be typed before this field exists, as it would go to another widget.
    open = c.ask({"inspect", "query=Text to place"})["count"] != 0;
    if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(open);
  EXPECT_EQ(c.ui({"type", "text=Quarn was here"}).status, 0);
  // Saving places the text still being typed, then writes the file.
  EXPECT_EQ(c.ask({"command", "id=file.save"}), json({{"ran", "file.save"}}));
  std::string text;
  // The file is read until the typed text is in it. The document's state isn't asked for here, as
  // the text on the page is the proof itself.
  for (int i = 0; i < 50 && text.find("Quarn was here") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    text = quarn_testkit::command_output("pdftotext " + quote(file) + " - 2>/dev/null");
  }
  EXPECT_NE(text.find("Quarn was here"), std::string::npos) << text;
  c.quarn->kill();
}

// Detect form fields through the channel: a flat form's two blanks become
// fields named from their labels, in one step the saved file shows.
TEST_F(UiControl, DetectFormFieldsThroughTheCli) {
  ASSERT_NO_FATAL_FAILURE(start());
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  // Two kinds of blank: a run of underscores right after "Name:", and an outlined box of 200 × 20
  // points beside "Address". Neither is a form field yet.
  b.add_page("BT /F1 10 Tf 72 700 Td (Name:) Tj ET BT /F1 10 Tf 110 700 Td (______________) Tj ET "
             "BT /F1 10 Tf 72 600 Td (Address) Tj ET 0.5 w 130 595 200 20 re S");
  const auto bytes = b.build();
  const fs::path file = c.home.root() / "flat.pdf";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  json state = c.open_and_wait(file);
  ASSERT_EQ(state["documents"].size(), 1u) << state.dump();
  EXPECT_EQ(c.ask({"command", "id=form.detect"}), json({{"ran", "form.detect"}}));
  std::string notice;
  for (int i = 0; i < 50 && notice.empty(); ++i) {
    const json now = c.ask({"state"});
    if (now["notice"].is_string()) notice = now["notice"].get<std::string>();
    else std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(notice, "Detected 2 form fields");
  c.ask({"command", "id=file.save"});
  json saved;
  // Reads the file again until it has two fields; a round that finds an unreadable or older file
  // is passed over.
  for (int i = 0; i < 50; ++i) {
    saved = json::parse(quarn_testkit::command_output("qpdf --json --json-key=acroform " + quote(file) + " 2>/dev/null"),
                        nullptr, false);
    if (saved.is_object() && saved["acroform"]["fields"].size() == 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(saved.is_object());
  ASSERT_EQ(saved["acroform"]["fields"].size(), 2u) << saved.dump();
  // The names come from the words beside the blanks, and the colon of "Name:" is left out.
  EXPECT_EQ(saved["acroform"]["fields"][0]["fullname"], "Name");
  EXPECT_EQ(saved["acroform"]["fields"][1]["fullname"], "Address");
  c.quarn->kill();
}

// Printing through the channel to the real scheduler's PDF queue: Print is
// enabled once the printer list has arrived with its default, and the job
// is handed to the queue with one sheet per page.
TEST_F(UiControl, PrintToTheSchedulersQueueThroughTheCli) {
  const fs::path sample = kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
  if (!fs::exists(sample)) GTEST_SKIP() << "the sample files are not in " << kCorpus;
  // lpstat -d prints the default queue. The test needs it to be the one called PDF, since it picks
  // no printer in the dialog.
  if (std::system("lpstat -d 2>/dev/null | grep -q 'destination: PDF'") != 0)
    GTEST_SKIP() << "no print scheduler with the default queue PDF (./dev test starts one)";
  ASSERT_NO_FATAL_FAILURE(start());
  json state = c.open_and_wait(sample);
  ASSERT_EQ(state["documents"].size(), 1u) << state.dump();
  EXPECT_EQ(c.ask({"command", "id=print.dialog"}), json({{"ran", "print.dialog"}}));
  // Print stays disabled until the printer list has arrived.
  cli_test::Run clicked;
  // The click is tried until it succeeds. It goes through `ui`, as a refusal is expected while the
  // button is disabled and must not fail the test.
  for (int i = 0; i < 100; ++i) {
    clicked = c.ui({"click", "label=Print"});
    if (clicked.status == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(clicked.status, 0) << clicked.err;
  std::string notice;
  for (int i = 0; i < 100 && !notice.starts_with("Sent to"); ++i) {
    const json now = c.ask({"state"});
    // Overwritten in each round, also with an empty string, so what is compared at the end is the
    // last notice seen.
    notice = now["notice"].is_string() ? now["notice"].get<std::string>() : std::string();
    if (!notice.starts_with("Sent to")) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The sample has four pages, hence four sheets.
  EXPECT_EQ(notice, "Sent to PDF: spooled 4 sheet(s)");
}

// OCR Verify through the channel on a picture of two words, with the fetched
// models: the screen's own run reads the page, a word is corrected in the
// inspector and accepted, and the saved file gives poppler the correction.
TEST_F(UiControl, OcrVerifyCorrectsAWordThroughTheCli) {
  if (!models_fetched()) GTEST_SKIP() << "the recognition models are not fetched";
  ASSERT_NO_FATAL_FAILURE(start(Models::Given));

  const fs::path file = c.home.root() / "scan.pdf";
  write_scan(file, "Hello there");

  json state = c.open_and_wait(file);
  ASSERT_EQ(state["documents"].size(), 1u) << state.dump();

  EXPECT_EQ(c.ask({"command", "id=ocr.correct"}), json({{"ran", "ocr.correct"}}));
  ASSERT_TRUE(c.shown("Run OCR"));
  // The language box shows the draft's code ("auto") until English is picked from it.
  c.ask({"click", "label=auto"});
  c.ask({"click", "label=English"});
  ASSERT_TRUE(c.shown("English (en)"));
  c.ask({"click", "label=Run OCR"});
  // The word is in view once the recognition is done, so it gets a far longer limit than the other
  // labels.
  ASSERT_TRUE(c.shown("there", 300));
  c.ask({"click", "label=there"});
  c.ask({"focus", "label=Corrected text (Enter commits)"});
  // The field already holds "there"; with all of it selected, the typed word takes its place.
  c.ask({"key", "key=A", "modifiers=[\"ctrl\"]"});
  c.ask({"type", "text=World"});
  c.ask({"key", "key=Enter"});
  ASSERT_TRUE(c.shown("World"));
  c.ask({"click", "label=Accept"});
  const std::string notice = c.notice_starting("Recognized text applied");
  // Two words, as before the correction: the word was replaced, and none was added.
  EXPECT_EQ(notice, "Recognized text applied (2 words, one undoable step)");
  // The screen is left before the save is sent to the document.
  c.ask({"click", "label=Exit"});
  c.ask({"command", "id=file.save"});
  std::string got;
  for (int i = 0; i < 50; ++i) {
    got = quarn_testkit::command_output("pdftotext " + quote(file) + " - 2>/dev/null");
    if (got.find("World") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(got.find("Hello World"), std::string::npos) << got;
  // The old word must be gone from the text layer too; finding the new one alone would not rule
  // out that both are there.
  EXPECT_EQ(got.find("there"), std::string::npos) << got;
  EXPECT_EQ(std::system(("qpdf --check " + quote(file) + " >/dev/null 2>&1").c_str()), 0);
  c.quarn->kill();
}

// A region dragged on OCR Verify's page image is read again by the real
// models: only the word inside is replaced, and the words land where the
// page shows them.
TEST_F(UiControl, OcrVerifyReadsADraggedRegionAgainThroughTheCli) {
  if (!models_fetched()) GTEST_SKIP() << "the recognition models are not fetched";
  ASSERT_NO_FATAL_FAILURE(start(Models::Given));

  quarn_testkit::PdfBuilder text;
  text.add_font("F1", "Helvetica");
  text.add_page("BT /F1 30 Tf 24 50 Td (Hello there) Tj ET", 300, 120);
  const auto text_bytes = text.build();
  const fs::path text_file = c.home.root() / "text.pdf";
  std::ofstream(text_file, std::ios::binary)
      .write(reinterpret_cast<const char*>(text_bytes.data()), static_cast<std::streamsize>(text_bytes.size()));
  // The same scan as `write_scan` makes, at three pixels a point, spelled out here together with
  // its intermediate files.
  quarn_testkit::command_output("pdftoppm -r 216 -gray -singlefile " + quote(text_file) + " " +
                                quote(c.home.root() / "text"));
  std::ifstream pgm(c.home.root() / "text.pgm", std::ios::binary);
  std::string magic;
  int width = 0, height = 0, depth = 0;
  pgm >> magic >> width >> height >> depth;
  pgm.get();
  std::string pixels(static_cast<std::size_t>(width) * height, '\0');
  pgm.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  ASSERT_EQ(magic, "P5");
  quarn_testkit::PdfBuilder b;
  const auto image = b.add_flate_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(width) +
                                            " /Height " + std::to_string(height) +
                                            " /ColorSpace /DeviceGray /BitsPerComponent 8",
                                        pixels);
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
  b.add_page("q 300 0 0 120 0 0 cm /Im1 Do Q", 300, 120);
  const auto bytes = b.build();
  const fs::path file = c.home.root() / "scan.pdf";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  json state = c.open_and_wait(file);
  ASSERT_EQ(state["documents"].size(), 1u) << state.dump();

  EXPECT_EQ(c.ask({"command", "id=ocr.correct"}), json({{"ran", "ocr.correct"}}));
  ASSERT_FALSE(c.widget("Run OCR").is_null());
  // The language box shows the draft's code ("auto") until English is picked from it.
  c.ask({"click", "label=auto"});
  c.ask({"click", "label=English"});
  ASSERT_TRUE(c.shown("English (en)"));
  c.ask({"click", "label=Run OCR"});
  ASSERT_FALSE(c.widget("there", 300).is_null());
  const json pane = c.widget("Source page");
  ASSERT_TRUE(pane.is_object() && pane.contains("rect")) << pane.dump();
  const double x0 = pane["rect"][0], y0 = pane["rect"][1], x1 = pane["rect"][2], y1 = pane["rect"][3];
  // The 300 × 120 page is centred in the pane at its fitting scale.
  const double s = std::min((x1 - x0) / 300, (y1 - y0) / 120);
  const double left = (x0 + x1) / 2 - 150 * s, top = (y0 + y1) / 2 - 60 * s;
  // Turns points counted from the page's top left corner into a window position, written as a JSON
  // array.
  auto at = [&](double x, double y) {
    return "[" + std::to_string(left + x * s) + "," + std::to_string(top + y * s) + "]";
  };
  // "there" runs from about 101 to 169 points; "Hello" stays outside.
  c.ask({"drag", "from=" + at(95, 25), "to=" + at(200, 100)});
  // The secondary click is at the page's centre, (150, 60). That lies inside the dragged region,
  // which runs from (95, 25) to (200, 100), so its menu is the region's.
  c.ask({"click", "x=" + std::to_string(left + 150 * s), "y=" + std::to_string(top + 60 * s), "button=secondary"});
  ASSERT_FALSE(c.widget("Re-OCR this region").is_null());
  c.ask({"click", "label=Re-OCR this region"});
  EXPECT_EQ(c.notice_starting("The region"), "The region was read again; its words were replaced (undo in the panel)");
  // The word has to be there after the second reading; it is waited for before the result is
  // accepted.
  ASSERT_FALSE(c.widget("there").is_null());
  c.ask({"click", "label=Accept"});
  // Still two words: the region's word took the old one's place, and "Hello" outside it was kept.
  EXPECT_EQ(c.notice_starting("Recognized text applied"), "Recognized text applied (2 words, one undoable step)");
  c.ask({"click", "label=Exit"});
  c.ask({"command", "id=file.save"});
  std::string got;
  for (int i = 0; i < 50; ++i) {
    got = quarn_testkit::command_output("pdftotext " + quote(file) + " - 2>/dev/null");
    if (got.find("there") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(got.find("Hello there"), std::string::npos) << got;
  EXPECT_EQ(std::system(("qpdf --check " + quote(file) + " >/dev/null 2>&1").c_str()), 0);
  c.quarn->kill();
}

// The OCR tables screen through the channel: a ruled table with a text
// layer is ticked, exported beside the document, and read back.
TEST_F(UiControl, ATableExportedFromTheOcrTablesScreenThroughTheCli) {
  // The system's Python is tried first, as a distribution's openpyxl package is installed for that
  // one; otherwise the first python3 on the path is used.
  const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  if (std::system((python + " -c 'import openpyxl' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "python3-openpyxl is not installed";
  ASSERT_NO_FATAL_FAILURE(start());
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  std::string content = "0 0 0 rg\n";
  const char* cells[3][2] = {{"Name", "Size"}, {"Oak", "12"}, {"Elm", "30"}};
  // Four level rules at 700, 660, 620 and 580. The three upright ones at 72, 222 and 372 start at
  // 580 and are 121.5 long, so they end at the top rule's upper edge, 701.5.
  for (int r = 0; r <= 3; ++r) content += "72 " + std::to_string(700 - r * 40) + " 300 1.5 re f\n";
  for (int k = 0; k <= 2; ++k) content += std::to_string(72 + k * 150) + " 580 1.5 121.5 re f\n";
  // Each text starts 10 points right of its column's rule and 12 above the rule below it: "Oak"
  // with r = 1 and k = 0 is at x 82 and y 700 - 80 + 12 = 632.
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 2; ++k)
      content += "BT /F1 16 Tf " + std::to_string(82 + k * 150) + " " + std::to_string(700 - (r + 1) * 40 + 12) +
                 " Td (" + cells[r][k] + ") Tj ET\n";
  b.add_page(content);
  const auto bytes = b.build();
  const fs::path file = c.home.root() / "grid.pdf";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  json state = c.open_and_wait(file);
  ASSERT_EQ(state["documents"].size(), 1u) << state.dump();
  c.ask({"resize", "width=1400", "height=1050"});
  EXPECT_EQ(c.ask({"command", "id=ocr.tables"}), json({{"ran", "ocr.tables"}}));
  ASSERT_TRUE(c.shown("Find pages"));
  c.ask({"click", "label=All"});
  ASSERT_TRUE(c.shown("1 of 1 pages"));
  // Nothing is opened in another program here.
  c.ask({"click", "label=Open the result"});
  c.ask({"click", "label=Save as LibreOffice (ODS)"});
  c.ask({"click", "label=Recognize"});
  const fs::path out = c.home.root() / "grid-tables.xlsx";
  bool done = false;
  // Up to 300 rounds, as the table has to be recognized and written first. The label's beginning
  // is compared, since it goes on after the count.
  for (int i = 0; i < 300 && !done; ++i) {
    const json found = c.ask({"inspect", "query=Done:"});
    done = std::ranges::any_of(found["widgets"],
                               [](const json& w) { return w.value("label", "").starts_with("Done: 1 table(s)"); });
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(done);
  EXPECT_TRUE(fs::exists(out));
  // The click on the ODS option switched that format off, so the workbook is the only result.
  EXPECT_FALSE(fs::exists(c.home.root() / "grid-tables.ods"));
  const fs::path script = c.home.root() / "dump.py";
  // Prints the first sheet as a list of rows. Cells are turned into text, so 12 compares equal
  // whether it was stored as a number or as a string; empty cells stay null.
  std::ofstream(script) << "import sys, json, openpyxl\n"
                           "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                           "print(json.dumps([[None if c.value is None else str(c.value) for c in row]"
                           " for row in ws.iter_rows()]))\n";
  const std::string rows = quarn_testkit::command_output(python + " " + quote(script) + " " + quote(out));
  EXPECT_EQ(json::parse(rows, nullptr, false), json::parse(R"([["Name","Size"],["Oak","12"],["Elm","30"]])")) << rows;
  c.quarn->kill();
}

// The OCR editor through the channel, on the real models: the page read,
// its line corrected in its field and applied as the page's text layer.
TEST_F(UiControl, OcrEditorAppliesACorrectedLineThroughTheCli) {
  if (!models_fetched()) GTEST_SKIP() << "the recognition models are not fetched";
  ASSERT_NO_FATAL_FAILURE(start(Models::Given));
  const fs::path file = c.home.root() / "scan.pdf";
  write_scan(file, "Hello there");
  json state = c.open_and_wait(file);
  ASSERT_EQ(state["documents"].size(), 1u) << state.dump();
  // Returns the first widget whose label begins with `label`, or null when the tries run out, so
  // it serves both as a wait and as a lookup. Matching the beginning lets it find notices whose
  // end varies.
  auto widget = [&](const std::string& label, int tries = 50) {
    for (int i = 0; i < tries; ++i) {
      const json found = c.ask({"inspect", "query=" + label});
      for (const json& w : found["widgets"])
        if (w.value("label", "").starts_with(label)) return w;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return json();
  };

  EXPECT_EQ(c.ask({"command", "id=ocr.editor"}), json({{"ran", "ocr.editor"}}));
  ASSERT_FALSE(widget("Page image").is_null());
  // The caption reads before its list box, on the same row.
  const json caption = widget("Document language");
  ASSERT_FALSE(caption.is_null());
  std::string box;
  const json boxes = c.ask({"inspect", "role=ComboBox"});
  // Picks the list box that starts right of the caption, with one unit of slack, and overlaps it
  // in height. A caption at [20, 100, 140, 120] fits a box at [146, 96, 300, 124]: 146 ≥ 139, 96 <
  // 120 and 100 < 124.
  for (const json& w : boxes["widgets"])
    if (w["rect"][0].get<double>() >= caption["rect"][2].get<double>() - 1 &&
        w["rect"][1].get<double>() < caption["rect"][3].get<double>() &&
        caption["rect"][1].get<double>() < w["rect"][3].get<double>())
      box = w["id"].get<std::string>();
  ASSERT_FALSE(box.empty()) << caption.dump() << boxes.dump();
  c.ask({"click", "id=" + box});
  ASSERT_FALSE(widget("English").is_null());
  c.ask({"click", "label=English"});
  c.ask({"click", "label=Recognize"});
  // The line appears when the recognition is done, hence 300 tries in place of 50.
  ASSERT_FALSE(widget("Line 1", 300).is_null());
  c.ask({"focus", "label=Line 1"});
  // Moves the caret behind the last character, so that " again" is added to the line and replaces
  // nothing.
  c.ask({"key", "key=End"});
  c.ask({"type", "text= again"});
  c.ask({"click", "label=Apply"});
  const json applied = widget("Applied the recognized text as one undoable step:");
  // The notice shows that the correction has reached the document; the editor is closed and the
  // file saved after that.
  ASSERT_FALSE(applied.is_null());
  c.ask({"click", "label=Close"});
  c.ask({"command", "id=file.save"});
  std::string got;
  for (int i = 0; i < 50; ++i) {
    got = quarn_testkit::command_output("pdftotext " + quote(file) + " - 2>/dev/null");
    if (got.find("again") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // "again" was not in the scanned picture, so it can only come from the corrected line.
  EXPECT_NE(got.find("again"), std::string::npos) << got;
  EXPECT_EQ(std::system(("qpdf --check " + quote(file) + " >/dev/null 2>&1").c_str()), 0);
  c.quarn->kill();
}

}  // namespace QUARN_TEST_FILE
