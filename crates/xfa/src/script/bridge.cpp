// The script bridge: fields by SOM path, one live value refreshed from the
// data, and laying the form out again after scripts changed its structure.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <unordered_set>

#include "quarn_xfa/data/datasets.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_xfa/layout/layout.hpp"
#include "quarn_xfa/packets.hpp"
#include "quarn_xfa/pdf/write.hpp"
#include "quarn_xfa/script/bridge.hpp"

namespace quarn_xfa::script {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

constexpr std::string_view kXfaNode = quarn_cos::private_keys::kXfaNode;
// Holds a field's SOM path as a string. It is the key of the map that visit() builds, and in
// rerender() its presence marks a field as belonging to an earlier layout.
constexpr std::string_view kSom = "TQSom";

// Walks one field and its kids, joining the T names with dots: a kid "name" under "form" becomes
// "form.name". The depth bound also ends a Kids chain that loops back on itself. The map bound is
// tested on entry, so the map can end up one entry above it.
void visit(const Document& document, ObjRef ref, const std::string& parent, std::size_t depth,
           std::unordered_map<std::string, std::string>& map) {
  if (depth > kMaxFieldDepth || map.size() > kMaxMappedFields) return;
  auto held = document.get(ref);
  const Dict* dict = held ? held->dict_or_stream_dict() : nullptr;
  if (!dict) return;
  std::string full = parent;
  bool own = false;
  if (const Object* t = dict->get("T")) {
    auto resolved = document.resolve(*t);
    if (const auto* s = resolved->as_string()) {
      own = true;
      full = parent.empty() ? s->to_text() : parent + "." + s->to_text();
    }
  }
  // A node without its own T, such as a bare widget, still passes the parent's name down but adds
  // no entry. When two fields carry the same SOM path, the one visited last wins.
  if (const Object* som = dict->get(kSom); som && own) {
    auto resolved = document.resolve(*som);
    if (const auto* s = resolved->as_string()) map.insert_or_assign(s->to_text(), full);
  }
  if (const Object* kids = dict->get("Kids")) {
    auto resolved = document.resolve(*kids);
    if (const auto* array = resolved->as_array()) {
      for (const Object& kid : *array) {
        if (auto r = kid.as_ref()) visit(document, *r, full, depth + 1, map);
      }
    }
  }
}

// Follows a data path down the live form and refreshes the fields it ends on. It holds references
// to the template and the path, so both must outlive it, and step is the position in the path that
// the children of the current node are matched against.
struct Search {
  const model::Template& form;
  const data::DataNode* data;
  const data::DataPath& path;
  bool changed = false;

  // False when the path leads to something that is not a field.
  bool run(FormNode& node, std::size_t step, std::size_t depth) {
    // Running out of depth or children is not a failure; it only means that no field was found on
    // this branch.
    if (depth > kMaxWalkLevel || node.children.empty()) return true;
    const data::DataStep& want = path[step];
    for (FormNode& child : node.children) {
      // Areas and subforms whose name starts with "#" take no step of the data path, so the same
      // step is looked for among their children.
      const bool through = child.kind == FormNodeKind::Area ||
                           (child.kind == FormNodeKind::Subform && child.name.starts_with('#'));
      if (through) {
        if (!run(child, step, depth + 1)) return false;
        continue;
      }
      // The loop goes on after a match, because the same name and index can turn up again inside
      // another pass-through container, and each such field has to show the new value.
      if (child.name != want.name || child.index != want.index) continue;
      if (step + 1 < path.size()) {
        if (!run(child, step + 1, depth + 1)) return false;
        continue;
      }
      if (child.kind != FormNodeKind::Field) return false;
      const model::Field* field = data::path::template_field(form, child.som);
      if (!field) return false;
      std::string value = field_value(form, *field, data, child.som);
      // Comparing first keeps changed false when the data already agrees with the form, which
      // refresh_value() reports as Unchanged.
      if (value != child.value) {
        child.value = std::move(value);
        changed = true;
      }
    }
    return true;
  }
};

// Frees the normal appearance of a widget or field made in this session.
void free_appearance(Document& document, const Dict& dict) {
  const Object* ap = dict.get("AP");
  if (!ap) return;
  auto resolved = document.resolve(*ap);
  const Dict* appearances = resolved->dict_or_stream_dict();
  if (!appearances) return;
  const Object* normal = appearances->get("N");
  if (!normal) return;
  // Only an indirect appearance can be freed, and only if its object was edited in this session;
  // one that came with the file and was not edited stays as it is.
  if (auto r = normal->as_ref(); r && document.is_edited(r->num)) document.free(r->num, r->generation);
}

// Looks at FT on this dictionary alone, not at one inherited from a parent. drop_old_fields()
// tests the parent first and skips its kids with it.
bool is_signature(const Dict& dict) { return dict.name("FT") == std::optional<std::string_view>("Sig"); }

// Drops the earlier layout's fields from Fields and frees what this session made of them.
std::expected<void, XfaError> drop_old_fields(Document& document, const std::unordered_set<std::uint64_t>& old,
                                              const std::vector<ObjRef>& old_refs) {
  auto form = acroform(document);
  if (!form) return {};
  // Packs the object number above a 16-bit generation, so object 12 generation 0 gives 786432.
  // rerender() fills the set with the same formula, and the two must change together or no old
  // field is recognised.
  auto key = [](ObjRef r) { return (static_cast<std::uint64_t>(r.num) << 16) | r.generation; };
  Dict dict = std::move(form->dict);
  quarn_cos::object::Array fields;
  if (const Object* entry = dict.get("Fields")) {
    auto resolved = document.resolve(*entry);
    if (const auto* array = resolved->as_array()) {
      for (const Object& element : *array) {
        auto r = element.as_ref();
        // Entries held directly have no reference to compare and are kept, as are references
        // outside the old set; the order of the remaining fields does not change.
        if (r && old.contains(key(*r))) continue;
        fields.push_back(element);
      }
    }
  }
  dict.set("Fields", Object(std::move(fields)));
  // acroform() returned a copy, so the new list takes effect only once it is stored: in the form's
  // own object if it has one, otherwise inside the catalog.
  if (form->ref) {
    if (auto stored = document.set_existing(form->ref->num, form->ref->generation, Object(std::move(dict))); !stored) {
      return std::unexpected(XfaError::cos(stored.error()));
    }
  } else {
    auto root = document.root();
    if (!root) return {};
    auto updated = document.update_dict(root->num, root->generation,
                                        [&](Dict& catalog) { catalog.set("AcroForm", Object(std::move(dict))); });
    if (!updated) return std::unexpected(XfaError::cos(updated.error()));
  }
  // Freeing comes after the new Fields list is stored, so that the list never points at a freed
  // object.
  for (ObjRef ref : old_refs) {
    auto held = document.get(ref);
    const Dict* field = held ? held->dict_or_stream_dict() : nullptr;
    // Signatures and fields marked with kXfaNode have left the list like the others, but their
    // objects, kids and appearances are not freed.
    if (!field || is_signature(*field) || field->get(kXfaNode)) continue;
    free_appearance(document, *field);
    if (const Object* kids = field->get("Kids")) {
      auto resolved = document.resolve(*kids);
      if (const auto* array = resolved->as_array()) {
        for (const Object& kid : *array) {
          auto r = kid.as_ref();
          if (!r) continue;
          auto kid_held = document.get(*r);
          const Dict* kid_dict = kid_held ? kid_held->dict_or_stream_dict() : nullptr;
          if (!kid_dict || is_signature(*kid_dict) || kid_dict->get(kXfaNode)) continue;
          free_appearance(document, *kid_dict);
          if (document.is_edited(r->num)) document.free(r->num, r->generation);
        }
      }
    }
    if (document.is_edited(ref.num)) document.free(ref.num, ref.generation);
  }
  return {};
}

}  // namespace

// Maps each SOM path to the full dotted name of its field. The map is built anew on each call and
// is empty when there is no form or no readable Fields array.
std::unordered_map<std::string, std::string> fields_by_som(const Document& document) {
  std::unordered_map<std::string, std::string> map;
  auto form = acroform(document);
  if (!form) return map;
  const Object* entry = form->dict.get("Fields");
  if (!entry) return map;
  auto resolved = document.resolve(*entry);
  const auto* array = resolved->as_array();
  if (!array) return map;
  for (const Object& element : *array) {
    if (auto r = element.as_ref()) visit(document, *r, "", 0, map);
  }
  return map;
}

// Copies one field's current data value into the live form. NotApplicable means that the path
// cannot be followed to a field this way; Unchanged also covers a path that matches no live node.
Refresh refresh_value(FormNode& root, const model::Template& form, const data::DataNode* data, std::string_view som) {
  if (!data::path::template_field(form, som)) return Refresh::NotApplicable;
  const data::DataPath path = data::path::data_path(form, som);
  if (path.empty()) return Refresh::NotApplicable;
  if (root.name != path.front().name || root.index != path.front().index) return Refresh::Unchanged;
  // The search below starts at step 1, since the root has just been matched against step 0. A path
  // of one step would make it read past the end.
  if (path.size() == 1) return Refresh::NotApplicable;
  Search search{.form = form, .data = data, .path = path};
  if (!search.run(root, 1, 0)) return Refresh::NotApplicable;
  return search.changed ? Refresh::Changed : Refresh::Unchanged;
}

// Collapses runs of equal neighbours and keeps the order: a, a, b becomes a, b, while a, b, a
// stays as it is.
void drop_repeats(std::vector<std::string>& warnings) {
  warnings.erase(std::unique(warnings.begin(), warnings.end()), warnings.end());
}

// Returns the error that makes a layout unusable, or nothing when at least one page has an item on
// it. With one blank page the message ends "laid out to 1 page with nothing drawn on it", followed
// by any warnings in brackets.
std::optional<XfaError> unusable_layout(const layout::items::Form& laid) {
  if (laid.pages.empty()) return XfaError::template_unreadable(std::string(kNoPages));
  const bool drawn = std::any_of(laid.pages.begin(), laid.pages.end(),
                                 [](const layout::items::Page& page) { return !page.items.empty(); });
  if (drawn) return std::nullopt;
  std::string why = fmt::format("the template laid out to {} {} with nothing drawn on {}", laid.pages.size(),
                                laid.pages.size() == 1 ? "page" : "pages", laid.pages.size() == 1 ? "it" : "them");
  if (!laid.warnings.empty()) why += fmt::format(" ({})", fmt::join(laid.warnings, "; "));
  return XfaError::template_unreadable(std::move(why));
}

// Lays the form out again from the stored packets, the current data and the saved overrides, then
// swaps the new fields for the old ones. Packets, layout and page count are checked before
// pdf::write_form, so a failure there comes before any new pages or fields are written.
std::expected<Report, XfaError> rerender(Document& document, const model::Template& form) {
  auto packets = packets::read_packets(document);
  if (!packets) return std::unexpected(packets.error());
  if (!*packets) return std::unexpected(XfaError::not_xfa());
  const std::string& text = (*packets)->text;
  const std::optional<data::DataNode> data = data::path::parse_datasets(text);
  // The overrides go onto a copy, so the caller's template keeps its own presence and access
  // values.
  const model::Template copy = apply_overrides(form, overrides(document));
  auto laid = layout::layout(copy, data);
  if (!laid) return std::unexpected(laid.error());
  // Unlike the first layout, pages with nothing drawn stand here: the form
  // drew before, so it is its scripts that hid everything, and the blank
  // page is what they asked for.
  if (laid->pages.empty()) return std::unexpected(XfaError::template_unreadable(std::string(kNoPages)));
  if (!document.root()) return std::unexpected(XfaError::not_xfa());

  // The old fields have to be gathered before pdf::write_form runs; afterwards the list could no
  // longer tell them from the new ones.
  std::unordered_set<std::uint64_t> old;
  std::vector<ObjRef> old_refs;
  if (auto af = acroform(document)) {
    if (const Object* entry = af->dict.get("Fields")) {
      auto resolved = document.resolve(*entry);
      if (const auto* array = resolved->as_array()) {
        for (const Object& element : *array) {
          auto r = element.as_ref();
          if (!r) continue;
          auto held = document.get(*r);
          const Dict* dict = held ? held->dict_or_stream_dict() : nullptr;
          // A field with neither key does not belong to a layout and stays in the form.
          if (!dict || (!dict->get(kSom) && !dict->get(kXfaNode))) continue;
          // A field listed twice enters old_refs once, so it is freed once.
          if (old.insert((static_cast<std::uint64_t>(r->num) << 16) | r->generation).second) old_refs.push_back(*r);
        }
      }
    }
  }

  auto written = pdf::write_form(document, *laid);
  if (!written) return std::unexpected(written.error());
  if (!old.empty()) {
    if (auto dropped = drop_old_fields(document, old, old_refs); !dropped) return std::unexpected(dropped.error());
  }

  Report report;
  report.warnings = laid->warnings;
  report.warnings.insert(report.warnings.end(), written->warnings.begin(), written->warnings.end());
  if (written->usage_rights_removed) report.warnings.emplace_back(kUsageRightsRemoved);
  // Runs after the layout, writing and usage-rights warnings have been joined, so that equal
  // neighbours across those joins collapse too.
  drop_repeats(report.warnings);
  report.page_count = written->pages;
  report.fields = written->fields;
  report.xfa_bytes = text.size();
  return report;
}

}  // namespace quarn_xfa::script
