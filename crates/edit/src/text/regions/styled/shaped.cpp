#include "quarn_edit/text/regions/shaped.hpp"

#include <algorithm>
#include <cmath>

#include "quarn_fonts/embedding.hpp"
#include "quarn_fonts/embedding/writer.hpp"
#include "quarn_fonts/pdf/embedded.hpp"
#include "quarn_fonts/pdf/standard.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_edit::text::regions::styled {

using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_fonts::pdf::Metrics;
namespace utf8 = quarn_platform::utf8;

namespace {

// No paragraph is laid out narrower than one unit nor wider than the
// largest page side.
constexpr double kMinWidth = 1;
constexpr double kMaxWidth = 14400;
// A paragraph may grow up to this far inside the crop box's right edge.
constexpr double kRightMargin = 36;

bool finite(const std::optional<double>& v) {
  return !v || std::isfinite(*v);
}

// The face key of a font dictionary's BaseFont, empty when it has none.
std::string base_font_key(const quarn_cos::document::Document& document, const Dict& font) {
  const Object* entry = font.get("BaseFont");
  if (!entry) return {};
  const auto held = document.resolve(*entry);
  auto name = held->as_name();
  return name ? quarn_fonts::embedding::face_key(*name) : std::string();
}

}  // namespace

PageFonts page_font_metrics(const quarn_cos::document::Document& document, const Dict& resources,
                            std::span<const std::size_t> source_lines, std::span<const TextLine> lines) {
  PageFonts out;
  if (const Object* entry = resources.get("Font")) {
    if (auto fonts = document.dict(*entry)) out.fonts = std::move(*fonts);
  }
  // Restyled lines that ask for a standard face name it by a private
  // resource; the font behind that name is always the plain Type 1 one.
  for (const TextLine& line : lines) {
    if (line.font_resource.starts_with("TQRange"))
      out.fonts.set(line.font_resource, Object(quarn_fonts::pdf::standard_font_dict(line.font)));
  }
  std::size_t read = 0;
  for (const auto& [key, value] : out.fonts) {
    if (read++ == kPageFontsRead) break;
    if (auto font = document.dict(value))
      out.metrics.insert_or_assign(utf8::lossy(key), Metrics::from_dict(document, *font));
  }
  // The paragraph's own fonts, even on a page with more fonts than are
  // read wholesale.
  for (std::size_t index : source_lines) {
    if (index >= lines.size()) continue;
    const std::string& name = lines[index].font_resource;
    if (out.metrics.contains(name)) continue;
    const Object* entry = out.fonts.get(name);
    if (!entry) continue;
    if (auto font = document.dict(*entry)) out.metrics.emplace(name, Metrics::from_dict(document, *font));
  }
  return out;
}

std::expected<ParagraphGeometry, EditError> paragraph_geometry(const quarn_cos::document::Document& document,
                                                               const quarn_model::Page& page,
                                                               const blocks::TextBlock& block,
                                                               const blocks::BlockStyle& style) {
  bool numbers = finite(style.size) && finite(style.line_spacing) && finite(style.char_spacing) &&
                 finite(style.scale) && finite(style.width);
  if (style.color)
    for (double c : *style.color) numbers = numbers && std::isfinite(c);
  if (!numbers) return std::unexpected(EditError("the paragraph's formatting must use finite numbers"));

  const EditError placement("the paragraph's position and width must be finite");
  ParagraphGeometry out;
  if (style.offset) {
    out.dx = style.offset->first;
    out.dy = style.offset->second;
    if (!std::isfinite(out.dx) || !std::isfinite(out.dy)) return std::unexpected(placement);
  }

  // A paragraph the text reader grouped, or one of a single row, may grow
  // towards the page's right margin; any other keeps its own width, the
  // column it was wrapped in. So does a paragraph of several rows given an
  // alignment: its rows line up within its own box, so that aligning it
  // again and again leaves it where it stands instead of carrying it off
  // towards the margin.
  double width = 0;
  if (style.width) {
    width = *style.width;
  } else {
    const double own = block.rect[2] - block.rect[0];
    const double room = (page.crop(document).x1 - kRightMargin) - (out.dx + block.rect[0]);
    const bool aligned = style.align != blocks::kNoAlign;
    if ((block.editable && !aligned) || block.rows.size() == 1)
      width = std::isnan(own) ? room : std::max(own, room);
    else
      width = own;
  }
  // A width that is no number would lay every row out nowhere.
  if (std::isnan(width)) return std::unexpected(placement);
  out.width = std::clamp(width, kMinWidth, kMaxWidth);
  return out;
}

bool is_contextual(char32_t ch) {
  return quarn_fonts::source_shaping::required(utf8::encode(ch));
}

bool is_contextual(std::string_view text) {
  return quarn_fonts::source_shaping::required(text);
}

std::expected<std::optional<ShapedSource>, EditError> shape_source(
    const quarn_cos::document::Document& document, const Dict& fonts, std::string_view resource,
    std::string_view text) {
  if (!is_contextual(text)) return std::optional<ShapedSource>();
  const Object* entry = fonts.get(resource);
  std::optional<Dict> named = entry ? document.dict(*entry) : std::nullopt;
  if (!named) return std::unexpected(EditError("the shaped text has no font resource"));
  const std::string base_font = Metrics::from_dict(document, *named).font_name;

  // The font itself first, then the page's other fonts of the same face: a
  // subset of the paragraph's font may sit beside a complete copy of it.
  auto attempt = [&](const Dict& font) -> std::optional<ShapedSource> {
    auto program = quarn_fonts::pdf::embedded_sfnt(document, font);
    if (!program || !quarn_fonts::embedding::covers(*program, text)) return std::nullopt;
    auto shaped = quarn_fonts::source_shaping::shape(*program, text);
    if (!shaped) return std::nullopt;
    return ShapedSource{std::move(*program), std::move(*shaped), base_font};
  };
  if (auto done = attempt(*named)) return done;
  const std::string key = quarn_fonts::embedding::face_key(base_font);
  if (!key.empty()) {
    for (const auto& [name, value] : fonts) {
      if (name == resource) continue;
      auto font = document.dict(value);
      if (!font || base_font_key(document, *font) != key) continue;
      if (auto done = attempt(*font)) return done;
    }
  }
  return std::unexpected(EditError(
      "complex text needs the complete source TrueType/OpenType face; load that font before editing"));
}

std::expected<void, EditError> validate_contextual_rows(std::span<const std::vector<PreparedChar>> rows,
                                                        const std::vector<bool>& keep) {
  // The flags pair with the rows one to one; where one list is longer, its
  // tail has no partner and is not judged.
  const std::size_t paired = std::min(rows.size(), keep.size());
  for (std::size_t r = 0; r < paired; ++r) {
    if (keep[r]) continue;
    const auto& row = rows[r];
    if (row.empty()) continue;
    std::string text;
    for (const PreparedChar& c : row) utf8::append(text, c.ch);
    if (!is_contextual(text)) continue;
    const PreparedChar& first = row.front();
    for (const PreparedChar& c : row) {
      if (c.slot != first.slot || c.font != first.font)
        return std::unexpected(EditError(
            "contextual/bidi text across font or style boundaries needs a uniform full-face row; mixed "
            "contextual runs are not yet supported"));
    }
  }
  return {};
}

std::expected<ShapedResources, EditError> embed_shaped_resources(quarn_cos::document::Document& document,
                                                                 Dict& fonts, const ShapedRuns& runs) {
  // In key order, so that the same edit names its fonts the same way.
  std::vector<const ShapedRuns::value_type*> ordered;
  ordered.reserve(runs.size());
  for (const auto& run : runs) ordered.push_back(&run);
  std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->first < b->first; });

  ShapedResources out;
  for (const auto* run : ordered) {
    const ShapedSource& source = run->second;
    quarn_fonts::embedding::Mapping mapping;
    mapping.reserve(source.shaped.glyphs.size());
    for (const auto& glyph : source.shaped.glyphs) mapping.emplace_back(glyph.text, glyph.glyph);
    auto resource =
        quarn_fonts::embedding::embed_mapping(document, fonts, source.program, source.base_font, mapping);
    if (!resource) return std::unexpected(EditError(resource.error().message()));
    out.emplace(run->first, std::move(*resource));
  }
  return out;
}

}  // namespace quarn_edit::text::regions::styled
