#pragma once
// Clearing the samples of an image XObject that a mark covers in part, and
// storing it again in its smallest lossless encoding; and storing again the
// JBIG2 images that shared symbol data with a redacted one.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "quarn_content/matrix.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_redact/error.hpp"
#include "quarn_redact/redact.hpp"

namespace quarn_redact::image {

// Why the image can't be cleared; the walker then removes it whole.
struct NotClearable {
  std::string why;
};
// No sample lies under a mark.
struct Unchanged {};
// The cleared image, to be added as a new object and drawn instead.
struct Cleared {
  quarn_cos::object::Stream stream;
};
using Result = std::variant<NotClearable, Unchanged, Cleared>;

// `matrix` maps the image's unit square to page space (the CTM at its Do);
// `marks` are page-space rectangles. Decodes charge `budget`; a refused
// decode is counted there and gives NotClearable. A soft mask or stencil
// mask cleared with the image is added to the document as a new object,
// which the cleared stream names.
Result clear(quarn_cos::document::Document& document, const quarn_cos::object::Stream& image,
             const quarn_content::Matrix& matrix, std::span<const Area> marks,
             quarn_cos::budget::ImageBudget& budget);

// The colour components of the image's /ColorSpace; none for a space
// whose component count isn't fixed by its family (DeviceN, Pattern, ...).
std::optional<std::uint32_t> components(const quarn_cos::document::Document& document,
                                        const quarn_cos::object::Dict& image);

// `dict` with its samples (rows from the top, each on a byte boundary) in
// the encoding that stores smallest: Flate, Flate after PNG row filters
// (tried when `colors` and `bits` give the sample layout), CCITT Group 4
// for a bilevel image, and JBIG2 when `try_jbig2`. Ties keep the earlier.
// The caller has removed the entries that must not survive.
quarn_cos::object::Stream smallest(quarn_cos::object::Dict dict, std::vector<std::uint8_t> samples,
                                   std::uint32_t width, std::uint32_t height, bool bilevel, bool try_jbig2,
                                   std::uint32_t colors = 0, std::uint32_t bits = 0);

// The dictionary as written plus the data: what the encodings are compared by.
std::uint64_t stored_len(const quarn_cos::object::Stream& stream);

}  // namespace quarn_redact::image

namespace quarn_redact {

// JBIG2 images that share a JBIG2Globals stream with one of `removed` are
// decoded and stored without it; gives how many.
std::expected<std::size_t, RedactError> restore_shared_jbig2(
    quarn_cos::document::Document& document, std::span<const quarn_cos::object::ObjRef> removed,
    quarn_cos::budget::ImageBudget& budget);

}  // namespace quarn_redact
