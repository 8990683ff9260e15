/*
 * Draws a grid of colour swatches with a picker for any other colour, and keeps a short list of
 * recently applied custom colours. The open flag, the picker's working colour and the recent list
 * live in the context's memory, read and written as each frame is drawn. A choice is answered
 * once, as the return value of the frame in which the click came; the caller stores it and passes
 * it back as the current colour. Colours are doubles from 0 to 1 and become bytes only for
 * painting and for the picker.
 */
#include "quarn_desktop/widgets/colour_chooser.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/swatches.hpp"
#include "weft_ui/colour_edit.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/shapes.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::widgets {

namespace tk = weft_ui::tk;

namespace {

// The ring's radius is half the swatch's side, so the ring runs along the edge of the allocated
// square.
constexpr float kSwatch = 22.0f;
constexpr float kDisc = 9.0f;
constexpr float kRing = 11.0f;
constexpr std::size_t kPerRow = 5;
constexpr std::size_t kRecentMax = 5;
constexpr tk::Color32 kAccent = tk::Color32::rgb(20, 115, 230);

// One list for every grid of the window.
const tk::Id kRecentKey = tk::Id::from("comment-swatches.recent-custom");

// NaN passes through std::clamp unchanged and has no defined conversion to an integer, so it
// becomes 0 first. A channel of 0.5 gives round(127.5) = 128.
std::uint8_t channel8(double v) {
  const double c = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
  return static_cast<std::uint8_t>(std::clamp(std::round(c * 255.0), 0.0, 255.0));
}

// Without a colour the answer is black, which is where the picker then starts.
weft_ui::colour_edit::Rgb rgb8(const std::optional<Colour>& c) {
  if (!c) return {0, 0, 0};
  return {channel8((*c)[0]), channel8((*c)[1]), channel8((*c)[2])};
}

Colour from8(const weft_ui::colour_edit::Rgb& c) { return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0}; }

// Goes by the tolerance of matches(), so a current colour a few steps off a swatch still gets its
// ring.
bool selected_by(const std::optional<Colour>& current, const Colour& c) { return current && matches(*current, c); }

// The button that opens the picker for any other colour.
tk::Response other_colour_button(tk::Ui& ui, bool open) {
  const tk::Response r = ui.allocate_exact({kSwatch, kSwatch}, tk::Sense::clicks());
  const tk::Color32 fg = ui.visuals().widgets.inactive.fg_stroke.color;
  const tk::Vec2 c = r.rect.center();
  const tk::Painter p = ui.painter();
  p.circle_filled(c, kDisc, fg.scaled(0.6f));
  p.line_segment({c.x - 4.5f, c.y}, {c.x + 4.5f, c.y}, {1.5f, fg});
  p.line_segment({c.x, c.y - 4.5f}, {c.x, c.y + 4.5f}, {1.5f, fg});
  if (open || r.hovered) tk::shapes::circle_stroke(p, c, kRing, {1.5f, kAccent});
  const std::string label = i18n::t("Other colour…");
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  node.role = tk::Role::Button;
  node.label = label;
  node.selected = open;
  widgets::hover_text(ui, r, label);
  return r;
}

}  // namespace

tk::Color32 paint_colour(const Colour& colour) {
  return tk::Color32::rgb(channel8(colour[0]), channel8(colour[1]), channel8(colour[2]));
}

bool matches(const Colour& a, const Colour& b) {
  // The tolerance is about five 8-bit steps: a difference of 5/255 (0.0196) matches, 6/255
  // (0.0235) does not. The negated comparison makes a NaN channel match nothing.
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(a[i] - b[i]) < 0.02)) return false;
  return true;
}

tk::Response swatch(tk::Ui& ui, const Colour& colour, bool selected, std::string_view name) {
  const tk::Response r = ui.allocate_exact({kSwatch, kSwatch}, tk::Sense::clicks());
  const tk::Vec2 c = r.rect.center();
  const tk::Painter p = ui.painter();
  p.circle_filled(c, kDisc, paint_colour(colour));
  // The faint dark rim keeps a disc visible when its colour is close to the background's.
  tk::shapes::circle_stroke(p, c, kDisc, {1.0f, tk::Color32::premultiplied(0, 0, 0, 40)});
  if (selected || r.hovered) tk::shapes::circle_stroke(p, c, kRing, {1.5f, kAccent});
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  // A swatch is a plain clickable disc, not a push button; its ring is
  // still reported as its selected state.
  node.role = tk::Role::Unknown;
  node.enabled = true;
  node.label = std::string(name);
  node.selected = selected;
  widgets::hover_text(ui, r, name);
  return r;
}

std::optional<Colour> swatch_grid(tk::Ui& ui, const std::optional<Colour>& current) {
  // The grid's identity is its parent's next automatic one, so each grid
  // drawn in a parent keeps a picker of its own.
  const tk::Id grid = ui.child(ui.available_rect()).id();
  const tk::Id open_key = grid.with("picker-open");
  const tk::Id working_key = grid.with("picker-colour");
  bool open = ui.ctx().memory().read<bool>(open_key).value_or(false);
  std::optional<Colour> chosen;

  ui.scope([&](tk::Ui& body) {
    body.style_mut().spacing.item_spacing = {6, 6};
    for (std::size_t row = 0; row < named_colours().size(); row += kPerRow) {
      body.horizontal([&](tk::Ui& line) {
        // Whole rows are indexed, so the number of named colours has to be a multiple of kPerRow.
        for (std::size_t i = row; i < row + kPerRow; ++i) {
          const NamedColour& n = named_colours()[i];
          if (swatch(line, n.rgb, selected_by(current, n.rgb), i18n::t(n.name)).clicked) chosen = n.rgb;
        }
        // The button ends the first row. Each click on it resets the working colour to the current
        // one, so an edit that was never applied is not taken up again.
        if (row == 0 && other_colour_button(line, open).clicked) {
          open = !open;
          ui.ctx().memory().insert(working_key, rgb8(current));
        }
      });
    }

    // A copy, so remembering a colour further down leaves this frame's row as it is.
    const std::vector<Colour> recent = recent_custom_colours(ui.ctx());
    if (!recent.empty()) {
      const std::string caption = i18n::t("Recent colours");
      const float size = body.style().small_size;
      const tk::Vec2 ts = body.ctx().text_size(caption, size);
      const tk::Rect at = body.allocate_space(ts);
      body.painter().text(at.min, caption, size, body.visuals().weak_text());
      tk::AccessNode& node = body.ctx().access().node(body.make_id("recent-caption"));
      node.role = tk::Role::Label;
      node.label = caption;
      node.bounds = at;
      body.horizontal_wrapped([&](tk::Ui& line) {
        for (const Colour& c : recent) {
          const weft_ui::colour_edit::Rgb b = rgb8(c);
          if (swatch(line, c, selected_by(current, c), weft_ui::colour_edit::hex(b)).clicked) chosen = c;
        }
      });
    }

    // A swatch clicked in this frame wins over the picker, which is then not drawn.
    if (!chosen && open) {
      tk::Memory& memory = body.ctx().memory();
      weft_ui::colour_edit::Rgb working = memory.read<weft_ui::colour_edit::Rgb>(working_key).value_or(rgb8(current));
      weft_ui::colour_edit::channels(body, grid.with("picker"), working);
      // Stored in each frame the picker shows, so that edits carry on to the next one.
      memory.insert(working_key, working);
      if (body.button(i18n::t("Apply")).clicked) {
        chosen = from8(working);
        // Only Apply adds to the recent colours; a click on a swatch does not reorder them.
        remember_custom_colour(body.ctx(), *chosen);
      }
    }
  });

  // Any choice closes the picker, also one made with a swatch.
  ui.ctx().memory().insert(open_key, chosen ? false : open);
  return chosen;
}

std::vector<Colour> recent_custom_colours(const tk::Context& ctx) {
  return ctx.memory().read<std::vector<Colour>>(kRecentKey).value_or(std::vector<Colour>{});
}

void remember_custom_colour(tk::Context& ctx, const Colour& colour) {
  for (double v : colour)
    if (!std::isfinite(v)) return;
  // A colour that matches a named one already has its swatch in the grid and would show twice.
  for (const NamedColour& n : named_colours())
    if (matches(colour, n.rgb)) return;
  Colour c = colour;
  for (double& v : c) v = std::clamp(v, 0.0, 1.0);
  std::vector<Colour>& list = ctx.memory().get_or_insert<std::vector<Colour>>(kRecentKey);
  // Removing near-equal entries before the insertion moves a colour applied again to the front.
  // With five stored, a sixth distinct colour pushes out the oldest.
  std::erase_if(list, [&](const Colour& old) { return matches(old, c); });
  list.insert(list.begin(), c);
  if (list.size() > kRecentMax) list.resize(kRecentMax);
}

std::optional<std::optional<Colour>> fill_picker(tk::Ui& ui, const std::optional<Colour>& current) {
  std::optional<std::optional<Colour>> out;
  const tk::Rect rest = ui.available_rect();
  tk::Ui inner = ui.child_with_id(rest, ui.make_id("fill-picker"));
  // The outer optional tells whether the user chose anything in this frame, the inner one what: an
  // outer value holding nothing means no fill, an empty outer one means no change.
  if (inner.selectable(!current, i18n::t("No fill")).clicked) out = std::optional<Colour>{};
  if (auto c = swatch_grid(inner, current)) out = c;
  ui.advance_past(inner.min_rect());
  return out;
}

}  // namespace quarn_desktop::widgets
