// The tools that show an agent the existing text of a page before it edits:
// its text lines and its paragraphs. Listing the paragraphs also fixes their
// numbers for the editing tools, so a later edit names the paragraph the
// agent saw even after the page was regrouped.
#include <cmath>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/report.hpp"
#include "quarn_engine/document.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using Json = nlohmann::json;
namespace model = quarn_render::inspect::model;

// A user-space box (x0, y0, x1, y1) on the displayed page.
Json view_box(const model::PageInfo& page, double x0, double y0, double x1, double y1) {
  return json::rect_json(json::rect_to_view(page, {static_cast<float>(x0), static_cast<float>(y0),
                                                   static_cast<float>(x1), static_cast<float>(y1)}));
}

Json size_json(double size) {
  if (!std::isfinite(size)) return nullptr;
  return std::round(size * 100.0) / 100.0;
}

// 0-based line indices as the 1-based numbers text_lines shows.
Json line_numbers(const std::vector<std::size_t>& lines) {
  Json out = Json::array();
  for (auto line : lines) out.push_back(line + 1);
  return out;
}

struct PageRead {
  const quarn_engine::document::Document* document;
  std::size_t page;
  std::int64_t number;
};

// The page index is checked against the document's page list.
std::expected<PageRead, error::ToolError> read_page(Automation& a, const Json& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  return PageRead{*d, *page, static_cast<std::int64_t>(*page) + 1};
}

// A page whose text cannot be read is the engine's refusal, not an empty
// list: an agent would otherwise take an unreadable page for a blank one.
Output text_lines(Automation& a, const Json& args) {
  auto at = read_page(a, args);
  if (!at) return std::unexpected(at.error());
  auto lines = at->document->text_lines(at->page);
  if (!lines) return std::unexpected(error::failed(lines.error()));
  const auto& view = at->document->info().pages[at->page];
  Json list = Json::array();
  for (std::size_t i = 0; i < lines->size(); ++i) {
    const auto& line = (*lines)[i];
    list.push_back(Json{{"font", line.font},
                        {"line", i + 1},
                        {"rect", view_box(view, line.rect[0], line.rect[1], line.rect[2], line.rect[3])},
                        {"size", size_json(line.size)},
                        {"text", line.text}});
  }
  return one(Json{{"count", lines->size()}, {"lines", std::move(list)}, {"page", at->number}});
}

Output text_paragraphs(Automation& a, const Json& args) {
  auto at = read_page(a, args);
  if (!at) return std::unexpected(at.error());
  auto blocks = at->document->text_blocks(at->page);
  if (!blocks) return std::unexpected(error::failed(blocks.error()));
  const auto& view = at->document->info().pages[at->page];
  Json list = Json::array();
  for (std::size_t i = 0; i < blocks->size(); ++i) {
    const auto& block = (*blocks)[i];
    Json rows = Json::array();
    for (const auto& row : block.rows) rows.push_back(line_numbers(row));
    list.push_back(Json{{"editor_text", block.editor_text},
                        {"font", block.font},
                        {"lines", line_numbers(block.lines)},
                        {"paragraph", i + 1},
                        {"rect", view_box(view, block.rect[0], block.rect[1], block.rect[2], block.rect[3])},
                        {"rows", std::move(rows)},
                        {"size", size_json(block.size)},
                        {"text", block.text}});
  }
  a.listings.record(at->document->id().value, at->page, *blocks);
  return one(Json{{"count", blocks->size()}, {"page", at->number}, {"paragraphs", std::move(list)}});
}

}  // namespace

void add_text_read(Table& t) {
  t.insert({"text_lines", text_lines});
  t.insert({"text_paragraphs", text_paragraphs});
}

}  // namespace quarn_automation::families
