#pragma once
// Hidden information: the ten kinds a document can carry without showing
// them, how many of each a document holds, and the readers shared by every
// step that looks for them.
//
// Some hidden information lives in keys any object may carry (Metadata,
// PieceInfo, AF, AA). The owner search walks the object graph from the
// catalog and counts those keys, but only where they are PDF keys: the keys
// of name maps (resource names, named destinations, appearance states) are
// chosen by authors and are never counted.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_redact/redact.hpp"

namespace quarn_redact::sanitize {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// The value is the kind's order number; every list of kinds uses this order.
enum class Hidden : std::uint8_t {
  Metadata = 0,
  Attachments = 1,
  Comments = 2,
  FormFields = 3,
  RedactionMarks = 4,
  HiddenText = 5,
  HiddenLayers = 6,
  Bookmarks = 7,
  LinksActionsScripts = 8,
  PrivateData = 9,
};

inline constexpr std::array<Hidden, 10> kHiddenKinds{
    Hidden::Metadata,     Hidden::Attachments,    Hidden::Comments,
    Hidden::FormFields,   Hidden::RedactionMarks, Hidden::HiddenText,
    Hidden::HiddenLayers, Hidden::Bookmarks,      Hidden::LinksActionsScripts,
    Hidden::PrivateData};

// The stable text identifier ("metadata", "form-fields", ...).
std::string_view id(Hidden kind);
// The kind whose identifier equals the text exactly.
std::optional<Hidden> from_id(std::string_view text);
// The name a person reads ("Metadata", "Form fields", ...).
std::string_view label(Hidden kind);

// Always ten pairs, one per kind in kind order; a kind with nothing has 0.
using KindCounts = std::vector<std::pair<Hidden, std::uint64_t>>;

// What the scan found of one kind: the items counted in what could be read,
// and one sentence for each part that could not be checked (an object or a
// page's content that could not be read, a walk that could not finish). A
// kind with unchecked parts may hold more than `count`; it is never to be
// shown as free of hidden information. Hidden text and hidden layers are the
// exception: page content that can't be read counts as an item of them.
struct KindScan {
  Hidden kind = Hidden::Metadata;
  std::uint64_t count = 0;
  std::vector<std::string> unchecked;

  bool checked() const { return unchecked.empty(); }
  bool operator==(const KindScan&) const = default;
};

// Always ten entries, one per kind in kind order.
struct ScanReport {
  std::vector<KindScan> kinds;

  const KindScan& of(Hidden kind) const { return kinds[static_cast<std::size_t>(kind)]; }
  // The counts alone, in kind order.
  KindCounts counts() const;
  // True when every kind was checked completely.
  bool complete() const;
  // The report for a document that could not be scanned at all: every kind
  // counts 0 and is not checked, for the one reason given.
  static ScanReport not_checked(const std::string& why);
};

// Scans every kind without changing the document. Every walk is bounded.
// What can't be read is reported per kind as unchecked, never counted as
// absent.
ScanReport scan(const Document& document);

// ---- Hidden page content ----

struct PassResult {
  // Items found over all pages; a page whose content can't be read, and a
  // part of a page the walk could not open, count one each.
  std::uint64_t found = 0;
  // Hidden groups that visible content still refers to: they must stay
  // defined.
  std::unordered_set<ObjRef> kept_layers;
};

// Finds, page by page, hidden text (`text`: invisible rendering modes, or
// wholly outside the crop box) and the content of optional-content groups
// that are off by default (`layers`). With `remove` it cuts them out:
// changed content streams are stored as new objects (the old ones stay for
// whoever else draws them), the page's resources are pruned, the structure
// tree is cleaned, and what only the cut content drew is unlinked at the
// end. A removal that can't read a page, or can't cut it exactly, fails and
// leaves the pages before it changed, so callers work on a copy. Without
// `remove` the document is not changed.
std::expected<PassResult, RedactError> content_pass(Document& document, bool text, bool layers, bool remove);

// ---- Shared readers ----

// The catalog's reference and a copy of its dictionary, when the trailer's
// Root is a reference to a dictionary (or a stream, whose dictionary counts).
std::optional<std::pair<ObjRef, Dict>> catalog(const Document& document);
// A copy of the dictionary under `key`, references followed.
std::optional<Dict> sub(const Document& document, const Dict& dict, std::string_view key);
// The optional-content groups that are off in the default configuration.
std::vector<ObjRef> hidden_layers(const Document& document);
// Redact and FileAttachment annotations belong to kinds of their own.
bool is_comment(std::string_view subtype);

// ---- Owners of watched keys ----

// What the keys of a dictionary met in the walk are.
enum class Held : std::uint8_t {
  Plain = 0,       // PDF keys
  NameMap = 1,     // names chosen by the author
  Appearance = 2,  // the value of AP
};

// The state of the value stored under `key` of a dictionary in `state`.
Held child(Held state, std::string_view key);

inline constexpr std::array<std::string_view, 4> kWatchedKeys{"Metadata", "PieceInfo", "AF", "AA"};

// Deeper nesting inside one indirect object is refused.
inline constexpr std::size_t kMaxNesting = 64;

// Counts the watched keys found in one object (not following references,
// which are pushed onto `pending` with their state). True when a key was
// counted in the object or any inline part of it.
std::expected<bool, RedactError> find_owned(const Object& object, Held state,
                                            std::span<const std::string_view> keys,
                                            std::vector<std::uint64_t>& counts,
                                            std::vector<std::pair<ObjRef, Held>>& pending, std::size_t depth);

struct Owners {
  // One per watched key, in order; saturating.
  std::vector<std::uint64_t> counts;
  // The indirect objects holding a watched key, in the order found; an
  // object reached in two states may appear once per state.
  std::vector<std::pair<ObjRef, Held>> owners;
  // A sentence for each reachable object that could not be read, and so
  // not searched; empty when the whole graph was searched.
  std::vector<std::string> unreadable;
};

// Walks every object reachable from the catalog once per state.
std::expected<Owners, RedactError> owners(const Document& document, std::span<const std::string_view> keys);

// Removes the watched keys from one object and its inline parts (not from
// name maps, not through references); parts nested past kMaxNesting stay.
void strip_owned(Object& object, Held state, std::span<const std::string_view> keys, std::size_t depth);

// ---- Removal ----

// Per chosen kind, in the caller's order, the scan's count before removal;
// kinds the scan found nothing of are left out.
using RemovalReport = std::vector<std::pair<Hidden, std::uint64_t>>;

// Removes the chosen kinds, changing `document` step by step: a failure
// leaves the steps before it done, so callers work on a copy. NoMarks when
// nothing was there to remove (or there is no catalog). Pending redaction
// marks with an area would have to be applied first, which this build
// can't: such a request is refused before anything changes. On success the
// next save must be a full rewrite, so removed objects leave the file.
std::expected<RemovalReport, RedactError> remove_hidden(Document& document, std::span<const Hidden> kinds);
// All ten kinds; a document with nothing to remove succeeds with an empty
// report.
std::expected<RemovalReport, RedactError> sanitize(Document& document);

// ---- Bounded counts ----

inline constexpr std::uint64_t kNameTreeVisits = 100000;
inline constexpr std::size_t kNameTreeDepth = 32;
inline constexpr std::uint64_t kOutlineItems = 100000;
inline constexpr std::size_t kOutlineDepth = 64;

// Entries of a name tree (pairs of its Names arrays), each referenced node
// counted once. Nodes and arrays that can't be read add a sentence to
// `unread` when it is given.
std::uint64_t name_tree_len(const Document& document, const Dict& root,
                            std::vector<std::string>* unread = nullptr);
std::uint64_t name_tree_len_seen(const Document& document, const Dict& node, std::size_t depth,
                                 std::unordered_set<ObjRef>& seen, std::uint64_t& visits,
                                 std::vector<std::string>* unread = nullptr);

// The outline item, its descendants and its following siblings; every
// referenced item counts once, whatever cycles First and Next form. Items
// that can't be read add a sentence to `unread` when it is given.
std::uint64_t outline_len_seen(const Document& document, const Object* item, std::size_t depth,
                               std::unordered_set<ObjRef>& seen, std::uint64_t& visits,
                               std::vector<std::string>* unread = nullptr);

}  // namespace quarn_redact::sanitize
