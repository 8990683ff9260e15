#pragma once
// The object-layer document: a shared, read-only parsed source plus the
// edits of one copy (the overlay). Copies are cheap and may be read on
// several threads at once; edits need exclusive access to one copy.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_cos/bytes.hpp"
#include "quarn_cos/document/page_tree.hpp"
#include "quarn_cos/document/reader.hpp"
#include "quarn_cos/document/state.hpp"
#include "quarn_cos/document/xref.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_cos/parser.hpp"

namespace quarn_cos::document {

namespace state {
class ObjectReader;
class ObjectScan;
}  // namespace state

inline constexpr std::uint64_t kStreamLimit = 1073741824;  // 1 GiB
inline constexpr std::size_t kMaxDroppedNotes = 32;

// The file's "%PDF-" header, as opening reads it: where it starts within
// the first 1024 bytes and the version text after it (at most three bytes,
// white space trimmed). None without a header there.
struct Header {
  std::uint64_t offset = 0;
  std::string version;
};
std::optional<Header> find_header(std::span<const std::uint8_t> bytes);

using Suspects = std::vector<std::pair<std::uint64_t, std::uint32_t>>;
using HeaderMap = std::map<std::uint32_t, std::pair<std::uint64_t, std::uint16_t>>;
using ScanMisses = std::unordered_set<std::uint32_t>;
using Jbig2Cache = std::unordered_map<std::uint32_t, std::shared_ptr<const quarn_cos::Contents>>;

// Where each object number could begin an object header in one source,
// found by one scan on first use: the places the whole-file search for a
// number has to try, so that searching for many missing numbers costs one
// pass over the file instead of one pass each.
class HeaderCandidates {
 public:
  const std::vector<std::uint64_t>* find(std::span<const std::uint8_t> source, std::uint32_t num);

 private:
  std::once_flag once_;
  std::unordered_map<std::uint32_t, std::vector<std::uint64_t>> positions_;
};

class Document {
 public:
  // ---- Opening ----
  static std::expected<Document, CosError> open(SharedBuffer bytes);
  static std::expected<Document, CosError> open_with_stream_limit(SharedBuffer bytes,
                                                                  std::uint64_t limit);
  static std::expected<Document, CosError> open_as(SharedBuffer bytes, std::uint64_t limit);
  // An empty document: page tree root as 1 0, catalog as 2 0.
  static Document new_empty();
  // Refuses a document whose /Encrypt names a dictionary or stream; drops an
  // /Encrypt that leads nowhere, with a note.
  std::expected<void, CosError> reject_encryption(const object::Object& value,
                                                  std::vector<std::string>& notes);
  bool full_save_required() const;

  // ---- Reading (never changes the document, except through the caches) ----
  object::ObjectPtr get(std::uint32_t num, std::uint16_t generation) const;
  object::ObjectPtr get(object::ObjRef ref) const { return get(ref.num, ref.generation); }
  std::expected<object::ObjectPtr, CosError> try_get_reference(std::uint32_t num,
                                                               std::uint16_t generation) const;
  std::expected<object::ObjectPtr, CosError> try_get(std::uint32_t num) const;
  object::ObjectPtr resolve(const object::Object& object) const;
  std::optional<object::Dict> dict(const object::Object& object) const;
  std::optional<object::ObjRef> root() const;
  std::uint16_t generation(std::uint32_t num) const;
  std::optional<xref::XrefEntry> xref_entry(std::uint32_t num) const;
  bool reference_matches(std::uint32_t num, std::uint16_t generation) const;
  std::optional<std::uint16_t> alternate_generation(std::uint32_t num,
                                                    std::uint16_t generation) const;
  bool is_edited(std::uint32_t num) const;
  std::vector<std::uint32_t> modified_objects() const;
  std::vector<std::uint32_t> object_numbers() const;
  std::vector<std::uint64_t> revision_ends() const;
  state::ReadState read_state() const;
  // The pages the opening found, while this copy still reads the tree as
  // opened (no object edited, the same catalog, a stream limit that reads
  // what the walk read); none otherwise, when a walk must read the tree.
  const page_tree::PageList* pages_as_opened() const;

  // ---- Changing ----
  void set(std::uint32_t num, std::uint16_t generation, object::Object object);
  std::expected<void, CosError> set_existing(std::uint32_t num, std::uint16_t generation,
                                             object::Object object);
  object::ObjRef add(object::Object object);
  std::expected<void, CosError> update_dict(std::uint32_t num, std::uint16_t generation,
                                            const std::function<void(object::Dict&)>& edit);
  void free(std::uint32_t num, std::uint16_t generation);
  object::Object adopt(object::Object object) const;
  std::uint32_t allocate_num();
  // This copy, and the copies made from it, read through a cache of their
  // own that holds up to `max_objects` objects of about `max_bytes` in all,
  // instead of the cache every copy of the source shares; it starts with
  // what that one holds.
  void own_object_cache(std::size_t max_objects, std::size_t max_bytes);
  void set_version(std::string version);
  void note_repair(std::string note);
  // The sentences of dropped_values: the objects read so far, by any copy,
  // with a value left out.
  std::vector<std::string> values_left_out() const;
  std::expected<void, CosError> overlay_changes_from(const Document& other);
  Document clone() const { return *this; }

  // ---- Used by opening ----
  static bool inspect_xref_generation_repair(std::span<const std::uint8_t> source,
                                             std::uint64_t header_offset, std::uint32_t num,
                                             const xref::XrefEntry& entry,
                                             std::unordered_set<std::uint32_t>& noted,
                                             std::vector<std::string>& notes);
  static std::optional<std::pair<std::uint32_t, std::uint16_t>> indexed_header_reference(
      std::span<const std::uint8_t> source, std::uint32_t num, std::uint64_t offset);

  // ---- Cross-reference sections and chain ----
  // An empty optional: the section is not representable compactly and must
  // be read fully.
  static std::expected<std::optional<xref::CompactSection>, CosError> read_compact_section(
      const xref::SectionSource& source, std::uint64_t offset);
  static std::expected<xref::SectionTrailer, CosError> read_section(
      const xref::SectionSource& source, std::uint64_t offset, xref::EntryMap& entries,
      std::vector<std::uint32_t>& suspects, std::uint64_t& counter, std::vector<std::string>& notes);
  static std::expected<reader::XrefChain, CosError> read_xref_chain(
      const xref::SectionSource& source, std::vector<std::string>& notes);
  // The compact pass alone; none when the file needs the full pass.
  static std::optional<reader::XrefChain> read_compact_xref_chain(const xref::SectionSource& source,
                                                                  std::vector<std::string>& notes);
  // Whether a candidate trailer's /Root leads to a dictionary: none when it
  // does not, else (looks like a catalog, position).
  std::optional<std::pair<bool, std::uint64_t>> reconstruct(std::uint64_t position,
                                                            const object::Dict& candidate) const;

  // ---- Lazy loading, object streams, caches ----
  std::expected<state::ObjStmPtr, CosError> objstm(std::uint32_t stream_num) const;
  std::optional<std::tuple<std::uint32_t, std::uint16_t, object::Object>> scan_for(
      std::uint32_t num) const;
  std::expected<void, CosError> evict_editor_cache_if_over_budget(
      state::Locked<state::ObjectCache>& cache, std::uint32_t keep) const;
  std::expected<void, CosError> evict_editor_streams_if_over_budget(
      state::Locked<state::StreamCache>& cache, std::uint32_t keep) const;
  state::ObjectReader object_reader() const;
  state::ObjectScan scan_objects() const;
  // The stream itself, or a copy whose /DecodeParms is direct.
  object::Stream with_direct_parms(const object::Stream& stream) const;

  // The source bytes as a span (empty for a new document).
  std::span<const std::uint8_t> source_bytes() const {
    return source ? std::span<const std::uint8_t>(*source) : std::span<const std::uint8_t>();
  }

  // ---- Fields ----
  SharedBuffer source;
  std::shared_ptr<parser::EndstreamIndex> endstream_index;
  std::shared_ptr<HeaderCandidates> header_candidates;
  std::shared_ptr<const state::SourceToken> source_token;
  std::shared_ptr<const xref::XrefIndex> xref;
  object::Dict trailer;
  std::shared_ptr<const std::vector<xref::Revision>> revisions;
  std::shared_ptr<const Suspects> suspects;
  std::shared_ptr<const HeaderMap> headers;
  std::shared_ptr<const std::vector<std::string>> repairs;
  std::shared_ptr<state::Locked<state::ObjectCache>> object_cache;
  // A private reader's: the cache of the copy it was made from, looked in
  // before an object is parsed again, never filled.
  std::shared_ptr<state::Locked<state::ObjectCache>> read_through;
  std::shared_ptr<state::Locked<state::StreamCache>> stream_cache;
  std::shared_ptr<state::Locked<ScanMisses>> scan_misses;
  std::shared_ptr<state::Locked<Jbig2Cache>> jbig2_cache;
  // One sentence per object read with a value left out because it nests
  // too deep or could not be read (at most kMaxDroppedNotes), shared by
  // every copy of the document: opening adds those its own reading met to
  // the repair notes.
  std::shared_ptr<state::Locked<std::vector<std::string>>> dropped_values;
  std::shared_ptr<const page_tree::PageList> opened_pages;
  state::Overlay overlay;
  std::string version = "1.7";
  std::uint64_t stream_limit = kStreamLimit;
  std::uint64_t header_offset = 0;
  std::uint32_t next_number = 1;
  bool needs_full_save = false;
  bool renew_id = false;

 private:
  Document();
  // next_number becomes num + 1 (saturating) when that is larger.
  void raise_next(std::uint32_t num);
  std::expected<object::ObjectPtr, CosError> load(std::uint32_t num) const;
  std::expected<object::Object, CosError> load_uncached(std::uint32_t num, bool& cacheable) const;
  friend class state::ObjectReader;
};

namespace state {

// A private reader over a copy of a document with small caches of its own,
// for passes that read every object once (saving, scanning).
class ObjectReader {
 public:
  explicit ObjectReader(Document document);
  std::expected<object::ObjectPtr, CosError> try_get(std::uint32_t num, std::uint16_t generation);
  object::ObjectPtr get(std::uint32_t num, std::uint16_t generation);

  Document document;
  std::size_t seen_streams = 0;
};

// Every object of a document in ascending number order, read through a
// private reader.
class ObjectScan {
 public:
  ObjectScan(ObjectReader reader, std::vector<std::uint32_t> numbers)
      : reader_(std::move(reader)), numbers_(std::move(numbers)) {}
  std::optional<std::pair<object::ObjRef, object::ObjectPtr>> next();

 private:
  ObjectReader reader_;
  std::vector<std::uint32_t> numbers_;
  std::size_t at_ = 0;
};

}  // namespace state
}  // namespace quarn_cos::document
