// Whole FormCalc scripts through the parser and the interpreter.
#include <gtest/gtest.h>

#include <string>

#include "formcalc_run.hpp"

namespace QUARN_TEST_FILE {

namespace {

using fc_run::run;

// Each script gets a Runner and interpreter of its own, so names declared in one case can't reach
// the next. The result is the value of the last statement that ran: 1, exit, 2 gives 1. The step
// loop visits 1, 4, 7 and 10, which add up to 22. Comparing 0.1 + 0.2 with 0.3 gives 0 because the
// doubles are compared, not their printed texts, which are both 0.3.
TEST(FormcalcScript, StatementsRunEndToEnd) {
  const struct {
    const char* source;
    const char* shown;
  } cases[] = {
      {"", "null"},
      {"1 + 2 * 3", "7"},
      {"(1 + 2) * 3", "9"},
      {"10 - 4 - 3", "3"},
      {"7 / 2", "3.5"},
      {"0.1 + 0.2 == 0.3", "0"},
      {"\"abc\" < \"abd\" and 2 > 1", "1"},
      {"not 0 & !\"\"", "1"},
      {"var x = 5\nx = x * 2\nx", "10"},
      {"var a var b a = 1 b = a + 1 b", "2"},
      {"var t = 0\nfor i = 1 upto 10 step 3 do t = t + i endfor\nt", "22"},
      {"var t = \"\"\nfor i = 3 downto 1 do t = Concat(t, i) endfor\nt", "\"321\""},
      {"var n = 0\nwhile (n < 100) do\n  n = n + 1\n  if (n == 7) then break endif\nendwhile\nn", "7"},
      {"var s = 0\nfor i = 1 upto 6 do\n  if (Mod(i, 2) == 0) then continue endif\n  s = s + i\nendfor\ns",
       "9"},
      {"var s = 0\nforeach v in (1, 2, 3) do s = s + v endfor\ns", "6"},
      {"var c = 0\nforeach v in () do c = c + 1 endfor\nc", "0"},
      {"if (0) then 1 elseif (0) then 2 elseif (1) then 3 else 4 endif", "3"},
      {"if (0) then 1 else 4 endif", "4"},
      {"if (0) then 1 endif", "null"},
      {"do\n  var inner = 4\nend\ninner", "4"},
      {"func Twice(x) do return x * 2 endfunc\ntwice(21)", "42"},
      {"func fact(n) do\n  if (n <= 1) then return 1 endif\n  return n * fact(n - 1)\nendfunc\nfact(10)",
       "3628800"},
      {"func f() do 5 endfunc\nf()", "5"},
      {"func Abs(x) do return \"mine\" endfunc\nabs(-1)", "\"mine\""},
      {"var r = 0\nfunc g(a, b) do return b endfunc\ng(1)", "null"},
      {"1\nexit\n2", "1"},
      {"func stop() do exit endfunc\nvar y = 1\nstop()\ny = 2\ny", "null"},
      {"throw Concat(\"bad \", 42)", "!bad 42"},
      {"Undefined()", "!unknown function Undefined"},
      {"1 / 0", "!division by zero"},
      {"-null", "null"},
      {"null + null", "null"},
      {"null + 1", "1"},
      {"n1 * 2", "6"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.source), c.shown) << c.source;
}

// The fold applies to keywords and operator words such as EQ. Function names fold as well, as the
// Twice and Abs cases above show, but variable names must match exactly.
TEST(FormcalcScript, KeywordsAndNamesFoldCaseButNamesKeepIt) {
  EXPECT_EQ(run("VAR Total = 2\nIF (Total EQ 2) THEN Total = 3 ENDIF\nTotal"), "3");
  // Variables are case-sensitive: "total" is a different name.
  EXPECT_EQ(run("var Total = 2\ntotal").substr(0, 1), "!");
}

// The budget belongs to a run, not to the Runner: the endless loop uses up the first one, and the
// second call still gets its full 50. That loop turns exactly 50 times, so the limit itself is
// still allowed.
TEST(FormcalcScript, LoopsShareTheRunBudget) {
  fc_run::Runner r;
  r.limits.loops = 50;
  EXPECT_EQ(r.run("var i = 0\nwhile (1) do i = i + 1 endwhile"), "!the script looped too many times");
  EXPECT_EQ(r.run("for i = 1 upto 50 do endfor\n1"), "1");
}

// Variables and functions made inside Eval stay visible after it. A return or break inside it ends
// only the evaluated text: f goes on to return 2, and the loop still counts to 3. An exit does end
// the whole script, so the 5 is never reached, and a syntax error in the text becomes the error of
// the run.
TEST(FormcalcScript, EvalRunsInTheCallersScope) {
  const struct {
    const char* source;
    const char* shown;
  } cases[] = {
      {"Eval(\"1 + 2\")", "3"},
      {"var x = 4\nEval(\"x = x + 1\")\nx", "5"},
      {"Eval(\"func h(a) do return a * 3 endfunc\")\nh(2)", "6"},
      {"Eval(\"var made = 7\")\nmade", "7"},
      {"func f() do Eval(\"return 1\") return 2 endfunc\nf()", "2"},
      {"var n = 0\nwhile (n < 3) do n = n + 1 Eval(\"break\") endwhile\nn", "3"},
      {"Eval(\"1 +\")", "!line 1: unexpected end of line"},
      {"Eval(\"exit\")\n5", "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.source), c.shown) << c.source;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
