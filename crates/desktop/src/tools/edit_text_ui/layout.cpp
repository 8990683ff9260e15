/*
 * Turns the text being edited into positioned rows that sit where the page's own text does. Page
 * fonts are registered with the toolkit first and arrive on the next frame, so fonts_pending tells
 * whether some are still on their way. editor_galley drives the rest: editor_job builds styled
 * sections from the source lines, lay_out_by_line lays them out, and the rows are then moved onto
 * the source baselines. Comparing the editor's look with its applied look lets untouched
 * properties keep the source style. Page coordinates grow upwards and the galley's downwards,
 * hence the distances from the block's top.
 */
#include "quarn_desktop/tools/edit_text_ui/layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quarn_engine/document.hpp"
#include "quarn_engine/text_editor_fonts.hpp"
#include "quarn_fonts/embedding.hpp"
#include "text_bytes.hpp"
#include "quarn_platform/ascii.hpp"

namespace quarn_desktop::tools::edit_text_ui::layout {

namespace types = quarn_edit::added::types;

namespace {

bool contains_any(std::string_view s, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (s.find(w) != std::string_view::npos) return true;
  return false;
}

// Courier is tested first, so bold Courier gets the plain monospace family. Times and Helvetica
// share the proportional one.
tk::FontFamily ui_family(const AddedText& look) {
  if (look.family == types::Family::Courier) return tk::FontFamily::monospace();
  if (look.bold) return tk::FontFamily::named("semibold");
  return tk::FontFamily::proportional();
}

// Rows and spans name source lines by index, and the list can be shorter than they expect, for
// instance empty when the page's lines could not be read. Callers take null as no line.
const TextLine* line_at(const Paragraph& p, std::size_t index) {
  return index < p.lines.size() ? &p.lines[index] : nullptr;
}

constexpr float kRowWidthSlack = 0.5f;  // screen points

// Text, look and extras must all match what was last applied; a single changed character brings
// wrapping back for the whole text.
bool unchanged_layout(const LineEditor& e, std::string_view text) {
  return text == e.applied_text && e.look == e.applied_look && e.extras == e.applied_extras;
}

}  // namespace

// Maps a font name to one of three standard families by words found in its lowercase form. The
// order matters: sans is tested before serif because sans-serif holds both words, and a name with
// no known word falls to Helvetica. Bold and italic can come from the flags or from the name.
AddedText source_look(std::string_view font_name, double size, std::array<double, 3> color, bool bold, bool italic) {
  const std::string name = quarn_platform::ascii::lower(font_name);
  AddedText out;
  if (contains_any(name, {"courier", "mono", "consolas", "menlo", "monaco", "lucida console"}))
    out.family = types::Family::Courier;
  else if (contains_any(name, {"sans"}))
    out.family = types::Family::Helvetica;
  else if (contains_any(name, {"times", "serif", "roman", "cambria", "georgia", "palatino", "garamond"}))
    out.family = types::Family::Times;
  else
    out.family = types::Family::Helvetica;
  out.bold = bold || contains_any(name, {"bold", "black", "heavy", "semibold", "demi"});
  out.italic = italic || contains_any(name, {"italic", "oblique", "slanted"});
  // Sizes are rounded to a tenth, so 11.96 becomes 12.0.
  out.size = std::round(size * 10.0) / 10.0;
  out.color = color;
  out.align = types::Align::Left;
  out.char_spacing = 0;
  return out;
}

// Registers the font programs under generated names and returns a map from font resource to that
// name, which is also the family name that editor_job asks for. It starts from the upcoming
// definitions rather than the current ones, so changes already waiting for the next frame survive.
// A font without a program or with an unreadable one is missing from the map.
std::map<std::string, std::string> install_fonts(tk::Context& ctx, std::span<const SourceFont> fonts) {
  std::map<std::string, std::string> map;
  tk::FontDefinitions defs = ctx.upcoming_font_definitions();
  // Faces of an earlier call go first: their names are numbered from 0 as well and would mix with
  // the new ones.
  std::erase_if(defs.font_data, [](const auto& e) { return e.first.starts_with(kSourcePrefix); });
  std::erase_if(defs.families, [](const auto& e) { return e.first.name.starts_with(kSourcePrefix); });
  // Only faces the font engine reads reach the toolkit; a broken embedded
  // program is skipped and its text keeps the interface fonts.
  std::vector<const SourceFont*> kept;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    const SourceFont& f = fonts[i];
    if (!f.program) continue;
    const tk::FontData data = tk::FontData::from_shared(f.program);
    if (!tk::Fonts::face_loads(data)) continue;
    const std::string name = std::string(kSourcePrefix) + std::to_string(i);
    defs.font_data.insert_or_assign(name, data);
    map.insert_or_assign(f.resource, name);
    kept.push_back(&f);
  }
  // With nothing usable the context's definitions stay as they were, including source faces from
  // an earlier call.
  if (map.empty()) return map;
  const std::vector<std::string> ui = defs.families[tk::FontFamily::proportional()];
  for (const SourceFont* f : kept) {
    const auto own = map.find(f->resource);
    if (own == map.end()) continue;
    // The chain holds the font's own face, then other resources with the same face key, then the
    // interface fonts. Embedded subsets of one face often hold different characters, so a typed
    // letter missing from one may be found in a sibling before the interface fonts step in.
    std::vector<std::string> chain{own->second};
    const std::string key = quarn_fonts::embedding::face_key(f->face);
    for (const SourceFont* other : kept) {
      if (other->resource == f->resource || quarn_fonts::embedding::face_key(other->face) != key) continue;
      if (auto it = map.find(other->resource); it != map.end()) chain.push_back(it->second);
    }
    chain.insert(chain.end(), ui.begin(), ui.end());
    defs.families.insert_or_assign(tk::FontFamily::named(own->second), std::move(chain));
  }
  ctx.set_font_definitions_next_frame(std::move(defs));
  return map;
}

std::map<std::string, std::string> install_source_fonts(tk::Context& ctx,
                                                        const quarn_engine::document::Document* document,
                                                        std::size_t page) {
  // A missing document or a failed listing gives an empty map, which editor_job treats as having
  // no page fonts.
  if (!document) return {};
  auto listed = quarn_engine::document::text_editor_fonts(*document, page);
  if (!listed) return {};
  std::vector<SourceFont> fonts;
  fonts.reserve(listed->size());
  for (auto& f : *listed)
    fonts.push_back({f.resource, f.face, std::make_shared<const std::vector<std::uint8_t>>(std::move(f.program))});
  return install_fonts(ctx, fonts);
}

// True while some family of the editor is defined for the next frame but unknown to the current
// fonts. A family absent from both does not count, so one that was dropped cannot keep this true.
bool fonts_pending(const tk::Context& ctx, const LineEditor& editor) {
  const auto& upcoming = ctx.upcoming_font_definitions().families;
  return std::any_of(editor.source_fonts.begin(), editor.source_fonts.end(), [&](const auto& f) {
    const tk::FontFamily family = tk::FontFamily::named(f.second);
    return !ctx.fonts().has_family(family) && upcoming.contains(family);
  });
}

// Builds the layout job: a single section without a paragraph, else one per edited span, styled
// from the span's source line with the user's changes laid over it. scale turns page units into
// screen points. A span whose source line is unknown adds no section.
tk::LayoutJob editor_job(const tk::Context& ctx, const LineEditor& e, std::string_view text, float scale,
                         float wrap_width) {
  tk::LayoutJob job;
  job.text = std::string(text);
  // A row laid out to its source line's width can come out a rounding
  // error wider than the paragraph's box, which is that width: half a pixel
  // of room keeps such rows whole instead of wrapping their last word (and
  // moving every later row onto the wrong baseline) once the text changes.
  job.wrap.max_width =
      unchanged_layout(e, text) ? std::numeric_limits<float>::infinity() : wrap_width + kRowWidthSlack;
  job.wrap.max_rows = 0;
  job.wrap.overflow_character = "\xE2\x80\xA6";
  job.halign = tk::Align::Start;
  // Without a source paragraph display_size is used as it stands and scale plays no part.
  if (!e.paragraph) {
    tk::TextFormat f;
    f.font = tk::FontId{e.display_size, ui_family(e.look)};
    f.color = bytes::opaque(e.look.color);
    f.italics = e.look.italic;
    job.sections.push_back({0, job.text.size(), 0.0f, f});
    return job;
  }
  const Paragraph& p = *e.paragraph;
  const TextBlock& block = p.block;

  // A paragraph whose rows start at different places but share one centre
  // is centred.
  if (block.rows.size() >= 2) {
    // lo and hi take in the left edges of the rows' first lines. In a 12-point block, edges at 100
    // and 107 differ by 7, more than 6, so the centre test runs; rows from 100 to 300 and from 107
    // to 293 both centre on 200, and with the block at 100 to 300 the job is centred.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto& row : block.rows)
      if (!row.empty())
        if (const TextLine* l = line_at(p, row.front())) {
          lo = std::min(lo, l->rect[0]);
          hi = std::max(hi, l->rect[0]);
        }
    if (hi - lo > 0.5 * block.size) {
      const double centre = (block.rect[0] + block.rect[2]) / 2;
      bool all = true;
      for (const auto& row : block.rows) {
        double left = std::numeric_limits<double>::infinity(), right = -left;
        for (std::size_t i : row)
          if (const TextLine* l = line_at(p, i)) {
            left = std::min(left, l->rect[0]);
            right = std::max(right, l->rect[2]);
          }
        // The tests are negated so that NaN fails them. A row with no known line keeps left at
        // infinity and fails too.
        if (!(left <= right) || !(std::abs((left + right) / 2 - centre) < block.size)) all = false;
      }
      if (all) job.halign = tk::Align::Center;
    }
  }

  const float sane_scale = std::isfinite(scale) && scale > 0 ? scale : 1.0f;
  for (const auto& span : block.edited_spans(text)) {
    const TextLine* line = line_at(p, span.line);
    if (!line) continue;
    // The source line's own look is the starting point, and fields are replaced where look differs
    // from applied_look. Making a paragraph of two colours bold therefore keeps both colours.
    AddedText look = source_look(line->font, line->size, line->color, line->bold, line->italic);
    double size = line->size;
    // Set once family, weight or slant departs from the source: the page font then no longer
    // applies, and the source width says nothing about the new face. Changes of size or colour
    // leave it as it is.
    bool style_override = e.standard_font_set;
    if (e.look.family != e.applied_look.family || e.standard_font_set) {
      look.family = e.look.family;
      style_override = true;
    }
    if (e.look.bold != e.applied_look.bold) {
      look.bold = e.look.bold;
      style_override = true;
    }
    if (e.look.italic != e.applied_look.italic) {
      look.italic = e.look.italic;
      style_override = true;
    }
    if (e.look.color != e.applied_look.color) look.color = e.look.color;
    if (e.look.size != e.applied_look.size) size = e.look.size;

    tk::FontFamily family = ui_family(look);
    bool page_font = false;
    if (!style_override && !e.source_fonts.empty())
      if (auto it = e.source_fonts.find(line->font_resource); it != e.source_fonts.end()) {
        family = tk::FontFamily::named(it->second);
        page_font = true;
      }
    const float on_screen = std::clamp(static_cast<float>(size) * sane_scale, 1.0f, 300.0f);

    float spacing = 0.0f;
    if (!style_override) {
      tk::TextFormat measure{tk::FontId{on_screen, family}, tk::Color32::black()};
      const auto measured = ctx.fonts().layout(tk::LayoutJob::simple(line->text, measure));
      const double target =
          (line->rect[2] - line->rect[0]) * size / std::max(line->size, 0.01) * sane_scale;
      const double n = static_cast<double>(bytes::char_count(line->text));
      spacing = static_cast<float>((target - measured->size().x) / std::max(n - 1.0, 1.0));
      if (!std::isfinite(spacing)) spacing = 0.0f;
    }
    tk::TextFormat format;
    format.font = tk::FontId{on_screen, family};
    format.color = bytes::opaque(look.color);
    format.underline = e.extras.underline;
    format.letter_spacing = spacing + static_cast<float>(e.extras.char_spacing) * sane_scale;
    // A page font draws its own slant; leaning it again would double it.
    format.italics = look.italic && !page_font;
    tk::LayoutSection section;
    // A span that leaves the text or cuts through a character becomes an empty section, placed at
    // the nearest character boundary at or before its start.
    if (span.start <= span.end && span.end <= text.size() && bytes::boundary(text, span.start) && bytes::boundary(text, span.end)) {
      section.byte_start = span.start;
      section.byte_end = span.end;
    } else {
      section.byte_start = section.byte_end = span.start <= text.size() ? span.start : text.size();
      while (section.byte_start > 0 && !bytes::boundary(text, section.byte_start)) --section.byte_start;
      section.byte_end = section.byte_start;
    }
    section.format = format;
    job.sections.push_back(section);
  }
  return job;
}

// Lays out each newline-separated line on its own, then shifts byte offsets, glyph clusters and
// section numbers back, so the result reads against the whole job. A job with no sections, a row
// limit, another alignment or no newline goes to the toolkit in one piece.
std::shared_ptr<const tk::Galley> lay_out_by_line(const tk::Context& ctx, tk::LayoutJob job) {
  if (job.sections.empty() || job.wrap.max_rows != 0 || job.halign != tk::Align::Start ||
      job.text.find('\n') == std::string::npos)
    return ctx.fonts().layout(std::move(job));
  // The sections as the toolkit orders them: the glyphs' section numbers
  // index this list.
  for (tk::LayoutSection& s : job.sections) {
    s.byte_start = std::min(s.byte_start, job.text.size());
    s.byte_end = std::clamp(s.byte_end, s.byte_start, job.text.size());
  }
  std::stable_sort(job.sections.begin(), job.sections.end(),
                   [](const tk::LayoutSection& x, const tk::LayoutSection& y) { return x.byte_start < y.byte_start; });
  // The section a byte takes: the last one starting at or before it.
  const auto section_at = [&](std::size_t byte) -> std::size_t {
    // upper_bound finds the first section starting after the byte, and the one before it is
    // wanted. With starts 0, 4 and 9, byte 6 gives section 1; a byte ahead of them all gives 0.
    auto it = std::upper_bound(job.sections.begin(), job.sections.end(), byte,
                               [](std::size_t b, const tk::LayoutSection& x) { return b < x.byte_start; });
    return it == job.sections.begin() ? 0 : static_cast<std::size_t>(it - job.sections.begin()) - 1;
  };

  auto g = std::make_shared<tk::Galley>();
  float y = 0.0f;
  tk::Rect all = tk::Rect::nothing();
  const std::string_view text = job.text;
  // Two letters, a newline and two letters give the ranges 0 to 2 and 3 to 5. The loop ends when
  // no newline is left, not at the end of the text, so a trailing newline is followed by one more,
  // empty line.
  for (std::size_t p0 = 0;;) {
    const std::size_t nl = text.find('\n', p0);
    const std::size_t p1 = nl == std::string_view::npos ? text.size() : nl;
    // The line alone, with the sections its bytes take, renumbered from it.
    tk::LayoutJob line;
    line.text = std::string(text.substr(p0, p1 - p0));
    line.wrap = job.wrap;
    line.halign = job.halign;
    std::vector<std::size_t> index;  // a line section's number in the whole job
    const std::size_t first = section_at(p0);
    index.push_back(first);
    line.sections.push_back(job.sections[first]);
    for (std::size_t k = first + 1; k < job.sections.size() && job.sections[k].byte_start < p1; ++k) {
      if (job.sections[k].byte_start <= p0) continue;
      index.push_back(k);
      line.sections.push_back(job.sections[k]);
    }
    for (std::size_t k = 0; k < line.sections.size(); ++k) {
      tk::LayoutSection& s = line.sections[k];
      if (k == 0 && s.byte_start < p0) s.leading_space = 0.0f;  // its start lies on an earlier line
      // Ranges move from text offsets to line offsets: in a line of bytes 5 to 12, a section over
      // 2 to 9 becomes 0 to 4. The first section is pinned to 0 so that the line's opening bytes
      // have a format.
      s.byte_start = k == 0 ? 0 : s.byte_start - p0;
      s.byte_end = std::clamp(s.byte_end, p0, p1) - p0;
      s.byte_end = std::max(s.byte_end, s.byte_start);
    }
    const std::shared_ptr<const tk::Galley> part = ctx.fonts().layout(std::move(line));
    // Rows are copied, because the line's galley is shared and const while their offsets must
    // change.
    for (tk::GalleyRow row : part->rows) {
      row.byte_start += p0;
      row.byte_end += p0;
      for (tk::PlacedGlyph& pg : row.glyphs) {
        pg.cluster += static_cast<std::uint32_t>(p0);
        // index turns the line's section number into its place in the whole job, which is the job
        // the result carries.
        pg.section = static_cast<std::uint16_t>(index.at(pg.section));
        g->missing_glyphs += pg.missing;
      }
      const float w = row.rect.width(), h = row.rect.height();
      // Rows come back placed within their own line's galley, so they are stacked again under a
      // running y.
      row.rect = tk::Rect::from_min_size({0.0f, y}, {w, h});
      y += h;
      all = all.unite(row.rect);
      g->rows.push_back(std::move(row));
    }
    if (nl == std::string_view::npos) break;
    p0 = nl + 1;
  }
  g->rect = g->rows.empty() ? tk::Rect::from_min_size({0, 0}, {0, 0})
                            : tk::Rect::from_min_max({std::min(all.min.x, 0.0f), 0}, all.max);
  // The move has to wait until here: text is a view into job.text, and the loop reads
  // job.sections.
  g->job = std::move(job);
  return g;
}

// Places the laid-out rows over the source: row k takes the baseline and box of anchor k, and rows
// beyond the anchors step down from the last one by pitch. Without a paragraph or a known source
// row, the plain layout is returned.
std::shared_ptr<const tk::Galley> editor_galley(const tk::Context& ctx, const LineEditor& e, std::string_view text,
                                                float scale, float box_width) {
  tk::LayoutJob job = editor_job(ctx, e, text, scale, box_width);
  // The alignment is remembered and set back to Start, because lay_out_by_line splits Start jobs
  // alone and the left edges are worked out below.
  const bool centred = job.halign == tk::Align::Center;
  job.halign = tk::Align::Start;
  // Line by line, so that a keystroke lays out only the line it changes:
  // the others come from the toolkit's layout cache.
  std::shared_ptr<const tk::Galley> laid = lay_out_by_line(ctx, std::move(job));
  if (!e.paragraph) return laid;
  const Paragraph& p = *e.paragraph;
  const TextBlock& block = p.block;

  // A source row in page units: its first line's baseline and the union of its lines' boxes, from
  // which ascent, descent and indent follow.
  struct Anchor {
    double baseline = 0;
    std::array<double, 4> box{};
  };
  std::vector<Anchor> anchors;
  for (const auto& row : block.rows) {
    if (row.empty()) continue;
    const TextLine* first = line_at(p, row.front());
    if (!first) continue;
    Anchor a;
    a.baseline = first->start.y;
    a.box = {first->rect[0], first->rect[1], first->rect[2], first->rect[3]};
    for (std::size_t i : row)
      if (const TextLine* l = line_at(p, i)) {
        a.box[0] = std::min(a.box[0], l->rect[0]);
        a.box[1] = std::min(a.box[1], l->rect[1]);
        a.box[2] = std::max(a.box[2], l->rect[2]);
        a.box[3] = std::max(a.box[3], l->rect[3]);
      }
    anchors.push_back(a);
  }
  if (anchors.empty()) return laid;

  // The step for rows past the last anchor, in page units. An explicit line spacing sets it;
  // otherwise the guesses below hold until two source rows give a measured distance.
  double pitch = 0;
  if (e.extras.line_spacing > 0) {
    pitch = e.extras.line_spacing * e.look.size;
  } else {
    const TextLine* first = block.lines.empty() ? nullptr : line_at(p, block.lines.front());
    // A 10-point single line steps by 15 once the text holds a newline, by its scaled leading if
    // it has one, and by 12 otherwise.
    if (block.lines.size() == 1) {
      if (text.find('\n') != std::string_view::npos) pitch = 1.5 * block.size;
      else if (first && first->state.leading > 0) pitch = first->state.leading * first->y_scale;
      else pitch = 1.2 * (first ? first->size : block.size);
    } else {
      pitch = 1.5 * block.size;
    }
    // Searches from the end, so the spacing nearest to the added rows wins. Baselines at 700 and
    // 686 give 14, which puts the first added row at 672 and the next at 658.
    for (std::size_t k = anchors.size(); k-- > 1;) {
      const double d = anchors[k - 1].baseline - anchors[k].baseline;
      if (d != 0) {
        pitch = std::abs(d);
        break;
      }
    }
  }
  // A changed size scales the rows' ascent and descent but not the distance between anchored
  // baselines: going from 12 to 18 gives 1.5.
  const double ratio = e.look.size == e.applied_look.size ? 1.0 : e.look.size / std::max(e.applied_look.size, 0.01);
  const double s = scale;
  const double top = block.rect[3];
  const double box_w = box_width;

  auto g = std::make_shared<tk::Galley>(*laid);
  std::size_t hard_line = 0;
  tk::Rect all = tk::Rect::nothing();
  for (std::size_t k = 0; k < g->rows.size(); ++k) {
    tk::GalleyRow& row = g->rows[k];
    const Anchor& a = k < anchors.size() ? anchors[k] : anchors.back();
    double baseline = a.baseline;
    if (k >= anchors.size()) baseline -= static_cast<double>(k - anchors.size() + 1) * pitch;
    // With the block's top at 700, a baseline at 690, a box top at 699 and scale 2, ascent is 18
    // and the row starts at 20 - 18 = 2.
    const double ascent = (a.box[3] - a.baseline) * s * ratio;
    const double descent = (a.baseline - a.box[1]) * s * ratio;
    const double row_top = (top - baseline) * s - ascent;
    const double row_w = row.rect.width();
    std::optional<types::Align> align;
    // aligns is indexed by hard line, not by row, so the rows of a wrapped line share one entry. A
    // list that is too short or an empty entry falls through to the centred case or the source
    // indent.
    if (hard_line < e.look.aligns.size()) align = e.look.aligns[hard_line];
    double left = 0;
    if (align) {
      switch (*align) {
        case types::Align::Left:
        case types::Align::Justify: left = 0; break;
        case types::Align::Center: left = std::max(box_w - row_w, 0.0) / 2; break;
        case types::Align::Right: left = std::max(box_w - row_w, 0.0); break;
      }
    } else if (centred) {
      // There is no floor at 0 here, unlike above, so a row wider than the box overhangs both
      // sides equally.
      left = (box_w - row_w) / 2;
    } else {
      left = (a.box[0] - block.rect[0]) * s;
    }
    const float height = static_cast<float>(std::max(ascent + descent, 1.0));
    row.ascent = static_cast<float>(ascent);
    row.rect = tk::Rect::from_min_size({static_cast<float>(left), static_cast<float>(row_top)},
                                       {static_cast<float>(row_w), height});
    all = all.unite(row.rect);
    // A row that ends right before a newline closes its hard line; a row ended by wrapping leaves
    // the counter alone.
    if (row.byte_end < text.size() && text[row.byte_end] == '\n') ++hard_line;
  }
  g->rect = g->rows.empty() ? tk::Rect::from_min_size({0, 0}, {0, 0})
                            : tk::Rect::from_min_max({0, 0}, {std::max(all.max.x, 0.0f), std::max(all.max.y, 0.0f)});
  return g;
}

}  // namespace quarn_desktop::tools::edit_text_ui::layout
