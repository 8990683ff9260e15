#pragma once
// JBIG2 data in the embedded form of a PDF JBIG2Decode stream: segment
// writers, the generic-region coder, and the encoding entries.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quarn_filters/error.hpp"
#include "quarn_filters/mq.hpp"

namespace quarn_filters::jbig2 {

// Segment types written.
inline constexpr std::uint8_t kSymbolDictionary = 0;
inline constexpr std::uint8_t kImmediateTextRegion = 7;
inline constexpr std::uint8_t kImmediateLosslessGenericRegion = 39;
inline constexpr std::uint8_t kPageInformation = 48;

// A referred-to segment: its number and whether it is retained after use.
using Referred = std::pair<std::uint8_t, bool>;

// Appends one segment (header and data). At most 4 referred-to segments.
void segment_of(std::vector<std::uint8_t>& out, std::uint8_t page, std::uint32_t number, std::uint8_t type,
                std::span<const Referred> referred, bool retain, std::span<const std::uint8_t> data);

// Appends the 19-byte page information segment data.
void page_information(std::vector<std::uint8_t>& out, std::uint32_t width, std::uint32_t height);

// Appends the 17-byte region segment information.
void region_information(std::vector<std::uint8_t>& out, std::uint32_t width, std::uint32_t height,
                        std::uint32_t x, std::uint32_t y);

// Appends the template-0 adaptive pixels at their nominal places.
void at_pixels(std::vector<std::uint8_t>& out);

// The generic region segment data: region information, flags (template 0,
// typical prediction on), adaptive pixels, then `coded`.
std::vector<std::uint8_t> generic_region(std::uint32_t width, std::uint32_t height, std::uint32_t x,
                                         std::uint32_t y, std::span<const std::uint8_t> coded);

// Writes row y of a region as one byte per pixel (1 black) into `row`.
using RowSource = std::function<void(std::uint32_t y, std::uint8_t* row)>;

// Template-0 generic coding of a width × height region into `coder` with
// the 65,536 `contexts`. Shared by whole-page coding and symbol bitmaps.
void code_generic(mq::MqEncoder& coder, std::vector<mq::State>& contexts, const RowSource& rows,
                  std::uint32_t width, std::uint32_t height, bool typical_prediction);

// The whole image as one generic region after a page information segment.
std::expected<std::vector<std::uint8_t>, FilterError> encode_jbig2_generic(std::span<const std::uint8_t> data,
                                                                           std::uint32_t width,
                                                                           std::uint32_t height);

// The shortest of the symbol codings and the generic coding of one image.
std::expected<std::vector<std::uint8_t>, FilterError> encode_jbig2(std::span<const std::uint8_t> data,
                                                                   std::uint32_t width, std::uint32_t height);

struct SharedPage {
  std::span<const std::uint8_t> data;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A JBIG2Globals stream's data and, per page in order, the page stream coded
// against it (absent where the page could not use it).
struct Shared {
  std::vector<std::uint8_t> globals;
  std::vector<std::optional<std::vector<std::uint8_t>>> pages;
};

// Several pages sharing one global symbol dictionary; nothing (an empty
// optional) when there is nothing worth sharing.
std::expected<std::optional<Shared>, FilterError> encode_jbig2_shared(std::span<const SharedPage> pages);

}  // namespace quarn_filters::jbig2
