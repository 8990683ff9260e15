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
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>
#include <unicode/uchar.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "quarn_cli/commands.hpp"
#include "quarn_cli/entry.hpp"
#include "quarn_cli/options.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_engine/page_text_file.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_render/inspect/core.hpp"
#include "quarn_render/raster.hpp"

extern char** environ;

namespace quarn_cli::check {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr options::OptionSpec kCheckOptions[] = {{"--timeout", true}, {"--dpi", true}, {"--json", true}};
constexpr options::OptionSpec kCheckOneOptions[] = {{"--dpi", true}, {"--edit", false}};
// The address space each child may take: far above what a sound file needs,
// far below what would starve the machine. A child that reaches it ends
// without a record and is recorded as a crash.
constexpr rlim_t kChildAddressSpace = rlim_t{4096} << 20;
// A child that ran out of memory ends with this code; it needs no
// allocation to do so, unlike a record.
constexpr int kOutOfMemoryExit = 3;
constexpr std::uint64_t kBudget = 1073741824;
constexpr std::size_t kPageLimit = 500;
constexpr std::size_t kObjectWalkLimit = 20000;
// A record is a few hundred bytes; more output than this is not one.
constexpr std::size_t kOutputLimit = 16 * 1024 * 1024;
// The most seconds the monotonic clock can count in its nanoseconds; a
// longer limit is never reached, and is measured as this one.
constexpr std::uint64_t kLongestMeasurable = 9223372036;

std::function<void(std::string_view)>& hook() {
  static std::function<void(std::string_view)> h;
  return h;
}

std::string dump(const json& value, int indent) { return value.dump(indent, ' ', false, json::error_handler_t::replace); }

// The first n characters (not bytes) of valid UTF-8 text.
std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t i = 0, count = 0;
  while (i < text.size() && count < n) {
    i += quarn_platform::utf8::decode(text, i).len;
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

// Starts one child for the file and waits for its record, killing it past
// the limit of `limit` seconds.
json run_child(const fs::path& program, const std::string& file, const std::string& dpi, std::uint64_t limit) {
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return made_record(file, "harness-error", system_error_text(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string prog = program.string();
  std::vector<std::string> argv_text = {prog, "check-one", file, "--dpi", dpi};
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipefd[1]);
  if (rc != 0) {
    ::close(pipefd[0]);
    return made_record(file, "harness-error", system_error_text(rc));
  }
  // Capped before it has read anything: a file that makes the readers
  // allocate without end fails its own child only. The sanitizers reserve
  // terabytes of shadow address space and cannot run under such a cap.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  {
    struct rlimit cap {};
    if (::prlimit(pid, RLIMIT_AS, nullptr, &cap) == 0 && (cap.rlim_cur == RLIM_INFINITY || cap.rlim_cur > kChildAddressSpace)) {
      cap.rlim_cur = kChildAddressSpace;
      (void)::prlimit(pid, RLIMIT_AS, &cap, nullptr);
    }
  }
#endif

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
  const std::chrono::seconds allowed(static_cast<std::int64_t>(std::min(limit, kLongestMeasurable)));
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
      return made_record(file, "harness-error", system_error_text(err));
    }
    // Measured from the start, not against a deadline: the longest limit
    // added to the clock would overflow it. Exactly the limit is allowed.
    const auto elapsed = std::max(std::chrono::steady_clock::duration::zero(), std::chrono::steady_clock::now() - start);
    if (elapsed > allowed) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (process >= 0) ::close(process);
      ::close(pipefd[0]);
      return made_record(file, "timeout", fmt::format("exceeded {}s", limit));
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(allowed - elapsed).count() + 1;
    // Without a process descriptor, the end of the child is only seen by
    // looking again, every 20 ms.
    if (process < 0) left = std::min<long long>(left, 20);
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
  if (parsed.is_discarded())
    return made_record(file, "crash", fmt::format("child exited with {}", exit_status_text(status)));
  return parsed;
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

const std::string* text_member(const json& record, const char* key) {
  if (!record.is_object()) return nullptr;
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

}  // namespace

void set_check_one_hook(std::function<void(std::string_view)> h) { hook() = std::move(h); }

std::string status_key(std::string_view status) {
  auto colon = status.find(':');
  return std::string(colon == std::string_view::npos ? status : status.substr(0, colon));
}

std::string open_error_status(std::string_view message) {
  // The first four runs of letters and digits (in the Unicode sense), joined
  // by hyphens and in lower case.
  std::vector<std::string> pieces;
  std::string piece;
  auto close_piece = [&] {
    if (!piece.empty()) pieces.push_back(std::move(piece));
    piece.clear();
  };
  for (std::size_t i = 0; i < message.size() && pieces.size() < 4;) {
    const auto step = quarn_platform::utf8::decode(message, i);
    const auto c = static_cast<UChar32>(step.cp);
    if (u_isalnum(c)) {
      quarn_platform::utf8::append(piece, static_cast<char32_t>(u_tolower(c)));
    } else {
      close_piece();
    }
    i += step.len;
  }
  if (pieces.size() < 4) close_piece();
  return "open-error:" + fmt::format("{}", fmt::join(pieces, "-"));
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
  return check_with(args, []() -> std::expected<fs::path, CliError> {
    std::error_code ec;
    auto self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected(CliError(system_error_text(ec.value())));
    return self;
  });
}

std::expected<void, CliError> check_with(Args args, const fs::path& program) {
  return check_with(args, [&]() -> std::expected<fs::path, CliError> { return program; });
}

std::expected<void, CliError> check_with(Args args, const std::function<std::expected<fs::path, CliError>()>& program) {
  if (auto ok = options::validate_options("check", args, kCheckOptions); !ok) return ok;
  std::string timeout_text(options::flag(args, "--timeout").value_or("20"));
  auto limit = commands::parse_unsigned(timeout_text);
  if (!limit || *limit == 0)
    return std::unexpected(CliError(fmt::format("bad --timeout: expected a positive whole number of seconds, got {}",
                                                commands::quoted(timeout_text))));
  std::string dpi_text(options::flag(args, "--dpi").value_or("36"));
  if (auto dpi = commands::parse_dpi(dpi_text); !dpi) return std::unexpected(dpi.error());

  std::vector<std::string> inputs;
  for (auto p : options::positional(args, kCheckOptions)) inputs.emplace_back(p);
  auto files = collect_files(inputs);
  if (files.empty()) return std::unexpected(CliError("check: no PDF files found"));
  auto self = program();
  if (!self) return std::unexpected(self.error());

  // One child at a time; progress and the summary go to standard error.
  json records = json::array();
  std::map<std::string, std::uint64_t> counts;
  for (std::size_t i = 0; i < files.size(); ++i) {
    json record = run_child(*self, lossy_utf8(files[i].string()), dpi_text, *limit);
    const std::string* given = text_member(record, "status");
    const std::string status = given ? *given : "?";
    ++counts[given ? status_key(status) : status];
    if (status != "ok") {
      const std::string* detail = text_member(record, "detail");
      stderr_line(fmt::format("[{}/{}] {:<28} {}  {}", i + 1, files.size(), status, files[i].string(),
                              detail ? first_chars(*detail, 160) : std::string()));
    }
    records.push_back(std::move(record));
  }
  stderr_line(fmt::format("\nchecked {} files: {}", files.size(), counts_text(counts)));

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
  return {};
}

std::expected<void, CliError> check_one(Args args) {
  if (auto ok = options::validate_options("check-one", args, kCheckOneOptions); !ok) return ok;
  auto files = options::positional(args, kCheckOneOptions);
  if (files.empty()) return std::unexpected(CliError("check-one: missing file"));
  const std::string file(files[0]);
  auto dpi = commands::parse_dpi(options::flag(args, "--dpi").value_or("36"));
  if (!dpi) return std::unexpected(dpi.error());
  try {
    return check_one_file(args, file, *dpi);
  } catch (const std::bad_alloc&) {
    // Memory is what ran out, so nothing more is allocated to say so.
    std::_Exit(kOutOfMemoryExit);
  }
}

namespace {

// The sentences of what a page's image and its text left out, each once: a
// cut at the page's work, a skipped image or font, content not read to its
// end. The same cut is told by both readings and counts once.
std::uint64_t page_left_out(const quarn_render::raster::RenderedPage& drawn,
                            const quarn_engine::page_text::Result& read) {
  using quarn_render::raster::RenderWarning;
  std::set<std::string> told(drawn.notes.begin(), drawn.notes.end());
  // A warning without its sentence of what was skipped is told in its
  // own words.
  for (auto w : drawn.warnings)
    if (w != RenderWarning::ContentSkipped || drawn.notes.empty())
      told.emplace(quarn_render::raster::warning_sentence(w));
  if (read && *read) told.insert((*read)->notes.begin(), (*read)->notes.end());
  return told.size();
}

std::expected<void, CliError> check_one_file(Args args, const std::string& file, float dpi) {
  if (hook()) hook()(file);

  const auto start = std::chrono::steady_clock::now();
  // Mapped, as `info` reads it: a file of gigabytes costs the pages read.
  auto input = commands::read_input(file);
  if (!input) return std::unexpected(input.error());
  const commands::SharedBytes& bytes = input->bytes;

  std::string status;
  // The open error, or the page failures, each one entry.
  std::vector<std::string> entries;
  std::uint64_t pages = 0, warnings = 0, failed = 0, left_out = 0;
  auto inspected = quarn_render::inspect::core::inspect(bytes);
  if (!inspected) {
    entries.push_back(inspected.error().message());
    status = open_error_status(entries.back());
  } else {
    quarn_render::raster::RenderConfig config;
    config.layers = std::make_shared<const std::vector<quarn_render::raster::LayerChoice>>();
    config.strict_scale = false;
    quarn_render::raster::PageRenderer renderer(bytes, config);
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
      left_out += page_left_out(drawn, read);
    }
    failed = entries.size();
    status = entries.empty() ? "ok" : "page-errors";
    pages = count;
    // A page drawn or read only in part is a warning of the file's, as the
    // render and text commands tell it: a file is not clean for having
    // opened.
    warnings = inspected->warnings.size() + left_out;
  }

  if (std::find(args.begin(), args.end(), "--edit") != args.end()) {
    auto again = commands::read(file);
    if (!again) {
      // The whole message is the system's description of the failure.
      auto text = again.error().message();
      auto colon = text.rfind(": ");
      return std::unexpected(CliError(colon == std::string::npos ? text : text.substr(colon + 2)));
    }
    edit_round_trip(**again);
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

void edit_round_trip(std::span<const std::uint8_t> input) { (void)edit_round_trip_traced(input, round_trip_writers()); }

RoundTripTrace edit_round_trip_traced(std::span<const std::uint8_t> input, const std::vector<RoundTripWriter>& writers) {
  using quarn_cos::document::Document;
  RoundTripTrace trace;
  auto bytes = std::make_shared<const quarn_cos::Contents>(input.begin(), input.end());
  auto opened = Document::open_as(bytes, kBudget);
  if (!opened) return trace;
  trace.opened = true;
  Document& doc = *opened;

  auto numbers = doc.object_numbers();
  for (std::size_t i = 0; i < numbers.size() && i < kObjectWalkLimit; ++i) {
    ++trace.fetched;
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

  // Each variant is written, then read back up to its catalog; every
  // failure is passed over.
  for (const auto& writer : writers) {
    auto written = writer.write(doc);
    if (!written) {
      trace.outputs.emplace_back();
      continue;
    }
    auto output = std::make_shared<const quarn_cos::Contents>(std::move(*written));
    if (auto reread = Document::open_as(output, kBudget)) {
      if (auto root = reread->trailer.reference("Root")) (void)reread->try_get_reference(root->num, root->generation);
    }
    trace.outputs.emplace_back(output);
  }
  return trace;
}

}  // namespace quarn_cli::check
