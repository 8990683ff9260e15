#pragma once
// The pages of a document in order, walked from the catalog. The walk is
// tolerant: damaged, repeated or cyclic trees yield the pages that can be
// reached, and hostile trees are stopped by a limit on nodes visited and on
// the inherited data copied into pages. What it could not read is recorded
// beside the pages, so that a pass over the whole document can tell "no
// more pages" from "the rest could not be read".

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_cos/document/page_tree.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_model/page.hpp"

namespace quarn_model {

// The attributes a page takes from its ancestors, in this order.
inline constexpr std::array<const char*, 4> kInheritable{"Resources", "MediaBox", "CropBox", "Rotate"};

inline constexpr std::size_t kMaxVisited = quarn_cos::document::page_tree::kMaxNodes;
inline constexpr std::size_t kInheritBudget = std::size_t{1} << 30;

// One level of the walk.
struct Children {
  // The array of kids itself, or the node whose /Kids array is walked.
  ObjectPtr node;
  std::size_t next = 0;
  // Per inheritable attribute: the nearest node at or above this level that
  // defines it, and the weight of its value there.
  std::array<std::optional<std::pair<ObjectPtr, std::size_t>>, 4> inherited;
};

// A part of the page tree the walk could not read: the pages below it (or,
// for the limits, after it) are missing from the walk. Damage that reads as
// nothing there (a kid that is not a reference, a reference to a free
// object, a node that is not a dictionary) is not a gap.
struct TreeGap {
  enum class Kind : std::uint8_t {
    // The catalog could not be read, so no page was found.
    Catalog,
    // A node of the tree, or a /Kids array held in its own object.
    Node,
    // With no readable tree root, every object is searched for pages: an
    // object that could not be read may have been one.
    Object,
    // The walk stopped after kMaxVisited nodes.
    TooManyNodes,
    // The walk stopped when the inherited data copied into pages reached
    // kInheritBudget.
    TooMuchInherited,
  };

  Kind kind = Kind::Node;
  // Catalog, Node and Object: what could not be read, and why.
  ObjRef object{};
  std::optional<quarn_cos::CosError> error;

  // The sentence shown where the gap leaves something unchecked.
  std::string message() const;
  bool operator==(const TreeGap&) const = default;
};

class PageTree {
 public:
  // Starts at the catalog's /Pages; a document without a usable one walks
  // no pages.
  explicit PageTree(const Document& document);

  // The next page in document order; none once the walk is over.
  std::optional<Page> next();
  // The same walk when only the pages' objects are wanted. Nothing is
  // copied, so the budget on inherited data does not apply: a tree whose
  // pages next() stops copying still yields all its pages here.
  std::optional<ObjRef> next_id();
  // Passes over the next page as next() would take it, its inherited data
  // charged to the budget but not copied: false where next() would answer
  // none.
  bool skip();

  std::vector<Children> stack;
  const Document* document;
  std::unordered_set<ObjRef> visited;
  std::size_t budget = kInheritBudget;
  // The most levels open at once so far: the depth of the tree walked. The
  // walk keeps its levels on the heap, so no depth is refused.
  std::size_t depth = 0;
  // What the walk could not read so far, in the order met; complete once
  // next() has answered none.
  std::vector<TreeGap> gaps;
  // Whether the pages come from the file's page objects rather than from
  // its tree: the tree's root is missing or unreadable, or a damaged tree
  // (a loop, a node met twice, a part unreadable, or a root that counts
  // pages) leads to no page.
  bool among_objects = false;

 private:
  // A page reached: its object and what it inherits.
  struct Found {
    ObjRef ref;
    ObjectPtr object;
    std::array<std::optional<std::pair<ObjectPtr, std::size_t>>, 4> inherited;
  };
  std::optional<Found> step();
  std::optional<Found> walk_step();
  // Starts the walk over every page object (/Type /Page) in object-number
  // order; false when there is none.
  bool walk_page_objects(std::optional<ObjRef> skip_gap);

  std::size_t yielded_ = 0;
  // The walk started at a tree root that reads.
  bool from_root_ = false;
  // The tree was damaged where the walk went, or its root counts pages.
  bool damaged_ = false;
};

// The pages' objects in document order, as PageTree::next_id finds them,
// with the depth of the tree and what the walk could not read. A document
// still read as opened takes the list its opening's walk made, and reads no
// page.
struct PageRefs {
  std::vector<ObjRef> pages;
  std::size_t depth = 0;
  std::vector<TreeGap> gaps;
  // The pages were found among the file's objects (PageTree::among_objects).
  bool among_objects = false;
};
PageRefs page_refs(const Document& document);

// The pages the walk finds. Damaged files still open with these; a caller
// that must know whether it saw every page uses checked_pages.
std::vector<Page> pages(const Document& document);

struct CheckedPages {
  std::vector<Page> pages;
  // Empty when the whole tree was read.
  std::vector<TreeGap> gaps;

  bool complete() const { return gaps.empty(); }
};

// The page at `index` of pages(), read without copying the pages before
// it; none where pages() finds no such page.
std::optional<Page> page_at(const Document& document, std::size_t index);

// The first page as PageTree(document).next() gives it. Where the opening
// read a one-node tree from a glance at its root and listed the root's kids
// as the pages, the root is read without its /Kids, which are most of the
// bytes of a large one: a first page of 50,000 is not found by reading
// every reference to them.
std::optional<Page> first_page(const Document& document);

// For a document still read as opened whose tree is one node listing every
// page (the case first_page answers without the walk): the pages, as the
// walk finds them, and the root read without its /Kids, from which each
// page takes the inheritable entries its own dictionary lacks. None for any
// other tree, which is to be walked.
struct OpenedRoot {
  std::span<const ObjRef> pages;
  Dict root;
};
std::optional<OpenedRoot> opened_root(const Document& document);

// The same pages as pages(), with what the walk could not read.
CheckedPages checked_pages(const Document& document);

// Replaces the document's page tree by one node whose kids are the pages the
// walk finds, in order, each page holding the attributes it inherited. A
// tree that only this walk can read (a /Pages entry that is itself a page, a
// missing root, cycles, nodes listed twice) then reads the same in any
// reader, and a full rewrite keeps every page. Changes the document's
// overlay only; returns the number of pages. Fails when the catalog cannot be
// read.
std::expected<std::size_t, quarn_cos::CosError> flatten_page_tree(Document& document);

}  // namespace quarn_model
