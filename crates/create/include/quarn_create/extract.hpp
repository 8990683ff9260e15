#pragma once
// Image extraction: the image XObjects of a document written out as files.
// A plain JPEG that needs no computation is handed out as stored ("jpg");
// everything else is decoded to 8-bit RGB with an optional alpha plane and
// written as PNG ("png"). Nothing here changes the document; every decode
// is charged to the caller's ImageBudget.
//
// Failures of one image are sentences (std::string) that callers show as
// they are.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_create::extract {

using quarn_cos::Buffer;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;

// Pixels of an image or a soft mask beyond which nothing is decoded.
inline constexpr std::uint64_t kMaxPixels = 100'000'000;
// Decoded data of one image or mask stream, and of one JPEG 2000 image.
inline constexpr std::uint64_t kMaxDecoded = 1'073'741'824;
// Form XObjects below a page deeper than this are not searched.
inline constexpr std::uint32_t kMaxFormDepth = 12;

// ---- Colour spaces ----

struct Gray {
  bool operator==(const Gray&) const = default;
};
struct Rgb {
  bool operator==(const Rgb&) const = default;
};
struct Cmyk {
  bool operator==(const Cmyk&) const = default;
};
// The base of an indexed space is never itself indexed.
using BaseSpace = std::variant<Gray, Rgb, Cmyk>;
struct Indexed {
  Buffer lookup;
  BaseSpace base;
  std::uint8_t hival = 0;
  bool operator==(const Indexed&) const = default;
};
using Space = std::variant<Gray, Rgb, Cmyk, Indexed>;

// Components per pixel: 1, 3, 4, or 1 for Indexed.
std::uint32_t components(const Space& space);
std::uint32_t components(const BaseSpace& space);
bool is_cmyk(const Space& space);

// The image's /ColorSpace entry (none when missing) as a Space, or the
// sentence saying why it cannot be exported.
std::expected<Space, std::string> space(const Document& document, const Object* entry);

// ---- Samples ----

// One byte per component (the raw value below 8 bits, the high byte at 16),
// pixels row by row.
struct Samples {
  Buffer bytes;
  std::uint32_t bits = 8;
};

// The stream's whole filter chain decoded within the budget (at most 1 GiB);
// on failure the object layer's sentence.
std::expected<Buffer, std::string> decoded(const Document& document, const Stream& stream,
                                           quarn_cos::budget::ImageBudget& budget);

// Unpacks rows that each start on a byte boundary; none when the data is
// shorter than height rows.
std::optional<Samples> unpack(std::span<const std::uint8_t> data, std::uint32_t width, std::uint32_t height,
                              std::uint32_t components, std::uint32_t bits);

// /Decode as (minimum, maximum) per component, when it is exactly
// 2 × components finite numbers.
std::optional<std::vector<std::pair<double, double>>> decode(const Document& document, const Dict& dict,
                                                             std::uint32_t components);

// The /Filter names of a stream dictionary when /Filter is a direct name or
// array; anything else gives an empty list.
std::vector<std::string> filters(const Dict& dict);

// ---- Masks, resampling, Matte ----

struct GrayImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Buffer plane;
};

// A mask stream as one coverage byte per pixel of an image of width ×
// height (resampled when the mask has another size); none when the mask
// cannot be read or the budget refuses it (the refusal shows in the budget).
std::optional<Buffer> gray_plane(const Document& document, const Stream& mask, std::uint32_t width,
                                 std::uint32_t height, quarn_cos::budget::ImageBudget& budget);

// Resamples with a triangle filter that widens when shrinking.
GrayImage scaled(const GrayImage& image, std::uint32_t width, std::uint32_t height);
// How many resampling passes `scaled` makes for these sizes (1 or 2).
int scaled_calls(std::uint32_t from_width, std::uint32_t from_height, std::uint32_t to_width,
                 std::uint32_t to_height);

// Undoes a soft mask's /Matte premultiplication in place.
void unpremultiply(std::span<std::uint8_t> rgb, std::span<const std::uint8_t> alpha,
                   std::span<const std::uint8_t> matte);

// A decoded JPEG: 1 (grey), 3 (RGB) or 4 (CMYK) components per pixel.
struct JpegImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t components = 0;
  Buffer samples;
};

// Decodes a JPEG only when its frame is width × height; none otherwise or on
// a decoding error.
std::optional<JpegImage> jpeg_of_size(std::span<const std::uint8_t> jpeg, std::uint32_t width,
                                      std::uint32_t height);

// ---- JPEG 2000 ----

struct JpxImage {
  // 8 bits per component, interleaved, without alpha.
  Buffer samples;
  std::optional<Buffer> alpha;
  // The decoder's colour space when it is grey, RGB or CMYK.
  std::optional<Space> space;
};

// Decodes JPEG 2000 data of an image whose dictionary says width × height;
// `has_color_space` tells whether the dictionary names a colour space (a
// palette is resolved into colours only when it does not).
std::expected<JpxImage, std::string> jpx(std::span<const std::uint8_t> data, std::uint32_t width,
                                         std::uint32_t height, bool has_color_space,
                                         quarn_cos::budget::ImageBudget& budget);

// ---- PNG ----

// A PNG file of 8-bit RGB, or RGBA when alpha is given; the encoder's
// message when the pixel data does not fill width × height.
std::expected<Buffer, std::string> png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgb,
                                       std::optional<std::span<const std::uint8_t>> alpha);

// ---- Extraction ----

// An image file: extension "jpg" (the stored JPEG) or "png", and its bytes.
struct ImageFile {
  std::string extension;
  Buffer bytes;
};

struct ExtractedImage {
  Buffer bytes;
  std::string extension;
  std::uint32_t page = 0;
  ObjRef object;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct Failure {
  std::uint32_t page = 0;
  ObjRef object;
  std::string message;
};

struct ImageExport {
  std::vector<ExtractedImage> images;
  std::vector<Failure> failed;
};

// Extracts every image XObject reachable from the resources of the given
// pages (0-based; indices past the end are skipped), each object once.
// Images whose smaller side is below min_side are skipped. Never fails as a
// whole: problems with single images become failure records.
ImageExport extract_images(const Document& document, std::span<const std::uint32_t> pages,
                           std::uint32_t min_side);

// One image by reference, with a fresh budget sized from the document.
std::expected<ImageFile, std::string> image_file(const Document& document, ObjRef object);
// One image by reference, charged to the caller's budget.
std::expected<ImageFile, std::string> image_file_within(const Document& document, ObjRef object,
                                                        quarn_cos::budget::ImageBudget& budget);
// One image stream.
std::expected<ImageFile, std::string> image(const Document& document, const Stream& stream,
                                            quarn_cos::budget::ImageBudget& budget);

// Appends the image XObjects reachable from a resource dictionary (through
// form XObjects up to kMaxFormDepth levels, each form once per `forms_seen`).
void collect(const Document& document, const Dict& resources, std::uint32_t depth,
             std::unordered_set<ObjRef>& forms_seen, std::vector<ObjRef>& found);

}  // namespace quarn_create::extract
