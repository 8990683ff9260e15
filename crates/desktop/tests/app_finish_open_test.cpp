/*
 * Builds small PDFs with chosen features, opens them and checks which right panel, mode and
 * full-screen request the opening leaves behind. The tests run no frame: preferences and tool
 * state are set first, and the open call itself must apply them. Whether the document is opened
 * with focus decides if any of that happens. A mode set as an option is checked against the
 * default mode from the preferences.
 */
#include <gtest/gtest.h>

#include "app_harness.hpp"
#include "quarn_desktop/app/window.hpp"

namespace QUARN_TEST_FILE {

using namespace app_test;
using quarn_desktop::state::Mode;
using quarn_desktop::state::RightPanel;

// Each member adds one feature to the test PDF; the default shape is a single plain page.
struct Shape {
  bool comment = false;
  bool outline = false;
  std::string page_mode;  // "/UseThumbs" and the like; empty for none
};

std::vector<std::uint8_t> pdf(const Shape& shape) {
  quarn_testkit::PdfBuilder b;
  std::string annots;
  // The annotation is added before the page, because the page's /Annots entry needs its object
  // number.
  if (shape.comment)
    annots = "/Annots [" + std::to_string(b.add("<</Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (x)>>")) +
             " 0 R]";
  const auto page = b.add_page("", 612, 792, annots);
  if (shape.outline) {
    // The outline root and its item refer to each other: the item names the root as /Parent, the
    // root names the item as /First and /Last. Reserving the root's number first lets the item be
    // written, and set() then fills in the root.
    const auto root = b.reserve();
    const auto item = b.add("<</Title (One) /Parent " + std::to_string(root) + " 0 R /Dest [" + std::to_string(page) +
                            " 0 R /Fit]>>");
    b.set(root, "<</Type /Outlines /First " + std::to_string(item) + " 0 R /Last " + std::to_string(item) +
                    " 0 R /Count 1>>");
    b.add_catalog_entry("/Outlines " + std::to_string(root) + " 0 R");
  }
  // The value is written as it stands, so it has to bring its own slash.
  if (!shape.page_mode.empty()) b.add_catalog_entry("/PageMode " + shape.page_mode);
  return b.build();
}

TEST(AppFinishOpen, AFocusedDocumentBringsItsRightPanelUnlessClosedOrInRead) {
  struct Case {
    const char* how;
    Shape shape;
    Mode default_mode = Mode::AllTools;
    bool closed_by_user = false;
    std::optional<RightPanel> want;
  };
  // The document's page mode is tried before its contents: with a comment and /UseThumbs the Pages
  // panel opens, not Comments. /UseNone names no panel, so the outline still brings up Bookmarks.
  // A std::nullopt means the panel stays closed.
  const Case cases[] = {
      {"comments show the comments", {.comment = true}, Mode::AllTools, false, RightPanel::Comments},
      {"bookmarks without comments", {.outline = true}, Mode::AllTools, false, RightPanel::Bookmarks},
      {"comments win over bookmarks", {.comment = true, .outline = true}, Mode::AllTools, false, RightPanel::Comments},
      {"neither leaves it closed", {}, Mode::AllTools, false, std::nullopt},
      {"a panel the user closed stays closed", {.comment = true}, Mode::AllTools, true, std::nullopt},
      {"read mode shows the page alone", {.comment = true}, Mode::Read, false, std::nullopt},
      {"the navigation pane chooses", {.comment = true, .page_mode = "/UseThumbs"}, Mode::AllTools, false,
       RightPanel::Pages},
      {"attachments pane", {.page_mode = "/UseAttachments"}, Mode::AllTools, false, RightPanel::Attachments},
      {"layers pane", {.page_mode = "/UseOC"}, Mode::AllTools, false, RightPanel::Layers},
      {"no pane of its own", {.outline = true, .page_mode = "/UseNone"}, Mode::AllTools, false,
       RightPanel::Bookmarks},
  };
  for (const Case& c : cases) {
    auto app = QuarnApp::create();
    // Both settings must be in place before the open, which reads them; changing them afterwards
    // would not be seen by the checks below.
    app->prefs.default_mode = c.default_mode;
    app->tools.right_panel_closed = c.closed_by_user;
    ASSERT_TRUE(quarn_desktop::open::open_bytes_with_focus(app->docs, "a.pdf", std::nullopt, pdf(c.shape), true))
        << c.how;
    EXPECT_EQ(app->tools.right_panel, c.want) << c.how;
    EXPECT_EQ(app->tools.mode, c.default_mode) << c.how;
  }
}

TEST(AppFinishOpen, ADocumentOpenedWithoutFocusChangesNoPanelModeOrFullScreen) {
  auto app = QuarnApp::create();
  app->prefs.default_mode = Mode::Edit;
  // The file has a comment and asks for full screen, so each of the three checks below would fail
  // if an open without focus were treated like one with it.
  ASSERT_TRUE(quarn_desktop::open::open_bytes_with_focus(
      app->docs, "a.pdf", std::nullopt, pdf({.comment = true, .page_mode = "/FullScreen"}), false));
  EXPECT_FALSE(app->tools.right_panel);
  EXPECT_EQ(app->tools.mode, Mode::AllTools);
  EXPECT_FALSE(app->dialog_state.full_screen_request);

  ASSERT_TRUE(quarn_desktop::open::open_bytes_with_focus(
      app->docs, "b.pdf", std::nullopt, pdf({.page_mode = "/FullScreen"}), true));
  // The request holds the id of the document that asked, here the last tab, and does not switch to
  // full screen by itself.
  EXPECT_EQ(app->dialog_state.full_screen_request, app->docs.tabs.back().doc)
      << "with focus, a full-screen opening view is asked about";
  EXPECT_EQ(app->tools.mode, Mode::Edit);
  // Entering Edit mode through the default also picks its text tool.
  EXPECT_TRUE(std::holds_alternative<quarn_desktop::state::tool::EditText>(app->tools.quick_tool));
}

TEST(AppFinishOpen, TheModeOptionOutlastsTheDefaultModeForLaterDocuments) {
  auto app = QuarnApp::create();
  app->prefs.default_mode = Mode::Edit;
  ASSERT_TRUE(quarn_desktop::app::set_option(*app, "mode", "sign"));
  app->tools.mode = Mode::AllTools;  // the user went elsewhere since
  // Taken after the mode was changed by hand, so the comparison below covers the open alone.
  const bool left_open = app->tools.left_panel_open;
  ASSERT_TRUE(quarn_desktop::open::open_bytes_with_focus(app->docs, "a.pdf", std::nullopt, pdf({}), true));
  EXPECT_EQ(app->tools.mode, Mode::Sign);
  EXPECT_EQ(app->tools.left_panel_open, left_open);

  // The second app has no mode option, so its default mode applies. Convert also selects a tool,
  // "export", and even then the closed left panel must not be opened.
  auto plain = QuarnApp::create();
  plain->prefs.default_mode = Mode::Convert;
  plain->tools.left_panel_open = false;
  ASSERT_TRUE(quarn_desktop::open::open_bytes_with_focus(plain->docs, "a.pdf", std::nullopt, pdf({}), true));
  EXPECT_EQ(plain->tools.mode, Mode::Convert);
  EXPECT_EQ(plain->tools.active_tool, std::optional<quarn_desktop::state::ActiveTool>(std::string("export")));
  EXPECT_FALSE(plain->tools.left_panel_open) << "the left dock keeps its state";
}

}  // namespace QUARN_TEST_FILE
