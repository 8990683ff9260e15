/*
 * Turns a picture or a PDF page into an object of the target document and works out the rectangle
 * it fills. mark_source chooses between the two by looking at the bytes, not the file name, and
 * model_poster adds a size check and the fitted rectangle to its result. The size readers at the
 * end go by the image header alone, through one helper, and differ only in whether a JPEG's
 * quarter turn counts. Placement failures come back as EditError values, while an unreadable
 * header is just an empty optional.
 */
#include "quarn_engine/pictures.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include "quarn_create/images.hpp"
#include "quarn_engine/open.hpp"
#include "quarn_filters/codec/sniff.hpp"
#include "quarn_organize/import.hpp"

namespace quarn_engine::pictures {

// Gives the largest centred rectangle of the picture's proportions inside the box, after sorting
// the corners. A 50 by 50 picture in {0, 0, 200, 100} gets the scale min(4, 2) = 2 and lands at
// {50, 0, 150, 100}.
Rect fit_picture(Rect box, double width, double height) {
  for (double v : box) {
    // A NaN or infinite corner can't be sorted or scaled sensibly, so the box goes back untouched.
    if (!std::isfinite(v)) return box;
  }
  Rect n{std::min(box[0], box[2]), std::min(box[1], box[3]), std::max(box[0], box[2]), std::max(box[1], box[3])};
  double bw = n[2] - n[0], bh = n[3] - n[1];
  auto positive = [](double v) { return std::isfinite(v) && v > 0; };
  if (!positive(bw) || !positive(bh) || !positive(width) || !positive(height)) return n;
  double scale = std::min(bw / width, bh / height);
  double w = scale * width, h = scale * height;
  // A box that already has the picture's shape is kept exactly, so rounding in the centring below
  // can't nudge its corners.
  if (std::abs(w - bw) <= 1e-9 * bw && std::abs(h - bh) <= 1e-9 * bh) return n;
  double cx = (n[0] + n[2]) / 2, cy = (n[1] + n[3]) / 2;
  return Rect{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
}

namespace {

// A PDF file may carry a little junk before its header.
bool looks_like_pdf(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kMarker = "%PDF-";
  auto head = bytes.first(std::min<std::size_t>(bytes.size(), 1024));
  std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  return text.find(kMarker) != std::string_view::npos;
}

}  // namespace

std::expected<MarkSource, error::EditError> mark_source(quarn_cos::document::Document& document,
                                                        const MarkFile& file) {
  std::span<const std::uint8_t> bytes;
  // Null bytes leave the span empty; it holds no marker, so it takes the image path.
  if (file.bytes) bytes = *file.bytes;
  if (looks_like_pdf(bytes)) {
    auto source = file.bytes ? file.bytes : std::make_shared<const quarn_cos::Contents>();
    auto parsed = quarn_cos::document::Document::open_as(source, open::kDecodeLimit);
    if (!parsed) return std::unexpected(error::EditError::couldnt_use(file.name + ": " + parsed.error().message()));
    auto form = quarn_organize::import::page_as_form(document, *parsed, file.page);
    if (!form) return std::unexpected(error::EditError::organize(form.error()));
    return MarkSource{form->first, form->second.first, form->second.second, false};
  }
  auto image = quarn_create::image_xobject(document, file.name, bytes);
  if (!image) return std::unexpected(error::EditError::create(image.error()));
  return MarkSource{image->reference, image->width, image->height, true};
}

std::expected<Poster, error::EditError> model_poster(quarn_cos::document::Document& document, Rect box,
                                                     const MarkFile& file) {
  auto source = mark_source(document, file);
  if (!source) return std::unexpected(source.error());
  auto positive = [](double v) { return std::isfinite(v) && v > 0; };
  // fit_picture would answer a zero or non-finite size with the whole box, so such a source is
  // refused here.
  if (!positive(source->width) || !positive(source->height))
    return std::unexpected(error::EditError::couldnt_use(file.name + ": the poster has no area"));
  return Poster{source->object, source->width, source->height, fit_picture(box, source->width, source->height),
                source->is_image};
}

}  // namespace quarn_engine::pictures

namespace quarn_engine::pictures {

namespace {

// A 4000 by 3000 JPEG with a quarter-turn orientation gives 3000 by 4000 when `turned` is true,
// and 4000 by 3000 otherwise.
std::optional<std::pair<std::uint32_t, std::uint32_t>> header_size(std::span<const std::uint8_t> b, bool turned) {
  namespace codec = quarn_filters::codec;
  const auto header = codec::header(b);
  if (!header) return std::nullopt;
  std::uint32_t w = header->width, h = header->height;
  // A JPEG's quarter turns swap the sides (it is turned upright when it is
  // placed); huge pictures skip the check, as the importer does.
  if (turned && header->format == codec::Format::Jpeg && codec::quarter_turn(header->orientation) &&
      static_cast<std::uint64_t>(w) * h <= 67108864)
    std::swap(w, h);
  return std::pair(w, h);
}

}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> image_dimensions(std::span<const std::uint8_t> b) {
  return header_size(b, true);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> stored_size(std::span<const std::uint8_t> b) {
  return header_size(b, false);
}

}  // namespace quarn_engine::pictures
