/*
 * Works out the order in which calculated fields run, compares it with what each one reads, and
 * writes the form's CO array. run_order merges the CO entries with calculated fields missing from
 * them; calculation_order builds a dependency graph on top, reports issues and suggests an order.
 * set_calculation_order turns names back into references and, like keep_listed, stores them
 * through write_co. Two kinds of index are in play: positions in the field list and positions in
 * the run order, linked by each entry's `position`.
 */
#include "quarn_forms/calc_order.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <queue>
#include <unordered_map>
#include <unordered_set>

#include "quarn_forms/af/calc.hpp"
#include "quarn_forms/author/tree.hpp"
#include "quarn_forms/read.hpp"

namespace quarn_forms::calc_order {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

// Reads of a parent name match all of its descendants; this bounds the work
// on forms where many calculations read a parent with many descendants.
constexpr std::size_t kMatchBudget = 1048576;

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Joins the names from the parsed calculation with those found in its script; a name in both is
// kept once, at its first place.
std::vector<std::string> reads_of(const Field& field) {
  std::vector<std::string> out = field.actions.calculate.reads();
  if (field.actions.calculate_script) {
    for (auto& name : af::calc::calculation_reads(*field.actions.calculate_script))
      out.push_back(std::move(name));
  }
  std::unordered_set<std::string> seen;
  std::vector<std::string> unique;
  for (auto& name : out) {
    // insert copies the name into `seen`, so moving it afterwards is fine.
    if (seen.insert(name).second) unique.push_back(std::move(name));
  }
  return unique;
}

// Strongly connected components of the graph, searched from node 0, 1, 2...
// with an explicit stack so that no recursion depends on the form's size.
std::vector<std::size_t> components(const std::vector<std::vector<std::size_t>>& edges) {
  const std::size_t n = edges.size();
  constexpr std::size_t kUnset = static_cast<std::size_t>(-1);
  // `index` is the order of discovery and `low` the smallest index known to be reachable on the
  // stack. For the edges 0 to 1, 1 to 0 and 2 to 0 the resulting components are 0, 0, 1.
  std::vector<std::size_t> index(n, kUnset), low(n, 0), component(n, kUnset);
  std::vector<bool> on_stack(n, false);
  std::vector<std::size_t> stack;
  std::size_t next_index = 0, next_component = 0;
  struct Frame {
    std::size_t node;
    std::size_t edge;
  };
  for (std::size_t start = 0; start < n; ++start) {
    if (index[start] != kUnset) continue;
    std::vector<Frame> frames{{start, 0}};
    index[start] = low[start] = next_index++;
    stack.push_back(start);
    on_stack[start] = true;
    while (!frames.empty()) {
      auto& frame = frames.back();
      // push_back on `frames` below may move the storage `frame` refers to. The node is therefore
      // copied and the edge counter advanced before a new frame is pushed.
      const std::size_t v = frame.node;
      if (frame.edge < edges[v].size()) {
        const std::size_t w = edges[v][frame.edge++];
        if (index[w] == kUnset) {
          index[w] = low[w] = next_index++;
          stack.push_back(w);
          on_stack[w] = true;
          frames.push_back({w, 0});
        } else if (on_stack[w]) {
          // A visited node that has left the stack belongs to a finished component and must not
          // lower `low`.
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      // Nothing below v on the stack is reachable from it, so v and all nodes above it form one
      // component.
      if (low[v] == index[v]) {
        while (true) {
          std::size_t w = stack.back();
          stack.pop_back();
          on_stack[w] = false;
          component[w] = next_component;
          if (w == v) break;
        }
        ++next_component;
      }
      frames.pop_back();
      if (!frames.empty()) {
        auto parent = frames.back().node;
        // Hands the finished node's result to the node that led to it, as a return from recursion
        // would.
        low[parent] = std::min(low[parent], low[v]);
      }
    }
  }
  return component;
}

// Whether `name`, or a name below it ("name." + more), is in the sorted list.
bool names_exist(const std::vector<std::string>& sorted, const std::string& name) {
  // Two searches are needed because other names can sort between a name and its descendants: "a-b"
  // comes after "a" but before "a.b". With only "ab" in the list, "a" does not exist.
  auto it = std::lower_bound(sorted.begin(), sorted.end(), name);
  if (it != sorted.end() && *it == name) return true;
  std::string prefix = name + ".";
  it = std::lower_bound(sorted.begin(), sorted.end(), prefix);
  return it != sorted.end() && starts_with(*it, prefix);
}

}  // namespace

bool is_calculated(const Field& field) {
  return !field.actions.calculate.is_none() || field.actions.calculate_script.has_value();
}

// Returns a copy of the elements as stored, without resolving them. A missing form, a missing CO
// or a value that is not an array all give an empty list.
std::vector<Object> co_entries(const Document& document) {
  auto form = read::acroform(document);
  if (!form) return {};
  auto co = form->get("CO");
  if (!co) return {};
  auto held = document.resolve(*co);
  if (auto array = held->as_array()) return *array;
  return {};
}

// Listed fields come first in CO order, then the unlisted calculated ones in field order. With
// calculated A and B, plain C and a CO of B, C, B, the entries are B (listed) and A (unlisted),
// and C and the second B are stray.
RunOrder run_order(const Document& document, const std::vector<Field>& fields) {
  RunOrder out;
  std::unordered_map<ObjRef, std::size_t> positions;
  // emplace keeps the first index if two fields share an object.
  for (std::size_t i = 0; i < fields.size(); ++i) positions.emplace(fields[i].object, i);
  std::vector<bool> placed(fields.size(), false);
  for (const auto& entry : co_entries(document)) {
    auto ref = entry.as_ref();
    if (!ref) {
      out.stray.emplace_back("not a reference");
      continue;
    }
    auto it = positions.find(*ref);
    if (it == positions.end()) {
      out.stray.push_back(fmt::format("{} {} R", ref->num, ref->generation));
      continue;
    }
    const std::size_t p = it->second;
    if (is_calculated(fields[p]) && !placed[p]) {
      out.entries.push_back({p, true});
      placed[p] = true;
    } else {
      // Reached for a field without a calculation and for a repeated entry.
      out.stray.push_back(fields[p].name);
    }
  }
  for (std::size_t p = 0; p < fields.size(); ++p) {
    if (is_calculated(fields[p]) && !placed[p]) out.entries.push_back({p, false});
  }
  return out;
}

// `reads`, `deps`, `component` and `suggested` all use run-order positions, the same as
// out.fields. Go through order.entries[p].position to reach `fields`.
CalculationOrder calculation_order(const Document& document, const std::vector<Field>& fields) {
  CalculationOrder out;
  auto order = run_order(document, fields);
  out.stray = std::move(order.stray);
  const std::size_t k = order.entries.size();
  std::vector<std::vector<std::string>> reads(k);
  for (std::size_t p = 0; p < k; ++p) {
    const Field& f = fields[order.entries[p].position];
    reads[p] = reads_of(f);
    out.fields.push_back({f.name, reads[p], {}, f.object, order.entries[p].listed});
  }

  // Calculated names sorted by bytes, ties in run order.
  std::vector<std::pair<std::string_view, std::size_t>> index;
  index.reserve(k);
  // The views point into the names in out.fields, so that vector must not grow, nor its names
  // change, while `index` is in use.
  for (std::size_t p = 0; p < k; ++p) index.emplace_back(out.fields[p].name, p);
  std::sort(index.begin(), index.end());

  std::vector<std::vector<std::size_t>> deps(k);
  // Each match costs one. Once it is spent, the remaining reads add no dependencies, though their
  // names stay in `reads`.
  std::size_t budget = kMatchBudget;
  for (std::size_t p = 0; p < k && budget > 0; ++p) {
    for (const auto& r : reads[p]) {
      if (budget == 0) break;
      // Position 0 makes the search key sort no later than any entry of the same name, so the
      // first of several equal names is found.
      auto it = std::lower_bound(index.begin(), index.end(), std::pair<std::string_view, std::size_t>(r, 0));
      for (; it != index.end() && it->first == r && budget > 0; ++it, --budget) deps[p].push_back(it->second);
      const std::string prefix = r + ".";
      // Descendants are adjacent in the sorted index: reading "total" matches "total.x" but not
      // "totals".
      it = std::lower_bound(index.begin(), index.end(), std::pair<std::string_view, std::size_t>(prefix, 0));
      for (; it != index.end() && starts_with(it->first, prefix) && budget > 0; ++it, --budget) {
        deps[p].push_back(it->second);
      }
    }
  }
  for (auto& d : deps) {
    // Reads of "a" and "a.b" both match the field "a.b"; without this it would be named twice in
    // the issues.
    std::sort(d.begin(), d.end());
    d.erase(std::unique(d.begin(), d.end()), d.end());
  }

  auto component = components(deps);

  std::vector<std::string> all_names;
  all_names.reserve(fields.size());
  for (const auto& f : fields) all_names.push_back(f.name);
  std::sort(all_names.begin(), all_names.end());

  for (std::size_t p = 0; p < k; ++p) {
    auto& issues = out.fields[p].issues;
    for (const auto& r : reads[p]) {
      // Checked against every field, since a calculation may well read one that has no calculation
      // itself.
      if (!names_exist(all_names, r)) issues.push_back({CalculationIssue::MissingField{r}});
    }
    CalculationIssue::Cycle cycle;
    for (auto d : deps[p]) {
      // A field that reads itself also lands here and is named in its own cycle. Outside a loop, d
      // > p means the value is read before it is computed: with p = 0 reading d = 2, field 0 runs
      // too early.
      if (component[d] == component[p])
        cycle.names.push_back(out.fields[d].name);
      else if (d > p)
        issues.push_back({CalculationIssue::RunsTooEarly{out.fields[d].name}});
    }
    if (!cycle.names.empty()) issues.push_back({std::move(cycle)});
    if (!out.fields[p].listed) issues.push_back({CalculationIssue::NotInOrder{}});
    const Field& f = fields[order.entries[p].position];
    if (f.actions.calculate_script && af::calc::reads_built_names(*f.actions.calculate_script)) {
      issues.push_back({CalculationIssue::BuiltNames{}});
    }
  }

  // Run every field after what it reads outside its own loop, otherwise
  // keeping the present order; loops never block.
  std::vector<std::size_t> waiting(k, 0);
  std::vector<std::vector<std::size_t>> dependents(k);
  for (std::size_t p = 0; p < k; ++p) {
    for (auto d : deps[p]) {
      // Skipping edges inside a component leaves a graph without cycles, so fields in a loop do
      // not wait for each other.
      if (component[d] == component[p]) continue;
      ++waiting[p];
      dependents[d].push_back(p);
    }
  }
  // The smallest position is taken first, which keeps unrelated fields in their present order. If
  // 0 reads 2 and 1 reads nothing calculated, the result is 1, 2, 0.
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
  for (std::size_t p = 0; p < k; ++p) {
    if (waiting[p] == 0) ready.push(p);
  }
  std::vector<bool> taken(k, false);
  while (!ready.empty()) {
    auto p = ready.top();
    ready.pop();
    taken[p] = true;
    out.suggested.push_back(p);
    for (auto g : dependents[p]) {
      if (--waiting[g] == 0) ready.push(g);
    }
  }
  for (std::size_t p = 0; p < k; ++p) {
    if (!taken[p]) out.suggested.push_back(p);
  }
  return out;
}

// Names in suggested order, in the form set_calculation_order accepts. Fields sharing a name give
// it once each.
std::vector<std::string> CalculationOrder::fixed() const {
  std::vector<std::string> out;
  for (auto p : suggested) {
    if (p < fields.size()) out.push_back(fields[p].name);
  }
  return out;
}

// True if writing the suggested order would alter CO: stray entries go, unlisted fields are added
// or positions change. Cycles and missing names do not count, as reordering cannot remove them.
bool CalculationOrder::fixable() const {
  if (!stray.empty()) return true;
  for (const auto& f : fields) {
    if (!f.listed) return true;
  }
  for (std::size_t i = 0; i < suggested.size(); ++i) {
    if (suggested[i] != i) return true;
  }
  return false;
}

// Calculated fields left out of `names` are appended in their present order: with A, B, C in
// place, the names C, A give C, A, B. All names are checked before anything is written, so a bad
// one leaves CO as it was.
std::expected<void, FormError> set_calculation_order(Document& document,
                                                     const std::vector<std::string>& names) {
  auto read = read::enumerate(document);
  if (!read) return std::unexpected(read.error());
  const auto& fields = read->fields;
  auto order = run_order(document, fields);
  // Several fields may share a name; each mention takes the next one in run order, and a mention
  // beyond the last is an error.
  std::map<std::string, std::deque<std::size_t>> queues;
  for (std::size_t p = 0; p < order.entries.size(); ++p) {
    queues[fields[order.entries[p].position].name].push_back(p);
  }
  std::vector<bool> used(order.entries.size(), false);
  std::vector<Object> entries;
  for (const auto& name : names) {
    auto it = queues.find(name);
    if (it != queues.end()) {
      if (it->second.empty())
        return std::unexpected(FormError::invalid(fmt::format("{} is in the order twice", name)));
      auto p = it->second.front();
      it->second.pop_front();
      used[p] = true;
      entries.emplace_back(fields[order.entries[p].position].object);
      continue;
    }
    // Separates a field that exists without a calculation from a name that no field has.
    bool exists =
        std::any_of(fields.begin(), fields.end(), [&](const Field& f) { return f.name == name; });
    if (exists) return std::unexpected(FormError::invalid(fmt::format("{} has no calculation", name)));
    return std::unexpected(FormError::no_field(name));
  }
  for (std::size_t p = 0; p < order.entries.size(); ++p) {
    if (!used[p]) entries.emplace_back(fields[order.entries[p].position].object);
  }
  return write_co(document, entries);
}

// Replaces the whole CO array, so callers pass every entry that is to remain. An empty list
// removes the key instead of storing an empty array.
std::expected<void, FormError> write_co(Document& document, const std::vector<Object>& entries) {
  auto form = author::tree::ensure_form(document);
  if (!form) return std::unexpected(form.error());
  auto current = document.get(*form);
  if (!current || !current->dict_or_stream_dict()) {
    return std::unexpected(FormError::cos(quarn_cos::CosError::not_dictionary(*form)));
  }
  // The change is made on a copy and stored under the same reference, which keeps the form's other
  // keys.
  Object copy = *current;
  auto* dict = copy.dict_or_stream_dict_mut();
  if (entries.empty())
    dict->remove("CO");
  else
    dict->set("CO", Object(Array(entries.begin(), entries.end())));
  if (auto r = document.set_existing(form->num, form->generation, std::move(copy)); !r) {
    return std::unexpected(FormError::cos(r.error()));
  }
  return {};
}

// Returns without writing if the field is already in the wanted state. Adding puts it last;
// removing drops every entry that refers to it and leaves the others, stray ones included, in
// order.
std::expected<void, FormError> keep_listed(Document& document, ObjRef field, bool listed) {
  auto entries = co_entries(document);
  auto refers = [&](const Object& o) { return o.as_ref() == std::optional<ObjRef>(field); };
  bool present = std::any_of(entries.begin(), entries.end(), refers);
  if (listed) {
    if (present) return {};
    entries.emplace_back(field);
  } else {
    if (!present) return {};
    std::erase_if(entries, refers);
  }
  return write_co(document, entries);
}

}  // namespace quarn_forms::calc_order
