// The leaf rules of measuring: natural widths and content heights of fields
// and draws, and the space a field's caption takes.
#include <algorithm>
#include <cmath>

#include "../text.hpp"
#include "quarn_xfa/data/datasets.hpp"
#include "quarn_xfa/image.hpp"
#include "quarn_xfa/layout/layouter.hpp"
#include "shared.hpp"

namespace quarn_xfa::layout {

using namespace shared;

namespace {

using model::Field;
using model::UiKind;

// A value that is neither rich nor plain text gives no paragraphs, so callers can loop over the
// result without checking its kind first.
std::vector<model::Paragraph> paragraphs_of(const model::Value& value) {
  if (const auto* rich = std::get_if<model::value::Rich>(&value)) return rich->rich.paragraphs;
  if (const auto* plain = std::get_if<model::value::Text>(&value)) return text::plain(plain->text);
  return {};
}

// Whether a caption or button value has text to show.
bool has_text(const model::Value& value) {
  if (const auto* plain = std::get_if<model::value::Text>(&value)) return !text::trim(plain->text).empty();
  if (const auto* rich = std::get_if<model::value::Rich>(&value))
    for (const auto& p : rich->rich.paragraphs)
      for (const auto& run : p.runs)
        if (run.embed || !text::trim(run.text).empty()) return true;
  return false;
}

// Lays the text out in a box with no height and takes the height from the second part of the
// result. Vertical alignment is cleared in a local copy, because a box of zero height leaves
// nothing to align within.
double height_of(const model::Value& value, double width, const Ctx& ctx, const text::Resolver& resolve) {
  text::ParaSettings para = ctx.para();
  para.v_align = 0;
  return text::layout(paragraphs_of(value), model::Rect{0, 0, width, 0}, para, ctx.style(), resolve).second;
}

}  // namespace

// Only the caption's font and para go into the Common handed to child; its other properties keep
// their defaults, so the field's own margins and name can't leak in through it. The vertical
// alignment is reset after child has run, whatever the caption's para says.
Ctx Ctx::caption(const model::Caption& c) const {
  model::Common common;
  common.font = c.font;
  common.para = c.para;
  Ctx out = child(*this, common);
  out.v_align = 0;
  return out;
}

// The resolver holds a pointer to this Layouter and must not outlive it. It calls embed afresh
// each time, so a page number in measured text is the one current at the moment of measuring.
text::Resolver Layouter::embedder() const {
  return [this](std::string_view reference, std::size_t budget) { return embed(reference, budget); };
}

// Adds up the word widths of each paragraph as if it stood on one line and keeps the widest. None
// means that the value has no text or takes no width, which lets callers fall back to the space
// available.
std::optional<double> Layouter::natural_width(const model::Value& value, const Ctx& ctx) const {
  if (!std::holds_alternative<model::value::Text>(value) && !std::holds_alternative<model::value::Rich>(value))
    return std::nullopt;
  const text::Style style = ctx.style();
  const text::Resolver resolve = embedder();
  // Declared outside the loop so that all paragraphs draw on one budget for embedded text instead
  // of getting a full one each.
  std::size_t budget = text::kEmbedBudget;
  double widest = 0;
  for (const model::Paragraph& p : paragraphs_of(value)) {
    double w = 0;
    for (const text::Word& word : text::words(p.runs, style, resolve, budget)) w += word.width;
    widest = std::max(widest, w);
  }
  // A negative indent counts as zero and never narrows the result. With an indent of -5, margins
  // of 3 and 2 and a widest paragraph of 40, the width is 45 and 45.01 is returned.
  const double w = std::max(std::max(ctx.text_indent, 0.0) + ctx.margin_left + widest + ctx.margin_right, 0.0);
  if (w > 0) return w + 0.01;
  return std::nullopt;
}

// The extra 2 is a gap next to the caption's text; a caption without a natural width gets 0 and no
// gap.
double Layouter::check_caption_width(const model::Caption& caption, const Ctx& ctx) const {
  const auto w = natural_width(caption.value, ctx.caption(caption));
  return w ? *w + 2 : 0;
}

std::optional<double> Layouter::button_caption_width(const model::Caption& caption, const Ctx& ctx) const {
  return natural_width(caption.value, ctx.caption(caption));
}

// The first of the pair is the full width, which field_width uses. With ui margins of 1 and 1 and
// no check_size the box is 12; a caption at the left with a reserve of 30 makes that 42.
std::pair<double, double> Layouter::check_width(const Field& field, const Ctx& ctx) const {
  const double box = field.ui_margin.left + field.ui_margin.right + field.check_size.value_or(10);
  const auto& caption = field.caption;
  if (!caption || !placeable(caption->presence) || caption->placement == model::CaptionPlacement::Inline)
    return {box, box};
  if (caption->placement == model::CaptionPlacement::Left || caption->placement == model::CaptionPlacement::Right) {
    const double c = caption->reserve ? *caption->reserve : check_caption_width(*caption, ctx);
    return {box + c, c};
  }
  // Above or below the box the caption shares its width, so the larger one counts and nothing is
  // added. The reserve is left out here, because caption_reserve and field_content_height treat it
  // as a height for these placements.
  const double c = check_caption_width(*caption, ctx);
  return {std::max(box, c), std::max(box, c)};
}

// Gives a placement code and the space the caption takes. Code 255 means that no space is taken;
// any other code guarantees that field.caption is set, and field_content_height relies on this
// when it dereferences the caption. A button gets 255 because its caption is measured as its
// content.
std::pair<std::uint8_t, double> Layouter::caption_reserve(const Field& field, double width, const Ctx& ctx) const {
  const auto& caption = field.caption;
  if (!caption || !placeable(caption->presence) || field.ui == UiKind::Button) return {255, 0.0};
  // A blank caption still takes its space when the form states a reserve for it.
  if (!has_text(caption->value) && !caption->reserve) return {255, 0.0};
  if (field.ui == UiKind::CheckButton && caption->placement == model::CaptionPlacement::Inline) return {255, 0.0};
  const Ctx c = ctx.caption(*caption);
  const auto placement = caption->placement;
  double reserve = 0;
  if (caption->reserve) {
    reserve = *caption->reserve;
  } else if (placement == model::CaptionPlacement::Top || placement == model::CaptionPlacement::Bottom) {
    reserve = height_of(caption->value, std::max(width, 1.0), c, embedder());
  } else {
    reserve = text::text_width(plain_of(caption->value), c.style()) + 2;
    // A caption beside the content may take at most 60 percent of the width: at a width of 100,
    // text 80 wide asks for 82 and gets 60. A width that is NaN sets no cap.
    const double cap = 0.6 * width;
    if (!std::isnan(cap) && cap < reserve) reserve = cap;
  }
  const std::uint8_t p = placement == model::CaptionPlacement::Inline ? 0 : static_cast<std::uint8_t>(placement);
  return {p, reserve};
}

// Check buttons and buttons with a measurable caption shrink to their content; other fields take
// all the width available.
double Layouter::field_width(const Field& field, double available, const Ctx& ctx) const {
  const model::Margin& m = field.common.margin;
  if (field.ui == UiKind::CheckButton) return m.left + m.right + check_width(field, ctx).first;
  if (field.ui == UiKind::Button && field.caption)
    if (auto n = button_caption_width(*field.caption, ctx))
      return *n + m.left + m.right + field.ui_margin.left + field.ui_margin.right;
  return available;
}

// Measures the content first, then makes room for the caption. A caption above or below adds its
// reserve, while one beside the content only raises the height if its own text is taller.
double Layouter::field_content_height(const Field& field, double w, const Ctx& ctx) const {
  const double t = field.common.font.size.value_or(ctx.size);
  const model::Margin& um = field.ui_margin;
  double height = 0;
  if (field.ui == UiKind::CheckButton) {
    height = std::max(field.check_size.value_or(10), 1.15 * t);
  } else if (field.ui == UiKind::Button && field.caption && has_text(field.caption->value)) {
    height = height_of(field.caption->value, std::max(w - um.left - um.right, 1.0), ctx.caption(*field.caption),
                       embedder()) +
             um.top + um.bottom;
  } else {
    const double lines = field.multi_line ? 3 : 1;
    const double base = lines * 1.15 * t;
    double text_height = 0;
    // Only a multi-line text edit without a stated height grows with its text. Bound data goes
    // first, and the field's own value is used when the data is missing or blank.
    if (field.multi_line && field.ui == UiKind::TextEdit && !field.common.h) {
      std::string value;
      if (field.common.name && data) {
        if (auto bound = data->value_at(data::path::data_path(form, ctx.som)); bound && !text::trim(*bound).empty())
          value = *bound;
      }
      if (value.empty()) value = plain_of(field.value);
      value = trim_end(value);
      if (!value.empty()) {
        const auto [p, r] = caption_reserve(field, w, ctx);
        const double beside = p == 0 || p == 1 ? r : 0;
        const bool non_interactive = field.access == model::Access::NonInteractive;
        // A caption above or below doesn't narrow the text. An interactive field loses 4 more, and
        // the floor of 1 keeps the layout width positive when margins and caption use up the
        // field.
        const double tw = std::max(w - beside - um.left - um.right - (non_interactive ? 0 : 4), 1.0);
        text::ParaSettings para = ctx.para();
        para.v_align = 0;
        text::Style style = ctx.style();
        if (!non_interactive) style.horizontal_scale = 1.0;
        text_height = text::layout(text::plain(value), model::Rect{0, 0, tw, 0}, para, style,
                                   [](std::string_view, std::size_t) { return std::string(); })
                          .second;
      }
    }
    // The line count gives a least height: at size 10 without ui margins, one line gives 11.5 + 4
    // = 15.5 and a multi-line field at least 34.5 + 4 = 38.5.
    height = std::max(base, text_height) + 4 + um.top + um.bottom;
  }
  const auto [p, r] = caption_reserve(field, w, ctx);
  if (p == 2 || p == 3) {
    height += r;
  } else if (p == 0 || p == 1) {
    // Without a stated reserve, a check button's caption wraps in what the box leaves: at a width
    // of 100 and a box of 10, that is 90.
    const double cw = field.ui == UiKind::CheckButton && !field.caption->reserve
                          ? std::max(w - std::min(w, field.check_size.value_or(10)), 0.0)
                          : w - r;
    height = std::max(height, height_of(field.caption->value, std::max(cw, 1.0), ctx.caption(*field.caption),
                                        embedder()));
  }
  return height;
}

double Layouter::draw_width(const model::Draw& draw, double available, const Ctx& ctx) const {
  if (auto n = natural_width(draw.value, ctx)) return *n + draw.common.margin.left + draw.common.margin.right;
  return available;
}

double Layouter::draw_content_height(const model::Draw& draw, double w, const Ctx& ctx) const {
  if (std::holds_alternative<model::value::Text>(draw.value) || std::holds_alternative<model::value::Rich>(draw.value))
    return height_of(draw.value, w, ctx, embedder());
  if (const auto* picture = std::get_if<model::value::Image>(&draw.value)) {
    const auto size = image::header_size(picture->data);
    // The nonzero width keeps the division below valid, and the sides are checked before they are
    // multiplied in 64 bits. A 400 by 300 picture drawn 200 wide is 150 high; one that fails these
    // checks gets a square.
    if (size && size->first != 0 && size->first <= image::kMaxSide && size->second <= image::kMaxSide &&
        std::uint64_t(size->first) * size->second <= image::kMaxPixels)
      return w * size->second / size->first;
    return w;
  }
  return 0;
}

}  // namespace quarn_xfa::layout
