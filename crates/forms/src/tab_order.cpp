/*
 * Ranks form widgets for the Tab key, reads and writes a page's Tabs entry, and moves a field one
 * step earlier or later on its page. rank_tabs turns each page's rule into tab_index numbers, and
 * the moving functions compare those numbers, so they need fields that are already ranked. A move
 * refills the page's annotation array and drops Tabs, after which rank_tabs goes by annotation
 * position on that page. Edits are made on copies of objects and reach the document through
 * set_existing.
 */
#include "quarn_forms/read.hpp"
#include "quarn_forms/tab_order.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <map>
#include <unordered_set>

#include "actions/form_access.hpp"
#include "quarn_cos/holding.hpp"

namespace quarn_forms::tab_order {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

// Widgets whose edges are closer than this (or than half the first
// widget's extent, when that is larger) share a row or column.
constexpr double kMinTolerance = 2.0;

// One widget during sorting. field and widget are indexes into the caller's fields, so entries can
// be reordered freely and the rank still written back to the right widget.
struct Entry {
  double x0, y0, x1, y1;
  std::size_t page;
  std::size_t field;
  std::size_t widget;
  std::uint64_t annot;
};

// Coordinates come from files: NaN must sort consistently rather than
// break the sort, so comparisons use the total order of doubles.
bool less(double a, double b) {
  return std::strong_order(a, b) < 0;
}

// An extent of 20 gives 10; an extent of 3 would give 1.5 and is raised to 2.
double tolerance(double extent) {
  const double half = extent / 2;
  return half > kMinTolerance ? half : kMinTolerance;  // NaN gives the minimum
}

// Rows (or, with the axes exchanged, columns): sorted by the leading edge,
// grouped while each entry stays within the tolerance of its group's first,
// and each group sorted along the other axis.
template <typename Lead, typename Extent, typename Cross>
void group_sort(std::vector<Entry>& entries, Lead lead_before, Extent extent, Cross cross_before,
                double (*edge)(const Entry&)) {
  // Sorting by the leading edge first puts the members of a group next to each other, so one
  // forward scan finds them all.
  std::stable_sort(entries.begin(), entries.end(), lead_before);
  std::size_t start = 0;
  while (start < entries.size()) {
    std::size_t end = start + 1;
    // Distance is measured to the group's first entry, not to the neighbour, so a slowly sloping
    // line of boxes can't chain into one row. With a first height of 20 the tolerance is 10: tops
    // at 700 and 692 share a row, and 689, 11 away, starts the next. A NaN edge fails the test and
    // stands alone; end begins at start + 1, so the scan still advances.
    const double tol = tolerance(extent(entries[start]));
    while (end < entries.size() && std::abs(edge(entries[end]) - edge(entries[start])) < tol) ++end;
    std::stable_sort(entries.begin() + start, entries.begin() + end, cross_before);
    start = end;
  }
}

// Anything missing on the way to Direction, or a value other than the name R2L, counts as left to
// right.
bool right_to_left(const Document& document) {
  auto root = document.root();
  if (!root) return false;
  auto catalog = document.get(*root);
  const Dict* cd = catalog ? catalog->dict_or_stream_dict() : nullptr;
  if (!cd) return false;
  auto prefs = quarn_cos::held::dict_in_place(document, cd->get("ViewerPreferences"));
  if (!prefs) return false;
  auto direction = quarn_cos::held::resolve_in_place(document, prefs->get("Direction"));
  return direction && direction->as_name() == std::optional<std::string_view>("R2L");
}

// Converts the document's error type to FormError, so the result of a write can be returned
// directly.
std::expected<void, FormError> stored(std::expected<void, quarn_cos::CosError> result) {
  if (!result) return std::unexpected(FormError::cos(result.error()));
  return {};
}

}  // namespace

std::optional<TabOrder> of_page(const Document& document, ObjRef page) {
  auto object = document.get(page);
  const auto* dict = object ? object->dict_or_stream_dict() : nullptr;
  const auto* tabs = dict ? dict->get("Tabs") : nullptr;
  if (!tabs) return std::nullopt;
  // The resolved object must outlive the name that points into it.
  auto held = document.resolve(*tabs);
  auto name = held->as_name();
  // Only the capital letters R, C and S are recognised. A missing entry, a longer name and another
  // letter all give nullopt, which rank_tabs treats like Structure.
  if (!name || name->size() != 1) return std::nullopt;
  switch ((*name)[0]) {
    case 'R':
      return TabOrder::Rows;
    case 'C':
      return TabOrder::Columns;
    case 'S':
      return TabOrder::Structure;
    default:
      return std::nullopt;
  }
}

// Ranks run on from page to page: if the first page with widgets holds three, they get 0 to 2 and
// the next such page starts at 3. A widget with no page, or with one past the end of pages, ends
// up with kNoTabIndex.
void rank_tabs(const Document& document, const std::vector<ObjRef>& pages, std::vector<Field>& fields,
               const AnnotPositions& positions) {
  const bool mirrored = right_to_left(document);
  // Only the pages that hold widgets, in page order: a document of many
  // pages has widgets on few of them.
  std::map<std::size_t, std::vector<Entry>> per_page;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    for (std::size_t w = 0; w < fields[f].widgets.size(); ++w) {
      const Widget& widget = fields[f].widgets[w];
      if (!widget.page || *widget.page >= pages.size()) continue;
      auto [x0, y0, x1, y1] = widget.rect;
      // Mirroring the x axis lets the same comparisons serve right-to-left documents. A box from
      // 100 to 200 becomes -200 to -100 and one from 300 to 400 becomes -400 to -300, so the
      // right-hand box sorts first. Swapping the edges as well as negating them keeps the width
      // positive.
      if (mirrored) std::tie(x0, x1) = std::pair(-x1, -x0);
      auto at = positions.find(widget.object);
      per_page[*widget.page].push_back(
          {x0, y0, x1, y1, *widget.page, f, w, at == positions.end() ? kNoTabIndex : at->second});
    }
  }

  // Cleared first because the ranking loop reaches only widgets that got an entry; the others
  // would keep a rank from an earlier call.
  for (auto& field : fields) {
    for (auto& widget : field.widgets) widget.tab_index = kNoTabIndex;
  }
  std::uint64_t next = 0;
  for (auto& [p, entries] : per_page) {
    auto rule = of_page(document, pages[p]);
    if (rule == TabOrder::Rows) {
      // Reading goes from the highest top edge down, hence the swapped arguments for y1.
      group_sort(
          entries, [](const Entry& a, const Entry& b) { return less(b.y1, a.y1); },
          [](const Entry& e) { return e.y1 - e.y0; },
          [](const Entry& a, const Entry& b) { return less(a.x0, b.x0); },
          [](const Entry& e) { return e.y1; });
    } else if (rule == TabOrder::Columns) {
      group_sort(
          entries, [](const Entry& a, const Entry& b) { return less(a.x0, b.x0); },
          [](const Entry& e) { return e.x1 - e.x0; },
          [](const Entry& a, const Entry& b) { return less(b.y1, a.y1); },
          [](const Entry& e) { return e.x0; });
    } else {
      // Structure, unrecognised and missing rules all end here. Widgets with equal positions, such
      // as those absent from positions, stay in field and widget order, because the sort is stable
      // and entries were added that way.
      std::stable_sort(entries.begin(), entries.end(),
                       [](const Entry& a, const Entry& b) { return a.annot < b.annot; });
    }
    for (const auto& e : entries) fields[e.field].widgets[e.widget].tab_index = next++;
  }
}

// An empty order removes the entry instead of setting it. Indexes count from zero but the error
// message from one, so index 4 in a three-page document is reported as page 5.
std::expected<void, FormError> set_tab_order(Document& document, const std::vector<std::size_t>& pages,
                                             std::optional<TabOrder> order) {
  auto all = read::page_refs(document);
  for (auto index : pages) {
    if (index >= all.size())
      return std::unexpected(FormError::invalid(fmt::format("page {} does not exist", index + 1)));
    auto ref = all[index];
    auto object = document.get(ref);
    if (!object || !object->dict_or_stream_dict()) {
      return std::unexpected(FormError::cos(quarn_cos::CosError::not_dictionary(ref)));
    }
    // The page's other entries are carried over by the copy, and set_existing puts it back under
    // the same number and generation.
    Object copy = *object;
    auto* dict = copy.dict_or_stream_dict_mut();
    if (order) {
      const char* name = *order == TabOrder::Rows ? "R" : *order == TabOrder::Columns ? "C" : "S";
      dict->set("Tabs", Object::name(name));
    } else {
      dict->remove("Tabs");
    }
    if (auto r = stored(document.set_existing(ref.num, ref.generation, std::move(copy))); !r) return r;
  }
  return {};
}

// Element i belongs to page index i; a page without a recognised rule still takes a slot, as
// nullopt.
std::vector<std::optional<TabOrder>> tab_orders(const Document& document) {
  std::vector<std::optional<TabOrder>> out;
  for (auto page : read::page_refs(document)) out.push_back(of_page(document, page));
  return out;
}

namespace {

// The fields of the named field's first page by their first tab position
// there, and where the named one stands. Each place keeps the field it
// stands for, so that two fields of one name both keep their widgets.
struct Place {
  // The lowest tab_index among the field's widgets on the page.
  std::uint64_t key;
  std::size_t field;
};
struct Standing {
  std::size_t page;
  std::vector<Place> places;
  // Index into places, not into the list of fields.
  std::size_t at;
};

// Fails when no field has the name, or when the first one that does has no widget on a page. A
// field spread over pages 4 and 2 is placed on page 2.
std::expected<Standing, FormError> standing(const std::vector<Field>& fields, std::string_view name) {
  auto target = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == name; });
  if (target == fields.end()) return std::unexpected(FormError::no_field(std::string(name)));
  auto not_on_page = [&] {
    return std::unexpected(FormError::invalid(fmt::format("{} is not on a page", name)));
  };

  std::optional<std::size_t> page;
  for (const auto& w : target->widgets) {
    if (w.page && (!page || *w.page < *page)) page = w.page;
  }
  if (!page) return not_on_page();

  std::vector<Place> places;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    std::optional<std::uint64_t> key;
    for (const auto& w : fields[f].widgets) {
      if (w.page == page && (!key || w.tab_index < *key)) key = w.tab_index;
    }
    if (key) places.push_back({*key, f});
  }
  // Equal keys are ordered by name, and equal names by field order through the stable sort, so
  // repeated calls agree on the neighbours.
  std::stable_sort(places.begin(), places.end(), [&](const Place& a, const Place& b) {
    if (a.key != b.key) return a.key < b.key;
    return fields[a.field].name < fields[b.field].name;
  });
  // When fields share the name, the one standing first on the page is taken, which needn't be the
  // field that chose the page.
  auto at = std::find_if(places.begin(), places.end(),
                         [&](const Place& p) { return fields[p.field].name == name; });
  if (at == places.end()) return not_on_page();
  const auto p = static_cast<std::size_t>(at - places.begin());
  return Standing{*page, std::move(places), p};
}

bool at_end(const Standing& s, bool earlier) {
  return earlier ? s.at == 0 : s.at + 1 == s.places.size();
}

}  // namespace

// A failed lookup also gives false, so false doesn't promise that a move will succeed. A field
// alone on its page is at both ends and gives true either way.
bool stays_in_place(const std::vector<Field>& fields, std::string_view name, bool earlier) {
  auto s = standing(fields, name);
  return s && at_end(*s, earlier);
}

// A move past either end succeeds without writing anything. Otherwise the field trades places with
// one neighbour.
std::expected<void, FormError> move_in_tab_order(Document& document, std::string_view name, bool earlier) {
  const auto fields = read::fields(document);
  auto found = standing(fields, name);
  if (!found) return std::unexpected(found.error());
  if (at_end(*found, earlier)) return {};
  const std::size_t page = found->page;
  auto& places = found->places;
  // at_end has ruled out the ends, so the neighbouring index exists.
  std::swap(places[found->at], places[earlier ? found->at - 1 : found->at + 1]);

  // A field's widgets on this page are added together, so after a move they follow one another
  // even if another field's widget stood between them before.
  std::vector<ObjRef> order;
  std::unordered_set<ObjRef> on_page;
  for (const auto& place : places) {
    for (const auto& w : fields[place.field].widgets) {
      if (w.page == page) order.push_back(w.object);
    }
  }
  for (const auto& f : fields) {
    for (const auto& w : f.widgets) {
      if (w.page == page) on_page.insert(w.object);
    }
  }

  auto pages = read::page_refs(document);
  if (page >= pages.size()) return std::unexpected(FormError::invalid("no such page"));
  const ObjRef page_ref = pages[page];
  auto page_object = document.get(page_ref);
  const Dict* page_dict = page_object ? page_object->dict_or_stream_dict() : nullptr;
  const Object* annots_entry = page_dict ? page_dict->get("Annots") : nullptr;
  auto no_annots = [] { return std::unexpected(FormError::invalid("the page has no annotations")); };
  if (!annots_entry) return no_annots();
  auto annots = quarn_cos::held::resolve_in_place(document, *annots_entry);
  const Array* array = annots ? annots->as_array() : nullptr;
  // Without an array there is no annotation order to rearrange.
  if (!array) return no_annots();

  Array rearranged;
  rearranged.reserve(array->size());
  std::size_t next = 0;
  // Only slots already holding a form widget are refilled; other annotations keep their index.
  // With [A, link, B, C] and B moved earlier, order is B, A, C and the result [B, link, A, C]. The
  // bound on next stops an array that lists a widget twice from reading past order.
  for (const auto& element : *array) {
    auto ref = element.as_ref();
    if (ref && on_page.contains(*ref) && next < order.size())
      rearranged.emplace_back(order[next++]);
    else
      rearranged.push_back(element);
  }

  Object page_copy = *page_object;
  Dict* dict = page_copy.dict_or_stream_dict_mut();
  // A reference stays in the page and the array object it names is rewritten; a direct array is
  // replaced inside the page copy.
  if (auto shared = annots_entry->as_ref()) {
    if (auto r =
            stored(document.set_existing(shared->num, shared->generation, Object(std::move(rearranged))));
        !r)
      return r;
  } else {
    dict->set("Annots", Object(std::move(rearranged)));
  }
  // With R or C left in place, rank_tabs would sort by position and the new array order would have
  // no effect.
  dict->remove("Tabs");
  return stored(document.set_existing(page_ref.num, page_ref.generation, std::move(page_copy)));
}

}  // namespace quarn_forms::tab_order
