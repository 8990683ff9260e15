/*
 * Turns styled text into placed glyphs, and those glyphs into atlas textures. A layout job is
 * looked up in a cache and, when new, split into paragraphs, wrapped into rows, shaped piece by
 * piece with fallback faces and stacked into a galley. Drawing then asks for glyphs by key, which
 * rasterises them into the atlas on first use. begin_frame ages the galley cache, and end_frame
 * sends changed pages to their textures, so it belongs after the frame's glyph requests. Loading
 * new definitions empties the caches, because galleys and glyph keys hold face indices.
 */
#include "weft_ui/tk/fonts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "font_engine.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/utf8.hpp"

namespace weft_ui::tk {

namespace {

// Moves i past the character it reads, so callers that still need the start must save it first.
char32_t decode(std::string_view s, std::size_t& i) { return quarn_platform::utf8::next_lossy(s, i); }

std::size_t next_char(std::string_view s, std::size_t i) {
  decode(s, i);
  return i;
}

bool is_space(char32_t c) {
  return c == ' ' || c == '\t' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Folds v into h together with shifted copies of h, so the same values in another order give
// another hash.
void mix(std::uint64_t& h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
}
// Copies the bit pattern instead of converting the number, so 10.25 and 10.5 hash apart.
std::uint64_t float_bits(float f) {
  std::uint32_t u = 0;
  static_assert(sizeof u == sizeof f);
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// The hash only narrows the search: layout() still compares the job itself. Jobs that compare
// equal must hash equal, or the kept galley would not be found.
std::uint64_t hash_job(const LayoutJob& job) {
  std::uint64_t h = std::hash<std::string_view>{}(job.text);
  for (const LayoutSection& s : job.sections) {
    mix(h, s.byte_start);
    mix(h, s.byte_end);
    mix(h, float_bits(s.leading_space));
    mix(h, float_bits(s.format.font.size));
    mix(h, std::hash<std::string>{}(s.format.font.family.name));
    const Color32 c = s.format.color;
    mix(h, (std::uint64_t{c.r} << 24) | (std::uint64_t{c.g} << 16) | (std::uint64_t{c.b} << 8) | c.a);
    // The flags take separate bits: underline with a background gives 1 + 4 = 5. Of the background
    // only its presence counts here.
    mix(h, (s.format.underline ? 1u : 0u) | (s.format.strikethrough ? 2u : 0u) | (s.format.background ? 4u : 0u));
    mix(h, float_bits(s.format.letter_spacing));
  }
  mix(h, float_bits(job.wrap.max_width));
  mix(h, job.wrap.max_rows);
  mix(h, job.wrap.break_anywhere);
  mix(h, std::hash<std::string>{}(job.wrap.overflow_character));
  mix(h, static_cast<std::uint64_t>(job.halign));
  mix(h, job.justify);
  return h;
}

}  // namespace

// ---- Font data and definitions ----------------------------------------------

namespace {

// A shared view of shared bytes: the view lives in the same allocation as
// the hold on the bytes, so they stay while any copy holds the view.
std::shared_ptr<const std::span<const std::uint8_t>> shared_view(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  struct Held {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::span<const std::uint8_t> view;
  };
  auto held = std::make_shared<Held>();
  // The view must be taken before the pointer is moved from, as bytes is null afterwards. Moving
  // the shared pointer leaves the vector where it is, so the view stays valid.
  held->view = *bytes;
  held->bytes = std::move(bytes);
  // The result points at the view but counts references on the whole Held, which keeps the bytes
  // alive with it.
  return {held, &held->view};
}

std::shared_ptr<const std::span<const std::uint8_t>> owned(std::vector<std::uint8_t> bytes) {
  return shared_view(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
}

}  // namespace

// Files are kept by path for the rest of the program, so several faces of one collection share a
// single copy of its bytes. The lock is held during the read, so two threads asking for the same
// path read it once. The index is stored unchecked; a face that does not exist shows up only when
// an engine loads it.
std::optional<FontData> FontData::from_file(const std::filesystem::path& path, int index) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::shared_ptr<const std::span<const std::uint8_t>>> files;
  std::lock_guard lock(mutex);
  auto it = files.find(path);
  if (it == files.end()) {
    // One sized read: the interface faces include a 20 MB collection, read
    // before the first frame, which a character-by-character copy made slow.
    auto read = quarn_platform::files::read_file(path);
    // A missing or empty file is not remembered, so a later call tries the disk again.
    if (!read || read->empty()) return std::nullopt;
    it = files.emplace(path, owned(std::move(*read))).first;
  }
  return FontData{it->second, index};
}

FontData FontData::from_bytes(std::vector<std::uint8_t> bytes, int index) {
  return FontData{owned(std::move(bytes)), index};
}

// A null pointer gives a FontData without bytes, which face_loads() answers with false.
FontData FontData::from_shared(std::shared_ptr<const std::vector<std::uint8_t>> bytes, int index) {
  if (!bytes) return FontData{nullptr, index};
  return FontData{shared_view(std::move(bytes)), index};
}

// Only the span itself is copied to the heap. The caller's bytes must outlive every FontData made
// from it.
FontData FontData::from_static(std::span<const std::uint8_t> bytes, int index) {
  return FontData{std::make_shared<const std::span<const std::uint8_t>>(bytes), index};
}

// The face goes last in each family, so it is used only for characters the earlier faces lack. A
// name already in a family is added again here; load() keeps its first place.
void FontDefinitions::append_to_all(const std::string& face) {
  for (auto& [family, faces] : families) faces.push_back(face);
}

// Built once, on the first call, from the faces that can be read then; later calls copy that
// result. Fonts installed afterwards are not picked up.
FontDefinitions FontDefinitions::defaults() {
  static const FontDefinitions defs = [] {
    FontDefinitions d;
    // Registers the face only when its file could be read, and tells the caller so. Names reach a
    // family list only after a true answer, so the lists hold no absent faces.
    auto add = [&](const std::string& name, const std::filesystem::path& path, int index = 0) {
      if (auto data = FontData::from_file(path, index)) {
        d.font_data.emplace(name, *data);
        return true;
      }
      return false;
    };
    const std::filesystem::path truetype = "/usr/share/fonts/truetype";
    const std::filesystem::path noto = truetype / "noto";
    std::vector<std::string> ui, bold, mono;
#ifdef WEFT_UI_FONT_FILE
    if (add("ui", WEFT_UI_FONT_FILE)) ui.push_back("ui");
#endif
#ifdef WEFT_UI_SEMIBOLD_FILE
    if (add("ui-semibold", WEFT_UI_SEMIBOLD_FILE)) bold.push_back("ui-semibold");
#endif
    if (add("noto-sans", noto / "NotoSans-Regular.ttf")) ui.push_back("noto-sans");
    if (add("noto-sans-bold", noto / "NotoSans-Bold.ttf")) bold.push_back("noto-sans-bold");
    if (add("dejavu-mono", truetype / "dejavu" / "DejaVuSansMono.ttf")) mono.push_back("dejavu-mono");
    if (add("noto-mono", noto / "NotoSansMono-Regular.ttf")) mono.push_back("noto-mono");
    // The scripts the interface faces lack, each from its installed face.
    std::vector<std::string> scripts;
    for (auto [name, file] : {std::pair{"noto-arabic", "NotoSansArabic-Regular.ttf"},
                              std::pair{"noto-hebrew", "NotoSansHebrew-Regular.ttf"},
                              std::pair{"noto-devanagari", "NotoSansDevanagari-Regular.ttf"},
                              std::pair{"noto-thai", "NotoSansThai-Regular.ttf"}})
      if (add(name, noto / file)) scripts.push_back(name);
    const std::filesystem::path cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    if (auto data = FontData::from_file(cjk)) {
      // The collection holds one face per region; simplified Chinese first.
      int index = detail::face_named(*data, "CJK SC").value_or(0);
      d.font_data.emplace("noto-cjk", FontData{data->bytes, index});
      scripts.push_back("noto-cjk");
    }
    if (add("dejavu-sans", truetype / "dejavu" / "DejaVuSans.ttf")) scripts.push_back("dejavu-sans");  // symbols

    // Joins the family's own faces, then those of `then` not yet listed, then the script faces.
    // The order is the fallback order: with no semibold file present, "semibold" begins with the
    // regular interface faces and still draws Latin text.
    auto chain = [&](std::vector<std::string> first, const std::vector<std::string>& then) {
      for (const auto& n : then)
        if (std::find(first.begin(), first.end(), n) == first.end()) first.push_back(n);
      for (const auto& n : scripts) first.push_back(n);
      return first;
    };
    d.families[FontFamily::proportional()] = chain(ui, {});
    d.families[FontFamily::named("semibold")] = chain(bold, ui);
    d.families[FontFamily::monospace()] = chain(mono, ui);
    return d;
  }();
  return defs;
}

// ---- Layout jobs and galleys --------------------------------------------------

LayoutJob LayoutJob::simple(std::string_view text, TextFormat format, float wrap_width) {
  LayoutJob job;
  job.append(text, 0.0f, std::move(format));
  job.wrap.max_width = wrap_width;
  return job;
}

// Cuts at any character instead of at a word, and ends with the overflow mark when text is left
// over, be it from width or from a line break.
LayoutJob LayoutJob::single_row(std::string_view text, TextFormat format, float max_width) {
  LayoutJob job = simple(text, std::move(format), max_width);
  job.wrap.max_rows = 1;
  job.wrap.break_anywhere = true;
  return job;
}

void LayoutJob::append(std::string_view more, float leading_space, TextFormat format) {
  LayoutSection s;
  // The section covers exactly the bytes added by this call, so its start is read before the text
  // grows and its end after. Repeated calls give adjoining sections in text order.
  s.byte_start = text.size();
  text.append(more);
  s.byte_end = text.size();
  s.leading_space = leading_space;
  s.format = std::move(format);
  sections.push_back(std::move(s));
}

namespace {
// The x of the side where reading enters the glyph (leading) or leaves it. For a right-to-left
// glyph at x 10 with advance 8, the leading edge is 18 and the trailing edge 10.
float caret_edge(const GalleyRow& row, const PlacedGlyph& g, bool leading) {
  // The leading edge of a left-to-right glyph is its left side.
  const bool left = g.rtl ? !leading : leading;
  return row.rect.min.x + g.x + (left ? 0.0f : g.advance);
}
}  // namespace

// Finds the caret's x by byte offset, though glyphs are stored in visual order. A glyph starting
// at the cursor gives its leading edge; a cursor inside a cluster, such as byte 4 of a ligature
// covering 3 to 5, gives the trailing edge of the nearest earlier cluster. A row that does not
// exist gives 0.
float Galley::cursor_x(std::size_t r, std::size_t cursor) const {
  if (r >= rows.size()) return 0.0f;
  const GalleyRow& row = rows[r];
  const PlacedGlyph* exact = nullptr;
  const PlacedGlyph* before = nullptr;
  for (const PlacedGlyph& g : row.glyphs) {
    // Several glyphs can share a cluster, as a base and its marks do. The one furthest towards the
    // reading start wins: the leftmost, or the rightmost in a right-to-left run.
    if (g.cluster == cursor && (!exact || (g.rtl ? g.x > exact->x : g.x < exact->x))) exact = &g;
    if (g.cluster < cursor && (!before || g.cluster > before->cluster)) before = &g;
  }
  // The bound keeps the overflow mark out: its glyphs carry byte_end as their cluster and would
  // otherwise pass for text at the end of the row.
  if (exact && cursor < row.byte_end) return caret_edge(row, *exact, true);
  // The end of the row lies on the side where the paragraph's direction ends, whatever the
  // direction of the last run.
  if (cursor >= row.byte_end || !before) return row.rtl ? row.rect.min.x : row.rect.max.x;
  return caret_edge(row, *before, false);
}

// A cursor on a row's end belongs to that row. With rows over bytes [0, 5) and [6, 11), cursor 5
// is in row 0 and cursor 6 in row 1. A cursor past the text gives the last row, and a galley
// without rows gives 0.
std::size_t Galley::row_of(std::size_t cursor) const {
  for (std::size_t r = 0; r < rows.size(); ++r)
    if (cursor <= rows[r].byte_end) return r;
  return rows.empty() ? 0 : rows.size() - 1;
}

// A point above the rows picks the first and one below picks the last. Within the row each
// character boundary is tried, the end included, since in mixed-direction text x does not grow
// steadily with the byte offset. At equal distance the earlier offset wins.
std::size_t Galley::cursor_at(Vec2 pos) const {
  if (rows.empty()) return 0;
  std::size_t r = 0;
  while (r + 1 < rows.size() && pos.y > rows[r].rect.max.y) ++r;
  const GalleyRow& row = rows[r];
  std::size_t best = row.byte_start;
  float best_d = std::numeric_limits<float>::infinity();
  const std::string_view text = job.text;
  for (std::size_t i = row.byte_start;;) {
    float d = std::abs(cursor_x(r, i) - pos.x);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
    if (i >= row.byte_end) break;
    // The cap makes the walk land exactly on byte_end, where the loop stops.
    i = std::min(next_char(text, i), row.byte_end);
  }
  return best;
}

// ---- The font system ------------------------------------------------------------

struct Fonts::Impl {
  FontDefinitions defs;
  detail::FontEngine engine;
  std::vector<std::string> face_names;  // by engine face index
  std::map<std::string, int> face_index;
  std::map<FontFamily, std::vector<int>> chains;
  MissingGlyph missing_policy = MissingGlyph::Tofu;
  float coverage_gamma = 1.0f;
  std::array<std::uint8_t, 256> coverage_map{};  // filled while the gamma is not 1

  GlyphAtlas::Options atlas_options;
  GlyphAtlas atlas;
  TextureManager* textures = nullptr;
  std::vector<TextureId> page_textures;
  // Glyphs that draw nothing, or that the atlas would not take; remembered so they are not
  // rasterised again for each draw.
  std::unordered_set<GlyphKey, GlyphKeyHash> no_ink;

  struct Cached {
    LayoutJob job;  // as asked for, before normalising
    std::shared_ptr<const Galley> galley;
    std::uint64_t last_frame = 0;
  };
  // Keyed by the hash alone. Different jobs can share a hash, hence a multimap and the job kept
  // beside its galley.
  std::unordered_multimap<std::uint64_t, Cached> cache;
  std::uint64_t frame = 1;

  explicit Impl(GlyphAtlas::Options o) : atlas_options(o), atlas(o) {}

  // Replaces all faces. Galleys, atlas slots and the no-ink set name faces by engine index, and
  // those indices start anew, so everything built on them goes too. Faces that do not load are
  // skipped, and chains are built last because they need the new indices.
  void load(FontDefinitions d) {
    defs = std::move(d);
    engine.clear();
    face_names.clear();
    face_index.clear();
    chains.clear();
    cache.clear();
    no_ink.clear();
    atlas = GlyphAtlas(atlas_options);
    drop_textures();
    for (const auto& [name, data] : defs.font_data) {
      if (auto i = engine.load(data)) {
        face_names.push_back(name);
        face_index.emplace(name, *i);
      }
    }
    for (const auto& [family, names] : defs.families) {
      std::vector<int>& c = chains[family];
      // Names without a loaded face are passed over and repeats dropped. A family can end up with
      // an empty chain, which chain() and has_family() treat as no family.
      for (const std::string& n : names)
        if (auto it = face_index.find(n); it != face_index.end() && std::find(c.begin(), c.end(), it->second) == c.end())
          c.push_back(it->second);
    }
  }

  // The textures must be given back to the manager that made them, so this runs while that manager
  // is still set and alive.
  void drop_textures() {
    if (textures)
      for (TextureId t : page_textures) textures->free(t);
    page_textures.clear();
  }

  // The faces of a family; an unknown family draws with the proportional one.
  const std::vector<int>& chain(const FontFamily& f) const {
    // Static, because the function returns a reference and needs something lasting to refer to
    // when no face loaded at all.
    static const std::vector<int> none;
    if (auto it = chains.find(f); it != chains.end() && !it->second.empty()) return it->second;
    if (auto it = chains.find(FontFamily::proportional()); it != chains.end() && !it->second.empty()) return it->second;
    for (const auto& [family, c] : chains)
      if (!c.empty()) return c;
    return none;
  }

  // Pixels per em: the size is the primary face's ascender-to-descender height.
  float em_px(const FontId& font) const {
    const auto& c = chain(font.family);
    if (c.empty()) return font.size;
    const detail::FaceMetrics& m = engine.metrics(c.front());
    return std::max(font.size, 0.0f) / (m.ascender + m.descender);
  }
  float ascent(const FontId& font) const {
    const auto& c = chain(font.family);
    if (c.empty()) return font.size * 0.8f;
    return engine.metrics(c.front()).ascender * em_px(font);
  }

  // Finds the last section that starts at or before the byte, so sections must be sorted by start.
  // With starts 0, 5 and 9, byte 7 is in section 1. Bytes in a gap take the section before it, and
  // bytes ahead of the first section take section 0.
  std::size_t section_at(const LayoutJob& job, std::size_t byte) const {
    const auto& s = job.sections;
    auto it = std::upper_bound(s.begin(), s.end(), byte, [](std::size_t b, const LayoutSection& x) { return b < x.byte_start; });
    if (it == s.begin()) return 0;
    return static_cast<std::size_t>(it - s.begin()) - 1;
  }

  // A stretch of one run that can be shaped in a single call: one face, one section and one
  // script. A script of 0 means no character has settled it yet.
  struct Piece {
    std::size_t from, to;  // bytes of the row text
    int face;
    std::size_t section;
    std::uint32_t script;
  };

  // White space that no face of the family has a glyph for still takes its
  // room, drawn as the face's space instead of its missing-glyph box: a tab
  // as four spaces, the ideographic space as one em, any other blank as one
  // space. Nothing for any other character, or for a face without a space.
  std::optional<float> blank_advance(int face, std::string_view line, std::size_t at, float em) {
    const char32_t c = decode(line, at);
    if (!is_space(c) || engine.glyph_index(face, U' ') == 0) return std::nullopt;
    if (c == 0x3000) return em;
    const std::vector<detail::RunGlyph> space = engine.shape(face, " ", 0, 1, false, 0, em);
    if (space.empty() || space.front().glyph == 0) return std::nullopt;
    return space.front().advance * (c == U'\t' ? 4.0f : 1.0f);
  }

  // Lays out job.text[a, b) as one row, plus `overflow` drawn after it.
  GalleyRow shape_row(const LayoutJob& job, std::size_t a, std::size_t b, bool base_rtl, std::string_view overflow) {
    GalleyRow row;
    row.byte_start = a;
    row.byte_end = b;
    row.rtl = base_rtl;
    std::string line = job.text.substr(a, b - a);
    line.append(overflow);
    const std::size_t own = b - a;
    // Positions in `line` beyond the row's own bytes belong to the overflow mark. They map to b,
    // so a cursor never lands inside the mark.
    auto job_byte = [&](std::size_t i) { return i < own ? a + i : b; };
    // The overflow mark takes the format of the row's last byte, and an empty row that of its
    // start.
    auto section_of = [&](std::size_t i) { return section_at(job, i < own ? a + i : (b > a ? b - 1 : a)); };

    float max_ascent = 0.0f, max_descent = 0.0f;
    auto note_metrics = [&](std::size_t sec) {
      const FontId& f = job.sections[sec].format.font;
      const float asc = ascent(f);
      max_ascent = std::max(max_ascent, asc);
      max_descent = std::max(max_descent, f.size - asc);
    };
    // Noted before any glyph, so an empty row still gets the height of its font. It relies on the
    // job having at least one section, which lay_out() ensures.
    note_metrics(section_of(0));

    detail::BidiLine order = detail::bidi_order(line, base_rtl);
    float pen = 0.0f;
    std::vector<Piece> pieces;
    for (const detail::BidiRun& run : order.runs) {
      pieces.clear();
      for (std::size_t i = run.from; i < run.to;) {
        const std::size_t at = i;
        const char32_t c = decode(line, i);
        const std::size_t sec = section_of(at);
        const std::uint32_t script = detail::script_of(c);
        const auto& faces = chain(job.sections[sec].format.font.family);
        // A piece goes on in its face while that face is the first of the
        // family to have the character: a face without a space (as fonts
        // embedded in PDF files often are) takes the family's own face back
        // after the space, instead of leaving the rest to a fallback.
        if (!pieces.empty()) {
          Piece& p = pieces.back();
          const bool preferred = !faces.empty() && (faces.front() == p.face || engine.glyph_index(faces.front(), c) == 0);
          if (p.section == sec && (script == 0 || p.script == 0 || p.script == script) && preferred &&
              engine.glyph_index(p.face, c) != 0) {
            p.to = i;
            // Spaces and punctuation join any script. A piece that began with an opening bracket
            // has script 0 and takes the script of the first letter that follows.
            if (p.script == 0) p.script = script;
            continue;
          }
        }
        // When no face has the character the first one stands in and yields its missing glyph. An
        // empty family leaves -1, and such a piece is skipped below without taking any room.
        int face = faces.empty() ? -1 : faces.front();
        for (int f : faces)
          if (engine.glyph_index(f, c) != 0) {
            face = f;
            break;
          }
        // Reached with a match when no face has the character: neighbours that are all missing
        // stay in one piece instead of one piece each.
        if (!pieces.empty() && pieces.back().section == sec && pieces.back().face == face &&
            (script == 0 || pieces.back().script == 0 || pieces.back().script == script)) {
          pieces.back().to = i;
          continue;
        }
        pieces.push_back({at, i, face, sec, script});
      }
      // Pieces were gathered in reading order, while the pen moves from left to right. The engine
      // already returns the glyphs inside each piece in visual order, so only the pieces are
      // turned round.
      if (run.rtl) std::reverse(pieces.begin(), pieces.end());
      for (const Piece& p : pieces) {
        if (p.face < 0) continue;
        const LayoutSection& s = job.sections[p.section];
        note_metrics(p.section);
        // Applied only where the section really begins, not where it goes on in a wrapped row. The
        // last test leaves out the overflow mark, whose byte b may be the start of the next
        // section.
        if (s.leading_space > 0.0f && job_byte(p.from) == s.byte_start && p.from < own) pen += s.leading_space;
        const float em = em_px(s.format.font);
        // Glyph sizes are kept in quarter pixels so that near sizes share atlas slots: 11.2 gives
        // 44.8, rounded to 45, and glyph() rasterises at 11.25. Advances still come from the exact
        // size.
        const int size_q = static_cast<int>(std::lround(em * 4.0f));
        const std::vector<detail::RunGlyph> shaped = engine.shape(p.face, line, p.from, p.to, run.rtl, p.script, em);
        const float spacing = std::isfinite(s.format.letter_spacing) ? s.format.letter_spacing : 0.0f;
        for (std::size_t gi = 0; gi < shaped.size(); ++gi) {
          const detail::RunGlyph& g = shaped[gi];
          // Spacing goes between characters, not between the glyphs of one
          // (combining marks share their base's cluster), and not before
          // the row's first character.
          if (spacing != 0.0f && !row.glyphs.empty() && (gi == 0 || shaped[gi - 1].cluster != g.cluster))
            pen += spacing;
          bool missing = g.glyph == 0;
          std::uint32_t glyph = g.glyph;
          float advance = g.advance;
          if (missing) {
            if (const std::optional<float> blank = blank_advance(p.face, line, g.cluster, em)) {
              missing = false;
              glyph = engine.glyph_index(p.face, U' ');
              advance = *blank;
            }
          }
          // The character leaves neither a glyph nor a gap, as the pen does not move.
          if (missing && missing_policy == MissingGlyph::Nothing) continue;
          PlacedGlyph pg;
          pg.key = {p.face, glyph, size_q};
          pg.x = pen;
          pg.dx = g.x_offset;
          // The engine measures y upwards, while rows are stacked with y growing downwards.
          pg.dy = -g.y_offset;
          pg.advance = advance;
          pg.cluster = static_cast<std::uint32_t>(job_byte(g.cluster));
          pg.section = static_cast<std::uint16_t>(p.section);
          pg.rtl = run.rtl;
          pg.missing = missing;
          row.glyphs.push_back(pg);
          pen += advance;
        }
      }
    }
    row.ascent = max_ascent;
    row.rect = Rect::from_min_size({0, 0}, {pen, max_ascent + max_descent});
    return row;
  }

  // Measures by shaping the candidate row in full, because kerning, ligatures and joined letters
  // make the width differ from a sum over single characters. The row is thrown away afterwards, so
  // callers search by halving to keep these calls few.
  float width_of(const LayoutJob& job, std::size_t a, std::size_t b, bool rtl, std::string_view overflow) {
    return shape_row(job, a, b, rtl, overflow).rect.width();
  }

  // The largest position of `candidates` (ascending) for which `fits` holds, if any.
  template <typename Fits>
  static std::optional<std::size_t> largest(const std::vector<std::size_t>& candidates, Fits fits) {
    // Halving assumes that once a candidate fails, all later ones do. For candidates 3, 6 and 9 of
    // which 3 and 6 fit: 6 is tried and fits, 9 fails, and 6 is returned. lo counts the candidates
    // taken to fit, so 0 means none.
    std::size_t lo = 0, hi = candidates.size();
    while (lo < hi) {
      std::size_t mid = (lo + hi) / 2;
      if (fits(candidates[mid])) lo = mid + 1;
      else hi = mid;
    }
    if (lo == 0) return std::nullopt;
    return candidates[lo - 1];
  }

  // Moves b back over white space at the end of text[a, b), never past a. Continuation bytes of
  // UTF-8 are stepped over first, so a wide space of three bytes is removed whole.
  std::size_t trim_end(std::string_view text, std::size_t a, std::size_t b) const {
    while (b > a) {
      std::size_t p = b - 1;
      while (p > a && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) --p;
      std::size_t q = p;
      if (!is_space(decode(text, q))) break;
      b = p;
    }
    return b;
  }

  // Spreads the row to `width`: the room left is shared out evenly after
  // each of its spaces, in visual order. A row without spaces stays as it is.
  static void justify_row(std::string_view text, GalleyRow& row, float width) {
    const float room = width - row.rect.width();
    if (room <= 0.0f) return;
    auto space_at = [&](const PlacedGlyph& g) {
      std::size_t i = g.cluster;
      return i < text.size() && is_space(decode(text, i));
    };
    std::size_t spaces = 0;
    for (const PlacedGlyph& g : row.glyphs) spaces += space_at(g) ? 1 : 0;
    if (spaces == 0) return;
    // A row 90 wide spread to 100 with two spaces gets 5 after each.
    const float step = room / static_cast<float>(spaces);
    float shift = 0.0f;
    for (PlacedGlyph& g : row.glyphs) {
      g.x += shift;
      if (space_at(g)) {
        // The space itself grows, rather than leaving a gap behind it, so caret positions still
        // join up from glyph to glyph.
        g.advance += step;
        shift += step;
      }
    }
    row.rect = Rect::from_min_size(row.rect.min, {width, row.rect.height()});
  }

  // Cuts the row [a, b) so that it and the overflow mark fit.
  GalleyRow elide(const LayoutJob& job, std::size_t a, std::size_t b, bool rtl) {
    const float max_w = job.wrap.max_width;
    const std::string& mark = job.wrap.overflow_character;
    std::vector<std::size_t> cuts;
    for (std::size_t i = a; i < b;) {
      i = std::min(next_char(job.text, i), b);
      cuts.push_back(i);
    }
    auto fits = [&](std::size_t c) { return width_of(job, a, c, rtl, mark) <= max_w; };
    std::size_t cut = largest(cuts, fits).value_or(a);
    GalleyRow row = shape_row(job, a, cut, rtl, mark);
    row.elided = true;
    return row;
  }

  // Takes the job by value, because the sections are put in order here while the cache must keep
  // the job as it was asked for.
  std::shared_ptr<const Galley> lay_out(LayoutJob job) {
    auto g = std::make_shared<Galley>();
    // Runs must cover the text in order; a job without runs uses the default format.
    if (job.sections.empty()) job.sections.push_back({0, job.text.size(), 0.0f, TextFormat{}});
    for (LayoutSection& s : job.sections) {
      s.byte_start = std::min(s.byte_start, job.text.size());
      s.byte_end = std::clamp(s.byte_end, s.byte_start, job.text.size());
    }
    std::stable_sort(job.sections.begin(), job.sections.end(),
                     [](const LayoutSection& x, const LayoutSection& y) { return x.byte_start < y.byte_start; });
    // From here on the text is read through the galley's own copy, which the rows' byte offsets
    // refer to.
    g->job = std::move(job);
    const LayoutJob& j = g->job;
    const float max_w = j.wrap.max_width;
    const std::size_t max_rows = j.wrap.max_rows;
    const std::string_view text = j.text;

    std::vector<GalleyRow> rows;
    std::vector<bool> wrapped;  // per row: it ended where the text wrapped
    bool stop = false;
    // The test allows p0 to equal the size, so empty text gives one empty row and text ending in a
    // line break gives an empty last row for the caret.
    for (std::size_t p0 = 0; p0 <= text.size() && !stop;) {
      std::size_t nl = text.find('\n', p0);
      std::size_t p1 = nl == std::string_view::npos ? text.size() : nl;
      // The carriage return of a CRLF pair stays out of the row, so it is neither shaped nor
      // measured.
      std::size_t shown_end = (p1 > p0 && text[p1 - 1] == '\r') ? p1 - 1 : p1;
      if (max_rows && rows.size() == max_rows) {
        // More text than rows: the last row ends with the overflow mark.
        GalleyRow& last = rows.back();
        last = elide(j, last.byte_start, last.byte_end, last.rtl);
        g->elided = true;
        break;
      }
      // Settled once for the paragraph, so each wrapped row keeps its direction even if the row
      // itself starts with text of the other one.
      const bool rtl = detail::bidi_order(text.substr(p0, shown_end - p0)).rtl;
      std::size_t start = p0;
      for (;;) {
        GalleyRow whole = shape_row(j, start, shown_end, rtl, {});
        if (whole.rect.width() <= max_w) {
          rows.push_back(std::move(whole));
          break;
        }
        // This is the last row allowed and the text does not fit in it, so the rest of the
        // paragraph is cut here and later paragraphs are left out.
        if (max_rows && rows.size() + 1 == max_rows) {
          rows.push_back(elide(j, start, shown_end, rtl));
          g->elided = true;
          stop = true;
          break;
        }
        std::optional<std::size_t> brk;
        std::size_t row_end = 0;
        if (!j.wrap.break_anywhere) {
          // Word starts after white space; the row ends before that space.
          std::vector<std::size_t> words;
          bool space = false;
          for (std::size_t i = start; i < shown_end;) {
            std::size_t at = i;
            bool s = is_space(decode(text, i));
            // For "hello big world" the candidates are 6 and 10. If "hello big" fits and the whole
            // does not, the break is 10, the row ends at 9 after trimming, and the next row starts
            // at "world".
            if (!s && space && at > start) words.push_back(at);
            space = s;
          }
          brk = largest(words, [&](std::size_t w) { return width_of(j, start, trim_end(text, start, w), rtl, {}) <= max_w; });
          if (brk) row_end = trim_end(text, start, *brk);
        }
        // Used when breaking anywhere was asked for, and also when the first word alone is wider
        // than the row.
        if (!brk) {
          std::vector<std::size_t> chars;
          for (std::size_t i = next_char(text, start); i < shown_end; i = next_char(text, i)) chars.push_back(i);
          // At least one character per row, so a narrow width still makes progress.
          brk = largest(chars, [&](std::size_t c) { return width_of(j, start, c, rtl, {}) <= max_w; })
                    .value_or(std::min(next_char(text, start), shown_end));
          row_end = *brk;
        }
        rows.push_back(shape_row(j, start, row_end, rtl, {}));
        // Rows added since the last wrap ended with their paragraph; growing the vector marks them
        // false, and only this row true. Justifying uses this to leave paragraph ends at their
        // natural width.
        wrapped.resize(rows.size());
        wrapped.back() = true;
        start = *brk;
        while (start < shown_end) {  // the next row starts at its first word
          std::size_t i = start;
          if (!is_space(decode(text, i))) break;
          start = i;
        }
        // Only white space was left after the break, so no empty row is made for it.
        if (start >= shown_end) break;
      }
      if (nl == std::string_view::npos) break;
      p0 = nl + 1;
    }

    // Stack the rows and align them.
    float content = 0.0f;
    for (const GalleyRow& r : rows) content = std::max(content, r.rect.width());
    // Centre and end alignment need a finite width to align in. Without one, rows are aligned
    // within the widest row.
    const float box = std::isfinite(max_w) && j.halign != Align::Start ? max_w : content;
    float y = 0.0f;
    Rect all = Rect::nothing();
    wrapped.resize(rows.size());
    for (std::size_t ri = 0; ri < rows.size(); ++ri) {
      GalleyRow& r = rows[ri];
      // Must come before the width is read below, since it widens the row and a full row then
      // needs no shift.
      if (j.justify && wrapped[ri] && !r.elided && std::isfinite(max_w)) justify_row(text, r, max_w);
      const float w = r.rect.width(), h = r.rect.height();
      float x = 0.0f;
      if (j.halign == Align::Center) x = (box - w) * 0.5f;
      else if (j.halign == Align::End) x = box - w;
      r.rect = Rect::from_min_size({x, y}, {w, h});
      y += h;
      all = all.unite(r.rect);
      for (const PlacedGlyph& pg : r.glyphs) g->missing_glyphs += pg.missing;
    }
    // The left side is 0 unless a row sticks out further: a row 120 wide centred in 100 starts at
    // -10. An end-aligned row of 60 in 100 starts at 40, yet the galley still begins at 0.
    g->rect = rows.empty() ? Rect::from_min_size({0, 0}, {0, 0}) : Rect::from_min_max({std::min(all.min.x, 0.0f), 0}, all.max);
    g->rows = std::move(rows);
    return g;
  }
};

Fonts::Fonts(FontDefinitions definitions, GlyphAtlas::Options atlas) : impl_(std::make_unique<Impl>(atlas)) {
  impl_->load(std::move(definitions));
}

// Gives the textures back, so a manager that was set must still be alive here, or have been
// replaced by null before.
Fonts::~Fonts() { impl_->drop_textures(); }

// Tries the face in an engine of its own, leaving the loaded fonts untouched.
bool Fonts::face_loads(const FontData& data) {
  if (!data.bytes || data.bytes->empty()) return false;
  detail::FontEngine engine;
  return engine.load(data).has_value();
}

void Fonts::set_definitions(FontDefinitions definitions) { impl_->load(std::move(definitions)); }
const FontDefinitions& Fonts::definitions() const { return impl_->defs; }
bool Fonts::has_family(const FontFamily& family) const {
  auto it = impl_->chains.find(family);
  return it != impl_->chains.end() && !it->second.empty();
}
void Fonts::set_missing_glyph(MissingGlyph policy) {
  if (policy == impl_->missing_policy) return;
  impl_->missing_policy = policy;
  // Kept galleys already contain, or lack, the missing-glyph boxes of the old policy.
  impl_->cache.clear();
}

// Only pixels change, not advances, so galleys stay cached. Anything that is not a finite positive
// number counts as 1, the unchanged mapping. With gamma 2, coverage 128 becomes 255 * (128 /
// 255)^2, about 64, while 0 and 255 stay as they are.
void Fonts::set_coverage_gamma(float gamma) {
  if (!(std::isfinite(gamma) && gamma > 0.0f)) gamma = 1.0f;
  Impl& m = *impl_;
  if (gamma == m.coverage_gamma) return;
  m.coverage_gamma = gamma;
  for (int c = 0; c < 256; ++c)
    m.coverage_map[static_cast<std::size_t>(c)] =
        static_cast<std::uint8_t>(std::lround(255.0 * std::pow(c / 255.0, static_cast<double>(gamma))));
  // Glyphs already in the atlas carry the old mapping: they are drawn anew.
  m.atlas = GlyphAtlas(m.atlas_options);
  // With the page list empty again, glyph() uploads the pages of the new atlas as they appear.
  m.drop_textures();
}

float Fonts::coverage_gamma() const { return impl_->coverage_gamma; }

// Marks a found galley as used in this frame, which keeps it through the next begin_frame(). The
// caller's shared pointer stays valid even after the cache lets go of the galley.
std::shared_ptr<const Galley> Fonts::layout(LayoutJob job) const {
  const std::uint64_t h = hash_job(job);
  auto [lo, hi] = impl_->cache.equal_range(h);
  for (auto it = lo; it != hi; ++it) {
    if (it->second.job == job) {
      it->second.last_frame = impl_->frame;
      return it->second.galley;
    }
  }
  // lay_out() gets a copy, so the job stored beside the galley still equals the one a later call
  // will bring.
  auto galley = impl_->lay_out(job);
  impl_->cache.emplace(h, Impl::Cached{std::move(job), galley, impl_->frame});
  return galley;
}

std::shared_ptr<const Galley> Fonts::layout_simple(std::string_view text, FontId font, Color32 color) const {
  return layout(LayoutJob::simple(text, TextFormat{std::move(font), color}));
}

// Looks through the same fallback chain as layout, but returns nothing when no face has the
// character instead of naming the first face.
std::optional<ResolvedGlyph> Fonts::resolve(const FontFamily& family, char32_t c) const {
  for (int f : impl_->chain(family))
    if (std::uint32_t g = impl_->engine.glyph_index(f, c); g != 0)
      return ResolvedGlyph{impl_->face_names[static_cast<std::size_t>(f)], g};
  return std::nullopt;
}

// Equals the height of a row set in this font alone, because em_px() scales the first face to fill
// the size. A row mixing fonts can be taller.
float Fonts::row_height(const FontId& font) const { return font.size; }

// Returns nothing for glyphs without ink, such as a space. Otherwise the rectangle is relative to
// the glyph's origin on the baseline, with y downwards, hence the negated top.
std::optional<Fonts::DrawnGlyph> Fonts::glyph(const GlyphKey& key) {
  Impl& m = *impl_;
  if (m.no_ink.contains(key)) return std::nullopt;
  const AtlasSlot* slot = m.atlas.find(key);
  if (!slot) {
    GlyphBitmap bm = m.engine.rasterize(key.face, key.glyph, static_cast<float>(key.size_q) / 4.0f);
    if (bm.width == 0 || bm.height == 0) {
      m.no_ink.insert(key);
      return std::nullopt;
    }
    if (m.coverage_gamma != 1.0f)
      for (std::uint8_t& a : bm.alpha) a = m.coverage_map[a];
    slot = m.atlas.insert(key, bm);
    if (!slot) {
      m.no_ink.insert(key);
      return std::nullopt;
    }
  }
  if (m.textures)
    while (static_cast<int>(m.page_textures.size()) < m.atlas.page_count()) {
      const int page = static_cast<int>(m.page_textures.size());
      // A new page is uploaded with its current content, so its dirty mark is cleared. Glyphs
      // added later to a page that has a texture wait for end_frame().
      m.page_textures.push_back(m.textures->upload(m.atlas.page(page)));
      m.atlas.clear_dirty(page);
    }
  const float side = static_cast<float>(m.atlas.page_side());
  DrawnGlyph out;
  out.texture = m.textures ? m.page_textures[static_cast<std::size_t>(slot->page)] : 0;
  // Texture coordinates are fractions of the page: with a side of 1024, a slot at x 512 and 16
  // wide spans 0.5 to 0.515625.
  out.uv = Rect::from_min_max({slot->x / side, slot->y / side},
                              {(slot->x + slot->width) / side, (slot->y + slot->height) / side});
  out.rect = Rect::from_min_size({static_cast<float>(slot->left), static_cast<float>(-slot->top)},
                                 {static_cast<float>(slot->width), static_cast<float>(slot->height)});
  return out;
}

const GlyphAtlas& Fonts::atlas() const { return impl_->atlas; }

bool Fonts::owns_texture(TextureId texture) const {
  const auto& t = impl_->page_textures;
  // 0 is what glyph() hands out when there is no texture manager, so it never counts as owned.
  return texture != 0 && std::find(t.begin(), t.end(), texture) != t.end();
}

// The old textures are forgotten, not freed. The atlas keeps its glyphs, and the next glyph() that
// draws something uploads all its pages to the new manager.
void Fonts::set_texture_manager(TextureManager* textures) {
  impl_->page_textures.clear();  // they belonged to the previous manager
  impl_->textures = textures;
}

void Fonts::begin_frame() {
  Impl& m = *impl_;
  // Advanced before the cache is swept. A galley last used in frame 4 survives the start of frame
  // 5 and goes at the start of frame 6 unless frame 5 asked for it.
  ++m.frame;
  m.atlas.begin_frame();
  // Galleys not asked for in the last frame are laid out again when needed.
  std::erase_if(m.cache, [&](const auto& e) { return e.second.last_frame + 1 < m.frame; });
}

// Sends only pages changed since their last upload, so several new glyphs on one page cost one
// update.
void Fonts::end_frame() {
  Impl& m = *impl_;
  if (!m.textures) return;
  for (int p = 0; p < static_cast<int>(m.page_textures.size()); ++p)
    if (m.atlas.page_dirty(p)) {
      m.textures->update(m.page_textures[static_cast<std::size_t>(p)], m.atlas.page(p));
      m.atlas.clear_dirty(p);
    }
}

std::size_t Fonts::cached_galleys() const { return impl_->cache.size(); }

}  // namespace weft_ui::tk
