#pragma once
// The image context menu's request of a frame, carried out after drawing
// through the canvas's request host. A request whose tool is not in this
// build answers false, and the frame's requests refuse it with a toast that
// says so, never dropping it in silence.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "quarn_desktop/canvas/requests.hpp"

namespace quarn_desktop::canvas::image_requests {

// The quadrilateral of a box's corners, (min x, max y), (max x, max y),
// (min x, min y), (max x, min y), for marking a picture's area.
std::array<double, 8> box_quad(double x0, double y0, double x1, double y1);

// "Image page 3 #2.png": one-based page and image numbers.
std::string image_file_name(std::size_t page, std::size_t index, std::string_view extension);

// Copies one image of a page of the document to the system clipboard (when
// the switch is on), with a toast either way.
void copy_page_image(RequestHost& host, const quarn_engine::document::Document& doc, std::size_t page,
                     std::size_t index);

// Carries out the request against the tab's view and document: true when
// this build has the kind's tool (a missing view or document then does
// nothing), false for a kind the caller refuses.
bool run_image_action(RequestHost& host, std::size_t tab, const ImageAction& action);

}  // namespace quarn_desktop::canvas::image_requests
