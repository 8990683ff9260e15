#pragma once
// The text layer: font faces grouped in families, each family a fallback
// chain tried per character; layout jobs (rich runs of text in several
// fonts and colours) laid out into galleys of shaped, bidi-ordered rows; and
// one dynamic glyph atlas that rasterises glyphs at whatever size is asked,
// on demand. Every font, also one taken from an opened document, goes
// through here: nothing reaches the immediate-mode library's own loader.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "weft_ui/tk/geom.hpp"
#include "weft_ui/tk/glyph_atlas.hpp"
#include "weft_ui/tk/image.hpp"

namespace weft_ui::tk {

// A font file's bytes, shared, and the face inside it (a collection holds
// several). The bytes are read in place: what was read from a file or
// handed over is kept alive while any copy holds it; bytes built into the
// program are only pointed at, never copied.
struct FontData {
  std::shared_ptr<const std::span<const std::uint8_t>> bytes;
  int index = 0;

  // Reads a file once per process; later calls share the bytes. None when
  // the file cannot be read.
  static std::optional<FontData> from_file(const std::filesystem::path& path, int index = 0);
  static FontData from_bytes(std::vector<std::uint8_t> bytes, int index = 0);
  // Bytes the caller shares already: held with them, not copied.
  static FontData from_shared(std::shared_ptr<const std::vector<std::uint8_t>> bytes, int index = 0);
  // Bytes that last as long as the program (compiled into it): shared as
  // they are, without a copy.
  static FontData from_static(std::span<const std::uint8_t> bytes, int index = 0);
  // The same bytes and face, however each was handed over.
  friend bool operator==(const FontData& a, const FontData& b) {
    if (a.index != b.index || !a.bytes != !b.bytes) return false;
    return !a.bytes || (a.bytes->data() == b.bytes->data() && a.bytes->size() == b.bytes->size());
  }
};

struct FontFamily {
  std::string name = "proportional";

  static FontFamily proportional() { return {"proportional"}; }
  static FontFamily monospace() { return {"monospace"}; }
  static FontFamily named(std::string name) { return {std::move(name)}; }
  friend bool operator==(const FontFamily&, const FontFamily&) = default;
  friend auto operator<=>(const FontFamily&, const FontFamily&) = default;
};

// A size in points (the height from the primary face's ascender to its
// descender) and a family.
struct FontId {
  float size = 14.0f;
  FontFamily family;

  static FontId proportional(float size) { return {size, FontFamily::proportional()}; }
  static FontId monospace(float size) { return {size, FontFamily::monospace()}; }
  friend bool operator==(const FontId&, const FontId&) = default;
};

// Faces by name and families as ordered lists of face names: for each
// character, the first face of the family that has a glyph for it draws it.
struct FontDefinitions {
  std::map<std::string, FontData> font_data;
  std::map<FontFamily, std::vector<std::string>> families;

  // The interface face (Latin, Cyrillic, Greek), then the installed faces
  // for the scripts it lacks: Arabic, Hebrew, Devanagari, Thai, CJK, and a
  // face with symbols. Faces that are not installed are left out.
  static FontDefinitions defaults();
  // Appends `face` to the end of every family.
  void append_to_all(const std::string& face);
};

// What a character no face has is drawn as.
enum class MissingGlyph : std::uint8_t { Tofu, Nothing };

struct TextFormat {
  FontId font;
  Color32 color = Color32::white();
  bool underline = false;      // a 1-point stroke under the text, in its colour
  bool strikethrough = false;  // a 1-point stroke through the middle
  std::optional<Color32> background;
  float letter_spacing = 0.0f;  // points added after each character (may be negative)
  // Slanted when painted (the faces have no italic of their own): each glyph
  // is sheared about its baseline, so the layout and its widths stay upright.
  bool italics = false;
  friend bool operator==(const TextFormat&, const TextFormat&) = default;
};

// A run of the job's text, by byte range, in one format.
struct LayoutSection {
  std::size_t byte_start = 0;
  std::size_t byte_end = 0;
  float leading_space = 0.0f;  // points of space before the run's first row position
  TextFormat format;
  friend bool operator==(const LayoutSection&, const LayoutSection&) = default;
};

struct TextWrapping {
  float max_width = std::numeric_limits<float>::infinity();
  std::size_t max_rows = 0;     // 0: as many as needed
  bool break_anywhere = false;  // inside words too
  std::string overflow_character = "\xE2\x80\xA6";  // ends a row that was cut short
  friend bool operator==(const TextWrapping&, const TextWrapping&) = default;
};

// Rich text to lay out: the text, its runs, the wrapping and alignment.
// Line feeds always start a new paragraph; each paragraph takes its own
// base direction from its first strong character.
struct LayoutJob {
  std::string text;
  std::vector<LayoutSection> sections;
  TextWrapping wrap;
  Align halign = Align::Start;
  // Rows that wrapped (not a paragraph's last) are spread to the wrap
  // width by widening their spaces.
  bool justify = false;

  static LayoutJob simple(std::string_view text, TextFormat format,
                          float wrap_width = std::numeric_limits<float>::infinity());
  // A single row (no wrapping), cut with the overflow character beyond `max_width`.
  static LayoutJob single_row(std::string_view text, TextFormat format,
                              float max_width = std::numeric_limits<float>::infinity());
  void append(std::string_view text, float leading_space, TextFormat format);
  friend bool operator==(const LayoutJob&, const LayoutJob&) = default;
};

// One glyph placed in its row: the pen position `x` from the row's left
// edge, and the glyph's own offset from the pen (`dy` down from the baseline).
struct PlacedGlyph {
  GlyphKey key;
  float x = 0.0f;
  float dx = 0.0f;
  float dy = 0.0f;
  float advance = 0.0f;
  std::uint32_t cluster = 0;  // byte offset in the job's text of the character it draws
  std::uint16_t section = 0;
  bool rtl = false;
  bool missing = false;  // no face had the character: drawn as tofu or not at all
};

struct GalleyRow {
  std::vector<PlacedGlyph> glyphs;  // visual order
  Rect rect;                        // relative to the galley's top-left
  float ascent = 0.0f;              // baseline below rect.min.y
  std::size_t byte_start = 0;       // the job text the row shows, logical order
  std::size_t byte_end = 0;
  bool rtl = false;    // its paragraph's direction
  bool elided = false;  // ends with the overflow character
};

// A laid-out job, immutable and shared.
struct Galley {
  LayoutJob job;
  std::vector<GalleyRow> rows;
  Rect rect;  // all rows, from (0, 0)
  bool elided = false;
  std::size_t missing_glyphs = 0;

  Vec2 size() const { return rect.size(); }
  // The caret's x for the byte offset `cursor` within row `row`.
  float cursor_x(std::size_t row, std::size_t cursor) const;
  // The character boundary in the job text nearest to the point (galley coordinates).
  std::size_t cursor_at(Vec2 pos) const;
  // Which row shows `cursor`.
  std::size_t row_of(std::size_t cursor) const;
};

struct ResolvedGlyph {
  std::string face;  // its name in the definitions
  std::uint32_t glyph = 0;
};

// The font system of one context.
class Fonts {
 public:
  explicit Fonts(FontDefinitions definitions = FontDefinitions::defaults(), GlyphAtlas::Options atlas = {});
  ~Fonts();
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  // Whether the font engine can read the face; one it refuses is never
  // handed on to anything else.
  static bool face_loads(const FontData& data);
  // Replaces every face and family; laid-out galleys and glyphs are dropped.
  void set_definitions(FontDefinitions definitions);
  const FontDefinitions& definitions() const;
  bool has_family(const FontFamily& family) const;
  void set_missing_glyph(MissingGlyph policy);
  // How a glyph's coverage becomes its alpha: alpha = coverage^gamma, 1 the
  // plain mapping. A change empties the atlas, so call it between frames.
  // It outlives set_definitions. Values that are not positive and finite
  // count as 1.
  void set_coverage_gamma(float gamma);
  float coverage_gamma() const;

  // Laid out once and reused while the same job is asked for in every frame.
  std::shared_ptr<const Galley> layout(LayoutJob job) const;
  std::shared_ptr<const Galley> layout_simple(std::string_view text, FontId font, Color32 color) const;
  // The face of `family` that draws `c`, and its glyph; none when no face has it.
  std::optional<ResolvedGlyph> resolve(const FontFamily& family, char32_t c) const;
  // Row height of a font.
  float row_height(const FontId& font) const;

  // The atlas place of a glyph, rasterised now when it is not there yet.
  // None for glyphs without ink (spaces) or too large for a page.
  struct DrawnGlyph {
    TextureId texture = 0;
    Rect uv;
    Rect rect;  // from the pen position on the baseline, in points
  };
  std::optional<DrawnGlyph> glyph(const GlyphKey& key);
  const GlyphAtlas& atlas() const;
  // Whether `texture` is one of the atlas pages.
  bool owns_texture(TextureId texture) const;

  // The renderer side of the atlas pages; pages are uploaded when made and
  // updated at the end of each frame that drew new glyphs.
  void set_texture_manager(TextureManager* textures);
  void begin_frame();
  void end_frame();

  std::size_t cached_galleys() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace weft_ui::tk
