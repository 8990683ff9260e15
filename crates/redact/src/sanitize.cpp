#include "quarn_redact/sanitize.hpp"

#include <algorithm>
#include <limits>

#include "hidden_content.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_redact::sanitize {

namespace {

constexpr std::array<std::string_view, 10> kIds{
    "metadata",    "attachments",   "comments",  "form-fields",           "redaction-marks",
    "hidden-text", "hidden-layers", "bookmarks", "links-actions-scripts", "private-data"};

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

// The references among an array's elements, in order.
std::vector<ObjRef> refs_of(const Document& document, const Object* value) {
  std::vector<ObjRef> out;
  if (!value) return out;
  auto held = document.resolve(*value);
  const auto* arr = held->as_array();
  if (!arr) return out;
  for (const auto& e : *arr)
    if (auto r = e.as_ref()) out.push_back(*r);
  return out;
}

bool contains(const std::vector<ObjRef>& list, ObjRef ref) {
  return std::find(list.begin(), list.end(), ref) != list.end();
}

}  // namespace

std::string_view id(Hidden kind) {
  auto index = static_cast<std::size_t>(kind);
  return index < kIds.size() ? kIds[index] : std::string_view{};
}

std::optional<Hidden> from_id(std::string_view text) {
  for (std::size_t i = 0; i < kIds.size(); ++i)
    if (kIds[i] == text) return static_cast<Hidden>(i);
  return std::nullopt;
}

std::optional<std::pair<ObjRef, Dict>> catalog(const Document& document) {
  auto root = document.trailer.reference("Root");
  if (!root) return std::nullopt;
  auto object = document.get(*root);
  const Dict* dict = object->dict_or_stream_dict();
  if (!dict) return std::nullopt;
  return std::make_pair(*root, *dict);
}

std::optional<Dict> sub(const Document& document, const Dict& dict, std::string_view key) {
  const Object* value = dict.get(key);
  if (!value) return std::nullopt;
  auto held = document.resolve(*value);
  const Dict* found = held->dict_or_stream_dict();
  if (!found) return std::nullopt;
  return *found;
}

std::vector<ObjRef> hidden_layers(const Document& document) {
  auto cat = catalog(document);
  if (!cat) return {};
  auto properties = sub(document, cat->second, "OCProperties");
  if (!properties) return {};
  auto config = sub(document, *properties, "D");
  if (!config) return {};
  auto groups = refs_of(document, properties->get("OCGs"));
  auto on = refs_of(document, config->get("ON"));
  auto off = refs_of(document, config->get("OFF"));
  std::vector<ObjRef> hidden;
  const Object* base = config->get("BaseState");
  if (base && base->as_name() == "OFF") {
    for (const auto& g : groups)
      if (!contains(on, g)) hidden.push_back(g);
  } else {
    for (const auto& g : off)
      if (contains(groups, g)) hidden.push_back(g);
  }
  return hidden;
}

bool is_comment(std::string_view subtype) {
  if (subtype == "Redact" || subtype == "FileAttachment") return false;
  // Annotations that are not remarks on the page: navigation, media, form
  // widgets and print furniture.
  static constexpr std::array<std::string_view, 10> kNotComments{
      "3D", "Link", "Popup", "Movie", "Widget", "Screen", "TrapNet", "RichMedia", "Watermark", "PrinterMark"};
  return std::find(kNotComments.begin(), kNotComments.end(), subtype) == kNotComments.end();
}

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
  static constexpr std::array<std::string_view, 14> kMaps{
      "Font",      "XObject",   "ExtGState", "ColorSpace", "Pattern", "Shading",  "Properties",
      "CharProcs", "Colorants", "Dests",     "Schema",     "RoleMap", "ClassMap", "PieceInfo"};
  if (std::find(kMaps.begin(), kMaps.end(), key) != kMaps.end()) return Held::NameMap;
  return Held::Plain;
}

namespace {

std::expected<bool, RedactError> find_in_dict(const Dict& dict, Held state,
                                              std::span<const std::string_view> keys,
                                              std::vector<std::uint64_t>& counts,
                                              std::vector<std::pair<ObjRef, Held>>& pending,
                                              std::size_t depth) {
  bool found = false;
  if (state != Held::NameMap) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (!dict.contains(keys[i])) continue;
      if (counts.size() <= i) counts.resize(i + 1, 0);
      counts[i] = sat_add(counts[i], 1);
      found = true;
    }
  }
  for (const auto& [key, value] : dict) {
    auto inner = find_owned(value, child(state, key), keys, counts, pending, depth + 1);
    if (!inner) return inner;
    found = found || *inner;
  }
  return found;
}

}  // namespace

std::expected<bool, RedactError> find_owned(const Object& object, Held state,
                                            std::span<const std::string_view> keys,
                                            std::vector<std::uint64_t>& counts,
                                            std::vector<std::pair<ObjRef, Held>>& pending,
                                            std::size_t depth) {
  if (depth > kMaxNesting) return std::unexpected(RedactError::nesting_too_deep());
  if (const auto* arr = object.as_array()) {
    bool found = false;
    for (const auto& e : *arr) {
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

std::expected<Owners, RedactError> owners(const Document& document, std::span<const std::string_view> keys) {
  Owners out;
  out.counts.assign(keys.size(), 0);
  auto root = document.trailer.reference("Root");
  if (!root) return out;
  struct PairHash {
    std::size_t operator()(const std::pair<ObjRef, Held>& p) const noexcept {
      return std::hash<ObjRef>{}(p.first) * 3 + static_cast<std::size_t>(p.second);
    }
  };
  std::unordered_set<std::pair<ObjRef, Held>, PairHash> seen;
  std::vector<std::pair<ObjRef, Held>> pending{{*root, Held::Plain}};
  while (!pending.empty()) {
    auto item = pending.back();
    pending.pop_back();
    if (!seen.insert(item).second) continue;
    auto object = document.get(item.first);
    auto found = find_owned(*object, item.second, keys, out.counts, pending, 0);
    if (!found) return std::unexpected(found.error());
    if (*found) out.owners.push_back(item);
  }
  return out;
}

std::uint64_t name_tree_len(const Document& document, const Dict& root) {
  std::unordered_set<ObjRef> seen;
  std::uint64_t visits = 0;
  return name_tree_len_seen(document, root, 0, seen, visits);
}

std::uint64_t name_tree_len_seen(const Document& document, const Dict& node, std::size_t depth,
                                 std::unordered_set<ObjRef>& seen, std::uint64_t& visits) {
  visits = sat_add(visits, 1);
  if (depth > kNameTreeDepth || visits > kNameTreeVisits) return 0;
  std::uint64_t sum = 0;
  if (const Object* names = node.get("Names")) {
    auto held = document.resolve(*names);
    if (const auto* arr = held->as_array()) sum = sat_add(sum, arr->size() / 2);
  }
  const Object* kids_value = node.get("Kids");
  if (!kids_value) return sum;
  auto kids = document.resolve(*kids_value);
  const auto* arr = kids->as_array();
  if (!arr) return sum;
  for (const auto& kid : *arr) {
    if (visits > kNameTreeVisits) break;
    if (const Dict* direct = kid.dict_or_stream_dict()) {
      sum = sat_add(sum, name_tree_len_seen(document, *direct, depth + 1, seen, visits));
    } else if (auto ref = kid.as_ref()) {
      if (!seen.insert(*ref).second) {
        visits = sat_add(visits, 1);
        continue;
      }
      auto object = document.get(*ref);
      if (const Dict* d = object->dict_or_stream_dict())
        sum = sat_add(sum, name_tree_len_seen(document, *d, depth + 1, seen, visits));
      else
        visits = sat_add(visits, 1);
    } else {
      visits = sat_add(visits, 1);
    }
  }
  return sum;
}

std::uint64_t outline_len_seen(const Document& document, const Object* item, std::size_t depth,
                               std::unordered_set<ObjRef>& seen, std::uint64_t& visits) {
  if (!item || depth > kOutlineDepth) return 0;
  Object current = *item;
  std::uint64_t total = 0;
  for (std::uint64_t i = 0;; ++i) {
    if (i >= kOutlineItems || visits >= kOutlineItems) break;
    if (auto ref = current.as_ref())
      if (!seen.insert(*ref).second) break;
    auto held = document.resolve(current);
    const Dict* dict = held->dict_or_stream_dict();
    if (!dict) break;
    visits = sat_add(visits, 1);
    total =
        sat_add(total, sat_add(1, outline_len_seen(document, dict->get("First"), depth + 1, seen, visits)));
    const Object* next = dict->get("Next");
    if (!next) return total;
    current = *next;
  }
  return total;
}

KindCounts scan(const Document& document) {
  Dict cat;
  if (auto found = catalog(document)) cat = std::move(found->second);

  std::vector<Dict> annotations;
  for (const auto& page : quarn_model::pages(document)) {
    for (const auto& entry : annots_of(document, page)) {
      auto held = document.resolve(entry);
      if (const Dict* d = held->dict_or_stream_dict()) annotations.push_back(*d);
    }
  }
  auto subtype = [](const Dict& annotation) {
    return annotation.name("Subtype").value_or(std::string_view{});
  };
  auto count_subtype = [&](std::string_view wanted) {
    return static_cast<std::uint64_t>(std::count_if(annotations.begin(), annotations.end(),
                                                    [&](const Dict& a) { return subtype(a) == wanted; }));
  };

  Dict names = sub(document, cat, "Names").value_or(Dict{});

  // A document too deeply nested to search is taken to hold every watched
  // key: it must not look clean when it can't be shown to be.
  std::vector<std::uint64_t> keys(kWatchedKeys.size(), 1);
  if (auto found = owners(document, kWatchedKeys)) keys = std::move(found->counts);
  auto key = [&](std::size_t i) -> std::uint64_t { return i < keys.size() ? keys[i] : 0; };

  KindCounts counts;
  counts.reserve(kHiddenKinds.size());
  for (Hidden kind : kHiddenKinds) counts.emplace_back(kind, 0);
  auto set = [&](Hidden kind, std::uint64_t n) { counts[static_cast<std::size_t>(kind)].second = n; };

  std::uint64_t info = 0;
  if (const Object* value = document.trailer.get("Info")) {
    auto held = document.resolve(*value);
    if (const Dict* d = held->dict_or_stream_dict()) info = d->size();
  }
  set(Hidden::Metadata, sat_add(info, key(0)));

  std::uint64_t files = 0;
  if (auto tree = sub(document, names, "EmbeddedFiles")) files = name_tree_len(document, *tree);
  set(Hidden::Attachments, sat_add(sat_add(files, count_subtype("FileAttachment")), key(2)));

  set(Hidden::Comments,
      static_cast<std::uint64_t>(std::count_if(annotations.begin(), annotations.end(),
                                               [&](const Dict& a) { return is_comment(subtype(a)); })));

  std::uint64_t fields = 0;
  if (auto form = quarn_forms::read::enumerate(document)) fields = form->fields.size();
  if (fields == 0 && cat.contains("AcroForm")) fields = 1;
  set(Hidden::FormFields, fields);

  set(Hidden::RedactionMarks, count_subtype("Redact"));

  // The counting pass only reads; the copy keeps any cache it warms apart
  // from the caller's document.
  Document copy = document.clone();
  auto text = count_hidden_content(copy, true, false);
  set(Hidden::HiddenText, text ? *text : 0);
  auto layers = count_hidden_content(copy, false, true);
  set(Hidden::HiddenLayers, sat_add(hidden_layers(document).size(), layers ? *layers : 0));

  std::uint64_t outline = 0;
  if (auto outlines = sub(document, cat, "Outlines")) {
    std::unordered_set<ObjRef> seen;
    std::uint64_t visits = 0;
    outline = outline_len_seen(document, outlines->get("First"), 0, seen, visits);
  }
  set(Hidden::Bookmarks, outline);

  std::uint64_t links = sat_add(count_subtype("Link"), key(3));
  if (const Object* open = cat.get("OpenAction")) {
    auto held = document.resolve(*open);
    if (held->is_dict() || held->is_stream()) links = sat_add(links, 1);
  }
  // Widgets with AA are already counted through the AA key.
  links = sat_add(links, static_cast<std::uint64_t>(
                             std::count_if(annotations.begin(), annotations.end(), [&](const Dict& a) {
                               return !a.contains("AA") && subtype(a) == "Widget" && a.contains("A");
                             })));
  if (auto scripts = sub(document, names, "JavaScript"))
    links = sat_add(links, name_tree_len(document, *scripts));
  set(Hidden::LinksActionsScripts, links);

  set(Hidden::PrivateData, key(1));
  return counts;
}

}  // namespace quarn_redact::sanitize
