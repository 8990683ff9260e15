#pragma once
// The cross-reference index of an opened document.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "quarn_cos/bytes.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_cos/parser.hpp"

namespace quarn_cos::document::xref {

struct XrefEntry {
  enum class Kind : std::uint16_t { Free, InUse, Compressed };

  Kind kind = Kind::Free;
  std::uint16_t generation = 0;  // Free, InUse
  std::uint64_t offset = 0;      // InUse
  std::uint32_t stream = 0;      // Compressed
  std::uint32_t index = 0;       // Compressed

  static XrefEntry free(std::uint16_t generation) { return {Kind::Free, generation, 0, 0, 0}; }
  static XrefEntry in_use(std::uint64_t offset, std::uint16_t generation) {
    return {Kind::InUse, generation, offset, 0, 0};
  }
  static XrefEntry compressed(std::uint32_t stream, std::uint32_t index) {
    return {Kind::Compressed, 0, 0, stream, index};
  }

  bool operator==(const XrefEntry& o) const {
    if (kind != o.kind) return false;
    switch (kind) {
      case Kind::Free: return generation == o.generation;
      case Kind::InUse: return offset == o.offset && generation == o.generation;
      case Kind::Compressed: return stream == o.stream && index == o.index;
    }
    return false;
  }
};

struct XrefRange {
  std::uint64_t start = 0;
  std::uint64_t stride = 0;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

struct XrefSection {
  std::vector<XrefRange> ranges;
  // Decoded data of a stream section; absent for a table.
  std::shared_ptr<const quarn_cos::Contents> data;
  std::uint8_t widths[3] = {0, 0, 0};
  std::uint64_t entry_count = 0;
  std::uint32_t max_number = 0;
  bool any_entry = false;
  bool renumbered = false;

  bool is_stream() const { return data != nullptr; }
  std::optional<XrefEntry> lookup(std::uint32_t num, std::span<const std::uint8_t> source) const;
  void extend_numbers(std::vector<std::uint32_t>& out) const;
  bool has_any_entry() const;
  // Calls fn(num, entry) for every usable entry, range by range, ascending
  // within a range.
  template <typename F>
  void for_each(std::span<const std::uint8_t> source, F&& fn) const {
    for (const auto& r : ranges)
      for (std::uint64_t i = 0; i < r.count; ++i) {
        auto n = static_cast<std::uint32_t>(r.first + i);
        if (auto e = lookup(n, source)) fn(n, *e);
      }
  }
};

struct XrefRevisionSection {
  XrefSection section;
  // The /XRefStm stream of a hybrid file's table.
  std::optional<XrefSection> stream;
};

struct Revision {
  std::uint64_t offset = 0;
  bool is_stream = false;
  bool relative_to_header = false;
  bool operator==(const Revision&) const = default;
};

using EntryMap = std::map<std::uint32_t, XrefEntry>;

class XrefIndex {
 public:
  struct Sections {
    // Newest revision first.
    std::vector<XrefRevisionSection> sections;
    std::uint32_t max_number = 0;
    bool any_entry = false;
  };
  struct Map {
    std::shared_ptr<const EntryMap> entries;
    std::shared_ptr<const std::vector<std::string>> notes;
  };

  XrefIndex() : form(empty_map()) {}
  explicit XrefIndex(Sections s) : form(std::move(s)) {}
  explicit XrefIndex(Map m) : form(std::move(m)) {}

  static XrefIndex empty() { return XrefIndex(); }
  static XrefIndex from_map(EntryMap entries, std::vector<std::string> notes = {});

  std::optional<XrefEntry> lookup(std::uint32_t num, std::span<const std::uint8_t> source) const;
  std::vector<std::uint32_t> object_numbers(std::span<const std::uint8_t> source) const;
  // The highest object number the index knows (0 when empty).
  std::uint32_t max_number() const;

  const Sections* sections() const { return std::get_if<Sections>(&form); }
  const Map* map() const { return std::get_if<Map>(&form); }

  std::variant<Sections, Map> form;

 private:
  static Map empty_map();
};

// What the section readers need of the document being opened.
struct SectionSource {
  std::span<const std::uint8_t> bytes;
  const SharedBuffer* source = nullptr;  // the same bytes, shared (stream data then views it)
  std::uint64_t stream_limit = 1073741824;
  std::uint64_t header_offset = 0;
  parser::EndstreamIndex* endstreams = nullptr;
};

// A section read compactly, with its trailer dictionary.
struct CompactSection {
  XrefSection section;
  object::Dict trailer;
  bool is_stream = false;
};

// The trailer dictionary of a section read fully.
struct SectionTrailer {
  object::Dict trailer;
  bool is_stream = false;
};

}  // namespace quarn_cos::document::xref
