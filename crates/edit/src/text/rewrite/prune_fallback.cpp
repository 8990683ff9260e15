// Taking fallback fonts that no content selects any more out of a page's
// font resources. Whenever what the page uses can't be told for certain,
// the page is left as it was: a font removed while still selected would
// turn its text into nothing.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "quarn_content/interpret.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_edit/text/fallback.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_edit/text/type3.hpp"

namespace quarn_edit::text::fallback {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// Distinct form references looked at before giving up.
constexpr std::size_t kMaxForms = 4096;
// Decoded bytes of all glyph procedures of one Type 3 font. Glyph
// procedures are small; a font whose procedures decode to more than this
// is not something a reader would draw, and its selections can't be told.
constexpr std::uint64_t kGlyphProcBytes = std::uint64_t{1} << 20;

// One thing to scan for Tf: page content, a form's content, or a glyph
// procedure of the Type 3 font numbered `font`.
struct Item {
  Object value;
  std::optional<std::size_t> font;
};

std::optional<Dict> dict_of(const Document& document, const Object* value) {
  if (!value) return std::nullopt;
  return document.dict(*value);
}

// Adds every font name that a Tf in the bytes selects.
void add_selected(std::span<const std::uint8_t> bytes, std::unordered_set<std::string>& used) {
  auto ops = quarn_content::ops(bytes);
  while (auto op = ops.next()) {
    if (quarn_content::op_code(op->name) != quarn_content::OpCode::Tf || op->operands.empty()) continue;
    if (auto name = op->operands[0].as_name()) used.emplace(*name);
  }
}

}  // namespace

void drop_unused_fallback_fonts(Document& document, std::size_t page_index) {
  auto page = lines::page_dict(document, page_index);
  if (!page) return;
  const Object* resources_value = page->dict.get("Resources");
  if (!resources_value || !resources_value->is_dict()) return;
  const Dict resources = *resources_value->as_dict();
  auto fonts = dict_of(document, resources.get("Font"));
  if (!fonts) return;

  std::vector<std::string> candidates;
  for (const auto& [name, value] : *fonts) {
    auto font = document.dict(value);
    if (font && is_type3_fallback(*font)) candidates.push_back(name);
  }
  if (candidates.empty()) return;

  std::vector<Item> items;
  if (const Object* contents = page->dict.get("Contents")) {
    auto held = document.resolve(*contents);
    if (const auto* array = held->as_array()) {
      for (const Object& element : *array) items.push_back({element, std::nullopt});
    } else {
      items.push_back({*contents, std::nullopt});
    }
  }

  // Forms without resources of their own select the page's fonts; forms
  // with their own name fonts of theirs, but the forms they draw are
  // walked on.
  std::vector<Dict> stack{resources};
  std::unordered_set<ObjRef> visited;
  while (!stack.empty()) {
    const Dict current = std::move(stack.back());
    stack.pop_back();
    auto xobjects = dict_of(document, current.get("XObject"));
    if (!xobjects) continue;
    for (const auto& [name, value] : *xobjects) {
      auto ref = value.as_ref();
      if (!ref || !visited.insert(*ref).second) continue;
      if (visited.size() > kMaxForms) return;
      auto held = document.get(*ref);
      const auto* form = held->as_stream();
      if (!form || form->dict.name("Subtype") != std::optional<std::string_view>("Form")) continue;
      if (auto own = dict_of(document, form->dict.get("Resources"))) {
        stack.push_back(std::move(*own));
      } else {
        items.push_back({Object(*ref), std::nullopt});
      }
    }
  }

  // Glyph procedures of Type 3 fonts without resources of their own select
  // the page's fonts too. A font listed under several names is read once.
  std::size_t type3_fonts = 0;
  std::unordered_set<ObjRef> seen_fonts;
  for (const auto& [name, value] : *fonts) {
    auto font = document.dict(value);
    if (!font || font->name("Subtype") != std::optional<std::string_view>("Type3")) continue;
    if (font->contains("Resources") || is_type3_fallback(*font)) continue;
    if (auto ref = value.as_ref(); ref && !seen_fonts.insert(*ref).second) continue;
    auto procs = dict_of(document, font->get("CharProcs"));
    if (!procs) continue;
    const std::size_t index = type3_fonts++;
    for (const auto& [glyph, proc] : *procs) items.push_back({proc, index});
  }

  auto budget = quarn_cos::budget::DecodeBudget::page();
  std::vector<std::uint64_t> glyph_bytes_left(type3_fonts, kGlyphProcBytes);
  std::unordered_set<std::string> used;
  for (const Item& item : items) {
    auto held = document.resolve(item.value);
    const auto* stream = held->as_stream();
    if (!stream) return;
    auto decoded = item.font ? budget.charge(*stream, glyph_bytes_left[*item.font],
                                             &quarn_cos::object::Stream::decoded_strict_within_counted)
                             : budget.decode_strict(*stream);
    if (!decoded) return;
    if (item.font) glyph_bytes_left[*item.font] -= std::min(glyph_bytes_left[*item.font], decoded->size());
    add_selected(*decoded, used);
  }

  std::vector<std::string> unused;
  for (const auto& name : candidates)
    if (!used.contains(name)) unused.push_back(name);
  if (unused.empty()) return;

  Dict kept = *fonts;
  for (const auto& name : unused) kept.remove(name);
  Dict changed = resources;
  changed.set("Font", Object(std::move(kept)));
  // Nothing reaches the caller: a page that can't be stored keeps its fonts.
  (void)document.update_dict(page->id.num, page->id.generation,
                             [&](Dict& dict) { dict.set("Resources", Object(changed)); });
}

}  // namespace quarn_edit::text::fallback
