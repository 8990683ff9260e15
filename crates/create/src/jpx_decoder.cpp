/*
 * Feeds OpenJPEG from a buffer in memory and owns the codec, stream and image handles until
 * destruction. A successful open must come before decode: it reads the headers into the image that
 * decode then fills with samples. The read, skip and seek callbacks share one position, kept in
 * the Decoder's own source member, whose address the stream holds.
 */
#include "jpx_decoder.hpp"

#include <algorithm>
#include <cstring>

#include "quarn_filters/codec/sniff.hpp"

namespace quarn_create::jpx_decoder {

namespace {

using Source = Decoder::Source;

// Returns fewer bytes than asked near the end, and -1 once nothing is left, which OpenJPEG takes
// as the end of the stream.
OPJ_SIZE_T read_fn(void* out, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<Source*>(user);
  const std::uint64_t left = s->data.size() - s->at;
  if (left == 0) return static_cast<OPJ_SIZE_T>(-1);
  const auto take = static_cast<OPJ_SIZE_T>(std::min<std::uint64_t>(n, left));
  std::memcpy(out, s->data.data() + s->at, take);
  s->at += take;
  return take;
}

// Forward only: a skip back is refused, and the library then seeks.
OPJ_OFF_T skip_fn(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<Source*>(user);
  if (n < 0) return -1;
  // A skip past the end stops there and reports the distance really moved: with 10 bytes left, a
  // skip of 25 returns 10.
  const std::uint64_t take = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), s->data.size() - s->at);
  s->at += take;
  return static_cast<OPJ_OFF_T>(take);
}

OPJ_BOOL seek_fn(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<Source*>(user);
  // Seeking to exactly the end is allowed, and the next read then reports the end. A refused seek
  // leaves the position as it was.
  if (n < 0 || static_cast<std::uint64_t>(n) > s->data.size()) return OPJ_FALSE;
  s->at = static_cast<std::uint64_t>(n);
  return OPJ_TRUE;
}

void quiet(const char*, void*) {}

}  // namespace

// Each handle is tested because open can stop after creating some of them.
Decoder::~Decoder() {
  if (image_) opj_image_destroy(image_);
  if (stream_) opj_stream_destroy(stream_);
  if (codec_) opj_destroy_codec(codec_);
}

bool Decoder::open(std::span<const std::uint8_t> data, bool keep_palette) {
  // One codec per object: a second open would overwrite handles still in use. This holds after a
  // failed open too, so a retry needs a new Decoder.
  if (codec_) return false;
  namespace codec = quarn_filters::codec;
  const auto format = codec::sniff(data);
  if (format != codec::Format::Jp2 && format != codec::Format::J2k) return false;
  source_ = Source{data, 0};
  codec_ = opj_create_decompress(format == codec::Format::Jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  if (!codec_) return false;
  opj_set_info_handler(codec_, quiet, nullptr);
  opj_set_warning_handler(codec_, quiet, nullptr);
  opj_set_error_handler(codec_, quiet, nullptr);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  if (keep_palette) params.flags |= OPJ_DPARAMETERS_IGNORE_PCLR_CMAP_CDEF_FLAG;
  if (!opj_setup_decoder(codec_, &params)) return false;
  stream_ = opj_stream_create(1 << 16, OPJ_TRUE);
  if (!stream_) return false;
  // The null argument is the free callback: the stream borrows the source and must not release it.
  opj_stream_set_user_data(stream_, &source_, nullptr);
  opj_stream_set_user_data_length(stream_, data.size());
  opj_stream_set_read_function(stream_, read_fn);
  opj_stream_set_skip_function(stream_, skip_fn);
  opj_stream_set_seek_function(stream_, seek_fn);
  if (!opj_read_header(stream_, codec_, &image_) || !image_ || image_->numcomps == 0) return false;
  // Requiring an area also keeps the unsigned subtractions in width() and height() from wrapping.
  return image_->x1 > image_->x0 && image_->y1 > image_->y0;
}

// Four bytes per sample, saturating instead of wrapping: 1000 × 1000 with 3 components gives
// 12000000.
std::uint64_t Decoder::decode_bytes() const {
  if (!image_) return 0;
  const unsigned __int128 bytes = static_cast<unsigned __int128>(width()) * height() * image_->numcomps * 4;
  return bytes > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(bytes);
}

Decoder::Result Decoder::decode(std::uint64_t limit) {
  if (!image_ || width() == 0 || height() == 0) return Result::Damaged;
  if (decode_bytes() > limit) return Result::TooLarge;
  if (!opj_decode(codec_, stream_, image_) || !opj_end_decompress(codec_, stream_)) return Result::Damaged;
  return Result::Decoded;
}

}  // namespace quarn_create::jpx_decoder
