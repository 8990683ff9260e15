// The accessibility tools on small files built here: each edit is one undo
// step that qpdf and poppler read back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../src/tools_a11y.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

using quarn_automation_test::run_command;

// The shell's exit status tells whether the tool is on the path, so checks that need an outside
// reader are left out where it is not installed.
bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The generation is fixed at 0, so this suits only objects written with that generation.
std::string ref(std::uint32_t n) { return std::to_string(n) + " 0 R"; }

// Binary mode keeps the bytes exact for comparison. A file that can't be opened reads as an empty
// string, not as an error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The objects of a saved file as qpdf reads them, by object number.
std::map<std::uint32_t, Json> qpdf_objects(const fs::path& file) {
  auto text = run_command("qpdf --json=1 --json-key=objects '" + file.string() + "'");
  // With exceptions turned off, output that is no JSON comes back as a discarded value; the caller
  // then gets an empty map and fails on its own expectations.
  auto parsed = Json::parse(text, nullptr, false);
  std::map<std::uint32_t, Json> out;
  if (parsed.is_discarded()) return out;
  for (const auto& [key, value] : parsed["objects"].items()) {
    // Keys that name no generation-0 object, such as the trailer, are skipped. For the rest stoul
    // stops at the space, so "12 0 R" becomes 12.
    if (!key.ends_with(" 0 R")) continue;
    // An object may come wrapped in a "value" member. A PDF dictionary's own keys begin with a
    // slash, so this test can't mistake one for the wrapper.
    out[static_cast<std::uint32_t>(std::stoul(key))] = value.is_object() && value.contains("value") ? value["value"]
                                                                                                  : value;
  }
  return out;
}

// The object number of a reference as qpdf writes it ("12 0 R").
std::uint32_t num_of(const Json& reference) {
  // Anything but a string gives 0, which no object in use has; looking it up in the map then
  // yields a null that fails the expectation.
  return reference.is_string() ? static_cast<std::uint32_t>(std::stoul(reference.get<std::string>())) : 0;
}

// A stream's decoded bytes as qpdf gives them.
std::string qpdf_stream(const fs::path& file, std::uint32_t num) {
  return run_command("qpdf --show-object=" + std::to_string(num) + " --filtered-stream-data '" + file.string() +
                     "'");
}

// Adds to the shared fixture a look at the session's undo label, a small untagged sample and a
// save that outside readers check.
class A11yTools : public quarn_automation_test::ToolFixture {
 protected:
  // An id that is not open and a document with nothing to undo both give "", so expecting "" shows
  // that no edit was made only while the id is known to be open.
  std::string undo_label(int doc) {
    for (const auto& d : a.session.documents)
      if (d.id().value == static_cast<std::uint64_t>(doc)) return d.undo_label().value_or("");
    return "";
  }
  // A 20 pt title and two 10 pt paragraphs, each its own text object.
  int text_only() {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    // The sizes matter: the preview proposes a heading for the 20 pt line because it is larger
    // than the 10 pt body.
    b.add_page(
        "BT /F1 20 Tf 72 700 Td (Annual report) Tj ET "
        "BT /F1 10 Tf 72 500 Td (The first paragraph says what the year brought.) Tj ET "
        "BT /F1 10 Tf 72 300 Td (The second paragraph says what comes next.) Tj ET");
    write("text.pdf", b.build());
    return open_doc("text.pdf");
  }
  // Saves the document under the test directory and has qpdf and pdfinfo read the result. The
  // ASSERT inside leaves only this helper, so a failure here does not stop the calling test.
  void check_saved(int doc, const std::string& name) {
    value("doc_save", {{"doc", doc}, {"path", name}});
    auto path = (dir / name).string();
    if (have("qpdf")) {
      // qpdf exits with 0 only when it has neither errors nor warnings to report, so a file it
      // merely had to repair fails as well.
      EXPECT_EQ(std::system(("qpdf --check '" + path + "' >/dev/null 2>&1").c_str()), 0);
    }
    if (have("pdfinfo")) {
      auto info = run_command("pdfinfo '" + path + "'");
      auto at = info.find("Tagged:");
      ASSERT_NE(at, std::string::npos) << info;
      // The search is cut to the "Tagged:" line, because other lines of pdfinfo's output can also
      // say "yes".
      EXPECT_EQ(info.substr(at, info.find('\n', at) - at).find("yes") != std::string::npos, true) << info;
    }
  }
};

// Takes one document through preview, tagging, retyping, fixes, checking and saving. Each stage
// needs the state the one before it left, so the order can't be changed freely.
TEST_F(A11yTools, AutotagPreviewApplyAndRetype) {
  int doc = text_only();
  auto preview = value("accessibility_autotag_preview", {{"doc", doc}, {"page", 1}});
  // ASSERT and not EXPECT, since the lines below index into the list.
  ASSERT_EQ(preview["candidates"].size(), 3u);
  EXPECT_EQ(preview["candidates"][0]["type"], "H1");
  EXPECT_EQ(preview["candidates"][1]["type"], "P");
  EXPECT_EQ(preview["candidates"][2]["type"], "P");
  EXPECT_EQ(preview["candidates"][0]["needs_review"], true);
  EXPECT_EQ(preview["candidates"][0]["reason"], "short, single-line text larger than the page body");
  EXPECT_EQ(preview["candidates"][1]["reason"], "visible text block; semantic role needs review");
  // The preview only proposes: the apply call below still finds a document without a structure
  // tree.
  EXPECT_EQ(preview["existing_structure"], false);

  auto applied = value("accessibility_autotag_apply", {{"doc", doc}});
  EXPECT_EQ(undo_label(doc), "Automatically tag text");
  // Three text blocks give three tags, and the Document element that holds them is counted too,
  // hence 4.
  ASSERT_EQ(applied["count"], 4);
  EXPECT_EQ(applied["tags"][0]["type"], "Document");
  auto first = applied["tags"][1];
  // Applying writes a plain P even for the block the preview offered as H1; the heading is made by
  // the retyping further down.
  EXPECT_EQ(first["type"], "P");
  // The first run made a structure tree, and the tool won't tag over an existing one, so a second
  // run can't duplicate tags.
  EXPECT_EQ(refused("accessibility_autotag_apply", {{"doc", doc}}),
            "the document already has a structure tree; review its existing tags instead");

  // A tag is addressed by its object number together with its generation, both taken from the
  // listing.
  auto content = value("accessibility_tag_content",
                       {{"doc", doc}, {"object", first["object"]}, {"generation", first["generation"]}});
  ASSERT_EQ(content["count"], 1);
  // Marked-content ids count from 0 on the page, so the title, drawn first, has 0.
  EXPECT_EQ(content["content"][0]["mcid"], 0);
  EXPECT_EQ(content["content"][0]["text"], "Annual report");

  auto retyped = value("accessibility_set_tag_property", {{"doc", doc},
                                                          {"object", first["object"]},
                                                          {"generation", 0},
                                                          {"property", "type"},
                                                          {"value", "H1"}});
  // The edit answers with the whole tag list again; index 0 is still the Document element and the
  // retyped tag keeps its place at 1.
  EXPECT_EQ(retyped["tags"][1]["type"], "H1");
  EXPECT_EQ(undo_label(doc), "Change tag properties");
  auto second = retyped["tags"][2]["object"];
  // The first tag already stands right before the second, so the move would change nothing and is
  // refused instead of adding an empty undo step.
  EXPECT_EQ(refused("accessibility_move_tag", {{"doc", doc},
                                               {"object", first["object"]},
                                               {"generation", 0},
                                               {"anchor", second},
                                               {"anchor_generation", 0},
                                               {"placement", "before"}}),
            "the tag is already at the requested position");
  // The tag is an H1 by now, and scope is meaningful only on a table header cell.
  EXPECT_EQ(refused("accessibility_set_tag_property", {{"doc", doc},
                                                       {"object", first["object"]},
                                                       {"generation", 0},
                                                       {"property", "scope"},
                                                       {"value", "Row"}}),
            "scope applies only to TH tags");

  // The value is padded with spaces on purpose; the primary-language rule still has to pass in the
  // check below.
  value("accessibility_fix", {{"doc", doc}, {"rule", "primary-language"}, {"value", " en-US "}});
  // The title fix is called without a value and still has to end as passed.
  auto fixed = value("accessibility_fix", {{"doc", doc}, {"rule", "title"}});
  EXPECT_EQ(fixed["status"], "passed");
  auto check = value("accessibility_check", {{"doc", doc}});
  // A check with no filter runs 31 rules; the next test gets 32 by asking for all of them.
  EXPECT_EQ(check["results"].size(), 31u);
  for (const auto& r : check["results"]) {
    auto id = r["rule"].get<std::string>();
    // Only the rules that the tagging and the two fixes are meant to satisfy are held to "passed";
    // the outcome of the others is not tested here.
    if (id == "tagged-pdf" || id == "tagged-content" || id == "heading-nesting" || id == "primary-language" ||
        id == "title") {
      EXPECT_EQ(r["status"], "passed") << id << " " << r.dump();
    }
  }
  check_saved(doc, "tagged.pdf");
  if (have("qpdf")) {
    // The Document element holds H1, P, P over MCIDs 0, 1 and 2, in the
    // order the page shows them.
    auto objects = qpdf_objects(dir / "tagged.pdf");
    // A pointer into the map stays valid although the indexing below may insert entries, because
    // std::map never moves its nodes.
    Json* document = nullptr;
    for (auto& [num, v] : objects)
      if (v.is_object() && v.value("/S", "") == "/Document") document = &v;
    ASSERT_NE(document, nullptr);
    Json kids = (*document)["/K"];
    ASSERT_EQ(kids.size(), 3u) << kids.dump();
    const char* types[] = {"/H1", "/P", "/P"};
    for (std::size_t i = 0; i < 3; ++i) {
      // The kids are references, so each is followed to its own object before its type is read.
      Json kid = objects[num_of(kids[i])];
      EXPECT_EQ(kid["/S"], types[i]) << kid.dump();
      // /K is a bare integer here, the MCID itself: kid 0 holds 0, kid 1 holds 1 and kid 2 holds
      // 2.
      EXPECT_EQ(kid["/K"], static_cast<int>(i)) << kid.dump();
    }
  }
  if (have("pdfinfo")) {
    // A second reader prints the text by walking the structure tree, so the order found here is
    // the tree's and not that of the page content.
    auto text = run_command("pdfinfo -struct-text '" + (dir / "tagged.pdf").string() + "'");
    auto title = text.find("Annual report"), body = text.find("The first paragraph");
    EXPECT_NE(title, std::string::npos) << text;
    EXPECT_LT(title, body) << text;
  }
}

// Runs the checker on a document that was never tagged, and shows how its filters narrow or widen
// the set of rules.
TEST_F(A11yTools, ChecksAndUntaggedContent) {
  int doc = text_only();
  auto untagged = value("accessibility_find_untagged", {{"doc", doc}});
  // One finding comes back for each of the three text objects, not one for the whole page.
  ASSERT_EQ(untagged["results"].size(), 3u);
  EXPECT_EQ(untagged["results"][0]["rule"], "tagged-content");
  EXPECT_EQ(untagged["results"][0]["status"], "failed");
  EXPECT_EQ(value("accessibility_check", {{"doc", doc}, {"all", true}})["results"].size(), 32u);
  // A category narrows the run to its own rules, 5 of them for tables.
  EXPECT_EQ(value("accessibility_check", {{"doc", doc}, {"categories", {"tables"}}})["results"].size(), 5u);
  // An explicit empty list means that no rule runs; it is not taken as a missing argument, which
  // would run the default 31.
  EXPECT_EQ(value("accessibility_check", {{"doc", doc}, {"rules", Json::array()}})["results"].size(), 0u);
  // Rule ids are matched with their case: "tagged-pdf" is known, "Tagged-PDF" is not.
  EXPECT_EQ(refused("accessibility_check", {{"doc", doc}, {"rules", {"Tagged-PDF"}}}),
            "unknown rule \"Tagged-PDF\"");
  auto report = value("accessibility_report", {{"doc", doc}, {"path", "report.html"}});
  // The document has not changed between the two calls, so the report has to carry the very
  // results a plain check gives.
  EXPECT_EQ(report["results"], value("accessibility_check", {{"doc", doc}})["results"]);
  EXPECT_NE(slurp(dir / "report.html").find("<html"), std::string::npos);
}

// Widgets are tagged by a tool of their own: the text tagging turns the page away, the form tool
// tags both fields, and a second run has nothing left to do.
TEST_F(A11yTools, FormFieldsGetTags) {
  quarn_testkit::PdfBuilder b;
  // The page lists the widgets and each widget names its page, so the widget numbers are reserved
  // before either side is written.
  auto w1 = b.reserve();
  auto w2 = b.reserve();
  auto page = b.add_page("", 612, 792, "/Annots [" + ref(w1) + " " + ref(w2) + "]");
  b.set(w1, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [10 10 50 30] /P " + ref(page) + " >>");
  b.set(w2, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /Rect [10 40 50 60] /P " + ref(page) + " >>");
  // The widgets double as the form's fields, so the same two objects appear in /Annots and in
  // /Fields.
  b.add_catalog_entry("/AcroForm << /Fields [" + ref(w1) + " " + ref(w2) + "] >>");
  write("form.pdf", b.build());
  int doc = open_doc("form.pdf");
  // This refusal must come before any tag is written, since the form tool below starts from the
  // same document.
  EXPECT_EQ(refused("accessibility_autotag_apply", {{"doc", doc}}),
            "page 1: form fields need their own tags; this text-only action cannot tag them");
  auto tagged = value("accessibility_autotag_form_fields", {{"doc", doc}});
  EXPECT_EQ(undo_label(doc), "Tag form fields");
  EXPECT_EQ(tagged["status"], "passed") << tagged.dump();
  EXPECT_EQ(tagged["remaining_findings"], 0);
  auto tags = value("accessibility_tags", {{"doc", doc}, {"types", {"Form"}}});
  // Two widgets give two Form elements; the types filter keeps the elements that hold them out of
  // the count.
  EXPECT_EQ(tags["count"], 2);
  // Having tagged every widget, the tool refuses to run again and so can't give a field a second
  // Form element.
  EXPECT_EQ(refused("accessibility_autotag_form_fields", {{"doc", doc}}), "the AcroForm has no untagged page widgets");
  check_saved(doc, "form-tagged.pdf");
}

// Checks that a figure's box is reported as the reader sees the page, turned, and that alternate
// text and the decorative mark are edits of their own.
TEST_F(A11yTools, FiguresOnATurnedPage) {
  quarn_testkit::PdfBuilder b;
  // The box covers x 100 to 150 and y 200 to 220. After a clockwise quarter turn it shows from 200
  // to 220 across and from 100 to 150 down.
  auto page = b.add_page("/Figure <</MCID 0>> BDC 100 200 50 20 re f EMC", 400, 300, "/Rotate 90");
  // The root and the Document element are named by objects written before them, so their numbers
  // are reserved first and their contents set at the end.
  auto root = b.reserve();
  auto element = b.reserve();
  auto figure = b.add("<< /S /Figure /P " + ref(element) + " /Pg " + ref(page) + " /K 0 >>");
  // The parent tree leads from marked content back to its tag: entry 0 is a list indexed by MCID,
  // and its only item is the figure.
  auto tree = b.add("<< /Nums [0 [" + ref(figure) + "]] >>");
  b.set(root, "<< /Type /StructTreeRoot /K " + ref(element) + " /ParentTree " + ref(tree) + " >>");
  b.set(element, "<< /S /Document /P " + ref(root) + " /K [" + ref(figure) + "] >>");
  b.add_catalog_entry("/StructTreeRoot " + ref(root) + " /MarkInfo << /Marked true >>");
  write("figure.pdf", b.build());
  int doc = open_doc("figure.pdf");

  auto listed = value("accessibility_figures", {{"doc", doc}});
  ASSERT_EQ(listed["count"], 1);
  auto rect = listed["figures"][0]["rect"];
  ASSERT_TRUE(rect.is_array()) << listed.dump();
  // The corners must come out in ascending order whatever the turn, so that a width or height is
  // never negative.
  EXPECT_LE(rect[0].get<double>(), rect[2].get<double>());
  EXPECT_LE(rect[1].get<double>(), rect[3].get<double>());
  // The page turns a quarter: the box's 20 points of height run across.
  EXPECT_NEAR(rect[2].get<double>() - rect[0].get<double>(), 20, 0.01);

  auto set = value("accessibility_set_alt", {{"doc", doc}, {"figure", figure}, {"alt", " Chart "}});
  // Spaces around the text are trimmed before it is stored.
  EXPECT_EQ(set["figures"][0]["alt"], "Chart");
  EXPECT_EQ(undo_label(doc), "Set alternate text");
  auto decorative = value("accessibility_set_alt", {{"doc", doc}, {"figure", figure}, {"decorative", true}});
  // A decorative figure is no longer a figure tag, so the listing that comes back is empty.
  EXPECT_EQ(decorative["count"], 0);
  EXPECT_EQ(undo_label(doc), "Mark figure as decorative");
  value("doc_save", {{"doc", doc}, {"path", "plain.pdf"}});
  if (have("pdfinfo")) {
    // The saved file is read by pdfinfo to show that the tag has left the structure tree itself
    // and not just this tool's listing.
    EXPECT_EQ(run_command("pdfinfo -struct '" + (dir / "plain.pdf").string() + "'").find("Figure"), std::string::npos);
  }
  // The number belongs to a real structure element, the Document, so what is tested is its type
  // and not whether the object exists.
  EXPECT_EQ(refused("accessibility_set_alt", {{"doc", doc}, {"figure", element}, {"alt", "x"}}),
            "object " + std::to_string(element) + " is not a figure");
}

// Covers the exact shape of the figure listing, the checks on each argument, and how alternate
// text is cleared.
TEST_F(A11yTools, FigureListingAndAltArguments) {
  quarn_testkit::PdfBuilder untagged;
  untagged.add_page("");
  write("untagged.pdf", untagged.build());
  const int plain = open_doc("untagged.pdf");
  // Without a structure tree the listing is an empty answer, while setting alternate text, which
  // needs a tag to write to, is refused.
  EXPECT_EQ(value("accessibility_figures", {{"doc", plain}}), Json::parse(R"({"count":0,"figures":[]})"));
  EXPECT_EQ(refused("accessibility_set_alt", {{"doc", plain}, {"figure", 1}, {"alt", "x"}}),
            "the document has no tags");

  // One figure drawn on an upright page, one that names no page.
  quarn_testkit::PdfBuilder b;
  // The right edge is 10.125 + 49.879 = 60.004, and the box spans 200 to 220 upward on a page 300
  // high; the expected numbers below follow from these.
  auto page = b.add_page("/Figure <</MCID 0>> BDC 10.125 200 49.879 20 re f EMC", 400, 300);
  auto root = b.reserve();
  auto element = b.reserve();
  auto drawn = b.add("<< /S /Figure /P " + ref(element) + " /Pg " + ref(page) + " /K 0 >>");
  // This figure has neither /Pg nor /K, so neither a page nor a box can be worked out for it.
  auto loose = b.add("<< /S /Figure /P " + ref(element) + " /Alt (Logo) >>");
  // Only the drawn figure is entered, since the other one owns no marked content that could lead
  // back to it.
  auto tree = b.add("<< /Nums [0 [" + ref(drawn) + "]] >>");
  b.set(root, "<< /Type /StructTreeRoot /K " + ref(element) + " /ParentTree " + ref(tree) + " >>");
  b.set(element, "<< /S /Document /P " + ref(root) + " /K [" + ref(drawn) + " " + ref(loose) + "] >>");
  b.add_catalog_entry("/StructTreeRoot " + ref(root) + " /MarkInfo << /Marked true >>");
  write("figures.pdf", b.build());
  const int doc = open_doc("figures.pdf");

  auto listed = value("accessibility_figures", {{"doc", doc}});
  ASSERT_EQ(listed["count"], 2) << listed.dump();
  // Copied out of the listing, so the lines below read one fixed value.
  const Json first = listed["figures"][0];
  EXPECT_EQ(first["figure"], drawn);
  EXPECT_EQ(first["page"], 1);
  EXPECT_TRUE(first["alt"].is_null());
  ASSERT_TRUE(first["rect"].is_array()) << listed.dump();
  // Hundredths, half away from zero: 10.125 is 10.13 and 60.004 is 60; the
  // top of the shown page is 300 - 220.
  EXPECT_DOUBLE_EQ(first["rect"][0].get<double>(), 10.13);
  EXPECT_DOUBLE_EQ(first["rect"][1].get<double>(), 80);
  EXPECT_DOUBLE_EQ(first["rect"][2].get<double>(), 60);
  EXPECT_DOUBLE_EQ(first["rect"][3].get<double>(), 100);
  // The whole object is compared: what is unknown has to be present as null, not left out.
  EXPECT_EQ(listed["figures"][1], Json({{"alt", "Logo"}, {"figure", loose}, {"page", nullptr}, {"rect", nullptr}}));

  // One rejected call: its arguments without the document, which the loop adds, and the exact
  // sentence expected.
  struct Refusal {
    Json args;
    std::string message;
  };
  // The two numbers lie just outside what a 32-bit unsigned object number can hold: -1 is below
  // it, and 4294967296 is one above the largest, 4294967295. The string "1" is not converted to a
  // number.
  const std::vector<Refusal> refusals = {
      {{{"figure", -1}}, "figure must be a figure number from accessibility_figures"},
      {{{"figure", 4294967296LL}}, "figure must be a figure number from accessibility_figures"},
      {{{"figure", "1"}}, "figure must be an integer"},
      {{{"figure", drawn}, {"decorative", "yes"}}, "decorative must be true or false"},
      {{{"figure", drawn}, {"alt", 5}}, "alt must be a string"},
      // 0 is a figure number as far as the arguments go.
      {{{"figure", 0}, {"alt", "x"}}, "object 0 is not a figure"},
  };
  for (const auto& [given, message] : refusals) {
    // The table is const, so each case gets a copy to which the document can be added.
    Json args = given;
    args["doc"] = doc;
    EXPECT_EQ(refused("accessibility_set_alt", args), message) << args.dump();
  }
  // None of the refused calls may leave an undo step behind. This has to be tested before the
  // first successful edit below.
  EXPECT_EQ(undo_label(doc), "");

  auto set = value("accessibility_set_alt", {{"doc", doc}, {"figure", drawn}, {"alt", "Chart"}});
  EXPECT_EQ(set["figures"][0]["alt"], "Chart");
  // Only spaces clear it again.
  auto cleared = value("accessibility_set_alt", {{"doc", doc}, {"figure", drawn}, {"alt", "   "}});
  EXPECT_TRUE(cleared["figures"][0]["alt"].is_null()) << cleared.dump();
  EXPECT_EQ(undo_label(doc), "Set alternate text");
  // With decorative set, alt is not read at all.
  auto decorative =
      value("accessibility_set_alt", {{"doc", doc}, {"figure", loose}, {"decorative", true}, {"alt", 5}});
  // Only the loose figure left the listing; the drawn one is still there.
  EXPECT_EQ(decorative["count"], 1);
  EXPECT_EQ(undo_label(doc), "Mark figure as decorative");
}

// Follows a review through its outputs: the JSON record, the HTML page made from it, and the
// sidecar of decisions, which is tied to one state of the PDF.
TEST_F(A11yTools, ReviewRecordHtmlAndSidecar) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  // Both files have the same bytes but are opened as two documents, so the comparison is allowed
  // and has no changed rule to report.
  write("before.pdf", b.build());
  write("after.pdf", b.build());
  int before = open_doc("before.pdf");
  int after = open_doc("after.pdf");
  auto out = value("accessibility_review_record", {{"before", before}, {"after", after}, {"path", "record.json"}});
  auto text = slurp(dir / "record.json");
  // The file is the returned record printed with an indent of 2, and it ends without a newline.
  EXPECT_EQ(text, out["record"].dump(2));
  EXPECT_NE(text.back(), '\n');
  auto sum = run_command("sha256sum '" + (dir / "before.pdf").string() + "'");
  // sha256sum prints the 64 hex digits first and then the file name, so only the digits are
  // compared.
  EXPECT_EQ(sum.substr(0, 64), out["record"]["before"]["sha256"].get<std::string>());
  EXPECT_EQ(out["record"]["changed"], Json::array());
  // The HTML tool writes the page of the same record.
  auto html = value("accessibility_review_html", {{"before", before}, {"after", after}, {"path", "review.html"}});
  auto page = quarn_automation::families::a11y_review::review_html(html["record"]);
  ASSERT_TRUE(page);
  // The page is built again from the returned record; equal bytes show that the file holds nothing
  // the record does not.
  EXPECT_EQ(slurp(dir / "review.html"), *page);
  EXPECT_EQ(html["record"]["before"], out["record"]["before"]);
  // Giving the same id twice is refused, as a document can't be its own before and after.
  EXPECT_EQ(refused("accessibility_review_record", {{"before", before}, {"after", before}, {"path", "x.json"}}),
            "before and after must be separate open documents");

  auto saved = value("accessibility_review_save",
                     {{"doc", before}, {"path", "review.json"},
                      {"decisions", {{{"rule", "title"}, {"decision", "accepted"}}}}});
  // A decision given without a page is stored with page null, so it stands for the rule in the
  // whole document.
  EXPECT_EQ(saved["review"]["decisions"][0]["page"], nullptr);
  EXPECT_EQ(value("accessibility_review_load", {{"doc", before}, {"path", "review.json"}})["review"],
            saved["review"]);
  // The turn is made in the open document and not saved, which is enough to make the sidecar
  // stale.
  value("page_rotate", {{"doc", before}, {"pages", {1}}, {"degrees", 90}});
  EXPECT_EQ(refused("accessibility_review_load", {{"doc", before}, {"path", "review.json"}}),
            "review sidecar belongs to a different PDF revision");
  // Saving over a sidecar made for another revision would lose its decisions, so the caller has to
  // ask for that with replace.
  EXPECT_EQ(refused("accessibility_review_save", {{"doc", before}, {"path", "review.json"}, {"decisions", Json::array()}}),
            "review sidecar belongs to a different PDF revision; pass replace: true to replace it");
  // A fresh path keeps the revision refusal above out of the way. The two decisions differ, but
  // both are for "title" with no page, and that pair may occur only once.
  EXPECT_EQ(refused("accessibility_review_save",
                    {{"doc", before},
                     {"path", "other.json"},
                     {"decisions", {{{"rule", "title"}, {"decision", "accepted"}}, {{"rule", "title"}, {"decision", "skipped"}}}}}),
            "duplicate decision for a rule and page");

  // Opening a pipe that has no writer normally waits forever, so the loader has to look at the
  // kind of file before it reads. A failure here could show as a hanging test.
  ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
  auto fifo = refused("accessibility_review_load", {{"doc", before}, {"path", "pipe.json"}});
  EXPECT_NE(fifo.find("not a regular file"), std::string::npos) << fifo;
}

// Real files: a text-only paper is tagged page by page, files with links
// or fields are refused by the text tagging, and the form files get a Form
// element per widget.
TEST_F(A11yTools, CorpusFiles) {
  // Gives the first corpus file whose name starts with the prefix, or an empty path when there is
  // none.
  auto find = [](std::string_view prefix) -> fs::path {
    for (const auto& f : quarn_testkit::corpus_files())
      if (f.name.starts_with(prefix)) return f.path;
    return {};
  };
  auto text_paper = find("004-");
  // Without the collection the whole test is skipped. Once this file is found, the others are
  // required, and a missing one fails.
  if (text_paper.empty()) GTEST_SKIP() << "the shared collection is not present";
  // The tests work on a copy, so the shared collection stays as it is.
  fs::copy_file(text_paper, dir / "004.pdf");
  int doc = open_doc("004.pdf");
  auto applied = value("accessibility_autotag_apply", {{"doc", doc}});
  // Four pages give four paragraphs, and the Document element makes 5.
  EXPECT_EQ(applied["count"], 5) << "one paragraph per page";
  EXPECT_EQ(applied["tags"][0]["type"], "Document");
  // Starts at 1 because entry 0 is the Document element tested above.
  for (std::size_t i = 1; i < applied["tags"].size(); ++i) EXPECT_EQ(applied["tags"][i]["type"], "P");
  check_saved(doc, "004-tagged.pdf");
  if (have("pdftotext")) {
    // Tagging only wraps the content in marks, so the text extracted before and after has to be
    // identical.
    EXPECT_EQ(run_command("pdftotext '" + text_paper.string() + "' -"),
              run_command("pdftotext '" + (dir / "004-tagged.pdf").string() + "' -"));
  }
  auto content = value("accessibility_check", {{"doc", doc}, {"rules", {"tagged-pdf", "tagged-content"}}});
  for (const auto& r : content["results"]) EXPECT_EQ(r["status"], "passed") << r.dump();

  // Each pair holds a file's name prefix and the sentence expected for its first page.
  const std::pair<std::string_view, std::string_view> refusals[] = {
      {"016-", "page 1: annotations need separate structure tags"},
      {"012-", "page 1: form fields need their own tags; this text-only action cannot tag them"},
  };
  for (const auto& [prefix, sentence] : refusals) {
    auto path = find(prefix);
    ASSERT_FALSE(path.empty());
    fs::copy_file(path, dir / path.filename());
    int other = open_doc(path.filename().string());
    EXPECT_EQ(refused("accessibility_autotag_apply", {{"doc", other}}), sentence);
    // The refusal came before any edit, so there is nothing to undo.
    EXPECT_EQ(undo_label(other), "");
  }
  // The 012 file, refused by the text tagging above, is accepted by the form tool.
  for (auto prefix : {"010-", "012-"}) {
    auto path = find(prefix);
    ASSERT_FALSE(path.empty());
    // The new name is needed because a copy of the 012 file is already in the directory, and
    // copy_file throws when its target exists.
    auto name = std::string("form-") + path.filename().string();
    fs::copy_file(path, dir / name);
    int form = open_doc(name);
    auto tagged = value("accessibility_autotag_form_fields", {{"doc", form}});
    EXPECT_EQ(undo_label(form), "Tag form fields");
    EXPECT_EQ(tagged["status"], "passed") << prefix << tagged.dump();
    check_saved(form, "tagged-" + name);
  }
}

// The text tagging refuses what it cannot tag faithfully, by the page's
// sentence, and adds no undo step.
TEST_F(A11yTools, AutotagRefusalsChangeNothing) {
  // One document to refuse. The first page is the same plain text in every case, and second_page
  // is used for each page after it.
  struct Case {
    std::string name;
    std::size_t pages;
    std::string second_page;
    std::string error;
  };
  // 1001 pages is one more than the limit of 1000. In the other cases the first page could be
  // tagged, so a fault found only on page 2 must still stop the whole edit.
  const Case cases[] = {
      {"long", 1001, "BT (x) Tj ET", "the document has too many pages to auto-tag in one edit (maximum 1000)"},
      {"state", 2, "BT (x) Tj q Q ET", "page 2: unsupported or painted operator q"},
      {"painted", 2, "BT (x) Tj ET 0 0 5 5 re f", "page 2: unsupported or painted operator re"},
      {"image", 2, "BT (x) Tj ET /Im0 Do", "page 2: unsupported or painted operator Do"},
  };
  for (const auto& c : cases) {
    quarn_testkit::PdfBuilder b;
    b.add_page("BT (a) Tj ET");
    // Counts from 1 because the first page is already added; a case with 2 pages gets one more.
    for (std::size_t i = 1; i < c.pages; ++i) b.add_page(c.second_page);
    write(c.name + ".pdf", b.build());
    int doc = open_doc(c.name + ".pdf");
    EXPECT_EQ(refused("accessibility_autotag_apply", {{"doc", doc}}), c.error) << c.name;
    // An empty label shows that page 1 was not left tagged when page 2 was refused.
    EXPECT_EQ(undo_label(doc), "") << c.name;
  }
}

// A page object the page tree lists twice is read as two pages (each
// listing a page of its own), so each gets its own key and paragraph.
TEST_F(A11yTools, APageListedTwiceIsTaggedAsTwoPages) {
  quarn_testkit::PdfBuilder b;
  // The numbers 2 and 4 are written before those objects exist, so they depend on the order of the
  // calls: page 1, page tree 2, catalog 3, content stream 4. Adding an object in between would
  // break them.
  auto page = b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
  b.add("<< /Type /Pages /Kids [" + ref(page) + " " + ref(page) + "] /Count 2 >>");
  auto catalog = b.add("<< /Type /Catalog /Pages 2 0 R >>");
  b.add_stream("", "BT (x) Tj ET");
  b.set_root(catalog);
  write("twice.pdf", b.build());
  int doc = open_doc("twice.pdf");
  auto applied = value("accessibility_autotag_apply", {{"doc", doc}});
  // Two listings of one page give two paragraphs, and the Document element makes 3.
  EXPECT_EQ(applied["count"], 3);
  check_saved(doc, "twice-tagged.pdf");
  if (!have("qpdf")) return;
  std::vector<Json> keys;
  std::set<std::uint32_t> pages;
  // The map runs in order of object number, so the keys are gathered in that order and compared
  // with 0 and 1 below.
  for (const auto& [num, v] : qpdf_objects(dir / "twice-tagged.pdf"))
    if (v.is_object() && v.value("/Type", "") == "/Page") {
      keys.push_back(v["/StructParents"]);
      pages.insert(num);
    }
  // The saved file has to hold two page objects: a single shared one could carry only one
  // /StructParents key.
  EXPECT_EQ(pages.size(), 2u);
  EXPECT_EQ(Json(keys), Json::array({0, 1}));
}

// A tagged file built here: each of the seven tag properties reads back in
// qpdf; a move to where the tag already is is refused, and undo puts a
// moved tag back; marking a tag as an artifact rewrites only the stream
// that holds its content, and a tag whose content lies on another page
// leaves that page's other tag as it was.
TEST_F(A11yTools, TagEditsReadBackInQpdf) {
  quarn_testkit::PdfBuilder b;
  auto pages = b.reserve();
  auto catalog = b.reserve();
  // This stream has no marked content, so it must come out of every edit byte for byte as it is
  // here.
  const std::string first = "q Q";
  const std::string last =
      "/Table <</MCID 1>> BDC BT /F1 12 Tf 72 600 Td (Two) Tj ET EMC "
      "/TH <</MCID 2>> BDC BT /F1 12 Tf 72 500 Td (Three) Tj ET EMC";
  auto s1 = b.add_stream("", first);
  auto s2 = b.add_stream("", "/P <</MCID 0>> BDC BT /F1 12 Tf 72 700 Td (One) Tj ET EMC");
  auto s3 = b.add_stream("", last);
  // MCIDs start again on each page, so 0 and 1 here are not the marks with those numbers on the
  // first page.
  auto s4 = b.add_stream("", "/P <</MCID 0>> BDC BT /F1 12 Tf 72 700 Td (Four) Tj ET EMC "
                             "/P <</MCID 1>> BDC BT /F1 12 Tf 72 600 Td (Five) Tj ET EMC");
  auto resources = b.add("<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
  // The content is split over three streams, so that rewriting one can be told from rewriting them
  // all. /StructParents 0 picks this page's list in the parent tree.
  auto p1 = b.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Resources " + ref(resources) +
                  " /Contents [" + ref(s1) + " " + ref(s2) + " " + ref(s3) + "] /StructParents 0 >>");
  auto p2 = b.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Resources " + ref(resources) +
                  " /Contents " + ref(s4) + " /StructParents 1 >>");
  b.set(pages, "<< /Type /Pages /Kids [" + ref(p1) + " " + ref(p2) + "] /Count 2 >>");
  auto root = b.reserve();
  auto element = b.reserve();
  auto marked = b.add("<< /S /P /P " + ref(element) + " /Pg " + ref(p1) + " /K 0 >>");
  auto table = b.add("<< /S /Table /P " + ref(element) + " /Pg " + ref(p1) + " /K 1 >>");
  auto th = b.add("<< /S /TH /P " + ref(element) + " /Pg " + ref(p1) + " /K 2 >>");
  // Listed with the first page, its content is on the second.
  auto away = b.add("<< /S /P /P " + ref(element) + " /Pg " + ref(p1) + " /K << /Type /MCR /Pg " + ref(p2) +
                    " /MCID 0 >> >>");
  auto beside = b.add("<< /S /P /P " + ref(element) + " /Pg " + ref(p2) + " /K 1 >>");
  // Each list is indexed by MCID: on the first page 0, 1 and 2 lead to marked, table and th; on
  // the second, 0 leads to away and 1 to beside.
  auto tree = b.add("<< /Nums [0 [" + ref(marked) + " " + ref(table) + " " + ref(th) + "] 1 [" + ref(away) + " " +
                    ref(beside) + "]] >>");
  // Keys 0 and 1 are taken by the two pages, so the next free one is 2.
  b.set(root, "<< /Type /StructTreeRoot /K " + ref(element) + " /ParentTree " + ref(tree) +
                  " /ParentTreeNextKey 2 >>");
  b.set(element, "<< /S /Document /P " + ref(root) + " /K [" + ref(marked) + " " + ref(table) + " " + ref(th) +
                     " " + ref(away) + " " + ref(beside) + "] >>");
  b.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " /StructTreeRoot " + ref(root) +
                     " /MarkInfo << /Marked true >> >>");
  b.set_root(catalog);
  write("tagged.pdf", b.build());
  int doc = open_doc("tagged.pdf");

  // Changes one property of one tag and checks that the latest undo step is this kind of edit. The
  // property is named on failure, as all the calls share these lines.
  auto set = [&](std::uint32_t tag, const char* property, const char* text) {
    value("accessibility_set_tag_property",
          {{"doc", doc}, {"object", tag}, {"generation", 0}, {"property", property}, {"value", text}});
    EXPECT_EQ(undo_label(doc), "Change tag properties") << property;
  };
  set(beside, "type", "H1");
  set(beside, "title", "Opening");
  set(beside, "actual_text", "Five said");
  set(beside, "alternate_text", "The fifth line");
  set(beside, "language", "en-GB");
  set(table, "summary", "Prices by year");
  set(th, "scope", "Column");
  // By now beside is an H1, so scope is refused for it although th took it just before.
  EXPECT_EQ(refused("accessibility_set_tag_property",
                    {{"doc", doc}, {"object", beside}, {"generation", 0}, {"property", "scope"}, {"value", "Row"}}),
            "scope applies only to TH tags");

  // The order of the Document element's tags, as the listing gives them.
  auto order = [&] {
    std::vector<std::uint32_t> out;
    const Json listed = value("accessibility_tags", {{"doc", doc}});
    // The Document element is at depth 0, so depth 1 picks its direct children.
    for (const auto& tag : listed["tags"])
      if (tag["depth"] == 1) out.push_back(tag["object"].get<std::uint32_t>());
    return out;
  };
  // The order in which the Document element's /K lists them; every later order is compared with
  // this one.
  const std::vector<std::uint32_t> original = {marked, table, th, away, beside};
  EXPECT_EQ(order(), original);
  // Builds the arguments only, so that the same shape serves both a refused and an accepted move.
  auto move = [&](std::uint32_t tag, std::uint32_t anchor, const char* placement) {
    return Json{{"doc", doc}, {"object", tag}, {"generation", 0}, {"anchor", anchor}, {"anchor_generation", 0},
                {"placement", placement}};
  };
  // The table already comes directly before the TH, so there is nothing to move.
  EXPECT_EQ(refused("accessibility_move_tag", move(table, th, "before")),
            "the tag is already at the requested position");
  value("accessibility_move_tag", move(th, marked, "before"));
  EXPECT_EQ(undo_label(doc), "Move object");
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{th, marked, table, away, beside}));
  // The later steps count on the original order, so the move is taken back here.
  value("edit_undo", {{"doc", doc}});
  EXPECT_EQ(order(), original) << "undo puts /K back";

  value("accessibility_mark_tag_artifact", {{"doc", doc}, {"object", marked}, {"generation", 0}});
  EXPECT_EQ(undo_label(doc), "Mark content as artifact");
  // Its /Pg names the first page but its content reference names the second, so the mark to
  // rewrite has to be found through the reference.
  value("accessibility_mark_tag_artifact", {{"doc", doc}, {"object", away}, {"generation", 0}});
  // Tags whose content became an artifact leave the tree; the other three keep their order.
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{table, th, beside}));

  // Saving writes the objects afresh: they are found by what they hold.
  value("doc_save", {{"doc", doc}, {"path", "edited.pdf"}});
  // The checks within the session are done by now; the rest looks at the saved file and needs
  // qpdf.
  if (!have("qpdf")) return;
  const auto saved = dir / "edited.pdf";
  EXPECT_EQ(std::system(("qpdf --check '" + saved.string() + "' >/dev/null 2>&1").c_str()), 0);
  auto objects = qpdf_objects(saved);
  // Finds saved objects by the value of one key, since their old numbers can't be relied on. It
  // returns copies.
  auto typed = [&](std::string_view key, std::string_view type) {
    std::vector<Json> out;
    for (auto& [num, v] : objects)
      if (v.is_object() && v.contains(key) && v[std::string(key)] == type) out.push_back(v);
    return out;
  };
  auto heading = typed("/S", "/H1");
  ASSERT_EQ(heading.size(), 1u);
  EXPECT_EQ(heading[0]["/T"], "Opening");
  EXPECT_EQ(heading[0]["/ActualText"], "Five said");
  EXPECT_EQ(heading[0]["/Alt"], "The fifth line");
  EXPECT_EQ(heading[0]["/Lang"], "en-GB");
  // Five property edits later, the tag still holds the same marked content, MCID 1.
  EXPECT_EQ(heading[0]["/K"], 1);
  auto tables = typed("/S", "/Table");
  ASSERT_EQ(tables.size(), 1u);
  // Table properties live in an attribute object under /A whose owner is /Table. The summary is
  // text and so has no slash, while the scope below is a PDF name.
  EXPECT_EQ(tables[0]["/A"]["/O"], "/Table");
  EXPECT_EQ(tables[0]["/A"]["/Summary"], "Prices by year");
  auto cells = typed("/S", "/TH");
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0]["/A"]["/Scope"], "/Column");
  auto documents = typed("/S", "/Document");
  ASSERT_EQ(documents.size(), 1u);
  std::vector<Json> kids;
  // Each kid is followed to its object and named by its type, which survives the renumbering.
  for (const auto& kid : documents[0]["/K"]) kids.push_back(objects[num_of(kid)]["/S"]);
  EXPECT_EQ(Json(kids), Json::array({"/Table", "/TH", "/H1"}));

  // The first page keeps its first and last streams and has a new one in
  // the middle where only the marked tag's mark changed; on the second page
  // only the moved-away tag's mark changed.
  auto page_list = typed("/Type", "/Pages");
  // There is one page tree node, so its /Kids give the two pages in reading order.
  ASSERT_EQ(page_list.size(), 1u);
  auto page_one = objects[num_of(page_list[0]["/Kids"][0])];
  auto page_two = objects[num_of(page_list[0]["/Kids"][1])];
  Json contents = page_one["/Contents"];
  ASSERT_EQ(contents.size(), 3u) << contents.dump();
  EXPECT_EQ(qpdf_stream(saved, num_of(contents[0])), first);
  // The mark became an artifact without a property list, so BDC turns into BMC and the MCID goes,
  // while the text operators and the closing EMC stay as they were.
  EXPECT_EQ(qpdf_stream(saved, num_of(contents[1])), "/Artifact BMC BT /F1 12 Tf 72 700 Td (One) Tj ET EMC");
  EXPECT_EQ(qpdf_stream(saved, num_of(contents[2])), last);
  EXPECT_EQ(qpdf_stream(saved, num_of(page_two["/Contents"])),
            "/Artifact BMC BT /F1 12 Tf 72 700 Td (Four) Tj ET EMC "
            "/P <</MCID 1>> BDC BT /F1 12 Tf 72 600 Td (Five) Tj ET EMC");
}

// A document the engine could not read for editing is refused by the
// listings, never answered with an empty list.
TEST_F(A11yTools, UnreadableDocumentsAreRefusedNotListedEmpty) {
  // Starts from a document that opened normally and then puts it in the state of one that can't be
  // edited.
  int doc = text_only();
  auto* d = a.session.get_mut(quarn_engine::doc_state::DocId{static_cast<std::uint64_t>(doc)});
  ASSERT_NE(d, nullptr);
  // Both halves are needed: the missing editor makes the tools refuse, and the stored reason
  // supplies the end of their sentence.
  quarn_engine::document::TestHook::editor(*d).reset();
  quarn_engine::document::TestHook::read_only_reason(*d) = "the cross-reference data is damaged";
  // The object in the last call is of no account, as the refusal has to come before the tag is
  // looked up.
  const std::pair<const char*, Json> calls[] = {
      {"accessibility_tags", {{"doc", doc}}},
      {"accessibility_figures", {{"doc", doc}}},
      {"accessibility_tag_content", {{"doc", doc}, {"object", 1}, {"generation", 0}}},
  };
  for (const auto& [tool, args] : calls)
    EXPECT_EQ(refused(tool, args), "this document can't be edited: the cross-reference data is damaged") << tool;
  // The checker has a sentence of its own, because it reads the document and does not edit it.
  EXPECT_EQ(refused("accessibility_check", {{"doc", doc}}), "the document can't be read for checking");
}

TEST(A11yReviewHtml, PageIsEscapedAndComplete) {
  // The name carries four of the characters that need escaping, and the same version stands on
  // both sides, so both rows of the first table test it.
  Json version = {{"name", "Tom & Jerry's <draft>"},
                  {"sha256", "ab"},
                  {"summary", {{"failed", 1}, {"manual", 0}, {"passed", 2}, {"skipped", 0}}}};
  // "title" has a readable name and shows as "Title", while the unknown id "made-up" passes
  // through as it is. The rule fails on both sides with 1 and then 2 findings, so its row says
  // "Changed" although "changed" is empty: the row's own values decide.
  Json record = {{"after", version},
                 {"before", version},
                 {"changed", Json::array()},
                 {"date", "2026-12-29"},
                 {"note", "n"},
                 {"review_required", {"title", "made-up"}},
                 {"rules",
                  {{{"rule", "title"}, {"before", {{"findings", 1}, {"status", "failed"}}},
                    {"after", {{"findings", 2}, {"status", "failed"}}}}}},
                 {"schema", 1}};
  auto page = quarn_automation::families::a11y_review::review_html(record);
  ASSERT_TRUE(page);
  // The page is compared as a whole, so any change to the wording, the style or the markup has to
  // be made here too.
  const std::string expected =
      "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Accessibility review</title><style>"
      "body{font:15px/1.5 system-ui,sans-serif;max-width:1100px;margin:2rem auto;padding:0 1rem;color:#1d1d1f}"
      "table{border-collapse:collapse;width:100%;margin:1rem 0}th,td{border:1px solid #aaa;padding:.45rem;"
      "text-align:left;vertical-align:top}th{background:#f2f2f2}.hash{overflow-wrap:anywhere;font-family:monospace}"
      "</style></head><body><main><h1>Accessibility review</h1><p>Record created: 2026-12-29</p>\n"
      "<h2>Before and after</h2><table><caption>Accessibility checker outcomes</caption><thead><tr>"
      "<th scope=\"col\">Version</th><th scope=\"col\">Document</th><th scope=\"col\">Passed</th>"
      "<th scope=\"col\">Failed</th><th scope=\"col\">Needs manual check</th><th scope=\"col\">Skipped</th>"
      "</tr></thead><tbody>"
      "<tr><th scope=\"row\">Before</th><td>Tom &amp; Jerry&#39;s &lt;draft&gt;</td><td>2</td><td>1</td><td>0</td>"
      "<td>0</td></tr>"
      "<tr><th scope=\"row\">After</th><td>Tom &amp; Jerry&#39;s &lt;draft&gt;</td><td>2</td><td>1</td><td>0</td>"
      "<td>0</td></tr></tbody></table>"
      "<p>Before SHA-256: <span class=\"hash\">ab</span><br>After SHA-256: <span class=\"hash\">ab</span></p>"
      "<h2>Rule comparison</h2><table><caption>Before and after checker results</caption><thead><tr>"
      "<th scope=\"col\">Rule</th><th scope=\"col\">Before</th><th scope=\"col\">Before findings</th>"
      "<th scope=\"col\">After</th><th scope=\"col\">After findings</th><th scope=\"col\">Change</th>"
      "</tr></thead><tbody><tr><th scope=\"row\">Title</th><td>failed</td><td>1</td><td>failed</td><td>2</td>"
      "<td>Changed</td></tr></tbody></table><h2>Still requiring review</h2><ul><li>Title</li><li>made-up</li></ul>"
      "<p>n</p></main></body></html>\n";
  EXPECT_EQ(*page, expected);
  // A negative count is treated like an absent one and reported as missing.
  record["before"]["summary"]["passed"] = -1;
  auto bad = quarn_automation::families::a11y_review::review_html(record);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "review record is missing passed");
  // The record is read as the page is written: both rows' counts come
  // before either digest.
  record["before"].erase("sha256");
  // With the digest gone as well, two things are missing at once, and the one named in the error
  // shows which is read first.
  record["after"]["summary"].erase("skipped");
  record["before"]["summary"]["passed"] = 2;
  bad = quarn_automation::families::a11y_review::review_html(record);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "review record is missing skipped");
  // With the count back in place, the missing digest is the next thing to be reported.
  record["after"]["summary"]["skipped"] = 0;
  bad = quarn_automation::families::a11y_review::review_html(record);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "review record is missing sha256");
  // A rule's two statuses are read before its two counts.
  record["before"]["sha256"] = "ab";
  // The count is missing on the earlier side and the status on the later one, so an error about
  // status shows that both statuses are read first.
  record["rules"][0]["before"].erase("findings");
  record["rules"][0]["after"].erase("status");
  bad = quarn_automation::families::a11y_review::review_html(record);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "review record is missing status");
}

// Only the five markup characters change: controls (JSON's \u0001, NUL,
// DEL), U+FFFF and bytes that are no UTF-8 pass as they are, and an entity
// already in the text is escaped again.
TEST(A11yReviewHtml, EscapeReplacesTheMarkupCharactersAlone) {
  using quarn_automation::families::a11y_review::html_escape;
  // Built from a list of characters because a string literal would end at the NUL when turned into
  // a string. The three bytes before the b are U+FFFF in UTF-8.
  const std::string controls = {'a', '\x01', '\0', '\x7F', '\xEF', '\xBF', '\xBF', 'b'};
  EXPECT_EQ(html_escape(controls), controls);
  // 0xC3 opens a two-byte sequence, but a space follows it, so the byte is invalid and has to be
  // left alone.
  EXPECT_EQ(html_escape("bad \xC3 byte"), "bad \xC3 byte");
  // Tab, carriage return and line feed are not markup and stay as they are.
  EXPECT_EQ(html_escape("Jerry's <\"x\">\t\r\n"), "Jerry&#39;s &lt;&quot;x&quot;&gt;\t\r\n");
  // The ampersand of an existing &amp; is escaped like any other, giving &amp;amp;, so the reader
  // sees the text exactly as it was stored.
  EXPECT_EQ(html_escape("q\"x\x01y&amp;.pdf"), "q&quot;x\x01y&amp;amp;.pdf");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
