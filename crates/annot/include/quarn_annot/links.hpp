#pragma once
// Link annotations as the canvas, the link dialog and the automation tools
// see them, and the web and mail addresses of a page's text that can be
// turned into links.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_cos/document.hpp"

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

enum class LinkHighlight : std::uint8_t { None, Invert, Outline, Push };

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
std::vector<double> nums(const quarn_cos::document::Document& document, const quarn_cos::object::Object* object);

// The page index a destination leads to: a page reference's position among
// `pages`, or an integer taken as it is; none for named destinations.
std::optional<std::uint64_t> action_of(const quarn_cos::document::Document& document,
                                       const quarn_cos::object::Object& destination,
                                       const std::vector<quarn_cos::object::ObjRef>& pages);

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
