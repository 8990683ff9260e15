#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <unordered_map>

#include "quarn_cli/commands.hpp"
#include "quarn_cli/options.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_render/inspect/core.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_render/raster/pool.hpp"

namespace quarn_cli::commands {
namespace {

namespace raster = quarn_render::raster;

constexpr options::OptionSpec kTextOptions[] = {{"--page", true}, {"--password", true}};
// The renderer's answer for bytes its interpreter could not parse.
constexpr std::string_view kNotParsed = "the document could not be parsed";
// Pages asked of the pool ahead of the next one to print: enough to keep every
// worker busy while one slow page holds the output back, few enough that the
// pages waiting to be printed stay small.
constexpr std::size_t kWindow = 32;
// Each worker parses the file and loads the fonts of its pages in its own
// interpreter instance, so every worker costs memory (a few MiB for a
// typical book) and start-up time: two already read a book in well under
// the time one takes, and each further one buys less time for the same
// memory.
constexpr std::size_t kMaxWorkers = 2;
constexpr std::chrono::microseconds kFirstPause{100};
constexpr std::chrono::microseconds kLongestPause{2000};

raster::RenderRequest text_request(std::uint64_t page) {
  raster::RenderRequest request;
  request.page = page;
  request.kind = raster::RequestKind::Text;
  request.scale = 1.0f;
  return request;
}

// Prints the pages in their order as they come in; the first failure to write
// or a document the interpreter cannot parse ends the run.
class Printer {
 public:
  explicit Printer(std::size_t total) : total_(total) {}

  std::expected<void, CliError> print(std::size_t k, const raster::RenderedPage& page) {
    const std::uint64_t number = page.request.page + 1;
    if (page.error) {
      if (*page.error == kNotParsed)
        return std::unexpected(CliError("text: the document could not be parsed"));
      stderr_line(fmt::format("page {}: {}", number, *page.error));
      failed_.push_back(number);
      return {};
    }
    for (const auto& note : page.notes) stderr_line(note_line(number, note));
    if (k > 0) {
      if (auto ok = stdout_line("\f"); !ok) return ok;
    }
    std::string body = page.text ? page.text->text_of(0, page.text->glyphs.size()) : std::string();
    return stdout_line(body);
  }

  std::expected<void, CliError> finish() const {
    if (!failed_.empty())
      return std::unexpected(CliError(fmt::format("text: page(s) {} could not be read", fmt::join(failed_, ", "))));
    return {};
  }

  std::size_t total() const { return total_; }

 private:
  std::size_t total_;
  std::vector<std::uint64_t> failed_;
};

std::size_t worker_count(std::size_t pages) {
  const unsigned processors = std::thread::hardware_concurrency();
  return std::min<std::size_t>({processors == 0 ? 2 : processors, kMaxWorkers, pages});
}

// Every page of the document, read on the render pool's workers, each with
// its own interpreter instance, and printed in page order.
std::expected<void, CliError> read_on_pool(const SharedBytes& bytes, const raster::RenderConfig& config,
                                           Printer& printer) {
  raster::pool::RenderPool pool(bytes, worker_count(printer.total()), config);
  std::unordered_map<std::size_t, raster::RenderedPage> ready;
  std::size_t next = 0;
  auto ask = [&] {
    std::vector<raster::RenderRequest> wanted;
    for (std::size_t k = next; k < printer.total() && k < next + kWindow; ++k)
      if (!ready.contains(k)) wanted.push_back(text_request(k));
    pool.set_queue(std::move(wanted));
  };
  std::expected<void, CliError> outcome;
  ask();
  // The pool hands results over without blocking: between polls the workers
  // go on with the pages asked for, and the pause grows while none arrive.
  auto pause = kFirstPause;
  while (next < printer.total() && outcome) {
    bool received = false;
    while (auto page = pool.try_recv()) {
      received = true;
      pause = kFirstPause;
      const auto k = static_cast<std::size_t>(page->request.page);
      if (k >= next && k < printer.total()) ready.insert_or_assign(k, std::move(*page));
    }
    bool printed = false;
    for (auto it = ready.find(next); it != ready.end() && outcome; it = ready.find(next)) {
      outcome = printer.print(next, it->second);
      ready.erase(it);
      ++next;
      printed = true;
    }
    if (!outcome || next == printer.total()) break;
    if (printed) ask();
    if (!received) {
      // Workers that failed are not replaced: once none is left, the rest
      // is read on this thread.
      if (pool.threads() == 0) break;
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, kLongestPause);
    }
  }
  // Workers never outlive the command: they are idle or cancelled once the
  // pool retires, and the process does not exit under a running one.
  auto retiring = std::move(pool).retire();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (retiring.running() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (const auto left = retiring.running(); left > 0)
    quarn_platform::log::warn("quarn_cli::text", "{} page reader(s) still running after cancellation", left);
  if (!outcome || next == printer.total()) return outcome;

  quarn_platform::log::warn("quarn_cli::text", "the page readers stopped; pages from {} on are read on one thread",
                            next + 1);
  raster::PageRenderer renderer(bytes, config);
  for (; next < printer.total(); ++next) {
    auto it = ready.find(next);
    auto ok = printer.print(next, it != ready.end() ? it->second : renderer.render(text_request(next)));
    if (!ok) return ok;
  }
  return {};
}

}  // namespace

std::expected<void, CliError> text(Args args) {
  if (auto ok = options::validate_options("text", args, kTextOptions); !ok) return ok;
  auto files = options::positional(args, kTextOptions);
  if (files.empty()) return std::unexpected(CliError("text: missing file"));

  // Every --page is checked; the first one picks the page.
  std::optional<std::uint64_t> selected;
  for (std::size_t i = 0; i < args.size();) {
    if (args[i] == "--page") {
      auto page = i + 1 < args.size() ? parse_unsigned(args[i + 1]) : std::nullopt;
      if (!page || *page == 0) return std::unexpected(CliError("bad --page: expected a positive page number"));
      if (!selected) selected = *page - 1;
      i += 2;
    } else if (args[i].size() >= 2 && args[i].starts_with("--")) {
      i += 2;
    } else {
      ++i;
    }
  }

  auto bytes = read(files[0]);
  if (!bytes) return std::unexpected(bytes.error());

  // The page interpreter's count of pages, with the inspector's errors for
  // bytes it cannot open. Dynamic XFA forms are not laid out in this build,
  // so the file's own pages are read.
  auto count = quarn_render::inspect::core::page_count(*bytes);
  if (!count) return std::unexpected(CliError("text: " + count.error().message()));

  raster::RenderConfig config;
  config.layers = std::make_shared<const std::vector<raster::LayerChoice>>();

  if (!selected && *count > 1) {
    Printer printer(static_cast<std::size_t>(*count));
    if (auto ok = read_on_pool(*bytes, config, printer); !ok) return ok;
    return printer.finish();
  }
  // One page is read on this thread.
  Printer printer(1);
  raster::PageRenderer renderer(*bytes, config);
  if (auto ok = printer.print(0, renderer.render(text_request(selected.value_or(0)))); !ok) return ok;
  return printer.finish();
}

}  // namespace quarn_cli::commands
