/*
 * Checks how a font is picked for rewritten text. source_font judges whether the font already on
 * the page can show the text, and choose_font turns a request into a resource name, an encoder
 * and, where the font differs from the source, the name of the substitute. The source font comes
 * first, then a Type 3 fallback, then a standard font that is added to the resources. The tests
 * share one fixture document, but each passes choose_font a font dictionary of its own, so one
 * choice can't affect another test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_edit/text/font_choice.hpp"
#include "quarn_edit/text/type3.hpp"
#include "quarn_testkit/document.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_edit::text;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::r;

namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string repeat(std::string_view text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// Members are initialised in the order they are declared, and the code relies on it. The default
// CharProcs in type3 names objects 1 and 2 outright, which are draws and blank as the first two
// streams added. Adding another object before them would give the glyphs the wrong procedures.
struct Fixture {
  quarn_testkit::PdfBuilder b;
  std::uint32_t draws = b.add_stream("", "500 0 0 0 500 700 d1 0 0 m 500 0 l 500 700 l h f");
  std::uint32_t blank = b.add_stream("", "500 0 0 0 0 0 d1");
  std::uint32_t places = b.add_stream("", "500 0 0 0 500 700 d1 /Im0 Do BT (a) Tj ET h");
  // a draws, b draws nothing, the space is empty; c has no procedure.
  std::string type3(std::string_view encoding, std::string_view procs = "/CharProcs << /a 1 0 R /b 2 0 R /space 2 0 R >>") {
    // Codes 32 to 99 are 68 codes, hence 68 widths. The procedure names are left to the caller, so
    // a font can lack CharProcs altogether.
    return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
           "/FirstChar 32 /LastChar 99 /Widths [" +
           repeat("500 ", 68) + "] /Encoding " + std::string(encoding) + " " +
           std::string(procs) + " /Resources << >> >>";
  }
  // The number sets the next code, so a, b and c take 97, 98 and 99.
  std::string differences = "<< /Differences [32 /space 97 /a /b /c] >>";
  // Adds the font objects to the builder while the fixture is being built and keeps references to
  // them. Number is a plain integer, for the case of an entry that is no font.
  Dict fonts = [this] {
    Dict d;
    auto add = [&](const char* name, std::string body) { d.set(name, Object(ObjRef{b.add(std::move(body)), 0})); };
    add("Helv", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    add("T3", type3(differences));
    add("T3Named", type3("/WinAnsiEncoding"));
    add("T3NoProcs", type3(differences, ""));
    add("T3Places", type3(differences, "/CharProcs << /a " + std::to_string(places) + " 0 R >>"));
    d.set("Number", Object(3));
    return d;
  }();
  // Has to stay the last member: the document is made from the builder, so every font must have
  // been added by then.
  quarn_cos::document::Document doc = [this] {
    b.add_page("");
    return quarn_testkit::open_document(b);
  }();
};

// Built on first use and shared by the tests that follow, so they must not change it.
Fixture& fixture() {
  static Fixture f;
  return f;
}

}  // namespace

TEST(FontChoice, SourceFontUsableOnlyWhenItsProgramDrawsTheText) {
  auto& f = fixture();
  const std::optional<blocks::Face> no_face;
  // metrics tells whether the resource leads to a font at all, usable whether it may also show the
  // text. A chosen face or bold setting rules the source font out even when bold is false, because
  // a value that is present counts as a choice.
  struct Case {
    const char* resource;
    std::string text;
    std::optional<blocks::Face> face;
    std::optional<bool> bold;
    bool metrics, usable;
  } cases[] = {
      {"Helv", "Hello world", {}, {}, true, true},
      {"Helv", "Hello \u03A9", {}, {}, true, false},
      {"Helv", "Hello", blocks::Face{}, {}, true, false},
      {"Helv", "Hello", {}, false, true, false},
      // Spaces take no part in the program test, so the empty space glyph
      // does not matter; the empty b glyph does.
      {"T3", "a a", {}, {}, true, true},
      {"T3", "ab", {}, {}, true, false},
      {"T3", "c", {}, {}, true, false},
      {"T3Named", "a", {}, {}, true, false},
      {"T3NoProcs", "a", {}, {}, true, false},
      // An XObject, text of its own or closing a path draws no glyph.
      {"T3Places", "a", {}, {}, true, false},
      {"Number", "a", {}, {}, false, false},
      {"Missing", "a", {}, {}, false, false},
  };
  for (const auto& c : cases) {
    auto s = rewrite::source_font(f.doc, f.fonts, c.resource, false, c.text, c.face, c.bold, U"");
    EXPECT_EQ(s.metrics.has_value(), c.metrics) << c.resource << " " << c.text;
    EXPECT_EQ(s.usable, c.usable) << c.resource << " " << c.text;
  }
  // Helvetica's space is 278 thousandths of an em wide. With no font to ask, the width falls back
  // to 0.33.
  EXPECT_NEAR(rewrite::source_font(f.doc, f.fonts, "Helv", false, "a", no_face, {}, U"").space, 0.278, 1e-9);
  EXPECT_NEAR(rewrite::source_font(f.doc, f.fonts, "Missing", false, "a", no_face, {}, U"").space, 0.33, 1e-9);
}

TEST(FontChoice, SourceAndFallbackEncoders) {
  auto& f = fixture();
  // Kept in a local because the request below holds only a pointer to it.
  const auto metrics = *rewrite::source_font(f.doc, f.fonts, "Helv", false, "", std::nullopt, {}, U"").metrics;
  Dict fonts;
  rewrite::FontRequest source{.resource = "Helv", .text = "ab", .base_font = "Helvetica", .source = &metrics};
  auto choice = rewrite::choose_font(f.doc, source, fonts);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->resource, "Helv");
  EXPECT_FALSE(choice->substitute);
  EXPECT_EQ(choice->encoder("ab"), (std::vector<rewrite::EncodedRun>{{"Helv", bytes("ab")}}));
  // Helvetica in WinAnsiEncoding has no omega, so the encoder gives no runs at all instead of a
  // partial result.
  EXPECT_FALSE(choice->encoder("\u03A9"));

  fallback::Type3Fallback built;
  built.fonts = {"TQJp", "TQJp1"};
  built.family = "Mincho";
  // Each character maps to an index into fonts and a code in that font. The second one has index 1
  // and so goes to TQJp1, which is why encoding both gives two runs.
  built.codes = {{U'\u3042', {0, 1}}, {U'\u3044', {1, 1}}};
  rewrite::FontRequest with_fallback{.text = "\u3042", .base_font = "Foo", .fallback = &built};
  choice = rewrite::choose_font(f.doc, with_fallback, fonts);
  built.codes.clear();  // the encoder keeps its own copy
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->resource, "TQJp");
  EXPECT_EQ(choice->substitute, "Mincho Type3");
  auto runs = choice->encoder("\u3042\u3044");
  ASSERT_TRUE(runs);
  ASSERT_EQ(runs->size(), 2u);
  EXPECT_EQ((*runs)[0], (rewrite::EncodedRun{"TQJp", {1}}));
  EXPECT_EQ((*runs)[1], (rewrite::EncodedRun{"TQJp1", {1}}));
  // Neither the source font nor the fallback adds a resource; the standard fonts do.
  EXPECT_TRUE(fonts.empty());

  // The request still points at this object, so the next choice sees a fallback without fonts and
  // is refused.
  built.fonts.clear();
  choice = rewrite::choose_font(f.doc, with_fallback, fonts);
  ASSERT_FALSE(choice);
  EXPECT_EQ(choice.error().message(),
            "this text needs QUARN's Japanese fallback font, which this build doesn't include (official releases do; "
            "to build it in, set WEFT_FONTS_DIR to a weft-fonts checkout)");
}

TEST(FontChoice, StandardFontSetIntoTheResources) {
  struct Case {
    std::uint8_t family;
    bool bold, italic, style_chosen;
    std::string text;
    std::string resource, base;  // resource empty: refused
  } cases[] = {
      {1, true, true, false, "Caf\u00e9?", "TQEdTimesBoldItalic", "Times-BoldItalic"},
      {2, false, false, true, "x", "TQEdCourier", "Courier"},
      {0, true, false, false, "x", "TQEdHelveticaBold", "Helvetica-Bold"},
      {0, false, true, false, "x", "TQEdHelveticaOblique", "Helvetica-Oblique"},
      {0, false, false, false, "a\u03A9", "", "Helvetica"},
  };
  // Family 0 gives Helvetica, 1 Times and 2 Courier, with bold and italic added to the name. A
  // text the standard font can't show either is refused, and the dictionary stays empty.
  for (const auto& c : cases) {
    Dict fonts;
    rewrite::FontRequest request{.resource = "F1", .text = c.text, .base_font = "ABCDEF+Foo", .family = c.family,
                                 .bold = c.bold, .italic = c.italic, .style_chosen = c.style_chosen};
    auto choice = rewrite::choose_font(fixture().doc, request, fonts);
    if (c.resource.empty()) {
      ASSERT_FALSE(choice);
      EXPECT_EQ(choice.error().message(), "\"" + c.text + "\" has characters neither ABCDEF+Foo nor " + c.base +
                                              " can show");
      EXPECT_TRUE(fonts.empty());
      continue;
    }
    ASSERT_TRUE(choice) << choice.error().message();
    EXPECT_EQ(choice->resource, c.resource);
    // A substitute is reported only when the style was not chosen, so the Courier case has none.
    EXPECT_EQ(choice->substitute, c.style_chosen ? std::nullopt : std::optional<std::string>(c.base));
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(quarn_testkit::compact_text(*fonts.get(c.resource)),
              "<</Type/Font/Subtype/Type1/BaseFont/" + c.base + "/Encoding/WinAnsiEncoding>>");
    // The encoder isn't tied to the text of the request: é becomes the single byte E9 of
    // WinAnsiEncoding.
    EXPECT_EQ(choice->encoder("\u00e9!"), (std::vector<rewrite::EncodedRun>{{c.resource, {0xE9, '!'}}}));
  }

  // Another font under the private name stays: the standard font takes the
  // next free name, and a second choice reuses it.
  Dict fonts;
  fonts.set("TQEdCourier", Object(1));
  rewrite::FontRequest request{.text = "x", .family = 2};
  auto first = rewrite::choose_font(fixture().doc, request, fonts);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->resource, "TQEdCourier_1");
  auto second = rewrite::choose_font(fixture().doc, request, fonts);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->resource, "TQEdCourier_1");
  // Still two entries, so the second choice found the font stored by the first and added nothing.
  EXPECT_EQ(fonts.size(), 2u);
  EXPECT_EQ(*fonts.get("TQEdCourier"), Object(1));
}

}  // namespace QUARN_TEST_FILE
