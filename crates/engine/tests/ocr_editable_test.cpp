#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/render.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_engine;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_ocr::PlacedWord;

namespace {

PlacedWord word(std::string text, double x, double y, double w, double h) {
  return PlacedWord{std::move(text), "lumo", std::nullopt, {x, y}, {w, 0}, {0, h}};
}

ocr::OcrPage page_of(std::size_t index, std::vector<PlacedWord> words) {
  ocr::OcrPage p;
  p.page = index;
  p.words = std::move(words);
  return p;
}

// The written document, opened again.
Document reopened(const doc_state::SharedBytes& bytes) { return Document::open_as(bytes, 1 << 30).value(); }

Dict font_resources(const Document& doc, const quarn_model::Page& page) {
  auto resources = doc.resolve(*page.dict.get("Resources"));
  auto fonts = doc.resolve(*resources->as_dict()->get("Font"));
  return *fonts->as_dict();
}

// The page's one content stream: its data and whether it carries the text
// layer's tag; empty when the page has none.
std::optional<std::pair<std::string, bool>> content(const Document& doc, const quarn_model::Page& page) {
  const auto* contents = page.dict.get("Contents");
  if (!contents) return std::nullopt;
  auto stream = doc.get(*contents->as_ref());
  const auto* s = stream->as_stream();
  auto data = s->decoded().value();
  const auto mark = s->dict.name("TQMark");
  return std::pair{std::string(data.begin(), data.end()), mark && *mark == "OCR"};
}

// The six numbers written before " Tm " + `shown`.
std::vector<double> matrix_before(const std::string& text, const std::string& shown) {
  const auto at = text.find(" Tm " + shown);
  if (at == std::string::npos) return {};
  auto start = text.rfind(" Tf ", at);
  start = start == std::string::npos ? text.rfind('\n', at) + 1 : start + 4;
  std::vector<double> out(6);
  if (std::sscanf(text.c_str() + start, "%lf %lf %lf %lf %lf %lf", &out[0], &out[1], &out[2], &out[3], &out[4],
                  &out[5]) != 6)
    return {};
  return out;
}

}  // namespace

// Blank pages of the displayed size, text only where words were given, the
// first of two results for a page winning, and the document left alone.
TEST(OcrEditable, NewPagesFollowTheDocumentsAsDisplayed) {
  quarn_testkit::PdfBuilder b;
  b.add_page("", 612, 792);
  b.add_page("", 612, 792, "/Rotate 90");
  b.add_page("", 612, 792);
  session::Session s;
  auto id = s.open("t.pdf", std::nullopt, engine_test::shared(b.build())).value();
  // On the turned page, a word at (72, 72)-(172, 92) of the displayed page
  // runs up the page's user space: user (y, x) of the displayed (x, y).
  const PlacedWord turned{"Hello", "lumo", std::nullopt, {92, 72}, {0, 100}, {-20, 0}};
  const std::vector<ocr::OcrPage> pages{page_of(1, {turned}), page_of(1, {word("Other", 72, 72, 50, 10)}),
                                        page_of(7, {word("Lost", 72, 72, 50, 10)})};
  auto written = ocr::editable_ocr_bytes(s, id, pages);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(s.get(id)->undo_steps(), 0u);

  const auto doc = reopened(*written);
  const auto list = quarn_model::pages(doc);
  ASSERT_EQ(list.size(), 3u);
  for (std::size_t i : {0u, 2u}) {
    EXPECT_FALSE(content(doc, list[i])) << "page " << i + 1;
    EXPECT_TRUE(font_resources(doc, list[i]).contains("TQHelv")) << "page " << i + 1;
  }
  const auto box = doc.resolve(*list[1].dict.get("MediaBox"));
  ASSERT_TRUE(box && box->as_array());
  EXPECT_EQ(box->as_array()->at(2).as_f64().value_or(0), 792);
  EXPECT_EQ(box->as_array()->at(3).as_f64().value_or(0), 612);
  EXPECT_FALSE(list[1].dict.get("Rotate"));

  const auto text = content(doc, list[1]);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->second);
  EXPECT_EQ(text->first.find("Other"), std::string::npos);
  EXPECT_EQ(text->first.find("Lost"), std::string::npos);
  EXPECT_NE(text->first.find("\n0 Tr\n"), std::string::npos);
  // Upright at the top left of the new page: baseline 0.21 sizes above the
  // bottom edge at y = 612 - 92, the size 20 / 0.93.
  const auto m = matrix_before(text->first, "(Hello)");
  ASSERT_EQ(m.size(), 6u) << text->first;
  const std::vector<double> want{1, 0, 0, 1, 72, 520 + 0.21 * 20 / 0.93};
  for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(m[k], want[k], 1e-3) << k << "\n" << text->first;
  // Latin text needs no font of its own.
  EXPECT_EQ(font_resources(doc, list[1]).size(), 1u);
}

// Whether there is anything to write is decided on the words as given, before
// they are put on pages: words that reach no page still give a document of
// blank pages, and only a recognition without any word is refused.
TEST(OcrEditable, NoWordAtAllIsCountedBeforeThePagesAreFilled) {
  quarn_testkit::PdfBuilder b;
  b.add_page("", 612, 792);
  b.add_page("", 612, 792);
  session::Session s;
  auto id = s.open("t.pdf", std::nullopt, engine_test::shared(b.build())).value();
  const auto hello = word("Hello", 72, 72, 50, 10);
  const struct {
    const char* name;
    std::vector<ocr::OcrPage> pages;
    bool refused;
  } cases[] = {
      {"no page given", {}, true},
      {"pages without words", {page_of(0, {}), page_of(1, {})}, true},
      {"words on a page the document lacks", {page_of(0, {}), page_of(5, {hello})}, false},
      {"words only on the second result for a page", {page_of(1, {}), page_of(1, {hello})}, false},
  };
  for (const auto& c : cases) {
    auto written = ocr::editable_ocr_bytes(s, id, c.pages);
    if (c.refused) {
      ASSERT_FALSE(written) << c.name;
      EXPECT_EQ(written.error(), "the recognition found no words, so there is no editable text to write") << c.name;
      continue;
    }
    ASSERT_TRUE(written) << c.name << ": " << written.error();
    const auto doc = reopened(*written);
    const auto list = quarn_model::pages(doc);
    ASSERT_EQ(list.size(), 2u) << c.name;
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_FALSE(content(doc, list[i])) << c.name << ", page " << i + 1;
      EXPECT_TRUE(font_resources(doc, list[i]).contains("TQHelv")) << c.name << ", page " << i + 1;
    }
  }
}

// The new document is made by the shared creation, whose refusal of a page
// it can't hold ends the output with the creation's own words.
TEST(OcrEditable, APageTheCreationRefusesEndsTheOutput) {
  quarn_testkit::PdfBuilder b;
  b.add_page("", 612, 792);
  b.add_page("", 2, 800);
  session::Session s;
  auto id = s.open("t.pdf", std::nullopt, engine_test::shared(b.build())).value();
  auto written = ocr::editable_ocr_bytes(s, id, {page_of(0, {word("Hello", 72, 72, 50, 10)})});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "invalid page size");
}

// Cyrillic words are drawn with glyphs of a document face, each font
// written once for all pages; a character no face has shows as "?".
TEST(OcrEditable, OtherScriptsAreDrawnInADocumentFace) {
  if (!engine_test::document_face_shows("\u0416\u0443\u043a")) GTEST_SKIP() << "no document face of this build shows Cyrillic";
  quarn_testkit::PdfBuilder b;
  b.add_page("", 612, 792);
  b.add_page("", 612, 792);
  session::Session s;
  auto id = s.open("t.pdf", std::nullopt, engine_test::shared(b.build())).value();
  const std::vector<ocr::OcrPage> pages{
      page_of(0, {word("\u0416\u0443\u043a", 72, 700, 60, 20), word("Hello", 160, 700, 60, 20)}),
      page_of(1, {word("\u0416\u0443\u0436", 72, 700, 60, 20), word("\u0416\U0001F600", 160, 700, 40, 20),
                  word("\U0001F600", 240, 700, 20, 20)})};
  auto written = ocr::editable_ocr_bytes(s, id, pages);
  ASSERT_TRUE(written) << written.error();
  const auto doc = reopened(*written);
  const auto list = quarn_model::pages(doc);
  ASSERT_EQ(list.size(), 2u);

  // Both pages name the same planned fonts, besides Helvetica.
  std::set<std::pair<std::uint32_t, std::uint16_t>> planned[2];
  for (std::size_t i = 0; i < 2; ++i)
    for (const auto& [name, value] : font_resources(doc, list[i]))
      if (name != "TQHelv") {
        const auto ref = value.as_ref();
        ASSERT_TRUE(ref);
        auto font = doc.resolve(value);
        EXPECT_EQ(font->as_dict()->name("Subtype").value_or(""), "Type3");
        planned[i].insert({ref->num, ref->generation});
      }
  EXPECT_FALSE(planned[0].empty());
  EXPECT_EQ(planned[0], planned[1]);

  const auto first = content(doc, list[0]);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->second);
  EXPECT_NE(first->first.find("(Hello) Tj"), std::string::npos);

  quarn_testkit::TempDir dir;
  const auto pdf = dir.write("editable.pdf", **written);
  if (quarn_testkit::render::installed("qpdf")) { EXPECT_TRUE(quarn_testkit::render::qpdf_check(pdf)); }
  if (!quarn_testkit::render::installed("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const auto text = quarn_testkit::command_output("pdftotext -q '" + pdf.string() + "' -");
  for (const char* shown : {"\u0416\u0443\u043a", "Hello", "\u0416\u0443\u0436", "\u0416?"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown << " in\n" << text;
  // The planned glyphs are drawn: ink where the Cyrillic word lies (points
  // 72-132 across, 92-72 from the top at 72 dpi) and none below the words.
  const auto image = quarn_testkit::render::render(quarn_testkit::render::Tool::Pdftoppm, pdf);
  ASSERT_TRUE(image);
  std::size_t ink = 0, stray = 0;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      if (image->at(x, y)[0] > 128) continue;
      if (x >= 72 && x < 132 && y >= 72 && y < 92) ++ink;
      if (y > 200) ++stray;
    }
  EXPECT_GT(ink, 40u);
  EXPECT_EQ(stray, 0u);
}

}  // namespace QUARN_TEST_FILE
