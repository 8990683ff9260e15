// Finding added items again and the edits that address one by its page and
// index: list, find, add, update, delete and isolate.

#include "quarn_edit/added/store.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "quarn_model/page_tree.hpp"
#include "store_detail.hpp"

namespace quarn_edit::added::store {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

// An item's content, decoded, is read to list its fonts; anything larger is
// not a drawing this store wrote.
constexpr std::uint64_t kOwnFontsLimit = std::uint64_t{1} << 30;

// The whitespace that ends a token in own_fonts; brackets and other delimiters don't split one.
bool separator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// A copy of the page object, which must be a dictionary.
std::expected<Dict, EditError> page_object(const Document& document, ObjRef page) {
  // Edits to the copy reach the document only through store_page, so an edit that fails before
  // that call leaves the page as it was.
  ObjectPtr held = document.get(page);
  const Dict* dict = held ? held->as_dict() : nullptr;
  if (dict == nullptr) return std::unexpected(EditError::cos(quarn_cos::CosError::not_dictionary(page)));
  return *dict;
}

// Writes the dictionary back under the page's own number and generation, so references to the page
// keep working.
std::expected<void, EditError> store_page(Document& document, ObjRef page, Dict dict) {
  if (auto stored = document.set_existing(page.num, page.generation, Object(std::move(dict))); !stored)
    return std::unexpected(EditError::cos(stored.error()));
  return {};
}

// Counts the whole page; add_content turns this into the index of the page's last item.
std::size_t items_on(const std::vector<types::Added>& items, std::size_t page) {
  return static_cast<std::size_t>(std::ranges::count_if(items, [&](const auto& item) { return item.page == page; }));
}

// The page reference of a page index that a scan has just found items on.
std::optional<ObjRef> page_ref(const Document& document, std::size_t page) {
  auto pages = quarn_model::pages(document);
  if (page >= pages.size()) return std::nullopt;
  return pages[page].id;
}

}  // namespace

namespace detail {

// Returns a copy, so a caller that drops or swaps an entry must set "Contents" again. The page
// then holds a direct array even where the list came from behind a reference, and another page
// using that shared array keeps its own list.
std::expected<Array, EditError> contents(const Document& document, ObjRef page) {
  auto dict = page_object(document, page);
  if (!dict) return std::unexpected(dict.error());
  const Object* value = dict->get("Contents");
  if (value == nullptr) return Array{};
  if (const Array* list = value->as_array()) return *list;
  if (value->is_ref()) {
    ObjectPtr target = document.resolve(*value);
    if (const Array* list = target ? target->as_array() : nullptr) return *list;
  }
  return Array{*value};
}

}  // namespace detail

// The index that the edits below take is an item's rank among the entries with its page, not its
// position in this vector.
std::vector<types::Added> list_added(const Document& document) {
  return scan_markers(document).items;
}

// Counts only the items of the wanted page. With items on pages 0, 0 and 2, page 2 and index 0
// skip two entries and return the third. A page without that many items, or past the end of the
// document, ends in the error, which numbers from one: page 2, index 0 reads "page 3 has no added
// item 1".
std::expected<types::Added, EditError> find(const Document& document, std::size_t page, std::size_t index) {
  std::size_t seen = 0;
  for (auto& item : scan_markers(document).items) {
    if (item.page != page) continue;
    if (seen == index) return std::move(item);
    ++seen;
  }
  return std::unexpected(EditError(fmt::format("page {} has no added item {}", page + 1, index + 1)));
}

// The write returns a stream reference, not an index, so the document is scanned again: three
// items on the page after the write make the new one index 2.
std::expected<std::size_t, EditError> add_content(Document& document, std::size_t page, const Content& content) {
  if (auto written = write(document, page, content, std::nullopt); !written) return std::unexpected(written.error());
  // The new item is the page's last.
  std::size_t count = items_on(scan_markers(document).items, page);
  // Without this check a count of zero would wrap around in the unsigned subtraction below.
  if (count == 0) return std::unexpected(EditError("could not add the content"));
  return count - 1;
}

// Hands the found item's stream to write as the one to replace. If another page draws the same
// stream, write gives this page a new one in the same slot of the content list, so the item keeps
// its place.
std::expected<void, EditError> update_content(Document& document, std::size_t page, std::size_t index,
                                              const Content& content) {
  auto item = find(document, page, index);
  if (!item) return std::unexpected(item.error());
  // Compares which alternative the variant holds, text or image, before anything is written.
  if (item->content.index() != content.index())
    return std::unexpected(EditError("an item can't change between text and image"));
  if (auto written = write(document, page, content, item->stream); !written) return std::unexpected(written.error());
  return {};
}

// Takes the item off this page only: its entry leaves the content list and its fonts leave the
// page's own resources. The stream object isn't freed here, as another page may still draw it.
std::expected<void, EditError> delete_content(Document& document, std::size_t page, std::size_t index) {
  auto item = find(document, page, index);
  if (!item) return std::unexpected(item.error());
  auto ref = page_ref(document, page);
  if (!ref) return std::unexpected(EditError::no_page(page));
  auto list = detail::contents(document, *ref);
  if (!list) return std::unexpected(list.error());
  Array remaining;
  for (auto& entry : *list) {
    // A stream listed more than once on the page loses all of its entries.
    if (entry.is_ref() && *entry.as_ref() == item->stream) continue;
    remaining.push_back(std::move(entry));
  }
  // The names come from the drawing itself, which can still be read because only the page's list
  // changes.
  auto names = own_fonts(document, item->stream);
  auto dict = page_object(document, *ref);
  if (!dict) return std::unexpected(dict.error());
  // Fonts in a shared (indirect) resource dictionary may serve other pages;
  // only the page's own dictionary loses them.
  if (!names.empty()) {
    if (const Object* resources = dict->get("Resources"); resources && resources->as_dict()) {
      Dict copy = *resources->as_dict();
      drop_fonts(document, copy, names);
      dict->set("Resources", Object(std::move(copy)));
    }
  }
  // The list and the resources go into the same copy, so a single store applies both.
  dict->set("Contents", Object(std::move(remaining)));
  return store_page(document, *ref, std::move(*dict));
}

// Leaves the page with the item's stream as its sole content and no annotations. The resources
// stay untouched, because the drawing still looks up its fonts and images there.
std::expected<void, EditError> isolate_content(Document& document, std::size_t page, std::size_t index) {
  auto item = find(document, page, index);
  if (!item) return std::unexpected(item.error());
  auto ref = page_ref(document, page);
  if (!ref) return std::unexpected(EditError::no_page(page));
  auto dict = page_object(document, *ref);
  if (!dict) return std::unexpected(dict.error());
  dict->set("Contents", Object(Array{Object(item->stream)}));
  dict->remove("Annots");
  return store_page(document, *ref, std::move(*dict));
}

// Splits the decoded drawing at whitespace and collects the font names with the store's prefix,
// without their slash. A name used twice is listed twice, which does no harm to the removal in
// drop_fonts.
std::vector<std::string> own_fonts(const Document& document, ObjRef stream) {
  std::vector<std::string> names;
  ObjectPtr held = document.get(stream);
  const auto* object = held ? held->as_stream() : nullptr;
  if (object == nullptr) return names;
  // A stream that fails to decode or exceeds the limit gives no names, and the callers then leave
  // the page's fonts alone.
  auto bytes = object->decoded_within(kOwnFontsLimit);
  if (!bytes) return names;
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && separator(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !separator(text[end])) ++end;
    // Whitespace at the end of the text leaves an empty token here, which matches nothing, and the
    // loop then ends.
    std::string_view token = text.substr(at, end - at);
    // In "/TQAr0 12 Tf" the first token gives "TQAr0"; "12" and "Tf" are passed over. The name is
    // copied because the view dies with the decoded bytes.
    if (token.starts_with("/TQAr")) names.emplace_back(token.substr(1));
    at = end;
  }
  return names;
}

// Changes only the resource dictionary passed in, which the caller must still store. A font
// dictionary behind a reference is copied and set directly, so other users of the shared one keep
// their entries.
void drop_fonts(const Document& document, Dict& resources, const std::vector<std::string>& names) {
  if (names.empty()) return;
  const Object* fonts = resources.get("Font");
  if (fonts == nullptr) return;
  ObjectPtr held = document.resolve(*fonts);
  const Dict* dict = held ? held->dict_or_stream_dict() : nullptr;
  if (dict == nullptr) return;
  Dict copy = *dict;
  for (const auto& name : names) copy.remove(name);
  resources.set("Font", Object(std::move(copy)));
}

}  // namespace quarn_edit::added::store
