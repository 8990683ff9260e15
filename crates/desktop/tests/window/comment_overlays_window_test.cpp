// The comment overlays in a real window, read back from its pixels: the
// outline of the comment under the pointer, the selection's outlines under
// any tool, one outline per line of a selected highlight, and the round
// handles of a selected box.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "window_support.hpp"
#include "../open_support.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;
namespace tool = quarn_desktop::state::tool;
using quarn_desktop::tools::comments::state::CommentKey;

class CommentOverlays : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ws::temp_dir("quarn-comment-overlays");
    ASSERT_FALSE(dir_.empty());
    // A highlight over two lines far apart, and a square below them.
    quarn_testkit::PdfBuilder pdf;
    const auto highlight = pdf.add(
        "<< /Type /Annot /Subtype /Highlight /Rect [100 640 400 712] /C [1 0.82 0] /QuadPoints [100 712 200 712 100 "
        "700 200 700 300 662 400 662 300 650 400 650] >>");
    const auto square = pdf.add("<< /Type /Annot /Subtype /Square /Rect [100 300 200 400] /C [1 0 0] /Border [0 0 1] >>");
    const auto link = pdf.add(
        "<< /Type /Annot /Subtype /Link /Rect [400 500 500 530] /Border [0 0 0] /A << /S /URI /URI (https://example.org) >> >>");
    pdf.add_page("", 612, 792,
                 "/Annots [" + std::to_string(highlight) + " 0 R " + std::to_string(square) + " 0 R " +
                     std::to_string(link) + " 0 R]");
    const fs::path file = dir_ / "comments.pdf";
    const auto bytes = pdf.build();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    w_ = ws::open_app(dir_, {file.string()}, {});
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.show_page(0));
    for (const auto& a : doc().info().annotations) {
      if (a.subtype == "Highlight") highlight_ = a.index;
      if (a.subtype == "Square") square_ = a.index;
    }
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  quarn_desktop::canvas::DocView& view() { return w_.app->view_state.views.at(0); }
  const quarn_engine::document::Document& doc() { return *w_.app->docs.session.get(view().doc); }
  tk::Vec2 at(double x, double y) {
    const auto& shown = view().pages_on_screen.at(0);
    const auto& page = doc().info().pages.at(0);
    return quarn_desktop::canvas::xform::PageXform::of(shown.rect, page, shown.rotation).user_to_screen(page, x, y);
  }
  // Frames to show what changed, then the window's pixels.
  tk::ColorImage shot() {
    w_.frames_until([] { return false; }, 4);
    return w_.window->read_pixels();
  }
  // Whether the accent blue is drawn at a screen point (or within `spread`
  // pixels of it).
  bool blue(const tk::ColorImage& image, tk::Vec2 p, int spread = 1) {
    const double sx = double(image.width) / w_.options.width, sy = double(image.height) / w_.options.height;
    for (int dx = -spread; dx <= spread; ++dx)
      for (int dy = -spread; dy <= spread; ++dy) {
        const auto x = static_cast<std::uint64_t>((p.x + dx) * sx), y = static_cast<std::uint64_t>((p.y + dy) * sy);
        if (x >= image.width || y >= image.height) continue;
        const tk::Color32 c = image.pixels[y * image.width + x];
        if (c.b > c.r + 60 && c.b > 120) return true;
      }
    return false;
  }

  fs::path dir_;
  ws::AppWindow w_;
  std::size_t highlight_ = 0, square_ = 0;
};

TEST_F(CommentOverlays, ASelectedHighlightShowsOneOutlinePerLine) {
  view().comments.selected = CommentKey{0, highlight_};
  const tk::ColorImage image = shot();
  // Above each line's quad, 2 points out: outlined.
  EXPECT_TRUE(blue(image, at(150, 712) - tk::Vec2{0, 2}));
  EXPECT_TRUE(blue(image, at(350, 662) - tk::Vec2{0, 2}));
  // Between the two lines, where one box round both would run: nothing.
  EXPECT_FALSE(blue(image, at(250, 712) - tk::Vec2{0, 2}));
  EXPECT_FALSE(blue(image, at(250, 650) + tk::Vec2{0, 2}));
}

TEST_F(CommentOverlays, TheSelectionIsOutlinedUnderAnyToolWithRoundHandles) {
  view().comments.selected = CommentKey{0, square_};
  w_.app->tools.quick_tool = tool::Hand{};
  tk::ColorImage image = shot();
  // Between the handles of the top edge.
  EXPECT_TRUE(blue(image, at(125, 400) - tk::Vec2{0, 2})) << "no outline under the Hand tool";
  // The top-left handle is a circle of radius 4.5 round the grown box's
  // corner: its ring reaches 4.5 points above the corner, where a square
  // knob of 7 would not.
  w_.app->tools.quick_tool = tool::Select{};
  image = shot();
  const tk::Vec2 corner = at(100, 400) - tk::Vec2{2, 2};
  EXPECT_TRUE(blue(image, corner - tk::Vec2{0, 4.6f}, 0));
}

TEST_F(CommentOverlays, TheCommentUnderThePointerIsOutlinedUnderSelectAndFill) {
  const tk::Vec2 inside = at(150, 350);
  const tk::Vec2 edge = at(125, 400) - tk::Vec2{0, 2.5f};
  for (const bool fill : {false, true}) {
    SCOPED_TRACE(fill);
    w_.app->tools.quick_tool = fill ? quarn_desktop::state::QuickTool{tool::Fill{"check"}} : quarn_desktop::state::QuickTool{tool::Select{}};
    w_.frame_with({tk::event::PointerMoved{at(500, 100)}});
    EXPECT_FALSE(blue(shot(), edge)) << "outlined with the pointer away";
    w_.frame_with({tk::event::PointerMoved{inside}});
    EXPECT_EQ(blue(shot(), edge), !fill) << "only Fill & Sign marks answer the Fill tool";
  }
}

// The Link tool outlines the page's links (the selected one bold); other
// tools leave them as the page draws them.
TEST_F(CommentOverlays, TheLinkToolOutlinesThePagesLinks) {
  const tk::Vec2 edge = at(450, 530) - tk::Vec2{0, 0.5f};
  EXPECT_FALSE(blue(shot(), edge)) << "outlined under Select";
  w_.app->tools.quick_tool = tool::Link{};
  EXPECT_TRUE(blue(shot(), edge)) << "no outline under the Link tool";
}

// While a comment is dragged it is drawn as itself where the pointer takes
// it, rendered by the engine, and no outline stands in for it; its old place
// shows the page without it; the preview goes once the move is applied.
TEST_F(CommentOverlays, AMovedCommentIsDrawnAsItselfWhileItIsDragged) {
  const tk::Vec2 from = at(150, 350);
  const tk::Vec2 by{200, 0};
  w_.frame_with({tk::event::PointerMoved{from}});
  w_.frame_with({tk::event::PointerButton{from, tk::PointerButton::Primary, true, {}}});
  for (int i = 1; i <= 8; ++i) w_.frame_with({tk::event::PointerMoved{from + by * (static_cast<float>(i) / 8)}});
  ASSERT_TRUE(w_.frames_until(
      [&] {
        const auto& layer = view().signature_drag.comment;
        return layer && layer->layer.texture && layer->background.texture;
      },
      200));
  EXPECT_EQ(view().signature_drag.comment->comment, square_);
  const tk::ColorImage image = shot();
  const double sx = double(image.width) / w_.options.width, sy = double(image.height) / w_.options.height;
  // The square's red left side, around a point of the window.
  const auto red_at = [&](tk::Vec2 left) {
    bool red = false;
    for (int dx = -2; dx <= 2; ++dx) {
      const tk::Color32 c = image.pixels[static_cast<std::uint64_t>(left.y * sy) * image.width +
                                         static_cast<std::uint64_t>((left.x + dx) * sx)];
      red |= c.r > 180 && c.g < 90 && c.b < 90;
    }
    return red;
  };
  EXPECT_TRUE(red_at(at(100, 350) + by)) << "the square is not drawn where it is dragged";
  EXPECT_FALSE(red_at(at(100, 350))) << "the square still shows at its old place";
  EXPECT_FALSE(blue(image, at(125, 400) + by - tk::Vec2{0, 2})) << "an outline stands in for it";
  w_.frame_with({tk::event::PointerButton{from + by, tk::PointerButton::Primary, false, {}}});
  ASSERT_TRUE(w_.frames_until([&] { return doc().undo_label() == std::optional<std::string>("Move comment"); }));
  ASSERT_TRUE(w_.frames_until([&] { return !view().signature_drag.comment; }, 60));
}

// A comment layer whose rendering fails is given up for the move, not built
// again in every frame of it.
TEST_F(CommentOverlays, AFailedCommentLayerIsNotBuiltAgainDuringItsMove) {
  open_support::FakeRenderer fake(/*fail=*/0, open_support::FakeRenderer::kNone);
  const tk::Vec2 from = at(150, 350);
  w_.frame_with({tk::event::PointerMoved{from}});
  w_.frame_with({tk::event::PointerButton{from, tk::PointerButton::Primary, true, {}}});
  for (int i = 1; i <= 8; ++i) w_.frame_with({tk::event::PointerMoved{from + tk::Vec2{25.0f * i, 0}}});
  ASSERT_TRUE(w_.frames_until([&] { return view().signature_drag.failed.has_value(); }, 200))
      << "the failed layer is built again";
  const auto latch = *view().signature_drag.failed;
  EXPECT_EQ(latch[1], 0u);
  EXPECT_EQ(latch[2], square_);
  w_.frames_until([] { return false; }, 10);
  EXPECT_FALSE(view().signature_drag.comment) << "a layer was built again for the same move";
  w_.frame_with({tk::event::PointerButton{from + tk::Vec2{200, 0}, tk::PointerButton::Primary, false, {}}});
}

// While the session hides the document's comments they cannot be hit: a
// press and a drag on the hidden square neither select it nor move it, and
// nothing of it is drawn where the pointer goes.
TEST_F(CommentOverlays, APressOnAHiddenCommentNeitherSelectsNorMovesIt) {
  ASSERT_TRUE(w_.app->docs.session.set_hide_comments(view().doc, true));
  quarn_desktop::canvas::cache::invalidate_content(view());
  w_.frames_until([] { return false; }, 20);
  const std::uint64_t changes = doc().changes();
  const tk::Vec2 from = at(150, 350);
  w_.click(from);
  w_.frames_until([] { return false; }, 4);
  EXPECT_FALSE(view().comments.selected) << "a click selected the hidden square";
  const tk::Vec2 by{200, 0};
  w_.frame_with({tk::event::PointerMoved{from}});
  w_.frame_with({tk::event::PointerButton{from, tk::PointerButton::Primary, true, {}}});
  for (int i = 1; i <= 8; ++i) w_.frame_with({tk::event::PointerMoved{from + by * (static_cast<float>(i) / 8)}});
  w_.frames_until([] { return false; }, 10);
  EXPECT_FALSE(view().comments.selected) << "the press selected the hidden square";
  EXPECT_FALSE(view().signature_drag.comment) << "a drag of the hidden square started";
  const tk::ColorImage image = shot();
  const tk::Vec2 left = at(100, 350) + by;
  const double sx = double(image.width) / w_.options.width, sy = double(image.height) / w_.options.height;
  for (int dx = -2; dx <= 2; ++dx) {
    const tk::Color32 c = image.pixels[static_cast<std::uint64_t>(left.y * sy) * image.width +
                                       static_cast<std::uint64_t>((left.x + dx) * sx)];
    EXPECT_FALSE(c.r > 180 && c.g < 90 && c.b < 90) << "the hidden square is drawn where it is dragged";
  }
  w_.frame_with({tk::event::PointerButton{from + by, tk::PointerButton::Primary, false, {}}});
  w_.frames_until([] { return false; }, 10);
  EXPECT_EQ(doc().changes(), changes) << "the hidden square was moved";
  EXPECT_NE(doc().undo_label(), std::optional<std::string>("Move comment"));
}

// A stamp dragged with Select has drag layers of its own: the page rendered
// without it and the stamp rendered alone, drawn where the pointer takes it,
// and no comment layer; the layers outlive the applied move until the page
// is drawn anew.
TEST_F(CommentOverlays, ADraggedStampIsDrawnFromItsOwnLayers) {
  w_.app->tools.quick_tool = tool::Stamp{"Draft"};
  w_.frames_until([] { return false; }, 2);
  w_.click(at(300, 200));
  std::optional<quarn_render::inspect::model::Annotation> stamp;
  ASSERT_TRUE(w_.frames_until(
      [&] {
        for (const auto& a : doc().info().annotations)
          if (a.subtype == "Stamp") stamp = a;
        return stamp.has_value();
      },
      600));
  w_.app->tools.quick_tool = tool::Select{};
  w_.frames_until([] { return false; }, 4);
  const auto& r = stamp->rect;
  const tk::Vec2 from = at((r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
  const tk::Vec2 by{0, -150};
  w_.frame_with({tk::event::PointerMoved{from}});
  w_.frame_with({tk::event::PointerButton{from, tk::PointerButton::Primary, true, {}}});
  EXPECT_EQ(view().comments.pressed, (CommentKey{0, stamp->index}));
  for (int i = 1; i <= 8; ++i) w_.frame_with({tk::event::PointerMoved{from + by * (static_cast<float>(i) / 8)}});
  const auto& drag = view().signature_drag;
  ASSERT_TRUE(w_.frames_until(
      [&] { return drag.layers && drag.layers->background && drag.layers->stamp && drag.layers->stamp->texture; }, 300));
  EXPECT_TRUE(drag.key.active);
  EXPECT_EQ(drag.key.index, stamp->index);
  EXPECT_FALSE(drag.comment) << "the stamp is not also drawn as a comment layer";
  w_.frame_with({tk::event::PointerButton{from + by, tk::PointerButton::Primary, false, {}}});
  ASSERT_TRUE(w_.frames_until([&] { return doc().undo_label() == std::optional<std::string>("Move comment"); }));
  EXPECT_TRUE(drag.layers) << "the applied move keeps the layers";
  ASSERT_TRUE(w_.frames_until([&] { return !drag.keep; }, 300)) << "until the page is drawn anew";

  // A press on empty page space lets them go.
  w_.click(at(500, 100));
  w_.frames_until([] { return false; }, 2);
  EXPECT_FALSE(drag.layers);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
