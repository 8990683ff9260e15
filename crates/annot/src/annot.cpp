#include "quarn_annot/annot.hpp"

#include <algorithm>

#include "quarn_model/page_tree.hpp"

namespace quarn_annot {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;

namespace draw {
std::optional<Document> with_missing_appearances_cached(const Document&, AppearanceCache&) { return std::nullopt; }
}  // namespace draw

namespace {

// Calls fn(page index, annotation dictionary) for every annotation.
template <typename Fn>
void each_annotation(const Document& document, Fn&& fn) {
  auto pages = quarn_model::pages(document);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    auto annots = pages[i].dict.get("Annots");
    if (!annots) continue;
    auto held = document.resolve(*annots);
    auto arr = held->as_array();
    if (!arr) continue;
    for (const auto& a : *arr) {
      auto obj = document.resolve(a);
      if (const Dict* d = obj->dict_or_stream_dict()) fn(i, *d);
    }
  }
}

}  // namespace

namespace lookup {

std::expected<std::vector<quarn_cos::object::ObjRef>, AnnotError> page_refs(const Document& document) {
  if (!document.root()) return std::unexpected(AnnotError("the document has no catalog"));
  std::vector<quarn_cos::object::ObjRef> out;
  for (const auto& p : quarn_model::pages(document)) out.push_back(p.id);
  return out;
}

bool has_visible_fill_sign(const Document& document) {
  bool found = false;
  each_annotation(document, [&](std::size_t, const Dict& d) {
    if (!d.contains("TQFillSign")) return;
    auto flags = d.integer("F").value_or(0);
    if (!(flags & 2) && !(flags & 32)) found = true;  // neither Hidden nor NoView
  });
  return found;
}

}  // namespace lookup

namespace links {

std::vector<LinkItem> list(const Document& document) {
  std::vector<LinkItem> out;
  each_annotation(document, [&](std::size_t page, const Dict& d) {
    if (d.name("Subtype") != "Link") return;
    auto rect = d.get("Rect");
    auto held = rect ? document.resolve(*rect) : nullptr;
    auto arr = held ? held->as_array() : nullptr;
    if (!arr || arr->size() != 4) return;
    double v[4];
    for (int i = 0; i < 4; ++i) {
      auto n = document.resolve((*arr)[i])->as_f64();
      if (!n) return;
      v[i] = *n;
    }
    out.push_back({page, std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])});
  });
  return out;
}

}  // namespace links

}  // namespace quarn_annot
