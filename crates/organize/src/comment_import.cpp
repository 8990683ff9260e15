/*
 * Brings the chosen source comments into the target's pages in passes whose order matters. First
 * each comment gets its place, either a new object number or an existing annotation of the same
 * name, and the copier's map learns it; only then are the dictionaries copied, so that links
 * between comments resolve to those places. Popups follow, then each affected page gets its new
 * /Annots, and last the copier aims links and actions and the layers are registered. A PageAnnots
 * per page carries the list and its indexes through all passes, and `removed` takes effect only
 * when the list is written back.
 */
#include "quarn_organize/comment_import.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "comment_choose.hpp"
#include "quarn_organize/import.hpp"
#include "quarn_organize/import_copy.hpp"

namespace quarn_organize::comments {

using quarn_cos::CosError;
using quarn_cos::object::Array;
using quarn_cos::object::ObjectPtr;
using quarn_organize::import::RefMap;
using quarn_organize::import::copy::Copier;

// Puts `ref` on the page once. If it had been taken off, its old elements are erased first;
// otherwise clearing the mark would let them through again beside the new one. A reference already
// present keeps its position, so a replaced comment stays where it was in the list.
void PageAnnots::push(ObjRef ref) {
  if (removed.erase(ref) > 0) {
    std::erase_if(annots, [&](const Object& element) { return element.as_ref() == std::optional(ref); });
  }
  if (present.insert(ref).second) annots.emplace_back(ref);
}

namespace {

// Tested as a bit of /F: flags of 132 (128 + 4) count as locked, flags of 4 do not.
constexpr std::int64_t kLockedFlag = 128;

// The page's annotation list with its indexes. Inline dictionaries become
// objects of their own so that every annotation has a reference to index
// (and, for comments, to overwrite).
PageAnnots page_annots(Document& target, ObjRef page) {
  PageAnnots out;
  {
    ObjectPtr page_object = target.get(page);
    if (const Dict* d = page_object->dict_or_stream_dict()) {
      if (const Object* annots = d->get("Annots")) {
        ObjectPtr held = target.resolve(*annots);
        if (const Array* array = held->as_array()) out.annots = *array;
      }
    }
  }
  // Has to run before the indexing loop, which skips elements that are not references. The list
  // changed here is a copy; the page itself gets it only when import_comments writes /Annots.
  for (Object& element : out.annots) {
    if (element.is_dict()) element = Object(target.add(std::move(element)));
  }
  for (const Object& element : out.annots) {
    auto ref = element.as_ref();
    if (!ref) continue;
    out.present.insert(*ref);
    ObjectPtr held = target.get(*ref);
    const Dict* d = held->dict_or_stream_dict();
    if (!d) continue;
    if (const Object* nm = d->get("NM")) {
      ObjectPtr name = target.resolve(*nm);
      // Several annotations may share a name; they are kept in /Annots order, which decide relies
      // on to pick the first.
      if (const auto* s = name->as_string()) out.by_name[s->to_text()].push_back(*ref);
    }
    if (d->name("Subtype") == std::optional<std::string_view>("Popup")) {
      if (auto parent = d->reference("Parent")) out.popups_of[*parent].push_back(*ref);
    }
  }
  return out;
}

// The annotation's flags as an integer; a value of another type, or a real
// with a fraction, counts as no flags.
std::int64_t flags_of(const Document& target, const Dict& d) {
  const Object* f = d.get("F");
  if (!f) return 0;
  ObjectPtr held = target.resolve(*f);
  if (held->kind() == Object::Kind::Integer) return *held->as_int();
  if (held->kind() != Object::Kind::Real) return 0;
  const double value = *held->as_f64();
  if (!std::isfinite(value) || value != std::trunc(value)) return 0;
  // The bound is 2^63, one more than an int64 can hold, so casting such a value would be
  // undefined. The maximum has the locked bit set and the minimum does not.
  if (value >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// Whether an incoming comment may overwrite the existing annotation: not
// when it is locked, not a comment, or a form field.
bool replaceable(const Document& target, const Dict& d) {
  if ((flags_of(target, d) & kLockedFlag) != 0) return false;
  const Object* subtype = d.get("Subtype");
  if (!subtype) return false;
  ObjectPtr held = target.resolve(*subtype);
  auto name = held->as_name();
  if (!name || !is_comment_subtype(*name)) return false;
  return !d.contains("FT");
}

// Nothing when /NM is missing or not a string; such a comment is always placed as a new object.
std::optional<std::string> name_of(const Document& source, const Dict& d) {
  const Object* nm = d.get("NM");
  if (!nm) return std::nullopt;
  ObjectPtr held = source.resolve(*nm);
  const auto* s = held->as_string();
  if (!s) return std::nullopt;
  return s->to_text();
}

// Fresh adds a new object under the incoming name, Rename adds one with its /NM removed, Replace
// overwrites an existing annotation.
enum class Decision : std::uint8_t { Fresh, Rename, Replace };

// Where an incoming comment named `name` goes on the page: over the first
// existing annotation of that name still on the page and not yet
// overwritten, when that one may be replaced.
std::pair<Decision, ObjRef> decide(const Document& target, const PageAnnots& page, const std::string& name) {
  auto listed = page.by_name.find(name);
  if (listed == page.by_name.end()) return {Decision::Fresh, {}};
  bool any_present = false;
  // Annotations that drop_popups took off the page no longer hold on to their name.
  for (const ObjRef& ref : listed->second) any_present = any_present || page.present.contains(ref);
  if (!any_present) return {Decision::Fresh, {}};
  for (const ObjRef& ref : listed->second) {
    // If 5 0 and 9 0 both bear the name and may be replaced, the first incoming comment of that
    // name takes 5 0, the second 9 0, and a third gets Rename. The first candidate left decides
    // alone: when it is locked, later ones are not tried.
    if (!page.present.contains(ref) || page.replaced.contains(ref)) continue;
    ObjectPtr held = target.get(ref);
    const Dict* d = held->dict_or_stream_dict();
    if (!d) return {Decision::Fresh, {}};
    if (replaceable(target, *d)) return {Decision::Replace, ref};
    return {Decision::Rename, {}};
  }
  return {Decision::Rename, {}};
}

// The existing annotation's popups leave the page with it.
void drop_popups(const Document& target, PageAnnots& page, ObjRef existing) {
  // Only marks the reference; the element stays in `annots` until the page is written. A popup
  // found both through /Popup and through /Parent is taken off once, since the second erase finds
  // nothing.
  const auto take_off = [&](ObjRef ref) {
    if (page.present.erase(ref) > 0) page.removed.insert(ref);
  };
  {
    ObjectPtr held = target.get(existing);
    if (const Dict* d = held->dict_or_stream_dict()) {
      if (auto popup = d->reference("Popup")) take_off(*popup);
    }
  }
  if (auto popups = page.popups_of.find(existing); popups != page.popups_of.end()) {
    for (const ObjRef& ref : popups->second) take_off(ref);
  }
}

// A comment that has its place but is not yet copied. `pair` indexes both pairs and slots; the
// references in `dict` are still source numbers.
struct Pending {
  std::size_t pair;
  ObjRef target;
  Dict dict;
};

}  // namespace

std::expected<std::size_t, OrganizeError> import_comments(Document& target, const Document& source) {
  auto chosen = choose(target, source);
  if (!chosen) return std::unexpected(chosen.error());
  const auto& pairs = chosen->pairs;

  Copier copier(source);
  // Lets destinations that name a paired source page be aimed at its target page.
  for (const auto& [from, to] : pairs) copier.pages.emplace(from, to);
  std::vector<std::optional<PageAnnots>> slots(pairs.size());
  std::vector<Pending> pending;
  RefMap annotation_pages;

  for (std::size_t i = 0; i < pairs.size(); ++i) {
    auto& incoming = chosen->incoming[i];
    // The slot stays empty, and the later passes leave such a page untouched.
    if (incoming.empty()) continue;
    PageAnnots page = page_annots(target, pairs[i].second);
    for (Incoming& item : incoming) {
      auto entry = item.entry.as_ref();
      // Listed twice (on one page or on two): placed where it was met first.
      if (entry && copier.map.contains(*entry)) continue;
      std::optional<ObjRef> over;
      if (auto name = name_of(source, item.dict)) {
        auto [decision, existing] = decide(target, page, *name);
        // Covers two incoming comments with one name on a page that has none: both are Fresh, the
        // first keeps its /NM and the second loses it.
        const bool seen = !page.names_seen.insert(*name).second;
        if (decision == Decision::Replace) {
          over = existing;
          page.replaced.insert(existing);
          // Reads the existing annotation's own /Popup, so it must happen before the copying pass
          // overwrites that object.
          drop_popups(target, page, existing);
        } else if (decision == Decision::Rename || seen) {
          item.dict.remove("NM");
        }
      }
      const ObjRef placed = over ? *over : target.add(Object());
      // Replies and popups of this comment then refer to where it is placed.
      if (entry) copier.map.emplace(*entry, placed);
      page.push(placed);
      pending.push_back(Pending{i, placed, std::move(item.dict)});
    }
    slots[i] = std::move(page);
  }

  // Starts only when every comment is in the map. A reply copied before the comment it answers
  // would otherwise make the copier bring that comment a second time under another number.
  for (const Pending& p : pending) {
    auto copy = copier.copy_value(target, Object(p.dict), p.target);
    if (!copy) return std::unexpected(copy.error());
    // Replaces the whole object, so no entry of an overwritten annotation survives.
    target.set(p.target.num, p.target.generation, std::move(*copy));
    annotation_pages[p.target] = pairs[p.pair].second;
  }

  // The copier brought each placed comment's /Popup along with it.
  for (const Pending& p : pending) {
    ObjectPtr held = target.get(p.target);
    const Dict* d = held->dict_or_stream_dict();
    if (!d) continue;
    if (auto popup = d->reference("Popup")) {
      slots[p.pair]->push(*popup);
      annotation_pages[*popup] = pairs[p.pair].second;
    }
  }

  // Popups that only name their comment through /Parent.
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (!slots[i]) continue;
    auto popups = page_popups(source, pairs[i].first);
    if (popups.empty() || copier.map.empty()) continue;
    for (const auto& [popup, parent] : popups) {
      // Skips popups that already came along through /Popup, and those whose comment was not
      // brought.
      if (copier.map.contains(popup) || !copier.map.contains(parent)) continue;
      const ObjRef placed = target.add(Object());
      // Entered before the copy, so that a reference back to the popup from inside it finds this
      // number.
      copier.map.emplace(popup, placed);
      ObjectPtr held = source.get(popup);
      auto copy = copier.copy_value(target, *held, placed);
      if (!copy) return std::unexpected(copy.error());
      target.set(placed.num, placed.generation, std::move(*copy));
      slots[i]->push(placed);
      annotation_pages[placed] = pairs[i].second;
    }
  }

  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (!slots[i]) continue;
    const ObjRef page_ref = pairs[i].second;
    Object page = *target.get(page_ref);
    Dict* d = page.dict_or_stream_dict_mut();
    if (!d) return std::unexpected(OrganizeError::cos(CosError::not_dictionary(page_ref)));
    Array annots;
    annots.reserve(slots[i]->annots.size());
    for (const Object& element : slots[i]->annots) {
      auto ref = element.as_ref();
      if (ref && slots[i]->removed.contains(*ref)) continue;
      annots.push_back(element);
    }
    // The list is written as a direct array, even where the page held a reference to one.
    d->set("Annots", Object(std::move(annots)));
    if (auto stored = target.set_existing(page_ref.num, page_ref.generation, std::move(page)); !stored)
      return std::unexpected(OrganizeError::cos(stored.error()));
  }

  // The copies still hold /Dest and /A in source numbers; this step aims or removes them and sets
  // /P from annotation_pages, so it has to follow the last copy.
  if (auto fixed = copier.fix_annotations(target, annotation_pages); !fixed)
    return std::unexpected(fixed.error());
  if (auto registered = import::register_layers(target, source, copier.layers); !registered)
    return std::unexpected(registered.error());
  // Counts the comments placed, new or overwriting; popups are not included.
  return pending.size();
}

}  // namespace quarn_organize::comments
