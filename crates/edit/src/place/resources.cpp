#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string>

#include "quarn_edit/place.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_edit::place {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

namespace {

// A copy of the dictionary the value leads to; empty for anything else.
Dict dict_copy(const Document& document, const Object* value) {
  if (!value) return {};
  ObjectPtr object = document.resolve(*value);
  const Dict* dict = object->dict_or_stream_dict();
  return dict ? *dict : Dict{};
}

Dict standard_font(std::string_view base_font) {
  Dict font;
  font.set("Type", Object::name("Font"));
  font.set("Subtype", Object::name("Type1"));
  font.set("BaseFont", Object::name(base_font));
  font.set("Encoding", Object::name("WinAnsiEncoding"));
  return font;
}

std::expected<void, EditError> store_resources(Document& document, ObjRef page, Dict resources) {
  ObjectPtr object = document.get(page);
  if (!object->dict_or_stream_dict()) {
    return std::unexpected(EditError::cos(quarn_cos::CosError::not_dictionary(page)));
  }
  auto written = document.update_dict(page.num, page.generation,
                                      [&](Dict& d) { d.set("Resources", Object(std::move(resources))); });
  if (!written) return std::unexpected(EditError::cos(written.error()));
  return {};
}

}  // namespace

Dict page_resources(const Document& document, ObjRef page) {
  ObjectPtr object = document.get(page);
  const Dict* dict = object->dict_or_stream_dict();
  if (!dict) return {};
  if (const Object* own = dict->get("Resources")) return dict_copy(document, own);
  // Written into the page they become its own, so what it inherited must
  // come along or the page's content would lose its fonts and images.
  for (const auto& record : quarn_model::pages(document))
    if (record.id == page) return dict_copy(document, record.dict.get("Resources"));
  return {};
}

std::string opacity_state_name(double opacity) {
  const double percent = std::round(opacity * 100);
  std::int64_t n = 0;
  if (std::isnan(percent))
    n = 0;
  else if (percent >= 9.2233720368547758e18)
    n = std::numeric_limits<std::int64_t>::max();
  else if (percent <= -9.2233720368547758e18)
    n = std::numeric_limits<std::int64_t>::min();
  else
    n = static_cast<std::int64_t>(percent);
  return "TQGS" + std::to_string(n);
}

std::expected<void, EditError> add_page_resources(Document& document, ObjRef page, bool opacity_state, double opacity,
                                                  const std::vector<std::pair<std::string, std::string>>& fonts) {
  Dict resources = page_resources(document, page);
  Dict font_dict = dict_copy(document, resources.get("Font"));
  for (const auto& [name, base] : fonts) font_dict.set(name, Object(standard_font(base)));
  resources.set("Font", Object(std::move(font_dict)));
  if (opacity_state) {
    Dict states = dict_copy(document, resources.get("ExtGState"));
    Dict state;
    state.set("Type", Object::name("ExtGState"));
    state.set("CA", Object::real(opacity));
    state.set("ca", Object::real(opacity));
    states.set(opacity_state_name(opacity), Object(std::move(state)));
    resources.set("ExtGState", Object(std::move(states)));
  }
  return store_resources(document, page, std::move(resources));
}

std::expected<void, EditError> add_resources(Document& document, ObjRef page, bool opacity_state, double opacity,
                                             std::optional<std::string_view> content) {
  std::vector<std::pair<std::string, std::string>> fonts;
  for (const auto& [name, base] : kStandardFonts) {
    const bool wanted = name == "TQHelv" || (content && content->find("/" + std::string(name)) != std::string::npos);
    if (wanted) fonts.emplace_back(name, base);
  }
  return add_page_resources(document, page, opacity_state, opacity, fonts);
}

Dict page_fonts(const Document& document, const Dict& page) {
  Dict resources = dict_copy(document, page.get("Resources"));
  return dict_copy(document, resources.get("Font"));
}

std::string free_font_name(const Document& document, const Dict& fonts, std::string_view preferred,
                           std::string_view base_font) {
  auto usable = [&](const std::string& name) {
    const Object* entry = fonts.get(name);
    if (!entry) return true;
    ObjectPtr object = document.resolve(*entry);
    const Dict* font = object->dict_or_stream_dict();
    return font && font->size() == 4 && font->name("Type") == "Font" && font->name("Subtype") == "Type1" &&
           font->name("BaseFont") == base_font && font->name("Encoding") == "WinAnsiEncoding";
  };
  std::string name(preferred);
  if (usable(name)) return name;
  for (std::size_t i = 1; i <= fonts.size() + 1; ++i) {
    std::string candidate = fmt::format("{}_{}", preferred, i);
    if (usable(candidate)) return candidate;
  }
  return name;  // not reached: one of the candidates is always free
}

EditError undrawable(char32_t ch) {
  std::string shown;
  quarn_platform::utf8::append(shown, ch);
  return EditError(fmt::format(
      "the standard fonts can't draw \"{}\" (U+{:04X}); only Western European characters can be added as text for now",
      shown, static_cast<std::uint32_t>(ch)));
}

std::expected<ObjRef, EditError> stamp(Document& document, std::size_t page, std::string_view kind,
                                       std::string_view content) {
  auto pages = quarn_model::pages(document);
  if (page >= pages.size()) return std::unexpected(EditError::no_page(page));
  const ObjRef ref = pages[page].id;
  if (auto checked = check_on_top(document, ref); !checked) return std::unexpected(checked.error());
  if (auto added = add_resources(document, ref, false, 1, content); !added) return std::unexpected(added.error());
  return place_tagged(document, ref, kind, content, false);
}

}  // namespace quarn_edit::place
