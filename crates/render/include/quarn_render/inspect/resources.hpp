#pragma once
// Reading an embedded file back, and the text of one element of an XML
// packet by a path of element names.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/bytes.hpp"
#include "quarn_render/inspect/model.hpp"

namespace quarn_render::inspect::resources {

inline constexpr std::uint64_t kAttachmentLimit = 1073741824;  // 1 GiB decoded

// The decoded bytes of the attachment, found again from its source in these
// bytes, or a one-line reason.
std::expected<std::vector<std::uint8_t>, std::string> attachment_data(
    const std::shared_ptr<const quarn_cos::Contents>& bytes, const model::Attachment& attachment);

// An attachment's name as the document gives it may hold folders, "..",
// drive letters or control characters: this is the base name to save under,
// never empty and never a path.
std::string safe_file_name(std::string_view name);

// The trimmed text of the element reached by `path` (local names), looking
// only at top-level elements of each window; none when the text cannot be
// followed or the element holds markup.
std::optional<std::string> xml_path_text(std::string_view xml, std::span<const std::string_view> path);

}  // namespace quarn_render::inspect::resources
