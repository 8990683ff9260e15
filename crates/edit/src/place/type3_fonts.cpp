// Type 3 fonts built from the glyph outlines a text plan holds, for text
// (the OCR text layer's) that no standard font can show.

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "quarn_edit/place.hpp"
#include "quarn_edit/text/type3.hpp"
#include "quarn_fonts/plan.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_edit::place {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;
using quarn_edit::text::fallback::pdf_num;

namespace {

// Codes are single bytes and 0 is never given.
constexpr std::size_t kMaxCodes = 255;

std::string glyph_name(std::size_t code) {
  return fmt::format("g{:02X}", code);
}

// The map of the planned glyphs' characters, codes from 1 in plan order.
std::string to_unicode(const quarn_fonts::plan::PlannedType3& planned) {
  std::vector<std::pair<std::uint8_t, std::string>> entries;
  for (std::size_t i = 0; i < planned.glyphs.size(); ++i)
    entries.emplace_back(static_cast<std::uint8_t>(i + 1), text::fallback::unicode_hex(planned.glyphs[i].first));
  return text::fallback::one_byte_to_unicode(entries);
}

// Adds the glyph procedures, the ToUnicode map and the font; returns the
// font's reference.
ObjRef write_font(Document& document, const quarn_fonts::plan::PlannedType3& planned) {
  Dict procs;
  Array differences{Object(1)};
  Array widths;
  for (std::size_t i = 0; i < planned.glyphs.size(); ++i) {
    const auto& outline = planned.glyphs[i].second;
    const std::string name = glyph_name(i + 1);
    procs.set(name, Object(document.add(Object(text::fallback::plain_stream(text::fallback::glyph_procedure(outline, outline.advance, 0))))));
    differences.push_back(Object::name(name));
    widths.push_back(Object::real(std::round(outline.advance * 1000)));
  }
  const ObjRef cmap = document.add(Object(text::fallback::plain_stream(to_unicode(planned))));

  Dict encoding;
  encoding.set("Type", Object::name("Encoding"));
  encoding.set("Differences", Object(std::move(differences)));

  Dict font;
  font.set("Type", Object::name("Font"));
  font.set("Subtype", Object::name("Type3"));
  font.set("Name", Object::name("TQFallback"));
  font.set("FontBBox", Object(Array{Object(0), Object(-300), Object(1000), Object(1000)}));
  font.set("FontMatrix", Object(Array{Object::real(0.001), Object(0), Object(0), Object::real(0.001),
                                      Object(0), Object(0)}));
  font.set("FirstChar", Object(1));
  font.set("LastChar", Object(static_cast<std::int64_t>(planned.glyphs.size())));
  font.set("Widths", Object(std::move(widths)));
  font.set("Encoding", Object(std::move(encoding)));
  font.set("CharProcs", Object(std::move(procs)));
  font.set("ToUnicode", Object(cmap));
  return document.add(Object(std::move(font)));
}

// The font object the plan already refers to, when it does: the writer's
// fields hold its number (0 for none) and generation.
std::optional<ObjRef> existing_font(const quarn_fonts::plan::PlannedType3& planned) {
  if (planned.writer_object == 0 || planned.writer_object > std::numeric_limits<std::uint32_t>::max() ||
      planned.writer_extra > std::numeric_limits<std::uint16_t>::max())
    return std::nullopt;
  return ObjRef{static_cast<std::uint32_t>(planned.writer_object),
                static_cast<std::uint16_t>(planned.writer_extra)};
}

}  // namespace

std::expected<void, EditError> add_type3_fonts(Document& document, std::size_t page,
                                               quarn_fonts::plan::TextPlan& plan) {
  if (plan.fonts.empty()) return {};
  const auto pages = quarn_model::pages(document);
  if (page >= pages.size()) return std::unexpected(EditError::no_page(page));
  const ObjRef ref = pages[page].id;

  // Everything that can refuse is checked before the first object is added,
  // so a refusal leaves no unreferenced glyphs behind.
  for (const auto& planned : plan.fonts)
    if (!existing_font(planned) && planned.glyphs.size() > kMaxCodes)
      return std::unexpected(EditError("too many unique characters for one font"));
  {
    ObjectPtr object = document.get(ref);
    if (!object->dict_or_stream_dict())
      return std::unexpected(EditError::cos(quarn_cos::CosError::not_dictionary(ref)));
  }

  Dict resources = page_resources(document, ref);
  Dict fonts = resource_dict(document, resources, "Font");
  // The plan takes the names and references only once the page holds them.
  std::vector<std::pair<std::string, ObjRef>> given;
  for (const auto& planned : plan.fonts) {
    std::string name = planned.resource;
    ObjRef font{};
    if (auto existing = existing_font(planned)) {
      font = *existing;
      // Another entry under the name stays: the page's content may select it.
      const Object* entry = fonts.get(name);
      const bool same = entry && entry->as_ref() == font;
      if (name.empty() || (entry && !same)) name = text::fallback::unique_font_name(fonts);
    } else {
      font = write_font(document, planned);
      name = text::fallback::unique_font_name(fonts);
    }
    fonts.set(name, Object(font));
    given.emplace_back(std::move(name), font);
  }
  resources.set("Font", Object(std::move(fonts)));
  if (auto stored = set_page_resources(document, ref, std::move(resources)); !stored)
    return std::unexpected(stored.error());

  for (std::size_t i = 0; i < plan.fonts.size(); ++i) {
    plan.fonts[i].resource = std::move(given[i].first);
    plan.fonts[i].writer_object = given[i].second.num;
    plan.fonts[i].writer_extra = given[i].second.generation;
  }
  return {};
}

}  // namespace quarn_edit::place
