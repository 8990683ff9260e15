#pragma once
// The object headers the page tree walk's glances read, kept for the
// opening's check of every object's header against its index entry: the
// pages of a large file are most of its objects, and their headers are then
// not read a second time.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quarn_cos::document {
class Document;
}

namespace quarn_cos::document::headers_seen {

// A header written "num gen obj" as plain_header reads it, at `offset`.
struct Header {
  std::uint32_t num = 0;
  std::uint32_t generation = 0;
  std::uint64_t offset = 0;
};

// The headers found, ascending by the number of the object whose index
// entry placed each (`entry_num`), one for each such object.
struct Seen {
  struct Entry {
    std::uint32_t entry_num = 0;
    Header header;
  };
  std::vector<Entry> entries;
};

// page_tree::repair, keeping in `seen` the plain headers its glances taken
// ahead read of the pages, each where its index entry placed it.
void repair_noting(Document& document, std::vector<std::string>& notes, Seen* seen);

// What Document::indexed_header_reference(source, num, offset) answers,
// told from a plain header read at `offset`: none when that header names
// another object or a generation past 65535.
inline std::optional<std::uint16_t> generation_of(const Header& header, std::uint32_t num) {
  if (header.num != num || header.generation > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(header.generation);
}

}  // namespace quarn_cos::document::headers_seen
