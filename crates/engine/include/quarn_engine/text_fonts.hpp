#pragma once
// The installed font files that text editing may offer: TrueType and
// OpenType files with a family name that can draw the whole Russian
// alphabet. Nothing here changes a document or reports an error: what
// cannot be read is skipped, and the limits end a search early. Every
// function keeps its state in locals and may run on any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarn_engine::text_fonts {

struct FontFile {
  std::filesystem::path path;  // as found, neither absolute nor canonical
  std::string family;          // name ID 1
  std::string font;            // name ID 6, or the family without its spaces
  bool operator==(const FontFile&) const = default;
};

// The folders of QUARN_FONT_DIRS when the variable is present (even
// empty); otherwise the fonts the system's font configuration lists, or
// the installed font folders when that gives no usable font. Sorted by
// `font`, then by path.
std::vector<FontFile> discover_system();
// The fonts in the first 16 folders, searched three folder levels deep.
std::vector<FontFile> discover(const std::vector<std::filesystem::path>& folders);
// QUARN_FONT_DIRS split at ':', empty entries dropped, the first 16; the
// installed folders when that leaves none.
std::vector<std::filesystem::path> font_directories();
// The machine's font folders ($XDG_DATA_DIRS, by default /usr/local/share
// and /usr/share, each with "fonts"), then the user's ($XDG_DATA_HOME or
// ~/.local/share, with "fonts", and ~/.fonts).
std::vector<std::filesystem::path> installed_directories();
// One file read and checked, its size charged to `budget` once the size is
// known to fit; none for a folder, a link, a file past 16 MiB or the budget,
// or one that is not a usable font.
std::optional<FontFile> load_face(const std::filesystem::path& path, std::uint64_t& budget);
// Whether the file name ends in ".ttf" or ".otf", in any case.
bool font_extension(const std::filesystem::path& path);

}  // namespace quarn_engine::text_fonts
