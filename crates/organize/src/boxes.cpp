#include "quarn_organize/boxes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "quarn_model/page.hpp"
#include "quarn_organize/import_walk.hpp"
#include "quarn_organize/page_index.hpp"
#include "quarn_platform/ascii.hpp"

namespace quarn_organize::boxes {

namespace {

using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_model::Rect;

// Coordinate by coordinate, without reordering: a box lying wholly outside
// the media box keeps its inverted corners so that callers can see it.
Rect clip(const Rect& box, const Rect& media) {
  return Rect{std::max(box.x0, media.x0), std::max(box.y0, media.y0), std::min(box.x1, media.x1),
              std::min(box.y1, media.y1)};
}

// /MediaBox and /CropBox come from the page or its nearest ancestor that
// has them (the walk's attributes); the other three boxes are never
// inherited and are read from the page object alone.
EffectiveBoxes effective(const quarn_cos::document::Document& document, const std::pair<ObjRef, Dict>& page) {
  const Dict& inherited = page.second;
  EffectiveBoxes boxes;
  boxes.media = quarn_model::rect(document, inherited.get("MediaBox")).value_or(quarn_model::kDefaultPageBox);
  auto crop = quarn_model::rect(document, inherited.get("CropBox"));
  boxes.crop = crop ? clip(*crop, boxes.media) : boxes.media;
  auto object = document.get(page.first);
  const Dict* dict = object->dict_or_stream_dict();
  auto own = [&](const char* key) {
    auto r = dict ? quarn_model::rect(document, dict->get(key)) : std::nullopt;
    return r ? clip(*r, boxes.media) : boxes.crop;
  };
  boxes.bleed = own("BleedBox");
  boxes.trim = own("TrimBox");
  boxes.art = own("ArtBox");
  return boxes;
}

const char* key_of(PageBox kind) {
  switch (kind) {
    case PageBox::Media:
      return "MediaBox";
    case PageBox::Crop:
      return "CropBox";
    case PageBox::Bleed:
      return "BleedBox";
    case PageBox::Trim:
      return "TrimBox";
    case PageBox::Art:
      return "ArtBox";
  }
  return "MediaBox";
}

Object rect_object(const Rect& r) {
  return Object(Array{Object::real(r.x0), Object::real(r.y0), Object::real(r.x1), Object::real(r.y1)});
}

struct Plan {
  quarn_cos::object::ObjRef page;
  // None removes the key.
  std::optional<Rect> rect;
  Rect media;
  bool held = false;
};

// The rectangle a change gives one page, checked.
std::expected<std::optional<Rect>, OrganizeError> planned(const BoxChange& change, PageBox kind,
                                                          const Rect& media, std::size_t index) {
  Rect r;
  if (const auto* given = std::get_if<BoxChange::Rect>(&change.value)) {
    if (!std::isfinite(given->x0) || !std::isfinite(given->y0) || !std::isfinite(given->x1) ||
        !std::isfinite(given->y1))
      return std::unexpected(OrganizeError::box_rejected("the rectangle is not a number"));
    r = Rect{std::min(given->x0, given->x1), std::min(given->y0, given->y1), std::max(given->x0, given->x1),
             std::max(given->y0, given->y1)};
    // A new media box defines the sheet; every other box lies on it.
    if (kind != PageBox::Media) r = clip(r, media);
  } else if (const auto* m = std::get_if<BoxChange::Margins>(&change.value)) {
    for (double d : {m->left, m->bottom, m->right, m->top})
      if (!std::isfinite(d) || d < 0)
        return std::unexpected(OrganizeError::box_rejected("margins must be zero or more"));
    r = Rect{media.x0 + m->left, media.y0 + m->bottom, media.x1 - m->right, media.y1 - m->top};
  } else {
    return std::optional<Rect>{};
  }
  if (r.x1 - r.x0 < 1 || r.y1 - r.y0 < 1)
    return std::unexpected(
        OrganizeError::box_rejected(fmt::format("page {} would be smaller than a point", index + 1)));
  return std::optional<Rect>{r};
}

}  // namespace

std::optional<PageBox> page_box_from_name(std::string_view name) {
  std::string lower = quarn_platform::ascii::lower(name);
  while (lower.ends_with("box")) lower.resize(lower.size() - 3);
  static constexpr std::pair<std::string_view, PageBox> kNames[] = {
      {"media", PageBox::Media}, {"crop", PageBox::Crop}, {"bleed", PageBox::Bleed},
      {"trim", PageBox::Trim},   {"art", PageBox::Art}};
  for (const auto& [text, kind] : kNames)
    if (lower == text) return kind;
  return std::nullopt;
}

std::expected<std::vector<EffectiveBoxes>, OrganizeError> page_boxes(
    const quarn_cos::document::Document& document) {
  auto list = walk(document);
  if (!list) return std::unexpected(list.error());
  std::vector<EffectiveBoxes> out;
  out.reserve(list->size());
  for (const auto& page : *list) out.push_back(effective(document, page));
  return out;
}

std::expected<void, OrganizeError> set_page_box(quarn_cos::document::Document& document,
                                                const std::vector<std::size_t>& pages, PageBox kind,
                                                const BoxChange& change) {
  // One walk serves the checks, the boxes and the references, so that all
  // three describe the same pages.
  const auto list = walk(document);
  if (!list) return std::unexpected(list.error());
  if (auto ok = check_page_indices(pages, list->size()); !ok) return ok;
  const bool remove = std::holds_alternative<BoxChange::Remove>(change.value);
  if (kind == PageBox::Media && remove)
    return std::unexpected(OrganizeError::box_rejected("the media box can't be removed"));
  if (pages.empty()) return {};

  const char* key = key_of(kind);
  std::vector<Plan> plans;
  plans.reserve(pages.size());
  for (std::size_t index : pages) {
    const auto& page = (*list)[index];
    const Rect media = effective(document, page).media;
    auto rect = planned(change, kind, media, index);
    if (!rect) return std::unexpected(rect.error());
    // Only the media and crop boxes are inherited: the walk's attributes
    // hold them when the page or an ancestor does.
    const bool inheritable = kind == PageBox::Media || kind == PageBox::Crop;
    plans.push_back(Plan{page.first, *rect, media, inheritable && page.second.contains(key)});
  }

  for (const auto& plan : plans) {
    auto stored = document.update_dict(plan.page.num, plan.page.generation, [&](Dict& dict) {
      if (plan.rect) {
        dict.set(key, rect_object(*plan.rect));
      } else if (plan.held) {
        // Deleting it would let the ancestor's box apply again.
        dict.set(key, rect_object(plan.media));
      } else {
        dict.remove(key);
      }
    });
    if (!stored) return std::unexpected(OrganizeError::cos(stored.error()));
  }
  return {};
}

}  // namespace quarn_organize::boxes
