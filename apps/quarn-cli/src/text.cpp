#include <fmt/format.h>
#include <fmt/ranges.h>

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

#include "quarn_cli/commands.hpp"
#include "quarn_cli/options.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/page_text.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_render/inspect/core.hpp"
#include "quarn_render/raster.hpp"

namespace quarn_cli::commands {
namespace {

namespace raster = quarn_render::raster;

constexpr options::OptionSpec kTextOptions[] = {{"--page", true}, {"--password", true}};
// The renderer's answer for bytes its interpreter could not parse.
constexpr std::string_view kNotParsed = "the document could not be parsed";
// Each worker parses the file and loads the fonts, shadings and glyph
// metrics of its pages in its own interpreter instance, so every worker
// loads what the pages share once more: a 350-page book takes 7% more
// instructions with two workers than with one, and each further worker
// adds about a tenth to the processor time (on 1,521 pages as on 350).
// Two read a file of any length in about half the time one takes; a third
// would take a fifth off that for the tenth more.
constexpr std::size_t kWorkers = 2;
// The allocator's limits while the pages are read (see keep_freed_memory).
constexpr int kTrimThreshold = 256 << 20;
constexpr int kMmapThreshold = 32 << 20;
constexpr int kTopPad = 32 << 20;

// Memory freed while the workers read pages stays with the process until it
// ends. By default the allocator hands the top of each worker's heap back to
// the system whenever more than 128 KiB is free there, and maps and unmaps
// large blocks one by one: each time, the processors running the other
// threads have their address translations flushed, and the pages fault in
// again for the next page (a 350-page book took a fifth more page faults).
// Each worker's heap is also opened 32 MiB long: it otherwise grows a page
// or two at a time, each step a call to the system that holds up the other
// threads' page faults (1,800 of them for the book). Address space that is
// never touched costs no memory; the peak is what the busiest moment needs
// either way.
void keep_freed_memory() {
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  mallopt(M_TOP_PAD, kTopPad);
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
    // A page that could not be read came back as an error above; a page read
    // that captured no text has none to print.
    return stdout_line(page.plain_text ? std::string_view(*page.plain_text) : std::string_view());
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
  return std::min<std::size_t>({processors == 0 ? kWorkers : processors, kWorkers, pages});
}

// Every page of the document, read on the render pool's workers, each with
// its own interpreter instance, and printed in page order.
std::expected<void, CliError> read_on_pool(const SharedBytes& bytes, const raster::RenderConfig& config,
                                           Printer& printer) {
  std::expected<void, CliError> outcome;
  quarn_engine::page_text::each_page(bytes, config, printer.total(), worker_count(printer.total()),
                                     [&](std::size_t k, const raster::RenderedPage& page) {
                                       outcome = printer.print(k, page);
                                       return outcome.has_value();
                                     });
  return outcome;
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

  // Mapped like the file `info` and `render` read: the pages read come into
  // memory, not the whole file.
  auto input = read_input(files[0]);
  if (!input) return std::unexpected(input.error());
  SharedBytes bytes = input->bytes;
  // A file that changed under the reading answers that, whatever was read.
  const auto unchanged = [&] { return input->unchanged(files[0]); };

  // The page interpreter's count of pages, with the inspector's errors for
  // bytes it cannot open.
  std::optional<quarn_cos::document::Document> parsed;
  auto count = quarn_render::inspect::core::page_count(bytes, &parsed);
  // A dynamic XFA form is read as the engine lays it out. Only a file whose
  // XFA form may be dynamic (it asks to be rendered, or has no AcroForm
  // fields of its own) is opened in a session for that: the layout is all
  // the opening could change about the pages read.
  const auto shape = parsed ? quarn_xfa::pdf::strip::xfa_shape(*parsed) : std::nullopt;
  if (shape && (shape->needs_rendering || !shape->has_fields)) {
    quarn_engine::session::Session session;
    if (auto id = session.open(files[0], std::string(files[0]), bytes)) {
      const auto* document = session.get(*id);
      if (document && document->xfa_report()) {
        bytes = document->display_bytes();
        parsed.reset();
        count = quarn_render::inspect::core::page_count(bytes, &parsed);
      }
    }
  }
  std::vector<std::string> rebuilt_notes;
  if (!count) {
    if (auto same = unchanged(); !same) return same;
    // A page tree that yields no page while page objects lie in the file:
    // the engine's opening builds the tree again from them, as `info` and
    // `edit` read such a file, and the pages it found are read.
    quarn_engine::session::Session session;
    if (auto id = session.open(files[0], std::string(files[0]), bytes)) {
      if (const auto* document = session.get(*id)) {
        std::optional<quarn_cos::document::Document> reparsed;
        auto recount = quarn_render::inspect::core::page_count(document->display_bytes(), &reparsed);
        if (recount) {
          bytes = document->display_bytes();
          parsed = std::move(reparsed);
          count = recount;
          rebuilt_notes = document->info().warnings;
        }
      }
    }
    if (!count) return std::unexpected(CliError("text: " + count.error().message()));
  }

  raster::RenderConfig config;
  config.layers = std::make_shared<const std::vector<raster::LayerChoice>>();
  // The count's parse serves every reader of the pages: none parses the
  // file again for its encryption check and page tree.
  if (parsed) config.parsed = std::make_shared<const quarn_cos::document::Document>(std::move(*parsed));

  // What the reading of the file repaired that changes what its pages
  // show, once the pages were read: values left out of the objects read
  // for them are known by then.
  const std::shared_ptr<const quarn_cos::document::Document> opening = config.parsed;
  const auto repairs = [&] {
    for (const auto& line : rebuilt_notes) stderr_line("warning: " + line);
    if (opening && rebuilt_notes.empty())
      for (const auto& line : quarn_render::inspect::core::repair_warnings(bytes, *opening, *count))
        stderr_line("warning: " + line);
  };
  if (!selected && *count > 1) {
    keep_freed_memory();
    Printer printer(static_cast<std::size_t>(*count));
    auto ok = read_on_pool(bytes, config, printer);
    if (auto same = unchanged(); !same) return same;
    if (!ok) return ok;
    repairs();
    return printer.finish();
  }
  // One page is read on this thread.
  Printer printer(1);
  auto ok = printer.print(0, quarn_engine::page_text::one_page(bytes, config, selected.value_or(0)));
  if (auto same = unchanged(); !same) return same;
  if (!ok) return ok;
  repairs();
  return printer.finish();
}

}  // namespace quarn_cli::commands
