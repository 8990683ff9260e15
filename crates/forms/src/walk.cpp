#include "walk.hpp"

namespace quarn_forms::detail {

std::optional<quarn_cos::object::Dict> acro_form(const quarn_cos::document::Document& document) {
  auto root = document.root();
  if (!root) return std::nullopt;
  auto catalog = document.get(*root);
  const auto* cd = catalog ? catalog->dict_or_stream_dict() : nullptr;
  if (!cd) return std::nullopt;
  auto form = cd->get("AcroForm");
  if (!form) return std::nullopt;
  auto resolved = document.resolve(*form);
  if (const auto* d = resolved->dict_or_stream_dict()) return *d;
  return std::nullopt;
}

}  // namespace quarn_forms::detail
