// Find in the real window: Ctrl+F opens the bar, typed text searches the
// whole of GeoTopo as its page texts arrive, the hits per page agree with
// the command-line tool's text search, Enter steps with wrap-around and
// Escape closes the bar. The screenshot is kept as a PNG.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/find_bar.hpp"
#include "quarn_platform/process.hpp"
#include "weft_ui/tk/access.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/paths.hpp"
#include "quarn_testkit/hostile.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace canvas = quarn_desktop::canvas;

namespace {

constexpr std::array<int, 2> kWindow{1440, 920};

// Hits per page (0-based) of `query` in `file` as `quarn-cli run text_find`
// reports them; none when the tool fails.
std::optional<std::map<std::size_t, std::size_t>> tool_counts(const std::filesystem::path& dir,
                                                              const std::filesystem::path& file,
                                                              const std::string& query) {
  const std::filesystem::path script = dir / "find.json";
  const nlohmann::json steps = nlohmann::json::array(
      {{{"tool", "doc_open"}, {"args", {{"path", file.string()}}}},
       {{"tool", "text_find"}, {"args", {{"doc", 1}, {"query", query}, {"limit", 1000000}}}}});
  std::ofstream(script) << steps.dump();
  quarn_platform::process::ToolRun run;
  run.argv = {quarn_testkit::paths::cli_exe(), "run", "--root", file.parent_path().string(), "--script", script.string(), "--report"};
  run.capture = true;
  run.max_output = 64 << 20;
  auto out = quarn_platform::process::system_runner()->run(run);
  if (!out || out->status != 0 || out->truncated) return std::nullopt;
  const auto report = nlohmann::json::parse(std::string(out->out.begin(), out->out.end()), nullptr, false);
  if (report.is_discarded() || !report.value("ok", false)) return std::nullopt;
  const auto& found = report["steps"][1]["result"][0];
  // Every match, though pages whose text was read in part (GeoTopo's large
  // math signs) make the search incomplete: the window reads the same text.
  if (found.contains("next")) return std::nullopt;
  std::map<std::size_t, std::size_t> counts;
  for (const auto& m : found["matches"]) ++counts[m["page"].get<std::size_t>() - 1];
  return counts;
}

TEST(CanvasFindWindow, FindsLikeTheToolStepsAndCloses) {
  auto file = ws::corpus_file("009-");
  if (!file) GTEST_SKIP() << "corpus file 009 not present";
  const std::filesystem::path dir = ws::temp_dir("quarn-find");
  ASSERT_FALSE(dir.empty());
  ws::AppWindow w = ws::open_app(dir, {file->string()}, {}, kWindow);
  ASSERT_TRUE(w.window) << w.error;
  ASSERT_TRUE(w.show_page(0));
  auto view = [&]() -> canvas::DocView& { return w.app->view_state.views[0]; };
  tk::Context& ctx = w.window->ctx();
  const tk::Id field = tk::Id::from(canvas::find::kBarField);

  w.press_key(tk::Key::F, tk::Modifiers::CTRL());
  ASSERT_TRUE(view().find);
  ASSERT_TRUE(w.frames_until([&] { return ctx.has_focus(field); }, 200));
  const tk::AccessNode* node = ctx.access().find(field);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->label, "Find text");

  w.frame_with({tk::event::Text{"the"}});
  EXPECT_EQ(view().find->query, "the");
  const std::size_t pages = view().page_count;
  ASSERT_TRUE(w.frames_until([&] { return view().find && view().find->done_count >= pages; }, 60000));
  ASSERT_EQ(view().find->searched, "the");

  std::map<std::size_t, std::size_t> counts;
  for (const auto& m : view().find->matches) ++counts[m.page];
  const auto expected = tool_counts(dir, *file, "the");
  ASSERT_TRUE(expected) << "quarn-cli text_find failed";
  EXPECT_EQ(counts, *expected);
  ASSERT_FALSE(view().find->matches.empty());
  EXPECT_TRUE(ws::save_png(w.window->read_pixels(), "canvas_find_window_searched.png"));

  // Enter steps forward; on the last hit it wraps to the first.
  const std::size_t n = view().find->matches.size();
  view().go_to_match(n - 1);
  w.frame();
  ASSERT_EQ(view().find->current, n - 1);
  ASSERT_TRUE(w.frames_until([&] { return ctx.has_focus(field); }, 200));
  w.press_key(tk::Key::Enter);
  EXPECT_EQ(view().find->current, 0u);
  const std::size_t first_page = view().find->matches[0].page;
  EXPECT_TRUE(std::any_of(view().page_frames.begin(), view().page_frames.end(),
                          [&](const canvas::PageFrameRect& f) { return f.page == first_page; }));
  // Shift+Enter on the first goes back to the last.
  ASSERT_TRUE(w.frames_until([&] { return ctx.has_focus(field); }, 200));
  w.press_key(tk::Key::Enter, tk::Modifiers::SHIFT());
  EXPECT_EQ(view().find->current, n - 1);

  // Escape in the field closes the bar and drops the find, options too.
  view().find->whole_words = true;
  ASSERT_TRUE(w.frames_until([&] { return ctx.has_focus(field); }, 200));
  w.press_key(tk::Key::Escape);
  EXPECT_FALSE(view().find);
  w.frame();
  EXPECT_EQ(ctx.access().find(field), nullptr);

  // Opened again, the find starts afresh: no text, no hits, both options off.
  w.press_key(tk::Key::F, tk::Modifiers::CTRL());
  ASSERT_TRUE(view().find);
  EXPECT_EQ(view().find->query, "");
  EXPECT_TRUE(view().find->matches.empty());
  EXPECT_FALSE(view().find->case_sensitive);
  EXPECT_FALSE(view().find->whole_words);
  ASSERT_TRUE(w.frames_until([&] { return ctx.has_focus(field); }, 200));

  // The "find" view option (as the command line and the control channel
  // set it) searches the active view at once.
  view().find.reset();
  const auto set = quarn_desktop::app::set_option(*w.app, "find", "the");
  ASSERT_TRUE(set.has_value()) << set.error();
  ASSERT_TRUE(view().find);
  EXPECT_EQ(view().find->query, "the");
  EXPECT_EQ(view().find->searched, "the");
  EXPECT_TRUE(view().find->refocus);

  w.app->shutdown();
  w = {};
  std::filesystem::remove_all(dir);
}

}  // namespace

// A page whose text was read only in part is searched as far as it was
// read, and the bar says under its row that hits there may be missing.
TEST(CanvasFindWindow, ThePagesReadInPartAreNamedInTheBar) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 24 Tf 72 700 Td (Find me) Tj ET\n" + quarn_testkit::hostile::syntax_errors() + "\nBT /F1 24 Tf 72 600 Td (Find me) Tj ET");
  b.add_page("BT /F1 24 Tf 72 700 Td (Find me) Tj ET");
  const std::filesystem::path dir = ws::temp_dir("quarn-find-part");
  ASSERT_FALSE(dir.empty());
  const auto bytes = b.build();
  std::ofstream(dir / "part.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ws::AppWindow w = ws::open_app(dir, {(dir / "part.pdf").string()}, {}, kWindow);
  ASSERT_TRUE(w.window) << w.error;
  ASSERT_TRUE(w.show_page(0));
  auto view = [&]() -> canvas::DocView& { return w.app->view_state.views[0]; };
  tk::Context& ctx = w.window->ctx();
  w.press_key(tk::Key::F, tk::Modifiers::CTRL());
  ASSERT_TRUE(w.frames_until([&] { return ctx.has_focus(tk::Id::from(canvas::find::kBarField)); }, 200));
  w.frame_with({tk::event::Text{"find"}});
  ASSERT_TRUE(w.frames_until([&] { return view().find && view().find->done_count >= 2; }, 20000));
  EXPECT_EQ(view().find->matches.size(), 2u);
  const std::string notice = "Page 1: the page's text could not be read in full, so matches there may be missing";
  ASSERT_TRUE(w.frames_until(
      [&] {
        for (const auto& n : ctx.access().nodes())
          if (n.label == notice) return true;
        return false;
      },
      200));
  EXPECT_TRUE(ws::save_png(w.window->read_pixels(), "canvas_find_window_part.png"));

  // With the cursor in the find box the rotation keys do nothing: the view
  // keeps its turn and the document's pages are left as they are.
  const tk::Modifiers ctrl_shift{.ctrl = true, .shift = true, .command = true};
  for (tk::Key key : {tk::Key::Plus, tk::Key::Equals, tk::Key::Minus}) {
    ASSERT_TRUE(w.frames_until([&] { return ctx.has_focus(tk::Id::from(canvas::find::kBarField)); }, 200));
    w.press_key(key, ctrl_shift);
    for (int i = 0; i < 5; ++i) w.frame();
    EXPECT_EQ(view().rotation, 0u);
    EXPECT_FALSE(w.app->docs.session.get(view().doc)->is_modified());
  }
  w.app->shutdown();
  w = {};
  std::filesystem::remove_all(dir);
}

// Ctrl+Shift+F is the same find worked from the Search side panel: the
// panel shows, and the canvas's find bar gives way to it.
TEST(CanvasFindWindow, AdvancedSearchOpensTheSearchPanel) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 24 Tf 72 700 Td (Find me) Tj ET");
  const std::filesystem::path dir = ws::temp_dir("quarn-advanced-find");
  ASSERT_FALSE(dir.empty());
  const auto bytes = b.build();
  std::ofstream(dir / "one.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ws::AppWindow w = ws::open_app(dir, {(dir / "one.pdf").string()}, {}, kWindow);
  ASSERT_TRUE(w.window) << w.error;
  ASSERT_TRUE(w.show_page(0));
  w.press_key(tk::Key::F, tk::Modifiers{.ctrl = true, .shift = true, .command = true});
  w.frame();
  w.frame();
  EXPECT_EQ(w.app->tools.right_panel, std::optional<quarn_desktop::state::RightPanel>(quarn_desktop::state::RightPanel::Search));
  auto& view = w.app->view_state.views[0];
  ASSERT_TRUE(view.find);
  EXPECT_TRUE(view.find->bar_hidden);
  bool prompt = false;
  for (const auto& n : w.window->ctx().access().nodes())
    prompt |= n.label == "What word or phrase would you like to search for?";
  EXPECT_TRUE(prompt);
  w.app->shutdown();
  w = {};
  std::filesystem::remove_all(dir);
}

}  // namespace QUARN_TEST_FILE
