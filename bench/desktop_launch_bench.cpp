// The desktop program's launch: time from starting `quarn` with a corpus file
// to its first drawn frame, a hand-over launch to its exit, and the public
// viewer mupdf-gl beside it when installed; then launch to the first page of
// a 352-page book, `quarn` and qpdfview in turn. Runs against a private
// Xvfb, with private settings that later launches of the same run share, as
// a user's do. Report the medians.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// QUARN_BENCH_EXE names another build's `quarn`, so that two builds can be
// timed in turn against the same peer.
const std::string kQuarn = std::getenv("QUARN_BENCH_EXE") ? std::getenv("QUARN_BENCH_EXE") : QUARN_EXE;
const std::string kFile = std::string(QUARN_CORPUS_DIR) + "/sample-files/004-pdflatex-4-pages/pdflatex-4-pages.pdf";

// A private X server and private user folders for every run of the bench.
struct Setup {
  pid_t xvfb = 0;
  fs::path home;
  fs::path book;  // empty when it could not be made
  Setup() {
    std::string tmpl = (fs::temp_directory_path() / "quarn-launch-bench-XXXXXX").string();
    home = ::mkdtemp(tmpl.data());
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("LOCALAPPDATA", (home / "local").c_str(), 1);
    setenv("QUARN_LOG", "warn,quarn::shell=info", 1);
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", nullptr};
    if (posix_spawnp(&xvfb, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) xvfb = 0;
    ::close(fds[1]);
    // The display number and a newline, which may come in more than one read.
    std::string number;
    char c = 0;
    while (xvfb && number.size() < 16 && ::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    ::close(fds[0]);
    if (!number.empty() && c == '\n') setenv("DISPLAY", (":" + number).c_str(), 1);
    make_book();
  }
  // A book-like file: the 117 pages of GeoTopo three times and its title
  // page once more, 352 pages (made with qpdf).
  void make_book() {
    const std::string geo = std::string(QUARN_CORPUS_DIR) + "/sample-files/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf";
    const std::string out = (home / "book-352.pdf").string();
    const char* argv[] = {"qpdf", "--empty", "--pages", geo.c_str(), geo.c_str(), geo.c_str(), geo.c_str(), "1",
                          "--", out.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "qpdf", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // qpdf's exit status 3 means warnings only.
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3) && fs::exists(out)) book = out;
  }
  ~Setup() {
    if (xvfb > 0) {
      ::kill(xvfb, SIGTERM);
      ::waitpid(xvfb, nullptr, 0);
    }
    fs::remove_all(home);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// Starts a program whose standard error is a pipe the caller reads.
pid_t spawn(const std::vector<std::string>& args, int* err_read) {
  int fds[2];
  if (::pipe(fds) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> all = args;
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  *err_read = fds[0];
  return pid;
}

// Reads standard error until `text` shows (true) or the pipe ends (false);
// `seen` keeps what was read.
bool read_until(int fd, const std::string& text, std::string* seen_out = nullptr) {
  std::string local;
  std::string& seen = seen_out ? *seen_out : local;
  char buf[4096];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<std::size_t>(n));
    if (seen.find(text) != std::string::npos) return true;
  }
}

void stop(pid_t pid, int fd) {
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  ::close(fd);
}

void BM_LaunchToFirstFrame(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    int err = -1;
    const auto start = Clock::now();
    const pid_t pid = spawn({kQuarn, "--new-window", kFile}, &err);
    if (!pid || !read_until(err, "first frame drawn")) {
      state.SkipWithError("quarn did not draw a frame");
      if (pid) stop(pid, err);
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    stop(pid, err);
  }
}
BENCHMARK(BM_LaunchToFirstFrame)->UseManualTime()->Iterations(1)->Repetitions(15)->Unit(benchmark::kMillisecond);

void BM_HandOverLaunch(benchmark::State& state) {
  setup();
  int listener_err = -1;
  const pid_t listener = spawn({kQuarn, kFile}, &listener_err);
  if (!listener || !read_until(listener_err, "first frame drawn")) {
    state.SkipWithError("the first instance did not start");
    if (listener) stop(listener, listener_err);
    return;
  }
  for (auto _ : state) {
    int err = -1;
    const auto start = Clock::now();
    const pid_t pid = spawn({kQuarn, kFile}, &err);
    int status = 0;
    ::waitpid(pid, &status, 0);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    ::close(err);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the hand-over launch failed");
  }
  stop(listener, listener_err);
}
BENCHMARK(BM_HandOverLaunch)->UseManualTime()->Iterations(1)->Repetitions(15)->Unit(benchmark::kMillisecond);

// The public viewer: start to its window appearing in the X window tree
// (its title names the file).
bool window_titled(const std::string& part) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"xwininfo", "-root", "-tree", nullptr};
  pid_t pid = 0;
  const bool started = posix_spawnp(&pid, "xwininfo", &actions, nullptr, const_cast<char**>(argv), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string tree;
  char buf[4096];
  for (ssize_t n; started && (n = ::read(fds[0], buf, sizeof buf)) > 0;) tree.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  if (started) ::waitpid(pid, nullptr, 0);
  return tree.find(part) != std::string::npos;
}

void BM_MupdfGlLaunch(benchmark::State& state) {
  setup();
  if (!fs::exists("/usr/bin/mupdf-gl")) {
    state.SkipWithError("mupdf-gl is not installed");
    return;
  }
  for (auto _ : state) {
    int err = -1;
    const auto start = Clock::now();
    const pid_t pid = spawn({"/usr/bin/mupdf-gl", kFile}, &err);
    bool shown = false;
    for (int i = 0; i < 5000 && !shown; ++i) shown = window_titled("pdflatex-4-pages");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    stop(pid, err);
    if (!shown) state.SkipWithError("mupdf-gl showed no window");
  }
}
BENCHMARK(BM_MupdfGlLaunch)->UseManualTime()->Iterations(1)->Repetitions(15)->Unit(benchmark::kMillisecond);

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Start to the first page of the book on screen, `quarn` and qpdfview in
// turn, seven rounds; the counters are the medians in milliseconds and their
// ratio. Ours is timed to its "first page drawn" line (the frame that shows
// the page's raster), qpdfview's to its window, titled with the file's name,
// appearing in the window tree: it draws its pages after that, so its time
// is the lower bound of its launch to the first page.
void BM_BookFirstPage(benchmark::State& state) {
  setup();
  if (setup().book.empty()) {
    state.SkipWithError("the 352-page book could not be made (qpdf)");
    return;
  }
  const bool peer = fs::exists("/usr/bin/qpdfview");
  const std::string book = setup().book.string();
  std::vector<double> ours, theirs;
  for (auto _ : state) {
    for (int round = 0; round < 7; ++round) {
      int err = -1;
      auto start = Clock::now();
      const pid_t pid = spawn({kQuarn, "--new-window", book}, &err);
      std::string said;
      if (!pid || !read_until(err, "first page drawn", &said)) {
        const std::string why = "quarn did not draw the first page: " + said.substr(said.size() > 400 ? said.size() - 400 : 0);
        state.SkipWithError(why.c_str());
        if (pid) stop(pid, err);
        return;
      }
      ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      stop(pid, err);
      if (!peer) continue;
      start = Clock::now();
      const pid_t other = spawn({"/usr/bin/qpdfview", book}, &err);
      bool shown = false, exited = false;
      for (int i = 0; i < 5000 && !shown && !exited; ++i) {
        shown = window_titled("book-352");
        exited = ::waitpid(other, nullptr, WNOHANG) == other;
      }
      theirs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      if (exited) ::close(err);
      else stop(other, err);
      if (!shown) {
        state.SkipWithError("qpdfview showed no window");
        return;
      }
    }
    state.SetIterationTime(median(ours) / 1000);
  }
  state.counters["quarn_ms"] = median(ours);
  if (peer) {
    state.counters["qpdfview_ms"] = median(theirs);
    state.counters["ratio"] = median(ours) / median(theirs);
  }
}
BENCHMARK(BM_BookFirstPage)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
