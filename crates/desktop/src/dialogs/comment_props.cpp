/*
 * Draws the properties dialog of a comment on a draft and works out the edits that its OK button
 * stands for. The controls write straight into the working copy, and the small helpers report a
 * new value only in the frame the user changes it. An optional property does double duty: when it
 * is absent its row is not drawn, and a comment lacking it gets no edit for it. The edits come
 * from comparing the starting copy with the working copy, once per comment, with the lock edits
 * placed around the look and information edits.
 */
#include "dialogs/comment_props.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>

#include "widgets/popup_buttons.hpp"
#include "widgets/slider.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/colour_chooser.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "quarn_render/inspect/core.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "widgets/mode_tab.hpp"

namespace quarn_desktop::dialogs::comment_props {

namespace tk = weft_ui::tk;
namespace edit = quarn_engine::edit;
using quarn_annot::info::Colour;
using quarn_annot::info::Props;
using quarn_annot::types::BorderShape;
using quarn_annot::types::LineEnding;
using quarn_annot::types::NoteIcon;

namespace {

// Indexed by the LineEnding value, and a picked index is cast straight back to it, so the order
// here must follow the enum.
constexpr std::array<std::string_view, 10> kEndings{"None",         "Square",     "Circle",
                                                    "Diamond",      "Open arrow", "Closed arrow",
                                                    "Butt",         "Reverse open arrow",
                                                    "Reverse closed arrow", "Slash"};
// Indexed by BorderShape in the same way; the order must follow that enum.
constexpr std::array<std::string_view, 3> kShapes{"Rectangle", "Oval", "Circle"};
constexpr std::array<std::string_view, 3> kTabs{"Appearance", "General", "Review History"};
// The count holds only while UpArrow is the last icon and the values run from 0 without gaps; an
// icon added after it would be missing from the list.
constexpr std::size_t kNoteIcons = static_cast<std::size_t>(NoteIcon::UpArrow) + 1;
constexpr std::string_view kFixedLook = "This comment's appearance can't be changed yet.";

constexpr float kLabelColumn = 130.0f;
constexpr float kRowGap = 6.0f;
constexpr float kEndingWidth = 188.0f;

// A row of the grid: the label, then the control drawn by `value`; both
// disabled together when `enabled` is false.
void row(tk::Ui& ui, std::string_view label, bool enabled, const std::function<void(tk::Ui&, tk::Id)>& value) {
  const Tokens tokens = Tokens::get(ui.ctx());
  ui.horizontal([&](tk::Ui& r) {
    r.set_enabled(enabled);
    const tk::Id by = grid_label(r, label, {kLabelColumn, 30.0f}, r.enabled() ? tokens.text : tokens.muted_text);
    value(r, by);
  });
  ui.add_space(kRowGap);
}

// Gives the index clicked in this frame, even if it was already the chosen one, and nothing
// otherwise. An index past the end shows the last label with no entry marked: 5 among three labels
// reads as labels[2], and the caller's value stays until something is picked.
template <std::size_t N>
std::optional<std::size_t> choice(tk::Ui& ui, tk::Id id, float width, const std::array<std::string_view, N>& labels,
                                  std::size_t chosen, bool translate) {
  std::optional<std::size_t> picked;
  auto text = [&](std::size_t i) { return translate ? i18n::t(labels[i]) : std::string(labels[i]); };
  weft_ui::combo::show(ui, id,
                       weft_ui::combo::ComboBox::with(id).width(width).selected_text(
                           weft_ui::RichText(text(std::min(chosen, N - 1)))),
                       [&](tk::Ui& list) {
                         for (std::size_t i = 0; i < N; ++i)
                           if (list.selectable(i == chosen, text(i)).clicked) picked = i;
                       });
  return picked;
}

// A slider with its value and unit beside it; true when it moved.
bool slider(tk::Ui& ui, tk::Id id, double& value, float lo, float hi, float step, std::string_view label,
            std::string_view unit, double scale = 1.0) {
  // `scale` converts from the stored value to the shown one: an opacity of 0.5 with scale 100
  // shows as 50, and a move to 62.4 snaps to 62 and is stored as 0.62. A value that is not finite
  // shows as `lo`.
  const double shown = std::isfinite(value) ? value * scale : lo;
  float v = std::clamp(static_cast<float>(shown), lo, hi);
  const widgets::SliderOut out = widgets::slider(ui, id, v, lo, hi, 200, label);
  // Steps are counted from `lo`, not from zero. With lo 0.5 and step 0.5, 2.3 becomes 0.5 +
  // round(3.6) * 0.5 = 2.5.
  v = std::clamp(lo + std::round((v - lo) / step) * step, lo, hi);
  widgets::text_line(ui, fmt::format("{}{}", v, unit), 12, Tokens::get(ui.ctx()).secondary_text);
  // Drawing alone never rounds the draft: a stored 0.504 reads "50%" but stays 0.504 until the
  // slider is moved. A drag from 50 to 50.3 snaps back to 50 and counts as no move.
  if (!out.changed || static_cast<double>(v) == shown) return false;
  value = v / scale;
  return true;
}

bool same(const std::optional<Colour>& a, const std::optional<Colour>& b) { return a == b; }

void appearance(tk::Ui& ui, Props& p) {
  // Having a font size is what marks a text box here and in the functions below.
  const bool text_box = p.font_size.has_value();
  if (p.icon) {
    // A note's icon, by the name the file stores.
    row(ui, i18n::t("Icon"), true, [&](tk::Ui& r, tk::Id) {
      std::array<std::string_view, kNoteIcons> names{};
      for (std::size_t i = 0; i < kNoteIcons; ++i) names[i] = quarn_annot::types::name(static_cast<NoteIcon>(i));
      if (auto picked = choice(r, r.make_id("icon"), 188.0f, names, static_cast<std::size_t>(*p.icon), false))
        p.icon = static_cast<NoteIcon>(*picked);
    });
  }
  row(ui, i18n::t("Colour"), true, [&](tk::Ui& r, tk::Id) {
    r.vertical([&](tk::Ui& col) {
      if (auto c = widgets::swatch_grid(col, p.color)) p.color = *c;
    });
  });
  if (text_box) {
    row(ui, i18n::t("Border colour"), true, [&](tk::Ui& r, tk::Id) {
      // Black stands in as the reference when the comment has no colour of its own.
      prefs::Color reference{0, 0, 0};
      if (p.color) reference = {static_cast<float>((*p.color)[0]), static_cast<float>((*p.color)[1]),
                                static_cast<float>((*p.color)[2])};
      std::optional<prefs::Color> current;
      if (p.border_color)
        current = prefs::Color{static_cast<float>((*p.border_color)[0]), static_cast<float>((*p.border_color)[1]),
                               static_cast<float>((*p.border_color)[2])};
      // Two optionals are nested: the outer one is empty when nothing was picked in this frame,
      // the inner one is empty when the pick was "no colour", which clears the border colour.
      if (auto picked = widgets::border_colour_button(r, current, reference)) {
        if (*picked)
          p.border_color = Colour{(**picked)[0], (**picked)[1], (**picked)[2]};
        else
          p.border_color.reset();
      }
    });
  }
  if (p.border_shape) {
    row(ui, i18n::t("Border shape"), true, [&](tk::Ui& r, tk::Id) {
      if (auto i = choice(r, r.make_id("border-shape"), 188.0f, kShapes, static_cast<std::size_t>(*p.border_shape), true))
        p.border_shape = static_cast<BorderShape>(*i);
    });
  }
  if (p.fillable) {
    row(ui, i18n::t("Fill colour"), true, [&](tk::Ui& r, tk::Id) {
      r.vertical([&](tk::Ui& col) {
        if (auto f = widgets::fill_picker(col, p.fill)) p.fill = *f;
      });
    });
  }
  if (p.font_size) {
    row(ui, i18n::t("Font size"), true, [&](tk::Ui& r, tk::Id by) {
      weft_ui::drag_number::Field field{.step = 0.5, .min = 1, .max = 400, .decimals = 1, .suffix = " pt"};
      weft_ui::drag_number::show(r, r.make_id("font-size"), *p.font_size, field, {90.0f, 30.0f}, by);
    });
  }
  // The opacity rows.
  const bool border_visible = p.width && *p.width > 0;
  if (p.text_opacity) {
    if (text_opacity_apart(p)) {
      row(ui, i18n::t("Text opacity"), true, [&](tk::Ui& r, tk::Id) {
        slider(r, r.make_id("text-opacity"), *p.text_opacity, 0, 100, 1, i18n::t("Text opacity"), "%", 100);
      });
      // The texts can be apart because of a fill alone, so the border row still needs its own
      // check: it can be used only on a text box with a border wider than 0.
      row(ui, i18n::t("Border opacity"), border_visible && text_box, [&](tk::Ui& r, tk::Id) {
        slider(r, r.make_id("border-opacity"), p.opacity, 0, 100, 1, i18n::t("Border opacity"), "%", 100);
      });
    } else {
      // Text and border share one opacity: the border follows the text.
      row(ui, i18n::t("Text opacity"), true, [&](tk::Ui& r, tk::Id) {
        // The slider works on a copy so that one move can be written to both opacities, keeping
        // them equal while the comment shows a single one.
        double v = *p.text_opacity;
        if (slider(r, r.make_id("text-opacity"), v, 0, 100, 1, i18n::t("Text opacity"), "%", 100)) {
          p.text_opacity = v;
          p.opacity = v;
        }
      });
      row(ui, i18n::t("Border opacity"), false, [&](tk::Ui& r, tk::Id) {
        // A throwaway copy: this disabled row only mirrors the text's value, and nothing is
        // written back.
        double v = *p.text_opacity;
        slider(r, r.make_id("border-opacity"), v, 0, 100, 1, i18n::t("Border opacity"), "%", 100);
      });
    }
  } else {
    // The overall opacity is called the line's when the fill has an opacity of its own below.
    const std::string label = i18n::t(p.fill_opacity ? "Line opacity" : "Opacity");
    row(ui, label, true, [&](tk::Ui& r, tk::Id) {
      slider(r, r.make_id("opacity"), p.opacity, 0, 100, 1, label, "%", 100);
    });
  }
  if (p.fill_opacity) {
    // Without a fill the row is disabled but the stored fill opacity is kept, ready for when a
    // fill is chosen again.
    row(ui, i18n::t("Fill opacity"), p.fill.has_value(), [&](tk::Ui& r, tk::Id) {
      slider(r, r.make_id("fill-opacity"), *p.fill_opacity, 0, 100, 1, i18n::t("Fill opacity"), "%", 100);
    });
  }
  if (p.width) {
    row(ui, i18n::t("Thickness"), true, [&](tk::Ui& r, tk::Id) {
      double w = *p.width;
      // Only a text box may go down to 0, meaning no border; other comments stop at 0.5 pt. The
      // result goes through set_width() so that the border shape is adjusted with it.
      if (slider(r, r.make_id("thickness"), w, text_box ? 0.0f : 0.5f, 100, 0.5f, i18n::t("Thickness"), " pt"))
        set_width(p, w);
    });
  }
  if (p.line_endings) {
    for (std::size_t i = 0; i < p.line_endings->size(); ++i) {
      row(ui, i18n::t("Line ending"), true, [&](tk::Ui& r, tk::Id) {
        const auto current = static_cast<std::size_t>((*p.line_endings)[i]);
        std::array<std::string_view, kEndings.size()> labels = kEndings;
        // The rows share one label, so the index in the id keeps their lists apart. A stored
        // ending outside the table shows as "None" but is left as it is until the user picks
        // another.
        if (auto picked = choice(r, r.make_id("line-ending").with(i), kEndingWidth, labels,
                                 current < kEndings.size() ? current : 0, true))
          (*p.line_endings)[i] = static_cast<LineEnding>(*picked);
      });
    }
  }
}

// Edits `text` in place as the user types. The label is part of the id, which keeps the Author and
// Subject fields distinct.
void text_field(tk::Ui& ui, std::string_view label, std::string& text) {
  row(ui, label, true, [&](tk::Ui& r, tk::Id) {
    tk::TextEdit::single_line(text)
        .id(r.make_id("field").with(label))
        .desired_width(300.0f)
        .margin({10.0f, 6.0f})
        .label(std::string(label))
        .show(r);
  });
}

// Whether the comment can take a change of this part: it has the part, is
// unlocked by the time the change runs and its look can change.
struct Change {
  const Props& from;  // the working copy's starting point
  const Props& to;    // the working copy
};

// Opacities pass through a float and a scale of 100 on their way through the slider, so they are
// compared with a tolerance rather than exactly.
bool moved(double a, double b) { return std::abs(a - b) > 1e-6; }
// Gaining or losing the value counts as a move; absent on both sides does not.
bool moved(const std::optional<double>& a, const std::optional<double>& b) {
  if (a.has_value() != b.has_value()) return true;
  return a && moved(*a, *b);
}

// Adds the look edits for one comment. `c` tells what the user changed, while `target` is the
// comment as it was read and decides what it can take, so a changed value goes only to comments
// that have that part. The order of the edits matters, as later ones refine earlier ones.
void look_edits(const Change& c, const Props& target, edit::Target at, std::vector<edit::Edit>& out) {
  const Props& a = c.from;
  const Props& b = c.to;
  const bool width_carried = a.width != b.width && b.width && target.width;
  // The shape goes before the width: a text box left without a line is a
  // plain rectangle before its border is taken away. The shape is the one
  // chosen, or the comment's own when only the width reaches it; so another
  // selected oval box given no line becomes a rectangle too.
  if (target.border_shape) {
    // Example: the width goes from 2 to 0 and another selected box is an oval. Its own shape is
    // taken up, the line is 0, so it turns into a rectangle and an edit is added. If it already
    // was a rectangle, the last check drops the edit.
    std::optional<BorderShape> shape = a.border_shape != b.border_shape ? b.border_shape
                                       : width_carried                  ? target.border_shape
                                                                        : std::nullopt;
    // When the width is not part of the change, the target's own width decides: choosing Oval for
    // a box with width 0 still comes out as a rectangle.
    const std::optional<double> line = width_carried ? b.width : target.width;
    if (shape && line && !(*line > 0)) shape = BorderShape::Rectangle;
    if (shape && *shape != *target.border_shape) out.emplace_back(edit::SetCommentBorderShape{at, *shape});
  }
  // Colour, width, opacity and line endings travel in one edit; `styled` keeps an edit with
  // nothing set from being added.
  edit::SetCommentStyle style;
  style.target = at;
  bool styled = false;
  if (!same(a.color, b.color) && b.color) {
    style.colour = *b.color;
    styled = true;
  }
  if (width_carried) {
    style.width = *b.width;
    styled = true;
  }
  // A slider dragged away and back lands within a hair of where it was:
  // that is no change.
  const bool opacity_changed = moved(a.opacity, b.opacity);
  if (opacity_changed) {
    style.opacity = b.opacity;
    styled = true;
  }
  // The endings are sent as a whole list, so a target with a different number of ends is passed
  // over.
  if (a.line_endings != b.line_endings && b.line_endings && target.line_endings &&
      target.line_endings->size() == b.line_endings->size()) {
    style.line_endings = *b.line_endings;
    styled = true;
  }
  if (styled) out.emplace_back(std::move(style));
  // One opacity for the whole comment sets its parts too: those with a
  // value of their own are set again after it.
  edit::SetCommentOpacity parts;
  parts.target = at;
  // Example: the overall opacity goes from 1 to 0.5 while the text stays at 0.8. The style edit
  // sets 0.5 for everything, then this one puts the text back to 0.8, so it must be added after
  // the style edit.
  if (target.fillable && b.fill_opacity && (moved(a.fill_opacity, b.fill_opacity) || (opacity_changed && target.fill_opacity)))
    parts.opacity = *b.fill_opacity;
  if (target.text_opacity && b.text_opacity && (moved(a.text_opacity, b.text_opacity) || opacity_changed))
    parts.text_opacity = *b.text_opacity;
  // An empty fill is sent too, as it means removing the fill; the border colour below works
  // likewise.
  if (!same(a.fill, b.fill) && target.fillable) out.emplace_back(edit::SetCommentFill{b.fill, at});
  if (parts.opacity || parts.text_opacity) out.emplace_back(std::move(parts));
  if (a.font_size != b.font_size && b.font_size && target.font_size)
    out.emplace_back(edit::SetCommentFontSize{at, *b.font_size});
  if (!same(a.border_color, b.border_color) && target.font_size)
    out.emplace_back(edit::SetCommentBorderColour{b.border_color, at});
  if (a.icon != b.icon && b.icon && target.icon) out.emplace_back(edit::SetNoteIcon{at, *b.icon});
}

// Adds the edits for one comment, whose state as read is `target`. The lock change comes from the
// draft, but a lock edit is added only where it alters that comment: lifting the lock skips those
// already unlocked.
void comment_edits(const PropsDraft& d, const Props& target, Address address, bool primary,
                   std::vector<edit::Edit>& out) {
  const edit::Target at{address.first, address.second};
  const bool lock_changed = d.initial.locked != d.props.locked;
  // Unlocking comes first, so the changes after it are allowed.
  if (lock_changed && !d.props.locked && target.locked) out.emplace_back(edit::SetCommentLock{at, false});
  // Another comment still locked once the lock edits have run takes no
  // change; the comment the dialog is on always asks, so that a refusal
  // is said rather than the change dropped.
  const bool open = primary || !target.locked || (lock_changed && !d.props.locked);
  if (open && target.restylable) look_edits({d.initial, d.props}, target, at, out);
  // Only the field that changed is filled in, so with a new subject the other selected comments
  // keep their own authors.
  if (open && (d.initial.author != d.props.author || d.initial.subject != d.props.subject)) {
    edit::SetCommentInfo info;
    if (d.initial.author != d.props.author) info.author = d.props.author;
    if (d.initial.subject != d.props.subject) info.subject = d.props.subject;
    info.target = at;
    out.emplace_back(std::move(info));
  }
  if (lock_changed && d.props.locked && !target.locked) out.emplace_back(edit::SetCommentLock{at, true});
}

}  // namespace

std::string ending_label(std::uint8_t style) {
  return i18n::t(kEndings[style < kEndings.size() ? style : 0]);
}

bool text_opacity_apart(const Props& p) {
  const bool border_visible = p.width && *p.width > 0;
  return (p.fill_opacity && p.fill) || (p.font_size && border_visible);
}

// Written as a negated test so that a width that is not a number also counts as no line. An oval
// text box taken from 2 to 0 becomes a rectangle, and widening it again does not bring the oval
// back.
void set_width(Props& p, double width) {
  p.width = width;
  if (p.font_size && p.border_shape && !(width > 0)) p.border_shape = BorderShape::Rectangle;
}

// The dialog's own comment is its own target, in its starting state rather than the working copy:
// the checks ask what the document holds before the edits run.
std::vector<edit::Edit> edits(const PropsDraft& d) {
  std::vector<edit::Edit> out;
  comment_edits(d, d.initial, d.address, true, out);
  for (const auto& [address, props] : d.others) comment_edits(d, props, address, false, out);
  return out;
}

// Control changes are already in the draft when this returns; the result only says which button
// was pressed, and both flags are false in frames without a press.
Pressed body(tk::Ui& ui, PropsDraft& d, const Shown& shown) {
  const Tokens tokens = Tokens::get(ui.ctx());
  title_row(ui, "", i18n::fmt(i18n::t("{kind} Properties"), {{"kind", i18n::t(shown.kind)}}), 18.0f);
  if (!d.others.empty())
    wrapped_text(ui,
                 i18n::fmt(i18n::t("Changes here apply to all {n} selected comments"),
                           {{"n", std::to_string(d.others.size() + 1)}}),
                 family_font(ui.ctx(), "proportional", 13.0f), tokens.secondary_text);
  ui.add_space(8.0f);
  // A click changes the tab before the switch below, so the new tab's content is drawn in the same
  // frame.
  ui.horizontal([&](tk::Ui& tabs) {
    for (std::size_t i = 0; i < kTabs.size(); ++i)
      if (widgets::mode_tab(tabs, i18n::t(kTabs[i]), d.tab == i).clicked) d.tab = static_cast<std::uint8_t>(i);
  });
  ui.separator();
  ui.add_space(8.0f);
  const tk::FontId font = family_font(ui.ctx(), "proportional", 13.0f);
  switch (d.tab) {
    case 0:
      if (!d.props.restylable) wrapped_text(ui, i18n::t(kFixedLook), font, tokens.secondary_text);
      // The scope keeps the disabled state to the appearance rows; the lock toggle further down
      // stays usable on a comment whose look is fixed.
      ui.scope([&](tk::Ui& grid) {
        grid.set_enabled(d.props.restylable);
        appearance(grid, d.props);
      });
      break;
    case 1:
      text_field(ui, i18n::t("Author"), d.props.author);
      text_field(ui, i18n::t("Subject"), d.props.subject);
      row(ui, i18n::t("Modified"), true, [&](tk::Ui& r, tk::Id) {
        // A comment that carries no date shows an empty line, as it has
        // no modification text to show.
        const std::string date = d.props.modified ? quarn_render::inspect::core::pretty_date(*d.props.modified) : std::string();
        grid_label(r, date, {300.0f, 30.0f}, tokens.text);
      });
      break;
    // Any tab number other than 0 and 1 ends up on the review history.
    default:
      if (shown.history.empty()) wrapped_text(ui, i18n::t("No status has been set."), font, tokens.secondary_text);
      for (const ReviewEntry& e : shown.history)
        wrapped_text(ui, i18n::t(e.state) + " \u2014 " + e.author + "  " + e.modified, font, tokens.text);
      break;
  }
  ui.add_space(8.0f);
  ui.horizontal([&](tk::Ui& options) {
    widgets::toggle(options, d.props.locked, i18n::t("Locked"));
    options.add_space(16.0f);
    options.scope([&](tk::Ui& s) {
      s.set_enabled(d.props.restylable && shown.can_default);
      widgets::toggle(s, d.make_default, i18n::t("Make Properties Default"));
    });
  });
  ui.add_space(12.0f);
  const std::array<RowButton, 2> buttons{RowButton{"OK", true}, RowButton{"Cancel"}};
  const auto pressed = button_row(ui, buttons);
  return {pressed == std::optional<std::string_view>("OK"), pressed == std::optional<std::string_view>("Cancel")};
}

}  // namespace quarn_desktop::dialogs::comment_props
