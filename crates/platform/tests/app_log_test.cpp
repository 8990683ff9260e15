// The desktop logger: its filter, its line format, and the log file with its
// held lines, cap and generations.

#include "quarn_platform/app_log.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

namespace app = quarn_platform::log::app;
using quarn_platform::log::Level;
using quarn_platform::log::Record;
namespace fs = std::filesystem;

namespace {

// A file that can't be opened gives an empty string, so a missing log shows up as a failed
// comparison or line count in the caller.
std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// getline drops the newline and adds no empty line after the last one, so the counts below are
// exact numbers of log lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

// The message part of a line: what follows "{target}: ".
std::string message_of(const std::string& line) {
  // The first colon followed by a space is the one after the target: the colons in the time and in
  // a target such as quarn::startup have no space behind them.
  auto at = line.find(": ");
  return at == std::string::npos ? line : line.substr(at + 2);
}

using quarn_testkit::TempDir;

// Echo to standard error is off, so the tests' records don't mix with the test output. The cap can
// be lowered to reach it with few lines.
app::AppLogger quiet(std::string_view filter, std::uint64_t cap = app::Sink::kCap) {
  return app::AppLogger(app::Filter::parse(filter), {.echo_stderr = false, .cap = cap});
}

void say(app::AppLogger& logger, std::string message, Level level = Level::Info) {
  logger.log(Record{level, "quarn", message, "main"});
}

}  // namespace

// Each row is a filter text, a record's level and target, and whether the record passes. A plain
// name covers itself and its :: children, so quarn_engine=off leaves quarn_engine2 alone, while a
// star matches any target that begins with the text before it. A bare level sets the default for
// targets no pattern matches, and a bare word that isn't a level turns that target fully on.
TEST(AppLogFilter, LongestPatternDecides) {
  struct Case {
    const char* filter;
    Level level;
    const char* target;
    bool on;
  } cases[] = {
      {"warn,quarn*=info", Level::Info, "quarn_desktop::canvas", true},
      {"warn,quarn*=info", Level::Debug, "quarn", false},
      {"warn,quarn*=info", Level::Info, "mupdf", false},
      {"warn,quarn*=info", Level::Warn, "mupdf", true},
      {"debug,quarn_engine=off", Level::Error, "quarn_engine", false},
      {"debug,quarn_engine=off", Level::Error, "quarn_engine::session", false},
      {"debug,quarn_engine=off", Level::Debug, "quarn_engine2", true},
      {"quarn*=info,quarn_desktop*=debug", Level::Debug, "quarn_desktop::canvas", true},
      {"quarn*=info,quarn_desktop*=debug", Level::Debug, "quarn_cos", false},
      {"nonsense", Level::Trace, "nonsense", true},
      {"nonsense", Level::Warn, "other", false},  // default stays error
      {"nonsense", Level::Error, "other", true},
      // "quarn*" is one longer than "quarn", wherever it stands.
      {"quarn=debug,quarn*=info", Level::Debug, "quarn", false},
      // Equally long: the later one.
      {"quarn=debug,quarn=warn", Level::Info, "quarn", false},
      {"quarn=warn,quarn=debug", Level::Debug, "quarn", true},
      // An empty pattern or an unknown level is ignored; names ignore case.
      {"=trace,quarn=loud", Level::Warn, "quarn", false},
      {" INFO , quarn = Trace ", Level::Trace, "quarn::x", true},
      {"info,error", Level::Info, "x", false},  // the last bare level wins
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::Filter::parse(c.filter).enabled(c.level, c.target), c.on) << c.filter << " / " << c.target;
  }
  // The maximum is the most detailed level among the default and the patterns: info from quarn*
  // outranks warn and off. With nothing enabled it is 0.
  EXPECT_EQ(app::Filter::parse("warn,quarn*=info,x=off").max_level(), static_cast<int>(Level::Info));
  EXPECT_EQ(app::Filter::parse("off").max_level(), 0);
}

TEST(AppLogFilter, UnsetBlankOrBrokenVariableMeansTheDefault) {
  EXPECT_EQ(app::filter_text(nullptr), "warn,quarn*=info");
  EXPECT_EQ(app::filter_text(""), "warn,quarn*=info");
  EXPECT_EQ(app::filter_text(" \t "), "warn,quarn*=info");
  // The byte FF never occurs in UTF-8, so the whole value is discarded, including the readable
  // part before it.
  EXPECT_EQ(app::filter_text("debug\xff"), "warn,quarn*=info");
  EXPECT_EQ(app::filter_text("debug"), "debug");
}

TEST(AppLogLine, TimeLevelThreadTargetMessage) {
  using namespace std::chrono;
  // 2026-12-17T19:23:29.1239Z: milliseconds are truncated.
  auto t = system_clock::time_point(microseconds(1797535409123900LL));
  // The level is padded to five characters so that the columns line up, and the message's final
  // newline doubles as the end of the line.
  EXPECT_EQ(app::format_line({Level::Warn, "quarn::startup", "hello\n", "main"}, t),
            "2026-12-17T19:23:29.123Z WARN  [main] quarn::startup: hello\n");
  // Five seconds before the epoch is shown as the epoch itself. Of the two newlines one ends the
  // line, so the other stays as an empty line.
  EXPECT_EQ(
      app::format_line({Level::Error, "q", "two\n\n", "quarn-open"}, system_clock::time_point(seconds(-5))),
      "1970-01-01T00:00:00.000Z ERROR [quarn-open] q: two\n\n");
}

TEST(AppLogFile, HeldLinesThenDroppedCount) {
  TempDir dir;
  auto logger = quiet("info");
  for (int i = 0; i < 600; ++i) say(logger, "early " + std::to_string(i));
  // The buffer keeps the oldest records and refuses later ones: 600 - 512 = 88 dropped.
  EXPECT_EQ(logger.held(), 512u);
  EXPECT_EQ(logger.dropped(), 88u);
  auto path = logger.open_file(dir.path());
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, dir.path() / "logs" / "quarn.log");
  say(logger, "after");
  auto lines = lines_of(slurp(*path));
  // 512 held lines, the notice about the dropped ones, and the record logged after opening make
  // 514.
  ASSERT_EQ(lines.size(), 514u);
  EXPECT_EQ(message_of(lines[0]), "early 0");
  EXPECT_EQ(message_of(lines[511]), "early 511");
  // Compared as a whole, because the notice carries no time, level or target.
  EXPECT_EQ(lines[512], "88 earlier log lines were dropped before the log file was opened");
  EXPECT_EQ(message_of(lines[513]), "after");
}

TEST(AppLogFile, CapEndsTheFileWithANotice) {
  TempDir dir;
  auto logger = quiet("info", 200);
  ASSERT_TRUE(logger.open_file(dir.path()));
  for (int i = 0; i < 10; ++i) say(logger, "line " + std::to_string(i));
  auto lines = lines_of(slurp(dir.path() / "logs" / "quarn.log"));
  ASSERT_GE(lines.size(), 2u);
  // Each record here takes 52 bytes, so three make 156 and a fourth would pass 200.
  EXPECT_LT(lines.size(), 10u);
  EXPECT_EQ(lines.back(), "log file reached 200 bytes; later records go to standard error only");
  // The notice itself may go over the cap, so its length and newline are allowed on top.
  EXPECT_LE(slurp(dir.path() / "logs" / "quarn.log").size(), 200u + lines.back().size() + 1);
}

TEST(AppLogFile, ThreeGenerationsAcrossRuns) {
  TempDir dir;
  const auto logs = dir.path() / "logs";
  // The logger is destroyed at the end of each pass, so every run opens the folder afresh, as a
  // new process would. Each opening shifts the older files up by one, and by run 4 the file of run
  // 1 is gone.
  for (int run = 1; run <= 4; ++run) {
    auto logger = quiet("info");
    ASSERT_TRUE(logger.open_file(dir.path()));
    say(logger, "run " + std::to_string(run));
  }
  EXPECT_EQ(message_of(lines_of(slurp(logs / "quarn.log")).at(0)), "run 4");
  EXPECT_EQ(message_of(lines_of(slurp(logs / "quarn.1.log")).at(0)), "run 3");
  EXPECT_EQ(message_of(lines_of(slurp(logs / "quarn.2.log")).at(0)), "run 2");
  EXPECT_FALSE(fs::exists(logs / "quarn.3.log"));
}

// The caller writes "no log file: {logs folder}: {error}", so the error is
// the system's text alone, whichever step failed.
TEST(AppLogFile, AFailedStepIsTheSystemsTextAlone) {
  // prepare damages the settings folder before the logger opens it. Both rows end in the same
  // system error by different steps: creating a folder below a regular file, and moving a folder
  // onto a regular file.
  struct Case {
    const char* what;
    void (*prepare)(const fs::path& settings);
    const char* error;
  };
  const Case cases[] = {
      {"logs folder under a file", [](const fs::path& s) { std::ofstream(s / "logs") << "x"; },
       "Not a directory (os error 20)"},
      {"previous run's file is a folder and the oldest a file",
       [](const fs::path& s) {
         fs::create_directories(s / "logs" / "quarn.1.log" / "x");
         std::ofstream(s / "logs" / "quarn.2.log") << "x";
       },
       "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.prepare(dir.path());
    auto logger = quiet("info");
    auto opened = logger.open_file(dir.path());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), c.error);
  }
}

TEST(AppLogFile, FailedWriteEndsFileLoggingButMemoryStaysBounded) {
  app::Sink sink;
  // On Linux /dev/full opens normally but fails every write for lack of space, which reaches the
  // write error without filling a disk.
  int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  sink.attach(fd);
  sink.take("one\n");
  EXPECT_FALSE(sink.has_file());
  EXPECT_TRUE(sink.full());
  for (int i = 0; i < 600; ++i) sink.take("more\n");
  // The 600 later lines split into 512 held and 88 dropped, so the line whose write failed is in
  // neither count.
  EXPECT_EQ(sink.held(), 512u);
  EXPECT_EQ(sink.dropped(), 88u);
}

// Without a trace the message ends after the text, with no trailing newline.
TEST(AppLogPanic, MessageCarriesTheTraceWhenCaptured) {
  EXPECT_EQ(app::panic_message("vector::at", ""), "internal error: vector::at");
  EXPECT_EQ(app::panic_message("boom", "0: f\n1: g"), "internal error: boom\n0: f\n1: g");
}

}  // namespace QUARN_TEST_FILE
