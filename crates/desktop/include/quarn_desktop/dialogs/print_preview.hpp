#pragma once
// What the Print dialog's preview needs each frame, as plain functions: the
// page images to ask for within a texture budget, their render keys, the
// printed area of a page for the label layout, and the textured quad of one
// placement on a sheet.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quarn_print/settings.hpp"
#include "quarn_print/sheets.hpp"

namespace quarn_desktop::canvas::cache {
struct RenderCache;
}

namespace quarn_desktop::dialogs::print_preview {

inline constexpr std::size_t kMaxWishes = 48;
inline constexpr std::uint64_t kWishBudget = 134217728;  // bytes, 4 per pixel
inline constexpr std::size_t kMaxBoxPages = 50;
inline constexpr float kSheetBoxWidth = 296, kSheetBoxHeight = 356;

struct Wish {
  std::uint64_t page = 0;
  double scale = 0;  // pixels per point
  bool operator==(const Wish&) const = default;
};

// The pages of the shown sheet and its two neighbours, each at the scale
// the preview draws it, at most 48 of them and 128 MiB of pixels.
std::vector<Wish> preview_wishes(std::span<const quarn_print::sheets::Sheet> sheets, std::size_t shown,
                                 std::span<const std::pair<double, double>> page_sizes, double pixels_per_point,
                                 double max_texture_side);

// The render key of a preview image: the scale in 1/65536 steps, tagged
// for colour or grey.
std::uint64_t render_key(double scale, bool grayscale);

// Serves the wishes from a view's preview images: images of pages no longer
// wished for are let go, a switch of grayscale empties the cache once, and
// every wished page without an image under its key, or with its render
// still on its way, is added to the view's planned requests.
void serve_wishes(canvas::cache::RenderCache& cache, std::span<const Wish> wishes, bool grayscale);

// The printed area of a rendered page (premultiplied RGBA, rows from the
// top) in page points, 1.5 points wider on every side; none without ink.
std::optional<quarn_geom::Rect> content_box(std::span<const std::uint8_t> rgba, std::size_t width_px,
                                            std::size_t height_px, double page_width, double page_height);

// The pages whose boxes are measured: sorted, once each, the first 50.
std::vector<std::uint64_t> box_pages(std::span<const std::uint64_t> pages);

// A page drawn for measuring its printed area: premultiplied RGBA, rows
// from the top.
struct PageImage {
  std::vector<std::uint8_t> rgba;
  std::size_t width = 0, height = 0;
};
using DrawPage = std::function<std::optional<PageImage>(std::uint64_t page, double scale)>;

// The label layout's printed areas: one entry per page of the document.
// Each page of `pages` (as box_pages gives them) with a positive size is
// drawn about 1000 pixels on its longer side and measured; `text_up` says
// which of them read upwards and so turn clockwise. Other pages, pages that
// can't be drawn and pages without ink have none.
std::vector<std::optional<quarn_print::settings::LabelArea>> label_areas(
    std::span<const std::pair<double, double>> page_sizes, std::span<const std::uint64_t> pages,
    const std::vector<bool>& text_up, const DrawPage& draw);

// One placement drawn on the sheet: four corners in sheet points and their
// texture coordinates. Only the part of the clip inside the page is drawn,
// so a poster's edge tile shows white sheet past the page's edge instead of
// stretched edge pixels; none when nothing of the page shows.
struct Quad {
  std::array<std::pair<double, double>, 4> corners;
  std::array<std::pair<double, double>, 4> uv;
};
std::optional<Quad> cell_quad(const quarn_print::sheets::Cell& cell, double page_width, double page_height);

}  // namespace quarn_desktop::dialogs::print_preview
