#include "quarn_organize/organize.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "metadata.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_organize/import_walk.hpp"
#include "quarn_organize/page_index.hpp"
#include "quarn_organize/view.hpp"
#include "quarn_organize/xmp.hpp"
#include "trim.hpp"

namespace quarn_organize {

using quarn_cos::document::Document;

std::expected<std::size_t, OrganizeError> page_count(const Document& document) {
  // A catalog without a page tree is an error, as for every walk.
  if (auto root = pages_root(document); !root) return std::unexpected(root.error());
  // A tree its opening read whole, in one node, has the pages its opening
  // listed, unless the walk would stop copying what they inherit from that
  // node: at most the node's inheritable values for every page.
  if (const auto* opened = document.pages_as_opened(); opened && opened->depth == 2) {
    auto node = document.try_get_reference(opened->root.num, opened->root.generation);
    const auto* dict = node ? (*node)->dict_or_stream_dict() : nullptr;
    if (dict != nullptr) {
      std::size_t per_page = 0;
      for (const char* key : quarn_model::kInheritable)
        if (const auto* value = dict->get(key)) {
          const std::size_t w = quarn_model::weight(*value, 0);
          per_page = w > SIZE_MAX - per_page ? SIZE_MAX : per_page + w;
        }
      const std::size_t count = opened->pages.size();
      if (count == 0 || per_page <= quarn_model::kInheritBudget / count) return count;
    }
  }
  // A tree that leads to no page, in a file that still holds its pages,
  // is read by the page walk from the file's page objects, as a reader of
  // the file shows them. Every edit walks the tree itself and finds
  // nothing there, so such pages are not counted as the document's: the
  // opening rebuilds the tree from them instead.
  quarn_model::PageTree walk(document);
  std::size_t count = 0;
  while (walk.next()) ++count;
  if (walk.among_objects && count > 0) return std::unexpected(OrganizeError(kNoPagesListed));
  // No page where part of the tree could not be read, or where a damaged
  // tree led nowhere, is not a document without pages: the count is unknown.
  if (count == 0 && !walk.gaps.empty()) return std::unexpected(OrganizeError(walk.gaps.front().message()));
  if (count == 0 && walk.among_objects) return std::unexpected(OrganizeError(kNoPagesListed));
  return count;
}

namespace {

std::optional<quarn_cos::object::Dict> info_dict(const Document& document) {
  auto entry = document.trailer.get("Info");
  if (!entry) return std::nullopt;
  auto resolved = document.resolve(*entry);
  if (const auto* d = resolved->dict_or_stream_dict()) return *d;
  return std::nullopt;
}

std::optional<std::string> text_of(const Document& document, const quarn_cos::object::Object& value) {
  auto resolved = document.resolve(value);
  if (auto s = resolved->as_string()) return s->to_text();
  if (auto n = resolved->as_name()) return std::string(*n);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> info(const Document& document, std::string_view key) {
  const auto mapped = xmp::property(key);
  auto dict = info_dict(document);
  const auto* value = dict ? dict->get(key) : nullptr;
  if (value) {
    auto resolved = document.resolve(*value);
    if (const auto* s = resolved->as_string()) {
      // A blank Info value (NUL padding, spaces) gives way to the packet.
      std::string decoded = s->to_text();
      const auto unpadded = text::trim_if(decoded, [](char32_t c) { return c == 0; });
      if (!text::trim(unpadded).empty()) return decoded;
    } else if (key == "Trapped") {
      // Trapped is the one entry stored as a name (True, False or Unknown).
      if (auto text = text_of(document, *resolved)) return text;
    }
  }
  if (!mapped) return std::nullopt;
  const auto packet = metadata::read(document);
  if (!packet) return std::nullopt;
  return xmp::get_property(packet->text, mapped->name, mapped->kind);
}

std::vector<std::pair<std::string, std::string>> custom_info(const Document& document) {
  static constexpr std::array<std::string_view, 9> kStandard{
      "Title", "Author", "Subject", "Keywords", "Creator", "Producer", "CreationDate", "ModDate", "Trapped"};
  // What a properties list shows at most.
  constexpr std::size_t kMaxCustom = 256;
  std::vector<std::pair<std::string, std::string>> out;
  auto dict = info_dict(document);
  if (!dict) return out;
  for (const auto& [key, value] : dict->entries()) {
    if (out.size() == kMaxCustom) break;
    if (std::find(kStandard.begin(), kStandard.end(), key) != kStandard.end()) continue;
    // Only text values count; a blank one (spaces, NUL padding) is none.
    auto resolved = document.resolve(value);
    const auto* s = resolved->as_string();
    if (!s) continue;
    const std::string decoded = s->to_text();
    const auto shown = text::trim_if(decoded, [](char32_t c) { return c == 0 || text::is_white_space(c); });
    if (shown.empty()) continue;
    out.emplace_back(quarn_platform::utf8::lossy(key), std::string(shown));
  }
  return out;
}

}  // namespace quarn_organize

namespace quarn_organize::view {

bool displays_doc_title(const quarn_cos::document::Document& document) {
  auto found = catalog(document);
  const auto* prefs_entry = found ? found->second.get("ViewerPreferences") : nullptr;
  if (!prefs_entry) return false;
  auto prefs = document.resolve(*prefs_entry);
  const auto* pd = prefs->dict_or_stream_dict();
  const auto* flag = pd ? pd->get("DisplayDocTitle") : nullptr;
  return flag && document.resolve(*flag)->as_bool().value_or(false);
}

}  // namespace quarn_organize::view
