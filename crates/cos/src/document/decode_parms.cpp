// The document-level preparation of a stream for decoding: the last
// filter's parameters, the CCITT parameters and the JBIG2 globals with the
// cache that all copies of a document share.

#include "quarn_cos/decode_parms.hpp"

#include <fmt/format.h>

#include <string_view>

#include "quarn_cos/document.hpp"

namespace quarn_cos::document {

using object::Object;
using object::ObjectPtr;
using quarn_filters::FilterKind;

namespace {

// The kind of the chain's last filter, when the chain is readable and not
// empty.
std::optional<FilterKind> last_filter(const object::Stream& stream) {
  auto chain = stream.readable_filters();
  if (!chain || chain->empty()) return std::nullopt;
  return chain->back().first.kind();
}

}  // namespace

object::Dict last_filter_parms(const Document& document, const object::Stream& stream) {
  // /DecodeParms lines up with /Filter as written, Crypt entries included.
  std::size_t n = 0;
  if (const Object* f = stream.dict.get("Filter")) {
    if (const auto* a = f->as_array()) {
      for (std::size_t i = a->size(); i-- > 0;) {
        if ((*a)[i].as_name() != std::optional<std::string_view>("Crypt")) {
          n = i;
          break;
        }
      }
    }
  }
  const Object* parms = stream.dict.get("DecodeParms");
  if (!parms) return {};
  ObjectPtr value = document.resolve(*parms);
  if (const auto* a = value->as_array()) {
    if (n >= a->size()) return {};
    auto d = document.dict((*a)[n]);
    return d ? std::move(*d) : object::Dict();
  }
  if (n == 0)
    if (const auto* d = value->dict_or_stream_dict()) return *d;
  return {};
}

std::optional<quarn_filters::ccitt::FaxParams> fax_params(const Document& document,
                                                          const object::Stream& stream) {
  if (last_filter(stream) != FilterKind::CCITTFax) return std::nullopt;
  const object::Dict parms = last_filter_parms(document, stream);
  quarn_filters::ccitt::FaxParams p;
  auto integer = [&](std::string_view key, std::int64_t& out) {
    if (const Object* v = parms.get(key))
      if (auto i = document.resolve(*v)->as_int()) out = *i;
  };
  auto boolean = [&](std::string_view key, bool& out) {
    if (const Object* v = parms.get(key))
      if (auto b = document.resolve(*v)->as_bool()) out = *b;
  };
  integer("K", p.k);
  integer("Columns", p.columns);
  integer("Rows", p.rows);
  boolean("EndOfLine", p.end_of_line);
  boolean("EncodedByteAlign", p.encoded_byte_align);
  boolean("EndOfBlock", p.end_of_block);
  boolean("BlackIs1", p.black_is_1);
  return p;
}

std::optional<object::ObjRef> jbig2_globals_ref(const Document& document, const object::Stream& stream) {
  if (last_filter(stream) != FilterKind::JBIG2) return std::nullopt;
  return last_filter_parms(document, stream).reference("JBIG2Globals");
}

std::expected<std::optional<std::shared_ptr<const quarn_cos::Contents>>, CosError> jbig2_globals(
    const Document& document, const object::Stream& stream, std::uint64_t& budget) {
  const object::Dict parms = last_filter_parms(document, stream);
  const Object* value = parms.get("JBIG2Globals");
  if (!value) return std::nullopt;

  // The cache is keyed by object number only. It serves a reference that
  // reads the very object it was filled from: one whose generation matches,
  // whose number this copy has not edited, and which holds the stream
  // itself rather than a further reference (whose target could be edited
  // behind the key).
  const auto ref = value->as_ref();
  ObjectPtr resolved;
  bool cacheable = false;
  if (ref && !document.is_edited(ref->num) && document.reference_matches(ref->num, ref->generation)) {
    if (document.jbig2_cache) {
      auto hit = document.jbig2_cache->with([&](Jbig2Cache& c) -> std::shared_ptr<const quarn_cos::Contents> {
        auto it = c.find(ref->num);
        return it == c.end() ? nullptr : it->second;
      });
      // A poisoned lock is a miss; the globals are then decoded uncached.
      if (hit && *hit) return std::optional(*hit);
    }
    resolved = document.get(*ref);
    cacheable = !resolved->is_ref();
    if (!cacheable) resolved = document.resolve(*resolved);
  } else {
    resolved = document.resolve(*value);
  }
  const object::Stream* globals = resolved->as_stream();
  if (!globals) return std::nullopt;

  const object::Stream direct = document.with_direct_parms(*globals);
  // Parameters taken through references may change with edits elsewhere,
  // so their result is not kept.
  cacheable = cacheable && direct.dict == globals->dict;
  auto decoded = direct.decoded_spending(kJbig2GlobalsLimit, budget);
  if (!decoded) {
    const CosError& e = decoded.error();
    const std::string inner = e.kind() == CosError::Kind::Decode ? e.msg() : e.message();
    return std::unexpected(CosError::decode(fmt::format("the JBIG2 globals can't be read: {}", inner)));
  }
  auto bytes = std::make_shared<const quarn_cos::Contents>(std::move(*decoded));
  if (cacheable && document.jbig2_cache) {
    // Taken again only for the insertion, never across the decode: two
    // threads may decode the same globals, and the later one replaces.
    (void)document.jbig2_cache->with([&](Jbig2Cache& c) {
      std::uint64_t held = bytes->size();
      for (const auto& [num, entry] : c) held += entry ? entry->size() : 0;
      if (held <= kJbig2CacheLimit) c[ref->num] = bytes;
    });
  }
  return std::optional(std::move(bytes));
}

}  // namespace quarn_cos::document
