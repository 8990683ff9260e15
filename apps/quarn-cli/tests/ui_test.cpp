// `quarn-cli ui` against a fake desktop program: a thread in this process
// that listens on 127.0.0.1, records the request lines and answers with
// scripted lines.

#include "quarn_cli/ui.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "quarn_cli/commands.hpp"
#include "quarn_cli/error.hpp"
#include "quarn_engine/export.hpp"
#include "quarn_platform/base64.hpp"
#include "quarn_testkit/temp_dir.hpp"
#include "quarn_testkit/paths.hpp"
#include "run_util.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using quarn_testkit::TempDir;

// Only the screenshot test starts this executable as a process; the other tests call the library
// functions directly.
const std::string kCli = quarn_testkit::paths::cli_exe();
// Goes into both the control file and the expected auth line, so the request comparison holds only
// if the client sends the token it read from the file.
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";
// The tail shared by refusals about what kind of file it is, who owns it or who may write it. A
// missing file and bad contents are reported without it.
constexpr std::string_view kSafePlace =
    "Start the app with a control file in a folder only you can write, such as "
    "`quarn --control ~/.quarn-control.json`";

// Answers the first connection: after each line received it sends the next
// scripted reply ("<close>" closes the connection instead); with the script
// used up it stays silent and keeps recording until the client hangs up.
class FakeServer {
 public:
  // Binds and listens before the thread starts, so once the constructor returns port() is final
  // and a client can connect at once, waiting in the backlog until serve() accepts. The zeroed
  // sin_port asks the kernel for a free port.
  explicit FakeServer(std::vector<std::string> replies) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // getsockname overwrites address with the port the kernel chose. A failure aborts because
    // gtest's ASSERT macros can't be used in a constructor.
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listen_, 4) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      std::abort();
    port_ = ntohs(address.sin_port);
    // The script is moved into the closure, so the reference serve() takes lives as long as the
    // thread does.
    thread_ = std::thread([this, replies = std::move(replies)] { serve(replies); });
  }
  ~FakeServer() {
    // Destroying a joinable std::thread would terminate the process. Joining first also keeps
    // listen_ open while serve() may still poll or accept on it.
    if (thread_.joinable()) thread_.join();
    ::close(listen_);
  }
  std::uint16_t port() const { return port_; }
  // The lines received, once the client has gone.
  const std::vector<std::string>& received() {
    // received_ has no lock: the join is what makes the thread's writes complete and visible here.
    // It blocks until serve() ends, so call it after the client is done; a second call skips the
    // join.
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  void serve(const std::vector<std::string>& replies) {
    pollfd p{listen_, POLLIN, 0};
    // A client that never connects leaves the test to fail, not to hang.
    if (::poll(&p, 1, 10'000) != 1) return;
    int c = ::accept(listen_, nullptr, nullptr);
    if (c < 0) return;
    // Bounds each recv to ten seconds. When it expires recv returns -1, which ends the loop below,
    // so a client that never hangs up can't block the join for good.
    timeval tv{10, 0};
    ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // TCP keeps no line boundaries: one recv may bring half a line or several. Bytes wait here
    // until a newline completes a line, and recv is called again only when no whole line is left.
    std::string pending;
    std::size_t next = 0;
    for (;;) {
      auto lf = pending.find('\n');
      if (lf == std::string::npos) {
        char chunk[4096];
        ssize_t n = ::recv(c, chunk, sizeof chunk, 0);
        // Zero means the client hung up, a negative value an error or the timeout. An unfinished
        // line left in pending is dropped, not recorded.
        if (n <= 0) break;
        pending.append(chunk, static_cast<std::size_t>(n));
        continue;
      }
      // Recorded without its newline and before any reply, so a request answered by "<close>"
      // still counts as received.
      received_.push_back(pending.substr(0, lf));
      pending.erase(0, lf + 1);
      if (next == replies.size()) continue;
      const std::string& reply = replies[next++];
      if (reply == "<close>") break;
      std::string line = reply + "\n";
      // The client may already have hung up. MSG_NOSIGNAL turns the SIGPIPE that could kill the
      // whole test process into a failed send.
      if (::send(c, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) break;
    }
    ::close(c);
  }

  int listen_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::vector<std::string> received_;
};

const std::string kAuthOk = R"({"id":1,"jsonrpc":"2.0","result":{"ok":true}})";
// Compared byte for byte with what the client sends, so it is spelled as compact JSON with sorted
// keys. Its id is 1; the method request that follows has id 2.
std::string auth_line() {
  return R"({"id":1,"jsonrpc":"2.0","method":"auth","params":{"token":")" + std::string(kToken) + R"("}})";
}
// Also used with an empty string to measure the envelope when a test needs a reply of an exact
// length.
std::string result_line(const Json& result) {
  return Json{{"id", 2}, {"jsonrpc", "2.0"}, {"result", result}}.dump();
}

// Replaces an existing file, which lets the loops below reuse one control.json. The mode is set
// afterwards because fopen's own mode depends on the umask.
fs::path write_file(const fs::path& path, std::string_view text, fs::perms perms = fs::perms(0600)) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  fs::permissions(path, perms);
  return path;
}

std::string control_text(std::uint16_t port) {
  return Json{{"pid", 4242}, {"port", port}, {"token", kToken}}.dump();
}

// Turns an unexpected success into text as well, so a failed comparison shows the result instead
// of reading an error that isn't there.
std::string error_of(const std::expected<Json, quarn_cli::CliError>& r) {
  return r ? "succeeded with " + r->dump() : r.error().message();
}

std::vector<std::string> with_control(const fs::path& control, std::vector<std::string> words) {
  words.insert(words.begin(), {"--control", control.string()});
  return words;
}

TEST(UiControlFile, RefusesFilesThatAreNotPrivatelyTheUsers) {
  TempDir t;
  auto good = write_file(t / "good.json", control_text(5000));
  // The target is a file that is accepted under its own name, so the refusal can only be about the
  // link.
  fs::create_symlink(good, t / "link.json");
  // 0620 adds just the group's write bit to 0600, and 0602 below just the others' write bit, so
  // each is tested alone.
  write_file(t / "group.json", control_text(5000), fs::perms(0620));
  write_file(t / "others.json", control_text(5000), fs::perms(0602));
  fs::create_directory(t / "folder.json");
  struct Case {
    fs::path path;
    std::string message;
  };
  std::vector<Case> cases = {
      {t / "link.json",
       "is a symbolic link, which could point at another user's file. " + std::string(kSafePlace)},
      {t / "group.json",
       "other users may write it, so its port and token could be theirs. " + std::string(kSafePlace)},
      {t / "others.json",
       "other users may write it, so its port and token could be theirs. " + std::string(kSafePlace)},
      {t / "folder.json", "not a regular file. " + std::string(kSafePlace)},
      {t / "missing.json", quarn_cli::system_error_text(ENOENT)},
  };
  for (const auto& c : cases) {
    auto r = quarn_cli::ui::read_control_file(c.path.string());
    EXPECT_EQ(r ? "read" : r.error(), c.path.string() + ": " + c.message);
  }
  EXPECT_TRUE(quarn_cli::ui::read_control_file(good.string()));
}

TEST(UiControlFile, RefusesAnotherUsersFile) {
  TempDir t;
  auto file = write_file(t / "theirs.json", control_text(5000));
  // Only root can give a file away; anyone else tests on a system file that
  // root owns.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  } else {
    // This is no control file, so the expected message also requires the owner to be checked
    // before the contents are judged.
    file = "/etc/passwd";
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || st.st_uid == ::geteuid())
      GTEST_SKIP() << "no file of another user to read without root";
  }
  auto r = quarn_cli::ui::read_control_file(file.string());
  EXPECT_EQ(r ? "read" : r.error(), file.string() +
                                        ": belongs to another user, who could have put any port and "
                                        "token in it. " +
                                        std::string(kSafePlace));
}

TEST(UiControlFile, SizeEncodingPortAndToken) {
  TempDir t;
  // Padding inside a string member brings the file to an exact size.
  auto sized = [](std::size_t total) {
    // The head is 29 bytes and the tail 2, so sized(65'536) holds 65,505 x's. A total below 31
    // would wrap the unsigned subtraction.
    std::string head = R"({"port":7,"token":"t","pad":")", tail = "\"}";
    return head + std::string(total - head.size() - tail.size(), 'x') + tail;
  };
  struct Case {
    std::string text;
    std::string error;  // empty: accepted
    std::uint16_t port = 0;
    std::string token;
  };
  // 65,536 bytes is the last size accepted and one more is refused. A port must be a JSON integer:
  // 8080.0, "8080" and -1 count as no port, while an integer above 65535 is quoted in the error.
  // Port 0 is accepted.
  std::vector<Case> cases = {
      {sized(65'536), "", 7, "t"},
      {sized(65'537), "too large for a control file (over 64 KiB)"},
      {"{\"port\":1,\"token\":\"\xff\"}", "stream did not contain valid UTF-8"},
      {R"({"port":0,"token":""})", "", 0, ""},
      {R"({"port":65535,"token":"abc","pid":1})", "", 65535, "abc"},
      {R"({"port":8080.0,"token":"a"})", "no port"},
      {R"({"port":"8080","token":"a"})", "no port"},
      {R"({"port":-1,"token":"a"})", "no port"},
      {R"({"token":"a"})", "no port"},
      {R"([8080])", "no port"},
      {R"({"port":70000,"token":"a"})", "70000 is not a port number"},
      {R"({"port":65536,"token":"a"})", "65536 is not a port number"},
      {R"({"port":80})", "no token"},
      {R"({"port":80,"token":5})", "no token"},
  };
  for (const auto& c : cases) {
    auto path = write_file(t / "control.json", c.text);
    auto r = quarn_cli::ui::read_control_file(path.string());
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->port, c.port);
      EXPECT_EQ(r->token, c.token);
    } else {
      // Cut to 40 characters so a failure doesn't print a 64 KiB text.
      EXPECT_EQ(r ? "read" : r.error(), path.string() + ": " + c.error) << c.text.substr(0, 40);
    }
  }
  // The JSON parser words this error, so just the path in front and the position are checked.
  auto broken = write_file(t / "broken.json", R"({"port": 1,)");
  auto r = quarn_cli::ui::read_control_file(broken.string());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with(broken.string() + ": ")) << r.error();
  EXPECT_NE(r.error().find(" at line 1 column "), std::string::npos) << r.error();
}

TEST(UiRequest, EachMethodSendsTheRequestTheAppReads) {
  TempDir t;
  struct Case {
    std::vector<std::string> words;
    std::string request;  // the second line, exactly
  };
  auto line = [](std::string_view method, std::string_view params) {
    return R"({"id":2,"jsonrpc":"2.0","method":")" + std::string(method) + R"(","params":)" +
           std::string(params) + "}";
  };
  // A value that parses as JSON is sent as that type, anything else as a string: limit=5 gives 5,
  // query=Open gives "Open", and text="42" keeps its quotes to stay a string. The split is at the
  // first =, so /tmp/a=b.pdf survives whole. A repeated key keeps its last value, and a short
  // method name gains the ui. prefix.
  std::vector<Case> cases = {
      {{"state"}, line("ui.state", "{}")},
      {{"ui.state"}, line("ui.state", "{}")},
      {{"inspect", "query=Open", "limit=5", "focused=true"},
       line("ui.inspect", R"({"focused":true,"limit":5,"query":"Open"})")},
      {{"click", "x=10", "y=20.5", "button=right"},
       line("ui.click", R"({"button":"right","x":10,"y":20.5})")},
      {{"click", "label=File"}, line("ui.click", R"({"label":"File"})")},
      {{"drag", "from=[0,0]", "to=[100,50]", "steps=4", R"(modifiers=["shift"])"},
       line("ui.drag", R"({"from":[0,0],"modifiers":["shift"],"steps":4,"to":[100,50]})")},
      {{"type", "text=hello world", R"(=x)"}, line("ui.type", R"({"":"x","text":"hello world"})")},
      {{"type", R"(text="42")"}, line("ui.type", R"({"text":"42"})")},
      {{"key", "key=A", "key=Escape", R"(modifiers=["ctrl"])"},
       line("ui.key", R"({"key":"Escape","modifiers":["ctrl"]})")},
      {{"command", "id=view.theme.dark"}, line("ui.command", R"({"id":"view.theme.dark"})")},
      {{"commands"}, line("ui.commands", "{}")},
      {{"set", "key=zoom", "value=150"}, line("ui.set", R"({"key":"zoom","value":150})")},
      {{"open", "path=/tmp/a=b.pdf"}, line("ui.open", R"({"path":"/tmp/a=b.pdf"})")},
      {{"screenshot", "region=[0,0,10,10]"}, line("ui.screenshot", R"({"region":[0,0,10,10]})")},
      {{"ui.screenshot"}, line("ui.screenshot", "{}")},
      {{"quit"}, line("ui.quit", "{}")},
  };
  for (const auto& c : cases) {
    // A server takes one connection, so each case needs its own, and the control file is rewritten
    // for its new port.
    FakeServer server({kAuthOk, result_line({{"answer", 1}})});
    auto control = write_file(t / "control.json", control_text(server.port()));
    auto r = quarn_cli::ui::request(with_control(control, c.words));
    EXPECT_EQ(r ? r->dump() : r.error().message(), R"({"answer":1})") << c.words[0];
    // Comparing the whole vector also proves that nothing was sent beyond the two lines.
    // received() returns promptly only because request() has closed its connection by now.
    EXPECT_EQ(server.received(), (std::vector<std::string>{auth_line(), c.request})) << c.words[0];
  }
}

TEST(UiRequest, WhatTheRepliesMean) {
  TempDir t;
  struct Case {
    std::vector<std::string> replies;  // after a good authentication unless the first fails it
    std::string outcome;               // the result as compact JSON, or the error text
    // Two lines are the auth and the method request. A refused auth must stop the client after
    // one, so the method is never sent.
    std::size_t lines_sent = 2;
    std::size_t max_line = quarn_cli::ui::Limits{}.max_line;
  };
  // The empty envelope is 36 bytes, so 28 x's make a line of exactly 64. The newline the server
  // adds doesn't count towards the limit.
  std::string at_limit = result_line(std::string(64 - result_line("").size(), 'x'));
  // An error member decides the outcome even when it is null or stands beside a result; without a
  // string message the text is just "error". A reply with neither member, or one that isn't an
  // object, gives null. A trailing carriage return is tolerated.
  std::vector<Case> cases = {
      {{R"({"error":{"code":-32001,"message":"authenticate first: auth {token}"},"id":1,"jsonrpc":"2.0"})"},
       "authenticate first: auth {token}",
       1},
      {{kAuthOk, R"({"error":null})"}, "error"},
      {{kAuthOk, R"({"error":{"code":-32000}})"}, "error"},
      {{kAuthOk, R"({"error":{"message":5},"result":1})"}, "error"},
      {{kAuthOk, R"({"error":{"code":-32000,"message":"couldn't open x.pdf"},"id":2,"jsonrpc":"2.0"})"},
       "couldn't open x.pdf"},
      {{kAuthOk, "<close>"}, "the app closed the connection"},
      {{kAuthOk, "\xff\"\r"}, "stream did not contain valid UTF-8"},
      {{kAuthOk, R"({"id":2,"jsonrpc":"2.0"})"}, "null"},
      {{kAuthOk, "[1,2]\r"}, "null"},
      {{kAuthOk, at_limit}, Json(std::string(64 - result_line("").size(), 'x')).dump(), 2, 64},
      {{kAuthOk, result_line(std::string(65 - result_line("").size(), 'x'))},
       "the app's reply is longer than 64 bytes on one line",
       2,
       64},
  };
  for (const auto& c : cases) {
    FakeServer server(c.replies);
    auto control = write_file(t / "control.json", control_text(server.port()));
    quarn_cli::ui::Limits limits;
    // The limit covers the auth reply too; at 45 bytes kAuthOk fits within 64.
    limits.max_line = c.max_line;
    auto r = quarn_cli::ui::request(with_control(control, {"state"}), limits);
    EXPECT_EQ(r ? r->dump() : r.error().message(), c.outcome) << c.replies.back();
    EXPECT_EQ(server.received().size(), c.lines_sent) << c.replies.back();
  }
  FakeServer garbled({kAuthOk, "{oops"});
  auto control = write_file(t / "control.json", control_text(garbled.port()));
  auto r = quarn_cli::ui::request(with_control(control, {"state"}));
  EXPECT_NE(error_of(r).find(" at line 1 column "), std::string::npos) << error_of(r);
}

TEST(UiRequest, SilentAppFailsAtTheReadTimeout) {
  TempDir t;
  // With only the auth reply scripted, the method request is received but never answered.
  FakeServer server({kAuthOk});
  auto control = write_file(t / "control.json", control_text(server.port()));
  quarn_cli::ui::Limits limits;
  limits.read_timeout = std::chrono::milliseconds(300);
  auto start = std::chrono::steady_clock::now();
  auto r = quarn_cli::ui::request(with_control(control, {"state"}), limits);
  auto waited = std::chrono::steady_clock::now() - start;
  // EAGAIN is what a socket read reports when its receive timeout expires.
  EXPECT_EQ(error_of(r), quarn_cli::system_error_text(EAGAIN));
  // The lower bound leaves 50 ms of slack for timers. The upper one stays below the server's own
  // ten second timeout, so a client that merely waited for the server to hang up would fail here.
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST(UiRequest, ArgumentsAndUnreachableApp) {
  TempDir t;
  // A port that was just free: nothing listens there.
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size), 0);
  ::close(s);
  std::uint16_t port = ntohs(address.sin_port);
  auto control = write_file(t / "control.json", control_text(port)).string();
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Nothing listens on the port, yet the faulty argument lists give argument errors, so arguments
  // must be checked before connecting.
  std::vector<Case> cases = {
      {{"state"}, "ui: missing --control FILE (start the app with `quarn --control FILE`)"},
      {{"--control", control},
       "ui: missing method (state, inspect, click, drag, type, key, command, commands, set, open, "
       "screenshot)"},
      {{"--control", control, "click", "x=1", "label"}, R"(ui: expected key=value, got "label")"},
      {{"--control", control, "--bogus", "state"}, "ui: unknown option --bogus"},
      {{"--control", control, "state"},
       "can't reach the app on port " + std::to_string(port) + ": " +
           quarn_cli::system_error_text(ECONNREFUSED) + " (is it still running?)"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(quarn_cli::ui::request(c.args)), c.error);
}

TEST(UiCommand, ScreenshotOutWritesTheDecodedPng) {
  TempDir t;
  // Two RGBA pixels, four bytes each: opaque red, then green with alpha 128.
  std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128};
  auto png = quarn_engine::exports::encode_png(2, 1, rgba);
  ASSERT_TRUE(png);
  Json shot = {{"height", 1}, {"png_base64", quarn_platform::base64::encode(*png)}, {"width", 2}};
  auto out = (t / "shot.png").string();
  {
    FakeServer server({kAuthOk, result_line(shot)});
    auto control = write_file(t / "control.json", control_text(server.port()));
    // Run as a process to cover the exit status and the printed form: indented by two with a final
    // newline, where the library result below is compared in compact form.
    auto r = cli_test::run(kCli, {"ui", "--control", control.string(), "screenshot", "--out", out});
    EXPECT_EQ(r.status, 0) << r.err;
    Json printed = shot;
    printed["png_base64"] = "written to " + out;
    EXPECT_EQ(r.out, printed.dump(2) + "\n");
    EXPECT_EQ(cli_test::slurp(out), std::string(png->begin(), png->end()));
    // --out is handled by the client and must not reach the app, hence the empty params.
    EXPECT_EQ(server.received().back(), R"({"id":2,"jsonrpc":"2.0","method":"ui.screenshot","params":{}})");
  }
  // The file now there is replaced; without --out the image stays in the
  // answer.
  struct Case {
    std::vector<std::string> extra;
    Json result;
    std::string outcome;
  };
  // The first case writes three bytes over the longer PNG from above. "AAA" lacks its padding, so
  // it is refused before a file is created. A png_base64 that isn't a string passes through
  // unchanged and writes nothing.
  std::vector<Case> cases = {
      {{"--out", out}, {{"png_base64", quarn_platform::base64::encode({1, 2, 3})}}, R"({"png_base64":"written to )" + out + "\"}"},
      {{"--out", (t / "bad.png").string()},
       {{"png_base64", "AAA"}},
       "the app's png_base64 is not valid Base64 (standard alphabet with = padding)"},
      {{}, shot, shot.dump()},
      {{"--out", (t / "none.png").string()}, {{"png_base64", 5}}, R"({"png_base64":5})"},
      // A file that can't be written is named as given, with the system's reason.
      {{"--out", (t / "gone" / "s.png").string()},
       shot,
       (t / "gone" / "s.png").string() + ": " + quarn_cli::system_error_text(ENOENT)},
  };
  for (const auto& c : cases) {
    FakeServer server({kAuthOk, result_line(c.result)});
    auto control = write_file(t / "control.json", control_text(server.port()));
    auto args = with_control(control, {"screenshot"});
    // Here the options come after the method, so --out must be recognised in that position too.
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto r = quarn_cli::ui::request(args);
    EXPECT_EQ(r ? r->dump() : r.error().message(), c.outcome);
  }
  // Exactly three bytes also proves that nothing of the old PNG remains after them, and that the
  // later cases left this file alone.
  EXPECT_EQ(cli_test::slurp(out), std::string("\x01\x02\x03"));
  EXPECT_FALSE(fs::exists(t / "bad.png"));
  EXPECT_FALSE(fs::exists(t / "none.png"));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
