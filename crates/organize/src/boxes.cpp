#include "quarn_organize/boxes.hpp"

#include <algorithm>

#include "quarn_model/page_tree.hpp"

namespace quarn_organize::boxes {

namespace {

using quarn_model::Rect;

// Coordinate by coordinate, without reordering: a box lying wholly outside
// the media box keeps its inverted corners so that callers can see it.
Rect clip(const Rect& box, const Rect& media) {
  return Rect{std::max(box.x0, media.x0), std::max(box.y0, media.y0), std::min(box.x1, media.x1),
              std::min(box.y1, media.y1)};
}

}  // namespace

std::expected<std::vector<EffectiveBoxes>, OrganizeError> page_boxes(const quarn_cos::document::Document& document) {
  if (!document.root()) return std::unexpected(OrganizeError::no_page_tree());
  std::vector<EffectiveBoxes> out;
  // The walk copies /MediaBox and /CropBox down from the ancestors into each
  // page's dictionary; the other three boxes are never inherited.
  for (const auto& page : quarn_model::pages(document)) {
    const auto& dict = page.dict;
    EffectiveBoxes boxes;
    boxes.media = quarn_model::rect(document, dict.get("MediaBox")).value_or(quarn_model::kDefaultPageBox);
    auto crop = quarn_model::rect(document, dict.get("CropBox"));
    boxes.crop = crop ? clip(*crop, boxes.media) : boxes.media;
    auto own = [&](const char* key) {
      auto r = quarn_model::rect(document, dict.get(key));
      return r ? clip(*r, boxes.media) : boxes.crop;
    };
    boxes.bleed = own("BleedBox");
    boxes.trim = own("TrimBox");
    boxes.art = own("ArtBox");
    out.push_back(boxes);
  }
  return out;
}

}  // namespace quarn_organize::boxes
