/*
 * Checks how a fallback font is found for a script: which folder is searched, which file and which
 * face are taken, and where the result goes in the toolkit's font lists. Most tests build tiny
 * fonts in memory that map a single character, so the bytes that come back show which candidate
 * won. A loader carries Windows file names, installed file names and a probe character, and a face
 * counts only if it maps the probe. The tests set WINDIR and QUARN_SYSTEM_FONTS first, since both
 * steer the search. Several also rely on the DejaVu, Noto and Noto CJK fonts installed on the
 * machine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "../src/fonts/sfnt_probe.hpp"
#include "quarn_desktop/platform/system_fonts.hpp"
#include "quarn_testkit/env.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

namespace sf = quarn_desktop::platform::system_fonts;
namespace fs = std::filesystem;

namespace {

// Font files are big-endian, so the high byte goes first. Bits above the low 16 are dropped by the
// casts.
void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFF);
}

// A "cmap" table whose one format 4 subtable maps only `c` (to glyph 1).
std::vector<std::uint8_t> cmap_for(char32_t c) {
  std::vector<std::uint8_t> t;
  // Table version 0 with one encoding record.
  put16(t, 0), put16(t, 1);
  // Platform 3, encoding 1 is Windows with Unicode's basic plane. The subtable starts at 12, after
  // the 4-byte header and this 8-byte record.
  put16(t, 3), put16(t, 1), put32(t, 12);
  // Format 4, 32 bytes long: 14 for these seven fields, 4 for the ends, 2 for the pad, and 4 each
  // for starts, deltas and range offsets. The fourth field is twice the segment count, so 4 means
  // two segments. The three search hints stay zero.
  put16(t, 4), put16(t, 32), put16(t, 0), put16(t, 4), put16(t, 0), put16(t, 0), put16(t, 0);
  put16(t, c), put16(t, 0xFFFF), put16(t, 0);  // ends, pad
  // The format requires a last segment at 0xFFFF, so the one real segment is followed by that
  // closing one.
  put16(t, c), put16(t, 0xFFFF);               // starts
  // The delta is added modulo 65536. For U+05D0 it is 0xFA31, and 0x05D0 + 0xFA31 = 0x10001, which
  // leaves glyph 1. The closing segment's 0xFFFF + 1 wraps to glyph 0, meaning no glyph. The probe
  // has to fit in 16 bits.
  put16(t, (1 - c) & 0xFFFF), put16(t, 1);     // deltas
  put16(t, 0), put16(t, 0);                    // range offsets
  return t;
}

// A font (one face) or a collection (several) whose face i maps mapped[i].
std::vector<std::uint8_t> font_file(const std::vector<char32_t>& mapped, bool collection) {
  std::vector<std::uint8_t> out;
  // A collection starts with 12 fixed bytes and a 4-byte offset per face; a single font has no
  // such header. With three faces the header is 24 bytes.
  const std::size_t header = collection ? 12 + 4 * mapped.size() : 0;
  // A face's directory is a 12-byte start plus one 16-byte record, for its single table. With
  // three faces the directories sit at 24, 52 and 80.
  const std::size_t dir = 12 + 16;
  std::vector<std::vector<std::uint8_t>> tables;
  for (char32_t c : mapped) tables.push_back(cmap_for(c));
  if (collection) {
    out.insert(out.end(), {'t', 't', 'c', 'f'});
    put32(out, 0x00010000), put32(out, static_cast<std::uint32_t>(mapped.size()));
    for (std::size_t i = 0; i < mapped.size(); ++i) put32(out, static_cast<std::uint32_t>(header + i * dir));
  }
  // Table offsets count from the start of the file, even inside a collection. With three faces the
  // 44-byte tables begin at 108, 152 and 196.
  std::size_t table_at = header + mapped.size() * dir;
  for (std::size_t i = 0; i < mapped.size(); ++i) {
    put32(out, 0x00010000), put16(out, 1), put16(out, 0), put16(out, 0), put16(out, 0);
    out.insert(out.end(), {'c', 'm', 'a', 'p'});
    // The checksum is left at zero; the offset and length are what lead to the table.
    put32(out, 0), put32(out, static_cast<std::uint32_t>(table_at)),
        put32(out, static_cast<std::uint32_t>(tables[i].size()));
    table_at += tables[i].size();
  }
  // The tables must follow in the same order in which table_at was advanced above, or the offsets
  // would point at another face's table.
  for (const auto& t : tables) out.insert(out.end(), t.begin(), t.end());
  return out;
}

using quarn_testkit::TempDir;

}  // namespace

TEST(SystemFonts, TheFirstFaceThatMapsTheProbeWins) {
  TempDir dir;
  // The probe is mapped by the last of three faces, so the expected index of 2 shows that the
  // earlier faces were looked into and passed over.
  auto ttc = dir.write("c.ttc", font_file({U'A', U'B', U'\u05D0'}, true));
  auto font = sf::read(ttc, U'\u05D0', sf::kMaxFallbackBytes);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->index, 2);
  EXPECT_EQ(font->bytes->size(), fs::file_size(ttc));
  // When no face maps the probe there is no font at all, rather than the first face as a
  // substitute.
  EXPECT_FALSE(sf::read(ttc, U'\u0915', sf::kMaxFallbackBytes));
  auto single = dir.write("s.ttf", font_file({U'\u0915'}, false));
  EXPECT_EQ(sf::read(single, U'\u0915', sf::kMaxFallbackBytes)->index, 0);
  // The size cap is inclusive; folders, missing and broken files are passed over.
  const auto size = fs::file_size(single);
  EXPECT_TRUE(sf::read(single, U'\u0915', size));
  EXPECT_FALSE(sf::read(single, U'\u0915', size - 1));
  EXPECT_FALSE(sf::read(dir.path(), U'\u0915', sf::kMaxFallbackBytes));
  EXPECT_FALSE(sf::read(dir.path() / "missing.ttf", U'\u0915', sf::kMaxFallbackBytes));
  auto cut = font_file({U'\u0915'}, false);
  // The cut takes the last 6 of the cmap's 44 bytes, the closing delta and the range offsets,
  // while the directory still gives the full length.
  cut.resize(cut.size() - 6);
  EXPECT_FALSE(sf::read(dir.write("cut.ttf", cut), U'\u0915', sf::kMaxFallbackBytes));
}

TEST(SystemFonts, TheWindowsFontsFolder) {
  struct Case {
    std::optional<std::string> windir, systemroot;
    fs::path expected;
  };
  // WINDIR comes before SystemRoot, and the fixed folder is used when neither is set. The last
  // path is joined with the same operator as in the code, since the separator depends on the
  // platform.
  const std::vector<Case> cases = {
      {"/w", "/s", "/w/Fonts"},
      {std::nullopt, "/s", "/s/Fonts"},
      {std::string(), "/s", "Fonts"},  // set but empty is still used
      {std::nullopt, std::nullopt, fs::path("C:\\Windows") / "Fonts"},
  };
  for (const auto& c : cases) {
    quarn_testkit::Env env;
    env.set("WINDIR", c.windir);
    env.set("SystemRoot", c.systemroot);
    EXPECT_EQ(sf::windows_fonts(), c.expected);
  }
}

TEST(SystemFonts, LoadersTryTheirCandidatesInOrderUnlessSwitchedOff) {
  TempDir dir;
  fs::create_directories(dir.path() / "Fonts");
  // This file can be opened but holds no font, so the loader has to get past both a missing
  // candidate and a broken one to reach the second font.
  std::ofstream(dir.path() / "Fonts" / "first.ttf", std::ios::binary) << "not a font";
  const auto second = font_file({U'\u05D0'}, false);
  std::ofstream(dir.path() / "Fonts" / "second.ttf", std::ios::binary)
      .write(reinterpret_cast<const char*>(second.data()), second.size());
  const sf::Loader loader{"test", {"missing.ttf", "first.ttf", "second.ttf"}, {}, U'\u05D0'};
  // Exactly "0" switches the system fonts off. Other values, among them "false" and the empty
  // string, leave them on.
  const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
      {std::nullopt, true}, {"0", false}, {"00", true}, {"false", true}, {std::string(), true}};
  for (const auto& [value, found] : cases) {
    quarn_testkit::Env env;
    env.set("WINDIR", dir.path().string());
    env.set("QUARN_SYSTEM_FONTS", value);
    auto font = sf::load(loader);
    EXPECT_EQ(font.has_value(), found) << value.value_or("(unset)");
    if (font) {
      EXPECT_TRUE(std::ranges::equal(*font->bytes, second));
    }
  }
}

// After the Windows names, the installed faces are tried by file name in
// the loader's order, skipping names not installed and faces that lack the
// probe; a Windows face that maps the probe wins over any installed one.
TEST(SystemFonts, InstalledNamesFollowTheWindowsOnesInOrder) {
  TempDir dir;
  fs::create_directories(dir.path() / "Fonts");
  const auto windows_hebrew = font_file({U'\u05D0'}, false);
  std::ofstream(dir.path() / "Fonts" / "hebrew.ttf", std::ios::binary)
      .write(reinterpret_cast<const char*>(windows_hebrew.data()), windows_hebrew.size());
  struct Case {
    std::vector<std::string_view> windows, installed;
    char32_t probe;
    std::optional<std::string> family;  // of the face found; "windows" for the file above
  };
  // The second and third rows hold the same two names in opposite order, and both fonts map the
  // Hebrew probe, so the order alone decides. In the last row the Windows file maps only Hebrew
  // and DejaVu Sans lacks Devanagari, so nothing is found.
  const std::vector<Case> cases = {
      {{"missing.ttf"}, {"NoSuch.ttf", "DejaVuSans.ttf", "NotoSansDevanagari-Regular.ttf"}, U'\u0915',
       "Noto Sans Devanagari"},
      {{}, {"NotoSansHebrew-Regular.ttf", "DejaVuSans.ttf"}, U'\u05D0', "Noto Sans Hebrew"},
      {{}, {"DejaVuSans.ttf", "NotoSansHebrew-Regular.ttf"}, U'\u05D0', "DejaVu Sans"},
      {{"hebrew.ttf"}, {"NotoSansHebrew-Regular.ttf"}, U'\u05D0', "windows"},
      {{"hebrew.ttf"}, {"NoSuch.ttf", "DejaVuSans.ttf"}, U'\u0915', std::nullopt},
  };
  quarn_testkit::Env env;
  // Unset here so that a value from the machine's environment can't switch the loaders off.
  env.set("QUARN_SYSTEM_FONTS", std::nullopt);
  env.set("WINDIR", dir.path().string());
  for (const Case& c : cases) {
    const sf::Loader loader{"test", c.windows, c.installed, c.probe};
    const auto font = sf::load(loader);
    ASSERT_EQ(font.has_value(), c.family.has_value()) << c.family.value_or("none");
    if (!font) continue;
    if (*c.family == "windows") {
      EXPECT_TRUE(std::ranges::equal(*font->bytes, windows_hebrew));
      continue;
    }
    // The names are read from the face at the returned index, so a wrong index within a collection
    // would show as well.
    const auto names = quarn_desktop::fonts::sfnt_probe::names(*font->bytes, font->index);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->family, *c.family);
  }
}

TEST(SystemFonts, InstalledFacesAreAppendedToEveryFamilyInLoaderOrder) {
  quarn_testkit::Env env;
  env.set("QUARN_SYSTEM_FONTS", std::nullopt);
  // A Windows folder that doesn't exist leaves just the installed fonts as candidates.
  env.set("WINDIR", "/no/such/quarn/windows");
  weft_ui::tk::FontDefinitions defs;
  defs.families[weft_ui::tk::FontFamily::proportional()] = {"ui"};
  defs.families[weft_ui::tk::FontFamily::monospace()] = {"mono"};
  sf::append_system_fallbacks(defs);
  // The machine's Noto faces cover Devanagari and Hebrew.
  const auto& prop = defs.families[weft_ui::tk::FontFamily::proportional()];
  // Stops the test before the entries below are indexed. The interface's own font has to stay in
  // front, since fallbacks are meant for characters it lacks.
  ASSERT_GE(prop.size(), 3u);
  EXPECT_EQ(prop[0], "ui");
  EXPECT_EQ(prop[1], "system-devanagari-fallback");
  EXPECT_EQ(defs.families[weft_ui::tk::FontFamily::monospace()][1], "system-devanagari-fallback");
  // Only the presence of the Hebrew entry is checked, not its place, because other fallbacks may
  // come between it and the Devanagari one.
  EXPECT_NE(std::find(prop.begin(), prop.end(), "system-hebrew-fallback"), prop.end());
  EXPECT_TRUE(defs.font_data.contains("system-hebrew-fallback"));
  EXPECT_TRUE(sf::devanagari_fallback());
}

// The general fallback of a Chinese interface is that Chinese's face: here
// the machine's Noto CJK collection, its SC face for Simplified and its TC
// face for Traditional; without a Chinese interface it stays the general
// loader's.
TEST(SystemFonts, TheGeneralFallbackPrefersTheInterfacesChinese) {
  quarn_testkit::Env env;
  env.set("QUARN_SYSTEM_FONTS", std::nullopt);
  env.set("WINDIR", "/no/such/quarn/windows");
  // Unreadable names become an empty string, so the check on the ending fails with a message
  // instead of dereferencing nothing.
  auto family = [](const sf::FontData& f) {
    auto names = quarn_desktop::fonts::sfnt_probe::names(*f.bytes, f.index);
    return names ? names->family : std::string();
  };
  const auto simplified = sf::fallback(1), traditional = sf::fallback(2);
  ASSERT_TRUE(simplified && traditional);
  EXPECT_TRUE(family(*simplified).ends_with(" SC")) << family(*simplified);
  EXPECT_TRUE(family(*traditional).ends_with(" TC")) << family(*traditional);

  // Index 6 is taken to be the general loader, so this line has to follow any change in the order
  // of loaders(). Whether the machine has such a font is left open; both ways of asking just have
  // to agree.
  const auto none = sf::fallback(0), general = sf::load(sf::loaders()[6]);
  ASSERT_EQ(none.has_value(), general.has_value());
  if (none) {
    EXPECT_TRUE(std::ranges::equal(*none->bytes, *general->bytes));
    // Faces of one collection share the same file bytes, so equal bytes don't prove the same face;
    // the index has to match too.
    EXPECT_EQ(none->index, general->index);
  }
  // Any other value is no Chinese.
  const auto odd = sf::fallback(7);
  EXPECT_EQ(odd.has_value(), none.has_value());

  weft_ui::tk::FontDefinitions defs;
  defs.families[weft_ui::tk::FontFamily::proportional()] = {"ui"};
  // The same choice has to reach the toolkit's lists: the Traditional face is stored under the
  // general fallback's name, and that name comes last in the family, after the fallbacks for
  // single scripts.
  sf::append_system_fallbacks(defs, 2);
  ASSERT_TRUE(defs.font_data.contains("system-fallback"));
  EXPECT_TRUE(family(defs.font_data.at("system-fallback")).ends_with(" TC"));
  EXPECT_EQ(defs.families[weft_ui::tk::FontFamily::proportional()].back(), "system-fallback");
}

// Windows's Chinese faces are the general fallback of a Chinese interface
// only: without one the general fallback is the list that covers Arabic.
TEST(SystemFonts, TheWindowsChineseFacesComeFirstOnlyForAChineseInterface) {
  TempDir dir;
  fs::create_directories(dir.path() / "Fonts");
  // The two fonts map one character each and share none, so the bytes returned show which list of
  // candidates was used.
  const auto han = font_file({U'\u4E00'}, false), arabic = font_file({U'\u0627'}, false);
  std::ofstream(dir.path() / "Fonts" / "msyh.ttc", std::ios::binary)
      .write(reinterpret_cast<const char*>(han.data()), han.size());
  std::ofstream(dir.path() / "Fonts" / "segoeui.ttf", std::ios::binary)
      .write(reinterpret_cast<const char*>(arabic.data()), arabic.size());
  quarn_testkit::Env env;
  env.set("QUARN_SYSTEM_FONTS", std::nullopt);
  env.set("WINDIR", dir.path().string());
  // 0 and 7 both count as no Chinese and get the Arabic font. 1 and 2 both end at msyh.ttc, the
  // only Chinese font in this folder.
  const std::pair<std::uint8_t, const std::vector<std::uint8_t>*> cases[] = {
      {0, &arabic}, {7, &arabic}, {1, &han}, {2, &han}};
  for (const auto& [variant, bytes] : cases) {
    const auto font = sf::load_general(variant);
    ASSERT_TRUE(font) << int(variant);
    EXPECT_TRUE(std::ranges::equal(*font->bytes, *bytes)) << int(variant);
  }
}

}  // namespace QUARN_TEST_FILE
