#pragma once
// What the image file adapters (JPEG, PNG, TIFF) share: decoded samples,
// the fallible resize that keeps a hostile header from allocating past a
// limit, and the one error type they report.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quarn_filters::codec {

using Bytes = std::vector<std::uint8_t>;

// Interleaved 8-bit samples, rows from the top, no padding.
struct Pixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 0;  // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA (or CMYK where a decoder says so)
  Bytes data;
};

inline constexpr char kNoMemory[] = "not enough memory for this image";

// Resizes fallibly: false when the size passes the limit or cannot be had.
bool reserve(Bytes& out, std::uint64_t size, std::uint64_t limit);

// A failed encode or decode. message() is the whole sentence callers show.
class CodecError {
 public:
  enum class Kind : std::uint8_t {
    Damaged,   // the file could not be read
    NoMemory,  // the samples would pass the caller's limit, or memory ran out
    TooLarge,  // the image passes a size the format or the adapter allows
    Failed,    // the encoder could not produce a file
  };

  CodecError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  static CodecError no_memory() { return {Kind::NoMemory, kNoMemory}; }

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

 private:
  Kind kind_;
  std::string message_;
};

}  // namespace quarn_filters::codec
