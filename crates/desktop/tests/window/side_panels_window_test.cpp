// The side panes in a real window: the rail and the Inspector only with a
// document, the splitters held to the panes' limits, widths that come back
// after a restart, and a layer row that changes what the page shows. Each
// keeps its screenshot as a PNG.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "quarn_desktop/panels/side_panels/panes.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "../layers_pdf.hpp"
#include "quarn_desktop/app/window.hpp"
#include "quarn_desktop/panels/inspector.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
using quarn_desktop::state::RightPanel;

namespace {

constexpr std::array<int, 2> kWindow{1280, 800};

class SidePanelsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ws::temp_dir("quarn-side-panels");
    ASSERT_FALSE(dir_.empty());
    pdf_ = dir_ / "layers.pdf";
    const auto bytes = layers_pdf::bytes();
    std::ofstream(pdf_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  void open(std::vector<std::string> files, std::array<int, 2> size = kWindow) {
    w_ = ws::open_app(dir_, std::move(files), {}, size);
    ASSERT_TRUE(w_.window) << w_.error;
  }
  std::vector<const tk::AccessNode*> nodes(tk::Role role, std::string_view label) {
    std::vector<const tk::AccessNode*> out;
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == role && n.label == label) out.push_back(&n);
    return out;
  }
  void screenshot(const std::string& name) {
    EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "side_panels_" + name + ".png"));
  }
  // Red pixels inside the first page on screen.
  std::size_t red_on_page() {
    const auto shot = w_.window->read_pixels();
    const auto& view = w_.app->view_state.views[0];
    if (view.pages_on_screen.empty()) return 0;
    const tk::Rect page = view.pages_on_screen[0].rect;
    std::size_t n = 0;
    for (int y = std::max(0, int(page.min.y)); y < std::min<int>(shot.height, int(page.max.y)); ++y)
      for (int x = std::max(0, int(page.min.x)); x < std::min<int>(shot.width, int(page.max.x)); ++x) {
        const tk::Color32 c = shot.pixels[static_cast<std::size_t>(y) * shot.width + x];
        if (c.r > 200 && c.g < 80 && c.b < 80) ++n;
      }
    return n;
  }

  std::filesystem::path dir_;
  std::filesystem::path pdf_;
  ws::AppWindow w_;
};

TEST_F(SidePanelsWindow, WithoutADocumentThereIsNoRailAndNoInspector) {
  open({});
  w_.app->tools.right_panel = RightPanel::Layers;
  for (int i = 0; i < 10; ++i) w_.frame();
  EXPECT_TRUE(nodes(tk::Role::Pane, "Inspector").empty());
  EXPECT_TRUE(nodes(tk::Role::Button, "Page thumbnails").empty());
  EXPECT_FALSE(nodes(tk::Role::Pane, "Tools").empty());
  screenshot("no_document");
}

TEST_F(SidePanelsWindow, SplittersStopAtThePaneLimitsAndWidthsComeBack) {
  open({pdf_.string()});
  w_.app->tools.right_panel = RightPanel::Layers;
  ASSERT_TRUE(w_.show_page(0));
  ASSERT_FALSE(nodes(tk::Role::Pane, "Inspector").empty());
  ASSERT_FALSE(nodes(tk::Role::Button, "Page thumbnails").empty());  // the rail
  auto splitters = nodes(tk::Role::Splitter, "Resize panels");
  ASSERT_EQ(splitters.size(), 2u);
  // The Tools splitter is the one nearer the left edge.
  std::sort(splitters.begin(), splitters.end(),
            [](const auto* a, const auto* b) { return a->bounds.center().x < b->bounds.center().x; });
  EXPECT_TRUE(splitters[0]->focusable);
  // Grabbed just inside each pane, where the canvas does not lie on top.
  const tk::Vec2 tools_handle = splitters[0]->bounds.center() - tk::Vec2{2, 0};
  const tk::Vec2 side_handle = splitters[1]->bounds.center() + tk::Vec2{2, 0};

  // The Tools pane's default width lies one point under its limit; it is
  // shown at the limit, and a drag narrower leaves it there.
  const auto pane_width = [&](std::string_view pane) {
    const auto found = nodes(tk::Role::Pane, pane);
    return found.empty() ? -1.0f : found.front()->bounds.width();
  };
  EXPECT_EQ(pane_width("Tools"), 273);
  w_.drag(tools_handle, {100, tools_handle.y});
  w_.frame();
  EXPECT_EQ(pane_width("Tools"), 273);
  EXPECT_EQ(quarn_desktop::panels::side_panels::clamp_tools_width(w_.app->parts().side_panes().layout.tools_width), 273);
  w_.drag(side_handle, {float(kWindow[0]) - 49 - 100, side_handle.y});
  w_.frame();
  EXPECT_EQ(w_.app->parts().side_panes().layout.side_width, 260);
  EXPECT_EQ(pane_width("Inspector"), 260);
  screenshot("narrowest");

  // Wider than the limit stops at 520.
  splitters = nodes(tk::Role::Splitter, "Resize panels");
  std::sort(splitters.begin(), splitters.end(),
            [](const auto* a, const auto* b) { return a->bounds.center().x < b->bounds.center().x; });
  const tk::Vec2 again = splitters[0]->bounds.center() - tk::Vec2{2, 0};
  w_.drag(again, {again.x + 40, again.y});
  w_.frame();
  const float tools_width = w_.app->parts().side_panes().layout.tools_width;
  EXPECT_GT(tools_width, 273);
  EXPECT_LE(tools_width, 520);

  // The widths come back in the next run.
  w_.app->shutdown();
  w_ = {};
  quarn_desktop::app::StartOptions options;
  options.settings_folder = dir_ / "settings";
  options.recovery_folder = dir_ / "recovery";
  auto next = quarn_desktop::app::start(std::move(options));
  EXPECT_EQ(next->parts().side_panes().layout.tools_width, tools_width);  // read back within the limits
  EXPECT_EQ(next->parts().side_panes().layout.side_width, 260);
  EXPECT_EQ(next->tools.right_panel, RightPanel::Layers);
  next->shutdown();
}

// The Tools pane's handle takes a drag from its centre and from its half
// over the pages, not only from the half over the pane.
TEST_F(SidePanelsWindow, TheToolsHandleTakesADragFromItsCentreAndItsOuterHalf) {
  open({pdf_.string()});
  ASSERT_TRUE(w_.show_page(0));
  const auto tools_width = [&] { return w_.app->parts().side_panes().layout.tools_width; };
  struct Grab {
    const char* where;
    float from_centre;
  };
  for (const Grab& g : {Grab{"centre", 0.0f}, Grab{"one point out", 1.0f}, Grab{"three points out", 3.0f}}) {
    w_.frame();
    auto splitters = nodes(tk::Role::Splitter, "Resize panels");
    ASSERT_FALSE(splitters.empty());
    std::sort(splitters.begin(), splitters.end(),
              [](const auto* a, const auto* b) { return a->bounds.center().x < b->bounds.center().x; });
    const tk::Vec2 at = splitters[0]->bounds.center() + tk::Vec2{g.from_centre, 0};
    const float before = std::max(tools_width(), 273.0f);
    w_.drag(at, {at.x + 30, at.y});
    w_.frame();
    // The pane's edge follows the pointer from where it was let go.
    EXPECT_NEAR(tools_width(), before + 30 + g.from_centre, 1.5) << g.where;
  }
  // The Inspector's handle, grabbed on its side over the pages.
  w_.app->tools.right_panel = RightPanel::Layers;
  for (int i = 0; i < 5; ++i) w_.frame();
  auto splitters = nodes(tk::Role::Splitter, "Resize panels");
  ASSERT_EQ(splitters.size(), 2u);
  std::sort(splitters.begin(), splitters.end(),
            [](const auto* a, const auto* b) { return a->bounds.center().x < b->bounds.center().x; });
  const auto inspector = nodes(tk::Role::Pane, "Inspector");
  ASSERT_FALSE(inspector.empty());
  const float side_before = inspector.front()->bounds.width();
  const tk::Vec2 at = splitters[1]->bounds.center() - tk::Vec2{3, 0};
  w_.drag(at, {at.x - 30, at.y});
  w_.frame();
  EXPECT_NEAR(w_.app->parts().side_panes().layout.side_width, side_before + 33, 1.5);
}

// Each pane is as wide as asked, up to 520; the Inspector, laid out after
// the Tools pane, is held only to the width still free: in the narrowest
// window it takes what is left and the pages get none of it.
TEST_F(SidePanelsWindow, EachPaneIsAsWideAsAskedUpToTheWidthStillFree) {
  struct Case {
    int window;
    float tools, side;
  };
  for (const Case& c : {Case{1440, 520, 338}, Case{820, 520, 520}}) {
    SCOPED_TRACE(c.window);
    if (w_.app) w_.app->shutdown();
    w_ = {};
    open({pdf_.string()}, {c.window, 600});
    w_.app->tools.right_panel = RightPanel::Layers;
    w_.app->parts().side_panes().layout.tools_width = c.tools;
    w_.app->parts().side_panes().layout.side_width = c.side;
    for (int i = 0; i < 5; ++i) w_.frame();
    const auto tools = nodes(tk::Role::Pane, "Tools");
    const auto inspector = nodes(tk::Role::Pane, "Inspector");
    ASSERT_FALSE(tools.empty());
    ASSERT_FALSE(inspector.empty());
    EXPECT_FLOAT_EQ(tools.front()->bounds.width(), c.tools);
    const tk::Rect canvas = w_.app->view_state.views[0].viewport;
    if (c.window > 1000) {
      EXPECT_FLOAT_EQ(inspector.front()->bounds.width(), c.side);
      EXPECT_GT(canvas.width(), 100.0f);
    } else {
      screenshot("narrowest_window");
      EXPECT_LT(inspector.front()->bounds.width(), c.side);
      EXPECT_GT(inspector.front()->bounds.width(), 0.0f);
      EXPECT_NEAR(inspector.front()->bounds.min.x, tools.front()->bounds.max.x, 0.5)
          << "the Inspector takes all the width the Tools pane left";
      EXPECT_LT(canvas.width(), 1.0f) << "the pages get no width";
    }
    // The widths asked for are kept for a wider window.
    EXPECT_EQ(w_.app->parts().side_panes().layout.tools_width, c.tools);
    EXPECT_EQ(w_.app->parts().side_panes().layout.side_width, c.side);
  }
}

TEST_F(SidePanelsWindow, ALayerRowHidesItsContentAndResetBringsItBack) {
  open({pdf_.string()});
  w_.app->tools.right_panel = RightPanel::Layers;
  ASSERT_TRUE(w_.show_page(0));
  for (int i = 0; i < 5; ++i) w_.frame();
  const std::size_t shown = red_on_page();
  ASSERT_GT(shown, 1000u);
  screenshot("layer_shown");

  auto rows = nodes(tk::Role::Button, "Shapes");
  ASSERT_EQ(rows.size(), 1u);
  w_.click(rows[0]->bounds.center());
  const auto& doc = *w_.app->docs.session.get(w_.app->view_state.views[0].doc);
  ASSERT_FALSE(doc.info().layers[0].visible);
  ASSERT_TRUE(w_.frames_until([&] { return red_on_page() < shown / 10; }));
  screenshot("layer_hidden");

  // The Layer options menu's reset leaves this request.
  quarn_desktop::panels::InspectorRequests out;
  out.reset_layers = true;
  w_.app->parts().side_panes().carry_out(out, w_.app->view_state.views[0].doc, std::nullopt);
  EXPECT_TRUE(doc.info().layers[0].visible);
  ASSERT_TRUE(w_.frames_until([&] { return red_on_page() >= shown * 9 / 10; }));
  screenshot("layer_reset");
}

// The view option "layer" hides and shows a layer of the document on
// screen by its name, and the page is drawn again without it.
TEST_F(SidePanelsWindow, TheLayerOptionHidesALayerByName) {
  open({pdf_.string()});
  ASSERT_TRUE(w_.show_page(0));
  for (int i = 0; i < 5; ++i) w_.frame();
  const std::size_t shown = red_on_page();
  ASSERT_GT(shown, 1000u);
  const auto& doc = *w_.app->docs.session.get(w_.app->view_state.views[0].doc);
  const auto applied = quarn_desktop::app::set_option(*w_.app, "layer", "Shapes=off");
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_FALSE(doc.info().layers[0].visible);
  EXPECT_TRUE(w_.frames_until([&] { return red_on_page() < shown / 10; }));
  const auto missing = quarn_desktop::app::set_option(*w_.app, "layer", "shapes=on");
  ASSERT_FALSE(missing) << "names are matched exactly";
  EXPECT_EQ(missing.error(), "no layer named shapes");
  ASSERT_TRUE(quarn_desktop::app::set_option(*w_.app, "layer", "Shapes=on"));
  EXPECT_TRUE(doc.info().layers[0].visible);
  EXPECT_TRUE(w_.frames_until([&] { return red_on_page() > shown / 2; }));
}

// A link whose action sets layer states hides the layer it names, on
// screen, when it is clicked, and leaves the file unchanged.
TEST_F(SidePanelsWindow, ALinkThatSetsLayerStatesHidesItsLayer) {
  quarn_testkit::PdfBuilder b;
  const std::string ocg = std::to_string(b.add("<< /Type /OCG /Name (Shapes) >>")) + " 0 R";
  const std::string link = std::to_string(b.add("<< /Type /Annot /Subtype /Link /Rect [20 700 80 760] /Border [0 0 0] "
                                                "/A << /S /SetOCGState /State [/OFF " +
                                                ocg + "] >> >>")) +
                           " 0 R";
  b.add_resources_entry("/Properties << /oc1 " + ocg + " >>");
  b.add_page("/OC /oc1 BDC 1 0 0 rg 106 246 400 300 re f EMC", 612, 792, "/Annots [" + link + "]");
  b.add_catalog_entry("/OCProperties << /OCGs [" + ocg + "] /D << /ON [" + ocg + "] >> >>");
  const auto bytes = b.build();
  const auto file = dir_ / "layer_link.pdf";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  open({file.string()});
  ASSERT_TRUE(w_.show_page(0));
  for (int i = 0; i < 5; ++i) w_.frame();
  const std::size_t shown = red_on_page();
  ASSERT_GT(shown, 1000u);
  const auto& doc = *w_.app->docs.session.get(w_.app->view_state.views[0].doc);
  ASSERT_TRUE(doc.info().layers[0].visible);

  const tk::Rect page = w_.app->view_state.views[0].pages_on_screen.at(0).rect;
  const float zoom = page.width() / 612.0f;
  const tk::Vec2 on_link{page.min.x + 50.0f * zoom, page.min.y + (792.0f - 730.0f) * zoom};
  w_.click(on_link);
  ASSERT_TRUE(w_.frames_until([&] { return !doc.info().layers[0].visible; }, 60))
      << "the link's layer is still shown; notice: "
      << (w_.app->docs.notices.toast ? w_.app->docs.notices.toast->text : std::string());
  EXPECT_TRUE(w_.frames_until([&] { return red_on_page() < shown / 10; }));
  EXPECT_FALSE(doc.is_modified()) << "a layer's visibility is the view's, not the file's";
  screenshot("layer_link_hidden");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
