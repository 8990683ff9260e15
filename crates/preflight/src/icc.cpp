/*
 * Builds a complete sRGB display profile in memory, with numbers written high byte first. The put
 * helpers append to a buffer, desc(), text(), xyz() and curve() return the data of single tags,
 * and srgb() sets these behind a 128-byte header and a tag table. The table's offsets are worked
 * out before the header is written, so header size, tag count and data order must stay in step.
 */
#include "quarn_preflight/icc.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace quarn_preflight::icc {
namespace {

void put32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void put(Bytes& out, std::string_view ascii) { out.insert(out.end(), ascii.begin(), ascii.end()); }

void zeros(Bytes& out, std::size_t n) { out.insert(out.end(), n, 0); }

// Real times 65536, halves away from zero, clamped to 32 bits; NaN as 0.
void put_fixed(Bytes& out, double value) {
  double scaled = std::round(value * 65536.0);
  // clamp lets NaN through, and converting NaN to an integer is undefined, so it is replaced
  // first.
  if (std::isnan(scaled)) scaled = 0;
  scaled = std::clamp(scaled, -2147483648.0, 2147483647.0);
  // The step through int32_t keeps negative values as two's complement. 0.9642 scales to 63190 and
  // is written as 00 00 F6 D6.
  put32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(scaled)));
}

constexpr std::array<double, 3> kWhite{0.9642, 1.0, 0.8249};

}  // namespace

Bytes desc() {
  Bytes out;
  put(out, "desc");
  zeros(out, 4);
  constexpr std::string_view kName = "sRGB (QUARN)";
  put32(out, kName.size() + 1);
  put(out, kName);
  zeros(out, 1);
  zeros(out, 4 + 4 + 2 + 1 + 67);
  return out;
}

Bytes text() {
  Bytes out;
  put(out, "text");
  zeros(out, 4);
  put(out, "No copyright, use freely");
  zeros(out, 1);
  return out;
}

Bytes xyz(double x, double y, double z) {
  Bytes out;
  put(out, "XYZ ");
  zeros(out, 4);
  put_fixed(out, x);
  put_fixed(out, y);
  put_fixed(out, z);
  return out;
}

Bytes curve() {
  Bytes out;
  put(out, "curv");
  zeros(out, 4);
  put32(out, 1024);
  for (int j = 0; j < 1024; ++j) {
    // Dividing by 1023 makes the last sample exactly 1.0, stored as 65535. Sample 1 is on the
    // straight part and stores 5.
    const double c = j / 1023.0;
    const double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    const double v = std::clamp(std::round(linear * 65535.0), 0.0, 65535.0);
    put16(out, static_cast<std::uint16_t>(v));
  }
  return out;
}

Bytes srgb() {
  struct Block {
    std::string_view signature;
    Bytes data;
  };
  const Block blocks[] = {
      {"desc", desc()},
      {"cprt", text()},
      {"wtpt", xyz(kWhite[0], kWhite[1], kWhite[2])},
      {"rXYZ", xyz(0.4361, 0.2225, 0.0139)},
      {"gXYZ", xyz(0.3851, 0.7169, 0.0971)},
      {"bXYZ", xyz(0.1431, 0.0606, 0.7141)},
      {"rTRC", curve()},
  };
  Bytes table, data;
  put32(table, 9);
  // Tag data starts after the header, the count and nine 12-byte entries: 128 + 4 + 108 = 240.
  // Nine is the seven blocks plus the two shared curves, so another tag changes both nines.
  std::uint32_t offset = 128 + 4 + 9 * 12;
  std::uint32_t curve_offset = 0, curve_size = 0;
  for (const auto& b : blocks) {
    const auto size = static_cast<std::uint32_t>(b.data.size());
    put(table, b.signature);
    put32(table, offset);
    put32(table, size);
    if (b.signature == "rTRC") {
      curve_offset = offset;
      curve_size = size;
    }
    data.insert(data.end(), b.data.begin(), b.data.end());
    // The table keeps the unpadded size. desc() gives 103 bytes, so one zero follows and the next
    // tag starts at 240 + 104 = 344.
    const std::uint32_t padding = (4 - size % 4) % 4;
    zeros(data, padding);
    offset += size + padding;
  }
  // Green and blue point at the red curve's bytes, so the loop above must have met rTRC already.
  for (std::string_view shared : {"gTRC", "bTRC"}) {
    put(table, shared);
    put32(table, curve_offset);
    put32(table, curve_size);
  }
  Bytes out;
  out.reserve(128 + table.size() + data.size());
  put32(out, static_cast<std::uint32_t>(128 + table.size() + data.size()));
  zeros(out, 4);
  out.insert(out.end(), {0x02, 0x10, 0x00, 0x00});
  put(out, "mntr");
  put(out, "RGB ");
  put(out, "XYZ ");
  zeros(out, 12);
  put(out, "acsp");
  zeros(out, 4 + 4 + 4 + 4 + 8 + 4);
  for (double v : kWhite) put_fixed(out, v);
  zeros(out, 4 + 44);
  out.insert(out.end(), table.begin(), table.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace quarn_preflight::icc
