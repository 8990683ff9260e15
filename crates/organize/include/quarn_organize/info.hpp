#pragma once
// Writing the document information dictionary (the trailer's /Info), with
// the XMP packet kept in step for the properties both hold, and removing a
// PDF/A or PDF/X identification. Reading is in organize.hpp.

#include <expected>
#include <optional>
#include <string_view>

#include "quarn_cos/document.hpp"
#include "quarn_organize/error.hpp"

namespace quarn_organize {

// Whether the Info dictionary holds `key`, whatever its value.
bool has_info(const quarn_cos::document::Document& document, std::string_view key);

// Whether `key` may name a custom property.
std::expected<void, OrganizeError> check_custom_key(std::string_view key);

// Sets `key` to the trimmed `value` (a text string; Trapped takes True,
// False or Unknown and is written as a name), or removes it when `value` is
// blank; the matching XMP property follows when the document has a packet.
std::expected<void, OrganizeError> set_info(quarn_cos::document::Document& document, std::string_view key,
                                            std::string_view value);

// Sets one Info entry to `entry`, or removes it when absent. A direct Info
// dictionary becomes an indirect one; none is created only to remove a key.
std::expected<void, OrganizeError> set_info_entry(quarn_cos::document::Document& document,
                                                  std::string_view key,
                                                  std::optional<quarn_cos::object::Object> entry);

// Removes the PDF/X (`pdfx`) or PDF/A identification from the XMP packet
// and, for PDF/X, from the Info dictionary.
std::expected<void, OrganizeError> remove_standard_id(quarn_cos::document::Document& document, bool pdfx);

}  // namespace quarn_organize
