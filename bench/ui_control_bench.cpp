// The UI control channel against the real desktop program: ui.state round
// trips over 1,000 sequential calls with the window idle and animating (a
// second client keeps the pointer moving over the chrome, so every frame's
// hover fades ask for the next), and ui.screenshot of a 1920x1080 window
// against `import -window` on the same window, with the longest frame while
// the screenshot is taken (a third client's ui.state round trips meanwhile:
// a state request is answered in the frame after it arrives, so a frame the
// UI thread spends encoding shows as a long round trip).
//
// Run under a private X server whose screen holds the window whole:
//   cmake/xvfb-run.sh build/release/bench/bench_ui_control
// Goals: p99 <= 3 frames (of a 60 Hz display, 16.7 ms); the screenshot
// within 1.5x import; no frame over 50 ms while encoding.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarn_platform/loopback.hpp"
#include "quarn_testkit/command.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace loopback = quarn_platform::loopback;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

const std::string kQuarn = QUARN_EXE;
constexpr double kFrameMs = 1000.0 / 60.0;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One authenticated connection to the channel.
class Client {
 public:
  static std::unique_ptr<Client> open(std::uint16_t port, const std::string& token) {
    auto fd = loopback::connect(port, std::chrono::seconds(5));
    if (!fd) return nullptr;
    auto c = std::unique_ptr<Client>(new Client(std::move(*fd)));
    auto ok = c->call("auth", {{"token", token}});
    if (!ok || !(*ok)["result"]["ok"].get<bool>()) return nullptr;
    return c;
  }
  // The whole reply, or nothing when the connection failed.
  std::optional<json> call(const std::string& method, json params = nullptr) {
    json request = {{"id", ++id_}, {"jsonrpc", "2.0"}, {"method", method}};
    if (!params.is_null()) request["params"] = std::move(params);
    if (!loopback::send_all(fd_.get(), request.dump() + "\n")) return std::nullopt;
    reader_.set_deadline(Clock::now() + std::chrono::seconds(60));
    std::string line;
    if (reader_.line(line, std::size_t{1} << 30) != loopback::LineReader::End::Line) return std::nullopt;
    return json::parse(line, nullptr, false);
  }

 private:
  explicit Client(quarn_platform::files::Fd fd) : fd_(std::move(fd)), reader_(fd_.get()) {}
  quarn_platform::files::Fd fd_;
  loopback::LineReader reader_;
  int id_ = 0;
};

struct Stats {
  double p50 = 0, p99 = 0, max = 0;
};
Stats stats(std::vector<double> v) {
  Stats s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.p50 = v[v.size() / 2];
  s.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
  s.max = v.back();
  return s;
}

void print_round_trips(const char* what, const std::vector<double>& v) {
  const Stats s = stats(v);
  std::printf("%-34s p50 %6.2f ms (%4.2f frames)  p99 %6.2f ms (%4.2f frames)  max %6.2f ms  %s\n", what, s.p50,
              s.p50 / kFrameMs, s.p99, s.p99 / kFrameMs, s.max, s.p99 <= 3 * kFrameMs ? "ok" : "OVER 3 FRAMES");
}

std::vector<double> state_round_trips(Client& c, int count) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    auto reply = c.call("ui.state");
    if (!reply || !reply->contains("result")) {
      std::fprintf(stderr, "ui.state failed\n");
      return {};
    }
    times.push_back(ms_since(start));
  }
  return times;
}

}  // namespace

int main() {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "bench_ui_control: no DISPLAY; run it under cmake/xvfb-run.sh\n");
    return 1;
  }
  std::string tmpl = (fs::temp_directory_path() / "quarn-ui-bench-XXXXXX").string();
  const fs::path home = ::mkdtemp(tmpl.data());
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("LOCALAPPDATA", (home / "local").c_str(), 1);
  setenv("QUARN_LOG", "warn", 1);
  const fs::path control = home / "f.json";

  std::vector<std::string> args = {kQuarn, "--new-window", "--control", control.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, (home / "quarn.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  if (posix_spawn(&pid, kQuarn.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  auto finish = [&](int status) {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    fs::remove_all(home);
    return status;
  };
  if (!pid) return finish(1);

  json file;
  for (int i = 0; i < 400 && !file.contains("port"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::ifstream in(control);
    std::stringstream text;
    text << in.rdbuf();
    file = json::parse(text.str(), nullptr, false);
    if (!file.is_object()) file = json::object();
  }
  if (!file.contains("port")) {
    std::fprintf(stderr, "quarn wrote no control file\n");
    return finish(1);
  }
  const auto port = file["port"].get<std::uint16_t>();
  const std::string token = file["token"].get<std::string>();
  auto main_client = Client::open(port, token);
  auto second = Client::open(port, token);
  if (!main_client || !second) {
    std::fprintf(stderr, "could not authenticate\n");
    return finish(1);
  }
  // The first frames settle the start-up work.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  (void)state_round_trips(*main_client, 50);

  print_round_trips("ui.state, idle window", state_round_trips(*main_client, 1000));

  {
    std::atomic<bool> stop = false;
    std::atomic<int> moves = 0;
    std::jthread mover([&] {
      for (int i = 0; !stop; ++i) {
        auto r = second->call("ui.move", {{"x", 40.0 + (i % 2) * 60.0}, {"y", 14.0}});
        if (!r || !r->contains("result")) return;
        ++moves;
      }
    });
    const auto start = Clock::now();
    auto times = state_round_trips(*main_client, 1000);
    const double elapsed = ms_since(start);
    stop = true;
    mover.join();
    print_round_trips("ui.state, animating window", times);
    // Every ui.move is answered after its event applied, one frame later.
    std::printf("%-34s %d pointer moves in %.0f ms (a move every %.2f ms)\n", "  animation", moves.load(), elapsed,
                moves ? elapsed / moves : 0.0);
  }

  auto resized = main_client->call("ui.resize", {{"width", 1920}, {"height", 1080}});
  if (!resized || !resized->contains("result")) {
    std::fprintf(stderr, "ui.resize failed: %s\n", resized ? resized->dump().c_str() : "no reply");
    return finish(1);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  (void)state_round_trips(*main_client, 20);

  constexpr int kShots = 10;
  // The same window's longest frame over as long with no screenshot taken:
  // what the machine gives a full-HD frame anyway.
  std::vector<double> baseline;
  {
    const auto start = Clock::now();
    while (ms_since(start) < 2000) {
      const auto one = Clock::now();
      if (!second->call("ui.state")) break;
      baseline.push_back(ms_since(one));
    }
  }
  std::vector<double> shot_ms, longest;
  for (int i = 0; i < kShots; ++i) {
    std::atomic<bool> done = false;
    double worst = 0;
    std::jthread prober([&] {
      while (!done) {
        const auto start = Clock::now();
        if (!second->call("ui.state")) return;
        worst = std::max(worst, ms_since(start));
      }
    });
    const auto start = Clock::now();
    auto shot = main_client->call("ui.screenshot");
    shot_ms.push_back(ms_since(start));
    done = true;
    prober.join();
    if (!shot || !(*shot)["result"].contains("png_base64") || (*shot)["result"]["width"] != 1920) {
      std::fprintf(stderr, "ui.screenshot failed: %s\n", shot ? shot->dump().substr(0, 300).c_str() : "no reply");
      return finish(1);
    }
    longest.push_back(worst);
  }

  std::string id = quarn_testkit::command_output("xwininfo -root -tree | grep '\"QUARN\"' | awk '{print $1}' | head -1");
  id = id.substr(0, id.find('\n'));
  if (id.empty()) {
    std::fprintf(stderr, "the window is not in the X tree\n");
    return finish(1);
  }
  std::vector<double> import_ms;
  const std::string out = (home / "import.png").string();
  for (int i = 0; i < kShots; ++i) {
    fs::remove(out);
    const auto start = Clock::now();
    if (std::system(("import -window " + id + " '" + out + "'").c_str()) != 0) {
      std::fprintf(stderr, "import -window failed\n");
      return finish(1);
    }
    import_ms.push_back(ms_since(start));
  }
  const Stats shot = stats(shot_ms), imported = stats(import_ms), frame = stats(longest);
  std::printf("%-34s median %6.1f ms\n", "ui.screenshot, 1920x1080", shot.p50);
  std::printf("%-34s median %6.1f ms  (screenshot / import %.2f: %s)\n", "import -window, 1920x1080", imported.p50,
              shot.p50 / imported.p50, shot.p50 <= 1.5 * imported.p50 ? "ok" : "OVER 1.5x");
  std::printf("%-34s median %6.1f ms  max %6.1f ms  %s\n", "longest frame while encoding", frame.p50, frame.max,
              frame.max <= 50 ? "ok" : "OVER 50 MS");
  std::printf("%-34s p99 %6.1f ms  max %6.1f ms\n", "  no screenshot, 1920x1080", stats(baseline).p99,
              stats(baseline).max);
  return finish(0);
}
