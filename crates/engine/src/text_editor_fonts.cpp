#include "quarn_engine/text_editor_fonts.hpp"
#include "document_access.hpp"

#include <string_view>
#include <utility>

#include "quarn_cos/budget.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_engine::document {

Answer<std::vector<quarn_edit::text::editor::TextEditorFont>> text_editor_fonts(const Document& document,
                                                                                 std::size_t page) {
  if (!DocumentAccess::editor(document)) return std::unexpected(document.no_editor());
  auto fonts = quarn_edit::text::editor::text_editor_fonts(DocumentAccess::editor(document)->doc, page);
  if (!fonts) return std::unexpected(error::EditError::edit(std::move(fonts.error())));
  return std::move(*fonts);
}

namespace {

// A page holds few fonts; the bounds keep a hostile page from making the
// editor copy much.
constexpr std::size_t kFontsExamined = 128;
constexpr std::size_t kProgramBytes = 8 * 1024 * 1024;
constexpr std::uint64_t kDecodeBudget = 64 * 1024 * 1024;

std::string_view without_subset_tag(std::string_view name) {
  if (auto plus = name.find('+'); plus == 6) name.remove_prefix(plus + 1);
  return name;
}

}  // namespace

Answer<std::vector<quarn_edit::text::editor::TextEditorFont>> text_drawing_fonts(const Document& document,
                                                                                  std::size_t page) {
  using quarn_cos::object::Dict;
  const auto& editor = DocumentAccess::editor(document);
  if (!editor) return std::unexpected(document.no_editor());
  const quarn_cos::document::Document& doc = editor->doc;
  auto found = quarn_edit::text::lines::page_dict(doc, page);
  if (!found) return std::unexpected(error::EditError::edit(std::move(found.error())));
  std::vector<quarn_edit::text::editor::TextEditorFont> out;
  const auto* resources_value = found->dict.get("Resources");
  const auto resources = resources_value ? doc.dict(*resources_value) : std::nullopt;
  const auto* fonts_value = resources ? resources->get("Font") : nullptr;
  const auto fonts = fonts_value ? doc.dict(*fonts_value) : std::nullopt;
  if (!fonts) return out;
  auto budget = quarn_cos::budget::DecodeBudget::new_(kDecodeBudget, 0);
  std::size_t examined = 0;
  for (const auto& [key, value] : *fonts) {
    if (examined++ >= kFontsExamined) break;
    const auto font = doc.dict(value);
    if (!font) continue;
    const auto* descriptor_value = font->get("FontDescriptor");
    const auto descriptor = descriptor_value ? doc.dict(*descriptor_value) : std::nullopt;
    if (!descriptor) continue;
    const auto* program = descriptor->get("FontFile");
    if (!program) {
      // FontFile3 holds a bare CFF program only under these subtypes; an
      // OpenType one is the editor's own (text_editor_fonts).
      program = descriptor->get("FontFile3");
      const auto stream = program ? doc.resolve(*program) : nullptr;
      const auto* s = stream ? stream->as_stream() : nullptr;
      const auto subtype = s ? s->dict.name("Subtype") : std::nullopt;
      if (!subtype || (*subtype != "Type1C" && *subtype != "CIDFontType0C")) program = nullptr;
    }
    if (!program) continue;
    const auto stream = doc.resolve(*program);
    const auto* s = stream->as_stream();
    if (!s) continue;
    auto bytes = budget.charge(*s, kProgramBytes, &quarn_cos::object::Stream::decoded_within_counted);
    if (!bytes || bytes->begin() == bytes->end()) continue;
    const auto base = font->name("BaseFont");
    out.push_back({quarn_platform::utf8::lossy(key), std::string(without_subset_tag(base.value_or(""))),
                   std::vector<std::uint8_t>(bytes->begin(), bytes->end())});
  }
  return out;
}

}  // namespace quarn_engine::document
