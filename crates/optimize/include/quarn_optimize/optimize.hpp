#pragma once
// The optimiser's driver: every pass in a fixed order over a document the
// caller has already copied, with the small passes it carries out itself.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_optimize/options.hpp"

namespace quarn_optimize {

using quarn_cos::document::Document;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;

// Streams shorter than this are never compressed.
inline constexpr std::uint64_t kMinCompressed = 64;
// Output cap of one LZW decode.
inline constexpr std::uint64_t kLzwOutputCap = 268435456ULL;  // 256 MiB

// Runs every pass; the document is changed in place, also on error.
std::expected<OptimizeReport, OptimizeError> optimize_with_progress(Document& document,
                                                                    const OptimizeOptions& options,
                                                                    const Progress& progress);

// The stream without a leading ASCII85 or ASCIIHex filter, when that stores
// smaller.
std::optional<Stream> strip_ascii_wrapper(const Stream& stream);
// The bytes the stream takes in a file: its dictionary with /Length, plus
// its data; none on overflow.
std::optional<std::uint64_t> stored_len(const Stream& stream);
// Stores LZW streams with Flate instead; adds to report.lzw_streams.
std::expected<void, OptimizeError> lzw_to_flate(Document& document, OptimizeReport& report,
                                                const Progress& progress,
                                                quarn_cos::budget::ImageBudget& budget);

}  // namespace quarn_optimize
