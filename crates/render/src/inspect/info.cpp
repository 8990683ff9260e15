// Document information, page labels, bookmarks, page transitions and the
// opening view. Page labels and bookmarks come from structures a hostile
// file can make cyclic, huge or deep: both walks are iterative and bounded.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "inspect/structure_source.hpp"
#include "inspect/text_util.hpp"
#include "quarn_model/number_tree.hpp"
#include "quarn_model/outline.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_cos/page_labels.hpp"
#include "quarn_render/inspect/core.hpp"

namespace quarn_render::inspect::core {

namespace {

// Limits the entries kept, not those looked at.
constexpr std::size_t kCustomEntries = 256;
constexpr std::size_t kLabelBudget = 200000;
constexpr std::uint32_t kNumberTreeDepth = 32;
constexpr std::size_t kRawPrefix = 2050;
constexpr std::size_t kLabelBytes = 1024;
constexpr std::uint64_t kLabelTotal = 4194304;
constexpr std::size_t kOutlineItems = 10000;
constexpr std::size_t kOutlineLevels = 33;

// Takes integers and reals only. The range is left to the callers, which clamp the value or test
// its sign and finiteness.
std::optional<float> number_of(const Object& o) {
  if (o.kind() == Object::Kind::Integer) return static_cast<float>(*o.as_int());
  if (o.kind() == Object::Kind::Real) return static_cast<float>(*o.as_f64());
  return std::nullopt;
}

// Changes ASCII letters only and doesn't depend on the locale, which suffices for roman and
// alphabetic numbers.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// One run of page labels. first is the zero-based index of the page it begins on and start the
// number that page shows. Without a style, its pages show the prefix alone.
struct Range {
  std::uint64_t first = 0;
  std::uint64_t start = 1;
  std::string prefix;
  std::optional<std::string> style;
};

}  // namespace

void Inspector::read_info(DocInfo& info) const {
  // Set before the early returns, so that it holds for files with no information dictionary too.
  info.encrypted = structure_.encrypted();
  const Object* entry = structure_.trailer().get("Info");
  if (!entry) return;
  const Dict* d = dict(*entry);
  if (!d) return;
  info.title = text(*d, "Title");
  info.author = text(*d, "Author");
  info.subject = text(*d, "Subject");
  info.keywords = text(*d, "Keywords");
  info.creator = text(*d, "Creator");
  info.producer = text(*d, "Producer");
  static constexpr std::string_view kStandard[] = {"Title",   "Author",   "Subject",      "Keywords", "Creator",
                                                   "Producer", "CreationDate", "ModDate", "Trapped"};
  std::vector<std::pair<std::string, std::string>> custom;
  for (const auto& [key, value] : *d) {
    if (custom.size() >= kCustomEntries) break;
    // The dates and /Trapped are not copied above, but they are standard keys and so don't belong
    // among the custom ones.
    if (std::find(std::begin(kStandard), std::end(kStandard), key) != std::end(kStandard)) continue;
    const auto* s = resolve(value).as_string();
    if (!s) continue;
    std::string t = detail::trim_nul_and_space(navigation::text_string(s->bytes));
    // Tested after trimming, so a value of nothing but blanks and NULs is left out.
    if (t.empty()) continue;
    custom.emplace_back(detail::utf8_lossy(key), std::move(t));
  }
  info.custom_info = std::move(custom);
}

// Collects the ranges, reads their dictionaries, then labels the pages in one sweep. It relies on
// info.pages already holding physical page numbers as labels: pages no range covers simply keep
// them. Any fatal fault brings those numbers back for all pages and leaves one warning.
void Inspector::read_page_labels(const Dict& catalog, DocInfo& info) const {
  std::optional<structure::Reached> root_reached;
  if (const Object* entry = catalog.get("PageLabels"))
    if (auto r = structure_.dereference(*entry)) root_reached = *r;
  const Dict* root = root_reached ? root_reached->object->dict_or_stream_dict() : nullptr;
  if (!root) return;

  // fatal ends the work and discards every label; notes become warnings while the labels stay.
  std::optional<std::string> fatal;
  std::vector<std::string> notes;
  // The map sorts the ranges by first page whatever order the walk meets them in, and the sweep in
  // phase 3 depends on that order.
  std::map<std::uint64_t, const Dict*> ranges;
  // Strict resolution: a reference that leads nowhere is a fault of the tree.
  auto strict = [&](const Object& o) -> const Object* {
    auto r = structure_.dereference(o);
    return r ? r->object : nullptr;
  };

  // Phase 1: collect the ranges.
  {
    namespace number_tree = quarn_model::number_tree;
    StructureSource source(structure_);
    number_tree::Walk state;
    state.budget = kLabelBudget;
    state.max_depth = kNumberTreeDepth;
    // Kids come off a stack, last first, and a kid that is no dictionary
    // is no node at all: a repeated one is no cycle.
    state.order = number_tree::Walk::Order::LastKidFirst;
    // The lookup can't give null here, as root was reached through the same entry.
    auto walked = number_tree::walk(source, *catalog.get("PageLabels"), 0, state,
                                    [&](const Object& key_value, const Object& range_value) {
                                      const Object* key = strict(key_value);
                                      const Object* value = strict(range_value);
                                      if (!key || !value) {
                                        fatal = "a number tree reference is missing or cyclic";
                                        // Returning false stops the walk; because fatal is already
                                        // set, the check after the walk doesn't replace this
                                        // message.
                                        return false;
                                      }
                                      const Dict* d = value->dict_or_stream_dict();
                                      // A pair with a negative or non-integer key, or a value that
                                      // is no dictionary, is skipped without a note and the walk
                                      // goes on.
                                      if (key->kind() != Object::Kind::Integer || *key->as_int() < 0 || !d) return true;
                                      const auto first = static_cast<std::uint64_t>(*key->as_int());
                                      auto [it, inserted] = ranges.emplace(first, d);
                                      if (!inserted) {
                                        // The pair visited last wins. Keys count from zero and the
                                        // note from one, so a repeated key 4 is reported as page
                                        // 5.
                                        it->second = d;
                                        notes.push_back(fmt::format(
                                            "a range starts on page {} twice; the later one is used", first + 1));
                                      }
                                      return true;
                                    });
    if (!walked && !fatal) {
      // A part the inspector's view can't reach is a reference that leads nowhere.
      fatal = walked.error().kind == number_tree::Fault::Kind::Unreadable ? "a number tree reference is missing or cyclic"
                                                                          : walked.error().message();
    }
  }

  // Phase 2: read the range dictionaries.
  std::vector<Range> list;
  if (!fatal) {
    std::uint64_t prefix_total = 0;
    for (const auto& [first, d] : ranges) {
      Range r;
      r.first = first;
      if (const Object* st = d->get("St")) {
        const Object& s = resolve(*st);
        // A /St below 1 or of another type leaves the start at 1.
        if (s.kind() == Object::Kind::Integer && *s.as_int() >= 1) r.start = static_cast<std::uint64_t>(*s.as_int());
      }
      if (const Object* p = d->get("P")) {
        const Object& po = resolve(*p);
        std::optional<std::string> decoded;
        if (auto s = po.as_string()) {
          // The raw length is tested before decoding, which bounds the work spent on an oversized
          // string.
          if (s->bytes.size() > kRawPrefix) { fatal = "a raw prefix exceeds 2050 bytes"; break; }
          decoded = navigation::text_string(s->bytes);
        } else if (auto n = po.as_name()) {
          if (n->size() > kRawPrefix) { fatal = "a raw prefix exceeds 2050 bytes"; break; }
          decoded = detail::utf8_lossy(*n);
        }
        if (decoded) {
          r.prefix = detail::trim_nul(*decoded);
          // Decoding to UTF-8 can lengthen the text, so the result has its own limit. Phase 3 also
          // needs it: room is kLabelBytes minus this size and would wrap around if the prefix were
          // longer.
          if (r.prefix.size() > kLabelBytes) { fatal = "a decoded prefix exceeds 1024 UTF-8 bytes"; break; }
        }
      }
      // Each prefix may be within its limit and the sum still be large, since a file can hold very
      // many ranges.
      prefix_total += r.prefix.size();
      if (prefix_total > kLabelTotal) { fatal = "decoded prefixes exceed 4 MiB in total"; break; }
      if (const Object* s = d->get("S"))
        if (auto n = resolve(*s).as_name()) r.style = std::string(*n);
      list.push_back(std::move(r));
    }
  }

  // Phase 3: compute the labels, each written to its page at once: every
  // list comes in with each page labelled by its number, which a failure
  // below gives back to the pages labelled, from `labelled_from` to
  // `labelled_to`. A file of 50,000 pages holds no second list of them.
  std::size_t labelled_from = 0, labelled_to = 0;
  if (!fatal) {
    std::set<std::string> noted;
    std::uint64_t label_total = 0;
    std::size_t at = 0;  // the range in effect: the last with first <= i
    bool any = false;
    for (std::size_t i = 0; i < info.pages.size() && !fatal; ++i) {
      // Pages and ranges both ascend, so at only moves forward. With ranges starting at 0 and 4,
      // page index 5 finds at at 2 and uses list[1]. The loop also steps over several ranges at
      // once if need be.
      while (at < list.size() && list[at].first <= i) {
        ++at;
        any = true;
      }
      // Pages before the first range keep their physical numbers.
      if (!any) continue;
      const Range& r = list[at - 1];
      // An unknown style is treated like a missing one: the number stays an empty string and the
      // label is the prefix alone.
      const bool valid = r.style && r.style->size() == 1 && std::string_view("DRrAa").find((*r.style)[0]) != std::string_view::npos;
      // An empty string means there is no number to show, while nullopt means the number didn't
      // fit in the room left.
      std::optional<std::string> number = std::string();
      if (valid) {
        // For a range with first 4 and start 10, page index 6 has offset 2 and shows 12.
        const std::uint64_t offset = i - r.first;
        // Compares by subtraction because the sum itself could wrap; start comes from the file and
        // may be huge.
        if (r.start > UINT64_MAX - offset) { fatal = "a page number overflows"; break; }
        const std::uint64_t n = r.start + offset;
        // Passed to the converters because roman and alphabetic numbers can grow very long for
        // large n.
        const std::size_t room = kLabelBytes - r.prefix.size();
        switch ((*r.style)[0]) {
          case 'D': number = std::to_string(n); break;
          case 'r': number = quarn_cos::page_labels::roman(n, room); break;
          case 'R':
            number = quarn_cos::page_labels::roman(n, room);
            if (number) number = upper(*number);
            break;
          case 'a': number = quarn_cos::page_labels::alpha(n, room); break;
          default:
            number = quarn_cos::page_labels::alpha(n, room);
            if (number) number = upper(*number);
            break;
        }
      }
      if (!number || r.prefix.size() + number->size() > kLabelBytes) {
        std::string note = fmt::format(
            "labels from page {} exceed {} UTF-8 bytes; those pages show their physical page numbers", r.first + 1,
            kLabelBytes);
        // The text depends only on the range, so a range with thousands of failing pages gives one
        // warning.
        if (noted.insert(note).second) notes.push_back(std::move(note));
        continue;
      }
      std::string label = r.prefix + *number;
      // With neither prefix nor number, the page keeps its physical number rather than a blank
      // label.
      if (label.empty()) continue;
      label_total += label.size();
      // Checked before the label is stored, so the page that passes the limit needs no undoing.
      if (label_total > kLabelTotal) { fatal = "custom labels exceed 4 MiB in total"; break; }
      // The two are equal only until the first label is written, since labelled_to is then set
      // past it. This fixes the start of the span that phase 4 restores.
      if (labelled_to == labelled_from) labelled_from = i;
      info.pages[i].label = std::move(label);
      labelled_to = i + 1;
    }
  }

  // Phase 4: all or nothing.
  if (fatal) {
    // Pages inside the span that were skipped get the number they already had, so rewriting them
    // changes nothing.
    for (std::size_t i = labelled_from; i < labelled_to; ++i) info.pages[i].label = std::to_string(i + 1);
    info.warnings.push_back(fmt::format("Page labels were skipped: {}; using physical page numbers.", *fatal));
    return;
  }
  for (const auto& note : notes) info.warnings.push_back(fmt::format("Page labels: {}.", note));
}

// Gathers the bookmarks into a flat list with their levels, then builds the nested list from it.
// The walk is bounded in depth and number, and the rebuilding needs each item to come after its
// parent.
void Inspector::read_outline(const Dict& catalog, DocInfo& info) const {
  const Dict* outlines = dict_entry(catalog, "Outlines");
  if (!outlines) return;
  const Object* first = outlines->get("First");
  if (!first) return;
  std::vector<std::pair<std::size_t, model::OutlineItem>> flat;
  StructureSource source(structure_);
  quarn_model::outline::Limits limits;
  limits.max_depth = kOutlineLevels - 1;
  limits.max_items = kOutlineItems;
  auto walked = quarn_model::outline::walk(source, *first, [&](const quarn_model::outline::Item& at) {
    const Dict* d = at.dict;
    const std::size_t level = at.depth;

    model::OutlineItem item;
    std::optional<model::Destination> target;
    // The item's own /Dest comes first; the action's /D is tried only if that gives no target. An
    // item without a target is still listed.
    if (const Object* dst = d->get("Dest")) target = dest(*dst, 0);
    if (!target)
      if (const Dict* a = dict_entry(*d, "A"))
        if (const Object* ad = a->get("D")) target = dest(*ad, 0);
    if (target) {
      item.page = target->page;
      item.view = target->view;
    }
    if (const Object* c = d->get("Count")) {
      const Object& co = resolve(*c);
      // A positive /Count marks an item shown expanded; zero or a negative one marks it closed.
      item.open = co.kind() == Object::Kind::Integer && *co.as_int() > 0;
    }
    item.title = text(*d, "Title").value_or("");
    if (const Object* c = d->get("C")) {
      if (const auto* arr = resolve(*c).as_array(); arr && arr->size() == 3) {
        // One component that isn't a number discards the whole colour, and the others are clamped,
        // so 1.5 becomes 1. Black is left unset because it is the default.
        std::array<float, 3> rgb{};
        bool ok = true;
        for (std::size_t i = 0; i < 3 && ok; ++i) {
          auto v = number_of(resolve((*arr)[i]));
          if (!v) ok = false;
          else rgb[i] = std::clamp(*v, 0.0f, 1.0f);
        }
        if (ok && !(rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0)) item.color = rgb;
      }
    }
    if (const Object* f = d->get("F")) {
      const Object& fo = resolve(*f);
      if (fo.kind() == Object::Kind::Integer) {
        // Bit 1 of /F is italic and bit 2 bold, so a value of 3 sets both.
        item.italic = (*fo.as_int() & 1) != 0;
        item.bold = (*fo.as_int() & 2) != 0;
      }
    }
    flat.emplace_back(level, std::move(item));
    return true;
  }, limits);
  // Items the limits left out make the list truncated; items that could not
  // be read are logged.
  bool truncated = false;
  for (const auto& gap : walked.gaps) {
    if (gap.kind == quarn_model::outline::Gap::Kind::Unreadable) {
      quarn_platform::log::warn("quarn_render::inspect", "{}", gap.message());
    } else {
      truncated = true;
    }
  }

  // Rebuild the tree: each item is a child of the nearest earlier item one
  // level up.
  std::vector<std::vector<std::size_t>> children(flat.size());
  std::vector<std::size_t> top;
  // Holds the index of the latest item seen at each level. Levels 0, 1, 1, 0, 1 put items 1 and 2
  // under item 0, and item 4 under item 3. An item with nothing yet recorded one level up is left
  // out.
  std::vector<std::optional<std::size_t>> last_at(kOutlineLevels + 1);
  for (std::size_t i = 0; i < flat.size(); ++i) {
    const std::size_t level = flat[i].first;
    if (level == 0) top.push_back(i);
    else if (last_at[level - 1]) children[*last_at[level - 1]].push_back(i);
    last_at[level] = i;
  }
  // The lambda receives itself as self in order to recurse, and the depth is bounded by the
  // outline levels. Each index stands in one list only, top or a single children list, so moving
  // the item out of flat happens once.
  auto build = [&](auto&& self, std::size_t i) -> model::OutlineItem {
    model::OutlineItem item = std::move(flat[i].second);
    item.children.reserve(children[i].size());
    for (auto c : children[i]) item.children.push_back(self(self, c));
    return item;
  };
  std::vector<model::OutlineItem> tree;
  tree.reserve(top.size());
  for (auto i : top) tree.push_back(build(build, i));
  info.outline = std::move(tree);
  info.outline_truncated = truncated;
}

// Records an entry for each page that has a transition or a display duration; info.transitions is
// replaced as a whole.
void Inspector::read_transitions(DocInfo& info) const {
  std::vector<model::Transition> out;
  namespace entries = quarn_cos::document::page_tree;
  for (std::size_t p = 0; p < pages_.size(); ++p) {
    // Asks for either entry, as a page with only /Dur matters too, and avoids reading the
    // dictionaries of pages that hold neither.
    if (!structure_.page_may_hold(p, entries::kTrans | entries::kDur)) continue;
    auto page = structure_.get_dictionary(pages_[p]);
    if (!page) continue;
    const Dict& d = **page;
    model::Transition t;
    t.page = p;
    if (const Object* dur = d.get("Dur"))
      if (auto v = number_of(resolve(*dur)); v && std::isfinite(*v) && *v >= 0) t.duration = *v;
    const Dict* trans = dict_entry(d, "Trans");
    if (!trans) {
      // Without a transition, the page is recorded only for its display duration.
      if (t.duration) out.push_back(t);
      continue;
    }
    const auto style_name = name(*trans, "S");
    t.style = style_name ? model::transition_style_from_name(*style_name) : model::TransitionStyle::Replace;
    // False only when the file gives a name other than "R" that still maps to Replace, which tells
    // an unrecognised style from one really asked for.
    t.style_named = !style_name || *style_name == "R" || *t.style != model::TransitionStyle::Replace;
    if (const Object* e = trans->get("D"))
      if (auto v = number_of(resolve(*e)); v && std::isfinite(*v) && *v >= 0) t.effect_duration = *v;
    // Anything but "V", a missing entry included, means horizontal; likewise anything but "O"
    // below means inward.
    t.horizontal = name(*trans, "Dm") != "V";
    t.inward = name(*trans, "M") != "O";
    // Zero is the default and also what an unsupported angle falls back to: /Di 45 leaves 0 with
    // direction_given set. Only the name "None" clears the direction altogether.
    t.direction = 0;
    if (const Object* di = trans->get("Di")) {
      t.direction_given = true;
      const Object& o = resolve(*di);
      if (o.as_name() == std::optional<std::string_view>("None")) {
        t.direction.reset();
      } else if (o.kind() == Object::Kind::Integer) {
        const std::int64_t a = *o.as_int();
        if (a == 0 || a == 90 || a == 180 || a == 270 || a == 315) t.direction = static_cast<std::uint16_t>(a);
      }
    }
    // Unlike the durations, a scale of zero is refused too.
    if (const Object* ss = trans->get("SS"))
      if (auto v = number_of(resolve(*ss)); v && std::isfinite(*v) && *v > 0) t.fly_scale = *v;
    if (const Object* b = trans->get("B")) t.opaque_backdrop = resolve(*b).as_bool().value_or(false);
    out.push_back(t);
  }
  info.transitions = std::move(out);
}

// Looks at the opening entry twice: for a script, which only raises the flag, and for a
// destination to open at.
void Inspector::read_open_action(const Dict& catalog, DocInfo& info) const {
  const Object* oa = catalog.get("OpenAction");
  if (!oa) return;
  const Object& o = resolve(*oa);
  if (const Dict* d = o.dict_or_stream_dict())
    if (name(*d, "S") == "JavaScript") info.has_javascript = true;
  const Object* candidate = &o;
  if (const Dict* d = o.as_dict()) {
    // A dictionary is an action, not a destination, so only the /D of a GoTo is followed. Any
    // other kind of object is tried as a destination itself.
    candidate = nullptr;
    if (d->name("S") == "GoTo") candidate = d->get("D");
  }
  if (!candidate) return;
  auto target = dest(*candidate, 0);
  // A target past the last page is dropped, so open_action refers only to a page that exists.
  if (target && target->page < pages_.size()) info.open_action = target;
}

}  // namespace quarn_render::inspect::core
