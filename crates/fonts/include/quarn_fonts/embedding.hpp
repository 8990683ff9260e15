#pragma once
// Font faces the system embeds: validation, names, comparison keys, the
// asset policy for user-supplied fonts, and the quick questions asked of a
// face before choosing it (coverage and width). Writing a face into a
// document is in quarn_fonts/embedding/writer.hpp.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_fonts/error.hpp"

namespace quarn_fonts::weft {
struct WeftFont;
}

namespace quarn_fonts::embedding {

using Program = std::span<const std::uint8_t>;

struct Names {
  std::string family;
  std::string postscript;
  bool operator==(const Names&) const = default;
};

// Whether the program can be embedded whole as a composite font.
std::expected<void, FontError> validate(Program program);
std::expected<Names, FontError> names(Program program);
// Lower-case ASCII letters and digits of the part after the last "+".
std::string face_key(std::string_view name);
// The asset policy for fonts a user adds to a document.
std::expected<void, FontError> validate_document_input(Program program);

// The document faces whose family or display name has the name's key.
std::vector<const weft::WeftFont*> matching_faces(std::string_view family);

// Whether the face shows every character of the text (line breaks skipped).
bool covers(Program program, std::string_view text);
std::optional<char32_t> first_missing(Program program, std::string_view text);
std::optional<double> face_text_width(Program program, std::string_view text, double size);

}  // namespace quarn_fonts::embedding
