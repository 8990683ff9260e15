#include "quarn_forms/appearances.hpp"

#include "walk.hpp"

namespace quarn_forms::appearances {

bool need_appearances(const quarn_cos::document::Document& document) {
  auto form = detail::acro_form(document);
  if (!form) return false;
  auto v = form->get("NeedAppearances");
  if (!v) return false;
  return document.resolve(*v)->as_bool().value_or(false);
}

std::optional<quarn_cos::document::Document> with_field_appearances_cached(
    const quarn_cos::document::Document&, FieldAppearanceCache&) {
  return std::nullopt;
}

}  // namespace quarn_forms::appearances
