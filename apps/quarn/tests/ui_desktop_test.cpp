// What a new user of the desktop program meets, end to end: the real
// program started with a control file and driven only by `quarn-cli ui`
// processes. An idle window rests whatever is left open; ordinary files
// take the everyday commands.

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "controlled.hpp"
#include "launch_support.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/paths.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kCorpus = quarn_testkit::corpus_dir();

std::string quote(const fs::path& p) { return "'" + p.string() + "'"; }

// The CPU time a process has used, user and system, in clock ticks.
long cpu_ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name in parentheses may hold spaces: the fields count from after it.
  const auto close = all.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(all.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

class UiDesktop : public ::testing::Test, protected launch_support::Controlled {
 protected:
  void SetUp() override {
    launch();
    ASSERT_TRUE(serving()) << quarn->err();
  }
  void TearDown() override {
    if (quarn) quarn->kill();
  }

  // The id of the enabled button labelled `label`, once it is listed.
  std::optional<std::string> button(const std::string& label) {
    for (int i = 0; i < 50; ++i) {
      const json found = ask({"inspect", "role=Button", "query=" + label});
      for (const json& w : found["widgets"])
        if (w.value("label", "") == label && w.value("enabled", false)) return w["id"].get<std::string>();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
  }
  // A PDF of `pages` blank pages in the test's home.
  fs::path blank_pdf(const std::string& name, int pages) {
    quarn_testkit::PdfBuilder pdf;
    for (int i = 0; i < pages; ++i) pdf.add_page("");
    const auto bytes = pdf.build();
    const fs::path file = home.root() / name;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
  }
  // The state once `done` holds of it, asking every tenth of a second for
  // up to 5 s; the last state read otherwise.
  json state_when(const std::function<bool(const json&)>& done) {
    json now;
    for (int i = 0; i < 50; ++i) {
      now = ask({"state"});
      if (done(now)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return now;
  }
  // The refusal of a `set` the program turns down (empty when it took it).
  std::string refusal(const std::string& key, const std::string& value) {
    const cli_test::Run r = ui({"set", "key=" + key, "value=" + value});
    return r.status == 0 ? std::string() : r.err;
  }
  // The program's CPU time over `seconds` of rest, after `settle` seconds
  // for what the last request started (a render, a fade) to finish.
  long resting_ticks(double seconds, double settle = 1.5) {
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    const long before = cpu_ticks(quarn->pid());
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return cpu_ticks(quarn->pid()) - before;
  }
};

}  // namespace

// An untouched window waits for events: with each side panel docked in
// turn, after a scroll, after a find and with a dialog open, the program
// spends (next to) no CPU. A window that draws frames without cause spends
// most of a core; the bound, a tenth of the time measured, holds on a
// loaded machine too, since a process that waits is charged nothing.
TEST_F(UiDesktop, AnIdleWindowRestsWhateverIsLeftOpen) {
  const fs::path sample = kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
  if (!fs::exists(sample)) GTEST_SKIP() << "the sample files are not in " << kCorpus;
  const json state = open_on_screen(sample);
  ASSERT_FALSE(state["active"]["pages_on_screen"].empty()) << state.dump();
  const long hz = ::sysconf(_SC_CLK_TCK);
  constexpr double kSeconds = 2.0;
  const long bound = static_cast<long>(hz * kSeconds / 10);
  EXPECT_LE(resting_ticks(kSeconds), bound) << "a document and nothing else";

  for (const std::string panel : {"Comments", "Bookmarks", "Page thumbnails", "Form fields", "Layers", "Attachments", "Tags"}) {
    const auto id = button(panel);
    if (!id) {
      ADD_FAILURE() << "no rail button " << panel;
      continue;
    }
    ask({"click", "id=" + *id});
    EXPECT_LE(resting_ticks(kSeconds), bound) << "the " << panel << " panel docked";
  }
  ask({"key", "key=PageDown"});
  EXPECT_LE(resting_ticks(kSeconds), bound) << "after a scroll";
  ask({"command", "id=edit.find"});
  ask({"type", "text=the"});
  ask({"key", "key=Enter"});
  EXPECT_LE(resting_ticks(kSeconds), bound) << "after a find";
  ask({"key", "key=Escape"});
  ask({"command", "id=file.properties"});
  ASSERT_TRUE(shown("Document Properties"));
  EXPECT_LE(resting_ticks(kSeconds), bound) << "with a dialog open";
}

// What a user sees after a command, as the control channel reports it: the
// tool, the Tools pane's panel, the side panel and the hint each command's
// action lists.
TEST_F(UiDesktop, CommandsShowTheToolPanelAndHintTheirActionsList) {
  const fs::path sample = kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
  if (!fs::exists(sample)) GTEST_SKIP() << "the sample files are not in " << kCorpus;
  ASSERT_FALSE(open_on_screen(sample)["active"]["pages_on_screen"].empty());
  const struct {
    const char* id;
    const char* quick_tool;
    json left_panel;
    json right_panel;
    json notice;
  } cases[] = {
      {"form.add.checkbox", "field-checkbox", "Tool(\"form\")", nullptr,
       "Click on the page to add a checkbox, or drag to set its size"},
      {"edit.edit_text", "edit-text", "Tool(\"edit\")", nullptr, "Click text or an image to edit it"},
      {"comment.callout", "callout", nullptr, "Comments", nullptr},
  };
  for (const auto& c : cases) {
    ask({"command", "id=view.select_tool"});
    if (ask({"state"})["left_panel"] != nullptr) ask({"command", "id=view.tools_pane"});
    if (ask({"state"})["right_panel"] != nullptr) ask({"command", "id=view.side_panel"});
    EXPECT_EQ(ask({"command", std::string("id=") + c.id}), json({{"ran", c.id}})) << c.id;
    const json state = ask({"state"});
    EXPECT_EQ(state["quick_tool"], c.quick_tool) << c.id;
    EXPECT_EQ(state["left_panel"], c.left_panel) << c.id;
    EXPECT_EQ(state["right_panel"], c.right_panel) << c.id;
    if (!c.notice.is_null()) {
      EXPECT_EQ(state["notice"], c.notice) << c.id;
    }
  }
}

// The icon row at the top of the page menu: each button shows its icon
// and names itself in its hover text once the pointer rests on it, and
// every one of them can be used.
TEST_F(UiDesktop, ThePageMenusIconButtonsHaveHoverTexts) {
  const fs::path sample = kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
  if (!fs::exists(sample)) GTEST_SKIP() << "the sample files are not in " << kCorpus;
  const json state = open_on_screen(sample);
  ASSERT_FALSE(state["active"]["pages_on_screen"].empty()) << state.dump();
  // The middle of the part of the page that is in view.
  const json& r = state["active"]["pages_on_screen"][0]["rect"];
  const json& v = state["active"]["viewport"];
  const double x = (std::max(r[0].get<double>(), v[0].get<double>()) + std::min(r[2].get<double>(), v[2].get<double>())) / 2;
  const double y = (std::max(r[1].get<double>(), v[1].get<double>()) + std::min(r[3].get<double>(), v[3].get<double>())) / 2;
  ask({"click", "x=" + std::to_string(x), "y=" + std::to_string(y), "button=secondary"});
  for (const std::string label : {"Rotate view counterclockwise", "Print", "Select Tool", "Hand Tool", "Marquee Zoom"}) {
    json found;
    for (int i = 0; i < 50 && found.is_null(); ++i) {
      const json listed = ask({"inspect", "role=Button", "query=" + label});
      for (const json& w : listed["widgets"])
        if (w.value("label", "") == label && w.contains("rect")) found = w;
      if (found.is_null()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(found.is_null()) << "no icon button " << label;
    EXPECT_TRUE(found.value("enabled", false)) << label << ": " << found.value("description", "");
    const json& b = found["rect"];
    ask({"move", "x=" + std::to_string((b[0].get<double>() + b[2].get<double>()) / 2),
         "y=" + std::to_string((b[1].get<double>() + b[3].get<double>()) / 2)});
    bool tip = false;
    for (int i = 0; i < 40 && !tip; ++i) {
      const json tips = ask({"inspect", "role=Tooltip"});
      for (const json& w : tips["widgets"]) tip = tip || w.value("label", "").starts_with(label);
      if (!tip) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(tip) << "no hover text on " << label;
  }
}

// The command list says what the menus show: a command this build has no
// action for is greyed in both, and running it says so.
TEST_F(UiDesktop, TheCommandListGreysWhatTheMenusGrey) {
  const json listed = ask({"commands"});
  std::map<std::string, bool> enabled;
  for (const json& c : listed["commands"]) enabled[c["id"].get<std::string>()] = c["enabled"].get<bool>();
  ASSERT_TRUE(enabled.count("help.app_page") && enabled.count("help.about"));
  EXPECT_TRUE(enabled["help.about"]);
  for (const std::string id : {"help.app_page", "help.check_updates"}) {
    EXPECT_FALSE(enabled[id]) << id;
    const cli_test::Run r = ui({"command", "id=" + id});
    EXPECT_NE(r.status, 0) << id;
  }
}

// The mode bar's search box opens the command palette with a click, also
// after the palette has been shown and closed once: the click that opens it
// is no click outside it.
TEST_F(UiDesktop, TheSearchBoxOpensThePaletteAgainAfterItWasClosed) {
  auto palette_becomes = [&](bool open) {
    for (int i = 0; i < 50; ++i) {
      if (ask({"state"}).value("palette_open", !open) == open) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  // A pointer's click on the box's centre: the press and the release come
  // in one frame, as a quick click does.
  const json box = widget("Find tools and commands");
  ASSERT_FALSE(box.is_null());
  const json& r = box["rect"];
  const std::string x = std::to_string(static_cast<int>((r[0].get<double>() + r[2].get<double>()) / 2));
  const std::string y = std::to_string(static_cast<int>((r[1].get<double>() + r[3].get<double>()) / 2));
  ask({"key", "key=K", "modifiers=[\"ctrl\"]"});
  ASSERT_TRUE(palette_becomes(true)) << "Ctrl+K";
  ask({"key", "key=Escape"});
  ASSERT_TRUE(palette_becomes(false)) << "Escape";
  ask({"click", "x=" + x, "y=" + y});
  EXPECT_TRUE(palette_becomes(true)) << "a click on the search box";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(ask({"state"}).value("palette_open", false)) << "and it stays open";
}

// The "recent-files" option is the limit the home screen shows the Recent
// section by: 0 hides the heading, a limit above 0 brings it back.
TEST_F(UiDesktop, TheRecentFilesOptionShowsOrHidesTheRecentSection) {
  ASSERT_TRUE(shown("Recent"));
  ask({"set", "key=recent-files", "value=0"});
  bool gone = false;
  for (int i = 0; i < 50 && !gone; ++i) {
    gone = widget("Recent", 1).is_null();
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(gone) << "recent-files 0";
  ask({"set", "key=recent-files", "value=12"});
  EXPECT_TRUE(shown("Recent")) << "recent-files 12";
}

// A file of no bytes is refused as unreadable, in words a user reads, not in
// what the parser made of nothing.
TEST_F(UiDesktop, AnEmptyFileSaysItIsEmpty) {
  const fs::path file = home.root() / "empty.pdf";
  std::ofstream(file).close();
  const cli_test::Run r = ui({"open", "path=" + file.string()});
  std::string notice = r.err;
  for (int i = 0; i < 50 && notice.find("empty.pdf") == std::string::npos; ++i) {
    const json now = ask({"state"});
    if (now["notice"].is_string()) notice = now["notice"].get<std::string>();
    else std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(notice.find("Couldn't open empty.pdf: the file is not a readable PDF: the file is empty"), std::string::npos)
      << notice;
}

// Automatic tagging is for pages of text alone: a two-column pdfLaTeX file
// that draws table rules is refused with the first path operator, and the
// document stays as it was.
TEST_F(UiDesktop, AutomaticTaggingRefusesATwoColumnLatexFileThatDrawsRules) {
  const fs::path sample = kCorpus / "026-latex-multicolumn/multicolumn.pdf";
  if (!fs::exists(sample)) GTEST_SKIP() << "the sample files are not in " << kCorpus;
  const fs::path file = home.root() / "multicolumn.pdf";
  fs::copy_file(sample, file);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_FALSE(open_on_screen(file)["active"]["pages_on_screen"].empty());
  const cli_test::Run r = ui({"command", "id=a11y.autotag"});
  std::string notice = r.out + r.err;
  for (int i = 0; i < 50 && notice.find("unsupported or painted operator") == std::string::npos; ++i) {
    const json now = ask({"state"});
    if (now["notice"].is_string()) notice = now["notice"].get<std::string>();
    else std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(notice.find("unsupported or painted operator"), std::string::npos) << notice << " / " << r.status;
  EXPECT_FALSE(ask({"state"})["documents"][0].value("dirty", true));
}

// While the menu bar holds the keyboard (F10), its arrows and letters move
// and pick in the bar: the page does not turn and no tool is picked.
TEST_F(UiDesktop, TheMenuBarKeepsItsKeysFromThePage) {
  const fs::path sample = kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
  if (!fs::exists(sample)) GTEST_SKIP() << "the sample files are not in " << kCorpus;
  ASSERT_FALSE(open_on_screen(sample)["active"]["pages_on_screen"].empty());
  ask({"set", "key=page", "value=2"});
  json state;
  for (int i = 0; i < 30 && state["active"]["page"] != 2; ++i) {
    state = ask({"state"});
    if (state["active"]["page"] != 2) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(state["active"]["page"], 2) << state.dump();
  const json tool = state["quick_tool"];
  ask({"key", "key=F10"});
  ask({"key", "key=ArrowLeft"});
  ask({"key", "key=H"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  state = ask({"state"});
  EXPECT_EQ(state["active"]["page"], 2) << "the bar's arrow turned the page";
  EXPECT_EQ(state["quick_tool"], tool) << "the bar's letter picked a tool";
  ask({"key", "key=Escape"});
  ask({"key", "key=Escape"});
}

// Leaving full screen by Escape gives back the tool that was chosen before
// it, as leaving by the command does; the page view's own Escape (which
// drops a comment tool) does not take it away again in the same frame.
TEST_F(UiDesktop, EscapeOutOfFullScreenGivesTheToolBack) {
  ASSERT_FALSE(open_on_screen(blank_pdf("two.pdf", 2))["active"]["pages_on_screen"].empty());
  for (const std::string way : {"command", "Escape"}) {
    ask({"set", "key=quick", "value=highlight"});
    ASSERT_EQ(state_when([](const json& s) { return s["quick_tool"] == "highlight"; })["quick_tool"], "highlight");
    ask({"command", "id=view.full_screen"});
    EXPECT_EQ(state_when([](const json& s) { return s["quick_tool"] == "select"; })["quick_tool"], "select")
        << "full screen takes Select";
    if (way == "command")
      ask({"command", "id=view.full_screen"});
    else
      ask({"key", "key=Escape"});
    EXPECT_EQ(state_when([](const json& s) { return s["quick_tool"] == "highlight"; })["quick_tool"], "highlight")
        << "left by " << way;
    // A later frame settles nothing else on the tool.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ask({"state"})["quick_tool"], "highlight") << "left by " << way;
  }
}

// The panel option opens the right panel it names beside the document (and
// "none" closes it), rather than only noting it for the next run.
TEST_F(UiDesktop, ThePanelOptionOpensTheRightPanel) {
  ASSERT_FALSE(open_on_screen(blank_pdf("one.pdf", 1))["active"]["pages_on_screen"].empty());
  struct Case {
    const char* value;
    json panel;
  };
  for (const Case& c : {Case{"attachments", "Attachments"}, Case{"bookmarks", "Bookmarks"}, Case{"none", nullptr},
                        Case{"layers", "Layers"}}) {
    EXPECT_EQ(ask({"set", "key=panel", std::string("value=") + c.value})["set"], "panel") << c.value;
    const json now = state_when([&](const json& s) { return s["right_panel"] == c.panel; });
    EXPECT_EQ(now["right_panel"], c.panel) << c.value;
    EXPECT_EQ(now["side_panels"]["side_open"], !c.panel.is_null()) << c.value << " " << now["side_panels"].dump();
  }
  EXPECT_NE(refusal("panel", "Attachments").find("unknown panel Attachments"), std::string::npos);
  EXPECT_EQ(ask({"state"})["right_panel"], "Layers") << "a refused name changes nothing";
}

// The Comments header names the panel, counts the comments that are not
// replies and says how many replies there are, beside its action buttons.
TEST_F(UiDesktop, TheCommentsHeaderShowsItsTitleCountAndReplies) {
  quarn_testkit::PdfBuilder pdf;
  const std::uint32_t first = pdf.reserve(), second = pdf.reserve(), third = pdf.reserve(), reply = pdf.reserve();
  const std::uint32_t page =
      pdf.add_page("", 612, 792,
                   "/Annots [" + std::to_string(first) + " 0 R " + std::to_string(second) + " 0 R " +
                       std::to_string(third) + " 0 R " + std::to_string(reply) + " 0 R]");
  const std::string on_page = " /P " + std::to_string(page) + " 0 R";
  pdf.set(first, "<< /Type /Annot /Subtype /Text /Rect [50 700 70 720] /Contents (one) /NM (c1)" + on_page + " >>");
  pdf.set(second, "<< /Type /Annot /Subtype /Text /Rect [50 600 70 620] /Contents (two) /NM (c2)" + on_page + " >>");
  pdf.set(third, "<< /Type /Annot /Subtype /Text /Rect [50 500 70 520] /Contents (three) /NM (c3)" + on_page + " >>");
  pdf.set(reply, "<< /Type /Annot /Subtype /Text /Rect [50 700 70 720] /Contents (answer) /NM (r1) /IRT " +
                     std::to_string(first) + " 0 R" + on_page + " >>");
  const auto bytes = pdf.build();
  const fs::path file = home.root() / "comments.pdf";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_FALSE(open_on_screen(file)["active"]["pages_on_screen"].empty());
  ASSERT_EQ(ask({"set", "key=panel", "value=comments"})["set"], "panel");
  ASSERT_EQ(state_when([](const json& s) { return s["right_panel"] == "Comments"; })["right_panel"], "Comments");

  // The labels the header shows, once the panel has drawn.
  auto labels = [&] {
    std::vector<std::string> found;
    for (int i = 0; i < 50; ++i) {
      found.clear();
      const json listed = ask({"inspect", "role=Label"});
      if (listed.is_object())
        for (const json& w : listed["widgets"]) found.push_back(w.value("label", ""));
      if (std::find(found.begin(), found.end(), "Comments") != found.end()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return found;
  };
  const std::vector<std::string> shown = labels();
  for (const char* text : {"Comments", "3", "1 reply"})
    EXPECT_NE(std::find(shown.begin(), shown.end(), text), shown.end())
        << text << " is not shown among " << json(shown).dump();
  // The header's own buttons are still there beside the title.
  for (const char* label : {"Close", "More options", "Filter comments", "Search comments"})
    EXPECT_TRUE(button(label).has_value()) << label;
}

// The screen and pane options move what the window shows, as the commands
// and the panes' own buttons do, rather than answering that they did.
TEST_F(UiDesktop, TheScreenOptionsMoveTheWindowsPanes) {
  ASSERT_FALSE(open_on_screen(blank_pdf("three.pdf", 3))["active"]["pages_on_screen"].empty());
  struct Case {
    const char* key;
    const char* value;
    const char* field;
    json shown;
  };
  for (const Case& c : {Case{"tool", "organize", "left_panel", "Tool(\"organize\")"},
                        Case{"tool", "comment", "left_panel", "Tool(\"comment\")"},
                        Case{"tools-side", "right", "tools_side", "right"},
                        Case{"rail-side", "left", "rail_side", "left"},
                        Case{"dialog", "number-pages", "dialog", "NumberPages"},
                        Case{"dialog", "ocr-tables", "left_panel", "Tool(\"ocr_tables\")"},
                        Case{"home", "", "home", true}}) {
    EXPECT_EQ(ask({"set", std::string("key=") + c.key, std::string("value=") + c.value})["set"], c.key);
    const json now = state_when([&](const json& s) { return s[c.field] == c.shown; });
    EXPECT_EQ(now[c.field], c.shown) << c.key << " " << c.value;
    if (c.key == std::string("tool")) EXPECT_EQ(now["active"]["organize"], c.value == std::string("organize"));
    if (c.value == std::string("ocr-tables")) EXPECT_TRUE(now["dialog"].is_null()) << now["dialog"];
  }
}

// The date options reach the dates the program shows: the Preferences
// window's preview of today follows the format and the language set, and
// each refusal is the engine's own sentence.
TEST_F(UiDesktop, TheDateOptionsSetTheDatesShown) {
  EXPECT_EQ(ask({"set", "key=date-format", "value=yyyy-mm-dd"})["set"], "date-format");
  struct Refused {
    const char* key;
    const char* value;
    const char* text;
  };
  for (const Refused& r : {Refused{"date-format", "abc", "the date format shows no year (y), month (m) or day (d)"},
                           Refused{"date-format", "yyyy hh", "`h` is a time letter (H h M s t); put \\ before it to show it as is"},
                           Refused{"date-format", "yyy", "`yyy` is not a date code; use yy or yyyy"},
                           Refused{"date-language", "Auto", "unknown date language \"Auto\" (use one of en, ru)"},
                           Refused{"date-language", "de", "unknown date language \"de\" (use one of en, ru)"}})
    EXPECT_NE(refusal(r.key, r.value).find(r.text), std::string::npos) << r.key << " " << r.value;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char iso[16];
  std::strftime(iso, sizeof iso, "%Y-%m-%d", &local);
  EXPECT_EQ(ask({"command", "id=app.preferences"}), json({{"ran", "app.preferences"}}));
  EXPECT_TRUE(shown(std::string("Today: ") + iso)) << "the format set, not a refused one";

  // Russian month names once the date language is Russian; "auto" gives
  // the interface's English back.
  ask({"set", "key=dialog", "value=none"});
  static constexpr const char* kRussian[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                             "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
  static constexpr const char* kEnglish[] = {"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
  ask({"set", "key=date-format", "value=d mmmm yyyy"});
  ask({"set", "key=date-language", "value= RU "});
  const std::string day = std::to_string(local.tm_mday), year = std::to_string(local.tm_year + 1900);
  ask({"command", "id=app.preferences"});
  EXPECT_TRUE(shown("Today: " + day + " " + kRussian[local.tm_mon] + " " + year));
  ask({"set", "key=dialog", "value=none"});
  ask({"set", "key=date-language", "value=auto"});
  ask({"command", "id=app.preferences"});
  EXPECT_TRUE(shown("Today: " + day + " " + kEnglish[local.tm_mon] + " " + year));
}

}  // namespace QUARN_TEST_FILE
