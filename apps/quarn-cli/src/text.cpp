#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quarn_cli/commands.hpp"
#include "quarn_cli/options.hpp"
#include "quarn_render/inspect/core.hpp"
#include "quarn_render/raster.hpp"

namespace quarn_cli::commands {
namespace {

constexpr options::OptionSpec kTextOptions[] = {{"--page", true}, {"--password", true}};
// The renderer's answer for bytes its interpreter could not parse.
constexpr std::string_view kNotParsed = "the document could not be parsed";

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

  // The inspector's page count stands for the renderer's (which does not
  // tell its count): when the interpreter reads pages the inspector cannot,
  // the inspector takes them from the interpreter. Dynamic XFA forms are not
  // laid out in this build, so the file's own pages are read.
  auto inspected = quarn_render::inspect::core::inspect(*bytes);
  if (!inspected) return std::unexpected(CliError("text: " + inspected.error().message()));
  const std::uint64_t count = inspected->pages.size();

  quarn_render::raster::RenderConfig config;
  config.layers = std::make_shared<const std::vector<quarn_render::raster::LayerChoice>>();
  quarn_render::raster::PageRenderer renderer(*bytes, config);

  std::vector<std::uint64_t> pages;
  if (selected) {
    pages.push_back(*selected);
  } else {
    for (std::uint64_t p = 0; p < count; ++p) pages.push_back(p);
  }

  std::vector<std::uint64_t> failed;
  for (std::size_t k = 0; k < pages.size(); ++k) {
    quarn_render::raster::RenderRequest request;
    request.page = pages[k];
    request.kind = quarn_render::raster::RequestKind::Text;
    request.scale = 1.0f;
    auto page = renderer.render(request);
    if (page.error) {
      if (*page.error == kNotParsed && count > 0) return std::unexpected(CliError("text: the document could not be parsed"));
      stderr_line(fmt::format("page {}: {}", pages[k] + 1, *page.error));
      failed.push_back(pages[k] + 1);
      continue;
    }
    if (k > 0) {
      if (auto ok = stdout_line("\f"); !ok) return ok;
    }
    std::string body = page.text ? page.text->text_of(0, page.text->glyphs.size()) : std::string();
    if (auto ok = stdout_line(body); !ok) return ok;
  }
  if (!failed.empty())
    return std::unexpected(CliError(fmt::format("text: page(s) {} could not be read", fmt::join(failed, ", "))));
  return {};
}

}  // namespace quarn_cli::commands
