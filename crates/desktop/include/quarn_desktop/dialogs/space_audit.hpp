#pragma once
// The Space Audit: what takes up the space in a file by kind of content, as
// rows, as the table the Properties dialog and the Space Audit dialog show,
// and that dialog.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_engine/doc_state.hpp"
#include "quarn_optimize/audit.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::dialogs::space_audit {

using quarn_engine::doc_state::DocId;

struct SpaceRow {
  std::uint64_t bytes = 0;
  double percent = 0;
  quarn_optimize::audit::SpaceCategory category = quarn_optimize::audit::SpaceCategory::Overhead;
};

// The last audit and the document state it belongs to.
struct SpaceAudit {
  std::vector<SpaceRow> rows;
  bool valid = false;
  std::optional<std::pair<DocId, std::uint64_t>> of;  // document and its change count
  std::size_t computed = 0;                           // audits run, for the cache's tests
};

// The table's text rows: one per row with bytes, then "Total" with the sum
// and "100.00%".
struct TableRow {
  std::string label;
  std::string bytes;
  std::string percent;
};
std::vector<TableRow> table_rows(const std::vector<SpaceRow>& rows);

void audit_table(weft_ui::tk::Ui& ui, const std::vector<SpaceRow>& rows, float text_size);
// The Space Audit dialog for one frame; true when "OK" was pressed.
bool audit_body(weft_ui::tk::Ui& ui, const std::vector<SpaceRow>& rows, float text_size);

}  // namespace quarn_desktop::dialogs::space_audit
