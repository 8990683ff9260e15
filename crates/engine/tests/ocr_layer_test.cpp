/*
 * Builds one-page PDFs in memory, adds or removes OCR text through `ocr::layer`, and checks the
 * page's content streams as decoded bytes. `one_page` makes the document and `streams` reads it
 * back, marking each stream as tagged or not; `layer_of` and `has_stream` then pick out the tagged
 * layer and the untagged page content. The expected strings hold exact operators and spacing, so a
 * change to how the layer is written shows up here even when the page would look the same.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "helpers.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_engine;
using quarn_cos::document::Document;
using quarn_ocr::PlacedWord;

namespace {

Document one_page(const std::string& content) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page(content);
  return Document::open_as(engine_test::shared(b.build()), 1 << 30).value();
}

// The page's content streams, decoded, with whether each is a text layer.
std::vector<std::pair<std::string, bool>> streams(const Document& doc, std::size_t page = 0) {
  // Contents may be one reference or an array of them; both end up in `refs` in page order. The
  // page must have a Contents entry, and array elements must be references, since both are
  // dereferenced unchecked.
  std::vector<std::pair<std::string, bool>> out;
  const auto pages = quarn_model::pages(doc);
  const auto* contents = pages.at(page).dict.get("Contents");
  std::vector<quarn_cos::object::ObjRef> refs;
  if (auto r = contents->as_ref()) refs.push_back(*r);
  if (const auto* a = contents->as_array())
    for (const auto& o : *a) refs.push_back(*o.as_ref());
  for (const auto& r : refs) {
    auto obj = doc.get(r);
    const auto* s = obj->as_stream();
    auto data = s->decoded().value();
    const auto mark = s->dict.name("TQMark");
    // The tag is read from the stream's dictionary, not its data, so a stream without `TQMark`
    // counts as page content even if its operators look like a layer.
    out.emplace_back(std::string(data.begin(), data.end()), mark && *mark == "OCR");
  }
  return out;
}

// The one text layer of the page; fails the test when there is not exactly one.
std::string layer_of(const Document& doc) {
  std::vector<std::string> layers;
  for (const auto& [text, tagged] : streams(doc))
    if (tagged) layers.push_back(text);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has one to
  // return. The test runs on after a failure, hence the empty string for no layers.
  EXPECT_EQ(layers.size(), 1u);
  return layers.empty() ? std::string() : layers.front();
}

// Compares the whole decoded stream, so it holds only if the page's own content came through byte
// for byte.
bool has_stream(const Document& doc, const std::string& text) {
  for (const auto& [t, tagged] : streams(doc))
    if (t == text && !tagged) return true;
  return false;
}

PlacedWord word(std::string text, double x = 100, double y = 700, double w = 30, double h = 10) {
  return PlacedWord{std::move(text), "lumo", std::nullopt, {x, y}, {w, 0}, {0, h}};
}

}  // namespace

TEST(OcrLayer, LatinWordsUseHelvetica) {
  auto doc = one_page("BT /F1 24 Tf 72 700 Td (Hello) Tj ET");
  const std::vector<PlacedWord> words{word("Caf\u00e9"), word("\u20ac5")};
  ASSERT_TRUE(ocr::layer::add_text(doc, 0, words, false));
  EXPECT_TRUE(has_stream(doc, "BT /F1 24 Tf 72 700 Td (Hello) Tj ET"));
  const auto layer = layer_of(doc);
  // `rfind` from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(layer.rfind("/OCR BMC\nq\nBT\n3 Tr\n/TQHelv 1 Tf\n", 0), 0u);
  EXPECT_NE(layer.find("(Caf\xe9) Tj"), std::string::npos);
  // The literal is split because a hex escape takes every hex digit after it: unsplit, the 5 would
  // become part of the escape.
  EXPECT_NE(layer.find("(\x80" "5) Tj"), std::string::npos);
  EXPECT_EQ(layer.find("TQOcr"), std::string::npos);
}

TEST(OcrLayer, OtherScriptsUseInvisibleType3Fonts) {
  auto doc = one_page("BT /F1 24 Tf 72 700 Td (Hello) Tj ET");
  const std::vector<PlacedWord> words{word("\u0416\u0443\u043a")};
  ASSERT_TRUE(ocr::layer::add_text(doc, 0, words, false));
  // Ж = 01, к = 02, у = 03 in code-point order.
  const auto layer = layer_of(doc);
  // Codes follow code-point order while the string keeps word order, hence 01 03 02. The text is
  // placed at y 702, 2 above the word's origin at 700.
  EXPECT_NE(layer.find("\n/TQOcr0 1 Tf\n10 0 0 10 100 702 Tm <010302> Tj\n"), std::string::npos) << layer;
  const auto pages = quarn_model::pages(doc);
  auto resources = doc.resolve(*pages[0].dict.get("Resources"));
  auto fonts = doc.resolve(*resources->as_dict()->get("Font"));
  auto font = doc.resolve(*fonts->as_dict()->get("TQOcr0"));
  EXPECT_EQ(font->as_dict()->integer("LastChar"), 3);
  auto cmap = doc.resolve(*font->as_dict()->get("ToUnicode"));
  auto text = cmap->as_stream()->decoded().value();
  EXPECT_NE(std::string(text.begin(), text.end()).find("<01> <0416>\n<02> <043A>\n<03> <0443>\n"), std::string::npos);
}

TEST(OcrLayer, CharactersPastTheBasicPlaneMapToSurrogatePairs) {
  auto doc = one_page("BT /F1 24 Tf 72 700 Td (Hello) Tj ET");
  const std::vector<PlacedWord> words{word("\u0416\U0001D400\U0010FFFD")};
  ASSERT_TRUE(ocr::layer::add_text(doc, 0, words, false));
  const auto pages = quarn_model::pages(doc);
  auto resources = doc.resolve(*pages[0].dict.get("Resources"));
  auto fonts = doc.resolve(*resources->as_dict()->get("Font"));
  auto font = doc.resolve(*fonts->as_dict()->get("TQOcr0"));
  auto cmap = doc.resolve(*font->as_dict()->get("ToUnicode"));
  auto text = cmap->as_stream()->decoded().value();
  // For U+1D400, subtracting 0x10000 leaves 0xD400: the top ten bits, 0x35, give D835 and the low
  // ten, 0, give DC00. U+10FFFD leaves 0xFFFFD, giving DBFF and DFFD.
  EXPECT_NE(std::string(text.begin(), text.end()).find("<01> <0416>\n<02> <D835DC00>\n<03> <DBFFDFFD>\n"),
            std::string::npos);
}

TEST(OcrLayer, RefusalsChangeNothing) {
  auto doc = one_page("BT /F1 24 Tf 72 700 Td (Hello) Tj ET");
  auto bad = word("x");
  bad.origin.x = std::numeric_limits<double>::quiet_NaN();
  // The bad word comes second, so a check of the first word alone would miss it.
  const std::vector<PlacedWord> nan{word("a"), bad};
  EXPECT_EQ(ocr::layer::add_text(doc, 0, nan, false).error().message(), "OCR text coordinates must be finite");
  const std::vector<PlacedWord> latin{word("a")}, cyrillic{word("\u0416")};
  // Page indexes count from 0, so index 7 is reported as page 8. The wording depends on the path:
  // Latin words without replacement get this message, while other scripts or a replacement get the
  // one below.
  EXPECT_EQ(ocr::layer::add_text(doc, 7, latin, false).error().message(), "page 8 does not exist");
  EXPECT_EQ(ocr::layer::add_text(doc, 7, cyrillic, false).error().message(), "OCR page does not exist");
  EXPECT_EQ(ocr::layer::add_text(doc, 7, latin, true).error().message(), "OCR page does not exist");
  EXPECT_EQ(streams(doc).size(), 1u);
  std::vector<PlacedWord> many(65537, word("a"));
  EXPECT_EQ(ocr::layer::add_text(doc, 0, many, false).error().message(), "OCR text layer is too large");
}

TEST(OcrLayer, ReplacingLeavesOneLayer) {
  auto doc = one_page("BT /F1 24 Tf 72 700 Td (Hello) Tj ET");
  const std::vector<PlacedWord> words{word("first")}, again{word("second")};
  ASSERT_TRUE(ocr::layer::add_text(doc, 0, words, false));
  ASSERT_TRUE(ocr::layer::add_text(doc, 0, again, true));
  EXPECT_TRUE(has_stream(doc, "BT /F1 24 Tf 72 700 Td (Hello) Tj ET"));
  // `layer_of` also checks that the first layer's stream no longer counts as a layer beside the
  // new one.
  const auto layer = layer_of(doc);
  EXPECT_NE(layer.find("(second)"), std::string::npos);
  EXPECT_EQ(layer.find("(first)"), std::string::npos);
}

TEST(OcrLayer, RemovalCutsOnlyInvisibleText) {
  // These streams carry no `TQMark`, so the cut is decided by the operators alone. Only the string
  // and its show operator go, which leaves the spaces around them. `'` and `"` also move to the
  // next line, so `T*` stays in their place, and `1 2 (a) "` keeps its word and character spacing
  // as `1 Tw 2 Tc`. An `/OCR` section goes whole, up to its own `EMC`: the one closing the nested
  // `/Span` must not end it.
  const std::pair<const char*, const char*> cases[] = {
      {"BT /F1 12 Tf 3 Tr 10 10 Td (old) Tj ET", "BT /F1 12 Tf 3 Tr 10 10 Td  ET"},
      {"q 3 Tr Q BT (x) Tj ET", "q 3 Tr Q BT (x) Tj ET"},
      {"3 Tr BT (a) Tj ET BT (b) Tj ET", "3 Tr BT  ET BT  ET"},
      {"/OCR BMC /Span BMC (a) Tj EMC (b) Tj EMC (c) Tj", " (c) Tj"},
      {"/OCR <</MCID 3>> BDC (a) Tj EMC (v) Tj", " (v) Tj"},
      {"/Artifact BMC (a) Tj EMC", "/Artifact BMC (a) Tj EMC"},
      {"BT 3 Tr (a) ' ET", "BT 3 Tr T* ET"},
      {"BT 3 Tr 1 2 (a) \" ET", "BT 3 Tr 1 Tw 2 Tc T* ET"},
      // The mode is the one in force at the show: a restore brings back the
      // saved one, and one with nothing saved goes back to mode 0.
      {"3 Tr q 0 Tr Q BT (a) Tj ET", "3 Tr q 0 Tr Q BT  ET"},
      {"q 3 Tr q Q BT (a) Tj ET Q BT (b) Tj ET", "q 3 Tr q Q BT  ET Q BT (b) Tj ET"},
      {"3 Tr Q BT (qempty) Tj ET", "3 Tr Q BT (qempty) Tj ET"},
      {"3 Tr Q BT (a) Tj 3 Tr (b) Tj ET", "3 Tr Q BT (a) Tj 3 Tr  ET"},
      // A mode given as a real counts when it equals 3.
      {"3.0 Tr BT (a) Tj ET 3.5 Tr BT (b) Tj ET", "3.0 Tr BT  ET 3.5 Tr BT (b) Tj ET"},
  };
  for (auto [before, after] : cases) {
    auto doc = one_page(before);
    // Removal must also succeed when there is nothing to cut, as in the `/Artifact` case.
    ASSERT_TRUE(ocr::layer::remove(doc, 0)) << before;
    const auto s = streams(doc);
    ASSERT_EQ(s.size(), 1u) << before;
    EXPECT_EQ(s[0].first, after) << before;
  }
}

}  // namespace QUARN_TEST_FILE
