#include "quarn_annot/modify.hpp"

#include "quarn_annot/lookup.hpp"

#include <optional>
#include <string>
#include <unordered_set>

namespace quarn_annot::modify {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

constexpr std::int64_t kLocked = 128;

std::optional<Dict> dict_of(const Document& document, const Object& value) {
  auto resolved = document.resolve(value);
  if (const auto* d = resolved->dict_or_stream_dict()) return *d;
  return std::nullopt;
}

bool locked(const Dict& dict) { return (dict.integer("F").value_or(0) & kLocked) != 0; }

bool links_into(const Dict& dict, const std::unordered_set<ObjRef>& thread) {
  for (const char* key : {"IRT", "Parent"}) {
    if (auto ref = dict.reference(key); ref && thread.contains(*ref)) return true;
  }
  return false;
}

// An entry goes with the thread when it is one of its members, or a direct
// annotation that answers or belongs to a member.
bool goes_with(const Object& entry, const std::unordered_set<ObjRef>& thread) {
  if (auto ref = entry.as_ref()) return thread.contains(*ref);
  if (const auto* d = entry.as_dict()) return links_into(*d, thread);
  return false;
}

// The comment, its pop-up, and every annotation of the page whose /IRT or
// /Parent leads to a member, transitively, with their pop-ups.
std::unordered_set<ObjRef> thread_of(const Document& document, const quarn_cos::object::Array& entries,
                                     std::optional<ObjRef> start) {
  std::unordered_set<ObjRef> thread;
  if (!start) return thread;
  auto add = [&](ObjRef ref) {
    bool added = thread.insert(ref).second;
    if (auto d = dict_of(document, Object(ref))) {
      if (auto popup = d->reference("Popup")) added = thread.insert(*popup).second || added;
    }
    return added;
  };
  add(*start);
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& entry : entries) {
      auto ref = entry.as_ref();
      if (!ref || thread.contains(*ref)) continue;
      auto d = dict_of(document, entry);
      if (d && links_into(*d, thread)) grew = add(*ref) || grew;
    }
  }
  return thread;
}

}  // namespace

std::int64_t flags(const Document& document, ObjRef annotation) {
  auto d = lookup::annot_dict(document, annotation);
  const Object* f = d.get("F");
  if (!f) return 0;
  return document.resolve(*f)->as_int().value_or(0);
}

void touch(Dict& annotation, std::optional<std::string_view> date) {
  if (date) annotation.set("M", Object::string(*date));
}

std::expected<void, AnnotError> deletable(const Document& document, std::size_t page, std::size_t annotation) {
  auto pages = lookup::page_refs(document);
  if (!pages) return std::unexpected(pages.error());
  if (page >= pages->size()) return std::unexpected(AnnotError::no_page(page));
  auto no_comment = [&] { return std::unexpected(AnnotError::no_comment(page, annotation)); };
  auto page_dict = dict_of(document, Object((*pages)[page]));
  const auto* annots_entry = page_dict ? page_dict->get("Annots") : nullptr;
  if (!annots_entry) return no_comment();
  auto annots_object = document.resolve(*annots_entry);
  const auto* annots = annots_object->as_array();
  if (!annots || annotation >= annots->size()) return no_comment();

  const Object& entry = (*annots)[annotation];
  std::optional<ObjRef> start;
  if (auto ref = entry.as_ref()) {
    auto d = dict_of(document, entry);
    if (d && locked(*d)) return std::unexpected(AnnotError("the comment is locked"));
    start = *ref;
  } else if (const auto* d = entry.as_dict()) {
    // A comment written straight into /Annots is as locked as one stored
    // as its own object.
    if (locked(*d)) return std::unexpected(AnnotError("the comment is locked"));
    start = d->reference("Popup");
  }

  auto thread = thread_of(document, *annots, start);
  for (std::size_t i = 0; i < annots->size(); ++i) {
    if (i == annotation || !goes_with((*annots)[i], thread)) continue;
    auto d = dict_of(document, (*annots)[i]);
    if (d && d->name("Subtype") != std::optional<std::string_view>("Popup") && locked(*d)) {
      return std::unexpected(AnnotError("a reply to it is locked"));
    }
  }
  return {};
}

}  // namespace quarn_annot::modify
