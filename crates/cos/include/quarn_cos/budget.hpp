#pragma once
// A byte allowance shared by the stream decodes of one operation (256 MiB
// for one page's content), the allowance for decoding the images of one
// operation (ImageBudget), sized from the document, and the work one walk of
// a page's content may do (PageWork).

#include <array>
#include <cstdint>
#include <expected>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "quarn_cos/bytes.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_cos::document {
class Document;
}

namespace quarn_cos::budget {

// The work one walk of a page may do, whoever walks it: operators run,
// glyphs shown (each byte of a shown string counts as one, since a glyph
// takes at least one), forms drawn and bytes of content read (forms,
// patterns and glyph procedures included). A walk past any of them ends
// there, so time and memory follow the content's real work rather than what
// it claims. The largest page of the real-world corpus uses under a tenth of
// each.
struct PageWork {
  enum class Kind : std::uint8_t { Operators, Glyphs, Forms, Bytes };
  std::uint64_t operators = 50000000;
  std::uint64_t glyphs = 1000000;
  std::uint64_t forms = 50000;
  std::uint64_t bytes = 268435456;

  std::uint64_t limit(Kind kind) const;
  // "more than 50000000 operators", "more than 268435456 bytes of content", ...
  std::string exceeded(Kind kind) const;
  // "page 3 is too complex to read (more than 50000000 operators)"; `page`
  // counts from 1.
  std::string sentence(std::uint64_t page, Kind kind) const;
};

class DecodeBudget {
 public:
  using CountedDecode = object::Stream::Counted (object::Stream::*)(std::uint64_t) const;

  static DecodeBudget new_(std::uint64_t total, std::uint64_t count);
  static DecodeBudget page();

  std::expected<Buffer, CosError> charge(const object::Stream& stream, std::uint64_t limit,
                                         CountedDecode decode);
  std::expected<Buffer, CosError> decode(const object::Stream& stream);
  std::expected<Buffer, CosError> decode_strict(const object::Stream& stream);
  std::expected<Buffer, CosError> decode_within(const object::Stream& stream, std::uint64_t limit);

  // Decodes every content stream of a page's /Contents value (a stream, or
  // an array whose elements that resolve to streams are taken in order; any
  // other value gives nothing). Each stream is decoded on its own, so one
  // failure leaves the others' results, but all of them charge this budget.
  std::vector<std::expected<Buffer, CosError>> decode_contents(const document::Document& document,
                                                               const object::Object& contents);

  // Kept for the budget's holder; the decodes never consult them.
  std::set<std::array<std::uint8_t, 8>> seen;
  std::uint64_t total = 0;
  std::uint64_t remaining = 0;
  std::uint64_t count = 0;
};

// Whether an image decode of the stream is counted against an ImageBudget:
// the chain must be readable and consist of general filters, where the last
// may also be JBIG2Decode or CCITTFaxDecode. An empty chain counts.
bool charged(const object::Stream& stream);

// The allowance for decoding images during one operation. It is created
// from the document when the operation starts and passed to every image
// decode of that operation; once used up it stays used up.
class ImageBudget {
 public:
  // 8192 bytes of image work per byte of source file and of the source
  // versions of edited streams, plus 16 GiB.
  static ImageBudget new_(const document::Document& document);

  // Decodes an image stream completely, CCITT fax and JBIG2 included. The
  // limit is lowered to 1 GiB.
  std::expected<Buffer, CosError> decode(const document::Document& document, const object::Stream& stream,
                                         std::uint64_t limit);
  // Decodes a stream whose chain holds only the general filters.
  std::expected<Buffer, CosError> decode_filters(const document::Document& document,
                                                 const object::Stream& stream, std::uint64_t limit);
  // Strict decoding of a chain of general filters, charged to `remaining`.
  std::expected<Buffer, CosError> decode_chain(const quarn_filters::Chain& chain,
                                               std::span<const std::uint8_t> data, std::uint64_t limit);
  // Charges the image's size for bytes already decoded: the smaller of
  // eight per decoded byte and /Width × /Height. JBIG2 images, and streams
  // that `charged` does not count, pass free.
  std::expected<Buffer, CosError> pay_size(const object::Stream& stream, Buffer decoded);

  std::uint64_t remaining = 0;
  // Image decodes turned away because the allowance was used up.
  std::uint64_t refused = 0;
};

}  // namespace quarn_cos::budget
