#pragma once
// Fitting a picture into a box, keeping its aspect ratio.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "quarn_cos/document.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/error.hpp"
#include "quarn_geom/rect.hpp"

namespace quarn_engine::pictures {

// x0, y0, x1, y1.
using Rect = quarn_geom::Rect;

// The picture's rectangle centred in the normalised box; the box itself
// when the shapes already agree or a size is not positive, unchanged when a
// coordinate is not finite.
Rect fit_picture(Rect box, double width, double height);

// A picture file's pixel size from its header (PNG, JPEG, GIF, BMP, TIFF),
// turned when a JPEG's EXIF orientation turns it by a quarter; none for an
// unknown format, an unreadable header or a zero size.
std::optional<std::pair<std::uint32_t, std::uint32_t>> image_dimensions(std::span<const std::uint8_t> bytes);
// The pixel size as stored in the file, whatever its EXIF orientation: what
// an image object made from the file records as /Width and /Height.
std::optional<std::pair<std::uint32_t, std::uint32_t>> stored_size(std::span<const std::uint8_t> bytes);

// A picture or PDF file given to the placing helpers.
struct MarkFile {
  std::string name;  // used in messages
  doc_state::SharedBytes bytes;
  std::size_t page = 0;  // the page to use when the file is a PDF
};

// A file made into an XObject of the document: its reference and size, and
// whether it is an image (else a page of a PDF file wrapped as a form).
struct MarkSource {
  quarn_cos::object::ObjRef object;
  double width = 0;
  double height = 0;
  bool is_image = false;
};
std::expected<MarkSource, error::EditError> mark_source(quarn_cos::document::Document& document,
                                                        const MarkFile& file);

// The poster picture of a 3-D model annotation, fitted into its box.
struct Poster {
  quarn_cos::object::ObjRef object;
  double width = 0;
  double height = 0;
  Rect fitted{};
  bool is_image = false;
};
std::expected<Poster, error::EditError> model_poster(quarn_cos::document::Document& document, Rect box,
                                                     const MarkFile& file);

}  // namespace quarn_engine::pictures
