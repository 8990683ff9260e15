/*
 * Runs the chosen accessibility rules over a document and returns one result per known rule. The
 * selected pages are walked first, and each walk adds to a single shared scan of text, images,
 * fonts and untagged painting. The structure rules then run together in one call. Only after both
 * does the loop over the rules pick up the gathered results or test the document's own entries, so
 * the gathering has to stay ahead of it. A scan that could not read a page in full turns some
 * answers into Manual, and long lists of findings are cut at the end.
 */
#include "quarn_a11y/check.hpp"

#include <cmath>
#include <unordered_map>

#include "quarn_a11y/alt.hpp"
#include "quarn_a11y/content.hpp"
#include "quarn_a11y/structure.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_a11y {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

namespace {

constexpr std::size_t kMaxFindings = 200;

bool is_manual(Rule r) {
  return r == Rule::LogicalReadingOrder || r == Rule::ColorContrast || r == Rule::ScreenFlicker ||
         r == Rule::Scripts || r == Rule::TimedResponses || r == Rule::NavigationLinks;
}

bool is_page_rule(Rule r) {
  return r == Rule::TaggedContent || r == Rule::TaggedAnnotations || r == Rule::TabOrder ||
         r == Rule::CharacterEncoding || r == Rule::TaggedMultimedia || r == Rule::TaggedFormFields ||
         r == Rule::FieldDescriptions;
}

bool is_alt_rule(Rule r) {
  return r == Rule::FiguresAltText || r == Rule::NestedAltText || r == Rule::AltTextAssociated ||
         r == Rule::AltTextHidesAnnotation || r == Rule::OtherElementsAltText;
}

// A Root that is missing, not a reference or not a dictionary gives an empty catalog, so the
// document rules report its entries as absent instead of failing.
Dict catalog_of(const Document& doc) {
  const Object* root = doc.trailer.get("Root");
  if (!root || !root->is_ref()) return {};
  ObjectPtr catalog = doc.get(*root->as_ref());
  if (const Dict* d = catalog->dict_or_stream_dict()) return *d;
  return {};
}

// The entry resolved without looping, as a dictionary (a stream's counts).
std::optional<Dict> resolved_dict(const Document& doc, const Dict& d, std::string_view key) {
  const Object* v = d.get(key);
  if (!v) return std::nullopt;
  Object value = content::resolved(doc, *v);
  if (const Dict* r = value.dict_or_stream_dict()) return *r;
  return std::nullopt;
}

// The comparison is between an optional and true, so a missing entry or one that isn't a boolean
// counts as false, the same as a written false.
bool resolved_true(const Document& doc, const Dict& d, std::string_view key) {
  const Object* v = d.get(key);
  if (!v) return false;
  Object value = content::resolved(doc, *v);
  return value.as_bool() == true;
}

std::vector<Finding> document_rule(const Document& doc, Rule rule, const Dict& catalog,
                                   std::size_t page_count, const content::Scan& scan) {
  std::vector<Finding> out;
  auto add = [&](std::string_view text) { out.push_back(content::doc_finding(text).front()); };
  switch (rule) {
    case Rule::ImageOnly:
      if (!scan.has_text && scan.has_image)
        add("No page has text: the document appears to be images of pages");
      break;
    // The two tests are independent: a document with neither a structure tree nor the Marked flag
    // gets two findings.
    case Rule::TaggedPdf: {
      if (!catalog.contains("StructTreeRoot")) add("The document has no tags (structure tree)");
      auto mark = resolved_dict(doc, catalog, "MarkInfo");
      if (!mark || !resolved_true(doc, *mark, "Marked"))
        add("The document isn't marked as tagged (MarkInfo Marked)");
      break;
    }
    case Rule::PrimaryLanguage:
      if (!content::text_of(doc, catalog, "Lang")) add("No document language is set");
      break;
    case Rule::Title: {
      // Stays empty when the trailer has no usable Info, which makes the title count as missing.
      Dict info;
      if (const Object* i = doc.trailer.get("Info")) {
        ObjectPtr value = doc.resolve(*i);
        if (const Dict* d = value->dict_or_stream_dict()) info = *d;
      }
      if (!content::text_of(doc, info, "Title")) add("The document has no title");
      auto prefs = resolved_dict(doc, catalog, "ViewerPreferences");
      if (!prefs || !resolved_true(doc, *prefs, "DisplayDocTitle"))
        add("The window shows the file name, not the title (Initial View > Show)");
      break;
    }
    case Rule::Bookmarks: {
      // The count is that of the whole document, not of the selected pages. 20 pages pass without
      // bookmarks, 21 don't.
      if (page_count <= 20) break;
      auto outlines = resolved_dict(doc, catalog, "Outlines");
      // An outline dictionary without a First entry holds no items, so it counts as no bookmarks.
      if (outlines && outlines->contains("First")) break;
      out.push_back(
          Finding::make(std::nullopt, "{n} pages and no bookmarks", {{"{n}", std::to_string(page_count)}}));
      break;
    }
    default:
      break;
  }
  return out;
}

// The strict comparisons drop boxes that are empty or have their corners swapped; NaN and infinite
// values are refused before that.
bool usable_box(const Box& b) {
  for (double v : b)
    if (!std::isfinite(v)) return false;
  return b[0] < b[2] && b[1] < b[3];
}

}  // namespace

Report check(const Document& doc, const Options& options) {
  const auto pages = quarn_model::pages(doc);
  std::vector<std::size_t> selected;
  if (options.pages) {
    // A page named twice is examined once: walking it again would count its
    // untagged content twice and repeat its findings.
    std::vector<bool> taken(pages.size(), false);
    // Page numbers are zero-based indexes, and those past the last page are passed over without an
    // error.
    for (auto p : *options.pages)
      if (p < pages.size() && !taken[p]) {
        taken[p] = true;
        selected.push_back(p);
      }
  } else {
    for (std::size_t i = 0; i < pages.size(); ++i) selected.push_back(i);
  }
  const bool has_tree = structure::struct_root(doc).has_value();

  content::Scan scan;
  for (auto index : selected) {
    const auto& page = pages[index];
    Dict resources = content::Walk::sub(doc, page.dict, "Resources");
    // Each page starts with a fresh budget, so a page that is costly to decode doesn't use up what
    // the next one needs.
    auto budget = quarn_cos::budget::DecodeBudget::page();
    quarn_cos::Buffer bytes = alt::page_content_within(doc, page.dict, budget);
    // With nothing left after reading the page's content, part of it may be absent from the bytes.
    // The walk marks the page itself if the budget runs out later, inside a form.
    if (budget.remaining == 0) scan.incomplete.insert(index);
    content::Walk walk{doc, scan, {}, budget, index};
    walk.content(bytes, resources, false, 0);
  }

  std::map<Rule, structure::RuleFindings> structure_results;
  bool any_structure = false;
  // One call serves all the structure rules asked for, and it is skipped when there are none.
  for (Rule r : options.rules) any_structure |= structure::is_structure_rule(r);
  if (any_structure) structure_results = structure::run(doc, pages, options.rules);

  const Dict catalog = catalog_of(doc);
  // Built at the first alternate text rule whose findings name an element, then reused by the
  // later ones, so the figures are gathered at most once.
  std::optional<std::unordered_map<ObjRef, std::pair<std::size_t, Box>>> figure_map;

  Report report;
  for (Rule rule : all_rules()) {
    RuleResult result;
    result.rule = rule;
    if (!options.rules.contains(rule)) {
      result.status = Status::Skipped;
      report.results.push_back(std::move(result));
      continue;
    }
    if (is_manual(rule)) {
      result.status = Status::Manual;
      report.results.push_back(std::move(result));
      continue;
    }
    std::vector<Finding> findings;
    std::uint64_t total = 0;
    if (is_page_rule(rule)) {
      findings = content::page_rule(doc, rule, pages, selected, scan, has_tree);
      total = findings.size();
    } else if (structure::is_structure_rule(rule)) {
      auto it = structure_results.find(rule);
      if (it != structure_results.end()) {
        findings = std::move(it->second.first);
        // The total is held apart from the list and may exceed its length; the cut below counts
        // from the total.
        total = it->second.second;
      }
      if (is_alt_rule(rule)) {
        bool named = false;
        for (const auto& f : findings) named |= f.element.has_value();
        if (named && !figure_map) {
          figure_map.emplace();
          for (const auto& fig : alt::figures(doc))
            if (fig.page && fig.rect && usable_box(*fig.rect))
              (*figure_map)[fig.reference] = {*fig.page, *fig.rect};
        }
        if (named) {
          for (auto& f : findings) {
            if (!f.element || !f.page) continue;
            auto m = figure_map->find(*f.element);
            // The box is used only when the figure lies on the page the finding names, since its
            // coordinates mean nothing on another page.
            if (m != figure_map->end() && m->second.first == *f.page) f.rect = m->second.second;
          }
        }
      }
    } else {
      findings = document_rule(doc, rule, catalog, pages.size(), scan);
      total = findings.size();
    }

    if (!scan.incomplete.empty()) {
      // Findings already made stand, as unread content can't undo them. An empty list proves
      // nothing when part of a page went unread, and neither does the lack of text, which may sit
      // in that part. Text once seen settles ImageOnly.
      bool unsure = ((rule == Rule::TaggedContent || rule == Rule::CharacterEncoding) && findings.empty()) ||
                    (rule == Rule::ImageOnly && !scan.has_text);
      if (unsure) {
        result.status = Status::Manual;
        report.results.push_back(std::move(result));
        continue;
      }
    }
    // With a total of 250, the first 200 findings stay and a last one says 50 more, so a result
    // holds up to 201 entries.
    if (total > kMaxFindings) {
      if (findings.size() > kMaxFindings) findings.resize(kMaxFindings);
      findings.push_back(Finding::make(std::nullopt, "\xE2\x80\xA6 and {n} more",
                                       {{"{n}", std::to_string(total - kMaxFindings)}}));
    }
    result.status = findings.empty() ? Status::Passed : Status::Failed;
    result.findings = std::move(findings);
    report.results.push_back(std::move(result));
  }
  return report;
}

// For callers that may have no document: null gives no report at all, which differs from a report
// with failures.
std::optional<Report> check(const Document* doc, const Options& options) {
  if (!doc) return std::nullopt;
  return check(*doc, options);
}

}  // namespace quarn_a11y
