#pragma once
// Drawing an added item: the bytes of its content stream and the resources
// they name, made afresh from its settings each time it is written.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/added/layout.hpp"
#include "quarn_edit/added/types.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_fonts/script.hpp"
#include "quarn_fonts/shaping.hpp"
#include "quarn_geom/matrix.hpp"

namespace quarn_edit::added::draw {

// One line of a text box after layout.
using LaidLine = layout::LaidLine;

// Where shaped text takes the outlines of its glyphs from.
class ShapedGlyphs {
 public:
  virtual ~ShapedGlyphs() = default;
  virtual std::expected<quarn_fonts::script::GlyphOutline, quarn_fonts::script::GlyphError> outline(
      quarn_fonts::shaping::ShapedScript script, std::uint32_t glyph) const = 0;
};

// The outlines of the build's built-in script faces.
const ShapedGlyphs& builtin_glyphs();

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
  // A line of Arabic, Hebrew or Thai as pieces in drawing order, and the
  // outlines of its shaped glyphs: the build's own faces unless a layout
  // brings others.
  virtual std::expected<layout::ShapedLine, EditError> shaped(const types::AddedText& item,
                                                              std::string_view line, bool rtl) const;
  virtual const ShapedGlyphs& glyphs() const;
};

// The layout of added text boxes (wrapping with the built-in faces).
const TextLayout& builtin_layout();

struct Drawing {
  std::vector<std::uint8_t> content;  // uncompressed
  // New resource entries by category ("Font", "XObject"): name -> object.
  quarn_cos::object::Dict resources;
};

// One laid-out line with its pieces, as shaped text is drawn.
struct ShapedLaidLine {
  std::string text;
  bool rtl = false;
  std::size_t paragraph = 0;  // zero-based
  std::vector<layout::Piece> pieces;
  double width = 0;  // natural width, points
};

// Draws laid-out lines of shaped text: Type 3 fonts ("TQAr" and the font's
// object number) whose glyph procedures are the outlines of the distinct
// clusters, registered in `fonts` under names that `page_fonts` and `fonts`
// do not hold yet, and one text object appended to `content`, every line
// in a span whose /ActualText is its text. The plain pieces use the box's
// standard font, which `fonts` already holds ("TQF" and its base font
// without hyphens). Every outline is fetched before anything is written, so
// a glyph that cannot be drawn leaves the document, `fonts` and `content`
// as they were.
std::expected<void, EditError> draw_laid_shaped(quarn_cos::document::Document& document,
                                                const types::AddedText& item,
                                                std::span<const ShapedLaidLine> lines,
                                                const quarn_cos::object::Dict& page_fonts,
                                                quarn_cos::object::Dict& fonts, std::string& content,
                                                const ShapedGlyphs& glyphs = builtin_glyphs());

// Draws `content` in view coordinates under the page's `view` matrix.
// `page_fonts` is a copy of the page's "Font" resources, the base to which an
// embedded font file is added and whose names shaped text does not reuse.
// The document gains the objects of an embedded font file or of shaped
// text's Type 3 fonts and is otherwise only read. Fails with "not an image"
// for a picture whose object is not an image, with the font embedding's
// message, and with the shaping's message for Arabic, Hebrew or Thai that
// the layout's faces cannot shape or outline.
std::expected<Drawing, EditError> draw(quarn_cos::document::Document& document, const Content& content,
                                       const quarn_geom::Matrix& view,
                                       const quarn_cos::object::Dict& page_fonts, const TextLayout& layout);

}  // namespace quarn_edit::added::draw
