#include <gtest/gtest.h>

#include <algorithm>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/palette/palette.hpp"
#include "quarn_engine/catalog.hpp"

namespace quarn_desktop::palette {
namespace {

namespace cmd = quarn_engine::commands;

struct Enabled : Host {
  bool command_enabled(const cmd::CommandSpec& spec) const override { return spec.id != "page.rotate_ccw"; }
};

std::vector<std::string> commands_of(const std::vector<Hit>& hits) {
  std::vector<std::string> out;
  for (const Hit& h : hits) out.push_back(h.command.value_or("group:" + h.group.value_or("?")));
  return out;
}

// Undo names its step; in another interface language the palette shows the
// label as the menus do, both parts translated, and it is found by either.
TEST(PaletteCandidates, AnUndoLabelIsTranslatedPartByPart) {
  struct Undoing : Enabled {
    std::string current_label(const cmd::CommandSpec& spec) const override {
      return spec.id == "edit.undo" ? "Undo Add text" : std::string(spec.label);
    }
  };
  const auto ru = i18n::Lang::from_code("ru");
  ASSERT_TRUE(ru);
  i18n::set_current(*ru);
  const auto hits = candidates(fold_query("\u0434\u043e\u0431\u0430\u0432\u0438\u0442\u044c \u0442\u0435\u043a\u0441\u0442"), Undoing{});
  const auto english = candidates(fold_query("undo add"), Undoing{});
  i18n::set_current({});
  const auto undo = std::find_if(hits.begin(), hits.end(), [](const Hit& h) { return h.command == "edit.undo"; });
  ASSERT_NE(undo, hits.end());
  EXPECT_EQ(undo->label, "\u041e\u0442\u043c\u0435\u043d\u0438\u0442\u044c \u0414\u043e\u0431\u0430\u0432\u0438\u0442\u044c \u0442\u0435\u043a\u0441\u0442");
  ASSERT_FALSE(english.empty());
  EXPECT_EQ(english.front().command, "edit.undo") << "the English label still finds it";
}

TEST(PaletteCandidates, Scores) {
  struct Case {
    const char* text;
    const char* query;
    std::optional<std::uint32_t> score;
  };
  const Case cases[] = {
      {"Open…", "", 0},
      {"Open…", "open", 0},
      {"Save as…", "as", 5},
      {"ROTATE", "tat", 2},
      {"Open", "close", std::nullopt},
      {"Reopen", "open", 2},
      // Scattered letters in order match weakly, whatever their spacing.
      {"Open…", "opn", 100},
      {"Rotate pages clockwise", "rtpgs", 100},
      {"Open…", "npo", std::nullopt},
      // Offsets count bytes: "é" before the match is two of them.
      {"Évian file", "file", 7},
      {"Ünïcode", "ncd", 100},
  };
  for (const Case& c : cases) EXPECT_EQ(score(c.text, c.query, false), c.score) << c.text << " / " << c.query;

  // A substring far into a long label ranks below any scattered match.
  const std::string long_label = std::string(120, 'x') + "needle";
  EXPECT_EQ(score(long_label, "needle", false), 120u);
  EXPECT_LT(*score("n e e d l e", "needle", false), 120u);
}

TEST(PaletteCandidates, WordsInAnyOrderOnlyInRightToLeftInterfaces) {
  struct Case {
    const char* text;
    const char* query;
    bool rtl;
    std::optional<std::uint32_t> score;
  };
  const Case cases[] = {
      {"Rotate page", "page rotate", false, std::nullopt},
      {"Rotate page", "page rotate", true, 0},
      {"Rotate the page", "page  the", true, 7},
      // One word missing: the scattered test decides ("pg" then "x" fails).
      {"Rotate page", "page x", true, std::nullopt},
      {"Rotate page", "rt pg", true, 100},
      // No white space: no word split, the plain rules.
      {"Rotate page", "pagerotate", true, std::nullopt},
      // U+3000 ideographic space splits words too.
      {"Rotate page", "page\u3000rotate", true, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(score(c.text, c.query, c.rtl), c.score) << c.text << " / " << c.query << " rtl " << c.rtl;
}

TEST(PaletteCandidates, TheQueryIsTrimmedAndFolded) {
  EXPECT_EQ(fold_query("  RoTaTe \t"), "rotate");
  EXPECT_EQ(fold_query(" "), "");
}

TEST(PaletteCandidates, LabelsRankAheadOfIdentifiersAndTableOrderBreaksTies) {
  Enabled host;
  const auto hits = candidates(fold_query("rotate"), host);
  ASSERT_GE(hits.size(), 3u);
  // Three labels start with "Rotate": equal scores stay in the table's
  // order, the one that can't run now where the table puts it.
  EXPECT_EQ(commands_of(hits)[0], "page.rotate");
  EXPECT_EQ(commands_of(hits)[1], "page.rotate_ccw");
  EXPECT_EQ(commands_of(hits)[2], "page.rotate_dialog");
  EXPECT_EQ(hits[0].score, 0u);
  EXPECT_EQ(hits[1].score, 0u);
  EXPECT_EQ(hits[2].score, 0u);
  EXPECT_TRUE(hits[0].enabled);
  EXPECT_FALSE(hits[1].enabled);
  EXPECT_TRUE(hits[2].enabled);
  EXPECT_EQ(hits[0].detail, cmd::command("page.rotate")->shortcut->label(false));

  // Only the identifier holds "e.op": 50 behind a label match at the same place.
  const auto by_id = candidates(fold_query("e.op"), host);
  ASSERT_FALSE(by_id.empty());
  EXPECT_EQ(commands_of(by_id)[0], "file.open");
  EXPECT_EQ(by_id[0].score, 53u);
}

TEST(PaletteCandidates, DetailsAndGroups) {
  Host host;  // nothing enabled
  const auto palette = candidates(fold_query("find tools"), host);
  ASSERT_FALSE(palette.empty());
  EXPECT_EQ(palette[0].command, "view.palette");
  EXPECT_EQ(palette[0].detail, "Ctrl+K");
  EXPECT_FALSE(palette[0].enabled);
  // A shortcut is shown instead of the menu, but the hit keeps both.
  EXPECT_EQ(palette[0].shortcut, "Ctrl+K");
  EXPECT_EQ(palette[0].menu, cmd::command("view.palette")->menu.value_or("Command"));

  const auto recent = candidates(fold_query("open recent"), host);
  ASSERT_FALSE(recent.empty());
  EXPECT_EQ(recent[0].detail, *cmd::command("file.open_recent")->menu);
  EXPECT_EQ(recent[0].menu, recent[0].detail);
  EXPECT_EQ(recent[0].shortcut, std::nullopt);

  const auto group = candidates(fold_query("export a pdf"), host);
  ASSERT_FALSE(group.empty());
  EXPECT_EQ(group[0].group, "export");
  EXPECT_EQ(group[0].command, std::nullopt);
  EXPECT_EQ(group[0].detail, "Tool");
  EXPECT_EQ(group[0].menu, "Tool");
  EXPECT_TRUE(group[0].enabled);
}

// Planned tools are never offered, nor a group without a ready tool; a
// planned group that holds a ready tool is offered, drawn weak. A tool that
// is also a command is offered once, as the command.
TEST(PaletteCandidates, OnlyReadyToolsAreOffered) {
  Host host;
  struct Row {
    const char* query;
    const char* hit;                     // a command, or "group:" and a group id
    std::optional<std::uint32_t> score;  // none: not offered
    bool enabled = false;
  };
  for (const Row& row :
       {Row{"use print production", "group:print_production", 0, false},
        Row{"prepare for accessibility", "group:accessibility", 0, true},
        Row{"spreadsheet (.xlsx)", "export.xlsx", std::nullopt}, Row{"postscript", "export.ps", std::nullopt},
        Row{"geospatial", "measure.geo", std::nullopt}, Row{"hairlines", "prepress.hairlines", std::nullopt},
        Row{"archive documents", "actions.archive", std::nullopt},
        Row{"fix reading order", "a11y.reading_order", std::nullopt},
        Row{"use javascript", "group:javascript", std::nullopt},
        Row{"add search index", "group:search_index", std::nullopt},
        Row{"console", "js.console", std::nullopt}}) {
    SCOPED_TRACE(row.query);
    const auto hits = gathered(fold_query(row.query), host);
    const auto names = commands_of(hits);
    const auto it = std::find(names.begin(), names.end(), row.hit);
    if (!row.score) {
      EXPECT_EQ(it, names.end());
      continue;
    }
    ASSERT_NE(it, names.end());
    EXPECT_EQ(hits[it - names.begin()].score, *row.score);
    EXPECT_EQ(hits[it - names.begin()].enabled, row.enabled);
  }
  const auto tag = gathered(fold_query("tag form fields"), host);
  EXPECT_EQ(
      std::count_if(tag.begin(), tag.end(), [](const Hit& h) { return h.command == "a11y.autotag_fields"; }),
      1);
  const auto once =
      std::find_if(tag.begin(), tag.end(), [](const Hit& h) { return h.command == "a11y.autotag_fields"; });
  ASSERT_NE(once, tag.end());
  EXPECT_EQ(once->group, std::nullopt) << "offered as the command";
}

// A catalogue of its own, with tools that are no commands: each group is
// followed by its ready tools, which rank one behind a command or group of
// the same match, so a group's tool goes before a later group it ties with.
TEST(PaletteCandidates, EachGroupIsFollowedByItsReadyToolsOneBehind) {
  namespace catalog = quarn_engine::catalog;
  static constexpr catalog::ToolItem kFirst[] = {
      {"Zed tool", "ruler", "zz.tool", {}, std::nullopt},
      {"Zed planned", "ruler", "zz.planned", {}, "M9"},
  };
  static constexpr catalog::ToolItem kSecond[] = {{"Other", "ruler", "zz.other_thing", {}, std::nullopt}};
  static constexpr catalog::ToolItem kPlanned[] = {{"Zed later", "ruler", "zz.later", {}, "M9"}};
  static constexpr catalog::ToolSection kFirstSections[] = {{"First", kFirst}};
  static constexpr catalog::ToolSection kSecondSections[] = {{"Second", kSecond}};
  static constexpr catalog::ToolSection kPlannedSections[] = {{"Planned", kPlanned}};
  static constexpr catalog::ToolGroup kGroups[] = {
      {"one", "Zed one", "ruler", kFirstSections, std::nullopt, 0},
      {"later", "Zed later group", "ruler", kPlannedSections, std::nullopt, 0},
      {"two", "Azed two", "ruler", kSecondSections, std::nullopt, 0},
  };
  Host host;
  const auto tools_of = [](const std::vector<Hit>& hits) {
    std::vector<std::pair<std::string, std::uint32_t>> out;
    for (const Hit& h : hits)
      if (h.group) out.emplace_back(h.command.value_or("group:" + *h.group), h.score);
    return out;
  };
  using Got = std::vector<std::pair<std::string, std::uint32_t>>;
  EXPECT_EQ(tools_of(gathered("", host, kGroups)),
            (Got{{"group:one", 0}, {"zz.tool", 1}, {"group:two", 0}, {"zz.other_thing", 1}}));
  EXPECT_EQ(tools_of(candidates(fold_query("zed"), host, kGroups)),
            (Got{{"group:one", 0}, {"zz.tool", 1}, {"group:two", 1}}));
  // Matched by its identifier only: 50 behind, and 1 more as a tool.
  EXPECT_EQ(tools_of(candidates(fold_query("other_t"), host, kGroups)), (Got{{"zz.other_thing", 54}}));
}

struct AllEnabled : Host {
  bool command_enabled(const cmd::CommandSpec&) const override { return true; }
};

TEST(PaletteCandidates, AtMostTwelveTheBestFirst) {
  AllEnabled everything;
  const auto all = candidates("", everything);
  ASSERT_EQ(all.size(), kMaxHits);
  for (std::size_t i = 0; i < kMaxHits; ++i) EXPECT_EQ(all[i].command, std::string(cmd::COMMANDS[i].id));
  // Whether a candidate can run now leaves the order alone, and so which
  // twelve survive the cut: the first command stays first while disabled,
  // and with nothing runnable the list is still the table's first twelve.
  struct AllButFirst : Host {
    bool command_enabled(const cmd::CommandSpec& spec) const override { return spec.id != cmd::COMMANDS[0].id; }
  };
  Host host;
  const auto but_first = candidates("", AllButFirst{});
  const auto none = candidates("", host);
  ASSERT_EQ(but_first.size(), kMaxHits);
  ASSERT_EQ(none.size(), kMaxHits);
  for (std::size_t i = 0; i < kMaxHits; ++i) {
    EXPECT_EQ(but_first[i].command, std::string(cmd::COMMANDS[i].id));
    EXPECT_EQ(but_first[i].enabled, i != 0);
    EXPECT_EQ(none[i].command, std::string(cmd::COMMANDS[i].id));
    EXPECT_FALSE(none[i].enabled);
  }
  const auto e = candidates("e", host);
  ASSERT_EQ(e.size(), kMaxHits);
  EXPECT_TRUE(std::is_sorted(e.begin(), e.end(), [](const Hit& a, const Hit& b) { return a.score < b.score; }));

  // "opn" is no substring of "Open…": the scattered score, the only hit
  // ranked by it unless a label holds the letters closer.
  const auto opn = candidates(fold_query("opn"), host);
  ASSERT_FALSE(opn.empty());
  const auto open = std::find_if(opn.begin(), opn.end(), [](const Hit& h) { return h.command == "file.open"; });
  ASSERT_NE(open, opn.end());
  EXPECT_EQ(open->score, kScatteredScore);
}

}  // namespace
}  // namespace quarn_desktop::palette
