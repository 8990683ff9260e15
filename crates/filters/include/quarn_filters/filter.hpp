#pragma once
// The filter vocabulary shared by decoding and encoding: a filter kind, the
// decode parameters of one chain entry, and a chain.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn_filters {

enum class FilterKind : std::uint8_t {
  Flate,
  LZW,
  ASCIIHex,
  ASCII85,
  RunLength,
  DCT,
  JPX,
  JBIG2,
  CCITTFax,
  Crypt,
  Other,
};

class Filter {
 public:
  using Kind = FilterKind;

  // Implicit, so that `Filter f = FilterKind::Flate` and comparisons with a
  // kind read naturally.
  Filter(FilterKind kind = FilterKind::Flate) : kind_(kind) {}
  // A filter this library does not know, carrying its name.
  static Filter other(std::string name);

  // The name as a /Filter entry or inline-image abbreviation spells it; a
  // leading slash is dropped. Names match exactly; anything unknown becomes
  // Other with the name as text (invalid UTF-8 replaced by U+FFFD).
  static Filter from_name(std::string_view name);

  FilterKind kind() const { return kind_; }
  // The name an Other filter carries; empty for the known kinds.
  const std::string& other_name() const { return name_; }
  // "FlateDecode", ..., or the carried name for Other.
  std::string full_name() const;
  // One of the five filters this library decodes and encodes itself.
  bool is_general() const { return kind_ <= FilterKind::RunLength; }

  bool operator==(const Filter&) const = default;

 private:
  FilterKind kind_;
  std::string name_;
};

// Decode parameters of one chain entry; defaults are those of a missing key.
struct Params {
  std::int64_t predictor = 1;
  std::int64_t colors = 1;
  std::int64_t bits_per_component = 8;
  std::int64_t columns = 1;
  std::int64_t early_change = 1;

  bool operator==(const Params&) const = default;
};

using ChainEntry = std::pair<Filter, Params>;
// Applied first to last, in the order of the stream's /Filter.
using Chain = std::vector<ChainEntry>;

}  // namespace quarn_filters
