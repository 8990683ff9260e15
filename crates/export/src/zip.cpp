/*
 * Builds a ZIP archive in memory. Both ways of adding an entry, from whole data or from a Packing
 * that compressed its text piece by piece, fill in the checksum, size and offset and then go
 * through put(), which appends header and body and remembers the entry. finish() writes the
 * central directory from those remembered entries, then the end records, and gives the bytes away.
 * Sizes, offsets or counts too large for the classic fields are carried in Zip64 structures.
 */
#include "quarn_export/zip.hpp"

#include <array>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "quarn_filters/flate.hpp"

namespace quarn_export::zip {

namespace {

const std::array<std::uint32_t, 256>& table() {
  // Function-local static: built once, safely, whichever thread asks first.
  static const std::array<std::uint32_t, 256> t = [] {
    std::array<std::uint32_t, 256> out{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      // Eight steps of the reflected CRC-32 polynomial for one byte value. For n = 128, seven
      // shifts leave 1, and the eighth yields 0xEDB88320 itself.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      out[n] = c;
    }
    return out;
  }();
  return t;
}

constexpr std::uint16_t kVersion = 20;
// The format version a reader needs for Zip64; 20 is enough for DEFLATE.
constexpr std::uint16_t kVersion64 = 45;
// General-purpose flag bit 11, which declares the entry name to be UTF-8.
constexpr std::uint16_t kUtf8Name = 0x0800;
constexpr std::uint16_t kDate = 0x0021;  // 1 January 1980
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
constexpr std::uint16_t kMax16 = 0xFFFFu;

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// ZIP fields are little-endian, so the signature 0x04034B50 goes out as 50 4B 03 04.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int k = 0; k < 8; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
// All ones in a 32-bit field tells readers to look in the Zip64 data. A value of exactly
// 0xFFFFFFFF therefore needs the 64-bit form too, hence >= here and in the other tests.
std::uint32_t field32(std::uint64_t v) {
  return v >= kMax32 ? kMax32 : static_cast<std::uint32_t>(v);
}

// Raw DEFLATE at level 6: the zlib stream without its 2-byte header and
// 4-byte Adler-32 trailer.
std::vector<std::uint8_t> deflate_raw(std::span<const std::uint8_t> data) {
  auto z = quarn_filters::flate::encode(data);
  if (z.size() < 6) return {};
  return std::vector<std::uint8_t>(z.begin() + 2, z.end() - 4);
}

// The running CRC register (before its final inversion) after `data`.
std::uint32_t crc_on(std::uint32_t c, std::span<const std::uint8_t> data) {
  const auto& t = table();
  for (std::uint8_t b : data) c = t[(c ^ b) & 0xFF] ^ (c >> 8);
  return c;
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> data) { return crc_on(0xFFFFFFFFu, data) ^ 0xFFFFFFFFu; }

// crc is the running register, not yet inverted; Zip::add does the final inversion. size counts
// the bytes before compression.
struct Packing::State {
  quarn_filters::flate::Encoder encoder;
  std::uint32_t crc = 0xFFFFFFFFu;
  std::uint64_t size = 0;
};

Packing::Packing() : state_(std::make_unique<State>()) {}
// Defined after State because destroying or replacing the unique_ptr needs the complete type.
Packing::~Packing() = default;
Packing::Packing(Packing&&) noexcept = default;
Packing& Packing::operator=(Packing&&) noexcept = default;

// Pieces add up: writing "ab" and then "c" gives the checksum and size of "abc". Call it only
// before the object is passed to Zip::add, which takes state_ away.
void Packing::write(std::string_view text) {
  const std::span data(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  state_->crc = crc_on(state_->crc, data);
  state_->size += data.size();
  state_->encoder.write(data);
}

void Zip::add(std::string_view name, Packing&& packed) {
  // Taking the state first means a second add of the same object throws before the archive is
  // touched.
  const auto state = std::move(packed.state_);
  if (!state) throw std::logic_error("a packed entry is added once");
  Entry e;
  e.name.assign(name.begin(), name.end());
  e.crc = state->crc ^ 0xFFFFFFFFu;
  e.size = state->size;
  // Must be read before put() appends, as it is where this entry's local header will begin.
  e.offset = archive_.size();
  e.method = 8;
  // The zlib stream without its 2-byte header and 4-byte Adler-32, as
  // deflate_raw gives it.
  const auto z = state->encoder.finish();
  // A 20-byte stream gives the 14 bytes from index 2. The span points into z, which lives until
  // put() has copied it.
  const std::span<const std::uint8_t> body =
      z.size() < 6 ? std::span<const std::uint8_t>() : std::span(z).subspan(2, z.size() - 6);
  put(std::move(e), body);
}

void Zip::add(std::string_view name, std::string_view text, bool compress) {
  add(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), compress);
}

void Zip::add(std::string_view name, std::span<const std::uint8_t> data, bool compress) {
  Entry e;
  e.name.assign(name.begin(), name.end());
  e.crc = crc32(data);
  e.size = data.size();
  e.offset = archive_.size();
  std::vector<std::uint8_t> packed;
  if (compress) {
    packed = deflate_raw(data);
    e.method = 8;
  }
  const std::span<const std::uint8_t> body = compress ? std::span<const std::uint8_t>(packed) : data;
  put(std::move(e), body);
}

// Expects crc, size, offset and method to be set; it fills in compressed itself. If either size is
// too large, both are moved to the extra field, uncompressed size first, as the local header
// requires the pair.
void Zip::put(Entry e, std::span<const std::uint8_t> body) {
  e.compressed = body.size();
  const bool big = e.size >= kMax32 || e.compressed >= kMax32;
  put32(archive_, 0x04034B50);
  put16(archive_, big ? kVersion64 : kVersion);
  put16(archive_, kUtf8Name);
  put16(archive_, e.method);
  put16(archive_, 0);
  put16(archive_, kDate);
  put32(archive_, e.crc);
  put32(archive_, big ? kMax32 : static_cast<std::uint32_t>(e.compressed));
  put32(archive_, big ? kMax32 : static_cast<std::uint32_t>(e.size));
  put16(archive_, static_cast<std::uint16_t>(std::min<std::size_t>(e.name.size(), kMax16)));
  // Four bytes of tag and length, plus two 8-byte sizes.
  put16(archive_, big ? 20 : 0);
  archive_.insert(archive_.end(), e.name.begin(),
                  e.name.begin() + std::min<std::size_t>(e.name.size(), kMax16));
  if (big) {
    put16(archive_, 0x0001);
    put16(archive_, 16);
    put64(archive_, e.size);
    put64(archive_, e.compressed);
  }
  archive_.insert(archive_.end(), body.begin(), body.end());
  entries_.push_back(std::move(e));
}

// Callable only on an rvalue, since it moves the archive out and clears the entries.
std::vector<std::uint8_t> Zip::finish() && {
  const std::uint64_t cd_offset = archive_.size();
  for (const Entry& e : entries_) {
    const bool big_size = e.size >= kMax32 || e.compressed >= kMax32;
    const bool big_offset = e.offset >= kMax32;
    // Unlike the local header, the directory's extra field holds just the values that overflowed,
    // in the order sizes, then offset. With both present, it has 24 bytes of data and 28 with its
    // own header.
    const std::uint16_t extra = (big_size ? 16 : 0) + (big_offset ? 8 : 0);
    // The same cut as in put(), so both headers carry the same name.
    const std::size_t name_len = std::min<std::size_t>(e.name.size(), kMax16);
    put32(archive_, 0x02014B50);
    put16(archive_, extra ? kVersion64 : kVersion);
    put16(archive_, extra ? kVersion64 : kVersion);
    put16(archive_, kUtf8Name);
    put16(archive_, e.method);
    put16(archive_, 0);
    put16(archive_, kDate);
    put32(archive_, e.crc);
    put32(archive_, big_size ? kMax32 : static_cast<std::uint32_t>(e.compressed));
    put32(archive_, big_size ? kMax32 : static_cast<std::uint32_t>(e.size));
    put16(archive_, static_cast<std::uint16_t>(name_len));
    put16(archive_, extra ? static_cast<std::uint16_t>(extra + 4) : 0);
    put16(archive_, 0);
    put16(archive_, 0);
    put16(archive_, 0);
    put32(archive_, 0);
    put32(archive_, field32(e.offset));
    archive_.insert(archive_.end(), e.name.begin(), e.name.begin() + name_len);
    if (extra) {
      put16(archive_, 0x0001);
      put16(archive_, extra);
      if (big_size) {
        put64(archive_, e.size);
        put64(archive_, e.compressed);
      }
      if (big_offset) put64(archive_, e.offset);
    }
  }
  // Measured before any end record is appended, so that it covers the directory alone.
  const std::uint64_t cd_size = archive_.size() - cd_offset;
  const std::uint64_t count = entries_.size();
  if (count >= kMax16 || cd_size >= kMax32 || cd_offset >= kMax32) {
    // The locator written below must point at this record, so its position is saved first.
    const std::uint64_t record = archive_.size();
    put32(archive_, 0x06064B50);
    // The record's length without its signature and this length field: 56 - 12.
    put64(archive_, 44);
    put16(archive_, kVersion64);
    put16(archive_, kVersion64);
    put32(archive_, 0);
    put32(archive_, 0);
    put64(archive_, count);
    put64(archive_, count);
    put64(archive_, cd_size);
    put64(archive_, cd_offset);
    put32(archive_, 0x07064B50);
    put32(archive_, 0);
    put64(archive_, record);
    put32(archive_, 1);
  }
  put32(archive_, 0x06054B50);
  put16(archive_, 0);
  put16(archive_, 0);
  // Clamped for the classic record: 70000 entries show as 65535, and the true count stands in the
  // Zip64 record above.
  const auto count16 = static_cast<std::uint16_t>(std::min<std::uint64_t>(count, kMax16));
  put16(archive_, count16);
  put16(archive_, count16);
  put32(archive_, field32(cd_size));
  put32(archive_, field32(cd_offset));
  put16(archive_, 0);
  entries_.clear();
  return std::move(archive_);
}

}  // namespace quarn_export::zip
