#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_organize/info.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using session::Session;

namespace {

std::vector<std::string> labels(const std::vector<history::Entry>& stack) {
  std::vector<std::string> out;
  for (const auto& e : stack) out.push_back(e.label.text);
  return out;
}

std::string title(const Session& s, doc_state::DocId id) {
  return quarn_organize::info(TestHook::editor(*s.get(id))->doc, "Title").value_or("");
}

// The information entries read alike on opening and after an edit: a
// Title that is not text reads from the metadata packet, a padded one
// trimmed.
TEST(Apply, TheSummarysInformationEntriesReadAsAfterAnEditFromTheStart) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  const std::string packet =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt>"
      "<rdf:li xml:lang=\"x-default\">FromXMP</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>";
  const auto metadata = b.add_stream("/Type /Metadata /Subtype /XML", packet);
  b.add_catalog_entry("/Metadata " + std::to_string(metadata) + " 0 R");
  const auto info = b.add("<< /Title /Report /Author (  Ann  ) >>");
  Session s;
  auto id = s.open("a.pdf", std::nullopt, shared(b.build({.trailer_extra = "/Info " + std::to_string(info) + " 0 R"})))
                .value();
  const auto* doc = s.get(id);
  for (const char* when : {"opened", "after an edit"}) {
    SCOPED_TRACE(when);
    EXPECT_EQ(doc->info().title, "FromXMP");
    EXPECT_EQ(doc->info().author, "Ann");
    ASSERT_TRUE(s.apply(id, set_info("Subject", "Figures")));
  }
}

TEST(Apply, AnEditBecomesOneLabelledStepAndRefreshesTheSummary) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  const auto* doc = s.get(id);
  auto pool_threads = doc->render_pool().threads();
  ASSERT_TRUE(s.apply(id, set_info("Title", "Quarterly report")));
  EXPECT_EQ(title(s, id), "Quarterly report");
  EXPECT_EQ(doc->info().title, "Quarterly report");
  EXPECT_TRUE(doc->is_modified());
  EXPECT_EQ(doc->changes(), 1u);
  ASSERT_EQ(doc->undo_steps(), 1u);
  EXPECT_EQ(TestHook::editor(*doc)->undo[0].label.text, "Change Title");
  EXPECT_EQ(TestHook::editor(*doc)->undo[0].scope, history::Scope::Info);
  EXPECT_NE(doc->current_bytes(), TestHook::editor(*doc)->saved_bytes);
  // Information values are not drawn: the pool is kept.
  EXPECT_EQ(doc->render_pool().threads(), pool_threads);

  ASSERT_TRUE(s.apply(id, set_info("Author", "Ann")));
  EXPECT_EQ(TestHook::editor(*doc)->undo[1].label.text, "Change Author");
  EXPECT_EQ(doc->info().author, "Ann");

  // A blank value removes the entry, as removing a custom property from the
  // properties sheet asks; a value is stored trimmed.
  ASSERT_TRUE(s.apply(id, set_info("Client", "  Acme ")));
  EXPECT_EQ(quarn_organize::info(TestHook::editor(*doc)->doc, "Client"), std::optional<std::string>("Acme"));
  ASSERT_TRUE(s.apply(id, set_info("Client", "")));
  EXPECT_FALSE(quarn_organize::has_info(TestHook::editor(*doc)->doc, "Client"));
}

TEST(Apply, TheHundredAndFirstEditDropsTheOldestStep) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  for (int i = 0; i < 101; ++i) ASSERT_TRUE(s.apply(id, set_info("K" + std::to_string(i), "v")));
  const auto& ed = *TestHook::editor(*s.get(id));
  ASSERT_EQ(ed.undo.size(), 100u);
  EXPECT_EQ(ed.undo.front().label.text, "Change K1");
  EXPECT_EQ(ed.undo.front().label.detail, "K1");
  EXPECT_EQ(ed.undo.front().label.key, "Change {key}");
  EXPECT_EQ(ed.undo.back().label.text, "Change K100");
  EXPECT_EQ(s.get(id)->changes(), 101u);
}

TEST(Apply, ARefusedEditKeepsBothStacksAndClearsTheNotices) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  ASSERT_TRUE(s.apply(id, set_info("Title", "one")));
  ASSERT_TRUE(s.apply(id, set_info("Title", "two")));
  ASSERT_TRUE(s.undo(id));
  auto* doc = s.get_mut(id);
  TestHook::notices(*doc).emplace_back().value.emplace<document::BackdropsLeftOff>(document::BackdropsLeftOff{{3}});
  auto changes = doc->changes();

  // A batch whose second edit is refused keeps nothing of the first.
  edit::Batch batch{"Set up", {set_info("Subject", "kept?"), set_info("Bad Key", "x")}};
  auto r = s.apply(id, batch);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "a custom property name can't contain ' '");
  EXPECT_TRUE(doc->notices().empty());
  EXPECT_EQ(labels(TestHook::editor(*doc)->undo), std::vector<std::string>{"Change Title"});
  EXPECT_EQ(labels(TestHook::editor(*doc)->redo), std::vector<std::string>{"Change Title"});
  EXPECT_EQ(title(s, id), "one");
  EXPECT_FALSE(quarn_organize::info(TestHook::editor(*doc)->doc, "Subject"));
  EXPECT_EQ(doc->changes(), changes);
}

TEST(Apply, ReadOnlyDocumentsRefuseEveryEditWithTheirReason) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  auto* doc = s.get_mut(id);
  TestHook::editor(*doc).reset();
  TestHook::read_only_reason(*doc) = "the cross-reference data is damaged";
  EXPECT_EQ(s.apply(id, set_info("Title", "x")).error().message(),
            "this document can't be edited: the cross-reference data is damaged");
  EXPECT_EQ(s.undo(id).error().message(), "nothing to undo");
  EXPECT_EQ(s.redo(id).error().message(), "nothing to redo");
}

// A document whose bytes can no longer be written: the object layer refuses
// to save a document opened under a decode limit below 1 GiB.
void break_writing(Session& s, doc_state::DocId id) { TestHook::editor(*s.get_mut(id))->doc.stream_limit = 1000; }

TEST(Apply, AFailedRefreshRollsTheCommitBack) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  ASSERT_TRUE(s.apply(id, set_info("Title", "one")));
  auto* doc = s.get_mut(id);
  auto changes = doc->changes();
  break_writing(s, id);
  auto r = s.apply(id, set_info("Title", "two"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), error::EditError::Kind::WriteFailed);
  EXPECT_TRUE(r.error().message().starts_with("the edited document could not be written: ")) << r.error().message();
  EXPECT_EQ(title(s, id), "one");
  EXPECT_EQ(labels(TestHook::editor(*doc)->undo), std::vector<std::string>{"Change Title"});
  EXPECT_EQ(doc->changes(), changes);
  EXPECT_EQ(doc->info().title, "one");
}

TEST(Apply, ARolledBackCommitKeepsTheRedoStackAndTheOldestStep) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(s.apply(id, set_info("K" + std::to_string(i), "v")));
  auto* doc = s.get_mut(id);
  break_writing(s, id);
  ASSERT_FALSE(s.apply(id, set_info("Title", "lost")));
  ASSERT_EQ(doc->undo_steps(), 100u);
  EXPECT_EQ(TestHook::editor(*doc)->undo.front().label.text, "Change K0");
  EXPECT_EQ(*doc->undo_label(), "Change K99");

  TestHook::editor(*doc)->doc.stream_limit = open::kDecodeLimit;
  ASSERT_TRUE(s.undo(id));
  break_writing(s, id);
  ASSERT_FALSE(s.apply(id, set_info("Title", "lost")));
  EXPECT_EQ(labels(TestHook::editor(*doc)->redo), std::vector<std::string>{"Change K99"});
  EXPECT_EQ(doc->undo_steps(), 99u);
  TestHook::editor(*doc)->doc.stream_limit = open::kDecodeLimit;
  EXPECT_EQ(s.redo(id).value().text, "Change K99");
}

// The first page's content as it now stands, its streams joined.
std::string first_page_content(const Session& s, doc_state::DocId id) {
  const auto& doc = TestHook::editor(*s.get(id))->doc;
  auto pages = quarn_model::pages(doc);
  if (pages.empty() || !pages[0].dict.get("Contents")) return {};
  std::string out;
  for (auto& part : quarn_cos::budget::DecodeBudget::page().decode_contents(doc, *pages[0].dict.get("Contents")))
    if (part) out.append(part->begin(), part->end());
  return out;
}

// A paragraph rewritten without a cover colour is covered with the paper
// sampled around it: text laid invisibly over a page can then be edited
// without naming one, and gets black ink where the sampled ink has too
// little contrast. A visible paragraph keeps the colour of its own lines.
TEST(Apply, AnEditedParagraphTakesTheColoursAroundIt) {
  struct Case {
    const char* what;
    const char* content;
    const char* cover;  // the colour of the cover, if one is drawn
    std::size_t covers;  // how often the colour at least stands in the content
    const char* ink;
  } cases[] = {
      {"invisible text on white paper", "BT 3 Tr /F1 24 Tf 72 700 Td (Hello world) Tj ET", "1 1 1 rg", 1, "0 0 0 rg"},
      {"invisible text on a blue band", "0 0 1 rg 0 650 612 100 re f BT 3 Tr /F1 24 Tf 72 700 Td (Hello world) Tj ET",
       "0 0 1 rg", 2, "0 0 0 rg"},
      {"red visible text", "BT 1 0 0 rg /F1 24 Tf 72 700 Td (Hello world) Tj ET", nullptr, 0, "1 0 0 rg"},
  };
  for (const auto& c : cases) {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    b.add_page(c.content);
    Session s;
    auto id = s.open("a.pdf", std::nullopt, shared(b.build())).value();
    auto done = s.apply(id, edit::Edit{edit::RewriteParagraph{{}, "Hello there", 0, 0}});
    ASSERT_TRUE(done) << c.what << ": " << done.error().message();
    const std::string content = first_page_content(s, id);
    EXPECT_NE(content.find("there"), std::string::npos) << c.what << "\n" << content;
    if (c.cover) {
      std::size_t found = 0;
      for (auto at = content.find(c.cover); at != std::string::npos; at = content.find(c.cover, at + 1)) ++found;
      EXPECT_GE(found, c.covers) << c.what << "\n" << content;
      // The cover is the filled box drawn in that colour before the text.
      EXPECT_NE(content.find("q\n" + std::string(c.cover) + "\n"), std::string::npos) << c.what << "\n" << content;
    }
    EXPECT_NE(content.find(c.ink), std::string::npos) << c.what << "\n" << content;
  }
}

TEST(Undo, StepsComeBackNewestFirstAndRedoOldestFirst) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  EXPECT_EQ(s.undo(id).error().message(), "nothing to undo");
  EXPECT_EQ(s.undo(doc_state::DocId{42}).error().message(), "no such document");
  for (auto key : {"Author", "Subject", "Keywords"}) ASSERT_TRUE(s.apply(id, set_info(key, "x")));
  const auto* doc = s.get(id);
  EXPECT_EQ(s.undo(id)->text, "Change Keywords");
  EXPECT_EQ(s.undo(id)->text, "Change Subject");
  EXPECT_EQ(s.undo(id)->text, "Change Author");
  EXPECT_EQ(s.undo(id).error().message(), "nothing to undo");
  EXPECT_FALSE(doc->is_modified()) << "back at the opened state";
  EXPECT_FALSE(doc->info().author);
  EXPECT_EQ(s.redo(id)->text, "Change Author");
  EXPECT_EQ(doc->info().author, "x");
  EXPECT_EQ(s.redo(id)->text, "Change Subject");
  EXPECT_EQ(s.redo(id)->text, "Change Keywords");
  EXPECT_EQ(s.redo(id).error().message(), "nothing to redo");
  EXPECT_TRUE(doc->is_modified());
  EXPECT_EQ(doc->undo_steps(), 3u);

  // A new edit after an undo clears what could be redone.
  ASSERT_TRUE(s.undo(id));
  ASSERT_TRUE(s.apply(id, set_info("Creator", "y")));
  EXPECT_TRUE(TestHook::editor(*doc)->redo.empty());
}

// Moving a step keeps the sum of the two stacks: the limit of 100 belongs to
// apply alone. A refused undo leaves the notices and the change count alone;
// a successful one clears the notices the undone edit left.
TEST(Undo, StepsMoveBetweenFullStacksAndClearTheNotices) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  auto* doc = s.get_mut(id);
  TestHook::notices(*doc).emplace_back().value.emplace<document::BackdropsLeftOff>(document::BackdropsLeftOff{{1}});
  EXPECT_EQ(s.undo(id).error().message(), "nothing to undo");
  EXPECT_EQ(s.redo(id).error().message(), "nothing to redo");
  EXPECT_EQ(doc->notices().size(), 1u);
  EXPECT_EQ(doc->changes(), 0u);

  for (int i = 0; i < 100; ++i) ASSERT_TRUE(s.apply(id, set_info("K" + std::to_string(i), "v")));
  ASSERT_EQ(doc->undo_steps(), 100u);
  TestHook::notices(*doc).emplace_back().value.emplace<document::BackdropsLeftOff>(document::BackdropsLeftOff{{2}});
  auto changes = doc->changes();
  EXPECT_EQ(s.undo(id)->text, "Change K99");
  EXPECT_TRUE(doc->notices().empty());
  EXPECT_EQ(doc->changes(), changes + 1);
  EXPECT_EQ(s.redo(id)->text, "Change K99");
  EXPECT_EQ(doc->changes(), changes + 2);
  EXPECT_EQ(doc->undo_steps(), 100u);
  EXPECT_TRUE(TestHook::editor(*doc)->redo.empty());
  EXPECT_EQ(TestHook::editor(*doc)->undo.front().label.text, "Change K0");
}

TEST(Undo, AFailedRefreshPutsTheStepBack) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  ASSERT_TRUE(s.apply(id, set_info("Title", "one")));
  ASSERT_TRUE(s.apply(id, set_info("Title", "two")));
  auto* doc = s.get_mut(id);
  // The snapshot the undo would restore can't be written.
  TestHook::editor(*doc)->undo.back().snapshot.stream_limit = 1000;
  auto changes = doc->changes();
  auto r = s.undo(id);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), error::EditError::Kind::WriteFailed);
  EXPECT_TRUE(r.error().message().starts_with("the edited document could not be written: ")) << r.error().message();
  EXPECT_EQ(title(s, id), "two");
  EXPECT_EQ(*doc->undo_label(), "Change Title");
  EXPECT_EQ(doc->undo_steps(), 2u);
  EXPECT_TRUE(TestHook::editor(*doc)->redo.empty());
  EXPECT_EQ(doc->changes(), changes);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
