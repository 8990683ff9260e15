#pragma once
// The page tree as the object layer needs it: the one rule that tells a node
// of the tree from a page, the repair made when a file is opened (pages that
// every reader can address), and the true page counts the writers write.
// Every walk here is iterative, visits each node once (keyed on object
// references, which ends cycles) and stops after kMaxNodes steps.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quarn_cos/document/object_peek.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_cos::document {
class Document;
}

namespace quarn_cos::document::page_tree {

inline constexpr std::size_t kMaxNodes = 1'000'000;

// Whether the walk descends into the dictionary's /Kids: a /Type /Pages
// node, or one with /Kids that does not call itself a page. Any other
// dictionary reached through /Kids is a page.
bool is_node(const object::Dict& dict);

// A node of the tree as the opening's glance at it found it.
struct NodeKids {
  std::uint32_t num = 0;
  object_peek::KidsEntry kids;
  std::optional<std::int64_t> count;
};

// The pages an opening's repair walk found in a tree it left untouched and
// read whole: every kid a reference to a dictionary, every node's /Kids an
// array (direct or an object of its own), nothing listed twice, no read
// failed and no limit reached. Such a tree reads the same in every walk of
// ours, so later walks of the document as opened take this list instead of
// reading every page again.
struct PageList {
  std::vector<object::ObjRef> pages;
  // The most levels open at once, the catalog's /Pages entry counted as the
  // first level above the root: the depth a page walk measures.
  std::size_t depth = 0;
  // Every node says /Type /Pages and every page /Type /Page.
  bool typed = true;
  // The catalog the walk started from, and its /Pages.
  object::ObjRef catalog{};
  object::ObjRef root{};
  // The largest decoded object stream a node or page was read from: a copy
  // read under a smaller stream limit may fail to read them.
  std::uint64_t stream_bytes = 0;
  // For each page, kGlanced and the PageEntry bits of the entries its own
  // dictionary holds when the walk told it a page from a glance at its
  // bytes; 0 for a page the walk read whole, whose entries are not noted.
  // A reader that wants only some entries of every page skips the pages a
  // glance found without them, instead of reading every page.
  std::vector<std::uint8_t> entries;
  // Beside `entries`, for a page glanced at in the file's own bytes: how far
  // past the place its cross-reference entry gives the value of its /Annots
  // entry begins, so that a reader of every page's annotations parses that
  // value alone; 0 where it is not noted (the page is read as usual), and
  // kAnnotsAsListed where the value is an array of references, which
  // `annots_refs` holds from the page's `annots_from` on up to the next
  // page's (the end for the last).
  std::vector<std::uint32_t> annots_at;
  std::vector<std::uint32_t> annots_from;
  std::vector<object::ObjRef> annots_refs;
  // For a one-node tree the opening read from a glance at its root: where
  // the root's /Kids entry is written, so that readers which ask where it
  // lies need not read the root's kids again.
  std::optional<object_peek::KidsEntry> root_kids;
  // Each node with the pages below it as the walk counted them, and the
  // numbers of the tree's objects that are not pages (its nodes and the
  // kids arrays of their own): while no edit reaches one of them or a page,
  // these are the counts the writers write.
  std::vector<std::pair<object::ObjRef, std::int64_t>> node_counts;
  std::vector<std::uint32_t> tree_objects;
  // Of the nodes the opening read from a glance, by object number: where
  // each one's /Kids entry is written and its /Count where the glance read
  // a plain integer, so that a save checking the counts written in them
  // need not read them again.
  std::vector<NodeKids> node_kids;
};

inline constexpr std::uint32_t kAnnotsAsListed = 0xFFFFFFFF;

// Entries of a page's own dictionary (none of them inherited) that readers
// look for page by page, as PageList::entries notes them.
enum PageEntry : std::uint8_t {
  kAnnots = 1,
  kTrans = 2,
  kDur = 4,
  kGlanced = 0x80,
};

// Whether the page at `index` of `list` may hold one of the `wanted`
// entries: false only when a glance found none of them.
bool may_hold(const PageList& list, std::size_t index, std::uint8_t wanted);

// Makes the catalog and the tree under its /Pages ones that any reader can
// page through, in the document's overlay: a catalog written directly in the
// trailer becomes an object of its own, a kid written as a direct dictionary
// becomes an object of its own, and a page listed a second time becomes a
// copy of that page (under the node that lists it again), so that it counts
// as often as it is listed and each listing stays a page of its own, and a
// node listed again (a loop) is left out where it is listed again. Adds one
// note per kind of repair made; an unhurt tree is left untouched.
// Keeps the pages found in the document when the tree was left untouched
// and read whole (see PageList).
void repair(Document& document, std::vector<std::string>& notes);

// Whether a repair note tells of a repair that changed which catalog or
// which pages the document is read with (repair() above, a catalog found by
// rebuilding, a cross-reference chain cut at a loop): what the document
// shows then differs from what the file literally says, which a summary
// warns of.
bool changes_pages(std::string_view note);

// Whether a repair note tells of a value left out of an object because it
// nests too deep or could not be read, or of an object that could not be
// read at all: what the document shows lacks a part of the file, which a
// summary warns of too.
bool drops_value(std::string_view note);

// How many pages the file says it has, for a reading that found its pages
// some other way than through its tree: the tree root's /Count when that is
// a non-negative integer, else the page count (/N) of the linearization
// dictionary that opens the file; none when neither says.
std::optional<std::int64_t> claimed_pages(const Document& document);

// Whether the catalog's /Pages leads to a dictionary: a reading that finds
// pages without one took them from the file's objects.
bool tree_root_readable(const Document& document);

// The repair note of a reading that found `found` pages among the file's
// objects because the page tree could not be read, with how many of the
// pages the file gives (claimed_pages) were not found; or because a tree
// whose root reads led to no page.
std::string found_among_objects(const Document& document, std::size_t found);

// The number of pages below each node of the tree reached from the catalog,
// by object number, counted as the page walk finds them: each node and page
// once, in document order, cycles cut.
std::unordered_map<std::uint32_t, std::int64_t> counts(const Document& document);

// The object with its /Count set to `count` when it is a dictionary whose
// /Count is anything else; none when it already holds that count.
std::optional<object::Object> with_count(const object::Object& node, std::int64_t count);

}  // namespace quarn_cos::document::page_tree
