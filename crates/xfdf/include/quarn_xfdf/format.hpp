#pragma once
// The kinds of form-data file the system reads and writes.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarn_xfdf {

class Format {
 public:
  enum Value : std::uint8_t { Xfdf, Fdf, Xml, Csv, Text, Xdp };

  constexpr Format(Value v) : v_(v) {}
  constexpr operator Value() const { return v_; }

  // ASCII-case-insensitive match of the whole extension (no dot): "XFDF"
  // matches, "xfdf.bak" and "" do not.
  static std::optional<Format> from_extension(std::string_view extension);

 private:
  Value v_;
};

}  // namespace quarn_xfdf
