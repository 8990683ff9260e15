#pragma once
// The document information report and the builders it shares: destinations
// and outlines in view coordinates (points from the displayed page's
// top-left corner, y down, rotation applied).
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "quarn_render/inspect.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_automation::json {

// A page-space rectangle as [left, top, right, bottom] on the displayed
// page, each rounded to two decimals.
std::array<float, 4> rect_to_view(const quarn_render::inspect::model::PageInfo& page,
                                  const quarn_render::inspect::model::Rect4& rect);
// A rounded view rectangle written with at most two decimals per number; a
// value that is not finite is null.
nlohmann::json rect_json(const std::array<float, 4>& rect);
// As rect_to_view; unchanged when the page index is outside the page list.
std::array<float, 4> view_rect(const quarn_render::inspect::DocInfo& info, std::size_t page,
                               const quarn_render::inspect::model::Rect4& rect);
// The rectangle as the report writes it: in rounded view coordinates of its
// page, or the four stored numbers as they are when the page is not listed
// (there is no page to measure them on, so they are not rounded either).
nlohmann::json view_rect_json(const quarn_render::inspect::DocInfo& info, std::size_t page,
                              const quarn_render::inspect::model::Rect4& rect);
// Nothing for a view that only selects the page.
std::optional<nlohmann::json> destination(const quarn_render::inspect::model::DestView& view,
                                          const quarn_render::inspect::model::PageInfo& page);
nlohmann::json outline(const std::vector<quarn_render::inspect::model::OutlineItem>& items);
std::vector<std::string> document_attachment_keys(
    const std::vector<quarn_render::inspect::model::Attachment>& list);
// The view as text, as remote link destinations show it.
std::string view_text(const quarn_render::inspect::model::DestView& view);
nlohmann::json info(const quarn_engine::document::Document& document);

}  // namespace quarn_automation::json
