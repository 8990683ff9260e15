// A field's value as scripts read and write it, and the text budget its
// writes count against.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "globals_doc_support.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_js;
using namespace quarn_js::testing;
using ::testing::HasSubstr;

// Checks how the stored strings of a field turn into script values and back. read_value reports
// the type along with the text, so a number and a string that look alike stay apart; the write
// tests compare the strings that end up in out.changes. The later tests cover what survives when a
// run is stopped, when the text budget refuses a write, or when a conversion throws.
constexpr std::uint8_t kText = 0, kCheck = 1, kRadio = 2, kCombo = 3, kList = 4;

// What the value reads as: its type and its text, or -0.
std::string read_value(const model::FieldState& f) {
  // Object.is is needed because -0 turns into the text "0", so without it a negative zero would
  // read as "number:0".
  const model::Outcome out =
      run_doc("var v = getField('f').value; Object.is(v, -0) ? '-0' : typeof v + ':' + v", {f});
  return out.error ? "error: " + *out.error : out.result.value_or("<none>");
}

TEST(FieldValue, ReadsNumbersOnlyFromPlainDecimals) {
  struct Case {
    std::string text;
    const char* read;
  };
  // Spaces around a number are dropped, the wide and no-break ones too, but text that isn't a
  // number comes back whole: " 12a" keeps its space. A leading zero as in 007 keeps the value a
  // string, and so does 1e400, which is too large for a finite number. The first literal is split
  // after \xA0 because a hex escape would otherwise swallow the digits 42.
  const Case cases[] = {
      {" 42 ", "number:42"},
      {"\xC2\xA0"
       "42\xE3\x80\x80",
       "number:42"},
      {"007", "string:007"},
      {"0.50", "number:0.5"},
      {"0", "number:0"},
      {"-0", "-0"},
      {"1e3", "number:1000"},
      {".5", "number:0.5"},
      {"+1", "string:+1"},
      {"1,000", "string:1,000"},
      {"Infinity", "string:Infinity"},
      {"1e400", "string:1e400"},
      {"0x10", "string:0x10"},
      {" 12a", "string: 12a"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_value(field("f", kText, {c.text})), c.read) << c.text;
  EXPECT_EQ(read_value(field("f", kText)), "string:");
  EXPECT_EQ(read_value(field("f", kCombo, {"7"})), "number:7");
}

TEST(FieldValue, ReadsByKind) {
  struct Case {
    model::FieldState f;
    const char* source;
    const char* result;
  };
  // A box with no value reads as Off, and a radio value stays a string even when it looks like a
  // number. A list gives an array for two selections but the bare value for one, so {"3"} equals
  // the number 3. valueAsString joins several values with commas.
  const Case cases[] = {
      {box("f", kCheck, {"Yes"}), "getField('f').value + getField('f').valueAsString", "OffOff"},
      {box("f", kRadio, {"1", "2"}, {"2"}), "typeof getField('f').value + getField('f').value", "string2"},
      {field("f", kList, {"a", "b"}), "var v = getField('f').value; Array.isArray(v) + v.join('|')",
       "truea|b"},
      {field("f", kList, {"a", "b"}), "getField('f').valueAsString", "a,b"},
      {field("f", kList, {"3"}), "getField('f').value === 3", "true"},
      {field("f", kText, {"x", "y"}), "getField('f').valueAsString", "x,y"},
      {field("f", kText), "getField('f').valueAsString === ''", "true"},
  };
  for (const Case& c : cases) {
    const model::Outcome out = run_doc(c.source, {c.f});
    EXPECT_EQ(out.result.value_or(out.error.value_or("<none>")), c.result) << c.source;
  }
}

TEST(FieldValue, WritesByKind) {
  struct Case {
    model::FieldState f;
    const char* assigned;
    std::vector<std::string> values;
  };
  // For a box, Off is no state of its own: alone it clears the field, and in an array it is
  // skipped. A list keeps the whole array, while a text field takes just the first element. null
  // and undefined both leave no values.
  const Case cases[] = {
      {box("f", kCheck, {"Yes"}, {"Yes"}), "'Off'", {}},
      {box("f", kCheck, {"Yes"}), "['Off', 'Yes']", {"Yes"}},
      {box("f", kRadio, {"1", "2"}), "2", {"2"}},
      {field("f", kList), "['a', 'b']", {"a", "b"}},
      {field("f", kText), "['x', 'y']", {"x"}},
      {field("f", kText, {"old"}), "null", {}},
      {field("f", kList, {"a"}), "undefined", {}},
      {field("f", kText), "12.5", {"12.5"}},
  };
  for (const Case& c : cases) {
    const model::Outcome out = run_doc(std::string("getField('f').value = ") + c.assigned, {c.f});
    EXPECT_FALSE(out.error) << c.assigned << ": " << out.error.value_or("");
    ASSERT_EQ(out.changes.size(), 1u) << c.assigned;
    EXPECT_EQ(out.changes[0].values, c.values) << c.assigned;
  }
}

TEST(FieldValue, CalculatesFromOtherFields) {
  const std::vector<model::FieldState> fields = {field("a", kText, {"3"}), field("b", kText, {"4"}),
                                                 field("total")};
  // Both operands read as numbers, 3 * 4. The product goes to the event's value and not to the
  // field total, so no change is recorded.
  const model::Outcome out =
      run_field("event.value = this.getField(\"a\").value * this.getField(\"b\").value", fields, "total");
  EXPECT_FALSE(out.error) << out.error.value_or("");
  EXPECT_EQ(out.value, "12");
  EXPECT_TRUE(out.changes.empty());
}

TEST(FieldValue, ChangesBeforeARunawayLoopAreKept) {
  const std::vector<model::FieldState> fields = {field("a"), field("b"), field("c")};
  // The changes come back in the order of the field list, not of the writes, and c appears once
  // with its last value although it was written twice.
  const model::Outcome out = run_doc(
      "getField('c').value = 1; getField('a').value = 2; getField('c').value = 3;"
      "while (true) {}",
      fields);
  EXPECT_TRUE(out.error);
  ASSERT_EQ(out.changes.size(), 2u);
  EXPECT_EQ(out.changes[0].name, "a");
  EXPECT_EQ(out.changes[1].name, "c");
  EXPECT_EQ(out.changes[1].values, std::vector<std::string>{"3"});
}

TEST(FieldValue, WritesCountAgainstTheRunsTextBudget) {
  const std::vector<model::FieldState> fields = {field("a"), field("b")};
  // 20 MiB fits; 20 more would pass 32 MiB: a TypeError the script may
  // catch, and the field keeps what it had.
  const model::Outcome out = run_doc(
      "var big = 'x'.repeat(20 * 1024 * 1024); getField('a').value = big;"
      "var caught = ''; try { getField('b').value = [big] } catch (e) { caught = e.name + ': ' + e.message }"
      "try { getField('b').textColor = ['RGB', big] } catch (e) { caught += '|' + e.message }"
      "getField('b').value = 'small'; caught",
      fields);
  EXPECT_FALSE(out.error) << out.error.value_or("");
  EXPECT_EQ(out.result,
            "TypeError: the script passed its 32 MiB limit on text|"
            "the script passed its 32 MiB limit on text");
  ASSERT_EQ(out.changes.size(), 2u);
  EXPECT_EQ(out.changes[0].values[0].size(), 20u * 1024 * 1024);
  EXPECT_EQ(out.changes[1].values, std::vector<std::string>{"small"});
  // Field b is in the changes for its value alone; the refused colour left nothing behind.
  EXPECT_FALSE(out.changes[1].text_color);

  // A string past the whole budget is refused before it is copied.
  EXPECT_THAT(run_doc("getField('a').value = 'y'.repeat(40 * 1024 * 1024)", fields).error.value_or(""),
              HasSubstr("the script passed its 32 MiB limit on text"));
}

TEST(FieldValue, ConversionErrorsLeaveTheFieldAlone) {
  // The script's own error passes through unchanged, and the field isn't even marked as changed
  // when its new value can't be turned into text.
  const model::Outcome out = run_doc(
      "try { getField('a').value = { toString() { throw new Error('no text') } } } catch (e) { e.message }",
      {field("a", kText, {"1"})});
  EXPECT_EQ(out.result, "no text");
  EXPECT_TRUE(out.changes.empty());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
