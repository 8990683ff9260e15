/*
 * Encodes a one-bit image as JBIG2 by storing each repeated shape once and then listing where it
 * appears. page() cuts the bitmap into black runs, joins touching runs into marks and groups equal
 * marks as symbols; plan() turns that into segments: a dictionary, text regions that place its
 * symbols, and one generic region for the marks left over. The two public functions at the end try
 * several plans and keep the smallest, the second with a dictionary shared between pages. An empty
 * optional from the inner steps means this route is given up, not that the image is bad. Symbol
 * IDs are positions in the dictionaries, so the coding order and the ID order must stay the same.
 */
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "bilevel_bits.hpp"
#include "jbig2_internal.hpp"
#include "quarn_filters/jbig2.hpp"
#include "quarn_filters/jbig2/symbols.hpp"

namespace quarn_filters::jbig2::symbols {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Above this many black runs page() gives up, which bounds the memory for its per-run tables.
constexpr std::size_t kMaxRuns = 1048576;
// This and the byte limit below cover the distinct shapes of one page; passing either ends the
// analysis of that page.
constexpr std::size_t kMaxSymbols = 65536;
constexpr std::uint64_t kMaxSymbolBytes = 16777216;
// A mark wider or taller than this is not made a symbol, so one symbol bitmap takes at most 256 *
// 256 = 65,536 bytes.
constexpr std::uint32_t kMaxSymbolSide = 256;
// Instances per text region: 25,000 instances give regions of 10,000, 10,000 and 5,000.
constexpr std::size_t kChunk = 10000;
// Limits the shared and local symbols of one page taken together.
constexpr std::uint32_t kMaxDictionary = 32767;
constexpr std::size_t kMaxGlobal = 16383;

// b must be 1 to 63, because a shift by 64 is undefined.
std::uint64_t rotl(std::uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

// SipHash-1-3 with both keys 0.
std::uint64_t siphash13(std::span<const std::uint8_t> in) {
  std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
                v3 = 0x7465646279746573ULL;
  auto round = [&] {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  };
  const std::size_t blocks = in.size() / 8;
  for (std::size_t i = 0; i < blocks; ++i) {
    std::uint64_t m = 0;
    // Counting k down puts the first byte in the lowest bits, so the hash doesn't depend on the
    // byte order of the machine.
    for (int k = 7; k >= 0; --k) m = (m << 8) | in[i * 8 + static_cast<std::size_t>(k)];
    v3 ^= m;
    round();
    v0 ^= m;
  }
  // The last word holds the low eight bits of the length on top and up to seven leftover bytes
  // below. For 11 bytes of input, one block is already mixed in, bytes 8 to 10 fill bits 0 to 23
  // and 11 sits in the top byte.
  std::uint64_t b = static_cast<std::uint64_t>(in.size()) << 56;
  for (std::size_t k = 0; k < in.size() % 8; ++k) b |= std::uint64_t{in[blocks * 8 + k]} << (8 * k);
  v3 ^= b;
  round();
  v0 ^= b;
  v2 ^= 0xff;
  round();
  round();
  round();
  return v0 ^ v1 ^ v2 ^ v3;
}

using detail::find_bit;

// Maps a fingerprint to the indices of the symbols that have it. Different shapes may share a
// fingerprint, so find() also compares size and pixels before it reports a match. Whoever adds a
// symbol must also add its index here.
struct SymbolIndex {
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> by_print;

  // The index of the symbol equal to (pixels, w, h) among `symbols`, if any.
  template <typename Get>
  std::optional<std::uint32_t> find(std::uint64_t print, std::span<const std::uint8_t> pixels,
                                    std::uint32_t w, std::uint32_t h, Get get) const {
    auto it = by_print.find(print);
    if (it == by_print.end()) return std::nullopt;
    for (std::uint32_t i : it->second) {
      const Symbol& s = get(i);
      if (s.width == w && s.height == h &&
          std::equal(s.pixels.begin(), s.pixels.end(), pixels.begin(), pixels.end()))
        return i;
    }
    return std::nullopt;
  }
};

// Differences are computed in 64 bits and narrowed here, since IntCoder takes 32-bit values; one
// out of range makes the caller give up.
std::optional<std::int32_t> to_i32(std::int64_t v) {
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(v);
}

// Writes the high byte first: 0x00010203 becomes 00 01 02 03.
void put32(Bytes& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

}  // namespace

// Codes a sign bit, a prefix of ones that names a magnitude range, then the offset within that
// range. The value 25 gives sign 0, prefix 110 and 25 - 20 = 5 in six bits, 000101. With present
// false it sends sign 1 and magnitude 0, a "minus zero" that no real value produces and that marks
// the end of a list.
void IntCoder::encode(mq::MqEncoder& coder, bool present, std::int32_t value) {
  // prev remembers the bits sent so far behind a leading 1 and selects the adaptive state for the
  // next bit. It starts afresh for each value.
  std::uint32_t prev = 1;
  auto bit = [&](int d) {
    coder.encode(states_[prev], d);
    // From 256 on, only the latest eight bits are kept and bit 8 is set again, so the index stays
    // within 256 to 511.
    prev = prev < 256 ? (prev << 1) | static_cast<std::uint32_t>(d)
                      : ((((prev << 1) | static_cast<std::uint32_t>(d)) & 511) | 256);
  };
  // Widened to 64 bits so that the smallest 32-bit value can be negated.
  const std::int64_t v = present ? value : 0;
  const std::uint64_t mag = static_cast<std::uint64_t>(v < 0 ? -v : v);
  bit(!present || v < 0 ? 1 : 0);
  struct Range {
    std::uint64_t below;
    int prefix_ones;
    int bits;
    std::uint64_t offset;
  };
  // The upper bounds are exclusive, and each offset equals the bound of the row before, so no
  // magnitude has two codings.
  static constexpr Range kRanges[] = {
      {4, 0, 2, 0}, {20, 1, 4, 4}, {84, 2, 6, 20}, {340, 3, 8, 84}, {4436, 4, 12, 340}};
  // Used for magnitudes of 4,436 and more, which match no row: five ones without a closing zero,
  // then 32 bits.
  int ones = 5, bits = 32;
  std::uint64_t offset = 4436;
  for (const auto& r : kRanges) {
    if (mag < r.below) {
      ones = r.prefix_ones;
      bits = r.bits;
      offset = r.offset;
      break;
    }
  }
  for (int i = 0; i < ones; ++i) bit(1);
  if (ones < 5) bit(0);
  const std::uint64_t rest = mag - offset;
  for (int i = bits - 1; i >= 0; --i) bit(static_cast<int>((rest >> i) & 1));
}

// Width, height and pixel count go in front of the pixels, so a 2 by 8 and an 8 by 2 shape with
// the same bytes hash different input.
std::uint64_t fingerprint(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height) {
  Bytes buf;
  buf.reserve(16 + pixels.size());
  for (int k = 0; k < 4; ++k) buf.push_back(static_cast<std::uint8_t>(width >> (8 * k)));
  for (int k = 0; k < 4; ++k) buf.push_back(static_cast<std::uint8_t>(height >> (8 * k)));
  const std::uint64_t count = pixels.size();
  for (int k = 0; k < 8; ++k) buf.push_back(static_cast<std::uint8_t>(count >> (8 * k)));
  buf.insert(buf.end(), pixels.begin(), pixels.end());
  return siphash13(buf);
}

// Finds the marks and distinct symbols of one bitmap. Only whole rows within both length and data
// are read, and a page without black gives an empty Page. Zero width or a passed limit gives
// nullopt.
std::optional<Page> page(std::span<const std::uint8_t> data, std::size_t length, std::uint32_t width) {
  if (width == 0) return std::nullopt;
  const std::size_t stride = (std::size_t{width} + 7) / 8;
  length = std::min(length, data.size());
  const std::size_t height = length / stride;
  Page p;

  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* row = data.data() + y * stride;
    std::uint32_t x = 0;
    while (x < width) {
      // Runs are half-open, x0 to x1, and consist of 0 bits, which are the black ones here.
      // Padding bits past width are not part of a run.
      const std::uint32_t x0 = find_bit(row, x, width, false);
      if (x0 >= width) break;
      const std::uint32_t x1 = find_bit(row, x0, width, true);
      if (p.runs.size() >= kMaxRuns) return std::nullopt;
      p.runs.push_back(Run{static_cast<std::uint32_t>(y), x0, x1});
      x = x1;
    }
  }

  // Union-find over runs; the smaller index is always the parent, so each
  // set's root is its first run in scan order.
  std::vector<std::uint32_t> parent(p.runs.size());
  std::iota(parent.begin(), parent.end(), 0u);
  auto find = [&](std::uint32_t i) {
    while (parent[i] != i) {
      // Halves the path while walking up, which keeps later lookups short.
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  };
  // Runs of consecutive rows join where they touch, diagonals included.
  std::size_t prev_begin = 0, prev_end = 0, cur_begin = 0, i = 0;
  for (std::size_t c = 0; c < p.runs.size(); ++c) {
    const Run& cr = p.runs[c];
    if (c == 0 || cr.y != p.runs[c - 1].y) {
      // After a gap of one or more blank rows the previous range is made empty, so runs that are
      // not on neighbouring rows can't join.
      const bool adjacent = c > 0 && cr.y == p.runs[c - 1].y + 1;
      prev_begin = adjacent ? cur_begin : c;
      prev_end = c;
      cur_begin = c;
      i = prev_begin;
    }
    while (i < prev_end && p.runs[i].x1 < cr.x0) ++i;
    // Because x1 is exclusive, equality means touching at a corner: 2 to 5 joins 5 to 7 on the
    // next row. j moves while i stays, since one upper run can touch several lower ones.
    for (std::size_t j = i; j < prev_end && p.runs[j].x0 <= cr.x1; ++j) {
      const std::uint32_t a = find(static_cast<std::uint32_t>(j)), b = find(static_cast<std::uint32_t>(c));
      if (a < b) {
        parent[b] = a;
      } else if (b < a) {
        parent[a] = b;
      }
    }
  }

  // Marks in the order of their first run.
  std::vector<std::uint32_t> mark_of(p.runs.size());
  for (std::uint32_t r = 0; r < p.runs.size(); ++r) {
    const std::uint32_t root = find(r);
    const Run& run = p.runs[r];
    // A root has the smallest index of its set, so it is met first and its mark exists before the
    // other runs look it up. Its row is also the top of the mark, so y0 needs no update later.
    if (root == r) {
      mark_of[r] = static_cast<std::uint32_t>(p.marks.size());
      p.marks.push_back(Mark{0, 0, run.x0, run.x1, run.y, run.y + 1});
    } else {
      mark_of[r] = mark_of[root];
      Mark& m = p.marks[mark_of[r]];
      m.x0 = std::min(m.x0, run.x0);
      m.x1 = std::max(m.x1, run.x1);
      m.y1 = std::max(m.y1, run.y + 1);
    }
    ++p.marks[mark_of[r]].end;  // count for now
  }
  // Turns the counts into ranges of run_order. Counts of 3 and 2 give starts 0 and 3; each end
  // begins at its start and moves up as the loop below places the runs, finishing one past the
  // last. Runs of a mark keep their scan order.
  std::uint64_t at = 0;
  for (Mark& m : p.marks) {
    const std::uint64_t count = m.end;
    m.start = at;
    m.end = at;
    at += count;
  }
  p.run_order.resize(p.runs.size());
  for (std::uint32_t r = 0; r < p.runs.size(); ++r)
    p.run_order[static_cast<std::size_t>(p.marks[mark_of[r]].end++)] = r;

  // Distinct symbols.
  SymbolIndex index;
  std::uint64_t symbol_bytes = 0;
  Bytes bitmap;
  for (std::uint32_t mi = 0; mi < p.marks.size(); ++mi) {
    const Mark& m = p.marks[mi];
    const std::uint32_t w = m.x1 - m.x0, h = m.y1 - m.y0;
    // Large marks get no instance; plan() draws them in the generic region.
    if (w > kMaxSymbolSide || h > kMaxSymbolSide) {
      p.large_marks.push_back(mi);
      continue;
    }
    // One byte per pixel, with only this mark's own runs set, so a neighbour that reaches into the
    // box doesn't change the shape.
    bitmap.assign(std::size_t{w} * h, 0);
    for (std::uint64_t k = m.start; k < m.end; ++k) {
      const Run& r = p.runs[p.run_order[static_cast<std::size_t>(k)]];
      std::memset(bitmap.data() + std::size_t{r.y - m.y0} * w + (r.x0 - m.x0), 1, r.x1 - r.x0);
    }
    const std::uint64_t print = fingerprint(bitmap, w, h);
    auto found =
        index.find(print, bitmap, w, h, [&](std::uint32_t i) -> const Symbol& { return p.symbols[i]; });
    std::uint32_t si;
    if (found) {
      si = *found;
      // Stops at the maximum, as wrapping to 0 would make the most used symbol look unused.
      if (p.symbols[si].uses < std::numeric_limits<std::uint32_t>::max()) ++p.symbols[si].uses;
    } else {
      if (symbol_bytes + bitmap.size() > kMaxSymbolBytes || p.symbols.size() >= kMaxSymbols)
        return std::nullopt;
      symbol_bytes += bitmap.size();
      si = static_cast<std::uint32_t>(p.symbols.size());
      p.symbols.push_back(Symbol{bitmap, w, h, 1});
      index.by_print[print].push_back(si);
    }
    // Pairs the symbol with the mark, which supplies the position later.
    p.instances.emplace_back(si, mi);
  }
  return p;
}

// Codes the symbols in the order given, and that position becomes their ID. Callers must sort by
// height and then width, so that equal heights are adjacent and form one class and the differences
// stay small.
std::optional<Bytes> symbol_dictionary(std::span<const Symbol* const> symbols) {
  if (symbols.size() > 0xFFFFFFFFu) return std::nullopt;
  const auto n = static_cast<std::uint32_t>(symbols.size());
  Bytes out;
  out.push_back(0);
  out.push_back(0);
  at_pixels(out);
  // The first count is for exported symbols, the second for new ones; they agree because every
  // symbol is exported.
  put32(out, n);
  put32(out, n);

  mq::MqEncoder coder;
  IntCoder iadh, iadw, iaex;
  // One set of contexts serves all the bitmaps, so what is learnt from one symbol helps to code
  // the next.
  std::vector<mq::State> contexts(65536, 0);
  std::size_t i = 0;
  std::int64_t class_height = 0;
  while (i < symbols.size()) {
    const std::uint32_t h = symbols[i]->height;
    // Heights 10, 10 and 12 form two classes with differences 10 and 2.
    auto dh = to_i32(std::int64_t{h} - class_height);
    if (!dh) return std::nullopt;
    iadh.encode(coder, true, *dh);
    class_height = h;
    // Widths start again from 0 in each class: 5 and 7 are sent as 5 and 2.
    std::int64_t prev_width = 0;
    for (; i < symbols.size() && symbols[i]->height == h; ++i) {
      const Symbol& s = *symbols[i];
      auto dw = to_i32(std::int64_t{s.width} - prev_width);
      if (!dw) return std::nullopt;
      iadw.encode(coder, true, *dw);
      prev_width = s.width;
      code_generic(
          coder, contexts,
          [&](std::uint32_t y, std::uint8_t* row) {
            std::memcpy(row, s.pixels.data() + std::size_t{y} * s.width, s.width);
          },
          s.width, s.height, false);
    }
    // Ends the height class; a decoder can't tell otherwise that no further width follows.
    iadw.encode(coder, false, 0);
  }
  // Export flags as run lengths: zero symbols left out, then n symbols exported.
  iaex.encode(coder, true, 0);
  auto all = to_i32(n);
  if (!all) return std::nullopt;
  iaex.encode(coder, true, *all);
  const Bytes coded = coder.finish();
  out.insert(out.end(), coded.begin(), coded.end());
  return out;
}

// Codes the placements of one chunk, grouped into strips of 2^e rows. top is the page row where
// the region starts, each instance's y is its bottom row, and the IDs must be below symbol_count.
std::optional<Bytes> text_region(std::span<const Instance> instances, std::uint32_t symbol_count,
                                 std::uint32_t page_width, std::uint32_t top, std::uint32_t region_height,
                                 std::uint32_t e) {
  if (instances.size() > 0xFFFFFFFFu) return std::nullopt;
  Bytes out;
  region_information(out, page_width, region_height, 0, top);
  out.push_back(0);
  // Puts e into bits 2 and 3 of the flags, so e must be at most 3. The zero corner bits select the
  // bottom left as reference point, matching the x and y in Instance.
  out.push_back(static_cast<std::uint8_t>(e * 4));
  put32(out, static_cast<std::uint32_t>(instances.size()));

  struct Placed {
    Instance in;
    std::int64_t t;
  };
  std::vector<Placed> order;
  order.reserve(instances.size());
  for (const Instance& in : instances) order.push_back({in, std::int64_t{in.y} - top});
  // Within a strip only x decides, because the coding below walks each strip from left to right.
  std::stable_sort(order.begin(), order.end(), [e](const Placed& a, const Placed& b) {
    const std::int64_t sa = a.t >> e, sb = b.t >> e;
    return sa != sb ? sa < sb : a.in.x < b.in.x;
  });

  // Smallest number of bits that can tell the symbols apart: 5 symbols need 3 bits, and 1 symbol
  // needs none.
  unsigned code_len = 0;
  while ((std::uint64_t{1} << code_len) < symbol_count) ++code_len;
  mq::MqEncoder coder;
  IntCoder iadt, iafs, iads, iait;
  std::vector<mq::State> iaid(std::size_t{1} << code_len, 0);
  iadt.encode(coder, true, 0);
  const std::int64_t strips = std::int64_t{1} << e;
  std::int64_t prev_strip = 0, prev_first = 0;
  std::size_t i = 0;
  while (i < order.size()) {
    const std::int64_t strip_key = order[i].t >> e;
    const std::int64_t strip = strip_key * strips;
    // Both values are multiples of the strip size, so the division is exact. With e = 2, t = 13
    // lies in the strip at 12; coming from the strip at 4, the difference is 2 and the offset
    // within the strip is 1.
    auto dt = to_i32((strip - prev_strip) / strips);
    if (!dt) return std::nullopt;
    iadt.encode(coder, true, *dt);
    bool first = true;
    std::int64_t prev_end = 0;
    for (; i < order.size() && (order[i].t >> e) == strip_key; ++i) {
      const Instance& in = order[i].in;
      if (first) {
        // The first symbol of a strip is measured from the first symbol of the strip before, as
        // text lines often share a left edge.
        auto dfs = to_i32(std::int64_t{in.x} - prev_first);
        if (!dfs) return std::nullopt;
        iafs.encode(coder, true, *dfs);
        prev_first = in.x;
        first = false;
      } else {
        auto ids = to_i32(std::int64_t{in.x} - prev_end);
        if (!ids) return std::nullopt;
        iads.encode(coder, true, *ids);
      }
      // The last column covered, not the one after it. A symbol at 10 with width 6 ends at 15, so
      // a next one at 18 is sent as 3; overlapping boxes may give negative values.
      prev_end = std::int64_t{in.x} + in.width - 1;
      // With strips of one row the offset is 0 by definition and isn't sent.
      if (e > 0) iait.encode(coder, true, static_cast<std::int32_t>(order[i].t - strip));
      // The bits of the ID, highest first, walk down a binary tree whose nodes are the contexts.
      // The root is 1, so nodes stay below 2^code_len.
      std::uint32_t ctx = 1;
      for (int b = static_cast<int>(code_len) - 1; b >= 0; --b) {
        const int bit = static_cast<int>((in.id >> b) & 1);
        coder.encode(iaid[ctx], bit);
        ctx = (ctx << 1) | static_cast<std::uint32_t>(bit);
      }
    }
    // Closes the strip, so that the next value is read as a strip difference.
    iads.encode(coder, false, 0);
    prev_strip = strip;
  }
  const Bytes coded = coder.finish();
  out.insert(out.end(), coded.begin(), coded.end());
  return out;
}

// Builds all the segments of one page. Symbols used fewer than min_uses times join the generic
// region unless the shared dictionary has them. With shared set, the output relies on a dictionary
// in segment 0 that the caller supplies.
std::optional<Bytes> plan(const Page& page, std::uint32_t width, std::uint32_t height, std::uint32_t min_uses,
                          const SharedView* shared) {
  const std::uint32_t global_count = shared ? shared->global_count : 0;
  auto global_id = [&](std::uint32_t s) -> std::optional<std::uint32_t> {
    if (!shared || s >= shared->global_ids.size()) return std::nullopt;
    return shared->global_ids[s];
  };

  // Local symbols in coding order, and every page symbol's ID.
  std::vector<std::uint32_t> local;
  for (std::uint32_t s = 0; s < page.symbols.size(); ++s) {
    if (page.symbols[s].uses >= min_uses && !global_id(s)) local.push_back(s);
  }
  const std::uint64_t total = std::uint64_t{global_count} + local.size();
  // Fewer than two symbols, or too many, and this plan is dropped.
  if (total < 2 || total > kMaxDictionary) return std::nullopt;
  std::stable_sort(local.begin(), local.end(), [&](std::uint32_t a, std::uint32_t b) {
    const Symbol &sa = page.symbols[a], &sb = page.symbols[b];
    return sa.height != sb.height ? sa.height < sb.height : sa.width < sb.width;
  });
  std::vector<std::optional<std::uint32_t>> id(page.symbols.size());
  for (std::uint32_t s = 0; s < page.symbols.size(); ++s) id[s] = global_id(s);
  // Shared symbols hold the IDs from 0 and local ones follow. With 100 shared symbols the first
  // local one is 100. The dictionaries must be referred to in this same order below.
  for (std::uint32_t i = 0; i < local.size(); ++i) id[local[i]] = global_count + i;

  std::vector<Instance> instances;
  std::vector<std::uint32_t> residue(page.large_marks);
  bool uses_global = false;
  for (const auto& [s, m] : page.instances) {
    if (id[s]) {
      const Mark& mark = page.marks[m];
      // The reference point is the bottom left pixel; y1 is exclusive, hence the minus 1.
      instances.push_back(
          Instance{*id[s], mark.x0, mark.y1 - 1, page.symbols[s].width, page.symbols[s].height});
      uses_global = uses_global || *id[s] < global_count;
    } else {
      residue.push_back(m);
    }
  }
  // Without a shared symbol in use, referring to the shared dictionary would bring nothing.
  if (shared && !uses_global) return std::nullopt;

  std::optional<Bytes> dictionary;
  if (!local.empty()) {
    std::vector<const Symbol*> coded;
    coded.reserve(local.size());
    for (std::uint32_t s : local) coded.push_back(&page.symbols[s]);
    dictionary = symbol_dictionary(coded);
    if (!dictionary) return std::nullopt;
  }

  // Sorting by row before cutting into chunks lets each region cover a limited band of the page.
  std::stable_sort(instances.begin(), instances.end(),
                   [](const Instance& a, const Instance& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  struct Region {
    Bytes data;
  };
  std::vector<Region> regions;
  for (std::size_t start = 0; start < instances.size(); start += kChunk) {
    std::span<const Instance> chunk(instances.data() + start, std::min(kChunk, instances.size() - start));
    std::int64_t top = std::numeric_limits<std::int64_t>::max(), bottom = 0;
    for (const Instance& in : chunk) {
      // First row of the symbol: bottom row 20 and height 8 give 13.
      top = std::min<std::int64_t>(top, std::int64_t{in.y} + 1 - in.height);
      bottom = std::max<std::int64_t>(bottom, in.y);
    }
    top = std::max<std::int64_t>(top, 0);
    std::optional<Bytes> best;
    // No strip height suits every layout, so all four are coded and the shortest wins; a tie keeps
    // the smaller e.
    for (std::uint32_t e = 0; e <= 3; ++e) {
      auto r = text_region(chunk, static_cast<std::uint32_t>(total), width, static_cast<std::uint32_t>(top),
                           static_cast<std::uint32_t>(bottom - top + 1), e);
      if (r && (!best || r->size() < best->size())) best = std::move(r);
    }
    if (!best) return std::nullopt;
    regions.push_back(Region{std::move(*best)});
  }

  std::optional<Bytes> residue_region;
  if (!residue.empty()) {
    // The minima start at the maximum and the maxima at 0, so the first mark sets all four sides
    // of the box.
    std::uint32_t x0 = std::numeric_limits<std::uint32_t>::max(), y0 = x0, x1 = 0, y1 = 0;
    for (std::uint32_t m : residue) {
      const Mark& mark = page.marks[m];
      x0 = std::min(x0, mark.x0);
      y0 = std::min(y0, mark.y0);
      x1 = std::max(x1, mark.x1);
      y1 = std::max(y1, mark.y1);
    }
    const std::uint32_t w = x1 - x0, h = y1 - y0;
    const std::size_t stride = (std::size_t{w} + 7) / 8;
    Bytes packed(stride * h, 0);  // 1 black
    for (std::uint32_t m : residue) {
      const Mark& mark = page.marks[m];
      // Drawn from the runs rather than copied from the image, because symbols already placed by
      // text regions may lie within the same box.
      for (std::uint64_t k = mark.start; k < mark.end; ++k) {
        const Run& r = page.runs[page.run_order[static_cast<std::size_t>(k)]];
        std::uint8_t* row = packed.data() + std::size_t{r.y - y0} * stride;
        for (std::uint32_t x = r.x0 - x0; x < r.x1 - x0; ++x)
          row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
      }
    }
    mq::MqEncoder coder;
    std::vector<mq::State> contexts(65536, 0);
    code_generic(
        coder, contexts,
        [&](std::uint32_t y, std::uint8_t* row) {
          const std::uint8_t* src = packed.data() + std::size_t{y} * stride;
          for (std::uint32_t x = 0; x < w; ++x) row[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
        },
        w, h, true);
    residue_region = generic_region(w, h, x0, y0, coder.finish());
  }

  Bytes out;
  // Number 0 belongs to the shared dictionary when there is one, so the page's own segments then
  // start at 1.
  std::uint32_t number = shared ? 1 : 0;
  Bytes info;
  page_information(info, width, height);
  segment_of(out, 1, number++, kPageInformation, {}, false, info);
  std::optional<std::uint32_t> local_segment;
  if (dictionary) {
    local_segment = number;
    segment_of(out, 1, number++, kSymbolDictionary, {}, true, *dictionary);
  }
  for (std::size_t r = 0; r < regions.size(); ++r) {
    // The dictionaries are kept until the last text region has used them.
    const bool keep = r + 1 < regions.size();
    std::vector<Referred> refs;
    if (shared) refs.emplace_back(0, keep);
    // The cast can't lose anything: only the page information comes before, so the number is 1 or
    // 2.
    if (local_segment) refs.emplace_back(static_cast<std::uint8_t>(*local_segment), keep);
    segment_of(out, 1, number++, kImmediateTextRegion, refs, false, regions[r].data);
  }
  if (residue_region)
    segment_of(out, 1, number++, kImmediateLosslessGenericRegion, {}, false, *residue_region);
  return out;
}

}  // namespace quarn_filters::jbig2::symbols

namespace quarn_filters::jbig2 {

using symbols::Page;
using symbols::Symbol;

// The generic coding comes first, because its error is what the caller gets and its bytes are the
// fallback when symbols don't help.
std::expected<std::vector<std::uint8_t>, FilterError> encode_jbig2(std::span<const std::uint8_t> data,
                                                                   std::uint32_t width,
                                                                   std::uint32_t height) {
  auto generic = encode_jbig2_generic(data, width, height);
  if (!generic) return generic;
  const std::size_t length = (std::size_t{width} + 7) / 8 * height;
  auto analysed = symbols::page(data, length, width);
  if (!analysed) return generic;
  std::optional<std::vector<std::uint8_t>> best;
  // With 1, every small mark becomes a symbol; with 2, shapes that occur once go to the generic
  // region. Which is shorter depends on the page, so both are built.
  for (std::uint32_t min_uses : {1u, 2u}) {
    auto p = symbols::plan(*analysed, width, height, min_uses, nullptr);
    if (p && (!best || p->size() < best->size())) best = std::move(p);
  }
  if (best && best->size() < generic->size()) return std::move(*best);
  return generic;
}

// Codes several pages against one dictionary. One invalid page fails the whole call, while an
// empty optional means that too little is shared. Entries in the result's pages match the input by
// index, and an empty entry marks a page without a shared coding.
std::expected<std::optional<Shared>, FilterError> encode_jbig2_shared(std::span<const SharedPage> pages) {
  for (const SharedPage& p : pages) {
    if (auto checked = check_image(p.data, p.width, p.height); !checked)
      return std::unexpected(checked.error());
  }
  if (pages.empty()) return std::optional<Shared>{};

  auto analyse = [](const SharedPage& p) {
    return symbols::page(p.data, (std::size_t{p.width} + 7) / 8 * p.height, p.width);
  };
  std::vector<std::optional<Page>> analysed;
  analysed.reserve(pages.size());
  for (const SharedPage& p : pages) analysed.push_back(analyse(p));

  // The pool of symbols over all pages, each counted once per page.
  std::vector<Symbol> pool;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> by_print;
  std::uint64_t pool_bytes = 0;
  auto lookup = [&](const Symbol& s, std::uint64_t print) -> std::optional<std::uint32_t> {
    auto it = by_print.find(print);
    if (it == by_print.end()) return std::nullopt;
    for (std::uint32_t i : it->second) {
      if (pool[i].width == s.width && pool[i].height == s.height && pool[i].pixels == s.pixels) return i;
    }
    return std::nullopt;
  };
  for (const auto& page : analysed) {
    if (!page) continue;
    for (const Symbol& s : page->symbols) {
      const std::uint64_t print = symbols::fingerprint(s.pixels, s.width, s.height);
      // Symbols are distinct within a page, so uses counts pages here, not occurrences. A shape
      // that would pass the pool limits is skipped and later treated as local to its page.
      if (auto found = lookup(s, print)) {
        if (pool[*found].uses < std::numeric_limits<std::uint32_t>::max()) ++pool[*found].uses;
      } else if (pool_bytes + s.pixels.size() <= 16777216 && pool.size() < 65536) {
        pool_bytes += s.pixels.size();
        by_print[print].push_back(static_cast<std::uint32_t>(pool.size()));
        pool.push_back(Symbol{s.pixels, s.width, s.height, 1});
      }
    }
  }

  std::vector<std::uint32_t> candidates;
  for (std::uint32_t i = 0; i < pool.size(); ++i) {
    if (pool[i].uses >= 2) candidates.push_back(i);
  }
  if (candidates.size() < 2) return std::optional<Shared>{};
  // First by use, so that the cut drops the shapes found on the fewest pages; then by height and
  // width, as symbol_dictionary() needs. The order after the second sort defines the shared IDs.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return pool[a].uses > pool[b].uses; });
  if (candidates.size() > 16383) candidates.resize(16383);
  std::stable_sort(candidates.begin(), candidates.end(), [&](std::uint32_t a, std::uint32_t b) {
    return pool[a].height != pool[b].height ? pool[a].height < pool[b].height : pool[a].width < pool[b].width;
  });
  std::vector<const Symbol*> coded;
  std::unordered_map<std::uint32_t, std::uint32_t> global_of_pool;
  for (std::uint32_t k = 0; k < candidates.size(); ++k) {
    // Points into pool, which must not grow until the dictionary is coded.
    coded.push_back(&pool[candidates[k]]);
    global_of_pool[candidates[k]] = k;
  }
  auto dictionary = symbols::symbol_dictionary(coded);
  if (!dictionary) return std::optional<Shared>{};

  Shared result;
  // Segment 0 on page 0 belongs to no single page, and plan() refers to it by that number.
  segment_of(result.globals, 0, 0, kSymbolDictionary, {}, true, *dictionary);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto& page = analysed[i];
    if (!page) {
      // Keeps the later pages at their own index.
      result.pages.emplace_back();
      continue;
    }
    symbols::SharedView view;
    view.global_count = static_cast<std::uint32_t>(candidates.size());
    view.global_ids.resize(page->symbols.size());
    for (std::size_t s = 0; s < page->symbols.size(); ++s) {
      const Symbol& sym = page->symbols[s];
      if (auto found = lookup(sym, symbols::fingerprint(sym.pixels, sym.width, sym.height))) {
        if (auto g = global_of_pool.find(*found); g != global_of_pool.end()) view.global_ids[s] = g->second;
      }
    }
    std::optional<std::vector<std::uint8_t>> best;
    for (std::uint32_t min_uses : {1u, 2u}) {
      auto p = symbols::plan(*page, pages[i].width, pages[i].height, min_uses, &view);
      if (p && (!best || p->size() < best->size())) best = std::move(p);
    }
    result.pages.push_back(std::move(best));
  }
  return std::optional<Shared>{std::move(result)};
}

}  // namespace quarn_filters::jbig2
