// The field table's preview on the page: each cell's name on a blue label
// box centred in the cell, and a table that can't be laid out outlined in
// red with its reason on a red box; a table whose cells are laid out but
// whose fields can't be added still previews its cells.

#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>
#include <vector>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/tools/field_table_ui.hpp"
#include "weft_ui/tk/context.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace ft = quarn_desktop::tools::field_table_ui;
namespace table = quarn_forms::table;
namespace tk = weft_ui::tk;

struct Box {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  bool any() const { return x0 <= x1; }
};

// The extent of the vertices drawn in exactly this colour more than 3 units
// inside `inside`, so that an outline along its edges does not count.
Box drawn(const ImDrawData* data, tk::Color32 colour, tk::Rect inside) {
  const ImU32 want = IM_COL32(colour.r, colour.g, colour.b, colour.a);
  Box b;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    for (const ImDrawVert& v : list->VtxBuffer) {
      if (v.col != want) continue;
      if (v.pos.x <= inside.min.x + 3 || v.pos.x >= inside.max.x - 3 || v.pos.y <= inside.min.y + 3 ||
          v.pos.y >= inside.max.y - 3)
        continue;
      b.x0 = std::min(b.x0, v.pos.x), b.y0 = std::min(b.y0, v.pos.y);
      b.x1 = std::max(b.x1, v.pos.x), b.y1 = std::max(b.y1, v.pos.y);
    }
  }
  return b;
}

ft::Laid laid_with(std::expected<std::vector<table::Cell>, table::TableError> cells,
                   std::optional<table::TableError> refusal) {
  table::FieldTable t;
  t.area = {20, 20, 980, 100};
  std::expected<quarn_engine::edit::Edit, table::TableError> edit =
      refusal ? std::expected<quarn_engine::edit::Edit, table::TableError>(std::unexpected(*refusal))
              : std::expected<quarn_engine::edit::Edit, table::TableError>(quarn_engine::edit::Edit(quarn_engine::edit::RemoveAllLinks{}));
  return ft::Laid{std::move(edit), std::move(cells), t};
}

TEST(FieldTablePreview, NamesSitOnBoxesCentredInTheirCellsAndReasonsOnARedOne) {
  const quarn_desktop::canvas::xform::PageXform xf{tk::Rect::from_min_size({0, 0}, {1000, 200}), {1000, 200}, 0};
  const tk::Color32 blue = tk::Color32::rgb(20, 115, 230);
  const tk::Color32 red = tk::Color32::rgb(209, 59, 59);
  const tk::Color32 white = tk::Color32::rgb(255, 255, 255);
  const tk::Rect cell = tk::Rect::from_min_max({20, 20}, {980, 60});
  const tk::Rect area = tk::Rect::from_min_max({20, 20}, {980, 100});
  const std::vector<table::Cell> cells{{"Name_1", {20, 20, 980, 60}}, {"Name_2", {20, 60, 980, 100}}};

  struct Case {
    const char* what;
    ft::Laid laid;
    tk::Color32 box;
    tk::Rect target;
  };
  const std::vector<Case> cases{
      {"laid out and addable", laid_with(cells, std::nullopt), blue, cell},
      {"laid out, a name taken", laid_with(cells, table::TableError::name_exists("Name_1")), blue, cell},
      {"not laid out", laid_with(std::unexpected(table::TableError::rows_too_short()), table::TableError::rows_too_short()),
       red, area},
  };
  for (const Case& c : cases) {
    weft_ui::testing::Harness h;
    const tk::FrameOutput out = h.frame([&](tk::Ui& ui) { ft::paint_preview(ui.ctx(), ui.painter(), xf, 10, c.laid); });
    ASSERT_TRUE(out.draw_data) << c.what;
    const Box label = drawn(out.draw_data, c.box, c.target);
    ASSERT_TRUE(label.any()) << c.what << ": a filled label box";
    EXPECT_NEAR((label.x0 + label.x1) / 2, c.target.center().x, 1.0) << c.what;
    EXPECT_NEAR((label.y0 + label.y1) / 2, c.target.center().y, 1.0) << c.what;
    const Box text = drawn(out.draw_data, white, c.target);
    ASSERT_TRUE(text.any()) << c.what << ": the text in white";
    EXPECT_GE(text.x0, label.x0) << c.what << ": the text inside its box";
    EXPECT_LE(text.x1, label.x1) << c.what;
    EXPECT_GE(text.y0, label.y0) << c.what;
    EXPECT_LE(text.y1, label.y1) << c.what;
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
