// The document object store: lookups through the overlay, edits, number
// allocation, generation repair and the difference of two copies.

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "quarn_cos/document.hpp"
#include "quarn_cos/parser.hpp"
#include "plain_header.hpp"

namespace quarn_cos::document {

using object::Object;
using object::ObjectPtr;
using object::ObjRef;
using state::Freed;
using state::Slot;
using state::Stored;
using state::StoredDual;
using xref::XrefEntry;

namespace {

const ObjectPtr& slot_object(const Slot& s) {
  if (auto st = std::get_if<Stored>(&s)) return st->object;
  if (auto sd = std::get_if<StoredDual>(&s)) return sd->object;
  return object::null_ptr();
}

std::uint16_t next_gen(std::uint16_t g) { return g == 65535 ? 65535 : static_cast<std::uint16_t>(g + 1); }

// The object header near an index entry's offset: at the offset, then (when
// the file has bytes in front of its header) at offset plus that count.
std::optional<std::pair<std::uint32_t, std::uint16_t>> header_near(std::span<const std::uint8_t> src,
                                                                  std::uint64_t header_offset,
                                                                  std::uint32_t num, std::uint64_t off) {
  if (auto h = Document::indexed_header_reference(src, num, off)) return h;
  if (header_offset != 0 && off <= UINT64_MAX - header_offset)
    return Document::indexed_header_reference(src, num, off + header_offset);
  return std::nullopt;
}

}  // namespace

Document::Document()
    : endstream_index(std::make_shared<parser::EndstreamIndex>()),
      header_candidates(std::make_shared<HeaderCandidates>()),
      source_token(std::make_shared<const state::SourceToken>()),
      xref(std::make_shared<const xref::XrefIndex>()),
      revisions(std::make_shared<const std::vector<xref::Revision>>()),
      suspects(std::make_shared<const Suspects>()),
      headers(std::make_shared<const HeaderMap>()),
      repairs(std::make_shared<const std::vector<std::string>>()),
      object_cache(std::make_shared<state::Locked<state::ObjectCache>>()),
      stream_cache(std::make_shared<state::Locked<state::StreamCache>>()),
      scan_misses(std::make_shared<state::Locked<ScanMisses>>()),
      jbig2_cache(std::make_shared<state::Locked<Jbig2Cache>>()),
      dropped_values(std::make_shared<state::Locked<std::vector<std::string>>>()) {}

std::vector<std::string> Document::values_left_out() const {
  if (!dropped_values) return {};
  auto copy = dropped_values->with([](const std::vector<std::string>& v) { return v; });
  return copy ? std::move(*copy) : std::vector<std::string>{};
}

// ---- reading ----

std::expected<ObjectPtr, CosError> Document::try_get(std::uint32_t num) const {
  auto it = overlay.find(num);
  if (it != overlay.end()) return slot_object(it->second);
  return load(num);
}

std::expected<ObjectPtr, CosError> Document::try_get_reference(std::uint32_t num,
                                                               std::uint16_t generation) const {
  if (!reference_matches(num, generation)) return object::null_ptr();
  return try_get(num);
}

ObjectPtr Document::get(std::uint32_t num, std::uint16_t generation) const {
  auto r = try_get_reference(num, generation);
  return r ? *r : object::null_ptr();
}

ObjectPtr Document::resolve(const Object& obj) const {
  auto r = obj.as_ref();
  if (!r) return std::make_shared<const Object>(obj);
  ObjectPtr cur = get(r->num, r->generation);
  for (int i = 0; i < 32; ++i) {
    auto next = cur->as_ref();
    if (!next) break;
    cur = get(next->num, next->generation);
  }
  return cur;
}

std::optional<object::Dict> Document::dict(const Object& obj) const {
  // A direct object needs no shared copy to be inspected.
  if (!obj.is_ref()) {
    if (auto d = obj.dict_or_stream_dict()) return *d;
    return std::nullopt;
  }
  ObjectPtr p = resolve(obj);
  if (auto d = p->dict_or_stream_dict()) return *d;
  return std::nullopt;
}

std::optional<ObjRef> Document::root() const { return trailer.reference("Root"); }

std::uint16_t Document::generation(std::uint32_t num) const {
  auto it = overlay.find(num);
  if (it != overlay.end()) {
    if (auto st = std::get_if<Stored>(&it->second)) return st->generation;
    if (auto sd = std::get_if<StoredDual>(&it->second)) return sd->generation;
    return std::get<Freed>(it->second).next_generation;
  }
  auto e = xref_entry(num);
  if (e && e->kind != XrefEntry::Kind::Compressed) return e->generation;
  return 0;
}

std::optional<XrefEntry> Document::xref_entry(std::uint32_t num) const {
  return xref->lookup(num, source_bytes());
}

bool Document::reference_matches(std::uint32_t num, std::uint16_t generation) const {
  auto it = overlay.find(num);
  if (it != overlay.end()) {
    if (auto st = std::get_if<Stored>(&it->second)) return st->generation == generation;
    if (auto sd = std::get_if<StoredDual>(&it->second))
      return sd->generation == generation || sd->other_generation == generation;
    return false;
  }
  auto e = xref_entry(num);
  if (!e) return false;
  switch (e->kind) {
    case XrefEntry::Kind::InUse: {
      if (e->generation == generation) return true;
      auto h = header_near(source_bytes(), header_offset, num, e->offset);
      return h && h->second == generation;
    }
    case XrefEntry::Kind::Compressed: return generation == 0;
    case XrefEntry::Kind::Free: return false;
  }
  return false;
}

std::optional<std::uint16_t> Document::alternate_generation(std::uint32_t num,
                                                            std::uint16_t generation) const {
  auto it = overlay.find(num);
  if (it != overlay.end()) {
    if (auto sd = std::get_if<StoredDual>(&it->second))
      return generation == sd->generation ? sd->other_generation : sd->generation;
    return std::nullopt;
  }
  auto e = xref_entry(num);
  if (!e || e->kind != XrefEntry::Kind::InUse) return std::nullopt;
  auto h = header_near(source_bytes(), header_offset, num, e->offset);
  if (!h || h->second == e->generation) return std::nullopt;
  return generation == e->generation ? h->second : e->generation;
}

bool Document::is_edited(std::uint32_t num) const { return overlay.contains(num); }

std::vector<std::uint32_t> Document::modified_objects() const {
  std::vector<std::uint32_t> out;
  out.reserve(overlay.size());
  for (const auto& [n, s] : overlay) out.push_back(n);
  return out;
}

std::vector<std::uint32_t> Document::object_numbers() const {
  std::vector<std::uint32_t> indexed = xref->object_numbers(source_bytes());
  if (overlay.empty()) return indexed;
  std::vector<std::uint32_t> out;
  out.reserve(indexed.size() + overlay.size());
  auto oit = overlay.begin();
  for (auto n : indexed) {
    while (oit != overlay.end() && oit->first < n) {
      if (!std::holds_alternative<Freed>(oit->second)) out.push_back(oit->first);
      ++oit;
    }
    if (oit != overlay.end() && oit->first == n) {
      if (!std::holds_alternative<Freed>(oit->second)) out.push_back(n);
      ++oit;
    } else {
      out.push_back(n);
    }
  }
  for (; oit != overlay.end(); ++oit)
    if (!std::holds_alternative<Freed>(oit->second)) out.push_back(oit->first);
  return out;
}

std::vector<std::uint64_t> Document::revision_ends() const {
  std::vector<std::uint64_t> ends;
  auto src = source_bytes();
  for (const auto& rev : *revisions) {
    std::uint64_t start = rev.offset > UINT64_MAX - header_offset ? UINT64_MAX : rev.offset + header_offset;
    start = std::min<std::uint64_t>(start, src.size());
    if (src.size() - start < 5) continue;
    const void* p = memmem(src.data() + start, src.size() - start, "%%EOF", 5);
    if (!p) continue;
    std::uint64_t end = static_cast<const std::uint8_t*>(p) - src.data() + 5;
    for (int k = 0; k < 2 && end < src.size() && (src[end] == '\r' || src[end] == '\n'); ++k) ++end;
    if (ends.empty() || end > ends.back()) ends.push_back(end);
  }
  return ends;
}

state::ReadState Document::read_state() const { return state::ReadState{trailer, source_token, overlay}; }

bool state::ReadState::matches(const Document& d) const {
  auto tok = token.lock();
  if (!tok || tok != d.source_token) return false;
  if (!(trailer == d.trailer)) return false;
  if (overlay.size() != d.overlay.size()) return false;
  auto a = overlay.begin();
  auto b = d.overlay.begin();
  for (; a != overlay.end(); ++a, ++b) {
    if (a->first != b->first || a->second.index() != b->second.index()) return false;
    if (auto x = std::get_if<Stored>(&a->second)) {
      auto y = std::get_if<Stored>(&b->second);
      if (x->generation != y->generation || x->object != y->object) return false;
    } else if (auto x2 = std::get_if<StoredDual>(&a->second)) {
      auto y2 = std::get_if<StoredDual>(&b->second);
      if (x2->generation != y2->generation || x2->other_generation != y2->other_generation ||
          x2->object != y2->object)
        return false;
    } else if (std::get<Freed>(a->second).next_generation != std::get<Freed>(b->second).next_generation) {
      return false;
    }
  }
  return true;
}

// ---- changing ----

void Document::raise_next(std::uint32_t num) {
  std::uint32_t after = num == 4294967295U ? num : num + 1;
  if (after > next_number) next_number = after;
}

void Document::set(std::uint32_t num, std::uint16_t generation, Object obj) {
  overlay[num] = Stored{generation, std::make_shared<const Object>(adopt(std::move(obj)))};
  raise_next(num);
}

std::expected<void, CosError> Document::set_existing(std::uint32_t num, std::uint16_t generation,
                                                     Object obj) {
  if (!reference_matches(num, generation)) return std::unexpected(CosError::missing(num));
  if (auto g2 = alternate_generation(num, generation)) {
    overlay[num] = StoredDual{generation, *g2, std::make_shared<const Object>(adopt(std::move(obj)))};
    return {};
  }
  set(num, generation, std::move(obj));
  return {};
}

ObjRef Document::add(Object obj) {
  std::uint32_t n = allocate_num();
  overlay[n] = Stored{0, std::make_shared<const Object>(adopt(std::move(obj)))};
  return ObjRef{n, 0};
}

std::expected<void, CosError> Document::update_dict(std::uint32_t num, std::uint16_t generation,
                                                    const std::function<void(object::Dict&)>& edit) {
  Object copy = *get(num, generation);
  object::Dict* d = copy.dict_or_stream_dict_mut();
  if (!d) return std::unexpected(CosError::not_dictionary(ObjRef{num, generation}));
  edit(*d);
  return set_existing(num, generation, std::move(copy));
}

void Document::free(std::uint32_t num, std::uint16_t generation) {
  overlay[num] = Freed{next_gen(generation)};
}

Object Document::adopt(Object obj) const {
  object::Stream* s = obj.as_stream_mut();
  if (!s) return obj;
  const auto& buf = s->data.buffer;
  if (buf && buf == source) return obj;
  std::uint64_t buf_len = buf ? buf->size() : 0;
  if (s->data.view_length() >= buf_len) return obj;
  auto view = s->data.span();
  s->data = bytes::Bytes::from(Buffer(view.begin(), view.end()));
  return obj;
}

std::uint32_t Document::allocate_num() {
  std::uint32_t c = next_number;
  if (c == 0 || c == 4294967295U) c = 1;
  auto src = source_bytes();
  while (xref->lookup(c, src) || overlay.contains(c)) c = c == 4294967294U ? 1 : c + 1;
  raise_next(c);
  return c;
}

void Document::own_object_cache(std::size_t max_objects, std::size_t max_bytes) {
  state::ObjectCache cache;
  // What the shared cache holds was read from the same source: it is kept
  // when it fits, saving the first of the job's readings.
  (void)object_cache->with([&](state::ObjectCache& shared) {
    if (shared.map.size() <= max_objects && shared.held <= max_bytes) {
      cache.map = shared.map;
      cache.held = shared.held;
    }
  });
  cache.max_objects = max_objects;
  cache.max_bytes = max_bytes;
  object_cache = std::make_shared<state::Locked<state::ObjectCache>>(std::move(cache));
}

void Document::set_version(std::string v) { version = std::move(v); }

void Document::note_repair(std::string note) {
  auto list = std::make_shared<std::vector<std::string>>(*repairs);
  list->push_back(std::move(note));
  repairs = std::move(list);
}

std::expected<void, CosError> Document::overlay_changes_from(const Document& other) {
  auto mine = object_numbers();
  auto theirs = other.object_numbers();
  std::vector<std::uint32_t> removed;
  std::set_difference(mine.begin(), mine.end(), theirs.begin(), theirs.end(), std::back_inserter(removed));
  std::vector<std::uint32_t> changed;
  {
    auto my_reader = object_reader();
    auto their_reader = other.object_reader();
    for (auto n : theirs) {
      std::uint16_t w = other.generation(n);
      bool diff = !std::binary_search(mine.begin(), mine.end(), n) || generation(n) != w ||
                  alternate_generation(n, w) != other.alternate_generation(n, w);
      if (!diff) {
        auto a = my_reader.try_get(n, w);
        if (!a) return std::unexpected(a.error());
        auto b = their_reader.try_get(n, w);
        if (!b) return std::unexpected(b.error());
        diff = !(**a == **b);
      }
      if (diff) changed.push_back(n);
    }
  }
  std::vector<std::uint32_t> extra;
  auto src = source_bytes();
  for (auto n : theirs) {
    if (std::binary_search(changed.begin(), changed.end(), n)) continue;
    auto e = xref->lookup(n, src);
    if (e && e->kind == XrefEntry::Kind::Compressed &&
        (std::binary_search(removed.begin(), removed.end(), e->stream) ||
         std::binary_search(changed.begin(), changed.end(), e->stream)))
      extra.push_back(n);
  }
  changed.insert(changed.end(), extra.begin(), extra.end());
  for (auto n : removed) overlay[n] = Freed{next_gen(generation(n))};
  auto reader = other.object_reader();
  for (auto n : changed) {
    std::uint16_t w = other.generation(n);
    auto obj = reader.try_get(n, w);
    if (!obj) return std::unexpected(obj.error());
    if (auto g2 = other.alternate_generation(n, w)) {
      overlay[n] = StoredDual{w, *g2, std::make_shared<const Object>(adopt(**obj))};
      raise_next(n);
    } else {
      set(n, w, **obj);
    }
  }
  trailer = other.trailer;
  return {};
}

// ---- generation repair ----

std::optional<std::pair<std::uint32_t, std::uint16_t>> Document::indexed_header_reference(
    std::span<const std::uint8_t> source, std::uint32_t num, std::uint64_t offset) {
  if (offset > source.size()) return std::nullopt;
  auto window = source.subspan(offset, std::min<std::uint64_t>(128, source.size() - offset));
  if (auto plain = plain_header(window, 0)) {
    if (plain->num != num || plain->generation > 65535) return std::nullopt;
    return std::pair{num, static_cast<std::uint16_t>(plain->generation)};
  }
  parser::Lexer lx(window, 0);
  lx.skip_white();
  auto a = parser::parse_unsigned(lx.token());
  if (!a || *a > 4294967295ULL) return std::nullopt;
  lx.skip_white();
  auto b = parser::parse_unsigned(lx.token());
  if (!b || *b > 65535) return std::nullopt;
  if (*a != num || !lx.eat_keyword("obj")) return std::nullopt;
  return std::pair{num, static_cast<std::uint16_t>(*b)};
}

bool Document::inspect_xref_generation_repair(std::span<const std::uint8_t> source,
                                              std::uint64_t header_offset, std::uint32_t num,
                                              const XrefEntry& entry,
                                              std::unordered_set<std::uint32_t>& noted,
                                              std::vector<std::string>& notes) {
  if (entry.kind != XrefEntry::Kind::InUse || noted.contains(num)) return true;
  auto h = indexed_header_reference(source, num, entry.offset);
  if (!h) {
    if (header_offset == 0 || entry.offset > UINT64_MAX - header_offset) return true;
    h = indexed_header_reference(source, num, entry.offset + header_offset);
  }
  if (!h || h->second == entry.generation) return true;
  if (noted.size() >= 256) {
    notes.push_back("additional xref/header generation disagreements omitted after 256 objects");
    return false;
  }
  noted.insert(num);
  notes.push_back(fmt::format("object {}: xref generation {} disagrees with object header generation {}",
                              num, entry.generation, h->second));
  return true;
}

}  // namespace quarn_cos::document
