#pragma once
// The end of every file (or appended update) the writers produce: the
// cross-reference section in table or stream form, and the file identifier
// in the trailer.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <variant>

#include "quarn_cos/bytes.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_cos::writer {

// One cross-reference row. Free rows never link to a next free object.
struct FreeRow {
  std::uint16_t generation = 0;
  bool operator==(const FreeRow&) const = default;
};
struct InUseRow {
  std::uint16_t generation = 0;
  std::uint64_t offset = 0;
  bool operator==(const InUseRow&) const = default;
};
struct CompressedRow {
  std::uint32_t stream = 0;  // object number of the object stream
  std::uint32_t index = 0;   // position within it
  bool operator==(const CompressedRow&) const = default;
};
using Row = std::variant<FreeRow, InUseRow, CompressedRow>;
using Rows = std::map<std::uint32_t, Row>;

// A row of a classic table; a free row has offset 0.
struct TableRow {
  std::uint64_t offset = 0;
  std::uint16_t generation = 0;
  bool in_use = false;
  bool operator==(const TableRow&) const = default;
};
using TableRows = std::map<std::uint32_t, TableRow>;

using FileId = std::array<std::uint8_t, 16>;

// "xref", the optional free head for object 0, then one subsection per run
// of consecutive numbers.
void write_xref_table(Buffer& out, const TableRows& rows, bool free_head);

// "trailer", the dictionary, "startxref" with `xref_position`, "%%EOF".
void write_table_tail(Buffer& out, const object::Dict& trailer, std::uint64_t xref_position);

// Appends the cross-reference stream as object `num` (its own row added,
// offsets being positions in `out` plus `base_offset`), then "startxref" and
// "%%EOF", and sets /Size = num + 1 in `trailer`. Object 0 gets a free row
// when the trailer has no /Prev and the rows have none.
void write_xref_stream(Buffer& out, std::uint64_t base_offset, object::Dict& trailer, Rows rows,
                       std::uint32_t num);

// Gives the trailer a two-element /ID when it has none, derived from the
// seed and a sample of the source file: the same file saved with the same
// seed always gets the same identifier.
void ensure_id(object::Dict& trailer, std::uint64_t seed, std::span<const std::uint8_t> source);

// The salt of a renewed identifier: the FNV-1a hash of the given salt, or
// an unpredictable value that differs on every call.
std::uint64_t id_salt(const std::optional<FileId>& salt);

// A fresh identifier over the body written so far.
FileId renewed_id(const std::optional<FileId>& salt, std::uint64_t seed, std::span<const std::uint8_t> body);

// Sets /ID to two equal hexadecimal strings holding `id`.
void set_id(object::Dict& trailer, const FileId& id);

}  // namespace quarn_cos::writer
