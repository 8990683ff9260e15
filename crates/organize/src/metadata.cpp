/*
 * Gets the catalog's metadata stream as text and puts edited text back. The two functions meet in
 * Packet: read fills it with the reference, the stream and the text, and replace takes the
 * reference and the dictionary from it, so a replace needs an earlier read.
 */
#include "metadata.hpp"

#include "quarn_platform/utf8.hpp"

namespace quarn_organize::metadata {

using quarn_cos::document::Document;
using quarn_cos::object::Object;

std::optional<Packet> read(const Document& document, std::uint64_t limit) {
  const auto root = document.root();
  if (!root) return std::nullopt;
  auto catalog = document.get(*root);
  const auto* catalog_dict = catalog ? catalog->dict_or_stream_dict() : nullptr;
  const auto ref = catalog_dict ? catalog_dict->reference("Metadata") : std::nullopt;
  if (!ref) return std::nullopt;
  auto object = document.get(*ref);
  const auto* stream = object ? object->as_stream() : nullptr;
  if (!stream) return std::nullopt;
  auto data = stream->decoded_within(limit);
  if (!data) return std::nullopt;
  std::string text(data->begin(), data->end());
  if (!quarn_platform::utf8::valid(text)) return std::nullopt;
  return Packet{*ref, *stream, std::move(text)};
}

void replace(Document& document, const Packet& packet, const std::string& text) {
  auto dict = packet.stream.dict;
  // The text goes in unencoded, so the entries describing the old encoding must go: a Filter left
  // behind would make a reader decode plain text.
  for (auto key : {"Filter", "DecodeParms", "DL", "Length"}) dict.remove(key);
  quarn_cos::Buffer data(text.begin(), text.end());
  document.set(packet.ref.num, packet.ref.generation,
               Object(quarn_cos::object::Stream::from_raw(std::move(dict), std::move(data))));
}

}  // namespace quarn_organize::metadata
