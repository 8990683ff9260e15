/*
 * Checks calculations over form fields: evaluating a notation or a simple operation to a result
 * text, turning a notation into JavaScript, finding it inside a script's comment, and renaming a
 * field in a script. Evaluation gets its values through lookup, a function over one constant
 * table, so no document is needed. An empty optional stands for an expression that cannot be
 * evaluated or a rename that cannot be made.
 */
#include <gtest/gtest.h>

#include <map>

#include "quarn_forms/af/calc.hpp"
#include "quarn_forms/af/script.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms::af;
using namespace quarn_forms::af::calc;

const std::map<std::string, std::vector<std::string>, std::less<>> kValues = {
    {"Total", {"21"}}, {"Qty", {"3"}},    {"Unit Price", {"$1,250.50"}}, {"Empty", {}},
    {"Zero", {"0"}},   {"Text", {"abc"}}, {"Many", {"1", "2", "x"}},     {"A", {"0.1"}},
    {"B", {"0.2"}},
};

// An unknown name and the field Empty give the same answer, an empty list.
std::vector<std::string> lookup(std::string_view name) {
  auto it = kValues.find(name);
  return it == kValues.end() ? std::vector<std::string>{} : it->second;
}

std::optional<std::string> notation(const std::string& text) {
  return calculate(Calculate{Calculate::Notation{text}}, lookup);
}

TEST(AfCalc, Notation) {
  // Qty 3 times the price $1,250.50 gives 3751.5; the blank in the name needs a backslash. Text
  // that is no number and unknown names count as 0, so Missing + 1 is 1, while dividing by Empty
  // or Zero gives no result. Large and small results are written without an exponent.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"Total * 2", "42"},
      {"Qty * Unit\\ Price", "3751.5"},
      {"A+B", "0.30000000000000004"},
      {"10/4", "2.5"},
      {"6/3", "2"},
      {"2 + 3 * (4 - 1)", "11"},
      {"10 - 2 - 3", "5"},
      {"-3", "-3"},
      {"--3", "3"},
      {"2*-3", "-6"},
      {"+3", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"2 3", std::nullopt},
      {"(1+2", std::nullopt},
      {"1+2)", std::nullopt},
      {"1+", std::nullopt},
      {"3Qty", std::nullopt},
      {"1.2.3", std::nullopt},
      {".", std::nullopt},
      {"Total/Empty", std::nullopt},
      {"Total/Zero", std::nullopt},
      {"Text + 1", "1"},
      {"Missing + 1", "1"},
      {"Many * 5", "5"},
      {"1e15", std::nullopt},
      {"100000000000000 * 10", "1000000000000000"},
      {"1/10000000", "0.0000001"},
      {"0 * -1", "0"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(notation(text), expected) << text;

  // The nesting limit is 64: one more parenthesis makes it 65 and gives no result. Minus signs
  // have the same limit; 64 of them cancel out in pairs and leave 1.
  const std::string deep = std::string(64, '(') + "7" + std::string(64, ')');
  EXPECT_EQ(notation(deep), "7");
  EXPECT_EQ(notation("(" + deep + ")"), std::nullopt);
  EXPECT_EQ(notation(std::string(64, '-') + "1"), "1");
  EXPECT_EQ(notation(std::string(65, '-') + "1"), std::nullopt);
}

TEST(AfCalc, SimpleOperations) {
  auto simple = [](SimpleOp op, std::vector<std::string> fields) {
    return calculate(Calculate{Calculate::Simple{op, std::move(fields)}}, lookup);
  };
  EXPECT_EQ(simple(SimpleOp::Sum, {"Total", "Qty", "Unit Price"}), "1274.5");
  EXPECT_EQ(simple(SimpleOp::Product, {"Total", "Qty"}), "63");
  EXPECT_EQ(simple(SimpleOp::Average, {"Many"}), "1") << "abc counts as 0 and in the divisor";
  EXPECT_EQ(simple(SimpleOp::Average, {"Total", "Text"}), "10.5");
  EXPECT_EQ(simple(SimpleOp::Min, {"Total", "Qty", "Zero"}), "0");
  EXPECT_EQ(simple(SimpleOp::Max, {"Total", "Qty"}), "21");
  // Without a value these operations give 0, and the average does not divide by 0; the empty
  // product is 1.
  for (auto op : {SimpleOp::Sum, SimpleOp::Average, SimpleOp::Min, SimpleOp::Max})
    EXPECT_EQ(simple(op, {"Empty"}), "0") << int(op);
  EXPECT_EQ(simple(SimpleOp::Product, {}), "1");
  EXPECT_EQ(calculate(Calculate{}, lookup), std::nullopt);
  // The same through a recognised script.
  auto parsed = script::parse_calculate("AFSimple_Calculate(\"SUM\", new Array(\"Total\", \"Qty\"));");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(calculate(*parsed, lookup), "24");
}

TEST(AfCalc, NotationAsJavaScript) {
  // The field names are replaced, while operators, blanks and parentheses are copied. The
  // backslash of the notation is gone in the JavaScript string.
  EXPECT_EQ(
      notation_js("Unit\\ Price*2 + (Qty)"),
      "AFMakeNumber(this.getField(\"Unit Price\").value)*2 + (AFMakeNumber(this.getField(\"Qty\").value))");
  EXPECT_EQ(notation_js(" 1 + 2 "), " 1 + 2 ");
  EXPECT_EQ(notation_js("\u00E9t\u00E9"), "AFMakeNumber(this.getField(\"\\u00E9t\\u00E9\").value)");
}

TEST(AfCalc, NotationLocation) {
  auto comments = [](std::string_view s) { return js_tokens(s).comments; };
  // The first comment has no end marker and is passed over, since both markers must be in one
  // comment. The range counts from the start of the script and includes the blanks around b.
  std::string script = "/* BVCALC a */ /* BVCALC b EVCALC */";
  auto range = notation_range(script, comments(script));
  ASSERT_TRUE(range);
  EXPECT_EQ(script.substr(range->start, range->end - range->start), " b ");
  EXPECT_FALSE(notation_range("/* EVCALC BVCALC */", comments("/* EVCALC BVCALC */")));
}

TEST(AfCalc, RenameInCalculation) {
  struct Case {
    std::string script;
    std::string from;
    std::string to;
    std::optional<std::string> result;
  };
  const std::string a_times_2 = *script::calculate_js(Calculate{Calculate::Notation{"A*2"}});
  // No result means no rename: the name does not occur, as Old.Total is not Old, or the new name
  // would not survive, as X,Y in a list split at commas. A changed literal is rewritten in double
  // quotes; the others keep their own.
  const std::vector<Case> cases = {
      {a_times_2, "A", "B", *script::calculate_js(Calculate{Calculate::Notation{"B*2"}})},
      {a_times_2, "A", "Unit Price",
       "/** BVCALC Unit\\ Price*2 EVCALC **/ event.value = AFMakeNumber(this.getField(\"Unit "
       "Price\").value)*2;"},
      {"/** BVCALC A*2 EVCALC **/", "A", "3A", "/** BVCALC \\3A*2 EVCALC **/"},
      {"/** BVCALC A*2 EVCALC **/", "A", ".x", "/** BVCALC \\.x*2 EVCALC **/"},
      {"AFSimple_Calculate('SUM', 'A, B, C');", "B", "X", "AFSimple_Calculate('SUM', \"A, X, C\");"},
      {"AFSimple_Calculate('SUM', 'A, B, C');", "B", "X,Y", std::nullopt},
      {"AFSimple_Calculate('SUM', new Array('A', 'B'));", "B", "X",
       "AFSimple_Calculate('SUM', new Array('A', \"X\"));"},
      {"this.getField('Old.Total').value", "Old", "New", std::nullopt},
      {"this.getField('Old').value + this.getField('Old.Total').value", "Old", "New",
       "this.getField(\"New\").value + this.getField('Old.Total').value"},
      {"this.getField(name).value", "A", "B", std::nullopt},
      {"this.getField('A').value", "A", "A", "this.getField(\"A\").value"},
      {"/** BVCALC A*2 EVCALC **/", "A", "x EVCALC y", std::nullopt},
      // Escaping keeps an operator pair in the new name from closing the comment.
      {"/** BVCALC A*2 EVCALC **/", "A", "x*/y", "/** BVCALC x\\*\\/y*2 EVCALC **/"},
  };
  for (const auto& c : cases) EXPECT_EQ(rename_in_calculation(c.script, c.from, c.to), c.result) << c.script;
  auto renamed = rename_in_calculation(a_times_2, "A", "B");
  ASSERT_TRUE(renamed);
  // Two sites, the notation comment and the code, but the name B is listed once.
  EXPECT_EQ(calculation_sites(*renamed).size(), 2u);
  EXPECT_EQ(calculation_reads(*renamed), (std::vector<std::string>{"B"}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
