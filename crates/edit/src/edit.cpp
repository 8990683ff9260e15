#include "quarn_edit/added.hpp"

namespace quarn_edit {

namespace added::store {
types::MarkerScan scan_markers(const quarn_cos::document::Document&) { return {}; }
}  // namespace added::store

}  // namespace quarn_edit
