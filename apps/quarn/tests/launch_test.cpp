// The desktop program's command line, run as a user runs it.

#include "quarn_app/launch.hpp"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <spawn.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>
#include <optional>

#include "launch_support.hpp"
#include "quarn_testkit/env.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using launch_support::Home;
using launch_support::kFirstFrame;
using launch_support::kQuarn;
using launch_support::Running;

// The last line of a launch that found no X display.
bool no_window(const std::string& err) {
  // Searches from the end, so an earlier mention of the same text cannot hide the final one.
  const auto at = err.rfind("Error: the window system is not available");
  // The first newline after the match must be the last character of the output, so the error has
  // to be the closing line and has to be terminated. Any further log line after it makes this
  // false, as does empty output, where rfind gives npos.
  return at != std::string::npos && err.find('\n', at) == err.size() - 1;
}

// Calls the parser in this process, without starting the program, so it needs neither a Home nor a
// display.
TEST(Launch, HelpAndVersionWhereverTheyStand) {
  using quarn_app::Launch;
  struct Case {
    std::vector<std::string> args;
    Launch launch;
  };
  // What decides a case is whether the word before the flag consumes it. --zoom takes the next
  // word as its value, so the -h after it is swallowed and the result is Window. --two-paged takes
  // no value, and in --two-paged=yes the value is attached, so in both the following flag is still
  // read.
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
    // The joined arguments name the failing case in the message, since every case reports from the
    // same EXPECT.
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(quarn_app::read_arguments(c.args), c.launch) << shown;
  }
}

// Help and version are answered before run() touches the settings folder, the election or the log
// file, so these runs need no Home. The last run goes on to the window and does need one.
TEST(Launch, ProgramPrintsAndExits) {
  for (std::string flag : {"-h", "--help"}) {
    auto help = cli_test::run(kQuarn, {flag});
    EXPECT_EQ(help.status, 0) << flag;
    // print() adds one newline to the text, which usage_text() itself does not end with.
    EXPECT_EQ(help.out, std::string(quarn_app::usage_text()) + "\n");
    EXPECT_EQ(help.err, "");
  }
  EXPECT_TRUE(quarn_app::usage_text().starts_with("Usage: quarn [options] [files\u2026]\n"));
  auto version = cli_test::run(kQuarn, {"--version"});
  EXPECT_EQ(version.status, 0);
  // The version is written out here and in the log checks further down, so a version change has to
  // be made in each of them.
  EXPECT_EQ(version.out, "quarn 1.1.3\n");
  // Clears DISPLAY for the run that follows, which is what makes the window fail and the status 1.
  Home home;
  auto window = cli_test::run(kQuarn, {"a.pdf"});
  EXPECT_EQ(window.status, 1);
  EXPECT_TRUE(no_window(window.err)) << window.err;
}

TEST(Launch, UsageTextByteForByte) {
  // Compares against a literal copy instead of the program's own constant, so a change to the
  // usage text must be repeated here. Adjacent literals are joined by the compiler: the
  // --new-window entry split before QUARN is still one line of output.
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
  // The real program must agree with the parser: --version wins even when --help stands first.
  auto both = cli_test::run(kQuarn, {"--help", "--version"});
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(both.out, "quarn 1.1.3\n");
}

TEST(Launch, HelpAnswersBesideAnUnknownOption) {
  Home home;
  // A value-taking --bogus before --help would swallow it.
  auto r = cli_test::run(kQuarn, {"--help", "--bogus"});
  // run() returns for --help before the view settings reach the window, so the unknown option has
  // no effect on the status.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(quarn_app::usage_text()) + "\n");
}

TEST(Launch, ThreeRunsLeaveThreeLogGenerations) {
  Home home;
  // Four launches for three kept files: afterwards quarn.log belongs to the fourth run,
  // quarn.1.log to the third and quarn.2.log to the second, while the first run's log is gone.
  for (int run = 0; run < 4; ++run) {
    auto r = cli_test::run(kQuarn, {"a.pdf"});
    // The launch fails for want of a display, yet it still counts as a generation, because run()
    // opens the log file before it tries the window.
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
  // Counts every entry in the folder, so a fourth generation under any other name would fail here
  // too.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.logs()), fs::directory_iterator()), 3);
}

TEST(Launch, ALogFileThatCannotRotateNamesTheFolderThenTheError) {
  Home home;
  // The previous run's file is a folder and cannot replace the oldest file.
  fs::create_directories(home.logs() / "quarn.1.log" / "x");
  // Renaming a directory over a regular file fails with ENOTDIR, the "os error 20" expected below.
  // The folder must be created first, since that call also makes the logs folder this file is
  // written into.
  std::ofstream(home.logs() / "quarn.2.log") << "x";
  auto r = cli_test::run(kQuarn, {"a.pdf"});
  ASSERT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(" WARN  [main] quarn: no log file: " + home.logs().string() +
                       ": Not a directory (os error 20)\n"),
            std::string::npos)
      << r.err;
  // With the rotation refused, no new log is started. The launch still went on as far as the
  // window, as its status shows.
  EXPECT_FALSE(fs::exists(home.logs() / "quarn.log"));
}

TEST(Launch, LogFilterVariableChoosesWhatIsLogged) {
  // The two probes come from different targets, quarn at info level and quarn::startup at warning
  // level, so a filter can let one through and stop the other.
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
    // A new home for each case keeps the log file to that case's single run.
    Home home;
    home.set("QUARN_LOG", c.filter);
    auto r = cli_test::run(kQuarn, {"--two-paged=yes", "a.pdf"});
    std::string file = cli_test::slurp(home.logs() / "quarn.log");
    std::string shown = c.filter.value_or("(unset)");
    EXPECT_EQ(file.find(info) != std::string::npos, c.info) << shown;
    EXPECT_EQ(file.find(warning) != std::string::npos, c.warning) << shown;
    // Standard error and the file must agree, since the filter applies to both.
    EXPECT_EQ(r.err.find(warning) != std::string::npos, c.warning) << shown;
    // The closing error is written straight to standard error by run(), not through the log, so it
    // appears even with the filter "off".
    EXPECT_TRUE(no_window(r.err)) << shown;
  }
}

TEST(Launch, OlderSettingsFolderMovesAtStart) {
  Home home;
  const fs::path old = home.root() / "config" / "Tessary" / "data";
  fs::create_directories(old);
  // A file inside the old folder shows that its contents arrive with the move, not just that a new
  // folder appears.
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
  // The shell redirects only standard output to /dev/full, where every write fails with ENOSPC,
  // and leaves standard error to be captured. The single quotes keep a program path with spaces in
  // one word, and the shell passes on the program's exit status.
  auto r = cli_test::run("/bin/sh", {"-c", "'" + kQuarn + "' --help >/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quarn: stdout: No space left on device (os error 28)\n");
}


// A one-page PDF at `path`.
void write_pdf(const std::string& path) {
  quarn_testkit::PdfBuilder pdf;
  pdf.add_page("");
  const auto bytes = pdf.build();
  // The stream is a temporary, so the file is flushed and closed when this statement ends and a
  // program started next reads it whole. Binary mode keeps the bytes as built.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

// The windows named "QUARN" on the display, as xwininfo lists them.
std::vector<std::string> quarn_windows() {
  // Lists the display named by DISPLAY, so a test must call with_display() first. The whole
  // display is counted, so a window left by an earlier run would add to the result.
  auto tree = cli_test::run("/usr/bin/xwininfo", {"-root", "-tree"});
  std::vector<std::string> lines;
  std::istringstream in(tree.out);
  for (std::string line; std::getline(in, line);)
    if (line.find("\"QUARN\"") != std::string::npos) lines.push_back(line);
  return lines;
}

TEST(LaunchWindow, FileOpensTheWindow) {
  Home home;
  home.with_display();
  // Nothing is written at this path: the window must open even though the named file does not
  // exist.
  const std::string file = (home.root() / "file.pdf").string();
  Running quarn(home, "quarn", {file});
  ASSERT_TRUE(quarn.wait_for(kFirstFrame)) << quarn.err();
  const auto windows = quarn_windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_NE(windows[0].find("1440x920"), std::string::npos) << windows[0];
  // stop() sends SIGTERM and gives the exit status. A program killed by the signal instead of
  // ending in its own way would answer 128 + 15 = 143.
  EXPECT_EQ(quarn.stop(), 0) << quarn.err();
}

TEST(LaunchWindow, SecondLaunchHandsItsFileToTheFirst) {
  Home home;
  home.with_display();
  const std::string a = (home.root() / "a.pdf").string(), c = (home.root() / "c.pdf").string(),
                    d = (home.root() / "d.pdf").string();
  for (const auto& path : {a, c, d}) write_pdf(path);
  Running first(home, "first", {a});
  // The election comes before the window in run(), so once a frame is drawn the first instance has
  // already settled its role, and the launches below find it.
  ASSERT_TRUE(first.wait_for(kFirstFrame)) << first.err();
  ASSERT_TRUE(first.wait_for("opened a.pdf in a tab")) << first.err();

  // The file takes a line just after standard error does.
  auto log_with = [&](std::string_view line) {
    std::string text;
    // Reads at once, then up to 199 more times at 10 ms intervals, about two seconds. The last
    // text read is returned even if the line never came, so the caller has to check for it.
    for (int i = 0; i < 200 && text.find(line) == std::string::npos; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      text = cli_test::slurp(home.logs() / "quarn.log");
    }
    return text;
  };
  const std::string log_before = log_with("opened a.pdf");
  ASSERT_NE(log_before.find("opened a.pdf"), std::string::npos) << log_before;
  // Each hand-over returns from run() before the log file is opened. Were that order reversed,
  // these launches would rotate the running window's log away, which the checks after the loop
  // would catch.
  for (int i = 0; i < 3; ++i) {
    auto second = cli_test::run(kQuarn, {c});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err.find(kFirstFrame), std::string::npos) << second.err;  // no window of its own
  }
  EXPECT_TRUE(first.wait_for("opened c.pdf in a tab")) << first.err();
  // The hand-overs leave the window's log where it is, still growing.
  const std::string log_after = log_with("opened c.pdf");
  // The earlier text must still be the beginning of the log, which shows that it was appended to
  // and neither replaced nor truncated.
  EXPECT_TRUE(log_after.starts_with(log_before)) << log_after;
  EXPECT_NE(log_after.find("opened c.pdf"), std::string::npos) << log_after;
  // Has to be checked before the third launch, which runs a window of its own and therefore opens
  // the log file itself.
  EXPECT_FALSE(fs::exists(home.logs() / "quarn.1.log"));

  // --new-window opens its own window even though an instance listens.
  Running third(home, "third", {"--new-window", d});
  ASSERT_TRUE(third.wait_for(kFirstFrame)) << third.err();
  EXPECT_TRUE(third.wait_for("opened d.pdf in a tab")) << third.err();
  EXPECT_EQ(quarn_windows().size(), 2u);
  EXPECT_EQ(third.stop(), 0);
  // The first instance never heard of d.pdf, so the file was not handed over as well as opened.
  EXPECT_EQ(first.err().find("opened d.pdf"), std::string::npos);
  EXPECT_EQ(first.stop(), 0) << first.err();
}

// One request line to the control channel on `port` and its reply line.
std::vector<std::string> control_exchange(std::uint16_t port, const std::vector<std::string>& lines) {
  // All lines go over one connection, each sent only after the reply to the one before, so an auth
  // request placed first covers those that follow. Any failure ends the exchange with the replies
  // gathered so far, so callers check the count.
  std::vector<std::string> replies;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return replies;
  }
  // A server that stays silent for ten seconds makes recv fail, so the test ends with a short
  // reply list instead of hanging.
  timeval tv{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string buffer;
  for (const std::string& line : lines) {
    const std::string out = line + "\n";
    // MSG_NOSIGNAL turns a connection closed by the other side into an error return, where SIGPIPE
    // would end the whole test program.
    if (::send(fd, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) break;
    // TCP keeps no message boundaries: a reply may arrive in pieces, or with the start of the next
    // one. Bytes past the newline stay in the buffer for the next round.
    while (buffer.find('\n') == std::string::npos) {
      char chunk[65536];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      // Leaves only the inner loop; the search for a newline below then finds none and ends the
      // exchange.
      if (n <= 0) break;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    const auto nl = buffer.find('\n');
    if (nl == std::string::npos) break;
    replies.push_back(buffer.substr(0, nl));
    buffer.erase(0, nl + 1);
  }
  ::close(fd);
  return replies;
}

TEST(LaunchWindow, ControlFileServesTheControlChannel) {
  Home home;
  home.with_display();
  const fs::path control = home.root() / "ctl.json";
  Running quarn(home, "control", {"--control", control.string()});
  ASSERT_TRUE(quarn.wait_for("UI control channel on 127.0.0.1:")) << quarn.err();
  struct stat st {};
  ASSERT_EQ(::stat(control.c_str(), &st), 0);
  // The file holds the token that opens the channel, so only its owner may read or write it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const nlohmann::json file = nlohmann::json::parse(cli_test::slurp(control));
  const std::string token = file["token"].get<std::string>();
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The process that serves the channel is the very one that was started, not a child of it.
  EXPECT_EQ(file["pid"], quarn.pid());
  const auto port = file["port"].get<std::uint16_t>();
  EXPECT_NE(quarn.err().find("UI control channel on 127.0.0.1:" + std::to_string(port) + " (connection details in " +
                             control.string() + ")"),
            std::string::npos)
      << quarn.err();

  // The raw strings are cut around the token: the first piece ends with the quote that opens its
  // value, and the piece after it begins with the quote that closes it.
  const auto replies = control_exchange(
      port, {R"({"id":1,"method":"auth","params":{"token":")" + token + R"("}})", R"({"id":2,"method":"ui.state"})"});
  ASSERT_EQ(replies.size(), 2u) << quarn.err();
  EXPECT_EQ(replies[0], R"({"id":1,"jsonrpc":"2.0","result":{"ok":true}})");
  const nlohmann::json state = nlohmann::json::parse(replies[1])["result"];
  // Started without a file, the program has no active document and an empty list, and shows its
  // home screen.
  EXPECT_TRUE(state["active"].is_null()) << replies[1];
  EXPECT_EQ(state["home"], true);
  EXPECT_EQ(state["documents"], nlohmann::json::array());
  // Keys are written in byte order.
  EXPECT_EQ(replies[1], nlohmann::json::parse(replies[1]).dump());
  // The log names the port and the control file but must not give away the token.
  EXPECT_EQ(quarn.err().find(token), std::string::npos);
  // The channel is named before the renderer.
  ASSERT_TRUE(quarn.wait_for("drawing with the OpenGL renderer")) << quarn.err();
  // Both texts are known to be present from the waits above. Otherwise a missing renderer line,
  // found at npos, would satisfy the comparison by itself.
  EXPECT_LT(quarn.err().find("UI control channel on"), quarn.err().find("drawing with the OpenGL renderer"));
  EXPECT_EQ(quarn.stop(), 0) << quarn.err();
}

// A view setting the program does not know costs one warning in the log,
// as a refused value does; the pairs after it still apply and the file opens.
TEST(LaunchWindow, AnUnknownOptionIsAWarningAndTheWindowOpens) {
  Home home;
  home.with_display();
  const fs::path file = home.root() / "one.pdf";
  write_pdf(file.string());
  const fs::path control = home.root() / "ctl.json";
  // Each unknown option takes the next word with it, so 1, dark and 150 are not opened as files.
  // Option names are case-sensitive: --Theme is refused while --theme beside it applies.
  Running quarn(home, "bogus",
                {"--control", control.string(), "--bogus", "1", "--Theme", "dark", "--theme", "dark", "--zom", "150",
                 file.string(), "--layout", "sideways"});
  ASSERT_TRUE(quarn.wait_for("opened one.pdf in a tab")) << quarn.err();
  const std::string err = quarn.err();
  for (const char* line : {"WARN  [main] quarn: --bogus 1: unknown option bogus\n",
                           "WARN  [main] quarn: --Theme dark: unknown option Theme\n",
                           "WARN  [main] quarn: --zom 150: unknown option zom\n"})
    EXPECT_NE(err.find(line), std::string::npos) << line << err;
  // Waited for instead of being looked up in the text already read, because this refusal may be
  // logged after the file has opened.
  ASSERT_TRUE(quarn.wait_for("WARN  [main] quarn: --layout sideways: layout must be single, continuous, two-up or two-page"))
      << quarn.err();
  const auto state =
      cli_test::run(quarn_testkit::paths::cli_exe(), {"ui", "--control", control.string(), "state"});
  ASSERT_EQ(state.status, 0) << state.err;
  const nlohmann::json now = nlohmann::json::parse(state.out);
  EXPECT_EQ(now["theme_preference"], "Dark") << state.out;
  // One document also proves that no option value was mistaken for a file name.
  ASSERT_EQ(now["documents"].size(), 1u) << state.out;
  EXPECT_EQ(quarn.stop(), 0) << quarn.err();
}

// A dialog or the home screen asked for beside a file acts once the file is
// open: the dialog shows that file, the home screen stays in front of it.
TEST(LaunchWindow, ADialogOrTheHomeScreenAskedBesideAFileWaitsForIt) {
  struct Case {
    std::vector<std::string> args;
    std::string dialog_prefix;
    bool home;
  };
  const Case cases[] = {{{"--dialog", "properties"}, "Properties", false}, {{"--home", "on"}, "", true}};
  for (const Case& c : cases) {
    Home home;
    home.with_display();
    const fs::path file = home.root() / "one.pdf";
    write_pdf(file.string());
    const fs::path control = home.root() / "ctl.json";
    std::vector<std::string> args{"--control", control.string()};
    // The option goes before the file on the command line, so acting on it strictly in the order
    // read would come too early.
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(file.string());
    Running quarn(home, "waits", args);
    ASSERT_TRUE(quarn.wait_for("opened one.pdf in a tab")) << quarn.err();
    const auto state = cli_test::run(quarn_testkit::paths::cli_exe(), {"ui", "--control", control.string(), "state"});
    ASSERT_EQ(state.status, 0) << state.err;
    const nlohmann::json now = nlohmann::json::parse(state.out);
    const std::string dialog = now["dialog"].is_string() ? now["dialog"].get<std::string>() : "";
    // An empty prefix needs its own branch, since every string starts with the empty one; that
    // case demands that no dialog is open at all.
    EXPECT_TRUE(c.dialog_prefix.empty() ? dialog.empty() : dialog.starts_with(c.dialog_prefix)) << state.out;
    EXPECT_EQ(now["home"], c.home) << state.out;
    EXPECT_EQ(now["documents"].size(), 1u) << state.out;
    EXPECT_EQ(quarn.stop(), 0) << quarn.err();
  }
}

// Refused view settings are told in command-line order, also a layout that
// waits for the files opened with --two-paged.
TEST(LaunchWindow, RefusedViewSettingsAreToldInTheirOrder) {
  Home home;
  home.with_display();
  const fs::path file = home.root() / "one.pdf";
  write_pdf(file.string());
  Running quarn(home, "order", {"--two-paged", "--layout", "sideways", "--theme", "bogus", file.string()});
  ASSERT_TRUE(quarn.wait_for("opened one.pdf in a tab")) << quarn.err();
  const std::string err = quarn.err();
  const auto layout = err.find("--layout sideways: layout must be single, continuous, two-up or two-page");
  const auto theme = err.find("--theme bogus: theme must be light, dark, or system");
  // Both messages must be found before their order is compared: npos is the largest value, so a
  // missing theme message would otherwise pass as the later one.
  ASSERT_NE(layout, std::string::npos) << err;
  ASSERT_NE(theme, std::string::npos) << err;
  EXPECT_LT(layout, theme) << err;
  EXPECT_EQ(quarn.stop(), 0) << quarn.err();
}

// Locale variables that are not UTF-8 count as unset: the window opens,
// draws its home screen with its icons, answers and ends normally.
TEST(LaunchWindow, LocaleVariablesThatAreNotUtf8DoNotStopTheWindow) {
  Home home;
  home.with_display();
  // The bytes 0xFF and 0xFE occur in no UTF-8 text, so both values are dropped. LANG is well
  // formed and stays, and with LC_ALL gone nothing outranks it.
  home.set("LC_ALL", "\xff");
  home.set("LANGUAGE", "ru\xfe");
  home.set("LANG", "es_ES.UTF-8");
  const fs::path control = home.root() / "ctl.json";
  Running quarn(home, "locale", {"--control", control.string()});
  ASSERT_TRUE(quarn.wait_for("UI control channel on 127.0.0.1:")) << quarn.err();
  ASSERT_TRUE(quarn.wait_for(kFirstFrame)) << quarn.err();
  for (const char* name : {"LC_ALL", "LANGUAGE"})
    EXPECT_NE(quarn.err().find(std::string("WARN  [main] quarn: ") + name + " is not UTF-8 text; it counts as unset"),
              std::string::npos)
        << quarn.err();
  // Asks repeatedly after the first frame, so a program that ended while drawing its icons would
  // be noticed.
  for (int i = 0; i < 3; ++i) {
    const auto state = cli_test::run(quarn_testkit::paths::cli_exe(), {"ui", "--control", control.string(), "state"});
    ASSERT_EQ(state.status, 0) << state.err << quarn.err();
    EXPECT_EQ(nlohmann::json::parse(state.out)["home"], true) << state.out;
  }
  // LANG still chooses the interface language.
  const auto shown = cli_test::run(quarn_testkit::paths::cli_exe(),
                                   {"ui", "--control", control.string(), "inspect", "query=Abrir archivo"});
  // The Spanish label comes from es_ES in LANG, which shows that only the unreadable variables
  // were removed.
  EXPECT_NE(shown.out.find("Abrir archivo"), std::string::npos) << shown.out;
  EXPECT_EQ(quarn.stop(), 0) << quarn.err();
}

TEST(LaunchWindow, GpuRendererByNameIsRefused) {
  Home home;
  home.with_display();
  // The leading space and the capitals belong to the test: the name must still be recognised and
  // refused for what it is, as " GL " below must still be accepted.
  home.set("QUARN_RENDERER", " WGPU");
  auto r = cli_test::run(kQuarn, {"a.pdf"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with("Error: the GPU renderer is not available in this build\n")) << r.err;
  home.set("QUARN_RENDERER", " GL ");
  Running gl(home, "gl", {"--new-window"});
  EXPECT_TRUE(gl.wait_for(kFirstFrame)) << gl.err();
  EXPECT_EQ(gl.stop(), 0);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
