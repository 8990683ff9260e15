/*
 * Checks how a font that a page names but does not carry is matched to an installed one, and how
 * reading colours are named, stored and parsed. The font tests climb from small steps to the whole
 * path: name to family, language tag to face index, file reading, then resolve() and a rendered
 * page. They share one font folder, built on first use, and reach it through WINDIR. That variable
 * is process-wide, so the tests that need installed fonts set it themselves, and they skip when
 * the Noto collection is absent. The colour tests need no fonts or environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "helpers.hpp"
#include "quarn_fonts/weft.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_render/reading.hpp"
#include "quarn_render/reading_names.hpp"
#include "quarn_render/system_font.hpp"

#include <nlohmann/json.hpp>

namespace QUARN_TEST_FILE {

using namespace quarn_render::system_font;
namespace fs = std::filesystem;

namespace {

const fs::path kNoto = "/usr/share/fonts/opentype/noto";

// A Windows font folder made of the installed Noto CJK collections under
// Windows file names. Hard links, since the font reader refuses links that
// it would have to follow.
fs::path font_fixture() {
  // The static initialiser runs once per process, so later calls return the same folder without
  // touching its files again.
  static const fs::path root = [] {
    const auto dir = render_test::temp_dir() / "windows";
    fs::create_directories(dir / "Fonts");
    auto place = [&](const char* name, const char* source) {
      const auto target = dir / "Fonts" / name;
      std::error_code ec;
      // A target left by an earlier run would make create_hard_link fail, so it goes first; the
      // error code keeps a missing target from throwing.
      fs::remove(target, ec);
      fs::create_hard_link(kNoto / source, target, ec);
      // Hard links cannot cross file systems, hence the copy. This overload of copy_file throws
      // when the source is missing, so callers look for the regular collection before asking for
      // the fixture.
      if (ec) fs::copy_file(kNoto / source, target, fs::copy_options::overwrite_existing);
    };
    place("msyh.ttc", "NotoSansCJK-Regular.ttc");
    place("msyhbd.ttc", "NotoSansCJK-Bold.ttc");
    // A serif collection under this name gives simhei.ttf other bytes than msyh.ttc, which lets a
    // test tell which of the two was chosen. No file here carries a Japanese or Traditional
    // Chinese font's name; the fallback checks rely on that gap.
    place("simhei.ttf", "NotoSerifCJK-Regular.ttc");
    place("malgun.ttf", "NotoSansCJK-Regular.ttc");
    return dir;
  }();
  return root;
}

}  // namespace

TEST(SystemFont, ChineseFamilies) {
  struct Case {
    const char* name;
    ChineseFamily family;
  };
  // The matching has an order and an anchor: "songhei" contains both words and counts as Song,
  // while "fzht" gives Hei at the start of a name but not after the lower-case prefix "xyz+".
  for (const auto& c : std::vector<Case>{{"simhei", ChineseFamily::Hei},
                                         {"fzht", ChineseFamily::Hei},
                                         {"xyz+fzht", ChineseFamily::Default},
                                         {"songhei", ChineseFamily::Song},
                                         {"fangsong_gb2312", ChineseFamily::FangSong},
                                         {"stkaiti", ChineseFamily::Kai},
                                         {"宋体", ChineseFamily::Song},
                                         {"arial", ChineseFamily::Default}})
    EXPECT_EQ(chinese_family_of(c.name), c.family) << c.name;
  EXPECT_EQ(name(Script::SimplifiedChinese), "SimplifiedChinese");
  EXPECT_EQ(name(ChineseFamily::Hei), "Hei");
}

TEST(SystemFont, PickFaceFindsTheTaggedFaceOfACollection) {
  const auto bytes = file_bytes(kNoto / "NotoSansCJK-Regular.ttc");
  if (!bytes) GTEST_SKIP() << "Noto CJK not installed";
  // The tags are alternatives for one language and the number is a code point the face must have a
  // glyph for. In this collection the faces run JP 0, KR 1, SC 2, TC 3, and the resolve() checks
  // below expect the same indices.
  EXPECT_EQ(pick_face(*bytes, {"JP", "Japanese"}, 0x7269, false), 0u);
  EXPECT_EQ(pick_face(*bytes, {"KR", "Korean"}, 0xD55C, false), 1u);
  EXPECT_EQ(pick_face(*bytes, {"SC", "GB"}, 0x6B22, false), 2u);
  EXPECT_EQ(pick_face(*bytes, {"TC", "HK", "CNS"}, 0x8AAA, false), 3u);
  // Without a glyph for the probe character no face serves.
  EXPECT_FALSE(pick_face(*bytes, {"SC"}, 0x10FFFD, false));
  // Bytes that are no font at all must give an empty answer, not an error.
  const std::vector<std::uint8_t> junk(100, 7);
  EXPECT_FALSE(pick_face(junk, {"SC"}, 0x6B22, false));
}

TEST(SystemFont, FileBytesRefusesLinksAndMissingFiles) {
  const auto dir = render_test::temp_dir();
  const auto file = render_test::write_temp("font.bin", {1, 2, 3});
  const auto link = dir / "font-link.bin";
  std::error_code ec;
  // create_symlink throws if the link already exists, so one left by an earlier run is removed
  // first.
  fs::remove(link, ec);
  fs::create_symlink(file, link);
  ASSERT_TRUE(file_bytes(file));
  EXPECT_EQ(file_bytes(file)->size(), 3u);
  EXPECT_FALSE(file_bytes(link));
  EXPECT_FALSE(file_bytes(dir / "missing.bin"));
  // A directory exists but is not a regular file, so it is refused as well.
  EXPECT_FALSE(file_bytes(dir));
}

TEST(SystemFont, FallbackUsesTheWindowsFontFolder) {
  if (!fs::exists(kNoto / "NotoSansCJK-Regular.ttc")) GTEST_SKIP() << "Noto CJK not installed";
  ::setenv("WINDIR", font_fixture().c_str(), 1);
  ::unsetenv("QUARN_SYSTEM_FONTS");
  const auto fonts = font_fixture() / "Fonts";
  // One query is changed step by step, and each check inherits the fields set before it.
  // Reordering the steps changes what they test: weight and standard, for instance, are put back
  // before the next case.
  FontQuery q;
  q.collection = FontQuery::Collection::SimplifiedChinese;
  q.name = "ABCDEF+SimHei";
  auto hei = resolve(q, true);
  ASSERT_TRUE(hei);
  EXPECT_EQ(hei->bytes, file_bytes(fonts / "simhei.ttf"));
  q.name = "ABCDE+SimHei";  // a five-letter prefix is kept, the name still says Hei
  EXPECT_EQ(resolve(q, true)->bytes, file_bytes(fonts / "simhei.ttf"));
  q.name = "SomeFont";
  auto regular = resolve(q, true);
  ASSERT_TRUE(regular);
  EXPECT_EQ(regular->bytes, file_bytes(fonts / "msyh.ttc"));
  // msyh.ttc holds every language's face, so the right file is not enough; index 2 is its SC face.
  EXPECT_EQ(regular->face, 2u);
  q.weight = 700;  // a bold request without a family tries msyhbd.ttc first
  EXPECT_EQ(resolve(q, true)->bytes, file_bytes(fonts / "msyhbd.ttc"));
  q.weight = 400;
  q.collection = FontQuery::Collection::Korean;
  auto korean = resolve(q, true);
  ASSERT_TRUE(korean);
  // malgun.ttf has the same source as msyh.ttc, so the face index is what shows that Korean was
  // honoured.
  EXPECT_EQ(korean->face, 1u);
  // Traditional Chinese falls back to the simplified-Chinese collection.
  q.collection = FontQuery::Collection::TraditionalChinese;
  // Index 3 is the TC face: the borrowed file still gets searched by the requested language's
  // tags.
  EXPECT_EQ(resolve(q, true)->face, 3u);
  // No Japanese file at all: a remembered miss.
  q.collection = FontQuery::Collection::Japanese;
  // The name is still "SomeFont", which is not Mincho-like, so the built-in document face does not
  // answer either.
  EXPECT_FALSE(resolve(q, true));
  // Other collections, standard fonts, a configuration without installed
  // fonts and QUARN_SYSTEM_FONTS=0 all leave the answer to the interpreter.
  q.collection = FontQuery::Collection::Other;
  EXPECT_FALSE(resolve(q, true));
  q.collection = FontQuery::Collection::SimplifiedChinese;
  EXPECT_FALSE(resolve(q, false));
  q.standard = true;
  EXPECT_FALSE(resolve(q, true));
  q.standard = false;
  ::setenv("QUARN_SYSTEM_FONTS", "0", 1);
  EXPECT_FALSE(resolve(q, true));
  ::setenv("QUARN_SYSTEM_FONTS", "1", 1);
  // The same query succeeds again, which shows that the refusal above came from the variable and
  // that the setting is read anew on later calls.
  EXPECT_TRUE(resolve(q, true));
  ::unsetenv("QUARN_SYSTEM_FONTS");
}

// Mincho-like Japanese requests take the first built-in document face, with
// or without installed fonts; gothic names go on to the installed fonts.
TEST(SystemFont, JapaneseSerifRequestsUseTheBuiltInDocumentFace) {
  FontQuery mincho;
  mincho.collection = FontQuery::Collection::Japanese;
  mincho.name = "MS-Mincho";
  const auto faces = quarn_fonts::weft::document_faces();
  const auto answer = resolve(mincho, false);
  // The list of built-in faces may be empty, and then a Mincho request without installed fonts has
  // no answer.
  if (faces.empty()) {
    EXPECT_FALSE(answer);
  } else {
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->bytes->size(), faces.front()->program.size());
  }
  // The copy keeps the Japanese collection. Even with the serif flag set, the gothic name keeps it
  // from the built-in face, and with installed fonts off nothing is left to answer.
  FontQuery gothic = mincho;
  gothic.name = "KozGoPr6N";
  gothic.serif = true;
  EXPECT_FALSE(resolve(gothic, false));
}

// A page using a Chinese font it does not embed draws with the installed
// font through the interpreter's font hook.
TEST(SystemFont, RendererUsesInstalledFontForNonEmbeddedCjkText) {
  if (!fs::exists(kNoto / "NotoSansCJK-Regular.ttc")) GTEST_SKIP() << "Noto CJK not installed";
  ::setenv("WINDIR", font_fixture().c_str(), 1);
  quarn_testkit::PdfBuilder b;
  // add() returns the object number that the next dictionary refers to, so the objects are built
  // from the inside out: descriptor, CID font, Type0 font. The descriptor has no font file entry,
  // which is what makes the font non-embedded.
  const auto descriptor =
      b.add("<< /Type /FontDescriptor /FontName /SimSun /Flags 4 /FontBBox [0 -200 1000 800] /ItalicAngle 0 "
            "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>");
  const auto cid = b.add("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /SimSun /CIDSystemInfo << /Registry "
                         "(Adobe) /Ordering (GB1) /Supplement 2 >> /FontDescriptor " +
                         std::to_string(descriptor) + " 0 R /DW 1000 >>");
  const auto font = b.add("<< /Type /Font /Subtype /Type0 /BaseFont /SimSun /Encoding /UniGB-UCS2-H /DescendantFonts [" +
                          std::to_string(cid) + " 0 R] >>");
  b.add_resources_entry("/Font << /C1 " + std::to_string(font) + " 0 R >>");
  // The string holds two two-byte codes. At 40 points and a width of 1000 they span x from 20 to
  // 100, well inside the 200-point page.
  b.add_page("BT /C1 40 Tf 20 40 Td <6B228FCE> Tj ET", 200, 100);
  std::mutex m;
  std::vector<std::string> records;
  quarn_platform::log::set_filter("info");
  // The sink holds references to the local mutex and vector, and the lock keeps the vector whole
  // if records arrive from several threads.
  quarn_platform::log::set_sink([&](const quarn_platform::log::Record& r) {
    std::lock_guard lock(m);
    records.emplace_back(r.message);
  });
  quarn_render::raster::RenderConfig config;
  config.system_fonts = true;
  quarn_render::raster::PageRenderer renderer(render_test::share(b.build()), config);
  quarn_render::raster::RenderRequest request;
  const auto page = renderer.render(request);
  // The sink is detached before the first ASSERT, which may return early; otherwise later log
  // records would write to destroyed locals.
  quarn_platform::log::set_sink({});
  ASSERT_FALSE(page.error) << *page.error;
  bool found = false;
  for (const auto& r : records)
    found = found || r.find("CJK font fallback for SimplifiedChinese/Song: ") != std::string::npos;
  EXPECT_TRUE(found);
  int ink = 0;
  const auto bytes = page.pixels.bytes();
  // Looks at the first byte of each four-byte pixel and counts the dark ones. The log line alone
  // would not prove that glyphs reached the page; the low threshold leaves room for differences in
  // shape.
  for (std::size_t i = 0; i < bytes.size(); i += 4) ink += bytes[i] < 100;
  EXPECT_GT(ink, 50);
}

TEST(ReadingColors, ModeNamesAndStoredForm) {
  using namespace quarn_render::reading;
  struct Case {
    std::optional<ReadingParams> params;
    std::string_view name;
  };
  // The fields are text, background, only_black and line_art. A preset's name needs more than its
  // colours: green on black with only_black set is "custom".
  for (const auto& c : std::vector<Case>{{std::nullopt, "off"},
                                         {ReadingParams{{0, 0, 0}, {255, 255, 255}, false, true}, "black-on-white"},
                                         {ReadingParams{{255, 255, 255}, {0, 0, 0}, false, true}, "white-on-black"},
                                         {ReadingParams{{255, 255, 0}, {0, 0, 0}, false, true}, "yellow-on-black"},
                                         {ReadingParams{{0, 255, 0}, {0, 0, 0}, false, true}, "green-on-black"},
                                         {ReadingParams{{0, 255, 0}, {0, 0, 0}, true, true}, "custom"},
                                         {ReadingParams{{1, 2, 3}, {0, 0, 0}, false, true}, "custom"}})
    EXPECT_EQ((ReadingColors{c.params}).mode_name(), c.name);

  ReadingColors yellow{ReadingParams{{255, 255, 0}, {0, 0, 0}, false, true}};
  const nlohmann::json j = yellow;
  // The JSON library sorts object keys by name, so the dumped text is stable and does not follow
  // the field order.
  EXPECT_EQ(j.dump(), R"({"params":{"background":[0,0,0],"line_art":true,"only_black":false,"text":[255,255,0]}})");
  EXPECT_EQ(j.get<ReadingColors>(), yellow);
  // The parameters can also be read from an array, which goes by position: text, background,
  // only_black, line_art.
  EXPECT_EQ(nlohmann::json::parse(R"({"params":[[255,255,0],[0,0,0],false,true]})").get<ReadingColors>(), yellow);
  EXPECT_EQ(nlohmann::json::parse(R"({})").get<ReadingColors>().mode_name(), "off");
  EXPECT_EQ(nlohmann::json::parse(R"({"params":null})").get<ReadingColors>().mode_name(), "off");
  try {
    (void)nlohmann::json::parse(R"({"params":[1,2]})").get<ReadingColors>();
    // FAIL() records a failure and returns rather than throwing, so the catch below does not
    // swallow it.
    FAIL() << "a short sequence must not read";
  } catch (const nlohmann::json::exception& e) {
    EXPECT_NE(std::string(e.what()).find("struct ReadingParams"), std::string::npos) << e.what();
  }
}

TEST(ReadingColors, RequestsByModeName) {
  using namespace quarn_render::reading;
  using O = std::optional<std::string_view>;
  // Upper-case hex digits are accepted and come back in lower case. The last two arguments are
  // only_black and line_art; left out, they become false and true.
  auto navy = ReadingColors::parse("custom", O("#FFFF00"), O("#000080"), std::nullopt, std::nullopt);
  ASSERT_TRUE(navy.has_value()) << navy.error();
  EXPECT_EQ(ReadingColors::text_hex(*navy), "#ffff00");
  EXPECT_EQ(ReadingColors::background_hex(*navy), "#000080");
  EXPECT_FALSE(navy->params->only_black);
  EXPECT_TRUE(navy->params->line_art);

  // With "off" the other arguments are not even checked, so the junk colour is no error.
  auto off = ReadingColors::parse("off", O("junk"), std::nullopt, true, false);
  ASSERT_TRUE(off.has_value());
  EXPECT_EQ(ReadingColors::text_hex(*off), std::nullopt);
  EXPECT_EQ(ReadingColors::background_hex(*off), std::nullopt);

  // A preset keeps its own colours and ignores the white passed in, yet the line_art argument
  // still overrides its default.
  auto green = ReadingColors::parse("green-on-black", O("#ffffff"), std::nullopt, std::nullopt, false);
  ASSERT_TRUE(green.has_value());
  EXPECT_EQ(ReadingColors::text_hex(*green), "#00ff00");
  EXPECT_FALSE(green->params->line_art);

  const std::string expected_modes =
      "; expected one of: off, black-on-white, white-on-black, yellow-on-black, green-on-black, custom";
  struct Case {
    std::string_view mode;
    O text, background;
    std::string error;
  };
  // Mode names are case-sensitive. Missing colours are reported together or singly, and a bad
  // colour is quoted as given: short forms, leading spaces and non-hex digits are refused, not
  // repaired.
  const Case cases[] = {
      {"Off", {}, {}, "unknown mode \"Off\"" + expected_modes},
      {"BLACK-ON-WHITE", {}, {}, "unknown mode \"BLACK-ON-WHITE\"" + expected_modes},
      {"custom", {}, {}, "custom needs text and background as #rrggbb"},
      {"custom", {}, O("#000000"), "custom needs text as #rrggbb"},
      {"custom", O("#000000"), {}, "custom needs background as #rrggbb"},
      {"custom", O("#ff0"), O("#000000"),
       "invalid text colour \"#ff0\"; expected #rrggbb (six hex digits, e.g. #00ff00)"},
      {"custom", O("#000000"), O(" #000000"),
       "invalid background colour \" #000000\"; expected #rrggbb (six hex digits, e.g. #00ff00)"},
      {"custom", O("#00gg00"), O("#000000"),
       "invalid text colour \"#00gg00\"; expected #rrggbb (six hex digits, e.g. #00ff00)"},
  };
  for (const auto& c : cases) {
    auto got = ReadingColors::parse(c.mode, c.text, c.background, std::nullopt, std::nullopt);
    ASSERT_FALSE(got.has_value()) << c.mode;
    EXPECT_EQ(got.error(), c.error);
  }
  // The six mode names less "off" and "custom", which have no fixed colours.
  EXPECT_EQ(presets().size(), 4u);
  // Single-digit values are padded: 1 becomes 01, and 171 is 10 * 16 + 11, so ab.
  EXPECT_EQ(hex(Colour{1, 171, 255}), "#01abff");
}

}  // namespace QUARN_TEST_FILE
