// The optional font collection as the catalogue reads it. A build made
// without WEFT_FONTS_DIR has no collection and skips these.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../src/weft_collection.hpp"
#include "quarn_fonts/embedding.hpp"
#include "quarn_fonts/script.hpp"
#include "quarn_fonts/shaping.hpp"
#include "quarn_fonts/weft.hpp"

namespace QUARN_TEST_FILE {

namespace w = quarn_fonts::weft;
namespace sh = quarn_fonts::shaping;

namespace {

bool has_script(const w::WeftFont& face, std::string_view script) {
  return std::ranges::find(face.scripts, script) != face.scripts.end();
}

// The face read from a file of the collection, or nothing when the build
// does not hold that file.
const w::WeftFont* face_of_file(std::string_view name) {
  // File and face are matched by address: a face belongs to the file whose bytes its program
  // starts at. This works as long as a face views the collection's bytes and does not hold a copy.
  for (const auto& file : w::collection::files()) {
    if (file.name != name) continue;
    for (const auto* face : w::collection::faces()) {
      if (face->program.data() == file.bytes.data()) return face;
    }
  }
  // Also reached when the file is held but no face was read from it, so callers test holds_file
  // first and then assert on the face.
  return nullptr;
}

// Looks at the file list alone, so that a held file without a face makes a test fail instead of
// being skipped.
bool holds_file(std::string_view name) {
  return std::ranges::any_of(w::collection::files(), [&](const auto& f) { return f.name == name; });
}

}  // namespace

TEST(WeftCollection, EveryFileIsAFaceWithTheScriptsItMaps) {
  if (w::collection::files().empty()) GTEST_SKIP() << "built without WEFT_FONTS_DIR";
  // One face per file: a file that could not be read as a font would make the counts differ.
  ASSERT_EQ(w::collection::faces().size(), w::collection::files().size());
  const auto again = w::collection::faces();
  EXPECT_EQ(again.data(), w::collection::faces().data());  // read once
  for (const auto* face : w::collection::faces()) {
    EXPECT_FALSE(face->family.empty());
    EXPECT_FALSE(face->style.empty());
    EXPECT_FALSE(face->scripts.empty()) << face->name();
    // A claimed script is one whose letters the face really draws.
    struct Probe {
      const char* script;
      char32_t letter;
    };
    for (const auto& [script, letter] : {Probe{"Jpan", U'\u4E00'}, Probe{"Hebr", U'\u05D0'}, Probe{"Latn", U'a'}}) {
      // The check runs in one direction. A claimed script must have its probe letter, but a face
      // that draws the letter without claiming the script passes.
      if (!has_script(*face, script)) continue;
      EXPECT_TRUE(quarn_fonts::script::weft_glyph(*face, letter).has_value()) << face->name() << ' ' << script;
    }
  }
}

TEST(WeftCollection, DocumentFacesAreTheJapaneseOnesRegularFirst) {
  if (w::collection::files().empty()) GTEST_SKIP() << "built without WEFT_FONTS_DIR";
  const auto faces = w::document_faces();
  // Set at the first face that is not Regular; a Regular one after that fails. Regular, Bold,
  // Regular would fail at the third face.
  bool other_style = false;
  for (const auto* face : faces) {
    EXPECT_TRUE(has_script(*face, "Jpan")) << face->name();
    if (face->style != "Regular") other_style = true;
    else EXPECT_FALSE(other_style) << face->name() << " after a face of another style";
  }
  // With no Japanese face the answer is null, not a face of some other script.
  EXPECT_EQ(w::document_japanese_font(), faces.empty() ? nullptr : faces.front());
  // Asking for Bold gives the same faces in the same order as the plain list.
  EXPECT_EQ(w::document_japanese_fonts_for_style("Bold"), faces);
  // The loop above shows that the list holds nothing but Japanese faces; this one shows that none
  // of the collection's is left out.
  for (const auto* face : w::collection::faces()) {
    if (!has_script(*face, "Jpan")) continue;
    EXPECT_NE(std::ranges::find(faces, face), faces.end()) << face->name();
  }
}

// The collection that `./dev test` builds its debug build with.
TEST(WeftCollection, TheDevCollection) {
  // The Mincho file stands for the whole development collection. Once it is present, the Noto
  // files below are required and their absence is a failure.
  if (!holds_file("ipam.ttf")) GTEST_SKIP() << "built without the Mincho face";
  const auto* mincho = face_of_file("ipam.ttf");
  ASSERT_NE(mincho, nullptr);
  EXPECT_EQ(mincho->name(), "IPAMincho Regular");
  for (std::string_view script : {"Jpan", "Latn", "Cyrl", "Grek"}) EXPECT_TRUE(has_script(*mincho, script)) << script;
  EXPECT_FALSE(has_script(*mincho, "Hebr"));
  EXPECT_EQ(w::document_japanese_font(), mincho);
  const auto by_family = quarn_fonts::embedding::matching_faces("IPAMincho");
  ASSERT_EQ(by_family.size(), 1u);
  EXPECT_EQ(by_family.front(), mincho);

  // The last field is filled by the lookup under test while the table is built. It must be the
  // very face read from the named file, so pointers are compared.
  struct Case {
    const char* file;
    const char* name;
    const char* script;
    const w::WeftFont* chosen;
  };
  const Case cases[] = {
      {"NotoSansHebrew-Regular.ttf", "Noto Sans Hebrew Regular", "Hebr", w::document_hebrew_font()},
      {"NotoSansThai-Regular.ttf", "Noto Sans Thai Regular", "Thai", w::document_thai_font()},
      {"NotoSansArabic-Regular.ttf", "Noto Sans Arabic Regular", "Arab", w::collection::face_for_script("Arab")},
  };
  for (const auto& c : cases) {
    const auto* face = face_of_file(c.file);
    ASSERT_NE(face, nullptr) << c.file;
    EXPECT_EQ(face->name(), c.name);
    // The bool counts as 0 or 1: the face has its own script, plus Latin if it maps that, and
    // nothing else.
    EXPECT_EQ(face->scripts.size(), std::size_t{1} + has_script(*face, "Latn")) << c.name;
    EXPECT_TRUE(has_script(*face, c.script)) << c.name;
    EXPECT_EQ(c.chosen, face) << c.name;
  }
  // A script that no face covers gives null instead of a substitute.
  EXPECT_EQ(w::collection::face_for_script("Cher"), nullptr);

  // The shaper draws with the same faces.
  EXPECT_TRUE(sh::arabic_has(U'\u0644'));
  EXPECT_TRUE(sh::hebrew_has(U'\u05D0'));
  EXPECT_TRUE(sh::thai_has(U'\u0E01'));
  // The bytes are U+0644 and U+0627, lam followed by alef, which Arabic joins into one ligature.
  auto lam_alef = sh::shape_arabic("\xD9\x84\xD8\xA7", true);
  ASSERT_TRUE(lam_alef.has_value());
  ASSERT_EQ(lam_alef->size(), 1u);  // one ligature cluster
  // The glyph id the shaper returns must lead to an outline when asked for under the same script.
  EXPECT_TRUE(sh::shaped_glyph(sh::ShapedScript::Arabic, lam_alef->front().glyphs.front().glyph).has_value());
  EXPECT_TRUE(sh::shape_thai("\xE0\xB8\x81").has_value());
}

}  // namespace QUARN_TEST_FILE
