// The document's JavaScript runner and the session's script entry: field
// scripts run through the run frame on a snapshot of the form, their
// results come back as field changes, and a script a person runs is one
// undo step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.hpp"
#include "quarn_engine/js.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_js/format.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using quarn_forms::FieldValue;
using quarn_forms::scripting::FieldChange;
using quarn_forms::scripting::FieldDisplay;
using quarn_forms::scripting::FieldEvent;
using quarn_js::model::FieldState;
using session::Session;
using Form = quarn_testkit::FormBuilder;

namespace {

std::string ref(std::uint32_t n) {
  return Form::ref(n);
}

// A document-level script under `name`, added to the catalog.
void add_document_script(Form& f, const std::string& name, const std::string& source) {
  // Name and source are written as hex strings, so quotes, parentheses and line breaks in a script
  // need no escaping.
  auto action = f.pdf.add("<< /S /JavaScript /JS " + quarn_testkit::hex_string(source) + " >>");
  // Each call adds a /Names entry of its own to the catalog, so call this once for a form; a
  // second script belongs in the same name array.
  f.pdf.add_catalog_entry("/Names << /JavaScript << /Names [" + quarn_testkit::hex_string(name) + " " +
                          ref(action) + "] >> >>");
}

// The result refers into the vector passed in, so it must not outlive that vector. An unknown name
// throws, which gtest reports as a failure of the test.
const quarn_forms::Field& named(const std::vector<quarn_forms::Field>& fields, std::string_view name) {
  for (const auto& f : fields)
    if (f.name == name) return f;
  throw std::runtime_error("no field " + std::string(name));
}

std::vector<std::string> values_in(const Session& s, doc_state::DocId id, std::string_view name) {
  // Reads the fields from the editor's current document, so edits already applied are seen. The
  // document must have an editor, and the values are copied out before a temporary field list goes
  // away.
  return named(quarn_forms::read::fields(TestHook::editor(*s.get(id))->doc), name).values;
}

// a, b and total; total's calculate script is `total_script`, listed in /CO.
SharedBytes sum_form(const std::string& total_script) {
  Form f;
  f.field("a");
  f.field("b");
  // The total field has to be added before the form is written, since /CO needs its object number.
  // None of the three fields is given a value, so a value found later was put there by an edit or
  // a script.
  auto total = f.field("total", total_script);
  return shared(f.bytes("/CO [" + ref(total) + "]"));
}

TEST(JsDisplay, FirstWidgetFlagsGiveTheScriptDisplayValue) {
  struct Case {
    std::string flags;
    std::uint32_t display;
  };
  // The flags are bits: 2 hides, 4 prints, 32 keeps off the screen. So 6 is hidden although it
  // prints, 36 prints without showing (3), and 0 shows without printing (2). A missing or
  // non-number entry gives 0, visible, which is not the same as a written 0. Reals count by their
  // whole part, and 1e300 must come out as hidden.
  const Case cases[] = {{"/F 6", 1},   {"/F 36", 3},  {"/F 0", 2},   {"", 0},
                        {"/F 4.0", 0}, {"/F 4.5", 0}, {"/F (4)", 0}, {"/F 1e300", 1}};
  for (const auto& c : cases) {
    Form f;
    f.field("t", {}, c.flags);
    auto doc = f.open();
    auto fields = quarn_forms::read::fields(doc);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(js::display(doc, fields[0].widgets.front().object, true), c.display) << c.flags;
  }
  Form f;
  f.field("t", {}, "/F 2");
  auto doc = f.open();
  // With false as the last argument the answer is 0, although the field was made with the hidden
  // flag.
  EXPECT_EQ(js::display(doc, quarn_forms::read::fields(doc)[0].object, false), 0u);
}

TEST(JsFieldState, KindsFlagsAndButtonItems) {
  quarn_forms::Field radio;
  radio.name = "r";
  radio.kind = quarn_forms::FieldKind::Radio;
  // The two lowest flag bits, 1 for read-only and 2 for required, are both set.
  radio.flags = 3;
  for (const char* on : {"A", "B", "A"}) {
    quarn_forms::Widget w;
    w.on_state = on;
    radio.widgets.push_back(w);
  }
  radio.widgets.push_back(quarn_forms::Widget{});  // no on-state: no item
  // Must not turn up in the items: a radio field lists its widgets' on-states in widget order,
  // repeats included, and leaves the options aside.
  radio.options = {{"x", "X"}};
  auto state = js::field_state_with_display(radio, 2);
  EXPECT_EQ(state.items,
            (std::vector<std::pair<std::string, std::string>>{{"A", "A"}, {"B", "B"}, {"A", "A"}}));
  EXPECT_EQ(state.kind, 2);
  EXPECT_TRUE(state.readonly);
  EXPECT_TRUE(state.required);
  EXPECT_EQ(state.display, 2u);

  quarn_forms::Field combo;
  combo.kind = quarn_forms::FieldKind::Combo;
  combo.options = {{"e", "Shown"}};
  combo.max_len = 5;
  auto c = js::field_state_with_display(combo, 0);
  EXPECT_EQ(c.kind, 3);
  // For a combo box it is the options, value and shown text, that become the items.
  EXPECT_EQ(c.items, combo.options);
  EXPECT_EQ(c.char_limit, 5u);
  EXPECT_FALSE(c.readonly);

  const std::pair<quarn_forms::FieldKind, int> kinds[] = {{quarn_forms::FieldKind::Text, 0},
                                                          {quarn_forms::FieldKind::CheckBox, 1},
                                                          {quarn_forms::FieldKind::List, 4},
                                                          {quarn_forms::FieldKind::PushButton, 5},
                                                          {quarn_forms::FieldKind::Signature, 6}};
  // Together with radio (2) and combo (3) above, these pin the number scripts see for each field
  // kind used here; reordering the enum must not shift them.
  for (auto [kind, number] : kinds) {
    quarn_forms::Field field;
    field.kind = kind;
    EXPECT_EQ(js::field_state_with_display(field, 0).kind, number);
  }
}

TEST(JsChanges, OnlyValuesDisplayAndFlagsBecomeChanges) {
  FieldState a{.name = "a", .values = {"1"}};
  FieldState b{.name = "b", .values = {"x"}};
  // Shares its name with the first state but holds another value, so comparing against the later
  // one would report a change for an untouched field.
  FieldState a_again{.name = "a", .values = {"other"}};
  const std::vector<FieldState> given{a, b, a_again};

  auto same = a;
  auto coloured = b;
  // Colour and items can differ without a change being reported, because a FieldChange is only
  // made for values, display and the two flags.
  coloured.text_color = std::vector<std::string>{"RGB", "1", "0", "0"};
  coloured.items = {{"i", "i"}};
  auto valued = a;
  valued.values = {"1", "2"};
  auto shown = b;
  shown.display = 1;
  shown.readonly = true;
  shown.required = true;
  // A name that was not among the given states has nothing to be compared with and is dropped.
  FieldState stranger{.name = "nobody", .values = {"9"}};

  // The first state of a repeated name is the one compared against.
  EXPECT_TRUE(js::changes(given, {same}).empty());
  EXPECT_TRUE(js::changes(given, {coloured, stranger}).empty());
  EXPECT_TRUE(js::changes(given, {}).empty());
  // Only what differs is filled in: b kept its value, so its change carries display and flags but
  // no value. The changes follow the order of the returned states.
  EXPECT_EQ(
      js::changes(given, {valued, shown}),
      (std::vector<FieldChange>{
          FieldChange{.name = "a", .value = std::vector<std::string>{"1", "2"}},
          FieldChange{.name = "b", .display = FieldDisplay::Hidden, .read_only = true, .required = true}}));
}

TEST(JsOutput, DocumentScriptErrorsReachTheDocumentOnceRunErrorsEveryTime) {
  js::JsOutput document;
  for (int round = 0; round < 2; ++round) {
    // A fresh runner each round reports the document script's error again, as its own list of seen
    // errors starts empty. The document's list has to filter it.
    js::JsOutput runner;
    runner.errors = {"document script 1: boom", "run failed"};
    runner.seen_script_errors = {"document script 1: boom"};
    runner.console = {"line"};
    document.append(std::move(runner));
  }
  // In the second round "document script 1: boom" is already in the document's seen list and is
  // dropped, while "run failed" is in no such list and is added again.
  EXPECT_EQ(document.errors,
            (std::vector<std::string>{"document script 1: boom", "run failed", "run failed"}));
  EXPECT_EQ(document.seen_script_errors, std::vector<std::string>{"document script 1: boom"});
  EXPECT_EQ(document.console, (std::vector<std::string>{"line", "line"}));
}

TEST(JsRunner, DocumentFactsAndScripts) {
  Form f;
  f.field("t");
  // Only the title is a text string. The name under /Trapped and the number under /Author must be
  // left out of the facts, and the key that remains is in lower case.
  auto info = f.pdf.add("<< /Title (Report) /Trapped /False /Author 5 >>");
  add_document_script(f, "lib", "function twice(x) { return x * 2; }");
  f.pdf.add_page("");
  f.pdf.add_page("");
  // Built through the PDF builder directly, so that the trailer can carry /Info.
  auto doc = quarn_testkit::open_document(f.pdf.build({.trailer_extra = "/Info " + ref(info)}));
  js::JsRunner runner(doc, "report.pdf");
  EXPECT_EQ(runner.doc_info().file_name, "report.pdf");
  EXPECT_EQ(runner.doc_info().info, (std::vector<std::pair<std::string, std::string>>{{"title", "Report"}}));
  EXPECT_EQ(runner.doc_info().page_count, 2u);
  EXPECT_FALSE(runner.doc_info().xfa);
  EXPECT_EQ(runner.scripts(), std::vector<std::string>{"function twice(x) { return x * 2; }"});
}

// One text field; the document script defines twice() and fails in format
// runs.
quarn_cos::document::Document runs_form() {
  Form f;
  f.field("t");
  // twice() is declared before the failing statement, so it stays usable in Format runs too. In
  // runs of other events the condition is false and the script passes without an error.
  add_document_script(f, "lib", "function twice(x) { return x * 2; }\nif (event.name == 'Format') nope();");
  return f.open();
}

class JsRuns : public ::testing::Test {
 protected:
  // Must stay above fields, whose initializer reads it: members are initialised in the order they
  // are declared.
  quarn_cos::document::Document doc = runs_form();
  std::vector<quarn_forms::Field> fields = quarn_forms::read::fields(doc);
};

TEST_F(JsRuns, ResultsOfFieldScripts) {
  js::JsRunner runner(doc, "f.pdf");
  const auto& t = fields.front();
  // The value arrives as the text "21" and the multiplication turns it into a number: 21 * 2 = 42,
  // then ":" and the event's name. Setting event.value is the result of the run, not a field
  // change.
  auto computed = runner.run(FieldEvent::Calculate, "event.value = twice(event.value) + ':' + event.name", t,
                             "21", fields);
  EXPECT_EQ(computed.value, "42:Calculate");
  EXPECT_TRUE(computed.accepted);
  EXPECT_TRUE(computed.changes.empty());

  // Refused without an alert: the caller's default message.
  auto refused = runner.run(FieldEvent::Validate, "event.rc = false", t, "x", fields);
  EXPECT_FALSE(refused.accepted);
  EXPECT_EQ(refused.message, std::nullopt);

  // A script that throws loses what it had set: 'half' is dropped, the value passed in comes back,
  // and the value still counts as accepted.
  auto thrown =
      runner.run(FieldEvent::Calculate, "event.value = 'half'; throw new Error('no')", t, "7", fields);
  EXPECT_EQ(thrown.value, "7");
  EXPECT_TRUE(thrown.accepted);
  // Just the thrown error: the refusal before it is an answer, not an error, and the document
  // script does not fail in Calculate or Validate runs.
  ASSERT_EQ(runner.output().errors.size(), 1u);
  EXPECT_NE(runner.output().errors[0].find("no"), std::string::npos) << runner.output().errors[0];
}

TEST_F(JsRuns, AFailingDocumentScriptIsReportedOncePerRunner) {
  js::JsRunner runner(doc, "f.pdf");
  const auto& t = fields.front();
  for (int i = 0; i < 3; ++i) {
    // The document script fails in each of these runs, yet the field's own script still runs and
    // gets 4 from twice().
    auto r = runner.run(FieldEvent::Format, "event.value = twice(2)", t, "", fields);
    EXPECT_EQ(r.value, "4");
  }
  runner.run(FieldEvent::Format, "throw 'mine'", t, "", fields);
  runner.run(FieldEvent::Format, "throw 'mine'", t, "", fields);
  const auto& errors = runner.output().errors;
  // Five Format runs leave three errors: the document script's once, and the field script's own
  // 'mine' twice.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_TRUE(errors[0].starts_with("document script 1: ")) << errors[0];
  EXPECT_EQ(errors[1], errors[2]);
  EXPECT_EQ(runner.output().seen_script_errors, std::vector<std::string>{errors[0]});
}

TEST_F(JsRuns, EnglishRerunIsUnloggedAndRestoresTheFlag) {
  js::JsRunner runner(doc, "f.pdf");
  const auto& t = fields.front();
  // The flag starts out false, so the last check on it shows that the rerun put it back.
  quarn_js::format::Restore off(false);
  auto again = runner.rerun_with_english_dates(FieldEvent::Format, "event.value = 'e'", t, "", fields);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->value, "e");
  // A failing rerun gives no result at all, where run() would hand back the value passed in.
  // Nothing is logged either, not even the document script's failure in the Format rerun.
  EXPECT_EQ(runner.rerun_with_english_dates(FieldEvent::Calculate, "throw 1", t, "", fields), std::nullopt);
  EXPECT_FALSE(quarn_js::format::PRINTD_ENGLISH);
  EXPECT_TRUE(runner.output().errors.empty());
}

// ---- Through the session ----

TEST(JsSession, FillingAFieldRunsCustomCalculationsOnlyWithJavaScriptOn) {
  for (bool off : {false, true}) {
    Session s;
    s.scripts_off = off;
    auto id = s.open("f.pdf", std::nullopt, sum_form("event.value = 6 * 7")).value();
    // The fill itself has to succeed with scripts off as well; only the calculation is left out,
    // and total then has no value. The script ignores a, so 42 shows that it ran.
    ASSERT_TRUE(s.apply(id, edit::FillField{"a", FieldValue::text("3")}));
    EXPECT_EQ(values_in(s, id, "total"), off ? std::vector<std::string>{} : std::vector<std::string>{"42"})
        << off;
  }
}

TEST(JsSession, ScriptChangesApplyWithTheRecalculation) {
  Session s;
  auto id = s.open("f.pdf", std::nullopt, sum_form("event.value = 'sum'")).value();
  // The change names only a; total gets its value from the calculation that follows within the
  // same edit.
  ASSERT_TRUE(s.apply(
      id, edit::ApplyScriptChanges{{FieldChange{.name = "a", .value = std::vector<std::string>{"5"}}}}));
  EXPECT_EQ(values_in(s, id, "a"), std::vector<std::string>{"5"});
  EXPECT_EQ(values_in(s, id, "total"), std::vector<std::string>{"sum"});
  EXPECT_EQ(*s.get(id)->undo_label(), "Run JavaScript");
}

TEST(JsSession, RunRefusalsChangeNothing) {
  Session s;
  auto id = s.open("f.pdf", std::nullopt, sum_form("")).value();
  s.scripts_off = true;
  auto off = s.run_javascript(id, "1", std::nullopt);
  ASSERT_FALSE(off);
  EXPECT_EQ(off.error().message(), "JavaScript is turned off (Preferences ▸ JavaScript)");
  s.scripts_off = false;
  // No document was opened under this id, so the call must refuse before it looks anything up in
  // one.
  auto missing = s.run_javascript(doc_state::DocId{99}, "1", std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), error::EditError::no_such_document().message());
  // Dropping the editor makes the document read-only, and the reason set next ends the message.
  // From here on values_in can't be used on it.
  TestHook::editor(*s.get_mut(id)).reset();
  TestHook::read_only_reason(*s.get_mut(id)) = "it is damaged";
  auto read_only = s.run_javascript(id, "1", std::nullopt);
  ASSERT_FALSE(read_only);
  EXPECT_EQ(read_only.error().message(), "this document can't be edited: it is damaged");
}

TEST(JsSession, ConsoleAndButtonEventsWithoutChangesAddNoStep) {
  Session s;
  auto id = s.open("f.pdf", std::nullopt, sum_form("")).value();
  const auto steps = s.get(id)->undo_steps();
  // Without a field name the script runs as a console event, whose value is empty; hence the colon
  // at the end of the result.
  auto console = s.run_javascript(id, "event.type + ':' + event.name + ':' + event.value", std::nullopt);
  ASSERT_TRUE(console);
  EXPECT_EQ(console->result, "Doc:Console:");
  EXPECT_EQ(console->error, std::nullopt);
  auto button =
      s.run_javascript(id, "[event.type, event.name, event.targetName, event.willCommit].join()", "a");
  ASSERT_TRUE(button);
  EXPECT_EQ(button->result, "Field,Mouse Up,a,true");
  auto thrown = s.run_javascript(id, "throw new TypeError('stop')", std::nullopt);
  // A script that throws is still a completed call: the error is inside the result, and a failed
  // call is kept for refusals.
  ASSERT_TRUE(thrown);
  ASSERT_TRUE(thrown->error);
  EXPECT_NE(thrown->error->find("stop"), std::string::npos);
  EXPECT_EQ(thrown->result, std::nullopt);
  // None of the three runs changed a field, so the undo history is as long as before.
  EXPECT_EQ(s.get(id)->undo_steps(), steps);
}

TEST(JsSession, TakeOutputEmptiesIt) {
  Session s;
  auto id = s.open("f.pdf", std::nullopt, sum_form("throw 'calc'")).value();
  // The calculation throws, but filling the field still succeeds; the error is only kept for the
  // next take_js_output.
  ASSERT_TRUE(s.apply(id, edit::FillField{"a", FieldValue::text("1")}));
  auto first = s.take_js_output(id);
  EXPECT_FALSE(first.errors.empty());
  auto second = s.take_js_output(id);
  EXPECT_TRUE(second.errors.empty());
  // The seen list is emptied too, so a document script's error can be reported afresh after the
  // output was taken.
  EXPECT_TRUE(second.seen_script_errors.empty());
  // An unknown document gives an empty output instead of failing.
  EXPECT_TRUE(s.take_js_output(doc_state::DocId{99}).errors.empty());
}

// A custom calculation reads other fields through the document object.
TEST(JsSession, CustomCalculationReadsOtherFields) {
  Session s;
  auto id = s.open("f.pdf", std::nullopt,
                   sum_form("event.value = this.getField(\"a\").value * this.getField(\"b\").value"))
                .value();
  ASSERT_TRUE(s.apply(id, edit::FillField{"a", FieldValue::text("3")}));
  // The calculation runs again after this fill, now with both values present: 3 * 4 = 12.
  ASSERT_TRUE(s.apply(id, edit::FillField{"b", FieldValue::text("4")}));
  EXPECT_EQ(values_in(s, id, "total"), std::vector<std::string>{"12"});
}

// Field changes made before a script fails stay, as one step.
TEST(JsSession, ChangesBeforeAnErrorStayAsOneStep) {
  Session s;
  auto id = s.open("f.pdf", std::nullopt, sum_form("event.value = 'x'")).value();
  const auto steps = s.get(id)->undo_steps();
  // The two assignments take effect as field changes, while resetForm only files a request for the
  // caller. The throw comes last, so all three have happened by then.
  auto run = s.run_javascript(id,
                              "this.getField('a').value = '1'; this.getField('b').value = '2';"
                              " this.resetForm(['total']); throw 'late'",
                              std::nullopt);
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->error);
  // Requests are dropped when the script fails, unlike the field changes made before it.
  EXPECT_TRUE(run->requests.empty());
  EXPECT_EQ(values_in(s, id, "a"), std::vector<std::string>{"1"});
  EXPECT_EQ(values_in(s, id, "b"), std::vector<std::string>{"2"});
  // Its calculation would give 'x', so an empty total shows that none was carried out for these
  // changes.
  EXPECT_TRUE(values_in(s, id, "total").empty());
  // Two fields changed, but one undo takes both back.
  ASSERT_EQ(s.get(id)->undo_steps(), steps + 1);
  EXPECT_EQ(*s.get(id)->undo_label(), "Run JavaScript");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
