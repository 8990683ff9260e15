#pragma once
// Installed fonts for the scripts the interface's own faces lack. Seven
// loaders, six for one script each (Devanagari, Telugu, Sinhala, Tamil,
// Hebrew, Hangul) and a general one, each taking the first candidate file
// that has a glyph for its script's probe letter; the general fallback puts
// the Chinese faces of the interface's Chinese before the general loader.
// A loader runs once per process (the general one once per Chinese) and
// its answer (a face or nothing) stays.
//
// Candidates are looked for first in the Windows fonts folder named by
// WINDIR or SystemRoot (a Windows installation or a compatibility layer
// may provide one), then among the fonts installed on this system by their
// usual file names, as the font configuration lists them (or, when it
// can't, as the standard font folders hold them). QUARN_SYSTEM_FONTS=0
// switches every loader off without touching the disk.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "weft_ui/tk/fonts.hpp"

namespace quarn_desktop::platform::system_fonts {

using weft_ui::tk::FontData;

inline constexpr std::uintmax_t kMaxFallbackBytes = 33'554'432;

struct Loader {
  std::string_view name;                    // as registered with the toolkit
  std::vector<std::string_view> windows;    // file names in the Windows fonts folder, in order
  std::vector<std::string_view> installed;  // file names of this system's fonts, in order
  char32_t probe = 0;
};

std::optional<FontData> devanagari_fallback();
std::optional<FontData> telugu_fallback();
std::optional<FontData> sinhala_fallback();
std::optional<FontData> tamil_fallback();
std::optional<FontData> hebrew_fallback();
std::optional<FontData> hangul_fallback();
// The general fallback, preferring the Chinese of the interface language:
// 0 none, 1 Simplified, 2 Traditional (any other value counts as 0). For a
// Chinese interface the Chinese faces come first (the variant's own first),
// then the general loader's candidates; otherwise the general loader's alone.
std::optional<FontData> fallback(std::uint8_t chinese_variant = 0);
// The same search run now (uncached).
std::optional<FontData> load_general(std::uint8_t chinese_variant);

// WINDIR, else SystemRoot (either used as set, even when empty), else
// "C:\Windows"; joined with "Fonts".
std::filesystem::path windows_fonts();

// The first face (of at most 16) of a regular file no larger than `cap`
// whose character map gives `probe` a glyph; none for anything else.
std::optional<FontData> read(const std::filesystem::path& path, char32_t probe, std::uintmax_t cap);

// Runs a loader now (uncached): the candidates in order, or none when
// QUARN_SYSTEM_FONTS is "0".
std::optional<FontData> load(const Loader& loader);

// The seven loaders in the order their faces are appended.
const std::vector<Loader>& loaders();

// Registers every face the loaders found and appends it to every family,
// in loader order, after the families' own faces; the general fallback is
// the one of `chinese_variant`.
void append_system_fallbacks(weft_ui::tk::FontDefinitions& definitions, std::uint8_t chinese_variant = 0);

}  // namespace quarn_desktop::platform::system_fonts
