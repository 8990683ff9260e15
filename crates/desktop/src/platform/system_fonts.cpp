/*
 * Finds fonts already on the machine for scripts the interface may need and appends them to the
 * toolkit's font definitions. Each script has a list of candidate file names and one probe
 * character; the first file with a face that maps the probe is used. The Windows font folder is
 * tried before this system's installed fonts. Results are kept in function statics for the life of
 * the process, including the finding that there is no such font. The order of the loader table
 * ties the script functions to the final append, so it must not change on its own.
 */
#include "quarn_desktop/platform/system_fonts.hpp"

#include <cstdlib>
#include <map>
#include <system_error>

#include "../fonts/sfnt_probe.hpp"
#include "quarn_fonts/installed.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/folders.hpp"
#include "quarn_platform/log.hpp"

namespace quarn_desktop::platform::system_fonts {

namespace {

constexpr const char* kTarget = "quarn_desktop::platform::system_fonts";
// Faces are tried from index 0 to 15; later faces of a larger collection are never looked at.
constexpr int kMaxFaces = 16;

// Only the exact value "0" switches the search off; unset, empty or "false" leaves it on.
bool switched_off() {
  const char* v = std::getenv("QUARN_SYSTEM_FONTS");
  return v && std::string_view(v) == "0";
}

// The installed font files by file name, the first of each name winning;
// listed once per process.
const std::map<std::string, std::filesystem::path>& installed_by_name() {
  static const std::map<std::string, std::filesystem::path> files = [] {
    std::map<std::string, std::filesystem::path> out;
    auto listed = quarn_fonts::installed::registered_files();
    if (listed) {
      // emplace leaves an existing entry alone, which is what lets the first file of a name win.
      for (const auto& p : *listed) out.emplace(p.filename().string(), p);
      return out;
    }
    quarn_platform::log::warn(kTarget, "{}; looking in the standard font folders", listed.error());
    // The order matters for equal names: a file in the system folders wins over the user's own
    // copy.
    std::vector<std::filesystem::path> roots = {"/usr/share/fonts", "/usr/local/share/fonts"};
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
      roots.emplace_back(std::filesystem::path(data) / "fonts");
    if (auto home = quarn_platform::folders::home()) {
      roots.emplace_back(*home / ".local/share/fonts");
      roots.emplace_back(*home / ".fonts");
    }
    for (const auto& root : roots) {
      std::error_code ec;
      // A missing or unreadable root sets ec, so its loop never starts and the next root is tried.
      // An error while stepping ends that root but keeps the files found so far. Linked folders
      // aren't entered, as the default options don't follow them.
      std::filesystem::recursive_directory_iterator it(root, ec), end;
      for (; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) out.emplace(it->path().filename().string(), it->path());
      }
    }
    return out;
  }();
  return files;
}

// Keeps nothing itself; the static in each calling function holds the result.
std::optional<FontData> cached(const Loader& loader) {
  return load(loader);
}

}  // namespace

// Callers pick entries by position: 0 to 5 for the script functions and 6 for the general
// fallback. Each entry holds its name, the Windows file names, the installed file names and the
// probe, with both file lists in order of preference.
const std::vector<Loader>& loaders() {
  static const std::vector<Loader> all = {
      {"system-devanagari-fallback",
       {"Nirmala.ttf", "NirmalaB.ttf", "mangal.ttf", "aparaj.ttf", "utsah.ttf"},
       {"NotoSansDevanagari-Regular.ttf", "NotoSansDevanagariUI-Regular.ttf",
        "NotoSerifDevanagari-Regular.ttf", "Lohit-Devanagari.ttf", "FreeSans.ttf"},
       U'\u0915'},
      {"system-telugu-fallback",
       {"Nirmala.ttc", "Nirmala.ttf", "gautami.ttf"},
       {"NotoSansTelugu-Regular.ttf", "NotoSansTeluguUI-Regular.ttf", "NotoSerifTelugu-Regular.ttf",
        "Lohit-Telugu.ttf"},
       U'\u0C15'},
      {"system-sinhala-fallback",
       {"Nirmala.ttc", "Nirmala.ttf", "iskpota.ttf"},
       {"NotoSansSinhala-Regular.ttf", "NotoSansSinhalaUI-Regular.ttf", "NotoSerifSinhala-Regular.ttf",
        "LKLUG.ttf"},
       U'\u0D9A'},
      {"system-tamil-fallback",
       {"Nirmala.ttc", "Nirmala.ttf", "latha.ttf"},
       {"NotoSansTamil-Regular.ttf", "NotoSansTamilUI-Regular.ttf", "NotoSerifTamil-Regular.ttf",
        "Lohit-Tamil.ttf"},
       U'\u0B95'},
      {"system-hebrew-fallback",
       {"segoeui.ttf", "arial.ttf", "tahoma.ttf", "david.ttf"},
       {"NotoSansHebrew-Regular.ttf", "DejaVuSans.ttf", "FreeSans.ttf"},
       U'\u05D0'},
      {"system-hangul-fallback",
       {"malgun.ttf", "gulim.ttc", "batang.ttc"},
       {"NotoSansCJK-Regular.ttc", "NotoSansKR-Regular.otf", "NanumGothic.ttf", "UnDotum.ttf"},
       U'\uD7A3'},
      {"system-fallback",
       {"segoeui.ttf", "tahoma.ttf", "arial.ttf"},
       {"NotoSansArabic-Regular.ttf", "NotoNaskhArabic-Regular.ttf", "DejaVuSans.ttf", "FreeSans.ttf"},
       U'\u0627'},
  };
  return all;
}

// With WINDIR=/mnt/c/Windows this gives /mnt/c/Windows/Fonts. Where neither variable is set on a
// POSIX system, the default is merely a relative name, so reads there normally fail and the search
// goes on to the installed fonts.
std::filesystem::path windows_fonts() {
  const char* dir = std::getenv("WINDIR");
  if (!dir) dir = std::getenv("SystemRoot");
  std::filesystem::path root = dir ? std::filesystem::path(dir) : std::filesystem::path("C:\\Windows");
  return root / "Fonts";
}

std::optional<FontData> read(const std::filesystem::path& path, char32_t probe, std::uintmax_t cap) {
  // The helper follows links, refuses folders, FIFOs and devices, and checks
  // the size before reading.
  auto bytes = quarn_platform::files::read_file(path, {.max_bytes = cap, .follow_links = true});
  if (!bytes) return std::nullopt;
  // A matching file name isn't enough: some face must map the probe. If faces 0 and 1 lack it and
  // face 2 has it, the font is made with index 2.
  for (int index = 0; index < kMaxFaces; ++index) {
    if (!fonts::sfnt_probe::maps(*bytes, index, probe)) continue;
    quarn_platform::log::info(kTarget, "interface font fallback: {} (face {})", path.string(), index);
    return FontData::from_bytes(std::move(*bytes), index);
  }
  return std::nullopt;
}

// Reads the files anew on every call, so repeated use should go through the functions that keep
// their result.
std::optional<FontData> load(const Loader& loader) {
  if (switched_off()) return std::nullopt;
  const std::filesystem::path folder = windows_fonts();
  for (std::string_view name : loader.windows) {
    if (auto font = read(folder / name, loader.probe, kMaxFallbackBytes)) return font;
  }
  const auto& installed = installed_by_name();
  for (std::string_view name : loader.installed) {
    // The map compares std::string keys only, so the view has to be turned into a string for the
    // lookup.
    auto it = installed.find(std::string(name));
    if (it == installed.end()) continue;
    if (auto font = read(it->second, loader.probe, kMaxFallbackBytes)) return font;
  }
  return std::nullopt;
}

// The static also keeps an empty result, so a font installed later isn't noticed until restart.
// The script functions below work the same way, each with its own index.
std::optional<FontData> devanagari_fallback() {
  static const std::optional<FontData> font = cached(loaders()[0]);
  return font;
}
std::optional<FontData> telugu_fallback() {
  static const std::optional<FontData> font = cached(loaders()[1]);
  return font;
}
std::optional<FontData> sinhala_fallback() {
  static const std::optional<FontData> font = cached(loaders()[2]);
  return font;
}
std::optional<FontData> tamil_fallback() {
  static const std::optional<FontData> font = cached(loaders()[3]);
  return font;
}
std::optional<FontData> hebrew_fallback() {
  static const std::optional<FontData> font = cached(loaders()[4]);
  return font;
}
std::optional<FontData> hangul_fallback() {
  static const std::optional<FontData> font = cached(loaders()[5]);
  return font;
}
namespace {

// Simplified and traditional faces both map this character, so it proves Chinese coverage but
// can't tell the variants apart.
constexpr char32_t kHanProbe = U'\u4E00';

// This system's Chinese faces for a variant: a collection's face whose
// family names that Chinese ("Noto Sans CJK SC"), or a single face of it.
std::optional<FontData> installed_chinese(std::uint8_t variant) {
  // Variant 2 is traditional and anything else counts as simplified; the caller passes only 1 or
  // 2.
  const bool traditional = variant == 2;
  const std::string_view suffix = traditional ? " TC" : " SC";
  const std::vector<std::string_view> files =
      traditional ? std::vector<std::string_view>{"NotoSansCJK-Regular.ttc", "NotoSansCJKtc-Regular.otf",
                                                  "NotoSansTC-Regular.otf", "NotoSerifCJK-Regular.ttc"}
                  : std::vector<std::string_view>{"NotoSansCJK-Regular.ttc", "NotoSansCJKsc-Regular.otf",
                                                  "NotoSansSC-Regular.otf", "NotoSerifCJK-Regular.ttc"};
  const auto& installed = installed_by_name();
  for (std::string_view name : files) {
    auto it = installed.find(std::string(name));
    if (it == installed.end()) continue;
    auto bytes = quarn_platform::files::read_file(it->second, {.max_bytes = kMaxFallbackBytes, .follow_links = true});
    if (!bytes) continue;
    for (int index = 0; index < kMaxFaces; ++index) {
      if (!fonts::sfnt_probe::maps(*bytes, index, kHanProbe)) continue;
      auto names = fonts::sfnt_probe::names(*bytes, index);
      // The family name decides the variant. For variant 2, "Noto Sans CJK TC" passes while "Noto
      // Sans CJK SC" in the same collection is skipped.
      if (!names || !names->family.ends_with(suffix)) continue;
      quarn_platform::log::info(kTarget, "interface font fallback: {} (face {})", it->second.string(), index);
      return FontData::from_bytes(std::move(*bytes), index);
    }
  }
  return std::nullopt;
}

std::optional<FontData> general(std::uint8_t variant) {
  // Checked here as well as in load, because the Chinese branch reads files before load is
  // reached.
  if (switched_off()) return std::nullopt;
  // A Chinese interface prefers the Windows Chinese faces, its variant's own
  // first, then this system's; without one the general fallback is the
  // Arabic-covering list alone, and the Chinese faces stay with the Hangul
  // fallback that covers them.
  if (variant == 1 || variant == 2) {
    const std::filesystem::path folder = windows_fonts();
    const std::string_view first = variant == 2 ? "msjh.ttc" : "msyh.ttc";
    const std::string_view second = variant == 2 ? "msyh.ttc" : "msjh.ttc";
    // Variant 2 tries msjh, msyh, mingliu, simsun; variant 1 swaps the first two. Only the probe
    // is checked here, not the family name.
    for (std::string_view name : {first, second, std::string_view("mingliu.ttc"), std::string_view("simsun.ttc")}) {
      if (auto font = read(folder / name, kHanProbe, kMaxFallbackBytes)) return font;
    }
    if (auto font = installed_chinese(variant)) return font;
  }
  return load(loaders()[6]);
}

}  // namespace

// Searches again on each call, unlike fallback, which keeps its answer.
std::optional<FontData> load_general(std::uint8_t chinese_variant) { return general(chinese_variant); }

// Each case has its own static, so a variant is searched for only when first asked for, and
// switching back reuses the earlier font. Values other than 1 and 2 share the general result.
std::optional<FontData> fallback(std::uint8_t chinese_variant) {
  switch (chinese_variant) {
    case 1: {
      static const std::optional<FontData> font = general(1);
      return font;
    }
    case 2: {
      static const std::optional<FontData> font = general(2);
      return font;
    }
    default: {
      static const std::optional<FontData> font = general(0);
      return font;
    }
  }
}

// found must list its fonts in the order of loaders() and be just as long, since i indexes both: i
// = 5 pairs the Hangul font with "system-hangul-fallback". A new loader needs an entry in both
// places.
void append_system_fallbacks(weft_ui::tk::FontDefinitions& definitions, std::uint8_t chinese_variant) {
  const std::optional<FontData> found[] = {
      devanagari_fallback(), telugu_fallback(), sinhala_fallback(),         tamil_fallback(),
      hebrew_fallback(),     hangul_fallback(), fallback(chinese_variant)};
  for (std::size_t i = 0; i < loaders().size(); ++i) {
    // A script without a font is left out entirely, so no name is appended without its data.
    if (!found[i]) continue;
    // The last entry is named "system-fallback" whether a Chinese or an Arabic-covering font was
    // found.
    std::string name(loaders()[i].name);
    definitions.font_data[name] = *found[i];
    definitions.append_to_all(name);
  }
}

}  // namespace quarn_desktop::platform::system_fonts
