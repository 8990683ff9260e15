// The desktop program's command line, run as a user runs it.

#include "quarn_app/launch.hpp"

#include <gtest/gtest.h>

#include "../../quarn-cli/tests/run_util.hpp"

namespace {

const std::string kQuarn = QUARN_EXE;

TEST(Launch, HelpAndVersionWhereverTheyStand) {
  using quarn_app::Launch;
  struct Case {
    std::vector<std::string> args;
    Launch launch;
  };
  const Case cases[] = {
      {{"-h"}, Launch::Help},
      {{"--help"}, Launch::Help},
      {{"a.pdf", "-h"}, Launch::Help},
      {{"--two-paged", "--help"}, Launch::Help},
      {{"-h", "--version"}, Launch::Version},
      {{"--version", "--help"}, Launch::Version},
      // A value taken by an option asks for nothing.
      {{"--zoom", "-h"}, Launch::Window},
      {{"--control", "--help"}, Launch::Window},
      {{"--two-paged=yes", "-h"}, Launch::Help},
      {{"a.pdf"}, Launch::Window},
      {{}, Launch::Window},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(quarn_app::read_arguments(c.args), c.launch) << shown;
  }
}

TEST(Launch, ProgramPrintsAndExits) {
  for (std::string flag : {"-h", "--help"}) {
    auto help = cli_test::run(kQuarn, {flag});
    EXPECT_EQ(help.status, 0) << flag;
    EXPECT_EQ(help.out, std::string(quarn_app::usage_text()) + "\n");
    EXPECT_EQ(help.err, "");
  }
  EXPECT_TRUE(quarn_app::usage_text().starts_with("Usage: quarn [options] [files\u2026]\n"));
  auto version = cli_test::run(kQuarn, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "quarn 1.1.3\n");
  auto window = cli_test::run(kQuarn, {"a.pdf"});
  EXPECT_EQ(window.status, 1);
  EXPECT_EQ(window.err, "quarn: the desktop window is not available in this build\n");
}

TEST(Launch, FailedOutputIsAnError) {
  auto r = cli_test::run("/bin/sh", {"-c", "'" + kQuarn + "' --help >/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quarn: stdout: No space left on device (os error 28)\n");
}

}  // namespace
