#pragma once
// Running a chain of the general filters over raw stream data, bounded by an
// output limit and optionally charged against a caller's byte budget.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quarn_filters/error.hpp"
#include "quarn_filters/filter.hpp"

namespace quarn_filters {

// The outcome of a chain that ran to the end.
struct Decoded {
  std::vector<std::uint8_t> bytes;
  // Some stage met corrupt data and the run went on with what it produced.
  bool damaged = false;
  // Bytes produced by all stages together (saturating).
  std::uint64_t spent = 0;
};

// A run that failed, with the bytes its stages produced before failing.
struct RunFailure {
  FilterError error;
  std::uint64_t spent = 0;
};

// One decompressing stage's result before its predictor: the output (or the
// partial output when `error` is set) and the bytes it counts as produced.
struct StageResult {
  std::vector<std::uint8_t> bytes;
  std::optional<FilterError> error;
  std::uint64_t produced = 0;
};

// Chains longer than 8 filters and filters other than the five general
// ones are refused before anything is decoded.
std::expected<void, FilterError> decodable(const Chain& chain);

// The core operation. `counted_total`, when present, bounds the bytes all
// stages together may produce; `strict` makes corrupt data fail the run
// instead of passing the good prefix on and setting `damaged`.
std::expected<Decoded, RunFailure> run(const Chain& chain, std::span<const std::uint8_t> data,
                                       std::uint64_t limit, std::optional<std::uint64_t> counted_total,
                                       bool strict);

// Strict, uncounted decoding.
std::expected<std::vector<std::uint8_t>, FilterError> decode(const Chain& chain,
                                                             std::span<const std::uint8_t> data,
                                                             std::uint64_t limit);

// Decoding charged against `budget`: the input first, then every byte the
// stages produce. A budget that cannot pay ends at 0 with the Budget error.
std::expected<std::vector<std::uint8_t>, FilterError> spending(const Chain& chain,
                                                               std::span<const std::uint8_t> data,
                                                               std::uint64_t limit, std::uint64_t& budget,
                                                               bool strict);

// Applies the entry's predictor to a Flate or LZW stage's output (or partial
// output); the stage's own error, if any, stays the result's error.
StageResult with_predictor(StageResult stage, const Params& params, std::string_view filter_name);

}  // namespace quarn_filters
