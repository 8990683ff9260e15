#pragma once
// Small TrueType programs built in code, so that each test states the one
// property of a font it is about.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fonts_test {

struct NameEntry {
  std::uint16_t platform = 3;
  std::uint16_t encoding = 1;
  std::uint16_t language = 0x0409;
  std::uint16_t id = 1;
  std::string text;  // UTF-8 (ASCII for the Mac platform)
};

struct FontSpec {
  std::uint16_t units_per_em = 1000;
  std::uint16_t glyph_count = 4;
  // Per glyph: advance; every glyph but the first and the last gets squares.
  std::vector<std::uint16_t> advances = {500, 600, 700, 250};
  std::map<std::uint32_t, std::uint16_t> cmap = {{'A', 1}, {'B', 2}, {' ', 3}};
  std::uint16_t cmap_platform = 3;
  std::uint16_t cmap_encoding = 1;  // 0 for a symbol map; 10 writes format 12
  bool with_cmap = true;
  // When set, the map is one format-13 subtable of these (first, last, glyph) groups.
  std::vector<std::array<std::uint32_t, 3>> groups13;
  bool with_glyf = true;
  bool with_cff = false;
  bool with_head = true;
  std::optional<std::uint16_t> fs_type;  // adds an OS/2 table
  std::size_t fvar_length = 0;            // adds an fvar table of that length
  std::size_t gsub_length = 0;
  std::vector<NameEntry> names = {{3, 1, 0x0409, 1, "Test Sans"}};
  std::uint32_t version = 0x00010000;
  std::size_t extra_tables = 0;  // filler tables, to test directory limits
  // When set, a post table (format 2) naming each glyph in turn.
  std::vector<std::string> glyph_names;
  std::uint16_t squares_per_glyph = 1;
  std::uint16_t points_per_square = 4;
};

std::vector<std::uint8_t> build_font(const FontSpec& spec);

std::vector<std::uint8_t> read_file(const std::string& path);
// Sets the OS/2 embedding permissions of a program to installable.
void clear_fs_type(std::vector<std::uint8_t>& program);

}  // namespace fonts_test
