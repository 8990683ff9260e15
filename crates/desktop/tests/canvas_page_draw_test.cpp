// One page's drawing as the page loop asks for it: which pages get the
// tools' marks, and the order of the layers painted over a page.

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/page_draw.hpp"
#include "quarn_desktop/canvas/page_frame.hpp"
#include "quarn_desktop/canvas/requests.hpp"
#include "quarn_desktop/tools/field_table_ui.hpp"
#include "quarn_desktop/tools/page_layer/page_layer.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/context.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace tk = weft_ui::tk;
namespace canvas = quarn_desktop::canvas;
namespace pi = canvas::page_input;
namespace ft = quarn_desktop::tools::field_table_ui;
using quarn_render::inspect::model::PageInfo;

// Notes each page its overlays are asked for, and how many vertices the
// page's layer held then, so a test sees whatever is painted after them.
struct NotingLayer final : pi::ToolLayer {
  struct Call {
    std::size_t page;
    int vertices;
    bool response;
  };
  mutable std::vector<Call> calls;
  void edit_previews(tk::Context&, const tk::Painter&, tk::Rect, const canvas::DocView&, const canvas::FrameInputs&,
                     const pi::PageGeom&) const override {}
  pi::PageToolResult input(tk::Context&, canvas::DocView&, pi::PageToolCx&, const pi::PageGeom&) const override {
    return {};
  }
  void overlays(tk::Context& ctx, const tk::Painter& painter, tk::Rect, canvas::DocView&, pi::PageToolCx& cx,
                const pi::PageGeom& geom, const pi::PageToolResult&) const override {
    calls.push_back({geom.page, ctx.draw_list(painter.layer())->VtxBuffer.Size, cx.response != nullptr});
  }
  void above_pages(tk::Ui&, const canvas::DocView&, const canvas::FrameInputs&, tk::Rect) const override {}
  bool context_menu(tk::Ui&, canvas::DocView&, const canvas::FrameInputs&, const canvas::page_menu::FlagInputs&,
                    tk::Id, std::optional<tk::Vec2>, canvas::PageOut&) const override {
    return false;
  }
};

// A field table being placed on page 0.
struct TableHost final : canvas::RequestHost {
  std::shared_ptr<const ft::Laid> laid;
  std::shared_ptr<const ft::Laid> field_table_preview(quarn_desktop::DocId, std::size_t page) const override {
    return page == 0 ? laid : nullptr;
  }
};

// Three letter pages stacked at 1:1 from the origin, the first filling the
// visible area, the second 399 points below it (near enough to be drawn),
// the third 401 points below (too far).
struct PageDraw : ::testing::Test {
  weft_ui::testing::Harness h;
  quarn_engine::session::Session session;
  canvas::DocView view;
  std::vector<PageInfo> pages;
  std::vector<tk::Rect> rects;
  canvas::FrameInputs in;

  void SetUp() override {
    h.screen = tk::Rect::from_min_size({0, 0}, {800, 800});
    PageInfo page;
    page.bbox = {0, 0, 612, 792};
    page.size = {612, 792};
    pages.assign(3, page);
    rects = {tk::Rect::from_min_size({0, 0}, {612, 792}), tk::Rect::from_min_size({0, 792 + 399}, {612, 792}),
             tk::Rect::from_min_size({0, 792 + 401}, {612, 792})};
    in.rects = rects;
    in.pages = pages;
    view.page_gaps = true;
  }
  // A document of three blank pages for the frame.
  void with_document() {
    quarn_testkit::PdfBuilder b;
    for (int i = 0; i < 3; ++i) b.add_page("");
    auto id = session.open("three.pdf", std::nullopt, std::make_shared<const quarn_cos::Contents>(b.build()));
    ASSERT_TRUE(id) << id.error().message();
    view.doc = *id;
    in.document = session.get(*id);
  }
  // How many vertices the layer held after each page was drawn.
  std::vector<int> after_page;
  // Draws every page in one frame; `after` runs after them, on the same layer.
  void frame(bool with_response, const std::function<void(tk::Ui&)>& after = {}) {
    after_page.clear();
    h.frame([&](tk::Ui& ui) {
      tk::Response response;
      response.rect = rects[0];
      response.layer = ui.layer();
      canvas::PageFrame f;
      f.inputs = &in;
      f.response = with_response ? &response : nullptr;
      f.visible = tk::Rect::from_min_size({0, 0}, {612, 792});
      for (std::size_t p = 0; p < pages.size(); ++p) {
        canvas::draw_page(ui, view, f, p);
        after_page.push_back(ui.ctx().draw_list(ui.layer())->VtxBuffer.Size);
      }
      if (after) after(ui);
    });
  }
};

// The first and last vertex painted in one colour on a layer.
struct Span {
  int first = -1, last = -1;
  float max_x = -1e9f;
};
Span span_of(tk::Context& ctx, tk::LayerId layer, tk::Color32 c) {
  const ImU32 want = c.to_imgui();
  Span s;
  const ImDrawList* list = ctx.draw_list(layer);
  for (int i = 0; i < list->VtxBuffer.Size; ++i) {
    if (list->VtxBuffer[i].col != want) continue;
    if (s.first < 0) s.first = i;
    s.last = i;
    s.max_x = std::max(s.max_x, list->VtxBuffer[i].pos.x);
  }
  return s;
}

// Every page that is drawn gets the tools' marks, with or without the
// pages' interaction this frame and with or without a document; nothing is
// painted on the page after them, the comparison's shading included.
TEST_F(PageDraw, TheToolsMarksComeLastOnEveryDrawnPage) {
  NotingLayer noting;
  in.tool_layer = &noting;
  for (const bool document : {false, true}) {
    if (document) with_document();
    view.compare_shading = {{0, {100, 600, 200, 700}, {255, 0, 0, 255}}};
    for (const bool response : {false, true}) {
      SCOPED_TRACE(testing::Message() << "document " << document << ", response " << response);
      noting.calls.clear();
      frame(response);
      ASSERT_EQ(noting.calls.size(), 2u) << "pages 0 and 1 get the marks, the page 401 points away nothing";
      EXPECT_EQ(noting.calls[1].page, 1u) << "a page near the visible area, though not on screen, is drawn";
      for (std::size_t p = 0; p < 2; ++p) {
        EXPECT_EQ(noting.calls[p].page, p);
        EXPECT_EQ(noting.calls[p].response, response);
        EXPECT_EQ(noting.calls[p].vertices, after_page[p]) << "nothing is painted on page " << p << " after its marks";
      }
    }
  }
}

// Over a page, in order: the Select All fill over the page text, the field
// table being placed (among the prepared fields), then the comparison's
// shading. The fill covers a line's box as it is mapped, also past the
// page's right edge.
TEST_F(PageDraw, HighlightsThenThePlacedTableThenTheShading) {
  with_document();
  in.tool_layer = &quarn_desktop::tools::page_layer::layer();
  in.preparing = true;
  TableHost host;
  quarn_forms::table::FieldTable table;
  table.area = {100, 300, 300, 340};
  host.laid = std::make_shared<const ft::Laid>(ft::Laid{
      quarn_engine::edit::Edit(quarn_engine::edit::RemoveAllLinks{}),
      std::vector<quarn_forms::table::Cell>{{"Price_1", {100, 300, 300, 340}}}, table});
  in.host = &host;
  auto text = std::make_shared<quarn_render::text::PageText>();
  text->glyphs.push_back({"W", {580, 100, 640, 120}, {}, {1, 0}});
  text->lines = {0};
  text->spaces = {false};
  view.cache.page_text[0] = text;
  view.selection.all_pages_selected = true;
  view.compare_shading = {{0, {100, 600, 200, 700}, {255, 0, 0, 255}}};

  Span selection, table_cells, shading;
  frame(true, [&](tk::Ui& ui) {
    selection = span_of(ui.ctx(), ui.layer(), tk::Color32::premultiplied(16, 34, 66, 70));
    table_cells = span_of(ui.ctx(), ui.layer(), tk::Color32::premultiplied(27, 52, 84, 89));
    shading = span_of(ui.ctx(), ui.layer(), tk::Color32::premultiplied(71, 0, 0, 71));
  });
  ASSERT_GE(selection.first, 0) << "the Select All fill";
  ASSERT_GE(table_cells.first, 0) << "the placed table's cells";
  ASSERT_GE(shading.first, 0) << "the comparison's shading";
  EXPECT_LT(selection.last, table_cells.first) << "the table lies over the highlights";
  EXPECT_LT(table_cells.last, shading.first) << "the shading lies over the table";
  EXPECT_GT(selection.max_x, 630.0f) << "the fill reaches past the page's edge at 612 as the line's box does";
}

}  // namespace

}  // namespace QUARN_TEST_FILE
