#pragma once
// The five boxes of each page, as they take effect: inherited where the
// page tree allows it, clipped to the media box, and falling back to the
// crop box where a page does not set its own; and the change of one kind of
// box on a set of pages.

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_model/page.hpp"
#include "quarn_organize/error.hpp"

namespace quarn_organize::boxes {

enum class PageBox { Media, Crop, Bleed, Trim, Art };

// The box a name stands for, as people write it: any letter case, with or
// without a "box" ending ("CropBox", "crop" and "cropbox" are all the crop
// box). Nothing for any other name.
std::optional<PageBox> page_box_from_name(std::string_view name);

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

struct BoxChange {
  // Takes the box off the page.
  struct Remove {
    bool operator==(const Remove&) const = default;
  };
  // Corners in any order.
  struct Rect {
    double x0, y0, x1, y1;
    bool operator==(const Rect&) const = default;
  };
  // Distances inward from the page's media box.
  struct Margins {
    double left, bottom, right, top;
    bool operator==(const Margins&) const = default;
  };
  std::variant<Remove, Rect, Margins> value;
  bool operator==(const BoxChange&) const = default;
};

// Changes one kind of box on every listed page, in the order given. Indices
// and values are checked for all pages before the first one changes. A crop
// box removed from a page that has or inherits one is written as the page's
// media box instead, so that an inherited one no longer applies.
std::expected<void, OrganizeError> set_page_box(quarn_cos::document::Document& document,
                                                const std::vector<std::size_t>& pages, PageBox kind,
                                                const BoxChange& change);

}  // namespace quarn_organize::boxes
