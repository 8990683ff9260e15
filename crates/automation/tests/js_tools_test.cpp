// The JavaScript tools: the session's switch, running a console or button
// script, and listing and editing the document-level scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "quarn_automation/automation.hpp"
#include "quarn_testkit/form.hpp"
#include "tool_fixture.hpp"
#include "quarn_engine/testing.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;
using Form = quarn_testkit::FormBuilder;

namespace {

// Each test starts with form.pdf open as document 1: plain fields a and b, two calculated fields,
// and one document-level script named lib that defines twice. value() and refused() come from the
// base fixture; the helpers here read the first open document directly, so a test can check stored
// state apart from a tool's reply.
class JsTools : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    Form f;
    f.field("a");
    f.field("b");
    // total carries a free-form script and sum a call to the built-in AFSimple_Calculate, so one
    // fill exercises both ways of calculating.
    auto total = f.field("total", "event.value = 'calc'");
    auto sum = f.field("sum", "AFSimple_Calculate(\"SUM\", new Array(\"a\", \"b\"));");
    // The doubled backslashes put \( and \) into the PDF string, which read back as plain
    // parentheses, as the listing test expects.
    auto action = f.pdf.add("<< /S /JavaScript /JS (function twice\\(x\\) { return 2 * x; }) >>");
    f.pdf.add_catalog_entry("/Names << /JavaScript << /Names [(lib) " + Form::ref(action) + "] >> >>");
    auto bytes = f.bytes("/CO [" + Form::ref(total) + " " + Form::ref(sum) + "]");
    write("form.pdf", bytes);
    ASSERT_TRUE(a.call("doc_open", {{"path", "form.pdf"}}));
  }
  // A missing name records a failure before returning an empty list, so a misspelt field can't
  // pass a check that expects no value.
  std::vector<std::string> values_of(std::string_view name) const {
    for (const auto& f : *a.session.documents.front().fields())
      if (f.name == name) return f.values;
    ADD_FAILURE() << "no field " << name;
    return {};
  }
  std::size_t steps() const { return a.session.documents.front().undo_steps(); }
};

TEST_F(JsTools, TheSwitchTurnsRunsOffAndOn) {
  EXPECT_EQ(value("js_enabled", Json::object()), (Json{{"enabled", true}}));
  // Null asks for the state just as leaving the argument out does; a string is refused, and a
  // boolean sets it.
  EXPECT_EQ(value("js_enabled", {{"enabled", nullptr}}), (Json{{"enabled", true}}));
  EXPECT_EQ(refused("js_enabled", {{"enabled", "no"}}), "enabled must be true or false");
  EXPECT_EQ(value("js_enabled", {{"enabled", false}}), (Json{{"enabled", false}}));
  EXPECT_EQ(refused("js_run", {{"doc", 1}, {"script", "1"}}),
            "JavaScript is turned off (Preferences ▸ JavaScript)");
  EXPECT_EQ(value("js_enabled", {{"enabled", true}}), (Json{{"enabled", true}}));
  // The result comes back as text, so 1 + 1 gives the string "2", not a number.
  EXPECT_EQ(value("js_run", {{"doc", 1}, {"script", "1 + 1"}})["result"], "2");
}

// Filling runs the custom calculation only with JavaScript on; the built-in
// sum runs natively either way.
TEST_F(JsTools, FillingRunsCustomCalculationsOnlyWhileOn) {
  value("form_fill", {{"doc", 1}, {"values", {{"a", "3"}, {"b", "4"}}}});
  EXPECT_EQ(values_of("total"), std::vector<std::string>{"calc"});
  EXPECT_EQ(values_of("sum"), std::vector<std::string>{"7"});
  // The reset empties total first; otherwise the "calc" from the first fill could still be there
  // when the later check expects nothing.
  value("form_reset", {{"doc", 1}});
  value("js_enabled", {{"enabled", false}});
  value("form_fill", {{"doc", 1}, {"values", {{"a", "5"}, {"b", "4"}}}});
  EXPECT_TRUE(values_of("total").empty());
  EXPECT_EQ(values_of("sum"), std::vector<std::string>{"9"});
}

TEST_F(JsTools, RunReportsWhatTheScriptDid) {
  const auto before = steps();
  auto out = value("js_run", {{"doc", 1}, {"script", "twice(21)"}});
  // Comparing the whole object pins the full set of keys: a clean run still returns empty lists
  // and a null error. "42" also shows that lib was loaded before the script ran.
  EXPECT_EQ(out, (Json{{"alerts", Json::array()},
                       {"console", Json::array()},
                       {"document_errors", Json::array()},
                       {"error", nullptr},
                       {"requests", Json::array()},
                       {"result", "42"}}));
  // A throwing script is still a successful tool call: the message arrives in error and result is
  // null.
  auto thrown = value("js_run", {{"doc", 1}, {"script", "throw new Error('stop here')"}});
  ASSERT_TRUE(thrown["error"].is_string());
  EXPECT_NE(thrown["error"].get<std::string>().find("stop here"), std::string::npos);
  EXPECT_TRUE(thrown["result"].is_null());
  // With a field the script sees that field's Mouse Up event; without one it sees the Console
  // event of type Doc.
  auto button = value(
      "js_run",
      {{"doc", 1}, {"script", "event.name + ', ' + event.type + ' ' + event.targetName"}, {"field", "a"}});
  EXPECT_EQ(button["result"], "Mouse Up, Field a");
  EXPECT_EQ(value("js_run", {{"doc", 1}, {"script", "event.name + ', ' + event.type"}})["result"],
            "Console, Doc");
  EXPECT_EQ(steps(), before);
}

TEST_F(JsTools, RunArguments) {
  EXPECT_EQ(refused("js_run", {{"doc", 1}}), "js_run: missing argument script");
  EXPECT_EQ(refused("js_run", {{"doc", 1}, {"script", nullptr}}), "js_run: missing argument script");
  EXPECT_EQ(refused("js_run", {{"doc", 1}, {"script", 5}}), "script must be a string");
  EXPECT_EQ(refused("js_run", {{"doc", 1}, {"script", "1"}, {"field", 2}}), "field must be a string");
}

TEST_F(JsTools, DocumentScriptsListedAddedAndDeleted) {
  EXPECT_EQ(value("js_document_scripts", {{"doc", 1}}),
            (Json{{"scripts", {{{"name", "lib"}, {"script", "function twice(x) { return 2 * x; }"}}}}}));
  const auto before = steps();
  auto added = value("js_set_document_script", {{"doc", 1}, {"name", "a lib"}, {"script", "var k = 3;"}});
  // The new script comes first although it was added last: the list is in name order, "a lib"
  // before "lib".
  EXPECT_EQ(added, (Json{{"scripts",
                          {{{"name", "a lib"}, {"script", "var k = 3;"}},
                           {{"name", "lib"}, {"script", "function twice(x) { return 2 * x; }"}}}}}));
  EXPECT_EQ(*a.session.documents.front().undo_label(), "Edit document JavaScript");
  EXPECT_EQ(value("js_run", {{"doc", 1}, {"script", "twice(k)"}})["result"], "6");
  // Leaving script out deletes the named script.
  auto deleted = value("js_set_document_script", {{"doc", 1}, {"name", "lib"}});
  EXPECT_EQ(deleted, (Json{{"scripts", {{{"name", "a lib"}, {"script", "var k = 3;"}}}}}));
  EXPECT_EQ(*a.session.documents.front().undo_label(), "Delete document JavaScript");
  EXPECT_EQ(steps(), before + 2);
  // twice went with lib, so calling it fails inside the script and is reported in error.
  auto failing = value("js_run", {{"doc", 1}, {"script", "twice(1)"}});
  EXPECT_TRUE(failing["error"].is_string());
}

// Document 9 isn't open, so getting argument messages shows the arguments are checked before the
// document is looked up.
TEST_F(JsTools, SetDocumentScriptChecksItsArgumentsFirst) {
  EXPECT_EQ(refused("js_set_document_script", {{"doc", 9}, {"name", "x"}, {"script", 1}}),
            "script must be a string");
  EXPECT_EQ(refused("js_set_document_script", {{"doc", 9}, {"script", "1"}}),
            "js_set_document_script: missing argument name");
  EXPECT_EQ(refused("js_set_document_script", {{"doc", 9}, {"name", 3}}), "name must be a string");
}

TEST_F(JsTools, ReadOnlyDocuments) {
  auto* d = a.session.get_mut(a.session.documents.front().id());
  // Dropping the editor and setting a reason makes the open document read-only; the reason becomes
  // the end of the refusal.
  TestHook::editor(*d).reset();
  TestHook::read_only_reason(*d) = "it is damaged";
  // Its scripts could not be read: refused, never listed as none.
  EXPECT_EQ(refused("js_document_scripts", {{"doc", 1}}), "this document can't be edited: it is damaged");
  EXPECT_EQ(refused("js_run", {{"doc", 1}, {"script", "1"}}), "this document can't be edited: it is damaged");
}

// Values set before the script throws stay, as one undo step.
TEST_F(JsTools, SetTwoValuesThenThrowIsOneStep) {
  const auto before = steps();
  auto out = value("js_run", {{"doc", 1},
                              {"script",
                               "this.getField('a').value = '3'; this.getField('b').value = '4';"
                               " this.resetForm(['total']); throw 'late'"}});
  EXPECT_TRUE(out["error"].is_string());
  EXPECT_EQ(out["requests"], Json::array());
  EXPECT_EQ(steps(), before + 1);
  EXPECT_EQ(*a.session.documents.front().undo_label(), "Run JavaScript");
  auto fields = value("form_fields", {{"doc", 1}});
  // The quotes in the search text keep a 3 or 4 inside a coordinate or index from matching.
  EXPECT_NE(fields.dump().find("\"3\""), std::string::npos) << fields.dump();
  EXPECT_NE(fields.dump().find("\"4\""), std::string::npos) << fields.dump();
}

}  // namespace

}  // namespace QUARN_TEST_FILE
