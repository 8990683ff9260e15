/*
 * Walks one application object through the states that decide its window title: no tab, a clean
 * document, a changed one, a saved one, and the Combine tab. sync_titles fills in a title only
 * when it differs from the last one sent, so the steps depend on their order.
 */
#include <gtest/gtest.h>

#include "app_harness.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/workflows/combine_ui/combining.hpp"
#include "quarn_engine/testing.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace app_test;

TEST(AppTitle, NamesTheActiveTabMarksUnsavedWorkAndIsSentOnlyWhenItChanges) {
  auto app = QuarnApp::create();
  WindowRequests out;
  app->sync_titles(out);
  EXPECT_EQ(out.title, "QUARN");

  auto id = quarn_desktop::open::open_bytes_with_focus(app->docs, "L.pdf", std::nullopt,
                                                       open_support::pdf_bytes(), true);
  ASSERT_TRUE(id);
  out = {};
  app->sync_titles(out);
  EXPECT_EQ(out.title, "L.pdf \u2014 QUARN");
  // Cleared so that a title left from the previous call cannot pass for a new request.
  out = {};
  app->sync_titles(out);
  EXPECT_FALSE(out.title);

  touch_document(*app, *id);
  app->sync_titles(out);
  EXPECT_EQ(out.title, "L.pdf \u2022 \u2014 QUARN");

  // Clears the modified flag directly, so the title can be checked without writing a file.
  TestHook::modified(*app->docs.session.get_mut(*id)) = false;  // saved
  out = {};
  app->sync_titles(out);
  EXPECT_EQ(out.title, "L.pdf \u2014 QUARN");

  app->docs.active.reset();
  out = {};
  app->sync_titles(out);
  EXPECT_EQ(out.title, "QUARN");

  // The Combine tab in front, with no document tab active, names the window.
  app->parts().combining().open_tab();
  app->docs.active.reset();
  out = {};
  app->sync_titles(out);
  EXPECT_EQ(out.title, "Combine files — QUARN");
}

}  // namespace QUARN_TEST_FILE
