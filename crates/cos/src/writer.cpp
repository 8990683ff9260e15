#include "quarn_cos/writer.hpp"

#include <fmt/format.h>

#include "quarn_cos/document/page_tree.hpp"
#include "quarn_filters/flate.hpp"
#include "quarn_platform/thread.hpp"

#include <algorithm>
#include <charconv>
#include <deque>
#include <optional>
#include <string_view>

namespace quarn_cos::writer {
namespace {

using document::Document;
using document::state::ObjectReader;
using object::Array;
using object::Dict;
using object::Object;
using object::ObjectPtr;
using object::ObjRef;

constexpr std::uint64_t kMinSaveStreamLimit = 1073741824;
constexpr std::string_view kBinaryMarker = "%\xE2\xE3\xCF\xD3\n";

void append_number(std::string& out, std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

CosError too_many_objects() { return CosError::syntax("too many objects to save", 0); }

// The numbers a save's map and order are made ready for at most: past
// this they grow as any container does.
constexpr std::size_t kReservedObjects = 262144;

struct StoredAs {
  std::uint16_t generation = 0;
  // Held by the document's own edits: keeping it for the write costs
  // nothing.
  bool edited = false;
};

// The generation an object is stored under: its overlay slot's, otherwise
// its cross-reference entry's (0 for compressed or unknown objects).
StoredAs stored_as(const Document& doc, std::uint32_t num) {
  if (auto it = doc.overlay.find(num); it != doc.overlay.end()) {
    if (const auto* s = std::get_if<document::state::Stored>(&it->second)) return {s->generation, true};
    if (const auto* s = std::get_if<document::state::StoredDual>(&it->second)) return {s->generation, true};
  }
  if (doc.xref) {
    if (auto entry = doc.xref->lookup(num, doc.source_bytes())) {
      if (entry->kind != document::xref::XrefEntry::Kind::Compressed) return {entry->generation, false};
    }
  }
  return {};
}

// The stream's bytes before compression: the header, then the objects.
Buffer joined(const ObjectStreamBatch& batch) {
  Buffer all;
  all.reserve(batch.header.size() + batch.data.size());
  all.insert(all.end(), batch.header.begin(), batch.header.end());
  all.insert(all.end(), batch.data.begin(), batch.data.end());
  return all;
}

// An object stream of `count` objects whose header is `header_size` bytes
// long, as object `num`, given its joined bytes compressed as a zlib stream.
void write_packed(std::uint32_t count, std::size_t header_size, std::uint32_t num, Buffer packed, Buffer& out) {
  Dict dict;
  dict.set("Type", Object::name("ObjStm"));
  dict.set("N", Object(count));
  dict.set("First", Object(static_cast<std::int64_t>(header_size)));
  dict.set("Filter", Object::name("FlateDecode"));
  write_indirect(num, 0, Object(object::Stream::from_raw(std::move(dict), std::move(packed))), out);
}

// The batch as object stream `num`, given its joined bytes compressed.
void write_batch(const ObjectStreamBatch& batch, std::uint32_t num, Buffer packed, Buffer& out) {
  write_packed(batch.count, batch.header.size(), num, std::move(packed), out);
}

// Object streams are compressed a group at a time, on a few threads once a
// group holds enough to be worth them, and written in order: the bytes are
// those of compressing one after the other. A group is bounded so that what
// waits uncompressed in memory stays small beside the file being written.
constexpr std::size_t kPackGroupStreams = 64;
constexpr std::size_t kPackGroupBytes = 16777216;
constexpr std::size_t kPackParallelBytes = 262144;
constexpr std::size_t kPackThreads = 4;

// Each batch's bytes compressed, the calling thread taking its share. What
// a compression throws (memory running out) is thrown here, once every
// thread has stopped.
std::vector<Buffer> pack_all(const std::vector<ObjectStreamBatch>& batches, std::size_t bytes) {
  std::vector<Buffer> packed(batches.size());
  quarn_platform::thread::share_out(batches.size(), bytes < kPackParallelBytes ? 1 : kPackThreads, "quarn-save",
                                    [&](std::size_t i) { packed[i] = quarn_filters::flate::encode(joined(batches[i])); });
  return packed;
}

std::string header_version(const Document& doc, bool object_streams) {
  std::string version = doc.version.substr(0, 3);
  if (object_streams && version < std::string("1.5")) version = "1.5";
  return version;
}

// The trailer of the rewritten file: /Root, /Info and /Encrypt first (as
// references to their new numbers), /ID as found, then every other key the
// old trailer carried, renumbered.
Dict new_trailer(const Document& doc, const Dict& old, const RenumberMap& map) {
  Dict trailer;
  if (!map.empty()) {
    for (const char* key : {"Root", "Info", "Encrypt"}) {
      auto ref = old.reference(key);
      if (!ref) continue;
      if (auto it = map.find(*ref); it != map.end()) trailer.set(key, Object(ObjRef{it->second, 0}));
    }
  }
  if (const Object* enc = old.get("Encrypt"); enc && enc->is_dict()) trailer.set("Encrypt", renumber(*enc, map));

  if (const Object* id = old.get("ID")) {
    const Array* direct = id->as_array();
    bool has_ref = !direct;
    if (direct) {
      for (const Object& e : *direct) has_ref = has_ref || e.is_ref();
    }
    if (!has_ref) {
      trailer.set("ID", *id);
    } else {
      Array out;
      ObjectPtr resolved = doc.resolve(*id);
      if (const Array* a = resolved->as_array()) {
        for (std::size_t i = 0; i < a->size() && i < 2; ++i) {
          ObjectPtr e = doc.resolve((*a)[i]);
          out.push_back(e->as_string() ? *e : Object::string("", true));
        }
      }
      trailer.set("ID", Object(std::move(out)));
    }
  }

  for (const auto& [key, value] : old) {
    if (!trailer_key_rewritten(key)) trailer.set(key, renumber(value, map));
  }
  return trailer;
}

}  // namespace

bool trailer_key_rewritten(std::string_view key) {
  static constexpr std::string_view kKeys[] = {"W",     "ID",    "Info",   "Prev",    "Root",       "Size",
                                               "Type",  "Index", "Length", "Filter", "XRefStm", "DecodeParms"};
  for (auto k : kKeys) {
    if (k == key) return true;
  }
  return false;
}

Object renumber(const Object& object, const RenumberMap& map) {
  switch (object.kind()) {
    case Object::Kind::Reference: {
      auto it = map.find(*object.as_ref());
      return it == map.end() ? Object() : Object(ObjRef{it->second, 0});
    }
    case Object::Kind::Array: {
      Array out;
      out.reserve(object.as_array()->size());
      for (const Object& e : *object.as_array()) out.push_back(renumber(e, map));
      return Object(std::move(out));
    }
    case Object::Kind::Dictionary:
      return Object(renumber(*object.as_dict(), map));
    case Object::Kind::Stream: {
      const auto& s = *object.as_stream();
      return Object(object::Stream(renumber(s.dict, map), s.data));
    }
    default:
      return object;
  }
}

Dict renumber(const Dict& dict, const RenumberMap& map) {
  Dict out;
  out.reserve(dict.size());
  for (const auto& [key, value] : dict) out.set(key, renumber(value, map));
  return out;
}

std::expected<ObjectPtr, CosError> reread(ObjectReader& reader, std::uint32_t num, std::uint16_t generation,
                                          bool expect_stream) {
  auto object = reader.try_get(num, generation);
  if (!object) return std::unexpected(object.error());
  const ObjectPtr& o = *object;
  if (!o || o->is_null() || o->is_stream() != expect_stream) {
    return std::unexpected(
        CosError::syntax(fmt::format("object {} read differently while saving; nothing was written", num), 0));
  }
  return o;
}

namespace {

// The save order, with the objects its walk read, by place in the order,
// while they fit `keep_bytes` (of the object cache's estimate; objects the
// document's edits hold cost nothing more): the write takes them from here
// instead of parsing them a second time. Null past the budget, where the
// write reads the object again.
struct Ordered {
  SaveOrder order;
  std::vector<ObjectPtr> read;
};

std::expected<Ordered, CosError> order_reachable(ObjectReader& reader, const Dict& trailer, std::size_t keep_bytes) {
  Ordered ordered;
  SaveOrder& result = ordered.order;
  const Document& doc = reader.document;
  const std::size_t expected = std::min<std::size_t>(doc.next_number, kReservedObjects);
  result.map.reserve(expected);
  result.order.reserve(expected);
  if (keep_bytes > 0) ordered.read.reserve(expected);
  std::size_t kept = 0;
  std::deque<ObjRef> queue;
  auto push = [&](ObjRef r) { queue.push_back(r); };
  for (const char* key : {"Root", "Info", "Encrypt"}) {
    if (auto ref = trailer.reference(key)) queue.push_back(*ref);
  }
  if (const Object* enc = trailer.get("Encrypt"); enc && enc->is_dict()) collect_refs(*enc, push);
  for (const auto& [key, value] : trailer) {
    if (!trailer_key_rewritten(key)) collect_refs(value, push);
  }

  while (!queue.empty()) {
    ObjRef ref = queue.front();
    queue.pop_front();
    if (result.map.contains(ref)) continue;
    ObjectPtr object = reader.get(ref.num, ref.generation);
    if (!object || object->is_null()) continue;
    const StoredAs as = stored_as(doc, ref.num);
    const ObjRef stored{ref.num, as.generation};
    // A reference naming the other generation of an object already
    // numbered leads to that number.
    if (stored != ref) {
      if (auto it = result.map.find(stored); it != result.map.end()) {
        result.map.emplace(ref, it->second);
        continue;
      }
    }
    if (result.count >= 4294967295ULL) return std::unexpected(too_many_objects());
    auto n = static_cast<std::uint32_t>(++result.count);
    result.map.emplace(ref, n);
    if (stored != ref) result.map.emplace(stored, n);
    result.order.push_back({ref.num, stored.generation, object->is_stream()});
    collect_refs(*object, push);
    if (keep_bytes > 0) {
      // One object too large for what is left is read again when written;
      // smaller ones after it are still kept.
      const std::size_t cost = as.edited ? 0 : document::state::held_bytes(*object, doc.source.get(), 0);
      if (cost <= keep_bytes - kept) {
        kept += cost;
        ordered.read.push_back(std::move(object));
      } else {
        ordered.read.emplace_back();
      }
    }
  }
  return ordered;
}

}  // namespace

std::expected<SaveOrder, CosError> full_save_order(ObjectReader& reader, const Dict& trailer) {
  auto ordered = order_reachable(reader, trailer, 0);
  if (!ordered) return std::unexpected(ordered.error());
  return std::move(ordered->order);
}

std::expected<std::unordered_set<std::uint32_t>, CosError> reachable_objects(const Document& document) {
  ObjectReader reader = document.object_reader();
  Dict trailer = reader.document.trailer;
  auto order = full_save_order(reader, trailer);
  if (!order) return std::unexpected(order.error());
  std::unordered_set<std::uint32_t> out;
  for (const auto& e : order->order) out.insert(e.num);
  return out;
}

std::expected<void, CosError> ObjectStreamBatch::flush(std::uint32_t& next_free, Rows& rows, Buffer& out) {
  if (count == 0) return {};
  if (next_free == UINT32_MAX) return std::unexpected(too_many_objects());
  rows[next_free] = InUseRow{0, out.size()};
  write_batch(*this, next_free, quarn_filters::flate::encode(joined(*this)), out);
  ++next_free;
  header.clear();
  data.clear();
  count = 0;
  return {};
}

void hoist_direct_info(Document& document) {
  const Object* info = document.trailer.get("Info");
  if (info == nullptr || !info->is_dict()) return;
  ObjRef ref = document.add(*info);
  document.trailer.set("Info", Object(ref));
}

std::expected<Buffer, CosError> write_full(const Document& document, const WriteOptions& options) {
  if (document.stream_limit < kMinSaveStreamLimit) return std::unexpected(CosError::read_only());

  ObjectReader reader = document.object_reader();
  hoist_direct_info(reader.document);
  stamp_mod_date(reader.document, options.mod_date);

  // The write holds at most as much of what it read as the document's own
  // cache may hold; a document whose cache lock was poisoned keeps nothing.
  std::size_t keep_bytes = 0;
  if (document.object_cache)
    (void)document.object_cache->with([&](document::state::ObjectCache& c) { keep_bytes = c.max_bytes; });
  const Dict old_trailer = reader.document.trailer;
  auto saved = order_reachable(reader, old_trailer, keep_bytes);
  if (!saved) return std::unexpected(saved.error());
  const SaveOrder& order = saved->order;
  // Each object as the ordering read it, let go once written; one the
  // ordering could not keep is read again and must read as it did then.
  auto object_at = [&](std::size_t at, const SaveEntry& e) -> std::expected<ObjectPtr, CosError> {
    if (at < saved->read.size() && saved->read[at]) return std::move(saved->read[at]);
    return reread(reader, e.num, e.generation, e.is_stream);
  };

  const std::string header =
      "%PDF-" + header_version(document, options.object_streams) + "\n" + std::string(kBinaryMarker);
  Buffer out;
  // The rewrite is about the size of the file it was read from; reserving
  // that spares the copies of a growing buffer.
  out.reserve(header.size() + document.source_bytes().size());
  out.insert(out.end(), header.begin(), header.end());

  // Each node of the page tree is written with the count of the pages
  // below it, whatever count the file claimed.
  const auto counts = document::page_tree::counts(reader.document);
  auto counted = [&](const SaveEntry& e, const ObjectPtr& object) -> ObjectPtr {
    auto it = counts.find(e.num);
    if (it == counts.end()) return object;
    auto fixed = document::page_tree::with_count(*object, it->second);
    return fixed ? std::make_shared<const Object>(std::move(*fixed)) : object;
  };

  Rows rows;
  // The objects left for the object streams, by place in the order (their
  // new number less one).
  std::vector<std::uint32_t> noted;
  if (options.object_streams) {
    for (std::uint32_t at = 0; at < order.order.size(); ++at)
      if (!order.order[at].is_stream) noted.push_back(at);
  }

  // The object streams are made first and compressed while the other
  // objects are written before them: a group compressed as soon as it is
  // full (what waits uncompressed stays bounded), the last one on helper
  // threads in the background. The bytes are those of writing every object
  // in order; a failure is answered as that order meets it: an object
  // written directly first, then too many objects, then the streams'.
  struct Packed {
    std::uint32_t count = 0;
    std::size_t header_size = 0;
    Buffer bytes;
  };
  std::vector<Packed> packed;
  std::vector<ObjectStreamBatch> waiting;
  std::size_t waiting_bytes = 0;
  std::vector<Buffer> last_packed;
  std::optional<quarn_platform::thread::SharedWork> background;
  std::optional<CosError> streams_failed;
  auto keep_packed = [&](std::vector<Buffer> bytes) {
    for (std::size_t i = 0; i < waiting.size(); ++i)
      packed.push_back(Packed{waiting[i].count, waiting[i].header.size(), std::move(bytes[i])});
  };
  if (options.object_streams) {
    const std::uint64_t first_stream = std::uint64_t{order.count} + 1;
    ObjectStreamBatch batch;
    auto close_batch = [&] {
      if (batch.count == 0) return;
      waiting_bytes += batch.header.size() + batch.data.size();
      waiting.push_back(std::move(batch));
      batch = ObjectStreamBatch{};
      if (waiting.size() >= kPackGroupStreams || waiting_bytes >= kPackGroupBytes) {
        keep_packed(pack_all(waiting, waiting_bytes));
        waiting.clear();
        waiting_bytes = 0;
      }
    };
    Buffer scratch;
    for (const std::uint32_t at : noted) {
      const SaveEntry& e = order.order[at];
      const std::uint32_t num = at + 1;
      auto object = object_at(at, e);
      if (!object) {
        streams_failed = object.error();
        break;
      }
      scratch.clear();
      serialize_renumbered(*counted(e, *object), order.map, scratch);
      if (batch.count > 0 && batch.data.size() + scratch.size() > kObjectStreamData) close_batch();
      append_number(batch.header, num);
      batch.header += ' ';
      append_number(batch.header, batch.data.size());
      batch.header += ' ';
      batch.data.insert(batch.data.end(), scratch.begin(), scratch.end());
      batch.data.push_back('\n');
      // Past the last number the write refuses the save.
      const std::uint64_t stream = first_stream + packed.size() + waiting.size();
      rows[num] = CompressedRow{static_cast<std::uint32_t>(std::min<std::uint64_t>(stream, UINT32_MAX)), batch.count};
      ++batch.count;
      if (batch.count >= kObjectsPerStream || batch.data.size() > kObjectStreamData) close_batch();
    }
    if (!streams_failed) {
      close_batch();
      last_packed.resize(waiting.size());
      if (waiting_bytes >= kPackParallelBytes) {
        background.emplace(waiting.size(), kPackThreads, "quarn-save", [&](std::size_t i) {
          last_packed[i] = quarn_filters::flate::encode(joined(waiting[i]));
        });
      } else {
        for (std::size_t i = 0; i < waiting.size(); ++i) last_packed[i] = quarn_filters::flate::encode(joined(waiting[i]));
      }
    }
  }

  std::uint32_t new_num = 0;
  for (const SaveEntry& e : order.order) {
    ++new_num;
    if (options.object_streams && !e.is_stream) continue;
    auto object = object_at(new_num - 1, e);
    if (!object) return std::unexpected(object.error());
    rows[new_num] = InUseRow{0, out.size()};
    write_indirect_renumbered(new_num, *counted(e, *object), order.map, out);
  }
  if (order.count > kMaxObjectsPerFile) return std::unexpected(too_many_objects());
  auto next_free = static_cast<std::uint32_t>(order.count + 1);
  if (streams_failed) return std::unexpected(*streams_failed);

  if (options.object_streams) {
    if (background) background->finish();
    keep_packed(std::move(last_packed));
    waiting.clear();
    for (auto& p : packed) {
      if (next_free == UINT32_MAX) return std::unexpected(too_many_objects());
      rows[next_free] = InUseRow{0, out.size()};
      write_packed(p.count, p.header_size, next_free, std::move(p.bytes), out);
      ++next_free;
    }
  }

  Dict trailer = new_trailer(reader.document, old_trailer, order.map);
  ensure_id(trailer, options.id_seed, document.source_bytes());
  if (document.renew_id) set_id(trailer, renewed_id(options.id_salt, options.id_seed, out));

  if (options.object_streams) {
    write_xref_stream(out, 0, trailer, std::move(rows), next_free);
  } else {
    trailer.set("Size", Object(static_cast<std::int64_t>(next_free)));
    TableRows table;
    for (const auto& [num, row] : rows) {
      if (const auto* u = std::get_if<InUseRow>(&row)) table[num] = TableRow{u->offset, u->generation, true};
    }
    const std::uint64_t position = out.size();
    write_xref_table(out, table, true);
    write_table_tail(out, trailer, position);
  }
  return out;
}

}  // namespace quarn_cos::writer
