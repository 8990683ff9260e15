#pragma once
// A recognised word with its place on the page, as the text layer takes it.

#include <string>

#include "quarn_geom/rect.hpp"

namespace quarn_ocr {

struct PlacedWord {
  std::string text;
  // The word's box in page space.
  quarn_geom::Rect box;
};

}  // namespace quarn_ocr
