#pragma once
// What kind of picture a file holds, told from its first bytes, and the
// size its header states, read without decoding: the one place every
// importer, the signature picture and the picture tools ask.

#include <cstdint>
#include <optional>
#include <span>

namespace quarn_filters::codec {

enum class Format : std::uint8_t {
  Jpeg,
  Png,
  Gif,
  Bmp,
  Tiff,  // classic and BigTIFF
  Jp2,   // a JPEG 2000 file (its signature box first)
  J2k,   // a bare JPEG 2000 codestream
  Pcx,
};

// The format whose signature `bytes` starts with; none for anything else.
// A JPEG is its start-of-image marker (so a damaged one is reported as an
// unreadable JPEG, not as an unknown file); a BMP must also name an
// info-header size the decoder reads, so text starting "BM" is no picture.
std::optional<Format> sniff(std::span<const std::uint8_t> bytes);

struct Header {
  Format format = Format::Jpeg;
  // The sides as stored, never zero.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The stored components where the header says (JPEG: the frame's count;
  // PNG: by its colour type, a palette counting as one); 0 where it does not.
  std::uint32_t components = 0;
  // JPEG: an Adobe segment comes before the frame (CMYK inks then stored inverted).
  bool adobe = false;
  // The orientation (1 to 8): a JPEG's EXIF segment, a TIFF's tag; none
  // where the file names none.
  std::optional<int> orientation;
};

// The header of a JPEG, PNG, GIF, BMP or TIFF file; none for another
// format, a header that can't be read, or a zero side.
std::optional<Header> header(std::span<const std::uint8_t> bytes);

// Whether an orientation turns the picture by a quarter (its sides swap).
constexpr bool quarter_turn(std::optional<int> orientation) {
  return orientation && *orientation >= 5 && *orientation <= 8;
}

}  // namespace quarn_filters::codec
