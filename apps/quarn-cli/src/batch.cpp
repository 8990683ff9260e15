// `quarn-cli batch`: files and folders plus a comma-separated recipe, handed
// to the automation tool doc_batch in one call. The options map one to one
// onto the tool's arguments; ranges and meanings are the tool's to check.

#include "quarn_cli/batch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "quarn_automation/automation.hpp"
#include "quarn_automation/cli.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_cli/options.hpp"

namespace quarn_cli::batch {
namespace {

using Json = nlohmann::json;

// The second field decides how `run` reads the next argument: true consumes it as the option's
// value, false leaves it to be read on its own. A new entry is accepted and stored in `given`, but
// has no effect on the tool call until code below copies it into `arguments`.
constexpr options::OptionSpec kBatchOptions[] = {
    {"--root", true},  {"--out-dir", true},       {"--steps", true}, {"--recursive", false},
    {"--stop-on-error", false}, {"--ppi", true}, {"--quality", true}, {"--dpi", true},
    {"--language", true}, {"--ocr-all-pages", false},
};

CliError failure(std::string text) { return CliError(std::move(text)); }

// A whole number above 0, the only "failed" that means a file failed.
bool counts_failures(const Json& value) {
  if (!value.is_object()) return false;
  auto failed = value.find("failed");
  if (failed == value.end()) return false;
  // Unsigned goes first because `is_number_integer` is also true for unsigned values, and one
  // above the signed 64-bit maximum would not survive the signed read. A negative count, a float
  // such as 1.0 or a string does not count as a failure.
  if (failed->is_number_unsigned()) return failed->get<std::uint64_t>() > 0;
  if (failed->is_number_integer()) return failed->get<std::int64_t>() > 0;
  return false;
}

}  // namespace

std::expected<void, CliError> run(std::span<const std::string> args) {
  if (auto ok = options::validate_options("batch", args, kBatchOptions); !ok) return ok;
  // Keys view the names in the static option table. A switch is stored with no value, so its
  // presence must be asked with `contains`; `value` below returns none both for a switch and for
  // an absent option.
  std::map<std::string_view, std::optional<std::string>> given;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto spec = std::find_if(std::begin(kBatchOptions), std::end(kBatchOptions),
                             [&](const options::OptionSpec& s) { return s.name == args[i]; });
    if (spec == std::end(kBatchOptions)) {
      paths.push_back(args[i]);
      continue;
    }
    if (given.contains(spec->name))
      return std::unexpected(failure(fmt::format("batch: {} may only be supplied once", spec->name)));
    if (!spec->takes_value) {
      given[spec->name] = std::nullopt;
      continue;
    }
    // A single leading hyphen is allowed, so `--quality -5` is taken as a value here, while
    // `--steps --recursive` stops with "--steps needs a value".
    if (i + 1 >= args.size() || args[i + 1].empty() || (args[i + 1].size() >= 2 && args[i + 1].starts_with("--")))
      return std::unexpected(failure(fmt::format("batch: {} needs a value", spec->name)));
    // The increment steps over the value, which the next turn would otherwise add to `paths`.
    given[spec->name] = args[++i];
  }
  auto value = [&](std::string_view name) -> std::optional<std::string> {
    auto it = given.find(name);
    return it == given.end() ? std::nullopt : it->second;
  };
  auto steps_text = value("--steps");
  if (!steps_text) return std::unexpected(failure("batch: missing --steps (convert, ocr, optimize)"));
  auto out_dir = value("--out-dir");
  if (!out_dir) return std::unexpected(failure("batch: missing --out-dir"));

  Json steps = Json::array();
  // Pieces are kept as written, without trimming or dropping empty ones: "convert,ocr" gives
  // "convert" and "ocr", and "ocr," gives "ocr" and "".
  for (std::size_t start = 0;;) {
    auto comma = steps_text->find(',', start);
    steps.push_back(steps_text->substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  Json arguments = {{"paths", paths},
                    {"steps", std::move(steps)},
                    {"out_dir", *out_dir},
                    {"recursive", given.contains("--recursive")},
                    {"stop_on_error", given.contains("--stop-on-error")}};
  for (auto [option, key] : {std::pair{"--ppi", "ppi"}, {"--quality", "quality"}, {"--dpi", "dpi"}}) {
    auto text = value(option);
    if (!text) continue;
    // With exceptions off, text that is not JSON comes back as a discarded value: "150" becomes
    // the integer 150, "150dpi" is refused.
    Json number = Json::parse(*text, nullptr, false);
    if (number.is_discarded()) return std::unexpected(failure(fmt::format("batch: {} needs a number", option)));
    arguments[key] = std::move(number);
  }
  if (auto language = value("--language")) arguments["language"] = *language;
  // The option is the inverse of the tool's key; without it the key is left out, not sent as true.
  if (given.contains("--ocr-all-pages")) arguments["skip_text_pages"] = false;

  // The whole argument list goes in here, the only way `--root` is passed on, since it is never
  // copied into `arguments`.
  auto made = quarn_automation::cli::automation(std::vector<std::string>(args.begin(), args.end()));
  if (!made) return std::unexpected(failure(made.error()));
  auto result = made->call("doc_batch", arguments);
  if (!result) return std::unexpected(failure(result.error().message()));
  // Failures are only remembered in the loop, so every part is printed before the command fails; a
  // failed print returns at once instead.
  bool any_failed = false;
  for (const auto& part : *result) {
    if (const Json* json = part.as_json()) {
      any_failed |= counts_failures(*json);
      if (auto printed = stdout_line(quarn_automation::json::pretty(*json)); !printed) return printed;
    } else if (const auto* image = part.as_image()) {
      // Without an output file an image is described, never dropped.
      const Json summary = quarn_automation::cli::png_summary(image->png.size(), image->width, image->height);
      if (auto printed = stdout_line(quarn_automation::json::compact(summary)); !printed) return printed;
    }
  }
  if (any_failed) return std::unexpected(failure("batch: one or more files failed; see the JSON report"));
  return {};
}

}  // namespace quarn_cli::batch
