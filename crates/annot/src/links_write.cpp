// Making, changing and removing link annotations. Links are addressed by
// page index and position in the page's /Annots, the numbering the listing
// reports.

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "quarn_annot/links.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_annot::links {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_geom::Rect;

namespace {

// Smallest width and height a link area may have; a side of exactly 2.0 is accepted.
constexpr double kMinSide = 2.0;

// Uses the Unicode White_Space property, so a no-break space counts as well as ASCII blanks.
bool is_space(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

}  // namespace

// Trims white space from both ends and leaves inner spaces alone. The result is a view into the
// caller's text, so it lives no longer than that text. Input made of nothing but spaces gives an
// empty view, which callers treat as a missing address.
std::string_view written_address(std::string_view text) {
  namespace utf8 = quarn_platform::utf8;
  std::size_t start = 0;
  while (start < text.size()) {
    auto step = utf8::decode(text, start);
    // Bytes that don't decode end the trimming and stay in the address.
    if (!step.valid || !is_space(step.cp)) break;
    start += step.len;
  }
  std::size_t end = text.size();
  // Stopping at start keeps the two scans from crossing when the text is blank throughout.
  while (end > start) {
    auto step = utf8::decode_before(text, end);
    if (!step.valid || !is_space(step.cp)) break;
    end -= step.len;
  }
  return text.substr(start, end - start);
}

namespace {

// The address as a /URI string holds it: printable ASCII as it is, every
// other byte (space, controls, DEL and each byte of a non-ASCII character)
// percent-encoded.
std::string uri_bytes(std::string_view address) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(address.size());
  // Unsigned bytes matter here: a negative char would give a negative index into the digit table
  // after the shift.
  for (unsigned char b : address) {
    // The percent sign is in this range, so an address that is already escaped isn't escaped
    // twice: "a%20b" stays as it is, while "a b" becomes "a%20b" and "é" becomes "%C3%A9".
    if (b >= 33 && b <= 126) {
      out += static_cast<char>(b);
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

// Within [low, high]; a NaN, which no range holds, becomes `low` so that
// nothing unwritable reaches the file.
double limited(double value, double low, double high) {
  // std::clamp would hand a NaN straight back, since its comparisons with the limits are false.
  // Infinities need no special case and end at a limit.
  if (std::isnan(value)) return low;
  return std::clamp(value, low, high);
}

// Writes the corners in the order given, so callers pass a rectangle already put in order by
// checked_rect.
Object rect_array(const Rect& r) {
  return Object(Array{Object::real(r.x0), Object::real(r.y0), Object::real(r.x1), Object::real(r.y1)});
}

// The names match those read_style understands, so a highlight survives being written and listed
// again.
const char* highlight_name(LinkHighlight h) {
  switch (h) {
    case LinkHighlight::None:
      return "N";
    case LinkHighlight::Invert:
      return "I";
    case LinkHighlight::Outline:
      return "O";
    case LinkHighlight::Push:
      return "P";
  }
  // Reached only by a value outside the enumeration; it falls back to the same default the listing
  // uses.
  return "I";
}

// Follows a reference or takes an inline dictionary as it is, so both forms of link are
// recognised.
bool is_link(const Document& document, const Object& entry) {
  auto held = document.resolve(entry);
  const Dict* d = held->dict_or_stream_dict();
  return d && d->name("Subtype") == std::optional<std::string_view>("Link");
}

std::expected<ObjRef, AnnotError> page_ref(const std::vector<ObjRef>& pages, std::size_t page) {
  if (page >= pages.size()) return std::unexpected(AnnotError::no_page(page));
  return pages[page];
}

}  // namespace

// Returns the area with its corners in order, or an error. Corners (100, 50) and (20, 80) give
// (20, 50) to (100, 80), which is 80 wide and 30 high.
std::expected<Rect, AnnotError> checked_rect(const Rect& rect) {
  // Must come before the min and max below, whose result with a NaN depends on the argument order.
  for (double v : rect) {
    if (!std::isfinite(v)) return std::unexpected(AnnotError("the link area must have finite coordinates"));
  }
  Rect r{std::min(rect.x0, rect.x1), std::min(rect.y0, rect.y1), std::max(rect.x0, rect.x1),
         std::max(rect.y0, rect.y1)};
  const double width = r.x1 - r.x0, height = r.y1 - r.y0;
  // Two finite coordinates can still be too far apart: from -1e308 to 1e308 the width overflows to
  // infinity.
  if (!std::isfinite(width) || !std::isfinite(height) || width < kMinSide || height < kMinSide)
    return std::unexpected(AnnotError("the link area is too small or too large"));
  return r;
}

// Replaces the whole look: an existing BS dictionary is overwritten, not merged, so entries it
// held beyond these are dropped.
void write_style(Dict& annotation, const LinkStyle& style) {
  Dict border;
  // Zero width is how a hidden border is stored, and the listing reads it back as not visible. A
  // visible border is raised to at least 0.5, so a requested width of 0 doesn't hide it.
  border.set("W", Object::real(style.visible ? limited(style.width, 0.5, 12.0) : 0.0));
  // Dashed wins when both flags are set, because one name has to carry the style.
  border.set("S", Object::name(style.dashed ? "D" : style.underline ? "U" : "S"));
  if (style.dashed) border.set("D", Object(Array{Object(3)}));
  annotation.set("BS", Object(std::move(border)));
  // The width now lives in BS, and an old Border left beside it could contradict it.
  annotation.remove("Border");
  Array colour;
  for (double c : style.colour) colour.push_back(Object::real(limited(c, 0.0, 1.0)));
  annotation.set("C", Object(std::move(colour)));
  annotation.set("H", Object::name(highlight_name(style.highlight)));
}

// Sets the target and clears the competing key, so that a link doesn't carry both Dest and A. The
// checks run before the first change, so a failed call leaves the dictionary as it was.
std::expected<void, AnnotError> write_action(const Document& document, Dict& annotation,
                                             const LinkAction& action) {
  if (const auto* page = std::get_if<Page>(&action)) {
    auto pages = lookup::page_refs(document);
    if (!pages) return std::unexpected(pages.error());
    if (page->page >= pages->size()) return std::unexpected(AnnotError::no_page(page->page));
    annotation.remove("A");
    annotation.set("Dest", Object(Array{Object((*pages)[page->page]), Object::name("Fit")}));
    return {};
  }
  if (const auto* uri = std::get_if<Uri>(&action)) {
    auto address = written_address(uri->text);
    if (address.empty()) return std::unexpected(AnnotError("type the web address first"));
    // A leftover Dest would hide the new address, because target_of reads Dest first.
    annotation.remove("Dest");
    Dict a;
    a.set("S", Object::name("URI"));
    a.set("URI", Object::string(uri_bytes(address)));
    annotation.set("A", Object(std::move(a)));
    return {};
  }
  // An Other target has nothing to write: the existing Dest or A stays and the call succeeds.
  // new_link turns such a target away beforehand.
  return {};
}

// Creates the annotation object but doesn't attach it to the page; the caller must append the
// returned reference to the page's annotations. The area, target and address are checked before
// the object is added, so a refused link adds nothing to the document.
std::expected<ObjRef, AnnotError> new_link(Document& document, ObjRef page, const Rect& rect,
                                           const LinkAction& action, const LinkStyle& style) {
  auto area = checked_rect(rect);
  if (!area) return std::unexpected(area.error());
  if (std::holds_alternative<Other>(action))
    return std::unexpected(AnnotError("choose a page or a web address"));
  Dict d;
  d.set("Type", Object::name("Annot"));
  d.set("Subtype", Object::name("Link"));
  d.set("Rect", rect_array(*area));
  d.set("P", Object(page));
  d.set("F", Object(4));
  write_style(d, style);
  if (auto written = write_action(document, d, action); !written) return std::unexpected(written.error());
  return document.add(Object(std::move(d)));
}

std::expected<std::size_t, AnnotError> add(Document& document, std::size_t page, const Rect& rect,
                                           const LinkAction& action, const LinkStyle& style) {
  auto pages = lookup::page_refs(document);
  if (!pages) return std::unexpected(pages.error());
  auto page_object = page_ref(*pages, page);
  if (!page_object) return std::unexpected(page_object.error());
  auto link = new_link(document, *page_object, rect, action, style);
  if (!link) return std::unexpected(link.error());
  auto entries = lookup::annots(document, *page_object);
  // Taken before the append, so it is the new link's own position: with three entries present the
  // result is 3. It can be passed straight to set or delete_link.
  const std::size_t index = entries.size();
  entries.emplace_back(*link);
  if (auto written = lookup::set_annots(document, *page_object, std::move(entries)); !written)
    return std::unexpected(written.error());
  return index;
}

// Makes one link for each rectangle, so an item with three rectangles gives three links to the
// same address, and one without rectangles gives none. The result counts links, not items.
std::expected<std::size_t, AnnotError> add_many(Document& document, const std::vector<UrlLinks>& items,
                                                const LinkStyle& style) {
  auto pages = lookup::page_refs(document);
  if (!pages) return std::unexpected(pages.error());
  // Checked first, so that a bad item makes nothing at all.
  for (const auto& item : items) {
    if (item.page >= pages->size()) return std::unexpected(AnnotError::no_page(item.page));
    if (written_address(item.address).empty()) return std::unexpected(AnnotError("type the web address first"));
    for (const auto& rect : item.rects) {
      if (auto area = checked_rect(rect); !area) return std::unexpected(area.error());
    }
  }
  // New links by page, pages in the order first met.
  std::vector<std::pair<std::size_t, std::vector<ObjRef>>> groups;
  std::size_t made = 0;
  for (const auto& item : items) {
    const LinkAction action = Uri{item.address};
    for (const auto& rect : item.rects) {
      auto link = new_link(document, (*pages)[item.page], rect, action, style);
      if (!link) return std::unexpected(link.error());
      auto group =
          std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == item.page; });
      if (group == groups.end()) {
        groups.emplace_back(item.page, std::vector<ObjRef>{});
        // The append may have moved the storage, so the iterator is fetched again before use.
        group = std::prev(groups.end());
      }
      group->second.push_back(*link);
      ++made;
    }
  }
  for (auto& [page, links] : groups) {
    const ObjRef page_object = (*pages)[page];
    auto entries = lookup::annots(document, page_object);
    for (const auto& link : links) entries.emplace_back(link);
    if (auto written = lookup::set_annots(document, page_object, std::move(entries)); !written)
      return std::unexpected(written.error());
  }
  return made;
}

// Finds a link by its listed position and returns the page reference first, the annotation
// reference second. Both editing functions go through it, so they refuse the same entries.
std::expected<std::pair<ObjRef, ObjRef>, AnnotError> link_at(const Document& document, std::size_t page,
                                                             std::size_t index) {
  auto pages = lookup::page_refs(document);
  if (!pages) return std::unexpected(pages.error());
  auto page_object = page_ref(*pages, page);
  if (!page_object) return std::unexpected(page_object.error());
  auto entries = lookup::annots(document, *page_object);
  if (index >= entries.size()) return std::unexpected(AnnotError::no_comment(page, index));
  auto ref = entries[index].as_ref();
  // Edits are stored under an object number, which an inline entry doesn't have.
  if (!ref) return std::unexpected(AnnotError("an inline link can't be edited"));
  if (!is_link(document, entries[index])) return std::unexpected(AnnotError("that annotation isn't a link"));
  return std::pair{*page_object, *ref};
}

// Changes just the parts that are given; an empty optional leaves that part alone. The edits go to
// a copy that is stored at the end, so an error on the way leaves the document unchanged.
std::expected<void, AnnotError> set(Document& document, std::size_t page, std::size_t index,
                                    const std::optional<Rect>& rect, const std::optional<LinkAction>& action,
                                    const std::optional<LinkStyle>& style) {
  auto found = link_at(document, page, index);
  if (!found) return std::unexpected(found.error());
  const ObjRef ref = found->second;
  // The whole object is copied so that a stream keeps its data.
  Object copy = *document.get(ref);
  Dict* d = copy.dict_or_stream_dict_mut();
  if (!d) return std::unexpected(AnnotError("that annotation isn't a link"));
  if (rect) {
    auto area = checked_rect(*rect);
    if (!area) return std::unexpected(area.error());
    d->set("Rect", rect_array(*area));
  }
  if (style) write_style(*d, *style);
  if (action) {
    if (auto written = write_action(document, *d, *action); !written) return std::unexpected(written.error());
  }
  // Storing under the same number and generation keeps the page's reference valid, so the
  // annotation list needs no update and the link keeps its index.
  if (auto stored = document.set_existing(ref.num, ref.generation, std::move(copy)); !stored)
    return std::unexpected(AnnotError::cos(stored.error()));
  return {};
}

// Takes the entry out of the page's list, which shifts the later ones down: after deleting index
// 1, the former index 2 is 1. Callers deleting several links from one page should go from the
// highest index to the lowest.
std::expected<void, AnnotError> delete_link(Document& document, std::size_t page, std::size_t index) {
  auto found = link_at(document, page, index);
  if (!found) return std::unexpected(found.error());
  auto entries = lookup::annots(document, found->first);
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
  return lookup::set_annots(document, found->first, std::move(entries));
}

// Without a page list it covers the whole document, whereas an empty list selects no page.
// Repeated page numbers count once and those past the last page have no effect. Inline links are
// removed too, although link_at refuses them.
std::expected<std::size_t, AnnotError> remove_all(Document& document,
                                                  const std::optional<std::vector<std::size_t>>& pages) {
  auto refs = lookup::page_refs(document);
  if (!refs) return std::unexpected(refs.error());
  std::unordered_set<std::size_t> chosen;
  if (pages) chosen.insert(pages->begin(), pages->end());
  std::size_t removed = 0;
  for (std::size_t p = 0; p < refs->size(); ++p) {
    if (pages && !chosen.contains(p)) continue;
    auto entries = lookup::annots(document, (*refs)[p]);
    const std::size_t before = entries.size();
    std::erase_if(entries, [&](const Object& entry) { return is_link(document, entry); });
    // Pages without links aren't written back.
    if (entries.size() == before) continue;
    // Counts removed entries, so a link shared by two pages adds 2 here although the listing shows
    // it once.
    removed += before - entries.size();
    if (auto written = lookup::set_annots(document, (*refs)[p], std::move(entries)); !written)
      return std::unexpected(written.error());
  }
  return removed;
}

}  // namespace quarn_annot::links
