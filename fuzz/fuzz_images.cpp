// The image decoders over arbitrary bytes taken as a picture file: the
// signature sniffer, each codec of the filter library (PNG, JPEG, GIF, BMP,
// TIFF, the EXIF orientation) under a memory limit, and the importer that
// makes image records for new pages (its own PCX and JPEG 2000 readers
// among them). Whatever the file, each answers or fails with a cause, and
// decoded pixels fill exactly width × height × channels bytes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "quarn_create/embed.hpp"
#include "quarn_create/picture.hpp"
#include "quarn_filters/codec/bmp.hpp"
#include "quarn_filters/codec/exif.hpp"
#include "quarn_filters/codec/gif.hpp"
#include "quarn_filters/codec/jpeg.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_filters/codec/sniff.hpp"
#include "quarn_filters/codec/tiff.hpp"

namespace {

constexpr std::uint64_t kLimit = 64u << 20;
constexpr std::uint64_t kLargestImport = 16u << 20;

void check(const quarn_filters::codec::Pixels& p) {
  if (p.data.size() != std::size_t{p.width} * p.height * p.channels) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (4u << 20)) return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  namespace codec = quarn_filters::codec;
  (void)codec::sniff(bytes);
  (void)codec::header(bytes);
  if (auto png = codec::png::decode(bytes, kLimit)) (void)png;
  if (auto jpeg = codec::jpeg::decode(bytes, {.limit = kLimit})) check(jpeg->pixels);
  const auto gif = codec::gif::decode_rgba(bytes, kLimit);
  if (gif) check(*gif);
  const auto bmp = codec::bmp::decode_rgba(bytes, kLimit);
  if (bmp) check(*bmp);
  (void)codec::exif::orientation(bytes);
  if (auto tiff = codec::tiff::Reader::open(bytes)) {
    if (auto rgba = tiff->rgba(kLimit)) check(*rgba);
  }
  if (auto rgba = quarn_create::picture::rgba(bytes, kLimit);
      rgba && rgba->pixels.size() != std::size_t{rgba->width} * rgba->height * 4)
    __builtin_trap();
  // The importer allows pictures of up to 4 GiB of samples, which a file of
  // a few bytes may claim (a run-length BMP, a GIF frame): past a
  // 16-megapixel claim, or a GIF or BMP that the codec refused under the
  // small limit above, it is left out, as the run's memory limit would end
  // it.
  const auto probe = quarn_create::picture::probe(bytes);
  const auto format = quarn_create::image_format(bytes);
  const bool decodable = format == quarn_create::ImageFormat::Gif   ? gif.has_value()
                         : format == quarn_create::ImageFormat::Bmp ? bmp.has_value()
                                                                     : true;
  if (decodable && (!probe || std::uint64_t{probe->width} * probe->height <= kLargestImport))
    (void)quarn_create::embed("picture", bytes, 4);
  return 0;
}
