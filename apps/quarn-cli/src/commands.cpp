#include "quarn_cli/commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <filesystem>

#include "quarn_automation/json.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/mapped_file.hpp"
#include "quarn_platform/numbers.hpp"
#include "quarn_platform/quote.hpp"
#include "quarn_platform/staging.hpp"
#include "quarn_print/range.hpp"

namespace quarn_cli::commands {

std::string quoted(std::string_view text) {
  return quarn_platform::quote::quoted(text);
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  return quarn_platform::numbers::parse_int<std::uint64_t>(text, quarn_platform::numbers::Plus::Allowed);
}

std::optional<float> parse_float(std::string_view text) {
  // The one reader of decimal numbers typed as text; its double rounds to
  // float once, which can differ from a direct conversion only in halfway
  // cases far below any resolution a user types.
  auto value = quarn_automation::json::decimal(text);
  if (!value) return std::nullopt;
  return static_cast<float>(*value);
}

std::string float_text(float value) {
  if (!std::isfinite(value)) return fmt::format("{}", value);
  return quarn_platform::numbers::format_plain(value);
}

std::expected<float, CliError> parse_dpi(std::string_view text) {
  auto value = parse_float(text);
  if (!value || !std::isfinite(*value) || !(*value > 0))
    return std::unexpected(
        CliError(fmt::format("bad --dpi: expected a positive number of dots per inch, got {}", quoted(text))));
  return *value;
}

namespace {

// Files from this size on are mapped by read_input: below it, reading the
// whole file costs less than the mapping and its faults. Above it a mapping
// also spares clearing a buffer and copying the file into it (`info` of a
// 1.8 MB file takes a fifth less time).
constexpr std::uint64_t kMapFrom = 64u << 10;

std::expected<Input, CliError> read_file_input(std::string_view path, bool may_map) {
  auto fail = [&](std::string detail) { return std::unexpected(CliError(fmt::format("{}: {}", path, detail))); };
  std::string p(path);
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(system_error_text(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(system_error_text(errno));
  if (S_ISDIR(st.st_mode)) return fail(system_error_text(EISDIR));
  // A FIFO or device would block or never end.
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (may_map && size >= kMapFrom) {
    // A file that cannot be mapped is read instead.
    if (auto mapped = quarn_platform::files::MappedFile::map(fd)) {
      const auto& mapping = *mapped;
      auto let_go = [](const void* keeper) { static_cast<const quarn_platform::files::MappedFile*>(keeper)->let_go(); };
      auto copy = [](const void* keeper, std::uint64_t at, std::span<std::uint8_t> into) {
        return static_cast<const quarn_platform::files::MappedFile*>(keeper)->read_at(at, into);
      };
      return Input{quarn_cos::Contents::viewing(mapping->bytes(), mapping, let_go, copy), mapping};
    }
  }
  auto bytes = quarn_platform::files::read_to_end(fd, size);
  if (!bytes) return fail(system_error_text(bytes.error()));
  return Input{std::make_shared<const quarn_cos::Contents>(std::move(*bytes)), nullptr};
}

}  // namespace

std::expected<SharedBytes, CliError> read(std::string_view path) {
  auto input = read_file_input(path, false);
  if (!input) return std::unexpected(input.error());
  return std::move(input->bytes);
}

std::expected<Input, CliError> read_input(std::string_view path) { return read_file_input(path, true); }

std::expected<void, CliError> Input::unchanged(std::string_view path) const {
  if (mapping && mapping->changed())
    return std::unexpected(CliError(fmt::format("{}: the file changed while it was read", path)));
  return {};
}

std::expected<std::vector<std::uint64_t>, std::string> page_list(std::string_view text) {
  // The limit holds for the whole list too: many ranges of a million pages
  // each would otherwise build a list that exhausts memory.
  static constexpr std::uint64_t kMaxPages = 1000000;
  auto too_many = [] { return std::unexpected(fmt::format("bad page list: more than {} pages in all", kMaxPages)); };
  // Items are separated by commas only; a page number is 1 or more, with an
  // optional '+'; a range names both ends and never runs downwards.
  auto number = [](std::string_view t) -> std::optional<std::uint64_t> {
    auto v = quarn_print::range::read_number(quarn_print::range::trim_blanks(t), true);
    if (!v || *v == 0) return std::nullopt;
    return v;
  };
  std::vector<std::uint64_t> out;
  quarn_print::range::Budget budget(kMaxPages);
  quarn_print::range::Items items(text, {.separators = ","});
  while (const auto item = items.next()) {
    const auto bad_number = [&] { return std::unexpected(fmt::format("bad page number {}", quoted(item->text))); };
    if (!item->dashed) {
      auto n = number(item->text);
      if (!n) return bad_number();
      if (!budget.take(1)) return too_many();
      out.push_back(*n - 1);
      continue;
    }
    auto a = number(item->first);
    auto b = number(item->last);
    if (!a || !b) return bad_number();
    if (*b < *a) return std::unexpected(fmt::format("bad page range {}: it ends before it starts", quoted(item->text)));
    if (*b - *a > kMaxPages - 1)
      return std::unexpected(fmt::format("bad page range {}: more than {} pages", quoted(item->text), kMaxPages));
    if (!budget.take(*b - *a + 1)) return too_many();
    for (std::uint64_t p = *a; p <= *b; ++p) out.push_back(p - 1);
  }
  return out;
}

std::string file_stem(std::string_view path) {
  std::filesystem::path p{std::string(path)};
  std::string name = p.filename().string();
  if (name.empty() || name == "." || name == "..") return std::string(path);
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::expected<void, CliError> write_pdf(std::string_view path, std::span<const std::uint8_t> bytes) {
  auto written = quarn_platform::staging::write_atomically(std::string(path), bytes,
                                                           quarn_platform::staging::NameForm::Output);
  if (!written) return std::unexpected(CliError(fmt::format("{}: {}", path, written.error().message())));
  return {};
}

}  // namespace quarn_cli::commands
