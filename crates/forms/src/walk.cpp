/*
 * Follows the document root to the catalog and on to its /AcroForm entry, resolving a reference on
 * the way, and hands out copies of what it finds. An absent or wrongly typed link ends the walk
 * with an empty result.
 */
#include "walk.hpp"

namespace quarn_forms::detail {

namespace {

// /Root /AcroForm resolved, or null.
quarn_cos::object::ObjectPtr held_acro_form(const quarn_cos::document::Document& document) {
  auto root = document.root();
  if (!root) return nullptr;
  auto catalog = document.get(*root);
  const auto* cd = catalog ? catalog->dict_or_stream_dict() : nullptr;
  if (!cd) return nullptr;
  auto form = cd->get("AcroForm");
  if (!form) return nullptr;
  return document.resolve(*form);
}

}  // namespace

std::optional<quarn_cos::object::Dict> acro_form(const quarn_cos::document::Document& document) {
  auto held = held_acro_form(document);
  if (const auto* d = held ? held->dict_or_stream_dict() : nullptr) return *d;
  return std::nullopt;
}

std::optional<quarn_cos::object::Object> acro_form_entry(const quarn_cos::document::Document& document,
                                                         std::string_view key) {
  // The pointer stays in a local because d and entry point into the object it holds; the copy is
  // made before it goes.
  auto held = held_acro_form(document);
  const auto* d = held ? held->dict_or_stream_dict() : nullptr;
  const auto* entry = d ? d->get(key) : nullptr;
  if (entry) return *entry;
  return std::nullopt;
}

}  // namespace quarn_forms::detail
