// The redaction audit: what a document only looks redacted in. It reads the
// document and never changes it or its undo history.
#include <string>

#include "families.hpp"
#include "quarn_audit/audit.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/report.hpp"
#include "quarn_engine/document.hpp"

namespace quarn_automation::families {

namespace {

using error::ToolError;
using Json = nlohmann::json;

dispatch::Output doc_audit_redactions(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const quarn_engine::document::Document& doc = **d;
  // Without the object layer there is nothing to look through, and an empty
  // list would read as a clean bill.
  auto findings = doc.audit_redactions();
  if (!findings) return std::unexpected(ToolError::failure(findings.error()));
  Json list = Json::array();
  for (const auto& f : *findings) {
    const quarn_render::inspect::model::Rect4 rect{
        static_cast<float>(f.rect.x0), static_cast<float>(f.rect.y0), static_cast<float>(f.rect.x1),
        static_cast<float>(f.rect.y1)};
    list.push_back(Json{{"covered_text", f.text},
                        {"kind", std::string(quarn_audit::kind_id(f.kind))},
                        {"page", f.page + 1},
                        {"rect", json::rect_json(json::view_rect(doc.info(), f.page, rect))}});
  }
  return one(Json{{"count", findings->size()}, {"findings", std::move(list)}});
}

}  // namespace

void add_audit(Table& t) {
  t.emplace("doc_audit_redactions", doc_audit_redactions);
}

}  // namespace quarn_automation::families
