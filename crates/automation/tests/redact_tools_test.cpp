/*
 * Exercises the hidden-information and redaction tools by calling them with JSON arguments and
 * checking the reply, the refusal text, the document model and the saved file. Two fixtures stack:
 * the base opens in.pdf as document 1, and the derived one then opens marks.pdf as document 2, so
 * ids depend on the order of opening. Tests share no document, but steps inside a test build on
 * each other, as pending-mark counts and undo labels carry over from call to call. Checks on saved
 * bytes go through qpdf and are left out where it is not installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "quarn_automation/automation.hpp"
#include "quarn_automation/tools.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;

namespace {

// One page with a Title in the Info dictionary, one unapplied redaction mark
// and one text note; no bookmarks.
class RedactTools : public quarn_automation_test::ToolFixture {
 protected:
  // The contents are chosen so that three categories have known counts: redaction-marks 1,
  // comments 1 and bookmarks 0. The metadata count is only known to be at least 1, from the Title.
  // Changing this page changes the numbers the tests below expect.
  void SetUp() override {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    auto mark = b.add(
        "<< /Type /Annot /Subtype /Redact /Rect [70 690 200 720] /QuadPoints [70 720 200 720 70 690 200 690] "
        ">>");
    auto note = b.add("<< /Type /Annot /Subtype /Text /Rect [300 700 320 720] /Contents (hi) >>");
    // Object numbers come from the builder, so the annotation references are assembled from them
    // rather than written as fixed text.
    b.add_page("BT /F1 24 Tf 72 700 Td (Hello there) Tj ET", 612, 792,
               "/Annots [" + std::to_string(mark) + " 0 R " + std::to_string(note) + " 0 R]");
    auto info = b.add("<< /Title (Secret plan) >>");
    quarn_testkit::BuildOptions options;
    // The Info dictionary is reached from the trailer, not from the page tree; without this entry
    // the Title object would be in the file with nothing pointing to it.
    options.trailer_extra = "/Info " + std::to_string(info) + " 0 R";
    auto bytes = b.build(options);
    write("in.pdf", bytes);
    ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  }
  // Looks a category up by its id, so callers do not depend on its position in the list.
  std::uint64_t count(const Json& info, const std::string& id) {
    for (const auto& c : info["categories"])
      if (c["category"] == id) return c["count"].get<std::uint64_t>();
    // GoogleTest's fatal macros need a function returning void, so this records a non-fatal
    // failure and returns 0. A test expecting 0 still fails, because the failure is already
    // recorded.
    ADD_FAILURE() << "no category " << id;
    return 0;
  }
};

}  // namespace

TEST_F(RedactTools, HiddenInfoListsEveryCategoryInOrder) {
  Json info = value("doc_hidden_info", {{"doc", 1}});
  // The order is part of what is tested: the same array is compared with the reply entry by entry
  // and with the enum in the tool's input schema. A new category has to be added at the same place
  // in all three, and the two counts of 10 raised.
  const char* ids[] = {
      "metadata",    "attachments",   "comments",  "form-fields",           "redaction-marks",
      "hidden-text", "hidden-layers", "bookmarks", "links-actions-scripts", "private-data"};
  ASSERT_EQ(info["categories"].size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(info["categories"][i]["category"], ids[i]);
  // A client that checks arguments against the catalogue must be able to send every id.
  EXPECT_EQ(quarn_automation::tools::find("doc_remove_hidden")->input_schema["properties"]["categories"]["items"]["enum"],
            Json(std::vector<std::string>(std::begin(ids), std::end(ids))));
  EXPECT_EQ(info["categories"][8]["label"], "Links, actions and JavaScripts");
  EXPECT_GE(count(info, "metadata"), 1u);
  EXPECT_EQ(count(info, "redaction-marks"), 1u);
  EXPECT_EQ(count(info, "bookmarks"), 0u);
  // The total is compared with the sum of the counts in the same reply, so this holds whatever
  // number of metadata entries is found.
  std::uint64_t sum = 0;
  for (const auto& c : info["categories"]) sum += c["count"].get<std::uint64_t>();
  EXPECT_EQ(info["total"], sum);
  EXPECT_FALSE(a.session.documents.front().is_modified()) << "the scan must not change the document";
}

// Each refused call is followed by another on the same document, and the scan at the end shows
// that the redaction mark is still there.
TEST_F(RedactTools, RemoveHiddenRefusesBeforeChangingAnything) {
  struct Case {
    Json args;
    std::string message;
  };
  // Ids are matched with their case, so "Metadata" is unknown although "metadata" is valid. An
  // empty list is refused rather than taken as "everything", which is what a null or absent list
  // means. The bookmarks case passes the argument checks and is refused because this document has
  // none.
  const Case cases[] = {
      {{{"doc", 1}, {"categories", {"Metadata"}}}, "unknown category \"Metadata\" (see doc_hidden_info)"},
      // The categories are read before the document is looked up.
      {{{"doc", 9}, {"categories", {"nope"}}}, "unknown category \"nope\" (see doc_hidden_info)"},
      {{{"doc", 1}, {"categories", Json::array()}}, "categories is empty"},
      {{{"doc", 1}, {"categories", "metadata"}}, "categories must be an array of strings"},
      {{{"doc", 1}, {"categories", {"bookmarks"}}},
       "nothing to remove: the listed categories hold nothing (see doc_hidden_info)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(refused("doc_remove_hidden", c.args), c.message);
  }
  Json info = value("doc_hidden_info", {{"doc", 1}});
  EXPECT_EQ(count(info, "redaction-marks"), 1u);
}

// A document whose objects could not be read has nothing that could be
// counted: both tools refuse it rather than report nothing hidden.
TEST_F(RedactTools, AnUnreadableDocumentIsRefusedNotReportedClean) {
  using quarn_engine::document::TestHook;
  auto* d = a.session.get_mut(a.session.documents.front().id());
  // Puts an already opened document into the unreadable state by dropping its editor and setting a
  // reason. The tools append that reason to "the document can't be read: ", which gives the exact
  // text expected below.
  TestHook::editor(*d).reset();
  TestHook::read_only_reason(*d) = "it is damaged";
  EXPECT_EQ(refused("doc_hidden_info", {{"doc", 1}}), "the document can't be read: it is damaged");
  EXPECT_EQ(refused("doc_remove_hidden", {{"doc", 1}, {"categories", {"metadata"}}}),
            "the document can't be read: it is damaged");
}

// A bookmark that can't be read leaves its category unchecked, with the
// reason, rather than reported as holding nothing; asking to remove it is
// therefore never "nothing to remove".
TEST_F(RedactTools, ACategoryThatCouldNotBeReadIsUncheckedNotEmpty) {
  quarn_testkit::PdfBuilder b;
  const auto item = b.add("<< /Title (one) >>");
  // The outline dictionary names the item as "1 0 R" and the search below looks for "1 0 obj", so
  // the item has to be object 1. It must therefore be added before anything else.
  ASSERT_EQ(item, 1u);
  const auto outlines = b.add("<< /Type /Outlines /First 1 0 R >>");
  b.add_catalog_entry("/Outlines " + std::to_string(outlines) + " 0 R");
  b.add_page("");
  // "obj" no longer follows the item's number: the file lists it, but it
  // can't be read.
  std::string text = quarn_testkit::to_string(b.build());
  // The leading newline keeps the search from matching inside a longer number such as "11 0 obj".
  const auto at = text.find("\n1 0 obj");
  ASSERT_NE(at, std::string::npos);
  // One byte is replaced by one byte, turning "obj" into "xbj". The file keeps its length, so the
  // offsets of the other objects stay right and only this object is damaged.
  text[text.find("obj", at)] = 'x';
  write("damaged.pdf", text);
  ASSERT_TRUE(a.call("doc_open", {{"path", "damaged.pdf"}}));

  // The fixture already holds in.pdf as document 1, so the damaged file is document 2.
  const Json info = value("doc_hidden_info", {{"doc", 2}});
  ASSERT_EQ(info["categories"].size(), 10u);
  for (const auto& c : info["categories"]) {
    if (c["category"] != "bookmarks") continue;
    EXPECT_EQ(c["count"], 0u);
    // A count of 0 alone would look the same as an empty category; the "unchecked" list is what
    // tells the two apart.
    EXPECT_EQ(c["unchecked"], Json::array({"object 1 0 could not be read: object 1 is missing"}));
  }
  // Index 7 is bookmarks and index 2 is comments in the fixed category order. The key is absent,
  // not an empty array, when a category was read in full.
  EXPECT_TRUE(info["categories"][7]["unchecked"].is_array());
  EXPECT_FALSE(info["categories"][2].contains("unchecked")) << "comments, read whole, carry no list";
  const auto removed = a.call("doc_remove_hidden", {{"doc", 2}, {"categories", {"bookmarks"}}});
  // Removal may succeed or fail here; the one outcome ruled out is the message claiming that the
  // category holds nothing.
  if (!removed)
    EXPECT_NE(removed.error().message(),
              "nothing to remove: the listed categories hold nothing (see doc_hidden_info)");
}

TEST_F(RedactTools, RemoveListedCategoriesIsOneUndoStep) {
  const auto before = value("doc_hidden_info", {{"doc", 1}});
  // An empty category in the list is accepted as long as another one holds something. Bookmarks
  // adds 0, so the number removed equals the earlier metadata count alone.
  Json out = value("doc_remove_hidden", {{"doc", 1}, {"categories", {"metadata", "bookmarks"}}});
  EXPECT_EQ(out["undo"], "Remove hidden information");
  EXPECT_EQ(out["removed"], count(before, "metadata"));
  Json after = value("doc_hidden_info", {{"doc", 1}});
  EXPECT_EQ(count(after, "metadata"), 0u);
  // The mark was not in a listed category, so it has to survive.
  EXPECT_EQ(count(after, "redaction-marks"), 1u);
}

TEST_F(RedactTools, SanitizeWithoutListAndClearingMarks) {
  Json cleared = value("redact_clear", {{"doc", 1}});
  EXPECT_EQ(cleared["undo"], "Remove redaction marks");
  EXPECT_EQ(count(value("doc_hidden_info", {{"doc", 1}}), "redaction-marks"), 0u);
  // Clearing marks leaves the text note alone: a redaction mark is an annotation too, but is
  // counted in its own category and not among the comments.
  EXPECT_EQ(count(value("doc_hidden_info", {{"doc", 1}}), "comments"), 1u);
  EXPECT_EQ(refused("redact_clear", {{"doc", 1}}), "there are no redaction marks");

  // A null list counts as no list, so every category is removed and the undo label differs from
  // that of a listed removal. At least 2 items go: one or more metadata entries and the note, the
  // mark having been cleared above.
  Json out = value("doc_remove_hidden", {{"doc", 1}, {"categories", nullptr}});
  EXPECT_EQ(out["undo"], "Sanitize document");
  EXPECT_GE(out["removed"].get<std::uint64_t>(), 2u);
  EXPECT_EQ(value("doc_hidden_info", {{"doc", 1}})["total"], 0);
  // Sanitising a clean document still runs: nothing is removed.
  EXPECT_EQ(value("doc_remove_hidden", {{"doc", 1}})["removed"], 0);
}

namespace {

// A second document of three pages: a phrase that wraps onto a second line,
// an e-mail address, and two words.
class RedactMark : public RedactTools {
 protected:
  void SetUp() override {
    // Has to run first: it opens in.pdf as document 1, which makes marks.pdf document 2, the id
    // used by the helpers and tests below.
    RedactTools::SetUp();
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    b.add_page("BT /F1 12 Tf 72 700 Td (Call me: top secret) Tj 0 -20 Td (plan for today) Tj ET", 612, 792);
    b.add_page("BT /F1 12 Tf 72 700 Td (Mail jo@example.com now) Tj ET", 612, 792);
    b.add_page("BT /F1 12 Tf 72 700 Td (alpha beta) Tj ET", 612, 792);
    auto bytes = b.build();
    std::ofstream(dir / "marks.pdf", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ASSERT_TRUE(a.call("doc_open", {{"path", "marks.pdf"}}));
  }
  // Dereferences the lookup result without checking it, so document 2 must be open when this is
  // called.
  const quarn_engine::document::Document& doc() { return **a.doc({{"doc", 2}}); }
  // Returns copies taken at the time of the call. After a tool adds or removes marks, call it
  // again to see the change.
  std::vector<quarn_render::inspect::model::Annotation> marks() {
    std::vector<quarn_render::inspect::model::Annotation> out;
    for (const auto& r : doc().info().annotations)
      if (r.subtype == "Redact") out.push_back(r);
    return out;
  }
  // Takes the arguments by value so that the document id can be set on a copy; a "doc" passed in
  // is overwritten with 2.
  Json mark(Json args) {
    args["doc"] = 2;
    return value("redact_mark", args);
  }
  // Saves the document, checks the file with qpdf and returns it expanded,
  // so its dictionaries read as text; nothing without qpdf.
  std::optional<std::string> saved_and_checked(const std::string& name) {
    // Saving comes before the qpdf probe, so doc_save is exercised even on machines without qpdf.
    value("doc_save", {{"doc", 2}, {"path", name}});
    if (std::system("qpdf --version >/dev/null 2>&1") != 0) return std::nullopt;
    const std::string file = (dir / name).string(), plain = file + ".qdf";
    // Non-fatal checks are used because a function that returns a value cannot contain
    // GoogleTest's ASSERT macros. If qpdf fails, the test is marked failed and the function still
    // returns whatever could be read.
    EXPECT_EQ(std::system(("qpdf --check '" + file + "' >/dev/null 2>&1").c_str()), 0);
    // The expanded form has uncompressed streams and no object streams, so callers can search the
    // result for dictionary keys and page text.
    EXPECT_EQ(std::system(("qpdf --qdf --object-streams=disable '" + file + "' '" + plain + "'").c_str()), 0);
    std::ifstream in(plain, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
};

}  // namespace

TEST_F(RedactMark, RectangleIsOneMarkAndOneUndoStep) {
  // Entries that are not numbers are passed over.
  Json out = mark({{"page", 1}, {"rect", {10, 10, 100, 40}}, {"fill", "white"}});
  EXPECT_EQ(out["undo"], "Add redaction mark");
  EXPECT_EQ(out["marked"], 1);
  EXPECT_EQ(out["pages_marked"], Json({1}));
  EXPECT_EQ(out["marks_pending"], 1);
  auto m = marks();
  ASSERT_EQ(m.size(), 1u);
  // Pages count from 0 in the document model and from 1 in the tools, so page 1 in the call is
  // page 0 here.
  EXPECT_EQ(m[0].page, 0u);
  EXPECT_EQ(m[0].author, "QUARN");
  ASSERT_EQ(m[0].quads.size(), 1u);
  // Displayed points from the top-left: upper-left, upper-right, lower-left,
  // lower-right in user space.
  const std::array<float, 8> quad{10, 782, 100, 782, 10, 752, 100, 752};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(m[0].quads[0][i], quad[i], 1e-3) << i;
  ASSERT_TRUE(m[0].color);
  // The call asked for a white fill, yet the first colour component is 0.89 and not 1: the mark's
  // own colour is separate from the fill, which the whole-page test finds under /IC.
  EXPECT_NEAR((*m[0].color)[0], 0.89, 1e-3);

  EXPECT_EQ(value("edit_undo", {{"doc", 2}})["undone"], "Add redaction mark");
  EXPECT_TRUE(marks().empty());
}

TEST_F(RedactMark, FoundTextWordsAndPatterns) {
  // The phrase runs onto a second line: one mark, one quadrilateral a line.
  Json out = mark({{"find", "SECRET plan"}, {"author", "Ann"}, {"whole_pages", false}});
  EXPECT_EQ(out["undo"], "Add redaction mark");
  auto m = marks();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].author, "Ann");
  ASSERT_EQ(m[0].quads.size(), 2u);
  // Each quadrilateral covers the middle of its line's letters.
  const float middles[] = {704, 684};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& q = m[0].quads[i];
    EXPECT_GT(q[1], middles[i]);
    EXPECT_LT(q[5], middles[i]);
    EXPECT_GE(q[0], 72);
  }
  EXPECT_LT(m[0].quads[1][2], m[0].quads[0][2]) << "\"plan\" is shorter than \"Call me: top secret\"";

  // Blank, repeated and multi-line entries are split and trimmed.
  out = mark({{"words", {"alpha", " alpha ", "beta\ngamma"}}, {"whole_words", true}});
  EXPECT_EQ(out["undo"], "Mark for redaction");
  EXPECT_EQ(out["marked"], 2);
  EXPECT_EQ(out["pages_marked"], Json({3}));
  // The pending count covers the whole document: the earlier phrase mark plus the two words.
  EXPECT_EQ(out["marks_pending"], 3);
  EXPECT_EQ(out["matched_words"], Json::parse(R"([{"marked":1,"word":"alpha"},{"marked":1,"word":"beta"},
                                                  {"marked":0,"word":"gamma"}])"));

  out = mark(
      {{"pattern", "email"}, {"pages", {3, 2}}, {"code_set", "foia"}, {"codes", {"(b)(7)(C)", "(b)(6)"}}});
  EXPECT_EQ(out["marked"], 1);
  EXPECT_EQ(out["pages_marked"], Json({2}));
  EXPECT_FALSE(out.contains("matched_words"));
  m = marks();
  ASSERT_EQ(m.size(), 4u);
  // Finds the mark by its page, so the check does not rely on the order in which annotations are
  // listed.
  const auto email = std::find_if(m.begin(), m.end(), [](const auto& r) { return r.page == 1; });
  ASSERT_NE(email, m.end());
  ASSERT_EQ(email->quads.size(), 1u);
  // "Mail " comes first: the mark starts right of the line's start.
  EXPECT_GT(email->quads[0][0], 90);
  auto saved = saved_and_checked("found.pdf");
  // Skipping comes last on purpose of order: the checks above have already run, and only the one
  // on the saved file is lost.
  if (!saved) GTEST_SKIP() << "qpdf not installed";
  // The codes in the set's order, each once.
  EXPECT_NE(saved->find(R"(/OverlayText (\(b\)\(6\), \(b\)\(7\)\(C\)))"), std::string::npos);
}

// The patterns see the page's spaces as they stand: two spaces are a gap
// that no card number or IBAN spans, as in the desktop's search.
TEST_F(RedactTools, PatternsSeeEverySpaceOfThePage) {
  struct Case {
    const char* text;
    const char* pattern;
    int marked;
  };
  const Case cases[] = {
      {"4111 1111 1111 1111", "credit-card", 1},
      {"4111 1111 1111 1111  9", "credit-card", 0},
      {"DE89 3704 0044 0532 0130 00", "iban", 1},
      {"DE89  3704 0044 0532 0130 00", "iban", 0},
      {"Call 555-123-4567 today", "phone", 1},
  };
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  // Each sample gets its own page, so the page number passed with the pattern picks out exactly
  // one case.
  for (const Case& c : cases) b.add_page(std::string("BT /F1 12 Tf 72 700 Td (") + c.text + ") Tj ET", 612, 792);
  write("spaces.pdf", b.build());
  ASSERT_TRUE(a.call("doc_open", {{"path", "spaces.pdf"}}));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.text);
    const Json args = {{"doc", 2}, {"pattern", c.pattern}, {"pages", {i + 1}}};
    // A search without a match is a refusal, not a reply with marked 0, so the zero cases have to
    // be checked through the error text.
    if (c.marked == 0)
      EXPECT_EQ(refused("redact_mark", args), "nothing matched, so nothing was marked");
    else
      EXPECT_EQ(value("redact_mark", args)["marked"], c.marked);
  }
}

TEST_F(RedactMark, WholePagesAreOneStepAndClearRemovesThem) {
  Json out =
      mark({{"whole_pages", true}, {"overlay", "Withheld"}, {"codes", {"ignored"}}, {"fill", "white"}});
  EXPECT_EQ(out["undo"], "Mark for redaction");
  EXPECT_EQ(out["marked"], 3);
  EXPECT_EQ(out["pages_marked"], Json({1, 2, 3}));
  auto m = marks();
  ASSERT_EQ(m.size(), 3u);
  // The same corner order as for a rectangle: upper-left, upper-right, lower-left, lower-right,
  // here the full 612 by 792 page.
  const std::array<float, 8> page{0, 792, 612, 792, 0, 0, 612, 0};
  for (const auto& r : m) {
    ASSERT_EQ(r.quads.size(), 1u);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(r.quads[0][i], page[i], 1e-3) << i;
  }
  if (auto saved = saved_and_checked("whole.pdf")) {
    EXPECT_NE(saved->find("/OverlayText (Withheld)"), std::string::npos);
    const auto at = saved->find("/IC");
    ASSERT_NE(at, std::string::npos);
    // Cuts from the key up to the closing bracket and strips white space, since the expanded file
    // may spread the array over several lines. Three components of 1 leave "/IC[111".
    std::string fill = saved->substr(at, saved->find(']', at) - at);
    std::erase_if(fill, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    EXPECT_EQ(fill, "/IC[111") << "white boxes";
  }

  EXPECT_EQ(value("redact_clear", {{"doc", 2}})["undo"], "Remove redaction marks");
  EXPECT_TRUE(marks().empty());
  // Clearing and marking are separate undo steps. The first undo brings the marks back, and the
  // second removes all three at once.
  EXPECT_EQ(value("edit_undo", {{"doc", 2}})["undone"], "Remove redaction marks");
  EXPECT_EQ(value("edit_undo", {{"doc", 2}})["undone"], "Mark for redaction");
  EXPECT_TRUE(marks().empty());
}

TEST_F(RedactMark, RefusalsChangeNothing) {
  const std::string foia =
      "(b)(1)(A), (b)(1)(B), (b)(2), (b)(3)(A), (b)(3)(B), (b)(4), (b)(5), (b)(6), (b)(7)(A), (b)(7)(B), "
      "(b)(7)(C), (b)(7)(D), (b)(7)(E), (b)(7)(F), (b)(8), (b)(9)";
  const std::string one_way =
      "pass exactly one of rect (with page), find, words, pattern or whole_pages: true";
  struct Case {
    Json args;
    std::string message;
  };
  // Several cases sit right at a limit: 1001 words against 1000, and page 4 of 3. The 1001 words
  // are identical, so the limit applies to entries as passed, before repeats are merged. An empty
  // pages array still counts as passed when page is given too.
  const Case cases[] = {
      {{{"page", 1}, {"pages", Json::array()}, {"find", "alpha"}}, "pass page or pages, not both"},
      {{{"rect", {1, 2, 3, 4}}, {"pages", {1}}}, "rect requires page, not pages"},
      {{{"rect", {1, 2, 3, 4}}}, "missing argument page"},
      {{{"rect", {10, 10, 100}}, {"page", 1}}, "rect must be 4 numbers"},
      {{{"find", "alpha"}, {"words", {"beta"}}}, one_way},
      {{{"whole_pages", false}}, one_way},
      {{{"pattern", "email"}, {"case_sensitive", true}},
       "case_sensitive and whole_words apply only to find or words"},
      {{{"pattern", "Email"}}, "unknown pattern \"Email\""},
      {{{"find", "nowhere to be seen"}}, "nothing matched, so nothing was marked"},
      {{{"words", {" ", ""}}}, "words must hold at least one non-empty word or phrase"},
      {{{"words", Json(std::vector<std::string>(1001, "a"))}},
       "words has 1001 entries; at most 1000 are allowed"},
      {{{"words", "alpha"}}, "words must be an array of strings"},
      {{{"whole_pages", true}, {"overlay", 3}}, "overlay must be a string"},
      {{{"whole_pages", true}, {"overlay", "x"}, {"code_set", "foia"}},
       "pass overlay or code_set with codes, not both"},
      {{{"whole_pages", true}, {"code_set", "FOIA"}},
       "unknown code_set \"FOIA\"; allowed: foia, privacy-act"},
      {{{"whole_pages", true}, {"code_set", "foia"}}, "missing argument codes"},
      {{{"whole_pages", true}, {"code_set", "foia"}, {"codes", {"b6"}}},
       "unknown code \"b6\"; allowed in foia: " + foia},
      {{{"whole_pages", true}, {"code_set", "foia"}, {"codes", Json::array()}},
       "codes is empty; allowed in foia: (b)(1)(A), (b)(1)(B), (b)(2), (b)(3)(A), (b)(3)(B), (b)(4), (b)(5), (b)(6), (b)(7)(A), (b)(7)(B), (b)(7)(C), (b)(7)(D), (b)(7)(E), (b)(7)(F), (b)(8), (b)(9)"},
      {{{"whole_pages", true}, {"codes", {"(b)(6)"}}}, "codes needs code_set"},
      {{{"whole_pages", true}, {"fill", "none"}}, "\"none\" is not a colour (use #RRGGBB or a name)"},
      {{{"whole_pages", true}, {"pages", {4}}}, "page 4 is out of range: the document has 3 pages"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    // The cases are const, so the document id is added to a copy.
    Json args = c.args;
    args["doc"] = 2;
    EXPECT_EQ(refused("redact_mark", args), c.message);
  }
  EXPECT_EQ(refused("redact_mark", {{"doc", 7}, {"whole_pages", true}}),
            "no open document with id 7 (see doc_list)");
  // Holds only if every refusal above came before any edit, so one call that marked something and
  // then failed would be caught here.
  EXPECT_FALSE(doc().is_modified());
  EXPECT_TRUE(marks().empty());
}

// A find of white space only is searched for as given; the page search
// finds no text in it, so nothing is marked.
TEST_F(RedactMark, BlankFindMarksNothing) {
  // Blank text in find is reported as no match, while a words list of blanks is refused as having
  // no usable entry.
  for (const char* blank : {"  ", "\t", ""})
    EXPECT_EQ(refused("redact_mark", {{"doc", 2}, {"find", blank}}), "nothing matched, so nothing was marked");
  EXPECT_TRUE(marks().empty());
}

// Applying marks on chosen pages leaves the others pending; the saved file
// no longer holds the marked text.
TEST_F(RedactMark, ApplyOnChosenPagesThenTheRest) {
  mark({{"find", "secret"}});
  mark({{"find", "alpha"}});
  // Page 9 does not exist in this three-page document. The call has to fail as a whole and leave
  // both marks pending, which the counts below confirm. This local name hides the fixture's helper
  // of the same name for the rest of the test.
  auto refused = a.call("redact_apply", {{"doc", 2}, {"pages", {9}}});
  ASSERT_FALSE(refused);
  // The mark on "secret" is on page 1 and the one on "alpha" on page 3, so applying page 1 leaves
  // one pending.
  Json first = value("redact_apply", {{"doc", 2}, {"pages", {1}}});
  EXPECT_EQ(first["applied"], 1);
  EXPECT_EQ(first["marks_pending"], 1);
  EXPECT_EQ(first["undo"], "Apply redactions");
  Json rest = value("redact_apply", {{"doc", 2}});
  EXPECT_EQ(rest["applied"], 1);
  EXPECT_EQ(rest["marks_pending"], 0);
  // A null page list is no list: every mark is applied.
  mark({{"find", "today"}});
  Json all = value("redact_apply", {{"doc", 2}, {"pages", nullptr}});
  EXPECT_EQ(all["applied"], 1);
  EXPECT_EQ(all["marks_pending"], 0);
  auto none = a.call("redact_apply", {{"doc", 2}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "there are no redaction marks to apply (see redact_mark)");
  if (auto text = saved_and_checked("applied.pdf")) {
    EXPECT_EQ(text->find("secret"), std::string::npos);
    EXPECT_EQ(text->find("alpha"), std::string::npos);
    // "beta" stands next to "alpha" on the same line. Finding it shows that only the marked word
    // was removed, and that page text is searchable in this form, so the two absences above mean
    // something.
    EXPECT_NE(text->find("beta"), std::string::npos);
  }
}

}  // namespace QUARN_TEST_FILE
