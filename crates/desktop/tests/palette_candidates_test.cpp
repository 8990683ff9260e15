#include <gtest/gtest.h>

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
  };
  for (const Case& c : cases) EXPECT_EQ(score(c.text, c.query), c.score) << c.text << " / " << c.query;
}

TEST(PaletteCandidates, TheQueryIsTrimmedAndFolded) {
  EXPECT_EQ(fold_query("  RoTaTe \t"), "rotate");
  EXPECT_EQ(fold_query(" "), "");
}

TEST(PaletteCandidates, LabelsRankAheadOfIdentifiersAndTableOrderBreaksTies) {
  Enabled host;
  const auto hits = candidates(fold_query("rotate"), host);
  ASSERT_GE(hits.size(), 3u);
  EXPECT_EQ(commands_of(hits)[0], "page.rotate");
  EXPECT_EQ(commands_of(hits)[1], "page.rotate_ccw");
  EXPECT_EQ(commands_of(hits)[2], "page.rotate_dialog");
  EXPECT_EQ(hits[0].score, 0u);
  EXPECT_TRUE(hits[0].enabled);
  EXPECT_FALSE(hits[1].enabled);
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

  const auto recent = candidates(fold_query("open recent"), host);
  ASSERT_FALSE(recent.empty());
  EXPECT_EQ(recent[0].detail, *cmd::command("file.open_recent")->menu);

  const auto group = candidates(fold_query("export a pdf"), host);
  ASSERT_EQ(group.size(), 1u);
  EXPECT_EQ(group[0].group, "export");
  EXPECT_EQ(group[0].command, std::nullopt);
  EXPECT_EQ(group[0].detail, "Tool");
  EXPECT_TRUE(group[0].enabled);
}

TEST(PaletteCandidates, AtMostTwelveTheBestFirst) {
  Host host;
  const auto all = candidates("", host);
  ASSERT_EQ(all.size(), kMaxHits);
  for (std::size_t i = 0; i < kMaxHits; ++i) EXPECT_EQ(all[i].command, std::string(cmd::COMMANDS[i].id));
  const auto e = candidates("e", host);
  ASSERT_EQ(e.size(), kMaxHits);
  EXPECT_TRUE(
      std::is_sorted(e.begin(), e.end(), [](const Hit& a, const Hit& b) { return a.score < b.score; }));
}

}  // namespace
}  // namespace quarn_desktop::palette
