/*
 * Checks how the results of field scripts act on a document, with a fake host in place of a real
 * script engine. In the first tests, values::write_value hands a new value to the field's
 * keystroke script and then to its validate script, and either may refuse it. The later tests pass
 * in a list of FieldChange entries directly, through apply_changes or through
 * apply_script_changes, which also recalculates. Results are read back from the raw dictionary
 * entries.
 */
#include "quarn_forms/scripting/changes.hpp"

#include <gtest/gtest.h>

#include "quarn_forms/values.hpp"
#include "quarn_testkit/form.hpp"
#include "values_support.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms;
using namespace quarn_forms::scripting;
using namespace values_test;
using Form = quarn_testkit::FormBuilder;

// The field as read, with the given keystroke and validate scripts.
Field scripted(const quarn_cos::document::Document& doc, const std::string& name,
               std::optional<std::string> keystroke, std::optional<std::string> validate) {
  // The scripts are put on a copy of the field and never stored in the document, so the host sees
  // them only because write_value works from the field it is given.
  Field f = field_named(doc, name);
  f.actions.keystroke_script = std::move(keystroke);
  f.actions.validate_script = std::move(validate);
  return f;
}

TEST(ScriptingAccept, RefusalsCarryTheDefaultMessageWithTheFieldName) {
  Form form;
  form.field("k");
  form.field("v");
  auto doc = form.open();
  FakeScripts host;
  // The final false refuses the value, and the nullopt before it says the script left no message,
  // so the default text with the field name is expected.
  host.on_run = [](FieldEvent, std::string_view, const Field&, std::string_view value, const std::vector<Field>&) {
    return ScriptResult{std::string(value), {}, std::nullopt, false};
  };
  EXPECT_EQ(values::write_value(doc, scripted(doc, "k", "reject();", "fine();"), text("1"), host).error().message(),
            "The value entered does not match the format of the field [ k ]");
  EXPECT_EQ(host.calls.size(), 1u) << "a refused keystroke runs no validation";
  EXPECT_EQ(values::write_value(doc, scripted(doc, "v", std::nullopt, "reject();"), text("1"), host).error().message(),
            "The value entered is not valid for the field [ v ]");
  // Still a refusal, but now with a message of its own, which replaces the default text entirely.
  host.on_run = [](FieldEvent, std::string_view, const Field&, std::string_view value, const std::vector<Field>&) {
    return ScriptResult{std::string(value), {}, "Not a date", false};
  };
  EXPECT_EQ(values::write_value(doc, scripted(doc, "v", std::nullopt, "reject();"), text("1"), host).error().message(),
            "Not a date");
  // After three refused writes not a single object may have changed.
  EXPECT_TRUE(doc.modified_objects().empty());
}

TEST(ScriptingAccept, AKeystrokeScriptMayChangeTheValueAndOtherFields) {
  Form form;
  auto k = form.field("k");
  auto other = form.field("other");
  auto doc = form.open();
  FakeScripts host;
  host.on_run = [](FieldEvent event, std::string_view, const Field&, std::string_view value,
                   const std::vector<Field>&) {
    ScriptResult r{std::string(value), {}, std::nullopt, true};
    // Events other than the keystroke pass the value through unchanged, so the effects checked
    // below come from the keystroke alone.
    if (event != FieldEvent::Keystroke) return r;
    r.value = "ABC";
    // This change names the field being written. If it were applied like the next one, k would end
    // up as "ignored" instead of ABC.
    r.changes.push_back({"k", std::vector<std::string>{"ignored"}, {}, {}, {}});
    r.changes.push_back({"other", std::vector<std::string>{"set"}, {}, {}, {}});
    return r;
  };
  ASSERT_TRUE(values::write_value(doc, scripted(doc, "k", "upper();", std::nullopt), text("abc"), host));
  EXPECT_EQ(entry(doc, k, "V"), "ABC") << "a change aimed at the field itself comes back as the value";
  EXPECT_EQ(entry(doc, other, "V"), "set");
}

TEST(ScriptingChanges, FlagsAndDisplayApplyEvenWhenTheValueIsUnchanged) {
  Form form;
  auto a = form.raw("/T (a) /FT /Tx /V (same) /F 4.5");
  auto b = form.raw("/T (b) /FT /Tx /F 4.0 /Ff 2");
  auto doc = form.open();
  // "nobody" matches no field; it is passed over and the call still succeeds. An empty optional
  // leaves that property alone, so b keeps its value and its read-only bit.
  std::vector<FieldChange> changes{
      {"a", std::vector<std::string>{"same"}, FieldDisplay::Hidden, true, {}},
      {"b", {}, FieldDisplay::Visible, {}, false},
      {"nobody", std::vector<std::string>{"x"}, {}, {}, {}},
  };
  ASSERT_TRUE(apply_changes(doc, changes, {}));
  // 6 is Print (4) plus Hidden (2), built up from 0 since 4.5 is no flag word.
  EXPECT_EQ(entry(doc, a, "F"), "6") << "a fractional /F counts as 0";
  EXPECT_EQ(entry(doc, a, "Ff"), "1");
  // A value write would have produced an appearance, so its absence shows that the value step was
  // skipped while the flags were still applied.
  EXPECT_EQ(entry(doc, a, "AP"), "<absent>") << "an equal value is not written";
  auto b_dict = dict_of(doc, b);
  EXPECT_EQ(b_dict.get("F")->kind(), quarn_cos::object::Object::Kind::Real)
      << "the real 4.0 already reads as Print and is not rewritten";
  // /Ff was 2, the required bit, and the change's final false clears it.
  EXPECT_EQ(entry(doc, b, "Ff"), "0");
}

TEST(ScriptingChanges, AScriptMayClearARadioGroupAndRecalculationFollows) {
  Form form;
  // 49152 is 32768 (radio) plus 16384 (no toggle to off). The second bit keeps a user from
  // clearing the group, but a script's empty value list still sets it to /Off.
  auto group = form.raw("/T (r) /FT /Btn /Ff 49152 /V /A /AP << /N << /A 1 0 R /Off 1 0 R >> >>");
  form.text("a", "1");
  auto total = form.field("Total", "AFSimple_Calculate(\"SUM\", \"a\");");
  auto doc = form.open();
  EXPECT_EQ(apply_script_changes(doc, {{"r", std::vector<std::string>{}, {}, {}, {}}}, NoScripts{}).value(), 1u);
  EXPECT_EQ(entry(doc, group, "V"), "/Off");
  // The change touched only r, which Total does not read, yet Total is worked out from a and
  // filled in.
  EXPECT_EQ(entry(doc, total, "V"), "1");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
