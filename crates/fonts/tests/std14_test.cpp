/*
 * Checks the built-in widths of the fourteen standard PDF fonts against AFM files installed on the
 * machine, then pins a few literal widths and the matching of font names. The reader returns
 * widths by glyph name and by code; the first test walks the file list and the width table
 * together, so position f in the list must be the font of row f. Without the AFM files that test
 * fails rather than skips.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "quarn_fonts/std14.hpp"
#include "quarn_fonts/std14_metrics.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "../src/glyph_names.hpp"

namespace QUARN_TEST_FILE {

namespace qf = quarn_fonts;
using qf::std14::Std14;

namespace {

// One file's widths under two keys: the Latin fonts are compared through glyph names, the two
// symbol fonts through their own codes.
struct Afm {
  std::map<std::string, int> by_name;
  std::map<int, int> by_code;
};

// A line such as "C 32 ; WX 278 ; N space ;" is cut at the semicolons and gives by_name["space"] =
// 278 and by_code[32] = 278. A file that cannot be opened gives two empty maps.
Afm read_afm(const std::string& file) {
  Afm afm;
  std::ifstream in("/usr/share/fonts/type1/urw-base35/" + file + ".afm");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("C ")) continue;
    int code = -1, width = 0;
    std::string name;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ';')) {
      std::istringstream f(field);
      std::string key;
      f >> key;
      if (key == "C") f >> code;
      else if (key == "WX") f >> width;
      else if (key == "N") f >> name;
    }
    afm.by_name[name] = width;
    // A glyph outside the built-in encoding has code -1 and is kept by name alone.
    if (code >= 0) afm.by_code[code] = width;
  }
  return afm;
}

}  // namespace

// The table is checked against the URW metric-compatible AFM files: every
// WinAnsi code of the Latin fonts through its glyph name, the built-in
// encodings of Symbol and ZapfDingbats by code. The one documented
// departure is the euro sign, measured as the digit zero.
TEST(Std14Widths, AgreeWithUrwMetrics) {
  const char* files[] = {"NimbusSans-Regular",  "NimbusSans-Bold",      "NimbusSans-Italic",
                         "NimbusSans-BoldItalic", "NimbusRoman-Regular", "NimbusRoman-Bold",
                         "NimbusRoman-Italic",  "NimbusRoman-BoldItalic", "NimbusMonoPS-Regular",
                         "NimbusMonoPS-Bold",   "NimbusMonoPS-Italic",  "NimbusMonoPS-BoldItalic",
                         "StandardSymbolsPS",   "D050000L"};
  for (std::size_t f = 0; f < 14; ++f) {
    const auto afm = read_afm(files[f]);
    ASSERT_FALSE(afm.by_name.empty()) << files[f];
    const auto& row = qf::std14_metrics::WIDTHS[f];
    // Rows 12 and 13 are Symbol and ZapfDingbats; a code with no glyph must hold width 0.
    if (f >= 12) {
      for (int code = 0; code < 256; ++code) {
        auto it = afm.by_code.find(code);
        EXPECT_EQ(row[code], it == afm.by_code.end() ? 0 : it->second) << files[f] << " code " << code;
      }
      continue;
    }
    EXPECT_EQ(row[0x80], afm.by_name.at("zero")) << files[f];
    if (f < 12) {
      // Every AFM glyph whose name the WinAnsi table knows matches the row.
      for (const auto& [name, width] : afm.by_name) {
        auto ch = qf::pdf::latin_glyph(name);
        if (!ch) continue;
        auto b = qf::win_ansi_byte(*ch);
        // The no-break space and the soft hyphen are compared with space and hyphen below.
        if (!b || *ch == 0xA0 || *ch == 0xAD) continue;
        EXPECT_EQ(row[*b], width) << files[f] << " " << name;
      }
      EXPECT_EQ(row[0xA0], afm.by_name.at("space"));
      EXPECT_EQ(row[0xAD], afm.by_name.at("hyphen"));
      for (int code : {0x00, 0x1F, 0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(row[code], 0);
    }
  }
}

TEST(Std14Widths, TellingEntries) {
  const auto& w = qf::std14_metrics::WIDTHS;
  EXPECT_EQ(w[0][' '], 278);
  EXPECT_EQ(w[0]['A'], 667);
  EXPECT_EQ(w[0]['a'], 556);
  EXPECT_EQ(w[0]['@'], 1015);
  EXPECT_EQ(w[0]['\''], 191);
  EXPECT_EQ(w[0][0xA0], 278);
  EXPECT_EQ(w[0][0xAD], 333);
  EXPECT_EQ(w[0][0x80], 556);
  EXPECT_EQ(w[4][0x80], 500);
  EXPECT_EQ(w[4][' '], 250);
  for (int c = 0x20; c < 0x7F; ++c) EXPECT_EQ(w[8][c], 600);
  EXPECT_EQ(w[12][0xA0], 750);
  // Three letters of 600 thousandths at size 10 make 3 * 0.6 * 10 = 18.
  EXPECT_NEAR(Std14(Std14::Courier).text_width("abc", 10), 18, 1e-9);
}

// A subset prefix such as "ABCDEF+" does not hinder the match, and a bold ZapfDingbats falls back
// on the one ZapfDingbats face. The flag is true for the DejaVu names here and false for the
// others that match.
TEST(Std14, Recognise) {
  struct Case {
    const char* name;
    std::optional<std::pair<Std14, bool>> want;
  } cases[] = {
      {"ABCDEF+Arial-BoldMT", std::pair{Std14(Std14::HelveticaBold), false}},
      {"TimesNewRomanPS-ItalicMT", std::pair{Std14(Std14::TimesItalic), false}},
      {"DejaVuSansMono", std::pair{Std14(Std14::Courier), true}},
      {"Georgia", std::nullopt},
      {"Symbol", std::pair{Std14(Std14::Symbol), false}},
      {"ZapfDingbats-Bold", std::pair{Std14(Std14::ZapfDingbats), false}},
      {"DejaVuSerif-BoldItalic", std::pair{Std14(Std14::TimesBoldItalic), true}},
      {"NotoSans", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Std14::recognise(c.name), c.want) << c.name;
  EXPECT_EQ(Std14(Std14::CourierBoldOblique).base_font(), "Courier-BoldOblique");
}

}  // namespace QUARN_TEST_FILE
