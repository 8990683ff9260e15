// The measure tool on a page of an open document: the point under the
// pointer snaps to the drawing, the reading follows the pointer, and what
// is drawn over the page in which colours.

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>

#include "app_harness.hpp"
#include "open_support.hpp"
#include "quarn_desktop/tools/measure_ui.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace tk = weft_ui::tk;

// Whether the last frame drew anything in this opaque colour.
bool drew(const app_test::Frames& frames, tk::Color32 c) {
  const ImDrawData* data = frames.last.draw_data;
  if (!data) return false;
  const ImU32 want = IM_COL32(c.r, c.g, c.b, c.a);
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
      if (v.col == want) return true;
  return false;
}

// One US letter page with one stroked line from (100, 700) to (300, 700),
// opened in the window with the Distance measure tool.
struct MeasuredPage {
  std::unique_ptr<quarn_desktop::QuarnApp> app = quarn_desktop::QuarnApp::create();
  app_test::Frames frames;
  tk::Rect page;

  MeasuredPage() {
    quarn_testkit::PdfBuilder b;
    b.add_page("1 w 100 700 m 300 700 l S\n", 612, 792);
    EXPECT_TRUE(quarn_desktop::open::open_bytes_with_focus(app->docs, "plan.pdf", std::nullopt, b.build(), true));
    app->tools.quick_tool = quarn_desktop::state::tool::Measure{"distance"};
    app->prefs.units = quarn_desktop::prefs::Unit::Millimetres;
    for (int i = 0; i < 3; ++i) frames.run(*app);
    EXPECT_FALSE(view().page_frames.empty());
    if (!view().page_frames.empty()) page = view().page_frames.front().rect;
  }
  quarn_desktop::canvas::DocView& view() { return app->view_state.views.at(0); }
  quarn_desktop::tools::measure_ui::MeasureView& measure() { return view().measure; }
  // The screen point of a user-space point, nudged by (dx, dy) pixels.
  tk::Vec2 at(double x, double y, float dx = 0, float dy = 0) const {
    return {page.min.x + page.width() * static_cast<float>(x / 612) + dx,
            page.min.y + page.height() * static_cast<float>((792 - y) / 792) + dy};
  }
  void hover(tk::Vec2 p) {
    frames.pending.push_back(tk::event::PointerMoved{p});
    frames.run(*app);
  }
};

constexpr tk::Color32 kBlue = tk::Color32::rgb(0, 120, 214);
constexpr tk::Color32 kGreen = tk::Color32::rgb(46, 158, 92);

TEST(MeasureCanvas, ThePointerSnapsAndTheReadingFollowsIt) {
  MeasuredPage m;
  ASSERT_GT(m.page.width(), 100.0f);
  // Three pixels off the line's end: the hover point is the end itself,
  // ringed in green, before any click.
  m.hover(m.at(100, 700, 3, -2));
  ASSERT_TRUE(m.measure().hover);
  ASSERT_TRUE(m.measure().hover->snap);
  EXPECT_EQ(m.measure().hover->snap->kind, quarn_measure::snap::SnapKind::Endpoint);
  EXPECT_NEAR(m.measure().hover->point.x, 100, 1e-9);
  EXPECT_NEAR(m.measure().hover->point.y, 700, 1e-9);
  EXPECT_TRUE(drew(m.frames, kGreen));
  EXPECT_FALSE(m.measure().message) << *m.measure().message;

  // The click places the snapped point, not the pointer's.
  m.frames.click(*m.app, m.at(100, 700, 3, -2));
  ASSERT_EQ(m.measure().points.size(), 1u);
  EXPECT_NEAR(m.measure().points[0].x, 100, 1e-9);
  EXPECT_NEAR(m.measure().points[0].y, 700, 1e-9);

  // Away from the drawing: no snap, and the reading runs on to the pointer
  // (hypot(100, 50) points in millimetres), drawn in the measuring blue.
  m.hover(m.at(200, 650));
  ASSERT_TRUE(m.measure().hover);
  EXPECT_FALSE(m.measure().hover->snap);
  EXPECT_FALSE(drew(m.frames, kGreen));
  ASSERT_TRUE(m.measure().reading);
  EXPECT_EQ(m.measure().reading->label, "39.44 mm");
  EXPECT_TRUE(drew(m.frames, kBlue));
  ASSERT_EQ(m.measure().points.size(), 1u) << "hovering adds no vertex";

  // Off the page the reading stands at the clicked points only.
  m.hover({m.page.max.x + 40, m.page.center().y});
  EXPECT_FALSE(m.measure().hover);
  ASSERT_TRUE(m.measure().reading);
  EXPECT_EQ(m.measure().reading->label, "0.00 mm");

  // The second click finishes the distance and queues its edit.
  m.frames.click(*m.app, m.at(200, 650));
  EXPECT_TRUE(m.measure().points.empty());
  EXPECT_FALSE(m.measure().reading);
  const auto* doc = m.app->docs.session.get(m.view().doc);
  ASSERT_TRUE(doc);
  const auto listed = doc->measurements();
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->measurements.size(), 1u);
  EXPECT_EQ(listed->measurements[0].reading.label, "39.44 mm");
}

TEST(MeasureCanvas, WithSnappingOffThePointerIsTakenAsItIs) {
  MeasuredPage m;
  m.measure().snap = false;
  m.hover(m.at(100, 700, 3, 0));
  ASSERT_TRUE(m.measure().hover);
  EXPECT_FALSE(m.measure().hover->snap);
  EXPECT_GT(m.measure().hover->point.x, 100.5);
  EXPECT_FALSE(drew(m.frames, kGreen));
  EXPECT_FALSE(m.measure().message) << "no word about the drawing";
  // Only the endpoints switch off: the line's path still catches the point.
  m.measure().snap = true;
  m.measure().snap_endpoints = false;
  m.hover(m.at(101, 700, 2, -3));
  ASSERT_TRUE(m.measure().hover && m.measure().hover->snap);
  EXPECT_EQ(m.measure().hover->snap->kind, quarn_measure::snap::SnapKind::Path);
  EXPECT_NEAR(m.measure().hover->point.y, 700, 1e-9);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
