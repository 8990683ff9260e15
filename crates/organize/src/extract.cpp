#include "quarn_organize/extract.hpp"
#include "quarn_organize/import_walk.hpp"

#include <algorithm>
#include <utility>

#include "outline_error.hpp"
#include "quarn_organize/carry.hpp"
#include "quarn_organize/import_pages.hpp"
#include "quarn_organize/info.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_organize/outline.hpp"
#include "quarn_organize/pdfx.hpp"
#include "quarn_organize/prune.hpp"

namespace quarn_organize::import::combine {

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

std::vector<std::size_t> split_points(std::size_t page_count, const SplitRule& rule) {
  std::vector<std::size_t> points;
  if (const auto* every = std::get_if<SplitRule::Every>(&rule.value)) {
    const std::size_t step = every->pages == 0 ? 1 : every->pages;
    for (std::size_t at = step; at < page_count; at += step) {
      points.push_back(at);
      // A step near the largest word would wrap past the count.
      if (page_count - at <= step) break;
    }
    return points;
  }
  for (std::size_t index : std::get<SplitRule::Before>(rule.value).pages)
    if (index != 0 && index < page_count) points.push_back(index);
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

// Writes the kept bookmarks under a new outline root.
std::expected<void, OrganizeError> write_bookmarks(Document& target, std::vector<carry::OutlineNode> kept) {
  auto root = outline::container(target, {});
  if (!root) return std::unexpected(from_outline_error(root.error()));
  auto written = carry::write_outline_level(target, *root, kept);
  if (!written) return std::unexpected(written.error());
  if (!*written) return {};
  Object root_object = *target.get(*root);
  auto* root_dict = root_object.dict_or_stream_dict_mut();
  if (!root_dict) return std::unexpected(OrganizeError::cos(CosError::not_dictionary(*root)));
  root_dict->set("First", Object((*written)->first));
  root_dict->set("Last", Object((*written)->last));
  if (auto stored = target.set_existing(root->num, root->generation, std::move(root_object)); !stored)
    return std::unexpected(OrganizeError::cos(std::move(stored.error())));
  auto kids = outline::children(target, *root);
  if (auto linked = outline::relink_and_recount(target, *root, kids); !linked)
    return std::unexpected(from_outline_error(linked.error()));
  return {};
}

}  // namespace

std::vector<PageRange> split_ranges(std::size_t page_count, const SplitRule& rule) {
  std::vector<PageRange> ranges;
  if (page_count == 0) return ranges;
  std::size_t start = 0;
  for (std::size_t point : split_points(page_count, rule)) {
    ranges.push_back({start, point});
    start = point;
  }
  ranges.push_back({start, page_count});
  return ranges;
}

std::expected<Document, OrganizeError> extract_pages(const Document& source,
                                                     const std::vector<std::size_t>& indices) {
  auto source_pages = walk(source);
  if (!source_pages) return std::unexpected(source_pages.error());
  return extract_pages(source, *source_pages, indices);
}

std::expected<Document, OrganizeError> extract_pages(const Document& source, const PageList& source_pages,
                                                     const std::vector<std::size_t>& indices,
                                                     NamedDests* names,
                                                     const std::vector<carry::OutlineNode>* bookmarks) {
  Document target = Document::new_empty();
  PageList target_pages;
  // The new document has no fields for the incoming ones to clash with.
  auto outcome = import_pages_listed(target, target_pages, source, source_pages, indices, 0, true, names);
  if (!outcome) return std::unexpected(std::move(outcome.error()));

  auto kept = bookmarks ? carry::aimed_bookmarks(*bookmarks, outcome->page_map)
                        : carry::kept_bookmarks(carry::source_outline(source, outcome->page_map, names));
  if (!kept.empty()) {
    if (auto written = write_bookmarks(target, std::move(kept)); !written)
      return std::unexpected(written.error());
  }

  for (const char* key : {"Title", "Author", "Subject", "Keywords"}) {
    auto value = info(source, key);
    if (!value) continue;
    if (auto set = set_info(target, key, *value); !set) return std::unexpected(set.error());
  }

  if (auto carried = pdfx::carry(target, &source, pdfx::PrintStandard::of(source), outcome->object_map);
      !carried)
    return std::unexpected(carried.error());

  if (auto pruned = prune::prune_xobjects(target); !pruned) return std::unexpected(pruned.error());
  return target;
}

}  // namespace quarn_organize::import::combine
