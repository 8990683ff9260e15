#include "quarn_forms/read.hpp"

#include <optional>
#include <set>
#include <string>

#include "quarn_model/page_tree.hpp"
#include "walk.hpp"

namespace quarn_forms::read {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

// Hostile trees can be deep or cyclic: both are cut off.
constexpr int kMaxDepth = 32;

struct Inherited {
  std::string name;
  std::optional<std::string> type;
  std::int64_t flags = 0;
  std::optional<Object> value;
};

FieldKind kind_of(const std::optional<std::string>& type, std::int64_t flags) {
  if (type == "Btn") {
    if (flags & (1 << 16)) return FieldKind::PushButton;
    if (flags & (1 << 15)) return FieldKind::Radio;
    return FieldKind::CheckBox;
  }
  if (type == "Ch") return (flags & (1 << 17)) ? FieldKind::Combo : FieldKind::List;
  if (type == "Sig") return FieldKind::Signature;
  return FieldKind::Text;
}

std::vector<std::string> values_of(const Document& doc, const std::optional<Object>& value) {
  std::vector<std::string> out;
  if (!value) return out;
  auto resolved = doc.resolve(*value);
  auto one = [&](const Object& o) {
    if (auto s = o.as_string()) out.push_back(s->to_text());
    else if (auto n = o.as_name()) out.emplace_back(*n);
  };
  if (auto a = resolved->as_array()) {
    for (const auto& e : *a) one(*doc.resolve(e));
  } else {
    one(*resolved);
  }
  return out;
}

struct Walker {
  const Document& doc;
  std::set<ObjRef> visited;
  std::vector<Field> fields;

  void field(ObjRef ref, const Inherited& parent, int depth) {
    if (depth > kMaxDepth || !visited.insert(ref).second) return;
    auto obj = doc.get(ref);
    const Dict* dict = obj ? obj->dict_or_stream_dict() : nullptr;
    if (!dict) return;
    Inherited here = parent;
    if (auto t = dict->get("T")) {
      auto held = doc.resolve(*t);
      if (auto s = held->as_string()) {
        auto part = s->to_text();
        here.name = parent.name.empty() ? part : parent.name + "." + part;
      }
    }
    if (auto ft = dict->get("FT")) {
      auto held = doc.resolve(*ft);
      if (auto n = held->as_name()) here.type = std::string(*n);
    }
    if (auto ff = dict->get("Ff")) {
      if (auto i = doc.resolve(*ff)->as_int()) here.flags = *i;
    }
    if (auto v = dict->get("V")) here.value = *v;

    // Kids that carry a /T are fields of their own; kids without one are
    // the widgets of this field.
    std::vector<ObjRef> child_fields, widgets;
    if (auto kids = dict->get("Kids")) {
      auto held = doc.resolve(*kids);
      if (auto arr = held->as_array()) {
        for (const auto& k : *arr) {
          auto kref = k.as_ref();
          if (!kref) continue;
          auto kid = doc.get(*kref);
          const Dict* kd = kid ? kid->dict_or_stream_dict() : nullptr;
          if (!kd) continue;
          if (kd->contains("T")) child_fields.push_back(*kref);
          else widgets.push_back(*kref);
        }
      }
    }
    for (auto c : child_fields) field(c, here, depth + 1);
    if (!child_fields.empty() && widgets.empty()) return;
    if (widgets.empty() && dict->contains("Rect")) widgets.push_back(ref);
    Field f;
    f.full_name = here.name;
    f.kind = kind_of(here.type, here.flags);
    f.values = values_of(doc, here.value);
    f.object = ref;
    f.widgets = widgets;
    f.widget_count = widgets.size();
    if (!widgets.empty()) f.first_widget = widgets.front();
    f.password = f.kind == FieldKind::Text && (here.flags & (1 << 13));
    f.multiline = f.kind == FieldKind::Text && (here.flags & (1 << 12));
    fields.push_back(std::move(f));
  }
};

}  // namespace

std::expected<Enumeration, FormError> enumerate(const Document& document) {
  Enumeration out;
  auto form = detail::acro_form(document);
  if (!form) return out;
  Walker walker{document, {}, {}};
  if (auto fs = form->get("Fields")) {
    auto held = document.resolve(*fs);
    if (auto arr = held->as_array()) {
      for (const auto& f : *arr) {
        if (auto r = f.as_ref()) walker.field(*r, Inherited{}, 0);
      }
    }
  }
  // Widgets on pages that the /Fields tree never reached.
  std::set<ObjRef> reached;
  for (const auto& f : walker.fields) {
    reached.insert(f.object);
    for (auto w : f.widgets) reached.insert(w);
  }
  for (const auto& page : quarn_model::pages(document)) {
    auto annots = page.dict.get("Annots");
    if (!annots) continue;
    auto held = document.resolve(*annots);
    auto arr = held->as_array();
    if (!arr) continue;
    for (const auto& a : *arr) {
      auto r = a.as_ref();
      if (!r || reached.count(*r) || walker.visited.count(*r)) continue;
      auto obj = document.get(*r);
      const Dict* d = obj ? obj->dict_or_stream_dict() : nullptr;
      if (!d || d->name("Subtype") != "Widget") continue;
      ObjRef top = *r;
      // A widget with a parent belongs to the parent's field.
      for (int i = 0; i < kMaxDepth; ++i) {
        auto o = document.get(top);
        const Dict* od = o ? o->dict_or_stream_dict() : nullptr;
        auto parent = od ? od->reference("Parent") : std::nullopt;
        if (!parent) break;
        top = *parent;
      }
      if (walker.visited.count(top)) continue;
      auto before = walker.fields.size();
      walker.field(top, Inherited{}, 0);
      if (walker.fields.size() > before) out.omitted += walker.fields.size() - before;
    }
  }
  out.fields = std::move(walker.fields);
  return out;
}

}  // namespace quarn_forms::read
