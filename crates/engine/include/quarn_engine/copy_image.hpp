#pragma once
// Which picture a piece of grouped artwork (a form XObject) holds: the
// largest image found in it and the forms nested in it.

#include <cstdint>
#include <optional>
#include <expected>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"

namespace quarn_engine::copy_image {

// Forms nested deeper than this are not searched.
inline constexpr std::uint32_t kMaxDepth = 12;

struct Best {
  quarn_cos::object::ObjRef image;
  std::uint64_t area = 0;
};

// A copy of the object's /Resources when it is a dictionary.
std::optional<quarn_cos::object::Dict> resources(const quarn_cos::document::Document& document,
                                                 quarn_cos::object::ObjRef object);
void collect(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& resources,
             std::uint32_t depth, std::set<quarn_cos::object::ObjRef>& visited, std::optional<Best>& best);
std::optional<quarn_cos::object::ObjRef> picture_in_form(const quarn_cos::document::Document& document,
                                                         quarn_cos::object::ObjRef form);

// An image object's picture as a file: its extension and bytes. JPEG 2000
// images are answered as their own stream data, others as the extractor
// writes them (a JPEG passed through, else a PNG).
struct PictureFile {
  std::string extension;
  std::vector<std::uint8_t> bytes;
};
std::expected<PictureFile, std::string> picture_file(const quarn_cos::document::Document& document,
                                                     quarn_cos::object::ObjRef image);

// Whether the image object holds exactly this picture file. False for a
// missing object, one that is not an image, and an unknown or damaged file.
bool is_picture(const quarn_cos::document::Document& document, quarn_cos::object::ObjRef image,
                std::span<const std::uint8_t> picture);

// The image object of the first added picture unit that holds exactly this
// picture file, so that adding the same picture again can reuse it.
std::optional<quarn_cos::object::ObjRef> added_picture(const quarn_cos::document::Document& document,
                                                       std::span<const std::uint8_t> picture);

}  // namespace quarn_engine::copy_image
