#include "quarn_forms/author/tree.hpp"

#include <string_view>

namespace quarn_forms::author::tree {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

constexpr std::pair<std::string_view, std::string_view> kDefaultFonts[] = {
    {"Helv", "Helvetica"}, {"TiRo", "Times-Roman"}, {"Cour", "Courier"}};

Dict default_font(std::string_view base) {
  Dict d;
  d.set("Type", Object::name("Font"));
  d.set("Subtype", Object::name("Type1"));
  d.set("BaseFont", Object::name(base));
  d.set("Encoding", Object::name("WinAnsiEncoding"));
  return d;
}

// The dictionary found under `key`, following one reference; empty otherwise.
Dict dict_under(const Document& document, const Dict& owner, std::string_view key) {
  auto entry = owner.get(key);
  if (!entry) return {};
  auto held = document.resolve(*entry);
  if (const Dict* d = held->dict_or_stream_dict()) return *d;
  return {};
}

}  // namespace

std::pair<Dict, Dict> form_fonts(const Document& document, const Dict& form) {
  Dict resources = dict_under(document, form, "DR");
  Dict fonts = dict_under(document, resources, "Font");
  return {std::move(resources), std::move(fonts)};
}

bool inline_fonts_as_objects(Document& document, Dict& fonts) {
  bool changed = false;
  std::vector<std::pair<std::string, Object>> moved;
  for (const auto& [key, value] : fonts) {
    if (value.is_dict()) moved.emplace_back(key, value);
  }
  for (auto& [key, value] : moved) {
    fonts.set(key, Object(document.add(std::move(value))));
    changed = true;
  }
  return changed;
}

void store_form_fonts(Document& document, Dict& form, Dict& resources, const Dict& fonts) {
  if (auto r = resources.reference("Font"))
    document.set(r->num, r->generation, Object(fonts));
  else
    resources.set("Font", Object(fonts));
  if (auto r = form.reference("DR"))
    document.set(r->num, r->generation, Object(resources));
  else
    form.set("DR", Object(resources));
}

std::expected<ObjRef, FormError> ensure_form(Document& document) {
  auto root = document.root();
  if (!root) return std::unexpected(FormError::no_form());
  auto catalog = document.get(*root);
  const Dict* cd = catalog ? catalog->dict_or_stream_dict() : nullptr;
  std::optional<ObjRef> form_ref;
  const Object* entry = cd ? cd->get("AcroForm") : nullptr;
  if (entry && entry->as_ref()) {
    auto target = document.get(*entry->as_ref());
    if (target && target->dict_or_stream_dict()) form_ref = *entry->as_ref();
  }
  if (!form_ref) {
    Dict seed;
    if (entry && entry->as_dict()) seed = *entry->as_dict();
    if (!cd) return std::unexpected(FormError::cos(quarn_cos::CosError::not_dictionary(*root)));
    auto added = document.add(Object(std::move(seed)));
    Object new_catalog = *catalog;
    new_catalog.dict_or_stream_dict_mut()->set("AcroForm", Object(added));
    if (auto r = document.set_existing(root->num, root->generation, std::move(new_catalog)); !r) {
      return std::unexpected(FormError::cos(r.error()));
    }
    form_ref = added;
  }
  auto current = document.get(*form_ref);
  Object form_object = current ? *current : Object(Dict{});
  Dict* form = form_object.dict_or_stream_dict_mut();
  if (!form) {
    form_object = Object(Dict{});
    form = form_object.as_dict_mut();
  }
  if (!form->contains("Fields")) form->set("Fields", Object(Array{}));
  if (!form->contains("DA")) form->set("DA", Object(quarn_cos::object::PdfString{"/Helv 0 Tf 0 g", false}));
  auto [resources, fonts] = form_fonts(document, *form);
  bool changed = inline_fonts_as_objects(document, fonts);
  for (const auto& [name, base] : kDefaultFonts) {
    if (fonts.contains(name)) continue;
    fonts.set(std::string(name), Object(document.add(Object(default_font(base)))));
    changed = true;
  }
  if (changed) store_form_fonts(document, *form, resources, fonts);
  document.set(form_ref->num, form_ref->generation, std::move(form_object));
  return *form_ref;
}

}  // namespace quarn_forms::author::tree
