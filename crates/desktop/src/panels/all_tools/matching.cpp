// Which groups and items the All Tools search finds.

#include <unicode/uchar.h>

#include <string>
#include <vector>

#include "i18n/case_map.hpp"
#include "quarn_desktop/i18n/labels.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/all_tools_ui.hpp"
#include "quarn_engine/commands.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::panels::all_tools_ui {

namespace {

namespace catalog = quarn_engine::catalog;
namespace utf8 = quarn_platform::utf8;

// Uses the Unicode White_Space property, so a no-break space or an ideographic space also
// separates words, not just the ASCII ones.
bool space(char32_t c) {
  return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

// The words of `text` between runs of white space.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = utf8::next_lossy(text, pos);
    if (space(c)) {
      if (!word.empty()) out.push_back(std::move(word));
      // A moved-from string has unspecified contents, so it is cleared before the next word is
      // collected.
      word.clear();
    } else {
      utf8::append(word, c);
    }
  }
  // The last word has no white space after it to push it out.
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

}  // namespace

// Trims and lower-cases what was typed, so "  Merge " becomes "merge". Trimming works on whole
// code points, since a space may take several bytes in UTF-8. Text of nothing but spaces becomes
// empty, which shown() takes as no filter.
std::string normalise(std::string_view query) {
  const std::u32string text = utf8::decode_lossy(query);
  std::size_t from = 0, to = text.size();
  while (from < to && space(text[from])) ++from;
  while (to > from && space(text[to - 1])) --to;
  return i18n::to_lower(utf8::encode(std::u32string_view(text).substr(from, to - from)));
}

// Expects `query` already normalised, because only the labels are lower-cased here. Right-to-left
// text gets a second chance with its words in another order: "pdf merge" is no substring of "merge
// pdf", yet both words occur in it. That second test looks at the translated label only.
bool label_hit(std::string_view english, std::string_view translated, std::string_view query, bool rtl) {
  const std::string en = i18n::to_lower(english);
  const std::string tr = i18n::to_lower(translated);
  if (en.find(query) != std::string::npos || tr.find(query) != std::string::npos) return true;
  if (!rtl) return false;
  bool has_space = false;
  for (std::size_t pos = 0; pos < query.size() && !has_space;)
    has_space = space(utf8::next_lossy(query, pos));
  // A single word was already covered by the substring test above.
  if (!has_space) return false;
  const std::vector<std::string> words = words_of(query);
  // Without this, a query with no words would pass the loop below and match everything.
  if (words.empty()) return false;
  for (const auto& w : words)
    if (tr.find(w) == std::string::npos) return false;
  return true;
}

// An item is also found through the labels of its commands, so a search can return an item whose
// own title lacks the query. Ids without a command spec are skipped.
bool matches(const catalog::ToolItem& item, std::string_view query, bool rtl) {
  if (label_hit(item.title, i18n::t(item.title), query, rtl)) return true;
  for (std::string_view id : item.commands) {
    const quarn_engine::commands::CommandSpec* spec = quarn_engine::commands::command(id);
    if (!spec) continue;
    if (label_hit(spec->label, i18n::menu_label(id, spec->label), query, rtl)) return true;
  }
  return false;
}

std::vector<ShownCategory> shown(std::string_view query, bool rtl) {
  std::vector<ShownCategory> out;
  for (const catalog::ToolCategory& category : catalog::TOOL_CATEGORIES) {
    ShownCategory shown_category{category.title, {}};
    for (std::string_view id : category.groups) {
      const catalog::ToolGroup* group = catalog::group(id);
      if (!group || !group->has_ready_items()) continue;
      // A match on the group's title ends the search in that group: `matched` stays empty, and the
      // card then lists no item names.
      if (query.empty() || label_hit(group->title, i18n::t(group->title), query, rtl)) {
        shown_category.groups.push_back({group, {}});
        continue;
      }
      ShownGroup hit{group, {}};
      for (const auto& [section, items] : group->ready_sections())
        for (const catalog::ToolItem* item : items)
          if (matches(*item, query, rtl)) hit.matched.push_back(item->title);
      if (!hit.matched.empty()) shown_category.groups.push_back(std::move(hit));
    }
    // Categories left without groups are dropped, so the caller can count on at least one card
    // under each heading.
    if (!shown_category.groups.empty()) out.push_back(std::move(shown_category));
  }
  return out;
}

}  // namespace quarn_desktop::panels::all_tools_ui
