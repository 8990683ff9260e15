/*
 * Checks how metrics are read from a PDF font dictionary: codes, widths, ascent and descent, and
 * text in both directions. Tests write the dictionaries as PDF source; Fixture builds them into a
 * whole file, opens it again and hands the first object to the metrics, so references and streams
 * resolve as in a real document. The font helper is the short way for a dictionary that refers to
 * no other object. Widths and heights are fractions of an em, so 500 in a width array reads as
 * 0.5.
 */
#include <gtest/gtest.h>

#include <memory>

#include "quarn_cos/document.hpp"
#include "quarn_fonts/pdf/metrics.hpp"
#include "quarn_fonts/pdf/values.hpp"
#include "quarn_fonts/undrawn.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "font_builder.hpp"

namespace QUARN_TEST_FILE {

namespace qp = quarn_fonts::pdf;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

namespace {

// A document holding the given objects (the first is the font), opened
// through the object layer.
struct Fixture {
  // Stays an empty document if the built bytes do not open, so the member is valid either way.
  Document doc = Document::new_empty();
  std::uint32_t first = 0;

  // The page is added ahead of the objects and takes the lower numbers. Tests count on the first
  // object being 4: they write 5 0 R for the second and 6 0 R for the third, so one more object
  // before the loop would break their references.
  explicit Fixture(std::vector<std::pair<std::string, std::optional<std::string>>> objects) {
    quarn_testkit::PdfBuilder b;
    b.add_page("BT ET");
    for (auto& [body, data] : objects) {
      // An object with data becomes a stream, and its body then holds the dictionary entries
      // without angle brackets.
      const auto num = data ? b.add_stream(body, *data) : b.add(body);
      if (!first) first = num;
    }
    auto bytes = b.build();
    auto opened = Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
    // ASSERT returns from the function, which a constructor does not allow, so the failure is
    // recorded here and the move below has its own guard.
    EXPECT_TRUE(opened.has_value());
    if (opened) doc = std::move(*opened);
  }
  // num must name an object that has a dictionary, since neither result is tested before use.
  Dict dict(std::uint32_t num) const { return *doc.dict(*doc.get(num, 0)); }
  qp::Metrics metrics() const { return qp::Metrics::from_dict(doc, dict(first)); }
};

// The document is gone once this returns, so the metrics must stand without it.
qp::Metrics font(const std::string& body) { return Fixture({{body, std::nullopt}}).metrics(); }

// The span borrows the text, so it may be used only while that text lives.
std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

using Codes = std::vector<std::pair<std::uint32_t, std::size_t>>;

}  // namespace

TEST(Metrics, Fallback) {
  const auto m = qp::Metrics::fallback();
  EXPECT_EQ(m.font_name, "Helvetica");
  EXPECT_EQ(m.decode(bytes("Hi")), "Hi");
  EXPECT_EQ(m.encode("Hi"), (std::vector<std::uint8_t>{'H', 'i'}));
  EXPECT_DOUBLE_EQ(m.width('A'), 0.667);
}

TEST(Metrics, CompositeCodesAndWidths) {
  auto identity = font("<< /Type /Font /Subtype /Type0 /Encoding /Identity-H >>");
  // 00 41 is one code of two bytes, and the odd last byte comes back alone with length 1. The
  // length 3 is passed because a plain literal would end at its first zero byte.
  EXPECT_EQ(identity.codes(bytes(std::string("\x00\x41\x00", 3))), (Codes{{0x41, 2}, {0, 1}}));
  EXPECT_DOUBLE_EQ(identity.width(3), 1.0);

  Fixture cmap({{"<< /Type /Font /Subtype /Type0 /Encoding 5 0 R >>", std::nullopt},
                {"", "begincodespacerange <00> <80> <8140> <FEFE> endcodespacerange "
                     "1 begincidrange <8140> <8150> 100 endcidrange"}});
  auto m = cmap.metrics();
  // 81 40 lies in the two-byte range. 90 starts no valid pair, as 20 is below the 40 needed for a
  // second byte, so it is taken alone and reading goes on at 20.
  EXPECT_EQ(m.codes(bytes("\x41\x81\x40\x90\x20")), (Codes{{0x41, 1}, {0x8140, 2}, {0x90, 1}, {0x20, 1}}));
  EXPECT_EQ(m.code_bytes, 2u);

  // In the first array CIDs 1 and 2 take 500 and 600 from the list, 5 to 7 share 300, and 3 falls
  // to the default, which is 1000 without /DW. Where entries overlap the earlier one wins: CID 5
  // is 0.25 in the third case and 0.7 in the fourth. The array that starts with a name gives CID 1
  // no width, so /DW applies.
  struct Case {
    const char* w;
    const char* dw;
    std::vector<std::pair<std::uint32_t, double>> widths;
  } cases[] = {
      {"[1 [500 600] 5 7 300]", "/DW 1000", {{1, 0.5}, {2, 0.6}, {5, 0.3}, {7, 0.3}, {3, 1.0}}},
      {"[1 [500 600] 5 7 300]", "", {{3, 1.0}}},
      {"[5 [250] 1 10 700]", "", {{5, 0.25}, {6, 0.7}}},
      {"[1 10 700 5 6 250]", "", {{5, 0.7}}},
      {"[/x 1 [500]]", "/DW 400", {{1, 0.4}}},
  };
  for (const auto& c : cases) {
    Fixture f({{"<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [5 0 R] >>", std::nullopt},
               {fmt::format("<< /Type /Font /Subtype /CIDFontType2 /W {} {} >>", c.w, c.dw), std::nullopt}});
    auto fm = f.metrics();
    for (auto [cid, width] : c.widths) EXPECT_DOUBLE_EQ(fm.width(cid), width) << c.w << " CID " << cid;
  }
}

TEST(Metrics, SimpleWidthsAndStandardFonts) {
  auto m = font("<< /Type /Font /Subtype /TrueType /BaseFont /Foo /FirstChar 32 /Widths [250 0 500] >>");
  EXPECT_DOUBLE_EQ(m.width(32), 0.25);
  EXPECT_DOUBLE_EQ(m.width(33), 0);
  // 31 lies below /FirstChar, so it has no entry in the array and measures 0.
  EXPECT_DOUBLE_EQ(m.width(31), 0);
  EXPECT_TRUE(m.shows(32, U' '));
  // Code 33 is inside the array but its width is 0, so it does not count as showing its character.
  EXPECT_FALSE(m.shows(33, U'!'));
  EXPECT_TRUE(m.unembedded);

  auto arial = font("<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Bold >>");
  ASSERT_TRUE(arial.std14.has_value());
  EXPECT_EQ(arial.std14->base_font(), "Helvetica-Bold");
  EXPECT_DOUBLE_EQ(arial.width('A'), 0.722);
  EXPECT_TRUE(arial.bold);
  auto unknown = font("<< /Type /Font /Subtype /Type1 /BaseFont /Georgia >>");
  // A name that matches no standard font still gets one to measure with.
  EXPECT_EQ(unknown.std14->base_font(), "Helvetica");
  // A WinAnsi quote in a standard-encoded font measures as its WinAnsi byte.
  EXPECT_DOUBLE_EQ(unknown.width(0x27), 0.222);
}

TEST(Metrics, Type3AndDescriptorMetrics) {
  auto t3 = font("<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 -20 80 90] >>");
  EXPECT_DOUBLE_EQ(t3.scale, 0.01);
  // The box is scaled by the font matrix: 90 * 0.01 is 0.9 and -20 * 0.01 is -0.2.
  EXPECT_DOUBLE_EQ(t3.ascent, 0.9);
  EXPECT_DOUBLE_EQ(t3.descent, -0.2);
  Fixture with_descriptor({{"<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 -20 80 90] "
                            "/FontDescriptor 5 0 R >>",
                            std::nullopt},
                           {"<< /Type /FontDescriptor /Ascent 800 >>", std::nullopt}});
  auto d = with_descriptor.metrics();
  // The descriptor counts in thousandths whatever the font matrix says, so 800 is 0.8. It has no
  // /Descent, so that value still comes from the box.
  EXPECT_DOUBLE_EQ(d.ascent, 0.8);
  EXPECT_DOUBLE_EQ(d.descent, -0.2);

  // Values too small to be real are replaced, 200 and -30 by 0.9 and -0.25; values too large are
  // cut back, 2000 and -900 to 1.5 and -0.6; 700 and -200 are only divided by 1000.
  struct Case {
    const char* entries;
    double ascent, descent;
  } cases[] = {{"/Ascent 200 /Descent -30", 0.9, -0.25}, {"/Ascent 2000 /Descent -900", 1.5, -0.6},
               {"/Ascent 700 /Descent -200", 0.7, -0.2}};
  for (const auto& c : cases) {
    Fixture f({{"<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 5 0 R >>", std::nullopt},
               {fmt::format("<< /Type /FontDescriptor {} /Flags 64 >>", c.entries), std::nullopt}});
    auto m = f.metrics();
    EXPECT_DOUBLE_EQ(m.ascent, c.ascent) << c.entries;
    EXPECT_DOUBLE_EQ(m.descent, c.descent) << c.entries;
    EXPECT_TRUE(m.italic);
  }
}

// A simple font without /Widths measures its codes with the advances of its
// embedded program: through the program's Unicode map where it has one, and
// under the code itself where it has none for the character.
TEST(Metrics, WidthsFromTheEmbeddedProgram) {
  struct Case {
    const char* what;
    std::uint16_t platform, encoding;
    bool subset;
    std::vector<std::pair<std::uint32_t, double>> widths;
  } cases[] = {
      {"unicode map", 3, 1, false, {{'A', 0.6}, {'B', 0.7}, {' ', 0.25}, {'C', 0.5}}},
      {"mac roman map only", 1, 0, false, {{'A', 0.6}, {'B', 0.7}, {' ', 0.25}, {'C', 0.5}}},
      {"subset, mac roman map only", 1, 0, true, {{'A', 0.6}, {'B', 0.7}, {'C', 0.0}}},
  };
  // 'C' is in none of the maps. The full font gives it the 500 of glyph 0, so 0.5, while the
  // subset, known by its six-letter prefix, gives it 0.
  for (const auto& c : cases) {
    fonts_test::FontSpec spec;
    spec.cmap_platform = c.platform;
    spec.cmap_encoding = c.encoding;
    const auto program = fonts_test::build_font(spec);
    Fixture f({{fmt::format("<< /Type /Font /Subtype /TrueType /BaseFont /{} /Encoding /WinAnsiEncoding "
                            "/FontDescriptor 5 0 R >>",
                            c.subset ? "ABCDEF+Test" : "Test"),
                std::nullopt},
               {"<< /Type /FontDescriptor /Flags 32 /FontFile2 6 0 R >>", std::nullopt},
               {"", std::string(program.begin(), program.end())}});
    const auto m = f.metrics();
    for (auto [code, width] : c.widths) EXPECT_DOUBLE_EQ(m.width(code), width) << c.what << " code " << code;
  }
}

TEST(Metrics, EncodingText) {
  auto m = font(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /BaseEncoding /WinAnsiEncoding "
      "/Differences [65 /B /C 200 /nosuchglyph] >> >>");
  EXPECT_EQ(m.decode(bytes("AB\xC8\xC9")), "BC\xC3\x89");  // 200 has no text; 201 is É
  // 66 stands for C through /Differences and 67 through the base encoding; the lower code is
  // chosen.
  EXPECT_EQ(m.encode("C"), (std::vector<std::uint8_t>{66}));
  auto symbol = font("<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>");
  // Letters typed in a symbol font are not Latin text, so they decode to nothing.
  EXPECT_EQ(symbol.decode(bytes("abc")), "");
  auto standard = font("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // In the standard encoding these two bytes are the curly quotes U+2019 and U+2018, not the ASCII
  // marks.
  EXPECT_EQ(standard.decode(bytes("'`")), "\xE2\x80\x99\xE2\x80\x98");
}

TEST(Metrics, ToUnicodeOrderAndEncode) {
  auto with = [](const char* cmap) {
    return Fixture({{"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 5 0 R >>", std::nullopt},
                    {"", std::string(cmap)}})
        .metrics();
  };
  EXPECT_EQ(with("beginbfchar <05> <0078> endbfchar beginbfrange <05> <05> <0079> endbfrange").decode(bytes("\x05")),
            "y");
  // The range alone would give code 05 the text z, one after the 0079 of code 04; the later entry
  // replaces it, just as the later range did above.
  EXPECT_EQ(with("beginbfrange <04> <06> <0079> endbfrange beginbfchar <05> <0078> endbfchar").decode(bytes("\x05")),
            "x");
  auto m = with("beginbfrange <10> <20> <0061> endbfrange");
  EXPECT_EQ(m.encode("abc"), (std::vector<std::uint8_t>{0x10, 0x11, 0x12}));
  // One character without a code fails the whole text, with no partial result.
  EXPECT_EQ(m.encode("ab\xCE\xB1"), std::nullopt);
}

TEST(Metrics, NamesSubsetsAndLegacyFonts) {
  EXPECT_TRUE(font("<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Foo >>").subset);
  // A subset prefix needs six letters before the plus sign, and this one has five.
  EXPECT_FALSE(font("<< /Type /Font /Subtype /Type1 /BaseFont /ABCDE+Foo >>").subset);
  // The name and the mapped text both count: KrutiDev010 mapped to U+0915 is flagged, but not
  // Mangal with the same text, nor KrutiDev010 mapped to a Latin A.
  auto legacy = [](const char* name, const char* dest) {
    return Fixture({{fmt::format("<< /Type /Font /Subtype /TrueType /BaseFont /{} /ToUnicode 5 0 R >>", name),
                     std::nullopt},
                    {"", fmt::format("beginbfchar <41> <{}> endbfchar", dest)}})
        .metrics()
        .legacy_indic;
  };
  EXPECT_TRUE(legacy("ABCDEF+KrutiDev010", "0915"));
  EXPECT_FALSE(legacy("ABCDEF+Mangal", "0915"));
  EXPECT_FALSE(legacy("KrutiDev010", "0041"));
}

TEST(Values, NumsDictAndUndrawnMark) {
  Fixture f({{"[1 2.5 /x]", std::nullopt}, {"/K 1", "data"}});
  const Object ref(quarn_cos::object::ObjRef{f.first, 0});
  // The name is read as 0 and not left out, so the numbers keep their positions.
  EXPECT_EQ(qp::nums(f.doc, &ref), (std::vector<double>{1, 2.5, 0}));
  const Object stream_ref(quarn_cos::object::ObjRef{f.first + 1, 0});
  // A reference to a stream yields the dictionary of that stream.
  EXPECT_EQ(qp::dict(f.doc, &stream_ref)->integer("K"), 1);
  const Object name = Object::name("x");
  EXPECT_FALSE(qp::dict(f.doc, &name).has_value());
  EXPECT_TRUE(qp::nums(f.doc, nullptr).empty());

  Dict d;
  quarn_fonts::set_undrawn_mark(d, std::nullopt);
  EXPECT_TRUE(d.empty());
  d.set("A", Object(1));
  quarn_fonts::set_undrawn_mark(d, U'\u03B1');
  quarn_fonts::set_undrawn_mark(d, U'x');
  // Setting the mark again replaces its entry, so the dictionary holds only A and the mark.
  EXPECT_EQ(d.size(), 2u);
  EXPECT_EQ(d.entries()[1].first, "TQUndrawn");
  EXPECT_EQ(quarn_fonts::undrawn_mark(d), U'x');
  quarn_fonts::set_undrawn_mark(d, U'\u03B1');
  EXPECT_EQ(quarn_fonts::undrawn_mark(d), U'\u03B1');
}

TEST(Metrics, BitSet) {
  const std::uint32_t values[] = {0, 65, 130};
  // The words are 64 bits wide: 0 sets bit 0 of the first, 65 bit 1 of the second and 130 bit 2 of
  // the third.
  EXPECT_EQ(qp::bit_set_below_64k(values), (std::vector<std::uint64_t>{1, 2, 4}));
  EXPECT_TRUE(qp::bit_set_below_64k({}).empty());
}

TEST(Metrics, EncodeReplacementCharacterThroughSurrogateRange) {
  Fixture f({{"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 5 0 R >>", std::nullopt},
             {"", "beginbfrange <10> <20> <D7FE> endbfrange"}});
  // Code 12 is two past the start of the range, and D7FE + 2 is D800, half of a surrogate pair.
  auto m = f.metrics();
  EXPECT_EQ(m.decode(bytes("\x12")), "\xEF\xBF\xBD");  // unit D800 alone
  EXPECT_EQ(m.encode("\xEF\xBF\xBD"), (std::vector<std::uint8_t>{0x12}));
}

}  // namespace QUARN_TEST_FILE
