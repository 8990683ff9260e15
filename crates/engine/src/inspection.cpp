#include "inspection.hpp"

#include <fmt/format.h>

#include "quarn_cos/document.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_organize/organize.hpp"

// Stand-in until the render library builds its document inspector: the
// page geometry and information entries read through the object layer.
namespace quarn_engine::detail {

using quarn_render::raster::OpenError;

namespace {

std::expected<quarn_cos::document::Document, OpenError> parse(const quarn_render::raster::SharedBytes& bytes) {
  auto doc = quarn_cos::document::Document::open_as(bytes, 1073741824);
  if (!doc) {
    if (doc.error().kind() == quarn_cos::CosError::Kind::Encrypted) {
      return std::unexpected(OpenError{OpenError::Kind::Encrypted, "encrypted documents are not supported in this fork"});
    }
    return std::unexpected(
        OpenError{OpenError::Kind::Unreadable, "no readable page tree or cross-reference data was found"});
  }
  return std::move(*doc);
}

}  // namespace

std::expected<quarn_render::inspect::DocInfo, OpenError> inspect(const quarn_render::raster::SharedBytes& bytes) {
  auto doc = parse(bytes);
  if (!doc) return std::unexpected(doc.error());
  quarn_render::inspect::DocInfo info;
  for (const auto& page : quarn_model::pages(*doc)) {
    quarn_render::inspect::model::PageInfo p;
    auto box = page.crop(*doc);
    p.bbox = {static_cast<float>(box.x0), static_cast<float>(box.y0), static_cast<float>(box.x1),
              static_cast<float>(box.y1)};
    auto [w, h] = page.display_size(*doc);
    p.size = {static_cast<float>(w), static_cast<float>(h)};
    p.rotation = static_cast<std::uint16_t>(page.rotation(*doc));
    info.pages.push_back(p);
  }
  if (info.pages.empty()) {
    return std::unexpected(OpenError{OpenError::Kind::Unreadable, "the document has no pages"});
  }
  info.file_size = bytes->size();
  info.title = quarn_organize::info(*doc, "Title");
  info.author = quarn_organize::info(*doc, "Author");
  info.producer = quarn_organize::info(*doc, "Producer");
  info.custom_info = quarn_organize::custom_info(*doc);
  return info;
}

std::expected<void, OpenError> check_pages(const quarn_render::raster::SharedBytes& bytes, std::uint64_t expected) {
  auto doc = parse(bytes);
  if (!doc) return std::unexpected(doc.error());
  auto found = quarn_model::pages(*doc).size();
  if (found == expected) return {};
  return std::unexpected(OpenError{OpenError::Kind::Unreadable,
                                   fmt::format("the edit changed the page count from {} to {}", expected, found)});
}

}  // namespace quarn_engine::detail
