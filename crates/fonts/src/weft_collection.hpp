#pragma once
// The optional font collection built in from WEFT_FONTS_DIR: the linked-in
// files and the faces read from them.

#include <cstdint>
#include <span>
#include <string_view>

#include "quarn_fonts/weft.hpp"

namespace quarn_fonts::weft::collection {

struct CollectionFile {
  std::string_view name;  // the file name within the folder
  std::span<const std::uint8_t> bytes;
};

// The files linked in, in file-name order; empty in a build made without
// the collection. Defined by the source the build generates.
std::span<const CollectionFile> files();

// One face per file that reads as a single TrueType/OpenType font with a
// family name and a Unicode character map, read on first use (safe from
// any thread) and kept for the life of the program. Mincho families come
// first, then the others, each group in file order.
std::span<const WeftFont* const> faces();

// The face for a script tag ("Arab", "Hebr", "Thai"): among the faces whose
// scripts include it, a "Sans" family before others and the Regular style
// before others, then file order; nothing when no face has the script.
const WeftFont* face_for_script(std::string_view script);

}  // namespace quarn_fonts::weft::collection
