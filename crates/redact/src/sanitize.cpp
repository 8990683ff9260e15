/*
 * Tells how much hidden content a document holds, kind by kind, and which kinds could not be fully
 * read. scan() builds a report with one slot per kind, fills the counts from several sources (page
 * annotations, trees under the catalog, a search of the objects reachable from it, and content
 * passes over a copy), and collects sentences about what could not be read. A failed read rarely
 * stops anything: the reader returns what it has, and the sentence goes to the kinds that depended
 * on it. The tree walkers take hostile or looping input for granted, so they carry a seen set, a
 * depth limit and a visit budget.
 */
#include "quarn_redact/sanitize.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "hidden_content.hpp"
#include "quarn_annot/info.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_model/optional_content.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_redact::sanitize {

namespace {

using quarn_cos::object::ObjectPtr;

// The position of an id is the numeric value of its Hidden kind: id() indexes this array by the
// enum and from_id() casts the index back. Reordering the entries without the enum would silently
// rename kinds.
constexpr std::array<std::string_view, 10> kIds{
    "metadata",    "attachments",   "comments",  "form-fields",           "redaction-marks",
    "hidden-text", "hidden-layers", "bookmarks", "links-actions-scripts", "private-data"};

// Adds but stops at the largest value instead of wrapping. The test compares a with max - b, which
// cannot overflow itself: for max - 1 and 5, a exceeds max - 5, so the result is max.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

// Notes a sentence once.
void note(std::vector<std::string>* notes, std::string sentence) {
  // A null list is accepted and drops the sentence, which is how hidden_layers() uses the shared
  // reader without reporting. Order of first appearance is kept.
  if (notes && std::find(notes->begin(), notes->end(), sentence) == notes->end())
    notes->push_back(std::move(sentence));
}

// "object 12 0" for a reference, else the given words.
std::string named(const Object& value, std::string_view otherwise) {
  if (auto r = value.as_ref()) return fmt::format("object {} {}", r->num, r->generation);
  return std::string(otherwise);
}

// The value read, or a note and none when it can't be read.
std::optional<ObjectPtr> read_noted(const Document& document, const Object& value, std::string_view what,
                                    std::vector<std::string>* notes) {
  // An empty result here means only that the read failed. A value of an unexpected type is still
  // returned, and the caller decides what to do with it.
  auto held = read(document, value);
  if (!held) {
    note(notes, unreadable(what, held.error()));
    return std::nullopt;
  }
  return std::move(*held);
}

// The dictionary under `key` (a stream's counts), references followed.
std::optional<Dict> sub_noted(const Document& document, const Dict& dict, std::string_view key,
                              std::string_view what, std::vector<std::string>* notes) {
  // A missing key and a value that is no dictionary both give none without a note; only a failed
  // read leaves one. Callers therefore treat a quiet none as nothing there.
  const Object* value = dict.get(key);
  if (!value) return std::nullopt;
  auto held = read_noted(document, *value, what, notes);
  if (!held) return std::nullopt;
  const Dict* found = (*held)->dict_or_stream_dict();
  if (!found) return std::nullopt;
  // Returns a copy, so the result does not depend on how long held lives.
  return *found;
}

// The optional-content groups that are off, noting what can't be read.
std::vector<ObjRef> hidden_layers_noted(const Document& document, std::vector<std::string>* notes) {
  auto cat = catalog(document);
  if (!cat) return {};
  auto properties = sub_noted(document, cat->second, "OCProperties", "the optional content settings", notes);
  if (!properties) return {};
  const quarn_model::DocumentSource source(document);
  const auto config =
      quarn_model::optional_content::read_configuration(source, *properties, {.stream_dicts = true, .need_view = true});
  // Gaps are noted before the found test, so a configuration that could not be read at all still
  // explains itself to the caller.
  for (const auto& gap : config.gaps) note(notes, unreadable(gap.what, gap.reason));
  if (!config.found) return {};
  return config.hidden_groups();
}

}  // namespace

// Gives an empty view for a value outside the table rather than reading past its end.
std::string_view id(Hidden kind) {
  auto index = static_cast<std::size_t>(kind);
  return index < kIds.size() ? kIds[index] : std::string_view{};
}

std::string_view label(Hidden kind) {
  // Kept in the same order as kIds, because both tables are indexed by the enum value.
  static constexpr std::array<std::string_view, 10> kLabels{
      "Metadata",      "File attachments", "Comments and markups", "Form fields",
      "Redaction marks", "Hidden text",    "Hidden layers",        "Bookmarks",
      "Links, actions and JavaScripts", "Private data of other applications"};
  auto index = static_cast<std::size_t>(kind);
  return index < kLabels.size() ? kLabels[index] : std::string_view{};
}

// The match is exact, case included: "bookmarks" is found at index 7 and gives the kind whose
// value is 7, while "Bookmarks" gives none.
std::optional<Hidden> from_id(std::string_view text) {
  for (std::size_t i = 0; i < kIds.size(); ++i)
    if (kIds[i] == text) return static_cast<Hidden>(i);
  return std::nullopt;
}

// Pairs the catalog's reference with a copy of its dictionary, so changing the returned dictionary
// does not change the document.
std::optional<std::pair<ObjRef, Dict>> catalog(const Document& document) {
  auto root = document.trailer.reference("Root");
  if (!root) return std::nullopt;
  auto object = document.get(*root);
  const Dict* dict = object->dict_or_stream_dict();
  if (!dict) return std::nullopt;
  return std::make_pair(*root, *dict);
}

// Does the lookup of sub_noted() through resolve() and without notes, so a caller cannot tell an
// absent entry from one of the wrong type.
std::optional<Dict> sub(const Document& document, const Dict& dict, std::string_view key) {
  const Object* value = dict.get(key);
  if (!value) return std::nullopt;
  auto held = document.resolve(*value);
  const Dict* found = held->dict_or_stream_dict();
  if (!found) return std::nullopt;
  return *found;
}

std::vector<ObjRef> hidden_layers(const Document& document) {
  return hidden_layers_noted(document, nullptr);
}

bool is_comment(std::string_view subtype) {
  // Marks and attachments are kinds of their own.
  if (subtype == "Redact" || subtype == "FileAttachment") return false;
  return quarn_annot::info::is_comment_subtype(quarn_platform::utf8::lossy(subtype));
}

// Gives the state for the value under a key, so that a search can tell keys with a fixed meaning
// from names the file chose itself. A font resource may be called "AA", and that must not count as
// an actions entry. Under a plain dictionary, AP gives Appearance, N inside it gives NameMap, and
// a state name such as Off inside that gives Plain again.
Held child(Held state, std::string_view key) {
  switch (state) {
    case Held::NameMap:
      return Held::Plain;
    case Held::Appearance:
      return Held::NameMap;
    case Held::Plain:
      break;
  }
  if (key == "AP") return Held::Appearance;
  // Dictionaries under these keys map free names to values. A key missing from this list would
  // have its entries' names taken for real keys.
  static constexpr std::array<std::string_view, 14> kMaps{
      "Font",      "XObject",   "ExtGState", "ColorSpace", "Pattern", "Shading",  "Properties",
      "CharProcs", "Colorants", "Dests",     "Schema",     "RoleMap", "ClassMap", "PieceInfo"};
  if (std::find(kMaps.begin(), kMaps.end(), key) != kMaps.end()) return Held::NameMap;
  return Held::Plain;
}

namespace {

// Counts the watched keys in this dictionary, then searches its values. A name map skips the first
// step, since its keys are only names, but its values are still searched.
std::expected<bool, RedactError> find_in_dict(const Dict& dict, Held state,
                                              std::span<const std::string_view> keys,
                                              std::vector<std::uint64_t>& counts,
                                              std::vector<std::pair<ObjRef, Held>>& pending,
                                              std::size_t depth) {
  bool found = false;
  if (state != Held::NameMap) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (!dict.contains(keys[i])) continue;
      // Grows the list when the caller passed fewer counters than keys; counts[i] always belongs
      // to keys[i].
      if (counts.size() <= i) counts.resize(i + 1, 0);
      counts[i] = sat_add(counts[i], 1);
      found = true;
    }
  }
  // Goes on after a hit, because counts needs every occurrence and pending needs every reference.
  for (const auto& [key, value] : dict) {
    auto inner = find_owned(value, child(state, key), keys, counts, pending, depth + 1);
    if (!inner) return inner;
    found = found || *inner;
  }
  return found;
}

}  // namespace

// Searches one object and everything written directly inside it. References are not followed but
// queued with their state, so the result tells whether this object itself holds a watched key, not
// whether something it points to does.
std::expected<bool, RedactError> find_owned(const Object& object, Held state,
                                            std::span<const std::string_view> keys,
                                            std::vector<std::uint64_t>& counts,
                                            std::vector<std::pair<ObjRef, Held>>& pending,
                                            std::size_t depth) {
  // Bounds the recursion through directly nested arrays and dictionaries. owners() starts each
  // referenced object at zero again, so long chains of references do not use up this limit.
  if (depth > kMaxNesting) return std::unexpected(RedactError::nesting_too_deep());
  if (const auto* arr = object.as_array()) {
    bool found = false;
    for (const auto& e : *arr) {
      // An array's elements start afresh as Plain, whatever state the array was reached in.
      auto inner = find_owned(e, Held::Plain, keys, counts, pending, depth + 1);
      if (!inner) return inner;
      found = found || *inner;
    }
    return found;
  }
  if (const auto* dict = object.as_dict()) return find_in_dict(*dict, state, keys, counts, pending, depth);
  // A stream's dictionary is never a name map.
  if (const auto* stream = object.as_stream())
    return find_in_dict(stream->dict, Held::Plain, keys, counts, pending, depth);
  if (auto ref = object.as_ref()) pending.emplace_back(*ref, state);
  return false;
}

// Walks all objects reachable from the catalog with a work list instead of recursion. An
// unreadable object is noted and skipped; only nesting that is too deep fails the whole search.
// Without a Root reference the counts are all zero.
std::expected<Owners, RedactError> owners(const Document& document, std::span<const std::string_view> keys) {
  Owners out;
  out.counts.assign(keys.size(), 0);
  auto root = document.trailer.reference("Root");
  if (!root) return out;
  // The state is part of the identity: an object first reached as a name map has not had its keys
  // counted, so it must be visited again when it is also reached as a plain dictionary.
  struct PairHash {
    std::size_t operator()(const std::pair<ObjRef, Held>& p) const noexcept {
      return std::hash<ObjRef>{}(p.first) * 3 + static_cast<std::size_t>(p.second);
    }
  };
  std::unordered_set<std::pair<ObjRef, Held>, PairHash> seen;
  std::vector<std::pair<ObjRef, Held>> pending{{*root, Held::Plain}};
  while (!pending.empty()) {
    // Copied out before the pop, because find_owned() appends to pending and may reallocate it.
    auto item = pending.back();
    pending.pop_back();
    if (!seen.insert(item).second) continue;
    auto object = document.try_get_reference(item.first.num, item.first.generation);
    if (!object) {
      auto sentence =
          unreadable(fmt::format("object {} {}", item.first.num, item.first.generation), object.error());
      note(&out.unreadable, std::move(sentence));
      continue;
    }
    // The read succeeded but gave no object, so there is nothing to search and nothing to note.
    if (!*object) continue;
    auto found = find_owned(**object, item.second, keys, out.counts, pending, 0);
    if (!found) return std::unexpected(found.error());
    if (*found) out.owners.push_back(item);
  }
  return out;
}

// Starts a count with a fresh seen set and visit budget, which the recursion then shares across
// all branches.
std::uint64_t name_tree_len(const Document& document, const Dict& root, std::vector<std::string>* unread) {
  std::unordered_set<ObjRef> seen;
  std::uint64_t visits = 0;
  return name_tree_len_seen(document, root, 0, seen, visits, unread);
}

// Adds up the entries in this node and the nodes below it. The limits cut the walk short without
// an error or a note, and what was counted up to then stands.
std::uint64_t name_tree_len_seen(const Document& document, const Dict& node, std::size_t depth,
                                 std::unordered_set<ObjRef>& seen, std::uint64_t& visits,
                                 std::vector<std::string>* unread) {
  // Counted before the limit test, so even a node that is refused uses up budget and a wide tree
  // comes to an end.
  visits = sat_add(visits, 1);
  if (depth > kNameTreeDepth || visits > kNameTreeVisits) return 0;
  std::uint64_t sum = 0;
  if (const Object* names = node.get("Names")) {
    // A name list holds key and value in turn, so an array of six elements counts as three
    // entries; an odd last element is ignored.
    if (auto held = read_noted(document, *names, named(*names, "a name list"), unread))
      if (const auto* arr = (*held)->as_array()) sum = sat_add(sum, arr->size() / 2);
  }
  const Object* kids_value = node.get("Kids");
  if (!kids_value) return sum;
  auto kids = read_noted(document, *kids_value, named(*kids_value, "a name list"), unread);
  if (!kids) return sum;
  const auto* arr = (*kids)->as_array();
  if (!arr) return sum;
  for (const auto& kid : *arr) {
    if (visits > kNameTreeVisits) break;
    // A kid written in place has no reference to put in seen, so only the depth and visit limits
    // apply to it.
    if (const Dict* direct = kid.dict_or_stream_dict()) {
      sum = sat_add(sum, name_tree_len_seen(document, *direct, depth + 1, seen, visits, unread));
    } else if (auto ref = kid.as_ref()) {
      // A kid listed again is not counted again, which also ends loops among referenced kids. It
      // still costs a visit, as do unreadable and unusable kids below, so a huge list of them
      // cannot run on past the budget.
      if (!seen.insert(*ref).second) {
        visits = sat_add(visits, 1);
        continue;
      }
      auto object = read_noted(document, kid, named(kid, ""), unread);
      if (!object) {
        visits = sat_add(visits, 1);
        continue;
      }
      if (const Dict* d = (*object)->dict_or_stream_dict())
        sum = sat_add(sum, name_tree_len_seen(document, *d, depth + 1, seen, visits, unread));
      else
        visits = sat_add(visits, 1);
    } else {
      visits = sat_add(visits, 1);
    }
  }
  return sum;
}

// Counts an item, its later siblings and all their descendants. Siblings are followed in a loop
// and only children recurse, so the depth limit concerns nesting and not the length of a list. An
// item with two children and no sibling gives 1 + 2 = 3.
std::uint64_t outline_len_seen(const Document& document, const Object* item, std::size_t depth,
                               std::unordered_set<ObjRef>& seen, std::uint64_t& visits,
                               std::vector<std::string>* unread) {
  if (!item || depth > kOutlineDepth) return 0;
  Object current = *item;
  std::uint64_t total = 0;
  for (std::uint64_t i = 0;; ++i) {
    // i bounds this chain of siblings and visits the whole outline, since visits is shared with
    // the recursive calls.
    if (i >= kOutlineItems || visits >= kOutlineItems) break;
    // An item met before, through Next or First, ends the chain; without this a looping outline
    // would be counted until the limits.
    if (auto ref = current.as_ref())
      if (!seen.insert(*ref).second) break;
    auto held = read_noted(document, current, named(current, "a bookmark"), unread);
    if (!held) break;
    const Dict* dict = (*held)->dict_or_stream_dict();
    if (!dict) break;
    visits = sat_add(visits, 1);
    // An item without First passes null, for which the call returns 0, so a leaf adds exactly one.
    total = sat_add(
        total, sat_add(1, outline_len_seen(document, dict->get("First"), depth + 1, seen, visits, unread)));
    const Object* next = dict->get("Next");
    if (!next) return total;
    // Copied, since next points into an object that held keeps only for this pass.
    current = *next;
  }
  return total;
}

KindCounts ScanReport::counts() const {
  KindCounts out;
  out.reserve(kinds.size());
  for (const auto& k : kinds) out.emplace_back(k.kind, k.count);
  return out;
}

// A report without kinds counts as complete, because all_of holds for an empty range.
bool ScanReport::complete() const {
  return std::all_of(kinds.begin(), kinds.end(), [](const KindScan& k) { return k.checked(); });
}

// Builds the report for a document that could not be scanned at all: each kind has a count of zero
// and carries the reason, so the zeros cannot be read as nothing found.
ScanReport ScanReport::not_checked(const std::string& why) {
  ScanReport report;
  for (Hidden kind : kHiddenKinds) report.kinds.push_back(KindScan{kind, 0, {why}});
  return report;
}

// Counts each kind without changing the given document. A count and its unchecked sentences belong
// together: zero means absent only if that kind has no sentences.
ScanReport scan(const Document& document) {
  ScanReport report;
  report.kinds.reserve(kHiddenKinds.size());
  // at() finds a kind by its enum value, so kHiddenKinds has to list the kinds in enum order.
  for (Hidden kind : kHiddenKinds) report.kinds.push_back(KindScan{kind, 0, {}});
  auto at = [&](Hidden kind) -> KindScan& { return report.kinds[static_cast<std::size_t>(kind)]; };
  auto set = [&](Hidden kind, std::uint64_t n) { at(kind).count = n; };
  // What one kind could not check; `notes` gathered by a shared reader.
  auto not_checked = [&](std::initializer_list<Hidden> kinds, const std::vector<std::string>& notes) {
    for (Hidden kind : kinds)
      for (const auto& sentence : notes) note(&at(kind).unchecked, sentence);
  };

  // Without its catalog nothing below it can be checked.
  Dict cat;
  if (auto root = document.trailer.reference("Root")) {
    auto object = document.try_get_reference(root->num, root->generation);
    if (!object) {
      // Each kind gets the sentence and the scan goes on with an empty cat, so sources that don't
      // start from the catalog, such as the trailer's Info, are still counted.
      for (Hidden kind : kHiddenKinds)
        not_checked({kind}, {unreadable("the document catalog", object.error())});
    } else if (*object) {
      if (const Dict* dict = (*object)->dict_or_stream_dict()) cat = *dict;
    }
  }

  std::vector<Dict> annotations;
  std::vector<std::string> annotation_notes;
  // The annotations of pages the walk could not reach are not counted.
  auto walked = quarn_model::checked_pages(document);
  for (const auto& gap : walked.gaps) note(&annotation_notes, gap.message());
  std::size_t number = 0;
  for (const auto& page : walked.pages) {
    // Raised before any continue, so pages without annotations are numbered too and the notes name
    // the page by its place among those reached.
    ++number;
    const Object* value = page.dict.get("Annots");
    if (!value) continue;
    auto held =
        read_noted(document, *value, fmt::format("the annotations of page {}", number), &annotation_notes);
    if (!held) continue;
    const auto* entries = (*held)->as_array();
    if (!entries) continue;
    for (const auto& entry : *entries) {
      auto one =
          read_noted(document, entry, fmt::format("an annotation of page {}", number), &annotation_notes);
      if (!one) continue;
      if (const Dict* d = (*one)->dict_or_stream_dict()) annotations.push_back(*d);
    }
  }
  // These four kinds are counted from the same annotation list, so a gap in it leaves each of them
  // unsure.
  not_checked({Hidden::Attachments, Hidden::Comments, Hidden::RedactionMarks, Hidden::LinksActionsScripts},
              annotation_notes);
  auto subtype = [](const Dict& annotation) {
    return annotation.name("Subtype").value_or(std::string_view{});
  };
  auto count_subtype = [&](std::string_view wanted) {
    return static_cast<std::uint64_t>(std::count_if(annotations.begin(), annotations.end(),
                                                    [&](const Dict& a) { return subtype(a) == wanted; }));
  };

  std::vector<std::string> names_notes;
  // Falls back to an empty dictionary, in which the later lookups of EmbeddedFiles and JavaScript
  // simply find nothing.
  Dict names =
      sub_noted(document, cat, "Names", "the document's name dictionary", &names_notes).value_or(Dict{});
  not_checked({Hidden::Attachments, Hidden::LinksActionsScripts}, names_notes);

  // The watched keys, with what the search could not read or finish.
  std::vector<std::uint64_t> keys(kWatchedKeys.size(), 0);
  std::vector<std::string> key_notes;
  if (auto found = owners(document, kWatchedKeys)) {
    keys = std::move(found->counts);
    key_notes = std::move(found->unreadable);
  } else {
    // What could not be searched may hold any of them: each reports as
    // there, as well as not checked.
    keys.assign(kWatchedKeys.size(), 1);
    key_notes.push_back(
        "the document's objects nest too deeply to be searched for Metadata, PieceInfo, AF and AA entries");
  }
  not_checked({Hidden::Metadata, Hidden::Attachments, Hidden::LinksActionsScripts, Hidden::PrivateData},
              key_notes);
  // The index follows the order of kWatchedKeys: 0 feeds metadata, 1 private data, 2 attachments,
  // and 3 links and actions. Changing that order means changing these uses.
  auto key = [&](std::size_t i) -> std::uint64_t { return i < keys.size() ? keys[i] : 0; };

  // Each entry of the information dictionary counts as one. With a title, an author and one
  // Metadata key elsewhere, the kind reports 2 + 1 = 3.
  std::uint64_t info = 0;
  if (const Object* value = document.trailer.get("Info")) {
    std::vector<std::string> notes;
    if (auto held = read_noted(document, *value, "the document information dictionary", &notes)) {
      if (const Dict* d = (*held)->dict_or_stream_dict()) info = d->size();
    }
    not_checked({Hidden::Metadata}, notes);
  }
  set(Hidden::Metadata, sat_add(info, key(0)));

  // Attachments add up entries of the embedded file tree, FileAttachment annotations and AF keys.
  // The sum counts places, so a file listed in two of them counts twice.
  std::uint64_t files = 0;
  {
    std::vector<std::string> notes;
    if (auto tree = sub_noted(document, names, "EmbeddedFiles", "the embedded file list", &notes))
      files = name_tree_len(document, *tree, &notes);
    not_checked({Hidden::Attachments}, notes);
  }
  set(Hidden::Attachments, sat_add(sat_add(files, count_subtype("FileAttachment")), key(2)));

  set(Hidden::Comments,
      static_cast<std::uint64_t>(std::count_if(annotations.begin(), annotations.end(),
                                               [&](const Dict& a) { return is_comment(subtype(a)); })));

  std::uint64_t fields = 0;
  if (auto form = quarn_forms::read::enumerate(document)) {
    fields = form->fields.size();
  } else {
    not_checked({Hidden::FormFields},
                {fmt::format("the form fields could not be read: {}", form.error().message())});
  }
  // A form without countable fields is still there to be removed, so it reports as one. This also
  // covers a form whose fields could not be read.
  if (fields == 0 && cat.contains("AcroForm")) fields = 1;
  set(Hidden::FormFields, fields);

  set(Hidden::RedactionMarks, count_subtype("Redact"));

  // The pass counts on a copy: it is given a document it may change, and
  // any cache it warms stays apart from the caller's. What it fails on
  // counts nothing, and says so.
  Document copy = document.clone();
  std::vector<std::string> gap_notes;
  // The content passes depend on the pages as well, so the pages that were not reached are noted
  // for hidden text and hidden layers too.
  for (const auto& gap : walked.gaps) note(&gap_notes, gap.message());
  auto hidden_count = [&](Hidden kind, bool text, bool layers) -> std::uint64_t {
    // Both calls work on the same copy, one asking for text and the other for layers.
    auto counted = content_pass(copy, text, layers, false);
    not_checked({kind}, gap_notes);
    if (!counted) {
      not_checked({kind}, {counted.error().message()});
      return 0;
    }
    return counted->found;
  };
  set(Hidden::HiddenText, hidden_count(Hidden::HiddenText, true, false));
  std::vector<std::string> layer_notes;
  // Groups that are off are added to what the layer pass finds, so a hidden layer is reported even
  // if no page content uses it.
  auto off = hidden_layers_noted(document, &layer_notes);
  set(Hidden::HiddenLayers, sat_add(off.size(), hidden_count(Hidden::HiddenLayers, false, true)));
  not_checked({Hidden::HiddenLayers}, layer_notes);

  std::uint64_t outline = 0;
  {
    std::vector<std::string> notes;
    if (auto outlines = sub_noted(document, cat, "Outlines", "the bookmark list", &notes)) {
      std::unordered_set<ObjRef> seen;
      std::uint64_t visits = 0;
      outline = outline_len_seen(document, outlines->get("First"), 0, seen, visits, &notes);
    }
    not_checked({Hidden::Bookmarks}, notes);
  }
  set(Hidden::Bookmarks, outline);

  // Sums five sources: Link annotations, AA keys, the open action, widgets with an A entry, and
  // document scripts.
  std::uint64_t links = sat_add(count_subtype("Link"), key(3));
  {
    std::vector<std::string> notes;
    if (const Object* open = cat.get("OpenAction")) {
      // An open action may also be an array, which is only a destination to show; it runs nothing
      // and is not counted.
      if (auto held = read_noted(document, *open, "the open action", &notes))
        if ((*held)->is_dict() || (*held)->is_stream()) links = sat_add(links, 1);
    }
    // Widgets with AA are already counted through the AA key.
    links = sat_add(links, static_cast<std::uint64_t>(
                               std::count_if(annotations.begin(), annotations.end(), [&](const Dict& a) {
                                 return !a.contains("AA") && subtype(a) == "Widget" && a.contains("A");
                               })));
    if (auto scripts = sub_noted(document, names, "JavaScript", "the document script list", &notes))
      links = sat_add(links, name_tree_len(document, *scripts, &notes));
    not_checked({Hidden::LinksActionsScripts}, notes);
  }
  set(Hidden::LinksActionsScripts, links);

  set(Hidden::PrivateData, key(1));
  return report;
}

}  // namespace quarn_redact::sanitize
