/*
 * Lists, adds and deletes a document's embedded files, and guesses a MIME type from a file name.
 * Adding and deleting both read the full list through complete_entries, change it in memory and
 * hand it back to set_attachments to be written as a whole. When a deletion empties the list,
 * clear_embedded_files takes the entry out of the catalog's /Names instead. Names are compared as
 * decoded text, while the list itself holds the raw key bytes.
 */
#include "quarn_organize/attachments.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "outline_internal.hpp"
#include "trim.hpp"
#include "quarn_platform/ascii.hpp"

namespace quarn_organize::attachments {

using quarn_cos::CosError;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::PdfString;
using quarn_cos::object::Stream;

namespace {

// Decodes an entry's raw key, so two keys with different bytes but the same text count as one
// name.
std::string text_of(const AttachmentEntry& entry) { return PdfString{entry.first, false}.to_text(); }

std::string trimmed(std::string_view text) { return std::string(text::trim(text)); }

// The tree is rewritten whole after every change, so a part that could not
// be read would be dropped from it: such a tree is left alone.
std::expected<std::vector<AttachmentEntry>, OrganizeError> complete_entries(const Document& document) {
  auto listed = import::carry::read_attachments(document);
  // One gap is enough to refuse the edit; the message quotes just the first.
  if (!listed.gaps.empty())
    return std::unexpected(OrganizeError(fmt::format(
        "the attachments could not all be read, so they are left unchanged: {}", listed.gaps.front().message())));
  return std::move(listed.entries);
}

std::expected<void, OrganizeError> store(Document& document, ObjRef ref, Object object) {
  if (auto stored = document.set_existing(ref.num, ref.generation, std::move(object)); !stored)
    return std::unexpected(OrganizeError::cos(stored.error()));
  return {};
}

}  // namespace

// Gaps are ignored here, so a partly readable tree still lists what was found, although adding to
// it or deleting from it is refused.
std::vector<AttachmentEntry> entries(const Document& document) {
  return import::carry::read_attachments(document).entries;
}

std::expected<std::string, OrganizeError> add_attachment(Document& document, std::string_view name,
                                                         std::span<const std::uint8_t> bytes,
                                                         std::optional<std::string_view> description,
                                                         std::optional<std::string_view> mime,
                                                         std::optional<std::string_view> modified) {
  // Both separators count, whatever the platform: "C:\docs\a.pdf" and "docs/a.pdf" both give
  // "a.pdf". A name that ends in a separator leaves nothing and is refused.
  const auto cut = name.find_last_of("/\\");
  const std::string base = trimmed(cut == std::string_view::npos ? name : name.substr(cut + 1));
  if (base.empty()) return std::unexpected(OrganizeError("the attachment needs a file name"));

  auto listed = complete_entries(document);
  if (!listed) return std::unexpected(listed.error());
  auto taken = [&](const std::string& candidate) {
    return std::any_of(listed->begin(), listed->end(),
                       [&](const AttachmentEntry& e) { return text_of(e) == candidate; });
  };
  std::string chosen = base;
  // The number follows the whole name, extension included: with "a.pdf" and "a.pdf (2)" present, a
  // new "a.pdf" becomes "a.pdf (3)".
  for (std::uint64_t n = 2; taken(chosen); ++n) chosen = fmt::format("{} ({})", base, n);

  Dict params;
  // Size counts the bytes as given, before the stream is compressed. ModDate is written just as
  // passed, with no check of its form.
  params.set("Size", Object(static_cast<std::int64_t>(bytes.size())));
  if (modified) params.set("ModDate", Object::string(*modified));
  Dict stream_dict;
  stream_dict.set("Type", Object::name("EmbeddedFile"));
  if (mime) {
    if (auto type = trimmed(*mime); !type.empty()) stream_dict.set("Subtype", Object::name(type));
  }
  stream_dict.set("Params", Object(std::move(params)));
  const ObjRef file = document.add(Object(Stream::flate(std::move(stream_dict), bytes)));

  // One encoded string serves as /F, /UF and the tree key, so text_of on the new entry reads the
  // same name as the file specification shows.
  const PdfString stored_name = PdfString::text(chosen);
  Dict spec;
  spec.set("Type", Object::name("Filespec"));
  spec.set("F", Object(stored_name));
  spec.set("UF", Object(stored_name));
  if (description) {
    if (auto desc = trimmed(*description); !desc.empty()) spec.set("Desc", Object(PdfString::text(desc)));
  }
  Dict ef;
  // Both keys refer to the same stream, so the data is stored once.
  ef.set("F", Object(file));
  ef.set("UF", Object(file));
  spec.set("EF", Object(std::move(ef)));
  const ObjRef spec_ref = document.add(Object(std::move(spec)));

  listed->emplace_back(stored_name.bytes, Object(spec_ref));
  if (auto written = import::carry::set_attachments(document, std::move(*listed)); !written)
    return std::unexpected(written.error());
  // The caller needs this answer: it can differ from the name passed in, and deletion looks for
  // the stored name.
  return chosen;
}

std::expected<void, OrganizeError> delete_attachment(Document& document, std::string_view name) {
  auto listed = complete_entries(document);
  if (!listed) return std::unexpected(listed.error());
  // The name must match exactly, without the trimming or path cutting done on adding. Entries that
  // share the text all go.
  const auto dropped = std::erase_if(*listed, [&](const AttachmentEntry& e) { return text_of(e) == name; });
  if (dropped == 0) return std::unexpected(OrganizeError(fmt::format("there is no attachment named {}", name)));
  if (!listed->empty()) return import::carry::set_attachments(document, std::move(*listed));
  return clear_embedded_files(document);
}

// Works without reading the tree. /Names may sit directly in the catalog or be an object of its
// own; either way its other entries stay, and /Names itself goes once it is empty. A catalog
// without /Names counts as success.
std::expected<void, OrganizeError> clear_embedded_files(Document& document) {
  auto root = document.trailer.reference("Root");
  if (!root) return std::unexpected(OrganizeError::no_page_tree());
  std::optional<ObjRef> names_ref;
  {
    auto catalog = document.get(*root);
    const Dict* dict = catalog ? catalog->dict_or_stream_dict() : nullptr;
    const Object* names = dict ? dict->get("Names") : nullptr;
    if (!names) return {};
    if (names->is_dict()) {
      // A direct /Names is part of the catalog object, so the edit is made on copies and the whole
      // catalog is stored back.
      Dict shortened = *names->as_dict();
      shortened.remove("EmbeddedFiles");
      Object copy = *catalog;
      Dict* copy_dict = copy.dict_or_stream_dict_mut();
      if (!copy_dict) return std::unexpected(OrganizeError::cos(CosError::not_dictionary(*root)));
      if (shortened.empty())
        copy_dict->remove("Names");
      else
        copy_dict->set("Names", Object(std::move(shortened)));
      return store(document, *root, std::move(copy));
    }
    // Only the reference leaves this block; the pointers into the catalog are not used after it. A
    // /Names that is neither dictionary nor reference is left as it is.
    names_ref = names->as_ref();
    if (!names_ref) return {};
  }

  Object shared = *document.get(*names_ref);
  Dict* dict = shared.dict_or_stream_dict_mut();
  if (!dict) return std::unexpected(OrganizeError::cos(CosError::not_dictionary(*names_ref)));
  dict->remove("EmbeddedFiles");
  const bool now_empty = dict->empty();
  // The names object is stored before the catalog is touched, so a failure here leaves the
  // catalog's /Names entry in place.
  if (auto r = store(document, *names_ref, std::move(shared)); !r) return r;
  if (!now_empty) return {};
  Object catalog = *document.get(*root);
  Dict* catalog_dict = catalog.dict_or_stream_dict_mut();
  if (!catalog_dict) return std::unexpected(OrganizeError::cos(CosError::not_dictionary(*root)));
  catalog_dict->remove("Names");
  return store(document, *root, std::move(catalog));
}

// Looks only at what follows the last dot, in any letter case: "Report.PDF" gives application/pdf,
// while "a.tar.gz" is looked up as "gz" and gives none. The answer points at static text, so it
// outlives the call.
std::optional<std::string_view> mime_for_name(std::string_view name) {
  // Extensions must be written in lower case here, since the lookup lowers the name's extension
  // and then compares exactly. The array size has to grow with each new row.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kTypes{{
      {"pdf", "application/pdf"},
      {"txt", "text/plain"},
      {"log", "text/plain"},
      {"md", "text/plain"},
      {"csv", "text/csv"},
      {"htm", "text/html"},
      {"html", "text/html"},
      {"xml", "text/xml"},
      {"json", "application/json"},
      {"zip", "application/zip"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"tif", "image/tiff"},
      {"tiff", "image/tiff"},
      {"svg", "image/svg+xml"},
      {"doc", "application/msword"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xls", "application/vnd.ms-excel"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"ppt", "application/vnd.ms-powerpoint"},
      {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"rtf", "application/rtf"},
      {"eml", "message/rfc822"},
      {"msg", "application/vnd.ms-outlook"},
  }};
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
  const std::string extension = quarn_platform::ascii::lower(name.substr(dot + 1));
  for (const auto& [known, type] : kTypes)
    if (known == extension) return type;
  return std::nullopt;
}

}  // namespace quarn_organize::attachments
