// Shaped Arabic, Hebrew and Thai in added text boxes. Every distinct cluster
// becomes one glyph procedure of a small Type 3 font drawn from the outlines
// of its script's face, so a ligature or a mark placed by the shaper is drawn
// exactly as shaped; every line carries its logical text as /ActualText and
// every font a /ToUnicode map, so the text can still be found and copied.

#include "draw_shaped.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "quarn_edit/added/draw.hpp"
#include "quarn_edit/marks.hpp"
#include "quarn_edit/text/type3.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_platform/utf16.hpp"

namespace quarn_edit::added::draw {

namespace {

using marks::n;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::PdfString;
using quarn_cos::object::Stream;
using quarn_fonts::script::GlyphError;
using quarn_fonts::script::GlyphOutline;
using quarn_fonts::shaping::ShapedCluster;
using quarn_fonts::shaping::ShapedScript;
using text::fallback::kGlyphsPerFont;
using types::AddedText;
using types::Align;

// Entries of one bfchar block of the ToUnicode map.
constexpr std::size_t kMapBlock = 100;

// The default source of outlines. Drawing reaches it through the ShapedGlyphs interface, so a
// TextLayout can hand out other outlines by overriding glyphs.
class BuiltinGlyphs final : public ShapedGlyphs {
 public:
  std::expected<GlyphOutline, GlyphError> outline(ShapedScript script, std::uint32_t glyph) const override {
    return quarn_fonts::shaping::shaped_glyph(script, glyph);
  }
};

using OutlineKey = std::pair<ShapedScript::Value, std::uint32_t>;
using Outlines = std::map<OutlineKey, GlyphOutline>;

// Two clusters share a glyph procedure only when everything drawn or mapped
// is the same: script, text, glyphs with their exact offsets, and advance.
std::string cluster_key(const ShapedCluster& c) {
  // Hexadecimal floats are exact; adding 0 folds -0 into 0.
  std::string key =
      fmt::format("{} {:a} {} ", static_cast<int>(c.script.value()), c.advance + 0.0, c.text.size());
  // The byte count written ahead of the text fixes where it ends, so spaces or digits inside it
  // can't be mistaken for the glyph list of another cluster.
  key += c.text;
  for (const auto& g : c.glyphs) key += fmt::format(" {} {:a} {:a}", g.glyph, g.x + 0.0, g.y + 0.0);
  return key;
}

std::string_view script_name(ShapedScript script) {
  switch (script.value()) {
    case ShapedScript::Arabic:
      return "Arabic";
    case ShapedScript::Hebrew:
      return "Hebrew";
    case ShapedScript::Thai:
      return "Thai";
  }
  return "Arabic";
}

// The message for a glyph that cannot be drawn, by script and by what went
// wrong: no face for the script, no such glyph, or an outline too complex.
EditError glyph_error(ShapedScript script, GlyphError error, std::string_view text) {
  // Whatever is neither NoFace nor InvalidGlyph is reported as kind 2, the outline that is too
  // complex.
  const int kind = error == GlyphError::NoFace ? 0 : error == GlyphError::InvalidGlyph ? 1 : 2;
  return layout::script_error(script, kind, text);
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

double finite_or_zero(double v) {
  return std::isfinite(v) ? v : 0;
}

// One cluster's glyph procedure and its glyph box in thousandths of an em
// (whole numbers: the ink box rounded outwards).
struct Procedure {
  std::string text;
  std::array<double, 4> box{};
};

// Outline points and shaper offsets are both in em, so they are added first and then scaled by
// 1000, the inverse of the font's 0.001 matrix: a point at 0.25 moved by 0.05 is written as 300.
// Every glyph of the cluster must already be in `outlines`, because at() throws for a missing key;
// draw_laid_shaped loads them beforehand.
Procedure procedure(const ShapedCluster& cluster, const Outlines& outlines) {
  std::optional<std::array<double, 4>> ink;
  std::string path;
  for (const auto& glyph : cluster.glyphs) {
    const GlyphOutline& outline = outlines.at({cluster.script.value(), glyph.glyph});
    // A glyph without ink, such as a space, must not stretch the box with its bounds, so only
    // glyphs with at least one filled contour count.
    if (std::ranges::any_of(outline.contours, [](const auto& contour) { return !contour.empty(); })) {
      const std::array<double, 4> moved{outline.bounds[0] + glyph.x, outline.bounds[1] + glyph.y,
                                        outline.bounds[2] + glyph.x, outline.bounds[3] + glyph.y};
      if (!ink) {
        ink = moved;
      } else {
        ink = std::array<double, 4>{std::min((*ink)[0], moved[0]), std::min((*ink)[1], moved[1]),
                                    std::max((*ink)[2], moved[2]), std::max((*ink)[3], moved[3])};
      }
    }
    for (const auto& contour : outline.contours) {
      // A contour without points would leave "h" without a current point.
      if (contour.empty()) continue;
      bool first = true;
      for (const auto& [x, y] : contour) {
        // The first point opens the contour and the others are joined by straight lines.
        path += n((x + glyph.x) * 1000) + ' ' + n((y + glyph.y) * 1000) + (first ? " m\n" : " l\n");
        first = false;
      }
      path += "h\n";
    }
  }
  Procedure out;
  if (ink) {
    // Lower edges round down and upper edges up, so ink from 0.0123 to 0.5678 gives 12 to 568. The
    // box declared by d1 has to enclose all the ink; rounding to nearest could cut off a sliver.
    // Without ink the box stays all zeros.
    out.box = {finite_or_zero(std::floor((*ink)[0] * 1000)), finite_or_zero(std::floor((*ink)[1] * 1000)),
               finite_or_zero(std::ceil((*ink)[2] * 1000)), finite_or_zero(std::ceil((*ink)[3] * 1000))};
  }
  // With d1 the procedure describes a shape without colour, so the glyphs take the fill colour set
  // at the start of the text object.
  out.text = fmt::format("{} 0 {} {} {} {} d1\n", n(cluster.advance * 1000), n(out.box[0]), n(out.box[1]),
                         n(out.box[2]), n(out.box[3]));
  out.text += path;
  // A single fill covers the contours of the whole cluster under the nonzero winding rule, so
  // marks that overlap their base letter merge with it when their contours run the same way. An
  // empty path gets no fill operator.
  if (!path.empty()) out.text += "f\n";
  return out;
}

// Takes finished bfchar lines and splits them into blocks: 240 entries become blocks of 100, 100
// and 40. Without entries only the code space is declared. That range starts at 01 because
// write_fonts hands out codes from 1.
std::string to_unicode_map(const std::vector<std::string>& entries) {
  std::string out =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CMapType 2 def\n"
      "1 begincodespacerange\n<01> <FF>\nendcodespacerange\n";
  for (std::size_t start = 0; start < entries.size(); start += kMapBlock) {
    const std::size_t count = std::min(kMapBlock, entries.size() - start);
    out += fmt::format("{} beginbfchar\n", count);
    for (std::size_t i = start; i < start + count; ++i) out += entries[i];
    out += "endbfchar\n";
  }
  out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return out;
}

// "TQAr" and the font's object number, or with "_" and a counter when the
// page or this item already has that name.
std::string type3_name(std::uint32_t num, const Dict& page_fonts, const Dict& fonts) {
  const std::string base = fmt::format("TQAr{}", num);
  auto taken = [&](const std::string& name) { return page_fonts.contains(name) || fonts.contains(name); };
  if (!taken(base)) return base;
  // Counting up must end, as the two dictionaries hold finitely many names.
  for (std::uint64_t k = 1;; ++k) {
    std::string name = fmt::format("{}_{}", base, k);
    if (!taken(name)) return name;
  }
}

// Writes the Type 3 fonts of the clusters, at most 240 to a font, and
// returns their resource names in order.
std::vector<std::string> write_fonts(quarn_cos::document::Document& document,
                                     const std::vector<const ShapedCluster*>& clusters,
                                     const Outlines& outlines, const Dict& page_fonts, Dict& fonts) {
  std::vector<std::string> names;
  // 500 clusters give fonts of 240, 240 and 20. draw_laid_shaped finds a cluster's font and code
  // by dividing its index by the same constant, so the split and the order of the returned names
  // must stay in step with it. Without clusters nothing is added to the document.
  for (std::size_t start = 0; start < clusters.size(); start += kGlyphsPerFont) {
    const std::size_t count = std::min(kGlyphsPerFont, clusters.size() - start);
    Dict procs;
    // The leading 1 makes the names that follow stand for codes 1, 2, 3 and so on, matching
    // FirstChar and the codes below.
    Array differences{Object(1)};
    Array widths;
    std::vector<std::string> map;
    // Starting from zeros keeps the origin inside the font's box, even when all the ink lies to
    // one side of it.
    std::array<double, 4> font_box{0, 0, 0, 0};
    bool one_script = true;
    for (std::size_t j = 0; j < count; ++j) {
      const ShapedCluster& cluster = *clusters[start + j];
      one_script = one_script && cluster.script == clusters[start]->script;
      const unsigned code = static_cast<unsigned>(j + 1);
      const Procedure drawn = procedure(cluster, outlines);
      const std::string name = fmt::format("g{:02X}", code);
      procs.set(name, Object(document.add(Object(Stream::flate(Dict{}, bytes_of(drawn.text))))));
      differences.push_back(Object::name(name));
      // The rounded width can differ slightly from the true advance. The error doesn't add up
      // along a line, because every cluster is shown after a text matrix of its own.
      widths.push_back(Object::real(finite_or_zero(std::round(cluster.advance * 1000))));
      // A cluster without text is still drawn but gets no map entry, as there is nothing to map
      // its code to.
      if (!cluster.text.empty())
        map.push_back(fmt::format("<{:02X}> <{}>\n", code, quarn_platform::utf16::to_hex(cluster.text)));
      font_box = {std::min(font_box[0], drawn.box[0]), std::min(font_box[1], drawn.box[1]),
                  std::max(font_box[2], drawn.box[2]), std::max(font_box[3], drawn.box[3])};
    }
    const std::string cmap = to_unicode_map(map);
    const auto to_unicode = document.add(Object(Stream::flate(Dict{}, bytes_of(cmap))));

    // Clusters are split by count and not by script, so one font can mix scripts; it then takes a
    // neutral family name instead of the first cluster's script.
    const std::string family =
        one_script ? std::string(script_name(clusters[start]->script)) : "QUARN Shaped Text";
    std::string font_name = family;
    std::erase(font_name, ' ');
    Dict descriptor;
    descriptor.set("Type", Object::name("FontDescriptor"));
    descriptor.set("FontName", Object::name(font_name));
    descriptor.set("FontFamily", Object(PdfString{family, false}));
    descriptor.set("Flags", Object(4));
    descriptor.set("ItalicAngle", Object(0));
    const auto descriptor_ref = document.add(Object(std::move(descriptor)));

    Dict encoding;
    encoding.set("Type", Object::name("Encoding"));
    encoding.set("Differences", Object(std::move(differences)));

    Dict font;
    font.set("Type", Object::name("Font"));
    font.set("Subtype", Object::name("Type3"));
    font.set("FontDescriptor", Object(descriptor_ref));
    font.set("FontBBox", Object(Array{Object::real(font_box[0]), Object::real(font_box[1]),
                                      Object::real(font_box[2]), Object::real(font_box[3])}));
    font.set("FontMatrix", Object(Array{Object::real(0.001), Object(0), Object(0), Object::real(0.001),
                                        Object(0), Object(0)}));
    font.set("FirstChar", Object(1));
    // Widths holds one number per code from FirstChar to LastChar, so this must equal the number
    // of clusters in this font.
    font.set("LastChar", Object(static_cast<std::int64_t>(count)));
    font.set("Widths", Object(std::move(widths)));
    font.set("Encoding", Object(std::move(encoding)));
    font.set("CharProcs", Object(std::move(procs)));
    font.set("ToUnicode", Object(to_unicode));
    const auto font_ref = document.add(Object(std::move(font)));

    // The name contains the object number, so the font has to be added first. Entering it in
    // `fonts` at once lets the name check for the next font see it.
    std::string resource = type3_name(font_ref.num, page_fonts, fonts);
    fonts.set(resource, Object(font_ref));
    names.push_back(std::move(resource));
  }
  return names;
}

// The same rule as in draw_standard: a paragraph beyond the end of the list, or with an empty
// entry, takes the box's alignment.
Align line_align(const AddedText& item, std::size_t paragraph) {
  if (paragraph < item.aligns.size() && item.aligns[paragraph]) return *item.aligns[paragraph];
  return item.align;
}

// Counting bytes is enough, since no multi-byte UTF-8 character contains the byte of a space.
double blanks(std::string_view text) {
  return static_cast<double>(std::ranges::count(text, ' '));
}

void append(std::string& out, const std::vector<std::uint8_t>& bytes) {
  out.append(bytes.begin(), bytes.end());
}

}  // namespace

namespace detail {

// draw_standard and draw_shaped store their font under this name and draw_laid_shaped selects it
// by the same call, so the three agree. Times-Bold, for example, becomes TQFTimesBold.
std::string standard_resource(const AddedText& item) {
  std::string resource = "TQF";
  for (char c : types::base_font(item.family, item.bold, item.italic))
    if (c != '-') resource += c;
  return resource;
}

}  // namespace detail

const ShapedGlyphs& builtin_glyphs() {
  static const BuiltinGlyphs glyphs;
  return glyphs;
}

// The default for layouts that bring no shaping of their own.
std::expected<layout::ShapedLine, EditError> TextLayout::shaped(const AddedText& item, std::string_view line,
                                                                bool rtl) const {
  return layout::shaped_layout(item, line, rtl);
}

const ShapedGlyphs& TextLayout::glyphs() const {
  return builtin_glyphs();
}

// Works in passes: collect the distinct clusters, load their outlines, write the fonts, then walk
// the lines again to place each cluster. `distinct` holds pointers into `lines`, so the pieces
// must stay unchanged until the end. Plain pieces use the standard font, which the caller has to
// put into `fonts`, as draw_shaped does.
std::expected<void, EditError> draw_laid_shaped(quarn_cos::document::Document& document,
                                                const AddedText& item, std::span<const ShapedLaidLine> lines,
                                                const Dict& page_fonts, Dict& fonts, std::string& content,
                                                const ShapedGlyphs& glyphs) {
  // The distinct clusters in order of first appearance, and for every
  // cluster drawn (in the same walk order as below) its index among them.
  std::vector<const ShapedCluster*> distinct;
  std::vector<std::size_t> order;
  {
    std::unordered_map<std::string, std::size_t> seen;
    for (const auto& line : lines) {
      for (const auto& piece : line.pieces) {
        const auto* shaped = std::get_if<layout::Shaped>(&piece);
        if (shaped == nullptr) continue;
        for (const auto& cluster : shaped->clusters) {
          // The current size becomes the index of a new cluster. Clusters A, B, A give the
          // distinct list A, B and the order 0, 1, 0.
          auto [at, added] = seen.try_emplace(cluster_key(cluster), distinct.size());
          if (added) distinct.push_back(&cluster);
          order.push_back(at->second);
        }
      }
    }
  }

  // Every outline first: a glyph that cannot be drawn must fail the call
  // before anything is added to the document.
  Outlines outlines;
  for (const ShapedCluster* cluster : distinct) {
    for (const auto& glyph : cluster->glyphs) {
      // The script is part of the key because glyph numbers belong to the face of their script;
      // the same number in another script is another shape.
      const OutlineKey key{cluster->script.value(), glyph.glyph};
      if (outlines.contains(key)) continue;
      auto outline = glyphs.outline(cluster->script, glyph.glyph);
      if (!outline) return std::unexpected(glyph_error(cluster->script, outline.error(), cluster->text));
      outlines.emplace(key, std::move(*outline));
    }
  }

  const std::vector<std::string> type3 = write_fonts(document, distinct, outlines, page_fonts, fonts);

  const double left = std::min(item.rect[0], item.rect[2]);
  const double right = std::max(item.rect[0], item.rect[2]);
  const double width = right - left;
  const double top = std::max(item.rect[1], item.rect[3]);
  const double size = item.size;
  const std::string standard = detail::standard_resource(item);

  content += "BT " + marks::rgb(item.color) + "\n";
  // This spaces the characters inside a plain piece, which share one Tj. Shaped clusters are
  // placed one by one, so their step adds the spacing itself.
  if (item.char_spacing != 0) content += n(item.char_spacing) + " Tc\n";
  std::size_t next = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ShapedLaidLine& line = lines[i];
    const Align align = line_align(item, line.paragraph);
    const double spaces = blanks(line.text);
    const bool stretch = align == Align::Justify && spaces > 0 && i + 1 < lines.size() &&
                         lines[i + 1].paragraph == line.paragraph;
    const double w = stretch ? std::max(0.0, width - line.width) / spaces : 0;
    double x = left;
    switch (align) {
      case Align::Center:
        x = left + (width - line.width) * 0.5;
        break;
      case Align::Right:
        x = right - line.width;
        break;
      case Align::Justify:
        // A right-to-left line must end at the right edge after its spaces have grown. In a 200
        // wide box, a 180 wide line with 4 spaces has w = 5 and starts 200 before the right edge;
        // the paragraph's last line has w = 0 and starts 180 before it.
        x = line.rtl ? right - line.width - spaces * w : left;
        break;
      case Align::Left:
        break;
    }
    const double y = top - (0.95 + 1.2 * static_cast<double>(i)) * size;

    // FEFF marks the string as big-endian UTF-16. The marked content opened here is closed by the
    // EMC after the line's last piece, so the pairs stay balanced even for a line without pieces.
    content += "/Span <</ActualText <FEFF" + quarn_platform::utf16::to_hex(line.text) + ">>> BDC\n";
    // The font selected so far in this line, kept to avoid repeating Tf. It views `standard` or an
    // entry of `type3`, neither of which changes during the loop.
    std::optional<std::string_view> current;
    for (const auto& piece : line.pieces) {
      if (const auto* plain = std::get_if<layout::Plain>(&piece)) {
        content += fmt::format("/{} {} Tf {} Tw 1 0 0 1 {} {} Tm ", standard, n(size), n(w), n(x), n(y));
        append(content, quarn_fonts::literal(quarn_fonts::win_ansi(plain->text)));
        content += " Tj\n";
        // The pen moves by the same extra space that Tw gives the viewer, so the next piece starts
        // where this one ends.
        x += layout::standard_width(item, plain->text) + blanks(plain->text) * w;
        current = standard;
        continue;
      }
      for (const auto& cluster : std::get<layout::Shaped>(piece).clusters) {
        // This walk must visit the clusters exactly as the collecting loop did, since `order` is
        // read by position. Index 250 selects the second font and code 11.
        const std::size_t index = order[next++];
        const std::string& font = type3[index / kGlyphsPerFont];
        if (current != font) {
          content += fmt::format("/{} {} Tf ", font, n(size));
          current = font;
        }
        const std::uint8_t code = static_cast<std::uint8_t>(index % kGlyphsPerFont + 1);
        // An absolute matrix for every cluster also discards a Tw left by a plain piece, which a
        // viewer would apply to code 32 although that code is an ordinary cluster here.
        content += fmt::format("1 0 0 1 {} {} Tm ", n(x), n(y));
        append(content, quarn_fonts::literal(std::span<const std::uint8_t>(&code, 1)));
        content += " Tj\n";
        // The advance is in em and the spacings are in text units, so only the advance is
        // multiplied by the size. A space cluster adds the justification space here, as Tw isn't
        // relied on for shaped text.
        x += cluster.advance * size + item.char_spacing + (cluster.text == " " ? w : 0);
      }
    }
    content += "EMC\n";
  }
  content += "ET\n";
  return {};
}

}  // namespace quarn_edit::added::draw
