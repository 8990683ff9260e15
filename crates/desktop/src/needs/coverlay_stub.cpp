// Stand-in: one form-filling state per document shown, kept beside the
// views until the view holds it.

#include <cstdint>
#include <unordered_map>

#include "coverlay.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"

namespace quarn_desktop::canvas::needs_coverlay {

field_editors::FieldEditors& field_editors(DocView& view) {
  static std::unordered_map<std::uint64_t, field_editors::FieldEditors> table;
  return table[view.doc.value];
}

}  // namespace quarn_desktop::canvas::needs_coverlay
