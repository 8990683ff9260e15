/*
 * Changes bookmarks in place, addressing each by its path of zero-based positions. Edits that
 * alter the tree change a vector of siblings, relink it under its parent and finish with a
 * recount; edits to a title, target, colour or style go through put alone. Since paths are
 * positions, an edit can shift the paths of other bookmarks, so adding and moving return the path
 * where the item ended up.
 */
#include "quarn_organize/outline_edit.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "outline_internal.hpp"

namespace quarn_organize::outline {

using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::PdfString;

namespace {

// Judges by the trimmed text, though callers store the title with its spaces.
bool blank(std::string_view title) { return detail::trim_title(title).empty(); }

std::expected<std::vector<ObjRef>, OutlineError> pages_of(const Document& document) {
  auto pages = detail::page_refs(document);
  if (!pages) return std::unexpected(OutlineError::organize(pages.error()));
  return std::move(*pages);
}

// Out of line: inlined into its callers, g++ 12 takes the error's empty
// optional members for uninitialised strings.
[[gnu::noinline]] OutlineError no_such_page(std::size_t page) {
  return OutlineError::organize(OrganizeError::no_such_page(page));
}

// A missing coordinate becomes a null, which in an XYZ destination keeps the viewer's current
// value.
Object optional_real(std::optional<double> value) { return value ? Object::real(*value) : Object(); }

// A position past the end appends, and used reports the real index: 9 in a list of three gives 3.
void insert_at(std::vector<ObjRef>& kids, std::size_t position, ObjRef item, std::size_t& used) {
  used = std::min(position, kids.size());
  kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(used), item);
}

void remove_all(std::vector<ObjRef>& kids, ObjRef item) { std::erase(kids, item); }

}  // namespace

// The last null is the zoom, left as the viewer has it.
Array go_to_at(ObjRef page, std::optional<double> left, std::optional<double> top) {
  return Array{Object(page), Object::name("XYZ"), optional_real(left), optional_real(top), Object()};
}

std::expected<Array, OutlineError> destination_at(const Document& document, std::size_t page,
                                                  std::optional<double> left, std::optional<double> top) {
  // Infinities and NaN have no PDF number form, so they are refused before a page is looked up.
  if ((left && !std::isfinite(*left)) || (top && !std::isfinite(*top)))
    return std::unexpected(OutlineError::bad_position());
  auto pages = pages_of(document);
  if (!pages) return std::unexpected(pages.error());
  if (page >= pages->size()) return std::unexpected(no_such_page(page));
  return go_to_at((*pages)[page], left, top);
}

std::expected<Path, OutlineError> add_bookmark_at(Document& document, const Path& parent, std::size_t position,
                                                  std::string_view title, std::size_t page,
                                                  std::optional<double> left, std::optional<double> top) {
  if (blank(title)) return std::unexpected(OutlineError::empty_title());
  auto dest = destination_at(document, page, left, top);
  if (!dest) return std::unexpected(dest.error());
  auto holder = container(document, parent);
  if (!holder) return std::unexpected(holder.error());
  auto kids = children(document, *holder);

  Dict item;
  item.set("Title", Object(PdfString::text(title)));
  item.set("Dest", Object(std::move(*dest)));
  // Stored before linking, because relink writes Parent, Prev and Next into the object behind the
  // reference.
  ObjRef added = document.add(Object(std::move(item)));
  std::size_t used = 0;
  insert_at(kids, position, added, used);

  if (auto r = relink(document, *holder, kids); !r) return std::unexpected(r.error());
  // Opens a closed parent so that the new bookmark shows, and has to precede recount, which turns
  // the placeholder count into the true one.
  if (auto r = show_children(document, *holder, parent.size()); !r) return std::unexpected(r.error());
  if (auto r = recount(document); !r) return std::unexpected(r.error());
  Path out = parent;
  out.push_back(used);
  return out;
}

// Takes the item out of its sibling list, and its descendants leave the tree with it; their
// objects are not removed here.
std::expected<void, OutlineError> delete_bookmark(Document& document, const Path& path) {
  auto found = resolve_path(document, path);
  if (!found) return std::unexpected(found.error());
  auto kids = children(document, found->parent);
  remove_all(kids, found->item);
  return relink_and_recount(document, found->parent, kids);
}

std::expected<void, OutlineError> rename_bookmark(Document& document, const Path& path, std::string_view title) {
  if (blank(title)) return std::unexpected(OutlineError::empty_title());
  auto found = resolve_path(document, path);
  if (!found) return std::unexpected(found.error());
  return put(document, found->item, "Title", Object(PdfString::text(title)));
}

std::expected<Path, OutlineError> move_bookmark(Document& document, const Path& path, const Path& new_parent,
                                                std::size_t position) {
  // Refuses the bookmark itself or a place below it: {1} cannot go under {1} or {1, 0}. An empty
  // path begins every path, so it ends here too, and path.size() - 1 below cannot wrap.
  if (new_parent.size() >= path.size() && std::equal(path.begin(), path.end(), new_parent.begin()))
    return std::unexpected(OutlineError::into_itself());
  auto found = resolve_path(document, path);
  if (!found) return std::unexpected(found.error());

  auto old_kids = children(document, found->parent);
  remove_all(old_kids, found->item);
  // No recount yet: it would take Count off a parent that is empty for the moment, and with it the
  // record that the parent was open.
  if (auto r = relink(document, found->parent, old_kids); !r) return std::unexpected(r.error());

  // The new parent's path was read before the removal: when it runs through
  // a later sibling of the bookmark, that sibling has moved up by one.
  Path corrected = new_parent;
  const std::size_t k = path.size() - 1;
  // Applies only if the first k steps agree, that is, within the same sibling list. Moving {0} to
  // under {2, 1} gives {1, 1}.
  if (corrected.size() > k && std::equal(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(k),
                                         corrected.begin()) &&
      corrected[k] > path[k])
    --corrected[k];

  auto holder = container(document, corrected);
  if (!holder) return std::unexpected(holder.error());
  // Read after the removal, so position counts the siblings without the bookmark: in A, B, C,
  // moving A to 1 gives B, A, C.
  auto kids = children(document, *holder);
  std::size_t used = 0;
  insert_at(kids, position, found->item, used);
  if (auto r = relink(document, *holder, kids); !r) return std::unexpected(r.error());
  // A move within one parent leaves that parent closed if it was.
  if (*holder != found->parent) {
    if (auto r = show_children(document, *holder, corrected.size()); !r) return std::unexpected(r.error());
  }
  if (auto r = recount(document); !r) return std::unexpected(r.error());
  corrected.push_back(used);
  return corrected;
}

std::expected<void, OutlineError> set_bookmark_page(Document& document, const Path& path, std::size_t page) {
  auto dest = destination_at(document, page, std::nullopt, std::nullopt);
  if (!dest) return std::unexpected(dest.error());
  auto found = resolve_path(document, path);
  if (!found) return std::unexpected(found.error());
  if (auto r = put(document, found->item, "Dest", Object(std::move(*dest))); !r) return r;
  // An item may have a destination or an action, not both; a leftover A would compete with the new
  // Dest.
  return put(document, found->item, "A", std::nullopt);
}

std::expected<void, OutlineError> set_bookmark_color(Document& document, const Path& path,
                                                     std::optional<RgbColour> colour) {
  // Written as a negated range test so that NaN, which fails both comparisons, is refused as well.
  if (colour && std::any_of(colour->begin(), colour->end(), [](double c) { return !(c >= 0.0 && c <= 1.0); }))
    return std::unexpected(OutlineError::bad_colour());
  auto found = resolve_path(document, path);
  if (!found) return std::unexpected(found.error());
  // Black is the default colour, so it is stored like no colour at all, by leaving C out.
  const bool black = colour && std::all_of(colour->begin(), colour->end(), [](double c) { return c == 0.0; });
  if (!colour || black) return put(document, found->item, "C", std::nullopt);
  Array c;
  for (double component : *colour) c.push_back(Object::real(component));
  return put(document, found->item, "C", Object(std::move(c)));
}

std::expected<void, OutlineError> set_bookmark_style(Document& document, const Path& path, StyleChange bold,
                                                     StyleChange italic) {
  auto found = resolve_path(document, path);
  if (!found) return std::unexpected(found.error());
  std::int64_t flags = 0;
  {
    auto object = document.get(found->item);
    const Dict* dict = object ? object->dict_or_stream_dict() : nullptr;
    if (dict) flags = dict->integer("F").value_or(0);
  }
  auto apply = [&flags](StyleChange change, std::int64_t bit) {
    if (change == StyleChange::Set) flags |= bit;
    if (change == StyleChange::Clear) flags &= ~bit;
  };
  // Value 1 is italic and value 2 bold; other bits of F stay as they were. An F of 2 with italic
  // set and bold cleared goes from 2 to 3 to 1.
  apply(italic, 1);
  apply(bold, 2);
  if (flags == 0) return put(document, found->item, "F", std::nullopt);
  return put(document, found->item, "F", Object(flags));
}

std::expected<Path, OutlineError> add_bookmark_tree(Document& document, std::string_view title,
                                                    const std::vector<OutlineEntry>& entries) {
  if (entries.empty()) return std::unexpected(OutlineError::no_headings());
  auto pages = pages_of(document);
  if (!pages) return std::unexpected(pages.error());
  // All pages are checked before the first object is added, so a bad entry changes nothing.
  for (const auto& entry : entries)
    if (entry.page >= pages->size())
      return std::unexpected(no_such_page(entry.page));

  Dict top_dict;
  top_dict.set("Title", Object(PdfString::text(title)));
  const ObjRef top = document.add(Object(std::move(top_dict)));

  // An item that can still take children: later entries nest under it until one of the same or a
  // lower level closes it.
  struct Open {
    ObjRef item;
    std::uint8_t level;
    std::vector<ObjRef> kids;
  };
  std::vector<Open> stack{{top, 0, {}}};
  std::vector<Open> closed;
  for (const auto& entry : entries) {
    Dict dict;
    dict.set("Title", Object(PdfString::text(entry.title)));
    dict.set("Dest", Object(go_to_at((*pages)[entry.page], std::nullopt, entry.top)));
    if (entry.element) dict.set("SE", Object(*entry.element));
    const ObjRef added = document.add(Object(std::move(dict)));
    // With levels 1, 2, 2, 1, the second 2 closes the first, and the last 1 closes the open 2 and
    // the first 1. A skipped level nests directly: 3 after 1 is its child. The size test keeps the
    // top item open even for level 0.
    while (stack.size() > 1 && stack.back().level >= entry.level) {
      closed.push_back(std::move(stack.back()));
      stack.pop_back();
    }
    stack.back().kids.push_back(added);
    stack.push_back(Open{added, entry.level, {}});
  }
  // What is still open closes from the bottom (the top item) upwards.
  for (auto& open : stack) closed.push_back(std::move(open));

  for (const auto& parent : closed) {
    if (auto r = relink(document, parent.item, parent.kids); !r) return std::unexpected(r.error());
    // Marks each parent open; the final recount supplies the number.
    if (!parent.kids.empty() && parent.item != top) {
      if (auto r = put(document, parent.item, "Count", Object(std::int64_t{1})); !r)
        return std::unexpected(r.error());
    }
  }

  auto root = container(document, {});
  if (!root) return std::unexpected(root.error());
  auto kids = children(document, *root);
  // First in the list, hence the fixed path {0} returned at the end.
  kids.insert(kids.begin(), top);
  if (auto r = relink(document, *root, kids); !r) return std::unexpected(r.error());
  if (auto r = put(document, top, "Count", Object(std::int64_t{1})); !r) return std::unexpected(r.error());
  if (auto r = recount(document); !r) return std::unexpected(r.error());
  return Path{0};
}

}  // namespace quarn_organize::outline
