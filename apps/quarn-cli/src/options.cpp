/*
 * Checks a command's arguments against its option table, then picks out option values and
 * positional arguments. A command calls validate_options first, because positional and flag report
 * no errors of their own. The same table has to go to validate_options and positional, since it
 * decides which options consume the argument after them.
 */
#include "quarn_cli/options.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quarn_cli::options {
namespace {

constexpr std::string_view kPathOptions[] = {"--out", "--json", "--root", "--script", "--out-dir", "--control"};

bool option_like(std::string_view arg) { return arg.size() >= 2 && arg.starts_with("--"); }

const OptionSpec* find(Table table, std::string_view name) {
  for (const auto& spec : table)
    if (spec.name == name) return &spec;
  return nullptr;
}

}  // namespace

bool can_be_path_value(std::string_view name, std::optional<std::string_view> value) {
  // Names outside kPathOptions pass with any value, or with none. For a path option, `--out
  // --json` is refused while `-` and `./--json` are accepted.
  if (std::find(std::begin(kPathOptions), std::end(kPathOptions), name) == std::end(kPathOptions)) return true;
  return value && !value->empty() && (value->size() == 1 || !value->starts_with("--"));
}

std::expected<void, CliError> validate_options(std::string_view command, Args args, Table table) {
  // Searches the raw arguments before the walk below, so a second --root is refused wherever it
  // stands, even in the place of another option's value.
  if (find(table, "--root")) {
    auto first = std::find(args.begin(), args.end(), "--root");
    if (first != args.end()) {
      auto next = first + 1;
      if (next == args.end() || next->empty() || (next->size() > 1 && next->starts_with("--")))
        return std::unexpected(CliError(fmt::format("{}: --root needs a directory value", command)));
      if (std::find(next, args.end(), "--root") != args.end())
        return std::unexpected(CliError(fmt::format("{}: --root may only be supplied once", command)));
    }
  }
  for (std::size_t i = 0; i < args.size();) {
    const std::string& arg = args[i];
    if (!option_like(arg)) {
      ++i;
      continue;
    }
    const OptionSpec* spec = find(table, arg);
    if (!spec) return std::unexpected(CliError(fmt::format("{}: unknown option --{}", command, arg.substr(2))));
    if (!spec->takes_value) {
      ++i;
      continue;
    }
    std::optional<std::string_view> value;
    if (i + 1 < args.size()) value = args[i + 1];
    if (!can_be_path_value(spec->name, value)) {
      if (value && !value->empty())
        return std::unexpected(CliError(
            fmt::format("{}: {} needs a value and `{}` is another option; write `./{}` for a file of that name",
                        command, spec->name, *value, *value)));
      return std::unexpected(CliError(fmt::format("{}: {} needs a value", command, spec->name)));
    }
    i += 2;
  }
  return {};
}

std::vector<std::string_view> positional(Args args, Table table) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (const OptionSpec* spec = find(table, args[i])) {
      // Steps over the value, so `--dpi 96 a.pdf` leaves just a.pdf as positional.
      if (spec->takes_value) ++i;
      continue;
    }
    if (option_like(args[i])) continue;
    out.push_back(args[i]);
  }
  return out;
}

// The first occurrence wins; a name standing last gives nullopt, as if it were absent.
std::optional<std::string_view> flag(Args args, std::string_view name) {
  auto it = std::find(args.begin(), args.end(), name);
  if (it == args.end() || it + 1 == args.end()) return std::nullopt;
  return *(it + 1);
}

}  // namespace quarn_cli::options
