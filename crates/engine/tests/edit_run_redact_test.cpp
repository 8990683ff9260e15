/*
 * Builds small PDFs in memory, runs sanitising and redaction edits on them through a session, and
 * checks that what was removed is gone from both the working document and the saved bytes. The
 * fixtures plant the content to remove; the tests then read the live document through TestHook or
 * reopen the saved bytes as a second document. Undo is judged by comparing the session's current
 * bytes with those held before the edit. Several checks also follow the document's demand for a
 * full rewrite, which a removal raises and an undo or a recorded save clears.
 */
#include <gtest/gtest.h>

#include <string>

#include "helpers.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_redact/redact.hpp"
#include "quarn_redact/sanitize.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using quarn_cos::document::Document;
using quarn_redact::sanitize::Hidden;
using session::Session;

namespace {

// The generation is fixed at 0, which suits objects the builder has just numbered: 7 gives "7 0
// R".
std::string ref(std::uint32_t n) { return std::to_string(n) + " 0 R"; }

// Metadata, a script, a Screen annotation's action, an invisible text layer
// and, when asked, a redaction mark with an area and one without.
SharedBytes hiding_pdf(bool mark_with_area) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  auto info = b.add("<< /Title (Secret title) >>");
  auto xmp = b.add_stream("/Type /Metadata /Subtype /XML", "<x/>");
  auto screen = b.add("<< /Type /Annot /Subtype /Screen /Rect [0 0 9 9] /A << /S /JavaScript /JS (x) >> >>");
  // Without a /Rect this annotation has no area to redact. It is on the page whatever the flag
  // says, so tests can tell it apart from a real mark.
  auto no_area = b.add("<< /Type /Annot /Subtype /Redact >>");
  auto with_area = b.add("<< /Type /Annot /Subtype /Redact /Rect [0 0 50 50] >>");
  std::string annots = ref(screen) + " " + ref(no_area) + (mark_with_area ? " " + ref(with_area) : "");
  // Text render mode 3 neither fills nor strokes, which makes the second string invisible. The
  // mode outlasts ET, so the visible string has to come first or it would be hidden as well.
  b.add_page("BT /F1 12 Tf 72 700 Td (Shown) Tj ET BT /F1 12 Tf 3 Tr 72 600 Td (Hidden words) Tj ET", 612, 792,
             "/Annots [" + annots + "]");
  b.add_catalog_entry("/Metadata " + ref(xmp) + " /OpenAction << /S /JavaScript /JS (y) >>");
  return shared(b.build({.trailer_extra = "/Info " + ref(info)}));
}

// Reads the first page only, and expects it to have /Contents whose streams all decode, since
// nothing is tested before it is dereferenced.
std::string page_text(const Document& doc) {
  auto page = quarn_model::pages(doc).at(0);
  std::string out;
  auto contents = doc.resolve(*page.dict.get("Contents"));
  std::vector<quarn_cos::object::Object> entries;
  // /Contents may be one stream or an array of them. The single form is pushed unresolved, so both
  // forms go through the same loop.
  if (const auto* arr = contents->as_array())
    entries = *arr;
  else
    entries.push_back(*page.dict.get("Contents"));
  for (const auto& e : entries) {
    auto data = doc.resolve(e)->as_stream()->decoded();
    out.append(data->begin(), data->end());
  }
  return out;
}

TEST(EditRunRedact, RemovingHiddenInformationSavesInFullAndUndoesInOneStep) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, hiding_pdf(false)).value();
  std::vector<Hidden> all(quarn_redact::sanitize::kHiddenKinds.begin(), quarn_redact::sanitize::kHiddenKinds.end());
  auto applied = s.apply(id, edit::RemoveHidden{all});
  ASSERT_TRUE(applied) << applied.error().message();
  // The refresh after the edit keeps the demand for a full rewrite.
  EXPECT_TRUE(TestHook::editor(*s.get(id))->doc.full_save_required());
  // The invisible text must leave the content stream itself; a page that merely looks the same
  // would not pass.
  EXPECT_EQ(page_text(TestHook::editor(*s.get(id))->doc).find("Hidden words"), std::string::npos);

  auto saved = s.save_bytes(id);
  ASSERT_TRUE(saved) << saved.error().message();
  // The raw bytes are searched, not the parsed document, so an old plain-text object left behind
  // without any reference to it would be found too.
  EXPECT_EQ(text_of(*saved).find("Secret title"), std::string::npos);
  EXPECT_EQ(text_of(*saved).find("/OpenAction"), std::string::npos);
  auto reopened = s.open("b.pdf", std::nullopt, *saved);
  ASSERT_TRUE(reopened);
  const auto& doc = TestHook::editor(*s.get(*reopened))->doc;
  // Saving stamps the modification date into a fresh information
  // dictionary; nothing else of the metadata comes back.
  for (const auto& [kind, n] : quarn_redact::sanitize::scan(doc).counts())
    EXPECT_EQ(n, kind == Hidden::Metadata && doc.trailer.contains("Info") ? 1u : 0u) << quarn_redact::sanitize::id(kind);
  // The dictionary may be absent. If present, it must be the fresh one, without the fixture's
  // title.
  if (const auto* value = doc.trailer.get("Info")) {
    auto info = doc.dict(*value);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->contains("Title"));
  }
  // The second list holds redaction annotations that do not count as marks. The fixture has one
  // without an area, and the removal must take that as well.
  EXPECT_TRUE(quarn_redact::marks_checked(doc).second.empty());

  // Once saved, the next save may append again.
  ASSERT_TRUE(s.mark_saved(id, *saved, std::nullopt));
  EXPECT_FALSE(TestHook::editor(*s.get(id))->doc.full_save_required());
}

TEST(EditRunRedact, UndoRestoresTheDocumentBeforeSanitising) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, hiding_pdf(false)).value();
  // Held across the edit and compared by content afterwards, so undo has to give back the same
  // bytes and not just an equivalent document.
  auto before = s.get(id)->current_bytes();
  auto applied = s.apply(id, edit::Sanitize{});
  ASSERT_TRUE(applied) << applied.error().message();
  EXPECT_NE(*s.get(id)->current_bytes(), *before);
  ASSERT_TRUE(s.undo(id));
  EXPECT_EQ(*s.get(id)->current_bytes(), *before);
  // The demand for a full rewrite belongs to the undone step and must go with it.
  EXPECT_FALSE(TestHook::editor(*s.get(id))->doc.full_save_required());
}

// Removing hidden information applies pending marks first.
TEST(EditRunRedact, PendingMarksAreAppliedBySanitising) {
  // The two edits reach the marks by different routes: a full sanitise, and a removal that names
  // redaction marks as its one kind.
  for (const edit::Edit& e : {edit::Edit{edit::Sanitize{}}, edit::Edit{edit::RemoveHidden{{Hidden::RedactionMarks}}}}) {
    Session s;
    auto id = s.open("a.pdf", std::nullopt, hiding_pdf(true)).value();
    auto applied = s.apply(id, e);
    ASSERT_TRUE(applied) << applied.error().message();
    EXPECT_TRUE(quarn_redact::marks(TestHook::editor(*s.get(id))->doc).empty());
  }
}

// Both marks cover x 60 to 200 and y 690 to 720. Text starting at (72, 700) lies inside, while
// "Kept" starts at x 300, clear of the right edge. Only the first page's mark carries overlay
// text.
SharedBytes marked_pdf() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  auto one = b.add("<< /Type /Annot /Subtype /Redact /Rect [60 690 200 720] /IC [0 0 0] /OverlayText (Gone) >>");
  auto two = b.add("<< /Type /Annot /Subtype /Redact /Rect [60 690 200 720] /IC [0 0 0] >>");
  b.add_page("BT /F1 12 Tf 72 700 Td (Secret) Tj ET BT /F1 12 Tf 300 700 Td (Kept) Tj ET", 612, 792,
             "/Annots [" + ref(one) + "]");
  b.add_page("BT /F1 12 Tf 72 700 Td (Other) Tj ET", 612, 792, "/Annots [" + ref(two) + "]");
  return shared(b.build());
}

// Applying is one undo step; it can be limited to pages; the render check
// leaves the overlay's own text out.
TEST(EditRunRedact, ApplyingMarksIsOneStep) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, marked_pdf()).value();
  const auto before = s.get(id)->current_bytes();
  // Page and index count from zero, so this names the first mark of the first page and leaves the
  // second page's mark pending.
  auto applied = s.apply(id, edit::ApplyRedactions{std::vector<edit::Target>{{.page = 0, .index = 0}}});
  ASSERT_TRUE(applied) << applied.error().message();
  const auto& doc = TestHook::editor(*s.get(id))->doc;
  EXPECT_EQ(page_text(doc).find("Secret"), std::string::npos);
  EXPECT_NE(page_text(doc).find("Kept"), std::string::npos);
  ASSERT_EQ(quarn_redact::marks(doc).size(), 1u);
  // The remaining mark is the one on the second page, which shows that the limit was honoured.
  EXPECT_EQ(quarn_redact::marks(doc)[0].page, 1u);
  EXPECT_TRUE(doc.full_save_required());
  ASSERT_TRUE(s.undo(id));
  EXPECT_EQ(*s.get(id)->current_bytes(), *before);
  EXPECT_EQ(quarn_redact::marks(TestHook::editor(*s.get(id))->doc).size(), 2u);
  // Without targets the edit takes every pending mark. The undo has just brought both back, so
  // none may remain.
  ASSERT_TRUE(s.apply(id, edit::ApplyRedactions{}));
  EXPECT_TRUE(quarn_redact::marks(TestHook::editor(*s.get(id))->doc).empty());
  // With nothing left to apply the edit is refused, not recorded as an empty step.
  auto again = s.apply(id, edit::ApplyRedactions{});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "there are no redaction marks to apply");
}

// Takes marks away without applying them, and a second try is refused with the same sentence that
// applying uses.
TEST(EditRunRedact, ClearingMarks) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, hiding_pdf(true)).value();
  auto applied = s.apply(id, edit::RemoveRedactionMarks{});
  ASSERT_TRUE(applied) << applied.error().message();
  const auto& doc = TestHook::editor(*s.get(id))->doc;
  EXPECT_TRUE(quarn_redact::marks(doc).empty());
  // The mark without an area is no mark, so it stays.
  EXPECT_EQ(quarn_redact::marks_checked(doc).second.size(), 1u);

  auto again = s.apply(id, edit::RemoveRedactionMarks{});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "there are no redaction marks to apply");
}

}  // namespace

namespace {

// Earlier revisions may still hold what a removal took out: the save after
// it writes one revision, even when nothing else changed.
TEST(EditRunRedact, SanitisingLeavesOneRevisionInTheSavedFile) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  auto first = quarn_testkit::open_document(b);
  auto page = quarn_model::pages(first).at(0);
  // Changing a copy of the page and storing it under the same object number gives the incremental
  // write something to append: a second revision of that page.
  auto turned = page.dict;
  turned.set("Rotate", quarn_cos::object::Object(90));
  first.set(page.id.num, page.id.generation, quarn_cos::object::Object(std::move(turned)));
  // No modification date: the file has nothing a sanitising would remove.
  auto appended = quarn_cos::writer::write_incremental(first, {});
  ASSERT_TRUE(appended);
  // Makes sure the input really has two revisions. Otherwise the single end marker expected after
  // saving would prove nothing.
  ASSERT_EQ(count_of(text_of(shared(*appended)), "%%EOF"), 2u);
  Session s;
  auto reopened = s.open("b.pdf", std::nullopt, shared(std::move(*appended))).value();

  auto applied = s.apply(reopened, edit::Sanitize{});
  ASSERT_TRUE(applied) << applied.error().message();
  auto saved = s.save_bytes(reopened);
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(count_of(text_of(*saved), "%%EOF"), 1u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
