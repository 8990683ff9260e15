#pragma once
// Proving applied redactions before they are committed: the working copy
// is written out, every page that carried a mark is rendered, and text still
// found under a mark refuses the edit.

#include <cstddef>
#include <expected>
#include <optional>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_engine/error.hpp"
#include "quarn_render/inspect.hpp"

namespace quarn_engine::detail {

// `before` holds the marks; `overlays` are the content streams the run
// added to draw over the redacted areas, left out of the check.
std::expected<void, error::EditError> verify_redactions(
    const quarn_cos::document::Document& before, const quarn_cos::document::Document& working,
    const std::optional<std::vector<std::size_t>>& pages, const std::vector<quarn_cos::object::ObjRef>& overlays,
    const std::vector<quarn_render::inspect::model::PageInfo>& page_info);

}  // namespace quarn_engine::detail
