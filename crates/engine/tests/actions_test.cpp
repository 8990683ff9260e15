/*
 * Checks how action steps are named and listed, and what running them does to a session's
 * documents, undo history and log. Most tests open a small generated PDF in a new Session, run
 * steps made by Step::from_id through apply_step, and compare the results. A step's result is an
 * error, nothing when the document keeps its identifier, or the new identifier that replaces it.
 * The log is passed in by the caller and appended to, so its lines show how far the steps got. Two
 * tests call actions::detail directly to feed in outcomes that are hard to bring about with a real
 * file.
 */
#include "quarn_engine/actions.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "actions_detail.hpp"
#include "helpers.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/paths.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using actions::Step;
using actions::StepKind;
using error::EditError;
using session::Session;

namespace {

std::vector<std::string> ids(const std::vector<Step>& steps) {
  std::vector<std::string> out;
  for (const auto& s : steps) out.emplace_back(s.id());
  return out;
}

// The Title entry as written (an empty title is not read back as absent).
std::optional<std::string> title_of(const Session& s, doc_state::DocId id) {
  // Reads the editor's own document rather than the summary from info(), so the test sees the
  // entry itself. The trailer's Info and its Title are both resolved, as either may be a
  // reference.
  const auto& doc = TestHook::editor(*s.get(id))->doc;
  const auto* entry = doc.trailer.get("Info");
  if (!entry) return std::nullopt;
  auto info = doc.resolve(*entry);
  const auto* dict = info->as_dict();
  const auto* title = dict ? dict->get("Title") : nullptr;
  if (!title) return std::nullopt;
  auto value = doc.resolve(*title);
  if (const auto* text = value->as_string()) return text->to_text();
  return std::nullopt;
}

TEST(ActionSteps, FromIdMatchesExactlyAndKeepsTextOnlyForTextKinds) {
  // A case without a kind is an identifier that from_id must refuse; `kept` is the text the step
  // should hold afterwards.
  struct Case {
    const char* id;
    const char* text;
    std::optional<StepKind> kind;
    const char* kept;
  };
  // Spaces and line breaks in a text must survive unchanged, while text given to a kind that takes
  // none is dropped. A capital letter, a trailing space, a label and an empty string are all
  // refused as identifiers.
  const Case cases[] = {
      {"add_footer", "  Page <<1>>  ", StepKind::AddFooter, "  Page <<1>>  "},
      {"run_javascript", "app.alert(1);\n", StepKind::RunJavascript, "app.alert(1);\n"},
      {"set_title", "", StepKind::SetTitle, ""},
      {"sanitize", "ignored", StepKind::Sanitize, ""},
      {"reduce_file_size", "x", StepKind::ReduceFileSize, ""},
      {"Sanitize", "", std::nullopt, ""},
      {"add_footer ", "", std::nullopt, ""},
      {"Add footer", "", std::nullopt, ""},
      {"", "", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto step = Step::from_id(c.id, c.text);
    ASSERT_EQ(step.has_value(), c.kind.has_value()) << c.id;
    // Both sides are known to be empty here, and the checks below would read through an empty
    // optional.
    if (!step) continue;
    EXPECT_EQ(step->kind, *c.kind) << c.id;
    EXPECT_EQ(step->text, c.kept) << c.id;
  }
}

TEST(ActionSteps, AllListsEveryKindOnceWithTheHeaderBeforeTheFooter) {
  auto all = Step::all();
  // The order is part of what is tested.
  EXPECT_EQ(ids(all), (std::vector<std::string>{"recognize_text", "reduce_file_size", "remove_hidden_information",
                                                "sanitize", "flatten_comments", "flatten_fields", "add_watermark",
                                                "add_header", "add_footer", "set_title", "detect_form_fields",
                                                "run_javascript"}));
  std::vector<std::string> labels, with_text;
  for (const auto& step : all) {
    EXPECT_TRUE(step.text.empty()) << step.id();
    // Every identifier leads back to its own kind.
    EXPECT_EQ(Step::from_id(step.id(), "")->kind, step.kind) << step.id();
    labels.emplace_back(step.label());
    if (Step::has_text(step.kind)) with_text.emplace_back(step.id());
  }
  // The same labels begin the log lines compared in the tests below, so a change of wording here
  // shows up there too.
  EXPECT_EQ(labels, (std::vector<std::string>{"Recognize text", "Reduce file size", "Remove hidden information",
                                              "Sanitize document", "Flatten comments", "Flatten form fields",
                                              "Add watermark", "Add header", "Add footer", "Set document title",
                                              "Detect form fields", "Run a JavaScript"}));
  EXPECT_EQ(with_text, (std::vector<std::string>{"add_watermark", "add_header", "add_footer", "set_title",
                                                 "run_javascript"}));
}

TEST(ActionSteps, BuiltInActionsInOrder) {
  struct Expected {
    const char* name;
    std::vector<std::string> steps;
    // Compared with the text of the action's last step, the one that carries text in the actions
    // that have any.
    std::string text;
  };
  const Expected expected[] = {
      {"Prepare for Distribution", {"remove_hidden_information", "flatten_comments", "flatten_fields"}, ""},
      {"Optimize Scanned Documents", {"recognize_text", "reduce_file_size"}, ""},
      {"Add Page Numbers", {"add_footer"}, "Page <<1>> of <<n>>"},
      {"Mark as Confidential", {"add_watermark"}, "CONFIDENTIAL"},
      {"Sanitize Documents", {"sanitize"}, ""},
  };
  auto actions = actions::builtin();
  // This has to stop the test, because the loop indexes `expected` by the position of the action.
  ASSERT_EQ(actions.size(), std::size(expected));
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const auto& a = actions[i];
    EXPECT_EQ(a.name, expected[i].name);
    EXPECT_FALSE(a.description.empty()) << a.name;
    EXPECT_TRUE(a.builtin) << a.name;
    EXPECT_EQ(ids(a.steps), expected[i].steps) << a.name;
    EXPECT_EQ(a.steps.back().text, expected[i].text) << a.name;
    // A copy must equal its source, which exercises the comparison of actions as a whole.
    auto copy = a;
    EXPECT_EQ(copy, a);
  }
  // Index 4 is "Sanitize Documents", the last in the list above.
  EXPECT_EQ(actions[4].description,
            "Remove hidden information, metadata, scripts and embedded content, and rewrite the files.");
}

TEST(ActionSteps, SetTitleIsOneUndoableStepEvenWithAnEmptyTitle) {
  for (const char* title : {"Quarterly", ""}) {
    Session s;
    auto id = s.open("t.pdf", std::nullopt, simple_pdf()).value();
    // Starting with a line already in the log shows that a step appends and does not clear what
    // came before.
    std::vector<std::string> log{"earlier line"};
    auto r = actions::apply_step(s, id, *Step::from_id("set_title", title), log);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, std::nullopt) << "the document keeps its identifier";
    EXPECT_EQ(log, (std::vector<std::string>{"earlier line", "Set document title"}));
    // An empty title leaves the document without one.
    EXPECT_EQ(title_of(s, id).value_or(""), std::string(title));
    // The empty title counts as an edit as well: it adds an undo step like the other one.
    ASSERT_EQ(s.get(id)->undo_steps(), 1u);
    // The undo label comes from the edit and differs from the step's own label, "Set document
    // title", which goes into the log.
    EXPECT_EQ(*s.get(id)->undo_label(), "Change Title");
  }
}

// One page with a square comment and a text field's widget, both drawn by
// their appearances.
SharedBytes commented_form() {
  // The builder's add calls return object numbers, which are written into later objects as "n 0 R"
  // references. The objects therefore have to be added before whatever refers to them.
  quarn_testkit::PdfBuilder b;
  auto ap = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "1 0 0 rg 0 0 10 10 re f");
  auto comment = b.add("<< /Type /Annot /Subtype /Square /Rect [100 100 120 120] /AP << /N " + std::to_string(ap) +
                       " 0 R >> >>");
  // Field and widget are one merged dictionary, so the same object is listed under the page's
  // Annots and the form's Fields.
  auto widget = b.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [200 200 300 220] /AP << /N " +
                      std::to_string(ap) + " 0 R >> >>");
  b.add_page("", 612, 792, "/Annots [" + std::to_string(comment) + " 0 R " + std::to_string(widget) + " 0 R]");
  b.add_catalog_entry("/AcroForm << /Fields [" + std::to_string(widget) + " 0 R] >>");
  return shared(b.build());
}

// Counts on the first page only. A missing Annots entry counts as 0, so it does not matter whether
// flattening empties the array or removes it.
std::size_t annotation_count(const Session& s, doc_state::DocId id) {
  const auto& doc = TestHook::editor(*s.get(id))->doc;
  auto pages = quarn_model::pages(doc);
  const auto* annots = pages.at(0).dict.get("Annots");
  if (!annots) return 0;
  return doc.resolve(*annots)->as_array()->size();
}

TEST(ActionSteps, FlattenStepsAreUndoableEditsEvenWithNothingToFlatten) {
  Session s;
  auto id = s.open("t.pdf", std::nullopt, commented_form()).value();
  std::vector<std::string> log;
  // The page starts with two annotations, and each step takes away its own kind: the square first,
  // then the widget.
  for (const char* step_id : {"flatten_comments", "flatten_fields"}) {
    auto r = actions::apply_step(s, id, *Step::from_id(step_id, ""), log);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, std::nullopt);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"Flatten comments", "Flatten form fields"}));
  EXPECT_EQ(annotation_count(s, id), 0u);
  // The whole undo list is read here so that the labels of both steps can be checked, in the order
  // they were run.
  const auto& undo = TestHook::editor(*s.get(id))->undo;
  ASSERT_EQ(undo.size(), 2u);
  EXPECT_EQ(undo[0].label.text, "Flatten comments");
  EXPECT_EQ(undo[1].label.text, "Flatten form fields");
  ASSERT_TRUE(s.undo(id));
  // A count of 1 and not 2 shows that one undo takes back the field flattening alone and leaves
  // the comment flattened.
  EXPECT_EQ(annotation_count(s, id), 1u) << "the widget is back";

  // A document without comments or fields flattens nothing and still
  // succeeds.
  auto plain = s.open("p.pdf", std::nullopt, simple_pdf()).value();
  std::vector<std::string> plain_log;
  ASSERT_TRUE(actions::apply_step(s, plain, *Step::from_id("flatten_comments", ""), plain_log));
  EXPECT_EQ(plain_log, std::vector<std::string>{"Flatten comments"});
}

// Removing hidden information takes every kind, one undo step each; a second
// run finds nothing and still succeeds.
TEST(ActionSteps, RemovingHiddenInformationAndSanitizingRunTheirEdits) {
  Session s;
  auto id = s.open("t.pdf", std::nullopt, simple_pdf(2)).value();
  std::vector<std::string> log;
  // Puts a known title into the file so that there is something to remove and a text to search
  // for.
  ASSERT_TRUE(actions::apply_step(s, id, *Step::from_id("set_title", "Secret plans"), log));
  auto removed = actions::apply_step(s, id, *Step::from_id("remove_hidden_information", ""), log);
  ASSERT_TRUE(removed) << removed.error().message();
  auto saved = s.save_bytes(id);
  ASSERT_TRUE(saved);
  const std::string text((*saved)->begin(), (*saved)->end());
  // The whole saved file is searched, not just the current title, so a leftover in an earlier part
  // of the file would be found too.
  EXPECT_EQ(text.find("Secret plans"), std::string::npos);
  // One step for the title and one for the removal, however many kinds of information the removal
  // went through.
  EXPECT_EQ(s.get(id)->undo_steps(), 2u);

  auto again = actions::apply_step(s, id, *Step::from_id("remove_hidden_information", ""), log);
  ASSERT_TRUE(again) << again.error().message();
  auto sanitized = actions::apply_step(s, id, *Step::from_id("sanitize", ""), log);
  ASSERT_TRUE(sanitized) << sanitized.error().message();
  ASSERT_EQ(log.size(), 4u);
  // log[0] belongs to the title step. The second removal run must say that it found nothing
  // instead of failing.
  EXPECT_EQ(log[1], "Remove hidden information");
  EXPECT_EQ(log[2], "Remove hidden information: nothing to remove");
  // rfind with position 0 tests for a prefix. What follows the label is left open, since the
  // sanitizing step may or may not find something after the removals.
  EXPECT_EQ(log[3].rfind("Sanitize document", 0), 0u);
}

// The recognize_text step runs recognition with the default settings: pages
// that already show text are left alone, which is no failure of the step,
// and nothing changes.
TEST(ActionSteps, RecognizeTextLeavesTextPagesAlone) {
  ::setenv("QUARN_MODELS", quarn_testkit::paths::models_dir(), 1);
  // The variable must be set before this call, and it is taken back before the skip, which leaves
  // the test at once.
  if (!ocr::available()) {
    ::unsetenv("QUARN_MODELS");
    GTEST_SKIP() << "no models";
  }
  Session s;
  auto id = s.open("t.pdf", std::nullopt, simple_pdf(2)).value();
  std::vector<std::string> log;
  // The result is held until the variable has been unset. An assertion that fails returns from the
  // test, and the setting would then stay for later tests in the same process.
  auto r = actions::apply_step(s, id, *Step::from_id("recognize_text", ""), log);
  ::unsetenv("QUARN_MODELS");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(log, (std::vector<std::string>{"Recognize text: 0 words"}));
  // A run that recognised no words must not leave an empty undo step.
  EXPECT_EQ(s.get(id)->undo_steps(), 0u);
}

// A scanned page the default language cannot read fails the step with the
// reason, instead of logging a run that found no words.
TEST(ActionSteps, RecognizeTextFailsWhenNoPageCouldBeRead) {
  quarn_testkit::PdfBuilder b;
  // 300 dpi, two inches by one, a black bar across the middle.
  std::string px(600 * 300, '\xff');
  // The bar covers rows 120 to 179 and columns 50 to 549. A pixel's place is y * 600 + x, as each
  // takes one byte and the rows have no padding.
  for (std::size_t y = 120; y < 180; ++y)
    for (std::size_t x = 50; x < 550; ++x) px[y * 600 + x] = '\0';
  auto image = b.add_stream("/Type /XObject /Subtype /Image /Width 600 /Height 300 /ColorSpace /DeviceGray "
                            "/BitsPerComponent 8",
                            px);
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
  // The matrix stretches the image's unit square over the full 144 by 72 point page. 600 pixels
  // over 144 points, which is two inches, give the 300 dpi.
  b.add_page("q 144 0 0 72 0 0 cm /Im1 Do Q", 144, 72);
  Session s;
  auto id = s.open("scan.pdf", std::nullopt, engine_test::shared(b.build())).value();
  std::vector<std::string> log;
  auto r = actions::apply_step(s, id, *Step::from_id("recognize_text", ""), log);
  ASSERT_FALSE(r) << (log.empty() ? "" : log.front());
  EXPECT_FALSE(r.error().message().empty());
  // The failure is told by the error alone; no line is logged for this step.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(s.get(id)->undo_steps(), 0u);
}

// The mark steps put their text on every page as one undo step each.
TEST(ActionSteps, WatermarkHeaderAndFooterStepsMarkEveryPage) {
  Session s;
  auto id = s.open("t.pdf", std::nullopt, simple_pdf(3)).value();
  std::vector<std::string> log;
  // All three steps get the same text, and each is applied to the document as the one before it
  // left it.
  for (const auto* step : {"add_watermark", "add_header", "add_footer"}) {
    auto r = actions::apply_step(s, id, *Step::from_id(step, "CONFIDENTIAL"), log);
    ASSERT_TRUE(r) << step << ": " << r.error().message();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"Add watermark", "Add header", "Add footer"}));
  const auto& undo = TestHook::editor(*s.get(id))->undo;
  ASSERT_EQ(undo.size(), 3u);
  EXPECT_EQ(undo[0].label.text, "Add watermark");
  // The header and footer steps make the same kind of edit, so their undo label names both.
  EXPECT_EQ(undo[2].label.text, "Add header & footer");
  // The marks are found again in the saved file.
  auto saved = s.save_full_bytes(id);
  // The file is written out and opened as a second document in the session, so the marks are
  // looked for in what was saved and not in the editor's memory.
  ASSERT_TRUE(saved) << saved.error().message();
  auto reopened = s.open("saved.pdf", std::nullopt, *saved);
  ASSERT_TRUE(reopened) << reopened.error().message();
  // Two kinds cover the three steps, because headers and footers are found as one kind of mark.
  for (auto kind : {quarn_edit::marks::MarkKind::Watermark, quarn_edit::marks::MarkKind::HeaderFooter}) {
    auto unmarked = s.get(*reopened)->without_marks(kind);
    ASSERT_TRUE(unmarked) << unmarked.error();
    // A value here means that there were marks of this kind to take out.
    EXPECT_TRUE(unmarked->has_value());
  }
}

TEST(ActionSteps, AnEditStepThatFindsNothingSucceedsAndSaysSo) {
  // Both errors are redaction errors and differ in their message alone. The first means that there
  // was nothing to do; the second is a real refusal and must reach the caller.
  auto nothing = EditError::redact(quarn_redact::RedactError("there are no redaction marks to apply"));
  auto other = EditError::redact(quarn_redact::RedactError("page 2 has content that can't be read, so it can't be "
                                                           "redacted safely"));
  struct Case {
    StepKind kind;
    std::expected<void, EditError> applied;
    std::optional<std::string> line;  // none: the step fails with the edit's error
  };
  // The two removal kinds say "nothing to remove" and the others "nothing to do". The last case
  // has the wording of `nothing` but another kind of error, and must still fail: the message alone
  // is not enough.
  const Case cases[] = {
      {StepKind::RemoveHiddenInformation, {}, "Remove hidden information"},
      {StepKind::AddFooter, {}, "Add footer"},
      {StepKind::RemoveHiddenInformation, std::unexpected(nothing), "Remove hidden information: nothing to remove"},
      {StepKind::Sanitize, std::unexpected(nothing), "Sanitize document: nothing to remove"},
      {StepKind::FlattenComments, std::unexpected(nothing), "Flatten comments: nothing to do"},
      {StepKind::AddWatermark, std::unexpected(nothing), "Add watermark: nothing to do"},
      {StepKind::SetTitle, std::unexpected(nothing), "Set document title: nothing to do"},
      {StepKind::RemoveHiddenInformation, std::unexpected(other), std::nullopt},
      {StepKind::FlattenFields, std::unexpected(EditError::no_such_document()), std::nullopt},
      {StepKind::Sanitize, std::unexpected(EditError::failed("there are no redaction marks to apply")), std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<std::string> log;
    // The edit's outcome is handed in ready-made, so no session or document takes part.
    auto r = actions::detail::edit_step_outcome(Step{c.kind, {}}, c.applied, log);
    if (c.line) {
      ASSERT_TRUE(r) << *c.line;
      EXPECT_EQ(*r, std::nullopt);
      EXPECT_EQ(log, std::vector<std::string>{*c.line});
    } else {
      ASSERT_FALSE(r);
      // The error must arrive unchanged, and a failed step must not write to the log.
      EXPECT_EQ(r.error(), c.applied.error());
      EXPECT_TRUE(log.empty());
    }
  }
}

TEST(ActionSteps, ReduceFileSizeReplacesTheDocumentUnderANewIdentifier) {
  Session s;
  auto a = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  // The document to be replaced is opened between two others and with a path, so that the checks
  // on order and path below have something to show.
  auto b = s.open("b.pdf", std::string("/tmp/b.pdf"), simple_pdf(2)).value();
  auto c = s.open("c.pdf", std::nullopt, simple_pdf()).value();
  std::vector<std::string> log;
  ASSERT_TRUE(actions::apply_step(s, b, *Step::from_id("set_title", "kept"), log));
  // Taken as a number after the title edit, since this is the size the log line must report and
  // the document itself will be gone.
  const auto before = s.get(b)->current_bytes()->size();

  auto r = actions::apply_step(s, b, *Step::from_id("reduce_file_size", ""), log);
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_TRUE(r->has_value());
  // The first star opens the expected result, the second the optional identifier inside it.
  auto fresh = **r;
  EXPECT_NE(fresh, b);
  EXPECT_EQ(s.get(b), nullptr);
  // The others keep their order; the new document comes last.
  ASSERT_EQ(s.documents.size(), 3u);
  EXPECT_EQ(s.documents[0].id(), a);
  EXPECT_EQ(s.documents[1].id(), c);
  EXPECT_EQ(s.documents[2].id(), fresh);
  const auto* doc = s.get(fresh);
  EXPECT_EQ(doc->name(), "b.pdf");
  // The old document had a path, but its replacement starts without one.
  EXPECT_EQ(doc->path(), std::nullopt);
  EXPECT_EQ(doc->info().pages.size(), 2u);
  EXPECT_EQ(title_of(s, fresh), "kept") << "the optimised file carries the earlier step's change";
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], fmt::format("Reduce file size: {} → {} bytes", before, doc->current_bytes()->size()));

  // A later step given the old identifier names nothing, whatever its kind.
  for (const auto& step : Step::all()) {
    // The kinds do their work in different ways, so each is tried to show that all of them check
    // the identifier first.
    auto later = actions::apply_step(s, b, step, log);
    ASSERT_FALSE(later) << step.id();
    EXPECT_EQ(later.error(), EditError::no_such_document()) << step.id();
  }
  EXPECT_EQ(log.size(), 2u);
  // The new identifier accepts further steps, which is what a caller running a list of steps
  // relies on.
  EXPECT_TRUE(actions::apply_step(s, fresh, *Step::from_id("set_title", "again"), log));
}

TEST(ActionSteps, AFailedReopenLeavesTheDocumentItsIdentifierAndItsHistory) {
  Session s;
  auto a = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  auto b = s.open("b.pdf", std::nullopt, simple_pdf()).value();
  std::vector<std::string> log;
  ASSERT_TRUE(actions::apply_step(s, a, *Step::from_id("set_title", "edited"), log));
  // Bytes and last identifier are recorded after the edit and before the attempt, so that the
  // checks below compare with the state a failure must preserve.
  const auto bytes = s.get(a)->current_bytes();
  const auto last_id = s.last_id;

  bool asked = false;
  std::size_t optimised_size = 0;
  // Takes the place of reopening and refuses the optimised file. It records that it was called and
  // with what size, so the test can't pass because of an earlier failure.
  auto refuse = [&](const Session&, std::string_view name, doc_state::SharedBytes optimised)
      -> std::expected<open::PreparedDocument, session::OpenError> {
    asked = true;
    optimised_size = optimised->size();
    EXPECT_EQ(name, "a.pdf");
    EXPECT_FALSE(optimised->empty());
    return std::unexpected(session::OpenError{session::OpenError::Kind::Unreadable, "the document has no pages"});
  };
  auto r = actions::detail::reduce_file_size(s, a, log, refuse);
  ASSERT_TRUE(asked);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), EditError::Kind::ReopenFailed);
  // The message is built in layers: the edit error's opening, then the text for an unreadable
  // file, then the reason given by the callback.
  EXPECT_EQ(r.error().message(),
            "the edited document could not be reopened: the file is not a readable PDF: the document has no pages");

  // The document must still be in its old place. Had it been closed before the reopen was known to
  // work, it would be missing or stand last.
  ASSERT_EQ(s.documents.size(), 2u);
  EXPECT_EQ(s.documents[0].id(), a);
  EXPECT_EQ(s.documents[1].id(), b);
  EXPECT_EQ(s.last_id, last_id) << "no identifier was spent";
  const auto* doc = s.get(a);
  EXPECT_EQ(doc->current_bytes(), bytes);
  EXPECT_TRUE(doc->is_modified());
  ASSERT_EQ(doc->undo_steps(), 1u);
  EXPECT_EQ(title_of(s, a), "edited");
  // Unlike the recognition step above, this one leaves a line in the log even though it fails.
  EXPECT_EQ(log, (std::vector<std::string>{"Set document title", fmt::format("Reduce file size: {} → {} bytes",
                                                                             bytes->size(), optimised_size)}))
      << "the sizes are logged before the reopen";
  auto undone = s.undo(a);
  ASSERT_TRUE(undone);
  // The undo history has to work as well as exist: stepping back returns the title the generated
  // file started with.
  EXPECT_EQ(title_of(s, a), "Start");
}

}  // namespace

// Field detection adds the fields of a flat form in one step; a script runs
// as a document script, unless JavaScript is switched off.
TEST(ActionSteps, DetectFieldsAndRunJavascript) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  // The label and the run of underscores share a baseline, with the line just right of the text.
  // This is a printed blank, and the document has no form field yet.
  b.add_page("BT /F1 10 Tf 72 700 Td (Name:) Tj ET BT /F1 10 Tf 110 700 Td (______________) Tj ET");
  Session s;
  auto id = s.open("form.pdf", std::nullopt, engine_test::shared(b.build())).value();
  std::vector<std::string> log;
  auto detected = actions::apply_step(s, id, *Step::from_id("detect_form_fields", ""), log);
  ASSERT_TRUE(detected) << detected.error().message();
  ASSERT_EQ(log.size(), 1u);
  // The number is the count of fields added.
  EXPECT_EQ(log[0], "Detect form fields: 1");
  EXPECT_EQ(s.get(id)->undo_steps(), 1u);

  // What the script prints stays out of the log: the step writes one line.
  log.clear();
  auto ran = actions::apply_step(s, id, *Step::from_id("run_javascript", "console.println('hi'); var x = 1 + 1;"), log);
  ASSERT_TRUE(ran) << ran.error().message();
  EXPECT_EQ(log, std::vector<std::string>{"Run a JavaScript"});

  // A script that throws is written into the log; the step succeeds.
  log.clear();
  auto threw = actions::apply_step(s, id, *Step::from_id("run_javascript", "throw new Error('boom');"), log);
  ASSERT_TRUE(threw) << threw.error().message();
  ASSERT_EQ(log.size(), 1u);
  // The start and the thrown text are checked separately, leaving open how the error is worded
  // around them.
  EXPECT_TRUE(log[0].starts_with("Run a JavaScript: ")) << log[0];
  EXPECT_NE(log[0].find("boom"), std::string::npos) << log[0];

  // The switch belongs to the session and applies to a document that is already open. The step
  // then fails, where a script that throws does not, and it logs nothing.
  s.scripts_off = true;
  log.clear();
  auto refused = actions::apply_step(s, id, *Step::from_id("run_javascript", "var y = 2;"), log);
  EXPECT_FALSE(refused);
  EXPECT_TRUE(log.empty());
}

}  // namespace QUARN_TEST_FILE
