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

// How an image's extent was settled. All but Searched are told by the
// instruction itself (or by a full interpreter's reading of it), so the
// content after the image is read as its writer meant it. A searched end is
// a choice among the "EI"s that follow: filtered data may hold one itself, so
// what follows may really be image data, or image data may have been read
// as operators. Readers that must account for every operator (redaction,
// hidden-content removal) refuse content with a searched image.
enum class ImageExtent : std::uint8_t {
  Reader,      // a full interpreter's reading of the instruction
  Computed,    // unfiltered: as long as its size, components and bits need
  Declared,    // as long as its /L (or /Length) says
  EndMarker,   // an ASCII filter's data, ended by the filter's end marker
  ContentEnd,  // the dictionary runs to the end of the content: nothing follows
  Searched,    // the end was searched for (also a dictionary that can't be read)
};

struct InlineImageRead {
  std::optional<InlineImage> image;
  std::uint64_t end = 0;  // where content reading resumes
  int fallback = 0;       // 1 when the extent came from this module's own rules
  ImageExtent extent = ImageExtent::Searched;

  bool searched() const { return extent == ImageExtent::Searched; }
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
