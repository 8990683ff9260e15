#include "quarn_engine/copy_image.hpp"

#include <limits>

namespace quarn_engine::copy_image {

using quarn_cos::object::Dict;
using quarn_cos::object::ObjRef;

std::optional<Dict> resources(const quarn_cos::document::Document& document, ObjRef object) {
  auto held = document.get(object);
  const Dict* d = held ? held->dict_or_stream_dict() : nullptr;
  const auto* entry = d ? d->get("Resources") : nullptr;
  if (!entry) return std::nullopt;
  auto resolved = document.resolve(*entry);
  if (const Dict* r = resolved->dict_or_stream_dict()) return *r;
  return std::nullopt;
}

void collect(const quarn_cos::document::Document& document, const Dict& res, std::uint32_t depth,
             std::set<ObjRef>& visited, std::optional<Best>& best) {
  if (depth > kMaxDepth) return;
  const auto* entry = res.get("XObject");
  if (!entry) return;
  auto xobjects = document.resolve(*entry);
  const Dict* xd = xobjects->dict_or_stream_dict();
  if (!xd) return;
  for (const auto& [name, value] : xd->entries()) {
    auto ref = value.as_ref();
    if (!ref || !visited.insert(*ref).second) continue;
    auto target = document.get(*ref);
    const Dict* td = target ? target->dict_or_stream_dict() : nullptr;
    if (!td) continue;
    auto subtype = td->name("Subtype");
    if (subtype == "Form") {
      if (auto inner = resources(document, *ref)) collect(document, *inner, depth + 1, visited, best);
    } else if (subtype == "Image") {
      auto width = td->integer("Width");
      auto height = td->integer("Height");
      if (!width || !height || *height < 0) continue;
      std::uint64_t w = static_cast<std::uint64_t>(std::max<std::int64_t>(*width, 0));
      std::uint64_t h = static_cast<std::uint64_t>(*height);
      std::uint64_t area = (w != 0 && h > std::numeric_limits<std::uint64_t>::max() / w)
                               ? std::numeric_limits<std::uint64_t>::max()
                               : w * h;
      // On equal areas the first image found stays.
      if (area != 0 && (!best || area > best->area)) best = Best{*ref, area};
    }
  }
}

std::optional<ObjRef> picture_in_form(const quarn_cos::document::Document& document, ObjRef form) {
  std::set<ObjRef> visited{form};
  std::optional<Best> best;
  auto res = resources(document, form);
  if (!res) return std::nullopt;
  collect(document, *res, 0, visited, best);
  if (!best) return std::nullopt;
  return best->image;
}

}  // namespace quarn_engine::copy_image
