#pragma once
// The structure tree after content was cut: marked-content sections that a
// rewrite changed or emptied, elements that lose their content references
// and replacement texts, and references to removed annotations.
//
// Every operation here reads the tree through explicit stacks with a bound
// on the objects it visits, and refuses (RedactError::tags_uncleanable) what
// it can't follow or change completely rather than cleaning part of it: an
// element left with text that describes removed content would leak it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_cos/bytes.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_redact/error.hpp"

namespace quarn_redact::tags {

using Mcids = std::unordered_set<std::int64_t>;

// ---- Marked content of one content stream ----

// The operators inside sections that carry an MCID, written again one after
// another, and where each MCID's sections lie in them.
struct Marked {
  struct Range {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const Range&) const = default;
  };
  struct Entry {
    // One range per closed section with this MCID, in closing order. Nested
    // sections overlap: the outer range covers the inner one's bytes.
    std::vector<Range> ranges;
    // Some section with this MCID holds a painting operator.
    bool paints = false;
  };
  quarn_cos::Buffer content;
  std::unordered_map<std::int64_t, Entry> mcids;
};

// The marked content of `content` drawn with `resources` (whose Properties
// name BDC property lists). Never fails: what the parser can't read is left
// out, as it is for every other reader of the content.
Marked by_mcid(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& resources,
               std::string_view content);

// The sections whose content differs between `before` and `after` (both
// drawn with `resources`), and those with nothing left in `after`.
std::pair<Mcids, Mcids> touched(const quarn_cos::document::Document& document,
                                const quarn_cos::object::Dict& resources, std::string_view before,
                                std::string_view after);

// ---- The structure tree ----

// A form redrawn under a new object: its old and new references.
struct FormStream {
  quarn_cos::object::ObjRef old_ref{};
  quarn_cos::object::ObjRef new_ref{};
};

// What lies above an object reached in a walk of the tree: the nearest
// indirect structure element holding it (none from the tree root or its
// number and name trees), and whether an element written in place between
// the two carries a text entry.
struct Above {
  std::optional<quarn_cos::object::ObjRef> parent;
  bool text_in_place = false;
  bool operator==(const Above&) const = default;
};

// Every arrival of a walk at an indirect object, with what lay above it.
struct Parents {
  std::unordered_map<quarn_cos::object::ObjRef, std::vector<Above>> by_child;
  // Arrivals with nothing above them worth climbing to are not kept.
  void record(quarn_cos::object::ObjRef child, const Above& above);
};

// For each structure element met while following P chains, the page it
// inherits (none when no ancestor names one).
using PageCache = std::unordered_map<quarn_cos::object::ObjRef, std::optional<quarn_cos::object::ObjRef>>;

// The MCID that `kid` names in the content of `target` (with `stream`, in
// that form's content drawn on `target`); `page` is the page in force for
// the element holding the kid.
std::optional<std::int64_t> mcid_of(const quarn_cos::document::Document& document,
                                    const quarn_cos::object::Object& kid,
                                    std::optional<quarn_cos::object::ObjRef> page,
                                    quarn_cos::object::ObjRef target,
                                    const std::optional<FormStream>& stream);

// An element's kids: the elements of a K array (copies), else K as stored.
std::vector<quarn_cos::object::Object> kids_of(const quarn_cos::document::Document& document,
                                               const quarn_cos::object::Dict& element);

// A number- or name-tree node's Nums, Names and Kids values, those present,
// in that order, unresolved.
std::vector<quarn_cos::object::Object> tree_node_entries(const quarn_cos::object::Dict& node);

// The page an element inherits through its P chain (its own Pg is the
// caller's to look at). A chain deeper than 256 ancestors, one that loops or
// one through an object that can't be read is refused.
std::expected<std::optional<quarn_cos::object::ObjRef>, RedactError> inherited_page(
    const quarn_cos::document::Document& document, const quarn_cos::object::Dict& element, PageCache& cache);

// Takes the text entries off every structure element above `start` (through
// P and through what the walk recorded in `parents`), the start elements
// themselves excepted; gives how many changed.
std::expected<std::size_t, RedactError> clear_ancestors(quarn_cos::document::Document& document,
                                                        const std::vector<quarn_cos::object::ObjRef>& start,
                                                        const Parents& parents);

// Whether the document has a structure tree, which clean_within reads:
// without one there is nothing to clean, nor any reason to compare content.
bool has_tree(const quarn_cos::document::Document& document);

// Cleans the elements of `page` (and, with `stream`, of that form's
// content) for the changed and emptied sections; gives how many changed.
std::expected<std::size_t, RedactError> clean_within(quarn_cos::document::Document& document,
                                                     quarn_cos::object::ObjRef page,
                                                     const std::optional<FormStream>& stream,
                                                     const Mcids& changed, const Mcids& emptied);

// Whether `kid` is an object reference (OBJR) to one of `removed`.
bool refers_to(const quarn_cos::document::Document& document, const quarn_cos::object::Object& kid,
               const std::unordered_set<quarn_cos::object::ObjRef>& removed);

// Drops OBJR kids naming a removed annotation; gives how many.
std::expected<std::size_t, RedactError> drop_object_refs(
    quarn_cos::document::Document& document, const std::unordered_set<quarn_cos::object::ObjRef>& removed);

}  // namespace quarn_redact::tags
