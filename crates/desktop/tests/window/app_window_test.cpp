#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "quarn_desktop/app/app.hpp"
#include "quarn_testkit/corpus.hpp"

namespace tk = weft_ui::tk;

namespace {

std::string corpus_file(std::string_view prefix) {
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.name.starts_with(prefix)) return f.path.string();
  return {};
}

}  // namespace

TEST(AppWindow, TwoCorpusFilesOpenAsTabsTheSecondActive) {
  std::string first = corpus_file("004-");
  std::string second = corpus_file("009-");
  ASSERT_FALSE(first.empty()) << "corpus file 004 missing";
  ASSERT_FALSE(second.empty()) << "corpus file 009 missing";

  std::string tmpl = (std::filesystem::temp_directory_path() / "quarn-appwin-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(tmpl.data());
  quarn_desktop::app::StartOptions options;
  options.arguments.launch.files = {first, second};
  options.settings_folder = dir / "settings";
  options.recovery_folder = dir / "recovery";
  auto app = quarn_desktop::app::start(std::move(options));

  auto window_options = quarn_desktop::app::window_options(*app);
  EXPECT_EQ(window_options.width, 1440);
  EXPECT_EQ(window_options.height, 920);
  auto window = weft_ui::shell::Window::open(window_options);
  ASSERT_TRUE(window) << window.error();

  std::vector<tk::AccessNode> tabs;
  std::optional<std::string> sent_title;
  for (int i = 0; i < 600 && (tabs.size() < 2 || !app->docs.pending.empty()); ++i) {
    quarn_desktop::app::WindowRequests out;
    (*window)->frame([&](tk::Ui& ui) {
      app->frame(ui, out);
      tabs.clear();
      for (const auto& n : ui.ctx().access().nodes())
        if (n.role == tk::Role::Tab) tabs.push_back(n);
    });
    if (out.title) sent_title = out.title;
  }
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0].selected, false);
  EXPECT_EQ(tabs[1].selected, true);
  EXPECT_EQ(tabs[1].label, std::filesystem::path(second).filename().string());
  std::string expected_title = tabs[1].label + " \u2014 QUARN";
  EXPECT_EQ(app->window_title, expected_title);
  EXPECT_EQ(sent_title, expected_title);

  app->shutdown();
  std::filesystem::remove_all(dir);
}
