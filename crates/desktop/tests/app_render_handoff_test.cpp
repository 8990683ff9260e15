// The end of the frame: the whole-document text copy reaches the clipboard
// once or is given up, and only the shown view keeps render state.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_harness.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/canvas/snapshot.hpp"
#include "quarn_desktop/tools/text_copy/text_copy.hpp"
#include "quarn_platform/os_clipboard.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

using namespace app_test;
namespace cw = quarn_desktop::tools::text_copy::copy_worker;

std::filesystem::path two_pages(const TempDir& dir, const std::string& name) {
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 2; ++i) b.add_page("0 0 1 rg 100 100 200 300 re f", 595, 842);
  return dir.write(name, b.build());
}

// An application showing `files`, the last one active, its views made.
std::unique_ptr<QuarnApp> showing(const TempDir& dir, Frames& frames, std::vector<std::string> files) {
  const std::size_t count = files.size();
  auto app = started(dir, {}, std::move(files));
  EXPECT_TRUE(frames_until(frames, *app, [&] {
    return app->view_state.views.size() == count && app->docs.active && *app->docs.active == count - 1;
  }));
  return app;
}

// A copy of two unread pages whose first read waits until released; counts
// the pages it read.
struct HeldCopy {
  std::shared_ptr<std::atomic<int>> read = std::make_shared<std::atomic<int>>(0);
  std::promise<void> go;
  std::weak_ptr<void> alive;

  void start(cw::Copier& copier, quarn_desktop::DocId doc) {
    auto entered = std::make_shared<std::promise<void>>();
    auto token = std::make_shared<int>(0);
    alive = token;
    cw::ExtractPage extract = [read = read, entered, release = go.get_future().share(),
                               token](std::size_t) -> std::expected<cw::ReadPage, std::string> {
      if ((*read)++ == 0) {
        entered->set_value();
        release.wait();
      }
      return cw::ReadPage("late text");
    };
    copier.start({cw::PageText{cw::PageText::Unread{}}, cw::PageText{cw::PageText::Unread{}}}, std::move(extract),
                 nullptr, doc);
    entered->get_future().wait();
  }
  // Lets the read go on and waits for the copy's thread to end.
  int finish() {
    go.set_value();
    while (!alive.expired()) std::this_thread::yield();
    return read->load();
  }
};

// Frames until the copy is over, gathering what reached the clipboard.
std::vector<std::string> clipboard_until_done(Frames& frames, QuarnApp& app) {
  std::vector<std::string> copied;
  EXPECT_TRUE(frames_until(frames, app, [&] {
    if (frames.last.copied_text) copied.push_back(*frames.last.copied_text);
    return !app.parts().text_copy().copier().running();
  }));
  return copied;
}

TEST(RenderHandoff, TheDocumentCopyReachesTheClipboardOnceAndAnEmptyTextLeavesItAlone) {
  TempDir dir;
  Frames frames;
  auto app = showing(dir, frames, {two_pages(dir, "a.pdf").string()});
  ASSERT_EQ(app->view_state.views.size(), 1u);
  const auto doc = app->view_state.views[0].doc;
  struct Case {
    std::string held;
    std::vector<std::string> clipboard;
  };
  for (const Case& c : {Case{"held text", {"held text"}}, Case{"", {}}}) {
    SCOPED_TRACE(c.held);
    app->parts().text_copy().copier().start({cw::PageText{cw::PageText::Extracted{std::make_shared<const std::string>(c.held)}}},
                             {}, nullptr, doc);
    EXPECT_EQ(clipboard_until_done(frames, *app), c.clipboard);
    frames.run(*app);
    EXPECT_FALSE(frames.last.copied_text);
  }
  app->shutdown();
}

TEST(RenderHandoff, ACopyIsGivenUpForANewerClipboardTextOrWhenItsDocumentHasNoView) {
  TempDir dir;
  Frames frames;
  auto app = showing(dir, frames, {two_pages(dir, "a.pdf").string()});
  ASSERT_EQ(app->view_state.views.size(), 1u);
  const auto shown = app->view_state.views[0].doc;
  struct Case {
    const char* what;
    quarn_desktop::DocId doc;
    std::optional<std::string> newer;
  };
  for (const Case& c : {Case{"newer text", shown, "newer"},
                        Case{"no view", quarn_desktop::DocId{shown.value + 1000}, std::nullopt}}) {
    SCOPED_TRACE(c.what);
    HeldCopy held;
    held.start(app->parts().text_copy().copier(), c.doc);
    if (c.newer) frames.before_app = [&](tk::Context& ctx) { ctx.copy_text(*c.newer); };
    frames.run(*app);
    frames.before_app = nullptr;
    // Given up in the first frame: the newer text stands, and the copy's
    // thread stops before its second page.
    EXPECT_FALSE(app->parts().text_copy().copier().running());
    EXPECT_EQ(frames.last.copied_text, c.newer);
    EXPECT_EQ(held.finish(), 1);
    for (int i = 0; i < 3; ++i) {
      frames.run(*app);
      EXPECT_FALSE(frames.last.copied_text);
    }
  }
  app->shutdown();
}

// The clipboard tools for a picture, answering every run as done.
struct QuietRunner : quarn_platform::os_clipboard::Runner {
  std::size_t runs = 0;
  std::expected<quarn_platform::os_clipboard::ToolOutput, std::string> run(
      const quarn_platform::os_clipboard::ToolRun&) override {
    ++runs;
    return quarn_platform::os_clipboard::ToolOutput{};
  }
};

// A picture of an area copied while the document's text is still being
// gathered is newer: the text copy ends there, and its text never reaches
// the clipboard.
TEST(RenderHandoff, AnAreaCopiedAsAPictureEndsTheDocumentCopy) {
  TempDir dir;
  Frames frames;
  auto app = showing(dir, frames, {two_pages(dir, "a.pdf").string()});
  ASSERT_EQ(app->view_state.views.size(), 1u);
  HeldCopy held;
  held.start(app->parts().text_copy().copier(), app->view_state.views[0].doc);
  auto runner = std::make_shared<QuietRunner>();
  auto taken = quarn_desktop::canvas::snapshot::snapshot(
      *app, 0, 0, {0, 0, 100, 50},
      quarn_platform::os_clipboard::Tools{runner, quarn_platform::os_clipboard::Backend::X11});
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_FALSE(app->parts().text_copy().copier().running());
  EXPECT_EQ(held.finish(), 1);
  for (int i = 0; i < 3; ++i) {
    frames.run(*app);
    EXPECT_FALSE(frames.last.copied_text);
  }
  app->shutdown();
}

TEST(RenderHandoff, OnlyTheActiveViewHoldsPageTextures) {
  TempDir dir;
  Frames frames;
  auto app = showing(dir, frames, {two_pages(dir, "a.pdf").string(), two_pages(dir, "b.pdf").string()});
  ASSERT_EQ(app->view_state.views.size(), 2u);
  for (std::size_t active : {1u, 0u}) {
    SCOPED_TRACE(active);
    const std::size_t hidden = 1 - active;
    // The view about to be hidden holds the preview of a comment being
    // dragged: a texture of its own.
    quarn_desktop::canvas::signature_drag::CommentLayer layer;
    const tk::TextureId preview = frames.ctx.load_texture("drag-preview", tk::ColorImage{1, 1, {{}}});
    layer.layer.texture = quarn_desktop::canvas::signature_drag::StampLayer::Texture{preview, 1, {}};
    app->view_state.views[hidden].signature_drag.comment = std::move(layer);
    app->docs.active = active;
    ASSERT_TRUE(frames_until(frames, *app, [&] { return app->view_state.views[active].cache.page_rasters.contains(0); }));
    frames.settle(*app);
    const auto& cache = app->view_state.views[hidden].cache;
    EXPECT_TRUE(cache.page_rasters.empty());
    EXPECT_TRUE(cache.thumbnails.empty());
    EXPECT_TRUE(cache.sent_queue.empty());
    EXPECT_FALSE(app->view_state.views[hidden].signature_drag.comment);
    EXPECT_FALSE(frames.ctx.texture_label(preview));
    EXPECT_FALSE(app->view_state.views[active].cache.page_rasters.empty());
    // Nothing outstanding: no polling.
    EXPECT_FALSE(frames.last.repaint_after && *frames.last.repaint_after < 0.05);
  }
  app->shutdown();
}

}  // namespace QUARN_TEST_FILE
