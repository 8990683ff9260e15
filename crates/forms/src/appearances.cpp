// The display pass: widgets whose normal appearance is missing or stale get
// a generated one in a copy of the document, for the renderer only.

#include "quarn_forms/appearances.hpp"
#include "quarn_forms/appearances/shown.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "appearances/draw.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_forms/values.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_forms/appearances/redraw.hpp"
#include "quarn_forms/read.hpp"
#include "walk.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_forms::appearances {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;

namespace {

// Metadata larger than this is not searched: a document that hides its
// conformance claim behind that much data is treated as making none.
constexpr std::uint64_t kMetadataLimit = 8388608;

bool is_button(FieldKind kind) { return kind == FieldKind::CheckBox || kind == FieldKind::Radio; }

// /AP /N resolved; none when the widget has no appearance dictionary, no
// /N, or an /N that leads nowhere.
ObjectPtr normal_appearance(const Document& document, const Dict& widget) {
  const Object* ap = widget.get("AP");
  if (!ap) return nullptr;
  auto resolved = document.resolve(*ap);
  const Dict* ap_dict = resolved->dict_or_stream_dict();
  const Object* normal = ap_dict ? ap_dict->get("N") : nullptr;
  if (!normal) return nullptr;
  auto out = document.resolve(*normal);
  return out->is_null() ? nullptr : out;
}

// The state a check box or radio widget shows: its /AS, else the field
// value when that value is this widget's (a check box without an on state
// takes any value), else "Off".
std::string state_to_show(const Field& field, const Widget& widget) {
  if (widget.state) return *widget.state;
  if (!field.values.empty()) {
    const std::string& value = field.values.front();
    const bool counts = !value.empty() && value != "Off" &&
                        (widget.on_state ? *widget.on_state == value : field.kind == FieldKind::CheckBox);
    if (counts) return value;
  }
  return "Off";
}

bool needs_appearance(const Document& document, const Field& field, const Dict& widget, const ObjectPtr& normal,
                      const std::string& state, bool need) {
  switch (field.kind) {
    case FieldKind::Text:
    case FieldKind::Combo:
    case FieldKind::List:
      return !normal || need;
    case FieldKind::CheckBox:
    case FieldKind::Radio: {
      if (need && detail::mk_of(document, widget)) return true;
      if (!normal) return true;
      // A single stream shows in every state; an "Off" state without its
      // own entry shows nothing, which is what "Off" means.
      const Dict* states = normal->as_dict();
      return states && state != "Off" && !states->contains(name_bytes(state));
    }
    case FieldKind::PushButton:
      return !normal;
    case FieldKind::Signature:
      return false;
  }
  return false;
}

Stream generate(const Document& document, const Field& field, const Widget& widget, const Dict& dict,
                const std::string& state) {
  switch (field.kind) {
    case FieldKind::PushButton: {
      auto mk = detail::mk_of(document, dict);
      if (mk && mk->contains("I")) return author::look::button_appearance(document, widget, field.da).stream;
      return detail::caption_stream(document, dict, widget.rect, field.da);
    }
    case FieldKind::CheckBox:
    case FieldKind::Radio:
      return detail::check_stream(document, dict, widget.rect, field.kind, state, field.da);
    default:
      return appearance::field_appearance_fit(document, field, widget, field.values, true).stream;
  }
}

void install(Document& copy, FieldKind kind, ObjRef widget, Stream stream, const std::string& state) {
  const ObjRef stored = copy.add(Object(std::move(stream)));
  Dict fresh;
  if (is_button(kind)) {
    Dict states;
    states.set(name_bytes(state), Object(stored));
    fresh.set("N", Object(std::move(states)));
  } else {
    fresh.set("N", Object(stored));
  }
  Dict merged = values::merged_appearance(copy, widget, fresh);
  Object changed = *copy.get(widget);
  Dict* dict = changed.dict_or_stream_dict_mut();
  if (!dict) return;
  dict->set("AP", Object(std::move(merged)));
  if (is_button(kind)) dict->set("AS", Object::name(name_bytes(state)));
  // Nothing to report from a display copy: the widget keeps what it had.
  (void)copy.set_existing(widget.num, widget.generation, std::move(changed));
}

}  // namespace

bool need_appearances(const Document& document) {
  auto v = quarn_forms::detail::acro_form_entry(document, "NeedAppearances");
  if (!v) return false;
  return document.resolve(*v)->as_bool().value_or(false);
}

bool declares_pdfa(const Document& document) {
  auto root = document.root();
  if (!root) return false;
  auto catalog = document.get(*root);
  const Dict* catalog_dict = catalog->dict_or_stream_dict();
  const Object* metadata = catalog_dict ? catalog_dict->get("Metadata") : nullptr;
  if (!metadata) return false;
  auto resolved = document.resolve(*metadata);
  const Stream* stream = resolved->as_stream();
  if (!stream) return false;
  auto decoded = stream->decoded_within(kMetadataLimit);
  if (!decoded) return false;
  static constexpr std::string_view kMark = "pdfaid:part";
  const auto& bytes = *decoded;
  return std::search(bytes.begin(), bytes.end(), kMark.begin(), kMark.end()) != bytes.end();
}

std::vector<std::pair<std::string, char32_t>> undrawn_fields(const Document& document) {
  std::vector<std::pair<std::string, char32_t>> out;
  auto read = read::enumerate(document);
  if (!read) return out;
  for (const Field& field : read->fields) {
    for (const Widget& widget : field.widgets) {
      const ObjRef ref = widget.object;
      if (!document.reference_matches(ref.num, ref.generation)) continue;
      auto object = document.try_get_reference(ref.num, ref.generation);
      if (!object) continue;
      const Dict* dict = (*object)->dict_or_stream_dict();
      const Object* mark = dict ? dict->get(quarn_cos::private_keys::kUndrawn) : nullptr;
      const auto* text = mark ? mark->as_string() : nullptr;
      if (!text) continue;
      const std::string chars = text->to_text();
      if (chars.empty()) continue;
      std::size_t pos = 0;
      out.emplace_back(field.name, quarn_platform::utf8::next_lossy(chars, pos));
      break;
    }
  }
  return out;
}

namespace {

// Every widget, or only those listed.
std::optional<Document> field_appearances(const Document& document, FieldAppearanceCache& cache,
                                          const std::unordered_set<ObjRef>* widgets,
                                          const read::Fields* given = nullptr) {
  std::optional<read::Fields> enumerated;
  if (!given) {
    auto read = read::enumerate(document);
    if (!read) return std::nullopt;
    enumerated = std::move(*read);
  }
  const read::Fields* read = given ? given : &*enumerated;
  const bool need = need_appearances(document);
  std::optional<Document> copy;
  // A widget listed under two fields is drawn for the first.
  std::unordered_set<ObjRef> seen;
  for (const Field& field : read->fields) {
    if (field.kind == FieldKind::Signature) continue;
    for (const Widget& widget : field.widgets) {
      if (widgets && !widgets->contains(widget.object)) continue;
      if (!seen.insert(widget.object).second) continue;
      ObjectPtr object = document.get(widget.object);
      const Dict* dict = object->dict_or_stream_dict();
      // Such an object could not take an appearance anyway.
      if (!dict) continue;
      const ObjectPtr normal = normal_appearance(document, *dict);
      const std::string state = is_button(field.kind) ? state_to_show(field, widget) : std::string();
      if (!needs_appearance(document, field, *dict, normal, state, need)) continue;

      Inputs inputs = widget_inputs(document, widget.object);
      auto stream = cache.find(widget.object, inputs);
      if (!stream) {
        stream = generate(document, field, widget, *dict, state);
        cache.store(widget.object, std::move(inputs), *stream);
      }
      if (!copy) copy = document;
      install(*copy, field.kind, widget.object, std::move(*stream), state);
    }
  }
  return copy;
}

}  // namespace

std::optional<Document> with_field_appearances(const Document& document) {
  FieldAppearanceCache cache;
  return field_appearances(document, cache, nullptr);
}

std::optional<Document> with_field_appearances_cached(const Document& document, FieldAppearanceCache& cache) {
  return field_appearances(document, cache, nullptr);
}

std::optional<Document> with_field_appearances_cached(const Document& document, FieldAppearanceCache& cache,
                                                      const read::Fields& fields) {
  return field_appearances(document, cache, nullptr, &fields);
}

std::optional<Document> with_field_appearances_cached(const Document& document, FieldAppearanceCache& cache,
                                                      const std::unordered_set<ObjRef>& widgets,
                                                      const Document* fields_of) {
  // Fields are found from the form's /Fields and from widget annotations on
  // the pages; with neither among the listed annotations there is nothing to
  // draw, and the whole form and page list need not be read to know it.
  bool widget = false;
  for (const ObjRef ref : widgets) {
    const ObjectPtr object = document.get(ref);
    const Dict* dict = object ? object->dict_or_stream_dict() : nullptr;
    if (dict && dict->name("Subtype") == "Widget") widget = true;
  }
  if (!widget) {
    const auto form = quarn_forms::detail::acro_form(document);
    const Object* fields = form ? form->get("Fields") : nullptr;
    const ObjectPtr held = fields ? document.resolve(*fields) : nullptr;
    if (!held || !held->as_array() || held->as_array()->empty()) return std::nullopt;
  }
  if (fields_of) {
    auto read = read::enumerate(*fields_of);
    if (!read) return std::nullopt;
    return field_appearances(document, cache, &widgets, &*read);
  }
  return field_appearances(document, cache, &widgets);
}

}  // namespace quarn_forms::appearances
