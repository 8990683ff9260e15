// The form tools for tab and calculation order (form_tab_order,
// form_calculation_order). Both report the order as it stands after the
// call, read back from the document rather than predicted from the change.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "families.hpp"
#include "forms_args.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_forms/calc_order.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_forms/tab_order.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;
using quarn_forms::tab_order::TabOrder;

// `move`: absent means earlier; true for earlier.
std::expected<bool, ToolError> earlier(const Args& in) {
  // Three layers are told apart here: the outer error for a value that can't be read, an empty
  // optional for an absent one, and the text itself. Both order tools read `move` through this
  // function.
  auto move = in.opt_str("move");
  if (!move) return std::unexpected(move.error());
  if (!*move || **move == "earlier") return true;
  if (**move == "later") return false;
  return std::unexpected(
      ToolError::invalid(fmt::format("move must be earlier or later, not {}", quote_name(**move))));
}

// The kind an `order` text names; a kind without a rule means annotation
// order, which a page says by having no /Tabs.
struct TabKind {
  // Needed because an empty `rule` is a valid answer: without this flag an unrecognised word would
  // look like a request for annotation order.
  bool known = false;
  std::optional<TabOrder> rule;
};

// Takes the singular and plural words, and two words for annotation order. kind_text answers with
// one word for each kind, so "rows" sent in comes back as "row", which is accepted here again.
TabKind tab_kind(std::string_view text) {
  if (text == "row" || text == "rows") return {true, TabOrder::Rows};
  if (text == "column" || text == "columns") return {true, TabOrder::Columns};
  if (text == "structure") return {true, TabOrder::Structure};
  if (text == "annotations" || text == "unspecified") return {true, std::nullopt};
  return {};
}

std::string_view kind_text(const std::optional<TabOrder>& kind) {
  if (!kind) return "annotations";
  switch (*kind) {
    case TabOrder::Rows:
      return "row";
    case TabOrder::Columns:
      return "column";
    case TabOrder::Structure:
      return "structure";
  }
  // Reached only if the enum holds a value without a case above. The switch has no default, so
  // compilers can warn when an enumerator is added.
  return "annotations";
}

// The fields' names in the order Tab visits their widgets. A field whose
// widgets come one after another is named once; one whose widgets are
// separated by other fields is named at each visit.
std::expected<Json, ToolError> tab_sequence(const Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  std::vector<std::pair<std::uint64_t, const std::string*>> visits;
  for (const auto& f : *(*d)->fields()) {
    for (const auto& w : f.widgets) {
      // A widget that is on no page, or that has no tab position, is never visited by Tab and so
      // isn't named.
      if (w.page && w.tab_index != quarn_forms::kNoTabIndex) visits.emplace_back(w.tab_index, &f.name);
    }
  }
  // std::sort doesn't keep equal elements in their old order, so widgets with the same position
  // are ordered by name to give the same answer on each call.
  std::sort(visits.begin(), visits.end(), [](const auto& x, const auto& y) {
    if (x.first != y.first) return x.first < y.first;
    return *x.second < *y.second;
  });
  Json names = Json::array();
  const std::string* last = nullptr;
  for (const auto& [position, name] : visits) {
    // Compares with the name last written, not with all earlier ones: visits A, A, B, A are
    // reported as A, B, A.
    if (last && *last == *name) continue;
    names.push_back(*name);
    last = name;
  }
  return names;
}

// Each page's tab order kind, in page order. A document whose pages can't
// be read is refused rather than answered as one without pages.
std::expected<Json, ToolError> page_tabs(const Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto kinds = (*d)->tab_orders();
  if (!kinds) return std::unexpected(error::failed(kinds.error()));
  Json out = Json::array();
  for (const auto& kind : *kinds) out.push_back(kind_text(kind));
  return out;
}

// At most one edit is built: a move when `field` is given, otherwise a new order kind for the
// pages. With neither, nothing is applied and the call only reports, which adds no undo step.
Output form_tab_order(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // Checked even when `field` makes them irrelevant, so a malformed list
  // never passes silently.
  auto pages = pages_or_all(a, args, **d);
  if (!pages) return std::unexpected(pages.error());
  Args in(args);
  std::optional<quarn_engine::edit::Edit> edit;
  // `field` wins over `order`, which is then neither read nor checked.
  if (const Json* field = in.get("field")) {
    if (!field->is_string()) return std::unexpected(Args::wrong("field", "a string"));
    auto first = earlier(in);
    if (!first) return std::unexpected(first.error());
    using quarn_engine::edit::TabDirection;
    edit.emplace(quarn_engine::edit::MoveInTabOrder{field->get<std::string>(),
                                                    *first ? TabDirection::Earlier : TabDirection::Later});
  } else if (const Json* order = in.get("order")) {
    if (!order->is_string()) return std::unexpected(Args::wrong("order", "a string"));
    const auto& text = order->get_ref<const std::string&>();
    auto kind = tab_kind(text);
    if (!kind.known)
      return std::unexpected(ToolError::invalid(
          fmt::format("unknown order {} (row, column, structure, annotations)", quote_name(text))));
    // An empty rule is passed on as it is: it asks for annotation order on these pages, and isn't
    // a sign that nothing was chosen.
    edit.emplace(quarn_engine::edit::SetTabOrder{std::move(*pages), kind.rule});
  }
  // Stays an empty object when nothing is changed, so a query and a change end in the same report
  // keys; a change also keeps what apply answered.
  Json out = Json::object();
  if (edit) {
    auto applied = a.apply(args, std::move(*edit));
    if (!applied) return std::unexpected(applied.error());
    out = std::move(*applied);
  }
  // Both readers fetch the document again, because `d` was taken before the edit was applied.
  auto sequence = tab_sequence(a, args);
  if (!sequence) return std::unexpected(sequence.error());
  auto kinds = page_tabs(a, args);
  if (!kinds) return std::unexpected(kinds.error());
  out["tab_order"] = std::move(*sequence);
  out["page_tabs"] = std::move(*kinds);
  return one(std::move(out));
}

// The `issue` text tells the caller which other keys to expect: a cycle carries a list under
// `fields`, a missing field or one that runs too early carries a single `field`, and the remaining
// two carry nothing else.
Json issue_json(const quarn_forms::calc_order::CalculationIssue& issue) {
  using Issue = quarn_forms::calc_order::CalculationIssue;
  return std::visit(
      [](const auto& v) -> Json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Issue::MissingField>) {
          return Json{{"field", v.name}, {"issue", "missing_field"}};
        } else if constexpr (std::is_same_v<T, Issue::RunsTooEarly>) {
          return Json{{"field", v.name}, {"issue", "runs_too_early"}};
        } else if constexpr (std::is_same_v<T, Issue::Cycle>) {
          return Json{{"fields", v.names}, {"issue", "cycle"}};
        } else if constexpr (std::is_same_v<T, Issue::NotInOrder>) {
          return Json{{"issue", "not_in_order"}};
        } else {
          // Catches whatever the tests above don't name, so an alternative added to the variant
          // would be reported as built_names until it gets its own branch.
          return Json{{"issue", "built_names"}};
        }
      },
      issue.value);
}

// The report keys, read from the document as it is now; each field's
// formula comes from the field record with the same object.
std::expected<Json, ToolError> calculation_report(const Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto order = (*d)->calculation_order();
  if (!order) return std::unexpected(error::failed(order.error()));
  Json names = Json::array();
  Json fields = Json::array();
  for (const auto& c : order->fields) {
    names.push_back(c.name);
    // Stays null when no record has the same object, or when its actions yield no formula, so that
    // the key is present either way.
    Json formula = nullptr;
    const auto& records = *(*d)->fields();
    auto record = std::find_if(records.begin(), records.end(),
                               [&](const quarn_forms::Field& f) { return f.object == c.object; });
    if (record != records.end()) {
      if (auto calc = forms::calculate_json(record->actions)) formula = std::move(*calc);
    }
    Json issues = Json::array();
    for (const auto& issue : c.issues) issues.push_back(issue_json(issue));
    fields.push_back(Json{{"formula", std::move(formula)},
                          {"issues", std::move(issues)},
                          {"listed", c.listed},
                          {"name", c.name},
                          {"reads", c.reads}});
  }
  return Json{{"calculation_order", std::move(names)},
              {"extra", order->stray},
              {"fields", std::move(fields)},
              {"fixable", order->fixable()}};
}

// Three ways to change the order (a full list, one field moved by a step, or a fix) all end in
// `next`, the complete new order. If `next` stays empty no edit is applied, so a request that
// changes nothing leaves no undo step.
Output form_calculation_order(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // A document whose form can't be read is refused, not reported as one
  // without calculations.
  auto present = (*d)->calculation_order();
  if (!present) return std::unexpected(error::failed(present.error()));
  Args in(args);
  auto fix = in.opt_bool("fix");
  if (!fix) return std::unexpected(fix.error());
  auto field = in.opt_str("field");
  if (!field) return std::unexpected(field.error());
  std::optional<std::vector<std::string>> order;
  if (in.get("order")) {
    auto list = in.strs("order");
    if (!list) return std::unexpected(list.error());
    order = std::move(*list);
  }
  const bool fixing = fix->value_or(false);
  // fix: false doesn't count as a change, so it may stand beside another one; `order` together
  // with fix: true adds up to 2 and is refused. `move` isn't counted, as it only qualifies
  // `field`.
  if (int(order.has_value()) + int(field->has_value()) + int(fixing) > 1)
    return std::unexpected(ToolError::invalid("give one change at a time: order, field with move, or fix"));

  std::optional<std::vector<std::string>> next;
  if (*field) {
    auto first = earlier(in);
    if (!first) return std::unexpected(first.error());
    std::vector<std::string> names;
    // Takes every calculated field in the report, including those whose `listed` is false, so
    // moving one field writes out the whole order.
    for (const auto& c : present->fields) names.push_back(c.name);
    auto at = std::find(names.begin(), names.end(), **field);
    if (at == names.end())
      return std::unexpected(
          ToolError::invalid(fmt::format("{} is not a calculated field", quote_name(**field))));
    // Swaps with the neighbour: in A, B, C, moving B earlier gives B, A, C. At either end there is
    // no neighbour, so `next` stays empty and the call just reports.
    if (*first && at != names.begin()) {
      std::iter_swap(at, at - 1);
      next = std::move(names);
    } else if (!*first && at + 1 != names.end()) {
      std::iter_swap(at, at + 1);
      next = std::move(names);
    }
  } else if (fixing) {
    if (present->fixable()) next = present->fixed();
  } else if (order) {
    // The list is handed over as given; names in it aren't compared with the form's fields here.
    next = std::move(*order);
  }

  Json out = Json::object();
  if (next) {
    auto applied = a.apply(args, quarn_engine::edit::SetCalculationOrder{std::move(*next)});
    if (!applied) return std::unexpected(applied.error());
    out = std::move(*applied);
  }
  auto report = calculation_report(a, args);
  if (!report) return std::unexpected(report.error());
  // Merged last, so where a key of the report also occurs in the answer from apply, the report's
  // value stands.
  for (auto& [key, value] : report->items()) out[key] = std::move(value);
  return one(std::move(out));
}

}  // namespace

// The handlers above are local to this file; this table is how they are reached by name.
void add_form_order(Table& t) {
  t.insert({"form_tab_order", form_tab_order});
  t.insert({"form_calculation_order", form_calculation_order});
}

}  // namespace quarn_automation::families
