/*
 * Copies chosen pages of one document into another, with their annotations, form fields and
 * layers. import_pages_listed first reserves a target object for each distinct page, then lets
 * PageImport fill them in, and only then repairs links, settles field names, registers fields and
 * layers and rebuilds the page tree. The steps share the main copier, whose lists of annotations,
 * fields and layers grow during copying and are read afterwards, so their order matters.
 * import_pages_with adds cleanup after a failure and merging of duplicate resources around this.
 */
#include "quarn_organize/import_pages.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "quarn_organize/dedup.hpp"
#include "quarn_organize/import.hpp"
#include "quarn_organize/import_fields.hpp"
#include "quarn_organize/import_walk.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_organize/page_index.hpp"

namespace quarn_organize::import {

namespace {

using quarn_cos::object::Array;
using quarn_cos::object::ObjectPtr;
using copy::Copier;

// At most this many page-tree ancestors lend their resources to a page.
constexpr std::size_t kAncestorLimit = 256;

// Entries a page may take from its ancestors. They are written into the copied page itself, since
// it leaves the tree it inherited them from.
constexpr std::array<std::string_view, 4> kInherited{"Resources", "MediaBox", "CropBox", "Rotate"};

// Page entries that are not carried: article beads, thumbnails, private
// application data and the place in the structure tree all describe the
// source document, and /Parent is set to the target's tree.
constexpr std::array<std::string_view, 5> kDropped{"B", "Thumb", "Parent", "PieceInfo", "StructParents"};

// One requested page: its source reference, the target object it will fill, and the values it
// inherits. PageImport::import replaces the target object when the same source page was imported
// before.
struct Entry {
  ObjRef source;
  ObjRef page;
  Dict inherited;
};

bool is_widget(const Dict* d) { return d && d->name("Subtype") == std::optional<std::string_view>("Widget"); }

// The form entries that make copied fields show: without the source's
// default resources and appearance a field that has no appearance stream of
// its own cannot be drawn, and without /NeedAppearances readers show it
// empty. What the target already sets wins; resource names it lacks are
// copied in, and a source that asks for appearances to be made gets that.
std::expected<void, OrganizeError> carry_form_defaults(Document& target, const Document& source, Copier& copier) {
  auto form_of = [](const Document& document) -> ObjectPtr {
    auto root = document.root();
    if (!root) return nullptr;
    ObjectPtr catalog = document.get(*root);
    const Dict* cd = catalog->dict_or_stream_dict();
    const Object* entry = cd ? cd->get("AcroForm") : nullptr;
    if (!entry) return nullptr;
    ObjectPtr form = document.resolve(*entry);
    return form->dict_or_stream_dict() ? form : nullptr;
  };
  ObjectPtr from = form_of(source);
  if (!from) return {};
  const Dict& sd = *from->dict_or_stream_dict();
  // register_fields has made the target's form an object of its own.
  auto root = target.root();
  if (!root) return {};
  ObjectPtr catalog = target.get(*root);
  const Dict* cd = catalog->dict_or_stream_dict();
  auto form_ref = cd ? cd->reference("AcroForm") : std::nullopt;
  if (!form_ref) return {};
  // The form is edited as a local copy and stored only if something changed; td points into this
  // copy.
  Object form = *target.get(*form_ref);
  Dict* td = form.dict_or_stream_dict_mut();
  if (!td) return {};
  bool changed = false;

  const Object* wants = sd.get("NeedAppearances");
  // The flag is only ever switched on: a source without it leaves the target's setting alone.
  if (wants && source.resolve(*wants)->as_bool() == std::optional<bool>(true)) {
    const Object* has = td->get("NeedAppearances");
    if (!has || target.resolve(*has)->as_bool() != std::optional<bool>(true)) {
      td->set("NeedAppearances", Object(true));
      changed = true;
    }
  }
  for (std::string_view key : {"DA", "Q"}) {
    const Object* value = sd.get(key);
    if (!value || td->contains(key)) continue;
    auto copied = copier.copy_value(target, *value, std::nullopt);
    if (!copied) return std::unexpected(copied.error());
    td->set(std::string(key), std::move(*copied));
    changed = true;
  }
  if (const Object* dr_entry = sd.get("DR")) {
    ObjectPtr source_dr = source.resolve(*dr_entry);
    if (const Dict* sdr = source_dr->dict_or_stream_dict()) {
      Dict dr;
      if (const Object* own = td->get("DR")) {
        ObjectPtr held = target.resolve(*own);
        if (const Dict* tdr = held->dict_or_stream_dict()) dr = *tdr;
      }
      bool dr_changed = false;
      // Merging goes one level down, by category and then by name. If the target has /Font with
      // Helv and the source has Helv and ZaDb, only ZaDb is copied and the target's Helv stays. A
      // category the target lacks is copied whole, and one that is not a dictionary on both sides
      // stays as the target has it.
      for (const auto& [category, value] : *sdr) {
        ObjectPtr names = source.resolve(value);
        const Dict* incoming = names->as_dict();
        const Object* present = dr.get(category);
        if (!present) {
          auto copied = copier.copy_value(target, value, std::nullopt);
          if (!copied) return std::unexpected(copied.error());
          dr.set(category, std::move(*copied));
          dr_changed = true;
          continue;
        }
        if (!incoming) continue;
        ObjectPtr held = target.resolve(*present);
        const Dict* existing = held->as_dict();
        if (!existing) continue;
        Dict merged = *existing;
        bool added = false;
        for (const auto& [name, resource] : *incoming) {
          if (merged.contains(name)) continue;
          auto copied = copier.copy_value(target, resource, std::nullopt);
          if (!copied) return std::unexpected(copied.error());
          merged.set(name, std::move(*copied));
          added = true;
        }
        if (added) {
          dr.set(category, Object(std::move(merged)));
          dr_changed = true;
        }
      }
      if (dr_changed) {
        td->set("DR", Object(std::move(dr)));
        changed = true;
      }
    }
  }
  if (changed) target.set(form_ref->num, form_ref->generation, std::move(form));
  return {};
}

// The page's resources with every resource name its ancestors define added,
// or none when the ancestors add nothing (the page's own /Resources is then
// copied as it stands).
std::optional<Dict> merged_resources(const Document& source, const Dict& own) {
  std::optional<Dict> base;
  if (const Object* resources = own.get("Resources")) base = source.dict(*resources);
  bool changed = false;
  std::unordered_set<ObjRef> visited;
  std::optional<ObjRef> next = own.reference("Parent");
  // The visited set ends the climb when the /Parent links form a loop, and the limit ends it in a
  // very deep tree.
  while (next && visited.size() < kAncestorLimit && visited.insert(*next).second) {
    ObjectPtr held = source.get(*next);
    const Dict* ancestor = held->dict_or_stream_dict();
    if (!ancestor) break;
    // The step up is taken before the resources are looked at, so that each continue below moves
    // on to the next ancestor.
    next = ancestor->reference("Parent");
    const Object* value = ancestor->get("Resources");
    std::optional<Dict> inherited = value ? source.dict(*value) : std::nullopt;
    if (!inherited) continue;
    // Taking over the nearest ancestor's resources whole does not count as a change: the inherited
    // values in PageImport::import supply them. Only names added from further up make a merged
    // dictionary necessary.
    if (!base) {
      base = std::move(*inherited);
      continue;
    }
    for (const auto& [category, names] : *inherited) {
      const Object* mine = base->get(category);
      if (!mine) {
        base->set(category, names);
        changed = true;
        continue;
      }
      std::optional<Dict> have = source.dict(*mine);
      std::optional<Dict> lent = source.dict(names);
      if (!have || !lent) continue;
      bool added = false;
      // Names already present are never replaced, so the nearest definition wins: a page with F1
      // under a parent with F1 and F2 ends up with its own F1 and the parent's F2.
      for (const auto& [name, resource] : *lent) {
        if (have->contains(name)) continue;
        have->set(name, resource);
        added = true;
      }
      if (added) {
        base->set(category, Object(std::move(*have)));
        changed = true;
      }
    }
  }
  if (!changed) return std::nullopt;
  return base;
}

// The state of one import run. main_ copies everything that the pages may share, imported_ tells a
// first copy of a page from a repeated one, and annotation_pages_ records the new page of each
// carried annotation for the later repair of links. One instance must serve all pages of a run, or
// repeated pages and shared fields would not be recognised.
class PageImport {
 public:
  PageImport(Document& target, const Document& source, ObjRef root) : target_(target), source_(source),
      root_(root), main_(source) {}

  Copier& main() { return main_; }
  RefMap& annotation_pages() { return annotation_pages_; }

  std::expected<void, OrganizeError> import(Entry& entry) {
    std::optional<Copier> second;
    // A page asked for again cannot reuse the object reserved for it, which its first copy already
    // fills. It gets a new object and a second copier for its annotations, so that they are not
    // shared with the first copy. That copier receives the page map, so both know the same
    // reserved pages.
    const bool repeated = imported_.contains(entry.source);
    if (repeated) {
      entry.page = target_.add(Object());
      second.emplace(source_);
      second->pages = main_.pages;
    }
    Copier& page_copier = second ? *second : main_;

    ObjectPtr held = source_.get(entry.source);
    Dict own;
    if (const Dict* d = held->dict_or_stream_dict()) own = *d;
    std::optional<Dict> merged = merged_resources(source_, own);

    Dict page;
    page.reserve(own.size() + 4);
    for (const auto& [key, value] : own) {
      if (std::ranges::find(kDropped, key) != kDropped.end()) continue;
      if (key == "Resources" && merged) continue;
      if (key == "Annots") {
        auto annots = annotations(value, entry.page, repeated, page_copier);
        if (!annots) return std::unexpected(annots.error());
        page.set(key, Object(std::move(*annots)));
        continue;
      }
      // Entries other than annotations go through main_ even for a repeated page, so its copies
      // can share content and resources.
      auto copy = main_.copy_value(target_, value, std::nullopt);
      if (!copy) return std::unexpected(copy.error());
      page.set(key, std::move(*copy));
    }
    if (merged) {
      auto copy = main_.copy_value(target_, Object(std::move(*merged)), std::nullopt);
      if (!copy) return std::unexpected(copy.error());
      page.set("Resources", std::move(*copy));
    }
    // Inherited values only fill gaps. They come after the page's own entries and the merged
    // resources, so neither is overwritten.
    for (std::string_view key : kInherited) {
      if (page.contains(key)) continue;
      const Object* value = entry.inherited.get(key);
      if (!value) continue;
      auto copy = main_.copy_value(target_, *value, std::nullopt);
      if (!copy) return std::unexpected(copy.error());
      page.set(std::string(key), std::move(*copy));
    }
    // Set last, so that these two hold whatever the source page carried.
    page.set("Type", Object::name("Page"));
    page.set("Parent", Object(root_));
    target_.set(entry.page.num, entry.page.generation, Object(std::move(page)));

    // The steps after the import read only the main copier's lists, so what the second copier
    // gathered has to be added to them before it goes away.
    if (second) {
      main_.annotations.insert(main_.annotations.end(), second->annotations.begin(), second->annotations.end());
      main_.fields.insert(main_.fields.end(), second->fields.begin(), second->fields.end());
      main_.layers.insert(main_.layers.end(), second->layers.begin(), second->layers.end());
    }
    imported_.insert(entry.source);
    return {};
  }

 private:
  // Builds the new page's annotation list, made of references only. An entry that is not an array
  // gives an empty list, and elements that are not annotations are left out.
  std::expected<Array, OrganizeError> annotations(const Object& value, ObjRef new_page, bool repeated,
                                                  Copier& page_copier) {
    Array out;
    ObjectPtr list_held = source_.resolve(value);
    const Array* list = list_held->as_array();
    if (!list) return out;
    for (const Object& element : *list) {
      auto carried = annotation(element, repeated, page_copier);
      if (!carried) return std::unexpected(carried.error());
      if (!*carried) continue;
      annotation_pages_[**carried] = new_page;
      out.push_back(Object(**carried));
    }
    return out;
  }

  // The new reference of one carried annotation, or none when the element
  // is not an annotation at all.
  std::expected<std::optional<ObjRef>, OrganizeError> annotation(const Object& element, bool repeated,
                                                                 Copier& page_copier) {
    ObjectPtr held = source_.resolve(element);
    const Dict* d = held->dict_or_stream_dict();
    const bool widget = is_widget(d);
    const std::optional<ObjRef> parent = d ? d->reference("Parent") : std::nullopt;

    // A repeated page's widget joins the field its first copy belongs to, so
    // both copies show one value.
    if (widget && parent && repeated) {
      if (auto field = main_.map.find(*parent); field != main_.map.end()) {
        // The object is reserved before the copy is made, because copy_value is told which object
        // will hold the result and add_kid needs its number.
        ObjRef kid = target_.add(Object());
        auto copy = main_.copy_value(target_, *held, kid);
        if (!copy) return std::unexpected(copy.error());
        target_.set(kid.num, kid.generation, std::move(*copy));
        if (auto added = fields::add_kid(target_, field->second, kid.num); !added)
          return std::unexpected(added.error());
        return kid;
      }
    }

    // A merged field and widget met again: its first copy was split, so
    // this copy adds only a widget to that field.
    if (widget && !parent && element.is_ref()) {
      if (auto first = main_.map.find(*element.as_ref()); first != main_.map.end()) {
        ObjectPtr existing = target_.get(first->second);
        const Dict* ed = existing->dict_or_stream_dict();
        // Only a widget with a /Parent in the target can be joined this way; split_field sets it
        // on the first copy. Without one, the element is carried by the general path below.
        if (auto field = ed ? ed->reference("Parent") : std::nullopt) {
          ObjRef kid = target_.add(Object());
          auto copy = main_.copy_value(target_, *held, kid);
          if (!copy) return std::unexpected(copy.error());
          // The copy is kept only as a widget, so it must not stay in the list of fields that are
          // registered later.
          std::erase(main_.fields, kid);
          // The field half of the copy is dropped, since the value and name already live in the
          // field made from the first copy.
          Dict widget_part;
          if (const Dict* cd = copy->dict_or_stream_dict())
            widget_part = fields::field_and_widget(target_, *cd).second;
          widget_part.set("Parent", Object(*field));
          target_.set(kid.num, kid.generation, Object(std::move(widget_part)));
          if (auto added = fields::add_kid(target_, *field, kid.num); !added)
            return std::unexpected(added.error());
          return kid;
        }
      }
    }

    // Widgets without a parent are fields themselves: the main copier keeps
    // one copy of each however many pages show it.
    Copier& copier = widget && !parent ? main_ : page_copier;
    ObjRef carried;
    if (auto ref = element.as_ref()) {
      auto copy = copier.copy_ref(target_, *ref);
      if (!copy) return std::unexpected(copy.error());
      carried = *copy;
    } else if (element.is_dict()) {
      // An annotation written directly in the list gets an object of its own, so that it can be
      // recorded in annotation_pages_ by reference.
      carried = target_.add(Object());
      auto copy = copier.copy_value(target_, element, carried);
      if (!copy) return std::unexpected(copy.error());
      target_.set(carried.num, carried.generation, std::move(*copy));
    } else {
      return std::optional<ObjRef>();
    }

    if (widget && !parent) {
      // Suppose the copy is object 50. split_field makes field 51 with 50 as its kid, the entry
      // for 50 in main_.fields becomes 51, and the page still lists 50. Since 50 is no longer in
      // that list, it is not split a second time.
      if (auto at = std::ranges::find(main_.fields, carried); at != main_.fields.end()) {
        if (auto split = split_field(carried); split)
          *at = *split;
        else
          return std::unexpected(split.error());
      }
    }
    return carried;
  }

  // Separates a copied field-and-widget dictionary into a field object with
  // the widget as its only kid, so later copies can add widgets to it.
  std::expected<ObjRef, OrganizeError> split_field(ObjRef widget) {
    // The widget keeps its object number and the field gets the new one, so references already
    // made to the widget stay valid. A value that is not a dictionary is returned unsplit.
    ObjectPtr held = target_.get(widget);
    const Dict* d = held->dict_or_stream_dict();
    if (!d) return widget;
    auto [field_part, widget_part] = fields::field_and_widget(target_, *d);
    field_part.set("Kids", Object(Array{Object(widget)}));
    ObjRef field = target_.add(Object(std::move(field_part)));
    widget_part.set("Parent", Object(field));
    target_.set(widget.num, widget.generation, Object(std::move(widget_part)));
    return field;
  }

  Document& target_;
  const Document& source_;
  ObjRef root_;
  Copier main_;
  std::unordered_set<ObjRef> imported_;
  RefMap annotation_pages_;
};

}  // namespace

// Reads both page lists for a caller that has none at hand. The indices are checked before the
// target's pages are read, so a bad request ends early.
std::expected<ImportOutcome, OrganizeError> import_pages_mapped(Document& target, const Document& source,
                                                               const std::vector<std::size_t>& indices,
                                                               std::size_t position, bool keep_field_names) {
  auto source_pages = walk(source);
  if (!source_pages) return std::unexpected(source_pages.error());
  // A source whose tree lists no pages is damaged, not empty: say so rather
  // than "page 1 does not exist".
  if (auto checked = check_page_indices(indices, source_pages->size()); !checked)
    return std::unexpected(checked.error());
  auto target_pages = walk(target);
  if (!target_pages) return std::unexpected(target_pages.error());
  return import_pages_listed(target, *target_pages, source, *source_pages, indices, position, keep_field_names);
}

// Imports with page lists the caller already holds. On success target_pages is updated to include
// the new pages, so it can be passed to the next import without another walk; on failure it is
// left as it was.
std::expected<ImportOutcome, OrganizeError> import_pages_listed(
    Document& target, PageList& target_pages, const Document& source, const PageList& source_pages,
    const std::vector<std::size_t>& indices, std::size_t position, bool keep_field_names, NamedDests* names) {
  if (auto checked = check_page_indices(indices, source_pages.size()); !checked)
    return std::unexpected(checked.error());
  auto root = pages_root(target);
  if (!root) return std::unexpected(root.error());

  PageImport run(target, source, *root);
  Copier& main = run.main();
  // The links are aimed by this copier alone, after every page is placed.
  main.names = names;
  // Every page is reserved before any is copied, so that a link from the first page to a later one
  // finds its target. For the indices 2, 2 both entries start with the same object; the first
  // import fills it and the second moves to a new one.
  std::vector<Entry> entries;
  entries.reserve(indices.size());
  for (std::size_t index : indices) {
    const auto& [page, inherited] = source_pages[index];
    auto reserved = main.pages.find(page);
    if (reserved == main.pages.end()) reserved = main.pages.emplace(page, target.add(Object())).first;
    entries.push_back(Entry{page, reserved->second, inherited});
  }

  ImportOutcome outcome;
  outcome.pages.reserve(entries.size());
  for (Entry& entry : entries) {
    if (auto done = run.import(entry); !done) return std::unexpected(done.error());
    outcome.pages.push_back(entry.page);
  }
  // Runs once all pages are placed, because a link can lead to any of them and annotation_pages
  // has to be complete.
  if (auto fixed = main.fix_annotations(target, run.annotation_pages()); !fixed)
    return std::unexpected(fixed.error());
  // With no field copied there is nothing to rename, and the target's
  // names need not be read.
  if (!keep_field_names && !main.fields.empty()) {
    // Renaming comes before registration, while the copied fields are still apart from the
    // target's own.
    auto renames = fields::resolve_field_conflicts(target, main.fields);
    if (!renames) return std::unexpected(renames.error());
    outcome.renames = std::move(*renames);
  }
  if (auto registered = fields::register_fields(target, main.fields); !registered)
    return std::unexpected(registered.error());
  // Must follow register_fields, which makes the form object this needs.
  if (!main.fields.empty())
    if (auto carried = carry_form_defaults(target, source, main); !carried) return std::unexpected(carried.error());
  // Comes after the form defaults, because copying their resources can add further layers to the
  // list.
  if (auto registered = register_layers(target, source, main.layers); !registered)
    return std::unexpected(registered.error());

  PageList list = target_pages;
  // A position past the end appends: position 10 in a list of 3 pages inserts at 3.
  const auto at = static_cast<std::ptrdiff_t>(std::min(position, list.size()));
  std::vector<std::pair<ObjRef, Dict>> added;
  added.reserve(outcome.pages.size());
  // The inherited part is empty because import has already written those values into each page.
  for (ObjRef page : outcome.pages) added.emplace_back(page, Dict());
  list.insert(list.begin() + at, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  if (auto rebuilt = rebuild(target, list); !rebuilt) return std::unexpected(rebuilt.error());
  // Replaced only after the rebuild has succeeded, so the caller's list does not name pages that
  // never reached the tree.
  target_pages = std::move(list);

  // The maps are moved out, so the copier must not be used after this point.
  outcome.page_map = std::move(main.pages);
  outcome.object_map = std::move(main.map);
  return outcome;
}

std::expected<std::pair<std::vector<ObjRef>, std::vector<std::pair<std::string, std::string>>>, OrganizeError>
import_pages_with(Document& target, const Document& source, const std::vector<std::size_t>& indices,
                  std::size_t position, bool keep_field_names) {
  // The object numbers are noted before the import, which is how the objects it adds are told
  // apart afterwards.
  const std::vector<std::uint32_t> numbers = target.object_numbers();
  const std::set<std::uint32_t> before(numbers.begin(), numbers.end());
  auto outcome = import_pages_mapped(target, source, indices, position, keep_field_names);
  const std::vector<ObjRef> added = added_objects(target, before);
  if (!outcome) {
    // A failed import can stop halfway, with reserved and copied objects that no page uses; they
    // are freed before the error is returned.
    for (ObjRef ref : added) target.free(ref.num, ref.generation);
    return std::unexpected(outcome.error());
  }
  // Given only the added objects, and run only after a successful import.
  dedupe::dedupe_resources(target, added, true);
  return std::pair(std::move(outcome->pages), std::move(outcome->renames));
}

std::expected<std::vector<ObjRef>, OrganizeError> import_pages(Document& target, const Document& source,
                                                               const std::vector<std::size_t>& indices,
                                                               std::size_t position) {
  // Field names are kept, so the list of renames is empty and can be dropped.
  auto imported = import_pages_with(target, source, indices, position, true);
  if (!imported) return std::unexpected(imported.error());
  return std::move(imported->first);
}

// Finds new objects by number alone: an object whose number was already in the set does not count,
// even if its content has changed.
std::vector<ObjRef> added_objects(const Document& document, const std::set<std::uint32_t>& before) {
  std::vector<ObjRef> out;
  for (std::uint32_t num : document.object_numbers())
    if (!before.contains(num)) out.push_back(ObjRef{num, document.generation(num)});
  return out;
}

}  // namespace quarn_organize::import
