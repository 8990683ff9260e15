/*
 * Undoes a chain of PDF stream filters, feeding each filter's output to the next as input. Every
 * filter stage returns its bytes, an optional error and a count of what it produced, so output
 * made before a failure survives. The chain runner adds up those counts, narrows the limit for the
 * next stage and decides whether damage ends the run. On top of it, one entry point decodes
 * strictly under a plain limit, while the other also charges input and intermediate output to a
 * budget the caller carries between calls.
 */
#include "quarn_filters/decode.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>

#include "quarn_filters/flate.hpp"
#include "quarn_filters/predictor.hpp"

namespace quarn_filters {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t kMaxChain = 8;

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > kMax - b ? kMax : a + b;
}

// Caps a size guess at the limit, so a long input under a small limit does not reserve memory it
// may never fill. The guess need not be exact, as the vector can still grow.
std::size_t reserve_for(std::uint64_t limit, std::uint64_t want) {
  return static_cast<std::size_t>(std::min(limit, want));
}

// The size is read before the move, because the vector's contents are gone afterwards. Partial
// output stays with the error so that a lenient run can use it.
StageResult fail(Bytes out, FilterError error) {
  const std::uint64_t produced = out.size();
  return StageResult{std::move(out), std::move(error), produced};
}

StageResult ok(Bytes out) {
  const std::uint64_t produced = out.size();
  return StageResult{std::move(out), std::nullopt, produced};
}

bool is_white(std::uint8_t c) {
  return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

StageResult flate_stage(std::span<const std::uint8_t> data, std::uint64_t limit) {
  auto to_stage = [](std::expected<Bytes, PartialError> r) {
    if (r) return ok(std::move(*r));
    return fail(std::move(r.error().partial), std::move(r.error().error));
  };
  // Tests for a zlib header: compression method 8, the window field's top bit clear, and the two
  // bytes as a big-endian number divisible by 31. For example, 0x78 0x9C is 30876, which is 31 *
  // 996. Anything else is taken as raw DEFLATE from the first byte.
  if (data.size() >= 2 && (data[0] & 0x8F) == 0x08 && (data[0] * 256u + data[1]) % 31 == 0) {
    if (data[1] & 0x20)
      return fail({}, FilterError::Corrupt("zlib preset dictionary is not allowed in PDF", "FlateDecode"));
    StageResult first = to_stage(flate::inflate_raw(data.subspan(2), limit));
    // Only a corrupt result with no output at all leads to a second attempt. Once any byte was
    // decoded the header reading stands.
    if (!first.error || !first.bytes.empty() || first.error->kind() != FilterError::Kind::Corrupt)
      return first;
    // Raw DEFLATE whose first two bytes happen to look like a zlib header.
    StageResult second = to_stage(flate::inflate_raw(data, limit));
    if (!second.error || second.error->kind() != FilterError::Kind::Corrupt) return second;
    // Both attempts were corrupt: the first one's error is reported, but the work of both is
    // counted.
    first.produced = sat_add(first.produced, second.produced);
    return first;
  }
  return to_stage(flate::inflate_raw(data, limit));
}

StageResult lzw_stage(std::span<const std::uint8_t> data, std::uint64_t limit, bool early_change) {
  // A table string is stored as a link to its prefix code plus its last byte. The first byte and
  // length are kept too, so that adding an entry or sizing the output needs no walk along the
  // links.
  struct Entry {
    std::uint16_t prefix;
    std::uint8_t first;
    std::uint8_t last;
    std::uint16_t length;
  };
  std::vector<Entry> table(4096);
  for (unsigned i = 0; i < 256; ++i)
    table[i] = {0, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 1};
  Bytes out;
  out.reserve(reserve_for(limit, std::uint64_t{data.size()} * 2));
  unsigned next = 258, width = 9;
  int prev = -1;
  std::uint32_t bitbuf = 0;
  unsigned bits = 0;
  std::size_t at = 0;
  for (;;) {
    // Fewer than 12 bits remain when a byte is added, so at most 19 are pending and the 32-bit
    // buffer cannot lose unread ones. Bits already consumed stay above them and are masked off
    // below.
    while (bits < width && at < data.size()) {
      bitbuf = (bitbuf << 8) | data[at++];
      bits += 8;
    }
    if (bits < width) break;  // a missing end-of-data code is tolerated
    const unsigned code = (bitbuf >> (bits - width)) & ((1u << width) - 1);
    bits -= width;
    if (code == 256) {
      next = 258;
      width = 9;
      prev = -1;
      continue;
    }
    if (code == 257) break;
    // The first code after a clear has no predecessor, so it must be a plain byte and adds no
    // table entry.
    if (prev < 0) {
      if (code > 255)
        return fail(std::move(out),
                    FilterError::Corrupt(fmt::format("code {} before any table entry", code), "LZWDecode"));
    } else if (code < next) {
      // A full table stops growing, and later codes go on being read at 12 bits against the
      // entries it has.
      if (next <= 4095) {
        table[next] = {static_cast<std::uint16_t>(prev), table[prev].first, table[code].first,
                       static_cast<std::uint16_t>(table[prev].length + 1)};
        ++next;
      }
    } else if (code == next) {
      if (next <= 4095) {
        table[next] = {static_cast<std::uint16_t>(prev), table[prev].first, table[prev].first,
                       static_cast<std::uint16_t>(table[prev].length + 1)};
        ++next;
      }
    } else {
      return fail(
          std::move(out),
          FilterError::Corrupt(fmt::format("code {} not in table (next {})", code, next), "LZWDecode"));
    }
    const Entry& e = table[code];
    if (out.size() + e.length > limit) return fail(std::move(out), FilterError::TooLarge(limit));
    const std::size_t end = out.size() + e.length;
    out.resize(end);
    unsigned c = code;
    // The links run from last byte to first, so the string is written backwards into space already
    // sized for it. The stored length equals the number of links, which ends the walk at the
    // single-byte entry.
    for (std::size_t i = end; i-- > end - e.length;) {
      out[i] = table[c].last;
      c = table[c].prefix;
    }
    // Early change widens codes one entry sooner: 10-bit codes begin when next reaches 511 rather
    // than 512. The encoder has to switch at the same point, or every later code is misread.
    const unsigned n = next + (early_change ? 1 : 0);
    width = n < 512 ? 9 : n < 1024 ? 10 : n < 2048 ? 11 : 12;
    prev = static_cast<int>(code);
  }
  return ok(std::move(out));
}

StageResult hex_stage(std::span<const std::uint8_t> data, std::uint64_t limit) {
  Bytes out;
  out.reserve(reserve_for(limit, data.size() / 2));
  // Holds the first digit of a pair, or -1 when none is waiting.
  int high = -1;
  auto put = [&](int byte) {
    if (out.size() >= limit) return false;
    out.push_back(static_cast<std::uint8_t>(byte));
    return true;
  };
  for (std::size_t i = 0; i < data.size(); ++i) {
    const std::uint8_t c = data[i];
    if (is_white(c)) continue;
    if (c == '>') break;
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      return fail(std::move(out),
                  FilterError::Corrupt(fmt::format("invalid character 0x{:02x} at offset {}", c, i),
                                       "ASCIIHexDecode"));
    if (high < 0) {
      high = v;
    } else {
      if (!put(high * 16 + v)) return fail(std::move(out), FilterError::TooLarge(limit));
      high = -1;
    }
  }
  // An odd final digit counts as if a 0 followed it, so "4>" yields 0x40.
  if (high >= 0 && !put(high * 16)) return fail(std::move(out), FilterError::TooLarge(limit));
  return ok(std::move(out));
}

StageResult a85_stage(std::span<const std::uint8_t> data, std::uint64_t limit) {
  std::size_t start = 0;
  while (start < data.size() && is_white(data[start])) ++start;
  if (data.size() - start >= 2 && data[start] == '<' && data[start + 1] == '~') start += 2;
  data = data.subspan(start);
  Bytes out;
  out.reserve(reserve_for(limit, data.size() / 5 * 4 + 4));
  // Writes the top n bytes of v, most significant first. When they do not all fit under the limit,
  // none are written.
  auto put = [&](std::uint32_t v, int n) {
    if (out.size() + n > limit) return false;
    for (int k = 0; k < n; ++k) out.push_back(static_cast<std::uint8_t>(v >> (24 - 8 * k)));
    return true;
  };
  // Five digits can reach 85^5 - 1, which is more than 32 bits hold, so the sum is kept in 64 bits
  // and checked before narrowing. "s8W-!" is exactly 2^32 - 1 and is the largest group accepted.
  std::uint64_t group = 0;
  int count = 0;
  const char* const kName = "ASCII85Decode";
  for (std::size_t i = 0; i < data.size(); ++i) {
    const std::uint8_t c = data[i];
    if (is_white(c)) continue;
    if (c == '~') break;
    if (c == 'z') {
      if (count != 0)
        return fail(std::move(out), FilterError::Corrupt(fmt::format("'z' inside a group at {}", i), kName));
      if (!put(0, 4)) return fail(std::move(out), FilterError::TooLarge(limit));
      continue;
    }
    if (c < '!' || c > 'u') {
      return fail(std::move(out),
                  FilterError::Corrupt(fmt::format("invalid character 0x{:02x} at {}", c, i), kName));
    }
    group = group * 85 + (c - 33);
    if (++count == 5) {
      if (group >= (std::uint64_t{1} << 32)) {
        return fail(std::move(out),
                    FilterError::Corrupt(fmt::format("group ending at {} exceeds 2^32", i), kName));
      }
      if (!put(static_cast<std::uint32_t>(group), 4))
        return fail(std::move(out), FilterError::TooLarge(limit));
      group = 0;
      count = 0;
    }
  }
  if (count == 1)
    return fail(std::move(out), FilterError::Corrupt("final group has a single character", kName));
  if (count > 1) {
    const int n = count;
    // A short group of n characters gives n - 1 bytes. Padding with the highest digit, 84, makes
    // up for the low digits the encoder dropped. "5l" pads to 1090685999, whose top byte is 0x41,
    // whereas padding with zeros would give 0x40.
    for (; count < 5; ++count) group = group * 85 + 84;
    if (group >= (std::uint64_t{1} << 32))
      return fail(std::move(out), FilterError::Corrupt("final group exceeds 2^32", kName));
    if (!put(static_cast<std::uint32_t>(group), n - 1))
      return fail(std::move(out), FilterError::TooLarge(limit));
  }
  return ok(std::move(out));
}

StageResult rl_stage(std::span<const std::uint8_t> data, std::uint64_t limit) {
  Bytes out;
  out.reserve(reserve_for(limit, std::uint64_t{data.size()} * 2));
  std::size_t at = 0;
  while (at < data.size()) {
    const std::uint8_t len = data[at++];
    if (len == 128) break;
    if (len < 128) {
      const std::size_t want = std::size_t{len} + 1;
      // A literal run cut off by the end of the input still delivers the bytes that are there
      // before it is reported as corrupt.
      const std::size_t have = std::min(want, data.size() - at);
      if (out.size() + have > limit) return fail(std::move(out), FilterError::TooLarge(limit));
      out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                 data.begin() + static_cast<std::ptrdiff_t>(at + have));
      at += have;
      if (have < want)
        return fail(std::move(out), FilterError::Corrupt("truncated literal run", "RunLengthDecode"));
    } else {
      if (at >= data.size())
        return fail(std::move(out), FilterError::Corrupt("truncated repeat run", "RunLengthDecode"));
      // Lengths 129 to 255 stand for 128 down to 2 copies of the next byte.
      const std::size_t n = 257 - len;
      if (out.size() + n > limit) return fail(std::move(out), FilterError::TooLarge(limit));
      out.insert(out.end(), n, data[at++]);
    }
  }
  return ok(std::move(out));
}

StageResult run_stage(const ChainEntry& entry, std::span<const std::uint8_t> data, std::uint64_t limit) {
  const auto& [filter, params] = entry;
  switch (filter.kind()) {
    case FilterKind::Flate:
      return with_predictor(flate_stage(data, limit), params, "FlateDecode");
    case FilterKind::LZW:
      return with_predictor(lzw_stage(data, limit, params.early_change != 0), params, "LZWDecode");
    case FilterKind::ASCIIHex:
      return hex_stage(data, limit);
    case FilterKind::ASCII85:
      return a85_stage(data, limit);
    case FilterKind::RunLength:
      return rl_stage(data, limit);
    default:
      return fail({}, FilterError::Unsupported(filter.full_name()));
  }
}

}  // namespace

// An error from the filter itself takes precedence over one from the predictor, since damaged
// input often upsets both. The produced count is left alone: it measures the filter's output, not
// the size after prediction is undone.
StageResult with_predictor(StageResult stage, const Params& params, std::string_view filter_name) {
  auto predicted = predictor::decode(params, std::move(stage.bytes), filter_name);
  if (predicted) {
    stage.bytes = std::move(*predicted);
  } else {
    stage.bytes = std::move(predicted.error().partial);
    if (!stage.error) stage.error = std::move(predicted.error().error);
  }
  return stage;
}

// Looks at the whole chain before any data is decoded, so an unsupported last filter is refused
// without the work of the earlier ones.
std::expected<void, FilterError> decodable(const Chain& chain) {
  if (chain.size() > kMaxChain)
    return std::unexpected(FilterError::Unsupported(fmt::format("a chain of {} filters", chain.size())));
  for (const auto& [filter, params] : chain) {
    if (!filter.is_general()) return std::unexpected(FilterError::Unsupported(filter.full_name()));
  }
  return {};
}

std::expected<Decoded, RunFailure> run(const Chain& chain, std::span<const std::uint8_t> data,
                                       std::uint64_t limit, std::optional<std::uint64_t> counted_total,
                                       bool strict) {
  if (auto d = decodable(chain); !d) return std::unexpected(RunFailure{std::move(d.error()), 0});
  Decoded result;
  if (chain.empty()) {
    result.bytes.assign(data.begin(), data.end());
    return result;
  }
  Bytes current;
  std::span<const std::uint8_t> input = data;
  for (const auto& entry : chain) {
    std::uint64_t stage_limit = limit;
    if (counted_total) {
      // With a total of 100 and a limit of 80, a first stage producing 60 leaves the second
      // min(80, 40) = 40 bytes.
      const std::uint64_t left = result.spent > *counted_total ? 0 : *counted_total - result.spent;
      stage_limit = std::min(limit, left);
    }
    StageResult stage = run_stage(entry, input, stage_limit);
    result.spent = sat_add(result.spent, stage.produced);
    if (stage.error) {
      switch (stage.error->kind()) {
        case FilterError::Kind::TooLarge:
          // The stage may have hit the narrower remaining total, but the error names the caller's
          // limit. The spending function works out which of the two applies.
          return std::unexpected(RunFailure{FilterError::TooLarge(limit), result.spent});
        case FilterError::Kind::Corrupt:
          if (strict) return std::unexpected(RunFailure{std::move(*stage.error), result.spent});
          // A lenient run carries on with the partial bytes, and the following filters decode
          // those.
          result.damaged = true;
          break;
        default:
          return std::unexpected(RunFailure{std::move(*stage.error), result.spent});
      }
    }
    current = std::move(stage.bytes);
    // The old buffer is what input pointed at, so it may be replaced only after the stage has
    // finished, and input must be pointed at the new one at once.
    input = current;
  }
  result.bytes = std::move(current);
  return result;
}

std::expected<Bytes, FilterError> decode(const Chain& chain, std::span<const std::uint8_t> data,
                                         std::uint64_t limit) {
  auto r = run(chain, data, limit, std::nullopt, true);
  if (!r) return std::unexpected(std::move(r.error().error));
  return std::move(r->bytes);
}

std::expected<Bytes, FilterError> spending(const Chain& chain, std::span<const std::uint8_t> data,
                                           std::uint64_t limit, std::uint64_t& budget, bool strict) {
  if (auto d = decodable(chain); !d) return std::unexpected(std::move(d.error()));
  // Input is charged before any decoding. If it cannot be paid for, the budget is emptied, so
  // later calls sharing it fail on any non-empty input.
  if (budget < data.size()) {
    budget = 0;
    return std::unexpected(FilterError::Budget());
  }
  budget -= data.size();
  if (chain.empty()) {
    if (data.size() > limit) return std::unexpected(FilterError::TooLarge(limit));
    return Bytes(data.begin(), data.end());
  }
  const std::uint64_t remaining = budget;
  auto r = run(chain, data, limit, remaining, strict);
  if (r) {
    if (r->spent <= remaining) {
      budget = remaining - r->spent;
      return std::move(r->bytes);
    }
    budget = 0;
    return std::unexpected(FilterError::Budget());
  }
  const std::uint64_t spent = r.error().spent;
  if (r.error().error.kind() == FilterError::Kind::TooLarge) {
    const std::uint64_t left = spent > remaining ? 0 : remaining - spent;
    // A limit that does not fit in what is left is treated as the budget running out. With 100
    // remaining, 60 spent and a limit of 80, only 40 are left, so the result is a budget error.
    if (limit >= left) {
      budget = 0;
      return std::unexpected(FilterError::Budget());
    }
    // The oversized stage is charged a full limit on top of the counted output: 1000 remaining, 50
    // spent and a limit of 100 leave 850. The comparison above keeps this subtraction from
    // wrapping.
    budget = remaining - sat_add(limit, spent);
    return std::unexpected(FilterError::TooLarge(limit));
  }
  budget = spent > remaining ? 0 : remaining - spent;
  if (spent <= remaining) return std::unexpected(std::move(r.error().error));
  return std::unexpected(FilterError::Budget());
}

}  // namespace quarn_filters
