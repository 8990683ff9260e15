#pragma once
// The backdrop scan of a page whose record the caller already holds: a
// writer that walks many pages reads the page list once, not once a page.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "quarn_edit/backdrop.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_edit::backdrop {

std::optional<Backdrop> scan(
    const quarn_cos::document::Document& document, const quarn_model::Page& page,
    std::optional<std::pair<quarn_cos::object::ObjRef, std::span<const std::uint8_t>>> override = std::nullopt);

}  // namespace quarn_edit::backdrop
