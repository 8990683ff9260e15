#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "helpers.hpp"
#include "quarn_render/raster.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_render::raster;
using namespace render_test;

namespace {

std::shared_ptr<const quarn_render::text::PageText> page_text(const std::vector<std::uint8_t>& pdf,
                                                              quarn_render::text::TextFilter filter = {}) {
  PageRenderer r(share(pdf), RenderConfig{});
  auto text = r.filtered_text(0, std::move(filter));
  EXPECT_TRUE(text.has_value()) << text.error();
  return text ? *text : nullptr;
}

std::vector<std::uint8_t> page_with(const std::string& content) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  b.add_page(content);
  return b.build();
}

struct Ref {
  float x0, x1, baseline;
  std::string c;
};

// The characters other than spaces of the first page as the public
// extraction tool places them.
std::vector<Ref> reference_chars(const std::vector<std::uint8_t>& pdf, const std::string& name) {
  const auto path = write_temp(name + ".pdf", pdf);
  const auto xml_path = temp_dir() / (name + ".xml");
  EXPECT_EQ(run("mutool draw -q -F stext -o " + xml_path.string() + " " + path.string() + " 1"), 0);
  const std::string xml = read_text(xml_path);
  std::regex char_re("<char quad=\"([-0-9. ]+)\" x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"[^>]* c=\"([^\"]*)\"");
  std::vector<Ref> refs;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), char_re); it != std::sregex_iterator(); ++it) {
    std::istringstream q((*it)[1].str());
    float v[8];
    for (float& f : v) q >> f;
    if ((*it)[4].str() == " ") continue;
    refs.push_back({std::min(v[0], v[4]), std::max(v[2], v[6]), std::stof((*it)[3].str()), (*it)[4].str()});
  }
  return refs;
}

}  // namespace

// Glyph advances and baselines come from the interpreter's own font
// metrics; the vertical extent is the fixed -0.2..0.8 em band.
TEST(TextExtraction, HelveticaBoxesMatchReferenceExtraction) {
  const auto pdf = text_pdf({{72, 700, 12, "Hello World, quick fox"}});
  const auto refs = reference_chars(pdf, "helv");
  const auto text = page_text(pdf);
  ASSERT_TRUE(text);
  std::vector<quarn_render::text::TextGlyph> glyphs;
  for (const auto& g : text->glyphs)
    if (g.text != " ") glyphs.push_back(g);
  ASSERT_EQ(glyphs.size(), refs.size());
  for (std::size_t i = 0; i < refs.size(); ++i) {
    const auto& g = glyphs[i];
    EXPECT_EQ(g.text, refs[i].c);
    EXPECT_NEAR(g.rect[0], refs[i].x0, 0.5) << i;
    EXPECT_NEAR(g.rect[2], refs[i].x1, 0.5) << i;
    // P0 lies 0.2 em below the baseline.
    EXPECT_NEAR(g.quad[0].y - 0.2f * 12, refs[i].baseline, 0.5) << i;
    EXPECT_NEAR(g.dir.x, 1.0f, 1e-6);
  }
  EXPECT_EQ(text->plain_text(), "Hello World, quick fox");
}

// A page's advances are kept by font and glyph: the letters in fonts of
// other widths, alternating line by line in more fonts than are kept (so
// that glyphs of different fonts meet in the table), each get their own
// font's advances.
TEST(TextExtraction, EachFontKeepsItsOwnAdvances) {
  quarn_testkit::PdfBuilder b;
  const char* families[] = {"Helvetica", "Courier", "Times-Roman", "Helvetica-Bold"};
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string content;
  constexpr int kFonts = 80;
  for (int i = 0; i < kFonts; ++i) {
    const std::string name = "F" + std::to_string(i);
    b.add_font(name, families[i % 4]);
    content += "BT /" + name + " 8 Tf 36 " + std::to_string(780 - 9 * i) + " Td (" + letters + ") Tj ET ";
  }
  b.add_page(content);
  const auto pdf = b.build();
  const auto refs = reference_chars(pdf, "fonts");
  ASSERT_EQ(refs.size(), letters.size() * kFonts);
  const auto text = page_text(pdf);
  ASSERT_TRUE(text);
  ASSERT_EQ(text->glyphs.size(), refs.size());
  for (std::size_t i = 0; i < refs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(text->glyphs[i].text, refs[i].c);
    EXPECT_NEAR(text->glyphs[i].rect[0], refs[i].x0, 0.5);
    EXPECT_NEAR(text->glyphs[i].rect[2], refs[i].x1, 0.5);
  }
}

TEST(TextExtraction, TwoColumnsReadLeftColumnFirst) {
  std::vector<Line> lines;
  // Drawn across the page, row by row.
  for (int row = 0; row < 4; ++row) {
    lines.push_back({72, 700.0 - row * 14, 11, "left " + std::to_string(row)});
    lines.push_back({330, 700.0 - row * 14, 11, "right " + std::to_string(row)});
  }
  lines.insert(lines.begin(), Line{72, 740, 16, "A heading across both columns of this page here"});
  const auto text = page_text(text_pdf(lines));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->plain_text(),
            "A heading across both columns of this page here\nleft 0\nleft 1\nleft 2\nleft 3\nright 0\nright 1\nright "
            "2\nright 3");
}

TEST(TextExtraction, ActualTextReplacesItsGlyphs) {
  // The span opens inside BT..ET, so the pending text must be flushed to the
  // device before the marked-content boundaries.
  const auto text = page_with(
      "BT /F1 20 Tf 72 700 Td /Span << /ActualText (fi) >> BDC (f) Tj (i) Tj EMC ( x) Tj ET\n"
      "BT /F1 20 Tf 72 700 Td (fi) Tj ET\n");
  const auto t = page_text(text);
  ASSERT_TRUE(t);
  ASSERT_GE(t->glyphs.size(), 1u);
  EXPECT_EQ(t->glyphs[0].text, "fi");
  // The folded glyph covers both originals: "f" starts at 72.
  EXPECT_NEAR(t->glyphs[0].rect[0], 72, 0.01);
  EXPECT_GT(t->glyphs[0].rect[2], 80);
  EXPECT_EQ(t->plain_text(), "fi x");
  // The same glyphs drawn again 30 units away are not a repeat of the span.
  const auto away = page_text(page_with(
      "BT /F1 20 Tf 72 700 Td /Span << /ActualText (fi) >> BDC (f) Tj (i) Tj EMC ET\n"
      "BT /F1 20 Tf 72 670 Td (fi) Tj ET\n"));
  ASSERT_TRUE(away);
  ASSERT_EQ(away->glyphs.size(), 3u);
  EXPECT_EQ(away->glyphs[0].text, "fi");
  EXPECT_EQ(away->glyphs[1].text, "f");

  struct Case {
    std::string content;
    std::string expected;
  };
  for (const auto& c : std::vector<Case>{
           // An empty replacement removes the glyphs.
           {"BT /F1 20 Tf 72 700 Td /Span << /ActualText () >> BDC (ab) Tj EMC (c) Tj ET", "c"},
           // Nested replacement texts: only the outer one applies.
           {"BT /F1 20 Tf 72 700 Td /Span << /ActualText (X) >> BDC /Span << /ActualText (Y) >> BDC (ab) Tj EMC EMC ET",
            "X"},
           // A span left open at the end still applies.
           {"BT /F1 20 Tf 72 700 Td /Span << /ActualText (Z) >> BDC (ab) Tj ET", "Z"},
           // Replacement text written as UTF-16 with a byte-order mark.
           {"BT /F1 20 Tf 72 700 Td /Span << /ActualText <FEFF00660069> >> BDC (f) Tj (i) Tj EMC ET", "fi"},
           // A span without glyphs adds nothing.
           {"BT /F1 20 Tf 72 700 Td /Span << /ActualText (Q) >> BDC EMC (ok) Tj ET", "ok"},
       }) {
    const auto t2 = page_text(page_with(c.content));
    ASSERT_TRUE(t2);
    EXPECT_EQ(t2->plain_text(), c.expected) << c.content;
  }
}

TEST(TextExtraction, FiltersExcludeTaggedContent) {
  using quarn_render::text::TextFilter;
  const std::string content =
      "BT /F1 12 Tf 72 700 Td (Body) Tj ET\n"
      "/Table << /MCID 3 >> BDC BT /F1 12 Tf 72 650 Td (Cell) Tj ET /TD BMC BT /F1 12 Tf 72 640 Td (Inner) Tj ET EMC "
      "BT /F1 12 Tf 72 630 Td (Tail) Tj ET EMC\n"
      "/Code BMC BT /F1 12 Tf 72 600 Td (Listing) Tj ET EMC\n"
      "/code BMC BT /F1 12 Tf 72 580 Td (lower) Tj ET EMC\n"
      "/Figure << /MCID 9 >> BDC BT /F1 12 Tf 72 560 Td (Caption) Tj ET EMC\n"
      "BT 3 Tr /F1 12 Tf 72 540 Td (Hidden) Tj ET\n"
      "EMC\n";
  const auto pdf = page_with(content);
  struct Case {
    TextFilter filter;
    std::string expected;
  };
  TextFilter tables;
  tables.exclude_tables = true;
  TextFilter code;
  code.exclude_code = true;
  TextFilter images;
  images.exclude_images = true;
  TextFilter mcid;
  mcid.excluded_mcids = {9};
  for (const auto& c : std::vector<Case>{
           {{}, "Body\nCell\nInner\nTail\nListing\nlower\nCaption\nHidden"},
           {tables, "Body\nListing\nlower\nCaption\nHidden"},
           {code, "Body\nCell\nInner\nTail\nlower\nCaption\nHidden"},
           {images, "Body\nCell\nInner\nTail\nListing\nlower"},
           {mcid, "Body\nCell\nInner\nTail\nListing\nlower\nHidden"},
       }) {
    const auto t = page_text(pdf, c.filter);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->plain_text(), c.expected);
  }
}

TEST(TextExtraction, ReplacementSpanMixingExcludedContentFailsThePage) {
  const auto pdf = page_with(
      "/Span << /ActualText (Both) >> BDC BT /F1 12 Tf 72 700 Td (A) Tj ET "
      "/Table BMC BT /F1 12 Tf 90 700 Td (B) Tj ET EMC EMC");
  quarn_render::text::TextFilter tables;
  tables.exclude_tables = true;
  PageRenderer r(share(pdf), RenderConfig{});
  EXPECT_EQ(r.filtered_text(0, tables).error(),
            "a replacement text span mixes included and excluded content; disable the exclusions to count this page");
  ASSERT_TRUE(r.filtered_text(0, {}));
  EXPECT_EQ((*r.filtered_text(0, {}))->plain_text(), "Both");
  // A span whose glyphs are all excluded simply disappears.
  const auto all_excluded = page_with(
      "/Table BMC /Span << /ActualText (Gone) >> BDC BT /F1 12 Tf 72 700 Td (A) Tj ET EMC EMC "
      "BT /F1 12 Tf 72 650 Td (kept) Tj ET");
  PageRenderer r2(share(all_excluded), RenderConfig{});
  auto t = r2.filtered_text(0, tables);
  ASSERT_TRUE(t) << t.error();
  EXPECT_EQ((*t)->plain_text(), "kept");
}

TEST(TextExtraction, PageOutOfRangeAndEmptyPages) {
  PageRenderer r(share(page_with("")), RenderConfig{});
  EXPECT_EQ(r.filtered_text(1, {}).error(), "the page could not be read");
  auto t = r.filtered_text(0, {});
  ASSERT_TRUE(t);
  EXPECT_TRUE((*t)->glyphs.empty());
}

// A page read for its text alone answers the text a full reading gives,
// with the same notes and failures, and no glyphs beside it; ligature
// glyphs (codes 1 and 2 map to fi and ffl) read as their letters, word
// spaces around them kept.
TEST(TextExtraction, PlainTextRequestsAnswerTheFullReadingsText) {
  const auto pdf = text_pdf({{72, 700, 12, "First line here"}, {300, 700, 12, "beside"}, {72, 650, 12, "Second"}});
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  b.add_page("BT /F1 12 Tf 72 700 Td (one) Tj ET");
  b.add_page("");
  const auto two = b.build();
  quarn_testkit::PdfBuilder l;
  const auto font = l.add_font("F1");
  const auto to_unicode = l.add_stream(
      "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /L def 1 begincodespacerange "
          "<00> <FF> endcodespacerange 4 beginbfchar <01> <FB01> <02> <FB04> <61> <0061> <62> <0062> endbfchar "
          "endcmap CMapName currentdict /CMap defineresource pop end end");
  l.set(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode " +
                  std::to_string(to_unicode) + " 0 R >>");
  l.add_page("BT /F1 12 Tf 72 700 Td (a\001b \002a) Tj 0 -20 Td (\001) Tj ET");
  const auto ligatures = l.build();
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint64_t page;
  };
  for (const auto& c : {Case{pdf, 0}, Case{two, 0}, Case{two, 1}, Case{two, 2}, Case{ligatures, 0}}) {
    SCOPED_TRACE(::testing::Message() << "page " << c.page);
    PageRenderer r(share(c.bytes), RenderConfig{});
    RenderRequest request;
    request.page = c.page;
    request.kind = RequestKind::Text;
    const auto full = r.render(request);
    request.kind = RequestKind::PlainText;
    const auto plain = r.render(request);
    EXPECT_EQ(plain.error, full.error);
    EXPECT_EQ(plain.notes, full.notes);
    EXPECT_EQ(plain.request.kind, RequestKind::PlainText);
    EXPECT_EQ(plain.text, nullptr);
    ASSERT_EQ(plain.plain_text.has_value(), full.text != nullptr);
    if (full.text) EXPECT_EQ(*plain.plain_text, full.text->plain_text());
  }
  PageRenderer r(share(ligatures), RenderConfig{});
  RenderRequest request;
  request.kind = RequestKind::PlainText;
  EXPECT_EQ(r.render(request).plain_text.value_or("(none)"), "afib ffla\nfi");
}

// A page read for its text reads no shading: text filled with a shading
// pattern is read as any other, and a shading that could not be loaded is
// no error of the reading; a drawing of the page still paints them.
TEST(TextExtraction, ShadingsAreNotLoadedForText) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  const auto function = b.add("<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>");
  const auto axial = b.add("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] /Function " +
                           std::to_string(function) + " 0 R >>");
  const auto broken = b.add("<< /ShadingType 9 /ColorSpace /DeviceRGB >>");
  b.add_resources_entry("/Pattern << /P1 << /PatternType 2 /Shading " + std::to_string(axial) +
                        " 0 R >> >> /Shading << /Sh1 " + std::to_string(axial) + " 0 R /Sh2 " +
                        std::to_string(broken) + " 0 R >>");
  b.add_page(
      "/Pattern cs /P1 scn BT /F1 12 Tf 72 700 Td (Shaded) Tj ET /Sh1 sh q 0 0 10 10 re W n /Sh2 sh Q "
      "0 g BT /F1 12 Tf 72 650 Td (Plain) Tj ET");
  const auto pdf = b.build();
  PageRenderer r(share(pdf), RenderConfig{});
  RenderRequest request;
  request.kind = RequestKind::PlainText;
  const auto text = r.render(request);
  ASSERT_FALSE(text.error) << *text.error;
  EXPECT_EQ(text.plain_text.value_or("(none)"), "Shaded\nPlain");
  EXPECT_TRUE(text.notes.empty()) << ::testing::PrintToString(text.notes);
  request.kind = RequestKind::Pixels;
  request.scale = 0.1f;
  const auto drawn = r.render(request);
  ASSERT_FALSE(drawn.error) << *drawn.error;
  // The axial shading covers the page: a pixel halfway down is not the
  // white background.
  ASSERT_GT(drawn.pixels.height(), 40u);
  const auto px = drawn.pixels.bytes().subspan((40u * drawn.pixels.width() + 2) * 4, 4);
  EXPECT_FALSE(px[0] == 255 && px[1] == 255 && px[2] == 255);
  // A reading after the drawing, which loaded the shadings, reads none.
  request.kind = RequestKind::PlainText;
  const auto again = r.render(request);
  EXPECT_EQ(again.plain_text, text.plain_text);
  EXPECT_EQ(again.notes, text.notes);
}

// Pages read one after another on one renderer share their fonts: a font
// named by reference reads the same on every page that uses it, with the
// ToUnicode map it was loaded with, and a font that fails to load is
// replaced and reported on each page that uses it, not only on the first.
TEST(TextExtraction, FontsSharedByPagesReadAlikeOnEachPage) {
  quarn_testkit::PdfBuilder b;
  const auto mapped = b.add_font("F1");
  const auto to_unicode = b.add_stream(
      "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /M def 1 begincodespacerange "
          "<00> <FF> endcodespacerange 2 beginbfchar <61> <0078> <62> <0079> endbfchar "
          "endcmap CMapName currentdict /CMap defineresource pop end end");
  b.set(mapped, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " + std::to_string(to_unicode) +
                    " 0 R >>");
  const auto broken = b.add_font("F2");
  b.set(broken, "<< /Type /Font /Subtype /Type0 /BaseFont /Broken /Encoding /Identity-H >>");
  b.add_font("F3", "Courier");
  const std::string content = "BT /F1 12 Tf 72 700 Td (ab) Tj ET BT /F2 12 Tf 72 650 Td (cd) Tj ET "
                              "BT /F3 12 Tf 72 600 Td (Plain) Tj ET BT /F1 12 Tf 72 550 Td (ba) Tj ET";
  b.add_page(content);
  b.add_page(content);
  b.add_page("BT /F3 12 Tf 72 700 Td (Alone) Tj ET");
  PageRenderer r(share(b.build()), RenderConfig{});
  RenderRequest request;
  request.kind = RequestKind::Text;
  std::string first;
  for (std::uint64_t page : {0, 1, 0}) {
    SCOPED_TRACE(page);
    request.page = page;
    const auto read = r.render(request);
    ASSERT_FALSE(read.error) << *read.error;
    ASSERT_TRUE(read.text);
    const std::string text = read.text->plain_text();
    EXPECT_NE(text.find("xy"), std::string::npos) << text;
    EXPECT_NE(text.find("Plain"), std::string::npos) << text;
    EXPECT_NE(text.find("yx"), std::string::npos) << text;
    if (first.empty()) first = text;
    EXPECT_EQ(text, first);
    ASSERT_EQ(read.notes.size(), 1u);
    EXPECT_TRUE(read.notes[0].starts_with("font F2 was replaced by a substitute: ")) << read.notes[0];
  }
  request.page = 2;
  const auto alone = r.render(request);
  ASSERT_TRUE(alone.text);
  EXPECT_EQ(alone.text->plain_text(), "Alone");
  EXPECT_TRUE(alone.notes.empty());
}

TEST(TextExtraction, OffPageGlyphsAreDropped) {
  const auto t = page_text(page_with("BT /F1 12 Tf 72 700 Td (in) Tj ET BT /F1 12 Tf 700 700 Td (out) Tj ET"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->plain_text(), "in");
}

// Text on a rotated page reads in the page's displayed orientation.
TEST(TextExtraction, RotatedCaptionIsItsOwnFlow) {
  const auto t = page_text(page_with(
      "BT /F1 12 Tf 72 700 Td (Body text line) Tj ET\n"
      "BT /F1 12 Tf 0 1 -1 0 300 300 Tm (Side) Tj ET\n"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->plain_text(), "Body text line\nSide");
  EXPECT_NEAR(std::fabs(t->glyphs.back().dir.y), 1.0f, 1e-5);
}

// A real Arabic file: the right-to-left words come out in logical order.
TEST(TextExtraction, ArabicCorpusFileInLogicalOrder) {
  const auto path = quarn_testkit::corpus_dir() / "015-arabic" / "habibi.pdf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus not present";
  const auto t = page_text(quarn_testkit::read_file(path));
  ASSERT_TRUE(t);
  const std::string text = t->plain_text();
  EXPECT_NE(text.find("حَبيبي habibi حَبيبي"), std::string::npos) << text;
}

}  // namespace QUARN_TEST_FILE
