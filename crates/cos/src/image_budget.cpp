// Decoding that needs the document as well as the stream: the content
// streams of a page under one page budget, and images under the image
// allowance of one operation, with the CCITT fax and JBIG2 paths.

#include <algorithm>
#include <limits>

#include "quarn_cos/budget.hpp"
#include "quarn_cos/decode_parms.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_filters/ccitt.hpp"
#include "quarn_filters/decode.hpp"
#include "quarn_filters/jbig2/decode.hpp"

namespace quarn_cos::budget {

using object::Object;
using object::ObjectPtr;
using quarn_filters::FilterError;
using quarn_filters::FilterKind;

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kCap = 1073741824;              // 1 GiB, as for every stream decode
constexpr std::uint64_t kFixedAllowance = 17179869184;  // 16 GiB
// Each source byte allows 8192 units of work. A 1 MiB source gives 8 GiB, and with the fixed part
// 24 GiB.
constexpr std::uint64_t kPerSourceByte = 8192;

CosError as_cos(const FilterError& e) {
  return CosError::decode(e.message());
}

// Sticks at the largest value instead of wrapping, since a wrapped sum would look like a small
// one.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > kMax - b ? kMax : a + b;
}

std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  // Dividing first finds the overflow before it happens; the test for zero keeps the division
  // valid.
  if (a != 0 && b > kMax / a) return kMax;
  return a * b;
}

// A value to work with without copying it when it is already direct.
ObjectPtr resolved(const document::Document& document, const Object& value, const Object*& out) {
  if (!value.is_ref()) {
    out = &value;
    return nullptr;
  }
  ObjectPtr holder = document.resolve(value);
  // out points into the object that holder keeps, so the caller must hold on to the returned
  // pointer while it uses out. For a direct value the returned pointer is null and the caller's
  // object must stay alive.
  out = holder.get();
  return holder;
}

// A size entry of the image dictionary, written directly: an integer or an
// integral finite real within 0 .. max.
std::optional<std::uint64_t> size_entry(const object::Dict& dict, std::string_view key, std::uint64_t max) {
  auto v = dict.integer(key);
  if (!v || *v < 0 || static_cast<std::uint64_t>(*v) > max) return std::nullopt;
  return static_cast<std::uint64_t>(*v);
}

// The filters in front of the last one, decoded tolerantly and charged to
// `remaining`; with none, the raw data passes unchanged and free.
std::expected<std::span<const std::uint8_t>, CosError> front_data(const quarn_filters::Chain& chain,
                                                                  std::span<const std::uint8_t> raw,
                                                                  std::uint64_t limit,
                                                                  std::uint64_t& remaining, Buffer& holder) {
  // With a single filter or none, the returned span refers to raw. Otherwise it refers to holder,
  // which must outlive it.
  if (chain.size() <= 1) return raw;
  const quarn_filters::Chain front(chain.begin(), chain.end() - 1);
  auto r = quarn_filters::spending(front, raw, limit, remaining, false);
  if (!r) return std::unexpected(as_cos(r.error()));
  holder = std::move(*r);
  return std::span<const std::uint8_t>(holder);
}

}  // namespace

// ---- page content ----

std::vector<std::expected<Buffer, CosError>> DecodeBudget::decode_contents(const document::Document& document,
                                                                           const object::Object& contents) {
  std::vector<std::expected<Buffer, CosError>> out;
  const Object* value = nullptr;
  ObjectPtr holder = resolved(document, contents, value);
  if (const auto* s = value->as_stream()) {
    out.push_back(decode(*s));
  } else if (const auto* a = value->as_array()) {
    for (const Object& e : *a) {
      const Object* element = nullptr;
      ObjectPtr element_holder = resolved(document, e, element);
      // An element that isn't a stream is skipped without a slot in the result, so positions there
      // needn't match those in the array. A stream that fails to decode does keep its place, as an
      // error.
      if (const auto* s = element->as_stream()) out.push_back(decode(*s));
    }
  }
  return out;
}

// ---- images ----

bool charged(const object::Stream& stream) {
  // Tells whether a stream's decoding counts against the allowance. An empty chain does; otherwise
  // all filters before the last must be general ones, and the last may also be JBIG2 or CCITT fax.
  // Unreadable filters mean no charge.
  auto chain = stream.readable_filters();
  if (!chain) return false;
  if (chain->empty()) return true;
  // Written as i + 1 < size, so the last filter is left out without subtracting from an unsigned
  // size.
  for (std::size_t i = 0; i + 1 < chain->size(); ++i)
    if (!(*chain)[i].first.is_general()) return false;
  const auto& last = chain->back().first;
  return last.is_general() || last.kind() == FilterKind::JBIG2 || last.kind() == FilterKind::CCITTFax;
}

ImageBudget ImageBudget::new_(const document::Document& document) {
  // The source versions of the edited objects, read past this copy's edits.
  document::Document source = document;
  // With the copy's overlay empty, lookups reach the source version of an object. The document
  // passed in keeps its edits.
  source.overlay.clear();
  std::uint64_t sum = 0;
  for (const auto& [num, slot] : document.overlay) {
    auto obj = source.try_get_reference(num, document.generation(num));
    if (!obj) continue;
    // Counts the stored bytes of the source version, not of the edit, so enlarging a stream
    // through an edit doesn't raise the allowance.
    if (const auto* s = (*obj)->as_stream()) sum = sat_add(sum, s->data.size());
  }
  sum = sat_add(sum, document.source_bytes().size());
  ImageBudget b;
  // 2^51 times 8192 is 2^64, the first product that no longer fits, so from there on the allowance
  // is the maximum. Below it the product is exact and only the addition needs to saturate.
  b.remaining = sum >= (std::uint64_t{1} << 51) ? kMax : sat_add(sum * kPerSourceByte, kFixedAllowance);
  return b;
}

// Charges for the pixels an image claims, after it is decoded. JBIG2 is passed through, as its
// decoder is given the allowance directly.
std::expected<Buffer, CosError> ImageBudget::pay_size(const object::Stream& stream, Buffer decoded) {
  if (!charged(stream)) return decoded;
  const auto chain = stream.filters();
  if (!chain.empty() && chain.back().first.kind() == FilterKind::JBIG2) return decoded;
  const auto w = size_entry(stream.dict, "Width", kMax);
  const auto h = size_entry(stream.dict, "Height", kMax);
  const std::uint64_t pixels = w && h ? sat_mul(*w, *h) : 0;
  // The price is the claimed pixels, but at most eight for each decoded byte. A 1000 by 1000 image
  // that decodes to 10 bytes costs 80, not 1000000. A missing or negative size makes the price 0.
  const std::uint64_t price = std::min(sat_mul(decoded.size(), 8), pixels);
  if (remaining < price) {
    // An image that can't be paid for uses up the rest, so later charged images with a price are
    // refused too, even small ones.
    remaining = 0;
    ++refused;
    return std::unexpected(as_cos(FilterError::Budget()));
  }
  remaining -= price;
  return decoded;
}

// Spends from the allowance but leaves refused unchanged and adds no pixel price, unlike the two
// methods below.
std::expected<Buffer, CosError> ImageBudget::decode_chain(const quarn_filters::Chain& chain,
                                                          std::span<const std::uint8_t> data,
                                                          std::uint64_t limit) {
  auto r = quarn_filters::spending(chain, data, limit, remaining, true);
  if (!r) return std::unexpected(as_cos(r.error()));
  return std::move(*r);
}

std::expected<Buffer, CosError> ImageBudget::decode_filters(const document::Document& document,
                                                            const object::Stream& stream,
                                                            std::uint64_t limit) {
  auto r = document.with_direct_parms(stream).decoded_spending(limit, remaining);
  if (r) return pay_size(stream, std::move(*r));
  // An error with nothing left is put down to the allowance and counted. A refusal inside pay_size
  // has already returned above, so no image is counted twice.
  if (remaining == 0 && charged(stream)) ++refused;
  return r;
}

std::expected<Buffer, CosError> ImageBudget::decode(const document::Document& document,
                                                    const object::Stream& stream, std::uint64_t limit) {
  // A copy whose decode parameters are direct. It must live to the end of the method, because raw
  // points into its data.
  const object::Stream direct = document.with_direct_parms(stream);
  auto chain = direct.readable_filters();
  if (!chain) return std::unexpected(as_cos(chain.error()));
  const std::uint64_t used = std::min(limit, kCap);
  constexpr std::uint64_t kU32 = std::numeric_limits<std::uint32_t>::max();
  const auto height = size_entry(direct.dict, "Height", kU32);
  const FilterKind last = chain->empty() ? FilterKind::Other : chain->back().first.kind();
  const auto raw = direct.data.span();

  // The work sits in a lambda so that its early returns, errors included, all pass through the
  // charging and counting after it.
  auto result = [&]() -> std::expected<Buffer, CosError> {
    if (!chain->empty() && last == FilterKind::JBIG2) {
      const auto width = size_entry(direct.dict, "Width", kU32);
      if (!width || !height)
        return std::unexpected(CosError::decode("a JBIG2 image's /Width or /Height isn't a size"));
      std::shared_ptr<const quarn_cos::Contents> globals;
      std::span<const std::uint8_t> data;
      Buffer front;
      if (remaining > 0) {
        // The shared globals are paid for first, then the filters in front of JBIG2, then the
        // image itself, all from the same allowance. Any step may use it up, hence the second test
        // before the front filters.
        auto g = document::jbig2_globals(document, stream, remaining);
        if (!g) return std::unexpected(g.error());
        if (*g) globals = **g;
        if (remaining > 0) {
          auto d = front_data(*chain, raw, used, remaining, front);
          if (!d) return std::unexpected(d.error());
          data = *d;
        }
      }
      // An allowance used up on the way leaves the decoder nothing to read,
      // so that it reports the allowance rather than damaged data.
      if (remaining == 0) {
        data = {};
        globals = nullptr;
      }
      std::optional<std::span<const std::uint8_t>> g;
      // The span doesn't own its bytes; globals keeps them alive until the decoder returns.
      if (globals) g = std::span<const std::uint8_t>(*globals);
      auto r = quarn_filters::jbig2::decode::decode_jbig2_within(
          data, g, static_cast<std::uint32_t>(*width), static_cast<std::uint32_t>(*height), used, remaining);
      if (!r) return std::unexpected(as_cos(r.error()));
      return std::move(*r);
    }
    if (auto fax = document::fax_params(document, direct)) {
      // A row's length follows from /Columns while users of the image go by /Width, so a mismatch
      // is refused before anything is decoded.
      const auto width = direct.dict.integer("Width");
      if (!width || *width != fax->columns)
        return std::unexpected(CosError::decode("a fax image's /Columns aren't its /Width"));
      const std::uint64_t columns = fax->columns < 1 ? 0 : static_cast<std::uint64_t>(fax->columns);
      // Rounds up to whole bytes: 1728 columns take 216 bytes and 1729 take 217. The minimum of 1
      // keeps the division below valid when there are no columns.
      const std::uint64_t row_bytes = std::max<std::uint64_t>(1, columns / 8 + (columns % 8 != 0));
      // The rows that fit the limit; the file's /Rows never bounds the decode.
      const std::uint64_t bound = height ? std::min(*height, used / row_bytes) : 0;
      Buffer front;
      auto data = front_data(*chain, raw, used, remaining, front);
      if (!data) return std::unexpected(data.error());
      quarn_filters::ccitt::FaxParams params = *fax;
      params.rows = 0;
      auto r = quarn_filters::ccitt::decode_ccitt_within(*data, params, static_cast<std::uint32_t>(bound),
                                                         remaining);
      if (!r) return std::unexpected(as_cos(r.error()));
      // Damaged data ends early: the result holds the decoded rows only,
      // never padding that would pass for more of the image.
      Buffer bytes = std::move(r->bytes);
      // Taking the smaller of the two sizes means resize can cut the buffer but never grow it with
      // zero bytes.
      bytes.resize(std::min<std::uint64_t>(bytes.size(), sat_mul(r->rows, r->row_bytes)));
      return bytes;
    }
    // All other streams, those with no filter included, take the general decoder under the same
    // limit and allowance.
    return direct.decoded_spending(used, remaining);
  }();

  // The pixel price comes on top of what decoding has spent, so an image that decoded well can
  // still be refused here.
  if (result) return pay_size(stream, std::move(*result));
  if (remaining == 0 && charged(stream)) ++refused;
  return result;
}

}  // namespace quarn_cos::budget
