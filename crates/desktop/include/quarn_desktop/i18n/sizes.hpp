#pragma once
// Sizes as the UI language writes them.

#include <cstdint>
#include <optional>
#include <string>

namespace quarn_desktop::i18n {

// "{n} byte" / "{n} bytes" in the UI language.
std::string byte_count(std::uint64_t n);
// "2.0 KB", "1.0 MB", or the byte count below 1024 bytes; empty when the
// size is not known.
std::string size_text(std::optional<std::uint64_t> size);

}  // namespace quarn_desktop::i18n
