#pragma once
// Installed fonts standing in for Chinese, Japanese and Korean fonts that a
// PDF uses without embedding them. Fonts are looked for in the Windows font
// folder (WINDIR, else SystemRoot, else C:\Windows, then "Fonts"); a file is
// read at most once per process and shared between all renderers.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn_render::system_font {

enum class Script : std::uint8_t { Japanese = 0, SimplifiedChinese = 1, TraditionalChinese = 2, Korean = 3 };
enum class ChineseFamily : std::uint8_t { Default = 0, Song = 1, Hei = 2, Kai = 3, FangSong = 4 };

std::string_view name(Script script);
std::string_view name(ChineseFamily family);

// The family a lower-case font name asks for (ChineseFamily::of).
ChineseFamily chinese_family_of(std::string_view lower_name);

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

struct FontData {
  SharedBytes bytes;
  std::uint32_t face = 0;
};

// The installed font for a script, weight and family; cached per process,
// misses included.
std::optional<FontData> fallback(Script script, bool bold, ChineseFamily family);

// A regular file of at most 96 MiB (links are not followed); cached per
// process, unreadable files included.
SharedBytes file_bytes(const std::filesystem::path& path);

// The face of a font file (or collection) that has a glyph for `probe` and
// best matches the tags and the weight.
std::optional<std::uint32_t> pick_face(std::span<const std::uint8_t> bytes, const std::vector<std::string>& tags,
                                       char32_t probe, bool bold);

// What the page interpreter asks for when a font is not embedded.
struct FontQuery {
  enum class Collection { None, Japanese, SimplifiedChinese, TraditionalChinese, Korean, Other };
  bool standard = false;  // one of the 14 standard fonts
  std::optional<std::string> name;
  Collection collection = Collection::None;
  std::uint32_t weight = 400;
  bool fixed_pitch = false, serif = false, italic = false, bold = false;
};

// The hook's answer; none means the interpreter's built-in font.
std::optional<FontData> resolve(const FontQuery& query, bool system_fonts);

}  // namespace quarn_render::system_font
