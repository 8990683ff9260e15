#pragma once
// What a stream's last filter needs from the document before its data can
// be decoded: that filter's decode parameters, the CCITT fax parameters,
// and the JBIG2 globals, decoded once per document in a shared cache.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "quarn_cos/bytes.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_filters/ccitt.hpp"

namespace quarn_cos::document {

class Document;

// No JBIG2Globals stream decodes to more than this.
inline constexpr std::uint64_t kJbig2GlobalsLimit = 33554432;  // 32 MiB
// The globals cache takes no entry that would bring it past this.
inline constexpr std::uint64_t kJbig2CacheLimit = 67108864;  // 64 MiB

// The decode parameters of the last filter that is not Crypt; empty when
// there are none.
object::Dict last_filter_parms(const Document& document, const object::Stream& stream);

// The CCITT parameters, present when the chain's last filter is
// CCITTFaxDecode; unusable values keep their defaults.
std::optional<quarn_filters::ccitt::FaxParams> fax_params(const Document& document,
                                                          const object::Stream& stream);

// The /JBIG2Globals reference of a stream whose last filter is JBIG2Decode.
std::optional<object::ObjRef> jbig2_globals_ref(const Document& document, const object::Stream& stream);

// The decoded JBIG2Globals of the stream's last filter (none when there is
// no globals stream), charged to `budget`. Globals referenced from unedited
// objects are kept in the document's shared cache and decoded only once.
std::expected<std::optional<std::shared_ptr<const quarn_cos::Contents>>, CosError> jbig2_globals(
    const Document& document, const object::Stream& stream, std::uint64_t& budget);

}  // namespace quarn_cos::document
