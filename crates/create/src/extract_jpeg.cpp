// libjpeg reports fatal errors by longjmp: every call into it stays in the
// functions below, whose C++ state lives in heap objects made before the
// jump point so that nothing is left half-built when a jump lands.

#include "extract_jpeg.hpp"

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

namespace quarn_create::extract::jpeg {

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void on_error(j_common_ptr info) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  std::longjmp(err->jump, 1);
}

void on_message(j_common_ptr, int) {}

struct Session {
  jpeg_decompress_struct info{};
  ErrorManager err{};
  JpegImage image;
  Header head;
  bool created = false;
  ~Session() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

Transform transform_of(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE: return Transform::Gray;
    case JCS_YCbCr: return Transform::YCbCr;
    case JCS_RGB: return Transform::Rgb;
    case JCS_CMYK: return Transform::Cmyk;
    case JCS_YCCK: return Transform::Ycck;
    default: return Transform::Other;
  }
}

// Points the decoder at the data. Called from the function that holds the
// jump point, since creating the decoder may already report an error.
void setup(Session& s, std::span<const std::uint8_t> data) {
  s.info.err = jpeg_std_error(&s.err.pub);
  s.err.pub.error_exit = on_error;
  s.err.pub.emit_message = on_message;
  s.err.pub.output_message = [](j_common_ptr) {};
  jpeg_create_decompress(&s.info);
  s.created = true;
  jpeg_mem_src(&s.info, data.data(), static_cast<unsigned long>(data.size()));
}

}  // namespace

std::optional<Header> header(std::span<const std::uint8_t> data) {
  if (data.empty()) return std::nullopt;
  auto s = std::make_unique<Session>();
  if (setjmp(s->err.jump)) return std::nullopt;
  setup(*s, data);
  if (jpeg_read_header(&s->info, TRUE) != JPEG_HEADER_OK) return std::nullopt;
  s->head.width = s->info.image_width;
  s->head.height = s->info.image_height;
  s->head.components = static_cast<std::uint32_t>(s->info.num_components);
  s->head.transform = transform_of(s->info.jpeg_color_space);
  return s->head;
}

std::optional<JpegImage> decode(std::span<const std::uint8_t> data, bool native) {
  if (data.empty()) return std::nullopt;
  auto s = std::make_unique<Session>();
  if (setjmp(s->err.jump)) return std::nullopt;
  setup(*s, data);
  if (jpeg_read_header(&s->info, TRUE) != JPEG_HEADER_OK) return std::nullopt;
  if (native) {
    s->info.out_color_space = s->info.jpeg_color_space;
  } else {
    switch (s->info.num_components) {
      case 1: s->info.out_color_space = JCS_GRAYSCALE; break;
      case 3: s->info.out_color_space = JCS_RGB; break;
      case 4: s->info.out_color_space = JCS_CMYK; break;
      default: return std::nullopt;
    }
  }
  jpeg_start_decompress(&s->info);
  const std::uint32_t comps = static_cast<std::uint32_t>(s->info.output_components);
  if (comps != 1 && comps != 3 && comps != 4) return std::nullopt;
  s->image.width = s->info.output_width;
  s->image.height = s->info.output_height;
  s->image.components = comps;
  const std::size_t stride = std::size_t{s->image.width} * comps;
  s->image.samples.resize(stride * s->image.height);
  while (s->info.output_scanline < s->info.output_height) {
    JSAMPROW row = s->image.samples.data() + stride * s->info.output_scanline;
    if (jpeg_read_scanlines(&s->info, &row, 1) != 1) return std::nullopt;
  }
  jpeg_finish_decompress(&s->info);
  return std::move(s->image);
}

Buffer to_gray(const JpegImage& image) {
  const std::size_t n = std::size_t{image.width} * image.height;
  Buffer out(n);
  const std::uint8_t* p = image.samples.data();
  for (std::size_t i = 0; i < n; ++i) {
    switch (image.components) {
      case 1: out[i] = p[i]; break;
      case 3: {
        const std::uint8_t* q = p + i * 3;
        out[i] = static_cast<std::uint8_t>((299u * q[0] + 587u * q[1] + 114u * q[2] + 500u) / 1000u);
        break;
      }
      default: {
        const std::uint8_t* q = p + i * 4;
        const unsigned r = (255u - q[0]) * (255u - q[3]) / 255u;
        const unsigned g = (255u - q[1]) * (255u - q[3]) / 255u;
        const unsigned b = (255u - q[2]) * (255u - q[3]) / 255u;
        out[i] = static_cast<std::uint8_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
      }
    }
  }
  return out;
}

Buffer to_rgb(const JpegImage& image) {
  const std::size_t n = std::size_t{image.width} * image.height;
  Buffer out(n * 3);
  const std::uint8_t* p = image.samples.data();
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t* o = out.data() + i * 3;
    switch (image.components) {
      case 1: o[0] = o[1] = o[2] = p[i]; break;
      case 3: o[0] = p[i * 3]; o[1] = p[i * 3 + 1]; o[2] = p[i * 3 + 2]; break;
      default: {
        const std::uint8_t* q = p + i * 4;
        for (int k = 0; k < 3; ++k) o[k] = static_cast<std::uint8_t>((255u - q[k]) * (255u - q[3]) / 255u);
      }
    }
  }
  return out;
}

}  // namespace quarn_create::extract::jpeg
