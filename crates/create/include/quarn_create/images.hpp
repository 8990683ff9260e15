#pragma once
// PDFs with one page per image, and single image XObjects for documents
// being edited.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_create/embed.hpp"
#include "quarn_create/error.hpp"

namespace quarn_create {

using ImageFile = std::pair<std::string, std::vector<std::uint8_t>>;
// Profiles already stored in the document being built, with their streams.
using IccCache = std::vector<std::pair<std::vector<std::uint8_t>, quarn_cos::object::ObjRef>>;

// Resolution, when given, is used for both axes of every image (1 … 1200).
std::expected<quarn_cos::document::Document, CreateError> from_images_with_resolution(
    const std::vector<ImageFile>& images, std::optional<double> resolution);
std::expected<quarn_cos::document::Document, CreateError> from_images(
    const std::vector<ImageFile>& images);

struct ImageXObject {
  quarn_cos::object::ObjRef reference;
  double width = 0;   // natural size in points
  double height = 0;
};
// Adds the first image of the file to the document; the caller places it.
std::expected<ImageXObject, CreateError> image_xobject(quarn_cos::document::Document& document,
                                                       std::string_view name,
                                                       std::span<const std::uint8_t> bytes);

// Stores one record as an image XObject: black-and-white images as 1-bit
// Group 4 or Flate data, whichever is smaller; valid ICC profiles shared
// through the cache.
quarn_cos::object::ObjRef add_image(quarn_cos::document::Document& document, Embedded record,
                                    IccCache& cache);

}  // namespace quarn_create
