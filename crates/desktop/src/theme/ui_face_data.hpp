#pragma once
// The bytes of the four interface faces built into the program.

#include <cstdint>
#include <span>

namespace quarn_desktop::theme::faces {

std::span<const std::uint8_t> inter_regular();
std::span<const std::uint8_t> inter_medium();
std::span<const std::uint8_t> inter_semibold();
std::span<const std::uint8_t> jetbrains_mono();

}  // namespace quarn_desktop::theme::faces
