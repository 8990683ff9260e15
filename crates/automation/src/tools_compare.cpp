// The comparison tools: the older document is `other`, the newer `doc`. The
// engine compares, writes the report and marks the comments; these tools
// choose the documents, shape the answer and write the report file.
#include <cmath>
#include <string>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_engine/compare.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_platform/ascii.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;
using quarn_compare::ChangeKind;

// Limits only how many changes are listed, not how many are counted.
constexpr std::int64_t kDefaultLimit = 500;

// Two decimals are enough for the answer: 12.3456 becomes 12.35.
double hundredths(double v) { return std::round(v * 100) / 100; }

Json rect_json(const quarn_geom::Rect& r) {
  return Json::array({hundredths(r.x0), hundredths(r.y0), hundredths(r.x1), hundredths(r.y1)});
}

Json side_json(const quarn_compare::Side& s) {
  // Created as an array so that a side without rectangles gives [] and not null.
  Json rects = Json::array();
  for (const auto& r : s.rects) rects.push_back(rect_json(r));
  return Json{{"page", s.page + 1}, {"rects", std::move(rects)}, {"text", s.text}};
}

// The names in the answer follow the engine's labels, so a changed label changes what callers
// receive.
std::string kind_name(ChangeKind kind) {
  return quarn_platform::ascii::lower(quarn_compare::label(kind));
}

// Both ids have the same type, so the compiler won't notice them swapped. Take care with the
// order: the newer comes first here, while the engine calls below take the older first.
struct Pair {
  quarn_engine::doc_state::DocId newer;
  quarn_engine::doc_state::DocId older;
};

// `doc` first, then `other`, which must be open too.
std::expected<Pair, ToolError> pair(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto other = Args(args).int_("other");
  if (!other) return std::unexpected(other.error());
  const quarn_engine::doc_state::DocId older{static_cast<std::uint64_t>(*other)};
  // The sign is tested first, so the wrapped id that a negative number turns into is never looked
  // up. Naming the same document on both sides is not refused here.
  if (*other < 0 || !a.session.get(older))
    return std::unexpected(ToolError::invalid("no open document " + std::to_string(*other)));
  return Pair{(*d)->id(), older};
}

// The text comparison is always made, and the visual one only on request. The two are reported
// separately and do not affect each other's results.
Output doc_compare(Automation& a, const Json& args) {
  auto docs = pair(a, args);
  if (!docs) return std::unexpected(docs.error());
  auto comparison = quarn_engine::compare::compare(a.session, docs->older, docs->newer);
  if (!comparison) return std::unexpected(error::failed(comparison.error()));
  auto limit = Args(args).opt_int("limit");
  if (!limit) return std::unexpected(limit.error());
  // A limit of 0 or less is raised to 1 before the cast, which would otherwise turn -1 into a huge
  // number.
  const auto listed = static_cast<std::size_t>(std::max<std::int64_t>(limit->value_or(kDefaultLimit), 1));
  Json changes = Json::array();
  for (const auto& c : comparison->changes) {
    // Only the list is cut short. The totals below come from the whole comparison, so they can
    // exceed the number of changes listed.
    if (changes.size() >= listed) break;
    changes.push_back(Json{{"kind", kind_name(c.kind)}, {"new", side_json(c.new_side)}, {"old", side_json(c.old_side)}});
  }
  auto visual = Args(args).opt_bool("visual");
  if (!visual) return std::unexpected(visual.error());
  Json regions = Json::array();
  // Without `visual` the answer holds an empty array, just as it does when a visual comparison
  // finds nothing.
  if (visual->value_or(false)) {
    auto found = quarn_engine::compare::compare_visual(a.session, docs->older, docs->newer, 72);
    if (!found) return std::unexpected(error::failed(found.error()));
    for (const auto& [page, rect] : *found) regions.push_back(Json{{"page", page + 1}, {"rect", rect_json(rect)}});
  }
  // `identical` speaks for the list of changes alone; it can be true while `visual` still holds
  // regions.
  return one(Json{{"changes", std::move(changes)},
                  {"deleted", comparison->count(ChangeKind::Deleted)},
                  {"identical", comparison->changes.empty()},
                  {"inserted", comparison->count(ChangeKind::Inserted)},
                  {"new_words", comparison->new_words},
                  {"old_words", comparison->old_words},
                  {"replaced", comparison->count(ChangeKind::Replaced)},
                  {"visual", std::move(regions)}});
}

// The report is made in memory first, so a failed comparison leaves the file at the path
// untouched.
Output doc_compare_report(Automation& a, const Json& args) {
  auto docs = pair(a, args);
  if (!docs) return std::unexpected(docs.error());
  auto bytes = a.session.compare_report(docs->older, docs->newer);
  if (!bytes) return std::unexpected(error::failed(bytes.error()));
  auto text = Args(args).str("path");
  if (!text) return std::unexpected(text.error());
  auto target = a.resolve_for(*text, true, true);
  if (!target) return std::unexpected(target.error());
  // The report replaces a file of its name, but never an open document's.
  if (auto slot = claim_output(a, *text, *target, {}, std::nullopt, true); !slot)
    return std::unexpected(slot.error());
  // Comes after the name has been claimed, so a refused name stops the method before it writes.
  if (auto written = write_replacing(a, *target, **bytes); !written) return std::unexpected(written.error());
  return one(Json{{"bytes", (*bytes)->size()}, {"path", path_text(*target)}});
}

Output doc_compare_mark(Automation& a, const Json& args) {
  auto docs = pair(a, args);
  if (!docs) return std::unexpected(docs.error());
  // The answer is the number of comments added, not the number of differences.
  auto added = a.session.mark_differences(docs->older, docs->newer);
  if (!added) return std::unexpected(error::failed(added.error()));
  return one(Json{{"comments", *added}});
}

}  // namespace

void add_compare(Table& t) {
  t.emplace("doc_compare", doc_compare);
  t.emplace("doc_compare_report", doc_compare_report);
  t.emplace("doc_compare_mark", doc_compare_mark);
}

}  // namespace quarn_automation::families
