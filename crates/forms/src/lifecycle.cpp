#include "quarn_forms/author/lifecycle.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string_view>
#include <unordered_set>

#include "quarn_annot/lookup.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_forms::author::lifecycle {

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

using Refs = std::unordered_set<ObjRef>;

// Field trees deeper than the reader follows are not climbed either.
constexpr int kMaxDepth = 32;

bool names_one_of(const Object& entry, const Refs& refs) {
  auto r = entry.as_ref();
  return r && refs.contains(*r);
}

// Removes the references in `refs` from the array under `key`. An indirect
// array is rewritten in its own object (every holder of it meant the same
// list); a direct one in `holder`. Gives whether `holder` changed, and sets
// `left_empty` when the array holds nothing any more.
std::expected<bool, FormError> drop_refs(Document& document, Dict& holder, std::string_view key,
                                         const Refs& refs, bool* left_empty = nullptr) {
  const Object* value = holder.get(key);
  if (!value) return false;
  if (auto ref = value->as_ref()) {
    auto held = document.get(*ref);
    const Array* arr = held->as_array();
    if (!arr) return false;
    Array kept;
    std::copy_if(arr->begin(), arr->end(), std::back_inserter(kept),
                 [&](const Object& e) { return !names_one_of(e, refs); });
    if (left_empty) *left_empty = kept.empty();
    if (kept.size() == arr->size()) return false;
    if (auto stored = document.set_existing(ref->num, ref->generation, Object(std::move(kept))); !stored)
      return std::unexpected(FormError::cos(stored.error()));
    return false;
  }
  const Array* arr = value->as_array();
  if (!arr) return false;
  Array kept;
  std::copy_if(arr->begin(), arr->end(), std::back_inserter(kept),
               [&](const Object& e) { return !names_one_of(e, refs); });
  if (left_empty) *left_empty = kept.empty();
  if (kept.size() == arr->size()) return false;
  holder.set(std::string(key), Object(std::move(kept)));
  return true;
}

using Edit = std::function<std::expected<bool, FormError>(Dict&)>;

// Applies `edit` to a copy of the dictionary stored under `ref` and stores
// the copy when the edit reports a change.
std::expected<void, FormError> edit_object(Document& document, ObjRef ref, const Edit& edit) {
  auto held = document.get(ref);
  if (!held->dict_or_stream_dict()) return std::unexpected(FormError::cos(CosError::not_dictionary(ref)));
  Object copy = *held;
  auto changed = edit(*copy.dict_or_stream_dict_mut());
  if (!changed) return std::unexpected(changed.error());
  if (!*changed) return {};
  if (auto stored = document.set_existing(ref.num, ref.generation, std::move(copy)); !stored)
    return std::unexpected(FormError::cos(stored.error()));
  return {};
}

// Applies `edit` to the form dictionary where it is stored: its own object,
// or written straight into the catalog.
std::expected<void, FormError> edit_form(Document& document, const Edit& edit) {
  auto root = document.root();
  if (!root) return std::unexpected(FormError::no_form());
  auto catalog = document.get(*root);
  const Dict* cd = catalog->dict_or_stream_dict();
  const Object* entry = cd ? cd->get("AcroForm") : nullptr;
  if (!entry) return std::unexpected(FormError::no_form());
  if (auto ref = entry->as_ref()) return edit_object(document, *ref, edit);
  if (!entry->as_dict()) return std::unexpected(FormError::no_form());
  return edit_object(document, *root, [&](Dict& c) -> std::expected<bool, FormError> {
    Object form = *c.get("AcroForm");
    auto changed = edit(*form.as_dict_mut());
    if (!changed || !*changed) return changed;
    c.set("AcroForm", std::move(form));
    return true;
  });
}

// Takes `node` out of its parent's Kids (and out of the form's Fields, where
// a top-level node stands); a parent left without kids goes the same way, so
// that no empty node remains to read as a field of its own.
std::expected<void, FormError> detach(Document& document, ObjRef node, int depth) {
  const Refs self{node};
  std::optional<ObjRef> parent;
  {
    auto held = document.get(node);
    if (const Dict* d = held->dict_or_stream_dict()) parent = d->reference("Parent");
  }
  // A Parent that is not a dictionary holds no Kids to leave.
  if (parent && !document.get(*parent)->dict_or_stream_dict()) parent.reset();
  bool parent_empty = false;
  if (parent)
    if (auto done = edit_object(document, *parent,
                                [&](Dict& p) { return drop_refs(document, p, "Kids", self, &parent_empty); });
        !done)
      return done;
  if (auto done = edit_form(document, [&](Dict& f) { return drop_refs(document, f, "Fields", self); });
      !done && done.error().kind() != FormError::Kind::NoForm)
    return done;
  if (parent && parent_empty && depth < kMaxDepth) return detach(document, *parent, depth + 1);
  return {};
}

bool has_child_fields(const Document& document, const Dict& field) {
  const Object* kids = field.get("Kids");
  if (!kids) return false;
  auto held = document.resolve(*kids);
  const Array* arr = held->as_array();
  if (!arr) return false;
  return std::any_of(arr->begin(), arr->end(), [&](const Object& k) {
    if (!k.as_ref()) return false;
    auto kid = document.resolve(k);
    const Dict* kd = kid->dict_or_stream_dict();
    return kd && kd->contains("T");
  });
}

}  // namespace

std::expected<void, FormError> delete_field_object(Document& document, ObjRef field) {
  auto form = read::enumerate(document);
  if (!form) return std::unexpected(form.error());
  auto found = std::find_if(form->fields.begin(), form->fields.end(),
                            [&](const Field& f) { return f.object == field; });
  if (found == form->fields.end())
    return std::unexpected(FormError::invalid(
        fmt::format("object {} {} is not a field of the form", field.num, field.generation)));
  Refs widgets;
  for (const auto& w : found->widgets) widgets.insert(w.object);

  bool parent_of_fields = false;
  {
    auto held = document.get(field);
    const Dict* d = held->dict_or_stream_dict();
    if (!d) return std::unexpected(FormError::cos(CosError::not_dictionary(field)));
    parent_of_fields = has_child_fields(document, *d);
  }
  if (parent_of_fields) {
    if (auto done =
            edit_object(document, field, [&](Dict& d) { return drop_refs(document, d, "Kids", widgets); });
        !done)
      return done;
  } else if (auto done = detach(document, field, 0); !done) {
    return done;
  }

  for (const auto& page : quarn_model::pages(document)) {
    auto entries = quarn_annot::lookup::annots(document, page.id);
    const auto before = entries.size();
    std::erase_if(entries, [&](const Object& e) { return names_one_of(e, widgets); });
    if (entries.size() == before) continue;
    if (auto written = quarn_annot::lookup::set_annots(document, page.id, std::move(entries)); !written) {
      const auto& cause = written.error().cos_error();
      return std::unexpected(FormError::cos(cause ? *cause : CosError::not_dictionary(page.id)));
    }
  }

  const Refs self{field};
  if (auto done = edit_form(document, [&](Dict& f) { return drop_refs(document, f, "CO", self); });
      !done && done.error().kind() != FormError::Kind::NoForm)
    return done;
  return {};
}

}  // namespace quarn_forms::author::lifecycle
