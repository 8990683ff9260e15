/*
 * Exercises three session operations: opening a saved revision as a document of its own, opening
 * bytes as a new unsaved document, and producing a reduced copy of an open document. The tests
 * build small PDFs in memory, hand them to a fresh Session and then check both the result and what
 * the session holds afterwards. Failure cases compare the document table or the last issued id as
 * well as the error text, since a failed open must leave no trace.
 */
#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using session::Session;

namespace {

// A file of three saved revisions: the base, then two incremental updates,
// each giving the Info dictionary a new title.
struct ThreeRevisions {
  SharedBytes first, second, third;
};

// Each update is appended to the result of the one before, so the third file carries the whole
// chain, while the first two serve as the expected bytes of revisions 1 and 2.
ThreeRevisions three_revisions() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 12 Tf 72 720 Td (Hello) Tj ET");
  auto info = b.add("<< /Title (First) >>");
  auto base = b.build({.trailer_extra = "/Info " + std::to_string(info) + " 0 R"});
  auto update = [&](const quarn_testkit::Bytes& on, std::string title) {
    quarn_testkit::Update up;
    // Reusing the base's object number makes the new dictionary replace the old one; the trailer
    // must name it again, as the newest trailer is the one a reader starts from.
    up.objects[info] = "<< /Title (" + title + ") >>";
    up.trailer_extra = "/Info " + std::to_string(info) + " 0 R";
    return quarn_testkit::append_update(on, up);
  };
  auto second = update(base, "Second");
  auto third = update(second, "Third");
  return {shared(base), shared(second), shared(third)};
}

TEST(OpenRevision, OpensEachSavedRevisionAsItWasWritten) {
  auto file = three_revisions();
  Session s;
  // A path is given here so that the later check for no path shows that a revision does not
  // inherit it.
  auto id = s.open("report.pdf", std::string("/tmp/report.pdf"), file.third).value();
  // Edits since the file was read are not part of any revision.
  ASSERT_TRUE(s.apply(id, set_info("Title", "Edited")));

  const std::tuple<std::size_t, SharedBytes, const char*> cases[] = {
      {1, file.first, "First"}, {2, file.second, "Second"}, {3, file.third, "Third"}};
  for (const auto& [number, bytes, title] : cases) {
    auto opened = s.open_revision(id, number);
    ASSERT_TRUE(opened) << number << ": " << opened.error();
    EXPECT_EQ(opened->value, s.last_id);
    const auto* doc = s.get(*opened);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->name(), fmt::format("report (revision {}).pdf", number));
    // Compares the contents, not the pointers: the revision must end exactly where that save
    // ended.
    EXPECT_EQ(*doc->saved_bytes(), *bytes) << number;
    EXPECT_EQ(doc->info_value("Title"), title);
    EXPECT_FALSE(doc->path());
    EXPECT_FALSE(doc->is_modified());
  }
  // The original plus three opened revisions; the original still holds its unsaved title.
  EXPECT_EQ(s.documents.size(), 4u);
  EXPECT_EQ(s.get(id)->info_value("Title"), "Edited");
}

TEST(OpenRevision, NumbersOutsideTheFileAndUnknownDocumentsFail) {
  auto file = three_revisions();
  Session s;
  auto id = s.open("report.pdf", std::nullopt, file.third).value();
  auto single = s.open("one.pdf", std::nullopt, simple_pdf()).value();
  // Revisions count from 1, so for a file with three, both 4 and 0 are out of range and give the
  // same message.
  EXPECT_EQ(s.open_revision(id, 4).error(), "the document has 3 revision(s)");
  EXPECT_EQ(s.open_revision(id, 0).error(), "the document has 3 revision(s)");
  EXPECT_EQ(s.open_revision(single, 2).error(), "the document has 1 revision(s)");
  EXPECT_EQ(s.open_revision(session::DocId{99}, 1).error(), "no such document");
  // The two successful opens used ids 1 and 2; the failed calls must neither add a document nor
  // use up an id.
  EXPECT_EQ(s.documents.size(), 2u);
  EXPECT_EQ(s.last_id, 2u);
}

TEST(OpenRevision, NamesDropOnlyLowerCasePdfEndings) {
  // Repeated endings all go: "a.pdf.pdf" is cut down to "a" before the suffix is added. Upper-case
  // ".PDF" stays in the stem, and a bare ".pdf" leaves an empty stem, hence the leading space.
  const std::pair<const char*, const char*> cases[] = {
      {"a.pdf.pdf", "a (revision 1).pdf"},
      {"x.PDF", "x.PDF (revision 1).pdf"},
      {"notes", "notes (revision 1).pdf"},
      {".pdf", " (revision 1).pdf"},
  };
  auto bytes = simple_pdf();
  for (const auto& [name, expected] : cases) {
    Session s;
    auto id = s.open(name, std::nullopt, bytes).value();
    auto opened = s.open_revision(id, 1);
    ASSERT_TRUE(opened) << name << ": " << opened.error();
    EXPECT_EQ(s.get(*opened)->name(), expected);
  }
}

TEST(OpenNew, IsUnsavedAtOnceAndStaysSoAfterUndo) {
  Session s;
  std::vector<std::string> failures;
  auto id = s.open_new("Untitled.pdf", simple_pdf());
  ASSERT_TRUE(id) << id.error().message();
  const auto* doc = s.get(*id);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->name(), "Untitled.pdf");
  EXPECT_FALSE(doc->path());
  EXPECT_TRUE(doc->is_modified());
  EXPECT_TRUE(s.has_pending_autosave());
  auto snapshots = s.autosave_snapshots(failures);
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].id, *id);

  // Undoing the only edit returns to the opening state, which still counts as modified because it
  // was never saved.
  ASSERT_TRUE(s.apply(*id, set_info("Title", "T")));
  ASSERT_TRUE(s.undo(*id));
  EXPECT_TRUE(s.get(*id)->is_modified());
}

TEST(OpenNew, UnreadableBytesLeaveTheSessionAsItWas) {
  Session s;
  auto id = s.open_new("junk.pdf", shared(quarn_testkit::to_bytes("not a pdf at all")));
  ASSERT_FALSE(id);
  // A result of 0 from rfind means the message starts with this text; whatever detail follows is
  // left open.
  EXPECT_EQ(id.error().message().rfind("the file is not a readable PDF: ", 0), 0u) << id.error().message();
  EXPECT_TRUE(s.documents.empty());
  EXPECT_EQ(s.last_id, 0u);
}

// Two pages, each with its own copy of the same font object, so that the
// reduced copy has something to merge.
SharedBytes duplicated_fonts() {
  quarn_testkit::PdfBuilder b;
  auto f1 = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  auto f2 = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // Both pages call their font F1, but each resource dictionary points to a different object
  // number.
  for (auto f : {f1, f2}) {
    b.add_page("BT /F1 12 Tf 72 720 Td (Hello) Tj ET", 612, 792,
               "/Resources << /Font << /F1 " + std::to_string(f) + " 0 R >> >>");
  }
  return shared(b.build());
}

TEST(ReducedBytes, LeavesTheDocumentItsHistoryAndItsStateAlone) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, duplicated_fonts()).value();
  ASSERT_TRUE(s.apply(id, set_info("Title", "Kept")));
  const auto* doc = s.get(id);
  // Taken after the edit, so the comparisons below cover a document with unsaved changes and one
  // undo step.
  auto bytes_before = doc->current_bytes();
  auto changes_before = doc->changes();
  auto modified_objects_before = TestHook::editor(*doc)->doc.modified_objects();

  auto reduced = s.reduced_bytes(id);
  ASSERT_TRUE(reduced) << reduced.error().message();
  ASSERT_TRUE(reduced->bytes);
  // The two equal fonts allow at least one merge; the lower bound leaves room for other objects to
  // merge too.
  EXPECT_GE(reduced->merged_objects, 1u);
  EXPECT_EQ(reduced->images_refused, 0u);
  // Reading the copy back shows that it is still a well-formed document after merging.
  auto reread = quarn_cos::document::Document::open_as(reduced->bytes, open::kDecodeLimit);
  ASSERT_TRUE(reread) << reread.error().message();

  // Looked up again, so the checks see what the session holds after the call.
  doc = s.get(id);
  EXPECT_EQ(doc->current_bytes(), bytes_before);
  EXPECT_EQ(doc->changes(), changes_before);
  EXPECT_TRUE(doc->is_modified());
  EXPECT_EQ(doc->undo_steps(), 1u);
  EXPECT_EQ(TestHook::editor(*doc)->doc.modified_objects(), modified_objects_before);
  EXPECT_EQ(doc->info_value("Title"), "Kept");
  EXPECT_EQ(s.documents.size(), 1u);
}

TEST(ReducedBytes, AnUnknownDocumentIsAnError) {
  Session s;
  EXPECT_EQ(s.reduced_bytes(session::DocId{3}).error().message(), "no such document");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
