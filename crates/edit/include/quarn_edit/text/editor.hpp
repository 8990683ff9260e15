#pragma once
// The fonts the text editor offers for a page, and loading a font file into
// a page so that later rewrites can select it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_edit/error.hpp"

namespace quarn_edit::text::editor {

// One font the editor offers. A page font carries its key in the page's
// Font resources; a built-in face stands in for a page font and carries a
// made-up name ("TQApproved" + family + " " + style) that names no resource
// of the page, with the face name of the page font it replaces.
struct TextEditorFont {
  std::string resource;
  std::string face;
  std::vector<std::uint8_t> program;  // the whole TrueType or OpenType program
  bool operator==(const TextEditorFont&) const = default;
};

// The page's embedded TrueType/OpenType fonts first, then the built-in faces
// that match them. Fonts that cannot be read are left out; a missing page is
// an error.
std::expected<std::vector<TextEditorFont>, EditError> text_editor_fonts(const quarn_cos::document::Document& document,
                                                                         std::size_t page);

// Embeds the whole face into the page's Font resources (as a direct copy of
// the page's resources) and gives the resource name it now stands under.
std::expected<std::string, EditError> register_text_font(quarn_cos::document::Document& document, std::size_t page,
                                                         std::span<const std::uint8_t> bytes);

}  // namespace quarn_edit::text::editor
