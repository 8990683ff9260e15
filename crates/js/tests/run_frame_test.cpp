// The run frame with a minimal host: one field and a few natives of the
// test's own (the object model proper is tested with its own pieces).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "quarn_js/format.hpp"
#include "quarn_js/host.hpp"
#include "run/frame.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_js;
using ::testing::HasSubstr;

// Tests the run frame without the object model: install puts four small natives on the global
// object, and go runs each script as a Calculate event on field a, which holds "3" while the
// event's value is "7". The tests then read the Outcome. They share one rule: when a run ends in
// an error, the event's value and rc are given back as they started, but field changes made before
// the error are kept.
bool set_a(JSContext* cx, const JS::CallArgs& args) {
  auto cell = host::host(cx);
  if (!cell) return false;
  // The text is fetched before write access to the host is taken, so no conversion runs while that
  // access is held.
  auto value = host::text(args.get(0), cx);
  if (!value) return false;
  std::expected<model::FieldState*, std::string> field;
  {
    // The inner block gives up write access before an error is raised below. After it only the
    // error text is used, not the field pointer. Index 0 is field a in one_field.
    auto state = (*cell)->write();
    field = state->change(0);
    if (field) (*field)->values = {*value};
  }
  if (!field) return (host::error(cx, field.error()), false);
  args.rval().setUndefined();
  return true;
}

// Leaves by a C++ exception instead of a pending script error, which a script's own catch block
// must not be able to swallow.
bool boom(JSContext*, const JS::CallArgs&) {
  throw std::runtime_error("a fault in native code");
}

// Reads the name of the thread the script runs on. The buffer is zeroed, so a failed lookup gives
// an empty string.
bool thread_name(JSContext* cx, const JS::CallArgs& args) {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  JSString* str = engine::new_string(cx, name);
  if (str == nullptr) return false;
  args.rval().setString(str);
  return true;
}

bool english(JSContext*, const JS::CallArgs& args) {
  args.rval().setBoolean(format::PRINTD_ENGLISH);
  return true;
}

// Stops at the first function that can't be defined and returns false.
bool install(JSContext* cx, JS::HandleObject global) {
  return JS_DefineFunction(cx, global, "setA", engine::native<set_a>, 1, 0) &&
         JS_DefineFunction(cx, global, "boom", engine::native<boom>, 0, 0) &&
         JS_DefineFunction(cx, global, "threadName", engine::native<thread_name>, 0, 0) &&
         JS_DefineFunction(cx, global, "english", engine::native<english>, 0, 0);
}

// Holds "3" so that it can't be mistaken for the event's "7" in a result.
model::SharedFields one_field() {
  model::FieldState a;
  a.name = "a";
  a.values = {"3"};
  return std::make_shared<const model::Fields>(model::Fields{a});
}

model::Outcome go(std::string_view source, const std::vector<std::string>& doc_scripts = {},
                  std::uint64_t loop_limit = 1'000'000, model::SharedFields fields = one_field()) {
  return run::run_shared_with(source, model::Event::field("Calculate", "a", "7"), model::DocInfo{}, fields,
                              doc_scripts, loop_limit, 256, install);
}

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(RunFrame, ReadsBackCompletionAndEvent) {
  struct Case {
    const char* source;
    std::optional<std::string> result;
    std::string value;
    bool rc;
  };
  // A declaration or an undefined value gives no result at all, while null gives an empty one. rc
  // goes by truthiness, so 0 is false and 'x' stays true. Replacing the global event has no effect
  // on the outcome: the value is read from the run's own event object, so writing 'y' to the new
  // one leaves "7".
  const Case cases[] = {
      {"1+1", "2", "7", true},
      {"var x = 1;", std::nullopt, "7", true},
      {"(function(){})()", std::nullopt, "7", true},
      {"null", "", "7", true},
      {"event.value = 'x'; event.rc = 0; 'done'", "done", "x", false},
      {"event.rc = 'x'", "x", "7", true},
      {"event = {}; event.value = 'y'", "y", "7", true},
      {"event.target.name + event.targetName + event.type + event.name", "aaFieldCalculate", "7", true},
  };
  for (const Case& c : cases) {
    const model::Outcome out = go(c.source);
    EXPECT_FALSE(out.error) << c.source << ": " << out.error.value_or("");
    EXPECT_EQ(out.result, c.result) << c.source;
    EXPECT_EQ(out.value, c.value) << c.source;
    EXPECT_EQ(out.rc, c.rc) << c.source;
  }
}

TEST(RunFrame, RefusedSourceRunsNothing) {
  // 262145 is one byte over 256 * 1024, which the message rounds down to 256 KiB. The document
  // script would leave an entry in script_errors if it ran, so the empty list shows that the
  // refusal comes first.
  const model::Outcome out = go(std::string(262'145, ' '), {"throw 1"});
  EXPECT_EQ(out.error, "the script is too long (256 KiB; the limit is 256 KiB)");
  EXPECT_TRUE(out.script_errors.empty());
  EXPECT_EQ(out.value, "7");
  EXPECT_TRUE(out.rc);
}

TEST(RunFrame, EndlessLoopStopsAtTheBudgetKeepingEarlierChanges) {
  const auto start = std::chrono::steady_clock::now();
  // The field write survives the stop, but the value 'no' set on the event is dropped.
  const model::Outcome out = go("setA('5'); event.value = 'no'; while (true) {}");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(out.error, engine::kStepsStopped);
  ASSERT_EQ(out.changes.size(), 1u);
  EXPECT_EQ(out.changes[0].values, std::vector<std::string>{"5"});
  EXPECT_EQ(out.value, "7");
  EXPECT_TRUE(out.rc);
}

TEST(RunFrame, ALoopingDocumentScriptLeavesTheScriptWatched) {
  // The document script spends the run's budget or time; the event's own
  // loop that follows in the same context must still be stopped, not run on.
  struct Row {
    std::uint64_t loop_limit;
    std::chrono::milliseconds time_limit;
    std::string_view stopped;
  };
  // The first row runs out of steps well within the default time. The second allows 2^60 steps, so
  // only the 100 ms deadline can end it.
  for (const Row& row : {Row{1'000'000, run::kDefaultTimeLimit, engine::kStepsStopped},
                         Row{std::uint64_t{1} << 60, std::chrono::milliseconds(100), engine::kTimeStopped}}) {
    run::ScopedTimeLimit limit(row.time_limit);
    const model::Outcome out = go("while (true) {}", {"while (true) {}"}, row.loop_limit);
    EXPECT_EQ(out.script_errors, std::vector<std::string>{"document script 1: " + std::string(row.stopped)});
    EXPECT_EQ(out.error, row.stopped);
    EXPECT_EQ(out.value, "7");
  }
}

TEST(RunFrame, CallsCountAgainstTheBudget) {
  EXPECT_EQ(go("function g() {} for (;;) g()", {}, 1000).error, engine::kStepsStopped);
  // 500 turns fit into a limit of 1000, so an ordinary loop isn't stopped early.
  EXPECT_FALSE(go("for (var i = 0; i < 500; i++) {}", {}, 1000).error);
}

TEST(RunFrame, DeadlineStopsWhatTheBudgetAllows) {
  run::ScopedTimeLimit limit(std::chrono::milliseconds(100));
  const model::Outcome loop = go("while (true) {}", {}, std::uint64_t{1} << 60);
  EXPECT_EQ(loop.error, engine::kTimeStopped);

  // Backtracking inside the regular-expression engine: stopped, one way or
  // the other, long before it would finish.
  const auto start = std::chrono::steady_clock::now();
  // The final ! keeps the pattern from matching, and the nested repeats let each word be split in
  // very many ways before the search gives up. No loop in the script counts these steps.
  const model::Outcome regex =
      go("/^(\\w+\\s?)*$/.test('hello world this is a long long long long long long long long long long!')",
         {}, std::uint64_t{1} << 60);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(regex.error);
}

TEST(RunFrame, RecursionAndNestingEndInErrors) {
  EXPECT_THAT(go("function f() { f() } f()").error.value_or(""), HasSubstr("too much recursion"));

  // Slips past the pre-check: the quote in the regular expression makes the
  // rest of the line look like a string.
  const std::string bypass = "x=/\"/;" + std::string(100'000, '[');
  // If the pre-check refused this source, the parser would never see the 100000 open brackets and
  // the next line would pass for the wrong reason.
  ASSERT_FALSE(run::refuse(bypass));
  EXPECT_TRUE(go(bypass).error);

  // The deepest source the pre-check accepts still parses and runs.
  const std::string worst = "var a = 1, b = 2; " + repeat("(", 64) + repeat("a?", 4096) + repeat("!", 64) +
                            "b" + repeat(":b", 4096) + repeat(")", 64);
  ASSERT_FALSE(run::refuse(worst));
  const model::Outcome out = go(worst);
  EXPECT_FALSE(out.error) << out.error.value_or("");
}

// The address space the process holds now, in bytes; 0 when unknown.
std::uint64_t address_space_in_use() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The number in this line is in kB, hence the factor 1024. stoull skips the blanks before it
    // and stops at the unit.
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// Runs two scripts under an address-space limit of what the process holds
// now and 768 MiB more, too little for a 1 GiB stack reservation: 0 when
// both end as they should.
int runs_under_limit() {
  // Each way to fail has its own exit code from 2 to 5, which a failing death test prints; that is
  // the only trace the child process leaves.
  const std::uint64_t in_use = address_space_in_use();
  if (in_use == 0) return 2;
  rlimit limit{};
  // The hard limit is lowered too, and an ordinary process can't raise it again, so this may only
  // run in a process that ends afterwards.
  limit.rlim_cur = limit.rlim_max = in_use + (std::uint64_t{768} << 20);
  if (::setrlimit(RLIMIT_AS, &limit) != 0) return 3;
  const model::Outcome sum = go("1+1");
  if (sum.error || sum.result != "2") return 4;
  const model::Outcome deep = go("function f() { f() } f()");
  if (deep.error.value_or("").find("too much recursion") == std::string::npos) return 5;
  return 0;
}

// Under an address-space limit the worker takes a smaller stack, so scripts
// still run and deep recursion still ends in the engine's error rather than
// a crash.
TEST(RunFrame, RunsUnderAnAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space limit";
#endif
  // The threadsafe style starts the test binary afresh for the child instead of only forking, so
  // threads of earlier tests can't disturb it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The limit applies to the child alone. _Exit leaves without running destructors or exit
  // handlers, which might need memory the limit denies.
  EXPECT_EXIT(std::_Exit(runs_under_limit()), ::testing::ExitedWithCode(0), "");
}

TEST(RunFrame, ThrowingNativeEndsTheRunAndTheNextRunWorks) {
  // The script catches around boom, yet the run ends there: the value stays "7" although an
  // assignment follows.
  const model::Outcome out = go("setA('1'); try { boom() } catch (e) {} event.value = 'no'");
  EXPECT_EQ(out.error, "the script stopped with an internal error");
  EXPECT_EQ(out.changes.size(), 1u);
  EXPECT_EQ(out.value, "7");
  const model::Outcome next = go("setA('2'); 40 + 2");
  EXPECT_FALSE(next.error);
  EXPECT_EQ(next.result, "42");
}

TEST(RunFrame, CodeFromStringsIsRefused) {
  // Covers direct and indirect eval, Function with and without new, and the generator constructor,
  // which is reached through a function's prototype and not by a global name.
  for (const char* source : {"eval('1')", "(0, eval)('1')", "new Function('return 1')",
                             "Function('return 1')()", "(function* () {}).constructor('yield 1')"}) {
    const std::string script = std::string("event.value = 'no'; event.rc = false; ") + source;
    const model::Outcome out = go(script);
    EXPECT_THAT(out.error.value_or(""), HasSubstr("scripts can't compile code from strings (eval, Function)"))
        << source;
    EXPECT_EQ(out.value, "7") << source;
    EXPECT_TRUE(out.rc) << source;
    // A script that catches the refusal sees the hook's own error.
    const model::Outcome caught =
        go(std::string("try { ") + source + " } catch (e) { (e instanceof TypeError) + ' ' + e.name + ': ' + e.message }");
    EXPECT_FALSE(caught.error) << source;
    EXPECT_EQ(caught.result, "true TypeError: scripts can't compile code from strings (eval, Function)") << source;
  }
  // Functions still are Functions.
  EXPECT_EQ(go("[(function () {}) instanceof Function, (function* () {}).constructor.name, typeof eval]").result,
            "true,GeneratorFunction,function");
}

TEST(RunFrame, DocumentScripts) {
  // The second script throws, but the first and third still define their functions, so the sum is
  // 4. The scripts are numbered from 1.
  const model::Outcome out =
      go("one() + three()",
         {"function one() { return 1 }", "throw new Error('second')", "function three() { return 3 }"});
  ASSERT_EQ(out.script_errors.size(), 1u);
  EXPECT_THAT(out.script_errors[0], ::testing::StartsWith("document script 2: "));
  EXPECT_EQ(out.result, "4");

  // A document script that is too long is skipped on its own, and the next one still runs. 300000
  // bytes are 292.9 KiB, shown rounded down.
  const model::Outcome ordered = go("1", {std::string(300'000, ' '), "throw 1"});
  ASSERT_EQ(ordered.script_errors.size(), 2u);
  EXPECT_EQ(ordered.script_errors[0],
            "document script 1: the script is too long (292 KiB; the limit is 256 KiB)");
  EXPECT_THAT(ordered.script_errors[1], ::testing::StartsWith("document script 2: "));
}

TEST(RunFrame, RunsOnItsOwnWorkerAndLeavesTheCallersListAlone) {
  const model::SharedFields fields = one_field();
  // The run works on a copy of the field: the new "9" is found in the changes, while the shared
  // list still says "3".
  const model::Outcome out = go("setA('9'); threadName()", {}, 1'000'000, fields);
  EXPECT_EQ(out.result, "quarn-js");
  ASSERT_EQ(out.changes.size(), 1u);
  EXPECT_EQ(out.changes[0].values, std::vector<std::string>{"9"});
  EXPECT_EQ((*fields)[0].values, std::vector<std::string>{"3"});
}

TEST(RunFrame, CarriesTheEnglishDatesFlagIntoTheWorker) {
  EXPECT_EQ(go("english()").result, "false");
  format::PRINTD_ENGLISH = true;
  EXPECT_EQ(go("english()").result, "true");
  // Put back by hand, or later tests started from this thread would run with English dates.
  format::PRINTD_ENGLISH = false;
}

TEST(RunFrame, PlainRunCopiesTheList) {
  model::FieldState a;
  a.name = "a";
  // Plain run installs none of the natives above. A document event starts with no value, so an
  // empty one comes back after the error.
  const model::Outcome out = run::run("event.value + numbersOnly", model::Event::doc("Exec"),
                                      model::DocInfo{}, {a}, {}, 1'000'000, 256);
  EXPECT_THAT(out.error.value_or(""), HasSubstr("ReferenceError"));
  EXPECT_EQ(out.value, "");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
