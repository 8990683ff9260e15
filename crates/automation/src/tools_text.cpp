// The text tools that read a document without changing it (finding and
// counting text), the command table listing and layer visibility, a view
// setting that is not part of the document.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <limits>
#include <set>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/call_control.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/tools.hpp"
#include "quarn_engine/commands.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/word_count.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_render/text.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;

constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return a > kMax64 - b ? kMax64 : a + b;
}

// ---- text_find ----

constexpr std::size_t kFirstBatch = 8;
constexpr std::size_t kLargestBatch = 128;
constexpr std::size_t kMaxWarnings = 100;
constexpr std::size_t kMaxWarningBytes = 1024;

// At most `limit` bytes, cut before a character that would not fit whole.
std::string cut_at_character(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

Output text_find(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const std::uint64_t id = (*d)->id().value;
  const std::size_t page_count = (*d)->info().pages.size();
  auto query = Args(args).str("query");
  if (!query) return std::unexpected(query.error());
  const std::string phrase(*query);

  std::uint64_t limit = 500;
  if (const Json* v = Args(args).get("limit")) {
    auto n = json::as_int(*v);
    if (!n) return std::unexpected(ToolError::invalid("limit must be an integer"));
    limit = *n < 1 ? 1 : static_cast<std::uint64_t>(*n);
  }
  std::size_t start = 0;
  if (const Json* v = Args(args).get("start_page")) {
    auto n = json::as_int(*v);
    if (!n) return std::unexpected(ToolError::invalid("start_page must be an integer"));
    if (*n < 1 || static_cast<std::uint64_t>(*n) > page_count)
      return std::unexpected(ToolError::invalid(
          fmt::format("start_page {} is out of range: the document has {} pages", *n, page_count)));
    start = static_cast<std::size_t>(*n - 1);
  }
  std::uint64_t skip = 0;
  if (const Json* v = Args(args).get("skip")) {
    auto n = json::as_int(*v);
    if (!n) return std::unexpected(ToolError::invalid("skip must be an integer"));
    skip = *n < 0 ? 0 : static_cast<std::uint64_t>(*n);
  }

  std::uint64_t count = 0, failed = 0;
  Json matches = Json::array(), warnings = Json::array();
  std::optional<Json> next;
  std::size_t batch = kFirstBatch;
  for (std::size_t s = start; s < page_count && !next;) {
    const std::size_t end = s + std::min(batch, page_count - s);
    std::vector<std::size_t> pages;
    for (std::size_t p = s; p < end; ++p) pages.push_back(p);
    auto results = a.page_text_results(id, pages);
    if (!results) return std::unexpected(results.error());
    for (std::size_t i = 0; i < pages.size() && !next; ++i) {
      const std::size_t page = pages[i];
      const auto& result = (*results)[i];
      if (!result) {
        ++failed;
        if (warnings.size() < kMaxWarnings) {
          std::string shown = cut_at_character(result.error(), kMaxWarningBytes);
          bool cut = shown.size() != result.error().size();
          warnings.push_back(Json{{"error", std::move(shown)}, {"error_truncated", cut}, {"page", page + 1}});
        }
        continue;
      }
      const auto& text = **result;
      // A page read in part is searched as far as it was read, and warns:
      // a match in what was left out could not be found.
      if (!text.notes.empty()) {
        ++failed;
        if (warnings.size() < kMaxWarnings) {
          std::string all = fmt::format("{}", fmt::join(text.notes, "; "));
          std::string shown = cut_at_character(all, kMaxWarningBytes);
          bool cut = shown.size() != all.size();
          warnings.push_back(Json{{"error", std::move(shown)}, {"error_truncated", cut}, {"page", page + 1}});
        }
      }
      const std::uint64_t k = page == start ? skip : 0;
      // As many matches as the limit still needs, the skipped ones and one
      // more to tell whether the search must offer a continuation; the sum
      // saturates for limits and skips near the integer range.
      const std::uint64_t wanted = add_saturating(add_saturating(limit > count ? limit - count : 0, k), 1);
      auto hits = text.find_opts_limited(
          phrase, false, false,
          static_cast<std::size_t>(std::min<std::uint64_t>(wanted, std::numeric_limits<std::size_t>::max())));
      if (k >= hits.size()) continue;
      std::uint64_t taken = k;
      std::size_t at = static_cast<std::size_t>(k);
      while (at < hits.size() && count < limit) {
        const auto& [first, last] = hits[at];
        Json rects = Json::array();
        for (const auto& r : text.line_rects(first, last))
          rects.push_back(Json::array({r[0], r[1], r[2], r[3]}));
        matches.push_back(
            Json{{"page", page + 1}, {"rects", std::move(rects)}, {"text", text.text_of(first, last)}});
        ++count;
        ++taken;
        ++at;
      }
      if (at < hits.size()) next = Json{{"skip", taken}, {"start_page", page + 1}};
    }
    s = end;
    batch = std::min(batch * 2, kLargestBatch);
  }
  Json out{{"complete", failed == 0 && !next}, {"count", count},
           {"matches", std::move(matches)},    {"query", phrase},
           {"warning_count", failed},          {"warnings_truncated", failed > warnings.size()}};
  out["warnings"] = std::move(warnings);
  if (next) out["next"] = std::move(*next);
  return one(std::move(out));
}

// ---- text_word_count ----

Json counts_json(const quarn_engine::word_count::Counts& c) {
  return Json{{"characters", c.characters},
              {"characters_without_spaces", c.characters_without_spaces},
              {"words", c.words}};
}

Output text_word_count(Automation& a, const Json& args) {
  namespace wc = quarn_engine::word_count;
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto chosen = pages_or_all(a, args, **d);
  if (!chosen) return std::unexpected(chosen.error());
  std::vector<std::size_t> pages = std::move(*chosen);
  wc::ExclusionOptions options;
  for (auto [key, flag] :
       {std::pair{"exclude_tables", &options.tables}, std::pair{"exclude_code", &options.code},
        std::pair{"exclude_images", &options.figures}}) {
    auto v = Args(args).opt_bool(key);
    if (!v) return std::unexpected(v.error());
    *flag = v->value_or(false);
  }
  // The text as the document is shown, with its view options.
  const auto bytes = (*d)->display_bytes() ? (*d)->display_bytes() : (*d)->current_bytes();
  for (auto page : pages)
    if (page >= (*d)->info().pages.size())
      return std::unexpected(ToolError::failure("the word-count page range is out of bounds"));
  wc::Exclusions excluded;
  const bool excluding = options.tables || options.code || options.figures;
  if (excluding) {
    auto found = wc::exclusions(bytes, options);
    if (!found) return std::unexpected(ToolError::failure(found.error()));
    excluded = std::move(*found);
  }
  std::set<std::size_t> counted;
  wc::Counts total;
  std::uint64_t without_text = 0;
  Json listed = Json::array();
  for (auto page : pages) {
    if (!counted.insert(page).second) continue;
    quarn_render::text::TextFilter filter;
    if (auto it = excluded.pages.find(page); it != excluded.pages.end()) {
      filter.excluded_mcids = std::move(it->second);
      excluded.pages.erase(it);
    }
    filter.exclude_tables = options.tables;
    filter.exclude_code = options.code;
    filter.exclude_images = options.figures;
    // Without exclusions the page's text is the document's, read once for
    // every reader of it.
    auto text = excluding ? (*d)->filtered_page_text(page, std::move(filter), call_control::current())
                          : std::move((*d)->page_texts({page}, call_control::current()).front());
    if (!text) return std::unexpected(ToolError::failure(fmt::format("page {}: {}", page + 1, text.error())));
    // A page read only in part has no count to give: a total over what
    // could be read would pass for the page's, so the call fails instead.
    if (!(*text)->notes.empty())
      return std::unexpected(
          ToolError::failure(fmt::format("page {}: {}", page + 1, fmt::join((*text)->notes, "; "))));
    auto counts = wc::Counts::of((*text)->text_of(0, (*text)->glyphs.size()));
    // Nothing but white space: every character is a space.
    if (counts.characters_without_spaces == 0) ++without_text;
    total.words = add_saturating(total.words, counts.words);
    total.characters = add_saturating(total.characters, counts.characters);
    total.characters_without_spaces =
        add_saturating(total.characters_without_spaces, counts.characters_without_spaces);
    listed.push_back(Json{{"counts", counts_json(counts)}, {"page", page + 1}});
  }
  return one(Json{{"pages", std::move(listed)},
                  {"pages_without_text", without_text},
                  {"total", counts_json(total)},
                  {"unclassified_structure", excluding && excluded.approximate}});
}

// ---- command_list ----

Output command_list(Automation& a, const Json& args) {
  namespace commands = quarn_engine::commands;
  std::optional<quarn_engine::doc_state::DocId> active;
  if (const Json* v = Args(args).get("doc")) {
    if (!json::as_int(*v)) return std::unexpected(ToolError::invalid("doc must be an integer"));
    auto d = a.doc(args);
    if (!d) return std::unexpected(d.error());
    active = (*d)->id();
  }
  std::string filter;
  if (const Json* v = Args(args).get("filter")) {
    if (!v->is_string()) return std::unexpected(ToolError::invalid("filter must be a string"));
    // Lower-cased, not folded: a filter finds what it says in any letter
    // case, and "İ" is "i" with its dot, not a plain "i".
    filter = quarn_platform::utf8::lower(v->get_ref<const std::string&>());
  }
  auto enabled_only = Args(args).opt_bool("enabled_only");
  if (!enabled_only) return std::unexpected(enabled_only.error());

  Json list = Json::array();
  for (const auto& spec : commands::COMMANDS) {
    const bool enabled = commands::is_enabled(spec, a.session, active);
    if (enabled_only->value_or(false) && !enabled) continue;
    Json tool = nullptr, params = nullptr;
    // The first tool of the catalogue that carries the command, whether or
    // not this build runs it (its description says so when it does not).
    for (const auto& def : tools::TOOLS())
      if (def.command && *def.command == spec.id) {
        tool = def.name;
        params = def.input_schema;
        break;
      }
    Json command{{"enabled", enabled},
                 {"id", std::string(spec.id)},
                 {"label", commands::current_label(spec, a.session, active)},
                 {"menu", spec.menu ? Json(std::string(*spec.menu)) : Json(nullptr)},
                 {"params", std::move(params)},
                 {"shortcut", spec.shortcut ? Json(spec.shortcut->label(false)) : Json(nullptr)},
                 {"tool", std::move(tool)}};
    if (!filter.empty()) {
      // Matched against each value as the JSON writer shows it, so a
      // command outside every menu matches "null".
      bool kept = false;
      for (const char* key : {"id", "label", "menu"})
        kept = kept ||
               quarn_platform::utf8::lower(json::compact(command[key])).find(filter) != std::string::npos;
      if (!kept) continue;
    }
    list.push_back(std::move(command));
  }
  return one(Json{{"commands", std::move(list)}});
}

// ---- layer_set ----

Output layer_set(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const Json* visible = Args(args).get("visible");
  if (!visible) return std::unexpected(ToolError::invalid("missing argument visible"));
  if (!visible->is_boolean()) return std::unexpected(ToolError::invalid("visible must be true or false"));
  const bool show = visible->get<bool>();
  const Json* layer = Args(args).get("layer");
  if (!layer) return std::unexpected(ToolError::invalid("missing argument layer"));
  const auto& layers = (*d)->info().layers;
  std::vector<std::size_t> chosen;
  if (layer->is_string()) {
    for (std::size_t i = 0; i < layers.size(); ++i)
      if (layers[i].name == layer->get_ref<const std::string&>()) chosen.push_back(i);
  } else if (layer->is_number_unsigned()) {
    // Past the signed range is past every list's end: no such layer.
    const auto n = layer->get<std::uint64_t>();
    if (n >= 1 && n <= layers.size()) chosen.push_back(static_cast<std::size_t>(n - 1));
  } else {
    auto n = json::as_int(*layer);
    if (!n || *n < 0) {
      // Names the report that lists the layers in this build.
      auto lister = dispatch::first_available({"doc_info", "doc_inspect"}).value_or("doc_info");
      return std::unexpected(ToolError::invalid(
          fmt::format("layer must be a layer name or its 1-based position in {}'s layers", lister)));
    }
    if (*n >= 1 && static_cast<std::uint64_t>(*n) <= layers.size())
      chosen.push_back(static_cast<std::size_t>(*n - 1));
  }
  if (chosen.empty()) {
    if (layers.empty()) {
      // Layers that could not be read are not a document without layers.
      if (!(*d)->has_object_layer()) return std::unexpected(error::failed((*d)->no_editor()));
      return std::unexpected(ToolError::invalid("the document has no layers"));
    }
    std::string names;
    for (const auto& l : layers) names += (names.empty() ? "" : ", ") + l.name;
    return std::unexpected(
        ToolError::invalid(fmt::format("no such layer; the document's layers are: {}", names)));
  }
  const auto id = (*d)->id();
  // A view setting: the document's bytes, undo history and unsaved state
  // stay as they are; page renders draw with the new choice.
  for (auto index : chosen) a.session.set_layer_visible(id, index, show);
  const auto* after = a.session.get(id);
  if (!after) return std::unexpected(ToolError::failure("the document is no longer open"));
  Json list = Json::array();
  for (const auto& l : after->info().layers) list.push_back(Json{{"name", l.name}, {"visible", l.visible}});
  return one(Json{{"layers", std::move(list)}});
}

}  // namespace

void add_text(Table& t) {
  t.insert({"text_find", text_find});
  t.insert({"text_word_count", text_word_count});
  t.insert({"command_list", command_list});
  t.insert({"layer_set", layer_set});
}

}  // namespace quarn_automation::families
