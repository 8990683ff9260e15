/*
 * Supplies the two built-in colour themes and works out the look of a single widget from a style.
 * A theme fills one set of visuals per widget state, plus the window, panel, selection and link
 * colours. Resolving copies those state visuals into a fresh WidgetStyle and lets the named
 * classes modify that copy, so the shared style stays unchanged.
 */
#include "weft_ui/tk/style.hpp"

namespace weft_ui::tk {

Color32 Visuals::text_color() const {
  return override_text_color.value_or(widgets.noninteractive.fg_stroke.color);
}

// An explicit weak colour wins. Otherwise it is derived from text_color(), so a text override also
// changes the weak text.
Color32 Visuals::weak_text() const {
  if (weak_text_color) return *weak_text_color;
  return text_color().scaled(weak_text_factor);
}

namespace {

// Builds the visuals of one state. The fifth member is 2.0 for every state of both themes;
// expansion stays 0 unless given, as it is for hovered and active.
WidgetVisuals wv(Color32 bg, Color32 weak_bg, Stroke bg_stroke, Stroke fg, float expansion = 0.0f) {
  return {bg, weak_bg, bg_stroke, fg, 2.0f, expansion};
}

}  // namespace

Visuals Visuals::dark_theme() {
  Visuals v;
  v.dark = true;
  v.widgets.noninteractive = wv(Color32::rgb(27, 27, 27), Color32::rgb(27, 27, 27),
                                {1.0f, Color32::rgb(60, 60, 60)}, {1.0f, Color32::rgb(140, 140, 140)});
  // The zero-width stroke leaves an idle widget without an outline; hovered and active bring one
  // in at width 1.
  v.widgets.inactive = wv(Color32::rgb(60, 60, 60), Color32::rgb(60, 60, 60), {0.0f, {}},
                          {1.0f, Color32::rgb(180, 180, 180)});
  v.widgets.hovered = wv(Color32::rgb(70, 70, 70), Color32::rgb(70, 70, 70),
                         {1.0f, Color32::rgb(150, 150, 150)}, {1.5f, Color32::rgb(240, 240, 240)}, 1.0f);
  v.widgets.active = wv(Color32::rgb(55, 55, 55), Color32::rgb(55, 55, 55), {1.0f, Color32::white()},
                        {2.0f, Color32::white()}, 1.0f);
  // The only state in either theme whose two backgrounds differ: 27 for the normal one, 45 for the
  // weak one.
  v.widgets.open = wv(Color32::rgb(27, 27, 27), Color32::rgb(45, 45, 45), {1.0f, Color32::rgb(60, 60, 60)},
                      {1.0f, Color32::rgb(210, 210, 210)});
  v.selection_stroke = {1.0f, Color32::rgb(192, 222, 255)};
  v.selection_fill = Color32::rgb(0, 92, 128);
  v.window_fill = Color32::rgb(27, 27, 27);
  v.window_stroke = {1.0f, Color32::rgb(60, 60, 60)};
  v.panel_fill = Color32::rgb(27, 27, 27);
  v.extreme_bg_color = Color32::rgb(10, 10, 10);
  v.faint_bg_color = Color32::rgb(5, 5, 5);
  v.hyperlink_color = Color32::rgb(90, 170, 255);
  return v;
}

// Sets the same fields as dark_theme, so a field added to one theme needs its counterpart here.
Visuals Visuals::light_theme() {
  Visuals v;
  v.dark = false;
  v.widgets.noninteractive = wv(Color32::rgb(248, 248, 248), Color32::rgb(248, 248, 248),
                                {1.0f, Color32::rgb(190, 190, 190)}, {1.0f, Color32::rgb(80, 80, 80)});
  v.widgets.inactive = wv(Color32::rgb(230, 230, 230), Color32::rgb(230, 230, 230), {0.0f, {}},
                          {1.0f, Color32::rgb(60, 60, 60)});
  v.widgets.hovered = wv(Color32::rgb(220, 220, 220), Color32::rgb(220, 220, 220),
                         {1.0f, Color32::rgb(105, 105, 105)}, {1.5f, Color32::black()}, 1.0f);
  v.widgets.active = wv(Color32::rgb(165, 165, 165), Color32::rgb(165, 165, 165), {1.0f, Color32::black()},
                        {2.0f, Color32::black()}, 1.0f);
  v.widgets.open = wv(Color32::rgb(220, 220, 220), Color32::rgb(220, 220, 220),
                      {1.0f, Color32::rgb(160, 160, 160)}, {1.0f, Color32::black()});
  v.selection_stroke = {1.0f, Color32::rgb(0, 83, 125)};
  v.selection_fill = Color32::rgb(144, 209, 255);
  v.window_fill = Color32::rgb(248, 248, 248);
  v.window_stroke = {1.0f, Color32::rgb(190, 190, 190)};
  v.panel_fill = Color32::rgb(248, 248, 248);
  v.extreme_bg_color = Color32::white();
  v.faint_bg_color = Color32::rgb(245, 245, 245);
  v.hyperlink_color = Color32::rgb(0, 155, 255);
  return v;
}

float Style::text_size(TextStyle ts) const {
  switch (ts) {
    case TextStyle::Small: return small_size;
    case TextStyle::Heading: return heading_size;
    case TextStyle::Button: return button_size;
    // Body and any style not listed above share the body size.
    default: return body_size;
  }
}

// Starts from the style's defaults, then applies the classes in the iteration order of the set.
// Where two classes write the same field, the later one wins.
WidgetStyle Style::resolve(const ClassSet& names) const {
  WidgetStyle out;
  out.widgets = visuals.widgets;
  out.text_style = TextStyle::Button;
  out.padding = spacing.button_padding;
  // Only the height has a minimum; a width of 0 leaves that side to the content or a class.
  out.min_size = {0.0f, spacing.interact_size.y};
  for (const auto& name : names) {
    // A name with no registered class, or with an empty entry, is skipped without an error.
    auto it = classes.find(name);
    if (it != classes.end() && it->second) it->second(out);
  }
  return out;
}

}  // namespace weft_ui::tk
