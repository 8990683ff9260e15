// Redaction marks and hidden information: what a document still gives away,
// and taking it out. Removal is one undo step each; the scans never change
// the document.
#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_redact/sanitize.hpp"

namespace quarn_automation::families {

namespace {

using error::ToolError;
using json::Args;
using Json = nlohmann::json;
namespace sanitize = quarn_redact::sanitize;

std::uint64_t total(const sanitize::ScanReport& report) {
  std::uint64_t sum = 0;
  for (const auto& kind : report.kinds) sum += kind.count;
  return sum;
}

// A document whose objects could not be read has nothing we could count:
// saying "nothing hidden" there would be a false all-clear.
std::expected<sanitize::ScanReport, ToolError> scanned(const quarn_engine::document::Document& d) {
  if (!d.editor)
    return std::unexpected(ToolError::failure(
        d.read_only_reason && !d.read_only_reason->empty()
            ? fmt::format("the document can't be read: {}", *d.read_only_reason)
            : std::string("the document can't be read")));
  return d.hidden_info();
}

dispatch::Output doc_hidden_info(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto report = scanned(**d);
  if (!report) return std::unexpected(report.error());
  Json categories = Json::array();
  for (const auto& kind : report->kinds) {
    Json entry{{"category", std::string(sanitize::id(kind.kind))},
               {"count", kind.count},
               {"label", std::string(sanitize::label(kind.kind))}};
    // Parts that could not be read may hold more than the count says.
    if (!kind.checked()) entry["unchecked"] = kind.unchecked;
    categories.push_back(std::move(entry));
  }
  return one(Json{{"categories", std::move(categories)}, {"total", total(*report)}});
}

dispatch::Output doc_remove_hidden(Automation& a, const Json& args) {
  // The categories are checked before the document is looked up, so a bad
  // id is reported whatever the document number.
  std::optional<std::vector<sanitize::Hidden>> kinds;
  if (const Json* given = Args(args).get("categories"); given && !given->is_null()) {
    auto ids = Args(args).strs("categories");
    if (!ids) return std::unexpected(ids.error());
    std::vector<sanitize::Hidden> list;
    for (const auto& id : *ids) {
      auto kind = sanitize::from_id(id);
      if (!kind)
        return std::unexpected(
            ToolError::invalid(fmt::format("unknown category {} (see doc_hidden_info)", quote_name(id))));
      list.push_back(*kind);
    }
    if (list.empty()) return std::unexpected(ToolError::invalid("categories is empty"));
    kinds = std::move(list);
  }
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto before = scanned(**d);
  if (!before) return std::unexpected(before.error());
  if (kinds) {
    // A kind that could not be read completely may still hold something.
    const bool something = std::any_of(kinds->begin(), kinds->end(), [&](sanitize::Hidden k) {
      return before->of(k).count > 0 || !before->of(k).checked();
    });
    if (!something)
      return std::unexpected(
          ToolError::failure("nothing to remove: the listed categories hold nothing (see doc_hidden_info)"));
  }
  auto applied = kinds ? a.apply(args, quarn_engine::edit::RemoveHidden{*kinds})
                       : a.apply(args, quarn_engine::edit::Sanitize{});
  if (!applied) return std::unexpected(applied.error());
  auto after_doc = a.doc(args);
  if (!after_doc) return std::unexpected(after_doc.error());
  auto after = scanned(**after_doc);
  if (!after) return std::unexpected(after.error());
  const auto was = total(*before), now = total(*after);
  (*applied)["removed"] = was > now ? was - now : 0;
  return one(std::move(*applied));
}

dispatch::Output redact_clear(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  if ((*d)->redaction_marks() == 0) return std::unexpected(ToolError::failure("there are no redaction marks"));
  auto applied = a.apply(args, quarn_engine::edit::RemoveRedactionMarks{});
  if (!applied) return std::unexpected(applied.error());
  return one(std::move(*applied));
}

}  // namespace

void add_redact(Table& t) {
  t.emplace("doc_hidden_info", doc_hidden_info);
  t.emplace("doc_remove_hidden", doc_remove_hidden);
  t.emplace("redact_clear", redact_clear);
}

}  // namespace quarn_automation::families
