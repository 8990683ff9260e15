/*
 * Checks which levels and targets pass the log filter, what a record hands to the sink, and how a
 * finished line is laid out. The fixture installs a sink that copies each record into a vector,
 * and a test logs and then reads that vector. Sink and filter belong to the logger and not to a
 * test, so both are set back after each one.
 */
#include "quarn_platform/log.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "quarn_platform/thread.hpp"

namespace QUARN_TEST_FILE {

namespace qlog = quarn_platform::log;

namespace {
// Owns its strings, so a test can read them after the sink call that received the record has
// returned.
struct Captured {
  qlog::Level level;
  std::string target, message, thread;
};

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qlog::set_sink([this](const qlog::Record& r) {
      seen.push_back({r.level, std::string(r.target), std::string(r.message), std::string(r.thread)});
    });
  }
  // The sink captures this, so it must go before the fixture does; a later log call would
  // otherwise push into a destroyed vector.
  void TearDown() override {
    qlog::set_sink({});
    qlog::set_filter("warn,quarn*=info");
  }
  std::vector<Captured> seen;
};
}  // namespace

TEST_F(LogTest, DefaultFilterLetsOwnTargetsSpeakAtInfo) {
  qlog::set_filter("warn,quarn*=info");
  struct Case {
    qlog::Level level;
    const char* target;
    bool on;
  } cases[] = {
      {qlog::Level::Info, "quarn_cos", true},     {qlog::Level::Debug, "quarn_cos", false},
      {qlog::Level::Info, "mupdf", false},        {qlog::Level::Warn, "mupdf", true},
      {qlog::Level::Error, "anything", true},     {qlog::Level::Info, "quarn::guard", true},
  };
  for (const auto& c : cases) EXPECT_EQ(qlog::enabled(c.level, c.target), c.on) << c.target;
}

TEST_F(LogTest, MostSpecificDirectiveWins) {
  qlog::set_filter("error, quarn*=info, quarn_cos=trace, quarn_cos::xref=off, bogus=loud");
  // The plain name quarn_cos also covers quarn_cos::parser, while quarn_cos::xref has a longer
  // directive of its own, whose off silences even Error.
  EXPECT_TRUE(qlog::enabled(qlog::Level::Trace, "quarn_cos"));
  EXPECT_TRUE(qlog::enabled(qlog::Level::Trace, "quarn_cos::parser"));
  EXPECT_FALSE(qlog::enabled(qlog::Level::Error, "quarn_cos::xref"));
  EXPECT_FALSE(qlog::enabled(qlog::Level::Debug, "quarn_render"));
  EXPECT_FALSE(qlog::enabled(qlog::Level::Warn, "bogus"));  // bad level ignored, default applies
  EXPECT_TRUE(qlog::enabled(qlog::Level::Info, "quarn_cosmos"));   // but matches quarn*
}

TEST_F(LogTest, RecordsCarryTargetMessageAndThreadName) {
  // The sink runs for a record logged on the spawned thread, so join() has to come before seen is
  // read.
  quarn_platform::thread::spawn("quarn-open", [] { qlog::warn("quarn_cos", "bad offset {}", 42); }).join();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "quarn_cos");
  EXPECT_EQ(seen[0].message, "bad offset 42");
  EXPECT_EQ(seen[0].thread, "quarn-open");
}

TEST_F(LogTest, LineFormatHasUtcMillisecondsPaddedLevelAndThread) {
  std::string line = qlog::format_line({qlog::Level::Info, "quarn_cos", "hello", "main"});
  // 2026-12-17T19:23:29.123Z  INFO [main] quarn_cos: hello
  ASSERT_GE(line.size(), 25u);
  // The date fills 0 to 9, the time 11 to 18 and the milliseconds 20 to 22, which fixes these
  // three marks whatever the clock says.
  EXPECT_EQ(line[10], 'T');
  EXPECT_EQ(line[19], '.');
  EXPECT_EQ(line[23], 'Z');
  EXPECT_EQ(line.substr(24), "  INFO [main] quarn_cos: hello");
}

}  // namespace QUARN_TEST_FILE
