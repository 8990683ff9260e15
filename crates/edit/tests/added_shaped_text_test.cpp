// Drawing Arabic, Hebrew and Thai in added text boxes. The real-script cases
// shape with the system's Noto faces (standing in for the build's own script
// faces) and hold the result against hb-shape, pdftotext and mutool; the
// structural cases use a small made-up glyph source so that every number of
// the written fonts and text is known.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "quarn_content/ops.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_edit/added/draw.hpp"
#include "quarn_fonts/script.hpp"
#include "quarn_fonts/shaping.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/render.hpp"
#include "quarn_testkit/command.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace dr = quarn_edit::added::draw;
namespace lay = quarn_edit::added::layout;
namespace sh = quarn_fonts::shaping;
namespace render = quarn_testkit::render;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_edit::added::types::AddedText;
using quarn_edit::added::types::Align;
using quarn_fonts::script::GlyphError;
using quarn_fonts::script::GlyphOutline;
using sh::ShapedScript;

// The closing slash matters, because file names are appended directly.
const std::string kNoto = "/usr/share/fonts/truetype/noto/";
// The order must follow ShapedScript::value(), which indexes both this list and the programs
// loaded from it. A swapped pair would shape one script with another's font.
const char* const kFaceFiles[] = {"NotoSansArabic-Regular.ttf", "NotoSansHebrew-Regular.ttf",
                                  "NotoSansThai-Regular.ttf"};

// A missing file gives no bytes instead of an error, so the test that needs the faces can skip
// itself on a machine without them.
std::vector<std::uint8_t> font_bytes(const std::string& name) {
  const std::filesystem::path path = kNoto + name;
  if (!std::filesystem::exists(path)) return {};
  return quarn_testkit::read_file(path);
}

// The Noto faces as the script faces: shaping, coverage and outlines.
class NotoFaces final : public lay::Faces, public dr::ShapedGlyphs {
 public:
  NotoFaces() {
    for (std::size_t i = 0; i < 3; ++i) programs_[i] = font_bytes(kFaceFiles[i]);
  }
  std::expected<std::vector<sh::ShapedCluster>, sh::ShapeError> shape(std::string_view text, bool rtl,
                                                                      ShapedScript script) const override {
    return sh::shape_in_face(program(script), text, rtl, script);
  }
  bool has(ShapedScript script, char32_t ch) const override { return sh::face_has(program(script), ch); }
  std::expected<GlyphOutline, GlyphError> outline(ShapedScript script, std::uint32_t glyph) const override {
    return sh::glyph_of_face(program(script), glyph);
  }
  // Returns a reference into this object, so it holds only while the object lives. noto() keeps
  // its one instance for the whole run.
  const std::vector<std::uint8_t>& program(ShapedScript s) const {
    return programs_[static_cast<std::size_t>(s.value())];
  }
  // One missing face is enough to say no, since the script test goes through all three.
  bool complete() const { return !programs_[0].empty() && !programs_[1].empty() && !programs_[2].empty(); }

 private:
  std::vector<std::uint8_t> programs_[3];
};

// Built at the first call, so the three files are read once, and only when a test asks for them.
// The layout and the expected values then share the same font bytes.
const NotoFaces& noto() {
  static const NotoFaces faces;
  return faces;
}

// Passed to dr::draw in place of the built-in layout. The line breaking and shaping are the real
// ones from lay, and only the faces they ask are replaced.
class NotoLayout final : public dr::TextLayout {
 public:
  std::vector<dr::LaidLine> wrapped(const AddedText& item) const override {
    return lay::wrapped(item, noto());
  }
  double standard_width(const AddedText& item, std::string_view line) const override {
    return lay::standard_width(item, line);
  }
  std::expected<lay::ShapedLine, quarn_edit::EditError> shaped(const AddedText& item, std::string_view line,
                                                               bool rtl) const override {
    return lay::shaped_layout(item, line, rtl, noto());
  }
  // These must be the faces that did the shaping. A glyph number means something only in the font
  // it was shaped with.
  const dr::ShapedGlyphs& glyphs() const override { return noto(); }
};

// Made-up outlines: glyph 0 is a blank, 9001 to 9003 fail with the three
// errors, any other glyph is a half-em triangle.
class FakeGlyphs final : public dr::ShapedGlyphs {
 public:
  // Counts outline requests so a test can tell that a repeated glyph is fetched once. It is
  // mutable because outline() is const.
  mutable int calls = 0;
  // Lengths are in ems, and the written fonts use thousandths, so the corner at (0.5, 0.5) appears
  // there as 500 500. The script is ignored, so one glyph number looks the same in all of them.
  std::expected<GlyphOutline, GlyphError> outline(ShapedScript, std::uint32_t glyph) const override {
    ++calls;
    if (glyph == 9001) return std::unexpected(GlyphError::NoFace);
    if (glyph == 9002) return std::unexpected(GlyphError::InvalidGlyph);
    if (glyph == 9003) return std::unexpected(GlyphError::TooComplex);
    if (glyph == 0) return GlyphOutline{{}, 0.25, {0, 0, 0.25, 0}};
    return GlyphOutline{{{{0, 0}, {0.5, 0}, {0.5, 0.5}}}, 0.5, {0, 0, 0.5, 0.5}};
  }
};

std::string run(const std::string& command) { return quarn_testkit::command_output(command); }

Document one_page() {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  return quarn_testkit::open_document(b);
}

std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Failures come back as text in brackets, so a comparison with the expected stream fails and shows
// which step went wrong. The resolved object has to stay in held while the stream pointer is used.
std::string decoded(const Document& doc, const Object& ref) {
  auto held = doc.resolve(ref);
  const auto* stream = held ? held->as_stream() : nullptr;
  if (stream == nullptr) return "(not a stream)";
  auto bytes = stream->decoded();
  return bytes ? text_of(*bytes) : "(undecodable)";
}

// Anything that doesn't resolve to a dictionary gives an empty one. The result is a copy because
// the resolved object ends with this call.
Dict dict_at(const Document& doc, const Object& ref) {
  auto held = doc.resolve(ref);
  return held && held->as_dict() ? *held->as_dict() : Dict{};
}

// Every show of a Type 3 font in the content: (font resource, code).
std::vector<std::pair<std::string, std::uint8_t>> type3_shows(std::string_view content) {
  std::vector<std::pair<std::string, std::uint8_t>> out;
  std::string font;
  auto parsed = quarn_content::parse(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
  for (const auto& op : parsed.ops) {
    // A Tj names no font, so the last Tf has to be remembered: a code picks out a glyph only
    // together with its font. Shows in the standard font fall out by their name's prefix.
    if (op.name == "Tf" && !op.operands.empty() && op.operands[0].as_name()) font = *op.operands[0].as_name();
    if (op.name == "Tj" && font.starts_with("TQAr")) {
      const auto* s = op.operands.at(0).as_string();
      EXPECT_TRUE(s && s->bytes.size() == 1);
      // The expectation above records a failure but doesn't stop, so the length is tested again
      // before the byte is read.
      if (s && s->bytes.size() == 1) out.emplace_back(font, static_cast<std::uint8_t>(s->bytes[0]));
    }
  }
  return out;
}

// The starting points of the contours a glyph procedure fills.
std::vector<std::pair<double, double>> move_points(const std::string& procedure) {
  std::vector<std::pair<double, double>> out;
  std::size_t at = 0;
  while ((at = procedure.find(" m\n", at)) != std::string::npos) {
    // Steps back from the operator to the start of its line, where the two numbers stand. On the
    // first line rfind finds nothing, and npos + 1 wraps round to 0, the start of the text.
    const std::size_t line = procedure.rfind('\n', at) + 1;
    double x = 0, y = 0;
    std::sscanf(procedure.c_str() + line, "%lf %lf", &x, &y);
    out.emplace_back(x, y);
    at += 3;
  }
  return out;
}

// The cluster number ties a glyph to the text it came from. Glyphs next to each other with the
// same number form one cluster.
struct HbGlyph {
  std::uint32_t glyph, cluster;
  double dx, dy, advance;  // font units
};

// hb-shape's glyphs in visual order.
std::vector<HbGlyph> hb_shape(const std::string& font, const std::string& text, const std::string& options) {
  // Glyph names are turned off because the parsing below reads numbers. The text stands between
  // single quotes in the command, so a case must not contain one.
  const std::string out = run("hb-shape --no-glyph-names " + options + " '" + font + "' '" + text + "'");
  std::vector<HbGlyph> glyphs;
  std::size_t at = out.find('[');
  while (at != std::string::npos && at + 1 < out.size()) {
    HbGlyph g{};
    int used = 0;
    const char* p = out.c_str() + at + 1;
    // An entry looks like 12=3@10,-5+600. The %n stores how far the scan got and isn't counted in
    // the result, so two numbers read means 2.
    if (std::sscanf(p, "%u=%u%n", &g.glyph, &g.cluster, &used) != 2) break;
    p += used;
    // The offset part is left out when it is zero. The scan then goes straight on to the advance,
    // and dx and dy keep the zeros that g was made with.
    if (*p == '@' && std::sscanf(p, "@%lf,%lf%n", &g.dx, &g.dy, &used) == 2) p += used;
    if (std::sscanf(p, "+%lf", &g.advance) != 1) break;
    glyphs.push_back(g);
    // Goes to the bar before the next glyph. After the last one find gives npos, which ends the
    // loop. Output that can't be read ends it early, and the caller notices the empty list or the
    // wrong number of contours.
    at = out.find('|', at + 1);
  }
  return glyphs;
}

bool tools_missing() {
  for (const char* tool : {"hb-shape", "pdftotext", "mutool", "qpdf"})
    if (!render::installed(tool)) return true;
  return false;
}

// Each script goes two ways: the drawn outlines are compared with what hb-shape says, then the
// saved page is read by pdftotext, rendered by mutool and checked by qpdf.
TEST(AddedShapedText, ScriptBoxesDrawHarfBuzzGlyphsAndReadBackAsTyped) {
  if (!noto().complete()) GTEST_SKIP() << "the Noto Arabic, Hebrew and Thai faces are not installed";
  if (tools_missing()) GTEST_SKIP() << "hb-shape, pdftotext, mutool or qpdf is missing";
  struct Case {
    ShapedScript script;
    std::string text;
    // The options decide how hb-shape groups glyphs into clusters. That matters here because the
    // expected points start again from zero at each cluster.
    std::string hb_options;
  };
  const Case cases[] = {
      {ShapedScript::Arabic, "\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645", "--cluster-level=2"},
      {ShapedScript::Hebrew, "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", ""},
      {ShapedScript::Thai, "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Document doc = one_page();
    AddedText box;
    box.text = c.text;
    box.rect = {60, 700, 560, 640};
    box.size = 24;
    box.color = {0.1, 0.1, 0.6};
    auto drawing = dr::draw(doc, box, quarn_geom::Matrix{}, Dict{}, NotoLayout{});
    ASSERT_TRUE(drawing) << drawing.error().message();
    const std::string content = text_of(drawing->content);
    EXPECT_TRUE(content.starts_with("q 1 0 0 1 0 0 cm\nBT ")) << content;
    EXPECT_TRUE(content.ends_with("EMC\nET\nQ\n"));
    const Dict fonts = dict_at(doc, *drawing->resources.get("Font"));

    // The standard font beside one Type 3 font named after its object.
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_TRUE(fonts.contains("TQFHelvetica"));
    const auto shows = type3_shows(content);
    ASSERT_FALSE(shows.empty());
    const Object* font_ref = fonts.get(shows.front().first);
    ASSERT_TRUE(font_ref && font_ref->is_ref());
    EXPECT_EQ(shows.front().first, "TQAr" + std::to_string(font_ref->as_ref()->num));
    const Dict font = dict_at(doc, *font_ref);
    EXPECT_TRUE(font.get("ToUnicode"));

    // The glyphs drawn, contour by contour, are those hb-shape gives.
    const std::string face = kNoto + kFaceFiles[static_cast<std::size_t>(c.script.value())];
    const auto& program = noto().program(c.script);
    // hb-shape reports font units, while the outlines are in ems, so its numbers are divided by
    // this before the two are added.
    const double em = quarn_fonts::script::ParsedFont::parse(program)->units_per_em();
    std::vector<std::pair<double, double>> expected;
    double pen = 0;
    const auto glyphs = hb_shape(face, c.text, c.hb_options);
    ASSERT_FALSE(glyphs.empty());
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      // One cluster is one glyph of the Type 3 font, with its own origin, so the pen goes back to
      // zero at each new cluster. Within a cluster it adds up the advances, which places a mark
      // after its base.
      if (i == 0 || glyphs[i].cluster != glyphs[i - 1].cluster) pen = 0;
      auto outline = sh::glyph_of_face(program, glyphs[i].glyph);
      ASSERT_TRUE(outline);
      for (const auto& contour : outline->contours) {
        if (contour.empty()) continue;
        // The factor 1000 undoes the written font's matrix of 0.001. With a 1000 unit em, a pen at
        // 600, a dx of 20 and a contour starting at 0.1, the point is (0.1 + 0.62) × 1000 = 720.
        expected.emplace_back((contour[0].first + (pen + glyphs[i].dx) / em) * 1000,
                              (contour[0].second + glyphs[i].dy / em) * 1000);
      }
      pen += glyphs[i].advance;
    }
    const Dict procs = dict_at(doc, *font.get("CharProcs"));
    std::vector<std::pair<double, double>> drawn;
    for (const auto& [resource, code] : shows) {
      ASSERT_EQ(resource, shows.front().first);
      char name[8];
      // Glyph procedures are named by code in two uppercase hex digits, so code 10 is g0A.
      std::snprintf(name, sizeof name, "g%02X", code);
      ASSERT_TRUE(procs.get(name)) << name;
      // The procedure is read again for every show, even of a repeated code. The expected list
      // also repeats such a glyph, so the two stay in step, both in visual order.
      for (auto point : move_points(decoded(doc, *procs.get(name)))) drawn.push_back(point);
    }
    ASSERT_EQ(drawn.size(), expected.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      // In thousandths of an em, which leaves room for rounding in the written numbers and no
      // visible shift.
      EXPECT_NEAR(drawn[i].first, expected[i].first, 2e-3) << i;
      EXPECT_NEAR(drawn[i].second, expected[i].second, 2e-3) << i;
    }

    // Saved on a page: another reader finds the typed text, and the page
    // shows ink.
    auto page = quarn_model::pages(doc).at(0).id;
    const auto contents = doc.add(Object(quarn_cos::object::Stream::flate(Dict{}, drawing->content)));
    // Replaces the page's resources and contents outright, which loses nothing because the page
    // was made empty.
    ASSERT_TRUE(doc.update_dict(page.num, page.generation, [&](Dict& d) {
      d.set("Resources", Object(drawing->resources));
      d.set("Contents", Object(contents));
    }));
    auto bytes = quarn_cos::writer::write_full(doc, {});
    ASSERT_TRUE(bytes) << bytes.error().message();
    render::TempDir dir("quarn_added_shaped");
    const auto pdf = dir / "box.pdf";
    render::write_file(pdf, *bytes);
    // pdftotext reads the line's /ActualText rather than its glyphs. It
    // spreads a span's characters over the span from left to right and then
    // orders a right-to-left line from the right, so such a line comes out
    // reversed, between embedding marks; its glyphs alone would give the
    // lam-alef ligature's letters in the wrong order instead.
    std::string read = run("pdftotext -q '" + pdf.string() + "' -");
    // Erases every occurrence, starting the search afresh each time. The marks take three bytes
    // each in UTF-8, hence the use of mark.size().
    for (std::string mark : {"\u202B", "\u202C"})
      for (std::size_t at; (at = read.find(mark)) != std::string::npos;) read.erase(at, mark.size());
    std::string want = c.text;
    if (c.script != ShapedScript::Thai) {
      // Reversed by character and not by byte, which would break the UTF-8. Thai runs from left to
      // right and is compared as typed.
      auto chars = quarn_platform::utf8::decode_lossy(c.text);
      want.clear();
      for (auto it = chars.rbegin(); it != chars.rend(); ++it) quarn_platform::utf8::append(want, *it);
    }
    // Only the first line is compared, since pdftotext ends the line and the page with characters
    // of its own.
    EXPECT_EQ(read.substr(0, read.find('\n')), want);
    auto image = render::render(render::Tool::Mutool, pdf);
    ASSERT_TRUE(image);
    std::size_t ink = 0;
    for (int y = 0; y < image->height; ++y)
      for (int x = 0; x < image->width; ++x) ink += image->at(x, y)[0] < 128;
    EXPECT_GT(ink, 100u);
    EXPECT_TRUE(render::qpdf_check(pdf));
  }
}

// One glyph without offset. The advance, in ems, is given apart from the outline, so a test can
// set it to 0 or 0.5004 while the glyph keeps its shape.
sh::ShapedCluster cluster(ShapedScript script, std::string text, std::uint32_t glyph, double advance) {
  sh::ShapedCluster c;
  c.glyphs = {{glyph, 0, 0}};
  c.text = std::move(text);
  c.advance = advance;
  c.script = script;
  return c;
}

// The piece says Hebrew whatever its clusters say. Font names and error messages are expected to
// follow the script of the clusters, so callers can mix scripts here. Text and width are left for
// the caller to set.
dr::ShapedLaidLine shaped_line(std::vector<sh::ShapedCluster> clusters, std::size_t paragraph = 0) {
  dr::ShapedLaidLine line;
  line.paragraph = paragraph;
  line.pieces.emplace_back(lay::Shaped{ShapedScript::Hebrew, std::move(clusters)});
  return line;
}

AddedText plain_box() {
  AddedText t;
  t.rect = {10, 100, 110, 0};
  t.size = 10;
  return t;
}

TEST(AddedShapedText, TextOperatorsPlaceEveryPieceAndStretchJustifiedLines) {
  Document doc = one_page();
  AddedText t = plain_box();
  t.char_spacing = 1.5;
  // Components outside 0 to 1 are limited on writing, so this comes out as 1 0.5 0.
  t.color = {2, 0.5, -1};
  t.align = Align::Justify;
  // Paragraph 0 has no entry of its own and falls back to the box's Justify, as does paragraph 7.
  // Paragraph 1 is set to the right, at 110 - 4 = 106.
  t.aligns = {std::nullopt, Align::Right};
  const auto b = cluster(ShapedScript::Hebrew, "b", 1, 0.5);
  const auto blank = cluster(ShapedScript::Hebrew, " ", 0, 0.25);

  std::vector<dr::ShapedLaidLine> lines(4);
  // A stretched line: w = (100 - 40) / 2 after each blank, plain or shaped.
  lines[0].text = "a b c";
  lines[0].width = 40;
  lines[0].pieces = {lay::Plain{"a "}, lay::Shaped{ShapedScript::Hebrew, {b, blank}}, lay::Plain{"c"}};
  // The paragraph's last line, right to left: not stretched, at R - width.
  lines[1].text = "c d";
  lines[1].rtl = true;
  lines[1].width = 20;
  // Pieces are in drawing order and text is in typed order. The glyphs therefore show d c while
  // /ActualText says c d, and the line starts at 110 - 20 = 90.
  lines[1].pieces = {lay::Plain{"d c"}};
  // Its own alignment for paragraph 1; paragraph 7 lies beyond the list.
  lines[2] = shaped_line({blank}, 1);
  lines[2].text = " ";
  lines[2].width = 4;
  lines[3] = shaped_line({b}, 7);
  lines[3].text = "b";
  lines[3].width = 6.5;

  Dict fonts;
  // Something is already there, which shows that drawing appends to the content.
  std::string content = "q\n";
  FakeGlyphs glyphs;
  ASSERT_TRUE(dr::draw_laid_shaped(doc, t, lines, Dict{}, fonts, content, glyphs));
  ASSERT_EQ(fonts.size(), 1u);
  const std::string f = fonts.begin()->first;
  // In the first line, "a " is 8.34 wide, plus 2 × 1.5 spacing and 30 stretch, so b starts at 10 +
  // 41.34 = 51.34. b adds 5 + 1.5, giving 57.84, and the blank adds 2.5 + 1.5 + 30, giving 91.84.
  // Tw acts only on code 32 and the shaped blank has code 2, so its stretch has to go into the
  // next position.
  EXPECT_EQ(content,
            "q\nBT 1 0.5 0 rg\n1.5 Tc\n"
            "/Span <</ActualText <FEFF00610020006200200063>>> BDC\n"
            "/TQFHelvetica 10 Tf 30 Tw 1 0 0 1 10 90.5 Tm (a ) Tj\n"
            "/" +
                f +
                " 10 Tf 1 0 0 1 51.34 90.5 Tm (\x01) Tj\n"
                "1 0 0 1 57.84 90.5 Tm (\x02) Tj\n"
                "/TQFHelvetica 10 Tf 30 Tw 1 0 0 1 91.84 90.5 Tm (c) Tj\n"
                "EMC\n"
                "/Span <</ActualText <FEFF006300200064>>> BDC\n"
                "/TQFHelvetica 10 Tf 0 Tw 1 0 0 1 90 78.5 Tm (d c) Tj\n"
                "EMC\n"
                "/Span <</ActualText <FEFF0020>>> BDC\n"
                "/" +
                f +
                " 10 Tf 1 0 0 1 106 66.5 Tm (\x02) Tj\n"
                "EMC\n"
                "/Span <</ActualText <FEFF0062>>> BDC\n"
                "/" +
                f +
                " 10 Tf 1 0 0 1 10 54.5 Tm (\x01) Tj\n"
                "EMC\n"
                "ET\n");
  // Each glyph's outline is fetched once however often it is drawn.
  EXPECT_EQ(glyphs.calls, 2);

  // Without shaped clusters no Type 3 font is made; without lines the text
  // object is empty.
  Dict none;
  // This content starts empty, so the text begins at BT. The box leaves char_spacing alone, and no
  // Tc is written.
  std::string plain;
  std::vector<dr::ShapedLaidLine> latin(1);
  latin[0].text = "Hi";
  latin[0].pieces = {lay::Plain{"Hi"}};
  ASSERT_TRUE(dr::draw_laid_shaped(doc, plain_box(), latin, Dict{}, none, plain, glyphs));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(plain,
            "BT 0 0 0 rg\n/Span <</ActualText <FEFF00480069>>> BDC\n"
            "/TQFHelvetica 10 Tf 0 Tw 1 0 0 1 10 90.5 Tm (Hi) Tj\nEMC\nET\n");
  std::string empty;
  ASSERT_TRUE(dr::draw_laid_shaped(doc, plain_box(), {}, Dict{}, none, empty, glyphs));
  EXPECT_EQ(empty, "BT 0 0 0 rg\nET\n");
}

TEST(AddedShapedText, TypeThreeFontsAsWritten) {
  Document doc = one_page();
  // Taken before anything is drawn, so a later clone hands out the same object numbers. The naming
  // checks below need that to meet the same base name again.
  const Document before = doc.clone();
  const auto alef = cluster(ShapedScript::Hebrew, "\u05D0", 1, 0.5);
  // U+1F600 lies above U+FFFF and maps to the pair D83D DE00. The advance of 0.5004 is 500.4
  // thousandths and is written as 500 in Widths.
  const auto beh = cluster(ShapedScript::Arabic, "\U0001F600", 2, 0.5004);
  auto mark = cluster(ShapedScript::Arabic, "", 3, 0);
  // Shifts the second triangle by 250 and -125, so it spans 250 to 750 across and -125 to 375 up.
  // With the first one, the box becomes 0 -125 750 500, which is also what the whole font needs.
  mark.glyphs.push_back({3, 0.25, -0.125});
  const auto space = cluster(ShapedScript::Hebrew, " ", 0, 0.25);
  // Five clusters but four codes: the second alef reuses code 1, which is why LastChar is 4.
  std::vector<dr::ShapedLaidLine> lines{shaped_line({alef, beh, mark, space, alef})};

  Dict fonts;
  std::string content;
  FakeGlyphs glyphs;
  ASSERT_TRUE(dr::draw_laid_shaped(doc, plain_box(), lines, Dict{}, fonts, content, glyphs));
  ASSERT_EQ(fonts.size(), 1u);
  const auto& [name, ref] = *fonts.begin();
  ASSERT_TRUE(ref.is_ref());
  EXPECT_EQ(name, "TQAr" + std::to_string(ref.as_ref()->num));
  const Dict font = dict_at(doc, ref);
  const auto procs = dict_at(doc, *font.get("CharProcs"));
  const auto descriptor = dict_at(doc, *font.get("FontDescriptor"));
  auto number = [&](const char* key) { return quarn_testkit::compact_text(*font.get(key)); };
  EXPECT_EQ(quarn_testkit::compact_text(Object(descriptor)),
            "<</Type/FontDescriptor/FontName/QUARNShapedText/FontFamily(QUARN Shaped Text)/Flags "
            "4/ItalicAngle 0>>");
  EXPECT_EQ(number("Subtype"), "/Type3");
  EXPECT_EQ(number("FontBBox"), "[0 -125 750 500]");
  EXPECT_EQ(number("FontMatrix"), "[0.001 0 0 0.001 0 0]");
  EXPECT_EQ(number("FirstChar"), "1");
  EXPECT_EQ(number("LastChar"), "4");
  EXPECT_EQ(number("Widths"), "[500 500 0 250]");
  // A whole number prints the same whether stored as an integer or a real, so the text comparison
  // above can't tell and the kind is checked here.
  for (const char* key : {"FontBBox", "Widths"})
    for (const Object& v : *font.get(key)->as_array()) EXPECT_EQ(v.kind(), Object::Kind::Real) << key;
  EXPECT_EQ(number("Encoding"), "<</Type/Encoding/Differences[1/g01/g02/g03/g04]>>");
  EXPECT_FALSE(font.get("Resources"));
  // The d1 operator gives the advance and the box, and leaves the colour to the text being drawn,
  // so one glyph procedure serves boxes of any colour.
  EXPECT_EQ(decoded(doc, *procs.get("g01")), "500 0 0 0 500 500 d1\n0 0 m\n500 0 l\n500 500 l\nh\nf\n");
  // Two glyphs, the second moved by its offsets; the box covers both.
  EXPECT_EQ(decoded(doc, *procs.get("g03")),
            "0 0 0 -125 750 500 d1\n0 0 m\n500 0 l\n500 500 l\nh\n250 -125 m\n750 -125 l\n750 375 l\nh\nf\n");
  // A blank has no ink: an empty box, no path, no fill.
  EXPECT_EQ(decoded(doc, *procs.get("g04")), "250 0 0 0 0 0 d1\n");
  // A cluster without text has no map entry; one above U+FFFF has two code
  // units.
  EXPECT_EQ(decoded(doc, *font.get("ToUnicode")),
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CMapType 2 def\n"
            "1 begincodespacerange\n<01> <FF>\nendcodespacerange\n3 beginbfchar\n"
            "<01> <05D0>\n<02> <D83DDE00>\n<04> <0020>\nendbfchar\nendcmap\n"
            "CMapName currentdict /CMap defineresource pop\nend\nend\n");
  auto to_unicode = doc.resolve(*font.get("ToUnicode"));
  ASSERT_TRUE(to_unicode && to_unicode->as_stream());
  // decoded() hides whether a stream was compressed, so the filter is read from the stream's own
  // dictionary.
  EXPECT_EQ(to_unicode->as_stream()->dict.name("Filter"), "FlateDecode");

  // The same name on the page, or already among the item's fonts, takes
  // the next free counter.
  Dict taken;
  taken.set(name, Object(1));
  // The plain name is taken on the page and _1 among the item's fonts, so _2 is the first that
  // clashes with neither.
  Dict building;
  building.set(name + "_1", Object(2));
  Document again = before.clone();
  std::string more;
  ASSERT_TRUE(dr::draw_laid_shaped(again, plain_box(), lines, taken, building, more, glyphs));
  EXPECT_TRUE(building.contains(name + "_2"));

  // One script throughout names the font after it.
  Document hebrew = before.clone();
  Dict hebrew_fonts;
  // Unlike the mixed line above, both clusters are Hebrew, so the descriptor carries the script's
  // name and not the general one.
  std::vector<dr::ShapedLaidLine> only{shaped_line({alef, space})};
  ASSERT_TRUE(dr::draw_laid_shaped(hebrew, plain_box(), only, Dict{}, hebrew_fonts, more, glyphs));
  const Dict hebrew_font = dict_at(hebrew, hebrew_fonts.begin()->second);
  const Dict hebrew_descriptor = dict_at(hebrew, *hebrew_font.get("FontDescriptor"));
  EXPECT_EQ(quarn_testkit::compact_text(*hebrew_descriptor.get("FontName")), "/Hebrew");
  EXPECT_EQ(quarn_testkit::compact_text(*hebrew_descriptor.get("FontFamily")), "(Hebrew)");
}

TEST(AddedShapedText, TwoHundredFortyGlyphsToAFontAndOneGlyphPerCluster) {
  Document doc = one_page();
  std::vector<sh::ShapedCluster> clusters;
  // All 241 have the same text and differ only in glyph number, so they need codes of their own.
  // The first 240 fill one font and the last opens a second.
  for (std::uint32_t g = 1; g <= 241; ++g) clusters.push_back(cluster(ShapedScript::Thai, "\u0E01", g, 0.5));
  // clusters[5] is glyph 6, already code 6 of the first font. A thousand more of it must add
  // neither codes nor fonts.
  for (int i = 0; i < 1000; ++i) clusters.push_back(clusters[5]);
  std::vector<dr::ShapedLaidLine> lines{shaped_line(clusters)};
  Dict fonts;
  std::string content;
  ASSERT_TRUE(dr::draw_laid_shaped(doc, plain_box(), lines, Dict{}, fonts, content, FakeGlyphs{}));
  ASSERT_EQ(fonts.size(), 2u);
  std::vector<std::string> names;
  for (const auto& [name, ref] : fonts) names.push_back(name);
  const Dict first = dict_at(doc, *fonts.get(names[0])), second = dict_at(doc, *fonts.get(names[1]));
  EXPECT_EQ(quarn_testkit::compact_text(*first.get("LastChar")), "240");
  EXPECT_EQ(dict_at(doc, *first.get("CharProcs")).size(), 240u);
  EXPECT_EQ(quarn_testkit::compact_text(*second.get("LastChar")), "1");
  EXPECT_EQ(dict_at(doc, *second.get("CharProcs")).size(), 1u);

  const auto shows = type3_shows(content);
  ASSERT_EQ(shows.size(), 1241u);
  // Index 239 is the 240th cluster and takes the last code of the first font. The next one starts
  // the second font at code 1, and the repeats after it go back to the first.
  EXPECT_EQ(shows[239], (std::pair<std::string, std::uint8_t>{names[0], 240}));
  EXPECT_EQ(shows[240], (std::pair<std::string, std::uint8_t>{names[1], 1}));
  for (std::size_t i = 241; i < shows.size(); ++i)
    ASSERT_EQ(shows[i], (std::pair<std::string, std::uint8_t>{names[0], 6}));
  // The font is selected again only where it changes.
  std::size_t selections = 0;
  for (std::size_t at = 0; (at = content.find(" Tf ", at)) != std::string::npos; ++at) ++selections;
  // One for the first font, one for the second, and one on going back for the repeats.
  EXPECT_EQ(selections, 3u);
}

// All glyphs have to be fetched before the first object is written, since a failure at the second
// cluster must leave no trace of the first.
TEST(AddedShapedText, GlyphsThatCannotBeDrawnAreRefusedBeforeAnythingIsAdded) {
  struct Case {
    ShapedScript script;
    std::uint32_t glyph;
    std::string message;
  };
  // The message follows the cluster's script and quotes its text. The three errors read
  // differently: no face in the build, a glyph the font can't show, and an outline that is too
  // complex.
  const Case cases[] = {
      {ShapedScript::Arabic, 9001,
       "Arabic text needs QUARN's Arabic font, which this build doesn't include (to build it in, set "
       "WEFT_FONTS_DIR to a weft-fonts checkout that has an Arab face)"},
      {ShapedScript::Arabic, 9002, "the Arabic font can't show \"x\""},
      {ShapedScript::Arabic, 9003, "the Arabic font's glyphs for \"x\" are too complex"},
      {ShapedScript::Hebrew, 9001,
       "Hebrew text needs QUARN's Hebrew font, which this build doesn't include (to build it in, set "
       "WEFT_FONTS_DIR to a weft-fonts checkout that has a Hebr face)"},
      {ShapedScript::Hebrew, 9002, "the Hebrew font can't show \"x\""},
      {ShapedScript::Hebrew, 9003, "the Hebrew font's glyphs for \"x\" are too complex"},
      {ShapedScript::Thai, 9001, lay::thai_error(0, "x").message()},
      {ShapedScript::Thai, 9002, "the Thai font can't show \"x\""},
      {ShapedScript::Thai, 9003, lay::thai_error(2, "x").message()},
  };
  for (const Case& c : cases) {
    Document doc = one_page();
    // Compared after the refusal, so an object added and then left unused would be noticed.
    const auto objects = doc.object_numbers();
    // A good cluster first: its glyph must not be written either.
    std::vector<dr::ShapedLaidLine> lines{
        shaped_line({cluster(c.script, "y", 1, 0.5), cluster(c.script, "x", c.glyph, 0.5)})};
    Dict fonts;
    // The fonts and the content start with something in them, so the checks also catch a refusal
    // that clears them instead of leaving them alone.
    fonts.set("TQFHelvetica", Object(1));
    std::string content = "q\n";
    auto drawn = dr::draw_laid_shaped(doc, plain_box(), lines, Dict{}, fonts, content, FakeGlyphs{});
    ASSERT_FALSE(drawn);
    EXPECT_EQ(drawn.error().message(), c.message);
    EXPECT_EQ(doc.object_numbers(), objects);
    EXPECT_EQ(fonts.size(), 1u);
    EXPECT_EQ(content, "q\n");
  }
}

TEST(AddedShapedText, DrawingWithTheBuildsFacesGivesTheirAnswer) {
  // Through the box drawing with the built-in layout: drawn when the build
  // has the script's face, else refused with the layout's message.
  Document doc = one_page();
  AddedText box = plain_box();
  box.text = "\u05E9\u05DC\u05D5\u05DD";
  auto drawing = dr::draw(doc, box, quarn_geom::Matrix{}, Dict{}, dr::builtin_layout());
  // Asking for one letter of the word tells whether the build has the face. Both outcomes are
  // checked, so the test holds with and without the fonts.
  if (sh::hebrew_has(U'\u05E9')) {
    ASSERT_TRUE(drawing) << drawing.error().message();
    // The letters stand in typed order, although the line is drawn from the right.
    EXPECT_NE(text_of(drawing->content).find("/Span <</ActualText <FEFF05E905DC05D505DD>>> BDC\n"),
              std::string::npos);
    EXPECT_TRUE(text_of(drawing->content).ends_with("EMC\nET\nQ\n"));
  } else {
    ASSERT_FALSE(drawing);
    EXPECT_EQ(drawing.error().message(),
              "Hebrew text needs QUARN's Hebrew font, which this build doesn't include (to build it in, set "
              "WEFT_FONTS_DIR to a weft-fonts checkout that has a Hebr face)");
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
