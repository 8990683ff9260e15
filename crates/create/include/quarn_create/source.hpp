#pragma once
// What kind of file a source is, and the text of a text file.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarn_create {

enum class SourceKind { Pdf, Image, Text };

std::optional<SourceKind> source_kind(std::string_view name, std::span<const std::uint8_t> bytes);

// By byte-order mark (UTF-8, UTF-16), else UTF-8 when valid, else
// windows-1254 or windows-1252. Never fails.
std::string decode_text(std::span<const std::uint8_t> bytes);

}  // namespace quarn_create
