#include "quarn_forms/read.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "quarn_forms/af/script.hpp"
#include "quarn_model/page_tree.hpp"
#include "text.hpp"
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
  std::optional<std::string> da;
  std::optional<std::int64_t> quadding;
  std::optional<std::int64_t> max_len;
};

// Numbers in the field tree are read leniently: an integer as it is, a real
// only when it is finite and whole (saturating), anything else not at all.
std::optional<std::int64_t> lenient_int(const Object& o) {
  if (auto i = o.as_int()) return i;
  if (o.kind() != Object::Kind::Real) return std::nullopt;
  double d = *o.as_f64();
  if (!std::isfinite(d) || d != std::trunc(d)) return std::nullopt;
  if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

std::optional<std::string> da_text(const Object& o) {
  if (auto s = o.as_string()) return s->to_text();
  if (auto n = o.as_name()) return name_text(*n);
  return std::nullopt;
}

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
    if (auto s = o.as_string())
      out.push_back(s->to_text());
    else if (auto n = o.as_name())
      out.emplace_back(*n);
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
  quarn_cos::budget::DecodeBudget& scripts;
  Inherited top;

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
      auto i = lenient_int(*doc.resolve(*ff));
      if (i && *i >= 0 && *i <= 4294967295LL) here.flags = *i;
    }
    if (auto v = dict->get("V")) here.value = *v;
    if (auto da = dict->get("DA")) {
      if (auto text = da_text(*doc.resolve(*da))) here.da = std::move(text);
    }
    if (auto q = dict->get("Q")) {
      if (auto i = lenient_int(*doc.resolve(*q))) here.quadding = *i;
    }
    if (auto m = dict->get("MaxLen")) {
      if (auto i = lenient_int(*doc.resolve(*m))) {
        if (*i > 0)
          here.max_len = *i;
        else
          here.max_len.reset();
      }
    }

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
          if (kd->contains("T"))
            child_fields.push_back(*kref);
          else
            widgets.push_back(*kref);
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
    f.flags = static_cast<std::uint32_t>(here.flags);
    f.max_len = here.max_len;
    f.quadding = here.quadding.value_or(0);
    if (here.da) f.da = *here.da;
    if (auto tu = dict->get("TU")) {
      auto held = doc.resolve(*tu);
      if (auto s = held->as_string())
        f.tooltip = s->to_text();
      else if (auto n = held->as_name())
        f.tooltip = name_text(*n);
    }
    f.actions = actions_of(doc, *dict, widgets, scripts);
    fields.push_back(std::move(f));
  }
};

}  // namespace

quarn_cos::budget::DecodeBudget script_allowance() {
  return quarn_cos::budget::DecodeBudget::new_(kScriptAllowance, std::numeric_limits<std::uint64_t>::max());
}

std::optional<Dict> acroform(const Document& document) {
  return detail::acro_form(document);
}

std::optional<std::string> script(const Document& document, const Object& action,
                                  quarn_cos::budget::DecodeBudget& allowance) {
  auto held = document.resolve(action);
  const Dict* dict = held->dict_or_stream_dict();
  if (!dict) return std::nullopt;
  auto js = dict->get("JS");
  if (!js) return std::nullopt;
  auto value = document.resolve(*js);
  if (auto s = value->as_string()) return s->to_text();
  if (auto stream = value->as_stream()) {
    auto bytes = allowance.decode(*stream);
    if (!bytes) return std::nullopt;
    return detail::lossy(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  }
  return std::nullopt;
}

af::Actions actions_of(const Document& document, const Dict& field, const std::vector<ObjRef>& widgets,
                       quarn_cos::budget::DecodeBudget& allowance) {
  af::Actions out;
  std::optional<Dict> aa;
  auto aa_of = [&](const Dict& d) -> std::optional<Dict> {
    auto entry = d.get("AA");
    if (!entry) return std::nullopt;
    auto held = document.resolve(*entry);
    if (const Dict* ad = held->dict_or_stream_dict()) return *ad;
    return std::nullopt;
  };
  aa = aa_of(field);
  if (!aa && widgets.size() == 1) {
    auto widget = document.get(widgets.front());
    if (const Dict* wd = widget ? widget->dict_or_stream_dict() : nullptr) aa = aa_of(*wd);
  }
  if (!aa) return out;
  // Only the calculation is recognised so far; the other triggers are left
  // to the script host.
  if (auto c = aa->get("C")) {
    if (auto text = script(document, *c, allowance)) {
      if (auto calc = af::script::parse_calculate(*text)) {
        out.calculate = std::move(*calc);
      } else if (!detail::is_blank(*text)) {
        out.custom.emplace_back("calculate");
        out.calculate_script = std::move(*text);
      }
    }
  }
  return out;
}

std::expected<Enumeration, FormError> enumerate(const Document& document) {
  Enumeration out;
  auto form = detail::acro_form(document);
  if (!form) return out;
  auto scripts = script_allowance();
  Walker walker{document, {}, {}, scripts, {}};
  if (auto da = form->get("DA")) walker.top.da = da_text(*document.resolve(*da));
  if (auto q = form->get("Q")) walker.top.quadding = lenient_int(*document.resolve(*q));
  if (auto fs = form->get("Fields")) {
    auto held = document.resolve(*fs);
    if (auto arr = held->as_array()) {
      for (const auto& f : *arr) {
        if (auto r = f.as_ref()) walker.field(*r, walker.top, 0);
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
      walker.field(top, walker.top, 0);
      if (walker.fields.size() > before) out.omitted += walker.fields.size() - before;
    }
  }
  out.fields = std::move(walker.fields);
  return out;
}

}  // namespace quarn_forms::read
