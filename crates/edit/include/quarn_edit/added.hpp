#pragma once
// Content the program added to pages (text boxes, pictures, headers and
// footers, watermarks, backgrounds): looking for it in a document.

#include "quarn_cos/document.hpp"
#include "quarn_edit/added/types.hpp"
#include "quarn_edit/backdrop.hpp"

namespace quarn_edit::added::store {

// Every page's content list, in page order: the page-mark kinds met and the
// added items. Reading never fails: a stream whose settings lack what an
// item must have is not an item.
types::MarkerScan scan_markers(const quarn_cos::document::Document& document);

}  // namespace quarn_edit::added::store
