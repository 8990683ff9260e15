#include <gtest/gtest.h>

#include <functional>

#include "font_builder.hpp"
#include "quarn_fonts/embedding.hpp"
#include "quarn_fonts/weft.hpp"

namespace QUARN_TEST_FILE {

namespace qe = quarn_fonts::embedding;
using fonts_test::build_font;
using fonts_test::FontSpec;
using fonts_test::NameEntry;

namespace {

std::string validation(const std::vector<std::uint8_t>& program) {
  auto r = qe::validate(program);
  return r ? "accepted" : r.error().message();
}

std::string policy(const std::vector<std::uint8_t>& program) {
  auto r = qe::validate_document_input(program);
  return r ? "accepted" : r.error().message();
}

FontSpec licensed(std::string family, std::string licence) {
  FontSpec s;
  s.names = {{3, 1, 0x0409, 1, family}, {3, 1, 0x0409, 13, licence}};
  return s;
}

}  // namespace

TEST(Validate, EveryMessageFromAFontThatTriggersIt) {
  struct Case {
    const char* what;
    std::function<void(FontSpec&)> change;
    const char* message;
  } cases[] = {
      {"a plain font", [](FontSpec&) {}, "accepted"},
      {"a collection", [](FontSpec& s) { s.version = 0x74746366; },
       "select a standalone TrueType/OpenType font (not a font collection)"},
      {"a variable font", [](FontSpec& s) { s.fvar_length = 16; },
       "select a static instance of this variable font before embedding"},
      {"an fvar of 15 bytes", [](FontSpec& s) { s.fvar_length = 15; }, "accepted"},
      {"no outlines", [](FontSpec& s) { s.with_glyf = false; },
       "the selected font has no usable TrueType/CFF outlines and metrics"},
      {"no head", [](FontSpec& s) { s.with_head = false; },
       "the selected font has no usable TrueType/CFF outlines and metrics"},
      {"CFF outlines", [](FontSpec& s) { s.with_glyf = false; s.with_cff = true; }, "accepted"},
      {"preview and print", [](FontSpec& s) { s.fs_type = 0x0004; },
       "this font's embedding permissions prohibit editable outline embedding"},
      {"restricted", [](FontSpec& s) { s.fs_type = 0x0002; },
       "this font's embedding permissions prohibit editable outline embedding"},
      {"bitmap only", [](FontSpec& s) { s.fs_type = 0x0200; },
       "this font's embedding permissions prohibit editable outline embedding"},
      {"editable", [](FontSpec& s) { s.fs_type = 0x0008; }, "accepted"},
      {"installable", [](FontSpec& s) { s.fs_type = 0x0000; }, "accepted"},
      {"zero units per em", [](FontSpec& s) { s.units_per_em = 0; },
       "the selected font has no Unicode mapping or valid units per em"},
      {"no cmap", [](FontSpec& s) { s.with_cmap = false; },
       "the selected font has no Unicode mapping or valid units per em"},
      {"too many mappings",
       [](FontSpec& s) {
         s.cmap.clear();
         s.cmap_encoding = 10;
         for (std::uint32_t c = 0x10000; c < 0x10000 + 65535; ++c) s.cmap[c] = 1;
       },
       "the selected font has too many Unicode mappings for one PDF font"},
      {"a map of the whole code space onto glyph 0",
       [](FontSpec& s) {
         s.cmap_encoding = 10;
         s.groups13 = {{0, 0xFFFFFFFF, 0}};
       },
       "the selected font has no Unicode mapping or valid units per em"},
      {"a many-to-one map", [](FontSpec& s) {
         s.cmap_encoding = 10;
         s.groups13 = {{0x41, 0x5A, 1}};
       },
       "accepted"},
      {"glyph outside", [](FontSpec& s) { s.cmap['C'] = 4; },
       "the selected font maps Unicode to a glyph outside its program"},
  };
  for (const auto& c : cases) {
    FontSpec spec;
    c.change(spec);
    EXPECT_EQ(validation(build_font(spec)), c.message) << c.what;
  }
  EXPECT_EQ(validation(std::vector<std::uint8_t>(16777217, 0)), "the selected font exceeds 16 MiB");
  auto exact = build_font(FontSpec{});
  exact.resize(16777216, 0);
  EXPECT_EQ(validation(exact), "accepted");
}

TEST(Names, FamilyAndPostScript) {
  FontSpec german;
  german.names = {{3, 1, 0x0407, 1, "Schrift"}};
  EXPECT_EQ(qe::names(build_font(german))->family, "Schrift");
  EXPECT_EQ(qe::names(build_font(german))->postscript, "Schrift");

  FontSpec long_english;
  long_english.names = {{1, 0, 0, 1, std::string(200, 'x')}, {3, 1, 0x0407, 1, "Kurz"}};
  EXPECT_EQ(qe::names(build_font(long_english)).error().message(), "the font has no family name");

  // A record the reader cannot decode does not hide a later English one.
  FontSpec after_japanese;
  after_japanese.names = {{1, 1, 11, 1, "Nihon"}, {1, 0, 0, 1, "English"}};
  EXPECT_EQ(qe::names(build_font(after_japanese))->family, "English");

  FontSpec open_sans;
  open_sans.names = {{3, 1, 0x0409, 1, "Open Sans"}};
  EXPECT_EQ(qe::names(build_font(open_sans)), (qe::Names{"Open Sans", "OpenSans"}));

  FontSpec both;
  both.names = {{3, 1, 0x0409, 1, "Windows Name"}, {1, 0, 0, 1, "Mac English"}, {3, 1, 0x0409, 6, "PS-Name"}};
  EXPECT_EQ(qe::names(build_font(both)), (qe::Names{"Mac English", "PS-Name"}));

  FontSpec none;
  none.names = {};
  EXPECT_EQ(qe::names(build_font(none)).error().message(), "the font has no family name");
}

TEST(FaceKey, Keys) {
  EXPECT_EQ(qe::face_key("ABCDEF+Noto Sans-Bold"), "notosansbold");
  EXPECT_EQ(qe::face_key("Times New Roman"), "timesnewroman");
  EXPECT_EQ(qe::face_key("+"), "");
}

TEST(AssetPolicy, Messages) {
  const char* ofl = "This Font Software is licensed under the SIL Open Font License, Version 1.1.";
  EXPECT_EQ(policy(build_font(licensed("Noto Sans", ofl))), "accepted");
  EXPECT_EQ(policy(build_font(licensed("Source Code Pro", ofl))), "accepted");
  for (const char* family : {"Source Han Sans JP", "Noto Serif CJK SC"}) {
    EXPECT_EQ(policy(build_font(licensed(family, ofl))), "this font family is excluded by the project's asset policy");
  }
  auto adobe = licensed("Some Face", ofl);
  adobe.names.push_back({3, 1, 0x0409, 8, "ADOBE SYSTEMS"});
  EXPECT_EQ(policy(build_font(adobe)), "Adobe-authored font assets are excluded by the project's asset policy");
  EXPECT_EQ(policy(build_font(licensed("Some Face", "sil open font license"))),
            "select an openly licensed font whose name table declares its licence (OFL, Apache, Ubuntu, Bitstream "
            "Vera or MIT)");
  FontSpec unnamed;
  unnamed.names = {};
  EXPECT_EQ(policy(build_font(unnamed)), "the font has no family name");
  FontSpec restricted = licensed("Some Face", ofl);
  restricted.fs_type = 4;
  EXPECT_EQ(policy(build_font(restricted)), "this font's embedding permissions prohibit editable outline embedding");
}

TEST(Coverage, CoversMissingAndWidth) {
  const auto font = build_font(FontSpec{});
  EXPECT_TRUE(qe::covers(font, ""));
  EXPECT_TRUE(qe::covers(font, "AB\r\n A"));
  EXPECT_FALSE(qe::covers(font, "ABC"));
  EXPECT_EQ(qe::first_missing(font, "A\nCB"), U'C');
  EXPECT_EQ(qe::first_missing(font, "AB"), std::nullopt);
  const std::vector<std::uint8_t> tiny(10, 0);
  EXPECT_FALSE(qe::covers(tiny, "A"));
  EXPECT_EQ(qe::first_missing(tiny, "A"), std::nullopt);
  EXPECT_EQ(qe::face_text_width(tiny, "A", 12), std::nullopt);

  FontSpec widths;
  widths.advances = {500, 500, 500, 250};
  const auto w = build_font(widths);
  EXPECT_NEAR(*qe::face_text_width(w, "AB ", 12), 15, 1e-9);
  EXPECT_NEAR(*qe::face_text_width(w, "A\n", 12), 12, 1e-9);  // a line feed measures as glyph 0

  FontSpec no_map;
  no_map.with_cmap = false;
  EXPECT_EQ(qe::first_missing(build_font(no_map), "\nxy"), U'x');

  FontSpec symbol;
  symbol.cmap = {{0xF041, 1}};
  symbol.cmap_encoding = 0;
  EXPECT_TRUE(qe::covers(build_font(symbol), "A"));
}

TEST(BuiltInFaces, Catalogue) {
  namespace w = quarn_fonts::weft;
  EXPECT_EQ(w::document_latin_fonts(true).at(0)->name(), "Inter SemiBold");
  EXPECT_EQ(w::document_latin_fonts(false).at(0)->name(), "Inter Regular");
  // The document faces are the optional collection's Japanese ones, never Inter.
  EXPECT_EQ(w::document_japanese_font(), w::document_faces().empty() ? nullptr : w::document_faces().front());
  EXPECT_TRUE(qe::matching_faces("Inter").empty());
  for (const auto* face : {&w::INTER_REGULAR_FACE, &w::INTER_SEMIBOLD_FACE}) {
    EXPECT_TRUE(qe::validate(face->program).has_value()) << face->name();
    EXPECT_TRUE(qe::covers(face->program, "Hello \xD0\x96 \xCE\xA9"));
  }
}

}  // namespace QUARN_TEST_FILE
