#pragma once

#include <cstdint>
#include <span>

namespace quarn_fonts::builtin {

std::span<const std::uint8_t> inter_regular();
std::span<const std::uint8_t> inter_semibold();

}  // namespace quarn_fonts::builtin
