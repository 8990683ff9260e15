#pragma once
// Zoom and fit of a view: the fit modes recomputed from the page area each
// frame, the wheel or pinch gesture over the pages, and fit visible (zoom to
// the inked content of the current page), whose render runs on a worker of
// its own and is applied in a later frame.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "quarn_desktop/canvas/doc_view.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::canvas::zoom {

// The zoom-in and zoom-out steps.
inline constexpr std::array<float, 17> kSteps = {0.10f, 0.25f, 0.33f, 0.5f, 0.66f, 0.75f, 1.0f, 1.25f, 1.5f,
                                                 2.0f,  3.0f,  4.0f,  6.0f, 8.0f,  12.0f, 16.0f, 32.0f};

float clamp_zoom(float z);

// The fit mode's zoom for a page area of `area` points, with the pages'
// geometry; the top line of the area is anchored when the zoom changes
// after the view was laid out.
void recompute_fit(DocView& view, Vec2 area, std::span<const PageInfo> pages);

// The frame's ctrl+wheel or pinch factor applied about the pointer. `area`
// is this frame's page area and `visible` its visible part; `gate_open` the
// frame's input gate. Sets `viewport` to `area` afterwards.
void zoom_gesture(DocView& view, float factor, bool gate_open, Rect area, Rect visible,
                  std::optional<Vec2> pointer);

// The inked box of an RGBA image as fractions (x0, y0, x1, y1); none when
// the image is empty, too short or has no ink.
std::optional<std::array<float, 4>> ink_box(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                            std::uint32_t height);
// Zooms the view so that the ink of `page` fills the area's width; falls
// back to fit width without ink or when the page is not on screen.
void apply_ink_box(DocView& view, std::size_t page, const std::optional<std::array<float, 4>>& box);

// A fit-visible render on its way.
struct FitVisibleJob;

// Starts fit visible for the view's current page: "no document" when the
// document is gone. The answer arrives through poll_fit_visible.
std::expected<void, std::string> fit_visible(DocView& view, const quarn_engine::document::Document* document);
// Takes a finished fit-visible render and applies it: none while nothing
// finished, else success or the renderer's error text.
std::optional<std::expected<void, std::string>> poll_fit_visible(DocView& view);
bool fit_visible_pending(const DocView& view);

}  // namespace quarn_desktop::canvas::zoom
