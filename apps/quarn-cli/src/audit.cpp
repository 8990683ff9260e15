#include "quarn_cli/audit.hpp"

#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string_view>

#include "quarn_audit/audit.hpp"
#include "quarn_automation/report.hpp"
#include "quarn_cli/commands.hpp"
#include "quarn_cli/options.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_render/inspect/core.hpp"

namespace quarn_cli::check {

namespace {

using Json = nlohmann::json;

// The object layer refuses encrypted files, so a password has nothing to
// open; it is accepted so that callers can pass one.
constexpr options::OptionSpec kAuditOptions[] = {{"--password", true}};
constexpr std::uint64_t kStreamLimit = 1073741824;

// The single-precision value as a JSON number, widened exactly (72.12 is
// written 72.12000274658203); null when it is not finite.
Json number(float v) {
  return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(nullptr);
}

}  // namespace

std::expected<void, CliError> audit(std::span<const std::string> args) {
  if (auto ok = options::validate_options("audit", args, kAuditOptions); !ok) return ok;
  auto files = options::positional(args, kAuditOptions);
  if (files.empty()) return std::unexpected(CliError("audit: missing file"));
  const std::string_view file = files[0];
  auto bytes = commands::read(file);
  if (!bytes) return std::unexpected(bytes.error());
  auto document = quarn_cos::document::Document::open_as(*bytes, kStreamLimit);
  if (!document) return std::unexpected(CliError(fmt::format("{}: {}", file, document.error().message())));
  auto findings = quarn_audit::audit_redactions(*document);
  if (!findings) return std::unexpected(CliError(fmt::format("{}: {}", file, findings.error().message())));

  // The page views are read only when there is something to place on them.
  std::optional<quarn_render::inspect::DocInfo> info;
  if (!findings->empty()) {
    auto inspected = quarn_render::inspect::core::inspect(*bytes);
    if (!inspected)
      return std::unexpected(CliError(fmt::format("{}: {}", file, inspected.error().message())));
    info = std::move(*inspected);
  }
  Json list = Json::array();
  for (const auto& f : *findings) {
    const quarn_render::inspect::model::Rect4 rect{
        static_cast<float>(f.rect.x0), static_cast<float>(f.rect.y0), static_cast<float>(f.rect.x1),
        static_cast<float>(f.rect.y1)};
    const auto shown = quarn_automation::json::view_rect(*info, f.page, rect);
    list.push_back(Json{
        {"covered_text", f.text},
        {"kind", std::string(quarn_audit::kind_id(f.kind))},
        {"page", f.page + 1},
        {"rect", Json::array({number(shown[0]), number(shown[1]), number(shown[2]), number(shown[3])})}});
  }
  const std::size_t count = findings->size();
  const Json out{{"count", count}, {"file", std::string(file)}, {"findings", std::move(list)}};
  if (auto printed = stdout_line(out.dump(-1, ' ', false, Json::error_handler_t::replace)); !printed)
    return printed;
  if (count > 0) return std::unexpected(CliError(fmt::format("audit: {} faux redaction(s) found", count)));
  return {};
}

}  // namespace quarn_cli::check
