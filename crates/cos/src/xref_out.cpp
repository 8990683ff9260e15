/*
 * Builds the closing part of a PDF, the cross-reference data with its trailer, and derives the
 * 16-byte file identifiers. For the text form, the caller notes the position where the table
 * begins, calls write_xref_table, then hands that position to write_table_tail. write_xref_stream
 * does both jobs in one call and works out its own position, so the buffer must already hold
 * everything that follows base_offset. Identifiers come from an FNV hash: ensure_id depends on its
 * arguments alone, while renewed_id without a salt also draws on random bits, a per-thread key and
 * a process-wide counter.
 */
#include "quarn_cos/xref_out.hpp"

#include <sys/random.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <chrono>
#include <random>
#include <string_view>
#include <vector>

#include "quarn_cos/serialize.hpp"

namespace quarn_cos::writer {
namespace {

using object::Array;
using object::Dict;
using object::Object;

constexpr std::uint64_t kFnvBasis = 0xCBF29CE484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ULL;

void append(Buffer& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// The number in decimal, zero-padded on the left to `width` digits; a
// longer number is written whole. A table has one row per object, so the
// rows are formatted by hand.
void append_number(Buffer& out, std::uint64_t v, int width) {
  // A 64-bit value has at most 20 digits, so the conversion always fits and its error code needs
  // no check.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  for (auto digits = r.ptr - buf; digits < width; ++digits) out.push_back('0');
  out.insert(out.end(), buf, r.ptr);
}

// FNV-1a: each byte is XORed in before the multiply, so the order of the bytes matters. The
// initial `h` acts as the seed.
struct Fnv {
  std::uint64_t h;
  void byte(std::uint8_t b) { h = (h ^ b) * kFnvPrime; }
  void bytes(std::span<const std::uint8_t> s) {
    for (auto b : s) byte(b);
  }
  // Feeds the high byte first by shifting, which keeps the hash independent of the machine's byte
  // order.
  void be64(std::uint64_t v) {
    for (int i = 7; i >= 0; --i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
};

void put_be64(FileId& id, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) id[at + i] = static_cast<std::uint8_t>(v >> (8 * (7 - i)));
}

// A free row yields 0 here, so free entries are not chained to one another.
std::uint64_t field2(const Row& row) {
  if (const auto* u = std::get_if<InUseRow>(&row)) return u->offset;
  if (const auto* c = std::get_if<CompressedRow>(&row)) return c->stream;
  return 0;
}
std::uint64_t field3(const Row& row) {
  if (const auto* u = std::get_if<InUseRow>(&row)) return u->generation;
  if (const auto* c = std::get_if<CompressedRow>(&row)) return c->index;
  return std::get<FreeRow>(row).generation;
}
// The stored type is the position of the alternative within Row. PDF numbers them 0 free, 1 in
// use, 2 compressed, so reordering the variant changes the file format.
std::uint8_t type_field(const Row& row) { return static_cast<std::uint8_t>(row.index()); }

// Zero still takes one byte, and 65536 takes three. The bound of 8 also prevents a shift by 64,
// which is undefined.
int width_of(std::uint64_t v) {
  int w = 1;
  while (w < 8 && (v >> (8 * w)) != 0) ++w;
  return w;
}

}  // namespace

void write_xref_table(Buffer& out, const TableRows& rows, bool free_head) {
  append(out, "xref\n");
  TableRows all;
  const TableRows* use = &rows;
  if (free_head) {
    all = rows;
    all[0] = TableRow{0, 65535, false};
    use = &all;
  }
  if (use->empty()) {
    append(out, "0 0\n");
    return;
  }
  out.reserve(out.size() + use->size() * 20 + 32);
  for (auto it = use->begin(); it != use->end();) {
    auto run_end = std::next(it);
    std::uint32_t last = it->first;
    // Extends the run while numbers are consecutive: 0, 3, 4, 5 become the sections "0 1" and "3
    // 3". The UINT32_MAX test keeps `last + 1` from wrapping to 0.
    while (run_end != use->end() && last != UINT32_MAX && run_end->first == last + 1) {
      last = run_end->first;
      ++run_end;
    }
    append_number(out, it->first, 0);
    out.push_back(' ');
    append_number(out, static_cast<std::uint64_t>(last) - it->first + 1, 0);
    out.push_back('\n');
    for (; it != run_end; ++it) {
      const TableRow& r = it->second;
      if (r.offset <= 9999999999ULL) {
        // The usual row: exactly 20 bytes, written in one piece.
        char row[20];
        std::uint64_t v = r.offset;
        // Digits are filled from the right, so leading positions become zeros without a separate
        // padding step.
        for (int i = 9; i >= 0; --i, v /= 10) row[i] = static_cast<char>('0' + v % 10);
        row[10] = ' ';
        unsigned g = r.generation;
        for (int i = 15; i >= 11; --i, g /= 10) row[i] = static_cast<char>('0' + g % 10);
        row[16] = ' ';
        row[17] = r.in_use ? 'n' : 'f';
        row[18] = ' ';
        row[19] = '\n';
        out.insert(out.end(), row, row + sizeof row);
        continue;
      }
      append_number(out, r.offset, 10);
      out.push_back(' ');
      append_number(out, r.generation, 5);
      out.push_back(' ');
      out.push_back(r.in_use ? 'n' : 'f');
      out.push_back(' ');
      out.push_back('\n');
    }
  }
}

void write_table_tail(Buffer& out, const Dict& trailer, std::uint64_t xref_position) {
  append(out, "trailer\n");
  write_dict(trailer, out);
  append(out, fmt::format("\nstartxref\n{}\n%%EOF\n", xref_position));
}

void write_xref_stream(Buffer& out, std::uint64_t base_offset, Dict& trailer, Rows rows, std::uint32_t num) {
  // Must be taken before anything is appended: it is where the stream object starts, used both in
  // the stream's own row and after startxref.
  const std::uint64_t offset = base_offset + out.size();
  // The stream lists itself, replacing any row already held under `num`; write_update checks that
  // the number is free beforehand.
  rows[num] = InUseRow{0, offset};
  // Without /Prev there is no older section to supply the head of the free list, so object 0 is
  // added here.
  if (!trailer.contains("Prev") && !rows.contains(0)) rows[0] = FreeRow{65535};

  // One width serves a whole column, so the largest value decides it. The stream's own row is
  // already in place and counts too.
  int w2 = 1, w3 = 1;
  for (const auto& [n, row] : rows) {
    w2 = std::max(w2, width_of(field2(row)));
    w3 = std::max(w3, width_of(field3(row)));
  }

  Array index;
  for (auto it = rows.begin(); it != rows.end();) {
    std::uint32_t first = it->first, last = first;
    ++it;
    while (it != rows.end() && last != UINT32_MAX && it->first == last + 1) last = it->first, ++it;
    index.emplace_back(static_cast<std::int64_t>(first));
    index.emplace_back(static_cast<std::int64_t>(last) - first + 1);
  }

  // Rows with the PNG Up predictor: each byte minus the one above it.
  const std::size_t columns = 1 + static_cast<std::size_t>(w2 + w3);
  Buffer data;
  data.reserve(rows.size() * (columns + 1));
  // The row above the first counts as all zeros, so the first row is stored unchanged.
  std::vector<std::uint8_t> prev(columns, 0), cur(columns);
  for (const auto& [n, row] : rows) {
    cur[0] = type_field(row);
    std::uint64_t f2 = field2(row), f3 = field3(row);
    for (int i = 0; i < w2; ++i) cur[1 + i] = static_cast<std::uint8_t>(f2 >> (8 * (w2 - 1 - i)));
    for (int i = 0; i < w3; ++i) cur[1 + w2 + i] = static_cast<std::uint8_t>(f3 >> (8 * (w3 - 1 - i)));
    data.push_back(2);
    // The difference wraps modulo 256: 0x10 below 0xF0 is stored as 0x20, and adding 0xF0 back
    // gives 0x10.
    for (std::size_t c = 0; c < columns; ++c) data.push_back(static_cast<std::uint8_t>(cur[c] - prev[c]));
    prev.swap(cur);
  }

  Dict dict = trailer;
  dict.set("Type", Object::name("XRef"));
  dict.set("Size", Object(static_cast<std::int64_t>(num) + 1));
  dict.set("W", Object(Array{Object(1), Object(w2), Object(w3)}));
  dict.set("Index", Object(std::move(index)));
  dict.remove("DecodeParms");
  object::Stream stream = object::Stream::flate(std::move(dict), data);
  stream.dict.remove("DecodeParms");
  // The rows were predicted before compression, so the parameters are attached afterwards.
  // /Columns leaves out the tag byte.
  Dict parms;
  parms.set("Predictor", Object(12));
  parms.set("Columns", Object(static_cast<std::int64_t>(columns)));
  stream.dict.set("DecodeParms", Object(std::move(parms)));

  write_indirect(num, 0, Object(std::move(stream)), out);
  append(out, fmt::format("startxref\n{}\n%%EOF\n", offset));
  // Only the new size reaches the caller's trailer; the stream's own keys stay in the copy.
  trailer.set("Size", Object(static_cast<std::int64_t>(num) + 1));
}

void set_id(Dict& trailer, const FileId& id) {
  std::string bytes(id.begin(), id.end());
  trailer.set("ID", Object(Array{Object::string(bytes, true), Object::string(bytes, true)}));
}

// An existing two-element /ID is kept as it is. Otherwise equal seed and source give an equal
// identifier.
void ensure_id(Dict& trailer, std::uint64_t seed, std::span<const std::uint8_t> source) {
  if (const Object* id = trailer.get("ID")) {
    if (const auto* a = id->as_array(); a && a->size() == 2) return;
  }
  Fnv fnv{seed ^ kFnvBasis};
  // Samples large sources: 1,000,000 bytes give a step of 244 and 4099 samples. Below 8192 bytes
  // every byte is read.
  const std::size_t step = std::max<std::size_t>(source.size() / 4096, 1);
  for (std::size_t i = 0; i < source.size(); i += step) fnv.byte(source[i]);
  // The stride can miss the end of the source, so the last 64 bytes are hashed as well, backwards.
  const std::size_t tail = std::min<std::size_t>(source.size(), 64);
  for (std::size_t i = 0; i < tail; ++i) fnv.byte(source[source.size() - 1 - i]);

  const std::uint64_t h = fnv.h;
  const std::uint64_t rotated = (h << 29) | (h >> 35);
  FileId id{};
  put_be64(id, 0, h);
  put_be64(id, 8, rotated * 0x9E3779B97F4A7C15ULL);
  set_id(trailer, id);
}

std::uint64_t id_salt(const std::optional<FileId>& salt) {
  if (salt) {
    Fnv fnv{kFnvBasis};
    fnv.bytes(*salt);
    return fnv.h;
  }
  // Fresh random bits make the value unguessable; the keyed process-wide
  // counter keeps two calls apart should the random source ever fail.
  static std::atomic<std::uint64_t> counter{0};
  // Drawn once per thread, on first use. A failed or short read falls back to random_device mixed
  // with the clock.
  thread_local const std::uint64_t key = [] {
    std::uint64_t k = 0;
    if (::getrandom(&k, sizeof k, 0) != static_cast<ssize_t>(sizeof k)) {
      std::random_device device;
      k = (static_cast<std::uint64_t>(device()) << 32) ^ device() ^
          static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    return k;
  }();
  std::uint64_t fresh = 0;
  if (::getrandom(&fresh, sizeof fresh, 0) != static_cast<ssize_t>(sizeof fresh)) fresh = 0;
  // Relaxed order is enough, since only the distinctness of the values matters.
  std::uint64_t n = counter.fetch_add(1, std::memory_order_relaxed);
  // splitmix64 finaliser over the keyed counter: a bijection, so distinct
  // counters under one key never collide when `fresh` is unavailable.
  std::uint64_t z = (n ^ key) + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return z ^ fresh;
}

FileId renewed_id(const std::optional<FileId>& salt, std::uint64_t seed, std::span<const std::uint8_t> body) {
  // Drawn once, so both halves share one salt; the `which` byte is what makes them differ. A given
  // salt makes the result repeatable.
  const std::uint64_t s = id_salt(salt);
  auto hash = [&](std::uint8_t which) {
    Fnv fnv{kFnvBasis};
    fnv.be64(s);
    fnv.byte(which);
    fnv.be64(seed);
    fnv.be64(body.size());
    fnv.bytes(body);
    return fnv.h;
  };
  FileId id{};
  put_be64(id, 0, hash(0));
  put_be64(id, 8, hash(1));
  return id;
}

}  // namespace quarn_cos::writer
