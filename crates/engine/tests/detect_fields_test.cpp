// Field detection over an open document's pages.

#include "quarn_engine/detect_fields.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_ocr/ocr.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_render/raster.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_engine;
using detect_fields::DetectedField;
using quarn_forms::detect::Rect;

// A flat form page: a label before an underscore run, an empty ruled box
// with its label, a small square with the words after it, and an underline.
engine_test::SharedBytes flat_form(int pages = 1) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  const std::string content =
      "BT /F1 10 Tf 72 700 Td (Name:) Tj ET "
      "BT /F1 10 Tf 110 700 Td (______________) Tj ET "
      "BT /F1 10 Tf 72 600 Td (Address) Tj ET "
      "0.5 w 130 595 200 20 re S "
      "100 500 10 10 re S "
      "BT /F1 10 Tf 116 501 Td (I agree) Tj ET "
      "BT /F1 10 Tf 72 400 Td (City) Tj ET "
      "100 398 m 300 398 l S";
  for (int i = 0; i < pages; ++i) b.add_page(content);
  return engine_test::shared(b.build());
}

std::vector<std::string> names(const std::vector<DetectedField>& fields) {
  std::vector<std::string> out;
  for (const auto& f : fields) out.push_back(f.candidate.name);
  return out;
}

TEST(DetectFields, FlatPageGivesItsFieldsInReadingOrder) {
  session::Session s;
  auto id = s.open("form.pdf", std::nullopt, flat_form()).value();
  auto found = detect_fields::detect_fields_turned(s, id, {});
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_TRUE(found->unexamined.empty());
  EXPECT_EQ(names(found->fields), (std::vector<std::string>{"Name", "Address", "I agree", "City"}));
  ASSERT_EQ(found->fields.size(), 4u);
  EXPECT_EQ(found->fields[1].candidate.rect, (Rect{131, 596, 329, 614}));
  EXPECT_TRUE(std::holds_alternative<quarn_forms::detect::CheckBoxKind>(found->fields[2].candidate.kind));
  EXPECT_EQ(found->fields[3].candidate.rect, (Rect{100, 399, 300, 415}));
  for (const auto& f : found->fields) EXPECT_EQ(f.turn, 0u);
}

TEST(DetectFields, NamesAvoidEarlierPagesAndARepeatedPageIsExaminedAgain) {
  session::Session s;
  auto id = s.open("form.pdf", std::nullopt, flat_form(2)).value();
  auto all = detect_fields::detect_fields_turned(s, id, {});
  ASSERT_TRUE(all);
  EXPECT_EQ(names(all->fields), (std::vector<std::string>{"Name", "Address", "I agree", "City", "Name2", "Address2",
                                                          "I agree2", "City2"}));
  // Only fields that existed before the run occupy a page, so the second
  // look proposes the same areas under names that avoid the first.
  auto twice = detect_fields::detect_fields_turned(s, id, {1, 1});
  ASSERT_TRUE(twice);
  EXPECT_EQ(names(twice->fields), (std::vector<std::string>{"Name", "Address", "I agree", "City", "Name2", "Address2",
                                                            "I agree2", "City2"}));
  ASSERT_EQ(twice->fields.size(), 8u);
  for (const auto& f : twice->fields) EXPECT_EQ(f.page, 1u);
  EXPECT_EQ(twice->fields[1].candidate.rect, twice->fields[5].candidate.rect);
}

TEST(DetectFields, UnknownDocumentAndMissingPageAreErrors) {
  session::Session s;
  auto id = s.open("form.pdf", std::nullopt, flat_form()).value();
  auto unknown = detect_fields::auto_detect_fields(s, doc_state::DocId{id.value + 1}, {});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "no such document");
  auto missing = detect_fields::auto_detect_fields(s, id, {0, 1});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "page 2 does not exist");
}

// A scanned page whose words can't be recognised still gives its boxes;
// the detection says why they carry no labels instead of answering that
// the page holds nothing, or that it couldn't be looked at.
TEST(DetectFields, ScannedPageWithoutRecognitionIsExaminedWithAWarning) {
  ::setenv("QUARN_MODELS", "/nonexistent/models", 1);
  if (ocr::available()) {
    ::unsetenv("QUARN_MODELS");
    GTEST_SKIP() << "models are installed beside the test program";
  }
  std::string pixels(100 * 100, '\xff');
  for (int x = 10; x < 60; ++x) pixels[10 * 100 + x] = pixels[25 * 100 + x] = 0;
  for (int y = 10; y < 26; ++y) pixels[y * 100 + 10] = pixels[y * 100 + 59] = 0;
  quarn_testkit::PdfBuilder b;
  auto image = b.add_stream("/Type /XObject /Subtype /Image /Width 100 /Height 100 /ColorSpace /DeviceGray "
                            "/BitsPerComponent 8",
                            pixels);
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
  b.add_page("q 612 0 0 792 0 0 cm /Im1 Do Q");
  session::Session s;
  auto id = s.open("scan.pdf", std::nullopt, engine_test::shared(b.build())).value();
  auto found = detect_fields::detect_fields_turned(s, id, {});
  ::unsetenv("QUARN_MODELS");
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_TRUE(found->unexamined.empty());
  EXPECT_EQ(found->warnings,
            (std::vector<std::string>{"page 1: its words couldn't be recognised (no text recognition models are "
                                      "installed), so its fields are named without labels"}));
}

// Reads the words it was given, wherever the page picture puts them: a
// stand-in for the recogniser, so that detection's use of recognised words
// is tested without models.
class GivenWords final : public quarn_ocr::Recognizer {
 public:
  // Words and their boxes in points of a 612 x 792 page, origin top left.
  explicit GivenWords(std::vector<std::pair<std::string, std::array<float, 4>>> words) : words_(std::move(words)) {}
  std::string_view id() const override { return "given"; }
  bool available() const override { return true; }
  std::vector<std::pair<std::string, std::string>> languages() const override { return {{"ru", "Russian"}}; }
  std::expected<std::vector<quarn_ocr::Line>, quarn_ocr::OcrError> recognize(
      const quarn_ocr::OcrImage& image, const quarn_ocr::RecognizeOptions&) const override {
    ++calls;
    const float k = static_cast<float>(image.width()) / 612;
    quarn_ocr::Line line;
    for (const auto& [text, b] : words_)
      line.words.push_back(quarn_ocr::Word{text, {b[0] * k, b[1] * k, b[2] * k, b[3] * k}, 95.0f, "given"});
    return std::vector<quarn_ocr::Line>{line};
  }
  std::optional<std::pair<std::string, float>> read_region(const quarn_ocr::OcrImage&, const quarn_ocr::PixelBox&,
                                                           const quarn_ocr::RecognizeOptions&) const override {
    return std::nullopt;
  }
  mutable std::atomic<int> calls = 0;

 private:
  std::vector<std::pair<std::string, std::array<float, 4>>> words_;
};

// The flat form's ruled box drawn as a scan would show it (1 pixel a point).
engine_test::SharedBytes scanned_box_form() {
  std::string pixels(612 * 792, '\xff');
  auto ink = [&](int x, int y) { pixels[static_cast<std::size_t>(y) * 612 + x] = 0; };
  // The box from (130, 595) to (330, 615) in the page's user space.
  for (int x = 130; x <= 330; ++x) ink(x, 792 - 595), ink(x, 792 - 615);
  for (int y = 792 - 615; y <= 792 - 595; ++y) ink(130, y), ink(330, y);
  quarn_testkit::PdfBuilder b;
  auto image = b.add_stream("/Type /XObject /Subtype /Image /Width 612 /Height 792 /ColorSpace /DeviceGray "
                            "/BitsPerComponent 8",
                            pixels);
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
  b.add_page("q 612 0 0 792 0 0 cm /Im1 Do Q");
  return engine_test::shared(b.build());
}

// On a scan the box comes from the pixels and its name from the words the
// recogniser reads beside it, where the born-digital page has both.
TEST(DetectFields, ScannedPageTakesItsLabelsFromRecognisedWords) {
  session::Session s;
  auto id = s.open("scan.pdf", std::nullopt, scanned_box_form()).value();
  // "Address" at x 72-110, y 600-610 in user space, so 182-192 from the top.
  const GivenWords reader({{"Address", {72, 182, 110, 192}}});
  auto found = detect_fields::detect_fields_turned(s, id, {}, &reader);
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(reader.calls, 1);
  EXPECT_TRUE(found->warnings.empty());
  ASSERT_EQ(names(found->fields), std::vector<std::string>{"Address"});
  const Rect r = found->fields[0].candidate.rect;
  // The born-digital form's box is found at (131, 596, 329, 614).
  EXPECT_NEAR(r.x0, 131, 1.5);
  EXPECT_NEAR(r.y0, 596, 1.5);
  EXPECT_NEAR(r.x1, 329, 1.5);
  EXPECT_NEAR(r.y1, 614, 1.5);
  // A speck read as a word (under 4 points tall) is no label.
  const GivenWords speck({{"Address", {72, 188, 110, 191.9f}}});
  auto unnamed = detect_fields::detect_fields_turned(s, id, {}, &speck);
  ASSERT_TRUE(unnamed);
  ASSERT_EQ(unnamed->fields.size(), 1u);
  EXPECT_NE(unnamed->fields[0].candidate.name, "Address");
}

// Where a scanned page's words and boxes land: the upright page as shown,
// in points from its bottom-left corner.
TEST(DetectFields, ScanPointsMapIntoThePageAsShown) {
  using Points = std::vector<std::pair<double, double>>;
  quarn_render::inspect::model::PageInfo upright;
  upright.bbox = {0, 0, 612, 792};
  upright.size = {612, 792};
  auto word = detect_fields::points_to_display(upright, Points{{100, 700}, {200, 700}, {100, 712}, {200, 712}});
  ASSERT_TRUE(word);
  EXPECT_NEAR(word->x0, 100, 1e-3);
  EXPECT_NEAR(word->y0, 700, 1e-3);
  EXPECT_NEAR(word->x1, 200, 1e-3);
  EXPECT_NEAR(word->y1, 712, 1e-3);
  // Turned a quarter: the page's top-left corner is shown top right.
  auto turned = upright;
  turned.rotation = 90;
  turned.size = {792, 612};
  const std::pair<std::uint16_t, std::pair<double, double>> corners[] = {
      {0, {0, 792}}, {90, {792, 612}}, {180, {612, 0}}, {270, {0, 0}}};
  for (auto [rotation, shown] : corners) {
    auto page = rotation % 180 ? turned : upright;
    page.rotation = rotation;
    auto box = detect_fields::points_to_display(page, Points{{0, 792}});
    ASSERT_TRUE(box) << rotation;
    EXPECT_EQ(std::pair(box->x0, box->y0), shown) << rotation;
    EXPECT_EQ(std::pair(box->x1, box->y1), shown) << rotation;
  }
  // A page of no width maps without dividing by zero. A coordinate that is
  // no number is passed over; an infinite one, or nothing left, gives no box.
  auto flat = upright;
  flat.bbox = {10, 0, 10, 792};
  auto thin = detect_fields::points_to_display(flat, Points{{10, 0}, {10, 792}});
  ASSERT_TRUE(thin);
  EXPECT_EQ(thin->x0, 0);
  EXPECT_EQ(thin->y1, 792);
  EXPECT_FALSE(detect_fields::points_to_display(upright, Points{{INFINITY, 0}}));
  auto partial = detect_fields::points_to_display(upright, Points{{NAN, 0}, {1, 1}});
  ASSERT_TRUE(partial);
  EXPECT_NEAR(partial->x0, 1, 1e-3);
  EXPECT_NEAR(partial->x1, 1, 1e-3);
  EXPECT_NEAR(partial->y0, 0, 1e-3);
  EXPECT_NEAR(partial->y1, 1, 1e-3);
  EXPECT_FALSE(detect_fields::points_to_display(upright, Points{{NAN, NAN}}));
  EXPECT_FALSE(detect_fields::points_to_display(upright, Points{}));
}

// The flat form rendered to pixels and drawn as a page-sized picture, with a
// recogniser that reads the form's own words off it: the scan gives the
// born-digital form's fields, each within a point of where it was.
TEST(DetectFields, RasterisedFormGivesTheOriginalsFields) {
  session::Session s;
  const auto form = flat_form();
  auto original_id = s.open("form.pdf", std::nullopt, form).value();
  auto original = detect_fields::detect_fields_turned(s, original_id, {});
  ASSERT_TRUE(original);
  ASSERT_EQ(original->fields.size(), 4u);

  quarn_render::raster::PageRenderer renderer(form, {});
  quarn_render::raster::RenderRequest pixels;
  pixels.kind = quarn_render::raster::RequestKind::Pixels;
  pixels.scale = 3;
  auto shown = renderer.render(pixels);
  ASSERT_FALSE(shown.error);
  quarn_render::raster::RenderRequest text = pixels;
  text.kind = quarn_render::raster::RequestKind::Text;
  text.scale = 1;
  auto read = renderer.render(text);
  ASSERT_TRUE(read.text);
  // The words as the recogniser would read them, in points from the top.
  std::vector<std::pair<std::string, std::array<float, 4>>> words;
  for (const auto& w : detect_fields::page_words(*read.text, s.get(original_id)->info().pages[0]))
    words.push_back({w.text, {static_cast<float>(w.rect.x0), static_cast<float>(792 - w.rect.y1),
                              static_cast<float>(w.rect.x1), static_cast<float>(792 - w.rect.y0)}});
  ASSERT_FALSE(words.empty());

  // Laid over white, as grey.
  std::string grey(std::size_t{shown.width} * shown.height, '\0');
  const auto& rgba = shown.pixels.bytes();
  for (std::size_t i = 0; i < grey.size(); ++i)
    grey[i] = static_cast<char>(std::min(255, rgba[4 * i] + 255 - rgba[4 * i + 3]));
  quarn_testkit::PdfBuilder b;
  auto image = b.add_flate_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(shown.width) +
                                      " /Height " + std::to_string(shown.height) +
                                      " /ColorSpace /DeviceGray /BitsPerComponent 8",
                                  grey);
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
  b.add_page("q 612 0 0 792 0 0 cm /Im1 Do Q");
  auto scan_id = s.open("scan.pdf", std::nullopt, engine_test::shared(b.build())).value();
  const GivenWords reader(words);
  auto scanned = detect_fields::detect_fields_turned(s, scan_id, {}, &reader);
  ASSERT_TRUE(scanned) << scanned.error().message();
  EXPECT_EQ(reader.calls, 1);
  EXPECT_TRUE(scanned->warnings.empty());
  ASSERT_EQ(names(scanned->fields), names(original->fields));
  for (std::size_t i = 0; i < original->fields.size(); ++i) {
    const Rect want = original->fields[i].candidate.rect, got = scanned->fields[i].candidate.rect;
    EXPECT_EQ(scanned->fields[i].candidate.kind.index(), original->fields[i].candidate.kind.index()) << i;
    EXPECT_NEAR(got.x0, want.x0, 1.0) << names(original->fields)[i];
    EXPECT_NEAR(got.y0, want.y0, 1.0) << names(original->fields)[i];
    EXPECT_NEAR(got.x1, want.x1, 1.0) << names(original->fields)[i];
    EXPECT_NEAR(got.y1, want.y1, 1.0) << names(original->fields)[i];
  }
}

TEST(DetectFields, CombAndTurnedFieldEdits) {
  const DetectedField text{0, {quarn_forms::detect::TextKind{}, "Wide", {0, 0, 40, 20}}, 0};
  auto edits = detect_fields::field_edits(text);
  ASSERT_EQ(edits.size(), 2u);
  const auto* add = std::get_if<edit::AddField>(&edits[0].value);
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->name, "Wide");
  EXPECT_EQ(add->rect, (Rect{0, 0, 40, 20}));
  EXPECT_FALSE(std::get<quarn_forms::author::NewField::Text>(add->field.kind).multiline);
  // On a page shown turned by 90 degrees the 40 points run across the text.
  DetectedField turned = text;
  turned.turn = 90;
  edits = detect_fields::field_edits(turned);
  EXPECT_TRUE(std::get<quarn_forms::author::NewField::Text>(std::get<edit::AddField>(edits[0].value).field.kind).multiline);
  const auto& props = std::get<edit::SetFieldProps>(edits[1].value);
  EXPECT_EQ(props.name, "Wide");
  ASSERT_TRUE(props.props.rotation.has_value());
  EXPECT_EQ(props.props.rotation->degrees, 90u);
  // A row of comb cells is one text field limited to its cells.
  const DetectedField comb{0, {quarn_forms::detect::CombKind{6}, "Code", {0, 0, 60, 12}}, 0};
  edits = detect_fields::field_edits(comb);
  const auto& comb_props = std::get<edit::SetFieldProps>(edits[1].value).props;
  EXPECT_EQ(comb_props.max_length, (quarn_forms::author::Change<std::uint32_t>(6u)));
  EXPECT_EQ(comb_props.flags, (std::vector<std::pair<std::uint32_t, bool>>{{quarn_forms::kFlagComb, true}}));
  EXPECT_EQ(edits[0].key(), "Add field");
  EXPECT_EQ(edits[1].key(), "Change field properties");
}

}  // namespace

namespace {

// Adding what was found, then looking again: the new widgets occupy every
// place, so nothing more is added, and no undo step is made.
TEST(DetectFields, SecondRunAddsNothing) {
  session::Session s;
  auto id = s.open("form.pdf", std::nullopt, flat_form()).value();
  auto first = detect_fields::auto_detect_fields(s, id, {0});
  if (!first && first.error().message().ends_with("is not available in this build"))
    GTEST_SKIP() << first.error().message();
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->names, (std::vector<std::string>{"Name", "Address", "I agree", "City"}));
  const auto steps = s.get(id)->undo_steps();
  auto second = detect_fields::auto_detect_fields(s, id, {});
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_TRUE(second->names.empty());
  EXPECT_TRUE(second->unexamined.empty());
  EXPECT_EQ(s.get(id)->undo_steps(), steps);
}

}  // namespace

// Nothing found is an answer only when every page was looked at: pages that
// could not be examined are named instead, each with its reason.
TEST(DetectFields, NothingFoundWhereAPageCouldNotBeLookedAtIsAnError) {
  quarn_engine::detect_fields::Detection found;
  EXPECT_EQ(quarn_engine::detect_fields::nothing_found_error(found), std::nullopt);
  found.unexamined = {{1, "it couldn't be rendered: no image"}, {4, "its text couldn't be read: bad font"}};
  EXPECT_EQ(quarn_engine::detect_fields::nothing_found_error(found),
            "page 2 couldn't be examined: it couldn't be rendered: no image; "
            "page 5 couldn't be examined: its text couldn't be read: bad font");
}

}  // namespace QUARN_TEST_FILE
