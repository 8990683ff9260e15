// Laying a dynamic form out when the document is opened: packets, template,
// data, stored overrides, layout, then the pages written into the document.

#include "quarn_xfa/data/datasets.hpp"
#include "quarn_xfa/layout/layout.hpp"
#include "quarn_xfa/packets.hpp"
#include "quarn_xfa/pdf/write.hpp"
#include "quarn_xfa/parse.hpp"
#include "quarn_xfa/script/bridge.hpp"
#include "quarn_xfa/script/render.hpp"
#include "text.hpp"

namespace quarn_xfa {

using quarn_cos::document::Document;

namespace {

bool must_lay_out(const packets::Packets& packets) { return packets.needs_rendering || !packets.has_fields; }

}  // namespace

std::expected<bool, XfaError> dynamic_state(const Document& document) {
  if (pdf::strip::existing_layout(document)) return false;
  auto packets = packets::read_packets(document);
  if (!packets) return std::unexpected(std::move(packets.error()));
  return *packets && must_lay_out(**packets);
}

bool is_dynamic(const Document& document) { return dynamic_state(document).value_or(false); }

std::expected<Report, XfaError> render_into(Document& document) {
  // The packets are read once: a form whose packets cannot be read is
  // refused with the reason they could not be read, not as a document that
  // holds no form.
  if (pdf::strip::existing_layout(document)) return std::unexpected(XfaError::not_xfa());
  auto packets = packets::read_packets(document);
  if (!packets) return std::unexpected(packets.error());
  if (!*packets || !must_lay_out(**packets)) return std::unexpected(XfaError::not_xfa());
  const std::string& text = (*packets)->text;
  if (text::trim(text).empty()) {
    return std::unexpected(XfaError::template_unreadable("the XFA packets hold no template"));
  }
  auto parsed = parse::parse(text);
  if (!parsed) return std::unexpected(parsed.error());
  const std::optional<data::DataNode> data = data::path::parse_datasets(text);
  const model::Template form = script::apply_overrides(parsed->form, script::overrides(document));
  auto laid = layout::layout(form, data);
  if (!laid) return std::unexpected(laid.error());
  Report report;
  report.warnings = std::move(parsed->warnings);
  report.warnings.insert(report.warnings.end(), laid->warnings.begin(), laid->warnings.end());
  if (auto unusable = script::unusable_layout(*laid)) return std::unexpected(std::move(*unusable));
  auto written = pdf::write_form(document, *laid);
  if (!written) return std::unexpected(written.error());
  report.warnings.insert(report.warnings.end(), written->warnings.begin(), written->warnings.end());
  if (written->usage_rights_removed) report.warnings.emplace_back(script::kUsageRightsRemoved);
  script::drop_repeats(report.warnings);
  report.page_count = written->pages;
  report.fields = written->fields;
  report.xfa_bytes = text.size();
  return report;
}

}  // namespace quarn_xfa
