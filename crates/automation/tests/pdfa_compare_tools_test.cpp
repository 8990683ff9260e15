// The PDF/A, print readiness and comparison tools through the dispatcher.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

using Json = nlohmann::json;

namespace {

// The text goes into a PDF string literal without escaping, so it must hold no backslash or
// unpaired parenthesis. The page also carries an empty additional-actions dictionary, which the
// verify test expects to see reported.
std::vector<std::uint8_t> text_pdf(const std::string& text, const std::string& catalog = "") {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET", 612, 792, "/AA << >>");
  if (!catalog.empty()) b.add_catalog_entry(catalog);
  return b.build();
}

class StandardsTools : public quarn_automation_test::ToolFixture {};

// Verifies first, then converts the same document twice, so the step counts and declarations below
// depend on this order.
TEST_F(StandardsTools, VerifyAndConvert) {
  write("a.pdf", text_pdf("one two three"));
  const int doc = open_doc("a.pdf");
  // The level is read before the document is looked up.
  EXPECT_EQ(refused("pdfa_verify", {{"doc", 99}, {"level", "1b"}}), "unknown PDF/A level \"1b\" (2b or 3b)");
  EXPECT_EQ(refused("pdfa_verify", {{"doc", doc}, {"level", 2}}), "level must be a string");
  EXPECT_EQ(refused("pdfa_convert", {{"doc", doc}, {"level", "2u"}}), "unknown PDF/A level \"2u\" (2b or 3b)");

  // The long form of the level is accepted as well as the short one, and the answer gives the long
  // form.
  Json v = value("pdfa_verify", {{"doc", doc}, {"level", "PDF/A-3b"}});
  EXPECT_EQ(v["level"], "PDF/A-3b");
  EXPECT_EQ(v["compliant"], false);
  // A plain file declares nothing: the intents are an empty array, while the two standards are
  // null rather than left out.
  EXPECT_EQ(v["declared"], (Json{{"output_intents", Json::array()}, {"pdfa", nullptr}, {"pdfua", nullptr}}));
  // The flag is raised by one issue with this message and page number, wherever it stands in the
  // list, so other issues may come and go without breaking the test.
  bool page_aa = false;
  for (const auto& i : v["issues"]) page_aa |= i["message"] == "Page 1 has additional actions" && i["page"] == 1;
  EXPECT_TRUE(page_aa) << v.dump();

  // No level is given, so the default, PDF/A-2b, is what the document declares afterwards.
  Json c = value("pdfa_convert", {{"doc", doc}});
  EXPECT_EQ(c["level"], "PDF/A-2b");
  EXPECT_EQ(c["declared"]["pdfa"], "PDF/A-2b");
  // Braces around one string build an array of one element in this JSON library, so this compares
  // with a list and not with a bare string.
  EXPECT_EQ(c["declared"]["output_intents"], (Json{"sRGB IEC61966-2.1"}));
  // Issues may remain after converting, but none that is still marked fixable: whatever could be
  // repaired has been.
  for (const auto& i : c["issues"]) EXPECT_FALSE(i["fixable"].get<bool>()) << i.dump();
  // The conversion answers with the same report that a fresh verification gives, field for field,
  // both at the default level.
  EXPECT_EQ(value("pdfa_verify", {{"doc", doc}}), c);
  // Each conversion is its own undo step, named after the level.
  const auto& d = a.session.documents.front();
  EXPECT_EQ(d.undo_steps(), 1u);
  EXPECT_EQ(d.undo_label(), "Save as PDF/A-2b");
  value("pdfa_convert", {{"doc", doc}, {"level", "A-2b"}});
  // Converting a document that already declares the level still makes a second step with the same
  // label.
  EXPECT_EQ(d.undo_steps(), 2u);
  EXPECT_EQ(d.undo_label(), "Save as PDF/A-2b");
  // A refused level changes nothing; the text given is shown, escaped.
  EXPECT_EQ(refused("pdfa_convert", {{"doc", doc}, {"level", "2\"b"}}), "unknown PDF/A level \"2\\\"b\" (2b or 3b)");
  EXPECT_EQ(d.undo_steps(), 2u);
}

// Runs on two files: one with text and no trim box, then one built so that each finding has a
// known number.
TEST_F(StandardsTools, PrintReadiness) {
  write("a.pdf", text_pdf("print me"));
  const int doc = open_doc("a.pdf");
  Json r = value("print_readiness", {{"doc", doc}});
  ASSERT_TRUE(r.is_object());
  // The page uses a font by name with no font program in the file, so it must be listed.
  EXPECT_EQ(r["fonts_not_embedded"], (Json{"Helvetica"}));
  EXPECT_EQ(r["pages"][0]["page"], 1);
  EXPECT_EQ(r["resolution_unknown"], 0);
  // A page without a trim box can't have its bleed measured, and the agent is told so.
  ASSERT_TRUE(r["findings"].is_array()) << r.dump();
  // The finding is picked by its id and message together, so its place among the findings does not
  // matter.
  bool untrimmed = false;
  for (const auto& f : r["findings"])
    untrimmed = untrimmed || (f["id"] == "page-trim" && f["message"] == "No page has a TrimBox, so bleed can't be measured.");
  EXPECT_TRUE(untrimmed) << r["findings"].dump();
  EXPECT_TRUE(r["text"].get<std::string>().ends_with(
      "Not checked: PDF/X, overprint, total area coverage, spot colours, transparency flattening.\n"));

  // A trimmed page with no bleed past its trim, and an untrimmed one drawing
  // a 1-pixel picture over 72 points and a 200-pixel one over 72 points.
  quarn_testkit::PdfBuilder b;
  // The trim box equals the whole page, which leaves no room around it and so gives 0.0 mm of
  // bleed.
  b.add_page("", 612, 792, "/TrimBox [0 0 612 792]");
  const auto coarse = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
      std::string(1, '\x80'));
  // One byte per pixel at 8 bits of grey, so the data must be exactly 200 * 200 = 40000 bytes to
  // match the dictionary.
  const auto fine = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 200 /Height 200 /ColorSpace /DeviceGray /BitsPerComponent 8",
      std::string(200 * 200, '\x80'));
  // Each picture is scaled to 72 by 72 points, one inch, so its resolution equals its pixel width:
  // 1 and 200 ppi. That puts one below 150 and the other between 150 and 300, each giving its own
  // wording.
  b.add_page("q 72 0 0 72 72 600 cm /Im1 Do Q q 72 0 0 72 300 600 cm /Im2 Do Q", 612, 792,
             "/Resources << /XObject << /Im1 " + std::to_string(coarse) + " 0 R /Im2 " +
                 std::to_string(fine) + " 0 R >> >>");
  write("press.pdf", b.build());
  Json findings = Json::array();
  const Json press = value("print_readiness", {{"doc", open_doc("press.pdf")}});
  for (const auto& f : press["findings"]) findings.push_back(f["message"]);
  // The whole list is compared, so both the order of the findings and the absence of further ones
  // are part of the check.
  EXPECT_EQ(findings,
            (Json{"1 of 2 pages have no TrimBox, so their bleed can't be measured.",
                  "Page 1 has 0.0 mm of bleed past the trim on its tightest side (a press usually "
                  "wants about 3 mm). Nothing was added.",
                  "Image Im1 on page 2 is drawn at 1 ppi, below 150. Enlarging it would not add detail.",
                  "Image Im2 on page 2 is drawn at 200 ppi, below 300 for close-up print."}));
}

// The newer text differs in two places, BETA for beta and an added extra, and the counts and
// comments below all come from these two changes.
TEST_F(StandardsTools, CompareTools) {
  write("old.pdf", text_pdf("alpha beta gamma delta epsilon"));
  write("new.pdf", text_pdf("alpha BETA gamma delta extra epsilon"));
  const int older = open_doc("old.pdf");
  const int newer = open_doc("new.pdf");
  EXPECT_EQ(refused("doc_compare", {{"doc", newer}, {"other", -1}}), "no open document -1");
  EXPECT_EQ(refused("doc_compare", {{"doc", newer}, {"other", older}, {"limit", 2.5}}), "limit must be an integer");
  EXPECT_EQ(refused("doc_compare", {{"doc", newer}, {"other", older}, {"visual", "yes"}}),
            "visual must be true or false");

  // A limit of 0 still yields one change. The limit cuts the list alone: the counts go on
  // reporting one replacement and one insertion.
  Json c = value("doc_compare", {{"doc", newer}, {"other", older}, {"limit", 0}});
  EXPECT_EQ(c["replaced"], 1);
  EXPECT_EQ(c["inserted"], 1);
  EXPECT_EQ(c["deleted"], 0);
  EXPECT_EQ(c["identical"], false);
  EXPECT_EQ(c["changes"].size(), 1u);
  EXPECT_EQ(c["changes"][0]["kind"], "replaced");
  EXPECT_EQ(c["changes"][0]["old"]["text"], "beta");
  // Pictures were not asked for, yet the field is there as an empty array, so a reader need not
  // test for it.
  EXPECT_EQ(c["visual"], Json::array());
  Json self = value("doc_compare", {{"doc", newer}, {"other", newer}});
  EXPECT_EQ(self["identical"], true);

  EXPECT_EQ(refused("doc_compare_report", {{"doc", newer}, {"other", older}}),
            "missing argument path");
  Json report = value("doc_compare_report", {{"doc", newer}, {"other", older}, {"path", "out/report.pdf"}});
  EXPECT_GT(report["bytes"].get<std::size_t>(), 0u);
  // The dash sends the extracted text to standard output, where run_command picks it up.
  const std::string text = quarn_automation_test::run_command("pdftotext '" + (dir / "out/report.pdf").string() + "' -");
  EXPECT_TRUE(text.starts_with("Compare Report")) << text;
  // A second report replaces the first (each file carries the time it was
  // written, so two reports may differ in size by a byte).
  const Json again = value("doc_compare_report", {{"doc", newer}, {"other", older}, {"path", "out/report.pdf"}});
  // The size is compared with the file now on disk instead of with the first report's, which shows
  // that the answer describes the file just written.
  EXPECT_EQ(again["bytes"].get<std::uintmax_t>(), std::filesystem::file_size(dir / "out/report.pdf"));

  // One comment for each of the two changes; a document compared with itself gets none, and that
  // is a normal answer and not a refusal.
  EXPECT_EQ(value("doc_compare_mark", {{"doc", newer}, {"other", older}}), (Json{{"comments", 2}}));
  EXPECT_EQ(value("doc_compare_mark", {{"doc", newer}, {"other", newer}}), (Json{{"comments", 0}}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
