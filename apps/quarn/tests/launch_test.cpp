// The desktop program's command line, run as a user runs it.

#include "quarn_app/launch.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "../../quarn-cli/tests/run_util.hpp"
#include "quarn_testkit/env.hpp"

namespace {

namespace fs = std::filesystem;
const std::string kQuarn = QUARN_EXE;

// A home of its own for every program run: the user's folders and the log
// filter point into a private temporary folder, restored afterwards.
class Home {
 public:
  Home() {
    std::string tmpl = (fs::temp_directory_path() / "quarn-launch-XXXXXX").string();
    root_ = ::mkdtemp(tmpl.data());
    set("XDG_CONFIG_HOME", (root_ / "config").string());
    set("LOCALAPPDATA", (root_ / "local").string());
    set("QUARN_LOG", std::nullopt);
  }
  ~Home() { fs::remove_all(root_); }
  void set(const char* name, std::optional<std::string> value) { env_.set(name, std::move(value)); }
  const fs::path& root() const { return root_; }
  fs::path logs() const { return root_ / "config" / "QUARN" / "data" / "logs"; }

 private:
  quarn_testkit::Env env_;
  fs::path root_;
};

constexpr std::string_view kNoWindow = "Error: the desktop window is not available in this build\n";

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
  Home home;
  auto window = cli_test::run(kQuarn, {"a.pdf"});
  EXPECT_EQ(window.status, 1);
  EXPECT_TRUE(window.err.ends_with(kNoWindow)) << window.err;
}

TEST(Launch, UsageTextByteForByte) {
  EXPECT_EQ(
      quarn_app::usage_text(),
      "Usage: quarn [options] [files\u2026]\n"
      "\n"
      "Opens the files in the QUARN desktop app.\n"
      "\n"
      "Options:\n"
      "  --two-paged                 open command-line PDFs in noncontinuous two-page view\n"
      "  --new-window                open a window of its own instead of passing the files to a running "
      "QUARN\n"
      "  --create-images [images\u2026]   put the images in one PDF and ask for the page DPI\n"
      "  --control <file>            enable the UI control channel (quarn-cli ui --control <file> \u2026)\n"
      "  --page N, --zoom 150, --layout continuous, --theme dark, \u2026\n"
      "                              view settings applied once the files are open\n"
      "  -h, --help                  print this and exit\n"
      "  --version                   print the version and exit\n"
      "\n"
      "To inspect, convert or edit PDFs from a script, use quarn-cli (quarn-cli --help).");
  auto both = cli_test::run(kQuarn, {"--help", "--version"});
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(both.out, "quarn 1.1.3\n");
}

TEST(Launch, UnknownOptionIsAnErrorBeforeAnythingElse) {
  Home home;
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"a.pdf", "--zom", "150"}, {"--page", "2", "--Theme", "dark"}, {"--bogus"}}) {
    auto r = cli_test::run(kQuarn, args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_TRUE(r.err.starts_with("Error: unknown option ")) << r.err;
  }
  EXPECT_EQ(cli_test::run(kQuarn, {"a.pdf", "--zom", "150"}).err, "Error: unknown option zom\n");
  // Nothing was set up for a launch that stopped.
  EXPECT_FALSE(fs::exists(home.logs()));
  // --help still answers (a value-taking --bogus before it would swallow it).
  EXPECT_EQ(cli_test::run(kQuarn, {"--help", "--bogus"}).status, 0);
}

TEST(Launch, ThreeRunsLeaveThreeLogGenerations) {
  Home home;
  for (int run = 0; run < 4; ++run) {
    auto r = cli_test::run(kQuarn, {"a.pdf"});
    ASSERT_EQ(r.status, 1);
    // Every record is echoed on standard error as well.
    EXPECT_NE(r.err.find(" INFO  [main] quarn: QUARN 1.1.3, log file " +
                         (home.logs() / "quarn.log").string() + "\n"),
              std::string::npos)
        << r.err;
  }
  for (const char* name : {"quarn.log", "quarn.1.log", "quarn.2.log"}) {
    auto text = cli_test::slurp(home.logs() / name);
    EXPECT_NE(text.find("quarn: QUARN 1.1.3, log file"), std::string::npos) << name;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(home.logs()), fs::directory_iterator()), 3);
}

TEST(Launch, LogFilterVariableChoosesWhatIsLogged) {
  const std::string info = "quarn: QUARN 1.1.3, log file";
  const std::string warning = "quarn::startup: --two-paged=yes: use --two-paged without a value";
  struct Case {
    std::optional<std::string> filter;
    bool info, warning;
  } cases[] = {
      {std::nullopt, true, true},
      {"  ", true, true},  // blank: the default
      {"off", false, false},
      {"warn", false, true},
      {"quarn::startup=warn", false, true},  // the default level is then error
      {"warn,quarn=info", true, true},
      {"info,quarn::startup=off", true, false},
  };
  for (const auto& c : cases) {
    Home home;
    home.set("QUARN_LOG", c.filter);
    auto r = cli_test::run(kQuarn, {"--two-paged=yes", "a.pdf"});
    std::string file = cli_test::slurp(home.logs() / "quarn.log");
    std::string shown = c.filter.value_or("(unset)");
    EXPECT_EQ(file.find(info) != std::string::npos, c.info) << shown;
    EXPECT_EQ(file.find(warning) != std::string::npos, c.warning) << shown;
    EXPECT_EQ(r.err.find(warning) != std::string::npos, c.warning) << shown;
    EXPECT_TRUE(r.err.ends_with(kNoWindow)) << shown;
  }
}

TEST(Launch, OlderSettingsFolderMovesAtStart) {
  Home home;
  const fs::path old = home.root() / "config" / "Tessary" / "data";
  fs::create_directories(old);
  std::ofstream(old / "app.json") << "{}";
  auto r = cli_test::run(kQuarn, {"a.pdf"});
  const fs::path now = home.root() / "config" / "QUARN" / "data";
  EXPECT_TRUE(fs::exists(now / "app.json"));
  EXPECT_FALSE(fs::exists(old));
  // The move happened before the log file opened, so the file records it.
  EXPECT_NE(cli_test::slurp(now / "logs" / "quarn.log")
                .find("quarn: moved " + old.string() + " to " + now.string()),
            std::string::npos);
}

TEST(Launch, FailedOutputIsAnError) {
  auto r = cli_test::run("/bin/sh", {"-c", "'" + kQuarn + "' --help >/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quarn: stdout: No space left on device (os error 28)\n");
}

}  // namespace
