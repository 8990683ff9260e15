#pragma once
// An incremental update on its own: the bytes a save appends to the file's
// bytes, for a reader that takes the two as one file without joining them.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "quarn_cos/bytes.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_cos/writer.hpp"

namespace quarn_cos::writer {

struct Update {
  // What follows the source's last byte: a line ending where the source
  // lacks one, the objects, their cross-reference section and trailer.
  // Offsets count from the source's first byte.
  Buffer bytes;
  // Every object number the update's section gives an entry, ascending.
  std::vector<std::uint32_t> numbers;
};

// The update write_incremental appends to the source (its result is the
// source followed by `bytes`); none where that writes the document whole.
std::expected<std::optional<Update>, CosError> write_update(const document::Document& document,
                                                            const WriteOptions& options);

}  // namespace quarn_cos::writer
