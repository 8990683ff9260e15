#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/writer.hpp"
#include "quarn_filters/flate.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_xfa/xfa.hpp"
#include "quarn_redact/apply.hpp"
#include "quarn_redact/interp.hpp"
#include "quarn_redact/redact.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_redact::RedactError;
using quarn_testkit::open_document;
using quarn_testkit::PdfBuilder;
using quarn_testkit::r;

std::string redact_annot(const std::string& rect, const std::string& extra = {}) {
  return "<< /Type /Annot /Subtype /Redact /Rect [" + rect + "] /IC [0 0 0] " + extra + " >>";
}

// Every byte of the file as written, plus every stream body inflated where it
// inflates: what a reader with no PDF parser could recover.
std::string recoverable(const quarn_cos::Buffer& file) {
  std::string all(file.begin(), file.end());
  std::string out = all;
  std::size_t at = 0;
  while ((at = all.find("stream", at)) != std::string::npos) {
    std::size_t body = at + 6;
    if (all.compare(at > 3 ? at - 3 : 0, 3, "end") == 0) {
      at = body;
      continue;
    }
    if (body < all.size() && all[body] == '\r') ++body;
    if (body < all.size() && all[body] == '\n') ++body;
    const std::size_t end = all.find("endstream", body);
    if (end == std::string::npos) break;
    if (end > body + 2) {
      std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(all.data()) + body + 2,
                                         end - body - 2);
      if (auto inflated = quarn_filters::flate::inflate_raw(data, 64u << 20))
        out.append(inflated->begin(), inflated->end());
    }
    at = end + 9;
  }
  return out;
}

std::size_t count_of(std::string_view hay, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

quarn_cos::Buffer full_save(const Document& document) {
  quarn_cos::writer::WriteOptions options;
  options.id_seed = 7;
  auto bytes = quarn_cos::writer::write_full(document, options);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().message());
  return bytes ? *bytes : quarn_cos::Buffer{};
}

TEST(RedactApply, RefusalsBeforeAnyChangeLeaveTheDocumentAsItWas) {
  struct Case {
    const char* name;
    std::vector<std::string> annots;  // on page 3 unless the text starts with "1:"
    std::optional<std::vector<std::size_t>> pages;
    RedactError::Kind kind;
    std::string_view message_part;
  };
  const std::vector<Case> cases = {
      {"no marks at all", {}, std::nullopt, RedactError::Kind::NoMarks, "there are no redaction marks"},
      {"marks only on an unchosen page", {redact_annot("10 10 50 50")}, std::vector<std::size_t>{0, 1},
       RedactError::Kind::NoMarks, "there are no redaction marks"},
      {"an unusable mark on an unchosen page does not count",
       {redact_annot("10 10 50 50"), "<< /Type /Annot /Subtype /Redact >>"}, std::vector<std::size_t>{0},
       RedactError::Kind::NoMarks, "there are no redaction marks"},
      {"an unusable mark on a chosen page comes first", {"<< /Type /Annot /Subtype /Redact >>"}, std::nullopt,
       RedactError::Kind::MarksWithoutArea, "1 redaction mark(s) have no readable area"},
      {"overlay text the standard fonts can't write, even without a fill",
       {"<< /Type /Annot /Subtype /Redact /Rect [10 10 50 50] /OverlayText (\\320\\226) >>"}, std::nullopt,
       RedactError::Kind::Message, "the overlay text of a redaction mark on page 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b;
    b.add_font("F1");
    b.add_page("BT /F1 12 Tf 20 20 Td (one) Tj ET");
    b.add_page("BT /F1 12 Tf 20 20 Td (two) Tj ET");
    std::string list;
    for (const auto& a : c.annots) list += r(b.add(a)) + " ";
    b.add_page("BT /F1 12 Tf 20 20 Td (three) Tj ET", 612, 792, c.annots.empty() ? "" : "/Annots [" + list + "]");
    Document doc = open_document(b);
    const auto before = full_save(doc);
    auto result = quarn_redact::apply(doc, c.pages);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), c.kind) << result.error().message();
    EXPECT_NE(result.error().message().find(c.message_part), std::string::npos) << result.error().message();
    EXPECT_EQ(full_save(doc), before);
    EXPECT_FALSE(doc.full_save_required());
  }
}

// The file's first identifier, as a later reader of the saved bytes sees it.
std::string first_id(const quarn_cos::Buffer& file) {
  const Document saved = open_document(file);
  const auto* id = saved.trailer.get("ID");
  if (id == nullptr || id->as_array() == nullptr || id->as_array()->empty()) return {};
  const auto* first = id->as_array()->at(0).as_string();
  return first ? std::string(first->bytes.begin(), first->bytes.end()) : std::string{};
}

TEST(RedactApply, TheRedactedFileGetsANewIdentifierOnEverySave) {
  PdfBuilder b;
  b.add_font("F1");
  const auto mark = b.add(redact_annot("10 10 300 300"));
  b.add_page("BT /F1 12 Tf 20 20 Td (secret) Tj ET", 612, 792, "/Annots [" + r(mark) + "]");
  Document doc = open_document(b);
  const std::string before = first_id(full_save(doc));
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(quarn_redact::apply(doc, std::nullopt).has_value());
  const std::string once = first_id(full_save(doc));
  const std::string twice = first_id(full_save(doc));
  EXPECT_FALSE(once.empty());
  EXPECT_NE(once, before);
  EXPECT_NE(twice, once);
}

TEST(RedactApply, AnXfaFormBecomesAStaticFormSoItsDataCannotKeepTheSecret) {
  PdfBuilder b;
  b.add_font("F1");
  const auto mark = b.add(redact_annot("10 10 300 300"));
  b.add_page("BT /F1 12 Tf 20 20 Td (secret) Tj ET", 612, 792, "/Annots [" + r(mark) + "]");
  const auto xfa = b.add_stream("", "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\"/>");
  b.add_catalog_entry("/AcroForm << /Fields [] /XFA " + r(xfa) + " >>");
  Document doc = open_document(b);
  auto result = quarn_redact::apply(doc, std::nullopt);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_FALSE(quarn_xfa::pdf::strip::xfa_shape(doc));
  const auto saved = full_save(doc);
  EXPECT_EQ(std::string(saved.begin(), saved.end()).find("xdp:xdp"), std::string::npos);
}

// Secrets lie under the marks, controls beside them; after applying and a
// full save no secret can be recovered from the file's bytes, and every
// control still can.
TEST(RedactApply, NothingUnderTheMarksSurvivesAFullSave) {
  PdfBuilder b;
  b.add_font("F1");
  // A form drawn on two pages, with a secret inside the mark and a control
  // outside it.
  const auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 " +
                                     r(b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")) +
                                     " >> >>",
                                 "BT /F1 10 Tf 120 620 Td (SECRETFORM) Tj ET BT /F1 10 Tf 400 620 Td (CONTROLFORM) "
                                 "Tj ET");
  b.add_resources_entry("/XObject << /Fm1 " + r(form) + " >>");
  const auto reply_target = b.reserve();
  const auto note = b.add("<< /Type /Annot /Subtype /Text /Rect [110 500 130 520] /Contents (SECRETNOTE) >>");
  const auto reply = b.add("<< /Type /Annot /Subtype /Text /Rect [500 700 520 720] /IRT " + r(note) +
                           " /Contents (SECRETREPLY) >>");
  const auto keep_note =
      b.add("<< /Type /Annot /Subtype /Text /Rect [500 100 520 120] /Contents (CONTROLNOTE) >>");
  b.set(reply_target, redact_annot("100 450 300 700", "/OverlayText (REDACTED)"));
  const std::string content =
      "BT /F1 12 Tf 110 660 Td (SECRETTJ) Tj ET\n"
      "BT /F1 12 Tf 110 640 Td [(SECRET) -120 (ARRAY)] TJ ET\n"
      "BT /F1 12 Tf 14 TL 110 600 Td (x) Tj (SECRETQUOTE) ' 1 2 (SECRETDQUOTE) \" ET\n"
      "BT /F1 12 Tf 400 660 Td (CONTROLTJ) Tj ET\n"
      "0 0 1 rg 150.123 470.456 20 10 re f\n"
      "0 1 0 rg 400.789 470.5 20 10 re f\n"
      "q 290.321 560 40 20 re W f Q\n"
      "/Span << /ActualText (SECRETACTUAL) >> BDC BT /F1 12 Tf 110 520 Td (hidden) Tj ET EMC\n"
      "q 20 0 0 20 200 480 cm BI /W 4 /H 1 /BPC 8 /CS /G ID QZXW EI Q\n"
      "/Fm1 Do\n";
  b.add_page(content, 612, 792,
             "/Annots [" + r(reply_target) + " " + r(note) + " " + r(reply) + " " + r(keep_note) + "]");
  b.add_page("BT /F1 12 Tf 110 660 Td (CONTROLPAGETWO) Tj ET /Fm1 Do");
  Document doc = open_document(b);
  const auto page_two_contents = quarn_model::pages(doc)[1].dict.get("Contents")->as_ref();

  auto stamped = quarn_redact::apply(doc, std::nullopt);
  ASSERT_TRUE(stamped.has_value()) << stamped.error().message();
  EXPECT_EQ(stamped->size(), 1u);
  EXPECT_TRUE(doc.full_save_required());
  EXPECT_TRUE(quarn_redact::marks(doc).empty());
  // The unmarked page keeps its own content object.
  EXPECT_EQ(quarn_model::pages(doc)[1].dict.get("Contents")->as_ref(), page_two_contents);

  const auto file = full_save(doc);
  const std::string bytes = recoverable(file);
  for (std::string_view secret : {"SECRETTJ", "SECRET) -120 (ARRAY", "SECRETQUOTE", "SECRETDQUOTE", "150.123",
                                  "SECRETACTUAL", "QZXW", "SECRETNOTE", "SECRETREPLY", "290.321"})
    EXPECT_EQ(count_of(bytes, secret), 0u) << secret;
  // The shared form keeps its secret only in its original object, which the
  // unmarked page still draws; the marked page draws a cut copy.
  EXPECT_EQ(count_of(bytes, "SECRETFORM"), 1u);
  for (std::string_view control : {"CONTROLTJ", "400.789", "CONTROLNOTE", "CONTROLPAGETWO", "CONTROLFORM", "REDACTED"})
    EXPECT_GE(count_of(bytes, control), 1u) << control;
  EXPECT_EQ(count_of(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()), "%%EOF"), 1u);

  // A second apply finds nothing to do.
  auto again = quarn_redact::apply(doc, std::nullopt);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().kind(), RedactError::Kind::NoMarks);
}

// A walk that leaves a glyph run under a mark is caught by the verification
// pass, and nothing changes.
TEST(RedactApply, ALeftoverUnderAMarkRefusesTheRun) {
  PdfBuilder b;
  b.add_font("F1");
  const auto mark = b.add(redact_annot("100 450 300 700"));
  b.add_page("BT /F1 12 Tf 110 660 Td (S) Tj ET", 612, 792, "/Annots [" + r(mark) + "]");
  Document doc = open_document(b);
  const auto before = full_save(doc);
  quarn_redact::interp::testing::leave_next(1);
  auto result = quarn_redact::apply(doc, std::nullopt);
  quarn_redact::interp::testing::leave_next(0);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), RedactError::Kind::NotVerified);
  EXPECT_EQ(result.error().message(),
            "redaction could not be verified: 1 item(s) were still found under the marks, so nothing was changed");
  EXPECT_EQ(full_save(doc), before);
}

// Paths and shadings the rewrite kept under a mark (clips, fenced shadings,
// paint around the text) are not what the check looks for: the run applies,
// and the text under the marks is gone for a public text extractor.
TEST(RedactApply, PathsAndShadingsLeftUnderAMarkStillVerify) {
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"a filled path over the text", "0 0 1 rg 105 105 190 90 re f\n"},
      {"clips, a clip that paints and a shading",
       "q 120 120 50 50 re W n 180 120 40 30 re W f /Sh1 sh Q\n"},
      {"a stroked path across both marks", "2 w 90 150 m 310 150 l S\n"},
  };
  const bool have_pdftotext = std::system("command -v pdftotext >/dev/null 2>&1") == 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b;
    b.add_font("F1");
    const auto shading = b.add("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [100 0 300 0] /Domain [0 1] "
                               "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>");
    b.add_resources_entry("/Shading << /Sh1 " + r(shading) + " >>");
    const auto left = b.add(redact_annot("100 100 200 200"));
    const auto right = b.add(redact_annot("200 100 300 200"));
    b.add_page(c.content + "BT /F1 12 Tf 110 150 Td (HIDDENWORD) Tj ET BT /F1 12 Tf 110 400 Td (KEPTWORD) Tj ET",
               612, 792, "/Annots [" + r(left) + " " + r(right) + "]");
    Document doc = open_document(b);
    auto stamped = quarn_redact::apply(doc, std::nullopt);
    ASSERT_TRUE(stamped.has_value()) << stamped.error().message();
    const auto file = full_save(doc);
    EXPECT_EQ(count_of(recoverable(file), "HIDDENWORD"), 0u);
    if (!have_pdftotext) continue;
    const std::string path = testing::TempDir() + "quarn-paths-" + std::to_string(::getpid()) + ".pdf";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    const std::string text = quarn_testkit::command_output("pdftotext '" + path + "' - 2>/dev/null");
    std::remove(path.c_str());
    EXPECT_NE(text.find("KEPTWORD"), std::string::npos) << text;
    EXPECT_EQ(text.find("HIDDEN"), std::string::npos) << text;
  }
}

// Text whose font and size an ExtGState's /Font chose, and text in a font
// whose dictionary is held in a stream, are cut where a viewer draws them:
// after the run no glyph under the mark is left to extract, and the glyphs
// beside it stay.
TEST(RedactApply, TextInAGraphicsStateFontOrAStreamFontIsCutWhereItIsDrawn) {
  PdfBuilder b;
  const auto helv = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const auto courier =
      b.add_stream("/Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding", "");
  const auto big = b.add("<< /Type /ExtGState /Font [" + r(helv) + " 40] >>");
  b.add_resources_entry("/ExtGState << /GF " + r(big) + " >> /Font << /F1 " + r(helv) + " /FS " + r(courier) +
                        " >>");
  // Helvetica at 40 points: WXYZ ends at 135.56 and SECRET runs on to
  // 297.8, under the mark; at the 1 point that Tf chose they would all lie
  // before x = 30, away from it. Courier at 30 points draws KEEP from 66 to
  // 138 and HIDDEN from there on; in the fallback's Helvetica widths the P
  // would reach into the mark.
  const std::string content =
      "BT /F1 1 Tf /GF gs 20 650 Td (WXYZSECRET) Tj ET\n"
      "BT /FS 30 Tf 66 560 Td (KEEPHIDDEN) Tj ET\n";
  const auto mark = b.add(redact_annot("138 540 400 700"));
  b.add_page(content, 612, 792, "/Annots [" + r(mark) + "]");
  Document doc = open_document(b);
  auto stamped = quarn_redact::apply(doc, std::nullopt);
  ASSERT_TRUE(stamped.has_value()) << stamped.error().message();
  const auto file = full_save(doc);
  const std::string bytes = recoverable(file);
  for (std::string_view secret : {"SECRET", "HIDDEN", "ECR", "IDD"}) EXPECT_EQ(count_of(bytes, secret), 0u) << secret;
  for (std::string_view control : {"WXYZ", "KEEP"}) EXPECT_GE(count_of(bytes, control), 1u) << control;
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
  const std::string path = testing::TempDir() + "quarn-gs-font-" + std::to_string(::getpid()) + ".pdf";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
  const std::string text = quarn_testkit::command_output("pdftotext '" + path + "' - 2>/dev/null");
  std::remove(path.c_str());
  EXPECT_NE(text.find("WXYZ"), std::string::npos) << text;
  for (std::string_view secret : {"S", "H", "D", "T"}) EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

// A Type 3 font whose only text lay under the mark is no longer selected by
// the page and leaves its Font dictionary; a TrueType font whose only text
// lay under the mark stays, its Tf with it, as does the font of the text
// outside the mark.
TEST(RedactApply, ATypeThreeFontWhoseTextIsAllCutLeavesThePage) {
  PdfBuilder b;
  const auto t3 = b.add(
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /FirstChar 97 /LastChar 97 "
      "/Widths [1] /Encoding << /Differences [97 /a] >> /CharProcs << /a " +
      r(b.add_stream("", "1 0 0 0 1 1 d1 0 0 1 1 re f")) + " >> >>");
  const auto tt = b.add("<< /Type /Font /Subtype /TrueType /BaseFont /Arial >>");
  const auto helv = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.add_resources_entry("/Font << /T3a " + r(t3) + " /F1 " + r(tt) + " /F2 " + r(helv) + " >>");
  const auto mark = b.add(redact_annot("95 640 130 720"));
  b.add_page("BT /T3a 12 Tf 100 700 Td (a) Tj ET BT /F1 12 Tf 100 650 Td (x) Tj ET "
             "BT /F2 12 Tf 100 500 Td (KEEP) Tj ET",
             612, 792, "/Annots [" + r(mark) + "]");
  Document doc = open_document(b);
  auto stamped = quarn_redact::apply(doc, std::nullopt);
  ASSERT_TRUE(stamped.has_value()) << stamped.error().message();
  const auto page = quarn_model::pages(doc).at(0);
  const auto resources = doc.resolve(*page.dict.get("Resources"));
  const auto fonts = doc.resolve(*resources->dict_or_stream_dict()->get("Font"));
  const auto* font_dict = fonts->dict_or_stream_dict();
  EXPECT_FALSE(font_dict->contains("T3a"));
  EXPECT_TRUE(font_dict->contains("F1"));
  EXPECT_TRUE(font_dict->contains("F2"));
  const std::string bytes = recoverable(full_save(doc));
  EXPECT_EQ(count_of(bytes, "/T3a"), 0u);
  EXPECT_GE(count_of(bytes, "/F1 12 Tf"), 1u);
  EXPECT_GE(count_of(bytes, "(KEEP) Tj"), 1u);
}

// Puts a black redaction mark over the middle half of the page.
void mark_middle(Document& doc, const quarn_model::Page& page) {
  using quarn_cos::object::Array;
  using quarn_cos::object::Dict;
  using quarn_cos::object::Object;
  const auto crop = page.crop(doc);
  const double w = crop.x1 - crop.x0, h = crop.y1 - crop.y0;
  Dict annot;
  annot.set("Type", Object::name("Annot"));
  annot.set("Subtype", Object::name("Redact"));
  annot.set("Rect", Object(Array{Object(crop.x0 + w / 4), Object(crop.y0 + h / 4), Object(crop.x1 - w / 4),
                                 Object(crop.y1 - h / 4)}));
  annot.set("IC", Object(Array{Object(0.0), Object(0.0), Object(0.0)}));
  const auto ref = doc.add(Object(std::move(annot)));
  Array list;
  if (const Object* existing = page.dict.get("Annots")) {
    const auto held = doc.resolve(*existing);
    if (const auto* arr = held->as_array()) list = *arr;
  }
  list.push_back(Object(ref));
  ASSERT_TRUE(doc.update_dict(page.id.num, page.id.generation, [&](Dict& d) { d.set("Annots", Object(list)); }));
}

// A mark over the middle of page 1 of every real-world file: either the run
// refuses with a sentence of its own and leaves the file as it was, or it
// applies and the page's marks are gone.
TEST(RedactApply, OneMarkOnEveryCorpusFile) {
  std::size_t applied = 0, refused = 0;
  for (const auto& f : quarn_testkit::corpus_files()) {
    if (f.encrypted) continue;
    SCOPED_TRACE(f.name);
    auto opened = Document::open(std::make_shared<const quarn_cos::Contents>(quarn_testkit::read_file(f.path)));
    if (!opened) continue;
    Document doc = std::move(*opened);
    auto pages = quarn_model::pages(doc);
    if (pages.empty()) continue;
    mark_middle(doc, pages[0]);
    const auto marks_before = quarn_redact::marks(doc).size();
    auto result = quarn_redact::apply(doc, std::vector<std::size_t>{0});
    if (result) {
      ++applied;
      EXPECT_TRUE(doc.full_save_required());
      for (const auto& m : quarn_redact::marks(doc)) EXPECT_NE(m.page, 0u);
    } else {
      ++refused;
      EXPECT_FALSE(result.error().message().empty());
      EXPECT_EQ(quarn_redact::marks(doc).size(), marks_before);
      EXPECT_FALSE(doc.full_save_required());
    }
  }
  std::printf("corpus: %zu applied, %zu refused\n", applied, refused);
}

// A typeset page of plots drawn through many pattern forms spends tens of
// thousands of units of the pattern guard's work allowance; the allowance
// must leave room for it, or an ordinary textbook page cannot be redacted.
TEST(RedactApply, APageOfPatternPlotsFromARealBookIsRedacted) {
  const auto path = quarn_testkit::corpus_dir() / "009-pdflatex-geotopo/GeoTopo-komprimiert.pdf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "the shared collection is not present";
  auto opened = Document::open(std::make_shared<const quarn_cos::Contents>(quarn_testkit::read_file(path)));
  ASSERT_TRUE(opened);
  Document doc = std::move(*opened);
  auto pages = quarn_model::pages(doc);
  ASSERT_GT(pages.size(), 94u);
  mark_middle(doc, pages[94]);
  auto result = quarn_redact::apply(doc, std::vector<std::size_t>{94});
  ASSERT_TRUE(result) << result.error().message();
  for (const auto& m : quarn_redact::marks(doc)) EXPECT_NE(m.page, 94u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
