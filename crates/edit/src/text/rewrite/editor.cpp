// The fonts the text editor can draw a paragraph with. A page font is only
// offered when its whole TrueType/OpenType program is embedded, since the
// editor shapes and measures new text with that program; a built-in face
// that matches a page font is offered beside it under a made-up name. The
// listing is bounded (entries examined, bytes decoded, bytes handed out)
// because the programs are copied into every answer.

#include "quarn_edit/text/editor.hpp"

#include <string_view>
#include <utility>

#include "quarn_cos/budget.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_edit/place.hpp"
#include "quarn_fonts/embedding.hpp"
#include "quarn_fonts/embedding/writer.hpp"
#include "quarn_fonts/pdf/embedded.hpp"
#include "quarn_fonts/pdf/metrics.hpp"
#include "quarn_fonts/weft.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_edit::text::editor {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

constexpr std::size_t kFontEntriesExamined = 128;
constexpr std::uint64_t kProgramBytesListed = 33554432;
constexpr std::uint64_t kDecodeBudget = 67108864;
constexpr std::string_view kApproved = "TQApproved";

std::string_view without_subset_tag(std::string_view name) {
  if (auto plus = name.rfind('+'); plus != std::string_view::npos) name.remove_prefix(plus + 1);
  return name;
}

}  // namespace

std::expected<std::vector<TextEditorFont>, EditError> text_editor_fonts(const Document& document, std::size_t page) {
  auto found = lines::page_dict(document, page);
  if (!found) return std::unexpected(std::move(found.error()));
  std::vector<TextEditorFont> out;
  const Object* resources_value = found->dict.get("Resources");
  if (!resources_value) return out;
  const auto resources = document.dict(*resources_value);
  if (!resources) return out;
  const Object* fonts_value = resources->get("Font");
  if (!fonts_value) return out;
  const auto fonts = document.dict(*fonts_value);
  if (!fonts) return out;

  std::uint64_t left = kProgramBytesListed;
  auto budget = quarn_cos::budget::DecodeBudget::new_(kDecodeBudget, 0);
  std::size_t examined = 0;
  for (const auto& [key, value] : *fonts) {
    if (examined++ >= kFontEntriesExamined) break;
    const auto font = document.dict(value);
    if (!font) continue;
    auto program = quarn_fonts::pdf::embedded_sfnt_within(document, *font, budget);
    if (!program || program->size() > left) continue;
    left -= program->size();
    const auto metrics = quarn_fonts::pdf::Metrics::from_dict(document, *font);
    out.push_back(TextEditorFont{quarn_platform::utf8::lossy(key), std::string(without_subset_tag(metrics.font_name)),
                                 std::move(*program)});
  }

  const std::size_t page_fonts = out.size();
  for (std::size_t i = 0; i < page_fonts; ++i) {
    const std::string face = out[i].face;
    for (const auto* builtin : quarn_fonts::embedding::matching_faces(face)) {
      if (builtin->program.size() > left) continue;
      std::string resource = std::string(kApproved) + builtin->name();
      bool listed = false;
      for (const auto& f : out) listed = listed || f.resource == resource;
      if (listed) continue;
      left -= builtin->program.size();
      out.push_back(TextEditorFont{std::move(resource), face,
                                   std::vector<std::uint8_t>(builtin->program.begin(), builtin->program.end())});
    }
  }
  return out;
}

std::expected<std::string, EditError> register_text_font(Document& document, std::size_t page,
                                                         std::span<const std::uint8_t> bytes) {
  if (auto ok = quarn_fonts::embedding::validate_document_input(bytes); !ok) {
    return std::unexpected(EditError(ok.error().message()));
  }
  auto names = quarn_fonts::embedding::names(bytes);
  if (!names) return std::unexpected(EditError(names.error().message()));
  auto found = lines::page_dict(document, page);
  if (!found) return std::unexpected(std::move(found.error()));
  const auto id = found->id;
  // Checked before embedding so that a page that cannot take the font adds
  // no objects to the document.
  if (!document.get(id.num, id.generation)->dict_or_stream_dict()) {
    return std::unexpected(EditError::cos(quarn_cos::CosError::not_dictionary(id)));
  }

  // Copies: resources shared with other pages (or inherited) stay as they
  // are, and the page takes a direct dictionary of its own.
  Dict resources = place::resource_dict(document, found->dict, "Resources");
  Dict fonts = place::resource_dict(document, resources, "Font");
  auto resource = quarn_fonts::embedding::embed(document, fonts, bytes, names->postscript);
  if (!resource) return std::unexpected(EditError(resource.error().message()));
  resources.set("Font", Object(std::move(fonts)));
  auto stored = document.update_dict(id.num, id.generation,
                                     [&](Dict& dict) { dict.set("Resources", Object(std::move(resources))); });
  if (!stored) return std::unexpected(EditError::cos(stored.error()));
  return std::move(*resource);
}

}  // namespace quarn_edit::text::editor
