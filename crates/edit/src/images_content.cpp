#include "images_content.hpp"

#include <fmt/format.h>

#include "quarn_model/page_tree.hpp"

namespace quarn_edit::content_read {

using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;

EditError missing_page(std::size_t index) {
  // The largest index has no successor to show; it stays as it is.
  std::size_t shown = index == static_cast<std::size_t>(-1) ? index : index + 1;
  return EditError(fmt::format("page {} does not exist", shown));
}

std::expected<quarn_model::Page, EditError> page_at(const quarn_cos::document::Document& document,
                                                   std::size_t index) {
  quarn_model::PageTree tree(document);
  for (std::size_t i = 0;; ++i) {
    auto page = tree.next();
    if (!page) return std::unexpected(missing_page(index));
    if (i == index) return std::move(*page);
  }
}

std::expected<std::vector<ContentStream>, EditError> content_streams_within(
    const quarn_cos::document::Document& document, const Dict& page, quarn_cos::budget::DecodeBudget& budget) {
  std::vector<ContentStream> out;
  const Object* contents = page.get("Contents");
  if (!contents) return out;
  std::vector<Object> entries;
  auto resolved = document.resolve(*contents);
  if (auto array = resolved->as_array())
    entries = *array;
  else
    entries.push_back(*contents);
  out.reserve(entries.size());
  for (auto& entry : entries) {
    ContentStream piece{entry, {}};
    auto object = document.resolve(entry);
    if (auto stream = object->as_stream()) {
      if (budget.count == 0)
        return std::unexpected(EditError("the page content is too large to read: it has too many streams to decode"));
      --budget.count;
      auto data = budget.decode(*stream);
      if (data) {
        piece.bytes.assign(data->begin(), data->end());
      } else if (budget.remaining == 0) {
        return std::unexpected(EditError(fmt::format("the page content is too large to read: {}", data.error().message())));
      }
    }
    out.push_back(std::move(piece));
  }
  return out;
}

const Dict* dict_in_place(const quarn_cos::document::Document& document, const Object* object, ObjectPtr& holder) {
  if (!object) return nullptr;
  if (object->is_ref()) {
    holder = document.resolve(*object);
    object = holder.get();
  }
  return object->dict_or_stream_dict();
}

std::string lossy_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = len > 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (ok && len > 1) {
      // Overlong forms, surrogates and values past U+10FFFF are invalid too.
      std::uint32_t cp = c & (0xFF >> (len + 1));
      for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
      static constexpr std::uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (ok) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace quarn_edit::content_read
