// The accessibility tools: the checker and its report, the focused check
// for untagged content and the automatic fixes; automatic tagging of text
// and of form fields; the tag listing and the tag edits; figures and their
// alternate text. Every edit is one undo step, answered with a listing of
// the edited document.
#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "families.hpp"
#include "quarn_a11y/check.hpp"
#include "quarn_a11y/report.hpp"
#include "quarn_a11y/rules.hpp"
#include "quarn_a11y/tags.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/report.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "tools_a11y.hpp"

namespace quarn_automation::families {

namespace a11y_json {

// Handlers turn JSON arguments into checks, listings or edits of an open document and answer with
// one JSON value or a ToolError. A full check takes its rules and pages from a11y_options, runs
// through run_check, which drops the results nobody selected, and is shaped by report_json. Edits
// go through Automation::apply; the fix and the form field tagging then check the document again,
// while tag and alternate text edits end with a listing run on the same arguments. Page indices
// are 0-based inside and 1-based in the answers. add_a11y binds the handlers to their tool names.
std::string_view status_name(quarn_a11y::Status status) {
  switch (status) {
    case quarn_a11y::Status::Passed:
      return "passed";
    case quarn_a11y::Status::Failed:
      return "failed";
    case quarn_a11y::Status::Manual:
      return "manual";
    case quarn_a11y::Status::Skipped:
      return "skipped";
  }
  // Reached only by a value outside the four enumerators. The switch has no default, so a compiler
  // that warns about unhandled enumerators can point here when a status is added.
  return "skipped";
}

// These strings are read as well as written: report_json puts them in the answer and a11y_options
// compares them with the names in `categories`. Changing one changes which calls are accepted.
std::string_view category_id(quarn_a11y::RuleCategory category) {
  using C = quarn_a11y::RuleCategory;
  switch (category) {
    case C::Document:
      return "document";
    case C::PageContent:
      return "page_content";
    case C::Forms:
      return "forms";
    case C::AlternateText:
      return "alternate_text";
    case C::Tables:
      return "tables";
    case C::Lists:
      return "lists";
    case C::Headings:
      return "headings";
  }
  return "document";
}

}  // namespace a11y_json

namespace {

using error::ToolError;
using json::Args;
using quarn_a11y::Rule;
using a11y_json::category_id;
using a11y_json::status_name;

// For arguments the call got wrong, such as an unknown rule or a limit out of range. The
// std::unexpected converts to whichever std::expected the caller returns, so one helper serves
// handlers and parsers alike.
std::unexpected<ToolError> refuse(std::string message) {
  return std::unexpected(ToolError::invalid(std::move(message)));
}
// For a request that was well formed but could not be carried out. Keeping this apart from refuse
// lets the error's kind tell a caller whether changing the arguments could help.
std::unexpected<ToolError> fail(std::string message) {
  return std::unexpected(ToolError::failure(std::move(message)));
}

constexpr std::string_view kCantCheck = "the document can't be read for checking";

// Whatever a finding lacks is written as null, so its five keys are present in every answer. The
// page goes from index to number: index 0 is reported as page 1. The object and its generation
// come from the same optional element, so they are null together.
Json finding_json(const quarn_a11y::Finding& f) {
  Json out = Json::object();
  out["bbox_user_space"] = f.rect ? Json::array({(*f.rect)[0], (*f.rect)[1], (*f.rect)[2], (*f.rect)[3]})
                                  : Json(nullptr);
  out["message"] = f.text;
  out["object"] = f.element ? Json(f.element->num) : Json(nullptr);
  out["object_generation"] = f.element ? Json(f.element->generation) : Json(nullptr);
  out["page"] = f.page ? Json(*f.page + 1) : Json(nullptr);
  return out;
}

// An open document's check under the options; the checker's own failure
// and a document without an object layer read alike.
std::expected<quarn_a11y::Report, ToolError> run_check(const quarn_engine::document::Document& d,
                                                       const quarn_a11y::Options& options,
                                                       std::string_view cant = kCantCheck) {
  auto report = d.accessibility_check(options);
  if (!report) return fail(std::string(cant));
  // The checker lists unselected rules as skipped. Dropping them here, before report_json or the
  // HTML report reads the results, keeps them out of both.
  keep_selected(*report, options);
  return std::move(*report);
}

// Options for checking again after an edit. The checker still lists the other rules as skipped, so
// callers pick their rule with Report::result and do not read the list by position.
quarn_a11y::Options only(Rule rule) {
  quarn_a11y::Options options;
  options.rules = {rule};
  return options;
}

// ---- The checker ----

dispatch::Output accessibility_check(Automation& a, const Json& args) {
  auto options = a11y_options(a, args);
  if (!options) return std::unexpected(options.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto report = run_check(**d, *options);
  if (!report) return std::unexpected(report.error());
  return one(report_json(*report));
}

dispatch::Output accessibility_report(Automation& a, const Json& args) {
  auto options = a11y_options(a, args);
  if (!options) return std::unexpected(options.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // The check runs before the path is resolved or claimed, so a document that can't be checked
  // leaves an earlier report at that path as it was.
  auto report = run_check(**d, *options);
  if (!report) return std::unexpected(report.error());
  auto text = Args(args).str("path");
  if (!text) return std::unexpected(text.error());
  auto path = a.resolve_for(*text, true, true);
  if (!path) return std::unexpected(path.error());
  // A report already there is replaced; the document's own file never is.
  if (auto claimed = claim_copy(a, *text, *path, **d, true); !claimed) return std::unexpected(claimed.error());
  auto day = a.session.today();
  std::string date = fmt::format("{}-{:02}-{:02}", day.year, day.month, day.day);
  // The report is written in English: the callback that receives each string hands it back
  // unchanged. The date comes from the session, not from the system clock read here.
  std::string html = quarn_a11y::report::report_html(*report, (*d)->name(), date, "en",
                                                      [](std::string_view s) { return std::string(s); });
  // The span borrows the storage of `html`, which therefore has to stay alive and unmodified until
  // write_replacing has returned.
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(html.data()), html.size());
  if (auto written = write_replacing(a, *path, bytes); !written) return std::unexpected(written.error());
  Json out = report_json(*report);
  out["path"] = path_text(*path);
  return one(std::move(out));
}

dispatch::Output accessibility_find_untagged(Automation& a, const Json& args) {
  quarn_a11y::Options options;
  // The rule set is fixed to the three checks for untagged content. Because a11y_options is not
  // used, `all`, `rules` and `categories` have no effect here and only `pages` narrows the search.
  options.rules = {Rule::TaggedContent, Rule::TaggedAnnotations, Rule::TaggedFormFields};
  auto pages = Args(args).opt_ints("pages");
  if (!pages) return std::unexpected(pages.error());
  // opt_ints serves just to tell whether `pages` was given; the indices themselves come from
  // a.pages. Without the argument options.pages keeps its default.
  if (*pages) {
    auto indices = a.pages(args);
    if (!indices) return std::unexpected(indices.error());
    options.pages = std::move(*indices);
  }
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto report = run_check(**d, options);
  if (!report) return std::unexpected(report.error());
  return one(report_json(*report));
}

dispatch::Output accessibility_fix(Automation& a, const Json& args) {
  Args in(args);
  auto id = in.str("rule");
  if (!id) return std::unexpected(id.error());
  auto rule = quarn_a11y::rule_from_id(*id);
  if (!rule) return refuse("unknown rule " + quote_name(*id));
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const Json* v = in.get("value");
  if (v && !v->is_string()) return refuse("value must be a string");
  std::optional<std::string> value;
  // The text is copied into a local because the engine call takes a string_view of it. An absent
  // value is passed on as nullopt, which is distinct from an empty string.
  if (v) value = v->get<std::string>();
  auto edit = (*d)->accessibility_fix(*rule, value ? std::optional<std::string_view>(*value) : std::nullopt);
  if (!edit) return fail(edit.error());
  auto applied = a.apply(args, std::move(*edit));
  if (!applied) return std::unexpected(applied.error());
  // The fix stays in when the re-check can't run; the call says so as a
  // failure instead of a status it could not read.
  Json out = Json::object();
  out["rule"] = std::string(*id);
  // The document is looked up again after the edit, so the status describes what apply left behind
  // and not the state the fix was computed from.
  auto after = a.doc(args);
  if (!after) return std::unexpected(after.error());
  auto report = (*after)->accessibility_check(only(*rule));
  if (!report) return std::unexpected(ToolError::failure("the document can't be read"));
  const auto* result = report->result(*rule);
  // A report with no entry for the rule reads as "skipped", so the answer always carries a status
  // once the check itself has succeeded.
  out["status"] = std::string(result ? status_name(result->status) : "skipped");
  return one(std::move(out));
}

// ---- Automatic tagging ----

dispatch::Output accessibility_tags(Automation& a, const Json& args);

dispatch::Output accessibility_autotag_preview(Automation& a, const Json& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // Nothing is applied here: the candidates are computed from the page and only described in the
  // answer.
  auto preview = (*d)->autotag_preview(*page);
  if (!preview) return fail(preview.error());
  Json candidates = Json::array();
  for (const auto& c : preview->candidates) {
    Json item = Json::object();
    item["bbox_user_space"] = Json::array({c.bbox_user_space[0], c.bbox_user_space[1], c.bbox_user_space[2],
                                           c.bbox_user_space[3]});
    item["bold"] = c.bold;
    // JSON has no NaN or infinity, so a size that is not finite becomes an explicit null.
    item["font_size"] = std::isfinite(c.font_size) ? Json(c.font_size) : Json(nullptr);
    // A constant, not a computed value: every candidate is a proposal, whatever its reason or
    // type.
    item["needs_review"] = true;
    item["reason"] = c.reason;
    item["text"] = c.text;
    item["text_truncated"] = c.text_truncated;
    item["type"] = c.type;
    candidates.push_back(std::move(item));
  }
  Json out = Json::object();
  out["candidates"] = std::move(candidates);
  out["existing_structure"] = preview->existing_structure;
  out["note"] =
      "Text roles are proposals only. Review images, tables, lists, annotations and existing tags before applying "
      "structure.";
  out["page"] = *page + 1;
  out["unclassified_images"] = preview->unclassified_images;
  out["unclassified_text_blocks"] = preview->unclassified_text_blocks;
  return one(std::move(out));
}

// The JSON object of a listing's single answer.
Json answer_json(const dispatch::Output& output) {
  // A failed or empty output, or a first item that is not JSON, gives an empty object. Callers can
  // then test for keys with contains instead of handling several error shapes.
  if (!output || output->empty()) return Json::object();
  const Json* j = output->front().as_json();
  return j ? *j : Json::object();
}

dispatch::Output accessibility_autotag_apply(Automation& a, const Json& args) {
  auto applied = a.apply(args, quarn_engine::edit::Edit(quarn_engine::edit::AutoTagText{}));
  if (!applied) return std::unexpected(applied.error());
  // The listing reads the same arguments as this call, so `types`, `pages`, `max_depth`, `offset`
  // and `limit` shape the tags returned here too.
  auto listing = accessibility_tags(a, args);
  if (!listing) return std::unexpected(listing.error());
  Json tags = answer_json(listing);
  Json out = Json::object();
  // This is the listing's total of matching tags, including those that were there before the edit,
  // and not the number of text objects just tagged.
  out["count"] = tags.contains("count") ? tags["count"] : Json(nullptr);
  out["note"] =
      "Text objects were tagged as paragraphs. Review heading roles, reading order and remaining accessibility "
      "findings manually.";
  out["tags"] = tags.contains("tags") ? tags["tags"] : Json(nullptr);
  return one(std::move(out));
}

dispatch::Output accessibility_autotag_form_fields(Automation& a, const Json& args) {
  auto applied = a.apply(args, quarn_engine::edit::Edit(quarn_engine::edit::TagFormFields{}));
  if (!applied) return std::unexpected(applied.error());
  Json out = Json::object();
  out["note"] =
      "Only form widgets were tagged. Review text, figures, links, reading order, and other document content "
      "separately.";
  // The widgets stay tagged when the re-check can't run; the call says so
  // as a failure instead of reporting findings it could not count.
  auto after = a.doc(args);
  if (!after) return std::unexpected(after.error());
  // Only the form field rule is checked again, as no other kind of content was touched by this
  // edit. Its findings are what the automatic tagging could not settle.
  auto report = (*after)->accessibility_check(only(Rule::TaggedFormFields));
  if (!report) return std::unexpected(ToolError::failure("the document can't be read"));
  const quarn_a11y::RuleResult* result = report->result(Rule::TaggedFormFields);
  if (!result) return std::unexpected(ToolError::failure("the form field check is unavailable"));
  out["remaining_findings"] = result->findings.size();
  out["status"] = std::string(status_name(result->status));
  return one(std::move(out));
}

// ---- Tags ----

Json tag_json(const quarn_a11y::tags::TagInfo& t) {
  auto text = [](const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); };
  Json out = Json::object();
  out["actual_text"] = text(t.actual_text);
  out["alternate_text"] = text(t.alternate_text);
  out["depth"] = t.depth;
  out["generation"] = t.reference.generation;
  out["language"] = text(t.language);
  out["object"] = t.reference.num;
  out["page"] = t.page ? Json(*t.page + 1) : Json(nullptr);
  out["parent"] = t.parent ? Json{{"generation", t.parent->generation}, {"object", t.parent->num}} : Json(nullptr);
  out["scope"] = text(t.scope);
  out["summary"] = text(t.summary);
  out["title"] = text(t.title);
  out["type"] = t.tag_type;
  return out;
}

constexpr std::int64_t kDefaultLimit = 200;
constexpr std::int64_t kMaxLimit = 1000;

dispatch::Output accessibility_tags(Automation& a, const Json& args) {
  Args in(args);
  auto offset = in.opt_int("offset");
  if (!offset) return std::unexpected(offset.error());
  // Two layers are tested: `*offset` says whether the argument was given and `**offset` is its
  // value. An absent offset is not an error and becomes 0 further down.
  if (*offset && **offset < 0) return refuse("offset must be 0 or more");
  auto limit = in.opt_int("limit");
  if (!limit) return std::unexpected(limit.error());
  if (*limit && (**limit < 1 || **limit > kMaxLimit)) return refuse("limit must be from 1 to 1000");
  std::optional<std::set<std::string>> types;
  if (in.get("types")) {
    auto list = in.strs("types");
    if (!list) return std::unexpected(list.error());
    // A set that is present but empty matches no tag, while an absent one lets every tag through.
    // The optional keeps the two cases apart; the page filter below works the same way.
    types = std::set<std::string>(list->begin(), list->end());
  }
  auto pages = in.opt_ints("pages");
  if (!pages) return std::unexpected(pages.error());
  std::optional<std::set<std::size_t>> page_set;
  if (*pages) {
    page_set.emplace();
    for (auto p : **pages) {
      if (p < 1) return refuse("pages must be 1-based page numbers");
      // Stored as 0-based indices to compare with TagInfo::page. Number 1 becomes index 0;
      // anything below 1 was refused just above, so the cast never sees a negative value.
      page_set->insert(static_cast<std::size_t>(p - 1));
    }
  }
  auto max_depth = in.opt_int("max_depth");
  if (!max_depth) return std::unexpected(max_depth.error());
  if (*max_depth && **max_depth < 0) return refuse("max_depth must be 0 or more");

  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // A document the engine could not read for editing has tags we cannot
  // see: that is a refusal, not an empty listing.
  auto all = (*d)->tags();
  if (!all) return std::unexpected(error::failed(all.error()));
  const auto& list = *all;

  std::int64_t skip = offset->value_or(0);
  std::int64_t most = limit->value_or(kDefaultLimit);
  std::int64_t count = 0;
  Json tags = Json::array();
  // The loop runs to the end even when the requested slice is full, because `count` has to be the
  // total of matching tags. Stopping early would break both the count and the test for a next
  // slice.
  for (const auto& t : list) {
    if (types && !types->contains(t.tag_type)) continue;
    // A tag with no page of its own is dropped as soon as a page filter is given, since it can't
    // be placed on any of the pages asked for.
    if (page_set && (!t.page || !page_set->contains(*t.page))) continue;
    // The limit is inclusive: max_depth 2 keeps depths 0, 1 and 2. It was checked to be
    // non-negative above, so the cast to unsigned keeps its value.
    if (*max_depth && t.depth > static_cast<std::uint64_t>(**max_depth)) continue;
    // `count` is here the index of this tag among the matches. With offset 200 and limit 100,
    // matches 200 to 299 are kept. The subtraction is evaluated only once count has reached skip,
    // so it can't go negative, and it avoids adding two caller values.
    if (count >= skip && count - skip < most) tags.push_back(tag_json(t));
    ++count;
  }
  Json out = Json::object();
  out["count"] = count;
  // The sum cannot pass the signed range: both parts are bounded above.
  bool more = skip <= std::numeric_limits<std::int64_t>::max() - most && skip + most < count;
  // The offset for the following call, or null at the end. With 350 matches, offset 200 and limit
  // 100 give 300; offset 300 then gives null, as 400 is not below 350. An offset past the last
  // match also gives null, with an empty list.
  out["next"] = more ? Json(skip + most) : Json(nullptr);
  out["tags"] = std::move(tags);
  return one(std::move(out));
}

// An object number and generation as the tag tools read them.
std::expected<quarn_cos::object::ObjRef, ToolError> tag_ref(const Args& in, std::string_view num_key,
                                                            std::string_view gen_key, std::string_view gen_text) {
  auto num = in.int_(num_key);
  if (!num) return std::unexpected(num.error());
  // The upper bounds here and below are those of the types the values are narrowed to, 4294967295
  // for the number and 65535 for the generation. Without them the casts at the end would wrap and
  // could name a different object.
  if (*num < 1 || *num > std::numeric_limits<std::uint32_t>::max())
    return refuse(fmt::format("{} must be a positive tag object number", num_key));
  auto gen = in.int_(gen_key);
  if (!gen) return std::unexpected(gen.error());
  if (*gen < 0 || *gen > std::numeric_limits<std::uint16_t>::max())
    return refuse(fmt::format("{} must be {}", gen_key, gen_text));
  return quarn_cos::object::ObjRef{static_cast<std::uint32_t>(*num), static_cast<std::uint16_t>(*gen)};
}

constexpr std::string_view kEditGeneration = "a PDF object generation from accessibility_tags";

dispatch::Output accessibility_tag_content(Automation& a, const Json& args) {
  auto ref = tag_ref(Args(args), "object", "generation", "a PDF object generation");
  if (!ref) return std::unexpected(ref.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  Json content = Json::array();
  // Both the number and the generation go to the engine, so the lookup names one exact object and
  // not just its number.
  auto items = (*d)->tag_content(ref->num, ref->generation);
  if (!items) return std::unexpected(error::failed(items.error()));
  for (const auto& item : *items)
    content.push_back(Json{{"mcid", item.mcid},
                           {"page", item.page ? Json(*item.page + 1) : Json(nullptr)},
                           {"text", item.text}});
  Json out = Json::object();
  out["count"] = content.size();
  out["content"] = std::move(content);
  return one(std::move(out));
}

// Applies a tag edit and answers with the listing of the edited document.
dispatch::Output apply_and_list(Automation& a, const Json& args, quarn_engine::edit::Edit edit) {
  // The edit is already in the document when the listing runs, so the answer shows the new state.
  auto applied = a.apply(args, std::move(edit));
  if (!applied) return std::unexpected(applied.error());
  return accessibility_tags(a, args);
}

dispatch::Output accessibility_move_tag(Automation& a, const Json& args) {
  Args in(args);
  auto tag = tag_ref(in, "object", "generation", kEditGeneration);
  if (!tag) return std::unexpected(tag.error());
  auto anchor = tag_ref(in, "anchor", "anchor_generation", kEditGeneration);
  if (!anchor) return std::unexpected(anchor.error());
  auto placement = in.str("placement");
  if (!placement) return std::unexpected(placement.error());
  if (*placement != "before" && *placement != "after")
    return refuse("placement must be before or after, not " + quote_name(*placement));
  // The document is looked up only for its error here: a call without a usable document ends
  // before an edit is built.
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  quarn_engine::edit::MoveTag edit;
  edit.element = *tag;
  edit.reference = *anchor;
  // The check above leaves just two words, so everything that is not "after" is "before" and maps
  // to 0.
  edit.placement = *placement == "after" ? 1 : 0;
  return apply_and_list(a, args, quarn_engine::edit::Edit(std::move(edit)));
}

dispatch::Output accessibility_set_tag_property(Automation& a, const Json& args) {
  Args in(args);
  auto tag = tag_ref(in, "object", "generation", kEditGeneration);
  if (!tag) return std::unexpected(tag.error());
  auto id = in.str("property");
  if (!id) return std::unexpected(id.error());
  auto property = quarn_a11y::tags::tag_property_from_id(*id);
  if (!property) return refuse("unknown tag property " + quote_name(*id));
  auto value = in.opt_str("value");
  if (!value) return std::unexpected(value.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  quarn_engine::edit::SetTagProperty edit;
  edit.element = *tag;
  // The edit stores the property as a bare number, so the cast ties it to the enumerator values of
  // the tag property type.
  edit.property = static_cast<std::uint8_t>(*property);
  // `value` is set only when the argument was given; otherwise the edit's own default stands. An
  // empty string is still a given value.
  if (*value) edit.value = std::string(**value);
  return apply_and_list(a, args, quarn_engine::edit::Edit(std::move(edit)));
}

dispatch::Output accessibility_mark_tag_artifact(Automation& a, const Json& args) {
  auto tag = tag_ref(Args(args), "object", "generation", kEditGeneration);
  if (!tag) return std::unexpected(tag.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  return apply_and_list(a, args, quarn_engine::edit::Edit(quarn_engine::edit::MarkArtifact{*tag}));
}

// ---- Figures ----

// Rounded to hundredths, half away from zero.
double hundredths(double v) { return std::round(v * 100.0) / 100.0; }

dispatch::Output accessibility_figures(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto figures = (*d)->figures();
  if (!figures) return std::unexpected(error::failed(figures.error()));
  Json list = Json::array();
  const auto& pages = (*d)->info().pages;
  for (const auto& f : *figures) {
    Json item = Json::object();
    item["alt"] = f.alt ? Json(*f.alt) : Json(nullptr);
    item["figure"] = f.reference.num;
    item["page"] = f.page ? Json(*f.page + 1) : Json(nullptr);
    Json rect = nullptr;
    // The rect stays null when the figure has no page, no rect, or a page index beyond the page
    // list. The bounds test comes before the page list is indexed.
    if (f.page && *f.page < pages.size() && f.rect) {
      const auto& info = pages[*f.page];
      auto [ax, ay] = info.user_to_view(static_cast<float>((*f.rect)[0]), static_cast<float>((*f.rect)[1]));
      auto [bx, by] = info.user_to_view(static_cast<float>((*f.rect)[2]), static_cast<float>((*f.rect)[3]));
      // A NaN in the second corner takes the first corner's coordinate, so the box collapses to
      // zero extent on that axis.
      if (std::isnan(bx)) bx = ax;
      if (std::isnan(by)) by = ay;
      // Turning or flipping the page can swap the corners, so they are sorted again after the
      // conversion. View corners (10, 692) and (60, 592) give [10, 592, 60, 692].
      rect = Json::array({hundredths(std::min(ax, bx)), hundredths(std::min(ay, by)),
                          hundredths(std::max(ax, bx)), hundredths(std::max(ay, by))});
    }
    item["rect"] = std::move(rect);
    list.push_back(std::move(item));
  }
  Json out = Json::object();
  out["count"] = list.size();
  out["figures"] = std::move(list);
  return one(std::move(out));
}

dispatch::Output accessibility_set_alt(Automation& a, const Json& args) {
  Args in(args);
  auto figure = in.int_("figure");
  if (!figure) return std::unexpected(figure.error());
  if (*figure < 0 || *figure > std::numeric_limits<std::uint32_t>::max())
    return refuse("figure must be a figure number from accessibility_figures");
  auto num = static_cast<std::uint32_t>(*figure);
  const Json* decorative = in.get("decorative");
  if (decorative && !decorative->is_boolean()) return refuse("decorative must be true or false");
  // The edit is one of two kinds, decided below, and is built completely before the document is
  // touched. Both branches fill the optional, so it can be dereferenced at apply.
  std::optional<quarn_engine::edit::Edit> edit;
  // Marking as decorative wins: `alt` is then neither used nor checked. A `decorative` of false is
  // treated like an absent one.
  if (decorative && decorative->get<bool>()) {
    edit.emplace(quarn_engine::edit::MarkDecorative{num});
  } else {
    const Json* alt = in.get("alt");
    if (alt && !alt->is_string()) return refuse("alt must be a string");
    quarn_engine::edit::SetAltText set;
    set.figure = num;
    if (alt) set.text = alt->get<std::string>();
    edit.emplace(std::move(set));
  }
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto applied = a.apply(args, std::move(*edit));
  if (!applied) return std::unexpected(applied.error());
  return accessibility_figures(a, args);
}

}  // namespace

// The selection is built in order: the defaults, then `all`, then `rules`, which replaces whatever
// came before, and last `categories`, which can only remove. So `all` with categories ["forms"]
// gives every form rule, and `rules` with a category none of them belongs to gives an empty
// selection.
std::expected<quarn_a11y::Options, ToolError> a11y_options(const Automation& a, const Json& args) {
  Args in(args);
  auto options = quarn_a11y::Options::defaults();
  if (const Json* all = in.get("all")) {
    if (!all->is_boolean()) return refuse("all must be true or false");
    // The range is taken from two separate calls, so all_rules has to hand out the same underlying
    // sequence each time.
    if (all->get<bool>()) options.rules = std::set<Rule>(quarn_a11y::all_rules().begin(), quarn_a11y::all_rules().end());
  }
  if (in.get("rules")) {
    auto ids = in.strs("rules");
    if (!ids) return std::unexpected(ids.error());
    std::set<Rule> chosen;
    for (const auto& id : *ids) {
      auto rule = quarn_a11y::rule_from_id(id);
      if (!rule) return refuse("unknown rule " + quote_name(id));
      chosen.insert(*rule);
    }
    options.rules = std::move(chosen);
  }
  if (in.get("categories")) {
    auto names = in.strs("categories");
    if (!names) return std::unexpected(names.error());
    std::set<quarn_a11y::RuleCategory> kept;
    for (const auto& name : *names) {
      // Tells a misspelt category from a valid one: without the flag an unknown name would simply
      // add nothing and the call would quietly select fewer rules.
      bool known = false;
      for (auto c : quarn_a11y::all_categories())
        if (category_id(c) == name) {
          kept.insert(c);
          known = true;
        }
      if (!known) return refuse("unknown category " + quote_name(name));
    }
    std::erase_if(options.rules, [&](Rule r) { return !kept.contains(quarn_a11y::category(r)); });
  }
  auto pages = in.opt_ints("pages");
  if (!pages) return std::unexpected(pages.error());
  if (*pages) {
    auto indices = a.pages(args);
    if (!indices) return std::unexpected(indices.error());
    // Pages restrict where the checker looks, not which rules are reported, so keep_selected has
    // no need to consult them.
    options.pages = std::move(*indices);
  }
  return options;
}

void keep_selected(quarn_a11y::Report& report, const quarn_a11y::Options& options) {
  std::erase_if(report.results, [&](const quarn_a11y::RuleResult& r) { return !options.rules.contains(r.rule); });
}

// Works on the report as handed in, so run keep_selected first if only the chosen rules should
// appear. Results keep the report's order, while the keys within an object come out sorted,
// whatever order they are assigned in.
Json report_json(const quarn_a11y::Report& report) {
  Json results = Json::array();
  for (const auto& r : report.results) {
    Json findings = Json::array();
    for (const auto& f : r.findings) findings.push_back(finding_json(f));
    Json item = Json::object();
    item["category"] = std::string(category_id(quarn_a11y::category(r.rule)));
    item["findings"] = std::move(findings);
    item["name"] = std::string(quarn_a11y::name(r.rule));
    item["rule"] = std::string(quarn_a11y::id(r.rule));
    item["status"] = std::string(status_name(r.status));
    results.push_back(std::move(item));
  }
  using quarn_a11y::Status;
  Json out = Json::object();
  out["failed"] = report.count(Status::Failed);
  out["manual"] = report.count(Status::Manual);
  out["passed"] = report.count(Status::Passed);
  out["results"] = std::move(results);
  out["skipped"] = report.count(Status::Skipped);
  return out;
}

// The names are part of the interface, and some recur in the error texts: tag_ref's message cites
// accessibility_tags and accessibility_set_alt's cites accessibility_figures. Rename them
// together.
void add_a11y(Table& t) {
  t.emplace("accessibility_check", accessibility_check);
  t.emplace("accessibility_report", accessibility_report);
  t.emplace("accessibility_find_untagged", accessibility_find_untagged);
  t.emplace("accessibility_fix", accessibility_fix);
  t.emplace("accessibility_autotag_preview", accessibility_autotag_preview);
  t.emplace("accessibility_autotag_apply", accessibility_autotag_apply);
  t.emplace("accessibility_autotag_form_fields", accessibility_autotag_form_fields);
  t.emplace("accessibility_tags", accessibility_tags);
  t.emplace("accessibility_tag_content", accessibility_tag_content);
  t.emplace("accessibility_move_tag", accessibility_move_tag);
  t.emplace("accessibility_set_tag_property", accessibility_set_tag_property);
  t.emplace("accessibility_mark_tag_artifact", accessibility_mark_tag_artifact);
  t.emplace("accessibility_figures", accessibility_figures);
  t.emplace("accessibility_set_alt", accessibility_set_alt);
}

}  // namespace quarn_automation::families
