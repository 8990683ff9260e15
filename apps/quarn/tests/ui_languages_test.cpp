// The interface in Russian and in Spanish as a user meets it: the real
// program, driven only through `quarn-cli ui`, walks every menu with its
// submenus and opens the dialogs and screens the menus reach, first in
// English to learn what each place says, then in each translated language.
// A text the English catalogue holds that the language's catalogue lacks,
// or that the language translates but the screen still shows in English,
// fails with the place that showed it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "controlled.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/paths.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using launch_support::Controlled;
using nlohmann::json;

// One catalogue: for every English source, the translations its rows give
// (under any context).
using Catalogue = std::map<std::string, std::set<std::string>>;

Catalogue read_catalogue(const std::string& code) {
  const fs::path path = fs::path(quarn_testkit::paths::source_dir()) / "crates/desktop/i18n" / (code + ".tsv");
  std::ifstream in(path, std::ios::binary);
  Catalogue out;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.starts_with('#')) continue;
    const std::size_t a = line.find('\t');
    const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos || line.compare(0, a, "@plural") == 0 || line.compare(0, a, "@id") == 0) continue;
    out[line.substr(a + 1, b - a - 1)].insert(line.substr(b + 1));
  }
  return out;
}

// What one place of the interface shows: its widgets' labels and
// descriptions (tooltips, shortcut hints), each once.
using Shown = std::set<std::string>;

// A menu entry's access letter, "(F)" after the label in languages whose
// words lack the letter, is not part of the text.
std::string without_access_letter(const std::string& label) {
  static const std::regex letter(R"(\([A-Z0-9]\))");
  return std::regex_replace(label, letter, "");
}

class Walk {
 public:
  explicit Walk(Controlled& c) : c_(c) {}

  json widgets(const std::vector<std::string>& filter = {}) {
    std::vector<std::string> words = {"inspect", "limit=5000"};
    words.insert(words.end(), filter.begin(), filter.end());
    const json answer = c_.ask(words);
    return answer.is_object() ? answer["widgets"] : json::array();
  }

  static void add(Shown& shown, const json& w) {
    for (const char* key : {"label", "description"}) {
      if (!w.contains(key) || !w[key].is_string() || w[key].get<std::string>().empty()) continue;
      // The menu library marks a submenu's row for the accessibility tree
      // with the role word "menu" (read here to find the submenus).
      if (std::string_view(key) == "description" && w[key] == "menu") continue;
      shown.insert(without_access_letter(w[key].get<std::string>()));
    }
  }

  Shown everything() {
    Shown shown;
    for (const json& w : widgets()) add(shown, w);
    return shown;
  }

  void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  void move_to(const json& w) {
    const json& r = w["rect"];
    const double x = (r[0].get<double>() + r[2].get<double>()) / 2, y = (r[1].get<double>() + r[3].get<double>()) / 2;
    c_.ask({"move", "x=" + std::to_string(x), "y=" + std::to_string(y)});
    pause(150);
  }

  // The entries that opened since `known`, then each enabled submenu among
  // them, pointed at in turn, to three levels.
  void open_entries(std::set<std::string> known, int level, const std::string& place,
                    std::map<std::string, Shown>& out) {
    const json now = widgets({"role=MenuItem"});
    std::vector<json> opened;
    for (const json& w : now) {
      if (known.insert(w["id"].get<std::string>()).second) opened.push_back(w);
    }
    for (const json& w : opened) add(out[place], w);
    if (level >= 3) return;
    // A submenu is named by its position, the same in every language.
    for (std::size_t i = 0; i < opened.size(); ++i) {
      const json& w = opened[i];
      if (w.value("description", "") != "menu" || !w.value("enabled", false)) continue;
      move_to(w);
      open_entries(known, level + 1, place + " \u25b8 " + std::to_string(i + 1), out);
      move_to(w);
    }
  }

  // Every menu of the bar in its order, by the position of its title (the
  // titles' texts differ between languages), with its submenus.
  std::map<std::string, Shown> menus() {
    std::map<std::string, Shown> out;
    std::vector<json> bar;
    for (const json& w : widgets({"role=MenuItem"}))
      if (w["depth"] == 2) bar.push_back(w);
    EXPECT_GE(bar.size(), 6u) << "the menu bar's titles are not listed";
    std::set<std::string> titles;
    for (const json& w : bar) titles.insert(w["id"].get<std::string>());
    for (std::size_t i = 0; i < bar.size(); ++i) {
      c_.ask({"key", "key=Escape"});
      pause(100);
      c_.ask({"click", "id=" + bar[i]["id"].get<std::string>()});
      pause(300);
      const std::string place = "menu " + std::to_string(i + 1);
      add(out[place], bar[i]);
      open_entries(titles, 1, place, out);
    }
    c_.ask({"key", "key=Escape"});
    pause(200);
    return out;
  }

  // The page menu a right click on the page in the middle of the window
  // opens.
  Shown page_menu(const Shown& bar) {
    const json state = c_.ask({"state"});
    const double x = state["window"]["width"].get<double>() / 2, y = state["window"]["height"].get<double>() / 2;
    c_.ask({"click", "x=" + std::to_string(x), "y=" + std::to_string(y), "button=secondary"});
    pause(400);
    Shown shown;
    for (const json& w : widgets({"role=MenuItem"})) {
      Shown one;
      add(one, w);
      for (const std::string& text : one)
        if (!bar.contains(text)) shown.insert(text);
    }
    c_.ask({"key", "key=Escape"});
    pause(200);
    return shown;
  }

  // What the command's dialog or screen shows beyond the window behind it;
  // Escape then leaves it.
  Shown screen(const std::string& command, const Shown& behind) {
    // A command the document doesn't offer opens nothing: its place stays
    // empty.
    if (c_.ui({"command", "id=" + command}).status != 0) return {};
    pause(500);
    Shown shown;
    for (const std::string& text : everything())
      if (!behind.contains(text)) shown.insert(text);
    for (int i = 0; i < 3; ++i) {
      const json state = c_.ask({"state"});
      if (!state.is_object() || (state["dialog"].is_null() && !state.value("palette_open", false))) break;
      c_.ask({"key", "key=Escape"});
      pause(300);
    }
    return shown;
  }

 private:
  Controlled& c_;
};

// The dialogs and screens the menus open without asking for a file first.
const std::vector<std::string> kScreens = {
    "print.dialog",         "app.preferences",       "help.shortcuts",       "help.about",
    "file.properties",      "page.properties",       "page.boxes",           "page.rotate_dialog",
    "page.number",          "file.word_count",       "edit.header_footer",   "edit.watermark",
    "edit.background",      "edit.bates",            "optimize.reduce",      "optimize.advanced",
    "redact.properties",    "redact.search",         "redact.pages",         "redact.sanitize",
    "protect.remove_hidden", "actions.wizard",       "actions.distribution", "standards.pdfa",
    "page.extract",         "a11y.check",            "a11y.reading_options", "doc.compare",
    "export.image",         "export.text",           "export.docx",          "tools.js_console",
    "tools.document_js",    "ocr.recognize",         "view.palette",
};

struct Places {
  std::map<std::string, Shown> places;
};

Places walk_all(Controlled& c, const std::string& code) {
  EXPECT_EQ(c.ask({"set", "key=language", "value=" + code})["value"], code);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Walk walk(c);
  Places out;
  out.places = walk.menus();
  const Shown behind = walk.everything();
  out.places["main window"] = behind;
  out.places["page menu"] = walk.page_menu(behind);
  for (const std::string& command : kScreens) out.places[command] = walk.screen(command, behind);
  return out;
}

// Texts shown as they stand in every language: the sample's file name and
// producer, font, format and page box names, units' abbreviations, date
// patterns and shortcuts, which no catalogue translates.
bool proper_name(const std::string& text) {
  static const std::regex names(
      R"((.*\.pdf)|(pdfTeX.*)|JavaScript|Helvetica|Courier|Times Roman|CCITT Group 4|in|mm|cm|pt|m/d/yyyy|)"
      R"((Media|Crop|Bleed|Trim|Art)Box|((Ctrl|Alt|Shift)\+.*))");
  return std::regex_match(text, names);
}

// A text the English catalogue holds, or one the English walk showed that
// has words in it, which the language's catalogue lacks or translates
// otherwise but which its screen shows in English.
std::string untranslated(const Places& english, const Places& other, const Catalogue& own,
                         const std::set<std::string>& sources, const std::string& code) {
  static const std::regex words("[a-z]{2}");
  static const std::regex digits("[0-9]");
  std::string found;
  for (const auto& [place, shown] : other.places) {
    const auto in_english = english.places.find(place);
    for (const std::string& text : shown) {
      if (proper_name(text)) continue;
      const bool catalogued = sources.contains(text);
      const bool english_text = in_english != english.places.end() && in_english->second.contains(text) &&
                                std::regex_search(text, words) && !std::regex_search(text, digits);
      if (!catalogued && !english_text) continue;
      const auto row = own.find(text);
      if (row != own.end() && row->second.contains(text)) continue;  // the same word in both languages
      found += "\n  " + code + ", " + place + ": \"" + text + "\"" +
               (row == own.end() ? " (no row)" : " (has a row, shown in English)");
    }
  }
  return found;
}

}  // namespace

TEST(UiLanguages, EveryMenuDialogAndScreenShowsRussianAndSpanish) {
  const fs::path sample = quarn_testkit::corpus_dir() / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
  if (!fs::exists(sample)) GTEST_SKIP() << "the sample files are not in " << quarn_testkit::corpus_dir();
  Controlled c;
  c.launch();
  ASSERT_TRUE(c.serving());
  const json state = c.open_on_screen(sample);
  ASSERT_EQ(state["documents"].size(), 1u) << state.dump();

  const std::map<std::string, Catalogue> catalogues = {{"ru", read_catalogue("ru")}, {"es", read_catalogue("es")}};
  std::set<std::string> sources;
  for (const auto& [code, catalogue] : catalogues)
    for (const auto& [source, translations] : catalogue) sources.insert(source);

  const Places english = walk_all(c, "en");
  ASSERT_GE(english.places.size(), 20u) << "the walk reached too few places";
  // Some places that a missing lookup left in English before.
  const auto has = [&](const std::string& place, const std::string& text) {
    const auto it = english.places.find(place);
    return it != english.places.end() && it->second.contains(text);
  };
  EXPECT_TRUE(has("menu 1", "Pin folder to Home…"));
  EXPECT_TRUE(has("print.dialog", "Two-sided:"));
  EXPECT_TRUE(has("print.dialog", "Booklet"));

  EXPECT_TRUE(has("page menu", "Add bookmark"));

  std::string found;
  for (const auto& [code, catalogue] : catalogues) {
    // The Undo notice names the step in the language too: "Undid {label}"
    // with the engine's label looked up. Done first, on the document view
    // the walk starts from.
    c.ask({"set", "key=language", "value=" + code});
    const auto row = [&](const std::string& english_text) {
      const auto it = catalogue.find(english_text);
      return it == catalogue.end() ? english_text : *it->second.begin();
    };
    c.ask({"command", "id=page.rotate"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    c.ask({"command", "id=edit.undo"});
    std::string undid = row("Undid {label}");
    undid.replace(undid.find("{label}"), 7, row("Rotate page"));
    EXPECT_EQ(c.notice_starting(undid, 50), undid) << code;

    const Places other = walk_all(c, code);
    found += untranslated(english, other, catalogue, sources, code);
  }
  EXPECT_TRUE(found.empty()) << "English texts on translated screens:" << found;
  c.ask({"set", "key=language", "value=en"});
}

}  // namespace QUARN_TEST_FILE
