// Stand-ins: the view does not hold these members yet, so each view gets
// them from a side table.

#include <unordered_map>
#include <vector>

#include "coverlay.hpp"

namespace quarn_desktop::canvas::needs_coverlay {

namespace {

struct Slots {
  std::optional<quarn_engine::edit::Edit> pending;
  field_editors::FieldEditors editors;
  std::vector<std::pair<std::size_t, xform::PageXform>> pages;
};

Slots& slots(const DocView& view) {
  static std::unordered_map<const DocView*, Slots> table;
  return table[&view];
}

}  // namespace

std::optional<quarn_engine::edit::Edit>& pending_edit(DocView& view) { return slots(view).pending; }
std::optional<std::size_t> current_page(const DocView&) { return std::nullopt; }
xform::Rect viewport(const DocView&) { return xform::Rect::nothing(); }
std::span<const std::pair<std::size_t, xform::PageXform>> pages_on_screen(const DocView& view) {
  return slots(view).pages;
}
field_editors::FieldEditors& field_editors(DocView& view) { return slots(view).editors; }
void go_to_page(DocView&, std::size_t) {}

}  // namespace quarn_desktop::canvas::needs_coverlay
