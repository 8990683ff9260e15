#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "quarn_fonts/plan.hpp"
#include "quarn_ocr/lumo.hpp"
#include "quarn_ocr/ocr.hpp"
#include "quarn_ocr/ppocr.hpp"
#include "quarn_ocr/text_layer.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_ocr;

TEST(OcrImage, RefusesBadSizesInOrder) {
  struct Case {
    std::uint32_t w, h;
    std::size_t bytes;
    std::string message;  // empty: accepted
  };
  const Case cases[] = {
      {0, 5, 0, "the image is empty"},
      {10001, 1, 0, "the image is larger than the 10000-pixel side or 64000000-pixel limit"},
      {8001, 8000, 0, "the image is larger than the 10000-pixel side or 64000000-pixel limit"},
      {2, 2, 12, "the image buffer holds 12 bytes, expected 16 for 2x2 RGBA"},
      {2, 2, 16, ""},
  };
  for (const auto& c : cases) {
    // A raster's words are judged as the bytes they hold.
    for (bool words : {false, true}) {
      auto image = words ? OcrImage::from_words(c.w, c.h, std::vector<std::uint32_t>(c.bytes / 4))
                         : OcrImage::make(c.w, c.h, std::vector<std::uint8_t>(c.bytes));
      if (c.message.empty()) {
        EXPECT_TRUE(image.has_value()) << c.w << "x" << c.h << (words ? " words" : "");
      } else {
        ASSERT_FALSE(image.has_value()) << c.w << "x" << c.h << (words ? " words" : "");
        EXPECT_EQ(image.error().message(), c.message);
      }
    }
  }
}

TEST(OcrImage, TakesARastersWordsAsTheirBytes) {
  // 2 x 1: red, then blue, each word holding red, green, blue, alpha in
  // the order of its bytes.
  std::vector<std::uint32_t> words(2);
  const std::uint8_t bytes[] = {255, 0, 0, 255, 0, 0, 255, 255};
  std::memcpy(words.data(), bytes, sizeof bytes);
  const auto* storage = words.data();
  auto image = OcrImage::from_words(2, 1, std::move(words));
  ASSERT_TRUE(image);
  EXPECT_TRUE(std::ranges::equal(image->rgba(), bytes));
  EXPECT_EQ(image->rgba().data(), reinterpret_cast<const std::uint8_t*>(storage)) << "the words are not copied";
  EXPECT_EQ(image->gray(0, 0), 76);
  EXPECT_EQ(image->gray(1, 0), 29);
  // A copy holds its own pixels.
  const OcrImage copy = *image;
  image = OcrImage::make(1, 1, {9, 9, 9, 255}).value();
  EXPECT_TRUE(std::ranges::equal(copy.rgba(), bytes));
}

TEST(OcrImage, GrayClampsIntoThePicture) {
  // 2 x 2: red, white / black, blue.
  auto image = OcrImage::make(2, 2, {255, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 255});
  ASSERT_TRUE(image);
  EXPECT_EQ(image->gray(0, 0), 76);
  EXPECT_EQ(image->gray(-5, 0), 76);
  EXPECT_EQ(image->gray(12, 12), 29);  // bottom right: blue
  EXPECT_EQ(image->gray(1, -3), 255);
}

// Only a picture every pixel of which is opaque grey is held as one byte a
// pixel; either form reads the same wherever it is read.
TEST(OcrImage, OnlyAnOpaqueGreyPictureIsHeldGrey) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> rgba;  // 2 x 2
    bool grey;
  };
  const Case cases[] = {
      {"grey", {0, 0, 0, 255, 76, 76, 76, 255, 200, 200, 200, 255, 255, 255, 255, 255}, true},
      {"one pixel in colour", {0, 0, 0, 255, 76, 76, 76, 255, 200, 201, 200, 255, 255, 255, 255, 255}, false},
      {"one pixel see-through", {0, 0, 0, 255, 76, 76, 76, 255, 200, 200, 200, 128, 255, 255, 255, 255}, false},
  };
  for (const auto& c : cases) {
    const OcrImage image = OcrImage::make(2, 2, c.rgba).value();
    const OcrImage held = OcrImage(image).compact();
    EXPECT_EQ(held.is_grey(), c.grey) << c.name;
    EXPECT_EQ(held.grey_pixels().size(), c.grey ? 4u : 0u) << c.name;
    EXPECT_EQ(held.width(), 2u) << c.name;
    EXPECT_EQ(held.height(), 2u) << c.name;
    for (int y = -1; y <= 2; ++y)
      for (int x = -1; x <= 2; ++x) EXPECT_EQ(held.gray(x, y), image.gray(x, y)) << c.name << " at " << x << "," << y;
    EXPECT_TRUE(std::ranges::equal(held.colour().rgba(), c.rgba)) << c.name;
  }
}

TEST(Confidence, ClampsAndCompares) {
  Word w{"a", {}, std::nullopt, "ppocr"};
  EXPECT_EQ(Word::with_confidence(w, 150).confidence, 100.0f);
  EXPECT_EQ(Word::with_confidence(w, -3).confidence, 0.0f);
  EXPECT_FALSE(Word::with_confidence(w, std::nanf("")).confidence);
  EXPECT_TRUE(confidence::low_confidence(60, 60));
  EXPECT_TRUE(confidence::low_confidence(0, 0));
  EXPECT_FALSE(confidence::low_confidence(60.5f, 60));
  EXPECT_FALSE(confidence::low_confidence(-1, 60));
  EXPECT_FALSE(confidence::low_confidence(std::nanf(""), 60));
}

TEST(OcrError, Messages) {
  EXPECT_EQ(OcrError::models_missing().message(),
            "the text recognition models are not installed (reinstall QUARN, or set QUARN_MODELS to the folder that "
            "holds them)");
  EXPECT_EQ(OcrError::load("ocr engine", "bad").message(), "loading ocr engine: bad");
  EXPECT_EQ(OcrError::recognition("x").message(), "text recognition failed: x");
}

TEST(Ctc, DecodesAndScores) {
  const auto& latin = ppocr::latin_charset();
  ASSERT_EQ(latin.size(), 836u);
  const std::size_t labels[] = {5, 5, 0, 837};
  EXPECT_EQ(ppocr::decode(labels, latin), "44");
  const std::size_t spaces[] = {837, 837};
  EXPECT_EQ(ppocr::decode(spaces, latin), "");
  // "1", the division slash, "2".
  std::size_t slash = 0;
  for (std::size_t i = 0; i < latin.size(); ++i)
    if (latin[i] == "\u2215") slash = i + 1;
  const std::size_t fraction[] = {2, slash, 3};
  EXPECT_EQ(ppocr::decode(fraction, latin), "1/2");

  // Three classes; the blank row does not count, the other gives its softmax.
  const float p = 0.42f;
  const float logits[] = {5, 0, 0, std::log((1 - p) / 2), std::log(p), std::log((1 - p) / 2)};
  EXPECT_NEAR(ppocr::ctc_confidence(logits, 2, 3), 42.0f, 1e-3);
  // Every row is taken for logits, one that sums to 1 as well.
  const float probabilities[] = {1, 0, 0, (1 - p) / 2, p, (1 - p) / 2};
  EXPECT_NEAR(ppocr::ctc_confidence(probabilities, 2, 3), 100.0 / (1 + 2 * std::exp(-(p - (1 - p) / 2))), 1e-3);
  const float blank_only[] = {1, 0, 0};
  EXPECT_EQ(ppocr::ctc_confidence(blank_only, 1, 3), 0.0f);

  const float greedy_rows[] = {0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(ppocr::greedy(greedy_rows, 5, 3), (std::vector<std::size_t>{1, 1, 2}));
}

// The Cyrillic reader's classes: the list's length and the entries at the
// places where its order turns, so a shifted run misreads every letter after it.
TEST(Ctc, TheCyrillicListHoldsItsEntriesInOrder) {
  const auto& cyrillic = ppocr::cyrillic_charset();
  ASSERT_EQ(cyrillic.size(), 850u);
  const std::pair<std::size_t, const char*> entries[] = {
      {0, "!"},         {5, "&"},         {6, "''"},        {7, "("},        {30, "?"},
      {31, "A"},        {57, "["},        {58, "]"},        {59, "_"},       {86, "z"},
      {87, "\u00a9"},   {440, "\u03c9"},  {441, "\u0400"},  {849, "\ua69f"},
  };
  for (const auto& [at, text] : entries) EXPECT_EQ(cyrillic[at], text) << at;
  // The Greek letters come in capital-small pairs.
  EXPECT_EQ(cyrillic[393], "\u0391");
  EXPECT_EQ(cyrillic[394], "\u03b1");
  const std::size_t labels[] = {442, 0, 442, 851, 8};
  EXPECT_EQ(ppocr::decode(labels, cyrillic), "\u0400\u0400 \u0028") << "class n + 1 is the space";
}

TEST(TextLayer, Numbers) {
  const std::pair<double, const char*> cases[] = {{12.5, "12.5"},   {100, "100"},     {1234.56789, "1234.5679"},
                                                  {0.00005, "0.0001"}, {0.03125, "0.0312"}, {-0.00004, "0"},
                                                  {3e-10, "0"},      {-2.5, "-2.5"}};
  for (auto [v, text] : cases) EXPECT_EQ(num(v), text) << v;
}

TEST(TextLayer, FitsWordsToTheirBoxes) {
  const auto text = [](std::vector<PlacedWord> words) {
    auto bytes = text_layer(words, quarn_fonts::plan::TextPlan{});
    return std::string(bytes.begin(), bytes.end());
  };
  EXPECT_EQ(text({}), "/OCR BMC\nq\nBT\n3 Tr\n/TQHelv 1 Tf\nET\nQ\nEMC\n");
  PlacedWord hello{"Hello", "lumo", std::nullopt, {100, 700}, {50, 0}, {0, 12}};
  EXPECT_NE(text({hello}).find("\n21.9491 0 0 16.7131 100 700 Tm (Hello) Tj\n"), std::string::npos);
  PlacedWord paren = hello;
  paren.text = "a(b";
  EXPECT_NE(text({paren}).find("(a\\(b) Tj"), std::string::npos);
  // Empty text, a flat box and a non-finite origin are left out.
  PlacedWord empty = hello, flat = hello, lost = hello;
  empty.text.clear();
  flat.up = {0, 0};
  lost.origin.x = std::numeric_limits<double>::infinity();
  EXPECT_EQ(text({empty, flat, lost}), text({}));
  // "gypsy": short top, deep bottom: d = 12 / 0.733, f = 700 + 0.21 d.
  PlacedWord gypsy = hello;
  gypsy.text = "gypsy";
  EXPECT_NE(text({gypsy}).find(" 16.3711 100 703.4379 Tm (gypsy)"), std::string::npos) << text({gypsy});
}

namespace {

namespace qp = quarn_fonts::plan;

// Fonts "T3a" (codes 1, 2 of advance 0.5 and 0.25) and "T3b" (code 1 of
// 0.25), an unnamed third font, and the rows given.
qp::TextPlan two_fonts(std::vector<std::vector<qp::Slot>> rows) {
  const auto glyph = [](char32_t c, double advance) {
    return std::pair{c, quarn_fonts::script::GlyphOutline{{}, advance, {}}};
  };
  qp::TextPlan plan;
  plan.fonts.push_back({{glyph(U'x', 0.5), glyph(U'z', 0.25)}, "T3a", "Face"});
  plan.fonts.push_back({{glyph(U'y', 0.25)}, "T3b", "Face"});
  plan.fonts.push_back({{glyph(U'w', 0.5)}, "", "Face"});
  plan.runs = std::move(rows);
  return plan;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

TEST(TextLayer, PlannedRunsSplitAWordByFont) {
  const auto plan = two_fonts({{},
                               {{0, 1}, {0, 2}},
                               {{0, 1}, {1, 1}, {0, 2}},
                               {{5, 1}},
                               {{2, 1}},
                               {{0, 0}, {0, 9}},
                               {{0, 1}, {1, 1}, {5, 1}}});
  // Past the end, empty, a font the plan lacks, an unnamed font, no width,
  // and a bad pair after good ones: nothing.
  for (std::size_t row : {7u, 0u, 3u, 4u, 5u, 6u}) EXPECT_FALSE(planned_runs(plan, row)) << row;
  const auto same = planned_runs(plan, 1);
  ASSERT_TRUE(same);
  ASSERT_EQ(same->first.size(), 1u);
  EXPECT_EQ(same->first[0].font, "T3a");
  EXPECT_EQ(same->first[0].codes, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_DOUBLE_EQ(same->second, 0.75);
  const auto mixed = planned_runs(plan, 2);
  ASSERT_TRUE(mixed);
  ASSERT_EQ(mixed->first.size(), 3u);
  const std::pair<const char*, double> expected[] = {{"T3a", 0}, {"T3b", 0.5}, {"T3a", 0.75}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(mixed->first[i].font, expected[i].first);
    EXPECT_DOUBLE_EQ(mixed->first[i].offset, expected[i].second);
  }
  EXPECT_DOUBLE_EQ(mixed->second, 1.0);
}

TEST(TextLayer, PlannedWordsAreDrawnInTheirFonts) {
  // Row 0 draws "xy" in two fonts; word 1 has no row and is Helvetica.
  const auto plan = two_fonts({{{0, 1}, {1, 1}}});
  const PlacedWord planned{"xy", "lumo", std::nullopt, {100, 700}, {30, 0}, {0, 9.3}};
  const PlacedWord hello{"Hello", "lumo", std::nullopt, {100, 700}, {50, 0}, {0, 12}};
  const std::vector<PlacedWord> words{planned, hello};
  EXPECT_EQ(as_text(text_layer(words, plan)),
            "/OCR BMC\nq\nBT\n3 Tr\n/TQHelv 1 Tf\n"
            "/T3a 1 Tf 40 0 0 10 100 702.1 Tm (\x01) Tj\n"
            "/T3b 1 Tf 40 0 0 10 120 702.1 Tm (\x01) Tj\n"
            "/TQHelv 1 Tf 21.9491 0 0 16.7131 100 700 Tm (Hello) Tj\nET\nQ\nEMC\n");
}

TEST(TextLayer, VisibleWordsTakeTheSizeOfTheirBox) {
  const qp::TextPlan none;
  const auto text = [&](std::vector<PlacedWord> words) { return as_text(visible_text_layer_at(words, none, 0)); };
  const std::string head = "/OCR BMC\nq\nBT\n0 Tr\n/TQHelv 1 Tf\n", tail = "ET\nQ\nEMC\n";
  EXPECT_EQ(text({}), head + tail);
  const PlacedWord hello{"Hello", "lumo", std::nullopt, {100, 700}, {50, 0}, {0, 12}};
  EXPECT_EQ(text({hello}), head + "170.1054 Tz /TQHelv 12.9032 Tf 1 0 0 1 100 702.7097 Tm (Hello) Tj\n" + tail);
  // The same height keeps the font; another height sets it again.
  PlacedWord next = hello, taller = hello;
  next.origin.x = 160;
  taller.origin.x = 220;
  taller.up = {0, 18.6};
  const auto three = text({hello, next, taller});
  EXPECT_NE(three.find("\n170.1054 Tz 1 0 0 1 160 702.7097 Tm (Hello) Tj\n"), std::string::npos) << three;
  EXPECT_NE(three.find("\n109.7454 Tz /TQHelv 20 Tf 1 0 0 1 220 704.2 Tm (Hello) Tj\n"), std::string::npos) << three;
  // A natural width a thousand times the box's is scaled to 1 %, no less.
  PlacedWord narrow = hello;
  narrow.along = {0.0293935, 0};
  EXPECT_EQ(text({narrow}).find("1 Tz /TQHelv"), head.size()) << text({narrow});
  // Skipped: flat, a NaN origin, and text of no width.
  PlacedWord flat = hello, lost = hello, blank = hello;
  flat.along = {0, 0};
  lost.origin.y = std::nan("");
  blank.text.clear();
  EXPECT_EQ(text({flat, lost, blank}), head + tail);

  // Planned words take row first + i; after them Helvetica is set again.
  const auto plan = two_fonts({{{0, 1}}, {{0, 1}, {1, 1}}});
  const PlacedWord planned{"xy", "lumo", std::nullopt, {100, 700}, {30, 0}, {0, 9.3}};
  const std::vector<PlacedWord> words{planned, hello};
  EXPECT_EQ(as_text(visible_text_layer_at(words, plan, 1)),
            head + "400 Tz /T3a 10 Tf 1 0 0 1 100 702.1 Tm (\x01) Tj\n/T3b 10 Tf 1 0 0 1 120 702.1 Tm (\x01) Tj\n" +
                "170.1054 Tz /TQHelv 12.9032 Tf 1 0 0 1 100 702.7097 Tm (Hello) Tj\n" + tail);
  // A first row past the end leaves every word to Helvetica.
  EXPECT_EQ(as_text(visible_text_layer_at(std::vector<PlacedWord>{hello}, plan, std::size_t(-1))), text({hello}));
}

TEST(Models, SearchTakesOnlyCompletePairs) {
  quarn_testkit::TempDir dir;
  const auto mixed = dir / "mixed", both = dir / "both", folder = dir / "folder", native = dir / "native";
  for (const auto& d : {mixed, both, folder, native}) std::filesystem::create_directories(d);
  quarn_testkit::TempDir unused;
  auto touch = [](const std::filesystem::path& p) { std::ofstream(p) << "x"; };
  touch(mixed / "text-detection.onnx");
  touch(mixed / "text-recognition");
  for (auto n : {"text-detection.onnx", "text-recognition.onnx", "text-detection", "text-recognition"}) touch(both / n);
  touch(folder / "text-detection.onnx");
  std::filesystem::create_directories(folder / "text-recognition.onnx");
  touch(native / "text-detection");
  touch(native / "text-recognition");
  EXPECT_FALSE(lumo::Models::in_dir(mixed));
  EXPECT_FALSE(lumo::Models::in_dir(folder));
  ASSERT_TRUE(lumo::Models::in_dir(both));
  EXPECT_EQ(lumo::Models::in_dir(both)->recognition, both / "text-recognition.onnx");
  ASSERT_TRUE(lumo::Models::in_dir(native));
  EXPECT_EQ(lumo::Models::in_dir(native)->detection, native / "text-detection");
}

}  // namespace QUARN_TEST_FILE
