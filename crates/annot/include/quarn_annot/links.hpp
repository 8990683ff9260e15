#pragma once
// Link annotations as the canvas, the link dialog and the automation tools
// see them, and the web and mail addresses of a page's text that can be
// turned into links.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_annot/error.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_geom/rect.hpp"

namespace quarn_annot::links {

// Go to a page of this document (0-based), fitted to the window.
struct Page {
  std::uint64_t page = 0;
  bool operator==(const Page&) const = default;
};
// Open a web or mail address.
struct Uri {
  std::string text;
  bool operator==(const Uri&) const = default;
};
// A target not edited here: "named destination", "no action", "web address
// too long", or the action type ("Launch", "JavaScript", ...).
struct Other {
  std::string text;
  bool operator==(const Other&) const = default;
};
using LinkAction = std::variant<Page, Uri, Other>;

// What a viewer shows while the link is pressed (/H N, I, O, P).
enum class LinkHighlight : std::uint8_t { None, Invert, Outline, Push };

// How a created or changed link looks; the callers fill it from their own
// settings.
struct LinkStyle {
  std::array<double, 3> colour{0, 0, 1};  // red, green, blue, each 0 to 1
  double width = 1;                       // border width in points
  LinkHighlight highlight = LinkHighlight::Invert;
  bool visible = true;
  bool dashed = false;
  bool underline = false;
  bool operator==(const LinkStyle&) const = default;
};

// One address to make links of: one link per rectangle (default user space),
// all on the same page and all opening the address.
struct UrlLinks {
  std::string address;
  std::size_t page = 0;
  std::vector<quarn_geom::Rect> rects;
  bool operator==(const UrlLinks&) const = default;
};

struct LinkItem {
  std::size_t page = 0;  // 0-based, page-tree order
  // The area in default user space, normalised (left <= right, bottom <= top).
  double left = 0, bottom = 0, right = 0, top = 0;
  std::size_t index = 0;  // position in the page's /Annots, counting every entry
  LinkAction action = Other{"no action"};
  std::array<double, 3> colour{0, 0, 1};
  double width = 1;
  LinkHighlight highlight = LinkHighlight::Invert;
  bool visible = true;
  bool dashed = false;
  bool underline = false;
  // Absent for a link written straight into /Annots.
  std::optional<quarn_cos::object::ObjRef> reference;

  std::array<double, 4> rect() const { return {left, bottom, right, top}; }
};

// Every link of every page, in page order and /Annots order. Never fails:
// odd entries are skipped and unreadable targets listed as Other. An
// annotation shared by several pages is listed at its first place only.
std::vector<LinkItem> list(const quarn_cos::document::Document& document);

// The numbers of a PDF array (references followed, non-numbers passed over);
// empty for a missing object or one that is no array.
std::vector<double> nums(const quarn_cos::document::Document& document,
                         const quarn_cos::object::Object* object);

// The page index a destination leads to: a page reference's position among
// `pages`, or an integer naming one of them; none for named destinations and
// for pages the document does not have.
std::optional<std::uint64_t> action_of(const quarn_cos::document::Document& document,
                                       const quarn_cos::object::Object& destination,
                                       const std::vector<quarn_cos::object::ObjRef>& pages);

// ---- Changing links ----
// Every operation works on the document in place and may leave it partly
// changed when it fails after its first write: callers work on a copy they
// discard on failure.

// Adds a link at the end of the page's /Annots; the index of its entry.
std::expected<std::size_t, AnnotError> add(quarn_cos::document::Document& document, std::size_t page,
                                           const quarn_geom::Rect& rect, const LinkAction& action,
                                           const LinkStyle& style);

// One link per rectangle of every item, each opening the item's address, all
// in one style. Everything is checked before the first link is made, and
// each page's /Annots is written once. The number of links made.
std::expected<std::size_t, AnnotError> add_many(quarn_cos::document::Document& document,
                                                const std::vector<UrlLinks>& items, const LinkStyle& style);

// Rewrites the given parts of an existing link; an Other action keeps the
// link's target. The appearance stream, if any, is left as it is.
std::expected<void, AnnotError> set(quarn_cos::document::Document& document, std::size_t page,
                                    std::size_t index, const std::optional<quarn_geom::Rect>& rect,
                                    const std::optional<LinkAction>& action,
                                    const std::optional<LinkStyle>& style);

// Takes the link out of its page's /Annots; the annotation object stays in
// the file, unreferenced. (Named so because `delete` is taken.)
std::expected<void, AnnotError> delete_link(quarn_cos::document::Document& document, std::size_t page,
                                            std::size_t index);

// Takes every link out of the listed pages (every page when none are given;
// indices past the last page are ignored). The number taken out.
std::expected<std::size_t, AnnotError> remove_all(quarn_cos::document::Document& document,
                                                  const std::optional<std::vector<std::size_t>>& pages);

// The page's reference and the annotation's, for a link that can be edited:
// an indirect /Link annotation.
std::expected<std::pair<quarn_cos::object::ObjRef, quarn_cos::object::ObjRef>, AnnotError> link_at(
    const quarn_cos::document::Document& document, std::size_t page, std::size_t index);

// A new link annotation for the page, stored as an object of its own; the
// page itself is not touched. No appearance stream is written.
std::expected<quarn_cos::object::ObjRef, AnnotError> new_link(quarn_cos::document::Document& document,
                                                              quarn_cos::object::ObjRef page,
                                                              const quarn_geom::Rect& rect,
                                                              const LinkAction& action,
                                                              const LinkStyle& style);

// The address as a link writes it: without white space (Unicode's) at
// either end. Whatever vets an address vets this form of it.
std::string_view written_address(std::string_view address);

// Writes the target into an annotation dictionary (/Dest for a page, /A for
// an address); an Other action writes nothing.
std::expected<void, AnnotError> write_action(const quarn_cos::document::Document& document,
                                             quarn_cos::object::Dict& annotation, const LinkAction& action);

// Writes /BS, /C and /H (and drops /Border) from the style.
void write_style(quarn_cos::object::Dict& annotation, const LinkStyle& style);

// The area normalised, or why it can't be a link's: a coordinate that is not
// finite, or a side shorter than 2 points or too long to be finite.
std::expected<quarn_geom::Rect, AnnotError> checked_rect(const quarn_geom::Rect& rect);

// One address found in a text: the character range [start, end) and the
// target to link to ("http://..." for a bare www. address, "mailto:..." for
// a mail address).
struct FoundUrl {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string target;
  bool operator==(const FoundUrl&) const = default;
};

// The web and mail addresses of a text given as Unicode characters, in text
// order and without overlaps.
std::vector<FoundUrl> find_urls(std::u32string_view text);

}  // namespace quarn_annot::links
