// The text tools read page text from the document: one reading of each page
// for every reader of it, kept by the document.
#include <fmt/format.h>

#include "quarn_automation/automation.hpp"
#include "quarn_automation/call_control.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/page_text.hpp"
#include "families.hpp"

namespace quarn_automation {

std::expected<std::vector<Automation::PageTextResult>, error::ToolError> Automation::page_text_results(
    std::uint64_t id, const std::vector<std::size_t>& pages) {
  const quarn_engine::document::Document* d = nullptr;
  for (const auto& doc : session.documents)
    if (doc.id().value == id) d = &doc;
  if (!d) return std::unexpected(error::ToolError::failure("no such document"));
  // The call's flag: a cancelled call stops the page being read, and every
  // page not begun answers that text extraction was cancelled.
  auto results = d->stored_page_texts(pages, page_text, call_control::current());
  // A page the renderer read no text from says nothing: an empty text, not
  // a failure.
  for (auto& r : results)
    if (!r && r.error() == quarn_engine::page_text::kNotRead)
      r = std::make_shared<const quarn_render::text::PageText>();
  return results;
}

std::expected<std::vector<std::shared_ptr<const quarn_render::text::PageText>>, error::ToolError>
Automation::page_texts(std::uint64_t id, const std::vector<std::size_t>& pages) {
  auto results = page_text_results(id, pages);
  if (!results) return std::unexpected(results.error());
  std::vector<std::shared_ptr<const quarn_render::text::PageText>> out;
  out.reserve(results->size());
  for (std::size_t i = 0; i < results->size(); ++i) {
    auto& r = (*results)[i];
    if (!r)
      return std::unexpected(error::ToolError::failure(fmt::format("page {}: {}", pages[i] + 1, r.error())));
    out.push_back(std::move(*r));
  }
  return out;
}

namespace families {

void note_text_read_in_part(std::vector<std::string>& warnings, std::size_t page,
                            const std::vector<std::string>& notes) {
  for (const auto& note : notes)
    warnings.push_back(note.starts_with("page ") ? note : fmt::format("page {}: {}", page + 1, note));
}

std::vector<std::string> repair_warnings(const quarn_engine::document::Document& d) {
  std::vector<std::string> out;
  for (const auto& w : d.info().warnings)
    if (w.starts_with("The file was repaired: ")) out.push_back(w);
  return out;
}

void add_warnings(nlohmann::json& out, std::vector<std::string> warnings) {
  if (warnings.empty()) return;
  nlohmann::json& list = out["warnings"];
  if (!list.is_array()) list = nlohmann::json::array();
  for (auto& w : warnings) list.push_back(std::move(w));
}

}  // namespace families

}  // namespace quarn_automation
