#pragma once
// One-page documents whose content claims far more work than it holds, or
// holds one element that can't be drawn, beside ordinary text: "Before" is
// shown at the top before the hostile part and "After" below it after.
// Sizes are parameters so that a test can show a bound on a small instance.

#include <cstdint>
#include <string>

#include "quarn_testkit/pdf_builder.hpp"

namespace quarn_testkit::hostile {

// Content operators the interpreter gives up on: more syntax errors than it
// passes over, so a page holding them is read only up to them.
inline std::string syntax_errors() {
  std::string junk;
  for (int i = 0; i < 150; ++i) junk += "} ";
  return junk;
}

// `count` q operators that are never restored.
Bytes unmatched_saves(std::uint64_t count);
// `levels` form XObjects, each drawing the next twice: 2^levels draws.
Bytes form_fan_out(int levels);
// A shown hexadecimal string of `bytes` bytes.
Bytes long_string(std::uint64_t bytes);
// Content of `bytes` spaces between the two texts, Flate-compressed.
Bytes endless_content(std::uint64_t bytes);
// A tiling pattern whose cell is filled with the pattern itself.
Bytes self_painting_pattern();
// A form XObject X that draws itself, directly or through a second form
// (whose resources name it X too).
Bytes self_drawing_form(bool through_another);
// A Type 3 font whose glyph shows itself.
Bytes recursive_type3_glyph();
// An inline image claiming width × height one-bit samples.
Bytes huge_inline_image(std::uint32_t width, std::uint32_t height);
// An image XObject with the given dictionary entries (the rest of a valid
// 1 × 1 image is the caller's).
Bytes bad_image(std::string_view entries);
// The page's content stream behind /JBIG2Decode, a page of 100000 × 100000.
Bytes picture_filtered_content();

}  // namespace quarn_testkit::hostile
