// Annotations and fields under the marks. The page step removes, on one
// marked page, every annotation whose Rect overlaps a mark, the applied
// marks themselves and the replies and popups of what went; the document
// steps then follow replies and popups across all pages, delete the fields
// whose widgets went, and drop structure references to annotations no page
// lists any more. Annotation objects are not deleted, only no longer listed.
#include "under_marks.hpp"

#include <algorithm>
#include <unordered_map>

#include "quarn_forms/author/lifecycle.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_redact/tags.hpp"

namespace quarn_redact::under {

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

namespace {

// One entry of a page's Annots, read once.
struct Record {
  Object entry;
  ObjectPtr held;  // keeps `dict` alive
  const Dict* dict = nullptr;
  std::optional<ObjRef> own;
  std::optional<ObjRef> irt;
  std::optional<ObjRef> parent;
  std::optional<std::string> subtype;
  bool widget() const { return subtype == "Widget"; }
  bool removed = false;
};

std::vector<Record> records_of(const Document& document, const std::vector<Object>& entries) {
  std::vector<Record> out;
  out.reserve(entries.size());
  for (const Object& entry : entries) {
    Record rec;
    rec.entry = entry;
    rec.own = entry.as_ref();
    rec.held = document.resolve(entry);
    rec.dict = rec.held->dict_or_stream_dict();
    if (rec.dict) {
      rec.irt = rec.dict->reference("IRT");
      rec.parent = rec.dict->reference("Parent");
      rec.subtype = subtype(document, *rec.dict);
    }
    out.push_back(std::move(rec));
  }
  return out;
}

bool overlaps(const Area& a, const Area& b) {
  return std::min(a[2], b[2]) > std::max(a[0], b[0]) && std::min(a[3], b[3]) > std::max(a[1], b[1]);
}

// Adds the appearance streams of a removed annotation, giving up once they
// can't be listed or grow too many to track.
void collect_appearance(const Document& document, State& state, const Dict& annotation) {
  if (state.appearances_given_up) return;
  auto refs = appearance_refs(document, annotation);
  if (refs) state.removed_appearances.insert(refs->begin(), refs->end());
  if (!refs || state.removed_appearances.size() > kMaxAppearanceRefs) {
    state.appearances_given_up = true;
    state.removed_appearances.clear();
  }
}

// Writes the page's kept Annots entries, dropping the key when none is left.
std::expected<void, RedactError> store_annots(Document& document, ObjRef page, std::vector<Object> kept) {
  auto stored = document.update_dict(page.num, page.generation, [&](Dict& d) {
    if (kept.empty())
      d.remove("Annots");
    else
      d.set("Annots", Object(Array(std::move(kept))));
  });
  if (!stored) return std::unexpected(RedactError::cos(stored.error()));
  return {};
}

void add_field(State& state, ObjRef field) {
  if (std::find(state.fields_to_remove.begin(), state.fields_to_remove.end(), field) ==
      state.fields_to_remove.end())
    state.fields_to_remove.push_back(field);
}

}  // namespace

std::expected<State, RedactError> prepare(const Document& document) {
  State state;
  auto form = quarn_forms::read::enumerate(document);
  if (!form) return std::unexpected(RedactError::form(form.error()));
  for (const auto& field : form->fields)
    for (const auto& widget : field.widgets) state.widget_fields.emplace_back(widget.object, field.object);
  state.listed_before = listed_annotations(document);
  for (const auto& page : quarn_model::pages(document)) state.page_refs.push_back(page.id);
  return state;
}

std::expected<void, RedactError> page_step(Document& document, State& state, std::size_t page,
                                           std::span<const Area> areas, std::span<const Mark> marks) {
  if (state.page_refs.empty())
    for (const auto& p : quarn_model::pages(document)) state.page_refs.push_back(p.id);
  if (page >= state.page_refs.size())
    return std::unexpected(RedactError::edit(quarn_edit::EditError::no_page(page)));
  const ObjRef page_ref = state.page_refs[page];
  auto page_object = document.get(page_ref);
  const Dict* page_dict = page_object->dict_or_stream_dict();
  if (!page_dict) return std::unexpected(RedactError::cos(CosError::not_dictionary(page_ref)));
  auto records = records_of(document, annots_of(document, quarn_model::Page{*page_dict, page_ref}));

  std::unordered_set<ObjRef> applied;
  for (const Mark& m : marks) applied.insert(m.annot);

  std::vector<ObjRef> removal;  // in the order found
  std::unordered_set<ObjRef> removing;
  auto remove = [&](Record& rec) {
    rec.removed = true;
    if (rec.own && removing.insert(*rec.own).second) removal.push_back(*rec.own);
  };

  std::optional<std::unordered_map<ObjRef, ObjRef>> field_of;
  for (Record& rec : records) {
    if (!rec.dict || rec.subtype == "Popup") continue;
    if (rec.subtype == "Redact") {
      // Only the marks being applied go; another pending mark is never
      // taken for content under this one.
      if (rec.own && applied.contains(*rec.own)) remove(rec);
      continue;
    }
    auto rect = rect_of(document, rec.dict->get("Rect"));
    if (!rect) continue;
    if (std::none_of(areas.begin(), areas.end(), [&](const Area& a) { return overlaps(*rect, a); })) continue;
    remove(rec);
    if (!rec.widget()) continue;
    std::optional<ObjRef> field;
    if (rec.own) {
      if (!field_of) {
        field_of.emplace();
        for (const auto& [widget, owner] : state.widget_fields) field_of->try_emplace(widget, owner);
      }
      if (auto at = field_of->find(*rec.own); at != field_of->end()) field = at->second;
    }
    if (!field) field = rec.parent;
    if (field) add_field(state, *field);
  }

  // Replies to what went, to any depth; a widget is never a reply.
  for (bool more = true; more;) {
    more = false;
    for (Record& rec : records) {
      if (rec.removed || !rec.dict || rec.widget() || !rec.irt || !removing.contains(*rec.irt)) continue;
      remove(rec);
      more = true;
    }
  }

  for (const ObjRef ref : removal)
    for (const Record& rec : records)
      if (rec.own == ref && rec.dict) {
        collect_appearance(document, state, *rec.dict);
        break;
      }
  for (const Record& rec : records)
    if (rec.removed && !rec.own) collect_appearance(document, state, *rec.dict);

  // What went takes its popups along.
  std::unordered_set<ObjRef> gone(removal.begin(), removal.end());
  for (const Record& rec : records)
    if (rec.removed)
      if (auto popup = named_popup(document, *rec.dict)) gone.insert(*popup);
  for (Record& rec : records) {
    if (!rec.dict || !rec.parent || !removing.contains(*rec.parent)) continue;
    if (rec.own)
      gone.insert(*rec.own);
    else
      rec.removed = true;
  }
  state.removed_annotations.insert(gone.begin(), gone.end());

  std::vector<Object> kept;
  bool dropped = false;
  for (Record& rec : records) {
    const bool goes = rec.dict && (rec.own ? gone.contains(*rec.own) : rec.removed);
    if (goes)
      dropped = true;
    else
      kept.push_back(std::move(rec.entry));
  }
  // A page that loses nothing is not rewritten.
  if (!dropped) return {};
  return store_annots(document, page_ref, std::move(kept));
}

std::expected<void, RedactError> document_steps(Document& document, State& state) {
  // Replies and popups of removed annotations, on every page, until a pass
  // finds nothing new.
  for (bool changed = true; changed;) {
    changed = false;
    for (const auto& page : quarn_model::pages(document)) {
      auto records = records_of(document, annots_of(document, page));
      std::vector<Object> kept;
      bool dropped = false;
      for (Record& rec : records) {
        bool goes = false;
        if (rec.dict) {
          const bool reply = rec.irt && state.removed_annotations.contains(*rec.irt) && !rec.widget();
          const bool child = rec.parent && state.removed_annotations.contains(*rec.parent);
          goes = child || reply || (rec.own && state.removed_annotations.contains(*rec.own));
        }
        if (!goes) {
          kept.push_back(std::move(rec.entry));
          continue;
        }
        dropped = true;
        collect_appearance(document, state, *rec.dict);
        if (rec.own) {
          if (state.removed_annotations.insert(*rec.own).second) changed = true;
        } else {
          changed = true;
          if (auto popup = named_popup(document, *rec.dict)) state.removed_annotations.insert(*popup);
        }
      }
      if (!dropped) continue;
      if (auto stored = store_annots(document, page.id, std::move(kept)); !stored) return stored;
    }
  }

  if (!state.fields_to_remove.empty()) {
    for (const ObjRef field : state.fields_to_remove) {
      auto form = quarn_forms::read::enumerate(document);
      if (!form) return std::unexpected(RedactError::form(form.error()));
      const bool listed = std::any_of(form->fields.begin(), form->fields.end(),
                                      [&](const quarn_forms::Field& f) { return f.object == field; });
      if (!listed) continue;
      if (auto deleted = quarn_forms::author::lifecycle::delete_field_object(document, field); !deleted)
        return std::unexpected(RedactError::form(deleted.error()));
    }
    // Widgets written straight into Annots can't be named by reference, so
    // the field deletion leaves them: they go here, by their Parent.
    const std::unordered_set<ObjRef> fields(state.fields_to_remove.begin(), state.fields_to_remove.end());
    for (const auto& page : quarn_model::pages(document)) {
      auto entries = annots_of(document, page);
      std::vector<Object> kept;
      for (Object& entry : entries) {
        const Dict* d = entry.is_ref() ? nullptr : entry.dict_or_stream_dict();
        auto parent = d ? d->reference("Parent") : std::nullopt;
        if (!parent || !fields.contains(*parent)) kept.push_back(std::move(entry));
      }
      if (kept.size() == entries.size()) continue;
      if (auto stored = store_annots(document, page.id, std::move(kept)); !stored) return stored;
    }
  }

  const auto listed = listed_annotations(document);
  std::unordered_set<ObjRef> unlisted;
  for (const ObjRef ref : state.listed_before)
    if (!listed.contains(ref)) unlisted.insert(ref);
  if (unlisted.empty()) return {};
  if (auto dropped = tags::drop_object_refs(document, unlisted); !dropped)
    return std::unexpected(dropped.error());
  return {};
}

}  // namespace quarn_redact::under
