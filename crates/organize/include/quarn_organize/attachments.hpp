#pragma once
// Embedded file attachments: the catalog's /Names /EmbeddedFiles tree of
// file specifications, each leading to an embedded-file stream.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_organize/carry.hpp"
#include "quarn_organize/error.hpp"

namespace quarn_organize::attachments {

using quarn_cos::document::Document;
using quarn_organize::import::carry::AttachmentEntry;

// The attachments in tree order; empty when there are none or none could be
// read.
std::vector<AttachmentEntry> entries(const Document& document);

// Embeds the file under the last piece of `name` (a path gives its file
// name), numbered "{name} ({n})" when that name is taken, and answers the
// name used. `modified` is the caller's date text, stored unchanged.
std::expected<std::string, OrganizeError> add_attachment(Document& document, std::string_view name,
                                                         std::span<const std::uint8_t> bytes,
                                                         std::optional<std::string_view> description,
                                                         std::optional<std::string_view> mime,
                                                         std::optional<std::string_view> modified);

// Removes every attachment named `name`.
std::expected<void, OrganizeError> delete_attachment(Document& document, std::string_view name);

// Takes /EmbeddedFiles out of the catalog's /Names, and /Names itself when
// nothing else is left in it.
std::expected<void, OrganizeError> clear_embedded_files(Document& document);

// The MIME type of a file name's extension, when it is a known one.
std::optional<std::string_view> mime_for_name(std::string_view name);

}  // namespace quarn_organize::attachments
