// Accessibility review evidence: two open versions of a document checked
// side by side (a JSON record or an HTML page), and a sidecar of a person's
// decisions tied to the exact bytes it was made for. None of it changes a
// document.
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "families.hpp"
#include "quarn_a11y/check.hpp"
#include "quarn_a11y/rules.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/sha256.hpp"
#include "quarn_xml/escape.hpp"
#include "tools_a11y.hpp"

namespace quarn_automation::families {

namespace {

using error::ToolError;
using json::Args;
using a11y_json::status_name;

// Compares the checker's results for two open documents and keeps a person's decisions about one
// document in a sidecar file. review_record_value checks both versions with the same options and
// pairs their results into a JSON record, which is either written as JSON or turned into a page by
// review_html. The sidecar holds the SHA-256 of the document's bytes: saving stores it, and
// loading refuses a file whose digest differs. Decisions pass through review_decisions both when
// saved and when read back. The digest, date, and path helpers are shared, and add_a11y_review
// binds the four handlers.
std::unexpected<ToolError> refuse(std::string message) {
  return std::unexpected(ToolError::invalid(std::move(message)));
}
// For documents, records and sidecar files that can't be used, as opposed to refuse, which is for
// the arguments of a call.
std::unexpected<ToolError> fail(std::string message) {
  return std::unexpected(ToolError::failure(std::move(message)));
}

constexpr std::uint64_t kMaxSidecar = 1024 * 1024;
// Counted in bytes, not characters: a note made of two-byte UTF-8 letters reaches the limit after
// 2048 of them.
constexpr std::size_t kMaxNote = 4096;
constexpr std::string_view kReviewNote =
    "Automated checks cover only part of accessibility. Review remaining findings manually and validate the final "
    "PDF independently.";

// Month and day are padded to two digits, so month 3 is written 03 and dates of four-digit years
// sort correctly as text.
std::string today(const Automation& a) {
  auto day = a.session.today();
  return fmt::format("{}-{:02}-{:02}", day.year, day.month, day.day);
}

std::string review_hash(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(64);
  // Each byte gives exactly two lower-case digits, so 10 becomes "0a". Without the padding the 32
  // bytes could yield fewer than the 64 digits parse_review_sidecar insists on.
  for (auto b : quarn_platform::sha256::digest(bytes)) out += fmt::format("{:02x}", b);
  return out;
}

// The record, the save and the load all take their digest from here, so they compare the same form
// of the document's bytes.
std::string document_hash(const quarn_engine::document::Document& d) {
  const auto& bytes = d.current_bytes();
  if (!bytes) return review_hash({});
  return review_hash(*bytes);
}

// A view, not a copy: the string has to outlive the use of the span. The callers pass strings that
// live until the write is done.
std::span<const std::uint8_t> text_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// ---- The record ----

const quarn_engine::document::Document* open_document(const Automation& a, std::int64_t id) {
  // Callers refuse ids of 0 or less first, so the cast to unsigned keeps the value. The pointer
  // refers into the session's own document list and is valid only as long as that list is not
  // changed.
  for (const auto& d : a.session.documents)
    if (d.id().value == static_cast<std::uint64_t>(id)) return &d;
  return nullptr;
}

Json summary_json(const quarn_a11y::Report& report) {
  using quarn_a11y::Status;
  // The four keys are the ones review_html looks up by name for its table; a key renamed here
  // would make the page fail with a missing field.
  return Json{{"failed", report.count(Status::Failed)},
              {"manual", report.count(Status::Manual)},
              {"passed", report.count(Status::Passed)},
              {"skipped", report.count(Status::Skipped)}};
}

std::expected<Json, ToolError> review_record_value(const Automation& a, const Json& args) {
  Args in(args);
  auto before = in.int_("before");
  if (!before) return std::unexpected(before.error());
  if (*before <= 0) return refuse("before must be positive");
  auto after = in.int_("after");
  if (!after) return std::unexpected(after.error());
  if (*after <= 0) return refuse("after must be positive");
  // Ids are compared, not contents: two open documents with identical bytes are still accepted and
  // simply show no changes.
  if (*before == *after) return refuse("before and after must be separate open documents");
  const auto* first = open_document(a, *before);
  if (!first) return fail(fmt::format("no open document with id {}", *before));
  const auto* second = open_document(a, *after);
  if (!second) return fail(fmt::format("no open document with id {}", *after));
  // Both versions are checked under this one set of options. Only `all` can widen it; `rules`,
  // `categories` and `pages` are not read for a comparison.
  auto options = quarn_a11y::Options::defaults();
  if (const Json* all = in.get("all")) {
    if (!all->is_boolean()) return refuse("all must be true or false");
    if (all->get<bool>())
      options.rules = std::set<quarn_a11y::Rule>(quarn_a11y::all_rules().begin(), quarn_a11y::all_rules().end());
  }
  auto old_report = first->accessibility_check(options);
  if (!old_report) return fail("the original document can't be read for checking");
  auto new_report = second->accessibility_check(options);
  if (!new_report) return fail("the edited document can't be read for checking");
  keep_selected(*old_report, options);
  keep_selected(*new_report, options);
  const auto& was = old_report->results;
  const auto& now = new_report->results;
  // Results are paired by position from here on, so both lists must have the same length and, as
  // the loop confirms entry by entry, the same rule at each index.
  if (was.size() != now.size()) return fail("the two accessibility checks returned different rule sets");
  Json rules = Json::array(), changed = Json::array(), review = Json::array();
  for (std::size_t i = 0; i < was.size(); ++i) {
    if (was[i].rule != now[i].rule) return fail("the two accessibility checks returned different rule sets");
    std::string id(quarn_a11y::id(was[i].rule));
    // A change means another status or another number of findings. Failed with 3 findings against
    // failed with 1 counts as changed; 3 findings replaced by 3 others do not, as their contents
    // are not compared.
    if (was[i].status != now[i].status || was[i].findings.size() != now[i].findings.size()) changed.push_back(id);
    // Only the later version decides what is left to do: a rule that failed before and passes now
    // is listed as changed but not for review.
    if (now[i].status == quarn_a11y::Status::Failed || now[i].status == quarn_a11y::Status::Manual)
      review.push_back(id);
    rules.push_back(Json{
        {"after", {{"findings", now[i].findings.size()}, {"status", std::string(status_name(now[i].status))}}},
        {"before", {{"findings", was[i].findings.size()}, {"status", std::string(status_name(was[i].status))}}},
        {"rule", id}});
  }
  // Both sides are described by the same function, so the two entries have the same shape and
  // review_html can read them in one loop.
  auto version = [](const quarn_engine::document::Document& d, const quarn_a11y::Report& r) {
    return Json{{"name", d.name()}, {"sha256", document_hash(d)}, {"summary", summary_json(r)}};
  };
  Json record = Json::object();
  record["after"] = version(*second, *new_report);
  record["before"] = version(*first, *old_report);
  record["changed"] = std::move(changed);
  record["date"] = today(a);
  record["note"] = std::string(kReviewNote);
  record["review_required"] = std::move(review);
  record["rules"] = std::move(rules);
  record["schema"] = 1;
  return record;
}

// Writes `text` at the path the call names: an earlier record or page of
// that name is replaced in one step, but an open document's file (the two
// compared among them) is refused, as it would be lost.
std::expected<std::filesystem::path, ToolError> write_text(Automation& a, const Json& args, const std::string& text) {
  auto given = Args(args).str("path");
  if (!given) return std::unexpected(given.error());
  auto path = a.resolve_for(*given, true, true);
  if (!path) return std::unexpected(path.error());
  if (auto claimed = claim_output(a, *given, *path, {}, std::nullopt, true); !claimed)
    return std::unexpected(claimed.error());
  if (auto written = write_replacing(a, *path, text_bytes(text)); !written) return std::unexpected(written.error());
  // The resolved path is returned, not the text the call gave, so the answer names the file that
  // was written.
  return *path;
}

std::expected<std::string, ToolError> pretty(const Json& value) {
  try {
    // dump throws when a string is not valid UTF-8, which a document's name or a note could be.
    // The exception is turned into a tool failure here, so none leaves the handler.
    return value.dump(2);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

dispatch::Output accessibility_review_record(Automation& a, const Json& args) {
  auto record = review_record_value(a, args);
  if (!record) return std::unexpected(record.error());
  // The text is made before the path is touched, so a record that can't be serialised leaves an
  // existing file alone.
  auto text = pretty(*record);
  if (!text) return std::unexpected(text.error());
  auto path = write_text(a, args, *text);
  if (!path) return std::unexpected(path.error());
  return one(Json{{"path", path_text(*path)}, {"record", std::move(*record)}});
}

// ---- The HTML page ----

std::expected<std::string, ToolError> text_field(const Json& object, std::string_view key) {
  // A value that is not an object, a missing key and a member of another type all end in the same
  // message, so callers need no check of their own before asking.
  if (object.is_object())
    if (auto it = object.find(key); it != object.end() && it->is_string()) return it->get<std::string>();
  return fail(fmt::format("review record is missing {}", key));
}

std::expected<std::uint64_t, ToolError> count_field(const Json& object, std::string_view key) {
  if (object.is_object())
    if (auto it = object.find(key); it != object.end())
      if (auto n = json::as_int(*it); n && *n >= 0) return static_cast<std::uint64_t>(*n);
  return fail(fmt::format("review record is missing {}", key));
}

// An id the rule table doesn't know is shown as it stands, so an unfamiliar rule still gets a row
// with a usable heading.
std::string rule_title(const std::string& id) {
  if (auto rule = quarn_a11y::rule_from_id(id)) return std::string(quarn_a11y::name(*rule));
  return id;
}

// Lookups can be chained, since a non-object or a missing key gives a shared null and never
// throws. An explicit null and an absent key thus look the same to callers. The result refers into
// `object`, so don't pass a temporary.
const Json& member(const Json& object, std::string_view key) {
  static const Json kNull;
  if (!object.is_object()) return kNull;
  auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

}  // namespace

namespace a11y_review {

std::string html_escape(std::string_view text) {
  // The five markup characters become entities (the apostrophe too, so the
  // text serves in either quotes) and nothing else changes: the page shows
  // the record's text as the record holds it.
  static constexpr quarn_xml::Style kStyle{.apostrophe = true,
                                           .bare_return = true,
                                           .controls = quarn_xml::Controls::All,
                                           .bad_bytes = quarn_xml::BadBytes::Kept};
  return quarn_xml::escaped(text, kStyle);
}

// Text from the record goes through html_escape before it joins the page, while counts are
// inserted as plain integers; keep to that when adding a column. The page is built in a local
// string, so the first missing field ends the call with an error and no partial page gets out.
std::expected<std::string, error::ToolError> review_html(const Json& record) {
  using a11y_review::html_escape;
  std::string page =
      "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Accessibility review</title><style>"
      "body{font:15px/1.5 system-ui,sans-serif;max-width:1100px;margin:2rem auto;padding:0 1rem;color:#1d1d1f}"
      "table{border-collapse:collapse;width:100%;margin:1rem 0}th,td{border:1px solid #aaa;padding:.45rem;"
      "text-align:left;vertical-align:top}th{background:#f2f2f2}.hash{overflow-wrap:anywhere;font-family:monospace}"
      "</style></head><body><main><h1>Accessibility review</h1>";
  auto date = text_field(record, "date");
  if (!date) return std::unexpected(date.error());
  page += "<p>Record created: " + html_escape(*date) + "</p>\n";
  page +=
      "<h2>Before and after</h2><table><caption>Accessibility checker outcomes</caption><thead><tr>"
      "<th scope=\"col\">Version</th><th scope=\"col\">Document</th><th scope=\"col\">Passed</th>"
      "<th scope=\"col\">Failed</th><th scope=\"col\">Needs manual check</th><th scope=\"col\">Skipped</th>"
      "</tr></thead><tbody>";
  std::string hashes[2];
  const std::pair<std::string_view, std::string_view> versions[] = {{"before", "Before"}, {"after", "After"}};
  for (std::size_t v = 0; v < 2; ++v) {
    const Json& version = member(record, versions[v].first);
    auto name = text_field(version, "name");
    if (!name) return std::unexpected(name.error());
    page += fmt::format("<tr><th scope=\"row\">{}</th><td>{}</td>", versions[v].second, html_escape(*name));
    const Json& summary = member(version, "summary");
    // The order has to match the column headings above: passed, failed, needs manual check,
    // skipped.
    for (std::string_view key : {"passed", "failed", "manual", "skipped"}) {
      auto n = count_field(summary, key);
      if (!n) return std::unexpected(n.error());
      page += fmt::format("<td>{}</td>", *n);
    }
    page += "</tr>";
  }
  // The digests are read after both rows, in the order the page shows them.
  for (std::size_t v = 0; v < 2; ++v) {
    auto hash = text_field(member(record, versions[v].first), "sha256");
    if (!hash) return std::unexpected(hash.error());
    hashes[v] = *hash;
  }
  page += "</tbody></table><p>Before SHA-256: <span class=\"hash\">" + html_escape(hashes[0]) +
          "</span><br>After SHA-256: <span class=\"hash\">" + html_escape(hashes[1]) + "</span></p>";
  page +=
      "<h2>Rule comparison</h2><table><caption>Before and after checker results</caption><thead><tr>"
      "<th scope=\"col\">Rule</th><th scope=\"col\">Before</th><th scope=\"col\">Before findings</th>"
      "<th scope=\"col\">After</th><th scope=\"col\">After findings</th><th scope=\"col\">Change</th>"
      "</tr></thead><tbody>";
  const Json& rules = member(record, "rules");
  // A missing list arrives as null from member, so this one test covers both an absent and a
  // wrongly typed one.
  if (!rules.is_array()) return fail("review record is missing rules");
  for (const auto& rule : rules) {
    const Json& id = member(rule, "rule");
    if (!id.is_string()) return fail("review record has a rule without an id");
    // Both statuses, then both counts: a record missing one of each says
    // which status it lacks first.
    auto was = text_field(member(rule, "before"), "status");
    if (!was) return std::unexpected(was.error());
    auto now = text_field(member(rule, "after"), "status");
    if (!now) return std::unexpected(now.error());
    auto was_n = count_field(member(rule, "before"), "findings");
    if (!was_n) return std::unexpected(was_n.error());
    auto now_n = count_field(member(rule, "after"), "findings");
    if (!now_n) return std::unexpected(now_n.error());
    // The same test as the record's `changed` list, worked out again from the row's own values.
    // The two have to be altered together, or the page and the record would disagree.
    bool same = *was == *now && *was_n == *now_n;
    page += fmt::format("<tr><th scope=\"row\">{}</th><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td></tr>",
                        html_escape(rule_title(id.get<std::string>())), html_escape(*was), *was_n,
                        html_escape(*now), *now_n, same ? "Unchanged" : "Changed");
  }
  page += "</tbody></table><h2>Still requiring review</h2><ul>";
  // These are the ids gathered from the later version, shown by title. An empty list is valid and
  // gives an empty bullet list.
  const Json& review = member(record, "review_required");
  if (!review.is_array()) return fail("review record is missing review_required");
  for (const auto& id : review) {
    if (!id.is_string()) return fail("review record has an invalid review_required entry");
    page += "<li>" + html_escape(rule_title(id.get<std::string>())) + "</li>";
  }
  page += "</ul>";
  auto note = text_field(record, "note");
  if (!note) return std::unexpected(note.error());
  page += "<p>" + html_escape(*note) + "</p></main></body></html>\n";
  return page;
}

// Decisions as the sidecar keeps them, each with all four keys; the first
// problem is reported.
std::expected<Json, error::ToolError> review_decisions(const Json& value, std::int64_t pages) {
  // Used for a call's decisions and for those in a file, so a tightened rule here also applies to
  // sidecars already saved. An empty array is accepted.
  if (!value.is_array()) return refuse("decisions must be an array");
  Json out = Json::array();
  // The key is the rule with its page. One rule may have a decision for the whole document and
  // others for pages 1 and 2, but not two for page 1.
  std::set<std::pair<std::string, std::int64_t>> seen;
  for (const auto& d : value) {
    if (!d.is_object()) return refuse("each decision must be an object");
    // Unknown keys are refused so that a misspelt `page` or `note` is noticed and not silently
    // dropped from the saved decision.
    for (const auto& [key, _] : d.items())
      if (key != "rule" && key != "decision" && key != "page" && key != "note")
        return refuse("unknown decision property");
    const Json& rule = member(d, "rule");
    if (!rule.is_string() || !quarn_a11y::rule_from_id(rule.get<std::string>()))
      return refuse("decision has an unknown rule");
    const Json& decision = member(d, "decision");
    if (!decision.is_string()) return refuse("decision status is required");
    auto status = decision.get<std::string>();
    if (status != "accepted" && status != "needs_work" && status != "skipped")
      return refuse("decision must be accepted, needs_work or skipped");
    const Json& page = member(d, "page");
    // Stays empty when the page is absent or null, which marks a decision for the whole document.
    std::optional<std::int64_t> number;
    if (!page.is_null()) {
      auto n = json::as_int(page);
      if (!n || *n < 0) return refuse("decision page must be positive");
      // Numbers are 1-based and inclusive: with 10 pages, 1 to 10 are accepted while 0 and 11 are
      // refused.
      if (*n == 0 || *n > pages) return refuse("decision page is outside the document");
      number = *n;
    }
    const Json& note = member(d, "note");
    if (!note.is_null()) {
      if (!note.is_string()) return refuse("decision note must be text");
      if (note.get<std::string>().size() > kMaxNote) return refuse("decision note exceeds 4096 bytes");
    }
    // No page is kept as 0, which no page decision can be.
    if (!seen.emplace(rule.get<std::string>(), number.value_or(0)).second)
      return refuse("duplicate decision for a rule and page");
    // A fresh object is built, with null for a missing note or page, so saved decisions have one
    // shape however sparse the input was.
    out.push_back(Json{{"decision", status},
                       {"note", note.is_null() ? Json(nullptr) : note},
                       {"page", number ? Json(*number) : Json(nullptr)},
                       {"rule", rule}});
  }
  return out;
}

// The sidecar's bytes: a regular file of at most 1 MiB, so a FIFO or device
// is refused at once rather than waited on.
std::expected<std::vector<std::uint8_t>, error::ToolError> read_review_sidecar(const Automation& a,
                                                                                const std::filesystem::path& path) {
  quarn_platform::files::ReadOptions options;
  // The limit is given to the reader, so an oversized file is refused there and not after being
  // loaded in full.
  options.max_bytes = kMaxSidecar;
  auto bytes = a.read_file(path, options);
  if (!bytes) {
    // Size is the one read error that says something about the file's nature, so it gets the
    // sidecar wording; other errors keep their own message.
    if (bytes.error().kind() == quarn_platform::files::FileError::Kind::TooLarge)
      return fail("file is not an accessibility review sidecar");
    return fail(bytes.error().message());
  }
  return std::move(*bytes);
}

std::expected<Json, error::ToolError> parse_review_sidecar(std::span<const std::uint8_t> bytes) {
  // With the last argument false, malformed text gives a discarded value and no exception, which
  // the next line tests for.
  Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (value.is_discarded()) return fail("file is not an accessibility review sidecar");
  const Json& hash = member(value, "sha256");
  if (!hash.is_string()) return fail("review sidecar has no document hash");
  auto pages = json::as_int(member(value, "pages"));
  auto schema = json::as_int(member(value, "schema"));
  auto digits = hash.get<std::string>();
  bool hex = digits.size() == 64 && std::ranges::all_of(digits, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
             });
  // The page count must be known to be at least 1 before the decisions are read, since their page
  // numbers are checked against it. Any schema other than 1 is refused, so a changed layout needs
  // its own branch here.
  if (!pages || *pages < 1 || !schema || *schema != 1 || !hex)
    return fail("unsupported or invalid accessibility review sidecar");
  auto decisions = review_decisions(member(value, "decisions"), *pages);
  // review_decisions reports a bad argument, but here the fault lies in a file, so its message is
  // passed on as a failure.
  if (!decisions) return fail(decisions.error().message());
  // The value is returned as the file holds it; the tidied decisions above serve only as a check.
  // A file whose decisions omit `note` or `page` therefore comes back without those keys.
  return value;
}

}  // namespace a11y_review

namespace {

using namespace a11y_review;

dispatch::Output accessibility_review_html(Automation& a, const Json& args) {
  auto record = review_record_value(a, args);
  if (!record) return std::unexpected(record.error());
  // The page is rendered from the very record the answer returns, so the file and the reply can't
  // differ in their figures.
  auto page = review_html(*record);
  if (!page) return std::unexpected(page.error());
  auto path = write_text(a, args, *page);
  if (!path) return std::unexpected(path.error());
  return one(Json{{"path", path_text(*path)}, {"record", std::move(*record)}});
}

dispatch::Output accessibility_review_save(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  Args in(args);
  const Json* given = in.get("decisions");
  if (!given) return refuse("missing argument decisions");
  auto pages = static_cast<std::int64_t>((*d)->info().pages.size());
  // The decisions are checked against this document's page count before any path is resolved, so a
  // bad decision never reaches the file.
  auto decisions = review_decisions(*given, pages);
  if (!decisions) return std::unexpected(decisions.error());
  std::string hash = document_hash(**d);
  auto text = in.str("path");
  if (!text) return std::unexpected(text.error());
  auto path = a.resolve_for(*text, true, true);
  if (!path) return std::unexpected(path.error());

  std::error_code ec;
  if (std::filesystem::symlink_status(*path, ec).type() != std::filesystem::file_type::not_found && !ec) {
    // A file that is not a sidecar is never overwritten, whatever replace says.
    auto bytes = read_review_sidecar(a, *path);
    if (!bytes) return std::unexpected(bytes.error());
    auto existing = parse_review_sidecar(*bytes);
    // A file that was read but doesn't parse as a sidecar ends the save here, before `replace` is
    // even looked at.
    if (!existing) return std::unexpected(existing.error());
    // The same digest means the sidecar belongs to these exact bytes, so it is overwritten without
    // asking. Another digest means decisions for other bytes would be lost, which takes replace:
    // true. The key is known to be there because parse_review_sidecar checked it.
    if ((*existing)["sha256"].get<std::string>() != hash) {
      auto replace = in.opt_bool("replace");
      if (!replace) return std::unexpected(replace.error());
      if (!replace->value_or(false))
        return fail("review sidecar belongs to a different PDF revision; pass replace: true to replace it");
    }
  }

  Json review = Json::object();
  review["date"] = today(a);
  // The new decisions replace the old list as a whole; nothing is merged from the sidecar already
  // on disk, so callers have to send the complete set.
  review["decisions"] = std::move(*decisions);
  review["pages"] = pages;
  review["schema"] = 1;
  review["sha256"] = hash;
  // Serialised before the write, so a failure here leaves the earlier sidecar in place.
  auto out = pretty(review);
  if (!out) return std::unexpected(out.error());
  if (auto written = a.write_atomic(*path, text_bytes(*out)); !written) return std::unexpected(written.error());
  return one(Json{{"path", path_text(*path)}, {"review", std::move(review)}});
}

dispatch::Output accessibility_review_load(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto text = Args(args).str("path");
  if (!text) return std::unexpected(text.error());
  auto path = a.resolve_for(*text, false, false);
  if (!path) return std::unexpected(path.error());
  auto bytes = read_review_sidecar(a, *path);
  if (!bytes) return std::unexpected(bytes.error());
  auto review = parse_review_sidecar(*bytes);
  if (!review) return std::unexpected(review.error());
  // Any change to the bytes gives another digest, so decisions are never shown for a revision they
  // were not made for. This is also why the sidecar's page count isn't compared with the
  // document's.
  if ((*review)["sha256"].get<std::string>() != document_hash(**d))
    return fail("review sidecar belongs to a different PDF revision");
  return one(Json{{"path", path_text(*path)}, {"review", std::move(*review)}});
}

}  // namespace

// Called separately from add_a11y; the record and HTML handlers take two document ids, while save
// and load work on the one document the call names.
void add_a11y_review(Table& t) {
  t.emplace("accessibility_review_record", accessibility_review_record);
  t.emplace("accessibility_review_html", accessibility_review_html);
  t.emplace("accessibility_review_save", accessibility_review_save);
  t.emplace("accessibility_review_load", accessibility_review_load);
}

}  // namespace quarn_automation::families
