// A small mutation driver for builds whose compiler has no libFuzzer (g++):
// it feeds the same entry point with mutated copies of the seed files for a
// time budget. Without coverage feedback it finds less than libFuzzer, but it
// runs under the same sanitizers and keeps the failing input.
//   fuzz_x [-max_total_time=SECONDS] [-runs=N] [-seed=N] [-timeout=SECONDS]
//          [-rss_limit_mb=MB] [-artifact_prefix=PATH] SEED_FILE_OR_DIR...
// With -max_total_time=0 (or -runs=0) it runs every seed once and stops, as
// the test suite does. An input that runs longer than -timeout (default
// 1200 s) or takes the process past -rss_limit_mb (default 2048) ends the
// run as a failure, as does a sanitizer report, a trap or an abort; each
// writes the input to PATH + "crash-", "timeout-" or "oom-" and a digest of
// the input first (PATH defaults to the working folder). 0 turns a limit off.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Optional, as with libFuzzer: called once, after start-up, before any input.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
// Present when a sanitizer is linked in.
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)());

namespace {

// The input being run, read by the failure paths. It changes only between
// runs, and `g_generation` counts the runs finished, so that the watchdog can
// tell an input that is still running from one that just ended.
std::vector<std::uint8_t> g_current;
std::atomic<std::uint64_t> g_generation{0};
std::atomic<std::int64_t> g_started_ns{0};  // 0 while no input runs
std::string g_prefix;
std::atomic<bool> g_saved{false};

// Writes the input as <prefix><kind>-<digest> with calls that are safe in a
// signal handler (no allocation, no stdio), once per process.
void save_current(const char* kind) {
  if (g_saved.exchange(true)) return;
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t b : g_current) h = (h ^ b) * 1099511628211ull;
  char path[4096];
  std::size_t n = std::min(g_prefix.size(), sizeof path - 64);
  std::memcpy(path, g_prefix.data(), n);
  for (const char* k = kind; *k; ++k) path[n++] = *k;
  path[n++] = '-';
  for (int i = 60; i >= 0; i -= 4) path[n++] = "0123456789abcdef"[(h >> i) & 15];
  path[n] = 0;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    std::size_t at = 0;
    while (at < g_current.size()) {
      const ssize_t w = ::write(fd, g_current.data() + at, g_current.size() - at);
      if (w <= 0) break;
      at += static_cast<std::size_t>(w);
    }
    ::close(fd);
  }
  char line[4200];
  const int len = std::snprintf(line, sizeof line, "driver: the failing input (%zu bytes) was written to %s\n",
                                g_current.size(), fd >= 0 ? path : "(nowhere: it could not be opened)");
  if (len > 0) (void)!::write(2, line, static_cast<std::size_t>(std::min<int>(len, sizeof line - 1)));
}

void on_sanitizer_death() { save_current("crash"); }

void on_signal(int sig) {
  save_current("crash");
  // The default action then ends the process with the signal.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// A trap, an abort or a fault that no sanitizer handles (they install their
// own handlers first, and report through the death callback).
void install_signal_handlers() {
  for (int sig : {SIGILL, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGTRAP}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) continue;
    struct sigaction act {};
    act.sa_handler = on_signal;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_NODEFER | SA_RESETHAND;
    ::sigaction(sig, &act, nullptr);
  }
}

std::size_t rss_mb() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) >> 20;
}

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Watches the running input's time and the process's memory.
void watch(double timeout_s, std::size_t rss_limit_mb) {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::uint64_t generation = g_generation.load();
    const std::int64_t started = g_started_ns.load();
    if (started == 0) continue;
    const double running = static_cast<double>(now_ns() - started) / 1e9;
    const char* kind = nullptr;
    char why[160];
    if (timeout_s > 0 && running > timeout_s) {
      kind = "timeout";
      std::snprintf(why, sizeof why, "an input ran %.1f s, past the %g s limit", running, timeout_s);
    } else if (rss_limit_mb > 0) {
      if (const std::size_t used = rss_mb(); used > rss_limit_mb) {
        kind = "oom";
        std::snprintf(why, sizeof why, "the process holds %zu MB, past the %zu MB limit", used, rss_limit_mb);
      }
    }
    if (!kind || g_generation.load() != generation) continue;
    std::fprintf(stderr, "driver: %s\n", why);
    save_current(kind);
    std::fflush(stderr);
    ::_exit(kind[0] == 't' ? 70 : 71);
  }
}

void run_current() {
  g_started_ns.store(now_ns());
  LLVMFuzzerTestOneInput(g_current.data(), g_current.size());
  g_started_ns.store(0);
  g_generation.fetch_add(1);
}

const char* const kTokens[] = {"obj",     "endobj", "stream\n", "endstream", "xref\n", "trailer",
                               "startxref", "<<",   ">>",       "/Length",   " 0 R",   "/Filter",
                               "/FlateDecode", "/Type", "/Pages", "/Kids [", "]", "9999999999", "-1", "%%EOF"};

void mutate(std::vector<std::uint8_t>& v, const std::vector<std::vector<std::uint8_t>>& seeds, std::mt19937_64& rng) {
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
  int rounds = 1 + static_cast<int>(rng() % 8);
  for (int r = 0; r < rounds; ++r) {
    switch (rng() % 7) {
      case 0:
        if (!v.empty()) v[pick(v.size())] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        break;
      case 1:
        if (!v.empty()) v[pick(v.size())] = static_cast<std::uint8_t>(rng());
        break;
      case 2: {
        std::size_t at = pick(v.size() + 1), n = 1 + pick(16);
        for (std::size_t i = 0; i < n; ++i) v.insert(v.begin() + at, static_cast<std::uint8_t>(rng()));
        break;
      }
      case 3:
        if (!v.empty()) {
          std::size_t at = pick(v.size()), n = 1 + pick(std::min<std::size_t>(v.size() - at, 256));
          v.erase(v.begin() + at, v.begin() + at + n);
        }
        break;
      case 4:
        if (!v.empty()) {
          std::size_t at = pick(v.size()), n = 1 + pick(std::min<std::size_t>(v.size() - at, 512));
          std::vector<std::uint8_t> chunk(v.begin() + at, v.begin() + at + n);
          v.insert(v.begin() + pick(v.size() + 1), chunk.begin(), chunk.end());
        }
        break;
      case 5: {
        const char* t = kTokens[pick(std::size(kTokens))];
        v.insert(v.begin() + pick(v.size() + 1), t, t + std::strlen(t));
        break;
      }
      case 6:
        if (!seeds.empty()) {
          const auto& other = seeds[pick(seeds.size())];
          if (!other.empty()) {
            std::size_t at = pick(other.size()), n = 1 + pick(std::min<std::size_t>(other.size() - at, 4096));
            v.resize(std::min(v.size(), pick(v.size() + 1)));
            v.insert(v.end(), other.begin() + at, other.begin() + at + n);
          }
        }
        break;
    }
  }
  if (v.size() > (4u << 20)) v.resize(4u << 20);
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  double seconds = 60, timeout_s = 1200;
  std::uint64_t runs_limit = UINT64_MAX;
  std::size_t rss_limit_mb = 2048;
  std::uint64_t seed = std::random_device{}();
  std::vector<std::vector<std::uint8_t>> seeds;
  auto load = [&](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string_view option) { return a.substr(option.size()); };
    if (a.rfind("-max_total_time=", 0) == 0) {
      seconds = std::stod(value("-max_total_time="));
    } else if (a.rfind("-runs=", 0) == 0) {
      runs_limit = std::stoull(value("-runs="));
    } else if (a.rfind("-seed=", 0) == 0) {
      seed = std::stoull(value("-seed="));
    } else if (a.rfind("-timeout=", 0) == 0) {
      timeout_s = std::stod(value("-timeout="));
    } else if (a.rfind("-rss_limit_mb=", 0) == 0) {
      rss_limit_mb = std::stoull(value("-rss_limit_mb="));
    } else if (a.rfind("-artifact_prefix=", 0) == 0) {
      g_prefix = value("-artifact_prefix=");
    } else if (a.rfind("-", 0) == 0) {
      continue;  // libFuzzer options this driver does not have
    } else if (std::filesystem::is_directory(a)) {
      std::vector<std::filesystem::path> files;
      for (const auto& e : std::filesystem::recursive_directory_iterator(a))
        if (e.is_regular_file()) files.push_back(e.path());
      std::sort(files.begin(), files.end());
      for (const auto& f : files) load(f);
    } else if (std::filesystem::is_regular_file(a)) {
      load(a);
    } else {
      std::fprintf(stderr, "driver: %s is neither a file nor a folder\n", a.c_str());
      return 1;
    }
  }
  if (seeds.empty()) seeds.emplace_back();
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(on_sanitizer_death);
  install_signal_handlers();
  if (timeout_s > 0 || rss_limit_mb > 0) std::thread(watch, timeout_s, rss_limit_mb).detach();
  std::mt19937_64 rng(seed);
  std::fprintf(stderr, "driver: %zu seeds, %.0f s, seed %llu (no coverage feedback: this is blind mutation)\n",
               seeds.size(), seconds, static_cast<unsigned long long>(seed));
  // Every seed once as it is, then mutations until the time or the runs are up.
  for (const auto& s : seeds) {
    g_current = s;
    run_current();
  }
  std::fprintf(stderr, "driver: all %zu seeds ran\n", seeds.size());
  auto stop = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::uint64_t runs = 0;
  while (runs < runs_limit && std::chrono::steady_clock::now() < stop) {
    g_current = seeds[rng() % seeds.size()];
    mutate(g_current, seeds, rng);
    run_current();
    ++runs;
  }
  std::fprintf(stderr, "driver: %llu runs, no failure\n", static_cast<unsigned long long>(runs));
  return 0;
}
