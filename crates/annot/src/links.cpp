/*
 * Reads a document's link annotations into a flat list, and offers helpers that read number arrays
 * and page destinations. The listing fetches the page references once, indexes them by reference,
 * then walks the annotations page by page, settling each link's target first and its look second.
 * That index and one shrinking allowance for address text are shared by the whole walk. Nothing
 * here changes the document: malformed values become defaults, descriptive text or skipped entries
 * instead of errors.
 */
#include "quarn_annot/links.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "quarn_annot/lookup.hpp"
#include "read.hpp"

namespace quarn_annot::links {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

// All the web-address text one listing keeps: a file full of huge /URI
// strings must not make the list itself huge.
constexpr std::size_t kUriBudget = 16 * 1024 * 1024;

// Page positions by reference, first place first, so that listing many
// links over many pages stays linear.
struct PageIndex {
  std::unordered_map<ObjRef, std::uint64_t> places;
};

// Gives the zero-based page that a destination array starts with. The result is empty when the
// object isn't an array, the array is empty, the reference isn't in the index, or the page number
// is negative.
std::optional<std::uint64_t> page_index(const Document& document, const Object& destination,
                                        const PageIndex& pages) {
  auto held = document.resolve(destination);
  const Array* arr = held->as_array();
  if (!arr || arr->empty()) return std::nullopt;
  const Object& first = arr->front();
  if (auto ref = first.as_ref()) {
    auto it = pages.places.find(*ref);
    if (it == pages.places.end()) return std::nullopt;
    return it->second;
  }
  // A page given by number is listed as the number says, past the last
  // page too: it is still a page target, not a named one, and whoever
  // follows or rewrites it checks it against the pages then.
  if (first.kind() == Object::Kind::Integer) {
    auto n = *first.as_int();
    if (n >= 0) return static_cast<std::uint64_t>(n);
  }
  return std::nullopt;
}

PageIndex index_pages(const std::vector<ObjRef>& pages) {
  PageIndex out;
  // A reference that occurs twice keeps its first place: pages A, B, A give A the place 0, not 2.
  for (std::size_t i = 0; i < pages.size(); ++i) out.places.try_emplace(pages[i], i);
  return out;
}

std::optional<std::uint64_t> page_of(const Document& document, const Object* destination,
                                     const PageIndex& pages) {
  if (!destination) return std::nullopt;
  return page_index(document, *destination, pages);
}

// Dest is tried before A, and once it exists A isn't read, even when Dest leads to no page.
LinkAction target_of(const Document& document, const Dict& d, const PageIndex& pages, std::size_t& budget) {
  if (const Object* dest = d.get("Dest")) {
    if (auto page = page_of(document, dest, pages)) return Page{*page};
    return Other{"named destination"};
  }
  const Object* a = d.get("A");
  if (!a) return Other{"no action"};
  auto action_object = document.resolve(*a);
  const Dict* action = action_object->dict_or_stream_dict();
  if (!action) return Other{"no action"};
  auto s = action->get("S");
  auto kind = s ? s->as_name() : std::nullopt;
  if (!kind) return Other{"no action"};
  if (*kind == "URI") {
    auto uri = read::value(document, *action, "URI");
    std::string_view bytes;
    if (const auto* str = uri->as_string()) bytes = str->bytes;
    // An address over the remaining allowance costs nothing, so a shorter one further on can still
    // be kept.
    if (bytes.size() > budget) return Other{"web address too long"};
    std::string text = read::lossy_utf8(bytes);
    // The converted text is what gets kept and charged, so its own length is tested too; this also
    // stops the unsigned subtraction from wrapping.
    if (text.size() > budget) return Other{"web address too long"};
    budget -= text.size();
    return Uri{std::move(text)};
  }
  if (*kind == "GoTo") {
    if (auto page = page_of(document, action->get("D"), pages)) return Page{*page};
    return Other{"named destination"};
  }
  return Other{read::lossy_utf8(*kind)};
}

// A BS dictionary wins over Border outright: if it lacks W, the width is 1.0 and Border isn't
// consulted.
void read_style(const Document& document, const Dict& d, LinkItem& item) {
  double width = 1.0;
  auto bs = read::value(document, d, "BS");
  const Dict* border_style = bs->dict_or_stream_dict();
  if (border_style) {
    auto w = read::value(document, *border_style, "W");
    width = w->as_f64().value_or(1.0);
    auto s = border_style->get("S");
    auto style = s ? s->as_name() : std::nullopt;
    item.dashed = style && *style == "D";
    item.underline = style && *style == "U";
  } else {
    // Only the border style says dashed or underline; an older /Border
    // gives the width alone.
    auto border = nums(document, d.get("Border"));
    // The width is the third number, so [0 0 2] gives 2; a shorter array leaves the default of
    // 1.0.
    if (border.size() >= 3) width = border[2];
  }
  item.visible = width > 0;
  // A hidden border is listed with width 1.0, so zero width has to be read from the visible flag.
  item.width = width > 0 ? width : 1.0;

  auto colour = nums(document, d.get("C"));
  if (colour.size() == 3) {
    item.colour = {colour[0], colour[1], colour[2]};
  } else {
    // Any count of numbers other than three, including none, is listed as blue.
    item.colour = {0, 0, 1};
  }

  auto h = d.get("H");
  auto highlight = h ? h->as_name() : std::nullopt;
  // Invert stands for a missing or unknown H as well as for an explicit I.
  item.highlight = LinkHighlight::Invert;
  if (highlight == std::optional<std::string_view>("N")) item.highlight = LinkHighlight::None;
  if (highlight == std::optional<std::string_view>("O")) item.highlight = LinkHighlight::Outline;
  if (highlight == std::optional<std::string_view>("P")) item.highlight = LinkHighlight::Push;
}

}  // namespace

// Elements that aren't numbers are dropped, not reported, so callers check the size before
// indexing. References are followed both for the array and for its elements.
std::vector<double> nums(const Document& document, const Object* object) {
  std::vector<double> out;
  if (!object) return out;
  auto held = document.resolve(*object);
  const Array* arr = held->as_array();
  if (!arr) return out;
  for (const Object& element : *arr) {
    auto value = document.resolve(element);
    auto kind = value->kind();
    if (kind == Object::Kind::Integer || kind == Object::Kind::Real) out.push_back(*value->as_f64());
  }
  return out;
}

// Builds a fresh page index per call, so the cost grows with the page count even for one
// destination.
std::optional<std::uint64_t> action_of(const Document& document, const Object& destination,
                                       const std::vector<ObjRef>& pages) {
  return page_index(document, destination, index_pages(pages));
}

std::vector<LinkItem> list(const Document& document) {
  std::vector<LinkItem> out;
  auto pages = lookup::page_refs(document);
  if (!pages) return out;
  auto page_places = index_pages(*pages);
  std::unordered_set<ObjRef> seen;
  std::size_t budget = kUriBudget;
  for (std::size_t p = 0; p < pages->size(); ++p) {
    auto entries = lookup::annots(document, (*pages)[p]);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Object& entry = entries[i];
      auto ref = entry.as_ref();
      // An annotation shared by several pages is listed once, at its first place. Inline entries
      // have no reference and skip this test.
      if (ref && !seen.insert(*ref).second) continue;
      auto held = document.resolve(entry);
      const Dict* d = held->dict_or_stream_dict();
      if (!d || d->name("Subtype") != std::optional<std::string_view>("Link")) continue;
      auto rect = nums(document, d->get("Rect"));
      if (rect.size() != 4) continue;
      LinkItem item;
      item.page = p;
      // The index counts every entry of the page's annotations, not just links: a link after one
      // note has index 1. The editing functions expect this same number.
      item.index = i;
      // The corners may be stored in either order: [100 50 20 80] becomes left 20, right 100,
      // bottom 50, top 80.
      item.left = std::min(rect[0], rect[2]);
      item.right = std::max(rect[0], rect[2]);
      item.bottom = std::min(rect[1], rect[3]);
      item.top = std::max(rect[1], rect[3]);
      item.action = target_of(document, *d, page_places, budget);
      read_style(document, *d, item);
      item.reference = ref;
      out.push_back(std::move(item));
    }
  }
  return out;
}

}  // namespace quarn_annot::links
