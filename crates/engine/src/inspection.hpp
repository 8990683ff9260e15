#pragma once
// The engine's one way into the document inspector.

#include <cstdint>
#include <expected>
#include <vector>

#include "quarn_render/inspect.hpp"
#include "quarn_render/raster.hpp"

namespace quarn_engine::detail {

std::expected<quarn_render::inspect::DocInfo, quarn_render::raster::OpenError> inspect(
    const quarn_render::raster::SharedBytes& bytes);
// The summary of a file being opened, without its font report: that report
// reads every page's font resources and few callers want it, so it is read
// from the same bytes when first asked for.
std::expected<quarn_render::inspect::DocInfo, quarn_render::raster::OpenError> inspect_without_fonts(
    const quarn_render::raster::SharedBytes& bytes);
// The summary of bytes that hold the same pages as `pages`, because this
// session wrote them from the document those pages were read from.
std::expected<quarn_render::inspect::DocInfo, quarn_render::raster::OpenError> inspect_with_pages(
    const quarn_render::raster::SharedBytes& bytes, std::vector<quarn_render::inspect::model::PageInfo> pages);
std::expected<void, quarn_render::raster::OpenError> check_pages(const quarn_render::raster::SharedBytes& bytes,
                                                                 std::uint64_t expected);

}  // namespace quarn_engine::detail
