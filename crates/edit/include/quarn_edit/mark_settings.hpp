#pragma once
// What the marks dialog and automation set for a header and footer, a
// watermark or a background, as the page-mark writers take it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "quarn_cos/object.hpp"
#include "quarn_edit/added/types.hpp"

namespace quarn_edit::marks {

// The /TQMark name of a mark's content stream.
std::string_view kind_name(MarkKind kind);

// A picture that is already an object of the document.
struct Picture {
  quarn_cos::object::ObjRef xobject;
  // Natural width and height; for a form its size in form space.
  std::array<double, 2> size{1, 1};
  // An image is drawn into the unit square, a form in its own coordinates.
  bool is_image = true;
};

// The date that date macros show.
struct Date {
  std::int64_t year = 1970;
  std::uint32_t month = 1;
  std::uint32_t day = 1;
};

struct HeaderFooter {
  // Left, centre and right texts at the top and at the bottom, each
  // possibly several lines, with macros filled in per page.
  std::string header_left, header_center, header_right;
  std::string footer_left, footer_center, footer_right;
  double font_size = 8;
  std::array<double, 3> color{0, 0, 0};
  // Distances from the displayed page edges: top, bottom, left, right.
  std::array<double, 4> margins{36, 36, 72, 72};
  // The page number of the first listed page.
  std::uint32_t start_number = 1;
  bool underline = false;
  // Shrink the page's own content into the room between header and footer.
  bool shrink = false;
  added::types::Family font = added::types::Family::Helvetica;

  // The six bands in order: header left, centre, right, footer left, centre,
  // right.
  std::array<const std::string*, 6> band_texts() const {
    return {&header_left, &header_center, &header_right, &footer_left, &footer_center, &footer_right};
  }
  // Heights of the header block and of the footer block; 0 for a side
  // without text.
  std::pair<double, double> bands() const;
  // The first character the standard fonts can't draw.
  std::optional<char32_t> first_undrawable() const;
};

struct Watermark {
  // One line per line break; white space around it is ignored.
  std::string text;
  // When present the watermark is this picture and the text is not used.
  std::optional<Picture> picture;
  // Picture size as a fraction of the page.
  double scale = 0.5;
  // 0 fits the text to the page.
  double font_size = 0;
  std::array<double, 3> color{0.6, 0.6, 0.6};
  double opacity = 0.5;
  double rotation = 45;  // degrees, counter-clockwise
  double offset_x = 0;   // from the page centre
  double offset_y = 0;
  bool behind = false;

  std::optional<char32_t> first_undrawable() const;
};

struct Background {
  // When present the background is this picture instead of a colour fill.
  std::optional<Picture> picture;
  std::array<double, 3> color{1, 1, 1};
  double opacity = 1;
  double scale = 1;
  // Switch the page's own white backdrop fill off first, so the background
  // shows.
  bool replace_backdrop = true;
};

}  // namespace quarn_edit::marks
