#pragma once
// How a created or edited link looks, and a web address found on a page to
// make a link of.

#include <array>
#include <cstddef>
#include <string>

#include "quarn_annot/links.hpp"
#include "quarn_geom/rect.hpp"

namespace quarn_annot::links {

struct LinkStyle {
  std::array<double, 3> colour{0, 0, 1};
  double width = 1;
  LinkHighlight highlight = LinkHighlight::Invert;
  bool visible = true;
  bool dashed = false;
  bool underline = false;
};

// An address found in a page's text: where it is drawn and what it opens.
struct PageUrl {
  std::size_t page = 0;
  quarn_geom::Rect rect;
  std::string target;
};

}  // namespace quarn_annot::links
