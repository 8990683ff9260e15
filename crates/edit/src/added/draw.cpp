/*
 * Turns one added picture or text box into a content fragment and the resources that fragment
 * names. draw saves the graphics state, applies the caller's view matrix, lets one of four writers
 * append to the shared string and fill the shared resource dictionary, then restores the state.
 * Text goes to an embedded font file when the item has one, else to shaping when its script needs
 * it, else to a standard font. Line breaking and widths come through TextLayout, so a caller can
 * pass its own layout in place of builtin_layout.
 */
#include "quarn_edit/added/draw.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "draw_shaped.hpp"
#include "quarn_edit/marks.hpp"
#include "quarn_fonts/embedding/writer.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_edit::added::draw {

namespace {

using marks::n;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_geom::Matrix;
using types::AddedImage;
using types::AddedText;
using types::Align;

void put(std::string& out, std::string_view text) {
  out.append(text);
}

bool in(char32_t c, char32_t lo, char32_t hi) {
  return c >= lo && c <= hi;
}

bool is_thai(char32_t c) {
  return in(c, 0x0E00, 0x0E7F);
}
bool is_arabic_or_hebrew(char32_t c) {
  return in(c, 0x0600, 0x06FF) || in(c, 0x0750, 0x077F) || in(c, 0x0870, 0x08FF) || in(c, 0xFB50, 0xFDFF) ||
         in(c, 0xFE70, 0xFEFC) || in(c, 0x0591, 0x05F4) || in(c, 0xFB1D, 0xFB4F);
}

// Arabic, Hebrew and Thai need shaping, also when an item's text is
// replaced: the standard fonts would draw those letters as "?".
bool needs_shaping(std::string_view text) {
  for (char32_t c : quarn_platform::utf8::decode_lossy(text))
    if (is_thai(c) || is_arabic_or_hebrew(c)) return true;
  return false;
}

struct Box {
  double left, right, width, top;
};

// The rectangle may be given from either pair of opposite corners: {300, 700, 100, 650} gives left
// 100, right 300, width 200 and top 700.
Box box_of(const std::array<double, 4>& r) {
  double left = std::min(r[0], r[2]), right = std::max(r[0], r[2]);
  return {left, right, right - left, std::max(r[1], r[3])};
}

// The first baseline lies 0.95 of the size under the top and later ones 1.2 sizes apart: with top
// 700 and size 10, 690.5 and then 678.5. draw_laid_shaped repeats this formula, so change both
// together.
double baseline(const Box& box, std::size_t line, double size) {
  return box.top - (1.2 * static_cast<double>(line) + 0.95) * size;
}

std::string colour(const AddedText& t) {
  auto c = [](double v) { return n(std::clamp(v, 0.0, 1.0)); };
  return fmt::format("{} {} {} rg\n", c(t.color[0]), c(t.color[1]), c(t.color[2]));
}

// Justify falls to the left edge here. A line wider than the box sticks out: 120 units centred in
// a box from 100 to 200 start at 90.
double aligned_x(Align align, const Box& box, double width) {
  switch (align) {
    case Align::Center:
      return box.left + (box.width - width) / 2;
    case Align::Right:
      return box.right - width;
    default:
      return box.left;
  }
}

std::expected<void, EditError> draw_image(const quarn_cos::document::Document& document, const AddedImage& p,
                                          std::string& out, Dict& resources) {
  ObjectPtr held = document.get(p.image);
  const auto* stream = held ? held->as_stream() : nullptr;
  // The clip and matrix below assume content that fills the unit square, as an image does; a form
  // XObject is refused here.
  if (stream == nullptr || stream->dict.name("Subtype") != "Image")
    return std::unexpected(EditError("not an image"));
  auto name = fmt::format("TQImg{}", p.image.num);
  Dict xobjects;
  xobjects.set(name, Object(p.image));
  resources.set("XObject", Object(std::move(xobjects)));

  double x0 = std::min(p.rect[0], p.rect[2]), y0 = std::min(p.rect[1], p.rect[3]);
  double w = std::max(p.rect[0], p.rect[2]) - x0, h = std::max(p.rect[1], p.rect[3]) - y0;

  // Negative, infinite and NaN crops count as no crop, which keeps them out of the divisions
  // below.
  auto fraction = [](double v) { return std::isfinite(v) && v > 0 ? v : 0.0; };
  double l = fraction(p.crop[0]), b = fraction(p.crop[1]), r = fraction(p.crop[2]), t = fraction(p.crop[3]);
  // Keep at least a twentieth of the picture on each axis.
  auto limit = [](double& lo, double& hi) {
    // The threshold is a hair above 0.95, so a pair that reaches 0.95 with a rounding error stays
    // untouched. Crops of 0.6 and 0.6 are scaled by 0.95 / 1.2 to 0.475 each, leaving 0.05
    // visible; without this the scale could divide by zero or turn negative.
    if (lo + hi > 0.9500000009999999) {
      double k = 0.95 / (lo + hi);
      lo *= k;
      hi *= k;
    }
  };
  limit(l, r);
  limit(b, t);
  double sx = 1 / (1 - l - r), sy = 1 / (1 - b - t);
  // Stretches the kept part over the whole unit square: with 0.25 cropped left and right, sx is 2,
  // so x = 0.25 goes to 0 and x = 0.75 to 1.
  Matrix u{sx, 0, 0, sy, -l * sx, -b * sy};
  // Flips and turns come after the crop, because the crop fractions refer to the picture as
  // stored. Each maps the unit square onto itself, so the final scaling to the box still fits.
  if (p.flip_h) u = u.then(Matrix{-1, 0, 0, 1, 1, 0});
  if (p.flip_v) u = u.then(Matrix{1, 0, 0, -1, 0, 1});
  // One step sends (0, 0) to (1, 0) and (1, 0) to (1, 1), a counter-clockwise quarter turn; five
  // turns act as one.
  for (int i = 0; i < p.quarter_turns % 4; ++i) u = u.then(Matrix{0, 1, -1, 0, 1, 0});

  // The clip is needed because a cropped picture is enlarged past the box. It lasts until the Q
  // that draw writes.
  out += fmt::format("{} {} {} {} re W n {} {} {} {} {} {} cm /{} Do\n", n(x0), n(y0), n(w), n(h), n(u.a * w),
                     n(u.b * h), n(u.c * w), n(u.d * h), n(u.e * w + x0), n(u.f * h + y0), name);
  return {};
}

std::expected<void, EditError> draw_with_font_file(quarn_cos::document::Document& document,
                                                   const AddedText& t, const Dict& page_fonts,
                                                   const TextLayout& layout, std::string& out,
                                                   Dict& resources) {
  // A copy, so the caller's dictionary is left alone; the item's resources end up with the page's
  // fonts and the embedded one.
  Dict fonts = page_fonts;
  auto embedded = quarn_fonts::embedding::embed_for_text(document, fonts, *t.font, t.text);
  if (!embedded) return std::unexpected(EditError(embedded.error().message()));
  auto box = box_of(t.rect);
  out += fmt::format("BT /{} {} Tf {}", embedded->resource, n(t.size), colour(t));
  auto lines = layout.wrapped(t);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    double width = 0;
    std::string codes;
    for (char32_t c : quarn_platform::utf8::decode_lossy(lines[i].text)) {
      // A character the embedding gave no code is left out of both the codes and the width, so
      // alignment matches what is drawn.
      auto found = embedded->codes.find(c);
      if (found == embedded->codes.end()) continue;
      width += t.size * found->second.second;
      codes += fmt::format("{:04X}", found->second.first);
    }
    if (!std::isfinite(width)) width = 0;
    // Only the box's own alignment: per-line alignments and justification
    // are measured with the standard fonts, which this font is not.
    double x = aligned_x(t.align == Align::Justify ? Align::Left : t.align, box, width);
    out += fmt::format("1 0 0 1 {} {} Tm <{}> Tj\n", n(x), n(baseline(box, i, t.size)), codes);
  }
  put(out, "ET\n");
  resources.set("Font", Object(std::move(fonts)));
  return {};
}

void draw_standard(const AddedText& t, const TextLayout& layout, std::string& out, Dict& resources) {
  auto base = types::base_font(t.family, t.bold, t.italic);
  const std::string resource = detail::standard_resource(t);
  Dict font;
  font.set("Type", Object::name("Font"));
  font.set("Subtype", Object::name("Type1"));
  font.set("BaseFont", Object::name(base));
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
  // pass as ASCII.
  bool ascii = std::ranges::all_of(t.text, [](char c) { return static_cast<unsigned char>(c) < 128; });
  if (!(t.family == types::Family::Courier && ascii)) font.set("Encoding", Object::name("WinAnsiEncoding"));
  Dict fonts;
  fonts.set(resource, Object(std::move(font)));
  resources.set("Font", Object(std::move(fonts)));

  auto box = box_of(t.rect);
  out += fmt::format("BT /{} {} Tf {}", resource, n(t.size), colour(t));
  if (t.char_spacing != 0) out += fmt::format("{} Tc\n", n(t.char_spacing));
  auto lines = layout.wrapped(t);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& line = lines[i];
    Align align = t.align;
    // aligns may be shorter than the list of paragraphs or hold empty entries; both fall back to
    // the box's alignment.
    if (line.paragraph < t.aligns.size() && t.aligns[line.paragraph]) align = *t.aligns[line.paragraph];
    double width = layout.standard_width(t, line.text);
    auto spaces = std::ranges::count(line.text, ' ');
    // The last line of a paragraph stays unstretched, and a line without spaces would divide by
    // zero. In a 200 wide box, a 180 wide line with 4 spaces gets 5 units more per space.
    bool stretch = align == Align::Justify && i + 1 < lines.size() &&
                   lines[i + 1].paragraph == line.paragraph && spaces > 0;
    double word_spacing = stretch ? std::max(0.0, box.width - width) / static_cast<double>(spaces) : 0;
    double x = stretch ? box.left : aligned_x(align, box, width);
    // Tw is written even when it is 0, since the value of a justified line would otherwise carry
    // over to the next one.
    out += fmt::format("1 0 0 1 {} {} Tm {} Tw ", n(x), n(baseline(box, i, t.size)), n(word_spacing));
    auto bytes = quarn_fonts::literal(quarn_fonts::win_ansi(line.text));
    out.append(bytes.begin(), bytes.end());
    put(out, " Tj\n");
  }
  put(out, "ET\n");
}

// Arabic, Hebrew and Thai: the lines shaped into pieces, the plain pieces in
// the box's standard font and the shaped clusters in Type 3 fonts of their
// own.
std::expected<void, EditError> draw_shaped(quarn_cos::document::Document& document, const AddedText& t,
                                           const Dict& page_fonts, const TextLayout& layout, std::string& out,
                                           Dict& resources) {
  // Every line is shaped before anything is written, so a shaping failure leaves the document and
  // the content as they were.
  std::vector<ShapedLaidLine> lines;
  for (auto& line : layout.wrapped(t)) {
    auto shaped = layout.shaped(t, line.text, line.rtl);
    if (!shaped) return std::unexpected(shaped.error());
    lines.push_back(
        {std::move(line.text), line.rtl, line.paragraph, std::move(shaped->pieces), shaped->width});
  }
  Dict font;
  font.set("Type", Object::name("Font"));
  font.set("Subtype", Object::name("Type1"));
  font.set("BaseFont", Object::name(types::base_font(t.family, t.bold, t.italic)));
  font.set("Encoding", Object::name("WinAnsiEncoding"));
  Dict fonts;
  fonts.set(detail::standard_resource(t), Object(std::move(font)));
  // This adds the Type 3 fonts to the same dictionary, so the resources can take it over only
  // afterwards.
  if (auto done = draw_laid_shaped(document, t, lines, page_fonts, fonts, out, layout.glyphs()); !done)
    return std::unexpected(done.error());
  resources.set("Font", Object(std::move(fonts)));
  return {};
}

}  // namespace

std::expected<Drawing, EditError> draw(quarn_cos::document::Document& document, const Content& content,
                                       const Matrix& view, const Dict& page_fonts, const TextLayout& layout) {
  using marks::matrix_number;
  std::string out =
      fmt::format("q {} {} {} {} {} {} cm\n", matrix_number(view.a), matrix_number(view.b),
                  matrix_number(view.c), matrix_number(view.d), matrix_number(view.e), matrix_number(view.f));
  Drawing drawing;
  if (const auto* image = std::get_if<AddedImage>(&content)) {
    if (auto done = draw_image(document, *image, out, drawing.resources); !done)
      return std::unexpected(done.error());
  } else {
    const auto& text = std::get<AddedText>(content);
    // The font file is tested first, so Arabic, Hebrew or Thai text with its own font is drawn
    // unshaped, character by character.
    if (text.font) {
      if (auto done = draw_with_font_file(document, text, page_fonts, layout, out, drawing.resources); !done)
        return std::unexpected(done.error());
    } else if (needs_shaping(text.text)) {
      if (auto done = draw_shaped(document, text, page_fonts, layout, out, drawing.resources); !done)
        return std::unexpected(done.error());
    } else {
      draw_standard(text, layout, out, drawing.resources);
    }
  }
  // Closes the q at the start, which also ends the clip, colour, character spacing and word
  // spacing set by the writers.
  put(out, "Q\n");
  drawing.content.assign(out.begin(), out.end());
  return drawing;
}

namespace {

// shaped and glyphs are not overridden, so shaping uses the TextLayout defaults defined in
// draw_shaped.cpp.
class BuiltinLayout final : public TextLayout {
 public:
  std::vector<LaidLine> wrapped(const types::AddedText& item) const override { return layout::wrapped(item); }
  double standard_width(const types::AddedText& item, std::string_view line) const override {
    return layout::standard_width(item, line);
  }
};

}  // namespace

const TextLayout& builtin_layout() {
  static const BuiltinLayout layout;
  return layout;
}

}  // namespace quarn_edit::added::draw
