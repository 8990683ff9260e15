// A comment drawn through the UI control channel, end to end: the real
// desktop program is driven only by `quarn-cli ui` processes, and the saved
// file is read back with qpdf.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// Runs one CLI process and gives back its answer. `words` must not be empty, as the failure
// message reads its front. A non-zero exit is recorded as a non-fatal failure and comes back as a
// null value, so the caller runs on and has to cope with null.
json ask(const fs::path& control, const std::vector<std::string>& words) {
  std::vector<std::string> args = {"ui", "--control", control.string()};
  args.insert(args.end(), words.begin(), words.end());
  const cli_test::Run r = cli_test::run(kCli, args);
  EXPECT_EQ(r.status, 0) << words.front() << ": " << r.err;
  // The last argument turns parse exceptions off: output that isn't JSON becomes a discarded
  // value, for which `contains` answers false.
  return r.status == 0 ? json::parse(r.out, nullptr, false) : json();
}

// The first document's entry of the state, once `ok` holds for it.
std::optional<json> document_when(const fs::path& control, const std::function<bool(const json&)>& ok) {
  // 100 rounds with 100 ms after each, so at least ten seconds pass before giving up. A `state`
  // call that fails in an early round still marks the test as failed, since `ask` records it.
  for (int i = 0; i < 100; ++i) {
    const json s = ask(control, {"state"});
    // `s` is const, and `[]` on a const value needs the key to be there, so `contains` and `empty`
    // have to come before the lookups and before `ok` runs.
    if (s.contains("documents") && !s["documents"].empty() && ok(s["documents"][0])) return s["documents"][0];
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Running out of time gives an empty optional, so a caller can put the whole call inside
  // ASSERT_TRUE.
  return std::nullopt;
}

// The real program serving its control channel, with a copy of the
// four-page sample open.
class UiComments : public ::testing::Test {
 protected:
  // A skip or a fatal failure in here keeps the test body from running, but gtest still calls
  // TearDown.
  void SetUp() override {
    const fs::path sample = kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
    if (!fs::exists(sample)) GTEST_SKIP() << "the sample files are not in " << kCorpus;
    if (std::system("command -v qpdf >/dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf is not installed";
    home.with_display();
    control = home.root() / "f.json";
    // The program is started here and not with the fixture, so a case skipped above has started
    // nothing.
    quarn.emplace(home, "quarn", std::vector<std::string>{"--control", control.string()});
    // `ask` does not retry, so nothing is sent before the program has announced its channel.
    ASSERT_TRUE(quarn->wait_for("UI control channel on 127.0.0.1:")) << quarn->err();
    file = home.root() / "drawn.pdf";
    fs::copy_file(sample, file);
    // copy_file brings the sample's permission bits along; the tests save over this copy, so its
    // owner needs to be able to write it.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ask(control, {"open", "path=" + file.string()});
    // The answer to "open" is not taken as proof that the document is there: the test goes on once
    // the state reports its four pages.
    ASSERT_TRUE(document_when(control, [](const json& d) { return d["pages"].get<int>() == 4; }));
  }
  // The unsaved changes left would hold an ordinary end back.
  void TearDown() override {
    // Empty when SetUp skipped before the launch.
    if (quarn) quarn->kill();
  }

  // Members are destroyed in reverse order, so `quarn`, which was built from `home`, goes before
  // it.
  Home home;
  fs::path control;
  fs::path file;
  std::optional<Running> quarn;
};

// The dirty flag carries the test from step to step: set by the drag, cleared by the save, set
// again by the undo. The file itself is read between the save and the undo.
TEST_F(UiComments, ARectangleDrawnThroughTheCliIsSavedAndUndone) {
  // The whole answer is compared, so a further key beside "ran" would fail too.
  EXPECT_EQ(ask(control, {"command", "id=comment.square"}), json({{"ran", "comment.square"}}));

  // The middle of the window lies on the first page.
  const fs::path shot = home.root() / "s.png";
  // The picture's size serves as the window's size, which takes one pixel of it as one unit of the
  // pointer's coordinates.
  const json picture = ask(control, {"screenshot", "--out", shot.string()});
  const int w = picture["width"].get<int>(), h = picture["height"].get<int>();
  // Writes a point as a JSON array: at(580, 340) gives "[580,340]".
  const auto at = [](int x, int y) { return "[" + std::to_string(x) + "," + std::to_string(y) + "]"; };
  // In a 1280 × 800 window the drag runs from (580, 340) to (700, 420), a rectangle 120 wide and
  // 80 high around the middle.
  ask(control, {"drag", "from=" + at(w / 2 - 60, h / 2 - 60), "to=" + at(w / 2 + 60, h / 2 + 20), "steps=6"});
  ASSERT_TRUE(document_when(control, [](const json& d) { return d["dirty"].get<bool>(); })) << "no rectangle was added";

  EXPECT_EQ(ask(control, {"command", "id=file.save"}), json({{"ran", "file.save"}}));
  // The save's answer says only that the command ran; the file is read once the document counts as
  // clean.
  ASSERT_TRUE(document_when(control, [](const json& d) { return !d["dirty"].get<bool>(); }));
  const std::string listed =
      quarn_testkit::command_output("qpdf --json=2 --json-key=qpdf '" + file.string() + "' 2>/dev/null");
  // A plain text search, which relies on qpdf writing one space after the colon.
  EXPECT_NE(listed.find("\"/Subtype\": \"/Square\""), std::string::npos) << listed.substr(0, 300);

  // Undo takes the rectangle away again: the file as saved has it, the document no longer.
  EXPECT_EQ(ask(control, {"command", "id=edit.undo"}), json({{"ran", "edit.undo"}}));
  EXPECT_TRUE(document_when(control, [](const json& d) { return d["dirty"].get<bool>(); }));
}

// Without styles of their own, a drawing and a rectangle take the tools'
// default looks: blue ink and a red frame, both two points wide.
TEST_F(UiComments, DrawingsAndShapesTakeTheirToolsDefaultLooks) {
  const fs::path shot = home.root() / "s.png";
  const json picture = ask(control, {"screenshot", "--out", shot.string()});
  const int w = picture["width"].get<int>(), h = picture["height"].get<int>();
  const auto at = [](int x, int y) { return "[" + std::to_string(x) + "," + std::to_string(y) + "]"; };
  EXPECT_EQ(ask(control, {"command", "id=comment.ink"}), json({{"ran", "comment.ink"}}));
  // The stroke stays above the middle (h/2 - 60 to h/2 - 20) and the rectangle below it (h/2 + 20
  // to h/2 + 80), so the second drag starts 40 units clear of the first drawing.
  ask(control, {"drag", "from=" + at(w / 2 - 60, h / 2 - 60), "to=" + at(w / 2 + 60, h / 2 - 20), "steps=6"});
  ASSERT_TRUE(document_when(control, [](const json& d) { return d["dirty"].get<bool>(); })) << "no drawing was added";
  EXPECT_EQ(ask(control, {"command", "id=comment.square"}), json({{"ran", "comment.square"}}));
  ask(control, {"drag", "from=" + at(w / 2 - 60, h / 2 + 20), "to=" + at(w / 2 + 60, h / 2 + 80), "steps=6"});
  EXPECT_EQ(ask(control, {"command", "id=file.save"}), json({{"ran", "file.save"}}));
  ASSERT_TRUE(document_when(control, [](const json& d) { return !d["dirty"].get<bool>(); }));
  const json saved = json::parse(
      quarn_testkit::command_output("qpdf --json=2 --json-key=qpdf '" + file.string() + "' 2>/dev/null"), nullptr, false);
  // Keyed by /Subtype; of several objects with the same one, the last is kept. Fonts and the like
  // may land here too and do no harm, as two kinds alone are looked up. Streams have no "value" in
  // qpdf's JSON and are passed over.
  std::map<std::string, json> by_kind;
  for (const auto& [key, object] : saved["qpdf"][1].items())
    if (object.contains("value") && object["value"].is_object() && object["value"].contains("/Subtype"))
      by_kind[object["value"]["/Subtype"].get<std::string>()] = object["value"];
  struct Look {
    std::string kind;
    std::vector<double> colour;
  };
  for (const Look& look : {Look{"/Ink", {0.0, 0.4, 0.87}}, Look{"/Square", {0.89, 0.13, 0.13}}}) {
    ASSERT_TRUE(by_kind.count(look.kind)) << look.kind << " not saved";
    const json& a = by_kind[look.kind];
    ASSERT_TRUE(a["/C"].is_array() && a["/C"].size() == 3) << a.dump();
    // The tolerance allows for colours held in 8 bits: 0.87 is met by 222/255 = 0.8706 and 0.13 by
    // 33/255 = 0.1294.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(a["/C"][i].get<double>(), look.colour[i], 0.005) << look.kind;
    ASSERT_TRUE(a.contains("/BS")) << a.dump();
    EXPECT_NEAR(a["/BS"]["/W"].get<double>(), 2.0, 1e-6) << look.kind;
  }
}

TEST_F(UiComments, ARectangleCopiedAndPastedThroughTheCliIsSavedTwice) {
  const fs::path shot = home.root() / "s.png";
  const json picture = ask(control, {"screenshot", "--out", shot.string()});
  const int w = picture["width"].get<int>(), h = picture["height"].get<int>();
  const auto at = [](int x, int y) { return "[" + std::to_string(x) + "," + std::to_string(y) + "]"; };
  ask(control, {"command", "id=comment.square"});
  // A square of 60 units whose lower right corner is the window's middle. The click at (w/2 - 30,
  // h/2 - 30) therefore hits its centre.
  ask(control, {"drag", "from=" + at(w / 2 - 60, h / 2 - 60), "to=" + at(w / 2, h / 2), "steps=6"});
  ASSERT_TRUE(document_when(control, [](const json& d) { return d["dirty"].get<bool>(); }));

  // The tool gave way to Select: a click selects the rectangle, then it is
  // copied, and the paste is placed by a click further down.
  ask(control, {"click", "x=" + std::to_string(w / 2 - 30), "y=" + std::to_string(h / 2 - 30)});
  EXPECT_EQ(ask(control, {"command", "id=comment.copy"}), json({{"ran", "comment.copy"}}));
  EXPECT_EQ(ask(control, {"command", "id=comment.paste"}), json({{"ran", "comment.paste"}}));
  ask(control, {"move", "x=" + std::to_string(w / 2 + 40), "y=" + std::to_string(h / 2 + 80)});
  ask(control, {"click", "x=" + std::to_string(w / 2 + 40), "y=" + std::to_string(h / 2 + 80)});

  std::size_t squares = 0;
  // Placing the paste may lag behind the click, and a save made too early holds one square. So
  // each round saves and counts anew until there are two.
  for (int i = 0; i < 50 && squares < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ask(control, {"command", "id=file.save"}), json({{"ran", "file.save"}}));
    if (!document_when(control, [](const json& d) { return !d["dirty"].get<bool>(); })) continue;
    const std::string listed =
        quarn_testkit::command_output("qpdf --json=2 --json-key=qpdf '" + file.string() + "' 2>/dev/null");
    // Without this reset, two rounds that each find one square would add up to two.
    squares = 0;
    for (std::size_t p = listed.find("\"/Subtype\": \"/Square\""); p != std::string::npos;
         p = listed.find("\"/Subtype\": \"/Square\"", p + 1))
      ++squares;
  }
  EXPECT_EQ(squares, 2u) << "the copy was not pasted";
}

TEST_F(UiComments, ARectangleLockedInItsPropertiesDialogThroughTheCli) {
  const fs::path shot = home.root() / "s.png";
  const json picture = ask(control, {"screenshot", "--out", shot.string()});
  const int w = picture["width"].get<int>(), h = picture["height"].get<int>();
  const auto at = [](int x, int y) { return "[" + std::to_string(x) + "," + std::to_string(y) + "]"; };
  ask(control, {"command", "id=comment.square"});
  ask(control, {"drag", "from=" + at(w / 2 - 60, h / 2 - 60), "to=" + at(w / 2, h / 2), "steps=6"});
  ASSERT_TRUE(document_when(control, [](const json& d) { return d["dirty"].get<bool>(); }));

  // The comment menu's Properties… opens the dialog; Locked, then OK.
  ask(control, {"click", "x=" + std::to_string(w / 2 - 30), "y=" + std::to_string(h / 2 - 30), "button=secondary"});
  json clicked;
  // The CLI is run directly here because a click fails as long as the menu isn't drawn, and `ask`
  // would record each such try as a failure.
  for (int i = 0; i < 50 && !clicked.contains("clicked"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const cli_test::Run r = cli_test::run(kCli, {"ui", "--control", control.string(), "click", "label=Properties\u2026"});
    if (r.status == 0) clicked = json::parse(r.out, nullptr, false);
  }
  ASSERT_TRUE(clicked.contains("clicked")) << "the comment menu showed no Properties…";
  // In this order: OK has to come after the box is ticked. Each label gets its own wait of up to
  // 50 tries.
  for (const char* label : {"Locked", "OK"}) {
    json done;
    for (int i = 0; i < 50 && !done.contains("clicked"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const cli_test::Run r =
          cli_test::run(kCli, {"ui", "--control", control.string(), "click", std::string("label=") + label});
      if (r.status == 0) done = json::parse(r.out, nullptr, false);
    }
    ASSERT_TRUE(done.contains("clicked")) << label;
  }

  // Saved: the rectangle carries the Locked flag (128).
  bool locked = false;
  // Saved again in each round, since the dialog's change may reach the document after the first
  // save.
  for (int i = 0; i < 50 && !locked; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ask(control, {"command", "id=file.save"}), json({{"ran", "file.save"}}));
    if (!document_when(control, [](const json& d) { return !d["dirty"].get<bool>(); })) continue;
    const json listed = json::parse(
        quarn_testkit::command_output("qpdf --json=2 --json-key=qpdf '" + file.string() + "' 2>/dev/null"), nullptr,
        false);
    // qpdf's output may be unusable in one round; that round is dropped and the next one saves and
    // reads again.
    if (listed.is_discarded() || !listed.contains("qpdf")) continue;
    // The flag is tested as one bit, so others may be set beside it: /F 132 is 128 + 4 and counts
    // as locked. A missing /F reads as 0.
    for (const auto& [key, obj] : listed["qpdf"][1].items())
      if (obj.contains("value") && obj["value"].is_object() && obj["value"].value("/Subtype", "") == "/Square")
        locked = (obj["value"].value("/F", 0) & 128) != 0;
  }
  EXPECT_TRUE(locked) << "the saved rectangle is not locked";
}

// A Fill & Sign check mark clicked through the CLI is saved 12 points
// square, centred 0.6 × the text size (10 points) above the click, and the
// tool stays for the next mark (only a placed signature gives way to Select).
TEST_F(UiComments, ACheckMarkIsPlacedJustAboveTheClick) {
  EXPECT_EQ(ask(control, {"command", "id=sign.fill.check"}), json({{"ran", "sign.fill.check"}}));
  const json shown = ask(control, {"state"})["active"]["pages_on_screen"][0];
  ASSERT_EQ(shown["page"], 1) << shown.dump();
  const json rect = shown["rect"];
  const double x0 = rect[0].get<double>(), y0 = rect[1].get<double>();
  // Window units per point, from the page's width on screen: 892.914 units across give 1.5. Window
  // y runs down while PDF y runs up, so 700 points from the bottom becomes 841.89 - 700 = 141.89
  // from the top.
  const double zoom = (rect[2].get<double>() - x0) / 595.276;
  // 300 points from the left and 700 from the bottom of the A4 page.
  ask(control, {"click", "x=" + std::to_string(x0 + 300 * zoom), "y=" + std::to_string(y0 + (841.89 - 700) * zoom)});
  ASSERT_TRUE(document_when(control, [](const json& d) { return d["dirty"].get<bool>(); })) << "no mark was placed";
  // Read after the mark has been placed, so it shows that the tool outlived its first use.
  EXPECT_EQ(ask(control, {"state"})["quick_tool"], "fill-check");
  EXPECT_EQ(ask(control, {"command", "id=file.save"}), json({{"ran", "file.save"}}));
  ASSERT_TRUE(document_when(control, [](const json& d) { return !d["dirty"].get<bool>(); }));
  const json saved = json::parse(
      quarn_testkit::command_output("qpdf --json=2 --json-key=qpdf '" + file.string() + "' 2>/dev/null"), nullptr, false);
  // An object with both /Subtype and /Rect is taken as an annotation; with several, the last in
  // qpdf's order is kept.
  std::optional<json> mark;
  for (const auto& [key, object] : saved["qpdf"][1].items())
    if (object.contains("value") && object["value"].is_object() && object["value"].contains("/Subtype") &&
        object["value"].contains("/Rect"))
      mark = object["value"]["/Rect"];
  ASSERT_TRUE(mark && mark->is_array() && mark->size() == 4) << saved.dump().substr(0, 300);
  const auto n = [&](int i) { return (*mark)[i].get<double>(); };
  // With a 12-point square the rectangle is about [294 700 306 712]: its middle is (300, 706),
  // which is the click raised by 0.6 × 10 points.
  EXPECT_NEAR((n(0) + n(2)) / 2, 300, 1.0);
  EXPECT_NEAR((n(1) + n(3)) / 2, 706, 1.0);
  EXPECT_NEAR(n(2) - n(0), 12, 0.5);
}

}  // namespace
}  // namespace QUARN_TEST_FILE
