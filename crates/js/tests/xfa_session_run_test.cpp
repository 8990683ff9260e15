// One XFA session running JavaScript and FormCalc jobs on its worker.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xfa_session_support.hpp"

namespace {

using namespace xfa_session_test;
using quarn_js::xfa::model::HostInfo;
using quarn_js::xfa::model::XfaOutcome;
using quarn_js::xfa_session::native::XfaSession;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Gives a test its own session. No worker exists yet at this point: has_worker() is false until a
// first run() has started one.
XfaSession session() {
  return XfaSession(HostInfo{.title = "", .current_page = 0, .page_count = 1});
}

TEST(XfaSessionRun, ConsoleLinesComeBackAndTheWorkerIsKept) {
  XfaSession s = session();
  XfaOutcome first = s.run(js("console.println('hello'); console.println(6 * 7);"));
  EXPECT_EQ(first.error, std::nullopt);
  EXPECT_THAT(first.console, ElementsAre("hello", "42"));
  // println returns undefined, and an undefined completion value gives no value at all, whereas
  // null gives an empty string.
  EXPECT_EQ(first.value, std::nullopt);
  EXPECT_FALSE(first.abandoned);
  EXPECT_TRUE(s.has_worker());
  // Counts by thread name over the whole process, so a lower bound is used: workers of other
  // sessions would be counted too.
  EXPECT_GE(threads(kWorkerComm), 1);

  // A global made by one script is gone for the next, on the same worker.
  EXPECT_EQ(s.run(js("globalThis.kept = 1; kept")).value, "1");
  // typeof does not throw for an undeclared name, so a cleared global reads as "undefined" instead
  // of failing the script with a ReferenceError.
  EXPECT_EQ(s.run(js("typeof kept")).value, "undefined");
}

TEST(XfaSessionRun, CompletionValues) {
  struct Case {
    const char* source;
    std::optional<std::string> value;
    // Set for boolean results only: 1 + 2 gives the value "3" and no truthy flag, while 1 > 2
    // gives "false" and false.
    std::optional<bool> truthy;
  };
  const Case cases[] = {
      {"1 + 2", "3", std::nullopt},
      {"var x = 1;", std::nullopt, std::nullopt},
      {"null", "", std::nullopt},
      {"true", "true", true},
      {"1 > 2", "false", false},
      {"this === __xfa_this", "true", true},
      {"'caf\\u00e9'", "café", std::nullopt},
      // Code from strings is allowed in these contexts, within the pre-check.
      {"eval('2 + 2')", "4", std::nullopt},
      {"new Function('return 5')()", "5", std::nullopt},
  };
  XfaSession s = session();
  for (const Case& c : cases) {
    XfaOutcome outcome = s.run(js(c.source));
    EXPECT_EQ(outcome.error, std::nullopt) << c.source;
    EXPECT_EQ(outcome.value, c.value) << c.source;
    EXPECT_EQ(outcome.truthy, c.truthy) << c.source;
  }
}

TEST(XfaSessionRun, FailuresAreOutcomes) {
  struct Case {
    std::string source;
    std::string error;
  };
  // One bracket pair more than the depth of 64 that js() sets. The brackets sit in a string
  // literal, so they count as code only once eval receives them.
  const std::string deep = "eval('" + std::string(65, '[') + std::string(65, ']') + "')";
  // 262,145 bytes is one over 256 * 1024. The message shows whole KiB, which is why the length and
  // the limit both read 256.
  const std::vector<Case> cases = {
      {"throw new Error('bad total')", "Error: bad total"},
      {"x = ;", "SyntaxError"},
      {"function f() { f(); } f()", "too much recursion"},
      {deep, "RangeError: the script is nested too deeply to run safely"},
      {std::string(262'145, ' '), "the script is too long (256 KiB; the limit is 256 KiB)"},
  };
  // All cases share one session, so each case after the first also shows that the worker outlived
  // the failure before it.
  XfaSession s = session();
  for (const Case& c : cases) {
    XfaOutcome outcome = s.run(js(c.source));
    // Must be an ASSERT, since the next line dereferences the optional. The source is cut to 40
    // characters to keep the overlong case out of the failure text.
    ASSERT_TRUE(outcome.error.has_value()) << c.source.substr(0, 40);
    EXPECT_THAT(*outcome.error, HasSubstr(c.error));
    EXPECT_FALSE(outcome.abandoned);
    EXPECT_EQ(outcome.value, std::nullopt);
  }
  // The worker goes on with the next job.
  EXPECT_EQ(s.run(js("'still here'")).value, "still here");
}

TEST(XfaSessionRun, OutputBeforeAnErrorIsKept) {
  XfaSession s = session();
  XfaOutcome outcome = s.run(js("console.println('before'); null.x;"));
  EXPECT_THAT(outcome.console, ElementsAre("before"));
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_THAT(*outcome.error, HasSubstr("TypeError"));
}

TEST(XfaSessionRun, CapsBecomeNotes) {
  XfaSession s = session();
  // Prints 0 to 1000, which is 1001 lines. The first 1000 stay, so the last one kept is "999" and
  // one is counted as left out.
  XfaOutcome lines = s.run(js("for (var i = 0; i < 1001; i++) console.println(i);"));
  EXPECT_EQ(lines.console.size(), 1000u);
  EXPECT_EQ(lines.console.back(), "999");
  EXPECT_THAT(lines.notes,
              ElementsAre("the script printed more than 1000 console lines; 1 more were left out"));

  XfaOutcome long_line = s.run(js("console.println('x'.repeat(5000))"));
  ASSERT_EQ(long_line.console.size(), 1u);
  EXPECT_EQ(long_line.console[0], std::string(4096, 'x') + "…");

  // Unlike a console line, a cut result gets no ellipsis. The single note also shows that notes
  // belong to one outcome: the line cap hit earlier on this session is not reported again.
  XfaOutcome result = s.run(js("'y'.repeat(70000)"));
  EXPECT_EQ(result.value, std::string(65'536, 'y'));
  EXPECT_THAT(result.notes, ElementsAre("the script's result was longer than 65536 characters; it was cut"));
}

TEST(XfaSessionRun, FormCalcScriptsParseAndRun) {
  struct Case {
    std::string source;
    std::optional<std::string> error;
    std::optional<std::string> value;
  };
  // A blank script yields an empty string, not a missing value, and 262,144 bytes is exactly the
  // limit and still runs. The loop includes its upper bound: 1 + 2 + 3 + 4 = 10. Sum gives 3 and
  // Len gives 3, hence 6.
  const Case cases[] = {
      {std::string(4, ' '), std::nullopt, ""},
      {std::string(262'144, ' '), std::nullopt, ""},
      {"var t = 0\nfor i = 1 upto 4 do t = t + i endfor\nt", std::nullopt, "10"},
      {"Sum(1, 2) + Len(\"abc\")", std::nullopt, "6"},
      {"Num2Date(1, \"YYYY-MM-DD\")", std::nullopt, "1900-01-01"},
      {"1 +", "line 1: unexpected end of line", std::nullopt},
      {"Null()", "unknown function Null", std::nullopt},
      {"Get(Concat(\"http://\", \"x\"))", "Get: network access is not available to form scripts", std::nullopt},
  };
  XfaSession s = session();
  for (const Case& c : cases) {
    XfaOutcome outcome = s.run(formcalc(c.source));
    EXPECT_EQ(outcome.error, c.error) << c.source.substr(0, 40);
    EXPECT_EQ(outcome.value, c.value) << c.source.substr(0, 40);
    EXPECT_TRUE(outcome.effects.empty());
    EXPECT_TRUE(outcome.notes.empty());
    EXPECT_FALSE(outcome.abandoned);
  }
  // One byte over the limit is refused with the same text as for JavaScript, as an error and not
  // as a note.
  XfaOutcome too_long = s.run(formcalc(std::string(262'145, ' ')));
  EXPECT_EQ(too_long.error, "the script is too long (256 KiB; the limit is 256 KiB)");
  EXPECT_TRUE(too_long.notes.empty());
  // JavaScript still runs on the same session.
  EXPECT_EQ(s.run(js("1")).value, "1");
}

static_assert(std::is_move_assignable_v<XfaSession>);

TEST(XfaSessionRun, TimeScaleSetsTheStartLimit) {
  XfaSession s = session().with_time_scale(3);
  // The scale multiplies the time allowed for starting; a scale of 3 gives 30 seconds here. No
  // script is run, so the checks below see a session without a worker or a failure.
  EXPECT_EQ(s.start_limit(), std::chrono::seconds(30));
  EXPECT_FALSE(s.has_worker());
  EXPECT_EQ(s.failed(), std::nullopt);
}

}  // namespace
