#pragma once
// The five boxes of each page, as they take effect: inherited where the
// page tree allows it, clipped to the media box, and falling back to the
// crop box where a page does not set its own.

#include <expected>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_model/page.hpp"
#include "quarn_organize/error.hpp"

namespace quarn_organize::boxes {

enum class PageBox { Media, Crop, Bleed, Trim, Art };

struct EffectiveBoxes {
  quarn_model::Rect media;
  quarn_model::Rect crop;
  quarn_model::Rect bleed;
  quarn_model::Rect trim;
  quarn_model::Rect art;
  bool operator==(const EffectiveBoxes&) const = default;
};

// One entry per page in document order.
std::expected<std::vector<EffectiveBoxes>, OrganizeError> page_boxes(const quarn_cos::document::Document& document);

}  // namespace quarn_organize::boxes
