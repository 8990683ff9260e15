// Stream decoding, every decode capped at 1 GiB of output.
// Interim chain runner (Flate with PNG predictors) until the filter library
// lands.

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "quarn_cos/object.hpp"

namespace quarn_cos::object {

namespace {

constexpr std::uint64_t kCap = 1073741824;

CosError too_large(std::uint64_t limit) {
  return CosError::decode(fmt::format("decoded output exceeds the limit of {} bytes", limit));
}

std::expected<Buffer, CosError> inflate_bounded(std::span<const std::uint8_t> in, std::uint64_t limit,
                                                bool strict) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return std::unexpected(CosError::decode("zlib init failed"));
  Buffer out;
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  std::uint8_t chunk[65536];
  int rc = Z_OK;
  while (true) {
    zs.next_out = chunk;
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    std::size_t got = sizeof chunk - zs.avail_out;
    if (out.size() + got > limit) {
      inflateEnd(&zs);
      return std::unexpected(too_large(limit));
    }
    out.insert(out.end(), chunk, chunk + got);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK || (got == 0 && zs.avail_in == 0)) break;
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END && strict)
    return std::unexpected(CosError::decode("FlateDecode: corrupt data: unexpected end of deflate data"));
  return out;
}

Buffer png_unpredict(const Buffer& in, std::int64_t colors, std::int64_t bpc, std::int64_t columns) {
  std::size_t bpp = std::max<std::size_t>(1, (colors * bpc + 7) / 8);
  std::size_t row = (columns * colors * bpc + 7) / 8;
  Buffer out;
  Buffer prev(row, 0), cur(row);
  for (std::size_t at = 0; at + 1 + row <= in.size(); at += row + 1) {
    std::uint8_t f = in[at];
    std::memcpy(cur.data(), &in[at + 1], row);
    for (std::size_t i = 0; i < row; ++i) {
      int a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      int add = 0;
      switch (f) {
        case 1: add = a; break;
        case 2: add = b; break;
        case 3: add = (a + b) / 2; break;
        case 4: {
          int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          add = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
          break;
        }
      }
      cur[i] = static_cast<std::uint8_t>(cur[i] + add);
    }
    out.insert(out.end(), cur.begin(), cur.end());
    prev = cur;
  }
  return out;
}

std::expected<Buffer, CosError> run_chain(const Stream& s, std::uint64_t limit, bool strict,
                                          bool first_only) {
  limit = std::min(limit, kCap);
  std::vector<std::string> names;
  if (const Object* f = s.dict.get("Filter")) {
    if (auto n = f->as_name()) names.emplace_back(*n);
    else if (auto a = f->as_array()) {
      for (const auto& e : *a)
        if (auto n = e.as_name()) names.emplace_back(*n);
        else return std::unexpected(CosError::decode("unsupported filter: /Filter is not a name or an array of names"));
    } else if (!f->is_null())
      return std::unexpected(CosError::decode("unsupported filter: /Filter is not a name or an array of names"));
  }
  if (names.empty()) {
    if (s.data.size() > limit) return std::unexpected(too_large(limit));
    return Buffer(s.data.span().begin(), s.data.span().end());
  }
  if (first_only) names.resize(1);
  Buffer cur(s.data.span().begin(), s.data.span().end());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != "FlateDecode" && names[i] != "Fl")
      return std::unexpected(CosError::decode("unsupported filter: " + names[i]));
    auto out = inflate_bounded(cur, limit, strict);
    if (!out) return out;
    const Dict* parms = nullptr;
    if (const Object* p = s.dict.get("DecodeParms")) {
      if (p->as_dict()) parms = p->as_dict();
      else if (auto a = p->as_array(); a && i < a->size()) parms = (*a)[i].as_dict();
    }
    if (parms && parms->integer("Predictor").value_or(1) >= 10) {
      cur = png_unpredict(*out, parms->integer("Colors").value_or(1),
                          parms->integer("BitsPerComponent").value_or(8),
                          parms->integer("Columns").value_or(1));
    } else {
      cur = std::move(*out);
    }
  }
  return cur;
}

}  // namespace

std::expected<Buffer, CosError> Stream::decoded() const { return run_chain(*this, kCap, false, false); }
std::expected<Buffer, CosError> Stream::decoded_within(std::uint64_t limit) const {
  return run_chain(*this, limit, false, false);
}
std::expected<Buffer, CosError> Stream::decoded_strict() const { return run_chain(*this, kCap, true, false); }
std::expected<Buffer, CosError> Stream::decoded_first_filter_strict(std::uint64_t limit) const {
  return run_chain(*this, limit, true, true);
}
std::expected<Buffer, CosError> Stream::decoded_spending(std::uint64_t limit, std::uint64_t& budget) const {
  auto r = run_chain(*this, limit, false, false);
  if (r) budget = r->size() > budget ? 0 : budget - r->size();
  return r;
}

}  // namespace quarn_cos::object
