/*
 * Covers a paragraph editor from the pointer hit on a block to the edit handed to the engine.
 * open_editor fills a LineEditor whose look, extras and text each have an applied twin; style
 * reports where they differ, and finished_edit yields nothing when there is no difference. applied
 * makes the present state the new twin, so comparison starts afresh. selection_formatting and
 * font_shown describe the same state for display, and copy_style keeps its style in the context's
 * memory.
 */
#include "quarn_desktop/tools/edit_text_ui/line_editor.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/shortcuts/shortcuts.hpp"
#include "quarn_desktop/tools/edit_text_ui/layout.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_platform/ascii.hpp"
#include "text_bytes.hpp"

namespace quarn_desktop::tools::edit_text_ui {

namespace blocks = quarn_edit::text::blocks;
namespace types = quarn_edit::added::types;

namespace {

// A line without an alignment of its own still needs a byte, so that entry n keeps meaning line n.
std::uint8_t align_byte(std::optional<types::Align> a) {
  return a ? static_cast<std::uint8_t>(*a) : blocks::kNoAlign;
}

std::vector<std::uint8_t> align_bytes(const AlignList& list) {
  std::vector<std::uint8_t> out;
  out.reserve(list.size());
  for (const auto& a : list) out.push_back(align_byte(a));
  return out;
}

// Helvetica leaves the switch and shares the last return with values outside the enum.
std::string_view standard_name(types::Family f) {
  switch (f) {
    case types::Family::Times: return "Times";
    case types::Family::Courier: return "Courier";
    case types::Family::Helvetica: break;
  }
  return "Helvetica";
}

double round_tenth(double v) { return std::round(v * 10.0) / 10.0; }

// Names a source line's font by the closest match: resource key, then display name without the
// subset prefix, then a standard family found by a word in the name, then the bare name. ArialMT,
// if not listed, contains arial, and source_look sends it to Helvetica, so Helvetica is shown.
std::string line_label(const TextLine& line, std::span<const EditorFont> fonts) {
  for (const EditorFont& f : fonts)
    if (f.key == line.font_resource) return f.display;
  const std::string_view stripped = strip_subset(line.font);
  for (const EditorFont& f : fonts)
    if (f.display == stripped) return f.display;
  const std::string lower = quarn_platform::ascii::lower(stripped);
  for (std::string_view word : {"times", "serif", "roman", "courier", "helvetica", "arial"})
    if (lower.find(word) != std::string::npos) {
      const AddedText look = layout::source_look(line.font, line.size, line.color, line.bold, line.italic);
      return std::string(standard_name(look.family));
    }
  if (stripped.empty()) return i18n::t("Keep source fonts");
  return std::string(stripped);
}

}  // namespace

std::string_view strip_subset(std::string_view name) {
  // A subset prefix is six capitals and a plus sign: ABCDEF+Times gives Times, while Abcdef+Times
  // comes back whole. ABCDEF+ alone gives an empty name, which line_label and font_shown both
  // check for.
  if (name.size() < 7 || name[6] != '+') return name;
  for (std::size_t i = 0; i < 6; ++i)
    if (name[i] < 'A' || name[i] > 'Z') return name;
  // Cutting before a UTF-8 continuation byte would start the result in the middle of a character.
  if (name.size() > 7 && bytes::is_continuation(name[7])) return name;
  return name.substr(7);
}

bool empty_style(const BlockStyle& s) { return s == BlockStyle{}; }

// Collects what differs from the applied state and leaves the other fields unset. chosen_font,
// standard_font_set and size_set are explicit choices and are reported even when the value equals
// the applied one.
BlockStyle style(const LineEditor& e) {
  BlockStyle s;
  const AddedText& now = e.look;
  const AddedText& was = e.applied_look;
  if (e.chosen_font) s.font_resource = e.chosen_font;
  // The cast carries the number over, so the two Family enums must number their values alike.
  if (!(now.family == was.family && now.bold == was.bold && now.italic == was.italic) || e.standard_font_set)
    s.font = blocks::Face{now.bold, static_cast<blocks::Family>(now.family), now.italic};
  if (e.size_set || now.size != was.size) s.size = now.size;
  if (now.color != was.color) s.color = now.color;
  // Clearing the per-line list counts as a change too, since the single alignment then has to be
  // sent even if its value is the same.
  if (now.align != was.align || (now.aligns.empty() && !was.aligns.empty()))
    s.align = static_cast<std::uint8_t>(now.align);
  if (e.extras.underline != e.applied_extras.underline) s.underline = e.extras.underline;
  if (e.extras.line_spacing != e.applied_extras.line_spacing && e.extras.line_spacing > 0)
    s.line_spacing = e.extras.line_spacing;
  if (e.extras.char_spacing != e.applied_extras.char_spacing) s.char_spacing = e.extras.char_spacing;
  if (e.extras.scale != e.applied_extras.scale) s.scale = e.extras.scale;
  // Per-line alignments stay out just when nothing else changed, which keeps the style empty for
  // finished_edit. With a changed text or another style field they go along even if unchanged
  // themselves. The check has to follow the fields above because it looks at s.
  const bool keep_aligns_out = now.aligns == was.aligns && e.text == e.applied_text && empty_style(s);
  if (!keep_aligns_out) s.aligns = align_bytes(now.aligns);

  const bool character_level = s.font_resource || s.font || s.underline || s.scale || s.char_spacing || s.color ||
                               s.size;
  // Character styles move from the paragraph to the selected range, and exchange empties each
  // field so that it is not sent twice. Bold with 3 to 8 selected leaves s.font unset and adds one
  // range holding the face. Alignment and line spacing stay with the paragraph.
  if (e.selection && character_level) {
    blocks::RangeStyle r;
    r.range = *e.selection;
    r.size = std::exchange(s.size, std::nullopt);
    r.color = std::exchange(s.color, std::nullopt);
    r.char_spacing = std::exchange(s.char_spacing, std::nullopt);
    r.scale = std::exchange(s.scale, std::nullopt);
    r.font_resource = std::exchange(s.font_resource, std::nullopt);
    r.font = std::exchange(s.font, std::nullopt);
    r.underline = std::exchange(s.underline, std::nullopt);
    s.ranges.push_back(std::move(r));
  }
  return s;
}

std::string font_shown(const LineEditor& e, std::span<const EditorFont> fonts) {
  // A chosen font that is missing from the list falls through to the checks below instead of
  // showing its key.
  if (e.chosen_font)
    for (const EditorFont& f : fonts)
      if (f.key == *e.chosen_font) return f.display;
  if (e.look.family != e.applied_look.family || e.standard_font_set) return std::string(standard_name(e.look.family));
  const std::string_view name = e.paragraph ? strip_subset(e.paragraph->block.font) : std::string_view();
  if (name.empty()) return i18n::t("Keep source fonts");
  return std::string(name);
}

// Describes the selection, or the whole text without one, from the source lines it touches. An
// unset size or colour means mixed; bold and italic use 0, 1 and 2 for none, all and mixed, and
// family uses 255 for mixed. The editor's look answers when no source line is found.
SelectionFormat selection_formatting(const LineEditor& e, std::span<const EditorFont> fonts) {
  SelectionFormat out;
  auto from_look = [&] {
    SelectionFormat f;
    f.size = e.look.size;
    f.color = e.look.color;
    f.font_label = font_shown(e, fonts);
    f.bold = e.look.bold ? 1 : 0;
    f.italic = e.look.italic ? 1 : 0;
    f.family = static_cast<std::uint8_t>(e.look.family);
    return f;
  };
  if (!e.paragraph) return from_look();
  const auto& lines = e.paragraph->lines;
  std::vector<const TextLine*> taken;
  for (const blocks::SourceSpan& span : e.paragraph->block.edited_spans(e.text)) {
    // Ranges are half-open: a selection of 5 to 9 does not touch a span of 0 to 5. An empty
    // selection at 5, between spans 0 to 5 and 5 to 9, touches neither.
    if (e.selection && !(span.start < e.selection->second && e.selection->first < span.end)) continue;
    if (span.line >= lines.size()) continue;
    taken.push_back(&lines[span.line]);
  }
  if (taken.empty()) return from_look();

  const std::string first_label = line_label(*taken.front(), fonts);
  bool mixed_font = false;
  for (const TextLine* l : taken) mixed_font |= line_label(*l, fonts) != first_label;
  if (mixed_font) out.font_label = i18n::t("Mixed");
  else if (e.chosen_font || e.look.family != e.applied_look.family || e.standard_font_set)
    out.font_label = font_shown(e, fonts);
  else out.font_label = first_label;

  // Sizes are rounded before comparing, so 11.96 and 12.04 agree on 12.0. The 0.05 margin absorbs
  // floating-point error and still tells 12.0 from 12.1.
  const double first_size = round_tenth(taken.front()->size);
  bool same_size = true;
  for (const TextLine* l : taken) same_size &= std::abs(round_tenth(l->size) - first_size) < 0.05;
  if (same_size) out.size = first_size;

  std::optional<std::uint8_t> family;
  bool family_mixed = false;
  // A flag starts true and is cleared by one line of the opposite kind. taken is not empty here,
  // so the two flags of a pair cannot both stay true.
  bool bold_all = true, bold_none = true, italic_all = true, italic_none = true;
  bool same_colour = true;
  for (const TextLine* l : taken) {
    const AddedText look = layout::source_look(l->font, l->size, l->color, l->bold, l->italic);
    const auto f = static_cast<std::uint8_t>(look.family);
    if (family && *family != f) family_mixed = true;
    family = f;
    (l->bold ? bold_none : bold_all) = false;
    (l->italic ? italic_none : italic_all) = false;
    same_colour &= l->color == taken.front()->color;
  }
  out.family = family_mixed ? 255 : family.value_or(0);
  out.bold = bold_all ? 1 : bold_none ? 0 : 2;
  out.italic = italic_all ? 1 : italic_none ? 0 : 2;
  if (same_colour) out.color = taken.front()->color;
  return out;
}

// Makes the present state the baseline, after which style finds no difference. The two flags and
// chosen_font must be cleared as well, since style reports them without comparing.
void applied(LineEditor& e) {
  e.size_set = false;
  e.standard_font_set = false;
  e.chosen_font.reset();
  e.applied_look = e.look;
  e.applied_extras = e.extras;
  e.applied_text = e.text;
  e.selection.reset();
  e.typing_base.reset();
  e.wants_focus = true;
}

// Stores the style under one fixed key. The flags for explicit choices travel with it; the text
// and the per-line alignments do not.
void copy_style(tk::Context& ctx, const LineEditor& e) {
  TextStyleClip clip;
  clip.chosen_font = e.chosen_font;
  clip.extras = e.extras;
  clip.size = e.look.size;
  clip.color = e.look.color;
  clip.char_spacing = e.look.char_spacing;
  clip.font = e.look.font;
  clip.bold = e.look.bold;
  clip.italic = e.look.italic;
  clip.standard_font_set = e.standard_font_set;
  clip.size_set = e.size_set;
  clip.family = e.look.family;
  clip.align = e.look.align;
  ctx.memory().insert(tk::Id::from(kStyleClipKey), std::move(clip));
}

// ---- Opening and finishing -------------------------------------------------------

std::optional<std::pair<std::size_t, GrabKind>> grab_at(std::span<const ScreenBox> boxes, float x, float y,
                                                       bool edge_grabs) {
  // Runs from the last box to the first, so the later of two overlapping boxes wins.
  for (std::size_t n = boxes.size(); n-- > 0;) {
    const ScreenBox& b = boxes[n];
    const bool inside = x >= b[0] && x <= b[2] && y >= b[1] && y <= b[3];
    if (edge_grabs && y >= b[1] - 6.0f && y <= b[3] + 6.0f) {
      // An edge zone reaches 6 outwards and at most 6 inwards, or a quarter of the width on narrow
      // boxes. A box from 0 to 100 has zones -6 to 6 and 94 to 106; one from 0 to 8 has -6 to 2
      // and 6 to 14, which leaves its middle for moving the body.
      const float h = std::min(0.25f * (b[2] - b[0]), 6.0f);
      const float dl = x - b[0], dr = b[2] - x;
      const bool left = dl >= -6.0f && dl <= h, right = dr >= -6.0f && dr <= h;
      if (left && right) return std::pair{n, dl > dr && dr <= h ? GrabKind::RightEdge : GrabKind::LeftEdge};
      if (left) return std::pair{n, GrabKind::LeftEdge};
      if (right) return std::pair{n, GrabKind::RightEdge};
    }
    if (inside) return std::pair{n, GrabKind::Body};
  }
  return std::nullopt;
}

// NaN stands for an unknown edge and is skipped; with both unknown the box keeps its width. A box
// 120 wide at 100 with edges 800 and 700 gets 700 - 6 - 100 = 594. The result is not narrower than
// the box.
float one_line_width(float box_width, float min_x, float area_right, float canvas_right) {
  float edge = std::numeric_limits<float>::quiet_NaN();
  for (const float e : {area_right, canvas_right})
    if (!std::isnan(e)) edge = std::isnan(edge) ? e : std::min(edge, e);
  const float reach = edge - 6.0f - min_x;
  if (std::isnan(reach)) return box_width;
  if (std::isnan(box_width)) return reach;
  return std::max(box_width, reach);
}

// Replaces the view's line editor with one for the given block. blocks and boxes run in parallel,
// so index must fit both; a bad index still clears reopen_key but leaves the current editor and
// the image selection alone.
void open_editor(tk::Context& ctx, tk::Rect area, const quarn_engine::document::Document* document,
                 std::size_t page, std::span<const TextBlock> blocks, std::span<const ScreenBox> boxes,
                 std::size_t index, canvas::DocView& view) {
  view.reopen_key.reset();
  if (index >= blocks.size() || index >= boxes.size()) return;
  view.requests.image_selection.reset();
  std::vector<TextLine> lines;
  // A failed read leaves lines empty, and selection_formatting then answers from the look alone.
  if (document)
    if (auto read = document->text_lines(page)) lines = std::move(*read);
  const TextBlock& block = blocks[index];
  const ScreenBox& box = boxes[index];
  // The editor starts as wide as the paragraph; one line may run on to the
  // visible right edge, and the overlay widens it as the text grows.
  float w = box[2] - box[0];
  if (block.lines.size() == 1)
    w = one_line_width(w, box[0], area.max.x,
                       view.viewport_is_real() ? view.viewport.max.x : std::numeric_limits<float>::quiet_NaN());
  const double block_width = block.rect[2] - block.rect[0];
  // Scales the font as the box scales the block: size 12 in a block 200 wide shown 404 wide gives
  // 12 * 400 / 200 = 24. The lower bound of 1 guards against a block without width.
  const double display =
      std::clamp(block.size * ((box[2] - box[0] - 4.0) / std::max(block_width, 1.0)), 8.0, 72.0);

  LineEditor e;
  // These fonts are defined for the next frame, so fonts_pending can be true right after opening.
  e.source_fonts = layout::install_source_fonts(ctx, document, page);
  e.look = layout::source_look(block.font, block.size, block.color, block.bold, block.italic);
  e.applied_look = e.look;
  // The editor text keeps the paragraph's rows as lines, which is what
  // the paragraph's spans and the rewriter read.
  e.text = block.editor_text;
  // Text and look start equal to their applied twins, so an editor closed untouched produces no
  // edit.
  e.applied_text = block.editor_text;
  e.paragraph = Paragraph{block, std::move(lines)};
  e.page = page;
  e.block = index;
  e.screen_rect = box;
  e.user_rect = {static_cast<float>(block.rect[0]), static_cast<float>(block.rect[1]),
                 static_cast<float>(block.rect[2]), static_cast<float>(block.rect[3])};
  e.width = w;
  e.display_size = static_cast<float>(display);
  e.multiline = block.lines.size() >= 2;
  e.wants_focus = true;
  view.line_editor = std::move(e);
}

std::optional<std::array<double, 4>> user_box(const canvas::xform::PageXform& xf,
                                              std::span<const quarn_render::inspect::model::PageInfo> pages,
                                              std::size_t page, ScreenBox box) {
  if (page >= pages.size()) return std::nullopt;
  // Both corners through the page's placement and rotations; a corner that
  // is not a number takes the other's coordinate.
  const tk::Vec2 a = xf.screen_to_view({box[0], box[1]});
  const tk::Vec2 b = xf.screen_to_view({box[2], box[3]});
  const auto r = pages[page].view_rect_to_user(a.x, a.y, b.x, b.y);
  return std::array<double, 4>{r[0], r[1], r[2], r[3]};
}

std::optional<tk::Vec2> focus_pos(const tk::Context& ctx) {
  const auto focused = ctx.focused();
  if (!focused) return std::nullopt;
  const tk::WidgetRecord* widget = ctx.widget(*focused);
  if (!widget) return std::nullopt;
  return widget->rect.center();
}

// Takes the editor by value so that its text can be moved into the edit. style has to run first,
// while the text is still in place to compare.
std::optional<quarn_engine::edit::Edit> finished_edit(LineEditor e) {
  BlockStyle s = style(e);
  if (e.text == e.applied_text && empty_style(s)) return std::nullopt;
  return quarn_engine::edit::Edit{quarn_engine::edit::RewriteParagraph{std::move(s), std::move(e.text), e.page, e.block}};
}

tk::Id field_id() { return tk::Id::from(shortcuts::kEditTextField); }

}  // namespace quarn_desktop::tools::edit_text_ui
