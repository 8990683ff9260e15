#pragma once
// Inline images (BI ... ID data EI). The data is arbitrary bytes that may
// itself hold "EI", and older files often omit or misstate its length, so the
// extent is found by a fixed order of methods. Reading never fails: when no
// image can be formed, the end offset still tells the content reader where to
// resume.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "quarn_cos/object.hpp"

namespace quarn_content {

struct InlineImage {
  quarn_cos::object::Dict dict;  // as written; abbreviated keys kept
  std::string data;
};

struct InlineImageRead {
  std::optional<InlineImage> image;
  std::uint64_t end = 0;  // where content reading resumes
  int fallback = 0;       // 1 when the extent came from this module's own rules
};

// Reads the image whose "BI" starts at `bi` and ends just before `after_bi`.
InlineImageRead inline_image(std::span<const std::uint8_t> bytes, std::uint64_t bi, std::uint64_t after_bi);

// Finds a well-ended "EI" from `start`: (data end, offset after EI). A single
// white-space byte before EI is not data; the end `marker` of an ASCII filter
// (">" or "~>") right before EI also qualifies it.
std::optional<std::pair<std::uint64_t, std::uint64_t>> end_of_image(std::span<const std::uint8_t> bytes,
                                                                    std::uint64_t start,
                                                                    std::string_view marker);

// An instruction reader of a full PDF interpreter, asked for the first
// instruction at a "BI": the image data range inside the given bytes and the
// number of bytes consumed. When one is installed its answer settles the
// extent first; without one the rules of this module decide.
struct ContentReaderAnswer {
  bool is_inline_image = false;
  std::uint64_t data_start = 0, data_end = 0;  // offsets into the bytes from BI on
  std::uint64_t consumed = 0;
};
using ContentReader = std::optional<ContentReaderAnswer> (*)(std::span<const std::uint8_t> from_bi);
void set_content_reader(ContentReader reader);

}  // namespace quarn_content
