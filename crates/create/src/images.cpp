/*
 * Turns image files into PDF image objects, either one page per image in a new document or a
 * single object in a document the caller holds. Both routes get records from embed and pass them
 * to add_image, which takes over their contents, picks the stored encoding and adds any ICC
 * profile and soft mask as separate objects. The page route embeds all its files before adding the
 * first image, so an unreadable file ends the call before any page is built. Its images share one
 * ICC cache, so a repeated profile is stored once.
 */
#include "quarn_create/images.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "quarn_cos/serialize.hpp"
#include "quarn_create/pages.hpp"
#include "quarn_filters/ccitt.hpp"
#include "quarn_filters/flate.hpp"

namespace quarn_create {

using quarn_cos::document::Document;
using namespace quarn_cos::object;

namespace {

// The 0 for an absent or different colour space turns off both the repacking and the ICC step in
// add_image.
std::size_t components_of(const Dict& dict) {
  auto space = dict.name("ColorSpace");
  if (!space) return 0;
  if (*space == "DeviceGray") return 1;
  if (*space == "DeviceRGB") return 3;
  if (*space == "DeviceCMYK") return 4;
  return 0;
}

// Counts the serialized dictionary too, because the CCITT form needs extra decode parameters that
// can outweigh its gain on a small image.
std::size_t stored_size(const Dict& dict, std::size_t data) {
  quarn_cos::Buffer out;
  quarn_cos::writer::serialize(Object(dict), out);
  return out.size() + data;
}

// Packs a black-and-white image one bit per pixel (1 white); none when any
// sample is neither black nor white.
std::optional<std::vector<std::uint8_t>> pack_bilevel(const std::vector<std::uint8_t>& data, std::uint64_t width,
                                                      std::uint64_t height, std::size_t components) {
  // Each row starts on a byte boundary: a width of 10 takes 2 bytes, the last 6 bits staying 0.
  std::uint64_t row_bytes = (width + 7) / 8;
  std::vector<std::uint8_t> packed(row_bytes * height, 0);
  for (std::uint64_t y = 0; y < height; ++y)
    for (std::uint64_t x = 0; x < width; ++x) {
      const std::uint8_t* p = data.data() + (y * width + x) * components;
      bool white;
      if (components == 1) {
        if (p[0] != 0 && p[0] != 255) return std::nullopt;
        white = p[0] == 255;
      } else {
        if (p[0] == 0 && p[1] == 0 && p[2] == 0) white = false;
        else if (p[0] == 255 && p[1] == 255 && p[2] == 255) white = true;
        else return std::nullopt;
      }
      // The leftmost pixel is the highest bit. For x = 10 that is byte 1 of the row with mask 0x80
      // >> 2 = 0x20.
      if (white) packed[y * row_bytes + x / 8] |= std::uint8_t(0x80 >> (x % 8));
    }
  return packed;
}

// Reads just the 128-byte ICC header: the signature at offset 36 and the colour space at offset
// 16. The space must agree with the component count, since add_image writes that count as N beside
// the profile.
bool icc_acceptable(const std::vector<std::uint8_t>& p, std::size_t components) {
  if (p.size() < 128 || std::memcmp(p.data() + 36, "acsp", 4) != 0) return false;
  const char* space = components == 1 ? "GRAY" : components == 3 ? "RGB " : "CMYK";
  return std::memcmp(p.data() + 16, space, 4) == 0;
}

bool dpi_ok(double v) { return std::isfinite(v) && v >= 1.0 && v <= 1200.0; }

}  // namespace

// Works in a fixed order: repack if possible, attach the profile, attach the soft mask, then add
// the image. The profile step relies on the component count that repacking leaves behind, and the
// image comes last because its dictionary must already hold the references to the others.
ObjRef add_image(Document& document, Embedded record, IccCache& cache) {
  Dict dict = std::move(record.dict);
  dict.set("Type", Object::name("XObject"));
  dict.set("Subtype", Object::name("Image"));
  dict.set("Width", Object(record.width));
  dict.set("Height", Object(record.height));
  std::size_t components = components_of(dict);
  std::vector<std::uint8_t> data = std::move(record.data);
  // True once data holds bytes that already match the dictionary's filter; otherwise they are
  // compressed on the last line.
  bool stored_as_is = record.encoded;

  if (!record.encoded && components != 0) {
    std::uint64_t w = record.width, h = record.height;
    auto bits = dict.integer("BitsPerComponent");
    std::optional<std::vector<std::uint8_t>> packed;
    if (components == 1 && bits == 1) {
      std::uint64_t need = h * ((w + 7) / 8);
      // Trailing bytes are cut off so that the encoders see whole rows alone: 10 × 3 pixels need 3
      // * 2 = 6 bytes. Shorter data isn't repacked.
      if (data.size() >= need) packed = std::vector<std::uint8_t>(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(need));
    } else if (bits == 8 && w != 0 && (components == 1 || (components == 3 && !record.icc_profile)) &&
               data.size() >= w * h * components) {
      // RGB with a profile is kept out of this branch, since packing turns the image into one grey
      // component that an RGB profile no longer describes. If any sample is neither black nor
      // white, packed stays empty and the image keeps its depth.
      packed = pack_bilevel(data, w, h, components);
    }
    if (packed) {
      dict.set("BitsPerComponent", Object(1));
      // Packed bits use 1 for white, which is how DeviceGray reads them without a Decode array.
      if (components == 3) dict.set("ColorSpace", Object::name("DeviceGray"));
      components = 1;
      // The Flate form is installed first as the one to beat, so a failed or larger CCITT encoding
      // needs no undoing.
      Dict flate = dict;
      flate.set("Filter", Object::name("FlateDecode"));
      std::vector<std::uint8_t> flate_data = quarn_filters::flate::encode(*packed);
      dict = std::move(flate);
      data = std::move(flate_data);
      auto g4 = quarn_filters::ccitt::encode_g4(*packed, record.width, record.height);
      if (g4) {
        Dict fax = dict;
        fax.set("Filter", Object::name("CCITTFaxDecode"));
        Dict parms;
        // K of -1 selects Group 4. BlackIs1 is left out because its default, 0 for black, matches
        // the packed bits.
        parms.set("K", Object(-1));
        parms.set("Columns", Object(record.width));
        parms.set("Rows", Object(record.height));
        fax.set("DecodeParms", Object(std::move(parms)));
        // On a tie the Flate form stays.
        if (stored_size(fax, g4->size()) < stored_size(dict, data.size())) {
          dict = std::move(fax);
          data = std::move(*g4);
        }
      }
      stored_as_is = true;
    }
  }

  if (record.icc_profile && (components == 1 || components == 3 || components == 4) &&
      icc_acceptable(*record.icc_profile, components)) {
    const auto& profile = *record.icc_profile;
    // Compares whole profiles byte by byte, so two files carrying the same profile share one
    // object.
    auto hit = std::find_if(cache.begin(), cache.end(), [&](const auto& entry) { return entry.first == profile; });
    ObjRef icc;
    if (hit != cache.end()) {
      icc = hit->second;
    } else {
      Dict icc_dict;
      icc_dict.set("N", Object(static_cast<std::int64_t>(components)));
      // The device space that a reader falls back on if it doesn't handle the profile.
      icc_dict.set("Alternate", Object::name(components == 1 ? "DeviceGray" : components == 3 ? "DeviceRGB" : "DeviceCMYK"));
      icc = document.add(Object(Stream::flate(std::move(icc_dict), profile)));
      cache.emplace_back(profile, icc);
    }
    // Replaces the device name set earlier with an array that points to the profile stream.
    dict.set("ColorSpace", Object(Array{Object::name("ICCBased"), Object(icc)}));
  }

  if (record.soft_mask) {
    ObjRef mask = document.add(Object(Stream::flate(std::move(record.soft_mask->first), record.soft_mask->second)));
    dict.set("SMask", Object(mask));
  }

  if (stored_as_is)
    return document.add(Object(Stream(std::move(dict), quarn_cos::bytes::Bytes::from(std::move(data)))));
  return document.add(Object(Stream::flate(std::move(dict), data)));
}

// A given resolution overrides the DPI of every record; otherwise each page follows its own
// record, with separate values across and down. An invalid resolution or an empty list is refused
// before any file is read.
std::expected<Document, CreateError> from_images_with_resolution(const std::vector<ImageFile>& images,
                                                                 std::optional<double> resolution) {
  if (resolution && !dpi_ok(*resolution))
    return std::unexpected(CreateError("image DPI must be finite and between 1 and 1200"));
  if (images.empty()) return std::unexpected(CreateError("no images"));
  Document document = Document::new_empty();
  auto tree = Pages::of(document);
  if (!tree) return std::unexpected(tree.error());
  std::vector<Embedded> records;
  for (const auto& [name, bytes] : images) {
    // A file with several images adds one record, and so one page, for each of them, in order.
    auto embedded = embed(name, bytes, kAllPages);
    if (!embedded) return std::unexpected(embedded.error());
    for (auto& r : *embedded) records.push_back(std::move(r));
  }
  IccCache cache;
  for (auto& record : records) {
    double dx = resolution ? *resolution : record.dpi_x;
    double dy = resolution ? *resolution : record.dpi_y;
    // Pixels to points at 72 to the inch: 2480 pixels at 300 DPI make 595.2 points.
    double w = record.width * 72.0 / dx, h = record.height * 72.0 / dy;
    // Caps the longer side at 14400 points and shrinks both by the same factor to keep the
    // proportions. A 30000 × 10000 page gets 0.48 and becomes 14400 × 4800; smaller pages are
    // never enlarged.
    double s = std::min(1.0, 14400.0 / std::max(w, h));
    w *= s;
    h *= s;
    ObjRef image = add_image(document, std::move(record), cache);
    Dict xobjects;
    xobjects.set("Im0", Object(image));
    Dict resources;
    resources.set("XObject", Object(std::move(xobjects)));
    // An image is drawn in a unit square, so this matrix stretches it over the whole page. The
    // name Im0 must match the resource key above, and q and Q confine the matrix to this drawing.
    std::string line = fmt::format("q {:.3f} 0 0 {:.3f} 0 0 cm /Im0 Do Q\n", w, h);
    tree->add(document, w, h, std::move(resources), std::vector<std::uint8_t>(line.begin(), line.end()));
  }
  if (auto done = tree->finish(document); !done) return std::unexpected(done.error());
  // The title is the first file's name up to its last dot, so "scan.v2.png" gives "scan.v2".
  const std::string& first = images.front().first;
  auto dot = first.rfind('.');
  set_title(document, dot == std::string::npos ? first : first.substr(0, dot));
  return document;
}

std::expected<Document, CreateError> from_images(const std::vector<ImageFile>& images) {
  return from_images_with_resolution(images, std::nullopt);
}

// Returns the reference with the natural size in points, taken from the record's DPI without the
// page cap used above. Placing the image is left to the caller.
std::expected<ImageXObject, CreateError> image_xobject(Document& document, std::string_view name,
                                                       std::span<const std::uint8_t> bytes) {
  auto embedded = embed(name, bytes, 1);
  if (!embedded) return std::unexpected(embedded.error());
  if (embedded->empty()) return std::unexpected(CreateError::file(std::string(name), "the file has no image"));
  Embedded& record = embedded->front();
  double w = record.width * 72.0 / record.dpi_x, h = record.height * 72.0 / record.dpi_y;
  // The cache starts empty, so an accepted profile is added to the document as a new object.
  IccCache cache;
  ObjRef ref = add_image(document, std::move(record), cache);
  return ImageXObject{ref, w, h};
}

}  // namespace quarn_create
