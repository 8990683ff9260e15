// Form fields of imported pages: reading full names, renaming clashes
// first come first served, listing new fields in the form, and splitting a
// merged field-and-widget dictionary.

#include "quarn_organize/import_fields.hpp"

#include <array>
#include <limits>
#include <string_view>

#include "quarn_organize/import_walk.hpp"

namespace quarn_organize::import::fields {

using quarn_cos::CosError;
using quarn_cos::object::Array;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::PdfString;

namespace {

// A widget's /Parent chain is climbed at most this many steps.
constexpr int kParentClimbLimit = 32;

// The field part keeps everything that is not listed here.
constexpr std::array<std::string_view, 25> kWidgetKeys{
    "Type", "Subtype", "Rect", "Contents", "P",  "NM", "M",  "F",  "AP",   "AS",  "Border",       "C",
    "A",    "H",       "MK",   "BS",       "CA", "BM", "OC", "AF", "Lang", "Tabs", "R", "StructParent",
    "StructParents"};
// Triggers that belong to the annotation (and its page), not to the field.
constexpr std::array<std::string_view, 10> kWidgetTriggers{"E", "X", "D", "U", "Fo", "Bl", "PO", "PC", "PV", "PI"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& keys, std::string_view key) {
  for (auto k : keys)
    if (k == key) return true;
  return false;
}

// The field's /T as text; anything but a string is no partial name.
std::string partial_name(const Document& document, const Dict& field) {
  const Object* t = field.get("T");
  if (!t) return {};
  ObjectPtr value = document.resolve(*t);
  if (const PdfString* s = value->as_string()) return s->to_text();
  return {};
}

// The references among the field's /Kids (other elements are skipped).
std::vector<ObjRef> kids_of(const Document& document, const Dict& field) {
  std::vector<ObjRef> out;
  const Object* kids = field.get("Kids");
  if (!kids) return out;
  ObjectPtr value = document.resolve(*kids);
  if (const Array* array = value->as_array())
    for (const Object& kid : *array)
      if (auto ref = kid.as_ref()) out.push_back(*ref);
  return out;
}

// The catalog's dictionary, when /Root is a reference to one.
std::optional<Dict> catalog_dict(const Document& document) {
  auto root = document.root();
  if (!root) return std::nullopt;
  ObjectPtr catalog = document.get(*root);
  if (const Dict* d = catalog->dict_or_stream_dict()) return *d;
  return std::nullopt;
}

ObjRef topmost(const Document& document, ObjRef widget) {
  ObjRef at = widget;
  for (int step = 0; step < kParentClimbLimit; ++step) {
    ObjectPtr node = document.get(at);
    const Dict* d = node->dict_or_stream_dict();
    auto parent = d ? d->reference("Parent") : std::nullopt;
    if (!parent || *parent == at) break;
    at = *parent;
  }
  return at;
}

}  // namespace

std::expected<std::vector<ObjRef>, OrganizeError> field_roots(const Document& document) {
  std::vector<ObjRef> roots;
  if (auto catalog = catalog_dict(document)) {
    const Object* form_entry = catalog->get("AcroForm");
    ObjectPtr form = form_entry ? document.resolve(*form_entry) : nullptr;
    const Dict* fd = form ? form->dict_or_stream_dict() : nullptr;
    const Object* fields_entry = fd ? fd->get("Fields") : nullptr;
    ObjectPtr fields = fields_entry ? document.resolve(*fields_entry) : nullptr;
    if (const Array* array = fields ? fields->as_array() : nullptr)
      for (const Object& field : *array)
        if (auto ref = field.as_ref()) roots.push_back(*ref);
  }

  auto pages = walk(document);
  if (!pages) return std::unexpected(pages.error());
  for (const auto& [page_ref, inherited] : *pages) {
    ObjectPtr page = document.get(page_ref);
    const Dict* pd = page->dict_or_stream_dict();
    const Object* annots_entry = pd ? pd->get("Annots") : nullptr;
    if (!annots_entry) continue;
    ObjectPtr annots = document.resolve(*annots_entry);
    const Array* array = annots->as_array();
    if (!array) continue;
    for (const Object& annot : *array) {
      auto ref = annot.as_ref();
      if (!ref) continue;
      ObjectPtr widget = document.resolve(annot);
      const Dict* wd = widget->dict_or_stream_dict();
      if (!wd || wd->name("Subtype") != std::optional<std::string_view>("Widget")) continue;
      roots.push_back(topmost(document, *ref));
    }
  }
  return roots;
}

std::string qualified_optional(const std::string& parent, const std::string& partial) {
  if (partial.empty()) return parent;
  if (parent.empty()) return partial;
  return parent + "." + partial;
}

void collect_names(const Document& document, ObjRef field, const std::string& parent,
                   std::unordered_set<ObjRef>& visited, std::uint8_t depth, NameSet& taken) {
  if (depth > kFieldDepthLimit || !visited.insert(field).second) return;
  std::string full;
  std::vector<ObjRef> kids;
  {
    ObjectPtr node = document.get(field);
    const Dict* d = node->dict_or_stream_dict();
    if (!d) return;
    std::string partial = partial_name(document, *d);
    full = qualified_optional(parent, partial);
    if (!partial.empty()) taken.insert(full);
    kids = kids_of(document, *d);
  }
  for (ObjRef kid : kids) collect_names(document, kid, full, visited, static_cast<std::uint8_t>(depth + 1), taken);
}

std::vector<PlannedRename> plan_renames(const Document& document, const std::vector<ObjRef>& roots, NameSet& taken) {
  RenameWalk walk;
  std::vector<PlannedRename> out;
  for (ObjRef root : roots) plan_renames_under(document, root, "", taken, walk, 0, out);
  return out;
}

void plan_renames_under(const Document& document, ObjRef field, const std::string& parent, NameSet& taken,
                        RenameWalk& walk, std::uint8_t depth, std::vector<PlannedRename>& out) {
  if (depth > kFieldDepthLimit || !walk.visited.insert(field).second) return;
  std::string partial;
  std::vector<ObjRef> kids;
  {
    ObjectPtr node = document.get(field);
    const Dict* d = node->dict_or_stream_dict();
    if (!d) return;
    partial = partial_name(document, *d);
    kids = kids_of(document, *d);
  }
  if (!partial.empty()) {
    std::string full = qualified_optional(parent, partial);
    if (!taken.contains(full)) {
      taken.insert(full);
    } else {
      constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
      auto hint = walk.next_suffix.find(full);
      std::uint32_t n = hint == walk.next_suffix.end() ? 1 : hint->second;
      std::string candidate = partial + "-" + std::to_string(n);
      std::string candidate_full = qualified_optional(parent, candidate);
      while (taken.contains(candidate_full)) {
        if (n < kMax) ++n;
        candidate = partial + "-" + std::to_string(n);
        candidate_full = qualified_optional(parent, candidate);
      }
      walk.next_suffix[full] = n < kMax ? n + 1 : kMax;
      taken.insert(candidate_full);
      out.push_back(PlannedRename{field, candidate, std::move(full), candidate_full});
      partial = std::move(candidate);
    }
  }
  const std::string own = qualified_optional(parent, partial);
  for (ObjRef kid : kids)
    plan_renames_under(document, kid, own, taken, walk, static_cast<std::uint8_t>(depth + 1), out);
}

std::vector<std::vector<RenamePair>> combine_field_conflicts(const std::vector<const Document*>& documents) {
  NameSet taken;
  std::vector<std::vector<RenamePair>> out;
  out.reserve(documents.size());
  for (const Document* document : documents) {
    auto& pairs = out.emplace_back();
    if (!document) continue;
    auto roots = field_roots(*document);
    if (!roots) continue;
    for (auto& planned : plan_renames(*document, *roots, taken))
      pairs.emplace_back(std::move(planned.old_full), std::move(planned.new_full));
  }
  return out;
}

std::expected<std::vector<RenamePair>, OrganizeError> resolve_field_conflicts(Document& target,
                                                                            const std::vector<ObjRef>& new_fields) {
  auto roots = field_roots(target);
  if (!roots) return std::unexpected(roots.error());
  NameSet taken;
  std::unordered_set<ObjRef> visited;
  for (ObjRef root : *roots) collect_names(target, root, "", visited, 0, taken);

  std::vector<RenamePair> pairs;
  for (auto& planned : plan_renames(target, new_fields, taken)) {
    ObjectPtr held = target.get(planned.field);
    Object copy = *held;
    Dict* d = copy.dict_or_stream_dict_mut();
    if (!d) return std::unexpected(OrganizeError::cos(CosError::not_dictionary(planned.field)));
    d->set("T", Object(PdfString::text(planned.new_partial)));
    if (auto stored = target.set_existing(planned.field.num, planned.field.generation, std::move(copy)); !stored)
      return std::unexpected(OrganizeError::cos(stored.error()));
    pairs.emplace_back(std::move(planned.old_full), std::move(planned.new_full));
  }
  return pairs;
}

std::expected<void, OrganizeError> register_fields(Document& target, const std::vector<ObjRef>& new_fields) {
  if (new_fields.empty()) return {};
  auto catalog = catalog_dict(target);
  if (!catalog) return std::unexpected(OrganizeError::no_page_tree());

  // The form keeps its kind when it is an object of its own: a stream stays
  // a stream (only its dictionary changes), so nothing stored in it is lost.
  const Object* entry = catalog->get("AcroForm");
  std::optional<ObjRef> form_ref = entry ? entry->as_ref() : std::nullopt;
  Object form{Dict{}};
  if (form_ref) {
    ObjectPtr held = target.get(*form_ref);
    if (held->dict_or_stream_dict()) form = *held;
  } else if (const Dict* direct = entry ? entry->as_dict() : nullptr) {
    form = Object(*direct);
  }
  Dict& fd = *form.dict_or_stream_dict_mut();

  Array fields;
  if (const Object* fields_entry = fd.get("Fields")) {
    ObjectPtr resolved = target.resolve(*fields_entry);
    if (const Array* array = resolved->as_array()) fields = *array;
  }
  std::unordered_set<ObjRef> listed_refs;
  for (const Object& f : fields)
    if (auto ref = f.as_ref()) listed_refs.insert(*ref);
  for (ObjRef field : new_fields)
    if (listed_refs.insert(field).second) fields.push_back(Object(field));
  fd.set("Fields", Object(std::move(fields)));

  if (form_ref) {
    target.set(form_ref->num, form_ref->generation, std::move(form));
    return {};
  }
  // A direct or missing form becomes an object of its own.
  ObjRef added = target.add(std::move(form));
  ObjRef root = *target.root();
  ObjectPtr held = target.get(root);
  Object copy = *held;
  Dict* cd = copy.dict_or_stream_dict_mut();
  if (!cd) return std::unexpected(OrganizeError::cos(CosError::not_dictionary(root)));
  cd->set("AcroForm", Object(added));
  if (auto stored = target.set_existing(root.num, root.generation, std::move(copy)); !stored)
    return std::unexpected(OrganizeError::cos(stored.error()));
  return {};
}

std::pair<Dict, Dict> field_and_widget(const Document& document, const Dict& entries) {
  Dict field;
  Dict widget;
  for (const auto& [key, value] : entries) {
    if (listed(kWidgetKeys, key)) {
      widget.set(key, value);
      continue;
    }
    if (key == "AA") {
      ObjectPtr actions = document.resolve(value);
      if (const Dict* ad = actions->dict_or_stream_dict()) {
        Dict field_aa;
        Dict widget_aa;
        for (const auto& [trigger, action] : *ad)
          (listed(kWidgetTriggers, trigger) ? widget_aa : field_aa).set(trigger, action);
        if (!field_aa.empty()) field.set(key, Object(std::move(field_aa)));
        if (!widget_aa.empty()) widget.set(key, Object(std::move(widget_aa)));
        continue;
      }
    }
    field.set(key, value);
  }
  return {std::move(field), std::move(widget)};
}

std::expected<void, OrganizeError> add_kid(Document& document, ObjRef field, std::uint32_t kid_number) {
  const Object kid(ObjRef{kid_number, 0});
  std::optional<ObjRef> kids_ref;
  {
    ObjectPtr node = document.get(field);
    const Dict* d = node->dict_or_stream_dict();
    kids_ref = d ? d->reference("Kids") : std::nullopt;
  }
  if (kids_ref) {
    ObjectPtr held = document.get(*kids_ref);
    Array kids;
    if (const Array* array = held->as_array()) kids = *array;
    kids.push_back(kid);
    document.set(kids_ref->num, kids_ref->generation, Object(std::move(kids)));
    return {};
  }
  ObjectPtr held = document.get(field);
  Object copy = *held;
  Dict* d = copy.dict_or_stream_dict_mut();
  if (!d) return std::unexpected(OrganizeError::cos(CosError::not_dictionary(field)));
  Array kids;
  if (const Object* existing = d->get("Kids"))
    if (const Array* array = existing->as_array()) kids = *array;
  kids.push_back(kid);
  d->set("Kids", Object(std::move(kids)));
  if (auto stored = document.set_existing(field.num, field.generation, std::move(copy)); !stored)
    return std::unexpected(OrganizeError::cos(stored.error()));
  return {};
}

std::expected<std::size_t, OrganizeError> merge_same_named_fields(Document& document) {
  auto catalog = catalog_dict(document);
  if (!catalog) return std::unexpected(OrganizeError::no_page_tree());
  const Object* form_entry = catalog->get("AcroForm");
  auto form_ref = form_entry ? form_entry->as_ref() : std::nullopt;
  // register_fields makes the form an object of its own; a form written
  // directly into the catalog came from no import and is left alone.
  if (!form_ref) return 0;
  Object form = *document.get(*form_ref);
  Dict* fd = form.dict_or_stream_dict_mut();
  if (!fd) return 0;
  Array fields;
  if (const Object* entry = fd->get("Fields")) {
    ObjectPtr held = document.resolve(*entry);
    if (const Array* array = held->as_array()) fields = *array;
  }

  // A terminal field: a partial name, and kids that are widgets only (no
  // kid names a field of its own).
  struct Terminal {
    ObjRef ref;
    std::string type;
  };
  auto terminal = [&](ObjRef ref) -> std::optional<std::pair<std::string, Terminal>> {
    ObjectPtr held = document.get(ref);
    const Dict* d = held->dict_or_stream_dict();
    if (!d) return std::nullopt;
    std::string name = partial_name(document, *d);
    if (name.empty() || !d->contains("Kids")) return std::nullopt;
    for (ObjRef kid : kids_of(document, *d)) {
      ObjectPtr k = document.get(kid);
      const Dict* kd = k->dict_or_stream_dict();
      if (!kd || kd->contains("T") || kd->name("Subtype") != std::optional<std::string_view>("Widget"))
        return std::nullopt;
    }
    auto type = d->name("FT");
    return std::pair(name, Terminal{ref, type ? std::string(*type) : std::string()});
  };

  std::unordered_map<std::string, Terminal> first;
  Array kept;
  std::size_t merged = 0;
  for (const Object& entry : fields) {
    auto ref = entry.as_ref();
    auto found = ref ? terminal(*ref) : std::nullopt;
    if (!found) {
      kept.push_back(entry);
      continue;
    }
    auto [at, inserted] = first.emplace(found->first, found->second);
    // Fields of different kinds cannot share a value: both stay as they are.
    if (inserted || at->second.type != found->second.type || at->second.ref == *ref) {
      kept.push_back(entry);
      continue;
    }
    ObjectPtr held = document.get(*ref);
    for (ObjRef kid : kids_of(document, *held->dict_or_stream_dict())) {
      Object widget = *document.get(kid);
      Dict* wd = widget.dict_or_stream_dict_mut();
      wd->set("Parent", Object(at->second.ref));
      if (auto stored = document.set_existing(kid.num, kid.generation, std::move(widget)); !stored)
        return std::unexpected(OrganizeError::cos(stored.error()));
      if (auto added = add_kid(document, at->second.ref, kid.num); !added) return std::unexpected(added.error());
    }
    document.free(ref->num, ref->generation);
    ++merged;
  }
  if (merged == 0) return 0;
  fd->set("Fields", Object(std::move(kept)));
  document.set(form_ref->num, form_ref->generation, std::move(form));
  return merged;
}

}  // namespace quarn_organize::import::fields
