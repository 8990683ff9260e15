#include "quarn_render/content_reader.hpp"

#include "mupdf/adapter.hpp"
#include "quarn_content/inline_image.hpp"

namespace quarn_render {

namespace {

std::optional<quarn_content::ContentReaderAnswer> read(std::span<const std::uint8_t> from_bi) {
  auto reading = mupdf::read_inline_image(from_bi);
  if (!reading) return std::nullopt;
  return quarn_content::ContentReaderAnswer{true, reading->data_start, reading->data_end, reading->consumed};
}

}  // namespace

void install_content_reader() { quarn_content::set_content_reader(&read); }

}  // namespace quarn_render
