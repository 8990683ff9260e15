/*
 * Moves bookmarks and attachments from source documents into a target document. Bookmarks are read
 * into a tree of OutlineNode values, with destinations mapped through a page map, and later
 * written out as linked outline items, one closed heading per mark. Attachments from several
 * sources are gathered into one list and then written as a single name tree, so the gathering has
 * to be complete before set_attachments runs. Both writers touch the catalog, or the names object
 * it refers to, as their last step, so an earlier failure leaves it as it was.
 */
#include "quarn_organize/carry.hpp"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "quarn_organize/import_copy.hpp"

namespace quarn_organize::import::carry {

using quarn_cos::CosError;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::ObjRef;
using quarn_cos::object::PdfString;

namespace {

// Returns the value itself even when the dictionary holds a reference. The result ends up in
// another document, where a source object number would mean a different object.
std::optional<Object> resolved(const Document& document, const Dict& dict, std::string_view key) {
  const Object* value = dict.get(key);
  if (!value) return std::nullopt;
  return *document.resolve(*value);
}

std::expected<void, OrganizeError> store(Document& document, ObjRef ref, Object object) {
  if (auto stored = document.set_existing(ref.num, ref.generation, std::move(object)); !stored)
    return std::unexpected(OrganizeError::cos(stored.error()));
  return {};
}

// Items that would show below a parent of these children were it open:
// each child, and what every open child shows in turn.
std::int64_t visible(const std::vector<OutlineNode>& children) {
  // Two children, the first open with three leaves below it, give 2 + 3 = 5. Were the first one
  // closed, the total would be 2.
  std::int64_t total = 0;
  for (const auto& child : children) {
    total += 1;
    if (child.open) total += visible(child.children);
  }
  return total;
}

// Sets /First, /Last and /Count for the children written under an item.
void link_children(Dict& dict, const WrittenLevel& kids, std::int64_t visible, bool open) {
  dict.set("First", Object(kids.first));
  dict.set("Last", Object(kids.last));
  // The sign holds the open state and the size holds the number of items: five visible items give
  // 5 when open and -5 when closed. Callers come here only when at least one child was written, so
  // the count isn't zero.
  dict.set("Count", Object(open ? visible : -visible));
}

}  // namespace

// Returns an empty list when the root reference, the catalog, /Outlines or its /First is missing.
// Items whose destination didn't map stay in the result; kept_bookmarks is the step that drops
// them.
std::vector<OutlineNode> source_outline(const Document& source, RefMap pages, NamedDests* names) {
  auto root = source.trailer.reference("Root");
  if (!root) return {};
  std::optional<ObjRef> first;
  {
    auto catalog = source.get(*root);
    const Dict* catalog_dict = catalog ? catalog->dict_or_stream_dict() : nullptr;
    const Object* outlines_value = catalog_dict ? catalog_dict->get("Outlines") : nullptr;
    if (!outlines_value) return {};
    auto outlines = source.resolve(*outlines_value);
    const Dict* outlines_dict = outlines ? outlines->dict_or_stream_dict() : nullptr;
    if (outlines_dict) first = outlines_dict->reference("First");
  }
  if (!first) return {};
  copy::Copier context(source);
  context.pages = std::move(pages);
  context.names = names;
  // One budget is shared by reference across the whole tree, so it limits the total number of
  // items and not the items per level.
  std::size_t budget = kCarryMaxBookmarks;
  return outline_level(context, first, 0, budget);
}

// Reads one chain of siblings and calls itself for the children. What was read before a limit or a
// broken item is kept, so a damaged outline gives a shorter list and not an error.
std::vector<OutlineNode> outline_level(const copy::Copier& context, std::optional<ObjRef> first,
                                       std::uint8_t depth, std::size_t& budget) {
  std::vector<OutlineNode> out;
  if (depth > kCarryMaxDepth) return out;
  const Document& source = context.source();
  std::unordered_set<ObjRef> met;
  for (auto current = first; current;) {
    // The set catches a /Next chain that loops back within this level. A /First that points back
    // to an ancestor isn't in this set; the depth limit and the budget end that recursion.
    if (budget == 0 || !met.insert(*current).second) break;
    --budget;
    auto item = source.get(*current);
    const Dict* dict = item ? item->dict_or_stream_dict() : nullptr;
    if (!dict) break;
    current = dict->reference("Next");

    OutlineNode node;
    node.title = resolved(source, *dict, "Title");
    node.color = resolved(source, *dict, "C");
    node.flags = resolved(source, *dict, "F");
    // /Dest wins: the action is looked at only when there is no /Dest at all, not when the /Dest
    // fails to map. Of the actions only GoTo is followed, so an item with another kind ends up
    // without a destination.
    if (const Object* dest = dict->get("Dest")) {
      node.destination = context.map_dest_depth(*dest, 0);
    } else if (const Object* action_value = dict->get("A")) {
      auto action = source.resolve(*action_value);
      const Dict* action_dict = action->dict_or_stream_dict();
      if (action_dict && action_dict->name("S") == std::optional<std::string_view>("GoTo")) {
        if (const Object* target = action_dict->get("D")) node.destination = context.map_dest_depth(*target, 0);
      }
    }
    auto count = dict->integer("Count");
    // A missing, zero or negative /Count means closed. Only the sign is used, because the number
    // is worked out again from the items that are written.
    node.open = count && *count > 0;
    if (auto kid = dict->reference("First"))
      node.children = outline_level(context, kid, static_cast<std::uint8_t>(depth + 1), budget);
    out.push_back(std::move(node));
  }
  return out;
}

// Children are filtered first, so an item without a destination stays as long as something below
// it still has one. A chapter title that leads nowhere but holds one working bookmark is kept; if
// that bookmark goes, the chapter goes too.
std::vector<OutlineNode> kept_bookmarks(std::vector<OutlineNode> nodes) {
  std::vector<OutlineNode> out;
  for (auto& node : nodes) {
    node.children = kept_bookmarks(std::move(node.children));
    if (node.destination || !node.children.empty()) out.push_back(std::move(node));
  }
  return out;
}

// Maps each source page to itself, so destinations still name source pages. aimed_bookmarks can
// then turn this one reading into bookmarks for any number of page maps.
std::vector<OutlineNode> source_outline_unaimed(const Document& source, const PageList& source_pages,
                                                NamedDests* names) {
  RefMap itself;
  itself.reserve(source_pages.size());
  for (const auto& [page, inherited] : source_pages) itself.emplace(page, page);
  return source_outline(source, std::move(itself), names);
}

// Leaves its input unchanged, so the same unaimed tree can be used again with another map.
std::vector<OutlineNode> aimed_bookmarks(const std::vector<OutlineNode>& unaimed, const RefMap& pages) {
  std::vector<OutlineNode> out;
  for (const auto& node : unaimed) {
    // Only destinations that start with a source page were kept unaimed.
    std::optional<Object> destination;
    const Array* array = node.destination ? node.destination->as_array() : nullptr;
    if (auto first = array && !array->empty() ? array->front().as_ref() : std::nullopt) {
      if (auto page = pages.find(*first); page != pages.end()) {
        // Only the page at the front is swapped; the view that follows is kept. With page 12
        // mapped to 40, [12 0 R /XYZ 0 700 0] becomes [40 0 R /XYZ 0 700 0].
        Array aimed = *array;
        aimed.front() = Object(page->second);
        destination = Object(std::move(aimed));
      }
    }
    auto children = aimed_bookmarks(node.children, pages);
    // Same rule as in kept_bookmarks, applied again because this map may cover only some of the
    // source pages.
    if (!destination && children.empty()) continue;
    OutlineNode kept;
    kept.title = node.title;
    kept.color = node.color;
    kept.flags = node.flags;
    kept.destination = std::move(destination);
    kept.open = node.open;
    kept.children = std::move(children);
    out.push_back(std::move(kept));
  }
  return out;
}

// Writes the nodes as siblings under the parent and returns the first and last of them with their
// count, or nothing when there are no nodes. The caller sets its own /First, /Last and /Count from
// that.
std::expected<std::optional<WrittenLevel>, OrganizeError> write_outline_level(
    Document& target, ObjRef parent, const std::vector<OutlineNode>& nodes) {
  std::optional<WrittenLevel> level;
  for (const auto& node : nodes) {
    // An empty object takes the number first, because the children need it as /Parent and the
    // previous sibling as /Next before this item's dictionary is complete.
    const ObjRef ref = target.add(Object());
    Dict dict;
    if (node.title) dict.set("Title", *node.title);
    if (node.color) dict.set("C", *node.color);
    if (node.flags) dict.set("F", *node.flags);
    if (node.destination) dict.set("Dest", *node.destination);
    dict.set("Parent", Object(parent));
    if (level) {
      dict.set("Prev", Object(level->last));
      // The previous sibling was stored before this item had a number, so it is read back, given
      // its /Next and stored again. For A, B, C, A is rewritten when B is reached and B when C is,
      // and C ends the chain without a /Next.
      Object previous = *target.get(level->last);
      Dict* previous_dict = previous.dict_or_stream_dict_mut();
      if (!previous_dict) return std::unexpected(OrganizeError::cos(CosError::not_dictionary(level->last)));
      previous_dict->set("Next", Object(ref));
      if (auto r = store(target, level->last, std::move(previous)); !r) return std::unexpected(r.error());
    }
    auto kids = write_outline_level(target, ref, node.children);
    if (!kids) return std::unexpected(kids.error());
    // A leaf gets none of the three keys.
    if (*kids) link_children(dict, **kids, visible(node.children), node.open);
    if (auto r = store(target, ref, Object(std::move(dict))); !r) return std::unexpected(r.error());
    if (!level) level = WrittenLevel{ref, ref, 0};
    level->last = ref;
    ++level->count;
  }
  return level;
}

std::expected<void, OrganizeError> add_outline(Document& target, const std::vector<Mark>& marks) {
  if (marks.empty()) return {};
  const ObjRef root = target.add(Object());
  std::vector<ObjRef> headings;
  headings.reserve(marks.size());
  // All headings get their numbers up front, so each can name both neighbours and be stored just
  // once.
  for (std::size_t i = 0; i < marks.size(); ++i) headings.push_back(target.add(Object()));

  for (std::size_t i = 0; i < marks.size(); ++i) {
    const Mark& mark = marks[i];
    Dict dict;
    dict.set("Title", Object(PdfString::text(mark.title)));
    dict.set("Parent", Object(root));
    dict.set("Dest", Object(Array{Object(mark.first_page), Object::name("Fit")}));
    if (i > 0) dict.set("Prev", Object(headings[i - 1]));
    if (i + 1 < marks.size()) dict.set("Next", Object(headings[i + 1]));
    auto kids = write_outline_level(target, headings[i], mark.bookmarks);
    if (!kids) return std::unexpected(kids.error());
    // Headings are written closed, so their count is negative, whatever the open state of the
    // bookmarks inside.
    if (*kids) link_children(dict, **kids, visible(mark.bookmarks), false);
    if (auto r = store(target, headings[i], Object(std::move(dict))); !r) return r;
  }

  Dict root_dict;
  root_dict.set("Type", Object::name("Outlines"));
  root_dict.set("First", Object(headings.front()));
  root_dict.set("Last", Object(headings.back()));
  // Since every heading is closed, only the headings themselves are visible: three sources with
  // ten bookmarks each still give 3.
  root_dict.set("Count", Object(static_cast<std::int64_t>(headings.size())));
  if (auto r = store(target, root, Object(std::move(root_dict))); !r) return r;

  auto catalog_ref = target.trailer.reference("Root");
  if (!catalog_ref) return std::unexpected(OrganizeError::no_page_tree());
  Object catalog = *target.get(*catalog_ref);
  Dict* catalog_dict = catalog.dict_or_stream_dict_mut();
  if (!catalog_dict) return std::unexpected(OrganizeError::cos(CosError::not_dictionary(*catalog_ref)));
  catalog_dict->set("Outlines", Object(root));
  // Asks the viewer to show the bookmark panel when the document opens.
  catalog_dict->set("PageMode", Object::name("UseOutlines"));
  return store(target, *catalog_ref, std::move(catalog));
}

// A missing step on the way from the catalog to /EmbeddedFiles gives an empty listing, the same as
// a document without attachments.
AttachmentListing read_attachments(const Document& document) {
  AttachmentListing out;
  auto root = document.trailer.reference("Root");
  if (!root) return out;
  auto catalog = document.get(*root);
  const Dict* catalog_dict = catalog ? catalog->dict_or_stream_dict() : nullptr;
  const Object* names_value = catalog_dict ? catalog_dict->get("Names") : nullptr;
  if (!names_value) return out;
  auto names = document.resolve(*names_value);
  const Dict* names_dict = names ? names->dict_or_stream_dict() : nullptr;
  const Object* tree = names_dict ? names_dict->get("EmbeddedFiles") : nullptr;
  if (!tree) return out;
  auto read = quarn_model::name_tree::entries(document, *tree);
  out.entries = std::move(read.entries);
  out.gaps = std::move(read.gaps);
  return out;
}

// Appends to the list, so it can be called once per source. Only the values are copied into the
// target; the keys are taken as they are and may repeat until set_attachments makes them distinct.
std::expected<void, OrganizeError> collect_attachments(Document& target, const Document& source,
                                                       std::vector<AttachmentEntry>& out) {
  auto listed = read_attachments(source);
  if (listed.entries.empty()) return {};
  copy::Copier copier(source);
  for (auto& [key, value] : listed.entries) {
    auto copied = copier.copy_value(target, value, std::nullopt);
    if (!copied) return std::unexpected(copied.error());
    out.emplace_back(std::move(key), std::move(*copied));
  }
  return {};
}

std::expected<void, OrganizeError> set_attachments(Document& document, std::vector<AttachmentEntry> entries) {
  if (entries.empty()) return {};

  std::unordered_set<std::string> used;
  for (auto& entry : entries) {
    const std::string text = PdfString{entry.first, false}.to_text();
    std::string chosen = text;
    // Names are compared as decoded text, so the same name in two encodings counts as a clash.
    // Three entries called a.txt become a.txt, a.txt (2) and a.txt (3); a number that is already
    // taken is skipped.
    for (std::uint64_t n = 2; used.contains(chosen); ++n) chosen = fmt::format("{} ({})", text, n);
    // Only a renamed entry is encoded anew; the others keep their original key bytes. Renaming has
    // to come before the sort, since it changes the keys that a name tree needs in order.
    if (chosen != text) entry.first = PdfString::text(chosen).bytes;
    used.insert(std::move(chosen));
  }
  // std::string compares bytes as unsigned, so a UTF-16 name (FE FF ...)
  // sorts after every plain one.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const AttachmentEntry& a, const AttachmentEntry& b) { return a.first < b.first; });

  // Keys and values alternate in one flat array, so two entries make four elements.
  Array names;
  names.reserve(entries.size() * 2);
  for (auto& [key, value] : entries) {
    names.push_back(Object::string(key));
    names.push_back(std::move(value));
  }
  Dict node;
  node.set("Names", Object(std::move(names)));
  const ObjRef tree = document.add(Object(std::move(node)));

  auto root = document.trailer.reference("Root");
  if (!root) return std::unexpected(OrganizeError::no_page_tree());
  Object catalog = *document.get(*root);
  Dict* catalog_dict = catalog.dict_or_stream_dict_mut();

  // A /Names held in its own object is changed there, leaving the catalog
  // alone.
  if (catalog_dict) {
    if (auto names_ref = catalog_dict->reference("Names")) {
      Object shared = *document.get(*names_ref);
      if (Dict* dict = shared.dict_or_stream_dict_mut()) {
        // Replaces any tree that was there without merging its entries, so entries to be kept must
        // be in the list passed in. The other keys of the names dictionary stay.
        dict->set("EmbeddedFiles", Object(tree));
        return store(document, *names_ref, std::move(shared));
      }
    }
  }
  if (!catalog_dict) return std::unexpected(OrganizeError::cos(CosError::not_dictionary(*root)));
  // Starts from a copy of a direct /Names, so that its other trees, such as named destinations,
  // survive. If /Names is absent or not a dictionary, a new one is made.
  Dict names_dict;
  if (const Object* current = catalog_dict->get("Names"); current && current->is_dict())
    names_dict = *current->as_dict();
  names_dict.set("EmbeddedFiles", Object(tree));
  catalog_dict->set("Names", Object(std::move(names_dict)));
  return store(document, *root, std::move(catalog));
}

}  // namespace quarn_organize::import::carry
