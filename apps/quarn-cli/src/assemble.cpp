// combine, extract and split: new documents made of the pages of existing
// ones, through the engine session. Every output goes through write_pdf, so
// a reader of the target sees the old file or the whole new one.

#include <fcntl.h>
#include <malloc.h>

#include <fmt/format.h>

#include <cerrno>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <system_error>
#include <vector>

#include "quarn_cli/commands.hpp"
#include "quarn_cli/options.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/quote.hpp"
#include "quarn_platform/staging.hpp"

namespace quarn_cli::commands {
namespace {

using quarn_engine::session::Session;

constexpr options::OptionSpec kCombineOptions[] = {{"--out", true}};
constexpr options::OptionSpec kExtractOptions[] = {{"--out", true}, {"--pages", true}, {"--password", true}};
constexpr options::OptionSpec kSplitOptions[] = {
    {"--every", true}, {"--before", true}, {"--out-dir", true}, {"--password", true}};

// Blocks this large are mapped and unmapped on their own while a split runs
// (see split); the allocator's default starting threshold.
constexpr int kSplitMmapThreshold = 128 << 10;

// Opens the one input of extract and split in a fresh session.
std::expected<quarn_engine::session::DocId, CliError> open_input(Session& session, std::string_view path) {
  auto bytes = read(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto id = session.open(path, std::string(path), *bytes);
  if (!id) return std::unexpected(CliError(id.error().message()));
  return *id;
}

}  // namespace

std::expected<void, CliError> combine(Args args) {
  if (auto ok = options::validate_options("combine", args, kCombineOptions); !ok) return ok;
  auto out = options::flag(args, "--out");
  if (!out) return std::unexpected(CliError("combine: missing --out"));
  auto files = options::positional(args, kCombineOptions);
  if (files.size() < 2) return std::unexpected(CliError("combine: give at least two input files"));

  std::vector<std::pair<std::string, quarn_engine::session::SharedBytes>> inputs;
  inputs.reserve(files.size());
  for (std::string_view path : files) {
    auto bytes = read(path);
    if (!bytes) return std::unexpected(bytes.error());
    inputs.emplace_back(file_stem(path), *bytes);
  }
  Session session;
  auto combined = session.combine(inputs);
  if (!combined) return std::unexpected(CliError(combined.error().message()));
  return write_pdf(*out, **combined);
}

std::expected<void, CliError> extract(Args args) {
  if (auto ok = options::validate_options("extract", args, kExtractOptions); !ok) return ok;
  auto files = options::positional(args, kExtractOptions);
  if (files.empty()) return std::unexpected(CliError("extract: missing file"));
  auto out = options::flag(args, "--out");
  if (!out) return std::unexpected(CliError("extract: missing --out"));
  auto pages_text = options::flag(args, "--pages");
  if (!pages_text) return std::unexpected(CliError("extract: missing --pages"));
  auto pages = page_list(*pages_text);
  if (!pages) return std::unexpected(CliError(pages.error()));

  Session session;
  auto id = open_input(session, files[0]);
  if (!id) return std::unexpected(id.error());
  std::vector<std::size_t> indices(pages->begin(), pages->end());
  auto bytes = session.extract(*id, indices);
  if (!bytes) return std::unexpected(CliError(bytes.error().message()));
  return write_pdf(*out, **bytes);
}

std::expected<void, CliError> split(Args args) {
  if (auto ok = options::validate_options("split", args, kSplitOptions); !ok) return ok;
  auto files = options::positional(args, kSplitOptions);
  if (files.empty()) return std::unexpected(CliError("split: missing file"));
  auto every = options::flag(args, "--every");
  auto before = options::flag(args, "--before");
  if (every.has_value() == before.has_value())
    return std::unexpected(CliError("split: give either --every N or --before PAGES"));

  std::optional<quarn_engine::session::SplitRule> rule;
  if (before) {
    auto pages = page_list(*before);
    if (!pages) return std::unexpected(CliError(pages.error()));
    rule = quarn_engine::session::SplitRule{
        quarn_engine::session::SplitRule::Before{std::vector<std::size_t>(pages->begin(), pages->end())}};
  } else {
    auto n = parse_unsigned(*every);
    if (!n || *n == 0)
      return std::unexpected(
          CliError(fmt::format("bad --every: expected a positive whole number of pages, got {}", quoted(*every))));
    rule = quarn_engine::session::SplitRule{quarn_engine::session::SplitRule::Every{static_cast<std::size_t>(*n)}};
  }
  std::string dir(options::flag(args, "--out-dir").value_or("."));

  // Each part's buffers are freed once the part is written, but by default
  // the allocator raises its threshold for mapping large blocks each time
  // one is freed, and from then on keeps them in the heap of the thread
  // that made them, where the freed space of every worker adds up: a fixed
  // threshold hands them back (a thousand single pages: 110 MiB at the
  // peak against 75 MiB).
  mallopt(M_MMAP_THRESHOLD, kSplitMmapThreshold);
  Session session;
  auto id = open_input(session, files[0]);
  if (!id) return std::unexpected(id.error());
  std::string stem = file_stem(files[0]);
  auto name_of = [&](std::size_t first, std::size_t last) {
    return first == last ? fmt::format("{}-p{}.pdf", stem, first) : fmt::format("{}-p{}-{}.pdf", stem, first, last);
  };

  // Files of the parts' names are replaced. The parts are written as they
  // are made, a round at a time, each round flushed to disk together: a
  // thousand single pages must neither wait on the disk a thousand times
  // nor all be held until the last is made. Within a round each part takes
  // its name and has its path printed before the next takes its own, so a
  // run that cannot print stops at that part: the later parts of the round
  // were only staged and leave nothing, and files already under their
  // names stay as they were.
  quarn_platform::files::Fd folder;
  std::optional<CliError> failure;
  quarn_engine::session::SplitSink sink;
  sink.plan = [&](const std::vector<std::pair<std::size_t, std::size_t>>&) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
      failure = CliError(fmt::format("split: --out-dir {}: {}", dir, system_error_text(ec.value())));
      return false;
    }
    folder = quarn_platform::files::Fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
      failure = CliError(fmt::format("split: --out-dir {}: {}", dir, system_error_text(errno)));
      return false;
    }
    return true;
  };
  sink.parts = [&](std::vector<quarn_engine::session::SplitPart>& parts) {
    std::vector<quarn_platform::files::BatchFile> batch;
    batch.reserve(parts.size());
    for (const auto& part : parts) batch.push_back({name_of(part.first, part.last), *part.bytes});
    auto written = quarn_platform::staging::write_many_atomically_at(
        folder.get(), batch, dir, quarn_platform::staging::NameForm::Output, quarn_platform::files::Mode::Replace,
        [&](std::size_t i) {
          auto printed = stdout_line((std::filesystem::path(dir) / batch[i].name).string());
          if (!printed) failure = printed.error();
          return printed.has_value();
        });
    if (failure) return false;
    if (written.error) {
      failure = CliError(fmt::format("{}: {}", (std::filesystem::path(dir) / batch[written.written].name).string(),
                                     written.error->message()));
      return false;
    }
    // The round's bytes go now rather than when the next round starts, and
    // what every worker freed while making it goes back to the system:
    // each worker allocates from a heap of its own, and the space one has
    // freed serves none of the others.
    batch.clear();
    parts.clear();
    ::malloc_trim(0);
    return true;
  };
  auto split = session.split_into(*id, *rule, sink);
  if (failure) return std::unexpected(std::move(*failure));
  if (!split) return std::unexpected(CliError(split.error().message()));
  return {};
}

}  // namespace quarn_cli::commands
