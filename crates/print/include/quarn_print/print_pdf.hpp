#pragma once
// The print-ready PDF of a document as the program holds it: the layers the
// user sees are written into a private copy, so the printer shows the same
// ones; with printing as pictures the sheets are built from a document of
// page pictures. The document itself is never changed.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_print/error.hpp"
#include "quarn_print/print_raster.hpp"
#include "quarn_print/settings.hpp"
#include "quarn_render/raster.hpp"

namespace quarn_print::print_pdf {

using Bytes = std::vector<std::uint8_t>;
using quarn_render::raster::LayerChoice;

// Writes the layer choices into the document's default view (/BaseState
// /ON, the visible groups in /ON, the hidden ones in /OFF, both in list
// order). A document whose catalog has no /OCProperties dictionary is left
// as it is.
void show_layers(quarn_cos::document::Document& document, std::span<const LayerChoice> layers);

// The print-ready PDF of a private copy of the document, its layer choices
// shown. With the settings' as_image present, use print_images instead.
std::expected<Bytes, PrintError> print_vector(quarn_cos::document::Document copy,
                                              std::span<const LayerChoice> layers,
                                              const settings::Settings& settings);

// The print-ready PDF built from pictures of the printed pages: each page
// printed is rendered once, however often it is placed, and the sheets keep
// the settings' order and repeats. The settings' as_image must be present.
std::expected<Bytes, PrintError> print_images(const print_raster::Source& source,
                                              const settings::Settings& settings);

}  // namespace quarn_print::print_pdf
