#include "quarn_cli/check.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "quarn_cli/commands.hpp"
#include "quarn_cli/entry.hpp"
#include "quarn_cli/options.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_engine/page_text_file.hpp"
#include "quarn_render/inspect/core.hpp"
#include "quarn_render/raster.hpp"

extern char** environ;

namespace quarn_cli::check {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr options::OptionSpec kCheckOptions[] = {
    {"--timeout", true}, {"--memory", true}, {"--dpi", true}, {"--json", true}};
constexpr options::OptionSpec kCheckOneOptions[] = {{"--dpi", true}, {"--edit", false}, {"--memory", true}};
// The address space one child may take, in MiB: far above what a sound file
// needs, far below what would starve the machine.
constexpr std::uint64_t kDefaultMemoryMiB = 4096;
constexpr std::uint64_t kMaxMemoryMiB = std::uint64_t{1} << 40;
// A child that ran out of memory under its limit ends with this code; it
// needs no allocation to say so, unlike a record.
constexpr int kOutOfMemoryExit = 3;
constexpr std::uint64_t kBudget = 1073741824;
constexpr std::size_t kPageLimit = 500;
// A record is a few hundred bytes; more output than this is not one.
constexpr std::size_t kOutputLimit = 16 * 1024 * 1024;

std::function<void(std::string_view)>& hook() {
  static std::function<void(std::string_view)> h;
  return h;
}

std::string dump(const json& value, int indent) { return value.dump(indent, ' ', false, json::error_handler_t::replace); }

// The first n characters (not bytes) of valid UTF-8 text.
std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t i = 0, count = 0;
  while (i < text.size() && count < n) {
    auto c = static_cast<unsigned char>(text[i]);
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++count;
  }
  return std::string(text.substr(0, std::min(i, text.size())));
}

bool has_pdf_extension(const fs::path& path) {
  std::string name = path.filename().string();
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return false;
  std::string ext = name.substr(dot + 1);
  if (!valid_utf8(ext)) return false;
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "pdf";
}

// Paths compared component by component, each by its bytes.
bool path_less(const fs::path& a, const fs::path& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](const fs::path& x, const fs::path& y) { return x.native() < y.native(); });
}

std::string exit_status_text(int status) {
  if (WIFEXITED(status)) return fmt::format("exit code: {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    const char* abbrev = sigabbrev_np(sig);
    std::string text = abbrev ? fmt::format("signal: {} (SIG{})", sig, abbrev) : fmt::format("signal: {}", sig);
    if (WCOREDUMP(status)) text += " (core dumped)";
    return text;
  }
  return fmt::format("unrecognised wait status: {}", status);
}

json made_record(const std::string& file, std::string_view status, std::string detail) {
  json r = json::object();
  r["file"] = file;
  r["status"] = std::string(status);
  r["detail"] = std::move(detail);
  return r;
}

std::expected<void, CliError> check_one_file(Args args, const std::string& file, float dpi);

struct ChildResult {
  json record;
  bool not_started = false;
};

// Starts one child for the file and waits for its record, killing it past the limit.
ChildResult run_child(const fs::path& program, const std::string& file, const std::string& dpi, std::uint64_t limit,
                      std::uint64_t memory_mib) {
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return {made_record(file, "harness-error", system_error_text(errno)), true};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string prog = program.string();
  std::vector<std::string> argv_text = {prog, "check-one", file, "--dpi", dpi, "--memory", std::to_string(memory_mib)};
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipefd[1]);
  if (rc != 0) {
    ::close(pipefd[0]);
    return {made_record(file, "harness-error", system_error_text(rc)), true};
  }

  // The output is drained while the child runs, so a child never stalls on a
  // full pipe; it is only looked at once the child has ended.
  std::string output;
  ::fcntl(pipefd[0], F_SETFL, O_NONBLOCK);
  auto drain = [&] {
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(pipefd[0], buffer, sizeof buffer);
      if (n > 0) {
        if (output.size() < kOutputLimit) output.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      return;
    }
  };
  // The child is waited on, not polled: a descriptor for the process (where
  // the kernel has them) and the pipe wake the wait, the time limit ends it.
  const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  const auto start = std::chrono::steady_clock::now();
  const std::chrono::seconds allowed(limit);
  bool pipe_open = true;
  int status = 0;
  for (;;) {
    drain();
    pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (w < 0) {
      int err = errno;
      if (err == EINTR) continue;
      if (process >= 0) ::close(process);
      ::close(pipefd[0]);
      return {made_record(file, "harness-error", system_error_text(err)), false};
    }
    // Measured from the start, not against a deadline: the longest limit
    // added to the clock would overflow it.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed > allowed) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (process >= 0) ::close(process);
      ::close(pipefd[0]);
      return {made_record(file, "timeout", fmt::format("exceeded {}s", limit)), false};
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(allowed - elapsed).count() + 1;
    // Without a process descriptor, the end of the child is only seen by
    // looking again; a closed pipe no longer wakes the wait.
    if (process < 0) left = std::min<long long>(left, pipe_open ? 200 : 5);
    pollfd fds[2];
    nfds_t count = 0;
    if (pipe_open) fds[count++] = {pipefd[0], POLLIN, 0};
    if (process >= 0) fds[count++] = {process, POLLIN, 0};
    const int timeout = static_cast<int>(std::min<long long>(left, 60'000));
    if (count == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
      continue;
    }
    if (::poll(fds, count, timeout) > 0 && pipe_open && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) &&
        !(fds[0].revents & POLLIN))
      pipe_open = false;
  }
  if (process >= 0) ::close(process);
  // Blocking read to the end: the child is gone, only what it left remains.
  ::fcntl(pipefd[0], F_SETFL, 0);
  for (;;) {
    char buffer[4096];
    ssize_t n = ::read(pipefd[0], buffer, sizeof buffer);
    if (n > 0) {
      if (output.size() < kOutputLimit) output.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  ::close(pipefd[0]);

  if (!valid_utf8(output)) output.clear();
  auto first = output.find_first_not_of(" \t\r\n\f\v");
  std::string trimmed =
      first == std::string::npos ? std::string() : output.substr(first, output.find_last_not_of(" \t\r\n\f\v") - first + 1);
  json parsed = json::parse(trimmed, nullptr, false);
  if (parsed.is_discarded() && WIFEXITED(status) && WEXITSTATUS(status) == kOutOfMemoryExit)
    return {made_record(file, "out-of-memory", fmt::format("exceeded the memory limit of {} MiB", memory_mib)),
            false};
  if (parsed.is_discarded())
    return {made_record(file, "crash", fmt::format("child exited with {}", exit_status_text(status))), false};
  return {std::move(parsed), false};
}

std::string counts_text(const std::map<std::string, std::uint64_t>& counts) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, n] : counts) {
    if (!first) out += ", ";
    first = false;
    out += fmt::format("{}: {}", commands::quoted(key), n);
  }
  return out + "}";
}

// The memory the system can give without swapping, in MiB: MemAvailable,
// or the free pages where the kernel does not say.
std::uint64_t available_memory_mib() {
  if (FILE* info = std::fopen("/proc/meminfo", "re")) {
    char line[256];
    unsigned long long kib = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, info)) found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
    std::fclose(info);
    if (found) return kib / 1024;
  }
  const long pages = ::sysconf(_SC_AVPHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return 0;
  return static_cast<std::uint64_t>(pages) / 1024 * static_cast<std::uint64_t>(page) / 1024;
}

// --memory in MiB, for check and check-one alike.
std::expected<std::uint64_t, CliError> memory_limit(Args args) {
  std::string text(options::flag(args, "--memory").value_or(std::to_string(kDefaultMemoryMiB)));
  auto mib = commands::parse_unsigned(text);
  if (!mib || *mib == 0 || *mib > kMaxMemoryMiB)
    return std::unexpected(CliError(fmt::format(
        "bad --memory: expected a whole number of MiB from 1 to {}, got {}", kMaxMemoryMiB, commands::quoted(text))));
  return *mib;
}

// Caps the address space of this process, the child that checks one file,
// so that a file that makes the readers allocate without end fails alone.
// The sanitizers reserve terabytes of shadow address space up front and
// cannot run under such a cap, so their builds go without it.
std::expected<void, CliError> limit_memory(std::uint64_t mib) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  (void)mib;
  return {};
#else
  const rlim_t bytes = static_cast<rlim_t>(mib) * 1024 * 1024;
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) != 0) return std::unexpected(CliError(system_error_text(errno)));
  // A lower cap set from outside stays.
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= bytes) return {};
  limit.rlim_cur = bytes;
  if (::setrlimit(RLIMIT_AS, &limit) != 0) return std::unexpected(CliError(system_error_text(errno)));
  return {};
#endif
}

}  // namespace

void set_check_one_hook(std::function<void(std::string_view)> h) { hook() = std::move(h); }

std::string status_key(std::string_view status) {
  auto colon = status.find(':');
  return std::string(colon == std::string_view::npos ? status : status.substr(0, colon));
}

std::string open_error_status(std::string_view message) {
  // Pieces of letters and digits, every one of them, joined by hyphens: a
  // status cut after a few words can read as its opposite ("the file is
  // not").
  std::vector<std::string> pieces;
  std::string piece;
  for (std::size_t i = 0; i <= message.size(); ++i) {
    auto c = i < message.size() ? static_cast<unsigned char>(message[i]) : 0;
    // Bytes of multi-byte characters count as letters: the texts here are
    // English, and a non-ASCII letter must not split a word.
    bool word = i < message.size() && (std::isalnum(c) || c >= 0x80);
    if (word) {
      piece += static_cast<char>(std::tolower(c));
    } else if (!piece.empty()) {
      pieces.push_back(std::move(piece));
      piece.clear();
    }
  }
  std::string code;
  for (std::size_t i = 0; i < pieces.size(); ++i) code += (i ? "-" : "") + pieces[i];
  return "open-error:" + code;
}

std::vector<fs::path> collect_files(std::span<const std::string> inputs) {
  std::vector<fs::path> stack;
  for (const auto& input : inputs) stack.emplace_back(input);
  std::vector<fs::path> files;
  std::set<fs::path> walked;
  while (!stack.empty()) {
    fs::path path = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      fs::path canonical = fs::canonical(path, ec);
      if (ec) {
        stderr_line(fmt::format("{}: could not resolve directory: {}", path.string(), system_error_text(ec.value())));
        continue;
      }
      if (!walked.insert(canonical).second) continue;
      fs::directory_iterator it(path, ec), end;
      for (; !ec && it != end; it.increment(ec)) stack.push_back(path / it->path().filename());
      continue;
    }
    if (has_pdf_extension(path)) files.push_back(path);
  }
  std::stable_sort(files.begin(), files.end(), path_less);
  return files;
}

std::expected<void, CliError> check(Args args) {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n < 0) {
    int err = errno;
    // Options are checked before the executable is looked for.
    if (auto ok = options::validate_options("check", args, kCheckOptions); !ok) return ok;
    return std::unexpected(CliError(system_error_text(err)));
  }
  return check_with(args, fs::path(std::string(buffer, static_cast<std::size_t>(n))));
}

std::expected<void, CliError> check_with(Args args, const fs::path& program) {
  if (auto ok = options::validate_options("check", args, kCheckOptions); !ok) return ok;
  std::string timeout_text(options::flag(args, "--timeout").value_or("20"));
  auto limit = commands::parse_unsigned(timeout_text);
  if (!limit || *limit == 0)
    return std::unexpected(CliError(fmt::format("bad --timeout: expected a positive whole number of seconds, got {}",
                                                commands::quoted(timeout_text))));
  // Longer limits can't be measured: the clock's count would overflow and
  // the child would be killed at once.
  if (*limit > kMaxTimeout)
    return std::unexpected(CliError(fmt::format("bad --timeout: expected at most {} seconds, got {}",
                                                kMaxTimeout, commands::quoted(timeout_text))));
  auto memory = memory_limit(args);
  if (!memory) return std::unexpected(memory.error());
  std::string dpi_text(options::flag(args, "--dpi").value_or("36"));
  if (auto dpi = commands::parse_dpi(dpi_text); !dpi) return std::unexpected(dpi.error());

  std::vector<std::string> inputs;
  for (auto p : options::positional(args, kCheckOptions)) inputs.emplace_back(p);
  auto files = collect_files(inputs);
  if (files.empty()) return std::unexpected(CliError("check: no PDF files found"));

  json records = json::array();
  std::map<std::string, std::uint64_t> counts;
  std::size_t not_started = 0, not_passed = 0;
  std::string first_start_error;
  // Files are checked by as many children at once as there are cores and
  // as the memory holds children at their limit (one at least); the results
  // are taken, and shown, in the order of the files.
  std::vector<std::optional<ChildResult>> results(files.size());
  std::mutex lock;
  std::condition_variable finished;
  std::size_t next = 0;
  bool stop = false;
  const std::size_t workers = std::clamp<std::size_t>(
      std::min<std::uint64_t>(std::thread::hardware_concurrency(), available_memory_mib() / *memory), 1,
      files.size());
  std::vector<std::jthread> pool;
  pool.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      for (;;) {
        std::size_t i;
        {
          std::lock_guard held(lock);
          if (stop || next == files.size()) return;
          i = next++;
        }
        auto result = run_child(program, lossy_utf8(files[i].string()), dpi_text, *limit, *memory);
        {
          std::lock_guard held(lock);
          results[i] = std::move(result);
        }
        finished.notify_all();
      }
    });
  }
  // Ends the children's work before an early return: no new file is started,
  // and those being checked finish.
  auto halt = [&] {
    {
      std::lock_guard held(lock);
      stop = true;
    }
    pool.clear();
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    ChildResult result;
    {
      std::unique_lock held(lock);
      finished.wait(held, [&] { return results[i].has_value(); });
      result = std::move(*results[i]);
      results[i].reset();
    }
    if (result.not_started) {
      if (!not_started++) first_start_error = result.record["detail"].get<std::string>();
    }
    json& record = result.record;
    std::string status = "?";
    if (record.is_object() && record.contains("status") && record["status"].is_string())
      status = record["status"].get<std::string>();
    ++counts[status == "?" ? status : status_key(status)];
    if (status != "ok") {
      ++not_passed;
      std::string detail;
      if (record.is_object() && record.contains("detail") && record["detail"].is_string())
        detail = first_chars(record["detail"].get<std::string>(), 160);
      if (auto shown = stdout_line(
              fmt::format("[{}/{}] {:<28} {}  {}", i + 1, files.size(), status, files[i].string(), detail));
          !shown) {
        halt();
        return shown;
      }
    }
    records.push_back(std::move(record));
  }
  // The summary is the command's result, so it goes to standard output
  // where a script reading the run finds it.
  if (auto shown = stdout_line(fmt::format("\nchecked {} files: {}", files.size(), counts_text(counts))); !shown)
    return shown;

  if (std::find(args.begin(), args.end(), "--json") != args.end()) {
    if (auto path = options::flag(args, "--json")) {
      std::string text = dump(records, 2);
      std::string p(*path);
      FILE* f = std::fopen(p.c_str(), "wb");
      if (!f) return std::unexpected(CliError(system_error_text(errno)));
      bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
      int err = errno;
      if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
      }
      if (!ok) return std::unexpected(CliError(system_error_text(err)));
    }
  }
  // A run whose checker could not even start has checked nothing; saying so
  // is better than a summary that reads as success.
  if (not_started)
    return std::unexpected(CliError(fmt::format("check: the checker process could not be started for {} of {} files: {}",
                                                not_started, files.size(), first_start_error)));
  // A run that found failing files must not read as a clean one to the
  // script that started it.
  if (not_passed)
    return std::unexpected(CliError(fmt::format("check: {} of {} files did not pass", not_passed, files.size())));
  return {};
}

std::expected<void, CliError> check_one(Args args) {
  if (auto ok = options::validate_options("check-one", args, kCheckOneOptions); !ok) return ok;
  auto files = options::positional(args, kCheckOneOptions);
  if (files.empty()) return std::unexpected(CliError("check-one: missing file"));
  const std::string file(files[0]);
  auto dpi = commands::parse_dpi(options::flag(args, "--dpi").value_or("36"));
  if (!dpi) return std::unexpected(dpi.error());
  auto memory = memory_limit(args);
  if (!memory) return std::unexpected(memory.error());
  if (options::flag(args, "--memory"))
    if (auto limited = limit_memory(*memory); !limited) return limited;
  try {
    return check_one_file(args, file, *dpi);
  } catch (const std::bad_alloc&) {
    // Memory is what ran out, so nothing more is allocated to say so.
    std::_Exit(kOutOfMemoryExit);
  }
}

namespace {

std::expected<void, CliError> check_one_file(Args args, const std::string& file, float dpi) {
  if (hook()) hook()(file);

  const auto start = std::chrono::steady_clock::now();
  auto bytes = commands::read(file);
  if (!bytes) return std::unexpected(bytes.error());

  std::string status;
  // The detail's entries: the open error, or the page failures; then what
  // the edit round trip found.
  std::vector<std::string> entries;
  std::uint64_t pages = 0, warnings = 0, failed = 0;
  auto inspected = quarn_render::inspect::core::inspect(*bytes);
  if (!inspected) {
    entries.push_back(inspected.error().message());
    status = open_error_status(entries.back());
  } else {
    quarn_render::raster::RenderConfig config;
    config.layers = std::make_shared<const std::vector<quarn_render::raster::LayerChoice>>();
    quarn_render::raster::PageRenderer renderer(*bytes, config);
    const std::size_t count = inspected->pages.size();
    for (std::size_t k = 0; k < count && k < kPageLimit; ++k) {
      quarn_render::raster::RenderRequest image;
      image.page = k;
      image.scale = dpi / 72.0f;
      auto drawn = renderer.render(image);
      // The page's text as its readers are given it, read with the renderer
      // that drew the page.
      auto read = quarn_engine::page_text::read_with(renderer, k);
      if (!read) entries.push_back(fmt::format("p{} text: {}", k + 1, read.error()));
      if (drawn.error) entries.push_back(fmt::format("p{}: {}", k + 1, *drawn.error));
      // A page that fails both ways is one failed page.
      if (!read || drawn.error) ++failed;
    }
    status = entries.empty() ? "ok" : "page-errors";
    pages = count;
    warnings = inspected->warnings.size();
  }

  if (std::find(args.begin(), args.end(), "--edit") != args.end()) {
    auto again = commands::read(file);
    if (!again) {
      // The whole message is the system's description of the failure.
      auto text = again.error().message();
      auto colon = text.rfind(": ");
      return std::unexpected(CliError(colon == std::string::npos ? text : text.substr(colon + 2)));
    }
    auto mismatches = edit_round_trip(**again);
    for (auto& m : mismatches) entries.push_back("edit " + std::move(m));
    if (!mismatches.empty() && status == "ok") status = "edit-mismatch";
  }
  const std::string detail = fmt::format("{}", fmt::join(entries, " | "));

  json record = json::object();
  record["detail"] = first_chars(detail, 400);
  record["failed_pages"] = failed;
  record["file"] = file;
  record["ms"] = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  record["pages"] = pages;
  record["status"] = status;
  record["warnings"] = warnings;
  return stdout_line(dump(record, -1));
}

}  // namespace

namespace {

using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// Objects followed, and direct nesting entered, by one comparison.
constexpr std::size_t kCompareObjects = 20000;
constexpr std::size_t kCompareDepth = 256;

std::string describe(const Object& o) {
  switch (o.kind()) {
    case Object::Kind::Null:
      return "null";
    case Object::Kind::Boolean:
      return *o.as_bool() ? "true" : "false";
    case Object::Kind::Integer:
    case Object::Kind::Real:
      return fmt::format("{}", *o.as_f64());
    case Object::Kind::String:
      return fmt::format("a string of {} bytes", o.as_string()->bytes.size());
    case Object::Kind::Name:
      return "/" + first_chars(lossy_utf8(*o.as_name()), 40);
    case Object::Kind::Array:
      return fmt::format("an array of {} items", o.as_array()->size());
    case Object::Kind::Dictionary:
      return fmt::format("a dictionary of {} entries", o.as_dict()->size());
    case Object::Kind::Stream:
      return fmt::format("a stream of {} bytes", o.as_stream()->data.size());
    case Object::Kind::Reference:
      return "a reference";
  }
  return "an object";
}

bool same_stream_data(const quarn_cos::object::Stream& a, const quarn_cos::object::Stream& b) {
  const auto& x = a.data;
  const auto& y = b.data;
  if (x.size() == y.size() && (x.size() == 0 || std::equal(x.data(), x.data() + x.size(), y.data())))
    return true;
  // A writer may store the data differently; what it decodes to must agree.
  auto dx = a.decoded_within(kBudget);
  auto dy = b.decoded_within(kBudget);
  return dx && dy && *dx == *dy;
}

}  // namespace

std::optional<std::string> first_difference(const quarn_cos::document::Document& written,
                                            const quarn_cos::document::Document& read) {
  struct Step {
    Object a, b;
    std::string path;
    std::size_t depth;
  };
  const Object* root_a = written.trailer.get("Root");
  const Object* root_b = read.trailer.get("Root");
  std::vector<Step> stack;
  stack.push_back({root_a ? *root_a : Object(), root_b ? *root_b : Object(), "/Root", 0});
  std::set<std::pair<ObjRef, ObjRef>> seen;
  std::size_t followed = 0;
  auto differ = [](const std::string& path, const std::string& was, const std::string& is) {
    return fmt::format("{} was written as {} but reads back as {}", path, was, is);
  };
  while (!stack.empty()) {
    Step step = std::move(stack.back());
    stack.pop_back();
    if (step.depth > kCompareDepth) continue;
    auto ra = step.a.as_ref(), rb = step.b.as_ref();
    if (ra && rb && !seen.insert({*ra, *rb}).second) continue;
    if ((ra || rb) && ++followed > kCompareObjects) break;
    // Each holder keeps what it resolved alive while it is compared.
    auto held_a = written.resolve(step.a);
    auto held_b = read.resolve(step.b);
    const Object& x = *held_a;
    const Object& y = *held_b;
    auto nx = x.as_f64(), ny = y.as_f64();
    bool numbers = (x.kind() == Object::Kind::Integer || x.kind() == Object::Kind::Real) &&
                   (y.kind() == Object::Kind::Integer || y.kind() == Object::Kind::Real);
    if (numbers) {
      if (*nx != *ny) return differ(step.path, describe(x), describe(y));
      continue;
    }
    if (x.kind() != y.kind()) return differ(step.path, describe(x), describe(y));
    switch (x.kind()) {
      case Object::Kind::Boolean:
      case Object::Kind::Name:
        if (!(x == y)) return differ(step.path, describe(x), describe(y));
        break;
      case Object::Kind::String:
        if (x.as_string()->bytes != y.as_string()->bytes) return differ(step.path, describe(x), describe(y));
        break;
      case Object::Kind::Array: {
        const auto& xa = *x.as_array();
        const auto& ya = *y.as_array();
        if (xa.size() != ya.size()) return differ(step.path, describe(x), describe(y));
        for (std::size_t i = xa.size(); i-- > 0;)
          stack.push_back({xa[i], ya[i], fmt::format("{}[{}]", step.path, i), step.depth + 1});
        break;
      }
      case Object::Kind::Dictionary:
      case Object::Kind::Stream: {
        const bool stream = x.is_stream();
        if (stream && !same_stream_data(*x.as_stream(), *y.as_stream()))
          return fmt::format("the data of the stream at {} reads back differently", step.path);
        const auto& xd = *x.dict_or_stream_dict();
        const auto& yd = *y.dict_or_stream_dict();
        // The serialiser writes a stream's true length.
        auto compared = [&](const std::string& key) { return !(stream && key == "Length"); };
        for (const auto& [key, value] : yd)
          if (compared(key) && !xd.contains(key))
            return differ(step.path + "/" + lossy_utf8(key), "absent", describe(value));
        const auto& entries = xd.entries();
        for (std::size_t i = entries.size(); i-- > 0;) {
          const auto& [key, value] = entries[i];
          if (!compared(key)) continue;
          const Object* other = yd.get(key);
          if (!other) return differ(step.path + "/" + lossy_utf8(key), describe(value), "absent");
          stack.push_back({value, *other, step.path + "/" + lossy_utf8(key), step.depth + 1});
        }
        break;
      }
      default:
        break;
    }
  }
  return std::nullopt;
}

std::vector<RoundTripWriter> round_trip_writers() {
  quarn_cos::writer::WriteOptions incremental;
  incremental.id_seed = quarn_cos::writer::kDefaultIdSeed;
  incremental.object_streams = true;
  auto with_streams = incremental;
  auto without_streams = incremental;
  without_streams.object_streams = false;
  return {
      {"incremental write",
       [=](const quarn_cos::document::Document& d) {
         return quarn_cos::writer::write_incremental(d, incremental);
       }},
      {"full write with object streams",
       [=](const quarn_cos::document::Document& d) {
         return quarn_cos::writer::write_full(d, with_streams);
       }},
      {"full write without object streams",
       [=](const quarn_cos::document::Document& d) {
         return quarn_cos::writer::write_full(d, without_streams);
       }},
  };
}

std::vector<std::string> edit_round_trip(std::span<const std::uint8_t> input) {
  return edit_round_trip_with(input, round_trip_writers());
}

std::vector<std::string> edit_round_trip_with(std::span<const std::uint8_t> input,
                                              const std::vector<RoundTripWriter>& writers) {
  using quarn_cos::document::Document;
  std::vector<std::string> problems;
  auto bytes = std::make_shared<const quarn_cos::Contents>(input.begin(), input.end());
  auto opened = Document::open_as(bytes, kBudget);
  if (!opened) return problems;
  Document& doc = *opened;

  auto numbers = doc.object_numbers();
  for (std::size_t i = 0; i < numbers.size() && i < 20000; ++i) {
    auto object = doc.try_get(numbers[i]);
    if (!object || !*object) continue;
    if (const auto* stream = (*object)->as_stream()) (void)stream->decoded_within(kBudget);
  }

  if (auto at = doc.trailer.position("Root")) {
    if (auto root = doc.trailer.entries()[*at].second.as_ref()) {
      auto fetched = doc.try_get_reference(root->num, root->generation);
      quarn_cos::object::Object copy = fetched && *fetched ? **fetched : quarn_cos::object::Object();
      if (auto* dict = copy.dict_or_stream_dict_mut()) {
        dict->set("QUARNFuzz", quarn_cos::object::Object(true));
        // Stored only over an object the document holds, keeping the
        // alternate generation of a repaired cross-reference entry.
        (void)doc.set_existing(root->num, root->generation, std::move(copy));
      }
    }
  }

  // Each writer's output must read back as the document it was given.
  for (const auto& writer : writers) {
    auto written = writer.write(doc);
    if (!written) {
      problems.push_back(
          fmt::format("{}: the document could not be written: {}", writer.name, written.error().message()));
      continue;
    }
    auto reread = Document::open_as(std::make_shared<const quarn_cos::Contents>(std::move(*written)), kBudget);
    if (!reread) {
      problems.push_back(fmt::format("{}: what was written could not be read back: {}", writer.name,
                                     reread.error().message()));
      continue;
    }
    if (auto difference = first_difference(doc, *reread))
      problems.push_back(fmt::format("{}: {}", writer.name, *difference));
  }
  return problems;
}

}  // namespace quarn_cli::check
