/*
 * Drops form and image XObject entries from page resource dictionaries when no stream in the
 * document writes their name. A walk from the trailer records which objects are reached, how often
 * each is referenced and how. remove_unused then gathers the candidate names, scans the decoded
 * bytes of the reached streams for them, and edits the dictionaries last. Since editing starts
 * after the scan has ended, a stream that can't be judged, a decode failure or a cancelled run
 * leaves the document unchanged.
 */
#include "quarn_optimize/unused.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace quarn_optimize::unused {

namespace {

using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::Stream;

bool is_codec(std::string_view name) {
  return name == "DCTDecode" || name == "DCT" || name == "JPXDecode" || name == "JBIG2Decode" ||
         name == "CCITTFaxDecode" || name == "CCF";
}

// Compares the value as stored in the dictionary; an absent key or a value that is not a name
// gives false.
bool name_is(const Dict& dict, std::string_view key, std::string_view want) {
  const Object* v = dict.get(key);
  auto n = v ? v->as_name() : std::nullopt;
  return n && *n == want;
}

bool integers_only(const Dict& dict) {
  return std::all_of(dict.begin(), dict.end(),
                     [](const auto& e) { return e.second.kind() == Object::Kind::Integer; });
}

// Why the scan of one stream gives up on the whole pass, or what to do.
enum class Verdict { Stop, Skip, Read };

// Stop ends the whole pass, because a stream whose bytes stay unread might use a candidate name.
// Skip is for images whose data holds no names to look for.
Verdict judge(const Stream& stream, std::uint32_t num, const Graph& graph, bool encrypted,
              bool encrypt_metadata) {
  const Dict& d = stream.dict;
  if (encrypted && (name_is(d, "Type", "XRef") || (name_is(d, "Type", "Metadata") && !encrypt_metadata)))
    return Verdict::Stop;
  // In a PDF stream dictionary F points to data in an external file, so the bytes held here would
  // not tell what the stream says.
  if (d.contains("F") || d.contains("DP")) return Verdict::Stop;
  const Object* filter = d.get("Filter");
  const Object* parms = d.get("DecodeParms");
  if ((filter && filter->is_ref()) || (parms && parms->is_ref())) return Verdict::Stop;
  std::vector<std::string_view> names;
  if (filter) {
    if (auto n = filter->as_name()) {
      names.push_back(*n);
    } else if (const Array* a = filter->as_array()) {
      for (const auto& e : *a) {
        auto n = e.as_name();
        if (!n) return Verdict::Stop;
        names.push_back(*n);
      }
    } else {
      return Verdict::Stop;
    }
  }
  if (std::find(names.begin(), names.end(), "Crypt") != names.end()) return Verdict::Stop;
  if (std::any_of(names.begin(), names.end(), is_codec)) {
    // Codec data is skipped just for an image reached solely as something painted. If a plain
    // reference also leads to it, it might serve as content, so the pass stops.
    if (!name_is(d, "Subtype", "Image") || graph.plain.contains(num)) return Verdict::Stop;
    return Verdict::Skip;
  }
  if (parms) {
    if (const Array* a = parms->as_array()) {
      // Parameters pair with filters by position: two filters with [null << /Predictor 12 >>]
      // pass, while a one-element array stops the pass.
      if (a->size() != names.size()) return Verdict::Stop;
      for (const auto& e : *a) {
        if (e.is_null()) continue;
        const Dict* pd = e.as_dict();
        if (!pd || !integers_only(*pd)) return Verdict::Stop;
      }
    } else if (parms->is_dict() || parms->is_null()) {
      // A lone dictionary or null is accepted with exactly one filter, so even a null DecodeParms
      // without a Filter stops the pass.
      if (names.size() != 1) return Verdict::Stop;
      if (const Dict* pd = parms->as_dict(); pd && !integers_only(*pd)) return Verdict::Stop;
    } else {
      return Verdict::Stop;
    }
  }
  return Verdict::Read;
}

bool ends_name(std::uint8_t c) {
  switch (c) {
    case 0:
    case '\t':
    case '\n':
    case '\f':
    case '\r':
    case ' ':
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

// Returns -1 for a byte that is no hex digit, which scan_names uses to tell a real escape from a
// literal '#'.
int hex_value(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Marks every candidate written as a name in the bytes as used.
void scan_names(std::span<const std::uint8_t> bytes, const std::unordered_set<std::string>& candidates,
                std::size_t longest, std::unordered_set<std::string>& used) {
  std::string name;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Any slash starts a name, even inside a string or comment. That can keep an entry needlessly
    // but can't lose one that is drawn.
    if (bytes[i] != '/') {
      ++i;
      continue;
    }
    ++i;
    name.clear();
    bool too_long = false;
    while (i < bytes.size() && !ends_name(bytes[i])) {
      std::uint8_t c = bytes[i];
      // Decodes escapes so that spellings compare equal: /A#42 gives 4 * 16 + 2 = 66, hence "AB".
      // The bound keeps both digits inside the bytes; an incomplete escape stays a literal '#'.
      if (c == '#' && i + 2 < bytes.size() && hex_value(bytes[i + 1]) >= 0 && hex_value(bytes[i + 2]) >= 0) {
        c = static_cast<std::uint8_t>(hex_value(bytes[i + 1]) * 16 + hex_value(bytes[i + 2]));
        i += 3;
      } else {
        ++i;
      }
      if (!too_long) {
        // An overlong name is still consumed to its end but can't match. With longest 3, /Im10
        // must not be cut to "Im1" and mark that candidate.
        if (name.size() >= longest) {
          too_long = true;
        } else {
          name.push_back(static_cast<char>(c));
        }
      }
    }
    if (!too_long && candidates.contains(name)) used.insert(name);
  }
}

struct PlaceNames {
  Place place;
  std::vector<std::string> names;
};

// Returns a copy, so the result doesn't depend on how long the held object lives.
std::optional<Dict> dict_of(const Document& document, ObjRef ref) {
  auto held = document.get(ref);
  if (const Dict* d = held->as_dict()) return *d;
  return std::nullopt;
}

}  // namespace

Graph graph(const Document& document) {
  Graph g;
  // The stack holds raw pointers into objects, so their owners must stay alive until the walk
  // ends.
  std::vector<ObjectPtr> keep;
  std::vector<std::pair<const Object*, Use>> stack;
  for (const auto& [key, value] : document.trailer) stack.emplace_back(&value, Use::Plain);
  while (!stack.empty()) {
    auto [value, use] = stack.back();
    stack.pop_back();
    switch (value->kind()) {
      case Object::Kind::Array:
        for (const auto& e : *value->as_array()) stack.emplace_back(&e, use);
        break;
      case Object::Kind::Dictionary:
      case Object::Kind::Stream:
        for (const auto& [key, v] : *value->dict_or_stream_dict()) {
          Use next = Use::Plain;
          // Entries of an XObject dictionary, and values under these keys, count as painted; other
          // dictionary values go back to plain.
          if (use == Use::XObjects || key == "Mask" || key == "SMask" || key == "Image" || key == "Thumb") {
            next = Use::Painted;
          } else if (key == "XObject") {
            next = Use::XObjects;
          }
          stack.emplace_back(&v, next);
        }
        break;
      case Object::Kind::Reference: {
        ObjRef ref = *value->as_ref();
        // Runs for repeated references too, so an image that is first painted and later referenced
        // plainly still ends up in plain.
        if (use != Use::Painted) g.plain.insert(ref.num);
        // Each reference adds one, but the target is expanded on the first alone, which ends
        // cycles.
        if (g.counts[ref.num]++ == 0) {
          ObjectPtr target = document.get(ref);
          keep.push_back(target);
          g.reached.emplace_back(ref, target);
          stack.emplace_back(target.get(), use);
        }
        break;
      }
      default:
        break;
    }
  }
  return g;
}

std::expected<std::uint64_t, OptimizeError> remove_unused(Document& document, std::span<const ObjRef> pages,
                                                          const Progress& progress) {
  Graph g = graph(document);
  // A dictionary held by reference is edited only if that is its sole reference, so nothing else
  // sharing it loses entries.
  auto counted_once = [&](ObjRef ref) {
    auto it = g.counts.find(ref.num);
    return it != g.counts.end() && it->second == 1;
  };

  std::vector<PlaceNames> places;
  std::unordered_set<std::string> candidates;
  auto add_place = [&](Place place, const Dict& xobjects) {
    for (const auto& p : places) {
      // A page listed twice would otherwise have its removals counted twice.
      if (p.place == place) return;
    }
    PlaceNames entry{place, {}};
    for (const auto& [key, value] : xobjects) {
      auto held = document.resolve(value);
      const Stream* s = held->as_stream();
      if (s && (name_is(s->dict, "Subtype", "Form") || name_is(s->dict, "Subtype", "Image"))) {
        entry.names.push_back(key);
        // Candidates are pooled by name across pages: a use of /Im0 anywhere keeps /Im0 in every
        // place.
        candidates.insert(key);
      }
    }
    places.push_back(std::move(entry));
  };

  for (ObjRef page_ref : pages) {
    auto page = dict_of(document, page_ref);
    if (!page || !name_is(*page, "Type", "Page") || page->contains("Kids")) continue;
    const Object* res = page->get("Resources");
    if (!res) continue;
    std::optional<Dict> resources;
    // The place records which object must be rewritten: the page for inline resources, or the
    // separate Resources or XObject object.
    Place place{PlaceKind::PageResources, page_ref};
    if (const Dict* d = res->as_dict()) {
      resources = *d;
    } else if (auto r = res->as_ref(); r && counted_once(*r)) {
      resources = dict_of(document, *r);
      place = {PlaceKind::ResourceDict, *r};
    }
    if (!resources) continue;
    const Object* xo = resources->get("XObject");
    if (!xo) continue;
    if (const Dict* d = xo->as_dict()) {
      add_place(place, *d);
    } else if (auto r = xo->as_ref(); r && counted_once(*r)) {
      if (auto d2 = dict_of(document, *r)) add_place({PlaceKind::XObjectDict, *r}, *d2);
    }
  }

  std::unordered_set<std::string> used;
  if (!candidates.empty()) {
    std::size_t longest = 0;
    for (const auto& c : candidates) longest = std::max(longest, c.size());
    const Object* encrypt = document.trailer.get("Encrypt");
    const bool encrypted = encrypt != nullptr;
    bool encrypt_metadata = true;
    if (encrypted) {
      auto held = document.resolve(*encrypt);
      if (const Dict* e = held->dict_or_stream_dict()) {
        if (const Object* em = e->get("EncryptMetadata"); em && em->as_bool() == false)
          encrypt_metadata = false;
      }
    }
    std::uint64_t total = 0;
    std::uint64_t threshold = kProgressStep;
    for (const auto& [ref, object] : g.reached) {
      if (used.size() == candidates.size()) break;
      const Stream* stream = object->as_stream();
      if (!stream) continue;
      switch (judge(*stream, ref.num, g, encrypted, encrypt_metadata)) {
        case Verdict::Stop:
          return 0;
        case Verdict::Skip:
          continue;
        case Verdict::Read:
          break;
      }
      auto decoded = stream->decoded_strict();
      if (!decoded) return 0;
      total += decoded->size();
      if (total > kDecodeCap) return 0;
      if (total >= threshold) {
        if (!progress(Stage::CleanUp{})) return std::unexpected(OptimizeError::cancelled());
        // Counts from the current total, so one huge stream causes a single progress call rather
        // than several.
        threshold = total + kProgressStep;
      }
      scan_names(*decoded, candidates, longest, used);
    }
  }
  // Also covers a document without candidates, where both sizes are 0.
  if (used.size() == candidates.size()) return 0;

  std::uint64_t removed = 0;
  for (const auto& p : places) {
    std::vector<std::string> drop;
    for (const auto& n : p.names) {
      if (!used.contains(n)) drop.push_back(n);
    }
    if (drop.empty()) continue;
    ObjRef holder = p.place.holder;
    auto held = document.get(holder);
    const Dict* current = held->as_dict();
    if (!current) return std::unexpected(OptimizeError::cos(quarn_cos::CosError::not_dictionary(holder)));
    // The edit is made on a copy and stored under the same number and generation, so existing
    // references still find it.
    Dict changed = *current;
    // For XObjectDict the holder is itself the dictionary to edit; the other kinds descend from
    // the holder to it.
    Dict* xobjects = &changed;
    if (p.place.kind == PlaceKind::ResourceDict) {
      Object* xo = changed.get_mut("XObject");
      xobjects = xo ? xo->as_dict_mut() : nullptr;
    } else if (p.place.kind == PlaceKind::PageResources) {
      Object* res = changed.get_mut("Resources");
      Dict* rd = res ? res->as_dict_mut() : nullptr;
      Object* xo = rd ? rd->get_mut("XObject") : nullptr;
      xobjects = xo ? xo->as_dict_mut() : nullptr;
    }
    if (!xobjects) continue;
    for (const auto& n : drop) xobjects->remove(n);
    auto stored = document.set_existing(holder.num, holder.generation, Object(std::move(changed)));
    if (!stored) return std::unexpected(OptimizeError::cos(stored.error()));
    removed += drop.size();
  }
  return removed;
}

}  // namespace quarn_optimize::unused
