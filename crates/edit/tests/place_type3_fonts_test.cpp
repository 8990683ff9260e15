/*
 * Checks how fonts planned for text outside the standard fonts become Type 3 font objects and
 * enter one page's resources. A plan lists fonts with their glyph outlines; placing it writes each
 * font's glyph streams and character map, picks a free resource name, and records that name and
 * the object number back in the plan. A font that already has an object number is registered
 * without being written again. Refused plans must leave both document and plan as they were. The
 * last test applies the same care over names to standard fonts and opacity states.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "marks_fixture.hpp"
#include "quarn_cos/serialize.hpp"
#include "quarn_edit/place.hpp"
#include "quarn_fonts/plan.hpp"
#include "quarn_testkit/document.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_marks_test;
namespace place = quarn_edit::place;
namespace plan = quarn_fonts::plan;
using quarn_cos::object::Dict;

// Serializing gives one compact string, so a whole dictionary, key order included, can be compared
// at once.
std::string text_of(const Object& object) {
  quarn_cos::Buffer out;
  quarn_cos::writer::serialize(object, out);
  return {out.begin(), out.end()};
}

// The font resources in force on the page, resolved.
Dict own_fonts(const Document& doc, std::size_t page) {
  return place::resource_dict(doc, place::page_resources(doc, page_ref(doc, page)), "Font");
}

plan::PlannedType3 planned(std::vector<std::pair<char32_t, quarn_fonts::script::GlyphOutline>> glyphs) {
  // The resource name stays empty and the object number zero, which marks the font as not yet
  // written. Tests that want an existing font reused set writer_object themselves.
  plan::PlannedType3 font;
  font.glyphs = std::move(glyphs);
  font.face = "Inter";
  return font;
}

quarn_fonts::script::GlyphOutline square(double advance) {
  // Coordinates are fractions of the em and are written times 1000. The slightly uneven values
  // -0.0004 and 0.70001 show how the path and the box are rounded differently. The second contour
  // is empty and adds nothing to the glyph's stream.
  return {{{{0.1, -0.0004}, {0.6, 0}, {0.6, 0.7}}, {}}, advance, {0.1, -0.0004, 0.6, 0.70001}};
}

TEST(PlaceType3Fonts, PlannedFontsAreWrittenAndRegisteredOnThePageAlone) {
  auto doc = pages_with({"q Q", "q Q"});
  const auto shared_before = resources_of(doc, 1);
  plan::TextPlan text;
  text.fonts.push_back(planned({{U'\u0416', square(0.6125)}, {U'\U0001F600', {{}, 0.25, {0, 0, 0.25, 0}}}}));
  text.fonts.push_back(planned({{U'\u05D0', square(0.5)}}));
  ASSERT_TRUE(place::add_type3_fonts(doc, 0, text));

  // The plan carries what the page holds, and each font gets a free name.
  const Dict fonts = own_fonts(doc, 0);
  EXPECT_TRUE(fonts.contains("F1"));
  // Both fonts ask for the same base name. The first gets it bare and the second gets the number 1
  // appended.
  ASSERT_EQ(text.fonts[0].resource, "TQOcr");
  ASSERT_EQ(text.fonts[1].resource, "TQOcr1");
  for (const auto& font : text.fonts)
    EXPECT_EQ(fonts.reference(font.resource), (ObjRef{static_cast<std::uint32_t>(font.writer_object), 0}));
  EXPECT_EQ(resources_of(doc, 1), shared_before);

  auto font = doc.get(*fonts.reference("TQOcr"));
  const Dict& dict = *font->as_dict();
  const auto procs = *dict.get("CharProcs")->as_dict();
  // Glyph names are "g" and the character code as two hex digits, and codes start at 1 in the
  // order of the plan.
  const auto g01 = *procs.reference("g01"), g02 = *procs.reference("g02");
  const auto cmap = *dict.reference("ToUnicode");
  EXPECT_EQ(text_of(*font),
            "<</Type /Font/Subtype /Type3/Name /TQFallback/FontBBox [0 -300 1000 1000]"
            "/FontMatrix [0.001 0 0 0.001 0 0]/FirstChar 1/LastChar 2/Widths [613 250]"
            "/Encoding <</Type /Encoding/Differences [1 /g01 /g02]>>/CharProcs <</g01 " +
                g01.display() + "/g02 " + g02.display() + ">>/ToUnicode " + cmap.display() + ">>");
  // Widths are reals (612.5 rounds away from zero), the box integers.
  for (const auto& width : *dict.get("Widths")->as_array()) EXPECT_EQ(width.kind(), Object::Kind::Real);
  EXPECT_EQ(dict.get("FontBBox")->as_array()->at(1).kind(), Object::Kind::Integer);
  // The advance keeps its half unit here, although /Widths rounds it to 613. The box is rounded
  // outward, -0.4 to -1 and 700.01 to 701, so that it still covers the outline, while the path
  // keeps -0.4.
  EXPECT_EQ(data(doc, Object(g01)), "612.5 0 100 -1 600 701 d1\n100 -0.4 m\n600 0 l\n600 700 l\nh\nf\n");
  // A glyph without an outline still gets its stream, since the advance must be declared there for
  // the text to move on.
  EXPECT_EQ(data(doc, Object(g02)), "250 0 0 0 0 0 d1\nf\n");
  // A character above U+FFFF is written as a UTF-16 surrogate pair. For U+1F600, subtracting
  // 0x10000 leaves 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give
  // DE00.
  EXPECT_EQ(data(doc, Object(cmap)),
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CMapType 2 def\n"
            "1 begincodespacerange\n<01> <FF>\nendcodespacerange\n2 beginbfchar\n<01> <0416>\n"
            "<02> <D83DDE00>\nendbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
  for (auto ref : {g01, cmap}) {
    auto stream = doc.get(ref);
    // With Length as the sole key there is no Filter, so these streams are stored uncompressed.
    EXPECT_EQ(stream->as_stream()->dict.size(), 1u);
    EXPECT_TRUE(stream->as_stream()->dict.contains("Length"));
  }
}

TEST(PlaceType3Fonts, AFontThePlanAlreadyRefersToIsReusedUnderAFreeName) {
  quarn_testkit::PdfBuilder b;
  const auto existing = b.add("<< /Type /Font /Subtype /Type3 >>");
  const auto other = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  b.add_resources_entry("/Font << /Mine " + quarn_testkit::r(existing) + " /F1 " + quarn_testkit::r(other) +
                        " >>");
  b.add_page("q Q");
  auto doc = quarn_testkit::open_document(b);
  const auto objects_before = doc.object_numbers().size();

  struct Case {
    std::string resource, given;
  };
  // Mine already names this very font and is kept, and New is unused and so granted. F1 belongs to
  // another font, so the plan's wish gives way to TQOcr. An empty name asks for the default from
  // the start.
  const Case cases[] = {{"Mine", "Mine"}, {"New", "New"}, {"F1", "TQOcr"}, {"", "TQOcr"}};
  plan::TextPlan text;
  for (const auto& c : cases) {
    auto font = planned({{U'x', square(0.5)}});
    font.resource = c.resource;
    font.writer_object = existing;
    text.fonts.push_back(std::move(font));
  }
  ASSERT_TRUE(place::add_type3_fonts(doc, 0, text));
  const Dict fonts = own_fonts(doc, 0);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].resource);
    // Fonts are registered in turn, so the fourth finds TQOcr taken by the third and gets TQOcr1,
    // even though both names lead to the same object.
    EXPECT_EQ(text.fonts[i].resource, i == 3 ? "TQOcr1" : cases[i].given);
    EXPECT_EQ(fonts.reference(text.fonts[i].resource), (ObjRef{existing, 0}));
  }
  EXPECT_EQ(fonts.reference("F1"), (ObjRef{other, 0}));    // the name taken keeps its font
  EXPECT_EQ(doc.object_numbers().size(), objects_before);  // nothing new was written
}

TEST(PlaceType3Fonts, ANameTakenOnThePageIsLeftAloneAndTheNextOneGiven) {
  quarn_testkit::PdfBuilder b;
  const auto taken = b.add_font("TQOcr", "Courier");
  b.add_page("q Q");
  auto doc = quarn_testkit::open_document(b);
  plan::TextPlan text;
  text.fonts.push_back(planned({{U'x', square(0.5)}}));
  ASSERT_TRUE(place::add_type3_fonts(doc, 0, text));
  const Dict fonts = own_fonts(doc, 0);
  // The font found under the name was not written for this plan, so it keeps its entry and the new
  // font takes the next name.
  EXPECT_EQ(fonts.reference("TQOcr"), (ObjRef{taken, 0}));
  EXPECT_EQ(text.fonts[0].resource, "TQOcr1");
  EXPECT_EQ(fonts.reference("TQOcr1"), (ObjRef{static_cast<std::uint32_t>(text.fonts[0].writer_object), 0}));
}

TEST(PlaceType3Fonts, RefusalsChangeNeitherPageNorPlan) {
  auto doc = pages_with({"q Q"});
  const auto objects_before = doc.object_numbers().size();

  plan::TextPlan empty;
  // An empty plan succeeds even for a page index the document lacks, so success here does not show
  // that the page exists.
  EXPECT_TRUE(place::add_type3_fonts(doc, 5, empty));  // nothing to register

  plan::TextPlan text;
  text.fonts.push_back(planned({{U'x', square(0.5)}}));
  auto missing = place::add_type3_fonts(doc, 2, text);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "page 3 does not exist");

  std::vector<std::pair<char32_t, quarn_fonts::script::GlyphOutline>> glyphs;
  // Character codes are single bytes and start at 1, which leaves room for 255 glyphs; these are
  // 256.
  for (char32_t c = 0x4E00; c < 0x4E00 + 256; ++c) glyphs.emplace_back(c, square(1));
  text.fonts.push_back(planned(glyphs));
  auto many = place::add_type3_fonts(doc, 0, text);
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error().message(), "too many unique characters for one font");
  // The first font would have fitted, but the plan is refused as a whole. The count of every font
  // must therefore be checked before anything is written, or the document would keep an object
  // that no page uses.
  EXPECT_TRUE(text.fonts[0].resource.empty());
  EXPECT_EQ(text.fonts[0].writer_object, 0u);
  EXPECT_EQ(doc.object_numbers().size(), objects_before);
  EXPECT_FALSE(own_fonts(doc, 0).contains("TQOcr"));

  // 255 glyphs still fit: codes 1 to 255.
  text.fonts[1].glyphs.pop_back();
  // The same plan can be placed after the refusal, because neither of its fonts was given a name
  // or an object number.
  ASSERT_TRUE(place::add_type3_fonts(doc, 0, text));
  auto font = doc.get(ObjRef{static_cast<std::uint32_t>(text.fonts[1].writer_object), 0});
  EXPECT_EQ(font->as_dict()->integer("LastChar"), 255);
  EXPECT_TRUE(font->as_dict()->get("CharProcs")->as_dict()->contains("gFF"));
}

// Fixed names of placed content never overwrite what the page already holds
// under them.
TEST(PlaceResources, AFixedNameTakenBySomethingElseIsNeverOverwritten) {
  quarn_testkit::PdfBuilder b;
  const auto courier = b.add_font("TQHelv", "Courier");
  b.add_resources_entry(
      "/ExtGState << /TQGS50 << /Type /ExtGState /CA 0.5 /ca 0.5 >> /TQGS33 << /CA 0.33 >> >>");
  b.add_page("q Q");
  auto doc = quarn_testkit::open_document(b);
  const ObjRef page = page_ref(doc, 0);

  // This call has to use the exact name, so a clash is an error. register_page_resources, used
  // below, picks another name instead and returns it, and its caller must then draw with the names
  // returned.
  auto refused = place::add_page_resources(doc, page, false, 1, {{"TQHelv", "Helvetica"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "can't add the resource TQHelv: the page already uses that name for something else");
  EXPECT_EQ(own_fonts(doc, 0).reference("TQHelv"), (ObjRef{courier, 0}));

  // An identical opacity state is reused, a different one is left alone.
  for (const auto& [opacity, state] : {std::pair{0.5, "TQGS50"}, std::pair{0.333, "TQGS33_1"}}) {
    auto names = place::register_page_resources(doc, page, true, opacity, {{"TQHelv", "Helvetica"}});
    ASSERT_TRUE(names);
    // On the second pass TQHelv_1 already holds the same Helvetica from the first, so it is reused
    // and the suffix does not grow.
    EXPECT_EQ(names->fonts, (std::vector<std::pair<std::string, std::string>>{{"TQHelv", "TQHelv_1"}}));
    EXPECT_EQ(names->state, state);
  }
  auto object = doc.get(page);
  const Dict resources = *object->as_dict()->get("Resources")->as_dict();
  const Dict states = place::resource_dict(doc, resources, "ExtGState");
  EXPECT_EQ(text_of(*states.get("TQGS33")), "<</CA 0.33>>");
  // The name carries the rounded percentage, but the state holds the exact opacity, 0.333. The
  // older TQGS33 has no /ca and a different /CA, so it could not stand in for it.
  EXPECT_EQ(text_of(*states.get("TQGS33_1")), "<</Type /ExtGState/CA 0.333/ca 0.333>>");
  EXPECT_EQ(own_fonts(doc, 0).reference("TQHelv"), (ObjRef{courier, 0}));

  // Stamped content selects the standard font by the name it got.
  auto stamped = place::stamp(doc, 0, "OCR", "BT /TQHelv 12 Tf (a) Tj ET\n");
  ASSERT_TRUE(stamped);
  EXPECT_EQ(data(doc, Object(*stamped)), "BT /TQHelv_1 12 Tf (a) Tj ET\n");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
