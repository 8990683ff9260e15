#pragma once
// A view of shared immutable bytes. Parsed stream data views the buffer that
// holds the whole file, so copying an object (or a document) never copies
// stream data.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace quarn_cos {

using Buffer = std::vector<std::uint8_t>;

// Bytes that never change once made, read through every view of them: a
// buffer this holds, or bytes that live elsewhere (a read-only mapping of a
// file) and stay as long as their keeper does. A file of 50,000 pages need
// then not be in memory as a whole for a command that reads a few of its
// objects.
class Contents {
 public:
  Contents() = default;
  // Takes the buffer (std::make_shared<const Contents>(std::move(buffer))).
  Contents(Buffer bytes) noexcept
      : owned_(std::move(bytes)), data_(owned_.data()), size_(owned_.size()) {}
  Contents(std::initializer_list<std::uint8_t> bytes) : Contents(Buffer(bytes)) {}
  Contents(std::size_t count, std::uint8_t value) : Contents(Buffer(count, value)) {}
  template <std::input_iterator It>
  Contents(It first, It last) : Contents(Buffer(first, last)) {}
  Contents(const Contents&) = delete;
  Contents& operator=(const Contents&) = delete;

  // Bytes held by `keeper`, which lives as long as they are viewed. With
  // `let_go`, let_go() asks the keeper to give back the memory the bytes
  // occupy while nothing reads them (a mapping's pages are read from the
  // file again when next read).
  // With `copy`, copy() reads a range of the bytes where they live (a
  // mapped file's bytes from the file) without bringing them into memory
  // here.
  using CopyFn = bool (*)(const void* keeper, std::uint64_t at, std::span<std::uint8_t> into);
  static std::shared_ptr<const Contents> viewing(std::span<const std::uint8_t> bytes,
                                                 std::shared_ptr<const void> keeper,
                                                 void (*let_go)(const void* keeper) = nullptr,
                                                 CopyFn copy = nullptr);

  const std::uint8_t* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const std::uint8_t* begin() const noexcept { return data_; }
  const std::uint8_t* end() const noexcept { return data_ + size_; }
  const std::uint8_t& operator[](std::size_t i) const noexcept { return data_[i]; }
  std::span<const std::uint8_t> span() const noexcept { return {data_, size_}; }
  operator std::span<const std::uint8_t>() const noexcept { return span(); }
  // The memory this holds itself: none for bytes held elsewhere.
  std::size_t capacity() const noexcept { return owned_.capacity(); }
  // A copy of the bytes in a buffer of their own.
  Buffer copy() const { return Buffer(begin(), end()); }

  // Gives back the memory of bytes held elsewhere while nobody reads them;
  // nothing for bytes held here. Readers see the same bytes afterwards.
  void let_go() const {
    if (let_go_ != nullptr) let_go_(keeper_.get());
  }

  // Whether copy_out reads the bytes from where they live.
  bool copies_out() const noexcept { return copy_ != nullptr; }
  // The bytes from `at` copied into `into` from where they live, without
  // bringing them into this process's memory as reading them here would (a
  // mapped file's pages stay out of memory); false when they are not held
  // elsewhere or could not all be read, and the caller reads them here.
  // The bytes copied are those read here while the file is unchanged.
  bool copy_out(std::uint64_t at, std::span<std::uint8_t> into) const {
    if (copy_ == nullptr || at > size_ || into.size() > size_ - at) return false;
    return copy_(keeper_.get(), at, into);
  }

  friend bool operator==(const Contents& a, const Contents& b) noexcept {
    return std::ranges::equal(a.span(), b.span());
  }
  friend bool operator==(const Contents& a, const Buffer& b) noexcept { return std::ranges::equal(a.span(), b); }

 private:
  Buffer owned_;
  std::shared_ptr<const void> keeper_;
  void (*let_go_)(const void*) = nullptr;
  CopyFn copy_ = nullptr;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

using SharedBuffer = std::shared_ptr<const Contents>;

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
