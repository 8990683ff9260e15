#pragma once
// Pictures in forms: their kind by signature, their pixel size from the
// header without decoding, the BMP offset repair, and decoding of the
// formats a PDF image can't take as they are (JPEG is embedded unchanged).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quarn_xfa::image {

enum class Kind : std::uint8_t { Jpeg, Png, Gif, Bmp, Tiff };

inline constexpr std::uint32_t kMaxSide = 65'535;
inline constexpr std::uint64_t kMaxPixels = 20'000'000;

struct Decoded {
  std::vector<std::uint8_t> samples;  // 8-bit, rows from the top, 1 or 3 a pixel
  std::optional<std::vector<std::uint8_t>> alpha;  // one byte a pixel; none when all opaque
  std::string color_space;                         // "DeviceGray" or "DeviceRGB"
  std::uint32_t width = 0, height = 0;
};

std::optional<Kind> kind(std::span<const std::uint8_t> bytes);
std::optional<std::pair<std::uint32_t, std::uint32_t>> header_size(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> bmp_with_pixel_offset(std::span<const std::uint8_t> bytes);
// The picture's samples, or the note the page writer records when it is left out.
std::expected<Decoded, std::string> decode(std::span<const std::uint8_t> bytes);

}  // namespace quarn_xfa::image
