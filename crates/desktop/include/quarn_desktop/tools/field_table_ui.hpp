#pragma once
// The field-table dialog's draft: a table of text fields over an area drawn
// on a page, its cells and the edit that adds them computed once per change
// of the values and shared by everything that shows them.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "quarn_engine/edit.hpp"
#include "quarn_forms/table.hpp"
#include "quarn_render/inspect/model.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::canvas::xform {
struct PageXform;
}
namespace weft_ui::tk {
class Context;
class Painter;
}

namespace quarn_desktop::tools::field_table_ui {

struct Laid {
  std::expected<quarn_engine::edit::Edit, quarn_forms::table::TableError> edit;
  std::expected<std::vector<quarn_forms::table::Cell>, quarn_forms::table::TableError> cells;
  quarn_forms::table::FieldTable table;
};

struct FieldTableDraft {
  quarn_forms::table::FieldTable table;  // its area in the page as shown, y down
  std::string base;                      // the stem of new columns' names
  std::size_t page = 0;
  std::shared_ptr<const Laid> laid;
  std::uint64_t document = 0;  // the document's identifier
  std::uint64_t revision = 0;  // the document's change count the table was drawn on

  // The layout of the current values: the last one while nothing changed.
  std::shared_ptr<const Laid> lay(const quarn_render::inspect::model::PageInfo& page_info,
                                  std::span<const std::string> existing);
};

// "Column {n}", counted from 1.
std::string column_label(std::size_t index);

// The table being placed, over its page: the cells with their names, or
// the table's box in red with the reason it can't be laid out.
void paint_preview(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter,
                   const quarn_desktop::canvas::xform::PageXform& xf, float tag_size, const Laid& laid);

struct BodyResult {
  bool add = false;
  bool cancel = false;
};
// The cells' names in brief: the only one, the two, or the first two and
// the last with an ellipsis between.
std::string name_summary(const std::vector<quarn_forms::table::Cell>& cells);
// One frame of the dialog over the current layout.
BodyResult body(weft_ui::tk::Ui& ui, FieldTableDraft& draft, const Laid& laid);

}  // namespace quarn_desktop::tools::field_table_ui
