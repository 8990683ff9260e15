/*
 * Walks each page's content list and recovers, from the private tags on its entries, which kinds
 * of mark the document carries and which added items it holds. Items come out in page order and,
 * within a page, in content order; the store's edits count along that order to address one.
 * Nothing is cached, so a result describes the document only as it stood at the call.
 */
#include <algorithm>
#include <string_view>
#include <vector>

#include "quarn_cos/private_keys.hpp"
#include "quarn_edit/added.hpp"
#include "quarn_edit/added/stored.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_edit::added::store {

namespace {

using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;

// An absent mark equals none of the three names and gives no kind; "Added" gives none either,
// since it tags items instead.
std::optional<marks::MarkKind> mark_kind(std::optional<std::string_view> mark) {
  if (mark == "HeaderFooter") return marks::MarkKind::HeaderFooter;
  if (mark == "Watermark") return marks::MarkKind::Watermark;
  if (mark == "Background") return marks::MarkKind::Background;
  return std::nullopt;
}

// The page's content list: an array's entries, the entries of an array
// behind a reference, or the one entry.
std::vector<Object> content_list(const quarn_cos::document::Document& document, const Object& contents) {
  if (const auto* array = contents.as_array()) return *array;
  if (contents.is_ref()) {
    ObjectPtr target = document.resolve(contents);
    if (const auto* array = target ? target->as_array() : nullptr) return *array;
  }
  return {contents};
}

}  // namespace

types::MarkerScan scan_markers(const quarn_cos::document::Document& document) {
  types::MarkerScan scan;
  auto pages = quarn_model::pages(document);
  for (std::size_t index = 0; index < pages.size(); ++index) {
    const auto& page = pages[index];
    const Object* contents = page.dict.get("Contents");
    if (contents == nullptr) continue;
    double user_unit = page.user_unit(document);
    for (const auto& entry : content_list(document, *contents)) {
      ObjectPtr value = document.resolve(entry);
      const auto* dict = value ? value->dict_or_stream_dict() : nullptr;
      if (dict == nullptr) continue;
      auto mark = dict->name(quarn_cos::private_keys::kMark);
      // A kind is listed once, at its first sighting, however many pages repeat it.
      if (auto kind = mark_kind(mark); kind && std::ranges::find(scan.kinds, *kind) == scan.kinds.end())
        scan.kinds.push_back(*kind);
      // Only a stream of its own can be found again by its reference.
      if (!entry.is_ref() || mark != "Added") continue;
      // A tagged stream whose settings don't read is left out, so it takes up no index on its
      // page.
      if (auto content = stored::read_item(document, *dict, user_unit))
        scan.items.push_back(types::Added{std::move(*content), index, *entry.as_ref()});
    }
  }
  // One unit per item, in the same order; a text item has no image to name.
  for (const auto& item : scan.items) {
    const auto* image = std::get_if<types::AddedImage>(&item.content);
    scan.units.push_back(types::MarkerUnit{item.page, image ? std::optional(image->image) : std::nullopt});
  }
  return scan;
}

}  // namespace quarn_edit::added::store
