#include "inspection.hpp"

#include "quarn_render/inspect/core.hpp"

namespace quarn_engine::detail {

std::expected<quarn_render::inspect::DocInfo, quarn_render::raster::OpenError> inspect(
    const quarn_render::raster::SharedBytes& bytes) {
  return quarn_render::inspect::core::inspect(bytes);
}

std::expected<void, quarn_render::raster::OpenError> check_pages(const quarn_render::raster::SharedBytes& bytes,
                                                                 std::uint64_t expected) {
  return quarn_render::inspect::core::check_pages(bytes, expected);
}

}  // namespace quarn_engine::detail
