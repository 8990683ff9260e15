/*
 * Finds nodes in the flat form tree and reads short texts from a script, such as numbers and
 * presence words. The name lookups skip removed children with all that lies below them, return
 * indices in tree order and leave the tree unchanged. resolve_som drives them: it takes an
 * optional prefix, then turns a list of current nodes into the next one for each step of the
 * expression.
 */
#include "quarn_js/xfa/nodes.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "quarn_js/xfa/model.hpp"

namespace quarn_js::xfa::nodes {

namespace {

constexpr std::uint32_t kMaxDescent = 65;

// Depth-first search that doesn't look inside a match: with an item inside an item, the outer one
// is returned and the inner one isn't. The caller must make sure that at is in range.
void collect_named(const std::vector<host::HNode>& nodes, std::size_t at, std::string_view name,
                   std::uint32_t level, std::vector<std::size_t>& out) {
  if (level > kMaxDescent) return;
  for (const std::size_t child : nodes[at].children) {
    if (child >= nodes.size() || nodes[child].removed) continue;
    if (nodes[child].name == name) {
      out.push_back(child);
    } else {
      collect_named(nodes, child, name, level + 1, out);
    }
  }
}

}  // namespace

// Looks at direct children in child order, so an entry's place in the result is its position among
// the live instances. XHost's adding and removing of instances relies on this.
std::vector<std::size_t> instances(const std::vector<host::HNode>& nodes, std::size_t parent,
                                   std::string_view name) {
  std::vector<std::size_t> out;
  if (parent >= nodes.size()) return out;
  for (const std::size_t child : nodes[parent].children) {
    if (child < nodes.size() && !nodes[child].removed && nodes[child].name == name) out.push_back(child);
  }
  return out;
}

namespace {

// An unnamed container (or one named like "#subform") adds no step to the
// SOM expressions below it, so names are looked up through it.
bool adds_no_step(const host::HNode& node) { return node.name.empty() || node.name.front() == '#'; }

// Tests for a match before passing through, so a container named #subform is found when that name
// is asked for. A named container that doesn't match isn't entered.
void collect_through(const std::vector<host::HNode>& nodes, std::size_t at, std::string_view name,
                     std::uint32_t level, std::vector<std::size_t>& out) {
  for (const std::size_t child : nodes[at].children) {
    if (child >= nodes.size() || nodes[child].removed) continue;
    if (nodes[child].name == name) {
      out.push_back(child);
    } else if (adds_no_step(nodes[child]) && level < kMaxDescent) {
      collect_through(nodes, child, name, level + 1, out);
    }
  }
}

}  // namespace

std::vector<std::size_t> named_through(const std::vector<host::HNode>& nodes, std::size_t parent,
                                       std::string_view name) {
  std::vector<std::size_t> out;
  // An empty name is refused because it would equal the name of every unnamed container.
  if (parent >= nodes.size() || name.empty()) return out;
  collect_through(nodes, parent, name, 1, out);
  return out;
}

std::vector<std::size_t> descendants_named(const std::vector<host::HNode>& nodes, std::size_t start,
                                           std::string_view name) {
  std::vector<std::size_t> out;
  if (start >= nodes.size()) return out;
  collect_named(nodes, start, name, 1, out);
  return out;
}

}  // namespace quarn_js::xfa::nodes

namespace quarn_js::xfa::nodes {

namespace {

constexpr std::size_t kMaxSteps = 64;
constexpr std::size_t kMaxAncestors = 64;

struct Prefix {
  std::string_view text;
  bool form_root;  // else the starting node
};

constexpr Prefix kPrefixes[] = {
    {"$form", true},  {"xfa.form", true}, {"$record", true}, {"xfa.datasets.data", true},
    {"xfa.record", true}, {"$", false},   {"this", false},
};

// "*" is every candidate; an unsigned decimal (one optional "+", leading
// zeros allowed) within 64 bits is a position; anything else selects none.
struct Pick {
  bool all = false;
  std::optional<std::uint64_t> position;
};

// Reads +007 as 7 and selects nothing for -1, 1.5 or an empty text.
Pick read_index(std::string_view text) {
  if (text == "*") return Pick{.all = true};
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return {};
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return {};
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so the value can't wrap: 18446744073709551616 is refused at its
    // last digit, because 1844674407370955161 is more than (UINT64_MAX - 6) / 10.
    if (value > (UINT64_MAX - digit) / 10) return {};
    value = value * 10 + digit;
  }
  return Pick{.position = value};
}

}  // namespace

// Returns the first live direct child with the name. Unlike named_through, it doesn't look through
// unnamed containers.
std::optional<std::size_t> child_named(const std::vector<host::HNode>& nodes, std::size_t parent,
                                       std::string_view name) {
  if (parent >= nodes.size()) return std::nullopt;
  for (const std::size_t child : nodes[parent].children) {
    if (child < nodes.size() && !nodes[child].removed && nodes[child].name == name) return child;
  }
  return std::nullopt;
}

// Returns the matching nodes without duplicates. An index counts within the candidates of one
// current node, not over the whole list: row[*].cell[1] yields the second cell of each row that
// has one. Blank text returns from itself, without a range check.
std::vector<std::size_t> resolve_som(const std::vector<host::HNode>& nodes, std::size_t from,
                                     std::string_view expression) {
  std::string_view rest = model::trim_white(expression);
  if (rest.empty()) return {from};

  std::vector<std::size_t> current{from};
  for (const Prefix& prefix : kPrefixes) {
    if (!rest.starts_with(prefix.text)) continue;
    const std::string_view after = rest.substr(prefix.text.size());
    // A prefix counts when the text ends there or goes on with a dot or bracket. So this.a begins
    // at the starting node, while thisField is an ordinary name, and $ doesn't swallow the start
    // of $form.
    if (!after.empty() && after.front() != '.' && after.front() != '[') continue;
    // Index 0 is the Form node that XHost puts at the front of the vector.
    current = {prefix.form_root ? std::size_t{0} : from};
    rest = after;
    break;
  }
  if (rest.empty()) return current;

  for (std::size_t step = 0; step < kMaxSteps && !rest.empty(); ++step) {
    // Must be read before the next line strips the dots that mark a descendant step.
    const bool descendant = rest.starts_with("..");
    while (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
    // find_first_of gives npos when no dot or bracket follows, and min turns that into the rest of
    // the text.
    const std::size_t name_end = std::min(rest.find_first_of(".["), rest.size());
    const std::string_view name = model::trim_white(rest.substr(0, name_end));
    rest.remove_prefix(name_end);
    std::optional<std::string_view> index_text;
    if (!rest.empty() && rest.front() == '[') {
      const std::size_t close = rest.find(']');
      if (close == std::string_view::npos) {
        // An unclosed bracket takes all remaining text as its index, so a[2 reads like a[2].
        index_text = model::trim_white(rest.substr(1));
        rest = {};
      } else {
        index_text = model::trim_white(rest.substr(1, close - 1));
        rest.remove_prefix(close + 1);
      }
    }
    // Without brackets the first match is taken, so a means a[0]. Brackets with unreadable text
    // give an empty Pick, which selects nothing.
    const Pick pick = index_text ? read_index(*index_text) : Pick{.position = 0};

    // A set beside the list keeps a wide step (x[*] over a large form)
    // linear in the candidates.
    std::vector<std::size_t> next;
    std::unordered_set<std::size_t> taken;
    auto take = [&](std::size_t index) {
      if (taken.insert(index).second) next.push_back(index);
    };
    for (const std::size_t at : current) {
      // A trailing dot leaves an empty name, so that step finds nothing.
      if (at >= nodes.size() || name.empty()) continue;
      // Goes up one level, ignores an index and takes precedence over a child that has this name.
      // Several nodes under one parent yield it once, through take.
      if (name == "parent") {
        if (nodes[at].parent) take(*nodes[at].parent);
        continue;
      }
      std::vector<std::size_t> candidates;
      if (descendant) {
        candidates = descendants_named(nodes, at, name);
      } else {
        candidates = named_through(nodes, at, name);
        std::optional<std::size_t> up = nodes[at].parent;
        // The first step alone climbs, stopping at the nearest ancestor that knows the name: from
        // a field in row[1], price finds the one in that row before any further out. Later steps
        // don't climb, so a wrong name there gives an empty result.
        for (std::size_t climbed = 0; step == 0 && candidates.empty() && up && *up < nodes.size() &&
                                      climbed < kMaxAncestors;
             ++climbed) {
          candidates = named_through(nodes, *up, name);
          up = nodes[*up].parent;
        }
      }
      if (pick.all) {
        for (const std::size_t c : candidates) take(c);
      } else if (pick.position && *pick.position < candidates.size()) {
        take(candidates[static_cast<std::size_t>(*pick.position)]);
      }
    }
    current = std::move(next);
    if (current.empty()) return current;
  }
  return current;
}

// Checks the form by hand first, because from_chars would also accept words such as inf and nan.
// 12, -0.5, .5 and 1e3 pass; +5, 007 and 1e do not.
std::optional<double> numeric_value(std::string_view text) {
  text = model::trim_white(text);
  if (text.empty() || text.front() == '+') return std::nullopt;
  if (text.size() > 1 && text.front() == '0' && !text.starts_with("0.")) return std::nullopt;
  // Optional minus, digits with an optional fraction, optional exponent.
  std::size_t i = 0;
  if (text[i] == '-') ++i;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // Digits on both sides of the point are counted together, so 5. passes while a lone minus or
  // point is refused.
  if (mantissa == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // 1e999 has a valid form but doesn't fit a double, so it gives nullopt rather than infinity.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

namespace {

constexpr std::string_view kUnmodelled[] = {
    "assist",   "bind",      "border",    "borderColor", "calculate",  "caption",   "colSpan",
    "dataNode", "defaultValue", "desc",   "editValue",   "event",      "extras",    "fillColor",
    "font",     "fontColor", "format",    "h",           "items",      "keep",      "layout",
    "locale",   "margin",    "maxH",      "maxW",        "minH",       "minW",      "model",
    "oneOfChild", "para",    "relevant",  "selectedIndex", "traversal", "ui",       "validate",
    "w",        "x",         "y",
};
constexpr std::string_view kPresences[] = {"hidden", "visible", "inactive", "invisible"};
constexpr std::string_view kAccesses[] = {"open", "readOnly", "protected", "nonInteractive"};

// Exact, case-sensitive comparison: readonly doesn't match readOnly.
template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view key) {
  return std::find(std::begin(list), std::end(list), key) != std::end(list);
}

}  // namespace

bool is_unmodelled(std::string_view key) { return listed(kUnmodelled, key); }
bool is_presence(std::string_view text) { return listed(kPresences, text); }
bool is_access(std::string_view text) { return listed(kAccesses, text); }

}  // namespace quarn_js::xfa::nodes
