#pragma once
// Drawing an added item: the bytes of its content stream and the resources
// they name, made afresh from its settings each time it is written.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/added/layout.hpp"
#include "quarn_edit/added/types.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_geom/matrix.hpp"

namespace quarn_edit::added::draw {

// One line of a text box after layout.
using LaidLine = layout::LaidLine;

// What drawing needs of the text layout: the box's lines and the width of a
// line in the box's standard font.
class TextLayout {
 public:
  virtual ~TextLayout() = default;
  // The lines that fill the box, in paragraph order and, within one, in the
  // order of filling.
  virtual std::vector<LaidLine> wrapped(const types::AddedText& item) const = 0;
  // size × the standard font's widths of the line's WinAnsi bytes / 1000,
  // plus the character spacing once per character.
  virtual double standard_width(const types::AddedText& item, std::string_view line) const = 0;
};

// The layout of added text boxes (wrapping with the built-in faces).
const TextLayout& builtin_layout();

struct Drawing {
  std::vector<std::uint8_t> content;  // uncompressed
  // New resource entries by category ("Font", "XObject"): name -> object.
  quarn_cos::object::Dict resources;
};

// Draws `content` in view coordinates under the page's `view` matrix.
// `page_fonts` is a copy of the page's "Font" resources, the base to which an
// embedded font file is added. The document gains the objects of an
// embedded font file and is otherwise only read. Fails with "not an image"
// for a picture whose object is not an image, with the font embedding's
// message, and for text that needs shaping (Arabic, Hebrew, Thai), which
// this build cannot draw yet.
std::expected<Drawing, EditError> draw(quarn_cos::document::Document& document, const Content& content,
                                       const quarn_geom::Matrix& view,
                                       const quarn_cos::object::Dict& page_fonts, const TextLayout& layout);

}  // namespace quarn_edit::added::draw
