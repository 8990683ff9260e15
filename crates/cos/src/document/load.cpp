// Lazy loading: the path an object takes from the file into the shared
// cache, object streams, the whole-file scan, cache budgets and the private
// reader for whole-document passes.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "quarn_cos/document.hpp"
#include "quarn_cos/follow.hpp"
#include "quarn_cos/parser.hpp"
#include "notes.hpp"
#include "text.hpp"

namespace quarn_cos {

namespace follow {

// One set for each thread, shared by every FollowScope on it and by parse_objstm, which tests
// `followed` against its limit.
Counters& counters() {
  thread_local Counters c;
  return c;
}

FollowScope FollowScope::enter() {
  auto& c = counters();
  // Only the outermost scope starts the counts afresh. Scopes opened inside it, by a nested load
  // or parse_objstm, add to the same counts, so a limit on them holds for the whole chain of loads
  // and not for each link.
  if (c.scopes == 0) {
    c.followed = 0;
    c.refused = 0;
  }
  if (c.scopes < std::numeric_limits<std::uint32_t>::max()) ++c.scopes;
  FollowScope s;
  s.active_ = true;
  return s;
}

FollowScope::~FollowScope() {
  // A scope that did not come from enter() has added nothing to the count and must not take from
  // it.
  if (!active_) return;
  auto& c = counters();
  if (c.scopes > 0) --c.scopes;
}

}  // namespace follow

namespace document {

using object::Object;
using object::ObjectPtr;
using object::ObjRef;
using xref::XrefEntry;

namespace {

// Limits how many loads may be nested on one thread, each inside the one before.
constexpr std::size_t kMaxLoadDepth = 32;
// The shared stream cache is cut back to one stream when it passes either of these two limits; the
// shared object cache carries its own, max_objects and max_bytes.
constexpr std::size_t kEditorBytes = 33554432;
constexpr std::size_t kEditorStreams = 256;
// The private reader trims earlier than the shared caches: on reaching 128 objects or 128 streams,
// or past 8 MiB in either cache.
constexpr std::size_t kReaderObjects = 128;
constexpr std::size_t kReaderBytes = 8388608;
constexpr std::size_t kReaderStreams = 128;
constexpr std::int64_t kMaxObjStmEntries = 1000000;

// The numbers of the objects this thread is loading, the innermost last. Document::load searches
// it to detect an object that needs itself.
thread_local std::vector<std::uint32_t> t_loading;
thread_local std::unordered_map<ObjRef, std::optional<std::int64_t>> t_lengths;

// Pops the load stack however a load ends; the length memo lives until the
// outermost load is done.
struct LoadGuard {
  explicit LoadGuard(std::uint32_t num) { t_loading.push_back(num); }
  ~LoadGuard() {
    t_loading.pop_back();
    if (t_loading.empty()) t_lengths.clear();
  }
  // A copy would pop the stack a second time and take off the number of a load still running.
  LoadGuard(const LoadGuard&) = delete;
  LoadGuard& operator=(const LoadGuard&) = delete;
};

// Stays at the largest value instead of wrapping, since a wrapped sum would look small and slip
// under the cache budgets.
std::size_t sat_add(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

// The parser's way back to the document for a /Length given as a reference. `ctx` is the Document
// that load_uncached put into the resolver.
std::optional<std::int64_t> resolve_length(void* ctx, std::uint32_t num, std::uint16_t gen) {
  auto* doc = static_cast<const Document*>(ctx);
  ObjRef key{num, gen};
  if (auto it = t_lengths.find(key); it != t_lengths.end()) return it->second;
  std::optional<std::int64_t> answer;
  auto r = doc->try_get_reference(num, gen);
  if (r) {
    const Object& o = **r;
    // A real counts only when finite and whole: 120.0 is put to as_int(), 120.5 gives no length.
    if (auto i = std::get_if<std::int64_t>(&o.value())) answer = *i;
    else if (auto d = std::get_if<double>(&o.value()); d && std::isfinite(*d) && std::trunc(*d) == *d)
      answer = o.as_int();
  }
  // Having no answer is remembered as well, so a length that can't be read is tried once in an
  // outermost load and not at every mention.
  t_lengths[key] = answer;
  return answer;
}

std::size_t charge_streams(const state::StreamCache& cache) {
  std::size_t charge = 0;
  for (const auto& [n, s] : cache) {
    // Charged by the count the header declared, even if fewer entries could be read: 1000 declared
    // entries and 100000 bytes of data capacity make 124000.
    charge = sat_add(charge, static_cast<std::size_t>(s->reserved) * 24);
    charge = sat_add(charge, s->data ? s->data->capacity() : 0);
  }
  return charge;
}

// Parses an object stream's header into its entries.
std::expected<state::ObjStmPtr, CosError> parse_objstm(const Document& doc, const object::Stream& stm) {
  auto n_of = [](const object::Dict& d, const char* key) -> std::int64_t {
    const Object* v = d.get(key);
    if (!v) return 0;
    auto i = v->as_int();
    return i ? *i : 0;
  };
  // A missing or non-integer /N reads as 0 and a negative one is raised to 0; both give a stream
  // without entries, not an error.
  std::int64_t n = std::clamp<std::int64_t>(n_of(stm.dict, "N"), 0, kMaxObjStmEntries);
  std::int64_t first = std::max<std::int64_t>(n_of(stm.dict, "First"), 0);

  // Only a placeholder, because an expected must hold something; both branches below replace it.
  std::expected<Buffer, CosError> data = std::unexpected(CosError::not_pdf());
  {
    auto scope = follow::FollowScope::enter();
    auto& c = follow::counters();
    // Making the parameters direct can load further objects, which may lie in object streams that
    // need the same. After 32 such steps under one outermost scope the stream is decoded with its
    // dictionary as it stands, which ends the chain.
    if (c.followed < 32) {
      ++c.followed;
      data = doc.with_direct_parms(stm).decoded_within(doc.stream_limit);
    } else {
      if (c.refused < std::numeric_limits<std::uint32_t>::max()) ++c.refused;
      data = stm.decoded_within(doc.stream_limit);
    }
  }
  if (!data) return std::unexpected(data.error());
  auto out = std::make_shared<state::ObjStm>();
  out->reserved = static_cast<std::uint64_t>(n);
  // /N is only a claim: memory for more than 65536 entries is taken as they are actually read.
  out->entries.reserve(static_cast<std::size_t>(std::min<std::int64_t>(n, 65536)));
  auto buf = std::make_shared<const quarn_cos::Contents>(std::move(*data));
  parser::Lexer lx(*buf, 0);
  // The header is pairs of object number and offset. The first thing that is not an integer ends
  // it, and the pairs before it are kept.
  for (std::int64_t i = 0; i < n; ++i) {
    auto a = lx.object();
    if (!a || a->kind() != Object::Kind::Integer) break;
    auto b = lx.object();
    if (!b || b->kind() != Object::Kind::Integer) break;
    std::int64_t num = *a->as_int(), off = *b->as_int();
    // Offsets are stored from the start of the data: with /First 100, an offset of 20 becomes 120.
    // The test against INT64_MAX - first comes before the sum, which could otherwise overflow.
    if (num >= 0 && num <= 4294967295LL && off >= 0 && off <= INT64_MAX - first &&
        static_cast<std::uint64_t>(off + first) < buf->size())
      out->entries.emplace_back(std::pair{static_cast<std::uint32_t>(num), static_cast<std::uint64_t>(off + first)});
    else
      out->entries.emplace_back(std::nullopt);
  }
  // Moved only after the loop, which still asks `buf` for its size.
  out->data = std::move(buf);
  return out;
}

}  // namespace

const std::vector<std::uint32_t>& state::loading() { return t_loading; }

// ---- the object cache ----

std::size_t state::ObjectCache::insert(std::uint32_t num, ObjectPtr obj, std::size_t size) {
  // try_emplace leaves `obj` untouched when the number is already there, so the replacement below
  // can still move from it. The old size comes off `held` before the new one goes on.
  auto [it, inserted] = map.try_emplace(num, std::move(obj), size);
  if (!inserted) {
    held = held >= it->second.second ? held - it->second.second : 0;
    it->second = {std::move(obj), size};
  }
  held = sat_add(held, size);
  return held;
}

void state::ObjectCache::clear() {
  map.clear();
  held = 0;
}

ObjectPtr state::ObjectCache::find(std::uint32_t num) const {
  auto it = map.find(num);
  return it == map.end() ? nullptr : it->second.first;
}

// Empties the cache except for `keep`, or altogether if that number is not in it. The entry is
// moved out first because clear() would destroy it.
void state::ObjectCache::retain_only(std::uint32_t keep) {
  auto it = map.find(keep);
  if (it == map.end()) {
    clear();
    return;
  }
  auto kept = std::move(it->second);
  map.clear();
  map.emplace(keep, kept);
  held = kept.second;
}

// An estimate for the cache budget, not an exact size. Past 256 levels it answers the maximum,
// which sat_add carries up through every sum, so such an object puts a cache with any lower byte
// limit over budget.
std::size_t state::held_bytes(const Object& obj, const Contents* source, std::uint32_t depth) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  if (depth > 256) return kMax;
  auto dict_size = [&](const object::Dict& d) {
    std::size_t s = 56;
    // A dictionary holding just /Length 5 comes to 56 + (6 + 96) + 56 = 214.
    for (const auto& [k, v] : d) s = sat_add(sat_add(s, k.size() + 96), held_bytes(v, source, depth + 1));
    return s;
  };
  switch (obj.kind()) {
    case Object::Kind::String: return 56 + obj.as_string()->bytes.size();
    case Object::Kind::Name: return 56 + obj.as_name()->size();
    case Object::Kind::Array: {
      std::size_t s = 56;
      for (const auto& e : *obj.as_array()) s = sat_add(s, held_bytes(e, source, depth + 1));
      return s;
    }
    case Object::Kind::Dictionary: return dict_size(*obj.as_dict());
    case Object::Kind::Stream: {
      const auto* st = obj.as_stream();
      std::size_t s = 56;
      // Data that lies in the file's own buffer is not counted: the document holds that buffer
      // anyway, and dropping the cached object would free none of it.
      if (st->data.buffer.get() != source && st->data.fits()) s = sat_add(s, st->data.size());
      // The dictionary's entries, counted as for a dictionary (its own 56 aside).
      return sat_add(s, dict_size(st->dict) - 56);
    }
    default: return 56;
  }
}

// ---- the load path ----

std::expected<ObjectPtr, CosError> Document::load(std::uint32_t num) const {
  // An object inside an object stream that this copy replaced or freed must
  // come from this copy's version, never from the cache shared with others.
  bool own_stream = false;
  // The index is consulted ahead of the cache only when this copy has edits; without any, a cached
  // object is found with a single look-up.
  if (!overlay.empty()) {
    auto e = xref->lookup(num, source_bytes());
    own_stream = e && e->kind == XrefEntry::Kind::Compressed && overlay.contains(e->stream);
  }
  auto cached = own_stream ? std::expected<ObjectPtr, CosError>(nullptr)
                           : object_cache->with([&](state::ObjectCache& c) { return c.find(num); });
  if (!cached) return std::unexpected(cached.error());
  if (*cached) return *cached;
  // The cache object_reader() took over from its document. It is only looked into here; what this
  // load reads goes into object_cache. A failed lock counts as a miss.
  if (read_through && !own_stream) {
    auto held = read_through->with([&](state::ObjectCache& c) { return c.find(num); });
    if (held && *held) return *held;
  }

  // Loads nest when an object needs another, such as its /Length or the object stream it lies in.
  // A number already on this thread's stack would recurse without end, so it becomes an error, as
  // does nesting past the depth limit.
  if (t_loading.size() >= kMaxLoadDepth ||
      std::find(t_loading.begin(), t_loading.end(), num) != t_loading.end())
    return std::unexpected(CosError::syntax(fmt::format("reference cycle while loading object {}", num), 0));
  // Pushed only after the check above, which would otherwise find the object's own number and
  // refuse every load.
  LoadGuard guard(num);
  auto scope = follow::FollowScope::enter();

  bool cacheable = true;
  auto obj = load_uncached(num, cacheable);
  // A failure is returned without being cached, so the next request tries again.
  if (!obj) return std::unexpected(obj.error());
  auto ptr = std::make_shared<const Object>(std::move(*obj));
  if (!cacheable) return ptr;
  std::size_t size = state::held_bytes(*ptr, source.get(), 0);
  auto ins = object_cache->with([&](state::ObjectCache& c) { c.insert(num, ptr, size); });
  if (!ins) return std::unexpected(ins.error());
  // Runs after the insertion and spares `num`. If other objects are dropped, callers that hold
  // pointers to them keep them alive.
  auto ev = evict_editor_cache_if_over_budget(*object_cache, num);
  if (!ev) return std::unexpected(ev.error());
  return ptr;
}

namespace {

// Notes that object `num` was read with a value left out (nested too deep,
// or unreadable) or an unclosed array ended early, once per object and at
// most kMaxDroppedNotes times.
void note_left_out(const Document& document, std::uint32_t num, std::size_t too_deep, std::size_t unreadable,
                   std::size_t cut_short, std::string_view key) {
  if (!document.dropped_values || (too_deep == 0 && unreadable == 0 && cut_short == 0)) return;
  (void)document.dropped_values->with([&](std::vector<std::string>& notes) {
    if (notes.size() >= kMaxDroppedNotes) return;
    // A note names one cause even when several apply: too deep comes before unreadable, and
    // unreadable before an unclosed array.
    const std::string_view what = too_deep != 0     ? notes::kTooDeep
                                  : unreadable != 0 ? notes::kUnreadableValue
                                                    : notes::kUnclosedArray;
    std::string note = fmt::format("{}{}", what, num);
    if (!key.empty()) note += fmt::format(" (in /{})", utf8_lossy(key));
    // An object dropped from the cache and read again produces the same text, which is not added
    // twice.
    if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(std::move(note));
  });
}

// Notes that object `num` could not be read, once per object and at most
// kMaxDroppedNotes times: `why` is the parser's failure or the entry that
// held it.
void note_unreadable(const Document& document, std::uint32_t num, std::string_view why) {
  if (!document.dropped_values) return;
  (void)document.dropped_values->with([&](std::vector<std::string>& notes) {
    if (notes.size() >= kMaxDroppedNotes) return;
    std::string note = fmt::format("{}{}", notes::kUnreadableObject, num);
    if (!why.empty()) note += fmt::format(" ({})", why);
    if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(std::move(note));
  });
}

// What a failed reading of an object says in its note: a syntax error's
// message without its byte position, which moves whenever the file does.
std::string failure_text(const CosError& error) {
  return error.kind() == CosError::Kind::Syntax ? error.msg() : error.message();
}

// Whether the object header at `offset` names object `num`.
bool header_names(std::span<const std::uint8_t> bytes, std::uint64_t offset, std::uint32_t num) {
  if (offset >= bytes.size()) return false;
  parser::Lexer lx(bytes, static_cast<std::size_t>(offset));
  lx.skip_white();
  const auto named = parser::parse_unsigned(lx.token());
  return named && *named == num;
}

}  // namespace

std::expected<Object, CosError> Document::load_uncached(std::uint32_t num, bool& cacheable) const {
  auto src = source_bytes();
  auto entry = xref->lookup(num, src);
  // An unknown or freed number is a null object, not an error; the missing error is for objects
  // the index does list but no place yields.
  if (!entry || entry->kind == XrefEntry::Kind::Free) return Object();
  // The const is cast away only to pass through the resolver's untyped pointer; resolve_length
  // puts it back.
  parser::LengthResolver resolver{&resolve_length, const_cast<Document*>(this)};
  if (entry->kind == XrefEntry::Kind::InUse) {
    // The first failure of the object's own bytes, past a header naming it:
    // the object is there but cannot be read. It is said in the document's
    // notes; the load itself fails as for any object no place yields.
    std::optional<CosError> failed;
    // Accepts an object only if its header carries the number asked for, so an index entry that
    // points at another object leads on to the next place instead of returning the wrong one.
    auto try_at = [&](std::uint64_t off) -> std::optional<Object> {
      auto r = parser::parse_indirect_in(src, &source, off, resolver, endstream_index.get());
      if (r && r->num == num) {
        // A null with something unreadable means the value itself was lost; otherwise the object
        // is there and only a part was left out.
        if (r->object.is_null() && r->unreadable != 0)
          note_unreadable(*this, num, r->left_out_key.empty() ? std::string() : "in /" + utf8_lossy(r->left_out_key));
        else
          note_left_out(*this, num, r->too_deep, r->unreadable, r->cut_short, r->left_out_key);
        return std::move(r->object);
      }
      if (!r && !failed && r.error().kind() == CosError::Kind::Syntax && header_names(src, off, num)) {
        const std::string& what = r.error().msg();
        // These two messages mean that no object starts here, which is not a failure of the
        // object's own bytes. They are compared word for word with the parser's text, so the two
        // must change together.
        if (what != "expected object header" && what != "expected 'obj'") failed = r.error();
      }
      return std::nullopt;
    };
    if (auto o = try_at(entry->offset)) return std::move(*o);
    if (header_offset != 0) {
      // Covers offsets counted from the file's header rather than its first byte: with the header
      // at 12, entry 1000 is tried at 1012. A sum that would overflow becomes UINT64_MAX.
      std::uint64_t off = entry->offset > UINT64_MAX - header_offset ? UINT64_MAX : entry->offset + header_offset;
      if (auto o = try_at(off)) return std::move(*o);
    }
    if (auto it = headers->find(num); it != headers->end())
      if (auto o = try_at(it->second.first)) return std::move(*o);
    // Last of the four places, since the first search has to go through the whole file.
    if (auto found = scan_for(num)) return std::move(std::get<2>(*found));
    // Noted only now that every place has failed; an earlier note would report an object that a
    // later place could still yield.
    if (failed) note_unreadable(*this, num, failure_text(*failed));
    return std::unexpected(CosError::missing(num));
  }
  // Compressed in an object stream. A stream this copy replaced is its own:
  // objects read from it must not reach the cache shared with other copies.
  if (overlay.contains(entry->stream)) cacheable = false;
  auto stm = objstm(entry->stream);
  if (!stm) return std::unexpected(stm.error());
  const auto& entries = (*stm)->entries;
  const std::pair<std::uint32_t, std::uint64_t>* at = nullptr;
  if (entry->index < entries.size() && entries[entry->index] && entries[entry->index]->first == num)
    at = &*entries[entry->index];
  // The index position does not hold this object, so the first entry with its number is taken
  // instead.
  if (!at)
    for (const auto& e : entries)
      if (e && e->first == num) {
        at = &*e;
        break;
      }
  if (!at) return std::unexpected(CosError::missing(num));
  const Contents& data = *(*stm)->data;
  parser::Lexer lx(data, at->second > data.size() ? data.size() : static_cast<std::size_t>(at->second));
  lx.count = 0;
  // Objects in an object stream have no "num gen obj" header, so the value is read directly at its
  // offset.
  auto read = lx.object_depth(0);
  if (read) note_left_out(*this, num, lx.too_deep, lx.unreadable, lx.cut_short, lx.left_out_key);
  else note_unreadable(*this, num, failure_text(read.error()));
  return read;
}

std::expected<state::ObjStmPtr, CosError> Document::objstm(std::uint32_t stream_num) const {
  // A copy that replaced or freed the stream reads its own version and
  // keeps it out of the cache shared with the other copies.
  if (auto it = overlay.find(stream_num); it != overlay.end()) {
    // A stream this copy freed does not come back as a stream and is reported missing. A replaced
    // one is parsed again at each call, as nothing here keeps the result.
    auto obj = try_get(stream_num);
    if (!obj || !(*obj)->as_stream()) return std::unexpected(CosError::missing(stream_num));
    return parse_objstm(*this, *(*obj)->as_stream());
  }
  auto cached = stream_cache->with([&](state::StreamCache& c) -> state::ObjStmPtr {
    auto f = c.find(stream_num);
    return f == c.end() ? nullptr : f->second;
  });
  if (!cached) return std::unexpected(cached.error());
  if (*cached) return *cached;

  ObjectPtr stream_obj;
  auto got = try_get(stream_num);
  if (got && (*got)->as_stream()) {
    stream_obj = *got;
  } else {
    // A freed stream must stay gone: the scan below would find its old bytes in the file and bring
    // it back.
    auto e = xref_entry(stream_num);
    if (e && e->kind == XrefEntry::Kind::Free) return std::unexpected(CosError::missing(stream_num));
    auto found = scan_for(stream_num);
    if (!found || !std::get<2>(*found).as_stream()) return std::unexpected(CosError::missing(stream_num));
    stream_obj = std::make_shared<const Object>(std::move(std::get<2>(*found)));
  }
  // Parsed without holding the cache's lock, since decoding can load other objects that need the
  // same cache. Two threads may therefore parse one stream, and the later result replaces the
  // earlier.
  auto parsed = parse_objstm(*this, *stream_obj->as_stream());
  if (!parsed) return parsed;
  auto ins = stream_cache->with([&](state::StreamCache& c) { c[stream_num] = *parsed; });
  if (!ins) return std::unexpected(ins.error());
  auto ev = evict_editor_streams_if_over_budget(*stream_cache, stream_num);
  if (!ev) return std::unexpected(ev.error());
  return parsed;
}

std::optional<std::tuple<std::uint32_t, std::uint16_t, Object>> Document::scan_for(std::uint32_t num) const {
  auto missed = scan_misses->with([&](ScanMisses& m) { return m.contains(num); });
  if (missed && *missed) return std::nullopt;
  auto src = source_bytes();
  // Each readable copy replaces the one before. The places ascend through the file, so the last
  // copy wins, as suits a file where newer versions are appended.
  std::optional<std::tuple<std::uint32_t, std::uint16_t, Object>> candidate;
  if (const auto* places = header_candidates->find(src, num)) {
    for (auto pos : *places) {
      // Lengths given as references are not followed, so a scan does not set off further loads.
      auto r = parser::parse_indirect_in(src, &source, pos, parser::LengthResolver::none(), endstream_index.get());
      if (r && r->num == num) candidate.emplace(r->num, r->generation, std::move(r->object));
    }
  }
  // Only misses are remembered, which spares the places of an absent object another parse; a hit
  // is read again at each call.
  if (!candidate) (void)scan_misses->with([&](ScanMisses& m) { m.insert(num); });
  return candidate;
}

std::expected<void, CosError> Document::evict_editor_cache_if_over_budget(
    state::Locked<state::ObjectCache>& cache, std::uint32_t keep) const {
  return cache.with([&](state::ObjectCache& c) {
    if (c.map.size() > c.max_objects || c.held > c.max_bytes) c.retain_only(keep);
  });
}

std::expected<void, CosError> Document::evict_editor_streams_if_over_budget(
    state::Locked<state::StreamCache>& cache, std::uint32_t keep) const {
  // The charge is taken under one lock and the trimming done under another, so the cache may
  // change in between.
  auto over = cache.with([&](state::StreamCache& c) {
    return charge_streams(c) > kEditorBytes || c.size() > kEditorStreams;
  });
  if (!over) return std::unexpected(over.error());
  if (!*over) return {};
  return cache.with([&](state::StreamCache& c) {
    auto it = c.find(keep);
    // Another thread may have removed `keep` since the check above; then nothing is left to spare.
    if (it == c.end()) {
      c.clear();
      return;
    }
    auto kept = it->second;
    c.clear();
    c.emplace(keep, std::move(kept));
  });
}

// Every place where the decimal text of a number, followed by one space,
// begins the file or follows white space, and an object header ("num gen
// obj") starts: exactly the places at which searching the file for "num "
// can find that object.
const std::vector<std::uint64_t>* HeaderCandidates::find(std::span<const std::uint8_t> b, std::uint32_t num) {
  // The whole file is indexed at the first call, for all numbers at once. Later calls only look up
  // and ignore `b`, so one HeaderCandidates must serve the same bytes throughout.
  std::call_once(once_, [&] {
    const std::size_t n = b.size();
    for (std::size_t p = 0; p < n; ++p) {
      std::uint8_t c = b[p];
      if (c < '0' || c > '9' || (p != 0 && !parser::is_white(b[p - 1]))) continue;
      std::size_t e = p;
      std::uint64_t v = 0;
      while (e < n && b[e] >= '0' && b[e] <= '9' && v <= 4294967295ULL) v = v * 10 + (b[e++] - '0');
      // Refuses a number at the end of the file, one not followed by a space, one past 32 bits and
      // one with leading zeros such as 007. The loop then resumes behind the digits read, so they
      // are not tried again from the middle.
      if (e >= n || b[e] != ' ' || v > 4294967295ULL || (b[p] == '0' && e - p > 1)) {
        p = e > p ? e - 1 : p;
        continue;
      }
      parser::Lexer lx(b, e);
      lx.skip_white();
      if (!parser::parse_unsigned(lx.token()) || !lx.eat_keyword("obj")) {
        // Goes back only to the end of this number, as the next may begin a header: in "5 12 0
        // obj" the 5 fails and the 12 is found.
        p = e - 1;
        continue;
      }
      // Records where the number starts: for "12 0 obj" at byte 40, 40 is filed under 12. Walking
      // forward keeps each list ascending, which scan_for relies on to end with the last copy.
      positions_[static_cast<std::uint32_t>(v)].push_back(p);
      p = e - 1;
    }
  });
  auto it = positions_.find(num);
  return it == positions_.end() ? nullptr : &it->second;
}

// ---- decode parameters made direct ----

object::Stream Document::with_direct_parms(const object::Stream& stream) const {
  const Object* parms = stream.dict.get("DecodeParms");
  if (!parms) return stream;
  // One flag for each filter as written, so that parameters below can be matched by position with
  // Crypt entries still counted.
  std::vector<bool> crypt;
  if (const Object* f = stream.dict.get("Filter")) {
    if (auto a = f->as_array()) {
      for (const auto& e : *a) crypt.push_back(e.as_name() == std::optional<std::string_view>("Crypt"));
    } else if (auto n = f->as_name()) {
      crypt.push_back(*n == "Crypt");
    }
  }
  // With nine or more filters besides Crypt the stream is returned as it is, before any reference
  // is followed.
  if (std::count(crypt.begin(), crypt.end(), false) >= 9) return stream;
  // Set by every reference followed below. If it stays false the stream is returned unchanged, and
  // jbig2_globals, which compares the dictionaries, may then cache its result.
  bool resolved = false;
  ObjectPtr value_holder;
  const Object* value = parms;
  if (parms->is_ref()) {
    value_holder = resolve(*parms);
    value = value_holder.get();
    resolved = true;
  }
  static const char* const kKeys[] = {"Predictor", "Colors", "BitsPerComponent", "Columns", "EarlyChange",
                                      "K", "Rows", "EndOfLine", "EncodedByteAlign", "EndOfBlock",
                                      "BlackIs1", "DamagedRowsBeforeError", "ColorTransform"};
  auto rebuild = [&](const Object& entry) -> Object {
    // Keeps a resolved object alive while `e` and `d` point into it; `vh` does the same for a
    // single value.
    ObjectPtr holder;
    const Object* e = &entry;
    if (e->is_ref()) {
      holder = resolve(*e);
      e = holder.get();
      resolved = true;
    }
    const object::Dict* d = e->as_dict();
    if (!d) return Object();
    object::Dict out;
    for (const char* key : kKeys) {
      const Object* v = d->get(key);
      if (!v) continue;
      ObjectPtr vh;
      if (v->is_ref()) {
        vh = resolve(*v);
        v = vh.get();
        resolved = true;
      }
      auto k = v->kind();
      // Only plain numbers and booleans under the listed keys are carried over, so the rebuilt
      // dictionary holds no reference that decoding would have to follow, apart from the globals
      // below.
      if (k == Object::Kind::Boolean || k == Object::Kind::Integer || k == Object::Kind::Real) out.set(key, *v);
    }
    // Stays a reference, as jbig2_globals needs the object number for its cache.
    if (const Object* g = d->get("JBIG2Globals"); g && g->is_ref()) out.set("JBIG2Globals", *g);
    return Object(std::move(out));
  };
  Object rebuilt;
  if (auto arr = value->as_array()) {
    object::Array out;
    std::size_t n = std::min(crypt.size(), arr->size());
    // Crypt slots become null instead of vanishing: [/Crypt /FlateDecode] with [5 0 R 6 0 R] gives
    // [null <<...>>], and object 5 is not loaded.
    for (std::size_t i = 0; i < n; ++i) out.push_back(crypt[i] ? Object() : rebuild((*arr)[i]));
    rebuilt = Object(std::move(out));
  } else {
    rebuilt = rebuild(*value);
  }
  if (!resolved) return stream;
  object::Stream copy = stream;
  copy.dict.set("DecodeParms", std::move(rebuilt));
  return copy;
}

// ---- the private reader ----

state::ObjectReader Document::object_reader() const {
  // The copy gets empty caches of its own and uses the shared object cache only for reading, so a
  // pass over the whole document profits from what is loaded without pushing it out.
  Document copy = *this;
  copy.read_through = object_cache;
  copy.object_cache = std::make_shared<state::Locked<state::ObjectCache>>();
  copy.stream_cache = std::make_shared<state::Locked<state::StreamCache>>();
  return state::ObjectReader(std::move(copy));
}

state::ObjectReader::ObjectReader(Document doc) : document(std::move(doc)) {}

std::expected<ObjectPtr, CosError> state::ObjectReader::try_get(std::uint32_t num, std::uint16_t gen) {
  auto result = document.try_get_reference(num, gen);
  (void)document.stream_cache->with([&](StreamCache& c) {
    // The charge is worked out only when the number of streams has changed since the last call,
    // not for every object read.
    if (c.size() == seen_streams) return;
    if (c.size() >= kReaderStreams || charge_streams(c) > kReaderBytes) {
      // The stream that held this object is spared, because neighbouring numbers often lie in the
      // same one and would need it decoded again.
      auto e = document.xref_entry(num);
      if (e && e->kind == xref::XrefEntry::Kind::Compressed && c.contains(e->stream)) {
        auto kept = c[e->stream];
        c.clear();
        c.emplace(e->stream, std::move(kept));
      } else {
        c.clear();
      }
    }
    seen_streams = c.size();
  });
  (void)document.object_cache->with([&](ObjectCache& c) {
    // Clearing does not touch `result`, which holds its own share of the object.
    if (c.map.size() >= kReaderObjects || c.held > kReaderBytes) c.clear();
  });
  return result;
}

// Turns any failure into the null object; callers that need the reason use try_get.
ObjectPtr state::ObjectReader::get(std::uint32_t num, std::uint16_t gen) {
  auto r = try_get(num, gen);
  return r ? *r : object::null_ptr();
}

// The list of numbers is taken once, at the start, and the scan reads through a private reader,
// leaving the shared caches as they are.
state::ObjectScan Document::scan_objects() const { return state::ObjectScan(object_reader(), object_numbers()); }

// Steps through the numbers in the order listed. One that can't be read still comes back, paired
// with a null object, so nullopt means only that the list has ended.
std::optional<std::pair<ObjRef, ObjectPtr>> state::ObjectScan::next() {
  if (at_ >= numbers_.size()) return std::nullopt;
  std::uint32_t n = numbers_[at_++];
  std::uint16_t g = reader_.document.generation(n);
  return std::pair{ObjRef{n, g}, reader_.get(n, g)};
}

}  // namespace document
}  // namespace quarn_cos
