// Reading a few entries of an object from a glance at its bytes.

#include <algorithm>
#include <string>

#include "quarn_cos/document.hpp"
#include "quarn_cos/document/object_peek.hpp"
#include "quarn_cos/document/skip_value.hpp"
#include "quarn_cos/parser.hpp"

namespace quarn_cos::document::object_peek {

std::optional<Glanced> glance_entries(const Document& doc, object::ObjRef ref, std::span<const std::string_view> keys,
                                      bool plain) {
  using xref::XrefEntry;
  if (doc.overlay.contains(ref.num)) return std::nullopt;
  const auto entry = doc.xref_entry(ref.num);
  if (!entry) return std::nullopt;
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  state::ObjStmPtr stream;
  if (entry->kind == XrefEntry::Kind::InUse) {
    if (entry->generation != ref.generation) return std::nullopt;
    bytes = doc.source_bytes();
    if (entry->offset >= bytes.size()) return std::nullopt;
    at = static_cast<std::size_t>(entry->offset);
  } else if (entry->kind == XrefEntry::Kind::Compressed) {
    if (ref.generation != 0 || doc.overlay.contains(entry->stream)) return std::nullopt;
    auto opened = doc.objstm(entry->stream);
    if (!opened || !(*opened)->data) return std::nullopt;
    stream = *opened;
    const auto& entries = stream->entries;
    if (entry->index >= entries.size() || !entries[entry->index] || entries[entry->index]->first != ref.num)
      return std::nullopt;
    bytes = *stream->data;
    if (entries[entry->index]->second >= bytes.size()) return std::nullopt;
    at = static_cast<std::size_t>(entries[entry->index]->second);
  } else {
    return std::nullopt;
  }
  parser::Lexer lx(bytes, at);
  if (entry->kind == XrefEntry::Kind::InUse) {
    lx.skip_white();
    const auto num = parser::parse_unsigned(lx.token());
    lx.skip_white();
    const auto generation = parser::parse_unsigned(lx.token());
    if (!num || !generation || *num != ref.num || !lx.eat_keyword("obj")) return std::nullopt;
  }
  lx.skip_white();
  if (lx.position + 1 >= lx.end || lx.peek() != '<' || lx.bytes[lx.position + 1] != '<') return std::nullopt;
  lx.position += 2;
  std::size_t values = 0;
  Glanced found;
  // A later entry of the same key replaces an earlier one in its place, as
  // in a whole reading.
  const auto keep = [&](std::string_view name, std::string_view text, object::Object&& value) {
    auto w = std::find_if(found.written.begin(), found.written.end(), [&](const auto& e) { return e.first == name; });
    if (w != found.written.end()) w->second = text;
    else found.written.emplace_back(std::string(name), text);
    found.entries.set(std::string(name), std::move(value));
  };
  std::string decoded;
  while (true) {
    lx.skip_white();
    if (lx.at_end()) return std::nullopt;
    if (lx.peek() == '>') {
      if (lx.position + 1 >= lx.end || lx.bytes[lx.position + 1] != '>') return std::nullopt;
      lx.position += 2;
      break;
    }
    if (lx.peek() != '/') return std::nullopt;
    ++lx.position;
    // The key as the parser decodes it: its bytes as they stand, or decoded
    // when they hold a '#' escape.
    const std::size_t name_start = lx.position;
    std::string_view name = lx.token();
    if (name.find('#') != std::string_view::npos) {
      lx.position = name_start;
      decoded = lx.name_body();
      name = decoded;
    }
    lx.skip_white();
    // A key without a value holds null, as in a whole reading.
    const bool bare = lx.position + 1 < lx.end && lx.bytes[lx.position] == '>' && lx.bytes[lx.position + 1] == '>';
    if (std::find(keys.begin(), keys.end(), name) == keys.end()) {
      if (!bare && !skip_value(lx, 1, values)) return std::nullopt;
      continue;
    }
    if (bare) {
      keep(name, std::string_view(), object::Object());
      continue;
    }
    const std::size_t from = lx.position;
    auto value = lx.object_depth(1);
    // A value with something left out of it reads whole, so that the
    // document notes what was lost.
    if (!value || lx.too_deep || lx.unreadable || lx.cut_short) return std::nullopt;
    keep(name, std::string_view(reinterpret_cast<const char*>(bytes.data()) + from, lx.position - from),
         std::move(*value));
  }
  // In the file itself, a dictionary with data after it is a stream.
  if (!plain && entry->kind == XrefEntry::Kind::InUse && lx.eat_keyword("stream")) return std::nullopt;
  found.keeps = std::move(stream);
  return found;
}

}  // namespace quarn_cos::document::object_peek
