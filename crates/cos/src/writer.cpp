#include "quarn_cos/writer.hpp"

#include <fmt/format.h>

#include "quarn_cos/document/page_tree.hpp"

#include <charconv>
#include <deque>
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

// The generation an object is stored under: its overlay slot's, otherwise
// its cross-reference entry's (0 for compressed or unknown objects).
std::uint16_t stored_generation(const Document& doc, std::uint32_t num) {
  if (auto it = doc.overlay.find(num); it != doc.overlay.end()) {
    if (const auto* s = std::get_if<document::state::Stored>(&it->second)) return s->generation;
    if (const auto* s = std::get_if<document::state::StoredDual>(&it->second)) return s->generation;
  }
  if (doc.xref) {
    if (auto entry = doc.xref->lookup(num, doc.source_bytes())) {
      if (entry->kind != document::xref::XrefEntry::Kind::Compressed) return entry->generation;
    }
  }
  return 0;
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

std::expected<SaveOrder, CosError> full_save_order(ObjectReader& reader, const Dict& trailer) {
  SaveOrder result;
  std::deque<ObjRef> queue;
  auto push = [&](ObjRef r) { queue.push_back(r); };
  for (const char* key : {"Root", "Info", "Encrypt"}) {
    if (auto ref = trailer.reference(key)) queue.push_back(*ref);
  }
  if (const Object* enc = trailer.get("Encrypt"); enc && enc->is_dict()) collect_refs(*enc, push);
  for (const auto& [key, value] : trailer) {
    if (!trailer_key_rewritten(key)) collect_refs(value, push);
  }

  const Document& doc = reader.document;
  while (!queue.empty()) {
    ObjRef ref = queue.front();
    queue.pop_front();
    if (result.map.contains(ref)) continue;
    ObjectPtr object = reader.get(ref.num, ref.generation);
    if (!object || object->is_null()) continue;
    ObjRef stored{ref.num, stored_generation(doc, ref.num)};
    if (auto it = result.map.find(stored); it != result.map.end()) {
      result.map[ref] = it->second;
      continue;
    }
    if (result.count >= 4294967295ULL) return std::unexpected(too_many_objects());
    auto n = static_cast<std::uint32_t>(++result.count);
    result.map[ref] = n;
    result.map[stored] = n;
    result.order.push_back({ref.num, stored.generation, object->is_stream()});
    collect_refs(*object, push);
  }
  return result;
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
  Buffer all;
  all.reserve(header.size() + data.size());
  all.insert(all.end(), header.begin(), header.end());
  all.insert(all.end(), data.begin(), data.end());
  Dict dict;
  dict.set("Type", Object::name("ObjStm"));
  dict.set("N", Object(count));
  dict.set("First", Object(static_cast<std::int64_t>(header.size())));
  object::Stream stream = object::Stream::flate(std::move(dict), all);
  rows[next_free] = InUseRow{0, out.size()};
  write_indirect(next_free, 0, Object(std::move(stream)), out);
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

  const Dict old_trailer = reader.document.trailer;
  auto saved = full_save_order(reader, old_trailer);
  if (!saved) return std::unexpected(saved.error());
  const SaveOrder& order = *saved;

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
  struct Noted {
    std::uint32_t new_num;
    std::uint32_t num;
    std::uint16_t generation;
  };
  std::vector<Noted> noted;
  std::uint32_t new_num = 0;
  for (const SaveEntry& e : order.order) {
    ++new_num;
    if (options.object_streams && !e.is_stream) {
      noted.push_back({new_num, e.num, e.generation});
      continue;
    }
    auto object = reread(reader, e.num, e.generation, e.is_stream);
    if (!object) return std::unexpected(object.error());
    rows[new_num] = InUseRow{0, out.size()};
    write_indirect_renumbered(new_num, *counted(e, *object), order.map, out);
  }
  if (order.count > kMaxObjectsPerFile) return std::unexpected(too_many_objects());
  auto next_free = static_cast<std::uint32_t>(order.count + 1);

  if (options.object_streams) {
    ObjectStreamBatch batch;
    Buffer scratch;
    for (const Noted& n : noted) {
      auto object = reread(reader, n.num, n.generation, false);
      if (!object) return std::unexpected(object.error());
      scratch.clear();
      serialize_renumbered(*counted(SaveEntry{n.num, n.generation, false}, *object), order.map, scratch);
      if (batch.count > 0 && batch.data.size() + scratch.size() > kObjectStreamData) {
        if (auto r = batch.flush(next_free, rows, out); !r) return std::unexpected(r.error());
      }
      append_number(batch.header, n.new_num);
      batch.header += ' ';
      append_number(batch.header, batch.data.size());
      batch.header += ' ';
      batch.data.insert(batch.data.end(), scratch.begin(), scratch.end());
      batch.data.push_back('\n');
      rows[n.new_num] = CompressedRow{next_free, batch.count};
      ++batch.count;
      if (batch.count >= kObjectsPerStream || batch.data.size() > kObjectStreamData) {
        if (auto r = batch.flush(next_free, rows, out); !r) return std::unexpected(r.error());
      }
    }
    if (auto r = batch.flush(next_free, rows, out); !r) return std::unexpected(r.error());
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
