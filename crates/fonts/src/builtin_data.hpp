#pragma once

#include <cstdint>
#include <span>

namespace quarn_fonts::builtin {

std::span<const std::uint8_t> inter_regular();
std::span<const std::uint8_t> inter_semibold();
// The handwriting face of typed signatures.
std::span<const std::uint8_t> handwriting();

}  // namespace quarn_fonts::builtin
