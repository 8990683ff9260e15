// The two tag-tree edits: one property of a tag, and a tag's place among its
// siblings. Both check everything before they write, so a refusal leaves the
// document as it was.

#include <algorithm>

#include "quarn_a11y/alt.hpp"
#include "quarn_a11y/tags.hpp"

namespace quarn_a11y::tags {

using quarn_cos::CosError;
using quarn_cos::object::Array;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::PdfString;

namespace {

// Counted in bytes of the value as passed in, so text with multibyte characters reaches the limit
// with fewer characters.
constexpr std::size_t kMaxText = 65536;
constexpr std::size_t kMaxTypeBytes = 127;

// Both id lookups read this table, so a new property needs a row here as well as a case in
// key_of().
constexpr std::pair<TagProperty, std::string_view> kIds[] = {
    {TagProperty::Type, "type"},
    {TagProperty::Title, "title"},
    {TagProperty::ActualText, "actual_text"},
    {TagProperty::AlternateText, "alternate_text"},
    {TagProperty::Language, "language"},
    {TagProperty::Summary, "summary"},
    {TagProperty::Scope, "scope"},
};

// Walks the structure tree anew on each call. An object that exists in the document but is not an
// element of the tree is refused.
bool reachable(const Document& doc, ObjRef ref) {
  for (const auto& e : alt::elements(doc))
    if (e.reference == ref) return true;
  return false;
}

// The ranges are spelled out in ASCII, so the result does not depend on the locale. "H1" and
// "ns:Note" pass; "Table Row" fails because of its space.
bool valid_type(std::string_view type) {
  if (type.empty() || type.size() > kMaxTypeBytes) return false;
  return std::ranges::all_of(type, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '.' ||
           c == '_' || c == '-';
  });
}

// The object under `ref` with its dictionary replaced: a stream keeps its data.
Object with_dict(const Object& object, Dict dict) {
  if (const auto* stream = object.as_stream()) {
    auto copy = *stream;
    copy.dict = std::move(dict);
    return Object(std::move(copy));
  }
  return Object(std::move(dict));
}

// Summary and Scope are keys of a Table attribute dictionary under /A; the other keys belong to
// the tag's own dictionary.
std::string_view key_of(TagProperty property) {
  switch (property) {
    case TagProperty::Type:
      return "S";
    case TagProperty::Title:
      return "T";
    case TagProperty::ActualText:
      return "ActualText";
    case TagProperty::AlternateText:
      return "Alt";
    case TagProperty::Language:
      return "Lang";
    case TagProperty::Summary:
      return "Summary";
    case TagProperty::Scope:
      return "Scope";
  }
  return {};
}

// The Table attribute dictionary an entry's object resolves to.
std::optional<Dict> table_dict(const Document& doc, const Object& object) {
  // Returns a copy, so changing it leaves the resolved object alone, even when several tags refer
  // to that object.
  ObjectPtr value = doc.resolve(object);
  const Dict* d = value->dict_or_stream_dict();
  if (!d || d->name("O") != "Table") return std::nullopt;
  return *d;
}

// Reads the whole of /A, changes the entries in memory and writes the tag's dictionary once at the
// end. An attribute dictionary that was held by reference is written into the tag as a direct copy
// once it is changed, so other tags that share the object keep their values.
std::expected<void, TagError> set_table_attribute(Document& doc, ObjRef ref, TagProperty property,
                                                  const std::optional<std::string>& value) {
  const bool summary = property == TagProperty::Summary;
  std::string_view key = key_of(property);
  ObjectPtr object = doc.get(ref);
  const Dict* dict = object->dict_or_stream_dict();
  if (!dict) return std::unexpected(TagError::not_reachable(ref));

  // The kind check comes before the value is judged.
  Dict map;
  if (auto root = alt::tree_root(doc)) map = alt::role_map(doc, *root);
  auto s = dict->name("S");
  std::string wanted = summary ? "Table" : "TH";
  // The type is compared after role mapping, so a custom type that maps to TH accepts a scope, and
  // one that maps to TD does not.
  if (!s || alt::standard(doc, map, *s) != wanted)
    return std::unexpected(TagError::wrong_kind(std::string(summary ? "summary" : "scope"), wanted));

  // No value and an empty value both mean that the attribute is to be removed.
  const bool clear = !value || value->empty();
  std::optional<Object> stored;
  if (!clear) {
    if (summary) {
      stored = Object(PdfString::text(*value));
    } else {
      // The match is exact, so "row" is refused.
      if (*value != "Row" && *value != "Column" && *value != "Both")
        return std::unexpected(TagError::of(TagError::Kind::BadScope));
      stored = Object::name(*value);
    }
  }

  auto read = attribute_entries(doc, *dict);
  // Runs parallel to read.entries: tables[i] is empty when entry i is not a Table attribute. The
  // indexes must stay in step until the entries are rebuilt.
  std::vector<std::optional<Dict>> tables;
  tables.reserve(read.entries.size());
  for (const auto& entry : read.entries) tables.push_back(table_dict(doc, entry.object));

  auto& entries = read.entries;
  if (!clear) {
    // The first Table dictionary that already has the key is taken, the same one table_attribute()
    // reads, so a later read finds the new value. Failing that, the first Table dictionary gains
    // the key, and only without one is a new dictionary appended.
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < entries.size() && !chosen; ++i)
      if (tables[i] && tables[i]->contains(key)) chosen = i;
    for (std::size_t i = 0; i < entries.size() && !chosen; ++i)
      if (tables[i]) chosen = i;
    if (chosen) {
      Dict copy = *tables[*chosen];
      copy.set(std::string(key), *stored);
      entries[*chosen].object = Object(std::move(copy));
    } else {
      Dict fresh;
      fresh.set("O", Object::name("Table"));
      fresh.set(std::string(key), *stored);
      entries.push_back({Object(std::move(fresh)), std::nullopt});
    }
  } else {
    bool any = false;
    for (const auto& t : tables) any = any || (t && t->contains(key));
    // With nothing to clear, the document is not written at all.
    if (!any) return {};
    std::vector<AttributeEntry> kept;
    // The key is removed from each Table entry that has it. Clearing only the first would let a
    // value in a later entry show through on the next read.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (tables[i] && tables[i]->contains(key)) {
        tables[i]->remove(key);
        entries[i].object = Object(*tables[i]);
      }
      // A Table attribute left with nothing but its owner goes.
      if (tables[i] && tables[i]->size() == 1) continue;
      // Entries that belong to other owners are kept with their revisions; a dropped entry takes
      // its revision number with it.
      kept.push_back(std::move(entries[i]));
    }
    entries = std::move(kept);
  }

  // The form of /A is kept where possible: a lone object stays a lone object, while an array stays
  // an array even with one entry left. Without entries the key goes altogether.
  Dict updated = *dict;
  if (entries.empty()) {
    updated.remove("A");
  } else if (entries.size() == 1 && !entries[0].revision && !read.was_array) {
    updated.set("A", entries[0].object);
  } else {
    Array a;
    for (const auto& entry : entries) {
      a.push_back(entry.object);
      if (entry.revision) a.push_back(Object(*entry.revision));
    }
    updated.set("A", Object(std::move(a)));
  }
  if (auto r = doc.set_existing(ref.num, ref.generation, with_dict(*object, std::move(updated))); !r)
    return std::unexpected(TagError::cos(r.error()));
  return {};
}

}  // namespace

std::optional<TagProperty> tag_property_from_id(std::string_view id) {
  for (const auto& [property, name] : kIds)
    if (name == id) return property;
  return std::nullopt;
}

std::string_view tag_property_id(TagProperty property) {
  for (const auto& [p, name] : kIds)
    if (p == property) return name;
  return {};
}

// The checks run in a fixed order: reachability, length, type name, then the table rules. An
// overlong value for an unknown tag is therefore reported as NotReachable, not as TooLong.
std::expected<void, TagError> set_tag_property(Document& doc, std::uint32_t num, std::uint16_t generation,
                                               TagProperty property, const std::optional<std::string>& value) {
  ObjRef ref{num, generation};
  if (!reachable(doc, ref)) return std::unexpected(TagError::not_reachable(ref));
  if (value && value->size() > kMaxText) return std::unexpected(TagError::of(TagError::Kind::TooLong));
  // A type can be changed but not cleared. Both no value and an empty one stop here, so the
  // removal further down never takes /S away.
  if (property == TagProperty::Type && (!value || !valid_type(*value)))
    return std::unexpected(TagError::of(TagError::Kind::BadType));
  if (property == TagProperty::Summary || property == TagProperty::Scope)
    return set_table_attribute(doc, ref, property, value);

  ObjectPtr object = doc.get(ref);
  const Dict* dict = object->dict_or_stream_dict();
  if (!dict) return std::unexpected(TagError::cos(CosError::not_dictionary(ref)));
  Dict updated = *dict;
  std::string key(key_of(property));
  if (!value || value->empty()) {
    updated.remove(key);
  } else if (property == TagProperty::Type) {
    updated.set(key, Object::name(*value));
  } else {
    updated.set(key, Object(PdfString::text(*value)));
  }
  if (auto r = doc.set_existing(num, generation, with_dict(*object, std::move(updated))); !r)
    return std::unexpected(TagError::cos(r.error()));
  return {};
}

// Reorders the /K array of the parent that both tags share. Only the parent is written; the tags
// keep their /P, because the parent does not change.
std::expected<void, TagError> move_tag(Document& doc, ObjRef tag, ObjRef anchor, TagPlacement placement) {
  const auto not_siblings = std::unexpected(TagError::of(TagError::Kind::NotSiblings));
  const auto not_once = std::unexpected(TagError::of(TagError::Kind::NotListedOnce));
  if (tag == anchor) return not_siblings;
  bool tag_found = false, anchor_found = false;
  for (const auto& e : alt::elements(doc)) {
    tag_found = tag_found || e.reference == tag;
    anchor_found = anchor_found || e.reference == anchor;
  }
  // A tag or anchor outside the tree is reported as NotSiblings, not as NotReachable.
  if (!tag_found || !anchor_found) return not_siblings;

  ObjectPtr tag_object = doc.get(tag);
  ObjectPtr anchor_object = doc.get(anchor);
  const Dict* t = tag_object->dict_or_stream_dict();
  const Dict* a = anchor_object->dict_or_stream_dict();
  if (!t || !a) return not_siblings;
  auto parent = t->reference("P");
  const Object* anchor_parent = a->get("P");
  // Sharing a parent means that both /P entries hold the same reference; the parent's /K is
  // checked separately below.
  if (!parent || !anchor_parent || anchor_parent->as_ref() != parent) return not_siblings;

  ObjectPtr parent_object = doc.get(*parent);
  const Dict* p = parent_object->dict_or_stream_dict();
  if (!p) return not_once;
  const Object* k = p->get("K");
  // /K is read as it stands, without resolving it, because the array is rewritten inside the
  // parent's own dictionary.
  const Array* kids = k ? k->as_array() : nullptr;
  if (!kids) return not_once;

  std::optional<std::size_t> ti, ai;
  std::size_t tag_count = 0, anchor_count = 0;
  // Items that are not references, such as marked-content numbers, are skipped but still take up a
  // position, so ti and ai index the whole array.
  for (std::size_t i = 0; i < kids->size(); ++i) {
    auto r = (*kids)[i].as_ref();
    if (!r) continue;
    if (*r == tag) {
      ++tag_count;
      ti = i;
    } else if (*r == anchor) {
      ++anchor_count;
      ai = i;
    }
  }
  // A tag listed twice is refused, since it would not be clear which entry to move or to place it
  // next to.
  if (tag_count != 1 || anchor_count != 1) return not_once;

  // The target counts positions after the tag is taken out.
  std::size_t target = *ai + static_cast<std::size_t>(placement) - (*ti < *ai ? 1 : 0);
  // With /K [t x a y], tag t, anchor a and a placement value of 1, target is 2 + 1 - 1 = 2 and the
  // result is [x a t y]. With [x t a] and a placement value of 0 it is 2 + 0 - 1 = 1, where t
  // already is. One is subtracted only when the anchor's index is at least 1, so target cannot
  // wrap below zero.
  if (target == *ti) return std::unexpected(TagError::of(TagError::Kind::AlreadyThere));
  Array moved = *kids;
  // Copied before the erase, which shifts the later items down and would leave a reference
  // pointing at the wrong one.
  Object item = moved[*ti];
  moved.erase(moved.begin() + static_cast<std::ptrdiff_t>(*ti));
  moved.insert(moved.begin() + static_cast<std::ptrdiff_t>(target), std::move(item));
  if (auto r = doc.update_dict(parent->num, parent->generation,
                               [&](Dict& d) { d.set("K", Object(std::move(moved))); });
      !r)
    return std::unexpected(TagError::cos(r.error()));
  return {};
}

}  // namespace quarn_a11y::tags
