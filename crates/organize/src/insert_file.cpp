/*
 * Inserts pages of one document into another and, if the source has an outline to carry over,
 * hangs it under a new top-level bookmark with the given title. The pages come in first and the
 * resources of the added objects are deduplicated; the outline follows, because its targets are
 * translated through the page map the import returns. The result lists the inserted pages and the
 * renamed fields.
 */
#include "quarn_organize/insert_file.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include "quarn_organize/carry.hpp"
#include "quarn_organize/dedup.hpp"
#include "quarn_organize/import_pages.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_organize/outline.hpp"

#include "outline_error.hpp"

namespace quarn_organize::import {

using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::PdfString;

namespace {

std::size_t saturating_add(std::size_t a, std::size_t b) {
  // Tested by subtraction, since a + b itself could wrap.
  return b > std::numeric_limits<std::size_t>::max() - a ? std::numeric_limits<std::size_t>::max() : a + b;
}

// Where among the top-level bookmarks the new one goes: before the first
// whose page is known and lies at or after `after`; none puts it last.
std::optional<std::size_t> slot_for(const Document& target, std::size_t after) {
  auto listing = outline::list(target, 0, 0, outline::kNoLimit);
  for (std::size_t i = 0; i < listing.bookmarks.size(); ++i) {
    const auto& page = listing.bookmarks[i].page;
    if (page && *page >= after) return i;
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::pair<std::vector<ObjRef>, std::vector<std::pair<std::string, std::string>>>, OrganizeError>
insert_file_pages(Document& target, const Document& source, std::string_view title,
                  const std::vector<std::size_t>& indices, std::size_t position, bool keep_field_names) {
  // Taken before the import, so that added_objects can tell the new objects from the old.
  const auto numbers = target.object_numbers();
  const std::set<std::uint32_t> before(numbers.begin(), numbers.end());

  auto outcome = import_pages_mapped(target, source, indices, position, keep_field_names);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  auto result = std::make_pair(std::move(outcome->pages), std::move(outcome->renames));

  const auto added = added_objects(target, before);
  dedupe::dedupe_resources(target, added, true);

  auto nodes = carry::source_outline(source, std::move(outcome->page_map));
  const std::vector<ObjRef>& pages = result.first;
  if (pages.empty() || nodes.empty()) return result;

  auto count = page_count(target);
  if (!count) return std::unexpected(std::move(count.error()));
  // The count already includes the imported pages. With 10 pages before and 3 inserted at position
  // 4, `count` is 13, `count_before` 10 and `after` 4 + 3 = 7. A position of 99 is cut to 10,
  // which gives 13.
  const std::size_t count_before = *count > pages.size() ? *count - pages.size() : 0;
  const std::size_t after = saturating_add(std::min(count_before, position), pages.size());
  const auto slot = slot_for(target, after);

  auto root = outline::container(target, {});
  if (!root) return std::unexpected(from_outline_error(root.error()));

  // An empty object reserves the number first: the level below is written against `mark`, while
  // the bookmark's own dictionary needs that level's first and last items.
  const ObjRef mark = target.add(Object());
  Dict dict;
  dict.set("Title", Object(PdfString::text(std::string(title))));
  dict.set("Dest", Object(Array{Object(pages.front()), Object::name("Fit")}));
  auto written = carry::write_outline_level(target, mark, nodes);
  if (!written) return std::unexpected(std::move(written.error()));
  if (*written) {
    dict.set("First", Object((*written)->first));
    dict.set("Last", Object((*written)->last));
    // Closed; the recount below writes the final value and keeps the sign.
    dict.set("Count", Object(-static_cast<std::int64_t>((*written)->count)));
  }
  if (auto stored = target.set_existing(mark.num, mark.generation, Object(std::move(dict))); !stored)
    return std::unexpected(OrganizeError::cos(std::move(stored.error())));

  outline::VisitedSet visited{*root};
  auto kids = outline::children_of(target, *root, visited);
  // The slot was counted in a separate listing, so it is capped at the number of children found
  // here; without a slot the bookmark goes last.
  const std::size_t at = slot ? std::min(*slot, kids.size()) : kids.size();
  kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(at), mark);
  if (auto linked = outline::relink(target, *root, kids); !linked)
    return std::unexpected(from_outline_error(linked.error()));
  // The recount has to follow relinking, when the new bookmark is part of the outline.
  if (auto counted = outline::recount(target); !counted) return std::unexpected(from_outline_error(counted.error()));
  return result;
}

}  // namespace quarn_organize::import
