/*
 * Checks what the editor reads from font dictionaries: whether a font is one of its own fallbacks,
 * whether two base names mean the same font, which way an encoding writes, and how far two-byte
 * text advances. The last two need encodings and descendant fonts as indirect objects, so they
 * build a one-page document with PageBuilder. The objects have to be added before page() is
 * called, since that call opens the finished document.
 */
#include <gtest/gtest.h>

#include "quarn_edit/text/fallback.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_edit/text/rewrite.hpp"
#include "text_fixture.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_edit::text;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

// A fallback needs both the Type3 subtype and a matching name: TQOcr fails on the name, and
// TQLatin under TrueType fails on the subtype.
TEST(Fonts, FallbackFontsAndBaseNames) {
  Dict type3;
  type3.set("Subtype", Object::name("Type3"));
  type3.set("Name", Object::name("TQLatin"));
  EXPECT_TRUE(fallback::is_type3_fallback(type3));
  type3.set("Name", Object::name("TQOcr"));
  EXPECT_FALSE(fallback::is_type3_fallback(type3));
  Dict truetype;
  truetype.set("Subtype", Object::name("TrueType"));
  truetype.set("Name", Object::name("TQLatin"));
  EXPECT_FALSE(fallback::is_type3_fallback(truetype));

  EXPECT_TRUE(fallback::same_base_font("ABCDEF+Arial", "Arial"));
  EXPECT_TRUE(fallback::same_base_font("ABCDEF+Arial", "XYZXYZ+Arial"));
  // A tag is six capital letters and a plus sign. Here nothing is left after it, and an empty name
  // matches nothing, not even itself; the lower-case prefix below is no tag and stays part of the
  // name.
  EXPECT_FALSE(fallback::same_base_font("ABCDEF+", "ABCDEF+"));
  EXPECT_FALSE(fallback::same_base_font("", ""));
  EXPECT_FALSE(fallback::same_base_font("abcdef+Arial", "Arial"));
}

// The writing mode can come from a predefined name, from WMode in the stream's dictionary or body,
// or from a parent encoding named by UseCMap or usecmap. A mode that is neither 0 nor 1 is an
// error and isn't read as horizontal.
TEST(Fonts, VerticalEncodings) {
  text_fixture::PageBuilder pb;
  auto& b = pb.b;
  const auto wmode1 = b.add_stream("/WMode 1", "");
  const auto wmode2 = b.add_stream("/WMode 2", "");
  const auto def_v = b.add_stream("", "/CMapName /X def /WMode 1 def");
  const auto def_bad = b.add_stream("", "/WMode /One def");
  const auto uses_v = b.add_stream("/UseCMap /Identity-V", "");
  const auto uses_h = b.add_stream("", "/Identity-H usecmap");
  // Both numbers are reserved first because each stream refers to the other.
  const auto cycle_a = b.reserve();
  const auto cycle_b = b.reserve();
  b.set_stream(cycle_a, "/UseCMap " + pb.ref(cycle_b), "");
  b.set_stream(cycle_b, "/UseCMap " + pb.ref(cycle_a), "");
  // Nine streams joined by eight links, the last with no parent. The chain never loops, so its
  // refusal comes from the depth alone.
  std::vector<std::uint32_t> chain(9);
  for (auto& c : chain) c = b.reserve();
  for (std::size_t i = 0; i < chain.size(); ++i)
    b.set_stream(chain[i], i + 1 < chain.size() ? "/UseCMap " + pb.ref(chain[i + 1]) : "", "");
  auto doc = pb.page({"q"});

  auto font = [](Object encoding, std::string_view subtype = "Type0") {
    Dict d;
    d.set("Subtype", Object::name(subtype));
    d.set("Encoding", std::move(encoding));
    return d;
  };
  auto ref = [](std::uint32_t n) { return Object(quarn_cos::object::ObjRef{n, 0}); };
  // An empty vertical means that the case must fail with the given error.
  struct Case {
    const char* name;
    Dict font;
    std::optional<bool> vertical;
    const char* error;
  };
  const Case cases[] = {
      {"Identity-V", font(Object::name("Identity-V")), true, ""},
      {"Identity-H", font(Object::name("Identity-H")), false, ""},
      {"simple font", font(Object::name("Identity-V"), "Type1"), false, ""},
      {"WMode 1", font(ref(wmode1)), true, ""},
      {"WMode 2", font(ref(wmode2)), std::nullopt, "the text writing mode is invalid"},
      {"def", font(ref(def_v)), true, ""},
      {"bad def", font(ref(def_bad)), std::nullopt, "the text writing mode is invalid"},
      {"UseCMap name", font(ref(uses_v)), true, ""},
      {"usecmap operator", font(ref(uses_h)), false, ""},
      {"cycle", font(ref(cycle_a)), std::nullopt, "the text encoding is cyclic"},
      {"too deep", font(ref(chain[0])), std::nullopt, "the text encoding is nested too deeply"},
      {"not a name", font(Object(3)), std::nullopt, "the text encoding is invalid"},
  };
  for (const auto& c : cases) {
    auto r = rewrite::vertical_encoding(doc, c.font);
    if (c.vertical) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().message();
      EXPECT_EQ(*r, *c.vertical) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().message(), c.error) << c.name;
    }
  }
}

TEST(Fonts, CompositeFontsSpacingAndVerticalText) {
  text_fixture::PageBuilder pb;
  auto& b = pb.b;
  // DW makes each glyph one em wide, and the second number of DW2 moves vertical text down by half
  // an em per glyph.
  const auto cid = b.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Cid /CIDSystemInfo << /Registry (Adobe) "
                         "/Ordering (Identity) /Supplement 0 >> /DW 1000 /DW2 [880 -500] >>");
  const auto horizontal = b.add("<< /Type /Font /Subtype /Type0 /BaseFont /Cid /Encoding /Identity-H "
                                "/DescendantFonts [" + pb.ref(cid) + "] >>");
  const auto vertical = b.add("<< /Type /Font /Subtype /Type0 /BaseFont /Cid /Encoding /Identity-V "
                              "/DescendantFonts [" + pb.ref(cid) + "] >>");
  // The extra Font entry follows the one PageBuilder writes into the same dictionary, so the test
  // needs the later entry to count.
  auto doc = pb.page({"BT /H 10 Tf 5 Tw 0 0 Td <00200041> Tj ET BT /V 10 Tf 0 0 Td <00410042> Tj ET"},
                     "/Font << /H " + pb.ref(horizontal) + " /V " + pb.ref(vertical) + " >>");
  auto page = lines::page_dict(doc, 0);
  auto streams = lines::content_streams(doc, page->dict);
  auto joined = quarn_content::Pieces::join(std::vector<std::string>{
      std::string(streams->at(0).second.begin(), streams->at(0).second.end())});
  Dict res = *doc.dict(*page->dict.get("Resources"));
  interp::FontCache fonts;
  auto carry = interp::Carry::new_();
  auto shown = interp::interpret(doc, joined.parse().ops, res, fonts, carry, nullptr, nullptr);
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->size(), 2u);
  // A two-byte code 32 gets no word spacing: two glyphs of 10 points each.
  EXPECT_DOUBLE_EQ((*shown)[0].advance, 20);
  const auto& v = (*shown)[1];
  ASSERT_TRUE(v.state->vertical);
  // The displacement is -500/1000 = -0.5 em, so two glyphs at 10 points end 10 points lower and
  // the direction points straight down.
  EXPECT_DOUBLE_EQ(*v.state->vertical, -0.5);
  EXPECT_DOUBLE_EQ(v.end.y - v.start.y, -10);
  EXPECT_EQ(v.span().direction, (interp::Point{0, -1}));
}

}  // namespace QUARN_TEST_FILE
