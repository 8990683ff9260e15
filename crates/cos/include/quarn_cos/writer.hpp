#pragma once
// Turning a document into the bytes of a PDF file: a full rewrite of the
// reachable objects (renumbered breadth first, optionally packed into object
// streams), or an incremental update appended to the bytes the document was
// opened from. Neither changes the caller's document.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quarn_cos/bytes.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_cos/serialize.hpp"
#include "quarn_cos/xref_out.hpp"

namespace quarn_cos::writer {

struct WriteOptions {
  // The /ModDate text, already formatted (pdf_date); absent: not touched.
  std::optional<std::string> mod_date;
  // Mixed into every /ID the writers make.
  std::uint64_t id_seed = 0;
  // Full writer: pack non-stream objects into object streams and write a
  // cross-reference stream.
  bool object_streams = false;
  // Incremental writer: leave out new objects that nothing reaches.
  bool skip_unlinked = false;
  // Salt of a renewed identifier; absent: a fresh random one per save.
  std::optional<FileId> id_salt;
};

// The seed every save of the system passes, so that saving the same opened
// file twice gives the same made identifier.
inline constexpr std::uint64_t kDefaultIdSeed = 0x51554152'4E494431ULL;

inline constexpr std::uint64_t kMaxObjectsPerFile = 4294967294ULL;
inline constexpr std::uint32_t kObjectsPerStream = 100;
inline constexpr std::size_t kObjectStreamData = 0x7FFFFF;

struct SaveEntry {
  std::uint32_t num = 0;
  std::uint16_t generation = 0;  // as stored
  bool is_stream = false;
  bool operator==(const SaveEntry&) const = default;
};

struct SaveOrder {
  // Both the generation a reference names and the stored one lead to the
  // same new number.
  RenumberMap map;
  std::vector<SaveEntry> order;
  std::uint64_t count = 0;
};

std::expected<Buffer, CosError> write_full(const document::Document& document, const WriteOptions& options);

std::expected<SaveOrder, CosError> full_save_order(document::state::ObjectReader& reader,
                                                   const object::Dict& trailer);

// The old numbers of the objects a full rewrite would keep.
std::expected<std::unordered_set<std::uint32_t>, CosError> reachable_objects(const document::Document& document);

// Hands every reference inside `object` to `fn`, depth first: array elements
// in order, dictionary (and stream dictionary) values in entry order.
template <typename F>
void collect_refs(const object::Object& object, F&& fn) {
  switch (object.kind()) {
    case object::Object::Kind::Reference:
      fn(*object.as_ref());
      break;
    case object::Object::Kind::Array:
      for (const auto& e : *object.as_array()) collect_refs(e, fn);
      break;
    case object::Object::Kind::Dictionary:
      for (const auto& [k, v] : *object.as_dict()) collect_refs(v, fn);
      break;
    case object::Object::Kind::Stream:
      for (const auto& [k, v] : object.as_stream()->dict) collect_refs(v, fn);
      break;
    default:
      break;
  }
}

// References found in the map point at their new number (generation 0);
// any other reference becomes null.
object::Object renumber(const object::Object& object, const RenumberMap& map);
object::Dict renumber(const object::Dict& dict, const RenumberMap& map);

std::expected<object::ObjectPtr, CosError> reread(document::state::ObjectReader& reader, std::uint32_t num,
                                                  std::uint16_t generation, bool expect_stream);

// Trailer keys the full writer writes itself or drops (cross-reference
// keys, /Root, /Info, /ID, /Size); every other key is carried over.
bool trailer_key_rewritten(std::string_view key);

// The objects collected for the next object stream.
struct ObjectStreamBatch {
  std::string header;  // "num offset " per object
  Buffer data;         // the objects, each followed by LF
  std::uint32_t count = 0;

  // Writes the batch as an object stream under `next_free` (then advanced)
  // and empties it; an empty batch writes nothing.
  std::expected<void, CosError> flush(std::uint32_t& next_free, Rows& rows, Buffer& out);
};

std::expected<Buffer, CosError> write_incremental(const document::Document& document, const WriteOptions& options);

// New objects (not in the file's index) that nothing reachable from the
// trailer or from a changed existing object refers to.
std::unordered_set<std::uint32_t> unlinked_additions(const document::Document& document);

// When the trailer holds /Info as a direct dictionary, moves it into a new
// object and points /Info at it, so that neither the full writer (which
// carries /Info only as a reference) nor the date stamp (which replaces a
// direct /Info) loses its entries. The writers call it on their own copy.
void hoist_direct_info(document::Document& document);

}  // namespace quarn_cos::writer
