/*
 * Passes document bytes on to the inspector and reduces its scoped results to the plain summary,
 * handing errors through unchanged.
 */
#include "inspection.hpp"

#include "quarn_render/inspect/core.hpp"

namespace quarn_engine::detail {

std::expected<quarn_render::inspect::DocInfo, quarn_render::raster::OpenError> inspect(
    const quarn_render::raster::SharedBytes& bytes) {
  return quarn_render::inspect::core::inspect(bytes);
}

std::expected<quarn_render::inspect::DocInfo, quarn_render::raster::OpenError> inspect_without_fonts(
    const quarn_render::raster::SharedBytes& bytes) {
  // Only the font report is switched off; the rest of the scope keeps its defaults.
  quarn_render::inspect::core::Scope scope;
  scope.fonts = false;
  auto inspected = quarn_render::inspect::core::inspect_scoped(bytes, scope);
  if (!inspected) return std::unexpected(inspected.error());
  // Moves the summary out of the larger result, whose other parts are dropped here.
  return std::move(inspected->info);
}

std::expected<quarn_render::inspect::DocInfo, quarn_render::raster::OpenError> inspect_with_pages(
    const quarn_render::raster::SharedBytes& bytes, std::vector<quarn_render::inspect::model::PageInfo> pages) {
  // Nothing here checks that the pages belong to these bytes, so the caller must make sure they
  // do.
  auto inspected = quarn_render::inspect::core::inspect_with_pages(bytes, std::move(pages), {});
  if (!inspected) return std::unexpected(inspected.error());
  return std::move(inspected->info);
}

std::expected<void, quarn_render::raster::OpenError> check_pages(const quarn_render::raster::SharedBytes& bytes,
                                                                 std::uint64_t expected) {
  return quarn_render::inspect::core::check_pages(bytes, expected);
}

}  // namespace quarn_engine::detail
