#pragma once
// The document outline (bookmarks): the tree of outline items under the
// catalog's /Outlines, linked through /First, /Last, /Prev, /Next and
// /Parent, with /Count holding the visible descendants and, by its sign,
// whether an item is open.
//
// Outlines in real files loop, share items between parents and carry broken
// /Next chains and /Count values. Every walk here therefore owns a visited
// set and keeps its stack on the heap: an item already met ends the chain
// that meets it again, so walks are linear in the reachable items and never
// recurse.
//
// A bookmark path is the list of zero-based child positions from the
// outline root: {3} is the fourth top-level bookmark, {3, 0} its first
// child. The empty path is the root itself, never a bookmark.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "quarn_cos/document.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_organize/error.hpp"

namespace quarn_organize::outline {

using quarn_cos::document::Document;
using quarn_cos::object::ObjRef;

using Path = std::vector<std::size_t>;
using VisitedSet = std::unordered_set<ObjRef>;

// Deepest nesting a tree may have, and most bookmarks one import may add.
inline constexpr std::size_t kMaxLevels = 33;
inline constexpr std::size_t kMaxImported = 100000;

// "[3, 0]", or "[]" for the empty path.
std::string format_path(const Path& path);

class OutlineError {
 public:
  enum class Kind : std::uint8_t {
    NotFound,
    IntoItself,
    EmptyTitle,
    BadPosition,
    BadColour,
    NoHeadings,
    NothingToAdd,
    BadView,
    TooDeep,
    TooMany,
    Organize,
    Cos,
  };

  static OutlineError not_found(Path path) { return with_path(Kind::NotFound, std::move(path)); }
  static OutlineError into_itself() { return OutlineError(Kind::IntoItself); }
  static OutlineError empty_title() { return OutlineError(Kind::EmptyTitle); }
  static OutlineError bad_position() { return OutlineError(Kind::BadPosition); }
  static OutlineError bad_colour() { return OutlineError(Kind::BadColour); }
  static OutlineError no_headings() { return OutlineError(Kind::NoHeadings); }
  static OutlineError nothing_to_add() { return OutlineError(Kind::NothingToAdd); }
  static OutlineError bad_view(Path path) { return with_path(Kind::BadView, std::move(path)); }
  static OutlineError too_deep(std::uint64_t limit) { return with_limit(Kind::TooDeep, limit); }
  static OutlineError too_many(std::uint64_t limit) { return with_limit(Kind::TooMany, limit); }
  static OutlineError organize(OrganizeError error) {
    OutlineError e(Kind::Organize);
    e.organize_ = std::move(error);
    return e;
  }
  static OutlineError cos(quarn_cos::CosError error) {
    OutlineError e(Kind::Cos);
    e.cos_ = std::move(error);
    return e;
  }

  Kind kind() const { return kind_; }
  // NotFound and BadView: the path as the caller gave it.
  const Path& path() const { return path_; }
  // TooDeep and TooMany.
  std::uint64_t limit() const { return limit_; }
  // Organize and Cos: the wrapped error.
  const std::optional<OrganizeError>& organize_error() const { return organize_; }
  const std::optional<quarn_cos::CosError>& cos_error() const { return cos_; }

  std::string message() const;

 private:
  explicit OutlineError(Kind kind) : kind_(kind) {}
  static OutlineError with_path(Kind kind, Path path) {
    OutlineError e(kind);
    e.path_ = std::move(path);
    return e;
  }
  static OutlineError with_limit(Kind kind, std::uint64_t limit) {
    OutlineError e(kind);
    e.limit_ = limit;
    return e;
  }
  Kind kind_;
  Path path_;
  std::uint64_t limit_ = 0;
  std::optional<OrganizeError> organize_;
  std::optional<quarn_cos::CosError> cos_;
};

// ---- Structure ----

// The catalog's /Outlines when the trailer's /Root and /Outlines are both
// references; the root object itself is not read.
std::optional<ObjRef> outline_root(const Document& document);

// The parent's children along /First and /Next. Each child is recorded in
// `visited`; one already there, or one that is not a dictionary or stream,
// ends the list. The parent itself is neither tested nor recorded.
std::vector<ObjRef> children_of(const Document& document, ObjRef parent, VisitedSet& visited);
// children_of with a fresh set holding the parent only.
std::vector<ObjRef> children(const Document& document, ObjRef parent);

struct Resolved {
  ObjRef item;
  ObjRef parent;
};
// The bookmark at a non-empty path and the parent it was found under. One
// visited set serves every level, so an item met higher up is not met again.
std::expected<Resolved, OutlineError> resolve_path(const Document& document, const Path& path);

// Where children of the path live: the bookmark for a non-empty path, the
// outline root for the empty one (created when the document has none).
std::expected<ObjRef, OutlineError> container(Document& document, const Path& path);

// Sets (value present) or removes (absent) one key, writing nothing when the
// object already holds exactly that.
std::expected<void, OutlineError> put(Document& document, ObjRef object, std::string_view key,
                                      std::optional<quarn_cos::object::Object> value);

// Links `kids` as the parent's complete child list. /Count, the children's
// own children and dropped former children are left alone.
std::expected<void, OutlineError> relink(Document& document, ObjRef parent, const std::vector<ObjRef>& kids);

// Recomputes every /Count from the reachable tree, keeping each item's open
// or closed state; a childless item loses /Count.
std::expected<void, OutlineError> recount(Document& document);

std::expected<void, OutlineError> relink_and_recount(Document& document, ObjRef parent,
                                                     const std::vector<ObjRef>& kids);

// Marks a bookmark open (/Count 1) unless it already is; the next recount
// writes the real value. A path length of 0 (the root) does nothing.
std::expected<void, OutlineError> show_children(Document& document, ObjRef item, std::size_t path_length);

// One level of a walk: the next item on it and how many it has yielded.
struct Level {
  std::optional<ObjRef> cursor;
  std::uint64_t count = 0;
};

// A depth-first, pre-order walk of the outline.
struct Visit {
  // Starts at the root's first child; an empty walk without an outline.
  Visit(const Document& document, std::size_t max_depth);

  // The next item, or none when the walk is over.
  std::optional<ObjRef> step();
  // The path of the item last returned by step().
  Path path() const;

  std::vector<Level> stack;
  const Document* document;
  VisitedSet visited;
  // Children of an item at depth d are entered only when d < max_depth.
  std::size_t max_depth;
  std::optional<ObjRef> pending;
  // Set once the walk has passed an item at max_depth that has children.
  bool cut = false;
};

// One frame of recount's explicit stack.
struct Counting {
  ObjRef node;
  std::vector<ObjRef> kids;
  std::size_t next = 0;
  std::int64_t total = 0;
  bool is_root = false;
};

// ---- Listing ----

// A destination's view: the type's name (XYZ, FitH, ...) and its values,
// an absent value standing for null.
struct View {
  std::string name;
  std::vector<std::optional<double>> values;
  bool operator==(const View&) const = default;
};

using Colour = std::array<float, 3>;

struct Bookmark {
  Path path;
  std::string title;
  // Zero-based index of the target page in page-tree order.
  std::optional<std::size_t> page;
  // Present only when page is.
  std::optional<View> view;
  std::optional<Colour> color;
  bool bold = false;
  bool italic = false;
  bool open = false;
  ObjRef object;
};

struct Listing {
  std::vector<Bookmark> bookmarks;
  // The offset of the following page when more bookmarks follow.
  std::optional<std::size_t> next;
};

inline constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// The lookup tables of one listing.
struct Targets {
  // Page object -> zero-based page index.
  std::unordered_map<ObjRef, std::size_t> pages;
  // The name tree's destinations, built at the first lookup by name.
  std::optional<std::unordered_map<std::string, quarn_cos::object::Object>> named_dests;

  // The destination value (unresolved) a name stands for: the name tree
  // first, then the catalog's /Dests dictionary.
  std::optional<quarn_cos::object::Object> named(const Document& document, std::string_view name);
};

// Bookmarks in outline order to `max_depth` (0: top level only), skipping
// `offset` and returning at most `limit`. Never fails.
Listing list(const Document& document, std::size_t max_depth, std::size_t offset, std::size_t limit);

// Whether the outline has bookmarks nested below `max_depth`, which list()
// leaves out. Walks the whole outline.
bool nests_deeper(const Document& document, std::size_t max_depth);

std::vector<Bookmark> top_level_bookmarks(const Document& document);

// The elements of the explicit destination a value leads to, following
// names and /D dictionaries at most 9 values deep. Callers pass depth 0.
std::optional<quarn_cos::object::Array> explicit_dest(const Document& document, Targets& targets,
                                                      const quarn_cos::object::Object& value, std::uint8_t depth);

// The page an explicit destination's first element names.
std::optional<std::size_t> page_of_explicit(const Targets& targets, const quarn_cos::object::Array& elements);

// ---- Writing a flat heading list ----

// One heading of a flat list to be written as a tree of bookmarks.
struct OutlineEntry {
  std::string title;
  std::size_t page = 0;
  // The destination's top; absent writes null.
  std::optional<double> top;
  // The structure element the heading comes from, written as /SE.
  std::optional<ObjRef> element;
  // A higher level nests deeper.
  std::uint8_t level = 1;
};

}  // namespace quarn_organize::outline

template <>
struct fmt::formatter<quarn_organize::outline::OutlineError> : fmt::formatter<std::string> {
  template <typename Ctx>
  auto format(const quarn_organize::outline::OutlineError& e, Ctx& ctx) const {
    return fmt::formatter<std::string>::format(e.message(), ctx);
  }
};
