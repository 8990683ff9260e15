/*
 * Finds the XFA packets of a document and turns them into UTF-8 text, and turns text back into
 * packet bytes. read_packets follows the catalog to the form's XFA entry and passes its streams to
 * one PacketReader, which tries the strict decode first and falls back to the lenient to_text. The
 * reader's visited references and byte total last for the whole call. encode takes the encoding
 * that decode reports, so changed text can keep its byte order and mark.
 */
#include "quarn_xfa/packets.hpp"

#include <set>

#include "quarn_platform/utf16.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_xfa::packets {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using Kind = PacketEncoding::Kind;

namespace {

using quarn_platform::utf16::Order;

// The view shares the bytes' memory and is valid only as long as they are.
std::string_view as_chars(std::span<const std::uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

bool begins(std::span<const std::uint8_t> b, std::initializer_list<std::uint8_t> prefix) {
  if (b.size() < prefix.size()) return false;
  std::size_t i = 0;
  for (std::uint8_t p : prefix) {
    if (b[i++] != p) return false;
  }
  return true;
}

// One call's walk over the packets: streams are read once, and the decoded
// bytes of all of them are bounded together.
struct PacketReader {
  const Document& document;
  // Holds object and generation numbers of the references read so far; a packet given directly has
  // no number and isn't tracked.
  std::set<std::pair<std::uint32_t, std::uint16_t>> visited;
  std::uint64_t total = 0;

  // None when the element yields no packet.
  std::expected<std::optional<std::string>, XfaError> read(const Object& element) {
    if (auto ref = element.as_ref()) {
      // Reading a reference a second time yields no packet, so an array that names one stream many
      // times adds its text once.
      if (!visited.insert({ref->num, ref->generation}).second) return std::nullopt;
    }
    auto held = document.resolve(element);
    const auto* stream = held->as_stream();
    if (!stream) return std::nullopt;
    // This bounds a single stream while it is being decoded; the running total below bounds all of
    // them together. Two packets of 40 MB each pass here, but the second one fails the total.
    auto data = stream->decoded_within(kPacketLimit);
    if (!data) return std::unexpected(XfaError::cos(data.error()));
    const std::span<const std::uint8_t> bytes(data->data(), data->size());
    // The sum stops at the largest value instead of wrapping round, since a wrapped total could
    // slip under the limit.
    total = bytes.size() > UINT64_MAX - total ? UINT64_MAX : total + bytes.size();
    if (total > kPacketLimit) return std::unexpected(XfaError("the XFA packets are larger than 64 MB"));
    if (auto decoded = decode(bytes)) return std::move(decoded->text);
    return to_text(bytes);
  }
};

// Returns true only if the entry resolves to a boolean. Otherwise out keeps its value, so the
// caller can go on to ask another dictionary.
bool boolean_entry(const Document& document, const Dict& dict, std::optional<bool>& out) {
  const Object* value = dict.get("NeedsRendering");
  if (!value) return false;
  auto held = document.resolve(*value);
  if (auto b = held->as_bool()) {
    out = *b;
    return true;
  }
  return false;
}

}  // namespace

// Gives none when the bytes aren't valid in the encoding their start points to; it doesn't try
// another. Empty input is a success with empty text.
std::optional<Decoded> decode(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return Decoded{};
  // Strict: an odd length or an unpaired surrogate is no UTF-16 packet.
  const auto wide = [&](std::size_t skip, Order order, bool bom) -> std::optional<Decoded> {
    auto text = quarn_platform::utf16::bytes_to_utf8_strict(bytes.subspan(skip), order);
    if (!text) return std::nullopt;
    return Decoded{std::move(*text), {order == Order::Big ? Kind::Utf16Be : Kind::Utf16Le, bom}};
  };
  // The byte order mark is checked first and its two bytes are skipped. Without one, a leading "<"
  // tells the order: 00 3C is big-endian and 3C 00 is little-endian. Anything else must be valid
  // UTF-8.
  if (auto order = quarn_platform::utf16::bom(bytes)) return wide(2, *order, true);
  if (begins(bytes, {0x00, 0x3C})) return wide(0, Order::Big, false);
  if (begins(bytes, {0x3C, 0x00})) return wide(0, Order::Little, false);
  const bool bom = begins(bytes, {0xEF, 0xBB, 0xBF});
  const std::string_view text = as_chars(bytes.subspan(bom ? 3 : 0));
  if (!quarn_platform::utf8::valid(text)) return std::nullopt;
  return Decoded{std::string(text), {Kind::Utf8, bom}};
}

// The inverse of decode: given the encoding decode reported, it restores the mark that decode had
// stripped. UTF-8 text is copied byte for byte without a validity check.
std::vector<std::uint8_t> encode(std::string_view text, PacketEncoding encoding) {
  std::vector<std::uint8_t> out;
  if (encoding.kind == Kind::Utf8) {
    if (encoding.bom) out = {0xEF, 0xBB, 0xBF};
    out.insert(out.end(), text.begin(), text.end());
    return out;
  }
  const Order order = encoding.kind == Kind::Utf16Be ? Order::Big : Order::Little;
  std::string bytes;
  // Written in the chosen order, the mark becomes FE FF for big-endian and FF FE for
  // little-endian.
  if (encoding.bom) quarn_platform::utf16::append_bytes(bytes, 0xFEFF, order);
  bytes += quarn_platform::utf16::to_bytes(text, order);
  return {bytes.begin(), bytes.end()};
}

// Has no failure result, which makes it the fallback for bytes that decode refuses.
std::string to_text(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2) return quarn_platform::utf8::lossy(as_chars(bytes));
  // Lenient, by the shared rule: unpaired surrogates become U+FFFD and a
  // trailing odd byte is dropped.
  using quarn_platform::utf16::bytes_to_utf8;
  if (begins(bytes, {0x00, 0x3C})) return bytes_to_utf8(bytes, Order::Big);
  if (begins(bytes, {0x3C, 0x00})) return bytes_to_utf8(bytes, Order::Little);
  if (auto order = quarn_platform::utf16::bom(bytes)) return bytes_to_utf8(bytes.subspan(2), *order);
  if (bytes.size() > 2 && begins(bytes, {0xEF, 0xBB, 0xBF})) return quarn_platform::utf8::lossy(as_chars(bytes.subspan(3)));
  return quarn_platform::utf8::lossy(as_chars(bytes));
}

// A missing or unsuitable step on the way to the XFA entry gives none, not an error. Errors come
// from reading the packets: a stream that can't be decoded, or too much data.
std::expected<std::optional<Packets>, XfaError> read_packets(const Document& document) {
  auto root = document.root();
  if (!root) return std::nullopt;
  auto catalog_held = document.get(*root);
  const Dict* catalog = catalog_held->dict_or_stream_dict();
  if (!catalog) return std::nullopt;
  const Object* form_entry = catalog->get("AcroForm");
  if (!form_entry) return std::nullopt;
  auto form_held = document.resolve(*form_entry);
  const Dict* form = form_held->dict_or_stream_dict();
  if (!form) return std::nullopt;
  const Object* xfa_entry = form->get("XFA");
  if (!xfa_entry) return std::nullopt;

  Packets packets;
  std::optional<bool> needs;
  // The catalog's entry wins if it is a boolean, even a false one; the form's entry is read only
  // when the catalog has none that counts.
  if (!boolean_entry(document, *catalog, needs)) boolean_entry(document, *form, needs);
  packets.needs_rendering = needs.value_or(false);
  if (const Object* fields = form->get("Fields")) {
    auto held = document.resolve(*fields);
    const auto* array = held->as_array();
    packets.has_fields = array && !array->empty();
  }

  PacketReader reader{document, {}, 0};
  std::string candidate;
  // The array's elements are read through the reader's visited set, keyed
  // on the element itself, so the top entry is resolved apart from them.
  auto xfa_held = document.resolve(*xfa_entry);
  if (xfa_held->as_stream()) {
    // Passes the entry itself, not the resolved object, so that the reader sees the reference and
    // can record it.
    auto text = reader.read(*xfa_entry);
    if (!text) return std::unexpected(text.error());
    candidate = text->value_or(std::string());
  } else if (const auto* array = xfa_held->as_array()) {
    std::string joined;
    std::optional<std::string> template_packet;
    // Elements come as a name followed by its packet, but a packet without a name is accepted too.
    // The index moves on before the packet is read, so skipping an empty one can't stall the loop.
    for (std::size_t i = 0; i < array->size();) {
      const Object& element = (*array)[i];
      std::optional<std::string> name;
      const Object* packet = &element;
      if (const auto* s = element.as_string()) {
        // A name at the very end has no packet after it and ends the walk.
        if (i + 1 >= array->size()) break;
        name = s->to_text();
        packet = &(*array)[i + 1];
        i += 2;
      } else {
        i += 1;
      }
      auto text = reader.read(*packet);
      if (!text) return std::unexpected(text.error());
      if (!*text) continue;
      // The text is copied into the joined string first, because the template case below moves it
      // away.
      joined += **text;
      joined += '\n';
      if (name == "template") template_packet = std::move(**text);
    }
    if (joined.find("<template") != std::string::npos) candidate = std::move(joined);
    else candidate = template_packet.value_or(std::string());
  }
  // Text without a "<template" is not kept, but the result still carries needs_rendering and
  // has_fields.
  if (candidate.find("<template") != std::string::npos) packets.text = std::move(candidate);
  return packets;
}

}  // namespace quarn_xfa::packets
