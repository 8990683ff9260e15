#pragma once
// A byte allowance shared by the stream decodes of one operation (256 MiB
// for one page's content).

#include <array>
#include <cstdint>
#include <expected>
#include <set>

#include "quarn_cos/bytes.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_cos::budget {

class DecodeBudget {
 public:
  using CountedDecode = object::Stream::Counted (object::Stream::*)(std::uint64_t) const;

  static DecodeBudget new_(std::uint64_t total, std::uint64_t count);
  static DecodeBudget page();

  std::expected<Buffer, CosError> charge(const object::Stream& stream, std::uint64_t limit,
                                         CountedDecode decode);
  std::expected<Buffer, CosError> decode(const object::Stream& stream);
  std::expected<Buffer, CosError> decode_strict(const object::Stream& stream);
  std::expected<Buffer, CosError> decode_within(const object::Stream& stream, std::uint64_t limit);

  // Kept for the budget's holder; the decodes never consult them.
  std::set<std::array<std::uint8_t, 8>> seen;
  std::uint64_t total = 0;
  std::uint64_t remaining = 0;
  std::uint64_t count = 0;
};

}  // namespace quarn_cos::budget
