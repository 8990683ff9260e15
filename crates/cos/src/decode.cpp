// Stream decoding through the filter chain, every decode capped at 1 GiB of
// output, and the byte budget shared by the decodes of one operation.

#include <algorithm>

#include <fmt/format.h>

#include "quarn_cos/budget.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_filters/decode.hpp"
#include "quarn_filters/flate.hpp"

namespace quarn_cos {

namespace object {

namespace {

// Sits on top of whatever limit a caller passes: run_counted and decoded_spending take the smaller
// of the two, so a limit of UINT64_MAX still stops here.
constexpr std::uint64_t kCap = 1073741824;
constexpr const char* kNotNames = "/Filter is not a name or an array of names";

CosError as_cos(const quarn_filters::FilterError& e) { return CosError::decode(e.message()); }

// Falls back to `def` both when the filter has no parameter dictionary and when integer() finds
// nothing under the key.
std::int64_t param(const Dict* d, const char* key, std::int64_t def) {
  if (!d) return def;
  auto v = d->integer(key);
  return v ? *v : def;
}

}  // namespace

Stream Stream::flate(Dict dict, std::span<const std::uint8_t> data) {
  dict.set("Filter", Object::name("FlateDecode"));
  // Parameters left over from an earlier filter, a predictor for instance, would be applied by
  // filters() to data that was encoded without them.
  dict.remove("DecodeParms");
  return from_raw(std::move(dict), quarn_filters::flate::encode(data));
}

// Pairs each filter name with the parameters in the same position. Entries of /Filter that are not
// names are passed over here; readable_filters refuses such an array before it calls this.
quarn_filters::Chain Stream::filters() const {
  std::vector<std::string_view> names;
  if (const Object* f = dict.get("Filter")) {
    if (auto n = f->as_name()) {
      names.push_back(*n);
    } else if (auto a = f->as_array()) {
      for (const auto& e : *a)
        if (auto n = e.as_name()) names.push_back(*n);
    }
  }
  std::vector<const Dict*> parms;
  if (const Object* p = dict.get("DecodeParms")) {
    if (auto d = p->as_dict()) {
      parms.push_back(d);
    } else if (auto a = p->as_array()) {
      // An entry without a dictionary still takes its slot as a null pointer, which param()
      // accepts, so that parms[i] goes on belonging to names[i].
      for (const auto& e : *a) parms.push_back(e.dict_or_stream_dict());
    }
  }
  quarn_filters::Chain chain;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Skipped only now, after it has taken its index: for [/Crypt /FlateDecode] with [null
    // <<...>>], Flate is at i = 1 and finds its own parameters. A stream whose one filter is Crypt
    // ends with an empty chain and is read as stored.
    if (names[i] == "Crypt") continue;
    const Dict* d = i < parms.size() ? parms[i] : nullptr;
    quarn_filters::Params p;
    // The defaults apply key by key, so a dictionary that holds only /Predictor 12 still gets one
    // column of one colour at 8 bits.
    p.predictor = param(d, "Predictor", 1);
    p.colors = param(d, "Colors", 1);
    p.bits_per_component = param(d, "BitsPerComponent", 8);
    p.columns = param(d, "Columns", 1);
    p.early_change = param(d, "EarlyChange", 1);
    chain.emplace_back(quarn_filters::Filter::from_name(names[i]), p);
  }
  return chain;
}

// A missing or null /Filter and an empty array all pass and give an empty chain. One array entry
// that is not a name refuses the whole stream, since dropping it would run the data through the
// wrong filters.
std::expected<quarn_filters::Chain, quarn_filters::FilterError> Stream::readable_filters() const {
  if (const Object* f = dict.get("Filter")) {
    bool ok = f->is_null() || f->as_name().has_value();
    if (auto a = f->as_array())
      ok = std::all_of(a->begin(), a->end(), [](const Object& e) { return e.as_name().has_value(); });
    if (!ok) return std::unexpected(quarn_filters::FilterError::Unsupported(kNotNames));
  }
  return filters();
}

namespace {

// The shared body of the stream methods.
Stream::Counted run_counted(const Stream& s, std::uint64_t limit, bool strict, bool first_only,
                            bool counted) {
  limit = std::min(limit, kCap);
  auto chain = s.readable_filters();
  if (!chain) return std::unexpected(Stream::Failed{chain.error(), 0});
  auto data = s.data.span();
  // With no filter to run, the stored bytes are the result and count in full as spent. Exactly
  // `limit` bytes still pass; one more is refused at a cost of 0.
  if (chain->empty()) {
    if (data.size() > limit)
      return std::unexpected(Stream::Failed{quarn_filters::FilterError::TooLarge(limit), 0});
    return Stream::Spent{Buffer(data.begin(), data.end()), data.size()};
  }
  // The chain has at least one filter here, since an empty one returned above, so this only
  // shortens it. Crypt is already gone, so the filter kept is the first one that transforms data.
  if (first_only) chain->resize(1);
  // A counted run also gets the limit as its budget, and the `spent` it reports, on success or
  // failure, is what DecodeBudget::charge subtracts.
  auto r = quarn_filters::run(*chain, data, limit, counted ? std::optional<std::uint64_t>(limit) : std::nullopt,
                              strict);
  if (!r) return std::unexpected(Stream::Failed{r.error().error, r.error().spent});
  return Stream::Spent{std::move(r->bytes), r->spent};
}

std::expected<Buffer, CosError> plain(Stream::Counted r) {
  if (!r) return std::unexpected(as_cos(r.error().error));
  return std::move(r->bytes);
}

}  // namespace

std::expected<Buffer, CosError> Stream::decoded() const { return plain(run_counted(*this, kCap, false, false, false)); }

std::expected<Buffer, CosError> Stream::decoded_within(std::uint64_t limit) const {
  return plain(run_counted(*this, limit, false, false, false));
}

std::expected<Buffer, CosError> Stream::decoded_strict() const {
  return plain(run_counted(*this, kCap, true, false, false));
}

std::expected<Buffer, CosError> Stream::decoded_strict_within(std::uint64_t limit) const {
  return plain(run_counted(*this, limit, true, false, false));
}

std::expected<Buffer, CosError> Stream::decoded_first_filter_strict(std::uint64_t limit) const {
  return plain(run_counted(*this, limit, true, true, false));
}

// Draws on a budget the caller holds as a plain number, which spending() takes by reference, so
// that several decodes can share it.
std::expected<Buffer, CosError> Stream::decoded_spending(std::uint64_t limit, std::uint64_t& budget) const {
  limit = std::min(limit, kCap);
  auto chain = readable_filters();
  if (!chain) return std::unexpected(as_cos(chain.error()));
  auto data = this->data.span();
  // Unfiltered bytes are bounded by `limit` alone and leave `budget` as it was, whereas
  // DecodeBudget::charge counts them.
  if (chain->empty()) {
    if (data.size() > limit) return std::unexpected(as_cos(quarn_filters::FilterError::TooLarge(limit)));
    return Buffer(data.begin(), data.end());
  }
  auto r = quarn_filters::spending(*chain, data, limit, budget, false);
  if (!r) return std::unexpected(as_cos(r.error()));
  return std::move(*r);
}

Stream::Counted Stream::decoded_within_counted(std::uint64_t limit) const {
  return run_counted(*this, limit, false, false, true);
}

Stream::Counted Stream::decoded_strict_within_counted(std::uint64_t limit) const {
  return run_counted(*this, limit, true, false, true);
}

}  // namespace object

namespace budget {

std::uint64_t PageWork::limit(Kind kind) const {
  switch (kind) {
    case Kind::Operators: return operators;
    case Kind::Glyphs: return glyphs;
    case Kind::Forms: return forms;
    case Kind::Bytes: return bytes;
  }
  return 0;
}

std::string PageWork::exceeded(Kind kind) const {
  const std::string_view what = kind == Kind::Operators ? "operators"
                                : kind == Kind::Glyphs  ? "glyphs"
                                : kind == Kind::Forms   ? "form drawings"
                                                        : "bytes of content";
  return fmt::format("more than {} {}", limit(kind), what);
}

// With `forms` at 50, page 3 gives "page 3 is too complex to read (more than 50 form drawings)".
std::string PageWork::sentence(std::uint64_t page, Kind kind) const {
  return fmt::format("page {} is too complex to read ({})", page, exceeded(kind));
}

DecodeBudget DecodeBudget::new_(std::uint64_t total, std::uint64_t count) {
  DecodeBudget b;
  b.total = total;
  b.remaining = total;
  b.count = count;
  return b;
}

// The 256 MiB are a quarter of kCap, so for a page the budget runs out before the cap on a single
// decode is reached.
DecodeBudget DecodeBudget::page() { return new_(268435456, 50000); }

// Decodes under the smaller of `limit` and what remains, and which of the two was smaller decides
// what an overrun costs and says. With a total of 100 and 30 remaining, an overrun at limit 10
// leaves 20 and keeps the decoder's message; at limit 50 it leaves 0 and the message names 100.
std::expected<Buffer, CosError> DecodeBudget::charge(const object::Stream& stream, std::uint64_t limit,
                                                     CountedDecode decode) {
  using quarn_filters::FilterError;
  const std::uint64_t r = remaining;
  // Stops at 0: a count above what remains would otherwise wrap round to a huge new budget.
  auto less = [](std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; };
  // A used-up budget refuses a stream that has data before any decoding. An empty stream goes on,
  // with 0 as its limit.
  if (r == 0 && !stream.data.empty())
    return std::unexpected(CosError::decode(FilterError::TooLarge(total).message()));
  if (limit < r) {
    auto got = (stream.*decode)(limit);
    if (got) {
      remaining = less(r, got->spent);
      return std::move(got->bytes);
    }
    if (got.error().error.kind() == FilterError::Kind::TooLarge) {
      // An overrun costs the whole limit, whatever the decoder reports as spent.
      remaining = less(r, limit);
      return std::unexpected(CosError::decode(got.error().error.message()));
    }
    // A decode that fails for another reason still pays for the work it did, so a run of broken
    // streams uses up the budget too.
    remaining = less(r, got.error().spent);
    return std::unexpected(CosError::decode(got.error().error.message()));
  }
  auto got = (stream.*decode)(r);
  if (got) {
    remaining = less(r, got->spent);
    return std::move(got->bytes);
  }
  if (got.error().error.kind() == FilterError::Kind::TooLarge) {
    // The budget itself was the limit here, so it is emptied, and the message names the total
    // rather than the remainder this stream happened to meet.
    remaining = 0;
    return std::unexpected(CosError::decode(FilterError::TooLarge(total).message()));
  }
  remaining = less(r, got.error().spent);
  return std::unexpected(CosError::decode(got.error().error.message()));
}

std::expected<Buffer, CosError> DecodeBudget::decode(const object::Stream& stream) {
  // UINT64_MAX can't be less than what remains, so charge() treats the budget itself as the limit.
  return charge(stream, UINT64_MAX, &object::Stream::decoded_within_counted);
}

std::expected<Buffer, CosError> DecodeBudget::decode_strict(const object::Stream& stream) {
  return charge(stream, UINT64_MAX, &object::Stream::decoded_strict_within_counted);
}

std::expected<Buffer, CosError> DecodeBudget::decode_within(const object::Stream& stream, std::uint64_t limit) {
  return charge(stream, limit, &object::Stream::decoded_within_counted);
}

}  // namespace budget
}  // namespace quarn_cos
