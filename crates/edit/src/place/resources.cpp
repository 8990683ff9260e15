/*
 * Enters standard fonts and opacity states in a page's resource dictionary and stamps content that
 * uses them. The work runs on a copy: the page's own or inherited resources are copied, extended
 * under names that overwrite nothing, and written back in one step by set_page_resources. Two
 * policies share that path: add_page_resources refuses when a wanted name is taken, while
 * register_page_resources accepts a substitute name and reports it. stamp takes the second way, so
 * it has to rewrite the font selections in its content to the names it was given.
 */
#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "quarn_content/interpret.hpp"
#include "quarn_edit/place.hpp"
#include "quarn_fonts/pdf/standard.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_edit::place {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

namespace {

// A copy of the dictionary the value leads to; empty for anything else.
Dict dict_copy(const Document& document, const Object* value) {
  if (!value) return {};
  ObjectPtr object = document.resolve(*value);
  // A stream counts too, through its dictionary. The result is a copy, so callers can edit it
  // without touching an object that other pages may share.
  const Dict* dict = object->dict_or_stream_dict();
  return dict ? *dict : Dict{};
}

// free_state_name recognises a state by exactly these three entries, so an entry added here must
// be added to its check as well, or equal states would no longer be reused.
Dict opacity_state(double opacity) {
  Dict state;
  state.set("Type", Object::name("ExtGState"));
  state.set("CA", Object::real(opacity));
  state.set("ca", Object::real(opacity));
  return state;
}

// The standard fonts a placed content names; TQHelv always.
std::vector<std::pair<std::string, std::string>> fonts_named(std::optional<std::string_view> content) {
  std::vector<std::pair<std::string, std::string>> fonts;
  for (const auto& [name, base] : kStandardFonts) {
    // The search is by substring, so a name that merely begins with a font's name matches too.
    // That costs a spare entry, whereas a missed font would leave a selection in the content
    // without its resource.
    const bool wanted = name == "TQHelv" || (content && content->find("/" + std::string(name)) != std::string::npos);
    if (wanted) fonts.emplace_back(name, base);
  }
  return fonts;
}

// The page's resources with the fonts and the state entered under names
// that overwrite nothing, and the names they got.
std::pair<Dict, Registered> with_resources(const Document& document, ObjRef page, bool opacity_state_wanted,
                                           double opacity,
                                           const std::vector<std::pair<std::string, std::string>>& fonts) {
  Dict resources = page_resources(document, page);
  Registered names;
  Dict font_dict = resource_dict(document, resources, "Font");
  for (const auto& [name, base] : fonts) {
    // The check runs against the dictionary as it grows, so two fonts asked for under one name
    // with different bases end up under two names.
    std::string given = free_font_name(document, font_dict, name, base);
    // An entry already there is the same standard font: it stays as it is.
    if (!font_dict.contains(given)) font_dict.set(given, Object(quarn_fonts::pdf::standard_font_dict(base)));
    names.fonts.emplace_back(name, std::move(given));
  }
  // The dictionary goes in as a direct value even where a reference stood before, so a font
  // dictionary shared with other pages stays unchanged.
  resources.set("Font", Object(std::move(font_dict)));
  if (opacity_state_wanted) {
    Dict states = resource_dict(document, resources, "ExtGState");
    // The name holds a rounded percentage but the comparison uses the exact opacity: 0.499 and
    // 0.501 both ask for TQGS50, and whichever comes second gets TQGS50_1.
    std::string given = free_state_name(document, states, opacity_state_name(opacity), opacity);
    if (!states.contains(given)) states.set(given, Object(opacity_state(opacity)));
    resources.set("ExtGState", Object(std::move(states)));
    names.state = std::move(given);
  }
  return {std::move(resources), std::move(names)};
}

EditError name_taken(std::string_view name) {
  return EditError(
      fmt::format("can't add the resource {}: the page already uses that name for something else", name));
}

// The content with every font selection renamed as `names` gives.
std::string renamed_fonts(std::string_view content, const Registered& names) {
  std::map<std::string, std::string, std::less<>> renames;
  for (const auto& [asked, given] : names.fonts)
    if (asked != given) renames.emplace(asked, given);
  // With nothing to rename the content goes back byte for byte, without being parsed.
  if (renames.empty()) return std::string(content);
  // Parsing, rather than replacing text, keeps a font name that appears inside a shown string or
  // as part of a longer name from being changed.
  const auto pieces = quarn_content::Pieces::join(std::vector<std::string_view>{content});
  std::vector<quarn_content::Edit> edits;
  for (const auto& op : pieces.parse().ops) {
    // Tf takes a font name and a size; a selection with another operand count is left as it
    // stands.
    if (quarn_content::op_code(op.name) != quarn_content::OpCode::Tf || op.operands.size() != 2) continue;
    const auto name = op.operands[0].as_name();
    if (!name) continue;
    const auto found = renames.find(*name);
    if (found == renames.end()) continue;
    quarn_content::Op changed = op;
    changed.operands[0] = Object::name(found->second);
    quarn_cos::Buffer bytes;
    quarn_content::write_op(changed, bytes);
    // Trailing white space from the writer is trimmed, because the replacement covers just the
    // range from op.start to op.end.
    std::string replacement(bytes.begin(), bytes.end());
    while (!replacement.empty() && (replacement.back() == '\n' || replacement.back() == ' ')) replacement.pop_back();
    edits.push_back({op.start, op.end, std::move(replacement)});
  }
  // One piece went into the join, so the first spliced piece is the whole content.
  return pieces.splice(edits).front();
}

}  // namespace

Dict page_resources(const Document& document, ObjRef page) {
  ObjectPtr object = document.get(page);
  const Dict* dict = object->dict_or_stream_dict();
  if (!dict) return {};
  // A page's own entry hides the inherited one completely; the two are not merged, even when the
  // own entry leads to an empty dictionary.
  if (const Object* own = dict->get("Resources")) return dict_copy(document, own);
  // Written into the page they become its own, so what it inherited must
  // come along or the page's content would lose its fonts and images.
  for (const auto& record : quarn_model::pages(document))
    if (record.id == page) return dict_copy(document, record.dict.get("Resources"));
  // Reached when the page has no entry of its own and isn't listed in the page tree.
  return {};
}

// An opacity of 0.5 gives TQGS50. Halves round away from zero, so 0.125 becomes 12.5 percent and
// then TQGS13.
std::string opacity_state_name(double opacity) {
  const double percent = std::round(opacity * 100);
  std::int64_t n = 0;
  // Converting NaN or an out-of-range double to an integer is undefined, so these cases are
  // settled before the cast. The bound is 2^63, since the largest int64 has no exact double.
  if (std::isnan(percent))
    n = 0;
  else if (percent >= 9.2233720368547758e18)
    n = std::numeric_limits<std::int64_t>::max();
  else if (percent <= -9.2233720368547758e18)
    n = std::numeric_limits<std::int64_t>::min();
  else
    n = static_cast<std::int64_t>(percent);
  return "TQGS" + std::to_string(n);
}

std::expected<void, EditError> add_page_resources(Document& document, ObjRef page, bool opacity_state, double opacity,
                                                  const std::vector<std::pair<std::string, std::string>>& fonts) {
  // This is still a copy, so a refusal below leaves the document as it was. A given name that
  // differs from the asked one, such as TQHelv_1 for TQHelv, is the sign that the name was taken.
  auto [resources, names] = with_resources(document, page, opacity_state, opacity, fonts);
  // The caller's content already names the fixed names, so a name taken by
  // something else can only be refused: overwriting it would change what the
  // page's own content draws.
  for (const auto& [asked, given] : names.fonts)
    if (asked != given) return std::unexpected(name_taken(asked));
  if (names.state && *names.state != opacity_state_name(opacity))
    return std::unexpected(name_taken(opacity_state_name(opacity)));
  return set_page_resources(document, page, std::move(resources));
}

std::expected<Registered, EditError> register_page_resources(
    Document& document, ObjRef page, bool opacity_state, double opacity,
    const std::vector<std::pair<std::string, std::string>>& fonts) {
  auto [resources, names] = with_resources(document, page, opacity_state, opacity, fonts);
  if (auto stored = set_page_resources(document, page, std::move(resources)); !stored)
    return std::unexpected(stored.error());
  // Content written for this page must use these names, which may carry a suffix.
  return std::move(names);
}

std::expected<void, EditError> add_resources(Document& document, ObjRef page, bool opacity_state, double opacity,
                                             std::optional<std::string_view> content) {
  return add_page_resources(document, page, opacity_state, opacity, fonts_named(content));
}

// Looks at the Resources entry of the given dictionary alone and doesn't climb to parent nodes, so
// a caller who wants inherited fonts must pass a dictionary that already holds them.
Dict page_fonts(const Document& document, const Dict& page) {
  Dict resources = dict_copy(document, page.get("Resources"));
  return dict_copy(document, resources.get("Font"));
}

std::string free_font_name(const Document& document, const Dict& fonts, std::string_view preferred,
                           std::string_view base_font) {
  // A name is usable when it is free or already stands for the same font, which lets repeated
  // additions share one entry.
  auto usable = [&](const std::string& name) {
    const Object* entry = fonts.get(name);
    if (!entry) return true;
    ObjectPtr object = document.resolve(*entry);
    const Dict* font = object->dict_or_stream_dict();
    // The size test makes the match exact: a font with a further entry, such as its own Widths,
    // may draw differently and is not reused.
    return font && font->size() == 4 && font->name("Type") == "Font" && font->name("Subtype") == "Type1" &&
           font->name("BaseFont") == base_font && font->name("Encoding") == "WinAnsiEncoding";
  };
  std::string name(preferred);
  if (usable(name)) return name;
  // With n entries at most n names are taken, so n + 1 different candidates must include a free
  // one: three entries lead to tries from _1 to _4 at most.
  for (std::size_t i = 1; i <= fonts.size() + 1; ++i) {
    std::string candidate = fmt::format("{}_{}", preferred, i);
    if (usable(candidate)) return candidate;
  }
  return name;  // not reached: one of the candidates is always free
}

std::string free_state_name(const Document& document, const Dict& states, std::string_view preferred,
                            double opacity) {
  auto usable = [&](const std::string& name) {
    const Object* entry = states.get(name);
    if (!entry) return true;
    ObjectPtr object = document.resolve(*entry);
    const Dict* state = object->dict_or_stream_dict();
    if (!state || state->size() != 3 || state->name("Type") != "ExtGState") return false;
    // CA governs stroking and ca filling; both must equal the wanted opacity exactly, or reusing
    // the state would change how one of them is drawn.
    for (const char* key : {"CA", "ca"}) {
      const Object* value = state->get(key);
      if (!value || value->as_f64() != opacity) return false;
    }
    return true;
  };
  std::string name(preferred);
  if (usable(name)) return name;
  for (std::size_t i = 1; i <= states.size() + 1; ++i) {
    std::string candidate = fmt::format("{}_{}", preferred, i);
    if (usable(candidate)) return candidate;
  }
  return name;  // not reached: one of the candidates is always free
}

// A missing category comes back empty, so the caller can fill it and set it as a new one.
Dict resource_dict(const Document& document, const Dict& resources, std::string_view key) {
  return dict_copy(document, resources.get(key));
}

// Replaces the whole Resources entry, so the dictionary passed in must be complete; whatever it
// lacks is lost to the page.
std::expected<void, EditError> set_page_resources(Document& document, ObjRef page, Dict resources) {
  ObjectPtr object = document.get(page);
  if (!object->dict_or_stream_dict()) {
    return std::unexpected(EditError::cos(quarn_cos::CosError::not_dictionary(page)));
  }
  // Lets go of the page object before the document changes it.
  object.reset();
  // The callback moves the resources out, so it can deliver them just once.
  auto written = document.update_dict(page.num, page.generation,
                                      [&](Dict& d) { d.set("Resources", Object(std::move(resources))); });
  if (!written) return std::unexpected(EditError::cos(written.error()));
  return {};
}

EditError undrawable(char32_t ch) {
  std::string shown;
  quarn_platform::utf8::append(shown, ch);
  // The code point is padded to four digits and grows when it needs more: U+0416, but U+1F600.
  return EditError(fmt::format(
      "the standard fonts can't draw \"{}\" (U+{:04X}); only Western European characters can be added as text for now",
      shown, static_cast<std::uint32_t>(ch)));
}

std::expected<ObjRef, EditError> stamp(Document& document, std::size_t page, std::string_view kind,
                                       std::string_view content) {
  auto pages = quarn_model::pages(document);
  if (page >= pages.size()) return std::unexpected(EditError::no_page(page));
  return stamp(document, pages[page].id, kind, content);
}

std::expected<ObjRef, EditError> stamp(Document& document, ObjRef ref, std::string_view kind,
                                       std::string_view content) {
  std::optional<Checked> read;
  // Checked before the fonts are registered, so a page that can't take the stamp keeps its
  // resources unchanged. What the check has read is handed on to place_tagged.
  if (auto checked = check_on_top(document, ref, &read); !checked) return std::unexpected(checked.error());
  // No opacity state is wanted here, so the value 1 goes unused.
  auto names = register_page_resources(document, ref, false, 1, fonts_named(content));
  if (!names) return std::unexpected(names.error());
  // A standard font the page already holds under another meaning got a free
  // name; the content selects it by that name.
  return place_tagged(document, ref, kind, renamed_fonts(content, *names), false, read ? &*read : nullptr);
}

}  // namespace quarn_edit::place
