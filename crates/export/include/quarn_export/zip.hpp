#pragma once
// The in-memory ZIP writer of every package format: a flat list of stored
// or deflated entries, a central directory and the end record. Nothing in
// the archive depends on the clock, so the same entries give the same
// bytes. Archives past what the 32-bit fields or the 16-bit count hold get
// ZIP64 records instead of wrapping a field.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace quarn_export::zip {

// CRC-32 as ZIP uses it (reflected 0xEDB88320); 0 for no data.
std::uint32_t crc32(std::span<const std::uint8_t> data);

// An entry's bytes deflated as they are made, for a part too large to hold
// whole beside its packed form (a long document's body): Zip::add of it
// writes what add of all its bytes, compressed, would.
class Packing {
 public:
  Packing();
  ~Packing();
  Packing(Packing&&) noexcept;
  Packing& operator=(Packing&&) noexcept;
  void write(std::string_view text);

 private:
  friend class Zip;
  struct State;
  std::unique_ptr<State> state_;
};

class Zip {
 public:
  // Appends one entry; names are written as given (UTF-8, forward slashes).
  void add(std::string_view name, std::span<const std::uint8_t> data, bool compress);
  void add(std::string_view name, std::string_view text, bool compress);
  void add(std::string_view name, Packing&& packed);
  // The finished archive.
  std::vector<std::uint8_t> finish() &&;

 private:
  struct Entry {
    std::uint64_t offset = 0, compressed = 0, size = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0;
    std::vector<std::uint8_t> name;
  };
  void put(Entry e, std::span<const std::uint8_t> body);
  std::vector<std::uint8_t> archive_;
  std::vector<Entry> entries_;
};

}  // namespace quarn_export::zip
