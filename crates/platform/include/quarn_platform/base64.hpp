#pragma once
// Standard Base64 with padding. Decoding takes the canonical form only (no
// white space, no missing padding, zero bits under the padding), so one
// encoded value has one text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn_platform::base64 {

std::string encode(const std::vector<std::uint8_t>& bytes);
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace quarn_platform::base64
