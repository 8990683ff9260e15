#pragma once
// Content the program added to pages (text boxes, pictures, headers and
// footers, watermarks, backgrounds) and the pages' own backdrops. Adding
// content is not part of this build: documents hold no added units.

#include <cstddef>
#include <optional>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_edit/backdrop.hpp"

namespace quarn_edit {

namespace marks {
enum class MarkKind : std::uint8_t { HeaderFooter, Watermark, Background };
}

namespace added::types {
struct MarkerUnit {
  std::size_t page = 0;
  std::optional<quarn_cos::object::ObjRef> image;
};
struct MarkerScan {
  std::vector<MarkerUnit> units;
  std::vector<marks::MarkKind> kinds;
};
}  // namespace added::types

namespace added::store {
types::MarkerScan scan_markers(const quarn_cos::document::Document& document);
}

}  // namespace quarn_edit
