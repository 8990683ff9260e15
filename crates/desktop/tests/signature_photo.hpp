#pragma once
// A photographed signature for the scan tests: white paper with one dark
// stroke across its middle, as PNG bytes.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "quarn_filters/codec/png.hpp"

namespace desktop_test {

inline constexpr std::uint32_t kPhotoWidth = 400, kPhotoHeight = 200;

inline std::vector<std::uint8_t> signature_photo_png() {
  std::vector<std::uint8_t> rgb(std::size_t(kPhotoWidth) * kPhotoHeight * 3, 245);
  for (std::uint32_t y = 95; y < 105; ++y)
    for (std::uint32_t x = 60; x < 340; ++x)
      for (int c = 0; c < 3; ++c) rgb[(std::size_t(y) * kPhotoWidth + x) * 3 + c] = 20;
  auto png = quarn_filters::codec::png::encode(kPhotoWidth, kPhotoHeight, 3, rgb);
  return png ? std::move(*png) : std::vector<std::uint8_t>{};
}

}  // namespace desktop_test
