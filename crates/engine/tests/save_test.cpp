/*
 * Exercises how a session writes its documents and what marking them saved changes. The usual path
 * is open, apply an edit, take the bytes from save_bytes or save_full_bytes, perhaps pass them to
 * check_save, then hand them to mark_saved. The save calls return bytes and leave the document
 * modified; mark_saved makes those bytes the base of the open document. save_bytes appends an
 * update to that base, or returns the base itself when nothing changed, while a full save can
 * renumber the objects. TestHook gives the tests the editor behind a document, for state such as
 * the saved bytes and the redo list.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_forms/values.hpp"
#include "quarn_organize/organize.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using session::Session;

namespace {

// qpdf --check on the bytes: exit status 0 (clean) or 3 (warnings only).
int qpdf_check(const SharedBytes& bytes) {
  // The process id keeps test programs running side by side from sharing a file. Within one
  // process the same path is used again, so calls must not overlap.
  auto path = std::filesystem::temp_directory_path() / ("quarn_engine_" + std::to_string(::getpid()) + ".pdf");
  {
    // The inner block closes the stream, which flushes it, before qpdf opens the file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  int status = std::system(("qpdf --check " + path.string() + " > /dev/null 2>&1").c_str());
  std::filesystem::remove(path);
  return WEXITSTATUS(status);
}

// Parses the bytes afresh, so the answer comes from what was written and not from the session's
// state. Bytes that do not open give nullopt, which makes a comparison with an expected string
// fail instead of throwing.
std::optional<std::string> reread_info(const SharedBytes& bytes, std::string_view key) {
  auto doc = quarn_cos::document::Document::open_as(bytes, open::kDecodeLimit);
  if (!doc) return std::nullopt;
  return quarn_organize::info(*doc, key);
}

TEST(Save, AnUnchangedDocumentSavesAsItsOwnBytes) {
  Session s;
  auto opened = simple_pdf();
  auto id = s.open("a.pdf", std::nullopt, opened).value();
  // SharedBytes is a shared pointer, so this compares buffers, not contents: an unmodified
  // document hands back the very buffer it was opened from.
  EXPECT_EQ(s.save_bytes(id).value(), opened);
}

TEST(Save, OneEditAppendsOneIncrementalUpdateWithAModificationDate) {
  Session s;
  // Replacing the session's clock makes the written date predictable. The value is 49500 seconds
  // past midnight, 13 × 3600 + 45 × 60, and must come back as D:20240105134500Z.
  s.clock = [] { return std::int64_t{1704462300}; };  // 2024-01-05 13:45:00 UTC
  auto opened = simple_pdf(2);
  auto id = s.open("a.pdf", std::nullopt, opened).value();
  ASSERT_TRUE(s.apply(id, set_info("Title", "Saved")));
  auto saved = s.save_bytes(id).value();
  auto before = text_of(opened), after = text_of(saved);
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after.substr(0, before.size()), before) << "the opened bytes stay in front";
  // An incremental update ends with its own %%EOF, so exactly one more shows that the title and
  // the date went into a single update.
  EXPECT_EQ(count_of(after, "%%EOF"), count_of(before, "%%EOF") + 1);
  EXPECT_EQ(reread_info(saved, "ModDate"), "D:20240105134500Z");
  EXPECT_EQ(reread_info(saved, "Title"), "Saved");
  EXPECT_EQ(qpdf_check(saved) & ~3, 0) << "qpdf --check refused the saved file";
  ASSERT_TRUE(s.check_save(id, saved));

  // Saving changes nothing in the session until the caller marks it saved.
  EXPECT_TRUE(s.get(id)->is_modified());
  ASSERT_TRUE(s.mark_saved(id, saved, "/tmp/out/report.pdf"));
  const auto* doc = s.get(id);
  EXPECT_FALSE(doc->is_modified());
  EXPECT_EQ(doc->name(), "report.pdf");
  EXPECT_EQ(doc->path(), "/tmp/out/report.pdf");
  EXPECT_EQ(TestHook::editor(*doc)->saved_bytes, saved);
  // Once marked, the saved bytes are the base and nothing differs from them, so a further save
  // returns the same buffer and appends no empty update.
  EXPECT_EQ(s.save_bytes(id).value(), saved);
  EXPECT_EQ(doc->undo_steps(), 1u) << "saving keeps the history";
}

TEST(Save, UndoPastASaveAppendsToTheSavedFile) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  ASSERT_TRUE(s.apply(id, set_info("Title", "Edited")));
  auto first = s.save_bytes(id).value();
  ASSERT_TRUE(s.mark_saved(id, first, std::nullopt));
  ASSERT_TRUE(s.undo(id));
  EXPECT_TRUE(s.get(id)->is_modified());
  // The file to extend is now the first save, not the opened bytes. Going back therefore cannot
  // mean cutting the update off: a second one is appended that sets the title to its old value.
  auto second = s.save_bytes(id).value();
  auto a = text_of(first), b = text_of(second);
  ASSERT_GT(b.size(), a.size());
  EXPECT_EQ(b.substr(0, a.size()), a);
  EXPECT_EQ(count_of(b, "%%EOF"), count_of(a, "%%EOF") + 1);
  EXPECT_EQ(reread_info(second, "Title"), "Start") << "the result undoes the edit";
  EXPECT_EQ(qpdf_check(second) & ~3, 0);
  // Redo returns to the saved document itself.
  ASSERT_TRUE(s.redo(id));
  // Being modified is measured against the state that was marked saved, not against the opened
  // one: undo moves one step away from it and redo lands on it again.
  EXPECT_FALSE(s.get(id)->is_modified());
}

TEST(Save, PasswordValuesNeverLeaveTheSessionButStayInTheDocument) {
  Session s;
  std::vector<std::string> failures;
  auto id = s.open("form.pdf", std::nullopt, password_form()).value();
  auto* doc = s.get_mut(id);
  // An empty password field is none of the fields whose values need hiding.
  EXPECT_TRUE(quarn_forms::values::password_fields(TestHook::editor(*doc)->doc).empty());
  auto fields = quarn_forms::read::fields(TestHook::editor(*doc)->doc);
  ASSERT_EQ(fields.size(), 1u);
  ASSERT_TRUE(fields.front().password());
  // The user typed a password into the field.
  auto field = fields.front().object;
  // The value is written straight into the document through the hook, not through apply. The title
  // edit below then gives the session an ordinary change to save.
  ASSERT_TRUE(TestHook::editor(*doc)->doc.update_dict(field.num, field.generation, [](auto& d) {
    d.set("V", quarn_cos::object::Object(quarn_cos::object::PdfString::text("hunter2")));
  }));
  ASSERT_TRUE(s.apply(id, set_info("Title", "Form")));

  auto incremental = s.save_bytes(id).value();
  auto full = s.save_full_bytes(id).value();
  // Both kinds of save are checked in two ways: the text search finds the value where it stands
  // uncompressed, and reading the file again finds it as a field value.
  for (const auto& bytes : {incremental, full}) {
    EXPECT_EQ(text_of(bytes).find("hunter2"), std::string::npos);
    auto reread = quarn_cos::document::Document::open_as(bytes, open::kDecodeLimit).value();
    EXPECT_TRUE(quarn_forms::values::password_values(reread).empty());
  }
  // Autosave is a third way for bytes to leave the session, so its snapshots have to be blanked as
  // well.
  auto snapshots = s.autosave_snapshots(failures);
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(text_of(snapshots[0].bytes).find("hunter2"), std::string::npos);

  // What is written is the document itself while no password holds a
  // value, a blanked copy while one does.
  const auto& edited = TestHook::editor(*doc)->doc;
  auto with_value = quarn_engine::doc_state::writable(edited);
  ASSERT_TRUE(with_value);
  EXPECT_NE(&with_value->get(), &edited);
  // The incremental save was blanked when it was written, so reading it back gives a document in
  // which no password holds a value.
  const auto plain = quarn_cos::document::Document::open_as(incremental, open::kDecodeLimit).value();
  auto without = quarn_engine::doc_state::writable(plain);
  ASSERT_TRUE(without);
  EXPECT_EQ(&without->get(), &plain);

  // These bytes hold no password, yet they become the base of the open document. The typed value
  // has to be carried across, or saving would empty the field the user just filled in; carrying it
  // must not count as a new modification either.
  ASSERT_TRUE(s.mark_saved(id, incremental, std::nullopt));
  auto values = quarn_forms::values::password_values(TestHook::editor(*doc)->doc);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].second, "hunter2");
  EXPECT_FALSE(doc->is_modified());
}

TEST(Save, APasswordValueLeftOnASeparateWidgetIsBlankedToo) {
  // The field's own value is empty, but its widget still carries the typed
  // text: nothing to restore, yet the written copies must not hold it.
  quarn_testkit::PdfBuilder b;
  // Field and widget name each other through /Kids and /Parent, and the page lists the widget, so
  // both numbers are reserved before any of the three is written. The /Ff value 8192 is bit 14,
  // which marks a text field as a password field in PDF.
  auto field = b.reserve();
  auto widget = b.reserve();
  b.add_page("", 612, 792, "/Annots [" + std::to_string(widget) + " 0 R]");
  b.set(field, "<< /FT /Tx /Ff 8192 /T (pin) /Kids [" + std::to_string(widget) + " 0 R] >>");
  b.set(widget, "<< /Type /Annot /Subtype /Widget /Parent " + std::to_string(field) +
                    " 0 R /Rect [72 700 200 720] /V (hunter2) >>");
  b.add_catalog_entry("/AcroForm << /Fields [" + std::to_string(field) + " 0 R] >>");
  Session s;
  std::vector<std::string> failures;
  auto id = s.open("form.pdf", std::nullopt, shared(b.build())).value();
  const auto& open_doc = TestHook::editor(*s.get(id))->doc;
  // The two lists differ on purpose here: password_fields counts the field because of the text on
  // its widget, while password_values, which gives what is put back after a save, finds nothing.
  // Blanking has to go by the first list.
  ASSERT_EQ(quarn_forms::values::password_fields(open_doc).size(), 1u);
  EXPECT_TRUE(quarn_forms::values::password_values(open_doc).empty());
  ASSERT_TRUE(s.apply(id, set_info("Title", "Form")));
  for (const auto& bytes : {s.save_bytes(id).value(), s.save_full_bytes(id).value()}) {
    // password_fields is the list to ask, since password_values was empty even before the save and
    // would not notice text left on the widget.
    auto reread = quarn_cos::document::Document::open_as(bytes, open::kDecodeLimit).value();
    EXPECT_TRUE(quarn_forms::values::password_fields(reread).empty());
  }
  auto snapshots = s.autosave_snapshots(failures);
  ASSERT_EQ(snapshots.size(), 1u);
  auto snapshot = quarn_cos::document::Document::open_as(snapshots[0].bytes, open::kDecodeLimit).value();
  EXPECT_TRUE(quarn_forms::values::password_fields(snapshot).empty());
}

TEST(Save, BytesThatDoNotParseMoveNothing) {
  Session s;
  auto id = s.open("form.pdf", std::nullopt, password_form("kept")).value();
  ASSERT_TRUE(s.apply(id, set_info("Title", "x")));
  auto garbage = shared(quarn_testkit::to_bytes("not a pdf at all"));
  // A path is passed along with the bad bytes so that a half-finished mark would show, as the name
  // x.pdf. The checks below expect the name, the modified state, the password value and the saved
  // bytes to be untouched.
  auto r = s.mark_saved(id, garbage, "/tmp/x.pdf");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message().starts_with("the edited document could not be reopened: "));
  const auto* doc = s.get(id);
  EXPECT_TRUE(doc->is_modified());
  EXPECT_EQ(doc->name(), "form.pdf");
  EXPECT_EQ(quarn_forms::values::password_values(TestHook::editor(*doc)->doc).size(), 1u);
  EXPECT_NE(TestHook::editor(*doc)->saved_bytes, garbage);
  EXPECT_FALSE(s.check_save(id, garbage));
}

TEST(Save, CheckSaveRefusesALostPage) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf(3)).value();
  // The two-page file is a good PDF in itself; it is refused because the open document has three
  // pages.
  auto r = s.check_save(id, simple_pdf(2));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "the edited document could not be reopened: the file is not a readable PDF: the edit changed the page "
            "count from 3 to 2");
}

TEST(Save, RevertAndSnapshots) {
  Session s;
  std::vector<std::string> failures;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  EXPECT_TRUE(s.autosave_snapshots(failures).empty()) << "an unmodified document gets no snapshot";
  ASSERT_TRUE(s.apply(id, set_info("Title", "draft")));
  EXPECT_TRUE(s.has_pending_autosave());
  // Taking the snapshot settles the pending state, though the document is still modified. Pending
  // means changed since the last snapshot, not changed since the last save.
  EXPECT_EQ(s.autosave_snapshots(failures).size(), 1u);
  EXPECT_TRUE(s.autosave_snapshots(failures).empty()) << "nothing changed since the last snapshot";
  EXPECT_FALSE(s.has_pending_autosave());

  // Reverting drops the redo list together with the undo steps, since neither applies to the
  // document as first opened.
  ASSERT_TRUE(s.revert(id));
  const auto* doc = s.get(id);
  EXPECT_FALSE(doc->is_modified());
  EXPECT_EQ(doc->undo_steps(), 0u);
  EXPECT_TRUE(TestHook::editor(*doc)->redo.empty());
  EXPECT_EQ(doc->info().title, "Start");

  // Recovery makes the document modified without an edit, so nothing is pending for autosave.
  // Unlike the edit above, this state survives a revert.
  s.mark_recovered(id, "/tmp/a.pdf");
  EXPECT_TRUE(doc->is_modified());
  EXPECT_FALSE(s.has_pending_autosave());
  ASSERT_TRUE(s.revert(id));
  EXPECT_TRUE(doc->is_modified()) << "a recovered document stays modified until saved";
}

TEST(Save, ReloadKeepsIdentityAndViewSwitchesButNotHistory) {
  Session s;
  // A document ahead of the reloaded one shows that the reload keeps its place in the list: b.pdf
  // must still be at index 1.
  auto first = s.open("a.pdf", "/tmp/a.pdf", simple_pdf()).value();
  auto id = s.open("b.pdf", "/tmp/b.pdf", simple_pdf()).value();
  ASSERT_TRUE(s.apply(id, set_info("Title", "x")));
  ASSERT_TRUE(s.set_hide_text(id, true));
  ASSERT_TRUE(s.reload(id, simple_pdf(2)));
  ASSERT_EQ(s.documents.size(), 2u);
  EXPECT_EQ(s.documents[0].id(), first);
  const auto& doc = s.documents[1];
  EXPECT_EQ(doc.id(), id);
  EXPECT_EQ(doc.name(), "b.pdf");
  EXPECT_EQ(doc.path(), "/tmp/b.pdf");
  EXPECT_EQ(doc.info().pages.size(), 2u);
  EXPECT_TRUE(doc.render_config().hide_text);
  EXPECT_EQ(s.undo(id).error().message(), "nothing to undo");
  // The bytes are a good PDF, so the refusal is due to the unknown identifier alone.
  EXPECT_EQ(s.reload(doc_state::DocId{77}, simple_pdf()).error().message(),
            "the file is not a readable PDF: the document is not open");
  auto next = s.open("c.pdf", std::nullopt, simple_pdf()).value();
  EXPECT_EQ(next.value, 4u) << "the reload's temporary identifier is never given again";
}

TEST(Save, NewDocumentsAreWrittenInFullAndProved) {
  Session s;
  // The source is opened directly and not through the session, so write_new works on a document
  // that has no identifier there.
  auto source = quarn_cos::document::Document::open_as(simple_pdf(3), open::kDecodeLimit).value();
  auto bytes = s.write_new(source).value();
  auto reread = quarn_cos::document::Document::open_as(bytes, open::kDecodeLimit).value();
  EXPECT_EQ(quarn_organize::page_count(reread).value(), 3u);
  EXPECT_EQ(qpdf_check(bytes) & ~3, 0);
}

}  // namespace

namespace {

TEST(Save, UndoPastASaveThatCreatedTheInformationDictionary) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  Session s;
  auto id = s.open("bare.pdf", std::nullopt, shared(b.build())).value();
  ASSERT_TRUE(s.apply(id, set_info("Title", "Edited")));
  auto first = s.save_bytes(id).value();
  ASSERT_TRUE(s.mark_saved(id, first, std::nullopt));
  ASSERT_TRUE(s.undo(id));
  auto second = s.save_bytes(id).value();
  // The bare file was built without a title, so there is no earlier value to expect; what counts
  // is that the undone one is no longer read.
  EXPECT_NE(reread_info(second, "Title"), "Edited");
}

// A note on the second page, a layer and a bookmark, each written before the
// pages so that a full save gives them other numbers.
SharedBytes noted_pages() {
  quarn_testkit::PdfBuilder b;
  auto note = b.add("<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (Check this) /T (Ann) >>");
  auto layer = b.add("<< /Type /OCG /Name (Notes) >>");
  b.add_font("F1");
  auto first = b.add_page("BT /F1 12 Tf 72 700 Td (One) Tj ET");
  b.add_page("BT /F1 12 Tf 72 700 Td (Two) Tj ET", 612, 792, "/Annots [" + std::to_string(note) + " 0 R]");
  b.add_catalog_entry(engine_test::bookmark_and_layer_entries(b, layer, first));
  return shared(b.build());
}

// Marking saved the very bytes the session just wrote takes their pages and
// unsigned state as known, and reads the rest (renumbered by a full save)
// from them; bytes written before a later edit are not taken for it.
TEST(Save, MarkingSavedReadsTheSummaryOfTheWrittenBytes) {
  Session s;
  auto id = s.open("noted.pdf", std::nullopt, noted_pages()).value();
  // A clone is needed because the session's own summary is replaced by the saves below, and the
  // old object numbers are compared with the new ones.
  const auto opened = s.get(id)->info().clone();
  ASSERT_EQ(opened.annotations.size(), 1u);
  ASSERT_EQ(opened.layers.size(), 1u);

  ASSERT_TRUE(s.apply(id, set_info("Title", "Full")));
  auto full = s.save_full_bytes(id).value();
  ASSERT_TRUE(s.check_save(id, full));
  ASSERT_TRUE(s.mark_saved(id, full, std::nullopt));
  EXPECT_EQ(s.get(id)->current_bytes(), full);
  EXPECT_FALSE(s.get(id)->is_signed());
  // The full save gave the note and the layer other numbers. A summary kept from opening would
  // still hold the old ones, which no longer name these objects in the new base.
  EXPECT_NE(s.get(id)->info().annotations.at(0).object, opened.annotations.at(0).object);
  EXPECT_NE(s.get(id)->info().layers.at(0).id, opened.layers.at(0).id);
  expect_summary_read_anew(s, id, "saved in full");

  ASSERT_TRUE(s.apply(id, set_info("Title", "Appended")));
  auto update = s.save_bytes(id).value();
  // No check_save comes before this mark: checking first is not a condition for marking, and the
  // bytes are then read here.
  ASSERT_TRUE(s.mark_saved(id, update, std::nullopt));
  EXPECT_EQ(s.get(id)->info().title, "Appended");
  expect_summary_read_anew(s, id, "saved as an update");

  // Written, then edited before being marked saved: the file is what the
  // document becomes, as read from it.
  ASSERT_TRUE(s.apply(id, set_info("Title", "Stale")));
  auto stale = s.save_full_bytes(id).value();
  ASSERT_TRUE(s.apply(id, set_info("Title", "Newer")));
  ASSERT_TRUE(s.mark_saved(id, stale, std::nullopt));
  EXPECT_EQ(s.get(id)->info().title, "Stale");
  expect_summary_read_anew(s, id, "marked after a later edit");

  // Undone past the full save: the summary is the original file's again.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(s.undo(id)) << i;
  // The four undos took back Newer, Stale, Appended and Full, one step for each apply; the three
  // marks in between added no steps. With the full save undone, the note has its first object
  // number again.
  EXPECT_EQ(s.get(id)->info().annotations.at(0).object, opened.annotations.at(0).object);
  expect_summary_read_anew(s, id, "undone past the saves");
}

// The check before writing reads the bytes as a document; marking those
// very bytes saved takes that reading, marking any other bytes reads them,
// and a reading of bytes never marked saved is let go at the next save.
TEST(Save, MarkingSavedTakesTheCheckedReadingOfTheSameBytesOnly) {
  Session s;
  auto id = s.open("noted.pdf", std::nullopt, noted_pages()).value();
  // Looks the editor up on each call, as marking can change the document's source, and returns its
  // own copy of the pointer. That copy is gone when the calling statement ends, so it does not
  // disturb the use count tested below.
  auto source_of = [&] { return TestHook::editor(*s.get(id))->doc.source; };

  ASSERT_TRUE(s.apply(id, set_info("Title", "Checked")));
  auto checked = s.save_full_bytes(id).value();
  ASSERT_TRUE(s.check_save(id, checked));
  ASSERT_TRUE(s.apply(id, set_info("Title", "Marked")));
  auto marked = s.save_full_bytes(id).value();
  // A count of 1 means the local variable is the sole owner. A reading still kept by the session
  // would share the buffer and make it at least 2.
  EXPECT_EQ(checked.use_count(), 1) << "the checked reading outlived the next save";
  ASSERT_TRUE(s.mark_saved(id, marked, std::nullopt));
  EXPECT_EQ(source_of(), marked);
  EXPECT_EQ(s.get(id)->info().title, "Marked");

  ASSERT_TRUE(s.apply(id, set_info("Title", "Other")));
  auto other = s.save_full_bytes(id).value();
  ASSERT_TRUE(s.check_save(id, other));
  // The reading at hand is of the other bytes, while older ones are marked. Taking it without
  // comparing buffers would leave the title at Other instead of Checked.
  ASSERT_TRUE(s.mark_saved(id, checked, std::nullopt));
  EXPECT_EQ(source_of(), checked) << "the reading of other bytes was taken";
  EXPECT_EQ(s.get(id)->info().title, "Checked");
  expect_summary_read_anew(s, id, "marked other bytes than checked");

  // The ordinary path, once for each kind of save: the same buffer is written, checked and marked.
  // The update in the second round is appended to the full save of the first.
  for (bool full : {true, false}) {
    ASSERT_TRUE(s.apply(id, set_info("Title", full ? "Full" : "Update")));
    auto bytes = (full ? s.save_full_bytes(id) : s.save_bytes(id)).value();
    ASSERT_TRUE(s.check_save(id, bytes));
    ASSERT_TRUE(s.mark_saved(id, bytes, std::nullopt));
    EXPECT_EQ(source_of(), bytes);
    EXPECT_FALSE(s.get(id)->is_modified());
    expect_summary_read_anew(s, id, full ? "checked and marked, full" : "checked and marked, update");
  }
  // Edits go on from the marked reading: an update appends to those bytes.
  const auto base = source_of();
  ASSERT_TRUE(s.apply(id, set_info("Title", "After")));
  auto after = s.save_bytes(id).value();
  // The length is asserted first because the comparison below reads as many bytes from the new
  // file as the base has, and would run past the end of a shorter one.
  ASSERT_GT(after->size(), base->size());
  EXPECT_TRUE(std::equal(base->begin(), base->end(), after->begin()));
  EXPECT_EQ(reread_info(after, "Title"), "After");
  EXPECT_EQ(qpdf_check(after) & ~3, 0);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
