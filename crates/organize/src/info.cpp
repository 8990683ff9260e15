/*
 * Edits the document's Info dictionary and keeps the XMP metadata packet in step with it. set_info
 * checks key and value, stores the entry through set_info_entry and then writes the same trimmed
 * text to the XMP property mapped to that key, if there is one. remove_standard_id goes the other
 * way round: it strips the PDF/A or PDF/X identification from the packet first and then, for
 * PDF/X, the matching keys from Info.
 */
#include "quarn_organize/info.hpp"

#include <fmt/format.h>

#include <array>
#include <string>

#include "metadata.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_organize/xmp.hpp"
#include "quarn_platform/quote.hpp"
#include "quarn_platform/utf8.hpp"
#include "trim.hpp"

namespace quarn_organize {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::PdfString;

namespace {

constexpr std::array<std::string_view, 9> kStandardKeys{
    "Title", "Author", "Subject", "Creator", "ModDate", "Trapped", "Keywords", "Producer", "CreationDate"};
constexpr std::size_t kCustomKeyLimit = 127;

bool is_standard_key(std::string_view key) {
  // The comparison is exact, so "title" isn't a standard key and goes through the custom checks.
  for (auto standard : kStandardKeys) {
    if (key == standard) return true;
  }
  return false;
}

// One character as a message shows it: in apostrophes, escaped where it
// would not show or would end the quote (a no-break or em space, written
// raw, would read as a plain space).
std::string quoted_char(char32_t c) {
  std::string out = "'";
  quarn_platform::quote::append_escaped(out, c, quarn_platform::quote::Escape::Invisible, U'\'');
  return out + "'";
}

std::expected<void, OrganizeError> cos(std::expected<void, quarn_cos::CosError> result) {
  if (!result) return std::unexpected(OrganizeError::cos(std::move(result.error())));
  return {};
}

}  // namespace

bool has_info(const Document& document, std::string_view key) {
  const Object* entry = document.trailer.get("Info");
  if (!entry) return false;
  auto info = document.resolve(*entry);
  const Dict* dict = info->dict_or_stream_dict();
  return dict && dict->contains(key);
}

std::expected<void, OrganizeError> check_custom_key(std::string_view key) {
  if (key.empty()) return std::unexpected(OrganizeError("a custom property needs a name"));
  if (is_standard_key(key)) {
    return std::unexpected(
        OrganizeError(fmt::format("{} is a standard document property, not a custom one", key)));
  }
  // The limit counts bytes, not characters: 64 two-byte letters make 128 bytes and are refused.
  if (key.size() > kCustomKeyLimit) {
    return std::unexpected(
        OrganizeError(fmt::format("a custom property name is at most {} bytes", kCustomKeyLimit)));
  }
  constexpr std::string_view kDelimiters = "()<>[]{}/%#";
  std::size_t pos = 0;
  while (pos < key.size()) {
    const char32_t c = quarn_platform::utf8::next_lossy(key, pos);
    // The c < 0x80 test has to come before the cast to char. U+0128 cut to one byte would be 0x28,
    // an opening parenthesis, and the letter would be refused.
    const bool refused = text::is_white_space(c) || c <= 0x1F || (c >= 0x7F && c <= 0x9F) ||
                         (c < 0x80 && kDelimiters.find(static_cast<char>(c)) != std::string_view::npos);
    if (refused) {
      return std::unexpected(
          OrganizeError(fmt::format("a custom property name can't contain {}", quoted_char(c))));
    }
  }
  return {};
}

// Stores `entry` under the key, or removes the key when `entry` is empty. An Info dictionary held
// by reference is replaced under its own object number, so the trailer stays as it is; otherwise a
// new object is added and the trailer pointed at it.
std::expected<void, OrganizeError> set_info_entry(Document& document, std::string_view key,
                                                  std::optional<Object> entry) {
  const Object* stored = document.trailer.get("Info");
  if (stored && stored->is_ref()) {
    const auto ref = *stored->as_ref();
    auto object = document.get(ref);
    if (object && object->dict_or_stream_dict()) {
      Object copy = *object;
      Dict* dict = copy.dict_or_stream_dict_mut();
      if (entry) {
        dict->set(std::string(key), std::move(*entry));
      } else {
        dict->remove(key);
      }
      return cos(document.set_existing(ref.num, ref.generation, std::move(copy)));
    }
  }
  // Reached when Info is absent, written directly in the trailer, or a reference that leads to no
  // dictionary. A direct dictionary keeps its entries; in the other cases the new one starts
  // empty.
  Dict dict;
  if (stored && stored->as_dict()) dict = *stored->as_dict();
  if (entry) {
    dict.set(std::string(key), std::move(*entry));
  } else if (!dict.remove(key)) {
    // Nothing was there to remove, so no new object is added.
    return {};
  }
  const auto ref = document.add(Object(std::move(dict)));
  document.trailer.set("Info", Object(ref));
  return {};
}

std::expected<void, OrganizeError> set_info(Document& document, std::string_view key,
                                            std::string_view value) {
  if (!is_standard_key(key)) {
    if (auto checked = check_custom_key(key); !checked) return checked;
  }
  // A value that is empty after trimming leaves `entry` unset, which removes the key.
  const std::string_view trimmed = text::trim(value);
  std::optional<Object> entry;
  if (key == "Trapped") {
    // Trapped is a name in the Info dictionary; a text string there is
    // read by nothing that looks for the trapping state.
    if (!trimmed.empty()) {
      if (trimmed != "True" && trimmed != "False" && trimmed != "Unknown") {
        return std::unexpected(OrganizeError(fmt::format("Trapped is True, False or Unknown, not {}",
                                                         quarn_platform::quote::quoted(trimmed))));
      }
      entry = Object::name(trimmed);
    }
  } else if (!trimmed.empty()) {
    entry = Object(PdfString::text(trimmed));
  }
  // Info is stored first, so a failure there returns before the metadata packet is edited.
  if (auto stored = set_info_entry(document, key, std::move(entry)); !stored) return stored;

  const auto mapped = xmp::property(key);
  if (!mapped) return {};
  const auto packet = metadata::read(document);
  if (!packet) return {};
  if (auto edited =
          xmp::set_property(packet->text, mapped->name, mapped->namespace_, mapped->kind, trimmed)) {
    metadata::replace(document, *packet, *edited);
  }
  return {};
}

std::expected<void, OrganizeError> remove_standard_id(Document& document, bool pdfx) {
  static constexpr std::array<std::string_view, 4> kPdfa{"pdfaid:part", "pdfaid:conformance", "pdfaid:amd",
                                                         "pdfaid:rev"};
  static constexpr std::array<std::string_view, 2> kPdfx{"pdfxid:GTS_PDFXVersion",
                                                         "pdfxid:GTS_PDFXConformance"};
  bool changed = false;
  if (const auto packet = metadata::read(document)) {
    std::string text = packet->text;
    // Repeats the edit with an empty value until set_property has nothing more to change, so
    // repeated occurrences of a property go too. The loop relies on each successful edit taking
    // one out.
    const auto remove_all = [&](std::string_view name) {
      while (auto edited = xmp::set_property(text, name, {}, xmp::XmpKind::Text, {})) {
        text = std::move(*edited);
        changed = true;
      }
    };
    if (pdfx) {
      for (auto name : kPdfx) remove_all(name);
    } else {
      for (auto name : kPdfa) remove_all(name);
    }
    // The removals gather in `text`, so the packet is written back at most once.
    if (changed) metadata::replace(document, *packet, text);
  }
  if (pdfx) {
    for (std::string_view key :
         {std::string_view("GTS_PDFXVersion"), std::string_view("GTS_PDFXConformance")}) {
      // set_info_entry succeeds even when the key is missing. Without this test `changed` would be
      // set for a document that declares nothing, and the error below would not be reported.
      if (!info(document, key)) continue;
      if (auto removed = set_info_entry(document, key, std::nullopt); !removed) return removed;
      changed = true;
    }
  }
  if (!changed) {
    return std::unexpected(
        OrganizeError(fmt::format("the document doesn't declare {}", pdfx ? "PDF/X" : "PDF/A")));
  }
  return {};
}

}  // namespace quarn_organize
