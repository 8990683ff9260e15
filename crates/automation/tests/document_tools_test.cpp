// The document tools: listing, information, attachments, standards, undo
// and redo, revisions, the initial view, reduction and the space audit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "quarn_automation/automation.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;

namespace {

// Every test starts with in.pdf and note.txt on disk and nothing open. The tests open files
// through tool calls on a, and document ids count up from 1 in the order of opening, which is why
// the ids below are plain numbers. value returns a call's answer and refused its error message.
class DocumentTools : public quarn_automation_test::ToolFixture {
 protected:
  // The base class's SetUp is not called from here, so dir and a must be usable before this runs.
  void SetUp() override {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    b.add_page("BT /F1 24 Tf 72 700 Td (Hello there) Tj ET");
    b.add_page("BT /F1 24 Tf 20 100 Td (Second page) Tj ET", 300, 200);
    base = b.build();
    write(dir / "in.pdf", base);
    write("note.txt", "a note");
  }
  // Takes the document's editing state away, as for a file the engine
  // could not read for editing.
  void make_read_only(std::uint64_t id) {
    // The pointer is used unchecked, so the id must belong to a document that is still open.
    auto* d = a.session.get_mut(quarn_engine::doc_state::DocId{id});
    TestHook::editor(*d).reset();
    // This text comes back as the second half of "this document can't be edited: ...", which the
    // tests compare word for word.
    TestHook::read_only_reason(*d) = "the cross-reference data is damaged";
  }

  // The exact bytes of in.pdf, kept to append an update to and to compare sizes with.
  quarn_testkit::Bytes base;
};

}  // namespace

TEST_F(DocumentTools, ListInfoAndMetadata) {
  // With nothing open the answer still has its "documents" key, holding an empty array.
  EXPECT_EQ(value("doc_list", Json::object()), Json({{"documents", Json::array()}}));
  ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  // Opening the same path twice gives two separate documents, ids 1 and 2.
  ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  // Null arguments are accepted here just like the empty object above.
  Json listed = value("doc_list", nullptr)["documents"];
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["doc"], 1);
  EXPECT_EQ(listed[1]["doc"], 2);
  EXPECT_EQ(listed[0]["name"], "in.pdf");

  Json set = value("doc_set_info", {{"doc", 1}, {"key", "Title"}, {"value", "Report"}});
  EXPECT_EQ(set["undo"], "Change Title");
  EXPECT_EQ(set["dirty"], true);
  // A key that is not one of PDF's standard information entries goes the same way and gets the
  // same form of undo label.
  EXPECT_EQ(value("doc_set_info", {{"doc", 1}, {"key", "Department"}, {"value", "R&D"}})["undo"],
            "Change Department");
  Json info = value("doc_info", {{"doc", 1}});
  EXPECT_EQ(info["pages"].size(), 2u);
  EXPECT_NE(info.dump().find("Report"), std::string::npos);
  // The key is the engine's to judge.
  EXPECT_EQ(refused("doc_set_info", {{"doc", 1}, {"key", "Bad Key"}, {"value", "x"}}),
            "a custom property name can't contain ' '");
  EXPECT_EQ(refused("doc_set_info", {{"doc", 1}, {"key", 5}, {"value", "x"}}), "key must be a string");
  // Two documents were opened, so 3 is the first id that names nothing.
  EXPECT_EQ(refused("doc_info", {{"doc", 3}}), "no open document with id 3 (see doc_list)");
}

// A run maps a large document's file rather than reading it whole, and
// says when a mapped file changed under it; a server holds a copy of each
// file it opens, which another program may change meanwhile. A small file
// is read whole either way.
TEST_F(DocumentTools, ARunMapsLargeInputsAndSaysWhenOneChanged) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  // The page content is padded to at least 96 KiB (98,304 bytes). The padding lines start with %,
  // a PDF comment, so they draw nothing.
  std::string content = "BT /F1 12 Tf 72 700 Td (Big) Tj ET\n";
  while (content.size() < (96u << 10)) content += "% padding that makes the file larger than a mapping's threshold\n";
  b.add_page(content);
  write(dir / "big.pdf", b.build());
  // Opens without O_TRUNC, so the file keeps its size and identity. An ASSERT that fails in here
  // leaves only the lambda, and the test carries on after the call.
  const auto rewrite_in_place = [](const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The same byte written again: only the time says it changed.
    ASSERT_EQ(::pwrite(fd, "P", 1, 1), 1);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    // The modification time moves on by a full second, so the change shows even where file times
    // are coarse; the access time is kept.
    const struct timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
    // This has to follow the write, which sets the modification time itself.
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
  };
  // Each pass opens the files anew, so the times changed by the first pass are simply the starting
  // point of the second.
  for (const bool run : {true, false}) {
    Automation fresh;
    fresh.root = a.root;
    fresh.map_inputs = run;
    ASSERT_TRUE(fresh.call("doc_open", {{"path", "big.pdf"}})) << run;
    ASSERT_TRUE(fresh.call("doc_open", {{"path", "in.pdf"}})) << run;
    EXPECT_TRUE(fresh.inputs_unchanged()) << run;
    // in.pdf is small and so was read whole: changing it goes unreported in both modes.
    rewrite_in_place(dir / "in.pdf");
    EXPECT_TRUE(fresh.inputs_unchanged()) << run;
    rewrite_in_place(dir / "big.pdf");
    auto same = fresh.inputs_unchanged();
    // Only the mapped big.pdf can give an error: with run true there must be one, with run false
    // there must be none.
    EXPECT_EQ(same.has_value(), !run);
    if (!same) {
      const std::string message = same.error().message();
      // Only the end is compared, because the folder in front of the name differs from run to run.
      EXPECT_TRUE(message.ends_with("big.pdf: the file changed while it was read")) << message;
    }
  }
}

TEST_F(DocumentTools, AttachmentsGetTheKeyTheEngineChose) {
  ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  Json first = value("attachment_add", {{"doc", 1}, {"path", "note.txt"}, {"description", "a note"}});
  EXPECT_EQ(first["name"], "note.txt");
  EXPECT_EQ(first["document"]["undo"], "Attach note.txt");
  // A second file of the same name is made unique by the engine.
  Json second = value("attachment_add", {{"doc", 1}, {"path", "note.txt"}});
  ASSERT_TRUE(second["name"].is_string());
  EXPECT_NE(second["name"], "note.txt");
  // A name given in the call takes the place of the file's own name.
  Json named = value("attachment_add", {{"doc", 1}, {"path", "note.txt"}, {"name", "data.csv"}});
  EXPECT_EQ(named["name"], "data.csv");

  // Deleting goes by the exact key: the second attachment has another one, so a repeat of the same
  // call finds nothing and fails.
  EXPECT_EQ(value("attachment_delete", {{"doc", 1}, {"name", "note.txt"}})["undo"], "Delete attachment note.txt");
  EXPECT_FALSE(a.call("attachment_delete", {{"doc", 1}, {"name", "note.txt"}}));
  EXPECT_FALSE(a.call("attachment_add", {{"doc", 1}, {"path", "missing.txt"}}));
  EXPECT_EQ(refused("attachment_add", {{"doc", 1}, {"path", "note.txt"}, {"description", 1}}),
            "description must be a string");
  // The failed calls since the deletion left no step behind, so the deletion is still the one to
  // undo.
  EXPECT_EQ(*a.session.documents.front().undo_label(), "Delete attachment note.txt");
}

TEST_F(DocumentTools, StandardsIdentification) {
  ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  // Standard names are matched in lower case only, and the message repeats what was given.
  EXPECT_EQ(refused("standards_remove_id", {{"doc", 1}, {"standard", "PDFA"}}),
            "standard must be pdfa or pdfx, not PDFA");
  // A document that declares nothing is the engine's failure.
  EXPECT_FALSE(a.call("standards_remove_id", {{"doc", 1}, {"standard", "pdfx"}}));
  EXPECT_FALSE(a.session.documents.front().is_modified());

  // One that declares PDF/X in its information dictionary loses it as one step.
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  const auto info = b.add("<< /GTS_PDFXVersion (PDF/X-4) >>");
  quarn_testkit::BuildOptions options;
  // The trailer has to point at the dictionary, or the object would be in the file without being
  // its information dictionary.
  options.trailer_extra = "/Info " + std::to_string(info) + " 0 R";
  write("pdfx.pdf", b.build(options));
  ASSERT_TRUE(a.call("doc_open", {{"path", "pdfx.pdf"}}));
  EXPECT_EQ(value("standards_remove_id", {{"doc", 2}, {"standard", "pdfx"}})["undo"],
            "Remove PDF/X identification");
  // The first call removed the only declaration, so the second finds none, as with in.pdf.
  EXPECT_FALSE(a.call("standards_remove_id", {{"doc", 2}, {"standard", "pdfx"}}));
}

TEST_F(DocumentTools, UndoAndRedoReportTheirStep) {
  ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  EXPECT_EQ(refused("edit_undo", {{"doc", 1}}), "nothing to undo");
  EXPECT_EQ(refused("edit_redo", {{"doc", 1}}), "nothing to redo");
  ASSERT_TRUE(a.call("doc_set_info", {{"doc", 1}, {"key", "Author"}, {"value", "Me"}}));
  Json undone = value("edit_undo", {{"doc", 1}});
  EXPECT_EQ(undone["undone"], "Change Author");
  // Undoing the only change brings the document back to its unmodified state, not just to the old
  // value.
  EXPECT_EQ(undone["document"]["dirty"], false);
  Json redone = value("edit_redo", {{"doc", 1}});
  EXPECT_EQ(redone["redone"], "Change Author");
  EXPECT_EQ(redone["document"]["undo"], "Change Author");
}

TEST_F(DocumentTools, RevisionsListAndOpen) {
  quarn_testkit::Update update;
  update.objects[40] = "(appended)";
  // The update is appended to the bytes of in.pdf, which makes those bytes revision 1 of
  // updated.pdf.
  write(dir / "updated.pdf", quarn_testkit::append_update(base, update));
  ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  ASSERT_TRUE(a.call("doc_open", {{"path", "updated.pdf"}}));

  Json one = value("doc_revisions", {{"doc", 1}});
  ASSERT_EQ(one["revisions"].size(), 1u);
  // The first revision starts at offset 0, so its length equals its end.
  EXPECT_EQ(one["revisions"][0]["bytes"], one["revisions"][0]["end"]);
  EXPECT_EQ(one["revisions"][0]["signed_by"], Json::array());
  EXPECT_EQ(one["unsaved_changes"], false);

  Json two = value("doc_revisions", {{"doc", 2}});
  ASSERT_EQ(two["revisions"].size(), 2u);
  EXPECT_EQ(two["revisions"][1]["revision"], 2);
  // Revisions lie end to end: the end of the first plus the length of the second is the end of the
  // second.
  EXPECT_EQ(two["revisions"][0]["end"].get<std::uint64_t>() + two["revisions"][1]["bytes"].get<std::uint64_t>(),
            two["revisions"][1]["end"].get<std::uint64_t>());
  EXPECT_EQ(two["revisions"][1]["end"], fs::file_size(dir / "updated.pdf"));

  Json opened = value("doc_open_revision", {{"doc", 2}, {"revision", 1}});
  // A revision opens as a document of its own with the next id. It has a name but a null path, as
  // no file on disk holds it.
  EXPECT_EQ(opened["doc"], 3);
  EXPECT_EQ(opened["name"], "updated (revision 1).pdf");
  EXPECT_TRUE(opened["path"].is_null());
  // Its content is the file cut off at the end of revision 1.
  EXPECT_EQ(a.session.get(quarn_engine::doc_state::DocId{3})->current_bytes()->size(),
            two["revisions"][0]["end"].get<std::size_t>());
  // Revisions count from 1, so 0, -4 and 3 all fall outside 1 to 2 and get the same answer.
  EXPECT_EQ(refused("doc_open_revision", {{"doc", 2}, {"revision", 0}}), "the document has 2 revision(s)");
  EXPECT_EQ(refused("doc_open_revision", {{"doc", 2}, {"revision", -4}}), "the document has 2 revision(s)");
  EXPECT_EQ(refused("doc_open_revision", {{"doc", 2}, {"revision", 3}}), "the document has 2 revision(s)");
  EXPECT_EQ(refused("doc_open_revision", {{"doc", 2}}), "revision is required");
  // The two files and the one opened revision; the refused calls added nothing.
  EXPECT_EQ(a.session.documents.size(), 3u);

  // Without editing state the revisions can't be read: that is said, not
  // answered as a file without revisions.
  make_read_only(1);
  EXPECT_EQ(refused("doc_revisions", {{"doc", 1}}),
            "this document can't be edited: the cross-reference data is damaged");
}

TEST_F(DocumentTools, InitialViewChangesOnlyWhatIsGiven) {
  ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  // With no setting given the call only reads: it answers with the view and leaves the document
  // unmodified.
  Json plain = value("doc_initial_view", {{"doc", 1}});
  EXPECT_EQ(plain, Json::parse(R"({"initial_view":{"binding":"left","center_window":false,"display_title":false,
    "fit_window":false,"full_screen":false,"hide_menubar":false,"hide_toolbar":false,"hide_window_ui":false,
    "language":null,"layout":"Default","magnification":"Default","navigation":"PageOnly","page":1}})"));
  EXPECT_FALSE(a.session.documents.front().is_modified());

  // Settings go in under snake_case names and come back in the engine's spelling. A bare number is
  // a percentage, pages count from 1, and spaces around the language are trimmed.
  Json changed = value("doc_initial_view", {{"doc", 1},
                                            {"layout", "two_up_cover"},
                                            {"navigation", "bookmarks"},
                                            {"magnification", 150},
                                            {"page", 2},
                                            {"language", "  de-CH "},
                                            {"binding", "right"},
                                            {"hide_toolbar", true}});
  // Seven settings changed in one call make one undo step.
  EXPECT_EQ(changed["undo"], "Change initial view");
  const Json& v = changed["initial_view"];
  EXPECT_EQ(v["layout"], "TwoUpCoverPage");
  EXPECT_EQ(v["navigation"], "Bookmarks");
  EXPECT_EQ(v["magnification"], "Percent(150.0)");
  EXPECT_EQ(v["page"], 2);
  EXPECT_EQ(v["language"], "de-CH");
  EXPECT_EQ(v["binding"], "right");
  EXPECT_EQ(v["hide_toolbar"], true);
  // Read back from the document, and repeated: nothing more to apply.
  EXPECT_EQ(value("doc_initial_view", {{"doc", 1}}), Json({{"initial_view", v}}));
  // Settings equal to the current ones record no step: the answer has no "undo" and the count
  // stays at 1.
  Json again = value("doc_initial_view", {{"doc", 1}, {"layout", "two_up_cover"}, {"magnification", 150}});
  EXPECT_FALSE(again.contains("undo"));
  EXPECT_EQ(a.session.documents.front().undo_steps(), 1u);

  // Percentages are clamped to 1 through 6400 rather than refused: 0 becomes 1 and 10000 becomes
  // 6400, while 12.5 keeps its fraction.
  const std::pair<Json, std::string> shown[] = {
      {0, "Percent(1.0)"}, {10000, "Percent(6400.0)"}, {12.5, "Percent(12.5)"}, {"fit_width", "FitWidth"}};
  for (const auto& [zoom, text] : shown)
    EXPECT_EQ(value("doc_initial_view", {{"doc", 1}, {"magnification", zoom}})["initial_view"]["magnification"], text);
  // Page 0 is taken as page 1, whereas a page past the end, such as 9 below, is refused.
  EXPECT_EQ(value("doc_initial_view", {{"doc", 1}, {"page", 0}})["initial_view"]["page"], 1);
  // An empty language removes the entry, which then reads as null.
  EXPECT_TRUE(value("doc_initial_view", {{"doc", 1}, {"language", ""}})["initial_view"]["language"].is_null());

  // Names are matched exactly, so "Fit_Page" and "Right" fail on their capitals alone.
  const std::pair<Json, std::string> wrong[] = {
      {{{"doc", 1}, {"magnification", true}}, "magnification is a name or a percentage"},
      {{{"doc", 1}, {"magnification", "Fit_Page"}}, "unknown magnification \"Fit_Page\""},
      {{{"doc", 1}, {"navigation", "outline"}}, "unknown navigation \"outline\""},
      {{{"doc", 1}, {"layout", 2}}, "layout must be a string"},
      {{{"doc", 1}, {"binding", "Right"}}, "binding is left or right, not \"Right\""},
      {{{"doc", 1}, {"full_screen", "yes"}}, "full_screen must be true or false"},
      {{{"doc", 1}, {"page", 9}}, "page 9 does not exist"},
  };
  // Taken before the refused calls, to show that none of them records a step.
  const auto steps = a.session.documents.front().undo_steps();
  for (const auto& [args, message] : wrong) EXPECT_EQ(refused("doc_initial_view", args), message) << args.dump();
  EXPECT_EQ(a.session.documents.front().undo_steps(), steps);

  // A document that can't be edited reads as the default settings; a change
  // to it is refused.
  make_read_only(1);
  EXPECT_EQ(value("doc_initial_view", {{"doc", 1}}), plain);
  EXPECT_EQ(refused("doc_initial_view", {{"doc", 1}, {"layout", "single"}}),
            "this document can't be edited: the cross-reference data is damaged");
}

TEST_F(DocumentTools, ReduceAndAuditSpace) {
  ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  Json reduced = value("doc_reduce", {{"doc", 1}, {"path", "out/small.pdf"}});
  EXPECT_EQ(reduced["bytes_before"], base.size());
  // The answer gives the resolved absolute path, so the expected one is built from the canonical
  // folder, in case dir is reached through a symbolic link.
  EXPECT_EQ(reduced["path"], (fs::canonical(dir) / "out" / "small.pdf").string());
  // The file is written only when the result is smaller than the original. The test accepts either
  // outcome but requires "written" and the disk to agree with the sizes.
  const bool smaller = reduced["bytes_after"].get<std::uint64_t>() < base.size();
  EXPECT_EQ(reduced["written"], smaller);
  EXPECT_EQ(fs::exists(dir / "out" / "small.pdf"), smaller);
  EXPECT_TRUE(reduced["images_refused"].is_number_unsigned());
  EXPECT_TRUE(reduced["merged_objects"].is_number_unsigned());
  // Reducing goes to a separate file and leaves the open document as it was.
  EXPECT_FALSE(a.session.documents.front().is_modified());
  EXPECT_FALSE(a.call("doc_reduce", {{"doc", 1}, {"path", "../outside.pdf"}}));

  Json audit = value("doc_audit_space", {{"doc", 1}});
  ASSERT_FALSE(audit["categories"].empty());
  bool fonts = false, overhead = false;
  for (const auto& row : audit["categories"]) {
    EXPECT_TRUE(row["bytes"].is_number_unsigned());
    EXPECT_TRUE(row["percent"].is_number());
    const double percent = row["percent"].get<double>();
    // Percentages have at most two decimals: 12.34 times 100 is the whole number 1234, while
    // 12.345 would fail.
    EXPECT_DOUBLE_EQ(percent * 100, std::round(percent * 100));
    fonts |= row["category"] == "Fonts";
    overhead |= row["category"] == "Document Overhead";
  }
  EXPECT_TRUE(fonts);
  EXPECT_TRUE(overhead);

  make_read_only(1);
  EXPECT_EQ(refused("doc_audit_space", {{"doc", 1}}),
            "this document can't be edited: the cross-reference data is damaged");
}

namespace {

// A block 20 high with its lower edge at y. The x range is fixed, so blocks differ in text and
// height on the page only.
quarn_edit::text::blocks::TextBlock block(std::string text, double y) {
  quarn_edit::text::blocks::TextBlock b;
  b.text = std::move(text);
  b.rect = {72, y, 300, y + 20};
  return b;
}

}  // namespace

// Callers pass pages from 0 and paragraphs from 1, and index returns a position from 0 in the
// current blocks. Messages count both from 1, so page index 1 is "page 2".
TEST(ParagraphListings, NumbersFollowTheListedParagraphs) {
  quarn_automation::listings::Listings l;
  const std::vector page = {block("one", 700), block("two", 650), block("three", 600)};
  // A page never listed counts its current paragraphs.
  EXPECT_EQ(l.index(1, 1, 3, page), 2u);
  EXPECT_EQ(l.index(1, 1, 0, page).error().message(), "paragraph 0 is out of range: page 2 has 3 paragraphs");

  l.record(1, 0, page);
  // Paragraph 2 is edited and now stands lower, pushing paragraph 3 down.
  auto edited = page;
  edited[1] = block("two, longer", 640);
  // Half a point is more than the 0.01 tolerance, so paragraph 3 no longer matches its recorded
  // position.
  edited[2].rect[1] -= 0.5;
  // follow gives number 2 the edited block's new place and returns the listed numbers that no
  // longer match any block, here only 3.
  EXPECT_EQ(l.follow(1, 0, 2, &edited[1], edited), std::vector<std::size_t>{3});
  EXPECT_EQ(l.index(1, 0, 2, edited), 1u);
  // A listed number that lost its paragraph gets a different message from 4, which was never
  // listed.
  EXPECT_EQ(l.index(1, 0, 3, edited).error().message(),
            "paragraph 3 of page 1 is no longer a paragraph of its own: an edit changed it or how the page is "
            "grouped. List the page again with text_paragraphs");
  EXPECT_EQ(l.index(1, 0, 4, edited).error().message(), "paragraph 4 is out of range: page 1 has 3 paragraphs");
  // A key is found wherever its paragraph moved in the list, within 0.01.
  std::vector moved = {page[2], page[0]};
  moved[0].rect[0] += 0.01;
  // Paragraph 1 now stands second in the list and is still found, at position 1.
  EXPECT_EQ(l.index(1, 0, 1, moved), 1u);
  // A page that was never listed has no numbers to lose, so the result is empty.
  EXPECT_EQ(l.follow(1, 5, 1, nullptr, moved), std::vector<std::size_t>());

  // Overflow drops every listing; the document's other pages then say so.
  for (std::size_t p = 1; p < quarn_automation::listings::Listings::kMaxPages; ++p) l.record(1, p, page);
  // Page 0 and the 255 pages of the loop fill the table to its limit exactly, with nothing dropped
  // yet.
  EXPECT_EQ(l.pages.size(), 256u);
  // The 257th listing empties the table first, so it is the only one left.
  l.record(2, 0, page);
  EXPECT_EQ(l.pages.size(), 1u);
  EXPECT_EQ(l.index(1, 7, 1, page).error().message(),
            "page 8 has no paragraph listing any more: too many pages were listed and the oldest listings were "
            "dropped. List the page again with text_paragraphs");
  l.record(1, 7, page);
  // Listing the page again makes its numbers usable, though document 1 still counts as dropped.
  EXPECT_EQ(l.index(1, 7, 1, page), 0u);
  l.remove_document(1);
  // Removing the document also clears its dropped mark, so a page without a listing counts its
  // current paragraphs again instead of failing.
  EXPECT_EQ(l.index(1, 9, 1, page), 0u);
  // What remains is the listing of document 2.
  EXPECT_EQ(l.pages.size(), 1u);
}

TEST_F(DocumentTools, ClosingForgetsTheListings) {
  ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  // The state is filled in directly, so the test depends only on what saving and closing do to it.
  a.listings.record(1, 0, {block("Hello there", 700)});
  a.listings.dropped.insert(1);
  ASSERT_TRUE(a.call("doc_save", {{"doc", 1}, {"path", "saved.pdf"}}));
  // Saving keeps the listings, so paragraph numbers stay usable after it; only closing clears
  // them.
  EXPECT_EQ(a.listings.pages.size(), 1u);
  ASSERT_TRUE(a.call("doc_close", {{"doc", 1}}));
  EXPECT_TRUE(a.listings.pages.empty());
  EXPECT_TRUE(a.listings.dropped.empty());
}

}  // namespace QUARN_TEST_FILE
