#pragma once
// The one OpenJPEG adapter: a JP2 file or a bare JPEG 2000 codestream
// decoded from memory, for the picture importer and for image extraction.
// The stream never reads outside its buffer and never skips backwards
// (the library seeks where it must go back); decoding is refused when the
// decoder's own samples would pass the caller's limit.

#include <openjpeg.h>

#include <cstdint>
#include <span>

namespace quarn_create::jpx_decoder {

class Decoder {
 public:
  Decoder() = default;
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Reads the headers; false when the data is no JPEG 2000, the decoder
  // refuses it, or the image has no area. With `keep_palette` a palette is
  // left unresolved (its indices come out as samples). `data` must outlive
  // the decoder.
  bool open(std::span<const std::uint8_t> data, bool keep_palette = false);

  enum class Result : std::uint8_t { Decoded, TooLarge, Damaged };
  // Decodes the whole image once the headers are read. TooLarge, before
  // anything is decoded, when the decoder's samples (32 bits a component
  // and pixel, as the header counts components) pass `limit` bytes.
  Result decode(std::uint64_t limit);

  // The image after open (headers) or decode (samples); null before open.
  opj_image_t* image() const { return image_; }
  std::uint64_t width() const { return image_ ? image_->x1 - image_->x0 : 0; }
  std::uint64_t height() const { return image_ ? image_->y1 - image_->y0 : 0; }
  // What decode() will take, by the header.
  std::uint64_t decode_bytes() const;

  // The read position and the buffer the stream reads (the callbacks' state).
  struct Source {
    std::span<const std::uint8_t> data;
    std::uint64_t at = 0;
  };

 private:
  Source source_;
  opj_codec_t* codec_ = nullptr;
  opj_stream_t* stream_ = nullptr;
  opj_image_t* image_ = nullptr;
};

}  // namespace quarn_create::jpx_decoder
