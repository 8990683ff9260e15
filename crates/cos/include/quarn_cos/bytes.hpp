#pragma once
// A view of shared immutable bytes. Parsed stream data views the buffer that
// holds the whole file, so copying an object (or a document) never copies
// stream data.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace quarn_cos {

using Buffer = std::vector<std::uint8_t>;
using SharedBuffer = std::shared_ptr<const Buffer>;

namespace bytes {

class Bytes {
 public:
  Bytes() = default;
  Bytes(SharedBuffer buffer, std::uint64_t start, std::uint64_t end)
      : buffer(std::move(buffer)), start(start), end(end) {}
  // A new buffer holding `data`, viewed whole.
  static Bytes from(Buffer data);
  static Bytes from(std::string_view data);

  // True when start <= end <= buffer length; a view that does not fit reads
  // as empty.
  bool fits() const {
    return buffer && start <= end && end <= buffer->size();
  }
  const std::uint8_t* data() const { return fits() ? buffer->data() + start : nullptr; }
  std::size_t size() const { return fits() ? static_cast<std::size_t>(end - start) : 0; }
  bool empty() const { return size() == 0; }
  std::span<const std::uint8_t> span() const { return {data(), size()}; }
  std::string_view view() const {
    return {reinterpret_cast<const char*>(data()), size()};
  }
  // The view's length as end - start (0 when end < start), whether or not it fits.
  std::uint64_t view_length() const { return end >= start ? end - start : 0; }
  // The same bytes (views of one buffer with equal bounds compare without reading).
  bool same_bytes(const Bytes& other) const;

  SharedBuffer buffer;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

}  // namespace bytes
}  // namespace quarn_cos
