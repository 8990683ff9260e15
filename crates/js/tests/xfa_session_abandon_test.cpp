// Scripts that overrun: the session gives up, the worker is told to stop and
// ends, and the session refuses everything after.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "xfa_session_support.hpp"

namespace {

using namespace xfa_session_test;
using quarn_js::xfa::model::HostInfo;
using quarn_js::xfa::model::XfaOutcome;
using quarn_js::xfa_session::native::XfaSession;

// No session worker of an earlier test is still alive, and the engine has
// started (its own threads exist from then on).
int settled_thread_count() {
  {
    XfaSession warm(HostInfo{});
    EXPECT_EQ(warm.run(js("0")).error, std::nullopt);
  }
  EXPECT_TRUE(eventually([] { return threads(kWorkerComm) == 0; }, 2000ms));
  return threads();
}

TEST(XfaSessionAbandon, EndlessLoopIsAbandonedAndItsWorkerEnds) {
  const int before = settled_thread_count();
  XfaSession s(HostInfo{});
  const auto start = std::chrono::steady_clock::now();
  XfaOutcome outcome = s.run(js("while (true) {}", 3s));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_EQ(outcome.error, "the script ran longer than 3.0 s and was abandoned");
  EXPECT_TRUE(outcome.abandoned);
  EXPECT_FALSE(s.has_worker());

  // The cut-loose worker stops its script and ends within a second.
  EXPECT_TRUE(eventually([&] { return threads(kWorkerComm) == 0 && threads() == before; }, 1000ms))
      << threads() << " threads, " << before << " before";

  // Every later script gets the same answer without being sent.
  XfaOutcome later = s.run(js("console.println('never')"));
  EXPECT_EQ(later.error, outcome.error);
  EXPECT_TRUE(later.abandoned);
  EXPECT_TRUE(later.console.empty());
  EXPECT_EQ(threads(kWorkerComm), 0);

  // A new session starts a fresh worker.
  XfaSession fresh(HostInfo{});
  EXPECT_EQ(fresh.run(js("'fresh'")).value, "fresh");
}

TEST(XfaSessionAbandon, ScriptBusyInsideTheEngineIsStoppedToo) {
  settled_thread_count();
  XfaSession s(HostInfo{});
  // Catastrophic backtracking: the time goes into the regular expression
  // engine, not into script loops.
  XfaOutcome outcome = s.run(js("/(a+)+b/.test('a'.repeat(64))", 500ms));
  EXPECT_EQ(outcome.error, "the script ran longer than 0.5 s and was abandoned");
  EXPECT_TRUE(outcome.abandoned);
  EXPECT_TRUE(eventually([] { return threads(kWorkerComm) == 0; }, 1000ms));
}

}  // namespace
