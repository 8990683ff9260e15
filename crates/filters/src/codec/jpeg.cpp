// libjpeg reports a fatal error through the error manager's error_exit,
// which must not return: ours formats the library's message and jumps back
// to the frame that called into it. Those frames (decode_run, encode_run)
// hold nothing with a destructor, and everything they fill lives in their
// callers, so a jump never skips a destructor or leaves a half-built object.

#include "quarn_filters/codec/jpeg.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fmt/format.h>
#include <jpeglib.h>
#include <jerror.h>

#include "quarn_filters/codec/exif.hpp"

namespace quarn_filters::codec::jpeg {

namespace {

struct ErrorManager {
  // Has to stay the first member: the library knows only this part, and on_error casts its address
  // back to the whole struct.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  // Filled by on_error before the jump and read by the caller afterwards; it stays empty when a
  // run stops without a library error.
  char message[JMSG_LENGTH_MAX];
};

void on_error(j_common_ptr info) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, err->message);
  // The value 1 makes the setjmp test true, so the run function returns false. The jump target
  // must be set before the first library call that can fail.
  std::longjmp(err->jump, 1);
}
// Warnings (a corrupt but readable stream) are not fatal and not printed.
void on_message(j_common_ptr, int) {}
void on_output(j_common_ptr) {}

// jpeg_std_error fills in the whole table, so our handlers are put in after it; set earlier, they
// would be overwritten.
jpeg_error_mgr* install(ErrorManager& err) {
  jpeg_error_mgr* mgr = jpeg_std_error(&err.pub);
  err.pub.error_exit = on_error;
  err.pub.emit_message = on_message;
  err.pub.output_message = on_output;
  err.message[0] = '\0';
  return mgr;
}

ColourSpace space_of(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE: return ColourSpace::Gray;
    case JCS_YCbCr: return ColourSpace::YCbCr;
    case JCS_RGB: return ColourSpace::Rgb;
    case JCS_CMYK: return ColourSpace::Cmyk;
    case JCS_YCCK: return ColourSpace::Ycck;
    default: return ColourSpace::Other;
  }
}

// Reasons to stop that decode_run finds itself. They do not pass through on_error, so decode()
// turns them into errors of their own.
enum class Stop : std::uint8_t { None, NoMemory, Components, ShortRead };

// What decode_run is given and what it fills in. It belongs to the caller, so the results written
// before a jump can still be read after it.
struct DecodeRun {
  const DecodeOptions* options;
  bool header_only;
  Header header;
  Pixels* out;
  Stop stop = Stop::None;
};

// Every call here may jump back to the setjmp below.
bool decode_run(jpeg_decompress_struct& info, ErrorManager& err, std::span<const std::uint8_t> data, DecodeRun& run) {
  if (setjmp(err.jump)) return false;
  jpeg_create_decompress(&info);
  // The library's own working memory gets a cap as well, at most 536870912 bytes however large the
  // limit is. The output buffer is not part of it and is checked by reserve further down.
  if (run.options->limit)
    info.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(*run.options->limit, 536870912));
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  // The library discards APP1 markers unless told to keep them, so this has to come before the
  // header is read.
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  // With an image required, the call returns only when it read a header.
  jpeg_read_header(&info, TRUE);
  // The first marker that yields a valid orientation ends the search; an EXIF block without one
  // lets the next be tried.
  for (jpeg_saved_marker_ptr m = info.marker_list; m && !run.header.orientation; m = m->next) {
    if (m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0)
      run.header.orientation = exif::orientation({m->data, m->data_length});
  }
  run.header.width = info.image_width;
  run.header.height = info.image_height;
  run.header.components = static_cast<std::uint32_t>(info.num_components);
  run.header.space = space_of(info.jpeg_color_space);
  run.header.adobe = info.saw_Adobe_marker;
  // The size in pixels of the smallest block group coded together: with luma sampled 2x2 against
  // the chroma this is 16 by 16, without subsampling 8 by 8.
  run.header.unit_width = static_cast<std::uint32_t>(DCTSIZE * info.max_h_samp_factor);
  run.header.unit_height = static_cast<std::uint32_t>(DCTSIZE * info.max_v_samp_factor);
  if (run.header_only) return true;
  // Both features blend in values from neighbouring blocks. With them off, each unit's pixels
  // depend on its own coefficients alone. They must be set before decompression starts.
  if (run.options->units_apart) {
    info.do_fancy_upsampling = FALSE;
    info.do_block_smoothing = FALSE;
  }
  // Asking for the stored space as output switches colour conversion off, so YCbCr samples come
  // out as YCbCr.
  if (run.options->output == Output::Native) {
    info.out_color_space = info.jpeg_color_space;
  } else {
    // The library has no conversion from CMYK or YCCK to RGB, so four-component files come out as
    // CMYK and the caller has to handle that.
    const J_COLOR_SPACE stored = info.jpeg_color_space;
    info.out_color_space = stored == JCS_GRAYSCALE                     ? JCS_GRAYSCALE
                           : (stored == JCS_CMYK || stored == JCS_YCCK) ? JCS_CMYK
                                                                        : JCS_RGB;
  }
  jpeg_start_decompress(&info);
  const auto comps = static_cast<std::uint32_t>(info.output_components);
  if (comps != 1 && comps != 3 && comps != 4) {
    run.stop = Stop::Components;
    // Carries the count out for decode()'s message; no samples have been allocated at this point.
    run.out->channels = comps;
    return false;
  }
  Pixels& px = *run.out;
  px.width = info.output_width;
  px.height = info.output_height;
  px.channels = comps;
  // Computed in 64 bits because a large image passes 32: 40000 x 40000 pixels of 3 components take
  // 4.8 billion bytes.
  const std::uint64_t stride = std::uint64_t(px.width) * comps;
  if (!reserve(px.data, stride * px.height, run.options->limit.value_or(std::numeric_limits<std::uint64_t>::max()))) {
    run.stop = Stop::NoMemory;
    return false;
  }
  while (info.output_scanline < info.output_height) {
    // Rows are decoded straight into their final place; output_scanline is advanced by the library
    // with each row read.
    JSAMPROW row = px.data.data() + std::uint64_t(info.output_scanline) * stride;
    // A source that has run dry yields 0 rows without raising an error, and the loop would then
    // never end.
    if (jpeg_read_scanlines(&info, &row, 1) != 1) {
      run.stop = Stop::ShortRead;
      return false;
    }
  }
  jpeg_finish_decompress(&info);
  return true;
}

std::string read_failure(const char* reason) { return fmt::format("the JPEG file could not be read: {}", reason); }

// The input and output of one encode_run. out and size point at the caller's variables, where the
// library leaves its buffer and length.
struct EncodeRun {
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t channels;
  const std::uint8_t* samples;
  const EncodeOptions* options;
  std::uint8_t* row;  // width * 3 bytes, for RGBA input
  unsigned char** out;
  unsigned long* size;
};

// Every call here may jump back to the setjmp below.
bool encode_run(jpeg_compress_struct& info, ErrorManager& err, EncodeRun& run) {
  if (setjmp(err.jump)) return false;
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, run.out, run.size);
  info.image_width = run.width;
  info.image_height = run.height;
  // RGBA is announced as three components, since its alpha is removed row by row below.
  info.input_components = run.channels == 1 ? 1 : 3;
  info.in_color_space = run.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; quality, density and sampling
  // come after because this call resets them.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, run.options->quality, TRUE);
  info.write_JFIF_header = TRUE;
  info.density_unit = static_cast<UINT8>(run.options->density.unit);
  info.X_density = run.options->density.x;
  info.Y_density = run.options->density.y;
  // The default for colour halves the chroma both ways. Factors of 1 for every component keep it
  // at full resolution.
  if (!run.options->subsample_chroma)
    for (int i = 0; i < info.num_components; ++i) {
      info.comp_info[i].h_samp_factor = 1;
      info.comp_info[i].v_samp_factor = 1;
    }
  jpeg_start_compress(&info, TRUE);
  const std::uint64_t stride = std::uint64_t(run.width) * run.channels;
  while (info.next_scanline < info.image_height) {
    const std::uint8_t* src = run.samples + std::uint64_t(info.next_scanline) * stride;
    // The library takes a non-const pointer but only reads the row.
    JSAMPROW row = const_cast<JSAMPROW>(src);
    if (run.channels == 4) {
      // The alpha is dropped, not blended: pixel 2 moves from bytes 8 to 10 of the source to bytes
      // 6 to 8 of the row.
      for (std::uint32_t x = 0; x < run.width; ++x) std::memcpy(run.row + std::size_t(x) * 3, src + std::size_t(x) * 4, 3);
      row = run.row;
    }
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  return true;
}

}  // namespace

// Stops once the header is read, so no samples are decoded and the Pixels passed along stays
// empty.
std::expected<Header, CodecError> header(std::span<const std::uint8_t> data) {
  jpeg_decompress_struct info{};
  ErrorManager err;
  info.err = install(err);
  const DecodeOptions options;
  Pixels unused;
  DecodeRun run{&options, true, {}, &unused};
  const bool ok = decode_run(info, err, data, run);
  // Runs after success and after a jump alike, as the library's memory is released only here.
  jpeg_destroy_decompress(&info);
  if (!ok) return std::unexpected(CodecError(CodecError::Kind::Damaged, read_failure(err.message)));
  return run.header;
}

std::expected<Decoded, CodecError> decode(std::span<const std::uint8_t> data, const DecodeOptions& options) {
  jpeg_decompress_struct info{};
  ErrorManager err;
  info.err = install(err);
  Decoded decoded;
  DecodeRun run{&options, false, {}, &decoded.pixels};
  const bool ok = decode_run(info, err, data, run);
  jpeg_destroy_decompress(&info);
  decoded.header = run.header;
  // Looked at before `ok`, because these stops also return false but leave no library message to
  // report.
  switch (run.stop) {
    case Stop::None: break;
    case Stop::NoMemory: return std::unexpected(CodecError::no_memory());
    case Stop::Components:
      return std::unexpected(CodecError(
          CodecError::Kind::Damaged,
          read_failure(fmt::format("{} colour components are not supported", decoded.pixels.channels).c_str())));
    case Stop::ShortRead:
      return std::unexpected(CodecError(CodecError::Kind::Damaged, read_failure("the image data ended early")));
  }
  // The library's own allocations pass the limit set on its memory manager.
  if (!ok && err.pub.msg_code == JERR_OUT_OF_MEMORY) return std::unexpected(CodecError::no_memory());
  if (!ok) return std::unexpected(CodecError(CodecError::Kind::Damaged, read_failure(err.message)));
  return decoded;
}

std::expected<Bytes, CodecError> encode(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                        std::span<const std::uint8_t> samples, const EncodeOptions& options) {
  auto failed = [](std::string_view reason) {
    return std::unexpected(CodecError(CodecError::Kind::Failed, fmt::format("the JPEG encoder failed: {}", reason)));
  };
  if (channels != 1 && channels != 3 && channels != 4)
    return failed(fmt::format("{} channels a pixel cannot be encoded", channels));
  // A longer buffer is accepted and its surplus ignored; a shorter one would be read past its end.
  if (samples.size() < std::uint64_t(width) * height * channels)
    return failed(fmt::format("the samples do not fill an image of {}x{} pixels", width, height));
  Bytes row;
  // Only RGBA needs the scratch row. With no limit to exceed, false here means that the allocation
  // failed.
  if (channels == 4 && !reserve(row, std::uint64_t(width) * 3, std::numeric_limits<std::uint64_t>::max()))
    return std::unexpected(CodecError::no_memory());
  jpeg_compress_struct info{};
  ErrorManager err;
  info.err = install(err);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  EncodeRun run{width, height, channels, samples.data(), &options, row.data(), &buffer, &size};
  const bool ok = encode_run(info, err, run);
  jpeg_destroy_compress(&info);
  // Starts out as the failure and is replaced only once a finished stream has been copied.
  std::expected<Bytes, CodecError> result = failed(err.message);
  if (ok && buffer) {
    // The copy can throw; catching it here lets the library's buffer still be freed below.
    try {
      result = Bytes(buffer, buffer + size);
    } catch (const std::bad_alloc&) {
      result = std::unexpected(CodecError::no_memory());
    }
  }
  std::free(buffer);
  return result;
}

}  // namespace quarn_filters::codec::jpeg
