// What the calculation-order panel lists: rows, links and loop groups built
// from the form library's analysis, and the small text helpers of its cards.

#include <algorithm>
#include <map>
#include <set>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/tools/calc_order_ui/calc_order_ui.hpp"
#include "quarn_forms/af/format.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::tools::calc_order_ui {

namespace co = quarn_forms::calc_order;
using quarn_forms::Field;
using Issue = co::CalculationIssue;

namespace {

// The limit counts decoded UTF-8 characters, not bytes, so a line of one_line can be longer than
// 200 bytes.
constexpr std::size_t kOneLineChars = 200;
// Seven or more names are cut to the first six and an ellipsis; six are still written out in full.
constexpr std::size_t kNamesShown = 6;

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Tries the simple operation, then the notation, then the script, and returns the first that is
// present. is_script turns true only once a script line with text is found, so an empty result
// never carries the script mark.
std::string formula_of(const Field& field, bool& is_script) {
  using quarn_forms::af::Calculate;
  using quarn_forms::af::SimpleOp;
  is_script = false;
  const Calculate& calc = field.actions.calculate;
  if (const auto* simple = std::get_if<Calculate::Simple>(&calc.value)) {
    static constexpr std::string_view kOps[] = {"sum", "product", "average", "min", "max"};
    std::string out = "= ";
    // The names must stand in the order of the SimpleOp values. A value past 4 is clamped and
    // reads "max" instead of indexing past the array.
    out += kOps[std::min<std::size_t>(static_cast<std::size_t>(simple->op), 4)];
    out += '(';
    for (std::size_t i = 0; i < simple->fields.size(); ++i) {
      if (i) out += ", ";
      out += simple->fields[i];
    }
    out += ')';
    return one_line(out);
  }
  if (const auto* notation = std::get_if<Calculate::Notation>(&calc.value)) return one_line("= " + notation->text);
  if (field.actions.calculate_script) {
    std::string_view script = *field.actions.calculate_script;
    // Looks for the first script line that holds more than whitespace. In "\r\n" the second
    // character ends an empty line of its own, which one_line returns as nothing and the loop
    // passes over.
    while (!script.empty()) {
      const std::size_t end = script.find_first_of("\r\n");
      const std::string line = one_line(script.substr(0, end));
      if (!line.empty()) {
        is_script = true;
        return line;
      }
      if (end == std::string_view::npos) break;
      script.remove_prefix(end + 1);
    }
  }
  return {};
}

// A text field shows its first value as its own format would print it; other kinds supply their
// display text themselves. Both are squeezed to one line for the row.
std::string value_of(const Field& field) {
  if (field.kind == quarn_forms::FieldKind::Text) {
    if (field.values.empty()) return {};
    return one_line(quarn_forms::af::format::format_value(field.actions.format, field.values.front()));
  }
  return one_line(field.display_value());
}

// With cycle set, the name may stand anywhere in the list of a Cycle issue; otherwise it must be
// the one name of a RunsTooEarly issue.
bool named_in(const co::CalculatedField& f, std::string_view name, bool cycle) {
  for (const Issue& issue : f.issues) {
    if (cycle) {
      if (const auto* c = std::get_if<Issue::Cycle>(&issue.value))
        if (std::find(c->names.begin(), c->names.end(), name) != c->names.end()) return true;
    } else if (const auto* e = std::get_if<Issue::RunsTooEarly>(&issue.value); e && e->name == name) {
      return true;
    }
  }
  return false;
}

}  // namespace

// A focus without an object stands for the whole field, so each object with that name matches.
// With an object, both name and object must agree.
bool FocusLinks::is_focus(std::string_view name, quarn_cos::object::ObjRef object) const {
  return name == focus.name && (!focus.object || *focus.object == object);
}

bool FocusLinks::in_focus(std::string_view name, quarn_cos::object::ObjRef object) const {
  return is_focus(name, object) || reads.contains(std::string(name)) || readers.contains(object);
}

// Keeps indices into links, not copies, so the result is only meaningful beside the same list. For
// a link where B reads A, focus B puts A into reads, and focus A puts B's object into readers. A
// field that reads itself lands in both.
FocusLinks focus_links(std::span<const Link> links, const Focus& focus) {
  FocusLinks out;
  out.focus = focus;
  for (std::size_t i = 0; i < links.size(); ++i) {
    const Link& l = links[i];
    // A link holds no object for the field being read, so this side can only compare names, while
    // the reading side can also tell widgets apart.
    const bool read = l.reads == focus.name;
    const bool reading = l.field == focus.name && (!focus.object || l.field_ref == *focus.object);
    if (!read && !reading) continue;
    out.links.push_back(i);
    if (reading) out.reads.insert(l.reads);
    if (read) out.readers.insert(l.field_ref);
  }
  return out;
}

std::vector<Step> steps(const Listed& listed) {
  std::vector<Step> out;
  // Rows and order fields are paired by index, so the shorter list sets how many pairs can be
  // made.
  const std::size_t n = std::min(listed.order.fields.size(), listed.rows.size());
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back({i, listed.order.fields[i].object, listed.rows[i].status});
  return out;
}

std::string overlay_text(const Listed& listed, const Focus& focus) {
  auto add = [](std::vector<std::string>& list, const std::string& name) {
    if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
  };
  const auto same_widget = [&](const quarn_cos::object::ObjRef& object) {
    return !focus.object || *focus.object == object;
  };
  std::vector<std::string> reads, readers, missing;
  bool built = false;
  for (const Link& link : listed.links) {
    if (link.field == focus.name && same_widget(link.field_ref)) add(reads, link.reads);
    if (link.reads == focus.name) add(readers, link.field);
  }
  // Missing names come from the issues, because build_listed makes links only to names the form
  // has.
  for (const auto& field : listed.order.fields) {
    if (field.name != focus.name || !same_widget(field.object)) continue;
    for (const auto& issue : field.issues) {
      if (const auto* gone = std::get_if<co::CalculationIssue::MissingField>(&issue.value)) add(missing, gone->name);
      if (std::holds_alternative<co::CalculationIssue::BuiltNames>(issue.value)) built = true;
    }
  }
  // Missing fields are read too, so they join the first sentence before it is written; add skips a
  // name already there.
  for (const auto& name : missing) add(reads, name);

  const i18n::Lang lang = i18n::current();
  std::vector<std::string> lines;
  const std::pair<std::string, std::string> field{"field", focus.name};
  if (!reads.empty())
    lines.push_back(i18n::fmt(i18n::t("{field} reads {fields}"), {field, {"fields", names(reads)}}));
  else if (built)
    lines.push_back(i18n::fmt(i18n::t("{field} reads fields named as it runs"), {field}));
  else
    lines.push_back(i18n::fmt(i18n::t("{field} reads no other field"), {field}));
  if (!missing.empty())
    lines.push_back(i18n::fmt(i18n::trn(lang, missing.size(), "{fields} is missing", "{fields} are missing"),
                              {{"fields", names(missing)}}));
  // With no known reads, the first sentence has already said that names are built at run time, so
  // this one would repeat it.
  if (built && !reads.empty()) lines.push_back(i18n::t("Some names are built as it runs"));
  if (!readers.empty())
    lines.push_back(i18n::fmt(i18n::trn(lang, readers.size(), "{fields} reads it", "{fields} read it"),
                              {{"fields", names(readers)}}));
  else
    lines.push_back(i18n::t("No field reads it"));
  std::string text;
  for (const auto& line : lines) text += (text.empty() ? "" : " \u00B7 ") + line;
  return text;
}

// One name stands alone, two to six end in the translated "{names} and {last}", such as "A, B and
// C", and longer lists are cut without the "and".
std::string names(std::span<const std::string> list) {
  if (list.empty()) return {};
  if (list.size() == 1) return list.front();
  auto joined = [&](std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out += ", ";
      out += list[i];
    }
    return out;
  };
  if (list.size() > kNamesShown) return joined(kNamesShown) + ", \u2026";
  return i18n::fmt(i18n::t("{names} and {last}"),
                   {{"names", joined(list.size() - 1)}, {"last", list.back()}});
}

// Squeezes each run of whitespace into one space and drops it at the start and end: " a \n b "
// becomes "a b". Text past the limit is dropped with no ellipsis.
std::string one_line(std::string_view text) {
  std::string out;
  std::size_t chars = 0;
  std::size_t pos = 0;
  bool gap = false;
  while (pos < text.size() && chars < kOneLineChars) {
    if (space(text[pos])) {
      gap = true;
      ++pos;
      continue;
    }
    // The space is written only when another character follows, which is why trailing whitespace
    // leaves no trace. It counts towards the limit like other characters.
    if (gap && !out.empty()) {
      out += ' ';
      if (++chars >= kOneLineChars) break;
    }
    gap = false;
    // The decoder is used only to step pos over one character; the original bytes are copied, so
    // the cut never falls inside a valid sequence.
    const std::size_t start = pos;
    (void)quarn_platform::utf8::next_lossy(text, pos);
    out.append(text.substr(start, pos - start));
    ++chars;
  }
  return out;
}

// Here to is the place in the finished list: with A, B, C, moving 0 to 2 gives B, C, A. Equal or
// out-of-range places give no act, so a caller may pass one past the last row.
std::optional<Act> moved(std::span<const std::string> order, std::size_t from, std::size_t to) {
  if (from == to || from >= order.size() || to >= order.size()) return std::nullopt;
  std::vector<std::string> out(order.begin(), order.end());
  std::string name = std::move(out[from]);
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(from));
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(to), std::move(name));
  return Act{Act::SetOrder{std::move(out)}};
}

std::optional<std::pair<std::size_t, std::array<double, 4>>> first_widget(std::span<const Field> fields,
                                                                          std::string_view name) {
  for (const Field& f : fields) {
    if (f.name != name) continue;
    // The first field of that name decides: without a widget, or without a page on its first
    // widget, the search ends with nothing.
    if (f.widgets.empty() || !f.widgets.front().page) return std::nullopt;
    return std::pair{*f.widgets.front().page, f.widgets.front().rect};
  }
  return std::nullopt;
}

// Makes one row per order field, at the same index, then the links. The order is moved into the
// result last, since both loops still read it.
Listed build_listed(co::CalculationOrder order, std::span<const Field> fields) {
  Listed out;
  // Holds pointers into fields, which are used only during this call.
  std::map<quarn_cos::object::ObjRef, const Field*> by_ref;
  for (const Field& f : fields) by_ref.emplace(f.object, &f);
  out.rows.reserve(order.fields.size());
  for (const co::CalculatedField& c : order.fields) {
    ListedRow row;
    // An order entry with no matching form field keeps an empty value and formula, but still gets
    // its row, so the indices stay in step.
    if (auto it = by_ref.find(c.object); it != by_ref.end()) {
      row.value = value_of(*it->second);
      row.formula = formula_of(*it->second, row.is_script);
    }
    bool missing = false, cycle = false, early = false;
    for (const Issue& issue : c.issues) {
      missing |= std::holds_alternative<Issue::MissingField>(issue.value);
      cycle |= std::holds_alternative<Issue::Cycle>(issue.value);
      early |= std::holds_alternative<Issue::RunsTooEarly>(issue.value);
    }
    // A row shows one status, the first that applies: a field with both a missing name and a loop
    // is listed as Missing.
    row.status = missing ? RowStatus::Missing : cycle ? RowStatus::Loop : early ? RowStatus::TooEarly : RowStatus::Ok;
    out.rows.push_back(std::move(row));
  }

  // Sorted and without duplicates, so a binary search finds a read name and its descendants lie in
  // one stretch after it.
  std::vector<std::string> all;
  all.reserve(fields.size());
  for (const Field& f : fields) all.push_back(f.name);
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  for (const co::CalculatedField& c : order.fields) {
    // Shared by all reads of one field, so reading both "a" and "a.b" links "a.b" once, with the
    // kind of whichever read came first.
    std::set<std::string_view> linked;
    for (const std::string& read : c.reads) {
      // Loop links get 3, links read too early 2 and the rest 0. A loop wins when the name has
      // both issues.
      const std::uint32_t kind = named_in(c, read, true) ? 3 : named_in(c, read, false) ? 2 : 0;
      // The read name itself, then every descendant "read.…", which sort
      // right after it.
      for (auto it = std::lower_bound(all.begin(), all.end(), read); it != all.end(); ++it) {
        const bool same = *it == read;
        if (!same && !(it->size() > read.size() && it->starts_with(read) && (*it)[read.size()] == '.')) {
          // Names between "read" and "read." (such as "read-x") sort
          // before the descendants; only a name past "read/" ends them.
          if (*it > read + "/") break;
          continue;
        }
        if (!linked.insert(*it).second) continue;
        // The cap ends all three loops by way of the two checks below. Rows are complete by then,
        // so only links are cut.
        if (out.links.size() >= kMaxLinks) break;
        out.links.push_back(Link{*it, c.name, c.object, kind});
      }
      if (out.links.size() >= kMaxLinks) break;
    }
    if (out.links.size() >= kMaxLinks) break;
  }
  out.order = std::move(order);
  return out;
}

// Joins fields that name each other in Cycle issues into groups with a parent array. If field 1
// names field 2, parent[2] becomes 1 and both end up in one group.
std::vector<std::vector<std::string>> loops(const co::CalculationOrder& order) {
  const std::size_t n = order.fields.size();
  std::map<std::string_view, std::size_t> index;
  for (std::size_t i = 0; i < n; ++i) index.emplace(order.fields[i].name, i);
  std::vector<std::size_t> parent(n);
  for (std::size_t i = 0; i < n; ++i) parent[i] = i;
  auto find = [&](std::size_t i) {
    for (std::size_t steps = 0; steps < n && parent[i] != i; ++steps) i = parent[i];
    return i;
  };
  for (std::size_t i = 0; i < n; ++i)
    for (const Issue& issue : order.fields[i].issues)
      if (const auto* c = std::get_if<Issue::Cycle>(&issue.value))
        for (const std::string& name : c->names)
          if (auto it = index.find(name); it != index.end()) {
            const std::size_t a = find(i), b = find(it->second);
            // The lower index becomes the root, so parents always point downwards and the chains
            // cannot close into a ring.
            if (a != b) parent[std::max(a, b)] = std::min(a, b);
          }
  std::vector<std::vector<std::string>> groups;
  std::map<std::size_t, std::size_t> group_of_root;
  // Walking in calculation order sorts the groups by their first member, and the members within
  // each. A field without a Cycle issue of its own is left out.
  for (std::size_t i = 0; i < n; ++i) {
    const auto& f = order.fields[i];
    const bool cyclic = std::any_of(f.issues.begin(), f.issues.end(),
                                    [](const Issue& x) { return std::holds_alternative<Issue::Cycle>(x.value); });
    if (!cyclic) continue;
    auto [it, fresh] = group_of_root.emplace(find(i), groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(f.name);
  }
  return groups;
}

}  // namespace quarn_desktop::tools::calc_order_ui
