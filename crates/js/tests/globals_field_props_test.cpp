// The field object's other properties and its methods, and the event.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "globals_doc_support.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_js;
using namespace quarn_js::testing;
using ::testing::HasSubstr;

// Runs short scripts against fields built in code and compares what comes back: the completion
// text, the recorded changes, the requests or the error. Cases judged by their text go through
// expect_results, which starts a new run for each case from the same const list, so a write in one
// case can't reach the next. Tests about writing look at out.changes instead.
constexpr std::uint8_t kText = 0, kCheck = 1, kRadio = 2, kCombo = 3, kList = 4;

struct Case {
  const char* source;
  const char* result;
};

// Folds result and error into one string, so a case can expect a failure by starting its text with
// "error: ".
void expect_results(const std::vector<model::FieldState>& fields, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    const model::Outcome out = run_doc(c.source, fields);
    EXPECT_EQ(out.result.value_or("error: " + out.error.value_or("<none>")), c.result) << c.source;
  }
}

TEST(FieldProps, Reading) {
  model::FieldState text = field("t", kText, {"v"});
  text.defaults = {"d1", "d2"};
  text.char_limit = 10;
  text.readonly = true;
  const model::FieldState combo = with_items(field("c", kCombo, {"e2"}), {{"e1", "One"}, {"e2", "Two"}});
  const model::FieldState list =
      with_items(field("l", kList, {"e1", "e3"}), {{"e1", "A"}, {"e2", "B"}, {"e3", "C"}});
  const model::FieldState sig = field("s", 6);
  // A combo gives its selected index as a bare number, e2 being item 1, while a list with two
  // selections gives an array, [0,2]. Field n holds "zz" but has no items to match, so its indices
  // are empty. Writes to name, type and charLimit are dropped silently in sloppy code, leaving "t"
  // + "text" + 10; strict code gets a TypeError for type.
  expect_results(
      {text, combo, list, sig, field("n", kText, {"zz"})},
      {
          {"var f = getField('t'); [f.name, f.type, f.defaultValue, f.charLimit, f.readonly,"
           "f.required, f.display, f.hidden, f.numItems].join()",
           "t,text,d1,10,true,false,0,false,0"},
          {"getField('c').type + getField('l').type + getField('s').type", "comboboxlistboxsignature"},
          {"getField('s').charLimit + getField('s').defaultValue", "0"},
          {"JSON.stringify(getField('c').exportValues)", "[\"e1\",\"e2\"]"},
          {"getField('c').currentValueIndices", "1"},
          {"JSON.stringify(getField('l').currentValueIndices)", "[0,2]"},
          {"JSON.stringify(getField('n').currentValueIndices)", "[]"},
          {"var f = getField('t'); f.name = 'x'; f.type = 'y'; f.charLimit = 3; f.name + f.type"
           "+ f.charLimit",
           "ttext10"},
          {"'use strict'; try { getField('t').type = 'x' } catch (e) { e.name }", "TypeError"},
      });
}

TEST(FieldProps, WritingFlagsAndDisplay) {
  struct WriteCase {
    const char* source;
    std::uint32_t display;
    bool readonly;
    bool required;
  };
  // display is cut to a whole number and held between 0 and 3: 2.9 gives 2, -1 gives 0, 9 gives 3,
  // and text that is no number gives 0. hidden works on the same value, so false resets an earlier
  // 2 to 0 and a truthy string sets 1. The last row writes back what is already there and still
  // counts as a change.
  const WriteCase cases[] = {
      {"f.display = 2.9", 2, false, false},
      {"f.display = -1", 0, false, false},
      {"f.display = 9", 3, false, false},
      {"f.display = 'x'", 0, false, false},
      {"f.display = display.noView", 3, false, false},
      {"f.display = 2; f.hidden = false", 0, false, false},
      {"f.hidden = 'yes'", 1, false, false},
      {"f.readonly = 1; f.required = {}", 0, true, true},
      {"f.readonly = f.readonly", 0, false, false},
  };
  for (const WriteCase& c : cases) {
    const model::Outcome out = run_doc(std::string("var f = getField('a'); ") + c.source, {field("a")});
    EXPECT_FALSE(out.error) << c.source << ": " << out.error.value_or("");
    ASSERT_EQ(out.changes.size(), 1u) << c.source;
    EXPECT_EQ(out.changes[0].display, c.display) << c.source;
    EXPECT_EQ(out.changes[0].readonly, c.readonly) << c.source;
    EXPECT_EQ(out.changes[0].required, c.required) << c.source;
  }
}

TEST(FieldProps, Colours) {
  // Scripts read the colour parts as numbers, so 'x' comes back as 0, but the stored list keeps
  // the text "x". Assigning undefined stores an empty list, unlike the ["T"] of an untouched
  // field.
  const model::Outcome out = run_doc(
      "var f = getField('a'); var before = JSON.stringify(f.textColor);"
      "f.textColor = ['RGB', 1, 0.5, 'x']; f.fillColor = undefined;"
      "before + JSON.stringify(f.textColor) + JSON.stringify(f.fillColor)",
      {field("a")});
  EXPECT_EQ(out.result, "[\"T\"][\"RGB\",1,0.5,0][]");
  ASSERT_EQ(out.changes.size(), 1u);
  EXPECT_EQ(out.changes[0].text_color, (std::vector<std::string>{"RGB", "1", "0.5", "x"}));
  EXPECT_EQ(out.changes[0].fill_color, std::vector<std::string>{});
}

TEST(FieldMethods, GetItemAt) {
  const model::FieldState combo = with_items(field("c", kCombo), {{"e1", "One"}, {"e2", "Two"}});
  // An index of -1 means the last item and 1.7 is cut to 1. Without a second argument the export
  // value is returned; false asks for the display text. With no items, -1 fails and the message
  // names item 0.
  expect_results(
      {combo, field("empty")},
      {
          {"getItemAt.length", "error: ReferenceError: getItemAt is not defined"},
          {"getField('c').getItemAt.length", "2"},
          {"getField('c').getItemAt(-1)", "e2"},
          {"getField('c').getItemAt(0, false)", "One"},
          {"getField('c').getItemAt(1.7, true)", "e2"},
          {"try { getField('c').getItemAt(2) } catch (e) { e.name + ': ' + e.message }",
           "TypeError: c has no item 2"},
          {"try { getField('empty').getItemAt(-1) } catch (e) { e.message }", "empty has no item 0"},
      });
}

TEST(FieldMethods, BoxesOfARadioGroup) {
  struct BoxCase {
    const char* source;
    std::vector<std::string> values;
  };
  // Each row starts with widget 0 on. Turning off widget 1, which is already off, keeps "1" yet
  // still records a change, and -4 is raised to 0.
  const BoxCase cases[] = {
      {"f.checkThisBox(1)", {"2"}},
      {"f.checkThisBox(0, false)", {}},
      {"f.checkThisBox(1, false)", {"1"}},
      {"f.checkThisBox(-4)", {"1"}},
  };
  const model::FieldState radio = box("r", kRadio, {"1", "2"}, {"1"});
  for (const BoxCase& c : cases) {
    const model::Outcome out = run_doc(std::string("var f = getField('r'); ") + c.source, {radio});
    EXPECT_FALSE(out.error) << c.source << ": " << out.error.value_or("");
    ASSERT_EQ(out.changes.size(), 1u) << c.source;
    EXPECT_EQ(out.changes[0].values, c.values) << c.source;
  }
  // Asking about a widget that doesn't exist answers false, while checking one throws. NaN counts
  // as index 0.
  expect_results({radio},
                 {
                     {"var f = getField('r'); [f.isBoxChecked(0), f.isBoxChecked(1), f.isBoxChecked(5),"
                      "f.isBoxChecked(NaN)].join()",
                      "true,false,false,true"},
                     {"try { getField('r').checkThisBox(2) } catch (e) { e.message }", "r has no widget 2"},
                 });
}

TEST(FieldMethods, SetFocusAsksTheApplication) {
  // No field is called just a: the lookup reaches a.b, and the request carries that full name.
  const model::Outcome out = run_doc("getField('a').setFocus()", {field("a.b")});
  EXPECT_EQ(out.requests, std::vector<model::Request>{model::request::FocusField{"a.b"}});
  EXPECT_TRUE(out.changes.empty());
}

TEST(FieldObject, AHandleThatFollowsTheField) {
  const std::vector<model::FieldState> fields = {field("a"), field("b")};
  // Both handles reach the same state, so a write through x shows through y. The count of 19 has
  // to follow any enumerable property added to the field object.
  expect_results(fields, {
                             {"var x = getField('a'), y = getField('a'); x.value = 'new'; y.value", "new"},
                             {"Object.keys(getField('a')).length", "19"},
                             // The accessors keep the name, not the object they were read from.
                             {"var get = Object.getOwnPropertyDescriptor(getField('b'), 'name').get;"
                              "get.call(getField('a'))",
                              "b"},
                         });
}

TEST(Event, ObjectOfTheRun) {
  const std::vector<model::FieldState> fields = {field("total", kText, {"5"})};
  const model::Outcome doc = run_doc(
      "[event.target === null, event.targetName === '', event.changeEx === event.change, event.type,"
      "event.willCommit, event.rc, event.selStart, event.modifier].join()",
      fields);
  EXPECT_EQ(doc.result, "true,true,true,Doc,false,true,0,false");

  // event.value is the text "2", not the field's own "5", and adding 1 to a string appends, giving
  // "21".
  const model::Outcome field_event = run_field(
      "event.target.value = event.value + 1; event.target.name + event.targetName", fields, "total", "2");
  EXPECT_EQ(field_event.result, "totaltotal");
  ASSERT_EQ(field_event.changes.size(), 1u);
  EXPECT_EQ(field_event.changes[0].values, std::vector<std::string>{"21"});

  EXPECT_THAT(run_field("event.target.value", fields, "gone").error.value_or(""),
              HasSubstr("TypeError: no field named gone"));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
