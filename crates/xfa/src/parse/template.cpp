// The template parser's entry and its container walk: subforms, areas,
// fields, draws, exclusion groups, page sets and page areas.

#include <fmt/format.h>

#include <algorithm>

#include "quarn_xfa/nesting.hpp"
#include "quarn_xfa/parse.hpp"
#include "reading.hpp"
#include "text.hpp"
#include "xdp_tree.hpp"

namespace quarn_xfa::parse {

using detail::attr;

namespace {

constexpr std::uint32_t kMaxOccur = 1000;
constexpr std::size_t kMaxColumns = 256;

// Gives nullopt alike for a missing element, a missing attribute and text that isn't a number, so
// each caller picks its own default for all three.
std::optional<std::int64_t> occur_int(const Element* occur, std::string_view name) {
  if (!occur) return std::nullopt;
  auto value = attr(*occur, name);
  if (!value) return std::nullopt;
  return text::read_signed(text::trim(*value));
}

// Clamps in 64 bits before narrowing, so -5 becomes 0 and 5000000000 becomes 1000; casting first
// would wrap such values into plausible counts.
std::uint32_t clamp_count(std::int64_t n) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(n, 0, kMaxOccur));
}

// The minimum: clamped to 0..1000; absent or unreadable is 1.
std::uint32_t occur_min(const Element* occur) {
  const auto min = occur_int(occur, "min");
  return min ? clamp_count(*min) : 1;
}

// The maximum given `min`: negative is unlimited; absent is `min`, or 1 for 0.
std::optional<std::uint32_t> occur_max(const Element* occur, std::uint32_t min) {
  const auto max = occur_int(occur, "max");
  if (!max) return min == 0 ? 1 : min;
  if (*max < 0) return std::nullopt;
  // Keeps the maximum from falling below the minimum: min 5 with max 2 gives 5. parse_subform
  // relies on this order when it fits the initial count between the two.
  return std::max(clamp_count(*max), min);
}

// A break element without a targetType counts as a page break; with one, just the two values
// tested here do.
bool page_break(const Element& e) {
  const auto target = attr(e, "targetType");
  return !target || *target == "contentArea" || *target == "pageArea";
}

bool any_page_break(const Element& e, std::string_view name) {
  const auto list = children(e, name);
  return std::any_of(list.begin(), list.end(), [](const Element* b) { return page_break(*b); });
}

model::PageArea parse_page_area(const Element& e, Warnings& warnings, std::size_t depth) {
  model::PageArea area;
  if (const Element* medium = child(e, "medium")) {
    // An absent or unreadable size takes the fallback, and the result is held to 1..14400. The
    // lower bound matters below, where the page size is the upper limit of a clamp that starts at
    // 1.
    const auto size = [&](std::string_view name, double fallback) {
      double v = fallback;
      if (auto a = attr(*medium, name)) v = measure(*a).value_or(fallback);
      return std::clamp(v, 1.0, 14400.0);
    };
    area.width = size("short", 612);
    area.height = size("long", 792);
    // The swap comes before the content areas are read, because their default sizes and limits use
    // the turned page. With short 612 and long 792, landscape gives a page 792 wide and 612 high.
    if (attr(*medium, "orientation") == "landscape") std::swap(area.width, area.height);
  }
  for (const Element* c : children(e, "contentArea")) {
    const auto length = [&](std::string_view name) -> std::optional<double> {
      if (auto a = attr(*c, name)) return measure(*a);
      return std::nullopt;
    };
    model::Rect r;
    r.x = length("x").value_or(0);
    r.y = length("y").value_or(0);
    r.w = std::clamp(length("w").value_or(area.width), 1.0, area.width);
    r.h = std::clamp(length("h").value_or(area.height), 1.0, area.height);
    area.content_areas.push_back(r);
  }
  // A page area leaves here with at least one content area; without a contentArea element, the
  // whole page serves as one.
  if (area.content_areas.empty()) area.content_areas.push_back({0, 0, area.width, area.height});
  // Every child is offered to parse_node, which returns nothing for names it doesn't handle, so
  // medium, contentArea and occur drop out here without a test of their own.
  for (const Element* c : e.elements()) {
    if (auto node = parse_node(*c, warnings, depth + 1)) area.nodes.push_back(std::move(*node));
  }
  if (const Element* occur = child(e, "occur")) {
    area.min = occur_min(occur);
    area.max = occur_max(occur, area.min);
  } else {
    // No occur element means none required and no upper limit. That differs from an occur element
    // without attributes, for which occur_min and occur_max give exactly one.
    area.min = 0;
    area.max = std::nullopt;
  }
  if (auto name = attr(e, "name")) area.name = std::string(*name);
  return area;
}

bool is_template(const Element& e) {
  return e.name == "template" && (e.ns.find("xfa-template") != std::string::npos || child(e, "subform"));
}

}  // namespace

// Flattens nested page sets into one list. The set's own page areas come first and those of nested
// sets follow, whatever their order in the document. Sets nested past the depth limit are left
// out, and the depth is shared with parse_node, so page areas holding subforms that hold page sets
// still run into it.
model::PageSet parse_page_set(const Element& element, Warnings& warnings, std::size_t depth) {
  model::PageSet set;
  for (const Element* e : children(element, "pageArea")) set.page_areas.push_back(parse_page_area(*e, warnings, depth));
  if (depth < kMaxContainerDepth) {
    for (const Element* e : children(element, "pageSet")) {
      auto nested = parse_page_set(*e, warnings, depth + 1);
      for (auto& area : nested.page_areas) set.page_areas.push_back(std::move(area));
    }
  }
  return set;
}

// Recurses through parse_node, which holds the depth check; this function has none of its own, so
// new recursion from here must pass depth + 1 as the existing calls do.
model::Subform parse_subform(const Element& element, Warnings& warnings, std::size_t depth) {
  model::Subform s;
  s.common = parse_common(element);
  for (const Element* c : element.elements()) {
    if (c->name == "pageSet") {
      // Assignment, not merging: if a subform has several pageSet children, the last one read
      // stands.
      s.page_set = parse_page_set(*c, warnings, depth + 1);
    } else if (auto node = parse_node(*c, warnings, depth + 1)) {
      s.children.push_back(std::move(*node));
    }
  }
  if (auto widths = attr(element, "columnWidths")) {
    std::size_t at = 0;
    const std::string_view list = *widths;
    // Splits on blanks, with `at` and `end` bounding one word. For "1in 2in" the first pass takes
    // 0..3, the second skips to 4 and takes 4..7. Trailing blanks leave `end` equal to `at`, so
    // nothing is measured. The cap counts the widths stored, not the words read.
    while (at < list.size() && s.column_widths.size() < kMaxColumns) {
      while (at < list.size() && (list[at] == ' ' || list[at] == '\t' || list[at] == '\n' || list[at] == '\r')) ++at;
      std::size_t end = at;
      while (end < list.size() && !(list[end] == ' ' || list[end] == '\t' || list[end] == '\n' || list[end] == '\r'))
        ++end;
      if (end > at) {
        if (auto w = measure(list.substr(at, end - at))) s.column_widths.push_back(*w);
      }
      at = end;
    }
  }
  s.layout = model::Layout::parse(attr(element, "layout"));
  s.events = parse_events(element);
  if (const Element* occur = child(element, "occur")) {
    s.min = occur_min(occur);
    s.max = occur_max(occur, s.min);
    // The initial count is raised to the minimum here and lowered to the maximum below. With min 2
    // and max 5, an initial of 9 becomes 5, 1 becomes 2, and an absent one becomes 2.
    if (auto initial = occur_int(occur, "initial")) s.initial = std::max(clamp_count(*initial), s.min);
    else s.initial = s.min;
    if (s.max) s.initial = std::min(s.initial, *s.max);
  }
  s.break_before = any_page_break(element, "breakBefore");
  // The break element can add a break before the subform but doesn't clear one that breakBefore
  // has already set.
  if (const Element* b = child(element, "break")) {
    const auto before = attr(*b, "before");
    if (before == "contentArea" || before == "pageArea") s.break_before = true;
  }
  s.break_after = any_page_break(element, "breakAfter");
  if (const Element* overflow = child(element, "overflow")) {
    if (auto leader = attr(*overflow, "leader"); leader && !leader->empty()) s.overflow_leader = std::string(*leader);
  }
  return s;
}

// Maps an element name to its node type. An empty result means either a name that isn't a
// container or content node, or an element past the depth limit, whose whole subtree is then
// dropped without a warning.
std::optional<model::Node> parse_node(const Element& element, Warnings& warnings, std::size_t depth) {
  if (depth > kMaxContainerDepth) return std::nullopt;
  const std::string_view name = element.name;
  if (name == "subform") return model::Node(model::Box<model::Subform>(parse_subform(element, warnings, depth)));
  // Read like a subform, but the layout is then forced to Tb, overriding whatever the element's
  // own layout attribute gave.
  if (name == "subformSet") {
    auto s = parse_subform(element, warnings, depth);
    s.layout = model::Layout::Tb;
    return model::Node(model::Box<model::Subform>(std::move(s)));
  }
  if (name == "field") return model::Node(model::Box<model::Field>(parse_field(element, warnings)));
  if (name == "draw") {
    model::Draw d;
    d.common = parse_common(element);
    d.value = parse_value(child(element, "value"), warnings);
    return model::Node(model::Box<model::Draw>(std::move(d)));
  }
  if (name == "area") {
    model::Area a;
    a.common = parse_common(element);
    for (const Element* c : element.elements()) {
      if (auto node = parse_node(*c, warnings, depth + 1)) a.children.push_back(std::move(*node));
    }
    return model::Node(model::Box<model::Area>(std::move(a)));
  }
  if (name == "exclGroup") {
    model::ExclGroup g;
    g.common = parse_common(element);
    // Just the direct field children become members of the group; other child elements aren't
    // turned into nodes.
    for (const Element* f : children(element, "field")) g.fields.push_back(parse_field(*f, warnings));
    g.events = parse_events(element);
    const Element* assist = child(element, "assist");
    g.tool_tip = detail::trimmed_text(assist ? child(*assist, "toolTip") : nullptr);
    g.layout = model::Layout::parse(attr(element, "layout"));
    return model::Node(model::Box<model::ExclGroup>(std::move(g)));
  }
  return std::nullopt;
}

namespace {

// Visits the subform's children first, then the nodes on its page areas, so the roles come out in
// that order.
void subform_roles(const model::Subform& s, std::vector<std::pair<std::string, model::PageRole>>& roles,
                   std::size_t depth) {
  collect_page_roles(s.children, roles, depth + 1);
  if (s.page_set) {
    for (const auto& area : s.page_set->page_areas) collect_page_roles(area.nodes, roles, depth + 1);
  }
}

}  // namespace

// Finds fields whose ready script shows a page number or page count and records the field id with
// its role. It descends through subforms, their page areas and areas; past the depth limit it
// stops quietly.
void collect_page_roles(const std::vector<model::Node>& nodes,
                        std::vector<std::pair<std::string, model::PageRole>>& roles, std::size_t depth) {
  if (depth > kMaxContainerDepth) return;
  for (const auto& node : nodes) {
    if (const auto* s = std::get_if<model::Box<model::Subform>>(&node)) {
      subform_roles(**s, roles, depth);
    } else if (const auto* a = std::get_if<model::Box<model::Area>>(&node)) {
      collect_page_roles((*a)->children, roles, depth + 1);
    } else if (const auto* f = std::get_if<model::Box<model::Field>>(&node)) {
      const auto& events = (*f)->events;
      // Just the first ready or layoutReady script of a field is examined, and a field without an
      // id is skipped because the role is recorded by id.
      const auto ready = std::find_if(events.begin(), events.end(), [](const model::Script& s) {
        return s.activity == "layoutReady" || s.activity == "ready";
      });
      if (ready == events.end() || !(*f)->common.id) continue;
      // The page count is tested first, so a script that mentions both, as for "page 2 of 5", is
      // recorded as PageCount.
      if (ready->source.find("pageCount") != std::string::npos) {
        roles.emplace_back(*(*f)->common.id, model::PageRole::PageCount);
      } else if (ready->source.find("layout.page(") != std::string::npos ||
                 ready->source.find("layout.absPage(") != std::string::npos) {
        roles.emplace_back(*(*f)->common.id, model::PageRole::PageNumber);
      }
    }
  }
}

std::expected<Parsed, XfaError> parse(std::string_view xdp) {
  // Measured on the raw text, so input nested too deeply is refused before a tree is built from
  // it.
  const std::size_t depth = xml_nesting_depth(xdp);
  if (depth > kMaxXmlDepth) {
    return std::unexpected(XfaError::template_unreadable(
        fmt::format("the template nests XML elements {} deep, past the {} the reader accepts", depth, kMaxXmlDepth)));
  }
  auto tree = quarn_xfa::xdp::parse(xdp, kMaxNodes);
  if (!tree) return std::unexpected(XfaError::template_unreadable(fmt::format("template XML: {}", tree.error())));
  const Element& root = **tree;
  // The template may be the document's root or one of its direct children; the first child that
  // qualifies wins. `templ` and `root_subform` point into `tree`, which therefore has to live
  // until the end of this function.
  const Element* templ = is_template(root) ? &root : nullptr;
  if (!templ) {
    for (const Element* c : root.elements()) {
      if (is_template(*c)) {
        templ = c;
        break;
      }
    }
  }
  if (!templ) return std::unexpected(XfaError::template_unreadable("no <template> element"));
  const Element* root_subform = child(*templ, "subform");
  if (!root_subform) return std::unexpected(XfaError::template_unreadable("the template has no root subform"));

  Parsed out;
  out.form.root = parse_subform(*root_subform, out.warnings, 0);
  // A page set placed directly under the template is a fallback, used when the root subform
  // brought none.
  if (!out.form.root.page_set) {
    if (const Element* set = child(*templ, "pageSet")) out.form.root.page_set = parse_page_set(*set, out.warnings, 0);
  }
  // Saved state comes from the first form packet alone, hence the break. The root's presence is
  // set separately because apply_saved_state is given the root's children, not the root itself.
  // This has to follow parse_subform, which creates the nodes being updated.
  for (const Element* c : root.elements()) {
    if (c->name != "form" || c->ns.find("xfa-form") == std::string::npos) continue;
    if (const Element* saved = child(*c, "subform")) {
      if (auto presence = attr(*saved, "presence")) out.form.root.common.presence = detail::presence_of(presence);
      apply_saved_state(out.form.root.children, *saved, 0);
    }
    break;
  }
  // As over a list holding the root subform alone, without copying it.
  subform_roles(out.form.root, out.form.page_roles, 0);
  return out;
}

}  // namespace quarn_xfa::parse
